// The window's life: description, handler, open, show, enter, call, modal run, close, reopen,
// caption and status text.
#include "windows/datawin.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "host/views.h"
#include "res/ids.h"
#include "res/strings.h"
#include "shell/users.h"

namespace {

// The map is a function-local static, made at the first call, so a class that registers itself
// during another source file's static initialisation still finds it ready.
std::map<int, CWindowMaker>& WindowMakers()
{
    static std::map<int, CWindowMaker> makers;
    return makers;
}

std::map<int, CHandlerMaker>& HandlerMakers()
{
    static std::map<int, CHandlerMaker> makers;
    return makers;
}

bool g_tabOption = false;

constexpr int kMsgNoTable = 529;

std::string UserCode() { return std::string(GetVariable(SysVars().User_Code).TextView()); }

// For an empty or all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so the
// whole text is erased.
void TrimRight(std::string& text) { text.erase(text.find_last_not_of(' ') + 1); }

void PostToMainFrame(int id)
{
    if (CMainApp* app = GetApp(); app && app->MainFrame())
        app->MainFrame()->PostCommand(id);
}

// The scope of a block of the window: an activation meanwhile does not show it again.
class CRunningBlock {
public:
    // The previous flag is kept and put back rather than cleared: when one block of the window
    // sets off another, the inner scope's end must leave the flag true for the outer one.
    explicit CRunningBlock(CDataWin& window) : m_window(window), m_was(window.m_runningBlock)
    {
        window.m_runningBlock = true;
    }
    ~CRunningBlock() { m_window.m_runningBlock = m_was; }
    CRunningBlock(const CRunningBlock&) = delete;
    CRunningBlock& operator=(const CRunningBlock&) = delete;

private:
    CDataWin& m_window;
    bool m_was;
};

} // namespace

// An empty maker withdraws the type's registration, after which MakeWindowObject falls back to the
// plain window.
void RegisterWindowClass(int type, CWindowMaker maker)
{
    if (maker)
        WindowMakers()[type] = std::move(maker);
    else
        WindowMakers().erase(type);
}

std::unique_ptr<CDataWin> MakeWindowObject(int type)
{
    const auto it = WindowMakers().find(type);
    return it == WindowMakers().end() ? std::make_unique<CDataWin>() : it->second();
}

void RegisterWinHandler(int number, CHandlerMaker maker)
{
    if (maker)
        HandlerMakers()[number] = std::move(maker);
    else
        HandlerMakers().erase(number);
}

bool TabOption() { return g_tabOption; }
void SetTabOption(bool on) { g_tabOption = on; }

CRowBuffer& RowBuffer()
{
    static CRowBuffer buffer;
    return buffer;
}

// ---- busy lock ----

CBusyLock::CBusyLock(CHostTableView* view, bool waitCursor) : m_view(view), m_cursor(waitCursor && HostUi())
{
    if (m_view)
        m_view->LockRedraw();
    // m_cursor is true only when a host UI was there at construction, so the destructor's EndBusy
    // answers a BeginBusy that was really made.
    if (m_cursor)
        HostUi()->BeginBusy();
}

CBusyLock::~CBusyLock()
{
    if (m_view)
        m_view->UnlockRedraw();
    if (m_cursor && HostUi())
        HostUi()->EndBusy();
}

// ---- object ----

CDataWin::CDataWin() = default;

CDataWin::~CDataWin()
{
    if (m_frame && !m_frame->IsClosing() && GetDocPtr() && GetDocPtr()->HasFrame(m_frame))
        m_frame->RequestClose();
}

void CDataWin::SetHandler(std::unique_ptr<CWinHandler> handler)
{
    m_handler = std::move(handler);
    if (m_handler)
        m_handler->m_owner = this;
}

CHostTableView* CDataWin::TableView() const
{
    return m_frame ? dynamic_cast<CHostTableView*>(m_frame->View()) : nullptr;
}

