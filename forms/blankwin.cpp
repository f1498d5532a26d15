/*
 * Keeps a form's current row and cell and decides, row by row, what a print run puts on a sheet.
 * BeginPrint rewinds the form and its data source; NextRow then hands out row indexes, looping
 * back inside repeated blocks and testing row conditions, while NewPage records where a page
 * starts so that GoToPage can return to it. m_row and m_col are one cursor for navigation and
 * printing alike, and a condition's formula may move it too. The lists kept per page hold page n
 * at index n - 1.
 */
#include "forms/blankwin.h"

#include <algorithm>
#include <cstdio>

#include "core/eval.h"
#include "core/fuzzy.h"
#include "core/names.h"
#include "core/utils.h"
#include "forms/printvars.h"
#include "host/views.h"
#include "shell/mainapp.h"

namespace {

// The screen resolution at which the form font's heights are taken.
constexpr int kScreenDpiY = 96;

bool CoreFlag(int handle) { return GetVariable(handle).ToLogical(); }

int CoreNumber(int handle) { return GetVariable(handle).ToInt(); }

std::string FormVariableName(int i) { return "_V" + std::to_string(i); }

// An inch is 2540 hundredths of a millimetre: 4960 dots at 600 dpi give 20997. A resolution of 0
// gives 0 instead of a division by zero.
int ToHimetric(int units, int dpi) { return dpi > 0 ? MulDiv(units, 2540, dpi) : 0; }

} // namespace

CBlankWin::CBlankWin() { m_type = 5; }

CBlankRow* CBlankWin::RowAt(int index)
{
    // -1 stands for the current row, which may itself lie past the last one; the range check then
    // gives null. The pointer goes into m_Rows and is invalid once rows are added or removed.
    if (index == -1)
        index = m_row;
    if (index < 0 || index >= static_cast<int>(m_Rows.size()))
        return nullptr;
    return &m_Rows[static_cast<size_t>(index)];
}

CBlankCell* CBlankWin::CurrentCell()
{
    CBlankRow* row = RowAt(m_row);
    return row ? row->CellAt(m_col) : nullptr;
}

void CBlankWin::SelectCell(CBlankCell& cell)
{
    // A cell already selected is passed over, so m_SelectedCells counts it once; end-of-row cells
    // are not counted.
    if (cell.m_Selected || cell.m_Type == kCellEndOfRow)
        return;
    cell.m_Selected = true;
    ++m_SelectedCells;
}

void CBlankWin::SelectCurrentCell()
{
    if (CBlankCell* cell = CurrentCell())
        SelectCell(*cell);
}

// ---- navigation ----

bool CBlankWin::MoveRow(bool next)
{
    // On failure nothing moves. On success the column goes back to 0 in both the form and the row,
    // which must agree, and an extended selection gains just the target row's first cell.
    const int rows = GetRowCount();
    int target = next ? m_row + 1 : m_row - 1;
    if (!next && m_row >= rows) // past the last row: back to the last
        target = rows - 1;
    if (rows == 0 || target < 0 || target >= rows)
        return false;
    const bool extend = m_ExtendSelection;
    m_ExtendSelection = false;
    m_row = target;
    CBlankRow& row = m_Rows[static_cast<size_t>(target)];
    row.m_CurCell = 0;
    m_col = 0;
    m_ExtendSelection = extend;
    if (extend)
        SelectCurrentCell();
    return true;
}

bool CBlankWin::GoRight()
{
    CBlankRow* row = RowAt(m_row);
    if (!row)
        return false;
    // The row steps from its own m_CurCell, so the form's column is copied into it first. After
    // the row's last cell the move goes on to the next row.
    row->m_CurCell = static_cast<int16_t>(m_col);
    if (row->NextCell())
        return true;
    return MoveRow(true);
}

bool CBlankWin::GoLeft()
{
    if (m_Rows.empty())
        return false;
    // Past the last row there is no cell to step back from, so this part is skipped and MoveRow
    // goes to the last row.
    if (m_row < GetRowCount()) {
        CBlankRow& row = m_Rows[static_cast<size_t>(m_row)];
        row.m_CurCell = static_cast<int16_t>(m_col);
        if (row.PrevCell())
            return true;
    }
    // To the previous row's end-of-row cell (the last row's from past it) without selecting the
    // cells on the way.
    const bool extend = m_ExtendSelection;
    m_ExtendSelection = false;
    const bool moved = MoveRow(false);
    if (moved)
        GoLastColumn();
    m_ExtendSelection = extend;
    if (moved && extend)
        SelectCurrentCell();
    return moved;
}

