// The window commands: the key map, the dispatcher with its command filter, the engine's own
// commands, row walks, find, help, table maintenance and the clipboard.
#include <string>

#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "host/views.h"
#include "res/ids.h"
#include "res/strings.h"
#include "shell/menus.h"
#include "shell/users.h"
#include "shell/winservices.h"
#include "windows/datawin.h"
#include "windows/findreplace.h"
#include "xbase/codepage.h"

namespace {

std::string UserCode() { return std::string(GetVariable(SysVars().User_Code).TextView()); }

// Posted, so the main frame acts after the current command has unwound; without an application or
// main frame the id is dropped.
void PostToMainFrame(int id)
{
    if (CMainApp* app = GetApp(); app && app->MainFrame())
        app->MainFrame()->PostCommand(id);
}

constexpr int kMsgCloseCalled = 759;
constexpr int kMsgSaved = 771;
constexpr int kMsgOnlyFind = 768;
constexpr int kHelpEditing = 65798;
constexpr int kHelpText = 65797;
constexpr int kHelpWindow = 65787;
constexpr int kHelpOwnBase = 131201;

} // namespace

int CDataWin::KeyToCommand(int key, bool ctrl, bool shift)
{
    CKeyMapState state;
    // The selection matters only for F6, so the row is not looked up for other keys.
    state.rowSelected = key == kVkF6 && IsRowSelected(m_row);
    state.tabOption = TabOption();
    state.formWindow = m_type == 5;
    return MapWindowKey(key, ctrl, shift, state);
}

// ---- dispatch ----

void CDataWin::DoCommand(int code)
{
    // With a handler or a post block a command passes here twice. The first pass parks it and
    // posts kIdRunFilter; RunCommandFilter then calls back with the final code, and that pass
    // reaches RunCode. Without either, the first pass runs it directly.
    if (!m_frame)
        return;
    if (m_pendingCommand != 0 && !m_filterDispatch) {
        // A command parked for the filter runs first: this one queues up behind it.
        m_frame->PostCommand(CommandId(code));
        return;
    }
    // The position is noted before the edit ends, so a move caused by ending it also counts as a
    // change below.
    m_prevRow = m_row;
    m_prevCol = m_col;
    EndEdit();
    CloseFindDialog();
    if (!m_commandFiltered && (m_handler || BlockIsSet(kBlockPost))) {
        // The filter runs after the current command has ended: the re-entry guards of the running
        // command (closing, calling) must be down when the filtered one runs.
        m_commandFiltered = true;
        m_pendingCommand = code;
        m_frame->PostCommand(kIdRunFilter);
        return;
    }
    bool redraw = false;
    // False means the command has done its own showing or closing, so the redraw check is skipped.
    if (!RunCode(code, redraw))
        return;
    if (m_row != m_prevRow || m_col != m_prevCol || redraw)
        Redraw(redraw, false);
    m_prevRow = m_row;
    m_prevCol = m_col;
}

void CDataWin::RunCommandFilter(int code)
{
    // Zero stands for the parked command; another code is filtered in its place.
    if (code == 0)
        code = m_pendingCommand;
    // The handler translates first and the block sees its result. At the login, for example, the
    // users' handler turns Enter (17) into 19, and the block receives 19.
    if (m_handler)
        code = m_handler->TranslateCommand(code);
    if (code != 0 && BlockIsSet(kBlockPost)) {
        const CValue arg = CValue::FromInt(code);
        CValue result;
        // The block has the last word: a result that is neither a number nor a string cancels the
        // command, while a failed run keeps the handler's code.
        if (RunBlock(kBlockPost, &result, nullptr, &arg))
            code = result.IsNumeric() || result.IsString() ? result.ToInt() : 0;
    }
    // Cleared before the dispatch, so commands arriving later are not queued behind one that is
    // already being run.
    m_pendingCommand = 0;
    if (code != 0 && m_frame) {
        m_filterDispatch = true;
        DoCommand(code); // sent, not posted: the filtered flag is still set
        m_filterDispatch = false;
    }
    // Lowered also when the filter cancelled the command, otherwise the next one would skip the
    // filter.
    m_commandFiltered = false;
}

