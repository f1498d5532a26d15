// The table window's editing: the in-place editors, the commit of a cell, rows added, deleted,
// recalled, copied and pasted.
#include <algorithm>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/textform.h"
#include "core/utils.h"
#include "host/ui.h"
#include "res/strings.h"
#include "shell/fielddefs.h"
#include "shell/frames.h"
#include "shell/mainapp.h"
#include "shell/winservices.h"
#include "windows/tblwin.h"
#include "windows/wincmd.h"
#include "xbase/codepage.h"

namespace {

// Takes a cell from opening its editor to storing the typed text, and keeps the row list in step
// with the data. EditCell either opens an editor in the view or stores at once; an accepted text
// goes through AcceptEditorText and PutCellText to PutCell, which updates the totals and then
// moves the row in the order or drops it. Appending, deleting and recalling first position the
// main table on the row, because the steps after that read the current record. Code that changes
// m_rows must also keep the totals, the element indexes of array rows and the text cache in line,
// and DropCurrentRow and ResortCurrentRow do this for the other methods.
constexpr int kInputWindowNumber = 19; // the value-input window
constexpr int kStrWrongDate = 779;
constexpr int kStrRemoveFilter = 783;

// "Запись удалена другим пользователем; значение не записано."
std::string DeletedByOtherText() { return Utf8ToCp1251("Запись удалена другим пользователем; значение не записано."); }

// Numbers and dates get an editor of their own kind, and the remaining types are typed as plain
// text.
char EditorKind(char type) { return type == 'N' || type == 'D' ? type : 'C'; }

bool HasDigit(std::string_view text) { return text.find_first_of("0123456789") != std::string_view::npos; }

} // namespace

// ---- editing in place ----

bool CTblWin::IsCellEditable()
{
    return m_col >= 0 && m_col < ColumnCount() && m_columns[static_cast<size_t>(m_col)].m_editable;
}

// Ends in one of three ways: the text window for type M, an editor left open in the view, or a
// store made at once. In the second case the method returns with m_editing set, and the value
// arrives later through the view's callbacks.
void CTblWin::EditCell(bool clearing)
{
    // In move mode the edit command finishes the move instead of opening an editor; clearing still
    // goes on to the cell.
    if (m_mode == kModeMove && !clearing) {
        FinishMove();
        return;
    }
    if (m_rows.empty() || m_col < 0 || m_col >= ColumnCount())
        return;
    GoToRow(m_row);
    if (m_handler && !m_handler->CanEditCell(clearing))
        return;
    CTblCol& col = m_columns[static_cast<size_t>(m_col)];
    // An M cell may be opened in a read-only window because the text window is told m_readOnly;
    // clearing it needs the same rights as another edit.
    const bool memoRead = col.m_type == 'M' && !clearing;
    if (!memoRead && (m_readOnly || !col.m_editable)) {
        MessageBoxText({}, 0);
        return;
    }
    char letter = col.m_type;
    // With per-row formats the type of column 1 differs from record to record, so the letter is
    // asked for the current record and replaces the column's own type.
    if (m_perRowFormats && m_col == 1 && col.m_table)
        if (const auto* defs = dynamic_cast<const CFieldDefEvents*>(col.m_table->Events()))
            defs->FieldFormat(&letter, nullptr, nullptr);
    if (letter == 'M') {
        if (clearing) {
            if (AskYesNo(Utf8ToCp1251("Удалить текст?"), 0, /*yesDefault=*/true)) {
                col.PutValue(CValue::FromString(""), true, true);
                m_cache.InvalidateRow(m_row); // the memo's "<Текст>" goes with it
            }
        } else if (CWindowServices* services = WindowServices()) {
            services->EditText(this, col.m_title.c_str(), m_readOnly);
        }
        return;
    }
    CValue& onlySet = GetVariable(SysVars().OnlySet);
    // The variable is cleared before GetValue and read after it, so only a value set during that
    // read makes this cell store at once.
    onlySet = CValue::FromLogical(false);
    CValue value;
    col.GetValue(value);
    bool atOnce = clearing || col.m_setOnly || letter == 'L' || onlySet.ToLogical();
    if (!atOnce) {
        CHostTableView* view = View();
        if (!view)
            return;
        // Set before the view is called, so that an EndEdit arriving while the editor opens is not
        // ignored; it is taken back below when no editor opened.
        m_editing = true;
        bool opened;
        if (col.m_hasList) {
            opened = view->OpenListEditor(m_row, m_col, col.m_listTexts, col.ListIndex());
        } else {
            CHostEditorRequest request;
            request.row = m_row;
            request.column = m_col;
            request.kind = EditorKind(letter);
            request.width = col.m_dataWidth;
            request.decimals = col.m_decimals;
            // A refused text that AcceptEditorText left here is shown as it was typed, in place of
            // the stored value.
            if (!m_editorText.empty()) {
                request.text = m_editorText;
            } else if (value.IsNumeric()) {
                CValue shown(value);
                // Width 0 with the column's decimals, and the leading blanks cut, so the number
                // starts at the editor's left edge.
                shown.Deref().SetWidth(0);
                shown.Deref().SetDecimals(col.m_decimals);
                shown.FormatText(request.text, false, false, '.');
                request.text.erase(0, request.text.find_first_not_of(' '));
            } else {
                value.FormatText(request.text, false, false, '.');
                // Trailing blanks go, and a text of blanks only becomes empty, since npos + 1 is
                // 0. A date keeps its blanks.
                if (!value.IsDate())
                    request.text.erase(request.text.find_last_not_of(' ') + 1);
            }
            request.storedYear = value.IsDate() ? value.Year() : 0;
            request.multiLine = col.m_wordWrap;
            request.password = m_input.password;
            request.lookUp = col.m_searchBlock.IsSet();
            opened = view->OpenTypedEditor(request);
        }
        // Cleared once used, so the next cell's editor does not open with this cell's refused
        // text.
        m_editorText.clear();
        if (!opened) {
            m_editing = false;
            return;
        }
        // EndEdit gives this mode back, so it is saved only once an editor is really open.
        m_savedMode = m_mode;
        m_mode = kModeEdit;
        if (CHostUi* ui = HostUi()) {
            std::string status;
            StatusText(status);
            ui->SetStatusText(status);
        }
        return;
    }
    // A cleared cell stores a blank and a logical one its opposite. Another value goes to PutCell
    // unchanged, so the checks and follow-up steps of a store still run for it.
    if (clearing)
        value.MakeBlank();
    else if (value.IsLogical())
        value.Not();
    PutCell(m_col, value, clearing, /*validate=*/true);
    if (m_handler)
        m_handler->OnCellEdited();
}

