/*
 * Keeps the widgets of a dialog and the controls of a form model in step. The builder methods
 * create a widget for a control id and bind it in one map, through which the other methods find
 * it. A user's action is written into the model, the model reacts, and Refresh then shows all
 * bound controls again, since one change may alter others. Typed text stays in the edits until
 * TakeEdits collects it, so it has to run before a refresh that should keep it. A derived dialog
 * builds its widgets first, then calls Refresh and FocusModel.
 */
#include "windows/qt/modeldlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <memory>

#include "host/qt/qt_colors.h"
#include "host/qt/qt_text.h"
#include "host/qt/qt_ui.h"

// The model is held by reference and must outlive the dialog.
CModelDialog::CModelDialog(QWidget* parent, CHostForm& model) : QDialog(parent), m_model(model)
{
    setWindowTitle(ToQt(model.caption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

QWidget* CModelDialog::WidgetOf(int id) const
{
    auto it = m_widgets.find(id);
    return it == m_widgets.end() ? nullptr : it->second;
}

// Control 12 gets the object name "c12". Binding the same id twice leaves only the later widget in
// the map, so the earlier one is no longer refreshed.
void CModelDialog::Bind(int id, QWidget* widget)
{
    widget->setObjectName(QStringLiteral("c%1").arg(id));
    m_widgets[id] = widget;
}

QAbstractButton* CModelDialog::Check(int id, bool radio)
{
    const CHostControl* c = m_model.Find(id);
    const QString label = c ? ToQt(c->label) : QString();
    QAbstractButton* button = radio ? static_cast<QAbstractButton*>(new QRadioButton(label, this))
                                    : static_cast<QAbstractButton*>(new QCheckBox(label, this));
    // clicked comes from the user and not from setChecked, so Refresh can set the state without
    // starting another change.
    connect(button, &QAbstractButton::clicked, this, [this, id, button] {
        if (CHostControl* control = m_model.Find(id)) {
            TakeEdits(); // what is typed so far survives the refresh
            control->value = button->isChecked() ? "1" : "0";
            Changed(id);
        }
    });
    Bind(id, button);
    return button;
}

QLineEdit* CModelDialog::Edit(int id)
{
    const CHostControl* c = m_model.Find(id);
    auto* edit = new QLineEdit(this);
    // A control of width 3 gets a fixed field of 6 digits, while one of width 20 gets at least 30
    // digits and may grow. An id unknown to the model counts as width 10.
    const int width = c ? c->width : 10;
    edit->setMaxLength(width);
    const int digit = edit->fontMetrics().horizontalAdvance('0');
    if (width <= 5)
        edit->setFixedWidth(digit * (width + 3)); // numbers and one-letter fields: as wide as they need
    else
        edit->setMinimumWidth(digit * 30);
    Bind(id, edit);
    return edit;
}

QListWidget* CModelDialog::List(int id)
{
    auto* list = new QListWidget(this);
    // This signal also fires when the program moves the row, so changes made during Refresh are
    // dropped here. Row -1 means that no row is current, as after clearing the list.
    connect(list, &QListWidget::currentRowChanged, this, [this, id](int row) {
        CHostControl* control = m_model.Find(id);
        if (m_refreshing || !control || row < 0)
            return;
        control->selected = row;
        Changed(id);
    });
    Bind(id, list);
    return list;
}

CColorCombo* CModelDialog::Colours(int id)
{
    auto* combo = new CColorCombo(this);
    combo->setMinimumWidth(80); // the colour dialogs' layouts leave their lists the rest
    // activated fires only for a choice by the user, so setting the index in Refresh does not come
    // back here.
    connect(combo, &QComboBox::activated, this, [this, id](int item) {
        if (CHostControl* control = m_model.Find(id)) {
            control->selected = item;
            Changed(id);
        }
    });
    Bind(id, combo);
    return combo;
}

CColorSample* CModelDialog::Sample(int id)
{
    auto* sample = new CColorSample(this);
    Bind(id, sample);
    return sample;
}

QPushButton* CModelDialog::Button(int id)
{
    const CHostControl* c = m_model.Find(id);
    auto* button = new QPushButton(c ? ToQt(c->label) : QString(), this);
    // Without this the button would become the default one while focused, and Enter would press it
    // instead of OK.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, id] {
        // The model must see the typed text before it acts, and the refresh afterwards would
        // overwrite any text not yet taken.
        TakeEdits();
        m_model.OnButton(id);
        Refresh();
    });
    Bind(id, button);
    return button;
}

// The label is not bound, so it keeps the text the control had when the label was built.
QLabel* CModelDialog::Caption(int id)
{
    const CHostControl* c = m_model.Find(id);
    return new QLabel(c ? ToQt(c->label) : QString(), this);
}

QDialogButtonBox* CModelDialog::Buttons()
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setText(HostButtons::kOk);
    box->button(QDialogButtonBox::Ok)->setDefault(true);
    box->button(QDialogButtonBox::Cancel)->setText(HostButtons::kCancel);
    // OK goes through Ok() and not straight to accept(), because the model may refuse to close.
    connect(box, &QDialogButtonBox::accepted, this, [this] { Ok(); });
    connect(box, &QDialogButtonBox::rejected, this, [this] { reject(); });
    return box;
}

