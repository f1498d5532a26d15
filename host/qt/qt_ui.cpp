#include "host/qt/qt_ui.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QVBoxLayout>

#include <deque>
#include <memory>

#include "host/frames.h"
#include "host/qt/qt_frames.h"
#include "host/qt/qt_keys.h"
#include "host/qt/qt_text.h"
#include "res/ids.h"
#include "res/strings.h"

namespace {

constexpr int kProgramTitle = 901;

QMessageBox::Icon ToQtIcon(EHostIcon icon)
{
    switch (icon) {
    case EHostIcon::Information: return QMessageBox::Information;
    case EHostIcon::Warning: return QMessageBox::Warning;
    case EHostIcon::Question: return QMessageBox::Question;
    case EHostIcon::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

QString TextOf(int id, const std::string& text) { return ToQt(text.empty() ? LoadString(id) : text); }

// The choice dialog: up to five buttons under the question, one per answer.
class CQtChoiceDialog : public QDialog {
public:
    CQtChoiceDialog(QWidget* parent, const QString& question, const std::vector<std::string>& choices,
                    int defaultButton)
        : QDialog(parent)
    {
        setWindowTitle(ToQt(LoadString(kStrChooseValue)));
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(question, this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        layout->addWidget(label);
        const int count = std::min<int>(static_cast<int>(choices.size()), 5);
        if (defaultButton < 1 || defaultButton > count || choices[defaultButton - 1].empty())
            defaultButton = FirstOffered(choices, count);
        for (int i = 0; i < count; ++i) {
            if (choices[i].empty())
                continue; // an empty choice is not offered, the others keep their numbers
            auto* button = new QPushButton(ToQt(choices[i]), this);
            layout->addWidget(button);
            const int number = i + 1;
            connect(button, &QPushButton::clicked, this, [this, number] { done(number); });
            if (number == defaultButton) {
                button->setDefault(true);
                button->setFocus();
            }
        }
    }

private:
    static int FirstOffered(const std::vector<std::string>& choices, int count)
    {
        for (int i = 0; i < count; ++i)
            if (!choices[i].empty())
                return i + 1;
        return 0;
    }

protected:
    // The keypad's + presses the focused button and its - cancels, for users who keep one hand
    // on the keypad while entering amounts.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->modifiers() & Qt::KeypadModifier) {
            if (event->key() == Qt::Key_Plus) {
                if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
                    button->click();
                return;
            }
            if (event->key() == Qt::Key_Minus) {
                reject();
                return;
            }
        }
        QDialog::keyPressEvent(event);
    }
};

class CQtInputDialog : public QDialog {
public:
    CQtInputDialog(QWidget* parent, const CHostInputRequest& request) : QDialog(parent), m_request(request)
    {
        setWindowTitle(request.caption.empty() ? QString("Ввод Значения") : ToQt(request.caption));
        auto* layout = new QVBoxLayout(this);
        auto* prompt = new QLabel(ToQt(request.prompt), this);
        prompt->setTextFormat(Qt::PlainText);
        layout->addWidget(prompt);
        if (!request.choices.empty()) {
            m_combo = new QComboBox(this);
            for (const std::string& c : request.choices)
                m_combo->addItem(ToQt(c));
            m_combo->setCurrentIndex(std::max(0, m_combo->findText(ToQt(request.text))));
            layout->addWidget(m_combo);
        } else {
            m_edit = new QLineEdit(this);
            if (request.kind == 'D') {
                m_edit->setInputMask("99.99.99");
            } else {
                if (request.width > 0)
                    m_edit->setMaxLength(request.width);
                if (request.kind == 'N') {
                    m_edit->setAlignment(Qt::AlignRight);
                    m_edit->setValidator(
                        new QRegularExpressionValidator(QRegularExpression(R"(\s*-?\d*(\.\d*)?)"), m_edit));
                }
            }
            if (request.password)
                m_edit->setEchoMode(QLineEdit::Password);
            m_edit->setText(ToQt(request.text));
            layout->addWidget(m_edit);
        }
        auto* buttons = new QDialogButtonBox(this);
        buttons->addButton(HostButtons::kOk, QDialogButtonBox::AcceptRole)->setDefault(true);
        buttons->addButton(HostButtons::kCancel, QDialogButtonBox::RejectRole);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }

    std::string Text() const { return FromQt(m_combo ? m_combo->currentText() : m_edit->text()); }

    void accept() override
    {
        if (m_request.valid && !m_request.valid(Text()))
            return; // a rejected value keeps the dialog open
        QDialog::accept();
    }

private:
    const CHostInputRequest& m_request;
    QComboBox* m_combo = nullptr;
    QLineEdit* m_edit = nullptr;
};

bool ModifierHeld(int modifier)
{
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    switch (modifier) {
    case kKeyShift: return held & Qt::ShiftModifier;
    case kKeyControl: return held & Qt::ControlModifier;
    case kKeyAlt: return held & Qt::AltModifier;
    default: return false;
    }
}

// Watches the events waiting in the queue while a long loop polls: the first key press decides
// (the polled key is taken out, any other goes on to its widget); further keys, mouse buttons,
// the wheel and close requests are held back until the loop has ended, so that nothing runs from
// under the loop. The next poll looks at the held keys first.
class CKeyPoll : public QObject {
public:
    explicit CKeyPoll(Qt::Key key) : m_key(key) {}
    bool hit = false;
    bool decided = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Qt::Key m_key;
    const QEvent* m_deciding = nullptr;
};

struct CHeldEvent {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
};

std::deque<CHeldEvent>& HeldInput()
{
    static std::deque<CHeldEvent> held;
    return held;
}

// Gives the held input back once the program waits for input again: the loop has ended.
void ReleaseHeldInput()
{
    auto& held = HeldInput();
    while (!held.empty()) {
        CHeldEvent next = std::move(held.front());
        held.pop_front();
        if (next.receiver)
            QCoreApplication::postEvent(next.receiver, next.event.release());
    }
}

void HoldEvent(QObject* receiver, QEvent* event)
{
    static bool connected = false;
    if (!connected) {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] { ReleaseHeldInput(); });
            connected = true;
        }
    }
    HeldInput().push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
}