bool CBlankWin::GoNextRow() { return MoveRow(true); }

bool CBlankWin::GoPrevRow() { return MoveRow(false); }

void CBlankWin::GoFirstColumn()
{
    if (CBlankRow* row = RowAt(m_row)) {
        row->m_CurCell = static_cast<int16_t>(m_col);
        row->FirstCell();
        m_col = row->m_CurCell;
    }
}

void CBlankWin::GoLastColumn()
{
    if (CBlankRow* row = RowAt(m_row)) {
        row->m_CurCell = static_cast<int16_t>(m_col);
        row->LastCell();
        m_col = row->m_CurCell;
    }
}

void CBlankWin::GoFirstRow()
{
    // Goes back one row at a time, so with an extended selection the first cell of each row passed
    // is selected, which a direct jump would miss.
    while (GoPrevRow()) {
    }
    GoFirstColumn();
}

void CBlankWin::GoLastRow()
{
    const int last = GetRowCount() - 1;
    // Walks cell by cell rather than row by row, and stops on entering the last row, in its first
    // column.
    while (m_row < last && GoRight()) {
    }
}

int CBlankWin::GoToRow(int row)
{
    // The result is the row before the move, whether or not a move took place; it does not tell
    // success. Compare m_row afterwards for that.
    const int before = m_row;
    const int rows = GetRowCount();
    if (row < 0 || row > rows || row == m_row)
        return before;
    if (row == rows) { // past the last: no current cell
        m_row = rows;
        m_col = 0;
        return before;
    }
    while (m_row != row)
        if (!(row < m_row ? GoPrevRow() : GoNextRow()))
            break;
    return before;
}

// ---- pagination ----

bool CBlankWin::BeginPrint(bool restart)
{
    // Sets the counters and the form back to page 1 and its first row, then rewinds the source.
    // The answer is false when the source is at its end straight away, so there is nothing to
    // print from it.
    const CSysVarHandles& vars = SysVars();
    m_Copies = CoreNumber(vars.Copy_Print);
    m_FirstPageRun = true;
    m_PageNo = 1;
    SetLibraryNumber("Pg_Count", 1);
    m_FirstPage = CoreNumber(vars.Pg_Start);
    m_LastPage = CoreNumber(vars.Pg_Finish);
    GoFirstRow();
    SetLibraryFlag("Repit", false);
    SetLibraryFlag("IsLast", false);
    m_KeepFoot = LibraryFlag("KeepFoot");
    if (m_Source) {
        if (m_Source->MainTable() >= 0)
            SetCurrentTable(m_Source->MainTable());
        if (restart) {
            m_Source->StepOutputRow(true);
        } else {
            // Without a restart the source returns to its state for page 1, and its rows are
            // started anew only if the form was changed.
            m_Source->GoToState(1);
            if (m_changed)
                m_Source->StepOutputRow(true);
        }
        const int type = m_Source->Type();
        if (m_OnPlace && !m_Source->HasSelection() && (type == 2 || type == 3))
            m_Source->SetWalkStart(m_SourceRow);
    }
    // Entry 0 holds the variables as they were at the start of page 1. It is taken once and kept
    // for later runs, while the entries of further pages are dropped for NewPage to take again.
    if (m_KeepSnapshots) {
        if (!m_Snapshots.IsArray())
            m_Snapshots.MakeArray(0);
        if (m_Snapshots.Count() == 0) {
            CValue snapshot;
            SnapshotFormVariables(snapshot);
            m_Snapshots.ArrayAppend(snapshot);
        }
        m_Snapshots.ArrayResize(1);
    }
    m_PageStarts.assign(1, 0);
    return !SourceEnded();
}

bool CBlankWin::StepOutputRow(bool restart)
{
    if (restart)
        return BeginPrint(false);
    // A form without a source has no further output rows, so the step fails.
    return m_Source && m_Source->StepOutputRow(false);
}

