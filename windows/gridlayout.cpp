/*
 * Turns column widths, row counts, heights and the client size into the geometry of a scrolling
 * grid, all in pixels. The setters store clamped input; Relayout then derives the scroll ranges,
 * the row area m_rows, the visible row count and the first shown row and column. Drawing,
 * repainting and hit testing read that shared state, so they give current answers only after a
 * layout. Fixed columns stand at the left, and the scrolled ones follow from m_firstColumn on.
 */
#include "windows/gridlayout.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Integer division rounding towards minus infinity, so that a point above the rows gives row -1.
int FloorDiv(int a, int b)
{
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// ceiling(a / b) for a >= 0, b > 0.
int CeilDiv(long long a, long long b) { return static_cast<int>((a + b - 1) / b); }

bool Near(int a, int b) { return std::abs(a - b) < kGridNear; }

} // namespace

int GridLineHeight(int lines, int charHeight) { return lines * charHeight + 2 * kGridVMargin - 1; }

// Takes the largest need among the included columns. Rows grow only for columns that wrap, headers
// for a long title in any included column, and the footer is one line. 30 characters of 8 pixels
// in a display width of 100 make 240 / 100, rounded up to 3 lines.
CGridHeights MeasureGridHeights(bool fontOk, int averageCharWidth, int charHeight,
                                const std::vector<CGridMeasureColumn>& columns, bool firstOnly)
{
    if (!fontOk)
        return {20, 20, 20};
    int rowLines = 1;
    int headerLines = 1;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (firstOnly && i > 0)
            break;
        const CGridMeasureColumn& c = columns[i];
        if (!c.included)
            continue;
        const auto lines = [&](int characters) {
            // A column without width would divide by zero, so it counts as one line.
            if (c.displayWidth <= 0 || characters <= 0)
                return 1;
            return CeilDiv(static_cast<long long>(characters) * averageCharWidth, c.displayWidth);
        };
        if (c.wordWrap)
            rowLines = std::max(rowLines, lines(c.dataWidth));
        headerLines = std::max(headerLines, lines(c.titleLength));
    }
    return {GridLineHeight(rowLines, charHeight), GridLineHeight(headerLines, charHeight),
            charHeight + 2 * kGridVMargin};
}

// Exact mode overwrites the stored heights, grow mode only raises them, and with neither nothing
// is touched. The result tells whether a height changed.
bool ApplyGridHeights(CGridHeights& stored, const CGridHeights& measured, bool setExactly, bool growOnly,
                      bool keepRowHeight)
{
    if (setExactly)
        return std::exchange(stored, measured) != measured;
    if (!growOnly)
        return false;
    bool changed = false;
    const auto raise = [&changed](int& height, int wanted) {
        if (height < wanted) {
            height = wanted;
            changed = true;
        }
    };
    if (!keepRowHeight)
        raise(stored.row, measured.row);
    raise(stored.header, measured.header);
    raise(stored.footer, measured.footer);
    return changed;
}

int EffectiveRowHeight(int stored, int charHeight)
{
    return stored < 1 ? std::max(1, GridLineHeight(1, charHeight)) : stored;
}

void CGridLayout::SetColumns(std::vector<CGridColumn> columns)
{
    m_columns = std::move(columns);
    for (CGridColumn& c : m_columns) {
        c.width = std::max(0, c.width);
        c.border = std::clamp(c.border, 0, c.width);
    }
}

void CGridLayout::SetHeights(int row, int header, int footer)
{
    m_rowHeight = std::max(1, row);
    m_headerHeight = std::max(0, header);
    m_footerHeight = std::max(0, footer);
}

void CGridLayout::SetBarExtents(int verticalWidth, int horizontalHeight)
{
    m_vBarWidth = std::max(0, verticalWidth);
    m_hBarHeight = std::max(0, horizontalHeight);
}

void CGridLayout::SetClientSize(int width, int height)
{
    m_clientWidth = std::max(0, width);
    m_clientHeight = std::max(0, height);
}

int CGridLayout::FixedEnd() const { return std::clamp(m_fixedCount, 0, ColumnCount()); }

// Width as laid out, not as stored: while m_visible is set, a scrolled column is cut to the space
// beside the fixed ones. With a client of 300 and 100 of it fixed, a column of 400 counts as 200.
// Fixed columns keep their full width, and a column out of range has none.
int CGridLayout::ColumnWidth(int column, int* border) const
{
    if (border)
        *border = 0;
    if (column < 0 || column >= ColumnCount())
        return 0;
    const CGridColumn& c = m_columns[column];
    int width = c.width;
    if (m_visible && column >= FixedEnd())
        width = std::min(width, std::max(0, m_clientWidth - FixedWidth()));
    if (border)
        *border = std::min(c.border, width);
    return width;
}

