/*
 * Turns a table window's description into columns and a list of row references, and keeps that
 * list, the table's record position, the column totals and the view's text cache in step. Open
 * leads to LoadRows, which prepares the columns and then fills the rows from a key scope, a table
 * scan, the handler or an array. A row holds only a record number or element index, so the table
 * is put on that record before a cell is read. m_row is the shared cursor: loading, totals, idle
 * loading and cache filling borrow it and put it back. SyncRecord follows cursor moves and can
 * append rows, IdleStep continues an interrupted scan, and tree levels go through LoadRows with an
 * array as the key.
 */
#include "windows/tblwin.h"

#include <algorithm>
#include <chrono>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbtree.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "host/ui.h"
#include "shell/frames.h"
#include "shell/mainapp.h"

namespace {

// Deleted records visible in the engine for a scope, hidden again at its end.
class CShowDeleted {
public:
    // With `on` false or a null table the whole scope does nothing, at its end as well as at its
    // start.
    CShowDeleted(CDbTable* table, bool on) : m_table(on ? table : nullptr)
    {
        if (m_table)
            m_table->SetHideDeleted(false);
    }
    // Hides deleted records whatever the state was before, so a nested scope that ends would hide
    // them for the rest of the outer one.
    ~CShowDeleted()
    {
        if (m_table)
            m_table->SetHideDeleted(true);
    }
    // The end of a copy would hide deleted records while the original's scope still runs.
    CShowDeleted(const CShowDeleted&) = delete;
    CShowDeleted& operator=(const CShowDeleted&) = delete;

private:
    CDbTable* m_table;
};

// A text counts as empty only when it has no bytes (blanks are a key); any other value by IsEmpty.
bool KeyIsEmpty(const CValue& key)
{
    if (key.IsString())
        return key.TextLength() == 0;
    return key.IsEmpty();
}

// While a print command is set, SyncRecord and FetchRows append no rows, so the row list does not
// grow under the print.
bool PrintCommandSet()
{
    const CMainApp* app = GetApp();
    return app && app->m_printCommand != 0;
}

// Time one IdleStep may take. It is checked after a row is handled, so each pass that gets to its
// loop tries at least one record.
constexpr auto kIdlePass = std::chrono::milliseconds(5);

} // namespace

CTblWin::CTblWin() { m_cache.SetSource(this); }

CTblWin::~CTblWin() = default;

void RegisterTableWindowClass()
{
    // Both types share the class. Open tells them apart: type 2 with a main table lists records,
    // anything else lists the elements of m_rowValues.
    for (int type : {2, 3})
        RegisterWindowClass(type, [] { return std::make_unique<CTblWin>(); });
}

// ---- description and open ----

bool CTblWin::LoadDescription(bool table6Open)
{
    if (m_loaded)
        return true;
    CDbUseSet use;
    if (!table6Open)
        use.Add(CWinDefEvents::kTable, 1);
    use.Add(CColDefEvents::kTable, 1);
    use.Add(CColDefEvents::kListTable, 1);
    if (!use.Open())
        return false;
    CWinDefEvents* sink = GetWinDefEvents();
    CWindowDesc desc;
    // A window without column rows still loads: it gets its one empty column with the rows.
    if (!sink || (!sink->ReadTableWindow(m_number, desc) && desc.record == 0))
        return false;
    TakeDescription(desc);
    m_footShown = desc.isFoot;
    m_headShown = desc.isHead;
    m_headHeight = desc.headHeight;
    m_footHeight = desc.footHeight;
    m_rowHeight = desc.rowHeight;
    // The heights just read are in 0.1 mm again, so the next EnsureSizesConverted has to convert
    // them.
    m_sizesConverted = false;
    m_columns.clear();
    m_columns.reserve(desc.columns.size());
    for (size_t i = 0; i < desc.columns.size(); ++i) {
        CTblCol column;
        column.LoadDescription(this, desc.columns[i], static_cast<int>(i));
        m_columns.push_back(std::move(column));
    }
    m_loaded = true;
    m_layoutChanged = false;
    return true;
}

void CTblWin::EnsureSizesConverted()
{
    // The engine converts the window's rectangle when its frame is made; the heights and column
    // widths follow at the first use after that.
    if (m_sizesPending || m_sizesConverted)
        return;
    // Conversion must happen once per description: a second run would take pixels for tenths of a
    // millimetre and lose the stored heights.
    m_sizesConverted = true;
    ConvertSizes();
}

CHostRect CTblWin::WantedRect(const CHostMetrics& metrics)
{
    // The rectangle first: a frame fitted to its rows (W_ASIZE) needs the widths in pixels too.
    ConvertToPixels();
    EnsureSizesConverted();
    return CDataWin::WantedRect(metrics);
}