void CDataWin::Retire()
{
    // Closing comes first because it still needs the handler and the compiled blocks, for OnClose
    // and the closing block; both are dropped further down.
    if (m_open)
        Close();
    // Window 1 keeps its frame through its own close: a retired object shows nothing.
    if (CFrame* frame = m_frame) {
        // The pointer is cleared before the request, so anything the closing frame calls back into
        // finds a window without a frame.
        m_frame = nullptr;
        if (!frame->IsClosing() && GetDocPtr() && GetDocPtr()->HasFrame(frame))
            frame->RequestClose();
    }
    m_open = false;
    // From here on CreateHandler, Show and OpenAndShow refuse the window, while the object itself
    // stays valid for whoever still points to it.
    m_retired = true;
    m_handler.reset();
    for (CEvalBlock& block : m_blocks)
        block = CEvalBlock{};
    m_cargo.Clear();
}

bool CDataWin::BlockIsSet(EWinBlock block) const { return CodeBlockIsSet(m_blocks[size_t(block)]); }

void CDataWin::SetBlock(EWinBlock block, const std::string& text)
{
    CEvalBlock& b = m_blocks[size_t(block)];
    b = CEvalBlock{};
    if (!text.empty())
        CompileCodeBlock(text, b);
}

// An unset block counts as success and leaves `result` untouched, so a caller that needs an answer
// asks BlockIsSet first. With `before` the window is the second argument, with `after` the first;
// if both were passed, `before` would win.
bool CDataWin::RunBlock(EWinBlock block, CValue* result, const CValue* before, const CValue* after)
{
    CEvalBlock& b = m_blocks[size_t(block)];
    if (!CodeBlockIsSet(b))
        return true;
    CRunningBlock running(*this);
    const CValue self = CValue::FromWindow(this);
    if (before)
        return EvalCodeBlock(b, result, 2, before, &self);
    if (after)
        return EvalCodeBlock(b, result, 2, &self, after);
    return EvalCodeBlock(b, result, 1, &self);
}

void CDataWin::TakeDescription(const CWindowDesc& d)
{
    m_descRecord = d.record;
    m_head = d.head;
    m_title = d.title;
    m_type = d.type;
    m_prompt = d.prompt;
    for (int b = 0; b < kWinBlockCount; ++b)
        SetBlock(EWinBlock(b), d.blocks[size_t(b)]);
    m_inWind = d.inWind;
    // m_safety keeps the description's own setting. Opening may add read-only because of rights,
    // and Close goes back to this value.
    m_safety = m_readOnly = d.safety;
    m_move = d.move;
    m_colors = d.colors;
    m_rect = m_storedRect = d.rect;
    // Until ConvertToPixels has run, m_rect holds tenths of a millimetre, and FillLayout relies on
    // this flag to know which unit it is reading.
    m_sizesPending = true;
    ParseTableList(d.bases);
    ParseMenuList(d.menu);
    m_font = d.font;
    m_autoSize = d.autoSize;
    m_vScroll = d.vScroll;
    m_awt = d.awt;
    m_help = d.help;
    m_printNumber = d.printNumber;
    m_rightsClass = d.rightsClass;
    m_contextMenu = d.contextMenu;
    m_sys = d.sys;
}

// The description is read once per object: after a success m_loaded answers at once, after a
// failure the next call tries again. `table6Open` says that the caller already holds the table
// open.
bool CDataWin::LoadDescription(bool table6Open)
{
    if (m_loaded)
        return true;
    CDbUseSet use;
    if (!table6Open) {
        use.Add(CWinDefEvents::kTable, 1);
        if (!use.Open())
            return false;
    }
    CWinDefEvents* sink = GetWinDefEvents();
    CWindowDesc desc;
    m_loaded = sink && sink->ReadWindow(m_number, desc);
    if (m_loaded)
        TakeDescription(desc);
    m_layoutChanged = false;
    return m_loaded;
}

void CDataWin::FillLayout(CWindowLayout& l)
{
    l.record = m_descRecord;
    l.number = m_number;
    l.colors = m_colors;
    l.title = m_title;
    if (m_sizesPending) {
        l.rect = m_rect;
    } else {
        // Each edge is passed as read, as first converted and as it stands now, which lets an edge
        // nobody moved be told from one that was moved, without rounding through pixels.
        l.rect.left = TenthsToStoreX(m_storedRect.left, m_convertedRect.left, m_rect.left);
        l.rect.right = TenthsToStoreX(m_storedRect.right, m_convertedRect.right, m_rect.right);
        l.rect.top = TenthsToStoreY(m_storedRect.top, m_convertedRect.top, m_rect.top);
        l.rect.bottom = TenthsToStoreY(m_storedRect.bottom, m_convertedRect.bottom, m_rect.bottom);
    }
    l.font = m_font;
    l.autoSize = m_autoSize;
    l.vScroll = m_vScroll;
}