bool CDataWin::RunCode(int code, bool& redraw)
{
    // Cases that break return true and let DoCommand redraw if the current cell moved or redraw
    // was set; cases that return false bypass that check.
    switch (code) {
    case kWcEnter: EnterCommand(); return false;
    case kWcOut:
        GoOut();
        // Going out can close this window, so it is shown only if it is still open.
        if (m_open)
            Show(true, false);
        return false;
    case kWcRight: GoRight(); break;
    case kWcLeft: GoLeft(); break;
    case kWcUp: GoPrevRow(); break;
    case kWcDown: GoNextRow(); break;
    case kWcHome: GoFirstColumn(); break;
    case kWcEnd: GoLastColumn(); break;
    case kWcTop:
        GoFirstColumn();
        GoFirstRow();
        break;
    case kWcBottom:
        GoLastRow();
        GoLastColumn();
        break;
    case kWcPageDown: PageDown(); break;
    case kWcPageUp: PageUp(); break;
    case kWcFirstRow: GoFirstRow(); break;
    case kWcLastRow: GoLastRow(); break;
    case kWcClose:
        if (m_mode == kModeMove)
            EndMoveMode();
        else
            Close();
        return false;
    case kWcFirstLevel: CloseToFirstLevel(); return false;
    case kWcEdit:
    case kWcClearValue:
        // While a called window exists, Enter and Delete lead into it instead of editing a cell
        // here.
        if (m_called) {
            EnterCommand();
            return false;
        }
        EditCell(code == kWcClearValue);
        break;
    case kWcSwitchPanel:
        if (m_severalPanels && m_handler)
            m_handler->SwitchPanel();
        return false;
    case kWcChoose: ChooseRow(true); return false;
    case kWcSelectRow:
        if (m_selectionAllowed) {
            SelectRow(m_row);
            GoNextRow();
        }
        // Set explicitly, because the row's look changes even when the current row cannot move on.
        redraw = true;
        break;
    case kWcUnselectRow:
        UnselectRow(m_row);
        GoNextRow();
        redraw = true;
        break;
    case kWcSelectAll:
        if (m_selectionAllowed)
            SelectAll();
        redraw = true;
        break;
    case kWcUnselectAll:
        UnselectAll();
        redraw = true;
        break;
    case kWcAddRow:
    case kWcDuplicateRow:
    case kWcInsertRow:
    case kWcInsertDuplicate:
        AddRowsCommand(code);
        redraw = true;
        break;
    case kWcDeleteRows:
        DeleteRowsCommand();
        redraw = true;
        break;
    case kWcEditColumns:
        if (EditColumns())
            Show(true, false);
        return false;
    case kWcPrint:
    case kWcPrintAll:
        if (CWindowServices* services = WindowServices())
            services->PrintWindow(this, /*toWindow=*/true, /*value=*/code == kWcPrintAll, false, nullptr);
        return false;
    case kWcMoveMode:
        // Entering twice is refused, since StartMoveMode would then save move mode as the mode to
        // return to.
        if (m_mode != kModeMove && m_move && !m_readOnly && HasRows())
            StartMoveMode();
        break;
    case kWcChangeUser: ChangeUser(); return false;
    case kWcTab: break;
    case kWcReload: LoadRows(nullptr, true, true); return false;
    case kWcInsertKey: InsertRow(); break;
    case kWcExtra1:
    case kWcExtra2:
    case kWcExtra3:
    case kWcExtra4: DoExtraCommand(code); return false;
    case kWcMenuBar:
        if (CMainApp* app = GetApp(); app && app->MainFrame())
            app->MainFrame()->OpenMenuBar();
        return false;
    case kWcWindowMenu: ShowWindowMenu(); return false;
    case kWcSave:
        if (SaveDescription(false))
            MessageBoxText({}, kMsgSaved, /*information=*/true);
        return false;
    default: break;
    }
    return true;
}

void CDataWin::EnterCommand()
{
    if (!GoIn())
        return;
    // Going in without opening another window means the change happened in this one, so it is
    // shown again.
    if (!m_called) {
        Show(true, false);
        return;
    }
    if (m_mode == kModeMove)
        EndMoveMode();
    ShowCalled();
}

void CDataWin::ShowCalled()
{
    CDataWin* w = m_called;
    if (!w)
        return;
    // Follows the chain of called windows downwards and stops at the first one without m_next or
    // without a called window of its own.
    while (w->m_next && w->m_called)
        w = w->m_called;
    if (w->m_frame)
        w->m_frame->Activate();
    else
        w->Show(true, false);
}

