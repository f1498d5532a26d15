#pragma once
// A dialog of our own layout over a form model: each widget stands for one control of the model,
// shows it again after every step the model takes and hands the user's changes to it; OK asks the
// model whether to close, F1 asks it for help, Cancel and Esc tell it.
#include <QDialog>
#include <map>
#include <typeindex>

#include "host/form.h"

class CColorCombo;
class CColorSample;
class QAbstractButton;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class CModelDialog : public QDialog {
public:
    CModelDialog(QWidget* parent, CHostForm& model);

    QWidget* WidgetOf(int id) const;
    // OK as the button gives it: the typed fields into the model, which may keep the dialog open.
    void Ok();
    void reject() override;

protected:
    // The widgets of control `id`, bound to it. A check box (or a radio) tells the model when
    // clicked, a list and a colour combo when an entry is chosen, a button when pressed; what is
    // typed into an edit goes to the model before each of those and before OK.
    QAbstractButton* Check(int id, bool radio = false);
    QLineEdit* Edit(int id);
    QListWidget* List(int id);
    CColorCombo* Colours(int id);
    CColorSample* Sample(int id);
    QPushButton* Button(int id);
    // The caption of control `id` as a label of its own.
    QLabel* Caption(int id);
    QDialogButtonBox* Buttons();
    // The widgets from the model's controls; the focus to the model's control once built.
    virtual void Refresh();
    void FocusModel();

    void keyPressEvent(QKeyEvent* event) override;

    CHostForm& m_model;

private:
    void Bind(int id, QWidget* widget);
    void TakeEdits();
    // The user's change of `id` to the model, then the dialog as the model left it.
    void Changed(int id);

    std::map<int, QWidget*> m_widgets;
    bool m_refreshing = false;
};

void RegisterModelDialog(std::type_index model, QDialog* (*make)(QWidget* parent, CHostForm& model));

// Registers TDialog as the Qt desktop's runner of TModel.
template <class TDialog, class TModel>
void RegisterModelDialog()
{
    RegisterModelDialog(std::type_index(typeid(TModel)), [](QWidget* parent, CHostForm& form) -> QDialog* {
        return new TDialog(parent, static_cast<TModel&>(form));
    });
}
