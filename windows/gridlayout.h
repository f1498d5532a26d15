#pragma once
// The arithmetic of the table view over plain numbers: heights from font metrics, column widths and
// edges, the rows rectangle, scroll ranges and steps, showing a cell, what a move repaints, hit
// tests, resize zones and the sizes a drag stores. The Qt view feeds it sizes in pixels and paints
// what it computes, so every rule is tested without a display.
#include <vector>

// Right and bottom are exclusive.
struct CGridRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const CGridRect&) const = default;
};

struct CGridColumn {
    int width = 0;  // shown width in pixels: 0 while hidden or not included
    int border = 0; // the border strip at the column's right, inside its width
};

// What the row, header and footer heights are measured from (one column each).
struct CGridMeasureColumn {
    bool included = true;
    bool wordWrap = false;
    int dataWidth = 0;    // characters
    int titleLength = 0;  // characters
    int displayWidth = 0; // pixels
};

struct CGridHeights {
    int row = 0;
    int header = 0;
    int footer = 0;
    bool operator==(const CGridHeights&) const = default;
};

// Cell margins of the grid.
inline constexpr int kGridHMargin = 3;
inline constexpr int kGridVMargin = 2;
// A point is near a line when it is less than this many pixels away.
inline constexpr int kGridNear = 5;

// Hit-test rows that are no row.
inline constexpr int kGridRowHeader = -1;
inline constexpr int kGridRowFooter = -2;
inline constexpr int kGridRowNone = -3;
inline constexpr int kGridColumnMarker = -1;

enum class EGridResize {
    None = 0,
    ColumnWidth = 1,
    HeaderHeight = 2,
    FooterHeight = 3,
    RowHeight = 6,
};

enum class EGridScroll {
    LineUp,   // line left
    LineDown, // line right
    PageUp,   // page left
    PageDown, // page right
    Top,
    Bottom,
    Thumb, // thumb position and track
};

// One height the fonts and metrics give: lines of `charHeight` pixels with the margins.
int GridLineHeight(int lines, int charHeight);

// Heights measured from the font: `fontOk` false gives 20 for all three. `firstOnly` counts only
// column 0 (the table browser's columns follow the browsed table).
CGridHeights MeasureGridHeights(bool fontOk, int averageCharWidth, int charHeight,
                                const std::vector<CGridMeasureColumn>& columns, bool firstOnly);

// How measured heights reach the window's stored ones. Set-exactly stores all three; grow-only
// raises each smaller one (the row height not when `keepRowHeight`, the one-value input window);
// true when the stored heights changed.
bool ApplyGridHeights(CGridHeights& stored, const CGridHeights& measured, bool setExactly, bool growOnly,
                      bool keepRowHeight);

// A row height read from the description: below 1 pixel it is taken as one text line.
int EffectiveRowHeight(int stored, int charHeight);

class CGridLayout {
public:
    // What the window gives.
    void SetColumns(std::vector<CGridColumn> columns);
    const std::vector<CGridColumn>& Columns() const { return m_columns; }
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    void SetFixedCount(int count) { m_fixedCount = count; }
    int FixedCount() const { return m_fixedCount; }
    void SetShownCount(int count) { m_shownCount = count; } // the window's visible column count
    void SetHeights(int row, int header, int footer);
    int RowHeight() const { return m_rowHeight; }
    int HeaderHeight() const { return m_headerHeight; }
    int FooterHeight() const { return m_footerHeight; }
    void SetRowCount(int count) { m_rowCount = count < 0 ? 0 : count; }
    int RowCount() const { return m_rowCount; }
    void SetAlwaysVScroll(bool on) { m_alwaysVScroll = on; }
    bool AlwaysVScroll() const { return m_alwaysVScroll; }
    // The vertical bar's width and the horizontal bar's height.
    void SetBarExtents(int verticalWidth, int horizontalHeight);
    void SetClientSize(int width, int height);
    int ClientWidth() const { return m_clientWidth; }
    int ClientHeight() const { return m_clientHeight; }
    void SetMarkerShown(bool shown) { m_markerShown = shown; }
    bool MarkerShown() const { return m_markerShown; }
    // Before the view is shown scrolled columns are not cut to the client.
    void SetVisible(bool visible) { m_visible = visible; }

    // The view's scroll state.
    int FirstRow() const { return m_firstRow; }
    void SetFirstRow(int row) { m_firstRow = row; }
    int FirstColumn() const { return m_firstColumn; }
    void SetFirstColumn(int column) { m_firstColumn = column; }
    int VisibleRows() const { return m_visibleRows; }
    const CGridRect& RowsRect() const { return m_rows; }
    int VerticalMax() const { return m_vMax; }
    int VerticalPage() const { return m_vPage; }
    int HorizontalMax() const { return m_hMax; }
    int VerticalPos() const { return m_vPos; }
    int HorizontalPos() const { return m_hPos; }
    void SetVerticalPos(int pos) { m_vPos = pos; }
    void SetHorizontalPos(int pos) { m_hPos = pos; }
    // Which bars show: with the always-on flag the vertical one stays (disabled at range 0).
    bool VerticalBarShown() const { return m_alwaysVScroll || m_vMax > 0; }
    bool VerticalBarEnabled() const { return m_vMax > 0; }
    bool HorizontalBarShown() const { return m_hMax > 0; }