void CBlankWin::NewPage(int page)
{
    if (page < 1)
        return;
    if (m_Source)
        m_Source->PushState(page);
    if (m_KeepSnapshots) {
        if (!m_Snapshots.IsArray())
            m_Snapshots.MakeArray(0);
        // A page reached before keeps its first snapshot. Appending puts the new one at index page
        // - 1 as long as pages come in order.
        if (m_Snapshots.Count() < page) {
            CValue snapshot;
            SnapshotFormVariables(snapshot);
            m_Snapshots.ArrayAppend(snapshot);
        }
    }
    if (static_cast<int>(m_PageStarts.size()) < page) {
        m_PageStarts.resize(static_cast<size_t>(page), 0);
        const CBlankRow* current = RowAt(m_row);
        // The row GoToPage will return to: the current row if it is '$'; otherwise the previous
        // page's start, unless "Repit" is set, which gives row 0. With starts {0, 12}, page 3 gets
        // 12, or 0 with "Repit".
        int start = 0;
        if (current && current->m_Kind == '$')
            start = m_row;
        else if (!LibraryFlag("Repit") && page >= 2)
            start = m_PageStarts[static_cast<size_t>(page - 2)];
        m_PageStarts[static_cast<size_t>(page - 1)] = start;
    }
    SetLibraryFlag("Repit", false);
    // No block stays open from one sheet to the next; NextRow opens it again when it meets its
    // first row.
    m_BlockStarts.clear();
    m_BlockCounts.clear();
}

void CBlankWin::GoToPage(int page)
{
    // A page whose source state was not recorded is refused before anything is changed.
    if (page < 1 || !m_Source || m_Source->StateCount() < page)
        return;
    m_PageNo = page;
    SetLibraryNumber("Pg_Count", page);
    m_Source->GoToState(page);
    // Page 3 uses snapshot 2 and start row 2. The source is moved first and the variables are
    // restored after it, so what the move may do to them does not remain.
    if (m_KeepSnapshots && m_Snapshots.IsArray() && m_Snapshots.Count() >= page)
        RestoreFormVariables(m_Snapshots.At(page - 1));
    if (static_cast<int>(m_PageStarts.size()) >= page)
        GoToRow(m_PageStarts[static_cast<size_t>(page - 1)]);
}

bool CBlankWin::PrintsOnThisSheet(const CBlankRow& row) const
{
    switch (row.m_PrintOn) {
    case 1: return m_PageNo == 1;
    // Known only once the source has ended, or earlier if "IsLast" is set.
    case 2: return SourceEnded() || LibraryFlag("IsLast");
    default: return true;
    }
}

void CBlankWin::CloseBlock()
{
    // The two lists are parallel, one start and one count per open block with the innermost at the
    // back, so they must grow and shrink together.
    if (!m_BlockStarts.empty()) {
        m_BlockStarts.pop_back();
        m_BlockCounts.pop_back();
    }
}

int CBlankWin::StopNextRow(bool* blockStarted, int* blockStartRow)
{
    // Forgets the open blocks and clears the caller's block report. It leaves the caller's end
    // flag alone, so -1 can mean either a sheet break or the end of the form.
    m_BlockStarts.clear();
    m_BlockCounts.clear();
    if (blockStarted)
        *blockStarted = false;
    if (blockStartRow)
        *blockStartRow = -1;
    return -1;
}

