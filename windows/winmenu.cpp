// The window's menu commands: its own menu list and the claims it makes while shown, the
// built-in window commands of the menu ids, the frame commands some ids stand for, and the
// context popups.
#include <cstdlib>
#include <string>
#include <vector>

#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "host/frames.h"
#include "host/ui.h"
#include "shell/menus.h"
#include "shell/users.h"
#include "shell/winservices.h"
#include "windows/datawin.h"
#include "windows/syswins.h"
#include "windows/tblwin.h"
#include "windows/windialogs.h"
#include "windows/winobjects.h"
#include "res/strings.h"
#include "xbase/codepage.h"

namespace {

// Runs the commands chosen from menus and popups for a window, and keeps its claims on the menu
// records shared by the application. ParseMenuList turns the list text into entries, and
// ClaimMenuItems claims or releases them under the window's number. OnWindowCommand offers an id
// first to the main frame, then to the application, then to OnTableMenuCommand, and its own switch
// gets only what none of them took. ContextMenu runs a popup and sends the choice on as a command.
constexpr int kMsgCloseCalled = 759;
constexpr int kMsgSaved = 771;
constexpr int kWindowBrowser = 6;

void PostToMainFrame(int id)
{
    if (CMainApp* app = GetApp(); app && app->MainFrame())
        app->MainFrame()->PostCommand(id);
}

std::string TrimSpaces(const std::string& text)
{
    // Text of nothing but blanks gives an empty string. For "  T " the first and last kept
    // positions are both 2, so one character is copied.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Window 6's handler, made on window 6 for the commands that work through it.
CTableBrowserWinHandler* BrowserHandler()
{
    CMainApp* app = GetApp();
    CDataWin* browser = app ? app->GetWindow(kWindowBrowser) : nullptr;
    // The handler has to exist before it is read. The cast then gives null when it is of another
    // type, so callers need only one null test.
    if (!browser || !browser->CreateHandler())
        return nullptr;
    return dynamic_cast<CTableBrowserWinHandler*>(browser->Handler());
}

} // namespace

// ---- the menu list and its claims ----

void CDataWin::ParseMenuList(const std::string& text)
{
    // Old entries go before the text is looked at, so an empty text leaves the window with no
    // claims to make.
    m_menuEntries.clear();
    if (text.empty())
        return;
    CMainApp* app = GetApp();
    std::vector<std::string> groups;
    // Groups are split by semicolons, and each is a popup number and its flags. With "2|T, ,F" the
    // first command of popup 2 is claimed as enabled, the second gets no entry and the third is
    // claimed as disabled. A malformed group or an unknown popup is skipped without stopping the
    // rest.
    SplitString(text, groups, ";");
    for (const std::string& group : groups) {
        std::vector<std::string> parts;
        SplitString(group, parts, "|");
        if (parts.size() != 2)
            continue;
        const CWinMenu* popup = app ? app->FindWindowMenu(std::atoi(parts[0].c_str())) : nullptr;
        if (!popup)
            continue;
        std::vector<std::string> pieces;
        SplitString(parts[1], pieces, ",");
        // Flags match ids by position, and the shorter of the two lists ends the loop: surplus
        // flags are ignored, and ids without a flag are not claimed.
        for (int j = 0; j < int(pieces.size()) && j < popup->m_ids.GetSize(); ++j) {
            const std::string piece = TrimSpaces(pieces[size_t(j)]);
            if (piece.empty())
                continue;
            CWinMenuCmd entry;
            entry.m_id = uint32_t(popup->m_ids.GetAt(j));
            // One t or T anywhere in the piece enables the command. Other non-blank text is still
            // a claim, one that disables it.
            entry.m_enabled = piece.find_first_of("tT") != std::string::npos;
            m_menuEntries.push_back(entry);
        }
    }
}

void CDataWin::ClaimMenuItems(bool claim)
{
    CMainApp* app = GetApp();
    if (!app)
        return;
    // The command records keep the claims in order, so that a release restores the state of the
    // claim before it whatever the order in which the windows close.
    for (const CWinMenuCmd& entry : m_menuEntries) {
        CMenuCommand* command = app->FindMenuCommand(int(entry.m_id));
        if (!command)
            continue;
        // Claims are kept by window number, and a release walks the entries of the moment. The
        // list must therefore stay the same between a claim and its release, or some claims would
        // remain.
        if (claim)
            command->Claim(m_number, entry.m_enabled != 0);
        else
            command->Release(m_number);
    }
}

// ---- commands ----

bool CDataWin::MapFrameCommand(int id)
{
    // Zero means the id stands for no frame command, and the caller goes on to the next taker.
    const int frameCommand = FrameCommandFor(id, m_number);
    if (!frameCommand)
        return false;
    PostToMainFrame(frameCommand);
    return true;
}

void CDataWin::OnWindowCommand(int id)
{
    CloseFindDialog();
    // The position is remembered before any command runs, since many of them move the cursor or
    // reload the rows.
    m_prevRow = m_row;
    m_prevCol = m_col;
    if (MapFrameCommand(id))
        return;
    CMainApp* app = GetApp();
    if (app && app->OnAppCommand(this, id))
        return;
    if (OnTableMenuCommand(id))
        return;
    switch (id) {
    case 33000: MaintainTables(1); break;
    case 33001: MaintainTables(2); break;
    case 33003:
    case 33005:
        if (CTableBrowserWinHandler* browser = BrowserHandler()) {
            // Both commands work on this window through window 6's handler, and the rows are read
            // again only when it reports success.
            const bool done = id == 33003 ? browser->ChooseIndex(*this) : browser->AppendFromDbf(*this);
            if (done)
                LoadRows(nullptr, false, false);
        }
        break;
    case 33004:
        if (BrowserHandler() && m_mainTable && m_mainTable->GetIndexCount() > 0) {
            // The order steps through the indexes and back to 0, which is no index: with two
            // indexes it goes 0, 1, 2, 0.
            const int next = m_mainTable->GetOrder() + 1;
            m_mainTable->SetOrder(next > m_mainTable->GetIndexCount() ? 0 : next);
            LoadRows(nullptr, false, false);
        }
        break;
    case 33008:
        if (CUserEvents* users = GetUserEvents())
            users->SetPassword(false, nullptr);
        break;
    case 33009:
        if (app && app->SaveVariables())
            MessageBoxText({}, kMsgSaved, /*information=*/true);
        break;
    case 33018:
    case 33019:
    case 33020:
    case 33021: {
        // Rows are neither added nor deleted while a called window exists; the user gets a message
        // and that window is shown instead.
        if (m_called) {
            MessageBoxText({}, kMsgCloseCalled);
            ShowCalled();
            break;
        }
        if (id == 33020) {
            // This is a reference to the system variable itself, so the number typed is written to
            // Add_Strs and is offered again at the next prompt.
            CValue& count = GetVariable(SysVars().Add_Strs);
            CPromptRequest request;
            request.prompt = LoadString(758);
            request.value = &count;
            request.type = 'N';
            request.width = 2;
            CWindowServices* services = WindowServices();
            if (!services || !services->PromptValue(request))
                break;
            // A count of zero or less still adds one row. A prompt that returns false has already
            // left the switch, with no rows added.
            AddRows(count.ToInt() > 0 ? count.ToInt() : 1, false, false, false);
        } else if (id == 33021) {
            DeleteRows(GetVariable(SysVars().Mess_Del).ToLogical());
        } else {
            AddRows(1, id == 33019, false, false);
        }
        // The row count has changed, so an auto-sized frame is fitted again before the redraw.
        if (m_autoSize && m_frame)
            m_frame->FitToWindow();
        Redraw(true, false);
        break;
    }
    case 33027: {
        CHostFont font;
        TextToFont(m_font, font);
        // The dialog works on a local font, so leaving it without a choice keeps m_font and the
        // layout flag as they were.
        if (!PickFont(font, false))
            break;
        m_font = FontToText(font);
        m_layoutChanged = true;
        if (m_autoSize && m_frame)
            m_frame->FitToWindow();
        Redraw(true, true);
        break;
    }
    case 33028: {
        CColorDlgModel dialog;
        dialog.Load(*this);
        if (HostUi() && HostUi()->RunForm(dialog)) {
            dialog.Apply();
            Redraw(true, false);
        }
        break;
    }
    case 33029: {
        CWinParamsModel dialog;
        dialog.Load(*this);
        if (HostUi() && HostUi()->RunForm(dialog)) {
            dialog.Apply();
            Show(true, true);
        }
        break;
    }
    case 33034: DoCommand(kWcMoveMode); break;
    case 33039:
    case 33040:
        if (CWindowServices* services = WindowServices())
            services->PrintWindow(this, false, false, id == 33040, nullptr);
        break;
    case 33042: {
        // The printed window is known only to CWindowObjects. With other services, or none, the
        // dialog is told that nothing is being printed.
        auto* objects = dynamic_cast<CWindowObjects*>(WindowServices());
        EditPrintParams(this, objects ? objects->PrintedWindow() : nullptr);
        break;
    }
    case 33069: DoCommand(kWcChangeUser); break;
    case 33080: UpgradeBases(); break;
    default: break;
    }
}

void CDataWin::UpgradeBases()
{
    CMainApp* app = GetApp();
    if (!app)
        return;
    // The firm's tables must be had alone: every window but the main menu lets them go first.
    for (int n = 0; n < app->WindowCount(); ++n)
        if (CDataWin* window = app->GetWindow(n); window && window != this && n != 1 && window->m_open)
            window->Close();
    // This comes after the closing loop because an open window could still hold the tables.
    app->UpgradeBases();
}

bool CTblWin::OnTableMenuCommand(int id)
{
    // True means the id belongs here, even when the handler is absent and nothing was done;
    // otherwise OnWindowCommand would go on to its own switch.
    switch (id) {
    case 33006: {
        CTableBrowserWinHandler* browser = BrowserHandler();
        if (!browser)
            return true;
        // The handler's flag, the SetDel variable and this window's m_deletedShown must agree
        // before the rows are loaded, as the load follows them.
        browser->m_showDeleted = !browser->m_showDeleted;
        GetVariable(SysVars().SetDel).SetLogical(browser->m_showDeleted);
        m_deletedShown = browser->m_showDeleted;
        LoadRows(nullptr, false, false);
        return true;
    }
    case 33007:
        if (!BrowserHandler())
            return true;
        // The selected rows are all recalled first, and one redraw then shows the result.
        ForEachSelected([](CDataWin& w, int* row, int*) { return static_cast<CTblWin&>(w).RecallRow(row); });
        Redraw(true, false);
        return true;
    case 33035:
    case 33036:
    case 33037:
        if (id == 33035) {
            SetFixedColumns(-1);
        } else if (id == 33036) {
            PromptFilter(nullptr);
        } else {
            const std::string none;
            // A pointer to an empty text is not the same request as the null passed for 33036, so
            // the two calls cannot be merged.
            PromptFilter(&none);
        }
        if (m_autoSize && m_frame)
            m_frame->FitToWindow();
        return true;
    case 33064: ExportDbf(); return true;
    default: return false;
    }
}

// ---- context popups ----

bool CDataWin::ContextMenu(int popup)
{
    CMainApp* app = GetApp();
    if (!app || !app->FindWindowMenu(popup) || !m_frame)
        return false;
    // The handler can refuse a popup, and the caller then gets false just as when no command was
    // chosen.
    if (m_handler && !m_handler->CanShowMenu(popup))
        return false;
    // The pointer stays where it is: desktops may refuse to move it.
    auto busy = BeginBusy(false);
    const int id = app->TrackPopup(popup, m_frame);
    if (id == 0)
        return false;
    // The number is cleared before the command runs, so it applies to this choice only and cannot
    // redirect a later popup.
    if (m_frame->WindowMenuNumber() != 0) {
        m_frame->SetWindowMenuNumber(0);
        RunWindowMenuCommand(id);
    } else
        OnMenuCommand(id, false);
    return true;
}
