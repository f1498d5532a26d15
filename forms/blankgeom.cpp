/*
 * Turns points into rows, cells and border lines, rows and cells into rectangles, and a finished
 * border drag into new sizes. Everything is measured from the rectangles held by the renderer, so
 * the page has to be laid out first. A hit carries its kind, the line or edge it is measured from,
 * and the row and cell. ClampDrag and ApplyDrag read these back to limit the coordinate and to
 * convert the distance into 0.01 mm.
 */
#include "forms/blankgeom.h"

#include <algorithm>
#include <cstdlib>

#include "core/utils.h"
#include "forms/blankrender.h"
#include "forms/blankwin.h"

namespace {

// Strictly less: with a tolerance of 4 a point up to 3 units away still hits.
bool IsNear(int a, int b) { return std::abs(a - b) < kHitTolerance; }

int ToHundredths(int device, int dpi) { return dpi > 0 ? MulDiv(device, 2540, dpi) : 0; }

} // namespace

CBlankHit HitTest(const CBlankRenderer& renderer, CBlankWin& form, int x, int y, int dpiX, int dpiY)
{
    const CHostRect& p = renderer.m_ScreenPrintable;
    CBlankHit hit;
    // Margin lines are tested before rows and cells, so where a margin and another border are both
    // within reach the margin wins.
    if (IsNear(x, p.left))
        return {kHitLeftMargin, p.left, -1, -1};
    if (IsNear(x, p.right))
        return {kHitRightMargin, p.right, -1, -1};
    if (IsNear(y, p.top))
        return {kHitTopMargin, p.top, -1, -1};
    if (IsNear(y, p.bottom))
        return {kHitBottomMargin, p.bottom, -1, -1};
    if (y < p.top)
        return hit;
    if (y >= p.bottom) {
        hit.row = -3;
        return hit;
    }
    // Beside the printable area a row's bottom edge can be grabbed and the cell loop is skipped;
    // between the margins it is the other way round.
    const bool beside = x < p.left || x > p.right;
    int top = p.top;
    hit.row = -2;
    for (size_t r = 0; r < form.m_Rows.size(); ++r) {
        CBlankRow& row = form.m_Rows[r];
        const int bottom = top + row.HeightInDevice(dpiY);
        if (beside && IsNear(y, bottom))
            return {kHitRowEdge, top, static_cast<int>(r), -1};
        if (y < bottom) {
            hit.row = static_cast<int>(r);
            int left = p.left;
            hit.cell = x < p.left ? -1 : x >= p.right ? -3 : -2;
            for (size_t c = 0; c < row.m_Cells.size() && !beside; ++c) {
                const int right = left + row.CellWidthInDevice(dpiX, static_cast<int>(c));
                // The edge is tested before the interior, so it reaches a few units into both
                // neighbours. The end-of-row cell has no edge to drag.
                if (row.m_Cells[c].m_Type != kCellEndOfRow && IsNear(x, right))
                    return {kHitCellEdge, left, hit.row, static_cast<int>(c)};
                if (x >= left && x < right) {
                    hit.cell = static_cast<int>(c);
                    break;
                }
                left = right;
            }
            return hit;
        }
        top = bottom;
    }
    return hit;
}

int RowTop(const CBlankRenderer& renderer, CBlankWin& form, int row, int dpiY)
{
    int top = renderer.m_ScreenPrintable.top;
    const int rows = static_cast<int>(form.m_Rows.size());
    // An empty form gives -1 here; the loop then does not run and the printable top comes back.
    row = std::min(row, rows - 1);
    for (int r = 0; r < row; ++r)
        top += form.m_Rows[static_cast<size_t>(r)].HeightInDevice(dpiY);
    return top;
}

