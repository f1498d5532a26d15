// The form window's selections and margins, as the editor uses them.
#include <algorithm>

#include "forms/blankwin.h"
#include "host/views.h"
#include "core/value.h"

namespace {

// Hundredths of a millimetre, the unit of m_Margins: 500 is 5 mm and 10000 is 100 mm.
constexpr int kMinMargin = 500, kMaxMargin = 10000;
constexpr int kFirstFormCommand = 33048, kLastFormCommand = 33063;
constexpr int kCmdFilePrint = 57607, kCmdFilePrintPreview = 57609;

} // namespace

void CBlankWin::ClearCellSelection()
{
    // The count only decides whether to repaint; the flags of all cells are cleared in either
    // case.
    const bool had = m_SelectedCells != 0;
    for (CBlankRow& row : m_Rows)
        for (CBlankCell& cell : row.m_Cells)
            cell.m_Selected = false;
    m_SelectedCells = 0;
    if (had)
        Redraw(false, false);
}

void CBlankWin::StartCellSelection()
{
    // Clearing comes first, since run after SelectCurrentCell it would drop the cell the selection
    // starts from.
    ClearCellSelection();
    m_ExtendSelection = true;
    SelectCurrentCell();
}

// The pointers lead into m_Rows, so adding or removing rows or cells makes them stale. End-of-row
// cells are left out of a selection, but the fallback to the current cell does not test the type.
int CBlankWin::CollectCells(std::vector<CBlankCell*>& cells)
{
    cells.clear();
    for (CBlankRow& row : m_Rows)
        for (CBlankCell& cell : row.m_Cells)
            if (cell.m_Selected && cell.m_Type != kCellEndOfRow)
                cells.push_back(&cell);
    if (cells.empty()) {
        m_SelectedCells = 0;
        if (CBlankCell* current = CurrentCell())
            cells.push_back(current);
    }
    return static_cast<int>(cells.size());
}

bool CBlankWin::IsRowSelected(int row)
{
    const CBlankRow* r = RowAt(row);
    // RowAt takes -1 as the current row, so a negative index is ruled out here; otherwise -1 would
    // answer for that row.
    return row >= 0 && r && r->m_Selected;
}

void CBlankWin::SelectRow(int row)
{
    CBlankRow* r = row >= 0 ? RowAt(row) : nullptr;
    // The count moves only when the flag flips, so selecting a row twice counts it once.
    if (r && !r->m_Selected) {
        r->m_Selected = true;
        ++m_selectedCount;
    }
}

void CBlankWin::UnselectRow(int row)
{
    CBlankRow* r = row >= 0 ? RowAt(row) : nullptr;
    if (r && r->m_Selected) {
        r->m_Selected = false;
        --m_selectedCount;
    }
}

int CBlankWin::CollectRows(std::vector<CBlankRow*>& rows)
{
    rows.clear();
    for (CBlankRow& row : m_Rows)
        if (row.m_Selected)
            rows.push_back(&row);
    if (rows.empty()) {
        // No flag is set, so the count is brought back in line with that. The current row is
        // handed out without being marked as selected.
        m_selectedCount = 0;
        if (CBlankRow* current = RowAt(m_row))
            rows.push_back(current);
    }
    return static_cast<int>(rows.size());
}

void CBlankWin::SetMargins(int left, int top, int right, int bottom)
{
    const int values[4] = {left, top, right, bottom};
    // A negative value leaves its margin as it was: with 300, -1, 12000, 2000 the left becomes
    // 500, the top stays, the right becomes 10000 and the bottom 2000.
    for (size_t i = 0; i < 4; ++i)
        if (values[i] >= 0)
            m_Margins[i] = std::clamp(values[i], kMinMargin, kMaxMargin);
}

void CBlankWin::ApplyPageSetup(const CHostPageCaps* caps)
{
    SetPrinterPage();
    if (caps)
        ReadPrinterCaps(*caps);
    SetModified();
    // A form opened without a source window has no m_Source.
    if (m_Source)
        m_Source->GoToState(1);
    if (m_View)
        m_View->UpdateScrollSizes();
}

void CBlankWin::OnWindowCommand(int id)
{
    // Both ends of the range belong to the view; without a view the command goes to the base
    // class.
    if (m_View && id >= kFirstFormCommand && id <= kLastFormCommand) {
        m_View->OnViewCommand(id);
        return;
    }
    CDataWin::OnWindowCommand(id);
}

void CBlankWin::OnFrameCommand(int id)
{
    if (m_View && (id == kCmdFilePrint || id == kCmdFilePrintPreview)) {
        m_View->OnViewCommand(id);
        return;
    }
    CDataWin::OnFrameCommand(id);
}

CValue CBlankWin::CellText()
{
    const CBlankCell* cell = CurrentCell();
    return CValue::FromCString(cell ? cell->m_Text : std::string());
}

bool CBlankWin::StoreCellText(const std::string& text)
{
    CBlankCell* cell = CurrentCell();
    // Refused past the last row and on the end-of-row cell, and the form is then not marked as
    // modified.
    if (!cell || cell->m_Type == kCellEndOfRow)
        return false;
    cell->m_Text = text;
    cell->m_TextChanged = true;
    SetModified();
    Redraw(false, false);
    return true;
}
