/*
 * Asks the user for one value, either in a modal dialog or as a number or date field inside a form
 * dialog. A request's kind, width, decimals and text become a value, the typed input field edits
 * it, and the result is read back as text. The dialog shows a list when the request has choices
 * and the typed field otherwise, and its text and acceptance follow whichever one exists. Enter
 * and the OK button share one path through the field's own checks, so a value that fails them
 * keeps the dialog open.
 */
#include "windows/qt/inputdlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/value.h"
#include "host/form.h"
#include "host/qt/qt_text.h"
#include "windows/qt/getedit.h"

namespace {

// The value a field edits: of its kind, width and decimals, holding its text.
CValue FieldValue(char kind, int width, int decimals, const std::string& text)
{
    // Only numbers and dates keep their kind; every other letter is edited as text. A date is
    // always 8 wide with no decimals, whatever the caller passed.
    kind = kind == 'N' || kind == 'D' ? kind : 'C';
    CValue value = CValue::FromFieldDef(kind, kind == 'D' ? 8 : width, kind == 'D' ? 0 : decimals);
    if (!text.empty())
        value.SetFromText(text, kind, kind == 'D' ? 8 : width);
    // SetFromText is given no decimals, so the number is built again to carry the requested width
    // and decimals.
    if (kind == 'N')
        value = CValue::FromNumber(value.ToDouble(), width, decimals);
    return value;
}

CValue RequestValue(const CHostInputRequest& request)
{
    return FieldValue(request.kind, request.width, request.decimals, request.text);
}

// A form's number or date field on the typed input field: Enter ends the input once the field's
// own checks passed (a bad date shows 779 and stays), and so does leaving it.
class CTypedFormField : public CQtFormField {
public:
    // The value is loaded before the callbacks are set, so loading cannot end the input. The
    // parent widget owns the field; this object keeps a plain pointer to it.
    CTypedFormField(QWidget* parent, const CHostControl& control, std::function<void()> onEnd)
        : m_edit(new CGetEdit(parent, /*multiLine=*/false, /*password=*/false)),
          m_kind(control.kind == EHostControl::Date ? 'D' : 'N'), m_width(control.width), m_decimals(control.decimals)
    {
        SetText(control.value);
        m_edit->onAccepted = onEnd;
        // The field takes Esc as the end of its input: the dialog it stands in is cancelled, as Esc
        // on any other of its controls cancels it.
        m_edit->onCancelled = [edit = m_edit] {
            // sendEvent delivers at once and does not take ownership, so the event can live on the
            // stack.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(edit->window(), &esc);
        };
        // Leaving the field after Enter calls onEnd again, so the callback has to bear more than
        // one call.
        m_edit->onFocus = [onEnd](bool focused) {
            if (!focused)
                onEnd();
        };
    }
    QWidget* Widget() override { return m_edit; }
    std::string Text() const override
    {
        const std::string text = m_edit->Text();
        // A date without a single digit, only blanks and separators, counts as empty.
        if (m_kind == 'D' && text.find_first_of("0123456789") == std::string::npos)
            return {};
        if (m_kind != 'N')
            return text;
        // Numbers lose their padding: "   12.50 " has first 3 and last 7, giving the five
        // characters "12.50". All blanks give an empty text.
        const size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    }
    void SetText(const std::string& text) override
    {
        // Reloading a whole value, not just the text, keeps the field's kind, width and decimals
        // in force.
        m_edit->SetFromValue(FieldValue(m_kind, m_width, m_decimals, text));
    }
    void SetReadOnly(bool on) override
    {
        if (auto* line = qobject_cast<QLineEdit*>(m_edit->Editor()))
            line->setReadOnly(on);
    }

private:
    CGetEdit* m_edit;
    char m_kind;
    int m_width, m_decimals;
};

} // namespace

