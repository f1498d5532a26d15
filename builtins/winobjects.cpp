// Windows as script objects: the functions that give a window object or act on a window by number,
// the body of SYSVALUE's framework codes, and the methods on any window and on table windows
// (flags, positions, posted commands, the window's own tables, rights, the row pass of EXP_TABLE and
// the tree a table window shows over its main table).
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "builtins/args.h"
#include "builtins/handlers.h"
#include "builtins/winaccess.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbtree.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/msg.h"
#include "res/ids.h"
#include "shell/frames.h"
#include "shell/mainapp.h"
#include "shell/users.h"
#include "shell/winservices.h"
#include "windows/datawin.h"
#include "windows/tblwin.h"

namespace {

using namespace args;

constexpr int kSysReopenFirm = 1;
constexpr int kSysMoveFlag = 33034;
constexpr int kSysFixedColumns = 33035;
constexpr int kSysTableFilter = 33036;
constexpr int kMsgNoRights = 777;
constexpr int kScriptWalkMode = 100;

int SetLogical(CValue& result, bool flag)
{
    result = CValue::FromLogical(flag);
    return 0;
}

int SetInt(CValue& result, int n)
{
    result = CValue::FromInt(n);
    return 0;
}

// The flag before the call; an argument sets it (`LogicalOnly`: only a logical one does).
template <bool LogicalOnly>
int FlagAccess(CEvalArgs& a, CValue& result, bool& flag)
{
    // The result is taken before the flag changes, so a script can keep the old state and pass it
    // back later.
    result = CValue::FromLogical(flag);
    if (LogicalOnly ? IsLogical(a, 0) : Has(a, 0))
        flag = a[0].ToLogical();
    return 0;
}

// An argument that is not a number is ignored, so such a call is a plain read and not an error.
int NumberAccess(CEvalArgs& a, CValue& result, int& n)
{
    result = CValue::FromInt(n);
    if (IsNumber(a, 0))
        n = Int(a, 0);
    return 0;
}

int ValueAccess(CEvalArgs& a, CValue& result, CValue& slot)
{
    result = slot;
    // The slot receives the dereferenced value, not the reference the script passed; the old
    // content is already in the result.
    if (Has(a, 0))
        slot = a[0].Deref();
    return 0;
}

// What a member method gives when its receiver holds no window of the member's class.
enum class EMisfit { Error, Nil, False };

template <class Member>
struct CMemberOf;
// Deduces the owning class from the type of a member pointer. That is the class which declares the
// member: one inherited from CDataWin gives CDataWin even when it is written through CTblWin, and
// MemberMethod then accepts any window as receiver.
template <class Window, class Value>
struct CMemberOf<Value Window::*> {
    using Class = Window;
};

// A method that reads a member of its window through `Access`, which also sets it from an argument.
template <auto Member, auto Access, EMisfit Misfit = EMisfit::Error>
int MemberMethod(CEval& e, CEvalArgs& a, CValue& result)
{
    using Window = typename CMemberOf<decltype(Member)>::Class;
    // The member's class picks the receiver lookup at compile time. A CTblWin member needs a table
    // window, while any other goes through ReceiverWindow, which accepts table windows too. The
    // branch has to be `if constexpr`, since a CDataWin pointer does not convert to the CTblWin
    // pointer of the other case.
    constexpr bool table = std::is_same_v<Window, CTblWin>;
    Window* w = nullptr;
    if constexpr (table)
        w = ReceiverTableWindow(e);
    else
        w = ReceiverWindow(e);
    if (w)
        return Access(a, result, w->*Member);
    // Only EMisfit::Error reports an error code. Nil and False return 0 with a value, so a script
    // can call such a method on an unsuitable receiver without raising anything.
    if constexpr (Misfit == EMisfit::Nil)
        result.Clear();
    else if constexpr (Misfit == EMisfit::False)
        result = CValue::FromLogical(false);
    else
        return table ? kErrNoTable : kErrNoWindow;
    return 0;
}

constexpr auto kAnyFlag = FlagAccess<false>;
constexpr auto kLogicalFlag = FlagAccess<true>;

// ---- functions ----

int GetFrame(CEval&, CEvalArgs& a, CValue& result)
{
    if (IsNumber(a, 0)) {
        // A number with no window behind it is not an error here: FromWindow is handed null and
        // the call succeeds. Without a number, a missing active window does raise kErrNoWindow.
        result = CValue::FromWindow(WindowByNumber(Int(a, 0)));
        return 0;
    }
    CDoc* doc = GetDocPtr();
    CFrame* frame = doc ? doc->ActiveFrame() : nullptr;
    if (!frame || !frame->Window())
        return kErrNoWindow;
    result = CValue::FromWindow(frame->Window());
    return 0;
}

int ObjDo(CEval&, CEvalArgs& a, CValue& result)
{
    result.Clear();
    if (!IsNumber(a, 0))
        return kErrBadArguments;
    CDataWin* target = WindowByNumber(Int(a, 0));
    if (!target || !WindowServices())
        return kErrNoWindow;
    // The parent is optional, and a second argument that holds no usable window counts as no
    // parent instead of failing the call.
    CDataWin* parent = Has(a, 1) ? WindowOf(a[1]) : nullptr;
    WindowServices()->OpenWindow(target->Number(), parent, Logical(a, 2, false));
    return 0;
}

int RefreshAll(CEval&, CEvalArgs&, CValue& result)
{
    result.Clear();
    if (CDoc* doc = GetDocPtr())
        for (CFrame* frame : doc->Frames())
            if (frame->Host())
                frame->Host()->Invalidate();
    return 0;
}

int Head(CEval&, CEvalArgs& a, CValue& result)
{
    // The empty text is set first and stays when no window is found, so this function raises no
    // error of its own. Without arguments the printed window comes before the one in CUR_W; a
    // first argument that is not a number selects no window at all.
    result.SetText("");
    CDataWin* w = nullptr;
    if (a.count == 0) {
        w = PrintedWindow();
        if (!w)
            w = WindowOf(GetVariable(SysVars().CUR_W));
    } else if (IsNumber(a, 0)) {
        w = WindowByNumber(Int(a, 0));
    }
    std::string caption;
    // BuildCaption has the first say; when it returns false the stored m_caption is used instead.
    if (w && w->BuildCaption(caption, Logical(a, 1, false)))
        result.SetText(caption);
    else if (w)
        result.SetText(w->m_caption);
    return 0;
}

// SYSVALUE's framework codes; the interpreter's module answers its own first.
int SysValueBody(CEval&, CEvalArgs& a, CValue& result)
{
    result.Clear();
    if (a.count == 0)
        return kErrBadArguments;
    // An argument that is not a number, like a code not listed below, gives NIL and success; only
    // a call without arguments is an error.
    if (!IsNumber(a, 0))
        return 0;
    const int code = Int(a, 0);
    if (code == kSysReopenFirm) {
        CMainApp* app = GetApp();
        // Exit is posted only when the reopen fails and there is a main frame to take it. The
        // result stays NIL either way, so the script cannot tell the outcomes apart.
        if (app && !app->ReopenFirm(/*noLogin=*/false) && app->MainFrame())
            app->MainFrame()->PostCommand(kCmdExit);
        return 0;
    }
    if (code != kSysMoveFlag && code != kSysFixedColumns && code != kSysTableFilter)
        return 0;
    // These codes need a window object holding a window.
    CDataWin* w = Has(a, 1) ? WindowOf(a[1]) : nullptr;
    if (!w)
        return kErrNoWindow;
    auto* table = dynamic_cast<CTblWin*>(w);
    // The cast alone does not make a table window here; the type must also be 2 or 3. For other
    // windows the two table codes answer 0 and false, while kSysMoveFlag works on any window.
    if (table && w->Type() != 2 && w->Type() != 3)
        table = nullptr;
    switch (code) {
    case kSysMoveFlag:
        result = CValue::FromLogical(w->m_move);
        if (Has(a, 2))
            w->m_move = a[2].ToLogical();
        break;
    case kSysFixedColumns:
        // The clamp is given one less than the stored count: an m_fixedCount of 3 passes 2.
        result = CValue::FromInt(table ? table->ClampFixedColumns(table->m_fixedCount - 1) : 0);
        break;
    case kSysTableFilter:
        result = CValue::FromLogical(table && table->MainTable() && table->MainTable()->FilterOn());
        break;
    }
    return 0;
}

// ---- methods on any window ----

// The protection is also what the window's edits check while it is open.
int Safety(CEval& e, CEvalArgs& a, CValue& result)
{
    CDataWin* w = ReceiverWindow(e);
    if (!w)
        return kErrNoWindow;
    kAnyFlag(a, result, w->m_safety);
    // The read-only flag follows only when an argument was given. A plain read must not touch it,
    // because m_readOnly may differ from m_safety at that moment.
    if (Has(a, 0))
        w->m_readOnly = w->m_safety;
    return 0;
}

int Act(CEval& e, CEvalArgs&, CValue& result)
{
    CDataWin* w = ReceiverWindow(e);
    if (!w)
        return kErrNoWindow;
    CDoc* doc = GetDocPtr();
    CFrame* frame = doc ? doc->ActiveFrame() : nullptr;
    // True needs both conditions: the window is open, and it is the one in the active frame. With
    // no document or no active frame the answer is false.
    return SetLogical(result, w->m_open && frame && frame->Window() == w);
}

int Id(CEval& e, CEvalArgs&, CValue& result)
{
    CDataWin* w = ReceiverWindow(e);
    return w ? SetInt(result, w->Number()) : kErrNoWindow;
}

int TypeOfWindow(CEval& e, CEvalArgs&, CValue& result)
{
    CDataWin* w = ReceiverWindow(e);
    return w ? SetInt(result, w->Type()) : kErrNoWindow;
}

int GetParent(CEval& e, CEvalArgs&, CValue& result)
{
    CDataWin* w = ReceiverWindow(e);
    // A window without a caller gives 0, which cannot be mistaken for a window because
    // WindowByNumber refuses 0.
    return w ? SetInt(result, w->Caller() ? w->Caller()->Number() : 0) : kErrNoWindow;
}

int Pan1(CEval& e, CEvalArgs& a, CValue& result)
{
    CDataWin* w = ReceiverWindow(e);
    if (!w)
        return kErrNoWindow;
    // The position is read before the move, so the script gets the old one. Its row numbers start
    // at 1 while GoToRow counts from 0: an argument of 5 goes to row 4.
    SetInt(result, w->GetStatusPosition());
    if (IsNumber(a, 0))
        w->GoToRow(Int(a, 0) - 1);
    return 0;
}

int Pan2(CEval& e, CEvalArgs&, CValue& result)
{
    CDataWin* w = ReceiverWindow(e);
    return w ? SetInt(result, w->GetStatusTotal()) : kErrNoWindow;
}

void PostToFrame(CDataWin& w, int id)
{
    // A window without a frame drops the command silently, and the methods that post through here
    // still report success.
    if (CFrame* frame = w.Frame())
        frame->PostCommand(id);
}

int ObjNext(CEval& e, CEvalArgs&, CValue& result)
{
    CDataWin* w = ReceiverWindow(e);
    if (!w)
        return kErrNoWindow;
    result.Clear();
    PostToFrame(*w, kCmdFirstWindowCommand);
    return 0;
}

int DoKeys(CEval& e, CEvalArgs& a, CValue& result)
{
    CDataWin* w = ReceiverWindow(e);
    if (!w)
        return kErrNoWindow;
    result.Clear();
    if (IsNumber(a, 0)) {
        const int n = Int(a, 0);
        // Small numbers count from 1 within the window commands: 1 gives kCmdFirstWindowCommand
        // and 3 gives kCmdFirstWindowCommand + 2. A number at or above that constant is taken as a
        // complete command id.
        PostToFrame(*w, n < kCmdFirstWindowCommand ? n + kCmdFirstWindowCommand - 1 : n);
    }
    return 0;
}

int DoSearch(CEval& e, CEvalArgs& a, CValue& result)
{
    CDataWin* w = ReceiverWindow(e);
    if (!w)
        return kErrNoWindow;
    if (!IsNumber(a, 0))
        return kErrBadArguments;
    // An absent second argument is passed as a null pointer, which keeps "no value" distinct from
    // a value that happens to be empty.
    return SetLogical(result, w->CallWindow(Int(a, 0), Has(a, 1) ? &a[1].Deref() : nullptr, Logical(a, 2, false)));
}

int DoMenu(CEval& e, CEvalArgs& a, CValue& result)
{
    CDataWin* w = ReceiverWindow(e);
    if (!w)
        return kErrNoWindow;
    // A missing or non-numeric menu number gives false here, whereas DoSearch treats the same
    // mistake as an error.
    return SetLogical(result, IsNumber(a, 0) && w->ContextMenu(Int(a, 0)));
}

int Reload(CEval& e, CEvalArgs&, CValue& result)
{
    CDataWin* w = ReceiverWindow(e);
    return w ? SetLogical(result, w->Reopen()) : kErrNoWindow;
}

int RefreshWindow(CEval& e, CEvalArgs& a, CValue& result)
{
    CDataWin* w = ReceiverWindow(e);
    if (!w)
        return kErrNoWindow;
    result.Clear();
    if (!w->Frame())
        return 0;
    auto* table = dynamic_cast<CTblWin*>(w);
    // For a table the cached texts are dropped from the given row onward, or from row 0 without a
    // number. The host as a whole is invalidated below only for other windows or when no row was
    // named, so a call with 12 costs just the cache from row 12.
    if (table)
        table->TextCache().InvalidateFrom(IsNumber(a, 0) ? Int(a, 0) : 0);
    if ((!table || !IsNumber(a, 0)) && w->Frame()->Host())
        w->Frame()->Host()->Invalidate();
    return 0;
}

int RefreshCurrent(CEval& e, CEvalArgs&, CValue& result)
{
    CDataWin* w = ReceiverWindow(e);
    if (!w)
        return kErrNoWindow;
    result.Clear();
    // Other windows have no row cache, so for them the method succeeds without doing anything.
    if (auto* table = dynamic_cast<CTblWin*>(w))
        table->TextCache().InvalidateRow(table->m_row);
    return 0;
}

int Load(CEval& e, CEvalArgs& a, CValue& result)
{
    CDataWin* w = ReceiverWindow(e);
    if (!w)
        return kErrNoWindow;
    if (a.count < 2)
        return kErrBadArguments;
    CDbUseSet& set = w->Tables();
    // The old tables are closed before the list is emptied, and the new list is complete before
    // Open runs. The argument count is checked earlier, so a call with too few arguments leaves
    // the open tables alone.
    set.Close();
    set.Clear();
    // Arguments are taken in pairs of table number and mode. With (22, 2, 30) the pair 22, 2 is
    // added and the lone 30 is ignored. A pair whose first item is not a number is skipped, and a
    // second item that is not a number counts as 0.
    for (int i = 0; i + 1 < a.count; i += 2)
        if (IsNumber(a, i))
            set.Add(a[i].ToInt(), Int(a, i + 1, 0));
    return SetLogical(result, set.Open(/*askToCreate=*/true));
}

int Unload(CEval& e, CEvalArgs&, CValue& result)
{
    CDataWin* w = ReceiverWindow(e);
    if (!w)
        return kErrNoWindow;
    result.Clear();
    w->Tables().Close();
    w->Tables().Clear();
    return 0;
}

int AllRights(CEval& e, CEvalArgs& a, CValue& result)
{
    CDataWin* w = ReceiverWindow(e);
    if (!w)
        return SetLogical(result, false);
    // An open window already carries its level. A closed one is looked up by number through the
    // user events, and when there are none the level is kAccessFull. The lookup is told to show no
    // message, because the text below is shown only if the script asks for it.
    int level = w->m_open ? w->m_accessLevel : 0;
    if (!w->m_open) {
        CUserEvents* users = GetUserEvents();
        level = users ? users->AccessLevel(w->Number(), /*message=*/false, /*cached=*/true) : kAccessFull;
    }
    const bool full = level == kAccessFull;
    if (!full && Logical(a, 0, false))
        MessageBoxText({}, kMsgNoRights);
    return SetLogical(result, full);
}

// ---- methods on table windows ----

int IsInit(CEval& e, CEvalArgs&, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    return w ? SetLogical(result, w->m_rowsLoaded) : kErrNoTable;
}

int IsFilter(CEval& e, CEvalArgs&, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    // A receiver that is no table window gives false rather than kErrNoTable, so this can be asked
    // of any window.
    return SetLogical(result, w && w->m_filter.IsOn());
}

int InGetSum(CEval& e, CEvalArgs&, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    return SetLogical(result, w && w->m_updatingTotals);
}

int KeyFilter(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    if (!w)
        return kErrNoTable;
    result = w->m_scopeKey;
    if (Has(a, 0)) {
        // The previous key is already in the result when the reload starts. The new one is held in
        // a local so that the pointer given to LoadRows stays valid through the whole call.
        const CValue key = a[0].Deref();
        w->LoadRows(&key, /*keepPosition=*/false, /*runChecks=*/false);
    }
    return 0;
}

int SetColumn(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    if (!w)
        return kErrNoTable;
    if (!w->Handler() || a.count < 2)
        return kErrBadArguments;
    const CValue value = a[1].Deref();
    // The result starts as the new value, so that is what the script gets back if the handler
    // leaves it unchanged. The separate pointer to `value` hands the handler the value to store.
    result = value;
    w->Handler()->AccessColumnValue(Int(a, 0), result, &value, Logical(a, 2, false));
    return 0;
}

int DispColumn(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    if (!w)
        return kErrNoTable;
    if (!w->Handler() || !IsNumber(a, 0))
        return kErrBadArguments;
    result.Clear();
    w->Handler()->GetColumnText(Int(a, 0), result);
    return 0;
}

// The rows EXP_TABLE visits: the selected ones in row order, else all.
std::vector<int> PassRows(CTblWin& w)
{
    // The row numbers are collected before the pass begins, so a block that changes the selection
    // does not alter which rows are visited.
    std::vector<int> rows;
    const bool selected = w.HasSelection();
    for (int i = 0; i < w.GetRowCount(); ++i)
        if (!selected || w.IsRowSelected(i))
            rows.push_back(i);
    return rows;
}

int ExpTable(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    if (!w || !w->MainTable())
        return kErrNoTable;
    // These cases come before the compile: on an empty or unloaded table the answer is false even
    // when the block's text would not compile.
    if (a.count == 0 || !w->m_rowsLoaded || w->GetRowCount() == 0)
        return SetLogical(result, false);
    CValue block;
    if (TypeOf(a, 0) == ValueTag::CodeBlock)
        block = a[0].Deref();
    else if (!IsString(a, 0) || !e.Compile(Text(a, 0), block))
        return kErrSyntax;
    // Script arguments 1 to 3 become the block's parameters 0 to 2; absent ones stay NIL, and the
    // block always receives three.
    CValue args[3];
    for (int i = 0; i < 3; ++i)
        if (Has(a, i + 1))
            args[i] = a[i + 1];
    const std::vector<int> rows = PassRows(*w);
    bool ok = true;
    {
        // The busy object and the flag scope live until the closing brace, so they cover the
        // restoring of the row and the reload as well as the loop.
        auto busy = w->BeginBusy(/*waitCursor=*/true);
        const int savedRow = w->m_row;
        const int savedTable = e.CurrentTable();
        e.SetCurrentTable(w->MainTable()->TableNumber());
        CFlagScope scanning(w->m_walking);
        for (size_t k = 0; k < rows.size() && ok; ++k) {
            // Both the window's row and the table's position are set before the block runs, since
            // the block works with the main table as the current one.
            w->GoToRow(rows[k]);
            w->PositionOnRow(rows[k]);
            CValue r;
            // The pass ends at the first row where the block fails or gives a false value; rows
            // handled before it stay handled.
            ok = e.Run(block, &r, 3, &args[0], &args[1], &args[2]) && r.Deref().ToLogical();
            // Esc is polled only while rows remain. With three rows that is after the first and
            // the second, so a key pressed during the last row cannot turn a finished pass into
            // false.
            if (ok && k + 1 < rows.size() && PollKey(kKeyEsc))
                ok = false;
        }
        e.SetCurrentTable(savedTable);
        // The row goes back before the reload, because keepPosition should hold the row the user
        // started on and not the last one visited.
        w->GoToRow(savedRow);
        w->LoadRows(nullptr, /*keepPosition=*/true, /*runChecks=*/false);
    }
    return SetLogical(result, ok);
}

int SelectRow(CEval& e, CEvalArgs&, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    if (!w)
        return kErrNoTable;
    result.Clear();
    w->SelectRow(w->m_row);
    return 0;
}

int SetFilter(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    return SetLogical(result, w && w->SetFilterText(Text(a, 0)));
}

int SetNpp(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    if (!w || !w->MainTable() || !IsString(a, 0))
        return SetLogical(result, false);
    w->m_ordinalField = w->MainTable()->GetFieldIndex(Text(a, 0));
    // Without a text second argument the level field is reset to -1, so an earlier setting does
    // not linger.
    w->m_levelField = IsString(a, 1) ? w->MainTable()->GetFieldIndex(Text(a, 1)) : -1;
    return SetLogical(result, true);
}

int SetBase(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    if (!w)
        return kErrNoTable;
    // The -1 stands for no table. It remains when the argument is neither number nor text, and
    // SetTable then receives null while the method still answers true.
    int number = -1;
    if (IsNumber(a, 0))
        number = Int(a, 0);
    else if (IsString(a, 0))
        number = e.FindTableNumber(Text(a, 0));
    w->SetTable(number >= 0 ? GetTableByNumber(number) : nullptr);
    return SetLogical(result, true);
}

// ---- the tree of a table window ----

// The tree walker of a table window in tree mode; none otherwise.
CDbTree* WindowTree(CEval& e, CTblWin** window = nullptr)
{
    CTblWin* w = ReceiverTableWindow(e);
    // The window is handed out even when there is no tree. A tree that is not null implies a
    // window that is not null, so callers may use the window once they have tested the tree.
    if (window)
        *window = w;
    return w && w->m_tree && w->MainTable() ? w->MainTable()->Tree() : nullptr;
}

int TreeInit(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    CDbTable* table = w ? w->MainTable() : nullptr;
    if (!table)
        return SetLogical(result, false);
    // Nothing is rebuilt when the tree and the tree mode are both present, so field names passed
    // in a second call have no effect. If the table has a tree but the window is not in tree mode,
    // the existing tree is reused and only the mode is switched on.
    if (table->HasTree() && w->m_tree)
        return SetLogical(result, true);
    if (!table->HasTree()) {
        // The strings must outlive BindFields, because `fields` holds bare pointers into them. A
        // name that is missing or not text stays a null pointer.
        std::string names[4];
        const char* fields[4] = {};
        for (int i = 0; i < 4; ++i)
            if (IsString(a, i)) {
                names[i] = Text(a, i);
                fields[i] = names[i].c_str();
            }
        auto tree = std::make_shared<CDbTree>(table);
        // The tree is attached only after its fields are bound. On failure the table stays without
        // one, the window keeps its mode and the method answers false.
        if (tree->BindFields(fields[0], fields[1], fields[2], fields[3]))
            table->SetTree(std::move(tree));
    }
    if (table->HasTree()) {
        // An old path would belong to another view of the table; clearing it makes the window
        // start at level 0.
        w->m_path.clear();
        w->m_tree = true;
    }
    return SetLogical(result, table->HasTree());
}

int TreeAdd(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = nullptr;
    CDbTree* tree = WindowTree(e, &w);
    if (!tree)
        return SetLogical(result, false);
    std::string parent(w->m_scopeKey.Deref().TextView());
    // Only a text scope key names a parent; with any other key the node is added under an empty
    // one. The new level is one more than the path's length: an empty path gives 1, and two
    // entries give 3.
    if (!w->m_scopeKey.Deref().IsString())
        parent.clear();
    return SetLogical(result, tree->AddNode(parent, int(w->m_path.size()) + 1, Logical(a, 0, false), Int(a, 1, -1)));
}

int TreeDelete(CEval& e, CEvalArgs&, CValue& result)
{
    CTblWin* w = nullptr;
    CDbTree* tree = WindowTree(e, &w);
    if (!tree)
        return SetLogical(result, false);
    // DeleteNode is not told which node to remove, so the table must first stand on the window's
    // current row.
    w->PositionOnRow(w->m_row);
    return SetLogical(result, tree->DeleteNode(/*ask=*/true, /*deleteFlag=*/true));
}

int SetPart(CEval& e, CEvalArgs& a, CValue& result)
{
    CDbTree* tree = WindowTree(e);
    // Without an argument SetRoot receives NIL.
    return SetLogical(result, tree && tree->SetRoot(Has(a, 0) ? a[0].Deref() : CValue()));
}

int NPart(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = nullptr;
    result.SetText("");
    if (WindowTree(e, &w)) {
        std::string text;
        w->BuildRowNumberPath(text, w->m_row, Int(a, 0, 0));
        result.SetText(text);
    }
    return 0;
}

int TreeLevel(CEval& e, CEvalArgs&, CValue& result)
{
    CTblWin* w = nullptr;
    // The answer 0 has two meanings: the top level of a tree, or no tree mode at all.
    return SetInt(result, WindowTree(e, &w) ? int(w->m_path.size()) : 0);
}

template <CEvalBlock CDbTree::*Block>
int TreeBlock(CEval& e, CEvalArgs& a, CValue& result)
{
    CDbTree* tree = WindowTree(e);
    if (!tree || !IsString(a, 0))
        return SetLogical(result, false);
    // The text is compiled into a local first, so one that does not compile leaves the block
    // already set on the tree in place.
    CEvalBlock block;
    if (!e.Compile(Text(a, 0), block))
        return SetLogical(result, false);
    tree->*Block = std::move(block);
    return SetLogical(result, true);
}

int TreeGo(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = nullptr;
    CDbTree* tree = WindowTree(e, &w);
    if (!tree || !IsString(a, 0) || !e.Compile(Text(a, 0), tree->m_walkBlock))
        return SetLogical(result, false);
    std::string start;
    if (IsString(a, 1)) {
        start = Text(a, 1);
    } else {
        // GetNodeCode takes no row, so the table is positioned first; the walk then starts at the
        // node under the cursor. A text second argument names the start directly and leaves the
        // position alone.
        w->PositionOnRow(w->m_row);
        start = tree->GetNodeCode();
    }
    CValue p[3];
    // The block's parameters begin at script argument 2: arguments 2, 3 and 4 become p[0], p[1]
    // and p[2], with NIL for absent ones.
    for (int i = 0; i < 3; ++i)
        if (Has(a, i + 2))
            p[i] = a[i + 2];
    // The mode is set only around the walk and returned to 0 straight after it, whatever Traverse
    // answers, so later walks do not run in script mode.
    tree->m_walkMode = kScriptWalkMode;
    const bool done = tree->Traverse(start, &p[0], &p[1], &p[2]);
    tree->m_walkMode = 0;
    return SetLogical(result, done);
}

// One row of the registration table. A new method needs only a row in kMethods, since registration
// walks the whole array.
struct CMethodEntry {
    const char* name;
    CEvalHandler method;
};

// The methods: on any window, then on table windows.
constexpr CMethodEntry kMethods[] = {
    {"MODIFY", MemberMethod<&CDataWin::m_changed, kAnyFlag>},
    {"SAFETY", Safety},
    {"IsNext", MemberMethod<&CDataWin::m_next, kAnyFlag>},
    {"RSearch", MemberMethod<&CDataWin::m_search, kAnyFlag>},
    {"IS_SOFT", MemberMethod<&CDataWin::m_softSeek, kAnyFlag>},
    {"REINIT", MemberMethod<&CDataWin::m_reloadPending, kLogicalFlag>},
    {"IsScroll", MemberMethod<&CDataWin::m_secondPanel, kLogicalFlag, EMisfit::Nil>},
    {"SYSTEM", MemberMethod<&CDataWin::m_sys, kAnyFlag, EMisfit::False>},
    {"ACT", Act},
    {"ID", Id},
    {"TYPE", TypeOfWindow},
    {"LASTROW", MemberMethod<&CDataWin::m_prevRow, NumberAccess>},
    {"LASTCOL", MemberMethod<&CDataWin::m_prevCol, NumberAccess>},
    {"NEXT", MemberMethod<&CDataWin::m_inWind, NumberAccess>},
    {"CARGO", MemberMethod<&CDataWin::m_cargo, ValueAccess>},
    {"SKEY", MemberMethod<&CDataWin::m_searchKey, ValueAccess>},
    {"GETPARENT", GetParent},
    {"PAN1", Pan1},
    {"PAN2", Pan2},
    {"OBJ_NEXT", ObjNext},
    {"DoKeys", DoKeys},
    {"DoSearch", DoSearch},
    {"DO_MENU", DoMenu},
    {"RELOAD", Reload},
    {"Refresh", RefreshWindow},
    {"RefreshCur", RefreshCurrent},
    {"LOAD", Load},
    {"UNLOAD", Unload},
    {"AllRights", AllRights},
    {"CURSOR", MemberMethod<&CTblWin::m_cursorFlag, kAnyFlag>},
    {"Is_Alfa", MemberMethod<&CTblWin::m_alphabetic, kLogicalFlag>},
    {"App", MemberMethod<&CTblWin::m_appends, kLogicalFlag, EMisfit::Nil>},
    {"DEL", MemberMethod<&CTblWin::m_deleteAllowed, kLogicalFlag, EMisfit::Nil>},
    {"ISINIT", IsInit},
    {"IsFilter", IsFilter},
    {"INGETSUM", InGetSum},
    {"BLOCKCNT", MemberMethod<&CTblWin::m_blockCount, NumberAccess>},
    {"KEYFILTER", KeyFilter},
    {"SET", SetColumn},
    {"DISP", DispColumn},
    {"EXP_TABLE", ExpTable},
    {"Select", SelectRow},
    {"SetFilter", SetFilter},
    {"SetNpp", SetNpp},
    {"SETBASE", SetBase},
    {"TREE_INIT", TreeInit},
    {"TREE_ADD", TreeAdd},
    {"TREE_DEL", TreeDelete},
    {"SET_PART", SetPart},
    {"N_PART", NPart},
    {"TREE_LEVEL", TreeLevel},
    {"TREE_BEMPTY", TreeBlock<&CDbTree::m_leafDeleteBlock>},
    {"TREE_BDEL", TreeBlock<&CDbTree::m_deleteBlock>},
    {"TREE_GO", TreeGo},
};

} // namespace

void RegisterWindowFunctions(CEval& eval)
{
    // SYSVALUE is not added by name here; only its body for the framework codes is handed over.
    SetSysValueBody(SysValueBody);
    eval.AddFunction("GETFRAME", GetFrame);
    eval.AddFunction("OBJ_DO", ObjDo);
    eval.AddFunction("REFRESHALL", RefreshAll);
    eval.AddFunction("HEAD", Head);
    // Methods are registered apart from the functions above because they find their window through
    // the evaluator's receiver and not among their arguments.
    for (const CMethodEntry& m : kMethods)
        eval.AddMethod(m.name, m.method);
}
