#pragma once
// The find and replace dialog: modeless, over its frame's window, with the find text, the
// replace text (in replace mode), match case and the direction; its buttons act through the
// controller and need a find text.
#include <QDialog>
#include <QPointer>

#include "windows/findreplace.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CFindDialog : public QDialog {
public:
    CFindDialog(QWidget* parent, CFindReplaceController& controller);

    QLineEdit* FindEdit() const { return m_find; }
    QLineEdit* ReplaceEdit() const { return m_replace; }
    QCheckBox* MatchCase() const { return m_case; }
    QRadioButton* Up() const { return m_up; }
    QPushButton* FindNextButton() const { return m_next; }
    QPushButton* ReplaceButton() const { return m_replaceOne; }
    QPushButton* ReplaceAllButton() const { return m_replaceAll; }
    QPushButton* CloseButton() const { return m_close; }
    // The controller's end: the dialog no longer reports to it.
    void Detach() { m_controller = nullptr; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The controller takes what the user has typed and chosen.
    void Take();
    void EnableButtons();
    void Act(void (CFindReplaceController::*action)());

    CFindReplaceController* m_controller;
    QLineEdit* m_find = nullptr;
    QLineEdit* m_replace = nullptr;
    QCheckBox* m_case = nullptr;
    QRadioButton* m_up = nullptr;
    QRadioButton* m_down = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_replaceOne = nullptr;
    QPushButton* m_replaceAll = nullptr;
    QPushButton* m_close = nullptr;
};

class CQtFindView : public CFindDialogView {
public:
    explicit CQtFindView(CFindDialog* dialog) : m_dialog(dialog) {}
    ~CQtFindView() override;
    void SetCaption(const std::string& caption) override;
    void Beep() override;
    CFindDialog* Dialog() const { return m_dialog.data(); }

private:
    QPointer<CFindDialog> m_dialog;
};

// The maker of the Qt find dialog, for SetFindDialogMaker.
CFindDialogMaker QtFindDialogMaker();
