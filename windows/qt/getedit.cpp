/*
 * Joins a Qt text control to the input model m_input, which decides what keys do. One of two
 * controls exists, m_line or m_plain, and the other pointer stays null. For a key, PullState
 * copies text and selection into the model, the model answers with an action, and Apply carries it
 * out, using PushState when the model changed the text. The field also registers with the main
 * frame while it has the focus, so that the panes can show its state.
 */
#include "windows/qt/getedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "host/qt/qt_keys.h"
#include "host/qt/qt_text.h"
#include "host/ui.h"
#include "shell/mainapp.h"
#include "windows/wincmd.h"

CGetEdit::CGetEdit(QWidget* parent, bool multiLine, bool password) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* editor = nullptr;
    // A password is never shown, so it is never wrapped either.
    if (multiLine && !password) {
        m_plain = new QPlainTextEdit(this);
        m_plain->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_plain->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        editor = m_plain;
    } else {
        m_line = new QLineEdit(this);
        if (password)
            m_line->setEchoMode(QLineEdit::Password);
        editor = m_line;
    }
    m_input.SetPassword(password);
    // Follows the control really made, so a password asked for as multi-line is single-line to the
    // model too.
    m_input.SetMultiLine(m_plain != nullptr);
    layout->addWidget(editor);
    // Focus given to this widget lands in the editor, and keys and focus events go there as well;
    // the filter is how this class sees them.
    setFocusProxy(editor);
    editor->installEventFilter(this);
}

namespace {

CMainFrame* MainFrame()
{
    CMainApp* app = GetApp();
    return app ? app->MainFrame() : nullptr;
}

} // namespace

// The frame keeps a bare pointer to the active field, so it must be withdrawn before the field is
// gone.
CGetEdit::~CGetEdit()
{
    if (CMainFrame* frame = MainFrame(); frame && frame->ActiveInputField() == this)
        frame->SetActiveInputField(nullptr);
}

void CGetEdit::BecomeActiveField(bool focused)
{
    CMainFrame* frame = MainFrame();
    // A password's caret would tell how long it is: its field leaves the pane to the window.
    if (!frame || m_input.Password())
        return;
    if (focused) {
        // A field that is already active keeps its m_previous; otherwise it would record itself
        // and hand the pane back to itself on leaving.
        if (frame->ActiveInputField() != this) {
            // Null when the active field is none or of another class; losing the focus then leaves
            // the frame without one.
            m_previous = dynamic_cast<CGetEdit*>(frame->ActiveInputField());
            frame->SetActiveInputField(this);
        }
    } else if (frame->ActiveInputField() == this) {
        frame->SetActiveInputField(m_previous.data());
    }
    frame->UpdatePanes();
}

QWidget* CGetEdit::Editor() const
{
    if (m_line)
        return m_line;
    return m_plain;
}

void CGetEdit::SetFromValue(const CValue& value)
{
    m_input.SetFromValue(value);
    // The limit is set before the text is pushed, so the old value's limit cannot cut the new
    // text. Zero or less means no limit of the model's own, and QLineEdit's default of 32767
    // applies.
    if (m_line)
        m_line->setMaxLength(m_input.MaxLength() > 0 ? m_input.MaxLength() : 32767);
    PushState();
    // Loading a value is no edit by the user; ControlModified, which OnKeyDown receives, must
    // start out false.
    if (m_line)
        m_line->setModified(false);
    else
        m_plain->document()->setModified(false);
}

std::string CGetEdit::Text() const { return FromQt(m_line ? m_line->text() : m_plain->toPlainText()); }

void CGetEdit::SetText(const std::string& text)
{
    m_input.SetText(text);
    PushState();
}

void CGetEdit::WipeText()
{
    WipeSecret(m_input.State().text);
    if (m_line) {
        // The copy shares the control's own buffer: writing through it wipes the text it holds.
        const QString shown = m_line->text();
        auto* p = const_cast<QChar*>(shown.constData());
        std::fill(p, p + shown.size(), QChar(u' '));
        m_line->clear();
    } else {
        m_plain->clear();
    }
}

void CGetEdit::SelectAll()
{
    if (m_line)
        m_line->selectAll();
    else
        m_plain->selectAll();
}

std::string CGetEdit::StatusText()
{
    // The caret may have moved by mouse since the last key, so the model is brought up to date
    // first.
    PullState();
    std::string text;
    return m_input.StatusText(text) ? text : std::string();
}

