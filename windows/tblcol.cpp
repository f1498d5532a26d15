/*
 * Turns one column of a table window into a value, a cell text or a store. Setup and
 * SetupFromField decide where the column's data lives: a table field, an element of the window's
 * row array, or code blocks alone. LoadDescription feeds a saved description through Setup, and
 * SaveLayout gives the changed layout back. GetValue and PutValue try the window's handler first,
 * then the data block, then the field or element itself, while CellText has its own path with
 * display code ahead of the stored text. Blocks run with the interpreter switched to the column's
 * table, and m_busy keeps a data block that touches its own column from running itself again.
 */
#include "windows/tblcol.h"

#include <cctype>
#include <cstdlib>

#include "core/dbfield.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/fuzzy.h"
#include "core/msg.h"
#include "host/ui.h"
#include "core/names.h"
#include "core/textform.h"
#include "core/utils.h"
#include "shell/fielddefs.h"
#include "windows/windesc.h"

namespace {

const char kCellError[] = "#\xCE\xD8\xC8\xC1\xCA\xC0"; // "#ОШИБКА"
const char kMemoShown[] = "<\xD2\xE5\xEA\xF1\xF2>";    // "<Текст>"

// The interpreter's current table is the column's table while one of its blocks runs.
class CColumnTableScope {
public:
    // A null table switches nothing, yet the destructor still restores the previous number, so a
    // switch made by the block itself is undone too.
    explicit CColumnTableScope(const CDbTable* table) : m_previous(GetCurrentTable())
    {
        if (table)
            SetCurrentTable(table->TableNumber());
    }
    ~CColumnTableScope() { SetCurrentTable(m_previous); }
    CColumnTableScope(const CColumnTableScope&) = delete;
    CColumnTableScope& operator=(const CColumnTableScope&) = delete;

private:
    int m_previous;
};

// Busy for the time of a data block or handler code, so that reading the column from inside it
// reaches the field itself.
class CBusyFlag {
public:
    // The destructor clears the flag instead of restoring an earlier state, so an object may be
    // made only where the flag has just been tested as false; a nested one would end the outer
    // busy time early.
    explicit CBusyFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~CBusyFlag() { m_flag = false; }
    CBusyFlag(const CBusyFlag&) = delete;
    CBusyFlag& operator=(const CBusyFlag&) = delete;

private:
    bool& m_flag;
};

void TrimRight(std::string& text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
}

int AlignByType(char type) { return type == 'N' ? kColAlignRight : (type == 'L' ? kColAlignCentre : kColAlignLeft); }

// Clearing first means an empty text leaves the block unset, not holding the code of an earlier
// setup.
void CompileBlock(const std::string& text, CEvalBlock& block)
{
    block.Clear();
    if (!text.empty())
        CompileExpr(text, block);
}

// A block that must survive a failed run (validation, after-change, hide): the interpreter empties
// the block it ran, so it runs a copy.
bool RunKept(const CEvalBlock& block, CValue* result, int count, const CValue* a1, const CValue* a2 = nullptr)
{
    CEvalBlock copy(block.Program());
    return EvalCodeBlock(copy, result, count, a1, a2);
}

// Drops what each instruction remembers about the field it reads, so the next run looks it up
// afresh. A block that is unset has no program to walk.
void ResetCaches(const CEvalBlock& block)
{
    if (!block.Program())
        return;
    for (const CEvalInstr& instr : block.Program()->code)
        instr.cache = CFieldCache();
}

} // namespace

// One string for the whole program, empty until first written; callers get a reference and so
// share and change the same text.
std::string& LastFilterExpression()
{
    static std::string text;
    return text;
}