int CGridLayout::FixedWidth() const
{
    int sum = 0;
    for (int c = 0; c < FixedEnd(); ++c)
        sum += m_columns[c].width;
    return sum;
}

int CGridLayout::RightEdge() const
{
    int x = FixedWidth();
    for (int c = std::max(m_firstColumn, FixedEnd()); c < ColumnCount() && x < m_clientWidth; ++c)
        x += ColumnWidth(c);
    return std::min(x, m_clientWidth);
}

// A scrolled column left of the first shown one gets just the fixed width, as the loop adds
// nothing for it.
int CGridLayout::ColumnRight(int column) const
{
    if (column < FixedEnd()) {
        int sum = 0;
        for (int c = 0; c <= column; ++c)
            sum += ColumnWidth(c);
        return sum;
    }
    int x = FixedWidth();
    for (int c = std::max(m_firstColumn, FixedEnd()); c <= column && c < ColumnCount(); ++c)
        x += ColumnWidth(c);
    return x;
}

// Unlike RightEdge this isn't cut at the client, so comparing it with the client width tells
// whether the remaining columns fit.
int CGridLayout::ScrolledSum() const
{
    int x = FixedWidth();
    for (int c = std::max(m_firstColumn, FixedEnd()); c < ColumnCount(); ++c)
        x += ColumnWidth(c);
    return x;
}

int CGridLayout::LayoutRects()
{
    if (m_clientWidth > 0 && m_clientHeight > 0) {
        m_rows.left = ColumnWidth(0);
        m_rows.top = m_headerHeight;
        m_rows.bottom = std::max(m_rows.top, m_clientHeight - m_footerHeight);
        m_rows.right = RightEdge();
        // Counts whole rows, but at least 1 even when the client is too low or the table has no
        // rows. The return value adds one for a partly shown row.
        m_visibleRows = std::max(1, std::min(m_rows.Height() / SafeRowHeight(), m_rowCount));
    }
    return m_visibleRows + 1;
}

void CGridLayout::UpdateScrollRanges(int width, int height)
{
    if (m_inScrollRanges)
        return;
    m_inScrollRanges = true;
    // The client shrinks by the bars that are shown: measure as if they were not.
    if (m_vMax > 0 && !m_alwaysVScroll)
        width += m_vBarWidth;
    if (m_hMax > 0)
        height += m_hBarHeight;
    const int rowsHeight = std::max(0, height - m_headerHeight - m_footerHeight);
    const int page = rowsHeight / SafeRowHeight();
    // 25 rows on a page of 10 give a maximum of 24. When all rows fit, or not even one does, it is
    // 0, which stands for no bar.
    m_vMax = page > 0 && page < m_rowCount ? m_rowCount - 1 : 0;
    if (m_vMax > 0 && !m_alwaysVScroll)
        width -= m_vBarWidth;

    int running = FixedWidth();
    bool fits = true;
    bool anyWidth = false;
    for (int c = FixedEnd(); c < ColumnCount(); ++c) {
        anyWidth = anyWidth || m_columns[c].width > 0;
        running += m_columns[c].width;
        fits = fits && running <= width;
    }
    if (!fits && anyWidth) {
        const int shown = m_shownCount > 0 ? m_shownCount : ColumnCount();
        m_hMax = std::max(0, shown - 1);
        // The horizontal bar takes height from the rows: 10 rows of 20 fit in 200, but beside a
        // bar of 16 only 184 / 20 = 9 do, so the vertical range becomes 9 as well.
        if (m_vMax == 0 && (rowsHeight - m_hBarHeight) / SafeRowHeight() < m_rowCount)
            m_vMax = std::max(0, m_rowCount - 1);
    } else {
        m_hMax = 0;
    }
    m_vPage = page;
    m_inScrollRanges = false;
}

// The order matters: ShowCell scrolls by the visible row count and right edge that LayoutRects
// sets, and the thumb positions follow from the first row and column it settles on.
void CGridLayout::Relayout(bool keepFirstRow, int currentRow, int currentColumn)
{
    if (!keepFirstRow)
        m_firstRow = 0;
    m_firstColumn = FixedEnd();
    UpdateScrollRanges(m_clientWidth, m_clientHeight);
    LayoutRects();
    ShowCell(currentRow, currentColumn);
    m_vPos = m_firstRow;
    // The thumb goes to the end as soon as the remaining columns fit, even if the first shown
    // column is lower than m_hMax.
    m_hPos = m_firstColumn == FixedEnd() ? 0 : (ScrolledSum() <= m_clientWidth ? m_hMax : m_firstColumn);
}