void CTblWin::FillLayout(CWindowLayout& layout)
{
    EnsureSizesConverted();
    CDataWin::FillLayout(layout);
    layout.table = true;
    layout.isFoot = m_footShown;
    layout.isHead = m_headShown;
    // EnsureSizesConverted does nothing while the rectangle is still pending. The heights are then
    // still in 0.1 mm and go into the layout unchanged.
    const bool converted = m_sizesConverted;
    layout.headHeight =
        converted ? TenthsToStoreY(m_storedHeadHeight, m_convertedHeights[0], m_headHeight) : m_headHeight;
    layout.footHeight =
        converted ? TenthsToStoreY(m_storedFootHeight, m_convertedHeights[1], m_footHeight) : m_footHeight;
    layout.rowHeight = converted ? TenthsToStoreY(m_storedRowHeight, m_convertedHeights[2], m_rowHeight) : m_rowHeight;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        // Stops where ConvertSizes stops, so that no column is written back whose width was never
        // converted to pixels.
        if (m_number == 6 && i > 0)
            break;
        CColumnLayout column;
        if (m_columns[i].SaveLayout(column))
            layout.columns.push_back(column);
    }
}

void CTblWin::ConvertSizes()
{
    // The 0.1 mm values are kept before the members are overwritten with pixels; FillLayout needs
    // them for writing back.
    m_storedHeadHeight = m_headHeight;
    m_storedFootHeight = m_footHeight;
    m_storedRowHeight = m_rowHeight;
    m_headHeight = TenthsMmToPixelsY(m_headHeight);
    m_footHeight = TenthsMmToPixelsY(m_footHeight);
    m_rowHeight = TenthsMmToPixelsY(m_rowHeight);
    // The pixels the conversion gave, the reference against which FillLayout can tell a height
    // changed since.
    m_convertedHeights[0] = m_headHeight;
    m_convertedHeights[1] = m_footHeight;
    m_convertedHeights[2] = m_rowHeight;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_number == 6 && i > 0)
            break;
        m_columns[i].ConvertToPixels();
    }
}

bool CTblWin::Open(bool reopen)
{
    if (!CDataWin::Open(reopen))
        return false;
    m_rowsFromTable = m_type == 2 && m_mainTable;
    // A fresh open starts at the top level of the tree; a reopen keeps the path, so that GoOut
    // still finds its way up.
    if (m_tree && !reopen) {
        m_path.clear();
    }
    // The parameter, else the key W_KEY gave, so that W_KEY scopes the rows. A tree window reopened
    // inside a level keeps its path, so it reloads that level's rows, not the top level's.
    const CValue key = m_tree && reopen && !m_path.empty() ? m_scopeKey : !m_parameter.IsNil() ? m_parameter : m_key;
    const bool ok = LoadRows(&key, m_tree && reopen, false);
    // Automatic picking stays on only for exactly one row; with none or with two it is switched
    // off, unless a next window is set.
    if (m_pick && m_autoPick && !m_next && GetRowCount() != 1)
        m_autoPick = false;
    return ok;
}

void CTblWin::ResetFieldCache()
{
    CDataWin::ResetFieldCache();
    for (CTblCol& c : m_columns)
        c.ResetFieldRefs();
}

void CTblWin::SetTable(CDbTable* table)
{
    m_mainTable = table;
    // A null table clears m_mainTable but leaves the program's current table as it was.
    if (table)
        SetCurrentTable(table->TableNumber());
    // Plain field names and columns that are not fields follow the window's table, and their field
    // index is looked up again. A field column with any other expression keeps its own table.
    for (CTblCol& c : m_columns)
        if (c.m_plainName || c.m_kind != ETblColKind::Field) {
            c.m_table = table;
            c.m_indexResolved = false;
        }
}

// Window 6 counts as having rows even when its list is empty.
bool CTblWin::HasRows() { return m_number == 6 || !m_rows.empty(); }

// ---- loading ----

void CTblWin::PrepareColumns()
{
    // Guarantees at least one column, which SettleColumn and the index arithmetic below rely on.
    // The counters and sum lists are only added to here, so the caller must have reset them, as
    // LoadRows does.
    if (m_columns.empty()) {
        CTblCol c;
        c.Setup(this, "", "", 'X', 2, 0, CTblColBlocks(), -1);
        m_columns.push_back(c);
    }
    for (size_t i = 0; i < m_columns.size(); ++i) {
        CTblCol& c = m_columns[i];
        // Runs before anything is counted, because IsShown depends on the hidden flag the block
        // sets.
        c.RunHideBlock();
        if (c.m_fixed)
            ++m_fixedCount;
        // Hidden columns count here too, since the result is used as a column index and not as a
        // number of visible columns.
        if (c.m_alwaysFixed)
            ++m_firstEnterable;
        if (c.IsShown()) {
            ++m_shownCount;
            if (c.m_summed) {
                // The four lists run in parallel: entry i of each total belongs to column
                // m_summed[i]. Hidden or excluded columns get no entry and are not summed.
                m_summed.push_back(static_cast<int16_t>(i));
                m_totals.push_back(0);
                m_selectedTotals.push_back(0);
                m_remembered.push_back(0);
            }
        }
        c.m_changed = false;
    }
    // If the blocks hid everything, column 0 is forced visible, so the cursor has a column to
    // stand on.
    if (m_shownCount == 0) {
        m_columns[0].m_included = true;
        m_columns[0].m_hidden = false;
        m_shownCount = 1;
        m_firstEnterable = 0;
        m_fixedCount = 1;
    }
    m_hasSummed = !m_summed.empty();
    const int last = ColumnCount() - 1;
    // With column 0 always fixed, column 1 hidden and column 2 shown, the index starts at 1 and
    // moves to 2, and m_fixedCount is raised to at least 2.
    while (m_firstEnterable < last && !m_columns[static_cast<size_t>(m_firstEnterable)].IsShown())
        ++m_firstEnterable;
    // When all of 3 columns are always fixed the count is 3, which is no valid index; it becomes
    // 2, the last column.
    m_firstEnterable = std::min(m_firstEnterable, last);
    m_fixedCount = std::max(m_fixedCount, m_firstEnterable);
}

