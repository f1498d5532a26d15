/*
 * Edits one cell's text: Open takes it from the caller, AttachView hands it to the view, and
 * SaveText reads it back from the view and stores it through the caller. Closing and choosing both
 * go through SaveText, and a refused store normally stops them. A change is known by the window's
 * own m_changed or by the view's modified flag, and either is enough to make SaveText write. Find,
 * replace and the caret status work directly on the view.
 */
#include "windows/txtwin.h"

#include "core/msg.h"
#include "res/ids.h"
#include "res/strings.h"
#include "shell/frames.h"
#include "xbase/codepage.h"

namespace {

constexpr int kMsgTextChanged = 762; // "%s был изменен и не записан\n Записать?"

} // namespace

CTxtWin::CTxtWin() = default;

CTxtWin::~CTxtWin() = default;

CHostTextView* CTxtWin::TextView() const { return m_frame ? dynamic_cast<CHostTextView*>(m_frame->View()) : nullptr; }

bool CTxtWin::Open(bool reopen)
{
    if (!CDataWin::Open(reopen))
        return false;
    m_text = CValue::FromString("");
    m_printStep = 0;
    // The text is one "row": a replace-all walks it until the find gives up.
    m_endOfRows = false;
    // A caller that is no CCellTextTarget, or no caller at all, leaves the text empty.
    if (auto* target = dynamic_cast<CCellTextTarget*>(m_caller)) {
        m_text = target->CellText();
        m_editing = m_caller->Type() == 5;
    }
    if (!m_text.IsString())
        m_text = CValue::FromString("");
    return true;
}

void CTxtWin::AttachView(CHostTextView& view)
{
    if (m_text.IsString() && !m_text.TextView().empty())
        view.SetText(std::string(m_text.TextView()));
    // Cleared after the text went in, so that loading does not count as an edit in SaveText.
    view.SetModified(false);
    view.SetReadOnly(m_readOnly);
}

bool CTxtWin::SaveText(bool ask)
{
    CHostTextView* view = TextView();
    if (!view || (!m_changed && !view->IsModified()))
        return true;
    const bool wasChanged = m_changed;
    m_changed = false;
    if (CDoc* doc = GetDocPtr())
        doc->SetModifiedFlag(false);
    // Taken before the answer is known. After a No the cell keeps its old text, but the modified
    // flag is cleared and true is returned, so the close goes on.
    m_text = CValue::FromCString(view->Text());
    bool store = true;
    if (ask) {
        const std::string question = FillMessage(LoadString(kMsgTextChanged), {Utf8ToCp1251("Текст")});
        store = AskYesNo(question, kMsgTextChanged, /*yesDefault=*/true);
    }
    if (store && m_caller) {
        if (auto* target = dynamic_cast<CCellTextTarget*>(m_caller)) {
            // The count shows whether the caller gave its own message while refusing; the general
            // one follows only when it did not.
            const int told = UserToldCount();
            if (!target->StoreCellText(std::string(m_text.TextView()))) {
                // Refused: the text stays in the window, still marked as changed.
                if (UserToldCount() == told)
                    MessageBoxText({}, kMsgEditForbidden);
                m_changed = wasChanged;
                view->SetModified(true);
                return false;
            }
        }
    }
    view->SetModified(false);
    return true;
}

bool CTxtWin::CanClose()
{
    // While Close runs, the text has already been dealt with, so no second question comes up.
    if (m_txtClosing || !m_open)
        return true;
    return SaveText(/*ask=*/true);
}

void CTxtWin::Close()
{
    // Stops a nested call while the base class closes. A CanClose that saved before has cleared
    // the flags, so the SaveText below does not ask again.
    if (m_txtClosing)
        return;
    // A frame already on its way out cannot be kept: the close goes on.
    if (m_open && !SaveText(/*ask=*/true) && !(m_frame && m_frame->IsClosing()))
        return;
    m_txtClosing = true;
    m_editing = false;
    if (m_caller)
        m_text = CValue::FromString("");
    CDataWin::Close();
    m_txtClosing = false;
}

void CTxtWin::ChooseRow(bool /*run*/)
{
    // The store clears the flags, so the Close that follows finds nothing changed and asks
    // nothing.
    if (!SaveText(/*ask=*/false))
        return;
    Close();
}

void CTxtWin::PasteText(const std::string& text)
{
    if (m_readOnly) {
        MessageBoxText({}, kMsgEditForbidden);
        return;
    }
    if (CHostTextView* view = TextView())
        view->ReplaceSelection(text);
}

bool CTxtWin::FindText(const std::string& text, bool down, bool ignoreCase, int* position)
{
    CHostTextView* view = TextView();
    const bool found = view && view->Find(text, !ignoreCase, down);
    // The whole text counts as one row, so a hit is at position 0 and a miss at -1.
    if (position)
        *position = found ? 0 : -1;
    return found;
}

bool CTxtWin::ReplaceText(const std::string& /*what*/, const std::string& with, bool /*ignoreCase*/, int* position)
{
    CHostTextView* view = TextView();
    if (!view || m_readOnly)
        return false;
    // Neither the searched text nor the case flag is looked at: whatever is selected in the view
    // is replaced, so the match must be selected beforehand.
    view->ReplaceSelection(with);
    m_changed = true;
    if (position)
        *position = 0;
    return true;
}

bool CTxtWin::StepOutputRow(bool first)
{
    if (first)
        m_printStep = 1;
    return true;
}

int CTxtWin::GetStatusPosition()
{
    int line = 0, column = 0;
    if (CHostTextView* view = TextView())
        view->Caret(line, column);
    // The caret is kept from 0 in m_row and m_col, while the result counts from 1; without a view
    // it is 1.
    m_row = line;
    m_col = column;
    return line + 1;
}

int CTxtWin::GetStatusTotal()
{
    int line = 0, column = 0;
    // The "total" here is the caret's column, not a number of lines.
    if (CHostTextView* view = TextView())
        view->Caret(line, column);
    return column + 1;
}

void RegisterTextWindowClass()
{
    RegisterWindowClass(1, [] { return std::unique_ptr<CDataWin>(std::make_unique<CTxtWin>()); });
}