// A description may be set up over an earlier one, so the kind and the resolved field index are
// reset before the expression is read. The table is not reset: with a plain name, one already set
// stays, and only a null one is replaced by the window's main table at the end.
void CTblCol::Setup(CTblColOwner* window, const std::string& title, const std::string& fieldExpression, char type,
                    int dataWidth, int decimals, const CTblColBlocks& blocks, int alignCode)
{
    m_title = title;
    m_fieldExpression = fieldExpression;
    m_type = type;
    m_dataWidth = static_cast<int16_t>(dataWidth);
    // Clamped because the member holds eight bits; 300 would otherwise wrap to 44.
    m_decimals = static_cast<uint8_t>(std::clamp(decimals, 0, 255));
    m_kind = ETblColKind::None;
    m_indexResolved = false;
    m_fieldIndex = -1;
    if (type == 'X') {
        m_kind = ETblColKind::Empty;
        m_fixed = m_alwaysFixed = true;
        if (m_dataWidth == 0)
            m_dataWidth = 2;
    }
    // A leading digit makes the expression a one-based place in the row array: "3" gives index 2.
    // "0" gives -1, which the readers and the store refuse by testing for a negative index. This
    // case also overrides the Empty kind just set for type 'X'.
    if (!fieldExpression.empty() && std::isdigit(static_cast<unsigned char>(fieldExpression[0]))) {
        m_kind = ETblColKind::Element;
        m_fieldIndex = static_cast<int16_t>(std::atoi(fieldExpression.c_str()) - 1);
    }
    if (!fieldExpression.empty() && m_kind == ETblColKind::None) {
        m_kind = ETblColKind::Field;
        const size_t arrow = fieldExpression.find("->");
        m_plainName = arrow == std::string::npos;
        // With "AB->CODE" the table is the one that answers to alias AB. If none does, m_table
        // stays null and the window's main table is taken at the end of the set-up.
        if (!m_plainName) {
            const std::string alias = fieldExpression.substr(0, arrow);
            m_table = nullptr;
            for (const auto& t : GetTables())
                if (t && t->IsAlias(alias)) {
                    m_table = t.get();
                    break;
                }
        }
    }
    if (fieldExpression.empty() && m_kind == ETblColKind::None)
        m_kind = ETblColKind::Computed;
    CompileBlock(blocks.display, m_displayBlock);
    CompileBlock(blocks.data, m_dataBlock);
    CompileBlock(blocks.hide, m_hideBlock);
    CompileBlock(blocks.validation, m_validBlock);
    CompileBlock(blocks.afterChange, m_postBlock);
    // A negative code asks for the type's own alignment. Codes 0, 1 and 2 mean left, right and
    // centre, which is not the order of the values in memory; any other code leaves m_align
    // unchanged.
    if (alignCode < 0)
        m_align = AlignByType(type);
    else if (alignCode == 0)
        m_align = kColAlignLeft;
    else if (alignCode == 1)
        m_align = kColAlignRight;
    else if (alignCode == 2)
        m_align = kColAlignCentre;
    m_footer.clear();
    m_summed = false;
    m_setOnly = type == 'L';
    m_busy = false;
    m_window = window;
    if (!m_table && window)
        m_table = window->ColumnMainTable();
}

// Takes type, width and decimals from the field itself. No block is compiled or cleared here, and
// the table is always the window's main one, so the name needs no alias.
void CTblCol::SetupFromField(CTblColOwner* window, const CDbField& field)
{
    m_kind = ETblColKind::Field;
    m_fieldExpression = field.name;
    m_title = field.name;
    m_type = field.type;
    m_dataWidth = field.width;
    m_decimals = field.decimals;
    m_align = AlignByType(field.type);
    m_footer.clear();
    m_summed = false;
    m_setOnly = field.type == 'L';
    m_window = window;
    m_table = window ? window->ColumnMainTable() : nullptr;
    m_included = true;
    m_plainName = true;
    m_indexResolved = false;
    m_fieldIndex = -1;
}