// Tells whether the rows are simply 1..n, so that LoadRows can number them without reading
// records. An order, a filter, hidden deleted records, key groups or a handler that picks rows
// each break that. Needs a main table.
bool CTblWin::CountLoadAllowed() const
{
    const bool ownRows = m_handler && (m_handler->m_ownRows || m_handler->ChecksRows());
    return m_mainTable->GetOrder() == 0 && m_deletedShown && !m_mainTable->FilterOn() && !m_keyGroups
           && !m_filter.IsOn() && !ownRows;
}

// Appends rows from the table's present position onward; the caller has gone to the top or sought
// the key first. Finding no row is not a failure.
bool CTblWin::ScanRows(bool byHandler)
{
    // SkipRows(0) stays on the current record if it passes the window's filter, else goes forward
    // to the first one that does.
    const bool settled = byHandler ? m_handler->FetchNextRow(false) : SkipRows(0);
    if (!settled)
        return true;
    // The start value only shifts the Esc poll: with 250 records the count first reaches a
    // multiple of 100 at 300, after 50 rows.
    int counter = 0;
    if (!m_keyScope && m_deletedShown && !m_mainTable->FilterOn() && !m_keyGroups && !m_filter.IsOn())
        counter = static_cast<int>(m_mainTable->GetRecordCount());
    // Rows that need nothing of their records but the number come from one walk of the engine.
    const bool numbersOnly = !byHandler && !(m_handler && m_handler->ChecksRows()) && !m_hasSummed
                             && !m_mainTable->FilterOn() && !m_filter.IsOn() && !m_keyGroups
                             && !(m_keyScope && m_mainTable->SinkKeys());
    if (numbersOnly) {
        std::string prefix;
        if (m_keyScope)
            m_scopeKey.KeyText(prefix);
        // During a load m_rowsLoaded is false and this scope is idle, because LoadRows already
        // holds one; a second would hide deleted records when it ends.
        CShowDeleted shown(m_mainTable, m_deletedShown && m_rowsLoaded);
        bool first = true;
        m_mainTable->ScanForward(m_keyScope ? &prefix : nullptr, [&](uint32_t record) {
            // Esc is polled where the step-by-step scan polls it: after every 100th row, when another follows.
            if (!first && counter % 100 == 0 && PollKey(kKeyEsc)) {
                // The rows read so far stay, and IdleStep goes on after the last of them.
                m_moreRows = true;
                return false;
            }
            first = false;
            CRowRef ref;
            ref.id = record;
            m_rows.push_back(ref);
            ++m_row;
            ++counter;
            return true;
        });
        return true;
    }
    for (;;) {
        bool more;
        if (byHandler) {
            more = m_handler->FetchNextRow(true);
        } else {
            // A row the handler refuses is left out, but the scan goes on and the refused row
            // still counts towards the Esc poll.
            AddRecordRow(false);
            more = SkipRows(1);
        }
        ++counter;
        if (counter % 100 == 0 && PollKey(kKeyEsc)) {
            // Only an interruption with another row waiting leaves work for IdleStep.
            m_moreRows = more;
            break;
        }
        if (!more)
            break;
    }
    return true;
}