// Gives the index of the next row to print and moves the form past it. -1 with end false means
// that this sheet is finished while m_row still stands on the row that stopped it; -1 with end
// true means no row is left. skipCount carries the number of rejected rows from one call to the
// next.
int CBlankWin::NextRow(bool lastSheetCheck, bool& end, bool allowNewSheet, bool* blockStarted, int* blockStartRow,
                       int* skipCount)
{
    // The original gave up after 52 skipped rows, which ended pages of long forms before their
    // totals; a form may now skip all its rows once over and still end an empty block.
    const int skipLimit = std::max(50, GetRowCount());
    // Starting at -1, the limit of 50 is passed at the 52nd rejected row; with 80 rows the limit
    // is 80 and the 82nd ends the search.
    int counter = skipCount ? *skipCount : -1;
    const int rows = GetRowCount();
    for (;;) {
        end = false;
        if (m_row < 0 || m_row >= rows) {
            end = true;
            return StopNextRow(blockStarted, blockStartRow);
        }
        int r = m_row;
        // The kind of the row examined; after a jump back it stays the end row's.
        char k = m_Rows[static_cast<size_t>(r)].m_Kind;
        bool jumped = false;
        int endRow = -1;
        bool accept = false;
        bool reexamine = false;
        // Steps 2 to 6; a move to another row without a jump examines that row from step 2.
        for (;;) {
            const CBlankRow& row = m_Rows[static_cast<size_t>(r)];
            // The '$' row is left as the current one, so a later call that allows a new sheet
            // begins with it.
            if (k == '$' && !allowNewSheet)
                return StopNextRow(blockStarted, blockStartRow);
            if (lastSheetCheck && row.m_PrintOn == 2 && !SourceEnded())
                return StopNextRow(blockStarted, blockStartRow);
            // The comparison with the innermost start keeps a block from being opened a second
            // time when its first row is met again.
            if ((k == '*' || k == '#') && (m_BlockStarts.empty() || m_BlockStarts.back() != r)) {
                if (m_BlockStarts.empty() && blockStarted) {
                    *blockStarted = true;
                    if (blockStartRow)
                        *blockStartRow = r;
                    MeasureFoot();
                }
                m_BlockStarts.push_back(r);
                // The count is the number of passes still due. -1 for '*' is not above 0 and so is
                // not counted down; such a block ends by a flag, the end of the source or a
                // condition.
                m_BlockCounts.push_back(k == '#' ? row.m_Repeat : -1);
                SetLibraryFlag("StopBlock", false);
            }
            if (!m_BlockStarts.empty() && (k == '@' || r == rows - 1)) {
                if (blockStarted && m_BlockStarts.size() == 1) {
                    *blockStarted = false;
                    // Reports the block's last row: the one before '@', or the form's last row
                    // when that closes the block.
                    if (blockStartRow)
                        *blockStartRow = k == '@' ? r - 1 : r;
                }
                if (LibraryFlag("StopBlock")) {
                    CloseBlock();
                    SetLibraryFlag("StopBlock", false);
                } else if (SourceEnded() && CoreFlag(SysVars().Min_Page)) {
                    CloseBlock();
                } else {
                    endRow = r;
                    // With '#' at row 3, a repeat of 3 and '@' at row 5, the count goes 3, 2, 1, 0
                    // at row 5, giving rows 3, 4, 3, 4, 3, 4 and then 5, if these have cells and
                    // no conditions. The jump comes before the '@' row is accepted, so that row
                    // prints after the last pass.
                    int& count = m_BlockCounts.back();
                    if (count > 0 && --count == 0) {
                        CloseBlock();
                        m_Repeating = false;
                    } else {
                        GoToRow(m_BlockStarts.back());
                        m_Repeating = true;
                        jumped = true;
                    }
                }
            }
            // Rows meant for another sheet are passed over. Without a jump the row arrived at goes
            // through the same checks, since it may be a '$' or open a block.
            while (!PrintsOnThisSheet(m_Rows[static_cast<size_t>(m_row)]))
                if (!GoNextRow()) {
                    end = true;
                    return -1;
                }
            if (m_row != r && !jumped) {
                r = m_row;
                k = m_Rows[static_cast<size_t>(r)].m_Kind;
                continue;
            }
            break;
        }
        // Step 7: the condition, which may move the row.
        for (;;) {
            CBlankRow& current = m_Rows[static_cast<size_t>(m_row)];
            if (current.m_Condition.empty()) {
                // A row of a special kind without cells just steers the flow and takes no place on
                // paper. After a jump back k is the end row's kind.
                accept = k == ' ' || current.DataCellCount() > 0;
                break;
            }
            const int before = m_row;
            // The formula receives this form and may change m_row, so the position is compared
            // before and after.
            const bool holds = RowCondition(m_row);
            if (m_row != before && m_row >= 0 && m_row < rows && !jumped) {
                // the formula moved the form: that row is examined from the start
                reexamine = true;
                break;
            }
            if (m_row < 0 || m_row >= rows) {
                end = true;
                return StopNextRow(blockStarted, blockStartRow);
            }
            if (holds) {
                accept = true;
                break;
            }
            if (!jumped) {
                accept = false;
                break;
            }
            // After a jump back: the first row of the block whose condition holds, else the block
            // ends at its end row, whose own condition decides.
            {
                const int top = m_BlockStarts.empty() ? m_row : m_BlockStarts.back();
                int found = -1;
                // In a block from row 4 to row 7, a false condition on row 4 leads to rows 5 and 6
                // in turn, then to 7. A row without a condition counts as holding.
                for (int i = top + 1; i < endRow; ++i)
                    if (RowCondition(i)) {
                        found = i;
                        break;
                    }
                if (found >= 0) {
                    GoToRow(found);
                    accept = true;
                    break;
                }
                CloseBlock();
                m_Repeating = false;
                GoToRow(endRow);
                if (blockStartRow)
                    *blockStartRow = -1;
                jumped = false;
                accept = RowCondition(m_row);
                break;
            }
        }
        if (reexamine)
            continue;
        if (accept) {
            // Kept before the step, since GoNextRow changes m_row. On the last row with a block
            // still open, end stays false: the next call may jump back to the block's start.
            const int answer = m_row;
            const bool moved = GoNextRow();
            end = !moved && m_BlockStarts.empty();
            if (skipCount)
                *skipCount = 0;
            return answer;
        }
        {
            const bool moved = GoNextRow();
            if (!moved && m_BlockStarts.empty()) {
                end = true;
                return -1;
            }
        }
        // Bounds the search when conditions keep failing inside a repeating block, which would
        // otherwise go round without end.
        ++counter;
        if (skipCount)
            *skipCount = counter;
        if (counter > skipLimit) {
            end = true;
            return -1;
        }
    }
}

