// The system windows' handlers.
#include "windows/syswins.h"

#include <algorithm>

#include "core/dbfileops.h"
#include "windows/paramwin.h"
#include "windows/constwin.h"
#include "windows/userwin.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "host/views.h"
#include "shell/period.h"
#include "shell/winservices.h"
#include "windows/datawin.h"
#include "windows/tblwin.h"
#include "windows/wincmd.h"
#include "xbase/codepage.h"

// ---- window 1: the main menu ----

namespace {

constexpr int kMainMenuTable = 11;

// Gives null when the owner is no table window, so callers test the result before they use it.
CTblWin* TableWindow(CWinHandler& handler) { return dynamic_cast<CTblWin*>(handler.m_owner); }

} // namespace

// Reads the menu table once and sorts its items into groups, one per panel. A group is a run of
// neighbouring records with the same P_REG, so the keys A, A, B, A make three groups, not two: the
// order of the table matters.
bool CMainMenuWinHandler::CanLoad(bool /*reopen*/)
{
    CTblWin* w = TableWindow(*this);
    if (!w)
        return false;
    w->m_selectionAllowed = false;
    CDbUseSet use(kMainMenuTable, 1);
    if (!use.Open())
        return false;
    CDbTable* table = GetTableByNumber(kMainMenuTable);
    m_groups.clear();
    std::string groupKey;
    table->GoTop(true);
    for (bool first = true; !table->IsEof(); table->Skip(1, true)) {
        const std::string key = table->GetTextByName("P_REG");
        // The flag makes the first record open a group even when its P_REG equals the empty
        // starting key. Without it the append below would reach for the back of an empty vector.
        if (first || key != groupKey) {
            m_groups.emplace_back();
            m_groups.back().MakeArray(0);
            groupKey = key;
            first = false;
        }
        // The conditions are tested after the group was opened, so a group whose items are all
        // left out still counts as an empty panel.
        if (!EvalCondition(table->GetTrimmedTextByName("P_INC"))
            || !EvalCondition(table->GetTrimmedTextByName("R_INC")))
            continue;
        CValue item;
        item.MakeArray(4);
        item.At(0) = CValue::FromString(table->GetTrimmedTextByName("P_NAME").c_str());
        item.At(1) = CValue::FromNumber(table->GetNumberByName("P_NUM"), 3, 0);
        item.At(2) = CValue::FromNumber(table->GetNumberByName("P_WORK"), 3, 0);
        const std::string block = table->GetTrimmedTextByName("P_SET");
        // A block that does not compile becomes NIL, and the item stays in the menu: CanEnter then
        // opens its window without running anything.
        if (!block.empty() && !CompileCodeBlock(block, item.At(3)))
            item.At(3) = CValue();
        m_groups.back().ArrayAppend(item);
    }
    m_group = 0;
    w->m_rowValues = m_groups.empty() ? CValue() : m_groups.front();
    // A menu table without records still gives the window an array, with no rows in it.
    if (!w->m_rowValues.IsArray())
        w->m_rowValues.MakeArray(0);
    w->m_severalPanels = m_groups.size() > 1;
    return true;
}

// Moves past the ends become page commands: with five rows, Up on row 0 turns into page down and
// Down on row 4 into page up. Edit on a menu with rows becomes Enter, since the items are there to
// be entered.
int CMainMenuWinHandler::TranslateCommand(int code)
{
    CTblWin* w = TableWindow(*this);
    const int in = code;
    if (w) {
        const int rows = w->GetRowCount();
        if (code == kWcUp && w->m_row == 0)
            code = kWcPageDown;
        else if (code == kWcDown && w->m_row == rows - 1)
            code = kWcPageUp;
        else if (code == kWcHome)
            code = kWcPageUp;
        else if (code == kWcEnd)
            code = kWcPageDown;
        else if (code == kWcEdit && rows > 0)
            code = kWcEnter;
    }
    // The period gets the code as it came in, not the translated one. When it takes the command, 0
    // is returned in place of a code; without a table window the number 1 stands in.
    if (CPeriod* period = GetPeriod(); period && period->OnCommand(in, w ? w->m_number : 1))
        return 0;
    return code;
}

// Refuses an item whose P_NUM is 0 and otherwise makes that number the window to enter. The item's
// block runs before R_Work is set, so it still sees the earlier R_Work, and a value it puts there
// is overwritten by P_WORK.
bool CMainMenuWinHandler::CanEnter()
{
    CTblWin* w = TableWindow(*this);
    CValue* row = w ? w->ColumnRowArray() : nullptr;
    if (!row || row->Count() < 4 || row->At(1).ToInt() == 0)
        return false;
    w->m_inWind = row->At(1).ToInt();
    if (row->At(3).IsCodeBlock())
        EvalCodeBlock(row->At(3), nullptr);
    GetVariable(SysVars().R_Work) = row->At(2);
    return true;
}

