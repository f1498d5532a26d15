/*
 * Runs a find or replace dialog against the window of its frame. OpenFindDialog asks the
 * registered maker for a view, hands it to a new controller and puts that controller in the
 * frame's find slot, which owns it. Each button action first goes through Begin, which brings the
 * caption up to date and notes the current cell, and then drives the window's search. m_newSearch
 * and m_found carry the state between clicks: whether to step off the current row, and whether
 * there is a match to replace. Texts and the case flag pass between dialogs through the
 * application object.
 */
#include "windows/findreplace.h"

#include <utility>

#include "core/msg.h"
#include "res/strings.h"
#include "shell/mainapp.h"
#include "windows/datawin.h"
#include "windows/tblwin.h"
#include "xbase/codepage.h"

namespace {

constexpr int kMsgNotFound = 769; // "Значение не найдено!"
constexpr int kMsgReplaced = 770; // "Сделано %d замены"

CFindDialogMaker& Maker()
{
    // A static inside the function is built on first use, so a maker can be registered even while
    // other statics are still being set up.
    static CFindDialogMaker maker;
    return maker;
}

std::string ReplacedText(int count)
{
    std::string text = LoadString(kMsgReplaced);
    const size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(count));
    return text;
}

} // namespace

CFindReplaceController::CFindReplaceController(CFrame& frame, bool replace) : m_frame(frame), m_replace(replace)
{
    if (CMainApp* app = GetApp()) {
        findText = app->m_lastFindText;
        replaceText = app->m_lastReplaceText;
        matchCase = app->m_findMatchCase;
    }
    const CDataWin* w = Window();
    // Decided once for the dialog's life; a later change of the window's type doesn't alter it.
    m_columnBound = w && (w->Type() == 2 || w->Type() == 3);
}

CFindReplaceController::~CFindReplaceController() = default;

CDataWin* CFindReplaceController::Window() const { return m_frame.Window(); }

void CFindReplaceController::UpdateCaption()
{
    m_caption = Utf8ToCp1251(m_replace ? "Замена" : "Поиск");
    if (m_columnBound) {
        auto* table = dynamic_cast<CTblWin*>(Window());
        m_caption += Utf8ToCp1251(": Поле ");
        if (table && table->m_col >= 0 && table->m_col < table->ColumnCount())
            m_caption += table->Columns()[static_cast<size_t>(table->m_col)].m_title;
        m_position = 0;
        m_rememberedColumn = table ? table->m_col : -1;
    }
    if (m_view)
        m_view->SetCaption(m_caption);
}

void CFindReplaceController::OnPointerEnter()
{
    const CDataWin* w = Window();
    // Another column starts a new search, so FindNext looks at the current row first instead of
    // stepping off it.
    if (m_columnBound && w && w->m_col != m_rememberedColumn) {
        UpdateCaption();
        m_newSearch = true;
    }
}

CDataWin* CFindReplaceController::Begin()
{
    CDataWin* w = Window();
    if (!w)
        return nullptr;
    OnPointerEnter();
    w->m_prevRow = w->m_row;
    w->m_prevCol = w->m_col;
    return w;
}

void CFindReplaceController::FindNext()
{
    CDataWin* w = Begin();
    if (!w || !CanSearch())
        return;
    m_found = false;
    // The row just found is not found again; with no row left that way there is nothing to find.
    bool stepped = true;
    if (m_columnBound && !m_newSearch)
        stepped = down ? w->GoNextRow() : w->GoPrevRow();
    m_position = 0;
    if (stepped && w->FindText(findText, down, !matchCase, &m_position)) {
        m_newSearch = false;
        m_found = true;
    } else {
        w->GoToRow(w->m_prevRow);
        MessageBoxText({}, kMsgNotFound);
    }
    w->Redraw(false, false);
}

void CFindReplaceController::Replace()
{
    CDataWin* w = Begin();
    if (!w || !CanSearch())
        return;
    // Only a match left by FindNext or by the previous Replace can be replaced; otherwise the
    // dialog just beeps.
    if (!m_found) {
        if (m_view)
            m_view->Beep();
        return;
    }
    if (w->ReplaceText(findText, replaceText, !matchCase, &m_position)) {
        // Goes on to the next match at once, so repeated clicks walk through the matches; m_found
        // ends false when none is left.
        m_position = -1;
        m_found = w->FindText(findText, down, !matchCase, &m_position);
        m_newSearch = false;
    }
    w->Redraw(false, false);
}

void CFindReplaceController::ReplaceAll()
{
    CDataWin* w = Begin();
    if (!w || !CanSearch())
        return;
    m_position = 0;
    int count = 0;
    // Always downwards: a replacement that holds the find text would be found again upwards.
    if (w->FindText(findText, /*down=*/true, !matchCase, &m_position)) {
        for (;;) {
            if (!w->ReplaceText(findText, replaceText, !matchCase, &m_position))
                break;
            ++count;
            if (w->m_endOfRows) {
                w->m_endOfRows = w->GetRowCount() == 0;
                break;
            }
            if (!w->FindText(findText, /*down=*/true, !matchCase, &m_position))
                break;
        }
    }
    m_found = false;
    m_newSearch = false;
    if (count > 0) {
        MessageBoxInfo(ReplacedText(count), kMsgReplaced);
    } else {
        w->GoToRow(w->m_prevRow);
        MessageBoxText({}, kMsgNotFound);
    }
    w->Redraw(false, false);
}

void CFindReplaceController::KeepTexts()
{
    // A find dialog has no replacement to keep, so it leaves the stored one alone.
    if (CMainApp* app = GetApp()) {
        app->m_lastFindText = findText;
        app->m_findMatchCase = matchCase;
        if (m_replace)
            app->m_lastReplaceText = replaceText;
    }
}

void CFindReplaceController::OnClosing()
{
    KeepTexts();
    CFindSlot& slot = m_frame.FindSlot();
    slot.open = false;
    // The slot owned this controller: it goes at the end of this scope.
    std::unique_ptr<CFrameDialog> self = std::move(slot.dialog);
}

void CFindReplaceController::CloseDialog()
{
    // Drops the view but not the controller, which stays in the slot: OpenFindDialog calls this
    // through slot.dialog and resets the slot afterwards.
    KeepTexts();
    m_view.reset();
}

CFindDialogMaker SetFindDialogMaker(CFindDialogMaker maker) { return std::exchange(Maker(), std::move(maker)); }

bool OpenFindDialog(CFrame& frame, bool replace)
{
    if (!Maker())
        return false;
    CFindSlot& slot = frame.FindSlot();
    // Closing first stores the old dialog's texts, which the new controller's constructor then
    // reads.
    if (slot.dialog && slot.open)
        slot.dialog->CloseDialog();
    slot.dialog.reset();
    slot.open = false;
    auto controller = std::make_unique<CFindReplaceController>(frame, replace);
    std::unique_ptr<CFindDialogView> view = Maker()(*controller);
    if (!view)
        return false;
    // The move below empties the local pointer but doesn't move the object, so this reference
    // stays good.
    CFindReplaceController& made = *controller;
    made.SetView(std::move(view));
    slot.dialog = std::move(controller);
    slot.open = true;
    // Comes after SetView, because the caption is sent only to a view that is already set.
    made.UpdateCaption();
    return true;
}