// The request is kept by reference and its callback is used again in accept(), so it must outlive
// the dialog.
CInputDlg::CInputDlg(QWidget* parent, const CHostInputRequest& request) : QDialog(parent), m_request(request)
{
    setWindowTitle(request.caption.empty() ? QString("Ввод Значения") : ToQt(request.caption));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(ToQt(request.prompt), this);
    // Plain text keeps a prompt containing "<" from being read as markup.
    prompt->setTextFormat(Qt::PlainText);
    layout->addWidget(prompt);
    if (!request.choices.empty()) {
        m_list = new QComboBox(this);
        for (const std::string& choice : request.choices)
            m_list->addItem(ToQt(choice));
        // findText gives -1 for a text that is not among the choices; the first choice is then
        // selected.
        m_list->setCurrentIndex(std::max(0, m_list->findText(ToQt(request.text))));
        layout->addWidget(m_list);
        prompt->setBuddy(m_list);
    } else {
        m_field = new CGetEdit(this, /*multiLine=*/false, request.password);
        if (request.valid)
            m_field->Input().SetCallback(request.valid);
        m_field->SetFromValue(RequestValue(request));
        m_field->SelectAll();
        // Enter is taken by the field only once its validation passed; Esc cancels.
        m_field->onAccepted = [this] {
            // Set before accept(), which would otherwise send Enter to the field again instead of
            // closing.
            m_validated = true;
            accept();
        };
        m_field->onCancelled = [this] { reject(); };
        layout->addWidget(m_field);
        prompt->setBuddy(m_field);
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(HostButtons::kOk, QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    ok->setAutoDefault(false);
    buttons->addButton(HostButtons::kCancel, QDialogButtonBox::RejectRole)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(320);
    if (m_field)
        m_field->setFocus();
    else
        m_list->setFocus();
}

void CInputDlg::WipeField()
{
    if (m_field)
        m_field->WipeText();
}

std::string CInputDlg::Text() const { return m_field ? m_field->Text() : FromQt(m_list->currentText()); }

// A list is checked here by the request's callback. A field takes two passes: the first sends it
// Enter and returns, and if the field accepts, onAccepted calls back in here with m_validated set
// and the dialog closes.
void CInputDlg::accept()
{
    if (m_list) {
        if (m_request.valid && !m_request.valid(Text()))
            return;
        QDialog::accept();
        return;
    }
    if (!m_validated) {
        // The OK button checks as Enter in the field does; the field accepts through onAccepted.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(m_field->Editor(), &enter);
        return;
    }
    // The flag serves one closing only, so a later accept() runs the field's checks again.
    m_validated = false;
    QDialog::accept();
}

CInputDlgUi::CInputDlgUi(QMainWindow* mainWindow) : CQtUi(mainWindow)
{
    SetFormFieldMaker([](QWidget* parent, const CHostControl& control, std::function<void()> onEnd) {
        return std::unique_ptr<CQtFormField>(new CTypedFormField(parent, control, std::move(onEnd)));
    });
}

bool CInputDlgUi::InputValue(const CHostInputRequest& request, std::string& text)
{
    CInputDlg dialog(DialogParent(), request);
    // Declared after the dialog, so it is destroyed before it.
    CQtDialogReturn back(MainWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.Text();
    return true;
}

bool CInputDlgUi::InputSecret(const CHostInputRequest& request, const std::function<void(std::string_view)>& use)
{
    // The copy must live as long as the dialog, which refers to it. Clearing the choices
    // guarantees a password field instead of a list.
    CHostInputRequest hidden = request;
    hidden.password = true;
    hidden.choices.clear();
    CInputDlg dialog(DialogParent(), hidden);
    CQtDialogReturn back(MainWindow());
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (ok) {
        std::string typed = dialog.Text();
        // The callback gets a view of a string that is wiped right after, so it must copy whatever
        // it needs later.
        use(typed);
        WipeSecret(typed);
    }
    // Runs after a cancel too, since something may have been typed by then.
    dialog.WipeField();
    return ok;
}