void CTblWin::EndEdit()
{
    // Harmless when no edit is open. The second flag stops recursion: closing the editors can
    // report back to the window and so call this method again.
    if (!m_editing || m_nestedEnd)
        return;
    CFlagScope nested(m_nestedEnd);
    // When the view is already closing its editors it is not asked a second time; the rest of the
    // clean-up still runs.
    if (CHostTableView* view = View(); view && !view->IsClosingEditors())
        view->CloseEditors();
    m_mode = m_savedMode;
    m_editing = false;
    if (m_handler)
        m_handler->OnCellEdited();
    if (CHostUi* ui = HostUi()) {
        std::string status;
        StatusText(status);
        ui->SetStatusText(status);
    }
    // The value-input window is done with its one edit, unless a refused value comes back in it.
    if (m_number == kInputWindowNumber && m_frame && !m_reopeningEditor)
        m_frame->PostCommand(CommandId(kWcClose));
}

// Returns true when the value was stored. After a refusal the edit is ended first, and a typed
// text is then put into a new editor; a refused list choice just closes the list.
bool CTblWin::AcceptEditorText(const std::string& text, bool fromList)
{
    const int column = m_col;
    const int row = m_row;
    // A list choice was never validated by an input field; a typed text was.
    if (PutCellText(column, text, false, /*validate=*/fromList)) {
        EndEdit();
        return true;
    }
    // Decided before EndEdit, which reads the flag to keep window 19 open. The typed text is
    // offered again only with a view, a row left in the list and the cursor on the same index as
    // before the store.
    m_reopeningEditor = !fromList && View() && m_row == row && !m_rows.empty();
    EndEdit();
    if (m_reopeningEditor) {
        // The typed value comes back in the editor on its cell.
        m_editorText = text;
        EditCell(false);
        m_editorText.clear();
        m_reopeningEditor = false;
    }
    return false;
}

void CTblWin::OnEditorAccepted(const std::string& text) { AcceptEditorText(text, false); }

// The index picks the code from m_listCodes, not the text the list shows. An index outside the
// codes ends the edit without a store.
void CTblWin::OnListAccepted(int index)
{
    if (m_col < 0 || m_col >= ColumnCount())
        return;
    const CTblCol& col = m_columns[static_cast<size_t>(m_col)];
    if (index < 0 || index >= static_cast<int>(col.m_listCodes.size())) {
        EndEdit();
        return;
    }
    AcceptEditorText(col.m_listCodes[static_cast<size_t>(index)], true);
}