// Rebuilds the rows. A null key reuses the present scope, a plain value becomes the scope, and an
// array holds key, row, column, level name, first visible row and whether to restore that row. The
// name is not used here but by BuildCaption. `keepPosition` returns to the present row, column and
// scroll position as far as they still exist.
bool CTblWin::LoadRows(const CValue* key, bool keepPosition, bool runChecks)
{
    if (runChecks) {
        if (BlockIsSet(kBlockInit)) {
            // The block receives false as its argument. If it fails to run or does not answer
            // true, the load ends before the old rows are touched.
            const CValue reopen = CValue::FromLogical(false);
            CValue ok;
            if (!RunBlock(kBlockInit, &ok, &reopen) || !ok.ToLogical())
                return false;
        }
        if (m_handler && !m_handler->CanLoad(false))
            return false;
    }
    // Until this is set again, FillSafe keeps the paint from refilling the cache, and SyncRecord
    // neither drops nor appends rows.
    m_rowsLoaded = false;
    CFlagScope loading(m_loading);
    CBusyLock busy(View(), true);
    if (m_handler) {
        // No row has the number -1, so the next SyncRecord tells the handler about the row even if
        // its index is the same as before.
        m_handler->m_lastRow = -1;
        if (!m_handler->PrepareLoad())
            return false;
    }
    CValue chosen;
    bool keyIsArray = false;
    if (key && key->IsArray()) {
        keyIsArray = true;
        if (key->Count() > 0)
            chosen = key->At(0);
    } else if (key) {
        chosen = *key;
    } else {
        chosen = m_scopeKey;
    }
    // Taken before the reset below sets m_row to 0.
    int row = m_row, column = m_col;
    int top = View() ? View()->FirstVisibleRow() : 0;
    bool restoreTop = keepPosition;
    if (keyIsArray) {
        row = key->Count() > 1 ? key->At(1).ToInt() : 0;
        column = key->Count() > 2 ? key->At(2).ToInt() : m_firstEnterable;
        if (key->Count() > 4)
            top = key->At(4).ToInt();
        // Five elements always restore the scroll position; with six, the last one decides.
        // EnterTreeLevel passes false for it and LeaveTreeLevel true.
        restoreTop = key->Count() > 4 && (key->Count() <= 5 || key->At(5).ToLogical());
    }

    m_moreRows = false;
    m_rows.clear();
    m_summed.clear();
    m_totals.clear();
    m_selectedTotals.clear();
    m_remembered.clear();
    m_hasSummed = m_keyScope = m_changed = false;
    m_fixedCount = m_firstEnterable = m_shownCount = 0;
    m_row = 0;
    m_selectedCount = 0;
    // Must come before the rows are read, since it finds the summed columns, and they decide
    // whether the scan needs the records' values.
    PrepareColumns();
    m_scopeKey = chosen;

    if (m_rowsFromTable && m_mainTable && m_mainTable->IsTableOpen()) {
        CShowDeleted shown(m_mainTable, m_deletedShown);
        // A key can only be sought through an active order. Without an order, or with an empty
        // key, the whole table is loaded and key grouping is dropped.
        const bool useKey = m_mainTable->GetOrder() != 0 && !KeyIsEmpty(m_scopeKey);
        if (!useKey) {
            m_keyGroups = false;
            m_scopeKey.Clear();
        }
        const bool byHandler = m_handler && m_handler->m_ownRows;
        if (useKey) {
            m_keyScope = true;
            // A key that is not found gives an empty list, not a failure. m_keyScope stays on, so
            // FetchRows can seek the same key later.
            if (m_mainTable->SeekValue(m_scopeKey, true))
                ScanRows(byHandler);
        } else {
            m_mainTable->GoTop(true);
            if (!m_mainTable->IsEof()) {
                if (CountLoadAllowed()) {
                    const uint32_t n = m_mainTable->GetRecordCount();
                    m_rows.resize(n);
                    for (uint32_t i = 0; i < n; ++i)
                        m_rows[i].id = i + 1;
                    if (m_hasSummed)
                        for (uint32_t i = 0; i < n; ++i) {
                            // UpdateTotals reads its cells through GetCell, which goes to the
                            // record of m_row.
                            m_row = static_cast<int>(i);
                            UpdateTotals(ETotals::Add, false);
                        }
                } else {
                    ScanRows(byHandler);
                }
            }
        }
    } else if (!m_rowsFromTable && m_rowValues.IsArray()) {
        const int n = m_rowValues.Count();
        m_rows.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // Array rows count from 0, while the record numbers above start at 1.
            m_rows[static_cast<size_t>(i)].id = static_cast<uint32_t>(i);
            if (m_hasSummed) {
                // ColumnRowArray finds the element through m_row, so it has to be set before the
                // values are added.
                m_row = i;
                AddRowToTotals();
            }
        }
    }

    m_col = m_firstEnterable;
    m_row = 0;
    m_selectedCount = 0;
    // The footers are formatted once, after all rows have been added.
    UpdateTotals(ETotals::None, true);
    // Set before the cursor moves below, so that SyncRecord does its full work for the first row.
    m_rowsLoaded = true;
    if (keepPosition || keyIsArray) {
        GoToRow(row);
        SettleColumn(column);
    } else {
        GoToRow(0);
        if (m_tree && m_firstEnterable == 2)
            GoRight();
    }
    m_prevRow = m_row;
    m_prevCol = m_col;
    m_endOfRows = m_rows.empty();
    if (m_handler) {
        // The cursor move above may have recorded a row already; the handler is to hear of it
        // again after OnRowsLoaded.
        m_handler->m_lastRow = -1;
        if (!m_handler->OnRowsLoaded()) {
            m_moreRows = false;
            return false;
        }
    }
    if (CHostTableView* view = View()) {
        // GoToRow goes to the last row if the wanted one no longer exists. The old scroll position
        // does not fit then and is not restored.
        if (restoreTop && m_row == row)
            view->SetFirstVisibleRow(top);
        // The cached texts belong to the previous rows and must go before the view is laid out
        // again.
        m_cache.InvalidateFrom(0);
        view->Relayout();
    }
    return true;
}

// Takes the wanted column if shown, else the nearest shown one to its right, else to its left.
// With column 3 hidden and 2 and 4 shown, the cursor goes to 4.
void CTblWin::SettleColumn(int column)
{
    const int count = ColumnCount();
    column = std::clamp(column, 0, count - 1);
    if (m_columns[static_cast<size_t>(column)].IsShown()) {
        m_col = column;
        return;
    }
    for (int c = column + 1; c < count; ++c)
        if (m_columns[static_cast<size_t>(c)].IsShown()) {
            m_col = c;
            return;
        }
    for (int c = column - 1; c >= 0; --c)
        if (m_columns[static_cast<size_t>(c)].IsShown()) {
            m_col = c;
            return;
        }
    m_col = m_firstEnterable;
}