void CModelDialog::Changed(int id)
{
    // Set before OnChange, so the model already knows which control the change came from.
    m_model.focus = id;
    m_model.OnChange(id);
    Refresh();
}

void CModelDialog::Refresh()
{
    // While this is set, the list handler ignores the row changes that the refresh itself causes.
    m_refreshing = true;
    for (const auto& [id, widget] : m_widgets) {
        const CHostControl* c = m_model.Find(id);
        if (!c)
            continue;
        widget->setEnabled(c->enabled);
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // Setting an equal text would still move the cursor and drop the selection, so only a
            // different one is set.
            if (edit->text() != ToQt(c->value))
                edit->setText(ToQt(c->value));
            edit->setReadOnly(c->readOnly);
        } else if (auto* combo = dynamic_cast<CColorCombo*>(widget)) {
            QSignalBlocker block(combo);
            combo->clear();
            for (CHostColor colour : c->colours)
                combo->AddColor(colour);
            combo->setCurrentIndex(c->selected);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // Push buttons land in this branch too; not being checkable, they have no state to
            // show.
            if (button->isCheckable())
                button->setChecked(c->value == "1");
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            if (list->count() != int(c->items.size())) {
                list->clear();
                for (const std::string& item : c->items)
                    list->addItem(ToQt(item));
            }
            list->setCurrentRow(c->selected);
        } else if (auto* sample = dynamic_cast<CColorSample*>(widget)) {
            sample->SetText(ToQt(c->label));
            // A negative selection, meaning none, is shown as pattern 0.
            sample->SetPattern(c->selected > 0 ? c->selected : 0);
            sample->SetColors(c->fill, c->ink);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(ToQt(c->label));
        }
    }
    m_refreshing = false;
}

// If the model's focus id has no widget, the one with the lowest id gets the focus, as the map is
// sorted by id.
void CModelDialog::FocusModel()
{
    QWidget* widget = WidgetOf(m_model.focus);
    if (!widget && !m_widgets.empty())
        widget = m_widgets.begin()->second;
    if (widget)
        widget->setFocus();
}

// Read-only edits are skipped, so the model's own value stays as it is.
void CModelDialog::TakeEdits()
{
    for (const auto& [id, widget] : m_widgets)
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            if (CHostControl* c = m_model.Find(id); c && !edit->isReadOnly())
                c->value = FromQt(edit->text());
}

void CModelDialog::Ok()
{
    TakeEdits();
    // OnOk returns 0 to let the dialog close, or the id of the control to correct. With 12, the
    // dialog stays open, control 12 gets the focus, and if it is an edit its text is selected for
    // retyping.
    if (const int focus = m_model.OnOk(); focus != 0) {
        m_model.focus = focus;
        Refresh();
        if (QWidget* widget = WidgetOf(focus)) {
            widget->setFocus();
            if (auto* edit = qobject_cast<QLineEdit*>(widget))
                edit->selectAll();
        }
        return;
    }
    accept();
}

// QDialog sends Esc and the window's close box here as well as Cancel, so the model hears of each.
// It is told first but cannot stop the closing.
void CModelDialog::reject()
{
    m_model.OnCancel();
    QDialog::reject();
}

void CModelDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        // The model gets the id of the focused control, or 0 when no bound widget has the focus.
        for (const auto& [id, widget] : m_widgets)
            if (widget->hasFocus()) {
                m_model.OnHelp(id);
                return;
            }
        m_model.OnHelp(0);
        return;
    }
    QDialog::keyPressEvent(event);
}

void RegisterModelDialog(std::type_index model, QDialog* (*make)(QWidget* parent, CHostForm& model))
{
    RegisterQtFormRunner(model, [make](CHostForm& form, QWidget* parent) {
        // The dialog lives for this one run and is deleted on return, even though it has a parent.
        const std::unique_ptr<QDialog> dialog(make(parent, form));
        return dialog->exec() == QDialog::Accepted;
    });
}