bool CDataWin::SaveDescription(bool table6Open)
{
    // Nothing is written without a layout change or without a description record. The flag is
    // cleared only after a successful write, so a failed save can be repeated.
    if (!m_layoutChanged || m_descRecord == 0)
        return true;
    CWindowLayout layout;
    FillLayout(layout);
    CDbUseSet use;
    if (!table6Open) {
        use.Add(CWinDefEvents::kTable, 1);
        if (layout.table)
            use.Add(CColDefEvents::kTable, 1);
        if (!use.Open())
            return false;
    }
    CWinDefEvents* sink = GetWinDefEvents();
    if (!sink || !sink->WriteWindow(layout))
        return false;
    m_layoutChanged = false;
    return true;
}

void CDataWin::ConvertToPixels()
{
    // A second conversion would put the stored position over the one the user has since given the
    // window.
    if (!m_sizesPending)
        return;
    m_rect.left = TenthsMmToPixelsX(m_storedRect.left);
    m_rect.right = TenthsMmToPixelsX(m_storedRect.right);
    m_rect.top = TenthsMmToPixelsY(m_storedRect.top);
    m_rect.bottom = TenthsMmToPixelsY(m_storedRect.bottom);
    m_convertedRect = m_rect;
    m_sizesPending = false;
}

void CDataWin::ParseTableList(const std::string& text)
{
    // The list reads "number,order;number,order". For example "12,2;15" adds table 12 with order 2
    // and table 15 with order 0. The main table is the first one GetTableByNumber finds, so an
    // unknown first number passes the role to the next item.
    m_mainTable = nullptr;
    m_tables.Clear();
    if (text.empty())
        return;
    std::vector<std::string> items;
    SplitString(text, items, ";");
    for (const std::string& item : items) {
        // A trailing ";" gives an empty item, which names no table.
        if (item.find_first_not_of(' ') == std::string::npos)
            continue;
        const size_t comma = item.find(',');
        const int number = std::atoi(item.substr(0, comma).c_str());
        const int order = comma == std::string::npos ? 0 : std::atoi(item.substr(comma + 1).c_str());
        m_tables.Add(number, order, /*restorePosition=*/true);
        if (!m_mainTable)
            m_mainTable = GetTableByNumber(number);
    }
}

// Open calls this each time, before any block runs, so that no block works with field references
// resolved during an earlier open.
void CDataWin::ResetFieldCache()
{
    for (const CEvalBlock& block : m_blocks)
        ResetFieldRefs(block);
}

// ---- handler ----

bool CDataWin::CreateHandler()
{
    if (m_retired || !LoadDescription(false))
        return false;
    // A handler already present is kept for later opens. Otherwise the application's factory has
    // three outcomes: false passes the choice to the registered makers, true with `made` demands
    // that a handler was really set, and true without `made` leaves the window with no handler.
    if (!m_handler) {
        bool made = false;
        CMainApp* app = GetApp();
        if (app && app->CreateWinHandler(this, m_number, made)) {
            if (made && !m_handler)
                return false;
        } else if (const auto it = HandlerMakers().find(m_number); it != HandlerMakers().end()) {
            m_handler = it->second();
            if (!m_handler)
                return false;
        }
    }
    if (m_handler)
        m_handler->m_owner = this;
    return true;
}

// ---- open ----

void CDataWin::FailOpen() { Close(); }

