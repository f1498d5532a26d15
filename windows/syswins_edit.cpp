// The handlers of the system windows that edit the program's own tables: the window list (8), a
// table's structure (10), window columns (11), the menu tables (12, 13), one-value input (19) and
// the columns of an open window (20).
#include <algorithm>
#include <string>
#include <vector>

#include "core/dbfileops.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "windows/datawin.h"
#include "windows/syswins.h"
#include "windows/tblwin.h"
#include "windows/wincmd.h"
#include "xbase/codepage.h"

namespace {

constexpr int kWindowsTable = 6;
constexpr int kColumnsTable = 7;
constexpr int kBrowsedTable = 10;
constexpr int kColumnsWindow = 20;

CTblWin* TableWindowOf(CWinHandler& handler) { return dynamic_cast<CTblWin*>(handler.m_owner); }

// Raised by the read branches of AccessColumnValue for cells that take no value of their own: a
// write there is either refused or replaced by the type's fixed width and decimals.
void SetOnlySet() { GetVariable(SysVars().OnlySet) = CValue::FromLogical(true); }

// These types have a width that the user does not choose; both the structure window and the column
// window rely on this test.
bool FixedWidthType(char type) { return type == 'D' || type == 'L' || type == 'M'; }

// Gives the first letter that is not a space, in upper case: " n" gives N. A blank text or a value
// that is no string gives a space. The cast matters, as toupper is undefined for the negative
// chars that code page letters can be.
char TypeLetter(const CValue& value)
{
    const std::string_view text = value.IsString() ? value.TextView() : std::string_view();
    const size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? ' ' : char(std::toupper(static_cast<unsigned char>(text[first])));
}

// The element of the current row that the window's column `code` shows, none when it has none.
CValue* ElementOfColumn(CTblWin& w, int code)
{
    CValue* row = w.ColumnRowArray();
    if (!row || !row->IsArray() || code < 0 || code >= w.ColumnCount())
        return nullptr;
    // In windows whose rows are arrays, the column's m_fieldIndex is the element's place in the
    // row, so the order of columns may differ from that of the elements. A place outside the row
    // gives null.
    const int element = w.m_columns[size_t(code)].m_fieldIndex;
    return element >= 0 && element < row->Count() ? row->ElementAt(element) : nullptr;
}

} // namespace

// ---- window 8 ----

bool CWindowListWinHandler::CanEnter()
{
    CTblWin* w = TableWindowOf(*this);
    if (!w || w->GetRowCount() == 0)
        return false;
    // The record must be the one under the cursor before the cell and W_HEAD are read from it.
    w->PositionOnRow(w->m_row);
    CValue cell;
    if (w->m_col >= 0 && w->m_col < w->ColumnCount() && w->m_columns[size_t(w->m_col)].m_type == 'L')
        w->GetCell(cell);
    // Enter on a logical cell that is true leads to window 11. A false one, or a column of another
    // type, falls through to window 9, for which the two variables below are set.
    if (cell.IsLogical() && cell.ToLogical()) {
        w->m_inWind = 11;
        return true;
    }
    w->m_inWind = 9;
    CDbTable* table = w->MainTable();
    const std::string head = table ? table->GetTrimmedTextByName("W_HEAD") : std::string();
    GetVariable(SysVars().F_HEAD) = CValue::FromString((Utf8ToCp1251("ОКНО ") + head).c_str());
    GetVariable(SysVars().N_FORM) = CValue::FromString("08");
    return true;
}

void CWindowListWinHandler::OnClose()
{
    CMainApp* app = GetApp();
    CDataWin* menu = app ? app->GetWindow(1) : nullptr;
    // Only asks window 1 for a rebuild through a flag, and just when the list was changed.
    if (m_owner && m_owner->m_changed && menu)
        menu->m_rebuildRequested = true;
}

// ---- window 10 ----