bool CTblCol::LoadDescription(CTblColOwner* window, const CColumnDesc& d, int number)
{
    m_descRecord = static_cast<int32_t>(d.record);
    m_columnNumber = static_cast<uint8_t>(std::clamp(number, 0, 255));
    m_listTexts = d.listTexts;
    m_listCodes = d.listCodes;
    m_hasList = !m_listCodes.empty();
    CTblColBlocks blocks;
    blocks.display = d.disp;
    blocks.data = d.set;
    blocks.hide = d.hid;
    blocks.validation = d.valid;
    blocks.afterChange = d.post;
    // Setup has to come before the flags below, since it gives 'X' columns their fixed state and
    // 'L' columns their set-only state, and those two types then skip the matching assignments.
    Setup(window, d.head, d.name, d.type, d.len, d.dec, blocks, d.format);
    if (d.type != 'X') {
        m_fixed = d.fix;
        m_alwaysFixed = d.left;
    }
    if (d.type != 'L') {
        m_setOnly = d.setOnly;
        m_wordWrap = d.multi;
    }
    m_editable = !d.noEdit;
    // Widths are in tenths of a millimetre until ConvertToPixels runs; clearing m_widthConverted
    // lets that happen for a column loaded again.
    m_displayWidth = static_cast<int16_t>(d.width);
    m_storedWidth = m_displayWidth;
    m_widthConverted = false;
    m_footer = d.foot;
    m_tYes = d.yes;
    m_included = d.inc;
    if (d.type == 'N') {
        // Picture 1 groups digits only while the Is_Ye variable is true, picture 2 whenever the
        // window allows grouping; see Grouping.
        if (d.pic == "$")
            m_picture = 1;
        else if (d.pic == "$$")
            m_picture = 2;
        m_separator = d.sep.empty() ? '.' : d.sep[0];
        // Without decimals there are no zeros to trim, so the option is ignored for such a number.
        if (d.hasTrim && m_decimals > 0)
            m_trimZeros = d.trim;
    } else if (d.type == 'U' && d.hasTrim) {
        m_trimZeros = d.trim;
    }
    m_searchBlock.Clear();
    if (!d.search.empty())
        CompileExpr(d.search, m_searchBlock);
    // Handler codes replace the present ones only when the description carries them; zero means
    // the handler is not asked.
    if (d.hasNDisp)
        m_handlerDisplay = static_cast<uint8_t>(d.nDisp);
    if (d.hasNSet)
        m_handlerAccess = static_cast<uint8_t>(d.nSet);
    if (d.hasBorder)
        m_border = static_cast<int16_t>(d.border);
    m_storedFooter = m_footer;
    // In a numeric column a footer of "X" is a mark that asks for a sum, not a text to show, so
    // both footer copies are emptied once it has been read.
    if (m_footer == "X" && m_type == 'N') {
        m_summed = true;
        m_footer.clear();
        m_storedFooter.clear();
    }
    return true;
}

// Returns false and leaves the layout untouched when the column has no description record to write
// to or nothing was changed in it.
bool CTblCol::SaveLayout(CColumnLayout& layout) const
{
    if (m_descRecord == 0 || !m_changed)
        return false;
    layout.record = static_cast<uint32_t>(m_descRecord);
    layout.type = m_type;
    // After conversion three widths are handed over: the tenths as loaded, the pixels they became
    // and the pixels now. Comparing the last two tells a resized column from one left alone.
    layout.width = m_widthConverted ? TenthsToStoreX(m_storedWidth, m_convertedWidth, m_displayWidth) : m_displayWidth;
    layout.fix = m_fixed;
    layout.left = m_alwaysFixed;
    layout.multi = m_wordWrap;
    layout.inc = m_included;
    layout.head = m_title;
    layout.alignment = m_align;
    layout.len = m_dataWidth;
    layout.dec = m_decimals;
    layout.summed = m_summed;
    layout.storedFoot = m_storedFooter;
    layout.sep = std::string(1, m_separator);
    layout.trim = m_trimZeros;
    return true;
}

void CTblCol::ConvertToPixels()
{
    // A second run would take pixels for tenths of a millimetre and scale them again.
    if (m_widthConverted)
        return;
    m_storedWidth = m_displayWidth;
    m_displayWidth = static_cast<int16_t>(TenthsMmToPixelsX(m_displayWidth));
    m_convertedWidth = m_displayWidth;
    m_widthConverted = true;
}

// A column with no table does not count as closed, so element and computed columns can still be
// read.
bool CTblCol::TableClosed() const { return m_table && !m_table->IsTableOpen(); }

// The index is looked up once and kept, even when the answer is negative. While the table is
// closed nothing is kept, so -1 is returned and a later call tries again. Other kinds return the
// index set by Setup.
int CTblCol::ResolveFieldIndex()
{
    if (m_kind != ETblColKind::Field)
        return m_fieldIndex;
    if (!m_indexResolved && m_table && m_table->IsTableOpen()) {
        m_fieldIndex = static_cast<int16_t>(m_table->GetFieldIndex(m_fieldExpression));
        m_indexResolved = true;
    }
    return m_indexResolved ? m_fieldIndex : -1;
}

// Applies to column number 1 alone, in a window with per-row formats whose table has
// field-definition events. On false the outputs are untouched, which lets FormatDisplayValue
// preset its defaults.
bool CTblCol::RowFormat(int* width, int* decimals, char* type) const
{
    if (!m_window || m_columnNumber != 1 || !m_table || !m_window->ShowsPerRowFormats())
        return false;
    const auto* defs = dynamic_cast<const CFieldDefEvents*>(m_table->Events());
    if (!defs)
        return false;
    defs->FieldFormat(type, width, decimals);
    return true;
}