void CDataWin::CloseToFirstLevel()
{
    // A window without a caller is already the first level.
    if (!m_caller) {
        Close();
        return;
    }
    CDataWin* w = m_caller;
    // Climbs to the nearest caller with m_calling set, or failing that to window 1 or the top of
    // the chain. With windows 1, 20, 30 and 40, each called by the one before, and m_calling set
    // on 20, a start in 40 stops at 20 and closes 30.
    while (!w->m_calling && w->m_number > 1 && w->m_caller)
        w = w->m_caller;
    if (w->m_calling && w->m_called)
        w->m_called->Close();
    else
        w->Close();
}

void CDataWin::AddRowsCommand(int code)
{
    // Rows are not added under an open called window: the user is told and taken to it.
    if (m_called) {
        MessageBoxText({}, kMsgCloseCalled);
        ShowCalled();
        return;
    }
    // The two flags are duplicate and insert: F8 gives true, false and Ctrl+F8 gives true, true.
    AddRows(1, code == kWcDuplicateRow || code == kWcInsertDuplicate,
            code == kWcInsertRow || code == kWcInsertDuplicate, false);
    if (m_autoSize && m_frame)
        m_frame->FitToWindow();
}

void CDataWin::DeleteRowsCommand()
{
    if (!HasRows())
        return;
    if (m_called) {
        MessageBoxText({}, kMsgCloseCalled);
        ShowCalled();
        return;
    }
    DeleteRows(GetVariable(SysVars().Mess_Del).ToLogical());
    if (m_autoSize && m_frame)
        m_frame->FitToWindow();
}

bool CDataWin::DeleteRows(bool ask)
{
    // Without rows there is no current row to delete: nothing is asked, nothing happens.
    if (!HasRows() || GetRowCount() == 0)
        return false;
    // The handler's veto covers the whole command and comes before the question, so nobody
    // confirms a deletion that is forbidden anyway.
    if (m_readOnly || (m_handler && !m_handler->CanDeleteRows())) {
        MessageBoxText({}, kMsgEditForbidden);
        return false;
    }
    if (ask) {
        std::string question;
        if (HasSelection())
            question = Utf8ToCp1251("Удалить выделенные строки?\n\rСтрок: ") + std::to_string(m_selectedCount);
        else
            question = Utf8ToCp1251("Удалить текущую строку?");
        if (!AskYesNo(question, 0, /*yesDefault=*/false))
            return false;
    }
    auto busy = BeginBusy(true);
    // DeleteRow gets the walk's own row and count, or nulls for the current row. The true returned
    // below says that the walk ran, not that a row was deleted.
    ForEachSelected([](CDataWin& w, int* row, int* count) { return w.DeleteRow(row, count); });
    return true;
}

void CDataWin::ChangeUser()
{
    // Window 14 is the list the login itself needs, so a login cannot start from it.
    if (m_number == 14)
        return;
    // From window 1 anyone may change the user; from higher numbers only the administrator, judged
    // by the first two characters of the code.
    if (m_number > 1 && !CUserEvents::IsAdministrator(UserCode().substr(0, 2)))
        return;
    CUserEvents* users = GetUserEvents();
    if (!users)
        return;
    // The users opened from the menu give way: the login opens window 14 anew, modally under this
    // window, and an open window would not open again. A modal one is some login's own.
    CMainApp* app = GetApp();
    if (CDataWin* users14 = app ? app->GetWindow(14) : nullptr; users14 && users14->m_open) {
        if (users14->m_modal)
            return;
        users14->Close();
        // Closing may be refused, and then the login is not started.
        if (users14->m_open)
            return;
    }
    // A login that fails leaves no user to go on with, so the application is told to exit.
    if (!users->Login(m_number))
        PostToMainFrame(kIdAppExit);
}

void CDataWin::ChooseRow(bool run)
{
    if (GetRowCount() == 0)
        return;
    // The command comes from the handler, else from the reset block, else from m_pick, which puts
    // the row into Last_S and goes back to the first level. A reset block that yields 0 does not
    // fall through to m_pick.
    int code = m_handler ? m_handler->GetEnterCommand() : 0;
    if (code == 0) {
        if (BlockIsSet(kBlockReset)) {
            CValue result;
            code = RunBlock(kBlockReset, &result) ? result.ToInt() : 0;
        } else if (m_pick) {
            PutRowInto(GetVariable(SysVars().Last_S));
            code = kWcFirstLevel;
        }
    }
    // Without run the choice has still been made, including the block's effects and Last_S; only
    // the follow-up command is left out.
    if (!run)
        return;
    // kWcChoose is excluded because it would lead straight back here without end. Inside a
    // filtered pass the follow-up command runs at once, as m_commandFiltered is still set.
    if (code != 0 && code != kWcChoose)
        DoCommand(code);
    else
        Redraw(true, false);
}