void CTblWin::OnEditorCancelled() { EndEdit(); }

// ---- the commit ----

bool CTblWin::PutCellText(int column, const std::string& text, bool flag, bool validate)
{
    if (column < 0 || column >= ColumnCount() || m_rows.empty())
        return false;
    CTblCol& col = m_columns[static_cast<size_t>(column)];
    char letter = col.m_type;
    if (m_perRowFormats && column == 1 && col.m_table)
        if (const auto* defs = dynamic_cast<const CFieldDefEvents*>(col.m_table->Events()))
            defs->FieldFormat(&letter, nullptr, nullptr);
    const bool blank = text.find_first_not_of(' ') == std::string::npos;
    CValue value;
    if (letter == 'D') {
        // The stored date is read from the current record, so the table must stand on this row.
        // Its year goes to the parser along with the text.
        PositionOnRow(m_row);
        CValue stored;
        col.GetValue(stored);
        const std::string chars =
            ParseDateText(text, true, DateWindowYear(), stored.IsDate() && !stored.IsEmpty() ? stored.Year() : 0);
        // A text that is not blank but parses to blanks is no date and is refused. A blank text
        // passes, so a date can be emptied by typing.
        if (!blank && chars.find_first_not_of(' ') == std::string::npos) {
            MessageBoxText({}, kStrWrongDate);
            return false;
        }
        value = CValue::FromDateKey(chars);
    } else if (letter == 'N') {
        // Text such as "abc" or "-" has no digit and is refused; a blank text is let through to
        // the conversion.
        if (!blank && !HasDigit(text)) {
            MessageBoxText(Utf8ToCp1251("Неверное число!"));
            return false;
        }
        value = CValue::FromText(text, 'N');
    } else {
        value = CValue::FromText(text, letter == 'L' || letter == 'M' ? letter : 'C');
    }
    return PutCell(column, value, flag, validate);
}

// False makes the store fail. PutCell then finds m_deletedByOther set, takes the row off the list
// and tells the user.
bool CTblWin::ColumnRecordLocked(CDbTable& table)
{
    // The first lock of an outermost store reads the record again, so that another user's commit
    // is the base of the write; a nested store, and a buffer with unwritten changes, keep it.
    if (m_commitDepth <= 1 && !table.IsDirty()) {
        const uint32_t record = table.GetRecNo();
        table.Refresh(false);
        // Only a row of the main table can be lost this way, and only while deleted rows are
        // hidden. A record number that differs after the refresh counts as deleted too.
        if (&table == m_mainTable && m_rowsFromTable && !m_deletedShown
            && (table.IsDeleted() || table.GetRecNo() != record)) {
            m_deletedByOther = true;
            return false;
        }
    }
    return true;
}

// Stores one value in the current row. A store started from inside another one, for example by a
// column's block, finds m_inCommit set and leaves totals, re-sorting and dropping to the outermost
// call, so these run once for the final values.
bool CTblWin::PutCell(int column, const CValue& value, bool flag, bool validate)
{
    if (column < 0 || column >= ColumnCount() || m_rows.empty())
        return false;
    PositionOnRow(m_row);
    const bool outer = !m_inCommit;
    if (outer) {
        // The old values are remembered before the store, because afterwards only the new ones can
        // be read. With 100 remembered and 130 stored, AddDifference below adds 30 to the total.
        UpdateTotals(ETotals::Remember, false);
        m_inCommit = true;
        m_blockCount = 0;
        m_deletedByOther = false;
    }
    // The depth tells ColumnRecordLocked whether a store is nested: at 1 it may read the record
    // again, at 2 or more it keeps the buffer.
    ++m_commitDepth;
    CTblCol& col = m_columns[static_cast<size_t>(column)];
    const bool stored = col.PutValue(value, flag, validate);
    --m_commitDepth;
    if (!stored) {
        if (outer) {
            m_inCommit = false;
            m_blockCount = 0;
            if (m_deletedByOther) {
                m_deletedByOther = false;
                const int saved = m_blockCount;
                // Exactly one row is dropped. The values remembered before the store are still
                // valid, so the drop takes them out of the totals.
                m_blockCount = 1;
                DropCurrentRow();
                m_blockCount = saved;
                MessageBoxText(DeletedByOtherText());
                if (View())
                    View()->Relayout();
            }
        }
        return false;
    }
    m_changed = true;
    if (outer) {
        // Runs before AfterChange, which may move the table or store in other cells.
        UpdateTotals(ETotals::AddDifference, true);
        // Stores made from AfterChange start at depth 2 and so do not refresh the record under
        // this commit.
        ++m_commitDepth;
        col.AfterChange();
        --m_commitDepth;
        // AfterChange may have left the table on another record, and RowInScope tests the current
        // one.
        PositionOnRow(m_row);
        if (RowInScope(true))
            ResortCurrentRow();
        else
            DropCurrentRow();
        m_inCommit = false;
        m_blockCount = 0;
    }
    // Nested stores repaint as well. The row's cached texts go first, or the view would paint the
    // old value.
    if (CHostTableView* view = View()) {
        m_cache.InvalidateRow(m_row);
        view->ShowCurrent();
    }
    return true;
}