namespace {

// Compares field by field in order, so the same fields in another order count as a change.
// Trailing spaces of names and the case of type letters do not: "NAME  " with c equals "NAME" with
// C. A row with fewer than four elements is never equal.
bool SameStructure(const CValue& a, const CValue& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        const CValue& x = a.At(i);
        const CValue& y = b.At(i);
        if (!x.IsArray() || !y.IsArray() || x.Count() < 4 || y.Count() < 4)
            return false;
        auto trimmed = [](const CValue& v) {
            std::string s(v.IsString() ? v.TextView() : std::string_view());
            // For a blank name find_last_not_of gives npos, and adding 1 wraps to 0, so the whole
            // text is erased.
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        };
        if (trimmed(x.At(0)) != trimmed(y.At(0)) || TypeLetter(x.At(1)) != TypeLetter(y.At(1))
            || x.At(2).ToInt() != y.At(2).ToInt() || x.At(3).ToInt() != y.At(3).ToInt())
            return false;
    }
    return true;
}

} // namespace

bool CTableStructWinHandler::CanLoad(bool reopen)
{
    CTblWin* w = TableWindowOf(*this);
    if (!w)
        return false;
    // A reopen keeps the rows as edited; reading the structure again would throw the user's
    // changes away.
    if (reopen)
        return true;
    CDbTable* table = GetTableByNumber(kBrowsedTable);
    if (table && table->IsTableOpen())
        table->GetStructure(w->m_rowValues);
    else
        w->m_rowValues.MakeArray(0);
    return true;
}

// Serves columns 2 to 4, which are the elements 1 to 3 of the row: type, width and decimals. A
// null newValue means a read, anything else a write, and both first fill up a short row.
void CTableStructWinHandler::AccessColumnValue(int code, CValue& value, const CValue* newValue, bool clearing)
{
    CTblWin* w = TableWindowOf(*this);
    CValue* row = w ? w->ColumnRowArray() : nullptr;
    if (!row || !row->IsArray() || code < 2 || code > 4)
        return;
    // A new row starts as a text field of width 10.
    const CValue defaults[4] = {CValue::FromString(""), CValue::FromString("C"), CValue::FromNumber(10, 3, 0),
                                CValue::FromNumber(0, 2, 0)};
    // The count is also the index of the first missing element, so a row that holds just a name
    // gets C, 10 and 0.
    while (row->Count() < 4)
        row->ArrayAppend(defaults[row->Count()]);
    const int element = code - 1;
    if (!newValue) {
        value = row->At(element);
        if (code != 2 && FixedWidthType(TypeLetter(row->At(1))))
            SetOnlySet();
        return;
    }
    // Clearing the type puts C back, so the element keeps a letter to work with.
    row->At(element) = clearing && code == 2 ? CValue::FromString("C") : *newValue;
    const char type = TypeLetter(row->At(1));
    const int fixed = type == 'D' ? 8 : type == 'L' ? 1 : type == 'M' ? 10 : 0;
    // This runs after a write to any of the three columns. Changing N 12,2 to D gives 8,0, and a
    // width typed for a date is put back to 8.
    if (fixed) {
        row->At(2) = CValue::FromNumber(fixed, 3, 0);
        row->At(3) = CValue::FromNumber(0, 2, 0);
    } else {
        row->At(3) = CValue::FromNumber(row->At(3).ToInt(), 2, 0);
    }
}

void CTableStructWinHandler::OnClose()
{
    CTblWin* w = TableWindowOf(*this);
    CDbTable* table = GetTableByNumber(kBrowsedTable);
    if (!w || !table || !table->IsTableOpen() || !w->m_rowValues.IsArray() || w->m_rowValues.Count() == 0)
        return;
    CValue current;
    // The structure is read afresh from the table, so closing without a real change asks nothing
    // and leaves the file alone.
    table->GetStructure(current);
    if (SameStructure(current, w->m_rowValues))
        return;
    if (!AskYesNo(Utf8ToCp1251("Изменить структуру базы?"), 0, true))
        return;
    // The copy keeps only the fields of the same name and type: their loss is asked for once more.
    const std::vector<std::string> lost = FieldsLostByStructure(*table, w->m_rowValues);
    // The second question comes up just when fields would be lost, and refusing it leaves the
    // table untouched, as Restructure has not run yet.
    if (!lost.empty()) {
        std::string names;
        for (const std::string& name : lost)
            names += (names.empty() ? "" : ", ") + name;
        if (!AskYesNo(Utf8ToCp1251("Значения этих полей будут потеряны:\n") + names
                          + Utf8ToCp1251("\nВсё равно изменить структуру?"),
                      0, false))
            return;
    }
    if (!table->Restructure(w->m_rowValues))
        return;
    CDataWin* caller = w->Caller();
    // The browser's columns still describe the former fields, so they are built again before its
    // rows are loaded. Another kind of caller is left alone.
    if (auto* browser = caller ? dynamic_cast<CTableBrowserWinHandler*>(caller->Handler()) : nullptr) {
        browser->BuildColumns();
        caller->LoadRows(nullptr, false, false);
    }
}

