// CQtUi::RunForm: a dialog built from a form model, kept in step with it after every change.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <memory>
#include <typeindex>
#include <utility>

#include "host/form.h"
#include "host/qt/qt_colors.h"
#include "host/qt/qt_text.h"
#include "host/qt/qt_ui.h"

namespace {

// A text field, and a number or date field where the desktop has no typed one.
class CLineField : public CQtFormField {
public:
    CLineField(QWidget* parent, const CHostControl& c, std::function<void()> onEnd) : m_edit(new QLineEdit(parent))
    {
        // The width counts characters: 10 allows ten and reserves room for 13 zeros, while 200
        // allows two hundred but reserves room for 43.
        m_edit->setMaxLength(c.width);
        // A long text field scrolls rather than widening the dialog without end.
        m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance('0') * (std::min(c.width, 40) + 3));
        // The signal comes on Enter and again when the focus leaves, so onEnd has to bear being
        // called with unchanged text; EndInput does. SetText does not raise it.
        QObject::connect(m_edit, &QLineEdit::editingFinished, m_edit, std::move(onEnd));
    }
    QWidget* Widget() override { return m_edit; }
    std::string Text() const override { return FromQt(m_edit->text()); }
    void SetText(const std::string& text) override { m_edit->setText(ToQt(text)); }
    void SetReadOnly(bool on) override { m_edit->setReadOnly(on); }

private:
    // The Qt parent owns the edit; this wrapper merely points to it.
    QLineEdit* m_edit;
};