bool IsHeldKind(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Close: return true;
    default: return false;
    }
}

bool CKeyPoll::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The deciding key may pass its widget's parents too.
    if (!IsHeldKind(type) || event == m_deciding)
        return QObject::eventFilter(watched, event);
    if (type == QEvent::KeyPress && !decided) {
        decided = true;
        hit = static_cast<QKeyEvent*>(event)->key() == m_key;
        m_deciding = event;
        return hit;
    }
    // A key release goes on while nothing waits before it.
    if (type == QEvent::KeyRelease && HeldInput().empty())
        return QObject::eventFilter(watched, event);
    HoldEvent(watched, event);
    return true;
}

} // namespace

CQtDialogReturn::~CQtDialogReturn()
{
    if (m_mainWindow && m_mainWindow->isVisible() && !QApplication::activeModalWidget())
        m_mainWindow->activateWindow();
}

QWidget* CQtUi::Parent() const
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return m_mainWindow;
}

void CQtUi::ShowMessage(int id, const std::string& text, EHostIcon icon)
{
    QMessageBox box(ToQtIcon(icon), ToQt(LoadString(kProgramTitle)), TextOf(id, text), QMessageBox::NoButton, Parent());
    box.setTextFormat(Qt::PlainText); // "<Enter>" in a message is text, not markup
    QPushButton* ok = box.addButton(HostButtons::kOk, QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    SkipBoxActivation();
    CQtDialogReturn back(m_mainWindow);
    box.exec();
}

bool CQtUi::Ask(int id, const std::string& text, bool yesDefault)
{
    QMessageBox box(QMessageBox::Question, ToQt(LoadString(kProgramTitle)), TextOf(id, text), QMessageBox::NoButton,
                    Parent());
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(HostButtons::kYes, QMessageBox::YesRole);
    QPushButton* no = box.addButton(HostButtons::kNo, QMessageBox::NoRole);
    box.setDefaultButton(yesDefault ? yes : no);
    box.setEscapeButton(no);
    SkipBoxActivation();
    CQtDialogReturn back(m_mainWindow);
    box.exec();
    return box.clickedButton() == yes;
}

int CQtUi::Choose(const std::string& question, const std::vector<std::string>& choices, int defaultButton)
{
    CQtChoiceDialog dialog(Parent(), ToQt(question), choices, defaultButton);
    SkipBoxActivation();
    CQtDialogReturn back(m_mainWindow);
    return dialog.exec();
}

bool CQtUi::InputValue(const CHostInputRequest& request, std::string& text)
{
    CQtInputDialog dialog(Parent(), request);
    CQtDialogReturn back(m_mainWindow);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.Text();
    return true;
}

void CQtUi::BeginBusy() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

void CQtUi::EndBusy() { QGuiApplication::restoreOverrideCursor(); }

void CQtUi::SetStatusText(const std::string& text)
{
    if (m_frames)
        m_frames->SetPaneText(kPaneMessage, text);
    else if (m_mainWindow)
        m_mainWindow->statusBar()->showMessage(ToQt(text));
}

void CQtUi::SkipBoxActivation()
{
    if (m_frames)
        m_frames->SkipNextActivation();
}

bool CQtUi::PollKey(int key, int modifier)
{
    const Qt::Key wanted = QtKeyFromNumber(key);
    // A key held back by an earlier poll decides first.
    auto& held = HeldInput();
    for (auto it = held.begin(); it != held.end(); ++it) {
        if (it->event->type() != QEvent::KeyPress)
            continue;
        const bool hit = static_cast<QKeyEvent*>(it->event.get())->key() == wanted;
        CHeldEvent taken = std::move(*it);
        held.erase(it);
        if (!hit && taken.receiver)
            QCoreApplication::sendEvent(taken.receiver, taken.event.get());
        return hit && (modifier == 0 || ModifierHeld(modifier));
    }
    CKeyPoll poll(wanted);
    auto* frames = dynamic_cast<CQtFrames*>(m_frames);
    if (frames)
        frames->SetPolling(true);
    qApp->installEventFilter(&poll);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(&poll);
    if (frames)
        frames->SetPolling(false);
    return poll.hit && (modifier == 0 || ModifierHeld(modifier));
}

CHostColor CQtUi::SystemColor(EHostSystemColor kind)
{
    const QPalette palette = QApplication::palette();
    QColor color;
    switch (kind) {
    case EHostSystemColor::Window: color = palette.color(QPalette::Active, QPalette::Base); break;
    case EHostSystemColor::ButtonFace: color = palette.color(QPalette::Active, QPalette::Button); break;
    case EHostSystemColor::GrayText: color = palette.color(QPalette::Disabled, QPalette::Text); break;
    }
    return HostRgb(color.red(), color.green(), color.blue());
}

bool CQtUi::ClipboardText(std::string& text)
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString content = clipboard ? clipboard->text() : QString();
    if (content.isNull())
        return false;
    text = FromQt(content);
    return true;
}

void CQtUi::SetClipboardText(const std::string& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(ToQt(text));
}