    // Widths and edges.
    int ColumnWidth(int column, int* border = nullptr) const;
    int FixedWidth() const;
    int RightEdge() const;
    int ColumnRight(int column) const;
    int ColumnLeft(int column) const { return ColumnRight(column) - ColumnWidth(column); }

    // The rows rectangle and visible rows; the text cache's row count (visible rows + 1) is returned.
    int LayoutRects();
    void UpdateScrollRanges(int width, int height);
    // Scroll ranges, rectangles and the current cell shown; the first row is kept when asked.
    void Relayout(bool keepFirstRow, int currentRow, int currentColumn);

    // Scrolls so that the cell is visible; true when the first row or column moved.
    bool ShowCell(int row, int column);

    // What changed between the previous and the current state. The scroll positions follow.
    struct CMove {
        int previousFirstRow = -1;
        int previousFirstColumn = 0;
        int previousRow = 0;
        int previousColumn = 0;
        int currentRow = 0;
        int currentColumn = 0;
        bool wholeRow = false;
    };
    std::vector<CGridRect> InvalidateChanged(const CMove& move);

    // One cell one row high at the row's place (whole row: the rows rectangle's width); empty when
    // the row is not visible.
    CGridRect CellRect(int row, int column, bool wholeRow = false) const;
    // The current cell as the editors cover it: less its border strip, one pixel wider and taller.
    CGridRect EditorRect(int row, int column) const;
    // The strip of one visible row across the client; empty when not visible.
    CGridRect RowStrip(int row) const;

    // The size the grid wants: all columns, all rows (at least one).
    struct CExtent {
        int width = 0;
        int height = 0;
    };
    CExtent GetExtent(bool wholeClient = false) const;

    // The columns as drawn, fixed ones and then the scrolled ones while they start left of the rows
    // rectangle's right edge; columns of width 0 are not drawn.
    struct CDrawnColumn {
        int column = 0;
        int left = 0;
        int right = 0; // left + width
        int border = 0;
    };
    std::vector<CDrawnColumn> DrawnColumns() const;

    // Hit tests. A row of kGridRowHeader, kGridRowFooter or kGridRowNone; a column of
    // kGridColumnMarker left of the rows rectangle.
    struct CHit {
        int row = kGridRowNone;
        int column = 0;
    };
    CHit HitTest(int x, int y) const;
    int ColumnAt(int x, int* rightEdge = nullptr) const;

    struct CResizeZone {
        EGridResize mode = EGridResize::None;
        int anchor = 0;
        int column = -1; // column width only
    };
    CResizeZone HitTestResize(int x, int y, bool hasHeader, bool hasFooter) const;
    // The mouse position kept inside the client and on the anchor's side during a drag.
    void ClampDragPoint(const CResizeZone& zone, int& x, int& y) const;
    // The size a drag ending at (x, y) stores: the new width or height. A row is at least one text
    // line high (`minRowHeight`), header and footer at least 0, a column width at least 0.
    int DraggedSize(const CResizeZone& zone, int x, int y, int minRowHeight) const;

    // Scroll steps: the new first row, and the new first scrolled column. `position` is the thumb's.
    int VerticalScroll(EGridScroll code, int position) const;
    int HorizontalScroll(EGridScroll code, int position) const;

private:
    int SafeRowHeight() const { return m_rowHeight > 0 ? m_rowHeight : 1; }
    int LastColumn() const { return ColumnCount() - 1; }
    int FixedEnd() const; // the fixed count within the columns
    int ScrolledSum() const;

    std::vector<CGridColumn> m_columns;
    int m_fixedCount = 1;
    int m_shownCount = 0;
    int m_rowHeight = 1;
    int m_headerHeight = 0;
    int m_footerHeight = 0;
    int m_rowCount = 0;
    bool m_alwaysVScroll = false;
    int m_vBarWidth = 0;
    int m_hBarHeight = 0;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    bool m_markerShown = false;
    bool m_visible = true;

    int m_firstRow = 0;
    int m_firstColumn = 1;
    int m_visibleRows = 1;
    CGridRect m_rows;
    int m_vMax = 0;
    int m_vPage = 0;
    int m_hMax = 0;
    int m_vPos = 0;
    int m_hPos = 0;
    bool m_inScrollRanges = false;
};