// The form model is the truth and the widgets are its picture. A user's action writes one value to
// the model, calls its OnChange or OnButton, and then Refresh copies the whole model back, since
// the model may have altered other controls in response. Widgets are built once, in the
// constructor, and found by control id; a control that joins the model later has no widget and is
// passed over. The form and the field maker are held by reference and must outlive the dialog.
class CFormDialog : public QDialog {
public:
    CFormDialog(QWidget* parent, CHostForm& form, const CQtFormFieldMaker& fieldMaker)
        : QDialog(parent), m_form(form), m_fieldMaker(fieldMaker)
    {
        setWindowTitle(ToQt(form.caption));
        setMinimumWidth(260);
        auto* outer = new QHBoxLayout(this);
        // Any icon number but 0 shows the same picture: the program's icon, or the style's
        // information sign if the program has none.
        if (form.icon != 0) {
            auto* icon = new QLabel(this);
            const QIcon program = QApplication::windowIcon();
            const QIcon shown = program.isNull() ? style()->standardIcon(QStyle::SP_MessageBoxInformation) : program;
            icon->setPixmap(shown.pixmap(32, 32));
            outer->addWidget(icon, 0, Qt::AlignTop);
        }
        auto* column = new QVBoxLayout;
        outer->addLayout(column);
        if (form.pages.empty()) {
            auto* fields = new QFormLayout;
            column->addLayout(fields);
            for (const CHostControl& c : form.controls)
                AddRow(*fields, c);
        } else {
            // A control's page is an index into the captions; each page lays its controls out in
            // their order in the form.
            m_tabs = new QTabWidget(this);
            column->addWidget(m_tabs);
            for (size_t p = 0; p < form.pages.size(); ++p) {
                auto* page = new QWidget(m_tabs);
                auto* fields = new QFormLayout(page);
                // A control whose page number fits no caption gets no widget.
                for (const CHostControl& c : form.controls)
                    if (c.page == static_cast<int>(p))
                        AddRow(*fields, c);
                m_tabs->addTab(page, ToQt(form.pages[p]));
            }
        }
        auto* buttons = new QDialogButtonBox(
            QDialogButtonBox::Ok | (form.cancel ? QDialogButtonBox::Cancel : QDialogButtonBox::NoButton), this);
        buttons->button(QDialogButtonBox::Ok)->setText(HostButtons::kOk);
        if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel))
            cancel->setText(HostButtons::kCancel);
        // Enter in a field ends its input there (keyPressEvent).
        m_ok = buttons->button(QDialogButtonBox::Ok);
        m_ok->setAutoDefault(false);
        column->addWidget(buttons);
        // The button does not close the dialog by itself: Ok() lets the model decide.
        connect(buttons, &QDialogButtonBox::accepted, this, [this] { Ok(); });
        connect(buttons, &QDialogButtonBox::rejected, this, [this] {
            m_form.OnCancel();
            reject();
        });
        // Build sets only fixed texts and items. Values, enabled states, list contents and the
        // first focus arrive with this call, so it comes after all the rows exist.
        Refresh();
    }

    QWidget* WidgetOf(int id) const
    {
        auto it = m_widgets.find(id);
        return it == m_widgets.end() ? nullptr : it->second;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // F1 goes to the model for the widget in focus; if the model does not take it, the
        // dialog's usual handling follows.
        if (event->key() == Qt::Key_F1) {
            for (const auto& [id, widget] : m_widgets)
                if (widget->hasFocus() && m_form.OnHelp(id))
                    return;
        }
        // Handled here so that the model hears of the cancelling, as it does from the Cancel
        // button.
        if (event->key() == Qt::Key_Escape) {
            m_form.OnCancel();
            reject();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // In a field Enter ends its input, not the dialog. On a list, an option, a tick box or
            // the OK button there is no input to end: it is OK, as the OK button's look promises.
            const QWidget* on = focusWidget();
            if (on == m_ok || qobject_cast<const QComboBox*>(on) || qobject_cast<const QRadioButton*>(on)
                || qobject_cast<const QCheckBox*>(on))
                Ok();
            // A line edit has already sent editingFinished when the key reaches the dialog.
            // Returning without the base class keeps QDialog from pressing a default button.
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    void Select(int id, int index)
    {
        // The control is looked up afresh by id, and nothing happens if the model no longer has
        // it.
        if (CHostControl* control = m_form.Find(id)) {
            control->selected = index;
            m_form.OnChange(id);
            Refresh();
        }
    }

    void AddRow(QFormLayout& fields, const CHostControl& c)
    {
        // A control marked as beside is appended to the row built last; without an earlier row it
        // starts one of its own.
        if (c.beside && m_lastRow) {
            QWidget* widget = Build(c);
            m_lastRow->addWidget(widget);
            return;
        }
        QWidget* row = Build(c);
        // Build returns either a captioned row, which has a horizontal layout, or a bare widget. A
        // radio group has a vertical layout, so the cast gives null for it too, and it gets a
        // holder.
        m_lastRow = qobject_cast<QHBoxLayout*>(row->layout());
        if (!m_lastRow) {
            // A control without a caption gets a row of its own that a control beside it can join.
            auto* holder = new QWidget(this);
            m_lastRow = new QHBoxLayout(holder);
            m_lastRow->setContentsMargins(0, 0, 0, 0);
            row->setParent(holder);
            m_lastRow->addWidget(row, 1);
            row = holder;
        }
        // A row added as one widget spans both columns of the form layout; the captions are lined
        // up by their minimum width in Build instead.
        fields.addRow(row);
    }

    // Creates the widget for a control, connects it and enters it in the maps. What it returns is
    // the thing to lay out: the widget itself, or a row with a caption before it.
    QWidget* Build(const CHostControl& c)
    {
        QWidget* widget = nullptr;
        // The handlers keep this id rather than a reference to the control, so they do not depend
        // on where the form stores it.
        const int id = c.id;
        switch (c.kind) {
        case EHostControl::Label: widget = new QLabel(ToQt(c.label), this); break;
        case EHostControl::Number:
        case EHostControl::Date:
        case EHostControl::Text: {
            auto end = [this, id] { EndInput(id); };
            std::unique_ptr<CQtFormField> field;
            // The maker may be unset or may return nothing; in both cases a number or date falls
            // back to the plain line field.
            if (c.kind != EHostControl::Text && m_fieldMaker)
                field = m_fieldMaker(this, c, end);
            if (!field)
                field = std::make_unique<CLineField>(this, c, end);
            widget = field->Widget();
            m_fields[id] = std::move(field);
            break;
        }
        case EHostControl::DropDown: {
            auto* box = new QComboBox(this);
            // The list is still empty here, its items coming with Refresh, so a width in
            // characters is reserved.
            box->setMinimumContentsLength(18);
            // activated() comes from the user alone. With currentIndexChanged() the
            // setCurrentIndex in Refresh would call back into the model.
            connect(box, &QComboBox::activated, this, [this, id](int index) { Select(id, index); });
            widget = box;
            break;
        }
        case EHostControl::Check: {
            auto* box = new QCheckBox(ToQt(c.label), this);
            // clicked() is likewise not raised by setChecked, so Refresh can set the tick without
            // a change being reported.
            connect(box, &QCheckBox::clicked, this, [this, id](bool on) {
                if (CHostControl* control = m_form.Find(id)) {
                    control->value = on ? "1" : "0";
                    m_form.OnChange(id);
                    Refresh();
                }
            });
            widget = box;
            break;
        }
        case EHostControl::Radio: {
            auto* group = new QGroupBox(ToQt(c.label), this);
            auto* layout = new QVBoxLayout(group);
            auto* buttons = new QButtonGroup(group);
            for (size_t i = 0; i < c.items.size(); ++i) {
                auto* button = new QRadioButton(ToQt(c.items[i]), group);
                layout->addWidget(button);
                // The button's id is its item's index, the same number that the model keeps in
                // selected. The options are made here once; Refresh changes only which one is
                // checked.
                buttons->addButton(button, static_cast<int>(i));
            }
            // Clicking the option already chosen is not a change and does not reach the model.
            connect(buttons, &QButtonGroup::idClicked, this, [this, id](int index) {
                if (const CHostControl* control = m_form.Find(id);
                    control && !m_refreshing && control->selected != index)
                    Select(id, index);
            });
            m_groups[id] = buttons;
            widget = group;
            break;
        }
        case EHostControl::Colour:
        case EHostControl::Pattern: {
            QComboBox* box = nullptr;
            if (c.kind == EHostControl::Pattern) {
                auto* patterns = new CPatternCombo(this);
                // The patterns are fixed and filled at once, and an item's index is its pattern
                // number; the colours of a colour combo come from the model in Refresh.
                patterns->FillPatterns();
                box = patterns;
            } else {
                box = new CColorCombo(this);
            }
            connect(box, &QComboBox::activated, this, [this, id](int index) { Select(id, index); });
            widget = box;
            break;
        }
        case EHostControl::Sample: {
            auto* sample = new CColorSample(this);
            sample->setMinimumSize(200, 40);
            widget = sample;
            break;
        }
        case EHostControl::Button: {
            auto* button = new QPushButton(ToQt(c.label), this);
            // With auto-default on, Enter would press the focused button; now it goes to
            // keyPressEvent, which ignores it there.
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, [this, id] {
                m_form.OnButton(id);
                Refresh();
            });
            widget = button;
            break;
        }
        }
        // The map holds the widget itself and not its captioned row, so Refresh can tell its type,
        // and disabling it leaves the caption as it is.
        m_widgets[id] = widget;
        const bool captioned = c.kind != EHostControl::Label && c.kind != EHostControl::Check
                               && c.kind != EHostControl::Button && c.kind != EHostControl::Radio
                               && c.kind != EHostControl::Sample;
        if (!captioned)
            return widget;
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* caption = new QLabel(ToQt(c.label), row);
        caption->setBuddy(widget); // so that "&Левое:" shows its mnemonic, not the ampersand
        // A common minimum width, that of a sample caption plus 8 pixels, lines up the fields of
        // different rows; a longer caption pushes its own field to the right.
        caption->setMinimumWidth(caption->fontMetrics().horizontalAdvance("Дата окончания") + 8);
        layout->addWidget(caption);
        layout->addWidget(widget, 1);
        return row;
    }

    // A field's typed text goes to the model once it differs from what the model holds.
    bool TakeText(int id)
    {
        // An id without a text field gives false, which lets Ok() call this for every control.
        // During a refresh the text is the model's own on its way to the widget and is not taken
        // back.
        auto field = m_fields.find(id);
        CHostControl* control = m_form.Find(id);
        if (field == m_fields.end() || !control || m_refreshing)
            return false;
        const std::string text = field->second->Text();
        if (text == control->value)
            return false;
        control->value = text;
        return true;
    }

    void EndInput(int id)
    {
        // Enter followed by leaving the field ends the input twice; the second time the texts are
        // equal and OnChange is not called again.
        if (!TakeText(id))
            return;
        m_form.OnChange(id);
        Refresh();
    }

    void Ok()
    {
        // A field may still hold text whose input has not been ended, so all the fields are read
        // before the model judges them. OnChange is not called for these.
        for (const CHostControl& c : m_form.controls)
            TakeText(c.id);
        // 0 accepts the form; any other number is the id of the control to go back to, and the
        // dialog stays open.
        const int focus = m_form.OnOk();
        if (focus == 0) {
            accept();
            return;
        }
        m_form.focus = focus;
        // Forgetting the last focus makes Refresh move it even to the same control: if control 5
        // is refused twice, it gets the focus both times.
        m_focused = -1;
        Refresh();
    }

    void Refresh()
    {
        // Disabling a widget or moving the focus below can end the input of a field. The flag
        // makes TakeText ignore that, so a half-finished refresh does not call the model again.
        m_refreshing = true;
        for (const CHostControl& c : m_form.controls) {
            QWidget* widget = WidgetOf(c.id);
            if (!widget)
                continue;
            widget->setEnabled(c.enabled);
            if (auto field = m_fields.find(c.id); field != m_fields.end()) {
                // Equal text is left alone, because setting it would move the cursor of a field
                // being edited.
                if (field->second->Text() != c.value)
                    field->second->SetText(c.value);
                field->second->SetReadOnly(c.readOnly);
            } else if (auto* swatches = dynamic_cast<CSwatchCombo*>(widget)) {
                // The swatch combos are also QComboBoxes and must be caught before the plain
                // branch further down, which would compare their empty texts with the items.
                // Neither class declares Q_OBJECT, so dynamic_cast tells them apart.
                if (auto* colours = dynamic_cast<CColorCombo*>(swatches)) {
                    bool same = colours->count() == static_cast<int>(c.colours.size());
                    for (int i = 0; same && i < colours->count(); ++i)
                        same = colours->ColorAt(i) == c.colours[static_cast<size_t>(i)];
                    // The list is rebuilt only when a colour or the count differs.
                    if (!same) {
                        colours->clear();
                        for (CHostColor colour : c.colours)
                            colours->AddColor(colour);
                    }
                }
                // This follows the rebuilding, because clear() and the first added item change the
                // current index. An index of -1 leaves the field without a swatch.
                swatches->setCurrentIndex(c.selected);
            } else if (auto* sample = dynamic_cast<CColorSample*>(widget)) {
                sample->SetText(ToQt(c.label));
                sample->SetPattern(c.selected);
                sample->SetColors(c.fill, c.ink);
            } else if (auto group = m_groups.find(c.id); group != m_groups.end()) {
                if (QAbstractButton* on = group->second->button(c.selected))
                    on->setChecked(true);
                else if (QAbstractButton* checked = group->second->checkedButton()) {
                    // An exclusive group does not let its checked button be cleared, so
                    // exclusivity is lifted for the moment. This is how a selection that matches
                    // no option, such as -1, shows none.
                    group->second->setExclusive(false);
                    checked->setChecked(false);
                    group->second->setExclusive(true);
                }
            } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
                QStringList items;
                for (const std::string& item : c.items)
                    items << ToQt(item);
                QStringList current;
                for (int i = 0; i < box->count(); ++i)
                    current << box->itemText(i);
                // As with the colours, an unchanged list is kept; after a rebuild the selection
                // has to be set again.
                if (current != items) {
                    box->clear();
                    box->addItems(items);
                }
                box->setCurrentIndex(c.selected);
            } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
                // Any value but "1", an empty one included, shows as not ticked.
                check->setChecked(c.value == "1");
            } else if (auto* label = qobject_cast<QLabel*>(widget)) {
                label->setText(ToQt(c.label));
            }
        }
        // The focus moves only when the model names another control than last time. Otherwise each
        // refresh would pull the user back from the field he has since moved to.
        if (QWidget* focused = WidgetOf(m_form.focus); focused && m_form.focus != m_focused) {
            // The control's page is brought forward first, since a widget on a hidden page cannot
            // take the keyboard.
            if (const CHostControl* c = m_form.Find(m_form.focus); c && m_tabs)
                m_tabs->setCurrentIndex(c->page);
            focused->setFocus();
            m_focused = m_form.focus;
        }
        // Cleared last, so that the change of focus above is still covered.
        m_refreshing = false;
    }

    CHostForm& m_form;
    const CQtFormFieldMaker& m_fieldMaker;
    // The fields wrap widgets of the dialog and go first, without touching them.
    std::map<int, std::unique_ptr<CQtFormField>> m_fields;
    // The widgets and button groups belong to their Qt parents; these maps only find them by
    // control id.
    std::map<int, QWidget*> m_widgets;
    std::map<int, QButtonGroup*> m_groups;
    QPushButton* m_ok = nullptr;
    QTabWidget* m_tabs = nullptr;
    // The row that a control marked as beside would join, null until the first row is built.
    QHBoxLayout* m_lastRow = nullptr;
    // The id that Refresh last gave the focus to; -1 stands for none yet.
    int m_focused = -1;
    bool m_refreshing = false;
};

// The map is created at the first call, so a runner can be registered even while other static
// objects are still being set up.
std::map<std::type_index, CQtFormRunner>& FormRunners()
{
    static std::map<std::type_index, CQtFormRunner> runners;
    return runners;
}

} // namespace

// Registering a model type a second time replaces its runner.
void RegisterQtFormRunner(std::type_index model, CQtFormRunner runner) { FormRunners()[model] = std::move(runner); }

bool CQtUi::RunForm(CHostForm& form)
{
    // The runner is found by the exact type, so one registered for a base class does not serve a
    // class derived from it. An empty runner counts as none, and the general dialog is used.
    if (auto it = FormRunners().find(std::type_index(typeid(form))); it != FormRunners().end() && it->second)
        return it->second(form, Parent());
    CFormDialog dialog(Parent(), form, m_fieldMaker);
    // True means accepted. The values went into the form as they were entered, so false does not
    // mean that the form is unchanged.
    return dialog.exec() == QDialog::Accepted;
}