// Scrolls just far enough to bring the cell into view and tells whether the view moved.
bool CGridLayout::ShowCell(int row, int column)
{
    const int previousRow = m_firstRow;
    const int previousColumn = m_firstColumn;
    if (row < m_firstRow)
        m_firstRow = row;
    // When all rows fit, the view starts at row 0. Otherwise, with 10 visible rows, going to row
    // 25 brings the first row to at least 16.
    if (m_rowCount <= m_visibleRows)
        m_firstRow = 0;
    else
        m_firstRow = std::max(m_firstRow, row - m_visibleRows + 1);
    m_firstRow = std::clamp(m_firstRow, 0, std::max(0, m_rowCount - 1));

    // Going to a fixed column also scrolls the other columns back to their start.
    if (column < m_firstColumn) {
        m_firstColumn = std::max(column, FixedEnd());
    } else {
        int right = ColumnRight(column);
        const int left = right - ColumnWidth(column);
        if (right > m_rows.right && left > FixedWidth()) {
            // The limit keeps the target column itself from being scrolled out, even when it is
            // wider than the space.
            const int limit = std::min(column, LastColumn());
            while (right > m_rows.right && m_firstColumn < limit) {
                right -= ColumnWidth(m_firstColumn);
                ++m_firstColumn;
            }
        }
    }
    if (m_firstColumn != previousColumn)
        m_rows.right = RightEdge();
    return m_firstRow != previousRow || m_firstColumn != previousColumn;
}

// Lists what to repaint after a move and brings the thumb positions in line. A column scroll
// repaints everything right of column 0, a row scroll the row area. The old and the new cell
// follow if anything moved, and are left out when their row is out of view.
std::vector<CGridRect> CGridLayout::InvalidateChanged(const CMove& move)
{
    std::vector<CGridRect> rects;
    const bool columnsMoved = m_firstColumn != move.previousFirstColumn;
    if (columnsMoved) {
        rects.push_back({ColumnWidth(0), 0, m_clientWidth, m_clientHeight});
        m_rows.right = RightEdge();
        if (m_firstColumn == FixedEnd())
            m_hPos = 0;
        else
            m_hPos = ScrolledSum() <= m_clientWidth ? m_hMax : m_firstColumn;
    }
    // A previous first row of -1 forces the rows to be repainted.
    const bool rowsMoved = move.previousFirstRow == -1 || m_firstRow != move.previousFirstRow;
    if (rowsMoved) {
        rects.push_back({0, m_rows.top, m_rows.right, m_rows.bottom});
        m_vPos = m_firstRow;
    }
    if (!columnsMoved && !rowsMoved && move.previousRow == move.currentRow && move.previousColumn == move.currentColumn)
        return rects;
    for (const CGridRect& r : {CellRect(move.previousRow, move.previousColumn, move.wholeRow),
                               CellRect(move.currentRow, move.currentColumn, move.wholeRow)}) {
        if (!r.IsEmpty())
            rects.push_back(r);
    }
    return rects;
}

CGridRect CGridLayout::CellRect(int row, int column, bool wholeRow) const
{
    const int index = row - m_firstRow;
    // index may equal m_visibleRows: that is the partly shown row below the whole ones.
    if (row < 0 || index < 0 || index > m_visibleRows)
        return {};
    const int top = m_rows.top + index * SafeRowHeight();
    if (wholeRow)
        return {m_rows.left, top, m_rows.right, top + SafeRowHeight() + 1};
    return {ColumnLeft(column), top, ColumnRight(column) + 1, top + SafeRowHeight() + 1};
}

CGridRect CGridLayout::EditorRect(int row, int column) const
{
    // Unlike CellRect this doesn't give an empty rectangle for a row above the view but places it
    // on the first line.
    const int index = std::max(0, row - m_firstRow);
    int border = 0;
    const int width = ColumnWidth(column, &border);
    const int right = ColumnRight(column);
    const int top = m_rows.top + index * SafeRowHeight();
    return {right - width, top, right + 1 - border, top + SafeRowHeight() + 1};
}

CGridRect CGridLayout::RowStrip(int row) const
{
    const int index = row - m_firstRow;
    if (row < 0 || index < 0 || index > m_visibleRows)
        return {};
    const int top = m_rows.top + index * SafeRowHeight();
    return {0, top, m_clientWidth, top + SafeRowHeight() + 1};
}