// ---- window 11 ----

bool CColDefsWinHandler::CanLoad(bool /*reopen*/)
{
    CTblWin* w = TableWindowOf(*this);
    CDbTable* windows = GetTableByNumber(kWindowsTable);
    CDbTable* columns = GetTableByNumber(kColumnsTable);
    if (!w || !windows || !columns || !columns->IsTableOpen())
        return false;
    // Set before the early return below, so the window has its ordinal field in that case too.
    w->m_ordinalField = columns->GetFieldIndex("T_NPP");
    // Without a current window record there is no id to look for, so the load goes on and no row
    // is added.
    if (!windows->IsTableOpen() || windows->IsDeleted())
        return true;
    const std::string id = windows->GetTextByName("W_ID");
    const int order = columns->SetOrder(1);
    const bool found = columns->Seek(id, false);
    // The seek needs order 1. The former order is put back before the result is tested, so it
    // holds whether the id was found or a record is appended.
    columns->SetOrder(order);
    if (found)
        return true;
    // A window without columns gets its fixed empty first one.
    if (!columns->Append(false, false, nullptr, nullptr))
        return false;
    // The new row carries the id of the window, so the next load finds it and adds no second one.
    columns->PutTextByName("T_ID", id);
    columns->PutTextByName("T_INC", "T");
    columns->PutTextByName("CM_FIX", "T");
    columns->PutTextByName("CM_LEFT", "T");
    columns->PutTextByName("CM_TYPE", "X");
    columns->PutDouble(columns->GetFieldIndex("CM_LEN"), 2);
    columns->PutDouble(columns->GetFieldIndex("CM_WIDTH"), 42);
    // The load succeeds only if the new row could be flushed.
    return columns->Flush();
}

// ---- windows 12 and 13 ----

bool CMenuEditWinHandler::CanLoad(bool reopen)
{
    CTblWin* w = TableWindowOf(*this);
    if (!w)
        return false;
    if (!reopen && w->MainTable()) {
        const int ordinal = w->MainTable()->GetFieldIndex("M_NPP");
        // A negative index means that the table has no M_NPP; the window then keeps the ordinal
        // field it had.
        if (ordinal >= 0)
            w->m_ordinalField = ordinal;
    }
    return true;
}

void CMenuEditWinHandler::OnClose()
{
    CMainApp* app = GetApp();
    // The rebuild is done at once, not left as a request, and is skipped when nothing was changed.
    if (app && m_owner && m_owner->m_changed)
        app->RebuildMenus();
}

// ---- window 19 ----

bool CInputWinHandler::CanLoad(bool /*reopen*/)
{
    CTblWin* w = TableWindowOf(*this);
    if (!w)
        return false;
    // The callback and the password flag on the window object are PromptValue's; left alone.
    if (!w->m_rowValues.IsArray()) {
        // Without prepared rows the window gets one row with a single empty element, so there is a
        // cell to edit.
        CValue row;
        row.MakeArray(1);
        w->m_rowValues.MakeArray(0);
        w->m_rowValues.ArrayAppend(row);
    }
    const int head = w->m_headShown ? w->m_headHeight : 0;
    const int foot = w->m_footShown ? w->m_footHeight : 0;
    // The single row fills the height between head and foot: 60 with a head of 20 gives 40. The
    // result is held at 10 or more, so 25 with the same head gives 10, not 5.
    w->m_rowHeight = std::max(w->m_rect.bottom - w->m_rect.top - head - foot, 10);
    m_editStarted = false;
    return true;
}