bool CDataWin::OpenFor(CDataWin* caller, bool pick, const CValue* parameter, bool autoPick)
{
    if (!CreateHandler())
        return false;
    if (m_open)
        return false;
    // Rights are asked also while nobody is logged in: the users' rule then lets only the windows
    // of the login and the first start open.
    int level = kAccessFull;
    // The refusal message is held back while the application carries a print command.
    if (CUserEvents* users = GetUserEvents())
        level = users->AccessLevel(m_number, /*message=*/!(GetApp() && GetApp()->m_printCommand != 0), true);
    if (level == kAccessNone)
        return false;
    m_accessLevel = level;
    m_next = false;
    m_endOfRows = true;
    if (!m_tables.IsOpen() && m_tables.Count() > 0) {
        // W_BASES names a table the table list does not have.
        for (int i = 0; i < m_tables.Count(); ++i)
            if (!m_tables.At(i).Table()) {
                MessageBoxText({}, kMsgNoTable);
                return false;
            }
        if (!m_tables.Open(/*askToCreate=*/true))
            return false;
    }
    m_pick = pick;
    m_autoPick = autoPick;
    m_parameter = parameter ? *parameter : CValue();
    m_caller = caller;
    // m_open is still false here, so the Close inside FailOpen gives back tables and links but
    // runs neither the handler's OnClose nor the closing block.
    if (!Open(false)) {
        FailOpen();
        return false;
    }
    // These two checks can only add read-only, never lift it, and they come after Open so that
    // they have the last word over what its blocks or handler set.
    if (level == kAccessView)
        m_readOnly = true;
    if (m_sys && !CUserEvents::IsAdministrator(UserCode()))
        m_readOnly = true;
    m_changed = false;
    if (m_pick) {
        if (m_autoPick && !m_next) {
            ChooseRow(true);
            // If ChooseRow left both flags as they were, the window is done without being seen. It
            // returns true with m_open still false, which OpenAndShow takes as success with
            // nothing to show.
            if (m_autoPick && !m_next) {
                Close();
                return true;
            }
        }
        m_mode = kModePick;
    }
    // m_open and the caller's link are set before EnterNext, so that a failure there goes through
    // the full Close, which runs the closing steps and unlinks the caller.
    m_open = true;
    if (m_caller)
        m_caller->m_called = this;
    if (m_next && !EnterNext()) {
        Close();
        return false;
    }
    return true;
}

bool CDataWin::Open(bool reopen)
{
    m_row = m_col = 0;
    ResetFieldCache();
    if (m_pick)
        GetVariable(SysVars().Ret_Search) = CValue();
    const CValue reopenFlag = CValue::FromLogical(reopen);
    if (BlockIsSet(kBlockInit)) {
        CValue ok;
        // Only a logical true lets the open go on; a failed run, NIL or a value of another type
        // refuses it.
        if (!RunBlock(kBlockInit, &ok, &reopenFlag) || !ok.IsLogical() || !ok.ToLogical())
            return false;
    }
    if (m_handler && !m_handler->CanLoad(reopen))
        return false;
    // A pick with a parameter takes it as the key, so W_KEY and the handler's OnOpened are
    // skipped. The key held until then is put aside for Close to put back.
    if (m_pick && !m_parameter.IsNil()) {
        m_savedKey = m_key;
        m_key = m_parameter;
        return true;
    }
    if (BlockIsSet(kBlockKey)) {
        CValue key;
        if (!RunBlock(kBlockKey, &key, &reopenFlag))
            return false;
        m_key = key;
    }
    if (m_handler)
        m_handler->OnOpened(m_key);
    return true;
}

bool CDataWin::Reopen()
{
    // A window that is not open has nothing to renew and counts as success. With nobody logged in
    // the answer is false, but the window is left as it is.
    if (!m_open)
        return true;
    if (UserCode().empty())
        return false;
    EndEdit();
    auto busy = BeginBusy(true);
    int level = kAccessFull;
    if (CUserEvents* users = GetUserEvents())
        level = users->AccessLevel(m_number, true, true);
    m_endOfRows = true;
    // The order matters through short-circuiting: tables first, then rights, then the handler's
    // consent, and only then Open, whose blocks may read the tables.
    const bool ok = (m_tables.Count() == 0 || m_tables.Open(false, false, /*reopen=*/true)) && level != kAccessNone
                    && (!m_handler || m_handler->CanReopen()) && Open(true);
    if (!ok) {
        // The lock holds a pointer to the view, so it is released before Close asks the frame and
        // its view to go.
        busy.reset();
        Close();
        return false;
    }
    m_accessLevel = level;
    if (level == kAccessView)
        m_readOnly = true;
    m_changed = false;
    busy.reset();
    Show(true, false);
    return true;
}

// ---- show ----