// ---- move mode ----

void CDataWin::StartMoveMode()
{
    // Moving needs at least one row, so the current one is selected when none is.
    if (!HasSelection()) {
        SelectRow(m_row);
        Redraw(true, false);
    }
    m_moveList.clear();
    const int count = GetRowCount();
    for (int i = 0; i < count; ++i)
        if (IsRowSelected(i))
            m_moveList.push_back(GetRowId(i));
    m_savedMode = m_mode;
    m_mode = kModeMove;
    PostToMainFrame(kIdIdleStatus);
}

void CDataWin::EndMoveMode()
{
    m_mode = m_savedMode;
    m_moveList.clear();
    PostToMainFrame(kIdIdleStatus);
}

// ---- row walks ----

int CDataWin::ForEachSelected(const CRowCallback& callback)
{
    m_walking = true;
    int done = 0;
    // The callback gets the addresses of the index and the count, so one that removes a row can
    // correct both. If row 1 of 5 goes, setting them to 0 and 4 makes the next step visit the row
    // that slid into place 1. Null pointers stand for the current row.
    if (HasSelection()) {
        m_stopWalk = false;
        int count = GetRowCount();
        for (int i = 0; i < count && HasSelection(); ++i) {
            if (!IsRowSelected(i))
                continue;
            // The mark is taken off before the callback, while the index still names this row, and
            // put back if it fails. Failed rows thus stay selected, and the walk goes on unless
            // m_stopWalk was set.
            UnselectRow(i);
            if (callback(*this, &i, &count)) {
                ++done;
            } else {
                SelectRow(i);
                if (m_stopWalk)
                    break;
            }
        }
    } else if (callback(*this, nullptr, nullptr)) {
        done = 1;
    }
    m_walking = false;
    return done;
}

int CDataWin::ForEachSelectedByHandler(const CHandlerRowCallback& callback)
{
    if (!m_handler || !HasRows())
        return 0;
    // With no selection the handler works on the current row alone, and there is no position to
    // restore.
    if (!HasSelection()) {
        GoToRow(m_row);
        return callback(*m_handler) ? 1 : 0;
    }
    const int current = m_row;
    m_stopWalk = false;
    m_walking = true;
    int done = 0;
    const int count = GetRowCount();
    for (int i = 0; i < count; ++i) {
        if (!IsRowSelected(i))
            continue;
        // This callback receives no row number, so the row must be made current first.
        GoToRow(i);
        UnselectRow(i);
        if (callback(*m_handler)) {
            ++done;
        } else {
            SelectRow(i);
            if (m_stopWalk)
                break;
        }
    }
    m_walking = false;
    GoToRow(current);
    return done;
}

int CDataWin::ForEachRowByHandler(const CHandlerRowCallback& callback)
{
    if (!m_handler || !HasRows())
        return 0;
    // A selection limits the walk to its rows; otherwise every row is visited. Unlike the walks
    // above, this one leaves the marks in place.
    const bool selected = HasSelection();
    const int current = m_row;
    m_stopWalk = false;
    m_walking = true;
    auto busy = BeginBusy(true);
    int done = 0;
    const int count = GetRowCount();
    for (int i = 0; i < count; ++i) {
        GoToRow(i);
        if (selected && !IsRowSelected(i))
            continue;
        if (callback(*m_handler))
            ++done;
        else if (m_stopWalk)
            break;
    }
    m_walking = false;
    GoToRow(current);
    // The callbacks may have changed what the rows show, so they are read again once the walk is
    // over.
    LoadRows(nullptr, true, false);
    return done;
}

// ---- find, help, maintenance ----

bool CDataWin::Find(bool replace)
{
    if (!m_frame)
        return false;
    if (m_editing || replace) {
        // Replacing needs an editable cell; otherwise a plain find is offered and posted as a
        // separate command.
        if (replace && (m_readOnly || !IsCellEditable())) {
            if (AskYesNo({}, kMsgOnlyFind, /*yesDefault=*/true))
                m_frame->PostCommand(kIdFind);
            return false;
        }
        // In these types a find during editing belongs to the view that holds the editor, so no
        // dialog is opened here.
        if (m_editing && !replace && (m_type == 2 || m_type == 3)) {
            m_frame->PostViewCommand(kIdFind);
            return false;
        }
    }
    return OpenFindDialog(*m_frame, replace);
}