void CInputWinHandler::OnShown()
{
    if (m_editStarted || !m_owner || !m_owner->Frame())
        return;
    // Set before the command is posted, so a second call for the same opening posts nothing.
    // CanLoad clears it for the next one.
    m_editStarted = true;
    m_owner->Frame()->PostCommand(CommandId(kWcEdit));
}

// ---- window 20 ----

namespace {

// A value that is neither left nor right gives C, matching the write side, where letters other
// than L and R mean centre.
char AlignLetter(int align) { return align == kColAlignLeft ? 'L' : align == kColAlignRight ? 'R' : 'C'; }

} // namespace

bool COpenColumnsWinHandler::PrepareLoad()
{
    CTblWin* w = TableWindowOf(*this);
    CMainApp* app = GetApp();
    if (!w || !app)
        return false;
    // Outside a pick the number comes as the parameter (the column command), in a pick as the key.
    const CValue& number = !w->m_parameter.IsNil() ? w->m_parameter : w->m_key;
    m_target = dynamic_cast<CTblWin*>(app->GetWindow(number.ToInt()));
    // The window cannot show its own columns: its rows would describe the very columns they are
    // shown in.
    if (!m_target || m_target == w)
        return false;
    m_targetChanged = false;
    w->m_rowValues.MakeArray(0);
    for (int i = 0; i < m_target->ColumnCount(); ++i) {
        const CTblCol& c = m_target->m_columns[size_t(i)];
        // Hidden columns get no row, so a row's position is not the column's index. The index goes
        // into element 0 for AccessColumnValue: with column 1 of four hidden, the rows carry 0, 2
        // and 3.
        if (c.m_hidden)
            continue;
        CValue row;
        row.MakeArray(10);
        row.At(0) = CValue::FromNumber(i, 3, 0);
        row.At(1) = CValue::FromString(c.m_fieldExpression.c_str());
        row.At(2) = CValue::FromString(c.m_title.c_str());
        row.At(3) = CValue::FromString(std::string(1, c.m_type ? c.m_type : ' ').c_str());
        row.At(4) = CValue::FromNumber(c.m_dataWidth, 3, 0);
        row.At(5) = CValue::FromNumber(c.m_decimals, 2, 0);
        row.At(6) = CValue::FromNumber(c.m_displayWidth, 5, 0);
        row.At(7) = CValue::FromLogical(c.m_included);
        row.At(8) = CValue::FromLogical(c.m_summed);
        row.At(9) = CValue::FromString(std::string(1, AlignLetter(c.m_align)).c_str());
        w->m_rowValues.ArrayAppend(row);
    }
    w->m_readOnly = w->m_pick;
    return true;
}