CValue CTblWin::CellText()
{
    CValue value;
    GetCell(value);
    if (!value.IsString())
        value = CValue::FromString("");
    return value;
}

bool CTblWin::StoreCellText(const std::string& text)
{
    return PutCell(m_col, CValue::FromCString(text), false, /*validate=*/true);
}

// The array has one element per column, hidden ones included, so element i belongs to column i; a
// hidden column's element is left unfilled.
void CTblWin::PutRowInto(CValue& value)
{
    value.MakeArray(ColumnCount());
    for (int i = 0; i < ColumnCount(); ++i)
        if (m_columns[static_cast<size_t>(i)].IsShown())
            GetCell(value.At(i), i);
}

bool CTblWin::ResortCurrentRow()
{
    // Rows of an array, a list of fewer than two rows and a table in order 0 have no index
    // position to follow.
    if (!m_rowsFromTable || GetRowCount() < 2 || !m_mainTable || m_mainTable->GetOrder() == 0)
        return false;
    PositionOnRow(m_row);
    const uint32_t current = m_rows[static_cast<size_t>(m_row)].id;
    uint32_t previous = 0;
    {
        // The step back through the index may change m_keyScope, so the flag is put back after it.
        const bool keyScope = m_keyScope;
        if (SkipRows(-1) && !m_mainTable->IsBof())
            previous = m_mainTable->GetRecNo();
        m_keyScope = keyScope;
    }
    m_mainTable->GoTo(current, true);
    // The rows that move together: at least one, even with a count of 0, and never past the end of
    // the list.
    const int block = std::clamp(m_blockCount, 1, GetRowCount() - m_row);
    int target = 0;
    if (previous != 0) {
        // The row belongs right behind the record that precedes it in the index. A match inside
        // the moving block is passed over; with no predecessor or no match the target stays 0, the
        // top of the list.
        for (int i = 0; i < GetRowCount(); ++i)
            if (m_rows[static_cast<size_t>(i)].id == previous && (i < m_row || i >= m_row + block)) {
                target = i + 1;
                break;
            }
    }
    // The block already stands there: a target from m_row to m_row + block would put it back where
    // it is.
    if (target == m_row || (target > m_row && target <= m_row + block))
        return false;
    std::vector<CRowRef> moved(m_rows.begin() + m_row, m_rows.begin() + m_row + block);
    m_rows.erase(m_rows.begin() + m_row, m_rows.begin() + m_row + block);
    // Erasing the block pulls later rows up. With m_row 2, a block of 1 and the predecessor at 5,
    // the target is 6 and the insertion point 5, directly behind the predecessor, now at 4.
    const int insertAt = target > m_row ? target - block : target;
    m_rows.insert(m_rows.begin() + insertAt, moved.begin(), moved.end());
    const int from = std::min(m_row, insertAt);
    m_row = insertAt;
    if (m_handler)
        m_handler->m_lastRow = -1;
    // The cache counts from its own first row: a first changed row of 12 with FirstRow 10 gives 2.
    m_cache.InvalidateFrom(from - m_cache.FirstRow());
    return true;
}