// Moves to the first record of the neighbouring group of equal keys, or answers false at the end
// of the table. With keys A A B B, going back from the first B meets the second A, and the seek
// then goes on to the first A.
bool CTblWin::SkipOneGroup(int direction)
{
    std::string start, key;
    m_mainTable->GetCurrentKey(start);
    for (;;) {
        m_mainTable->Skip(direction, false);
        if (direction > 0 ? m_mainTable->IsEof() : m_mainTable->IsBof())
            return false;
        m_mainTable->GetCurrentKey(key);
        if (key != start)
            break;
    }
    if (direction < 0) {
        // The start of the group reached.
        m_mainTable->Seek(key, false);
    }
    m_mainTable->ReadRecord(true);
    return true;
}

// Moves by n records, or by n groups when key groups are on. False means the table's end or the
// scope's end was passed; the table is then no longer on a usable row.
bool CTblWin::StepTo(int n)
{
    if (!m_keyGroups) {
        m_mainTable->Skip(n, true);
    } else {
        for (int i = 0; i < std::abs(n); ++i)
            if (!SkipOneGroup(n > 0 ? 1 : -1))
                return false;
    }
    if (n > 0 ? m_mainTable->IsEof() : (n < 0 ? m_mainTable->IsBof() : m_mainTable->IsEof()))
        return false;
    // With n = 0 nothing moved, so the scope is not checked: the caller has just sought the key.
    if (n != 0 && m_keyScope && !m_mainTable->KeyStartsWithValue(m_scopeKey))
        return false;
    return true;
}

bool CTblWin::SkipRows(int n)
{
    if (!m_mainTable)
        return false;
    // Opened only outside a load; during one, LoadRows holds the scope, and the end of this one
    // would hide deleted records in mid-scan.
    CShowDeleted shown(m_mainTable, m_deletedShown && m_rowsLoaded);
    if (!StepTo(n))
        return false;
    // A rejected record is passed over in the direction of travel; n = 0 counts as forward.
    while (m_filter.IsOn() && !PassesFilter()) {
        const int step = n < 0 ? -1 : 1;
        if (!StepTo(step))
            return false;
    }
    return true;
}

// Appends the record the table stands on and moves m_row on by one, so callers that need their
// cursor save and restore it. False means the handler refused the row and nothing changed.
bool CTblWin::AddRecordRow(bool reformat)
{
    if (m_handler && !m_handler->AcceptRow())
        return false;
    CRowRef ref;
    ref.id = m_mainTable->GetRecNo();
    m_rows.push_back(ref);
    const int index = GetRowCount() - 1;
    if (m_hasSummed) {
        const int saved = m_row;
        m_row = index; // the table stands on the row's record already
        AddRowToTotals();
        m_row = saved;
        if (reformat)
            UpdateTotals(ETotals::None, true);
    }
    ++m_row;
    return true;
}

// Appends up to n rows that follow the current one and returns how many came. With rows present,
// m_row must be the last row, or rows already listed would be added again.
int CTblWin::FetchRows(int n)
{
    if (n <= 0 || !m_mainTable || !m_rowsLoaded || PrintCommandSet())
        return 0;
    const int saved = m_row;
    if (!m_rows.empty()) {
        PositionOnRow(m_row);
        if (!SkipRows(1))
            return 0;
    } else if (!m_keyScope) {
        m_mainTable->GoTop(true);
        if (m_mainTable->IsEof())
            return 0;
    } else if (!m_mainTable->SeekValue(m_scopeKey, true) || !SkipRows(0)) {
        return 0;
    }
    int added = 0;
    for (;;) {
        // Refused rows do not count towards n; the loop goes on until n are accepted or no more
        // records follow.
        if (AddRecordRow(false))
            ++added;
        if (added >= n || !SkipRows(1))
            break;
    }
    m_row = saved;
    if (!m_rows.empty())
        PositionOnRow(m_row);
    if (added > 0)
        UpdateTotals(ETotals::None, true);
    return added;
}

// Moves the table to a row's record without changing m_row. Array rows and indices out of range
// are ignored. Deleted records are made visible for the jump when the window shows them.
void CTblWin::PositionOnRow(int row)
{
    if (!m_rowsFromTable || !m_mainTable || row < 0 || row >= GetRowCount())
        return;
    CShowDeleted shown(m_mainTable, m_deletedShown);
    m_mainTable->GoTo(m_rows[static_cast<size_t>(row)].id, true);
}

// Called after the cursor moved: puts the table on the record, drops a row found deleted, appends
// up to n rows and tells the handler about the new row. Returns the number of rows appended.
int CTblWin::SyncRecord(int n)
{
    PositionOnRow(m_row);
    int added = 0;
    CMainApp* app = GetApp();
    if (m_rowsLoaded && !PrintCommandSet() && !m_walking && !m_resyncGuard && m_mainTable && m_rowsFromTable) {
        // Keeps this block from being entered again if dropping or fetching a row moves the
        // cursor.
        CFlagScope guard(m_resyncGuard);
        const bool shared = m_mainTable->IsOpenedShared();
        // In a shared table another user may have deleted the record since the rows were loaded.
        // If deleted records are hidden, its row leaves the list now.
        if (app && app->m_multiUser && shared && !m_deletedShown && !m_rows.empty() && m_mainTable->IsDeleted()) {
            const int saved = m_blockCount;
            m_blockCount = 1;
            DropCurrentRow();
            m_blockCount = saved;
            if (View() && !(m_frame && m_frame->FindDialogOpen()))
                View()->Relayout();
        }
        if (n > 0 && shared)
            added = FetchRows(n);
    }
    if (m_handler && m_handler->m_lastRow != m_row && !m_rows.empty()) {
        // Recorded before the call, so that a handler which comes back here for the same row is
        // not notified twice.
        m_handler->m_lastRow = m_row;
        m_handler->OnRowChanged();
    }
    if (added > 0 && View() && !(m_frame && m_frame->FindDialogOpen()))
        View()->Relayout();
    return added;
}