// Writes go straight into the target's column and into the row that shows it, so the two stay
// alike. The row leads to the column through element 0, checked against the target's present
// count. A refused write returns before the end and marks nothing as changed.
void COpenColumnsWinHandler::AccessColumnValue(int code, CValue& value, const CValue* newValue, bool clearing)
{
    CTblWin* w = TableWindowOf(*this);
    CValue* row = w ? w->ColumnRowArray() : nullptr;
    CValue* cell = w ? ElementOfColumn(*w, code) : nullptr;
    if (!row || !cell || !m_target || code < 1)
        return;
    const int index = row->At(0).ToInt();
    if (index < 0 || index >= m_target->ColumnCount())
        return;
    CTblCol& c = m_target->m_columns[size_t(index)];
    const char type = c.m_type;
    if (!newValue) {
        value = *cell;
        if ((code == 5 && FixedWidthType(type)) || (code == 6 && type != 'N'))
            SetOnlySet();
        return;
    }
    // Starts as the typed value; the cases that limit or convert it replace it, so the row shows
    // what the column really took.
    CValue stored = *newValue;
    switch (code) {
    case 2: c.m_title = std::string(newValue->IsString() ? newValue->TextView() : std::string_view()); break;
    case 5: {
        if (FixedWidthType(type))
            return;
        int width = newValue->ToInt();
        if (type == 'N') {
            const int fieldWidth = c.m_kind == ETblColKind::Field && c.m_table && c.m_fieldIndex >= 0
                                       ? c.m_table->Fields()[size_t(c.m_fieldIndex)].width
                                       : 19;
            // A number needs room for its decimals, the point and one digit. With 2 decimals in a
            // field of width 8, a typed 3 becomes 4 and a typed 12 becomes 8. The inner max keeps
            // the upper bound from falling below the lower one, for which clamp is undefined.
            width = std::clamp(width, c.m_decimals + 2, std::max(fieldWidth, c.m_decimals + 2));
        } else if (c.m_kind == ETblColKind::Field && c.m_table && c.m_fieldIndex >= 0) {
            // A text may be shown narrower than its field but not wider; without a field behind it
            // the limit is 255.
            width = std::clamp(width, 1, int(c.m_table->Fields()[size_t(c.m_fieldIndex)].width));
        } else {
            width = std::clamp(width, 1, 255);
        }
        c.m_dataWidth = static_cast<int16_t>(width);
        stored = CValue::FromNumber(width, 3, 0);
        break;
    }
    case 6: {
        if (type != 'N')
            return;
        // The reverse of the width rule: a width of 8 allows 6 decimals, and a width below 2
        // allows none.
        const int most = c.m_dataWidth < 2 ? 0 : c.m_dataWidth - 2;
        const int decimals = std::clamp(newValue->ToInt(), 0, most);
        c.m_decimals = static_cast<uint8_t>(decimals);
        stored = CValue::FromNumber(decimals, 2, 0);
        break;
    }
    case 7: {
        // Limited to what the int16_t member can hold, so the cast cannot turn a large number
        // negative.
        const int width = std::clamp(newValue->ToInt(), 0, 32767);
        c.m_displayWidth = static_cast<int16_t>(width);
        stored = CValue::FromNumber(width, 5, 0);
        break;
    }
    case 8: c.m_included = newValue->ToLogical(); break;
    case 9:
        if (type != 'N')
            return;
        // The write flips the flag whatever value came with it, and the row gets the result.
        // Switching off also clears the footer, so no old total stays under the column.
        c.m_summed = !c.m_summed;
        if (!c.m_summed)
            c.m_footer.clear();
        stored = CValue::FromLogical(c.m_summed);
        break;
    case 10: {
        const char letter = clearing ? 'C' : TypeLetter(*newValue);
        c.m_align = letter == 'L' ? kColAlignLeft : letter == 'R' ? kColAlignRight : kColAlignCentre;
        stored = CValue::FromString(std::string(1, AlignLetter(c.m_align)).c_str());
        break;
    }
    // The other columns change nothing in the target beyond its changed mark; their value goes
    // into the row alone.
    default: break;
    }
    *cell = stored;
    c.m_changed = true;
    // EditColumns reads this after the window closes to decide whether the target must be loaded
    // again.
    m_targetChanged = true;
}

// ---- the column command of a table window ----

bool CTblWin::EditColumns()
{
    CMainApp* app = GetApp();
    CDataWin* columns = app ? app->GetWindow(kColumnsWindow) : nullptr;
    // Window 20 is refused as its own target here already, before it is opened; PrepareLoad makes
    // the same test again.
    if (m_number == kColumnsWindow || !columns)
        return false;
    // The number travels as the window's parameter, from which PrepareLoad finds the target.
    const CValue number = CValue::FromInt(m_number);
    if (!CDataWin::OpenAndShow(columns, this, /*modal=*/true, false, &number, false))
        return false;
    auto* handler = dynamic_cast<COpenColumnsWinHandler*>(columns->Handler());
    // False also when the window was closed without an accepted change: the rows are then not
    // loaded again and m_layoutChanged stays as it was.
    if (!handler || !handler->m_targetChanged)
        return false;
    m_layoutChanged = true;
    LoadRows(nullptr, false, false);
    return true;
}