void CDataWin::CloseFindDialog()
{
    if (!m_frame)
        return;
    CFindSlot& slot = m_frame->FindSlot();
    // Only a dialog still open is closed, but the slot is emptied in either case so that the next
    // find starts afresh.
    if (slot.dialog && slot.open)
        slot.dialog->CloseDialog();
    slot.open = false;
    slot.dialog.reset();
}

int CDataWin::HelpContext()
{
    if (m_editing)
        return kHelpEditing;
    if (!m_help)
        return m_type == 1 ? kHelpText : kHelpWindow;
    int id = 0;
    // The application may supply its own id; otherwise it is the base plus the window number, so
    // window 14 gives 131215.
    if (CMainApp* app = GetApp(); app && app->GetHelpId(this, m_number, id))
        return id;
    return kHelpOwnBase + m_number;
}

void CDataWin::MaintainTables(int operation)
{
    if (!m_tables.IsOpen())
        return;
    auto busy = BeginBusy(true);
    // Error display stays off during maintenance and the reload, and the earlier setting is
    // restored at the end.
    const bool shown = SetShowErrors(false);
    for (int i = 0; i < m_tables.Count(); ++i)
        if (CDbTable* t = m_tables.At(i).Table())
            t->Maintain(operation);
    LoadRows(nullptr, false, false);
    busy.reset();
    SetShowErrors(shown);
}

// ---- clipboard ----

void CDataWin::OnCopy()
{
    // What is typed in password mode never reaches the clipboard.
    if (m_input.password)
        return;
    std::string text;
    CopySelection(text);
    // An empty selection leaves the clipboard as it was.
    if (!text.empty() && HostUi())
        HostUi()->SetClipboardText(text);
}

void CDataWin::OnPaste()
{
    // Copied rows take precedence over text, but only outside an edit and only in a window with
    // the number they were copied from.
    if (!m_editing && RowBuffer().sourceWindow == m_number && RowBuffer().rows.IsArray()) {
        AddRows(1, true, true, true);
        Show(true, false);
        Redraw(true, false);
        return;
    }
    if (!HostUi())
        return;
    std::string text;
    // The clipboard is read here only outside an edit; during one, PasteText is called with an
    // empty text.
    if (!m_editing) {
        if (!HostUi()->ClipboardText(text))
            return;
    }
    PasteText(text);
}

// ---- menu commands ----

void CDataWin::OnMenuCommand(int id, bool /*deleteKey*/)
{
    CMainApp* app = GetApp();
    CMenuCommand* command = app ? app->FindMenuCommand(id) : nullptr;
    bool deleteKey = false;
    if (command) {
        // The Delete key's part is taken from the application, not from the parameter, and counts
        // only if the stored id is this command's.
        deleteKey = app->TakeMenuDeleteId() == id;
        if (CodeBlockIsSet(command->m_post)) {
            const CValue self = CValue::FromWindow(this), del = CValue::FromLogical(deleteKey);
            EvalCodeBlock(command->m_post, nullptr, 2, &self, &del); // its result is not used
        }
    }
    // A handler that returns true takes over completely: the id is not recorded and
    // FinishMenuCommand is not called from here.
    if (m_handler && m_handler->OnMenuCommand(id))
        return;
    OnWindowCommand(id);
    // Must come before FinishMenuCommand, which passes this id to the handler.
    m_lastMenuCommand = id;
    FinishMenuCommand(command, deleteKey);
}

void CDataWin::FinishMenuCommand(CMenuCommand* command, bool deleteKey)
{
    if (m_handler)
        m_handler->OnMenuCommandDone(m_lastMenuCommand);
    // The closing block runs after the handler's notice and gets the same two arguments as the
    // opening one: the window and the Delete flag.
    if (command && CodeBlockIsSet(command->m_next)) {
        const CValue self = CValue::FromWindow(this), del = CValue::FromLogical(deleteKey);
        EvalCodeBlock(command->m_next, nullptr, 2, &self, &del);
    }
    // The command may have started the exit, and then no status update is posted.
    if (CMainApp* app = GetApp(); app && !app->IsQuitting())
        PostToMainFrame(kIdIdleStatus);
}