CGridLayout::CExtent CGridLayout::GetExtent(bool wholeClient) const
{
    CExtent e;
    e.width = FixedWidth() + 1;
    for (int c = FixedEnd(); c < ColumnCount(); ++c)
        e.width += m_columns[c].width;
    const int rowsPart = std::max(std::max(m_rowCount, 1) * SafeRowHeight(), m_headerHeight + m_footerHeight);
    e.height =
        wholeClient ? m_clientHeight : m_headerHeight + m_footerHeight + rowsPart + (m_footerHeight == 0 ? 1 : 0);
    return e;
}

std::vector<CGridLayout::CDrawnColumn> CGridLayout::DrawnColumns() const
{
    std::vector<CDrawnColumn> drawn;
    int x = 0;
    const auto add = [&](int c) {
        int border = 0;
        const int width = ColumnWidth(c, &border);
        if (width > 0)
            drawn.push_back({c, x, x + width, border});
        x += width;
    };
    for (int c = 0; c < FixedEnd() && x < m_rows.right; ++c)
        add(c);
    for (int c = std::max(m_firstColumn, FixedEnd()); c < ColumnCount() && x < m_rows.right; ++c)
        add(c);
    return drawn;
}

CGridLayout::CHit CGridLayout::HitTest(int x, int y) const
{
    CHit hit;
    if (y < m_rows.top || (m_headerHeight > 0 && y == m_rows.top))
        hit.row = kGridRowHeader;
    else if (y >= m_rows.bottom)
        hit.row = kGridRowFooter;
    else {
        // One partly shown row is accepted, and space below the last row counts as that row: with
        // 3 rows, all in view, index 3 gives row 2.
        const int index = (y - m_rows.top) / SafeRowHeight();
        // An empty window has no last row to fall back to.
        if (m_rowCount <= 0 || index > m_visibleRows)
            hit.row = kGridRowNone;
        else
            hit.row = std::min(m_firstRow + index, m_rowCount - 1);
    }
    if (m_markerShown && x < m_rows.left)
        hit.column = kGridColumnMarker;
    else if (x > m_rows.right)
        hit.column = LastColumn();
    else
        hit.column = ColumnAt(x);
    return hit;
}

// A border pixel belongs to the column on its left, as running >= x ends the walk. Past the last
// column the walk runs out, and the last one tried is returned.
int CGridLayout::ColumnAt(int x, int* rightEdge) const
{
    int running = 0;
    int tried = -1;
    int first = 0;
    int end = FixedEnd();
    if (x > FixedWidth()) {
        running = FixedWidth();
        first = std::max(m_firstColumn, FixedEnd());
        end = ColumnCount();
    }
    for (int c = first; c < end; ++c) {
        running += ColumnWidth(c);
        tried = c;
        if (running >= x)
            break;
    }
    if (tried < 0)
        tried = std::max(0, LastColumn());
    if (rightEdge)
        *rightEdge = running;
    return tried;
}

// The edges are tried in order of precedence: header, footer, row, column. The anchor is the side
// that stays put and from which DraggedSize measures; the default zone means that no edge is near.
CGridLayout::CResizeZone CGridLayout::HitTestResize(int x, int y, bool hasHeader, bool hasFooter) const
{
    CResizeZone zone;
    if (x > m_rows.right)
        return zone;
    if (hasHeader && Near(y, m_headerHeight))
        return {EGridResize::HeaderHeight, 0};
    if (hasFooter && Near(y, m_rows.bottom))
        return {EGridResize::FooterHeight, m_clientHeight};
    // Rounding down matters in the header: with its bottom at 20 and rows of 20, y = 15 gives row
    // -1, where plain division would give row 0.
    const int r = FloorDiv(y - m_rows.top, SafeRowHeight());
    if (r > m_visibleRows)
        return zone;
    // Rows are resized in the marker column, by the lower edge of row r: a header of 20, rows of
    // 20 and y = 59 give r = 1, edge 60 and anchor 40.
    if (r >= 0 && m_markerShown && x < m_rows.left - kGridNear && Near(y, m_headerHeight + (r + 1) * SafeRowHeight()))
        return {EGridResize::RowHeight, m_headerHeight + r * SafeRowHeight()};
    if (y < m_headerHeight) {
        const int px = std::min(x, m_rows.right);
        int right = 0;
        const int column = ColumnAt(px, &right);
        const int distance = right - px;
        if (distance >= 1 && distance <= kGridNear)
            return {EGridResize::ColumnWidth, right - ColumnWidth(column), column};
    }
    return zone;
}