bool CDataWin::Show(bool activate, bool restyle)
{
    CMainApp* app = GetApp();
    if (!app || app->IsQuitting() || m_retired)
        return false;
    bool fresh = false;
    if (!m_frame) {
        CDoc* doc = GetDocPtr();
        if (!doc)
            return false;
        m_frame = doc->CreateFrame(*this);
        if (!m_frame)
            return false;
        m_commandFiltered = false;
        // Menu items are claimed once per frame, when it is made; Close releases them while the
        // frame is still there.
        ClaimMenuItems(true);
        if (m_handler)
            m_handler->OnShown();
        fresh = true;
        if (!m_frame)
            return false; // the handler closed it
    }
    if (m_number == 1 && m_rebuildRequested) {
        // The rebuild is posted rather than run here, because it replaces window objects and this
        // one is still in the middle of its own call.
        PostToMainFrame(kIdRebuildWindows);
        return true;
    }
    if (restyle) {
        m_frame->SetCaptionBar(m_title);
        m_frame->FitToWindow();
    }
    std::string text;
    BuildCaption(text, true);
    if (m_title && m_frame)
        m_frame->SetTitle(text);
    PostToMainFrame(kIdIdleStatus);
    // m_frame is tested again after each step that can run a block or handler code, since either
    // may close the window.
    if (activate && m_frame) {
        m_frame->FitToWindow();
        m_frame->Activate();
    }
    if (!m_frame)
        return true;
    if (fresh) {
        RunBlock(kBlockFirst, nullptr); // its result is not used
        // Taken after the first block, which may have moved the current cell, so the window does
        // not start with a pending cell change.
        m_prevRow = m_row;
        m_prevCol = m_col;
        InitialUpdate();
        if (!m_frame)
            return true; // its first update closed it
        Redraw(false, false);
    } else if (m_handler) {
        m_frame->PostCommand(kIdReshown);
    }
    return true;
}

bool CDataWin::OpenAndShow(CDataWin* target, CDataWin* caller, bool modal, bool pick, const CValue* parameter,
                           bool autoPick)
{
    if (!target || target->m_retired)
        return false;
    if (caller)
        caller->m_openingCalled = true;
    bool ok = target->OpenFor(caller, pick, parameter, autoPick);
    if (ok && !target->m_open) {
        if (caller)
            caller->m_openingCalled = false;
        return true;
    }
    CDataWin* shown = target;
    if (ok) {
        // A window with m_next has passed straight into another. If window 30 opened 31 this way,
        // 31 is the one shown and, if asked, run modally.
        while (shown->m_next && shown->m_called)
            shown = shown->m_called;
        if (!shown->Show(true, false)) {
            // The first window of the chain is closed, not the last: Close goes down through
            // m_called and takes the rest with it.
            target->Close();
            ok = false;
        }
    }
    if (caller)
        caller->m_openingCalled = false;
    if (ok && modal)
        shown->RunModal();
    return ok;
}

bool CDataWin::CallWindow(int number, const CValue* parameter, bool autoPick)
{
    CMainApp* app = GetApp();
    CDataWin* target = app ? app->GetWindow(number) : nullptr;
    if (!target)
        return false;
    m_calling = true;
    CValue& lastS = GetVariable(SysVars().Last_S);
    // NIL marks "nothing picked": the result is true only if something set this variable during
    // the modal run, so a value left from an earlier call must not survive.
    lastS = CValue();
    // The current cell is put back afterwards, because blocks and reloads that run during the
    // modal loop may move it.
    const int row = m_row, col = m_col;
    const bool ok = OpenAndShow(target, this, /*modal=*/true, /*pick=*/true, parameter, autoPick);
    m_calling = false;
    m_row = row;
    m_col = col;
    return ok && !GetVariable(SysVars().Last_S).IsNil();
}