// Takes the row, or a block of m_blockCount rows, out of the list only; the record or array
// element is the caller's matter. The caller must have remembered the first row's values, since
// they are subtracted here.
void CTblWin::DropCurrentRow()
{
    const int block = std::max(m_blockCount, 1);
    int removed = 0;
    for (int i = 0; i < block && m_row < GetRowCount() && !m_rows.empty(); ++i) {
        // Deselection and subtraction need the row still in the list, so they come before the
        // erase.
        UnselectRow(m_row);
        UpdateTotals(ETotals::SubtractRemembered, true);
        m_rows.erase(m_rows.begin() + m_row);
        ++removed;
        // After the erase m_row points at the next row of the block, whose values must be
        // remembered before it is subtracted in turn.
        if (i + 1 < block)
            UpdateTotals(ETotals::Remember, false);
    }
    if (m_handler)
        m_handler->m_lastRow = -1;
    // Ids of array rows are element indexes. When the row of element 3 goes, the ids 4, 5 and 6
    // behind it become 3, 4 and 5; record numbers stay as they are.
    if (!m_rowsFromTable)
        for (int i = m_row; i < GetRowCount(); ++i)
            m_rows[static_cast<size_t>(i)].id -= static_cast<uint32_t>(removed);
    m_cache.InvalidateFrom(m_row - m_cache.FirstRow());
    if (m_row >= GetRowCount())
        GoToRow(GetRowCount() - 1);
}

// ---- rows added ----

bool CTblWin::AppendRow(bool duplicate, bool insert, bool fromBuffer)
{
    CFlagScope adding(m_adding);
    const int remembered = m_row;
    CRowBuffer& buffer = RowBuffer();
    const CValue* bufferRow = nullptr;
    if (fromBuffer && buffer.rows.IsArray() && m_bufferNext < buffer.rows.Count())
        bufferRow = &buffer.rows.At(m_bufferNext);
    bool appendedRecord = false;
    bool appendedElement = false;
    bool insertedElement = false;
    bool listed = false;
    uint32_t id = 0;
    // Takes back what was done so far, as the flags tell, and returns false so that a failing step
    // can end with it. It captures by reference and therefore sees the id and flags as they are
    // when it is called. The totals need no repair because they are added after the last possible
    // refusal.
    auto undo = [&] {
        if (appendedRecord && m_mainTable) {
            m_mainTable->GoTo(id, false);
            (void)m_mainTable->Delete(); // a refused delete leaves the record to the table layer
        }
        if (appendedElement)
            m_rowValues.ArrayDelete(m_rowValues.Count() - 1);
        if (insertedElement)
            m_rowValues.ArrayDelete(remembered);
        if (listed) {
            const auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const CRowRef& r) { return r.id == id; });
            if (it != m_rows.end()) {
                const int at = static_cast<int>(it - m_rows.begin());
                m_rows.erase(it);
                if (!m_rowsFromTable)
                    for (int i = at; i < GetRowCount(); ++i)
                        --m_rows[static_cast<size_t>(i)].id;
            }
        }
        m_row = std::clamp(remembered, 0, std::max(GetRowCount() - 1, 0));
        PositionOnRow(m_row);
        m_changed = true;
        return false;
    };
    if (m_rowsFromTable && m_appends && m_mainTable) {
        CValue initial;
        if (bufferRow)
            initial = *bufferRow;
        // Pasted values take precedence over duplication, so the current record is not copied when
        // rows come from the buffer.
        const bool copy = duplicate && !m_rows.empty() && !fromBuffer;
        if (copy)
            PositionOnRow(m_row);
        if (!m_mainTable->Append(copy, true, nullptr, bufferRow ? &initial : nullptr))
            return undo();
        appendedRecord = true;
        id = m_mainTable->GetRecNo();
    } else if (!m_rowsFromTable) {
        if (!m_rowValues.IsArray())
            m_rowValues.MakeArray(0);
        CValue element;
        element.MakeArray(0);
        // Column 0 has no element, so column i goes to element i - 1 of the new row: four columns
        // give three elements. Buffer rows made by PutRowInto are indexed by column, hence At(i).
        for (int i = 1; i < ColumnCount(); ++i) {
            CValue v;
            if (bufferRow && bufferRow->IsArray() && i + 1 < bufferRow->Count() + 1 && i < bufferRow->Count())
                v = bufferRow->At(i);
            else if (duplicate && !m_rows.empty() && !bufferRow)
                GetCell(v, i);
            else
                v = CValue::FromFieldDef(
                    m_columns[static_cast<size_t>(i)].m_type == 'U' ? 'C' : m_columns[static_cast<size_t>(i)].m_type,
                    m_columns[static_cast<size_t>(i)].m_dataWidth, m_columns[static_cast<size_t>(i)].m_decimals);
            element.ArrayAppend(v);
        }
        id = static_cast<uint32_t>(GetRowCount());
        if (insert && !m_rows.empty()) {
            m_rowValues.ArrayInsert(element, remembered);
            insertedElement = true;
        } else {
            m_rowValues.ArrayAppend(element);
            appendedElement = true;
        }
    }
    if (m_appends) {
        CRowRef ref;
        ref.id = id;
        // Inserting at 2 into the ids 0, 1, 2, 3 turns them into 0, 1, 3, 4, and the new row takes
        // 2.
        if (insertedElement) {
            // Ids stay element indexes: the inserted element pushes the rest down.
            for (CRowRef& r : m_rows)
                if (r.id >= static_cast<uint32_t>(remembered))
                    ++r.id;
            ref.id = static_cast<uint32_t>(remembered);
            m_rows.insert(m_rows.begin() + remembered, ref);
            id = ref.id;
            m_row = remembered;
        } else {
            m_rows.push_back(ref);
            m_row = GetRowCount() - 1;
        }
        listed = true;
    } else if (m_handler) {
        const int previous = GetCurrentTable();
        if (m_mainTable)
            SetCurrentTable(m_mainTable->TableNumber());
        unsigned record = 0;
        // Reset before the call, as it afterwards tells whether the handler added a record. Only
        // then is a row listed; a handler may succeed without one.
        m_handler->m_appended = false;
        const bool ok = m_handler->AddRow(duplicate, record);
        SetCurrentTable(previous);
        if (!ok)
            return undo();
        if (m_handler->m_appended) {
            id = record;
            CRowRef ref;
            ref.id = id;
            m_rows.push_back(ref);
            m_row = GetRowCount() - 1;
            listed = true;
        }
    }
    const CValue self = CValue::FromTableWindow(this);
    const CValue dup = CValue::FromLogical(duplicate);
    if (BlockIsSet(kBlockAdd)) {
        CValue ok;
        // Only a logical false refuses the row. A block that fails to run or returns another type
        // lets it stand, unlike the block that guards a deletion.
        if (RunBlock(kBlockAdd, &ok, &dup) && ok.IsLogical() && !ok.ToLogical())
            return undo();
    }
    if (m_handler) {
        const bool ok = m_handler->OnRowAdded(duplicate);
        if (m_rowsFromTable && m_mainTable) {
            (void)m_mainTable->Flush(); // the table layer reports a failed write
            m_mainTable->Refresh(true);
        }
        if (!ok)
            return undo();
    }
    if (BlockIsSet(kBlockAPost)) {
        CValue ok;
        if (RunBlock(kBlockAPost, &ok, &dup) && ok.IsLogical() && !ok.ToLogical())
            return undo();
    }
    // The record was filled by the handler and the blocks above, so only now can it be tested; one
    // outside the window's rows is removed again.
    if (listed && m_rowsFromTable && !RowInScope(false))
        return undo();
    if (listed) {
        // The totals read the current row, so they are added before re-sorting moves it.
        UpdateTotals(ETotals::Add, true);
        ResortCurrentRow();
    }
    m_changed = true;
    return true;
}