void CTblCol::GetValue(CValue& value)
{
    value.Clear();
    if (m_kind == ETblColKind::Empty || TableClosed())
        return;
    bool fromField = true;
    bool rowFormat = false;
    // When the data block reads its own column, m_busy is already set and this branch is skipped,
    // so the inner call reaches the field and the recursion ends.
    if (HasDataCode() && !m_busy && m_window) {
        CColumnTableScope scope(m_table);
        m_window->SetCodeBlockColumn(m_columnNumber);
        CBusyFlag busy(m_busy);
        // The empty value and the false flag make this the reading form of the call. A handler
        // that returns false leaves the work to the data block.
        if (m_handlerAccess != 0 && m_window->ColumnHandlerAccess(m_handlerAccess, value, CValue(), false)) {
            fromField = false;
        } else if (m_dataBlock.IsSet()) {
            const CValue window = m_window->ColumnWindowValue();
            // A failing data block is dropped; the field or element is read instead.
            fromField = !EvalCodeBlock(m_dataBlock, &value, 1, &window);
            if (fromField)
                m_dataBlock.Clear();
        }
        // A row with its own format puts that width and scale on the value; rowFormat then stops
        // the rounding below from using the column's decimals.
        if (!fromField && value.IsNumeric()) {
            int width = 0;
            int decimals = 0;
            if (RowFormat(&width, &decimals, nullptr)) {
                value.Deref().SetWidth(width);
                value.Deref().SetDecimals(decimals);
                rowFormat = true;
            }
        }
    }
    if (fromField) {
        // Cleared again because a declining handler or a failed block may have left something in
        // it.
        value.Clear();
        if (m_kind == ETblColKind::Field) {
            const int index = ResolveFieldIndex();
            if (m_table && index >= 0)
                m_table->GetValue(index, value);
        } else if (m_kind == ETblColKind::Element && m_window && m_fieldIndex >= 0) {
            const CValue* row = m_window->ColumnRowArray();
            // A row shorter than the column's place leaves the value empty.
            if (row && row->IsArray() && m_fieldIndex < row->Count())
                value = row->At(m_fieldIndex);
        }
    }
    if (value.IsNumeric()) {
        CValue& v = value.Deref();
        // A numeric column rounds to its own decimals, so with two places 2.678 becomes 2.68.
        // Other types, and rows with their own format, keep the scale carried by the value.
        const int places = m_type == 'N' && !rowFormat ? m_decimals : v.Decimals();
        v.SetDouble(RoundTo(v.ToDouble(), places));
    }
}