bool CDataWin::EnterNext()
{
    m_called = nullptr;
    if (!HasRows() && !m_next)
        return false;
    // A handler decides alone, even when no next window is set yet; without a handler a zero
    // m_inWind ends it here.
    if (m_handler ? !m_handler->CanEnter() : m_inWind == 0)
        return false;
    GetVariable(SysVars().CrgIn) = CValue();
    if (BlockIsSet(kBlockIn)) {
        CValue ok;
        if (!RunBlock(kBlockIn, &ok) || !ok.IsLogical() || !ok.ToLogical())
            return false;
    }
    // Tested again because the handler or W_IN may have chosen or cleared the next window.
    if (m_inWind == 0)
        return false;
    CMainApp* app = GetApp();
    CDataWin* target = app ? app->GetWindow(m_inWind) : nullptr;
    if (!target)
        return false;
    m_openingCalled = true;
    GoToRow(m_row);
    const bool ok = target->OpenFor(this, m_pick, nullptr, false);
    m_openingCalled = false;
    if (ok)
        m_called = target;
    else if (m_frame)
        m_frame->Activate();
    return ok;
}

bool CDataWin::RunModal()
{
    CMainApp* app = GetApp();
    if (!m_frame || !app)
        return false;
    m_modal = true;
    // Remembered now, since Close sets m_caller to none before the modal loop returns.
    m_modalCallerFrame = m_caller ? m_caller->m_frame : nullptr;
    CDoc* doc = GetDocPtr();
    if (doc)
        doc->EnableOtherFrames(m_number, false);
    ++app->m_modalDepth;
    app->ModalLoop(m_frame, m_modal);
    --app->m_modalDepth;
    m_modal = false;
    if (app->IsQuitting() || !doc)
        return true;
    CFrame* callerFrame = m_modalCallerFrame;
    m_modalCallerFrame = nullptr;
    // The caller may itself have closed during the loop, so its frame is used only if the document
    // still lists it.
    if (callerFrame && doc->HasFrame(callerFrame)) {
        callerFrame->SetEnabled(true);
        callerFrame->Activate();
        doc->EnableOtherFrames(callerFrame->Client().Number(), true);
    } else {
        int activate = 0;
        doc->EnableOtherFrames(m_number, true, &activate);
        // With no caller to go back to, the document names the window to bring forward; a number
        // below 1 means window 1.
        CDataWin* next = app->GetWindow(activate < 1 ? 1 : activate);
        if (next && next->m_frame)
            next->m_frame->Activate();
    }
    return true;
}

int CDataWin::GoToRow(int row)
{
    const int previous = m_row;
    m_row = row;
    return previous;
}

bool CDataWin::GoIn() { return HasRows() && EnterNext(); }

// ---- close ----

void CDataWin::Close()
{
    // The handler, the closing block and the frame can all lead back here, and the flag turns such
    // a nested call into nothing.
    if (m_closing)
        return;
    if (m_called)
        m_called->Close();
    CMainApp* app = GetApp();
    // Window 1 never reaches the steps below: it closes what it called, and gives up its frame
    // only for a requested rebuild.
    if (m_number == 1) {
        if (app && !app->IsQuitting() && m_rebuildRequested && m_frame) {
            m_rebuildRequested = false;
            CFrame* frame = m_frame;
            m_frame = nullptr;
            frame->RequestClose();
        }
        return;
    }
    if (m_pick)
        m_key = m_savedKey;
    m_closing = true;
    m_modal = false;
    if (m_frame)
        ClaimMenuItems(false);
    if (m_open) {
        if (m_handler)
            m_handler->OnClose();
        RunBlock(kBlockOut, nullptr); // its result is not used
    }
    m_mode = 0;
    m_extraTables.Close();
    m_tables.Close();
    m_open = false;
    // Noted before the pointer is cleared, because the caller's modal hold further down depends on
    // whether this window was on screen.
    const bool hadFrame = m_frame != nullptr;
    if (m_frame) {
        CFrame* frame = m_frame;
        m_frame = nullptr;
        if (!frame->IsClosing() && GetDocPtr() && GetDocPtr()->HasFrame(frame))
            frame->RequestClose();
    }
    CDataWin* caller = m_caller;
    // The caller's handler is told while the link still stands, so it can reach this window. A
    // caller that only passed through (m_next) closes too, and so on up the chain; a modal caller
    // disables the other frames again.
    if (caller && caller->m_called == this) {
        if (caller->m_handler)
            caller->m_handler->OnCalledWindowClosed();
        caller->m_called = nullptr;
        if (caller->m_next)
            caller->Close();
        else if (caller->m_modal && hadFrame && GetDocPtr())
            GetDocPtr()->EnableOtherFrames(caller->m_number, false);
    }
    m_caller = nullptr;
    m_closing = false;
    // The object serves later opens as well, so the per-open state goes back to what the
    // description gave.
    m_readOnly = m_safety;
    m_pick = m_autoPick = false;
    m_captionAddition.clear();
    if (m_input.password) {
        // Nothing of a password stays with the window once it was handed back.
        m_parameter = CValue();
        m_key = CValue();
        m_savedKey = CValue();
    }
}