void CMainMenuWinHandler::SwitchPanel()
{
    CTblWin* w = TableWindow(*this);
    if (!w || m_groups.size() < 2)
        return;
    // Goes round the panels: with three groups 0, 1, 2 and back to 0. The new rows must be in
    // place before LoadRows is called.
    m_group = (m_group + 1) % int(m_groups.size());
    w->m_rowValues = m_groups[size_t(m_group)];
    w->LoadRows(nullptr, false, false);
}

// ---- window 6: a browser of any table ----

namespace {

std::string TrimmedText(const CValue& value)
{
    std::string text(value.TextView());
    // Leading spaces stay. For a text of spaces alone nothing is found and the erase starts at 0,
    // which leaves it empty.
    const size_t last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

// A text asked through the input window; false when cancelled.
bool AskText(const char* prompt, std::string& text)
{
    CWindowServices* services = WindowServices();
    if (!services)
        return false;
    CValue value = CValue::FromString(text.c_str());
    CPromptRequest request;
    request.prompt = Utf8ToCp1251(prompt);
    // The request keeps a pointer to the local value, which is read back after the prompt. The
    // caller's text is touched on success alone, so a cancelled prompt leaves it as it was.
    request.value = &value;
    request.type = 'C';
    request.width = 255;
    if (!services->PromptValue(request))
        return false;
    text = TrimmedText(value);
    return true;
}

} // namespace

bool CTableBrowserWinHandler::CanLoad(bool /*reopen*/)
{
    CTblWin* w = TableWindow(*this);
    if (!w || !w->m_open)
        return true;
    // Every load of the open window asks for the file again, starting from the last one.
    w->Tables().Close();
    // m_lastPath is not updated here: PrepareLoad compares it with the new file's path to see
    // whether the columns must be built again.
    if (!w->Tables().Open(/*askToCreate=*/true, false, false, m_lastPath.empty() ? nullptr : m_lastPath.c_str()))
        return false;
    w->SetTable(w->MainTable());
    w->m_rowsLoaded = false;
    return true;
}

bool CTableBrowserWinHandler::PrepareLoad()
{
    CTblWin* w = TableWindow(*this);
    if (!w)
        return false;
    w->m_deletedShown = m_showDeleted;
    GetVariable(SysVars().SetDel).SetLogical(m_showDeleted);
    CDbTable* table = w->MainTable();
    // The same file opened again keeps its columns, with whatever was changed in them. The path is
    // stored after the build, so the next load has something to compare with.
    if (table && table->GetFilePath() != m_lastPath) {
        BuildColumns();
        m_lastPath = table->GetFilePath();
    }
    return true;
}

void CTableBrowserWinHandler::BuildColumns()
{
    CTblWin* w = TableWindow(*this);
    CDbTable* table = w ? w->MainTable() : nullptr;
    if (!table)
        return;
    // The marker column of the description stays; the fields follow it.
    w->m_columns.resize(std::min<size_t>(w->m_columns.size(), 1));
    for (const CDbField& field : table->Fields()) {
        CTblCol column;
        column.SetupFromField(w, field);
        // Taken before the push, the number is the column's own index: 1 for the first field when
        // the marker column is there. It is held at 255, the most a uint8_t can carry.
        column.m_columnNumber = static_cast<uint8_t>(std::min<size_t>(w->m_columns.size(), 255));
        // The display width is the larger of the name plus one and the field's width: QUANTITY
        // with width 5 gives 9, NAME with width 30 gives 30.
        column.m_editable = true;
        // Names are upper case, wider than the font's average character: one more keeps them whole.
        column.m_displayWidth = static_cast<int16_t>(std::max<size_t>(field.name.size() + 1, size_t(field.width)));
        w->m_columns.push_back(std::move(column));
    }
    w->m_widthsInCharacters = true;
    m_columnsBuilt = true;
    if (!w->m_open)
        return;
    // The cached texts belong to the former columns, so they go before the view lays itself out by
    // the new ones.
    w->TextCache().InvalidateFrom(0);
    if (CHostTableView* view = w->TableView())
        view->Relayout();
}

bool CTableBrowserWinHandler::GetCaption(std::string& part)
{
    CTblWin* w = TableWindow(*this);
    // Without a main table the caption part is left as the caller passed it, and the answer is
    // still true.
    if (w && w->MainTable())
        part = Utf8ToCp1251(w->MainTable()->GetFilePath());
    return true;
}

bool CTableBrowserWinHandler::MakeIndex(CDbTable& table, const std::string& path, const std::string& start)
{
    // The key may name fields, so the table is made current before the expression is checked and
    // the index made.
    SetCurrentTable(table.TableNumber());
    std::string key = start;
    if (!AskText("Ключевое выражение", key) || key.empty())
        return false;
    // A key that does not compile is the user's slip, not a damaged index to repair: said here.
    if (!OnExprError(&table, key))
        return false;
    const bool made = table.CreateIndex(path.c_str(), key, /*lock=*/true);
    // Kept even when the index could not be made, so that the next new index offers the same key
    // for correction.
    m_lastKey = key;
    return made;
}

bool CTableBrowserWinHandler::ChooseIndex(CDataWin& window)
{
    CDbTable* table = window.MainTable();
    if (!table || !table->IsTableOpen())
        return false;
    // The default is the table's next index file: T.NTX, T_.NTX, ... by the count of those open.
    const std::string next = table->IndexFileName(table->GetIndexCount());
    // The next name is offered as the default only when such a file already exists; otherwise the
    // file question starts without one.
    const bool nextExists = DbFileExists(next, false);
    const std::string chosen = AskFileName("NTX", Utf8ToCp1251("Файлы NTX (*.ntx)|*.ntx|"),
                                           nextExists ? next.c_str() : nullptr, true, nullptr);
    if (chosen.empty())
        return false;
    // The chosen name is brought to a full mapped path with its extension first, because it is
    // compared letter by letter with the names of the open indexes.
    const std::string path = DbMapPath(DbMakePath(ExistingOrUpper(chosen), "NTX"));
    const std::vector<std::string>& open = table->GetIndexNames();
    for (size_t i = 0; i < open.size(); ++i)
        if (open[i] == path) {
            // Orders count from 1 and the name list from 0, so the index at position 0 is order 1.
            // Yes makes the file again, starting from its present key; no just switches the table
            // to that order.
            if (AskYesNo(Utf8ToCp1251("Этот индекс открыт!\nИзменить его?"), 0, true))
                return MakeIndex(*table, path, table->GetIndexKey(int(i) + 1));
            table->SetOrder(int(i) + 1);
            return true;
        }
    // A file that exists but is not open is opened as it is. A new name leads to the key question,
    // starting from the key given last.
    if (DbFileExists(path, false))
        return table->OpenIndex(path, false);
    return MakeIndex(*table, path, m_lastKey);
}

bool CTableBrowserWinHandler::AppendFromDbf(CDataWin& window)
{
    CDbTable* table = window.MainTable();
    if (!table || !table->IsTableOpen())
        return false;
    const std::string chosen = AskFileName("DBF", Utf8ToCp1251("Файлы DBF (*.dbf) |*.dbf|"),
                                           m_lastPath.empty() ? nullptr : m_lastPath.c_str(), false, nullptr);
    if (chosen.empty() || !DbFileExists(chosen, true))
        return false;
    std::string filter = m_lastFilter;
    if (!AskText("Фильтр", filter))
        return false;
    // An empty filter is used for this append but not remembered, so the next question offers the
    // last one that had text.
    if (!filter.empty())
        m_lastFilter = filter;
    return table->AppendFrom(chosen, /*withDeleted=*/true, filter);
}

void RegisterSystemWindows()
{
    RegisterWinHandler(1, [] { return std::make_unique<CMainMenuWinHandler>(); });
    RegisterWinHandler(6, [] { return std::make_unique<CTableBrowserWinHandler>(); });
    RegisterWinHandler(8, [] { return std::make_unique<CWindowListWinHandler>(); });
    RegisterWinHandler(10, [] { return std::make_unique<CTableStructWinHandler>(); });
    RegisterWinHandler(11, [] { return std::make_unique<CColDefsWinHandler>(); });
    // Both menu windows use one class, and each factory call makes a separate handler, so the two
    // share no state.
    for (int n : {12, 13})
        RegisterWinHandler(n, [] { return std::make_unique<CMenuEditWinHandler>(); });
    RegisterWinHandler(17, [] { return std::make_unique<CPrintSetupWinHandler>(); });
    RegisterWinHandler(19, [] { return std::make_unique<CInputWinHandler>(); });
    RegisterWinHandler(20, [] { return std::make_unique<COpenColumnsWinHandler>(); });
    RegisterWinHandler(9, [] { return std::make_unique<CParamRowsWinHandler>(); });
    RegisterWinHandler(14, [] { return std::make_unique<CUserWinHandler>(); });
    RegisterWinHandler(23, [] { return std::make_unique<CConstWinHandler>(); });
}