// Runs in a fixed order: validation, lock, the window's consent, the store, flush or refresh,
// unlock, then relations. False means that one of the steps up to the flush refused or failed.
bool CTblCol::PutValue(const CValue& value, bool flag, bool validate)
{
    if (TableClosed())
        return false;
    const CValue window = m_window ? m_window->ColumnWindowValue() : CValue();
    // Validation comes before the lock, so a refused value leaves nothing to release.
    if (validate && m_validBlock.IsSet()) {
        CColumnTableScope scope(m_table);
        CValue result;
        // A block that fails to run refuses, as the typed field refuses it.
        if (!RunKept(m_validBlock, &result, 2, &window, &value) || !result.ToLogical())
            return false;
    }
    bool locked = false;
    // A store made from inside the column's own block takes no lock and does not flush; when
    // PutValue runs that block, the outer call does both.
    if (m_table && !m_busy) {
        if (!m_table->Lock(true))
            return false;
        locked = true;
        // The window may refuse the record after it is locked, and the lock must then be given
        // back before leaving.
        if (m_window && !m_window->ColumnRecordLocked(*m_table)) {
            m_table->Unlock(true);
            return false;
        }
    }
    bool ok = true;
    // Stays true when the handler declines and there is no data block, so the value goes straight
    // to the field or element.
    bool direct = true;
    if (HasDataCode() && !m_busy && m_window) {
        CColumnTableScope scope(m_table);
        m_window->SetCodeBlockColumn(m_columnNumber);
        CBusyFlag busy(m_busy);
        CValue scratch;
        if (m_handlerAccess != 0 && m_window->ColumnHandlerAccess(m_handlerAccess, scratch, value, flag)) {
            direct = false;
        } else if (m_dataBlock.IsSet()) {
            // This is the same block GetValue runs with the window alone; here it receives the
            // window, the new value and the flag, so the extra arguments mark a store.
            const CValue logical = CValue::FromLogical(flag);
            direct = false;
            // A failed data block stores nothing and is dropped.
            if (!EvalCodeBlock(m_dataBlock, nullptr, 3, &window, &value, &logical)) {
                m_dataBlock.Clear();
                ok = false;
            }
        }
    }
    if (direct) {
        if (m_kind == ETblColKind::Field) {
            const int index = ResolveFieldIndex();
            ok = m_table && index >= 0 && m_table->PutValueAt(index, value);
        } else if (m_kind == ETblColKind::Element) {
            CValue* row = m_window ? m_window->ColumnRowArray() : nullptr;
            // Without a row array, or with an index outside it, there is no element and the store
            // is reported as failed.
            CValue* element = row && row->IsArray() && m_fieldIndex >= 0 ? row->ElementAt(m_fieldIndex) : nullptr;
            if (element)
                *element = value;
            ok = element != nullptr;
        }
    }
    if (locked) {
        if (!ok && m_table->IsDirty())
            m_table->Refresh(false); // nothing of a refused store is written
        else if (!m_table->Flush())
            ok = false;
        m_table->Unlock(true);
    }
    // The stored field may be one that relations depend on, so related tables are moved to match.
    // The window's main table gets the same when the column belongs to another table.
    if (m_table)
        m_table->FollowRelations();
    if (m_window && m_window->ColumnMainTable() && m_window->ColumnMainTable() != m_table)
        m_window->ColumnMainTable()->FollowRelations();
    return ok;
}

// Takes its own lock, because PutValue has already released its one by the time it returns. If the
// lock or the window's consent is refused, the block does not run.
void CTblCol::AfterChange()
{
    if (!m_postBlock.IsSet() || !m_window)
        return;
    CColumnTableScope scope(m_table);
    bool locked = false;
    if (m_table) {
        if (!m_table->Lock(true))
            return;
        locked = true;
        if (!m_window->ColumnRecordLocked(*m_table)) {
            m_table->Unlock(true);
            return;
        }
    }
    const CValue window = m_window->ColumnWindowValue();
    (void)RunKept(m_postBlock, nullptr, 1, &window); // its result means nothing
    if (locked) {
        (void)m_table->Flush(); // the table layer has shown why a write failed
        m_table->Unlock(true);
    }
}

// Covers all six blocks, so none goes on using a remembered field. The column's own m_fieldIndex
// is separate and is not reset here.
void CTblCol::ResetFieldRefs()
{
    for (const CEvalBlock* b :
         {&m_displayBlock, &m_dataBlock, &m_validBlock, &m_postBlock, &m_hideBlock, &m_searchBlock})
        ResetCaches(*b);
}

void CTblCol::RunHideBlock()
{
    if (!m_hideBlock.IsSet() || !m_window)
        return;
    CColumnTableScope scope(m_table);
    const CValue window = m_window->ColumnWindowValue();
    CValue result;
    // A block that fails to run leaves the column shown or hidden as it was.
    if (RunKept(m_hideBlock, &result, 1, &window))
        m_hidden = result.ToLogical();
}

bool CTblCol::Grouping() const
{
    // The window's option comes first: with it off, neither picture groups digits.
    if (!m_window || !m_window->GroupingOption())
        return false;
    if (m_picture == 2)
        return true;
    return m_picture == 1 && GetVariable(SysVars().Is_Ye).ToLogical();
}

// Codes and texts pair by position and the match is exact: with codes "1", "2" and texts "Yes",
// "No", the text "2" becomes "No". A text without a match stays as it is.
void CTblCol::TextFromList(std::string& text) const
{
    if (!m_hasList)
        return;
    for (size_t i = 0; i < m_listCodes.size() && i < m_listTexts.size(); ++i)
        if (m_listCodes[i] == text) {
            text = m_listTexts[i];
            return;
        }
}