bool CTblWin::AddRows(int count, bool duplicate, bool insert, bool fromBuffer)
{
    const bool handlerAllows = !m_handler || m_handler->CanAddRows();
    if (m_readOnly) {
        if (handlerAllows)
            MessageBoxText({}, 0);
        return false;
    }
    if (!handlerAllows)
        return false;
    // A new or pasted row is refused while the filter is set; a duplicate of an existing row is
    // allowed.
    if (m_tableFilterSet && (!duplicate || fromBuffer)) {
        MessageBoxText({}, kStrRemoveFilter);
        return false;
    }
    CRowBuffer& buffer = RowBuffer();
    // When pasting, the buffer decides how many rows are added and the caller's count is ignored;
    // an empty buffer adds none and gives false.
    if (fromBuffer) {
        count = buffer.rows.IsArray() ? buffer.rows.Count() : 0;
        m_bufferNext = 0;
    }
    CBusyLock busy(View(), false);
    bool result = false;
    int first = -1;
    for (int i = 0; i < count; ++i) {
        result = AppendRow(duplicate, insert, fromBuffer);
        // The first refusal ends the run, and the rows added before it stay.
        if (!result)
            break;
        if (first < 0)
            first = m_row;
        if (ExitRequested())
            return false;
        if (fromBuffer)
            ++m_bufferNext;
        // The next insertion goes below the row just inserted, which keeps the order: three array
        // rows inserted at 4 end up at 4, 5 and 6.
        if (insert && i + 1 < count)
            ++m_row;
    }
    if (first >= 0)
        GoToRow(first);
    if (View()) {
        View()->Relayout();
        m_cache.InvalidateFrom(0);
    }
    return result;
}