// Goes on with a scan that Esc stopped, and answers whether more work is left.
bool CTblWin::IdleStep()
{
    if (!m_moreRows || !m_rowsLoaded || m_editing || !m_mainTable || m_type != 2)
        return false;
    // Asks to be called again later, because moving the table now would disturb the paint.
    if (View() && View()->IsPainting())
        return true;
    const int saved = m_row;
    const auto start = std::chrono::steady_clock::now();
    // The scan continues behind the last loaded row, not behind the cursor.
    PositionOnRow(GetRowCount() - 1);
    int added = 0;
    do {
        if (!SkipRows(1)) {
            m_moreRows = false;
            break;
        }
        m_row = GetRowCount() - 1;
        if (AddRecordRow(false))
            ++added;
    } while (std::chrono::steady_clock::now() - start < kIdlePass);
    m_row = saved;
    PositionOnRow(m_row);
    if (added > 0) {
        if (m_hasSummed)
            UpdateTotals(ETotals::None, true);
        if (View())
            View()->Relayout();
    }
    return m_moreRows;
}

// ---- totals ----

void CTblWin::AddRowToTotals()
{
    if (!m_hasSummed)
        return;
    CFlagScope updating(m_updatingTotals);
    for (size_t i = 0; i < m_summed.size(); ++i) {
        CValue v;
        // Read directly and not through GetCell: the table or m_row already stands on the row, and
        // positioning would open a nested deleted-records scope during the scan.
        m_columns[static_cast<size_t>(m_summed[i])].GetValue(v);
        if (v.IsNumeric())
            m_totals[i] += v.ToDouble();
    }
}

void CTblWin::ReformatFooters() { UpdateTotals(ETotals::None, true); }

// Corrects the sums for the current row instead of adding up all rows again. Remember before an
// edit and AddDifference after it: 100 remembered and 130 now adds 30. `reformat` also rewrites
// the footer texts.
void CTblWin::UpdateTotals(ETotals kind, bool reformat, bool selectedOnly)
{
    if (!m_hasSummed)
        return;
    CFlagScope updating(m_updatingTotals);
    const bool selected =
        !m_rows.empty() && m_row >= 0 && m_row < GetRowCount() && m_rows[static_cast<size_t>(m_row)].selected;
    for (size_t i = 0; i < m_summed.size(); ++i) {
        double d = 0;
        // Only the kinds that use the cell's value read it; the others leave the table where it
        // is.
        if (!m_rows.empty() && kind != ETotals::ResetSelected && kind != ETotals::None
            && kind != ETotals::SubtractRemembered) {
            CValue v;
            GetCell(v, m_summed[i]);
            if (v.IsNumeric())
                d = v.ToDouble();
        }
        double add = 0;
        switch (kind) {
        // Starts the selected sums from the full totals if anything is selected, else from 0.
        case ETotals::ResetSelected: m_selectedTotals[i] = m_selectedCount > 0 ? m_totals[i] : 0; break;
        case ETotals::Add: add = d; break;
        case ETotals::SubtractRemembered:
            add = -m_remembered[i];
            // Cleared, so that a second subtraction takes nothing away.
            m_remembered[i] = 0;
            break;
        case ETotals::Remember: m_remembered[i] = d; break;
        case ETotals::AddDifference: add = d - m_remembered[i]; break;
        case ETotals::None: break;
        }
        if (add != 0) {
            if (selected)
                m_selectedTotals[i] += add;
            // With `selectedOnly` the row changes only the sum of the selection, while the full
            // total stays.
            if (!selectedOnly)
                m_totals[i] += add;
        }
        if (reformat) {
            CTblCol& c = m_columns[static_cast<size_t>(m_summed[i])];
            // As soon as one row is selected, the footer shows the selection's sum in place of the
            // full total.
            const double shown = m_selectedCount > 0 ? m_selectedTotals[i] : m_totals[i];
            CValue total = CValue::FromDouble(shown);
            total.FormatText(c.m_footer, c.Grouping(), /*display=*/true, c.m_separator);
            if (c.m_trimZeros)
                c.TrimZeros(c.m_footer);
        }
    }
}

// ---- cells and rows ----

void CTblWin::GetCell(CValue& value, int column)
{
    value.Clear();
    // A negative column means the current one.
    if (column < 0)
        column = m_col;
    if (column >= ColumnCount() || m_rows.empty())
        return;
    PositionOnRow(m_row);
    m_columns[static_cast<size_t>(column)].GetValue(value);
}

// The element for the current row, or null when rows come from a table, the row is out of range or
// the element is not itself an array.
CValue* CTblWin::ColumnRowArray()
{
    if (m_rowsFromTable || !m_rowValues.IsArray() || m_row < 0 || m_row >= GetRowCount())
        return nullptr;
    CValue* element = m_rowValues.ElementAt(static_cast<int>(m_rows[static_cast<size_t>(m_row)].id));
    return element && element->IsArray() ? element : nullptr;
}