void CTblCol::FormatDisplayValue(const CValue& value, std::string& out)
{
    CValue v(value);
    if (v.IsNumeric()) {
        int width = m_dataWidth;
        int decimals = m_decimals;
        // A row's own format wins. Failing that, a 'U' column keeps the width and decimals of the
        // value itself, and other types use the column's.
        if (!RowFormat(&width, &decimals, nullptr) && m_type == 'U') {
            width = v.Width();
            decimals = v.Decimals();
        }
        v.SetWidth(width);
        v.SetDecimals(decimals);
    }
    v.FormatText(out, Grouping(), /*display=*/true, m_separator);
}

void CTblCol::FinishText(std::string& out, bool numeric) const
{
    if (m_trimZeros && numeric)
        TrimZeros(out);
    else
        TrimRight(out);
}

// With display code the text comes from the handler or the display block and the method ends
// there. Otherwise the stored text of the field or element is taken, looked up in the list and
// then shaped by type; the data block is not run on this path.
void CTblCol::CellText(std::string& out)
{
    out.clear();
    if (HasDisplayCode() && m_window) {
        m_window->SetCodeBlockColumn(m_columnNumber);
        // Tested before any display code runs, since that code may read the closed table.
        if (TableClosed()) {
            out = kCellError;
            return;
        }
        ResolveFieldIndex();
        CValue value;
        bool ok = m_handlerDisplay != 0 && m_window->ColumnHandlerText(m_handlerDisplay, value);
        if (!ok && m_displayBlock.IsSet()) {
            CColumnTableScope scope(m_table);
            const CValue window = m_window->ColumnWindowValue();
            ok = EvalCodeBlock(m_displayBlock, &value, 1, &window);
            // A display block that failed is dropped, and this cell shows the error text.
            if (!ok)
                m_displayBlock.Clear();
        }
        if (!ok) {
            out = kCellError;
            return;
        }
        FormatDisplayValue(value, out);
        // The list is searched after formatting but before trimming, so a code has to equal the
        // text with its trailing zeros still in place.
        TextFromList(out);
        FinishText(out, value.IsNumeric());
        return;
    }
    if (m_kind == ETblColKind::Field) {
        const int index = ResolveFieldIndex();
        if (m_table && m_table->IsTableOpen() && index >= 0)
            m_table->ReadText(index, out, false);
    } else if (m_kind == ETblColKind::Element && m_window && m_fieldIndex >= 0) {
        CValue element;
        const CValue* row = m_window->ColumnRowArray();
        if (row && row->IsArray() && m_fieldIndex < row->Count())
            element = row->At(m_fieldIndex);
        if (element.IsNumeric()) {
            element.Deref().SetWidth(m_dataWidth);
            element.Deref().SetDecimals(m_decimals);
        }
        element.FormatText(out, Grouping(), /*display=*/true, '.');
        // Without a list the element is ready. With one, the text goes on to the lookup and the
        // type cases below, where 'N' reads it back as a number.
        if (!m_hasList) {
            FinishText(out, true);
            return;
        }
    }
    TextFromList(out);
    switch (m_type) {
    case 'C':
    case 'X': break;
    // "19990305" is shown as "05.03.99", the century being dropped.
    case 'D':
        // Only the stored form YYYYMMDD is turned round; anything shorter shows as it is.
        if (out.size() >= 8)
            out = out.substr(6, 2) + "." + out.substr(4, 2) + "." + out.substr(2, 2);
        break;
    // Only a leading 'T' counts as true; an empty text shows as "--".
    case 'L': out = !out.empty() && out[0] == 'T' ? "++" : "--"; break;
    case 'M':
        // Trimmed first so that a memo holding nothing but spaces shows "-" like an empty one.
        TrimRight(out);
        out = out.empty() ? "-" : kMemoShown;
        break;
    case 'N': out = FormatGroupedNumber(ReadNumberText(out), m_dataWidth, m_decimals, Grouping(), m_separator); break;
    // Types not named above show nothing here, among them a 'U' column that has no display code.
    default: out.clear(); break;
    }
    FinishText(out, true);
}

// Formats a value supplied by the caller with the column's width, decimals and separator. The list
// and the per-row format play no part.
void CTblCol::FormatValue(const CValue& value, std::string& out)
{
    CValue v(value);
    if (v.IsNumeric()) {
        v.Deref().SetWidth(m_dataWidth);
        v.Deref().SetDecimals(m_decimals);
    }
    v.FormatText(out, Grouping(), /*display=*/true, m_separator);
    FinishText(out, true);
}