// ---- rows deleted and recalled ----

bool CTblWin::DeleteRow(int* rowIndex, int* count)
{
    if (rowIndex)
        m_row = *rowIndex;
    // Without a row there is nothing to delete: not the table's record, not element 0.
    if (m_row < 0 || m_row >= GetRowCount())
        return false;
    PositionOnRow(m_row);
    // Done while the row still exists; DropCurrentRow subtracts these values after the record or
    // element is gone.
    UpdateTotals(ETotals::Remember, false);
    bool allowed = true;
    bool runBlock = true;
    if (m_handler) {
        bool goOn = false;
        if (!m_handler->CanDeleteRow(goOn)) {
            if (!goOn)
                return false;
            // A handler that refuses but says to go on still lets the delete block run; the row
            // itself is not deleted.
            allowed = false;
        }
    }
    if (runBlock && BlockIsSet(kBlockDel)) {
        // The block runs with the main table as the current one, and the caller's table is set
        // again whatever the block answers.
        const int previous = GetCurrentTable();
        if (m_rowsFromTable && m_mainTable)
            SetCurrentTable(m_mainTable->TableNumber());
        CValue ok;
        const bool ran = RunBlock(kBlockDel, &ok);
        SetCurrentTable(previous);
        // A guard that fails to run refuses, as one that says no.
        if (!ran || !ok.ToLogical())
            allowed = false;
    }
    m_changed = true;
    if (!allowed)
        return false;
    bool deleted = true;
    if (!m_rowsFromTable) {
        const int element = static_cast<int>(m_rows[static_cast<size_t>(m_row)].id);
        if (m_rowValues.IsArray() && element < m_rowValues.Count())
            m_rowValues.ArrayDelete(element);
    } else if (m_deleteAllowed && m_mainTable) {
        deleted = m_mainTable->Delete();
    }
    if (!deleted)
        return false;
    // A deleted record that stays visible keeps its place in the list and its part in the totals,
    // and the caller's index and count are unchanged.
    if (m_rowsFromTable && m_deletedShown) {
        m_cache.InvalidateRow(m_row);
    } else {
        const int saved = m_blockCount;
        m_blockCount = 1;
        DropCurrentRow();
        m_blockCount = saved;
        // The following row has moved up into this place, so a caller that steps its index after
        // the call meets it: after deleting row 4 the index is 3 and the next step gives 4 again.
        if (rowIndex)
            --*rowIndex;
        if (count)
            --*count;
    }
    return true;
}

// Works on the given row or the cursor's row and leaves the cursor where it was. A row outside the
// list recalls nothing and still gives true.
bool CTblWin::RecallRow(int* rowIndex)
{
    if (!m_rowsFromTable || !m_mainTable)
        return false;
    const int saved = m_row;
    const int row = rowIndex ? *rowIndex : m_row;
    bool ok = true;
    if (row >= 0 && row < GetRowCount()) {
        m_row = row;
        PositionOnRow(row);
        ok = m_mainTable->Recall();
        m_cache.InvalidateRow(row);
    }
    m_row = saved;
    PositionOnRow(m_row);
    return ok;
}

// ---- copy and paste ----

void CTblWin::CopySelection(std::string& text)
{
    // The row buffer is emptied before the password test, so rows of an earlier copy do not remain
    // in it. Only CopyRows fills it again; a single cell gives text alone.
    RowBuffer().sourceWindow = 0;
    RowBuffer().rows.Clear();
    text.clear();
    if (m_input.password)
        return; // nothing of a password leaves the window
    if (m_selectedCount > 0) {
        CopyRows(text);
        Redraw(false, false);
        return;
    }
    CValue value;
    GetCell(value);
    value.GetText(text, false);
}

