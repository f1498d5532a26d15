#include "windows/qt/inputdlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/value.h"
#include "host/qt/qt_text.h"
#include "windows/qt/getedit.h"

namespace {

// The value the field edits: the request's kind, width and decimals, holding its text.
CValue RequestValue(const CHostInputRequest& request)
{
    const char kind = request.kind == 'N' || request.kind == 'D' ? request.kind : 'C';
    CValue value = CValue::FromFieldDef(kind, kind == 'D' ? 8 : request.width, kind == 'D' ? 0 : request.decimals);
    if (!request.text.empty())
        value.SetFromText(request.text, kind, kind == 'D' ? 8 : request.width);
    if (kind == 'N')
        value = CValue::FromNumber(value.ToDouble(), request.width, request.decimals);
    return value;
}

} // namespace

CInputDlg::CInputDlg(QWidget* parent, const CHostInputRequest& request) : QDialog(parent), m_request(request)
{
    setWindowTitle(request.caption.empty() ? QString("Ввод Значения") : ToQt(request.caption));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(ToQt(request.prompt), this);
    prompt->setTextFormat(Qt::PlainText);
    layout->addWidget(prompt);
    if (!request.choices.empty()) {
        m_list = new QComboBox(this);
        for (const std::string& choice : request.choices)
            m_list->addItem(ToQt(choice));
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

std::string CInputDlg::Text() const { return m_field ? m_field->Text() : FromQt(m_list->currentText()); }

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
    m_validated = false;
    QDialog::accept();
}

bool CInputDlgUi::InputValue(const CHostInputRequest& request, std::string& text)
{
    CInputDlg dialog(DialogParent(), request);
    CQtDialogReturn back(MainWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.Text();
    return true;
}
