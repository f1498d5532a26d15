// The window's side of its child frame: routing of the frame's commands, the enable states of the
// window commands, activation, the rectangle the window wants and the panes it fills.
#include <algorithm>
#include <string>

#include "core/dbtable.h"
#include "core/eval.h"
#include "core/names.h"
#include "core/utils.h"
#include "host/views.h"
#include "windows/datawin.h"
#include "xbase/codepage.h"

// The frame passes its commands here by id: window commands go to DoCommand, menu ids to
// OnMenuCommand, a few fixed ids to their own methods, and what is left to the application.
// CommandEnabled decides from the editing state, the mode and the window number which of these can
// be used now. OnActivated makes the window the current one, both in the application and in CUR_W.
// The rectangle travels both ways through m_rect: OnFrameRect stores what the frame reports, and
// WantedRect gives back the stored or fitted one.
void CDataWin::OnFrameCommand(int id)
{
    if (m_retired)
        return;
    if (IsWindowCommandId(id)) {
        DoCommand(id - kCommandIdBase);
    } else if (id == kIdRunFilter) {
        RunCommandFilter(0);
    } else if (id >= kIdMenuFirst && id <= kIdMenuLast) {
        OnMenuCommand(id, false);
    } else if (id == kIdIdle) {
        if (!m_closing)
            Refresh();
    } else if (id == kIdReshown) {
        if (m_handler)
            m_handler->OnReshown();
    } else if (id == kIdFind || id == kIdReplace) {
        Find(id == kIdReplace);
    } else if (id == kIdCopy) {
        OnCopy();
    } else if (id == kIdPaste) {
        OnPaste();
    } else if (CMainApp* app = GetApp()) {
        // What no window takes is the application's (its About command).
        app->OnAppCommand(this, id);
    }
}

bool CDataWin::CommandEnabled(int id)
{
    const int code = id - kCommandIdBase;
    switch (id) {
    case kIdFind:
        // The general rule for searching needs m_editing to be false, so during an edit Find can
        // be enabled only by an editor that offers its own search. Replace has no such exception.
        if (m_editing && (m_type == 2 || m_type == 3)) {
            CHostTableView* view = TableView();
            if (view && view->EditorOffersSearch())
                return true;
        }
        [[fallthrough]];
    case kIdReplace: return m_number >= 2 && HasRows() && !m_editing && !(m_frame && m_frame->FindDialogOpen());
    default: break;
    }
    if (!IsWindowCommandId(id))
        return true;
    switch (code) {
    case kWcOut: return m_number >= 2 && !m_editing;
    case kWcSwitchPanel: return m_severalPanels && !m_editing;
    case kWcChoose: return !m_editing && (m_mode == kModePick || m_pickAnywhere);
    case kWcWindowMenu: return !m_editing && m_contextMenu > 0;
    default:
        if (code == kWcEnter || (code >= kWcRight && code <= kWcLastRow))
            return !m_editing;
        return true;
    }
}

void CDataWin::OnActivated(bool first)
{
    if (m_retired || m_openingCalled || m_closing)
        return;
    if (m_called && m_called->m_open)
        m_called->Close();
    // Activating window 1 sets R_Work back to 0; other windows leave it alone.
    if (m_number == 1)
        GetVariable(SysVars().R_Work) = CValue::FromInt(0);
    if (CMainApp* app = GetApp())
        app->m_activeWindow = this;
    GetVariable(SysVars().CUR_W) = CValue::FromWindow(this);
    // The first activation shows nothing here. Later ones do, unless a called window or a running
    // block still has hold of this one.
    if (!first && !m_called && !m_runningBlock)
        Show(true, false);
}

void CDataWin::OnFrameRect(const CHostRect& rect)
{
    m_rect = {rect.left, rect.top, rect.right, rect.bottom};
    // SaveLayouts writes only windows with this flag, so a rectangle stored without it would not
    // be saved.
    m_layoutChanged = true;
}

std::string CDataWin::PaneText(int pane)
{
    if (pane == kPaneCaption) {
        std::string text;
        BuildCaption(text, false);
        return text;
    }
    if (pane != kPaneType)
        return {};
    const char* label = "";
    switch (m_type) {
    case 1: label = "Текст: "; break;
    case 2: label = m_mainTable && m_mainTable->FilterOn() ? "Фильтр: " : "Таблица: "; break;
    case 3: label = "Таблица: "; break;
    case 5: label = "Бланк: "; break;
    default: return {};
    }
    // The label is a UTF-8 literal and must be converted before it joins the CP1251 pane text.
    // Position 3 of 20 in a type 3 window reads "Таблица: 3 / 20".
    return Utf8ToCp1251(label) + std::to_string(unsigned(GetStatusPosition())) + " / "
           + std::to_string(unsigned(GetStatusTotal()));
}

CHostRect CDataWin::ViewRect()
{
    CHostRect rect;
    GetViewRect(rect);
    return rect;
}

CHostRect CDataWin::WantedRect(const CHostMetrics& metrics)
{
    ConvertToPixels();
    CHostRect rect{m_rect.left, m_rect.top, m_rect.right, m_rect.bottom};
    if (m_autoSize && (m_type == 2 || m_type == 3)) {
        CHostRect fit;
        GetViewRect(fit);
        // An empty fit leaves the stored rectangle in force.
        if (!fit.IsEmpty()) {
            // Only the borders are added to the rectangle that fits the rows.
            const int dx = m_title ? 2 * metrics.sizeFrameWidth : 2 * metrics.dialogFrameWidth;
            const int dy =
                m_title ? metrics.captionHeight + 2 * metrics.sizeFrameHeight : 2 * metrics.dialogFrameHeight;
            // Left and top come from the fitted rectangle unchanged; only right and bottom grow.
            // With a title, a frame width of 4, a scroll bar of 17 and fit.right at 300, the right
            // edge is 300 + 8 + 17 = 325.
            rect = {fit.left, fit.top, fit.right + dx + (m_vScroll ? metrics.vscrollWidth : 0), fit.bottom + dy};
        }
    }
    return rect;
}