// Keeps the point inside the client and on its own side of the anchor, so that a dragged size can
// shrink to nothing but not turn over.
void CGridLayout::ClampDragPoint(const CResizeZone& zone, int& x, int& y) const
{
    x = std::clamp(x, 0, std::max(0, m_clientWidth - 1));
    y = std::clamp(y, 0, std::max(0, m_clientHeight - 1));
    switch (zone.mode) {
    case EGridResize::ColumnWidth: x = std::max(x, zone.anchor); break;
    case EGridResize::FooterHeight: y = std::min(y, zone.anchor); break;
    case EGridResize::HeaderHeight:
    case EGridResize::RowHeight: y = std::max(y, zone.anchor); break;
    case EGridResize::None: break;
    }
}

// The footer grows upwards: with the anchor at 300 and y at 270 it is 30. A row is held to at
// least 1 and to the given minimum.
int CGridLayout::DraggedSize(const CResizeZone& zone, int x, int y, int minRowHeight) const
{
    switch (zone.mode) {
    case EGridResize::ColumnWidth: return std::max(0, x - zone.anchor);
    case EGridResize::HeaderHeight: return std::max(0, y);
    case EGridResize::FooterHeight: return std::max(0, zone.anchor - y);
    case EGridResize::RowHeight: return std::max({1, minRowHeight, y - zone.anchor});
    case EGridResize::None: break;
    }
    return 0;
}

// Returns the first row the scroll leads to and leaves m_firstRow itself alone.
int CGridLayout::VerticalScroll(EGridScroll code, int position) const
{
    int first = m_firstRow;
    const int lastFirst = std::max(0, m_rowCount - m_visibleRows);
    const auto up = [&first](int steps) {
        for (int i = 0; i < steps && first > 0; ++i)
            --first;
    };
    const auto down = [&](int steps) {
        for (int i = 0; i < steps && first + m_visibleRows < m_rowCount; ++i)
            ++first;
    };
    switch (code) {
    case EGridScroll::LineUp: up(1); break;
    case EGridScroll::LineDown: down(1); break;
    case EGridScroll::PageUp: up(m_visibleRows - 1); break;
    case EGridScroll::PageDown: down(m_visibleRows - 1); break;
    case EGridScroll::Top: first = 0; break;
    case EGridScroll::Bottom: first = lastFirst; break;
    case EGridScroll::Thumb: first = std::clamp(position, 0, lastFirst); break;
    }
    return first;
}

int CGridLayout::HorizontalScroll(EGridScroll code, int position) const
{
    const int low = FixedEnd();
    const int high = std::max(low, LastColumn());
    int first = std::clamp(m_firstColumn, low, high);
    // The right edge of column c when the scrolled columns start at `from`.
    const auto rightFrom = [this](int from, int c) {
        int x = FixedWidth();
        for (int k = from; k <= c && k < ColumnCount(); ++k)
            x += ColumnWidth(k);
        return x;
    };
    switch (code) {
    case EGridScroll::LineUp: --first; break;
    case EGridScroll::LineDown: ++first; break;
    case EGridScroll::Top: first = low; break;
    case EGridScroll::Bottom: first = high; break;
    case EGridScroll::Thumb: first = position; break;
    // If the first column alone fills the client, the page is that one column. Otherwise the start
    // advances until c, the last column in view, ends inside the client, and jumps past c if the
    // rest still doesn't fit. With a client of 300, columns of 100 and c = 2, column 3 comes
    // first.
    case EGridScroll::PageDown: {
        const int c = ColumnAt(m_rows.right - kGridHMargin);
        if (rightFrom(first, first) >= m_clientWidth || c < first) {
            ++first;
            break;
        }
        while (first < c && rightFrom(first, c) >= m_clientWidth)
            ++first;
        if (rightFrom(first, LastColumn()) >= m_clientWidth)
            first = c + 1;
        break;
    }
    // Steps back while c, the first scrolled column in view, still ends inside the client. With a
    // client of 300, columns of 100 and c = 5, the start goes from 5 to 3. A column that fills the
    // view by itself moves back just one.
    case EGridScroll::PageUp: {
        const int c = ColumnAt(FixedWidth() + kGridHMargin);
        if (rightFrom(first, c) >= m_rows.right && RightEdge() >= m_clientWidth) {
            --first;
            break;
        }
        while (first > low && rightFrom(first, c) < m_clientWidth)
            --first;
        break;
    }
    }
    // The line steps and the thumb aren't checked in the switch; this holds them between the first
    // scrolled column and the last.
    return std::clamp(first, low, high);
}