// Fills two things in one walk: the row buffer, from which AddRows can paste whole rows, and the
// text, with the shown columns from 1 on and a line break after each row. Returns the number of
// rows copied.
int CTblWin::CopyRows(std::string& text)
{
    text.clear();
    if (m_selectedCount == 0)
        return 0;
    CRowBuffer& buffer = RowBuffer();
    buffer.sourceWindow = m_number;
    buffer.rows.MakeArray(0);
    const int saved = m_row;
    int copied = 0;
    for (int i = 0; i < GetRowCount(); ++i) {
        if (!m_rows[static_cast<size_t>(i)].selected)
            continue;
        m_row = i;
        PositionOnRow(i);
        CValue element;
        // A table row is buffered as its whole record, including fields without a column here; an
        // array row as its shown cells.
        if (m_rowsFromTable && m_mainTable)
            m_mainTable->RecordToArray(element, 0, false, 0);
        else
            PutRowInto(element);
        buffer.rows.ArrayAppend(element);
        for (int c = 1; c < ColumnCount(); ++c) {
            if (!m_columns[static_cast<size_t>(c)].IsShown())
                continue;
            CValue v;
            GetCell(v, c);
            std::string part;
            v.FormatText(part, false, false, '.');
            text += part;
        }
        text += '\n';
        // Copying uses up the selection: each row is deselected once it has been taken.
        UnselectRow(i);
        ++copied;
    }
    m_row = saved;
    PositionOnRow(m_row);
    return copied;
}

// The text goes into the current cell through the same checks as typed text; it does not add rows.
void CTblWin::PasteText(const std::string& text)
{
    if (!m_readOnly && IsCellEditable()) {
        PutCellText(m_col, text, false, /*validate=*/true);
        return;
    }
    MessageBoxText({}, 0);
}

// ---- window 19 ----

namespace {

// The value column of the one-value window: the one after the marker.
constexpr size_t kPromptColumn = 1;

// A value without a block clears the target, so a block of the previous prompt does not act on the
// next one.
void TakeBlock(const CValue& value, CEvalBlock& block)
{
    if (const auto* given = dynamic_cast<const CEvalBlock*>(value.CodeBlock()))
        block = *given;
    else
        block.Clear();
}

// The first row's array, made when missing.
CValue& PromptRow(CValue& rows)
{
    if (!rows.IsArray())
        rows.MakeArray(0);
    if (rows.Count() == 0) {
        CValue row;
        row.MakeArray(1);
        rows.ArrayAppend(row);
    }
    // Each level is made when it is missing, so callers can use At(0) of the returned row without
    // a test. The reference points into the given array.
    CValue& row = rows.At(0);
    if (!row.IsArray())
        row.MakeArray(1);
    if (row.Count() == 0)
        row.ArrayAppend(CValue());
    return row;
}

} // namespace

void CTblWin::WidenPromptColumn(CTblCol& c)
{
    // The width the description gives, in 0.1 mm, kept from the first prompt on.
    if (m_promptWidth < 0)
        m_promptWidth = c.m_widthConverted ? c.m_storedWidth : c.m_displayWidth;
    int tenths = m_promptWidth;
    if (CHostUi* ui = HostUi()) {
        // A prompt wider than the column would be cut: the column takes it for this prompt.
        CHostFont font;
        TextToFont(m_font, font);
        const int pixels = ui->MeasureText(c.m_title, font).width + 2 * ui->AverageCharWidth(font);
        // One tenth is added so that rounding in the conversions does not cut the title. With a
        // base of 300, a title needing 412 gives 413, and a later short title gives 300 again.
        tenths = std::max(tenths, PixelsToTenthsMmX(pixels) + 1);
    }
    // Once the view has converted the column, its display width is in pixels; before that it is
    // still in 0.1 mm.
    c.m_displayWidth = static_cast<int16_t>(c.m_widthConverted ? TenthsMmToPixelsX(tenths) : tenths);
}

void CTblWin::SetUpPrompt(const CValue& value)
{
    const CPromptSetup& s = m_input.setup;
    if (m_columns.size() > kPromptColumn) {
        CTblCol& c = m_columns[kPromptColumn];
        c.m_type = s.type;
        c.m_dataWidth = static_cast<int16_t>(s.width);
        c.m_decimals = static_cast<uint8_t>(std::clamp(s.decimals, 0, 255));
        c.m_title = s.title;
        c.m_footer = s.footer;
        // Called after the title is set, because the width is measured from it.
        WidenPromptColumn(c);
        TakeBlock(s.valid, c.m_validBlock);
        TakeBlock(s.search, c.m_searchBlock);
    }
    PromptRow(m_rowValues).At(0) = value;
    m_cache.InvalidateFrom(0);
}

bool CTblWin::TakePromptValue(CValue& value)
{
    value = PromptRow(m_rowValues).At(0);
    return true;
}

void CTblWin::WipePrompt()
{
    // The value is overwritten in the row array and its text dropped from the cache, so that
    // neither keeps what was typed.
    PromptRow(m_rowValues).At(0) = CValue();
    m_cache.InvalidateFrom(0);
    CDataWin::WipePrompt();
}