CHostRect CellRect(const CBlankRenderer& renderer, CBlankWin& form, int row, int cell, int dpiX, int dpiY)
{
    if (form.m_Rows.empty())
        return {};
    row = std::clamp(row, 0, static_cast<int>(form.m_Rows.size()) - 1);
    const CBlankRow& r = form.m_Rows[static_cast<size_t>(row)];
    const int top = RowTop(renderer, form, row, dpiY);
    const int bottom = top + r.HeightInDevice(dpiY);
    if (r.m_Cells.empty())
        return {renderer.m_CopyOriginX, top, renderer.m_CopyOriginX, bottom};
    cell = std::clamp(cell, 0, static_cast<int>(r.m_Cells.size()) - 1);
    // Both sides come from CellRight, so neighbours share an edge, and a later cell wholly past
    // the printable right gets no width.
    const int left = cell == 0 ? renderer.m_CopyOriginX : renderer.CellRight(r, static_cast<size_t>(cell - 1), dpiX);
    return {left, top, renderer.CellRight(r, static_cast<size_t>(cell), dpiX), bottom};
}

namespace {

int ScrollAxis(int start, int end, int index, int scroll, int client)
{
    if (index == 0)
        return 0;
    // With a client size of 400 and scroll 0, a cell from 500 to 600 gives 600 - 400 = 200; one
    // from 500 to 1000 is larger than the client area and gives its start, 500.
    if (end - scroll > client)
        return end - start > client ? start : end - client;
    if (start < scroll)
        return start;
    return scroll;
}

} // namespace

CHostSize ScrollToShow(const CHostRect& cell, int row, int column, CHostSize scroll, CHostSize client)
{
    if (row == 0 && column == 0)
        return {0, 0};
    return {ScrollAxis(cell.left, cell.right, column, scroll.width, client.width),
            ScrollAxis(cell.top, cell.bottom, row, scroll.height, client.height)};
}

int ClampDrag(const CBlankRenderer& renderer, const CBlankHit& drag, int coordinate)
{
    const CHostRect& p = renderer.m_ScreenPrintable;
    switch (drag.kind) {
    // Keeps the new size at one unit or more: an edge measured from 100 cannot be dragged before
    // 101.
    case kHitCellEdge:
    case kHitRowEdge: return std::max(coordinate, drag.position + 1);
    case kHitTopMargin: return std::min(coordinate, p.bottom - 1);
    case kHitBottomMargin: return std::max(coordinate, p.top + 1);
    case kHitLeftMargin: return std::min(coordinate, p.right - 1);
    case kHitRightMargin: return std::max(coordinate, p.left + 1);
    default: return coordinate;
    }
}

void ApplyDrag(const CBlankRenderer& renderer, CBlankWin& form, const CBlankHit& drag, int coordinate, int dpiX,
               int dpiY)
{
    coordinate = ClampDrag(renderer, drag, coordinate);
    switch (drag.kind) {
    case kHitCellEdge:
        // A row or cell that is not found stays as it is. At 96 dpi an edge released 96 units
        // right of the cell's left asks for a width of 2540, which SetWidth may still raise to the
        // minimum.
        if (CBlankRow* row = form.RowAt(drag.row))
            if (CBlankCell* cell = row->CellAt(drag.cell))
                cell->SetWidth(ToHundredths(coordinate - drag.position, dpiX));
        break;
    case kHitRowEdge:
        if (CBlankRow* row = form.RowAt(drag.row))
            row->SetHeight(ToHundredths(coordinate - drag.position, dpiY));
        break;
    case kHitTopMargin: form.SetMargins(-1, ToHundredths(coordinate, dpiY), -1, -1); break;
    // The bottom line of a long sheet lies on its last page: measured from that page's bottom.
    case kHitBottomMargin:
        form.SetMargins(-1, -1, -1, ToHundredths(renderer.m_PageSize.height - coordinate, dpiY));
        break;
    case kHitLeftMargin: form.SetMargins(ToHundredths(coordinate, dpiX), -1, -1, -1); break;
    case kHitRightMargin:
        form.SetMargins(-1, -1, ToHundredths(renderer.m_PageSize.width - coordinate, dpiX), -1);
        break;
    // Other kinds leave before the form is marked as modified.
    default: return;
    }
    form.SetModified();
}
