/*
 * Computes, shows and stores the value column for rows that are field definitions of table 2.
 * During a load AcceptRow gathers list names and compiles display blocks record by record, then
 * OnRowsLoaded fetches the named lists. Showing and storing a value both go through RunDisplay, so
 * one block serves reads and writes. CanEditCell lends the current row's list, search and
 * validation to the shared column, and OnCellEdited takes them back. The work follows the record
 * the definitions table stands on.
 */
#include "windows/paramwin.h"

#include <algorithm>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/names.h"
#include "windows/tblwin.h"
#include "xbase/codepage.h"

namespace {

constexpr int kValueCode = 1; // CM_NDISP and CM_NSET of the value column
constexpr int kValueColumn = 1;

// A flag of the script library's for the time of a store or read through F_DISP.
class CInSetScope {
public:
    CInSetScope() { Set(true); }
    ~CInSetScope() { Set(false); }
    CInSetScope(const CInSetScope&) = delete;
    CInSetScope& operator=(const CInSetScope&) = delete;

private:
    static void Set(bool on)
    {
        // Without an evaluator, or with a negative F_INSET, there is no variable to set and the
        // scope does nothing.
        if (GetEval() && SysVars().F_INSET >= 0)
            GetVariable(SysVars().F_INSET).SetLogical(on);
    }
};

CTblWin* TableWindow(CDataWin* window) { return dynamic_cast<CTblWin*>(window); }

} // namespace

// Null when table 2 is absent or its events object is of another class, so callers test the
// result.
CFieldDefEvents* CParamRowsWinHandler::Definitions() const
{
    CDbTable* table = GetTableByNumber(2);
    return table ? dynamic_cast<CFieldDefEvents*>(table->Events()) : nullptr;
}

bool CParamRowsWinHandler::CanLoad(bool)
{
    // The handler outlives one open, so names, lists and blocks of the previous load are dropped
    // here.
    m_ids.clear();
    m_lists.clear();
    m_blocks.clear();
    if (CTblWin* window = TableWindow(m_owner)) {
        window->m_perRowFormats = true;
        // Editing follows the caller's read-only state; with no caller the window's own flag
        // stays.
        if (CDataWin* caller = window->Caller())
            window->m_readOnly = caller->IsReadOnly();
    }
    return true;
}

bool CParamRowsWinHandler::AcceptRow()
{
    CFieldDefEvents* defs = Definitions();
    if (!defs || !defs->Table())
        return true;
    CDbTable& t = *defs->Table();
    if (!EvalCondition(t.GetTrimmedText(defs->m_inc)))
        return false;
    if (const std::string id = t.GetTrimmedText(defs->m_combo); !id.empty())
        m_ids.push_back(id);
    m_blocks.erase(t.GetRecNo()); // a reload compiles the row's text as it is now
    // Compiles while the table stands on this record; the result is wanted only in m_blocks.
    DisplayBlock();
    return true;
}

bool CParamRowsWinHandler::OnRowsLoaded()
{
    m_lists.clear();
    for (const std::string& id : m_ids) {
        if (std::any_of(m_lists.begin(), m_lists.end(), [&id](const CValueList& l) { return l.id == id; }))
            continue; // two rows naming one list share its first copy
        CValueList list;
        // One list that fails to load fails the whole row load.
        if (!LoadValueList(id, list))
            return false;
        m_lists.push_back(std::move(list));
    }
    return true;
}

// The reference survives the adding of other records, since map nodes do not move; erasing this
// record or clearing m_blocks ends it.
const CEvalBlock& CParamRowsWinHandler::DisplayBlock()
{
    static const CEvalBlock none;
    CFieldDefEvents* defs = Definitions();
    if (!defs || !defs->Table() || defs->Table()->IsEof())
        return none;
    CDbTable& t = *defs->Table();
    const uint32_t record = t.GetRecNo();
    auto it = m_blocks.find(record);
    if (it == m_blocks.end()) {
        CEvalBlock block;
        if (const std::string text = t.GetTrimmedText(defs->m_disp); !text.empty())
            CompileExpr(text, block);
        // Kept even when the text was empty, so later calls for this record find an entry and do
        // not read the text again.
        it = m_blocks.emplace(record, std::move(block)).first;
    }
    return it->second;
}