bool CTblWin::ColumnHandlerText(int code, CValue& value)
{
    if (!m_handler)
        return false;
    m_handler->GetColumnText(code, value);
    return true;
}

bool CTblWin::ColumnHandlerAccess(int code, CValue& value, const CValue& newValue, bool inPlace)
{
    if (!m_handler)
        return false;
    // A nil new value is passed as a null pointer, so the handler sees a call without anything to
    // store.
    m_handler->AccessColumnValue(code, value, newValue.IsNil() ? nullptr : &newValue, inPlace);
    return true;
}

// Returns 0 out of range, which is also the valid id of the first array row; callers that must
// tell them apart check the range first.
uint32_t CTblWin::GetRowId(int row)
{
    if (row < 0 || row >= GetRowCount())
        return 0;
    return m_rows[static_cast<size_t>(row)].id;
}

int CTblWin::FindColumn(const std::string& name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].MatchesName(name))
            return static_cast<int>(i);
    // An unknown name gives the current column, so the result is no proof that the name exists.
    return m_col;
}

// Leaves the table on the asked row while m_row stays, so the caller has to reposition if it needs
// the current record.
bool CTblWin::IsRowDeleted(int row)
{
    if (!m_mainTable || !m_rowsFromTable || row < 0 || row >= GetRowCount())
        return false;
    PositionOnRow(row);
    return m_mainTable->IsDeleted();
}

bool CTblWin::RowInScope(bool withTableFilter)
{
    if (!m_mainTable)
        return true;
    if (withTableFilter && m_mainTable->FilterOn() && !m_mainTable->FilterMatches())
        return false;
    if (m_keyScope && !m_mainTable->KeyStartsWithValue(m_scopeKey))
        return false;
    return true;
}

// ---- navigation ----

int CTblWin::GoToRow(int row)
{
    // A negative row or one past the end goes to the last row: with 10 rows, -1 and 12 both give
    // 9. The previous row is returned.
    const int previous = m_row;
    if (m_rows.empty()) {
        m_row = 0;
    } else {
        const int last = GetRowCount() - 1;
        m_row = row < 0 || row > last ? last : row;
    }
    SyncRecord(0);
    return previous;
}

bool CTblWin::GoPrevRow()
{
    if (m_row <= 0)
        return false;
    --m_row;
    SyncRecord(0);
    return true;
}

bool CTblWin::GoNextRow()
{
    if (m_row >= GetRowCount() - 1)
        return SyncRecord(1) > 0;
    ++m_row;
    SyncRecord(0);
    return true;
}

// Skips hidden columns and never goes left of the first enterable one. The column stays as it was
// when false is returned.
bool CTblWin::GoLeft()
{
    for (int c = m_col - 1; c >= m_firstEnterable; --c)
        if (m_columns[static_cast<size_t>(c)].IsShown()) {
            m_col = c;
            return true;
        }
    return false;
}

bool CTblWin::GoRight()
{
    for (int c = m_col + 1; c < ColumnCount(); ++c)
        if (m_columns[static_cast<size_t>(c)].IsShown()) {
            m_col = c;
            return true;
        }
    return false;
}

void CTblWin::GoFirstColumn()
{
    while (GoLeft()) {
    }
}

void CTblWin::GoLastColumn()
{
    while (GoRight()) {
    }
}

void CTblWin::PageDown()
{
    CHostTableView* view = View();
    if (!view)
        return;
    const int v = std::max(view->VisibleRows(), 1);
    const int t = view->FirstVisibleRow();
    const int b = t + v - 1;
    const int last = GetRowCount() - 1;
    if (m_rows.empty()) {
        SyncRecord(v);
        return;
    }
    // With 10 visible rows from 0, the cursor first goes to row 9. If row 6 is the last one
    // loaded, it stops there and asks for the 3 missing rows.
    if (m_row < b) {
        m_row = std::min(b, last);
        SyncRecord(last < b ? b - last : 0);
    } else {
        // From the bottom row it moves on by one row less than a page, 9 to 18, so one row stays
        // in sight; at the last row, that many more are requested.
        m_row = std::min(b + v - 1, last);
        SyncRecord(m_row == last ? v - 1 : 0);
    }
}

void CTblWin::PageUp()
{
    CHostTableView* view = View();
    if (!view)
        return;
    const int v = std::max(view->VisibleRows(), 1);
    const int t = view->FirstVisibleRow();
    // Goes to the first visible row, and from there up by one row less than a page, stopping at
    // row 0.
    if (m_row > t)
        m_row = t;
    else
        m_row = std::max(m_row - (v - 1), 0);
    SyncRecord(0);
}

// ---- tree levels ----

bool CTblWin::GoIn()
{
    // A node that cannot be entered as a tree level leads on to the next window instead.
    if (m_tree && EnterTreeLevel())
        return true;
    return EnterNext();
}

void CTblWin::GoOut()
{
    // Climbs one level if there is one; at the top level the window closes.
    if (m_tree && LeaveTreeLevel())
        return;
    Close();
}