void CBlankWin::MeasureFoot()
{
    m_FootHeight = 0;
    m_FootLastHeight = 0;
    m_FootStart = -1;
    const int rows = GetRowCount();
    int firstBlock = -1, firstEnd = -1;
    int i = std::max(m_row, 0);
    // The foot ends before the next '$' or at the end of the form. It starts at the first '@';
    // with a block but no '@', it is the last row alone.
    for (; i < rows; ++i) {
        const char kind = m_Rows[static_cast<size_t>(i)].m_Kind;
        if (kind == '$')
            break;
        if ((kind == '#' || kind == '*') && firstBlock < 0)
            firstBlock = i;
        if (kind == '@' && firstEnd < 0)
            firstEnd = i;
    }
    const int last = i - 1;
    if (last <= m_row)
        return;
    const int start = firstEnd >= 0 ? firstEnd : firstBlock >= 0 ? last : -1;
    if (start < 0)
        return;
    for (int j = start; j <= last; ++j) {
        const CBlankRow& row = m_Rows[static_cast<size_t>(j)];
        // Follows the rule in NextRow: a special row without cells is not printed and so adds no
        // height. Rows for the last sheet count just with m_KeepFoot, and then in both totals.
        const int height = row.m_Kind == ' ' || row.DataCellCount() > 0 ? row.m_Height : 0;
        if (row.m_PrintOn != 2)
            m_FootHeight += height;
        else if (m_KeepFoot) {
            m_FootHeight += height;
            m_FootLastHeight += height;
        }
    }
    m_FootStart = start;
}

bool CBlankWin::RowCondition(int index)
{
    const CBlankRow* row = RowAt(index);
    // No such row, or no condition, counts as true. A formula that fails to evaluate counts as
    // false.
    if (!row || row->m_Condition.empty())
        return true;
    // A copy, because the formula can reach this form and may alter its rows while the text is
    // being evaluated.
    const std::string condition = row->m_Condition;
    CValue result = CValue::FromLogical(true);
    const CValue self = CValue::FromWindow(this);
    // Errors are kept quiet during the evaluation and the former setting is put back on both
    // outcomes.
    const bool shown = SetShowErrors(false);
    const bool ok = EvalText(condition, &result, 1, &self);
    SetShowErrors(shown);
    return ok && result.Deref().ToLogical();
}

int CBlankWin::CountPages() const
{
    int sheets = 0;
    // Both vertical margins are counted once. On a page 29700 high with margins of 1000, 60 rows
    // of 500 make 32000, which gives 2 pages. Repeated blocks are counted as a single pass.
    int64_t sum = m_Margins[1] + m_Margins[3];
    for (const CBlankRow& row : m_Rows) {
        sum += row.m_Height;
        if (row.m_Kind == '$') {
            ++sheets;
            sum = m_Margins[1] + m_Margins[3];
        }
    }
    // At least 1, so that a form without a page height does not divide by zero.
    const int64_t height = std::max<int32_t>(m_PageHeight, 1);
    if (sum <= height)
        return sheets + 1;
    return sheets + static_cast<int>(sum / height) + (sum % height != 0 ? 1 : 0);
}

void CBlankWin::Redraw(bool now, bool rebuildFont)
{
    if (!m_View)
        return;
    if (rebuildFont) {
        CHostFont font;
        // If the font text cannot be read, the cells keep their fonts; otherwise every cell loses
        // its own font to the form's, and the form counts as changed.
        if (TextToFont(m_font, font)) {
            FontHeightToTenthPoints(font, kScreenDpiY);
            m_Font = font;
            for (CBlankRow& row : m_Rows)
                for (CBlankCell& cell : row.m_Cells)
                    cell.m_Font = font;
            m_changed = true;
        }
    }
    m_View->EnsureCellVisible(m_row, m_col);
    if (now || m_ExtendSelection)
        m_View->Repaint(true);
}