const CValueList* CParamRowsWinHandler::ListOfCurrentRow() const
{
    CFieldDefEvents* defs = Definitions();
    if (!defs || !defs->Table())
        return nullptr;
    const std::string id = defs->Table()->GetTrimmedText(defs->m_combo);
    if (id.empty())
        return nullptr;
    // The pointer leads into m_lists and is good only until the next load clears it.
    const auto it = std::find_if(m_lists.begin(), m_lists.end(), [&id](const CValueList& l) { return l.id == id; });
    return it == m_lists.end() ? nullptr : &*it;
}

// A read passes the block no arguments; otherwise it gets two, the new value and the store flag.
// False without a set block, and value is then untouched.
bool CParamRowsWinHandler::RunDisplay(CValue& value, const CValue* newValue, bool store)
{
    const CEvalBlock& block = DisplayBlock();
    if (!block.IsSet())
        return false;
    // The interpreter empties a block whose run failed: a copy runs, the row keeps its block.
    CEvalBlock copy(block.Program());
    CInSetScope inSet;
    if (!newValue)
        return EvalCodeBlock(copy, &value);
    const CValue flag = CValue::FromLogical(store);
    return EvalCodeBlock(copy, &value, 2, newValue, &flag);
}

void CParamRowsWinHandler::GetColumnText(int code, CValue& value)
{
    if (code != kValueCode)
        return;
    value = CValue();
    RunDisplay(value, nullptr, false);
    if (const CValueList* list = ListOfCurrentRow()) {
        const std::string key = value.IsString() ? std::string(value.TextView()) : value.FormatAsText();
        const std::string shown = ValueListText(*list, value);
        // Replaced only when the list gives a different text, so an unchanged value keeps its
        // type.
        if (shown != key)
            value = CValue::FromCString(shown);
        return;
    }
    if (value.Type() == ValueTag::Memo)
        value = CValue::FromCString(Utf8ToCp1251(value.TextView().empty() ? "-" : "<Текст>"));
}

void CParamRowsWinHandler::AccessColumnValue(int code, CValue& value, const CValue* newValue, bool store)
{
    if (code != kValueCode)
        return;
    if (!newValue) {
        RunDisplay(value, nullptr, false);
        return;
    }
    CFieldDefEvents* defs = Definitions();
    CTblWin* caller = m_owner ? TableWindow(m_owner->Caller()) : nullptr;
    // Totals are touched only for a definition marked in m_sum, and not while the caller is
    // already updating them.
    const bool summed = caller && defs && defs->Table() && defs->m_sum >= 0 && defs->Table()->GetLogical(defs->m_sum)
                        && caller->m_hasSummed && !caller->m_updatingTotals;
    // Must come before the store, because the difference added afterwards needs the old state.
    if (summed)
        caller->UpdateTotals(ETotals::Remember, false);
    RunDisplay(value, newValue, store);
    if (summed)
        caller->UpdateTotals(ETotals::AddDifference, true);
}

bool CParamRowsWinHandler::CanEditCell(bool)
{
    CTblWin* window = TableWindow(m_owner);
    CFieldDefEvents* defs = Definitions();
    // The value column has index 1, so a window with one column has nothing to prepare.
    if (!window || !defs || !defs->Table() || window->ColumnCount() <= kValueColumn)
        return true;
    CDbTable& t = *defs->Table();
    // All rows share this column object, so the row's settings are put in just before its cell is
    // edited.
    CTblCol& col = window->m_columns[size_t(kValueColumn)];
    if (t.GetTrimmedText(defs->m_combo).empty()) {
        col.m_listTexts.clear();
        col.m_listCodes.clear();
        col.m_hasList = false;
    } else if (const CValueList* list = ListOfCurrentRow()) {
        col.m_listTexts = list->shown;
        col.m_listCodes = list->stored;
        col.m_hasList = !list->stored.empty();
    }
    // A text that does not compile leaves the block empty.
    if (const std::string search = t.GetTrimmedText(defs->m_bsrch);
        !search.empty() && !CompileExpr(search, col.m_searchBlock))
        col.m_searchBlock.Clear();
    if (const std::string valid = t.GetTrimmedText(defs->m_valid);
        !valid.empty() && !CompileExpr(valid, col.m_validBlock))
        col.m_validBlock.Clear();
    return true;
}

// Undoes CanEditCell, so the next row does not inherit this row's list or blocks.
void CParamRowsWinHandler::OnCellEdited()
{
    CTblWin* window = TableWindow(m_owner);
    if (!window || window->ColumnCount() <= kValueColumn)
        return;
    CTblCol& col = window->m_columns[size_t(kValueColumn)];
    col.m_listTexts.clear();
    col.m_listCodes.clear();
    col.m_hasList = false;
    col.m_searchBlock.Clear();
    col.m_validBlock.Clear();
}