// Searches the codes, not the shown texts, for the column's present value. Text is compared
// untrimmed and other types are formatted with a point; -1 means no list or no match.
int CTblCol::ListIndex()
{
    if (!m_hasList)
        return -1;
    CValue value;
    GetValue(value);
    const std::string text =
        value.Type() == ValueTag::Text ? std::string(value.TextView()) : value.FormatAsText(false, false, '.');
    for (size_t i = 0; i < m_listCodes.size(); ++i)
        if (m_listCodes[i] == text)
            return static_cast<int>(i);
    return -1;
}

// A column that is not shown matches nothing. A name with an alias must equal the whole
// expression, so "AB->CODE" does not find a column set up as plain "CODE", while plain "CODE" does
// find "AB->CODE".
bool CTblCol::MatchesName(const std::string& name) const
{
    if (!IsShown())
        return false;
    if (name.find("->") != std::string::npos)
        return NamesEqual(m_fieldExpression, name);
    const size_t arrow = m_fieldExpression.find("->");
    const std::string_view field = arrow == std::string::npos ? std::string_view(m_fieldExpression)
                                                              : std::string_view(m_fieldExpression).substr(arrow + 2);
    return NamesEqual(field, name);
}

CTblCol& CTblCol::CopyFrom(const CTblCol& o)
{
    // Copying onto itself would lose the description record and the changed mark, which are reset
    // at the end.
    if (this == &o)
        return *this;
    m_table = o.m_table;
    m_window = o.m_window;
    m_listTexts = o.m_listTexts;
    m_listCodes = o.m_listCodes;
    m_hasList = o.m_hasList;
    m_picture = o.m_picture;
    m_separator = o.m_separator;
    m_decimals = o.m_decimals;
    m_trimZeros = o.m_trimZeros;
    m_fixed = o.m_fixed;
    m_alwaysFixed = o.m_alwaysFixed;
    m_footer = o.m_footer;
    m_align = o.m_align;
    m_title = o.m_title;
    m_hidden = o.m_hidden;
    m_columnNumber = o.m_columnNumber;
    m_included = o.m_included;
    m_editable = o.m_editable;
    m_summed = o.m_summed;
    m_dataWidth = o.m_dataWidth;
    m_displayWidth = o.m_displayWidth;
    m_storedWidth = o.m_storedWidth;
    m_convertedWidth = o.m_convertedWidth;
    m_widthConverted = o.m_widthConverted;
    m_storedFooter = o.m_storedFooter;
    m_indexResolved = o.m_indexResolved;
    m_fieldExpression = o.m_fieldExpression;
    m_fieldIndex = o.m_fieldIndex;
    m_kind = o.m_kind;
    m_type = o.m_type;
    m_tYes = o.m_tYes;
    m_wordWrap = o.m_wordWrap;
    m_setOnly = o.m_setOnly;
    m_plainName = o.m_plainName;
    // Independent blocks: emptying one after a failed run leaves the other column's in place.
    m_displayBlock = CEvalBlock(o.m_displayBlock.Program());
    m_dataBlock = CEvalBlock(o.m_dataBlock.Program());
    m_validBlock = CEvalBlock(o.m_validBlock.Program());
    m_postBlock = CEvalBlock(o.m_postBlock.Program());
    m_hideBlock = CEvalBlock(o.m_hideBlock.Program());
    m_searchBlock = CEvalBlock(o.m_searchBlock.Program());
    // The copy starts idle and unchanged with no description record, so SaveLayout writes nothing
    // for it and the record remains the source column's.
    m_busy = false;
    m_changed = false;
    m_descRecord = 0;
    return *this;
}