void CBlankWin::SetPrinterPage()
{
    CMainApp* app = GetApp();
    if (!app || app->m_noPrinter)
        return;
    app->m_printerOrientation = m_PageWidth > m_PageHeight ? 2 : 1;
    // The sum is the same upright or sideways: A5 is 14800 + 21000 = 35800 and A3 is 29700 + 42000
    // = 71700. Any other size is sent to A4.
    switch (m_PageWidth + m_PageHeight) {
    case 35800: app->m_printerPaper = kPaperA5; break;
    case 71700: app->m_printerPaper = kPaperA3; break;
    default: app->m_printerPaper = kPaperA4; break;
    }
}

void CBlankWin::ReadPrinterCaps(const CHostPageCaps& caps)
{
    // Rounded to whole millimetres, which removes the error of the dots: 4960 dots at 600 dpi give
    // 20997, stored as 21000.
    m_PageWidth = static_cast<int32_t>(RoundTo(ToHimetric(caps.physicalWidth, caps.dpiX), -2));
    m_PageHeight = static_cast<int32_t>(RoundTo(ToHimetric(caps.physicalHeight, caps.dpiY), -2));
    int32_t& left = m_Margins[0];
    int32_t& top = m_Margins[1];
    int32_t& right = m_Margins[2];
    int32_t& bottom = m_Margins[3];
    m_Unprintable[0] = ToHimetric(caps.offsetX, caps.dpiX);
    m_Unprintable[1] = ToHimetric(caps.offsetY, caps.dpiY);
    // The far edge is what remains of the page: 21000 less a printable 20151 and a near edge of
    // 423 leaves 426.
    m_Unprintable[2] = m_PageWidth - ToHimetric(caps.printableWidth, caps.dpiX) - m_Unprintable[0];
    m_Unprintable[3] = m_PageHeight - ToHimetric(caps.printableHeight, caps.dpiY) - m_Unprintable[1];
    // The near margins are raised first, so that nearSide - nearLeast in fit cannot be negative
    // and the shift goes one way.
    left = std::max(left, m_Unprintable[0]);
    top = std::max(top, m_Unprintable[1]);
    auto fit = [this](int32_t& nearSide, int32_t& farSide, int32_t nearLeast, int32_t farLeast) {
        if (farSide >= farLeast)
            return;
        if (!m_IsSystem) {
            // Moves the print area instead of narrowing it: left 1000 (least 400) and right 300
            // (least 500) become 800 and 500. A system form keeps its near margin, and just the
            // far one grows.
            const int32_t shift = std::min(farLeast - farSide, nearSide - nearLeast);
            nearSide -= shift;
            farSide += shift;
        }
        farSide = std::max(farSide, farLeast);
    };
    fit(left, right, m_Unprintable[0], m_Unprintable[2]);
    fit(top, bottom, m_Unprintable[1], m_Unprintable[3]);
}

// ---- form variables ----

void CBlankWin::SnapshotFormVariables(CValue& snapshot)
{
    snapshot.MakeArray(kFormVariables);
    for (int i = 0; i < kFormVariables; ++i) {
        const int handle = FindVariable(FormVariableName(i));
        // A variable that does not exist leaves its place in the array unfilled, so index i still
        // belongs to _V and i on restoring.
        if (handle >= 0)
            snapshot.At(i) = GetVariable(handle).Deref();
    }
}

void CBlankWin::RestoreFormVariables(const CValue& snapshot)
{
    const CValue& array = snapshot.Deref();
    if (!array.IsArray())
        return;
    // Bounded by both counts, so a shorter array restores the variables it has and leaves the
    // others as they are.
    for (int i = 0; i < kFormVariables && i < array.Count(); ++i) {
        const int handle = FindVariable(FormVariableName(i));
        if (handle >= 0)
            GetVariable(handle) = array.At(i);
    }
}

void CBlankWin::SaveVars()
{
    // Replaces an existing entry for the current page and adds none, so nothing happens before
    // BeginPrint or NewPage has taken that page's snapshot.
    if (!LibraryFlag("Save_Vars") || m_PageNo < 1 || !m_Snapshots.IsArray() || m_Snapshots.Count() < m_PageNo)
        return;
    SnapshotFormVariables(m_Snapshots.At(m_PageNo - 1));
}