void CDataWin::OnFrameDestroyed() { m_frame = nullptr; }

// ---- caption, status ----

bool CDataWin::BuildCaption(std::string& text, bool rebuild)
{
    if (!rebuild) {
        text = m_caption;
        return false;
    }
    std::string part;
    // A non-empty text passed in takes the place of the window's own heading as the base.
    if (text.empty())
        text = m_head;
    bool result = true;
    if (m_handler) {
        // When the handler answers false, W_HEAD is not run, yet the text it gave is still used.
        result = m_handler->GetCaption(part);
        if (result)
            RunCaptionBlock(part);
    } else {
        RunCaptionBlock(part);
    }
    // A first byte of 255 means append: with the heading "Orders", 255 followed by "May" gives
    // "Orders May", while plain "May" replaces the heading. The cast is needed because a signed
    // char never equals 255.
    if (!part.empty() && static_cast<unsigned char>(part[0]) == 255)
        text += " " + part.substr(1);
    else if (!part.empty())
        text = part;
    if (!m_captionAddition.empty())
        text += " " + m_captionAddition;
    TrimRight(text);
    m_caption = text;
    return result;
}

bool CDataWin::RunCaptionBlock(std::string& text)
{
    if (!BlockIsSet(kBlockHead))
        return true;
    CValue result;
    if (!RunBlock(kBlockHead, &result)) {
        m_blocks[kBlockHead] = CEvalBlock{}; // not tried again
        return false;
    }
    std::string added;
    result.GetText(added);
    // Appended, not assigned, so a leading 255 from the handler also covers the block's text.
    text += added;
    return true;
}

bool CDataWin::HasStatusSource() const { return BlockIsSet(kBlockDisp) || (m_handler && m_handler->m_statusText); }

void CDataWin::StatusText(std::string& text)
{
    // The mode number is also the id of its string, so while a mode lasts its text goes before the
    // handler, the block and the prompt.
    if (m_mode != 0) {
        text = LoadString(m_mode);
        if (m_mode == kModeEdit && (m_type == 2 || m_type == 3)) {
            CHostTableView* view = TableView();
            if (view && view->EditorOffersSearch())
                text += " " + LoadString(kStrSearchKeyHint);
        }
        return;
    }
    if (HasRows() && HasStatusSource()) {
        if (m_handler && m_handler->m_statusText) {
            m_handler->GetStatusText(text);
        } else {
            CValue result;
            if (RunBlock(kBlockDisp, &result))
                result.GetText(text);
        }
        return;
    }
    text = m_prompt;
}

std::string CDataWin::StatusText()
{
    std::string text;
    StatusText(text);
    return text;
}

void CDataWin::Refresh()
{
    // Pending work waits while a row walk is under way, as reloading would change the rows beneath
    // it. A reopen loads anew, so it takes the place of a pending reload.
    if ((m_reloadPending || m_reopenPending) && !m_walking) {
        const bool changed = m_changed;
        m_reloadPending = false;
        if (m_reopenPending) {
            m_reopenPending = false;
            Reopen();
        } else {
            LoadRows(nullptr, true, false);
        }
        // Reopen clears m_changed; this one-time request puts back the value from before.
        if (m_keepChanged) {
            m_keepChanged = false;
            m_changed = changed;
        }
    } else if (m_handler) {
        m_handler->Refresh();
    }
    // The window kind's own status text (a form's margins), as the idle message shows it.
    const std::string text = StatusText();
    if (CMainApp* app = GetApp(); app && app->MainFrame())
        app->MainFrame()->Host().SetPaneText(kPaneMessage, text);
}

bool CDataWin::SwitchPanelByHandler()
{
    if (m_severalPanels && m_handler)
        m_handler->SwitchPanel();
    // The answer tells whether the window has several panels, not whether a handler switched one.
    return m_severalPanels;
}
