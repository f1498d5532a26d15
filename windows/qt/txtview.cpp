/*
 * Shows a text window in a plain-text editor and translates between the two sides. Text enters
 * through ToEditor and leaves through FromEditor, so the window works with CP1251 and CRLF while
 * the editor holds Unicode with single line breaks. Keys are first offered to the window as
 * commands; those it claims are posted to the frame, the rest edit the text. The wrapper tests its
 * editor pointer before each use, and its calls do nothing or return empty results once the editor
 * is gone.
 */
#include "windows/qt/txtview.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "core/utils.h"
#include "host/qt/qt_keys.h"
#include "host/qt/qt_text.h"
#include "host/qt/qt_ui.h"
#include "shell/frames.h"
#include "windows/txtwin.h"
#include "windows/wincmd.h"

namespace {

// The commands whose keys the editor keeps: the moves and Delete.
bool EditorKeepsCommand(int id)
{
    // Id 0 means the key stands for no command, so it is ordinary typing. The range test relies on
    // the move commands having consecutive ids.
    return id == 0 || (id >= CommandId(kWcRight) && id <= CommandId(kWcLastRow)) || id == CommandId(kWcClearValue);
}

QString ToEditor(const std::string& cp1251)
{
    QString text = ToQt(cp1251);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// Every kind of break becomes a single \n before the expansion, so each yields exactly one CRLF:
// a, paragraph separator, b gives a\r\nb.
std::string FromEditor(QString text)
{
    text.replace(QChar::ParagraphSeparator, QChar('\n'));
    text.replace(QChar::LineSeparator, QChar('\n'));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return FromQt(text);
}

} // namespace

CTxtView::CTxtView(CTxtWin& window) : m_window(window)
{
    setObjectName(QStringLiteral("textView"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CHostFont font;
    if (!TextToFont(window.m_font, font))
        TextToFont("", font);
    FontHeightToTenthPoints(font, logicalDpiY());
    setFont(ToQFont(font));
}

void CTxtView::keyPressEvent(QKeyEvent* event)
{
    CFrame* frame = m_window.Frame();
    if (event->matches(QKeySequence::Paste) && isReadOnly()) {
        // A read-only text refuses the paste with its message.
        if (frame)
            frame->PostCommand(kIdPaste);
        return;
    }
    const int key = KeyNumberOf(*event);
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const int id = key != 0 ? m_window.KeyToCommand(key, ctrl, shift) : 0;
    if (EditorKeepsCommand(id) || !frame) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    frame->PostCommand(id);
    // A plain Enter also breaks the line, as its character does in an edit control.
    if (id == CommandId(kWcEdit) && !ctrl && !isReadOnly())
        QPlainTextEdit::keyPressEvent(event);
}

CQtTextView::CQtTextView(CTxtWin& window) : m_view(new CTxtView(window)) {}

CQtTextView::~CQtTextView()
{
    // The editor goes with the view, before the window it asks.
    delete m_view.data();
}

void CQtTextView::Focus()
{
    if (m_view)
        m_view->setFocus();
}

std::string CQtTextView::Text() const { return m_view ? FromEditor(m_view->toPlainText()) : std::string(); }

void CQtTextView::SetText(const std::string& text)
{
    if (!m_view)
        return;
    m_view->setPlainText(ToEditor(text));
    // Loaded text counts as unmodified, so the flag is cleared after the text is set.
    m_view->document()->setModified(false);
}

bool CQtTextView::IsModified() const { return m_view && m_view->document()->isModified(); }

void CQtTextView::SetModified(bool modified)
{
    if (m_view)
        m_view->document()->setModified(modified);
}

// With nothing selected the text goes in at the caret; either way the edit can be undone.
void CQtTextView::ReplaceSelection(const std::string& text)
{
    if (m_view)
        m_view->textCursor().insertText(ToEditor(text));
}

// The search starts at the caret and does not wrap. A hit becomes the selection, which
// ReplaceSelection can then replace.
bool CQtTextView::Find(const std::string& what, bool matchCase, bool down)
{
    if (!m_view || what.empty())
        return false;
    QTextDocument::FindFlags flags;
    if (matchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (!down)
        flags |= QTextDocument::FindBackward;
    return m_view->find(ToEditor(what), flags);
}

void CQtTextView::Caret(int& line, int& column) const
{
    line = column = 0;
    if (!m_view)
        return;
    const QTextCursor cursor = m_view->textCursor();
    line = cursor.blockNumber();
    column = cursor.positionInBlock();
}

void CQtTextView::SetReadOnly(bool readOnly)
{
    if (m_view)
        m_view->setReadOnly(readOnly);
}

CHostViewMaker QtTextViewMaker()
{
    return [](CHostFrame&, CHostViewClient& client) -> std::unique_ptr<CHostView> {
        auto* window = dynamic_cast<CTxtWin*>(&client);
        if (!window)
            return nullptr;
        auto view = std::make_unique<CQtTextView>(*window);
        window->AttachView(*view);
        // Ownership passes to the caller here.
        return std::unique_ptr<CHostView>(static_cast<CQtView*>(view.release()));
    };
}