void CGetEdit::PullState()
{
    CTypedText& s = m_input.State();
    s.text = Text();
    if (m_line) {
        if (m_line->hasSelectedText()) {
            s.selStart = m_line->selectionStart();
            s.selEnd = m_line->selectionEnd();
        } else {
            // Without a selection both ends stand at the caret, the form PushState expects back.
            s.selStart = s.selEnd = m_line->cursorPosition();
        }
    } else {
        const QTextCursor cursor = m_plain->textCursor();
        s.selStart = cursor.selectionStart();
        s.selEnd = cursor.selectionEnd();
    }
}

void CGetEdit::PushState()
{
    const CTypedText& s = m_input.State();
    const QString text = ToQt(s.text);
    if (m_line) {
        // Setting the text clears the control's undo history, so an unchanged text is left alone
        // and only the selection moves.
        if (m_line->text() != text)
            m_line->setText(text);
        if (s.selEnd > s.selStart)
            m_line->setSelection(s.selStart, s.selEnd - s.selStart);
        else
            m_line->setCursorPosition(s.selEnd);
    } else {
        if (m_plain->toPlainText() != text)
            m_plain->setPlainText(text);
        QTextCursor cursor = m_plain->textCursor();
        cursor.setPosition(s.selStart);
        cursor.setPosition(s.selEnd, QTextCursor::KeepAnchor);
        m_plain->setTextCursor(cursor);
        m_plain->ensureCursorVisible();
    }
}

bool CGetEdit::ControlModified() const { return m_line ? m_line->isModified() : m_plain->document()->isModified(); }

// Both controls replace their selection on insertion, so selecting everything first makes the new
// text replace the old.
void CGetEdit::Insert(const std::string& text, bool selectAllFirst)
{
    if (selectAllFirst)
        SelectAll();
    // The controls' own insertion, so that Ctrl+Z takes it back.
    if (m_line)
        m_line->insert(ToQt(text));
    else
        m_plain->insertPlainText(ToQt(text));
}

// Returns true when the key is used up and false when the control should still handle it. The
// order matters: the model's state is pushed first, so that an insertion lands at its caret, and
// the callbacks come last, when the control holds its final text.
bool CGetEdit::Apply(const CTypedAction& action)
{
    if (action.beep)
        QApplication::beep();
    if (action.changed)
        PushState();
    if (action.insert) {
        Insert(action.insertText, action.selectAllFirst);
        if (action.remergeAfterInsert) {
            // The insertion happened in the control alone, so the model has to read it back before
            // it can reformat.
            PullState();
            m_input.Reformat(true);
            PushState();
        }
    }
    if (action.cancelled && onCancelled)
        onCancelled();
    if (action.accepted && onAccepted)
        onAccepted();
    if (action.nextField && onNextField)
        onNextField();
    return !action.toControl;
}

bool CGetEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != Editor())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        BecomeActiveField(true);
        if (onFocus)
            onFocus(true);
        break;
    case QEvent::FocusOut:
        BecomeActiveField(false);
        if (onFocus)
            onFocus(false);
        break;
    case QEvent::ShortcutOverride: {
        // F10 and F11 are the field's own while it can use them, not the frames' shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        const int number = KeyNumberOf(*key);
        if (number == kVkF11 || (number == kVkF10 && m_input.CanLookup())) {
            // Accepting the override makes Qt deliver the key as an ordinary KeyPress, handled
            // below, instead of firing a shortcut.
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const int number = KeyNumberOf(*key);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        const bool shift = key->modifiers() & Qt::ShiftModifier;
        // Mouse, clipboard and undo change the control without the model, so its state is fetched
        // before every key.
        PullState();
        const CTypedAction action = m_input.OnKeyDown(number, ctrl, shift, ControlModified());
        if (Apply(action))
            return true;
        // A key that types a character goes through the character filter next.
        const QString typed = key->text();
        // Backspace is let through by number because its character is not printable. A typed 5 is
        // seen by OnKeyDown first and, if left to the control, by OnChar as '5'; only when both
        // pass it on does the control insert it.
        if (!ctrl && typed.size() == 1 && (typed[0].isPrint() || number == kVkBack)) {
            const std::string bytes = FromQt(typed);
            // OnChar takes a single byte; a character that converts to more goes straight to the
            // control.
            if (bytes.size() == 1 && Apply(m_input.OnChar(number == kVkBack ? '\b' : bytes[0])))
                return true;
        }
        return false; // the control's own handling
    }
    default: break;
    }
    // Focus events end here too, so the control still receives them after the field has reacted.
    return QWidget::eventFilter(watched, event);
}