// Fills a model from the column, runs the dialog, and takes the entries back only when it is
// accepted. On refusal the settings and the three result flags stay as they were.
bool CTblCol::EditParams(const CColumnDialog& run, bool* titleChanged, bool* lookChanged, bool* wrapChanged)
{
    CColumnDlgModel p;
    const bool number = m_type == 'N';
    p.typeLetter = m_type;
    p.title = m_title.substr(0, 100);
    p.width = m_dataWidth;
    p.decimals = m_decimals;
    p.separator = number ? std::string(1, m_separator) : std::string(" ");
    p.name = m_fieldExpression;
    p.number = m_columnNumber;
    // In memory 0 left, 1 centre, 2 right; the radios stand left, right, centre.
    p.alignment = m_align == kColAlignRight ? 1 : (m_align == kColAlignCentre ? 2 : 0);
    p.wordWrap = m_wordWrap;
    p.sumSupport = m_summed;
    p.disable = !m_included;
    p.hideZeros = number && m_decimals > 0 && m_trimZeros;
    const int field = m_kind == ETblColKind::Field ? ResolveFieldIndex() : -1;
    // A real field limits width and decimals to its own size; a number without one gets 19 and 6.
    // Other columns keep the model's own limits.
    if (field >= 0 && m_table) {
        p.maxWidth = m_table->Fields()[static_cast<size_t>(field)].width;
        p.maxDecimals = m_table->Fields()[static_cast<size_t>(field)].decimals;
    } else if (number) {
        p.maxWidth = 19;
        p.maxDecimals = 6;
    }
    p.Initialise();
    // The caller's runner takes precedence over the host's form; with neither, the dialog counts
    // as refused.
    const bool ok = run ? run(p) : (HostUi() && HostUi()->RunForm(p));
    if (!ok)
        return false;

    // Kept before anything is overwritten, since the result flags compare old settings with new
    // ones.
    const bool wasSummed = m_summed;
    const char wasSeparator = m_separator;
    const bool wasTrim = m_trimZeros;
    const bool wasWrap = m_wordWrap;
    const std::string wasTitle = m_title;
    if (m_window)
        m_window->ColumnLayoutChanged();
    // Without this mark SaveLayout would skip the column.
    m_changed = true;
    // The inner std::max keeps the upper bound from falling below the lower, which std::clamp
    // requires; a limit of 0 gives width 1.
    if (p.WidthEditable())
        m_dataWidth = static_cast<int16_t>(std::clamp(p.width, 1, std::max(p.maxWidth, 1)));
    if (p.DecimalsEditable())
        m_decimals = static_cast<uint8_t>(std::clamp(p.decimals, 0, std::max(p.maxDecimals, 0)));
    m_title = p.title.substr(0, 100);
    if (number) {
        // An empty entry reads as the point, as the column row's reader takes an empty CM_SEP.
        const char entered = p.separator.empty() ? ' ' : p.separator[0];
        m_separator = entered == ' ' || entered == 0 ? '.' : entered;
        m_trimZeros = m_decimals > 0 && p.hideZeros;
        // The width must hold a digit and the separator besides the decimals. Width 5 with 4
        // decimals comes down to 3, and width 2 with 1 comes down to 0; width 4 with 2 is left
        // alone.
        if (m_decimals > 0 && m_dataWidth <= m_decimals + 1)
            m_decimals = static_cast<uint8_t>(std::max(m_dataWidth - 2, 0));
    }
    if (p.WrapEnabled())
        m_wordWrap = p.wordWrap;
    if (p.NumberOptions())
        m_summed = p.sumSupport;
    m_included = !p.disable;
    m_align = p.alignment == 1 ? kColAlignRight : (p.alignment == 2 ? kColAlignCentre : kColAlignLeft);
    // A footer made for a summed column does not fit an unsummed one, nor the reverse, so it is
    // emptied when the mode changes.
    if (m_summed != wasSummed)
        m_footer.clear();
    if (titleChanged)
        *titleChanged = m_title != wasTitle;
    if (lookChanged)
        *lookChanged = m_summed != wasSummed || m_separator != wasSeparator || m_trimZeros != wasTrim;
    if (wrapChanged)
        *wrapChanged = m_wordWrap != wasWrap;
    return true;
}

// "12.500" becomes "12.5" and "7.00" becomes "7", the separator going with the last zero. "100"
// has no separator and keeps its zeros.
void CTblCol::TrimZeros(std::string& text) const
{
    if (text.size() < 2)
        return;
    const size_t point = text.find(m_separator);
    if (point == std::string::npos)
        return;
    while (text.size() > point + 1 && text.back() == '0')
        text.pop_back();
    if (text.size() == point + 1)
        text.pop_back();
}

// The border is reported even for a column that is not shown, whose width counts as 0.
int CTblCol::ShownWidth(int* border) const
{
    if (border)
        *border = m_border;
    return IsShown() ? m_displayWidth : 0;
}

int CTblCol::DrawFlags() const
{
    // Left alignment has no flag of its own, so a plain left column without word wrap yields 0.
    int flags = m_align == kColAlignCentre ? kDrawCentre : (m_align == kColAlignRight ? kDrawRight : 0);
    if (m_wordWrap)
        flags |= kDrawWordBreak;
    return flags;
}