bool CTblWin::EnterTreeLevel()
{
    if (m_rows.empty() || !m_mainTable || !m_mainTable->Tree())
        return false;
    PositionOnRow(m_row);
    CDbTree* tree = m_mainTable->Tree();
    if (!tree->IsRoot())
        return false;
    std::string name = tree->GetNodeName();
    // A name of blanks only becomes empty: nothing is found, the position wraps to 0 and the whole
    // text is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    name.erase(0, name.find_first_not_of(' '));
    CValue level;
    // Built in the array form LoadRows takes: row 0 of the new level in the same column. The
    // parent's scroll position is stored along but not applied, as element 5 is false.
    level.MakeArray(View() ? 6 : 4);
    level.At(0).SetText(tree->GetNodeCode());
    level.At(1) = CValue::FromInt(0);
    level.At(2) = CValue::FromInt(m_col);
    level.At(3).SetText(name);
    if (View()) {
        level.At(4) = CValue::FromInt(View()->FirstVisibleRow());
        level.At(5) = CValue::FromLogical(false);
    }
    // Saved first, since LoadRows overwrites both.
    const CValue previousKey = m_scopeKey;
    const int previousRow = m_row;
    if (!LoadRows(&level, false, false))
        return false;
    // The same array now becomes the way back, with the parent's key and row. Its name stays that
    // of the entered node, which BuildCaption shows.
    level.At(0) = previousKey;
    level.At(1) = CValue::FromInt(previousRow);
    m_path.push_back(level);
    return true;
}

bool CTblWin::LeaveTreeLevel()
{
    if (m_path.empty())
        return false;
    CValue level = m_path.back();
    m_path.pop_back();
    // Coming back, the scroll position saved on the way in is to be applied.
    if (level.Count() > 5)
        level.At(5) = CValue::FromLogical(true);
    LoadRows(&level, false, false);
    return true;
}

bool CTblWin::BuildCaption(std::string& text, bool rebuild)
{
    if (m_tree && !m_path.empty() && m_path.back().Count() > 3) {
        const std::string saved = m_head;
        // The entered node's name replaces the heading only while the base class builds the
        // caption.
        m_head = std::string(m_path.back().At(3).TextView());
        const bool ok = CDataWin::BuildCaption(text, rebuild);
        m_head = saved;
        return ok;
    }
    return CDataWin::BuildCaption(text, rebuild);
}

// ---- the text cache ----

void CTblWin::InvalidateCurrentRow() { m_cache.InvalidateRow(m_row); }

// InvalidateFrom counts cache entries, not rows: row 12 with the cache starting at row 10 is entry
// 2.
void CTblWin::InvalidateFromCurrent() { m_cache.InvalidateFrom(m_row - m_cache.FirstRow()); }

int CTblWin::CacheFirstVisibleRow() { return View() ? View()->FirstVisibleRow() : 0; }

void CTblWin::CacheGoToRow(int row)
{
    // Sets the row directly and not through GoToRow, so that filling the cache neither drops nor
    // appends rows.
    m_row = row;
    PositionOnRow(row);
    if (m_handler && m_handler->m_lastRow != row) {
        m_handler->m_lastRow = row;
        m_handler->OnRowChanged();
    }
}

void CTblWin::CacheCellText(int column, std::string& out)
{
    CTblCol& c = m_columns[static_cast<size_t>(column)];
    c.CellText(out);
    // One star per byte of the text, for the column types C and U only.
    if (m_input.password && (c.m_type == 'C' || c.m_type == 'U'))
        out.assign(out.size(), '*');
}

bool CTblWin::CacheRowDeleted(int row) { return IsRowDeleted(row); }

// The rows are reached by record number, so the order is switched off during the fill, unless
// m_keepOrder forbids it. -1 means there is nothing to restore.
void CTblWin::CacheBeginFill()
{
    m_fillOrder = -1;
    if (m_mainTable && m_rowsFromTable && !m_keepOrder && m_mainTable->GetOrder() != 0)
        m_fillOrder = m_mainTable->SetOrder(0);
}

void CTblWin::CacheEndFill(int savedRow, bool moved)
{
    // The order returns before the table is put back on the current row.
    if (m_fillOrder >= 0 && m_mainTable)
        m_mainTable->SetOrder(m_fillOrder);
    m_fillOrder = -1;
    // `moved` covers the case where the table was moved although m_row is the saved row again.
    if (moved || m_row != savedRow) {
        m_row = savedRow;
        PositionOnRow(m_row);
    }
    // The fill told the handler about other rows, so it now hears that the current one is back.
    if (m_handler && m_handler->m_lastRow != m_row && !m_rows.empty()) {
        m_handler->m_lastRow = m_row;
        m_handler->OnRowChanged();
    }
}

// Filling moves the cursor and the table's position, which a commit, an added row, a load or an
// output walk in progress depends on.
bool CTblWin::FillSafe() const { return !m_inCommit && !m_adding && !m_loading && !m_walking && m_rowsLoaded; }

void CTblWin::PreparePaint()
{
    CHostTableView* view = View();
    if (!view)
        return;
    EnsureSizesConverted();
    const int entries = view->VisibleRows() + 1;
    if (m_cache.EntryCount() != entries)
        m_cache.SetRowCount(entries);
    // When a fill is not possible now, the paint uses the texts already in the cache.
    if (FillSafe())
        m_cache.Refresh();
}
