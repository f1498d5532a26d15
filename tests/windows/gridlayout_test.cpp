#include "windows/gridlayout.h"

#include <gtest/gtest.h>

namespace {

// A grid of a 20-pixel marker column (fixed) and scrolled columns of the given widths, header 20,
// footer 19, rows 17 high, in a client of `width` x `height`.
CGridLayout MakeGrid(std::vector<int> scrolled, int width = 350, int height = 300, int rows = 100,
                     bool alwaysVScroll = false)
{
    CGridLayout grid;
    std::vector<CGridColumn> columns{{20, 0}};
    for (int w : scrolled)
        columns.push_back({w, 0});
    grid.SetColumns(columns);
    grid.SetFixedCount(1);
    grid.SetHeights(17, 20, 19);
    grid.SetRowCount(rows);
    grid.SetBarExtents(16, 16);
    grid.SetClientSize(width, height);
    grid.SetMarkerShown(true);
    grid.SetAlwaysVScroll(alwaysVScroll);
    grid.Relayout(false, 0, 1);
    return grid;
}

} // namespace

TEST(GridLayoutTest, ColumnsScrollInOneAtATime)
{
    CGridLayout grid = MakeGrid({100, 100, 100, 100, 100});
    EXPECT_EQ(grid.RightEdge(), 350); // column 4 starts at 320, inside the client, and is cut there
    EXPECT_EQ(grid.ColumnRight(3), 320);
    struct Case {
        int column;
        int firstColumn;
    };
    for (const Case& c : {Case{3, 1}, Case{4, 2}, Case{5, 3}, Case{2, 2}, Case{1, 1}}) {
        grid.ShowCell(0, c.column);
        EXPECT_EQ(grid.FirstColumn(), c.firstColumn) << "column " << c.column;
        EXPECT_LE(grid.ColumnRight(c.column), grid.RowsRect().right);
    }
    // A fixed column scrolls back to the first scrolled column.
    grid.ShowCell(0, 4);
    grid.ShowCell(0, 0);
    EXPECT_EQ(grid.FirstColumn(), 1);
}

TEST(GridLayoutTest, OneScrolledColumnWiderThanTheSpaceIsDrawnCut)
{
    CGridLayout grid = MakeGrid({500, 60});
    EXPECT_EQ(grid.ColumnWidth(1), 330);
    EXPECT_EQ(grid.ColumnRight(1), 350);
    grid.ShowCell(0, 1);
    EXPECT_EQ(grid.FirstColumn(), 1); // it starts at the fixed columns: no scroll
    const auto drawn = grid.DrawnColumns();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].left, 20);
    EXPECT_EQ(drawn[1].right, 350);
    EXPECT_EQ(grid.HorizontalMax(), 2); // the columns do not fit: the bar shows
    EXPECT_TRUE(grid.HorizontalBarShown());
}

TEST(GridLayoutTest, AZeroWidthHidesAColumnInDrawingOnly)
{
    CGridLayout grid = MakeGrid({80, 0, 90});
    EXPECT_EQ(grid.ColumnCount(), 4);
    const auto drawn = grid.DrawnColumns();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[1].column, 1);
    EXPECT_EQ(drawn[2].column, 3);
    EXPECT_EQ(drawn[2].left, 100);
    EXPECT_EQ(grid.ColumnRight(2), grid.ColumnRight(1));
    EXPECT_EQ(grid.HitTest(150, 30).column, 3);
}

TEST(GridLayoutTest, HeaderFooterAndExtent)
{
    struct Case {
        int header;
        int footer;
        int rows;
        int rowsTop;
        int extentHeight;
    };
    // Header 20, footer 19, rows 17; the extent counts one row for an empty window, the rows part
    // at least header + footer, and one pixel more without footer.
    for (const Case& c :
         {Case{20, 19, 3, 20, 20 + 19 + 51}, Case{0, 19, 3, 0, 19 + 51}, Case{20, 0, 3, 20, 20 + 51 + 1},
          Case{0, 0, 0, 0, 17 + 1}, Case{20, 19, 1, 20, 20 + 19 + 39}}) {
        CGridLayout grid = MakeGrid({100}, 350, 300, c.rows);
        grid.SetHeights(17, c.header, c.footer);
        grid.LayoutRects();
        EXPECT_EQ(grid.RowsRect().top, c.rowsTop);
        EXPECT_EQ(grid.RowsRect().bottom, 300 - c.footer);
        EXPECT_EQ(grid.GetExtent().height, c.extentHeight) << c.header << " " << c.footer << " " << c.rows;
        EXPECT_EQ(grid.GetExtent().width, 121);
        EXPECT_EQ(grid.GetExtent(/*wholeClient=*/true).height, 300);
    }
    CGridLayout bare = MakeGrid({100});
    bare.SetHeights(17, 0, 0);
    bare.LayoutRects();
    EXPECT_EQ(bare.HitTest(40, 0).row, 0); // without header the first pixel is row 0
    EXPECT_EQ(bare.CellRect(0, 1).top, 0);
}

TEST(GridLayoutTest, HeightsFromMetrics)
{
    struct Case {
        std::vector<CGridMeasureColumn> columns;
        bool firstOnly;
        CGridHeights expected;
    };
    // Average width 7, character height 13: one line is 13 + 4 - 1 = 16.
    const Case cases[] = {
        {{{true, false, 10, 5, 100}}, false, {16, 16, 17}},
        // Word wrap: 30 characters of 7 pixels in 100 pixels need 3 lines.
        {{{true, true, 30, 5, 100}}, false, {42, 16, 17}},
        // A title of 20 characters in 70 pixels needs 2 header lines; a hidden width counts 1.
        {{{true, false, 10, 20, 70}, {true, true, 50, 30, 0}}, false, {16, 29, 17}},
        // Not included, or not the first column of the table browser: not counted.
        {{{true, false, 10, 5, 100}, {false, true, 90, 40, 50}}, false, {16, 16, 17}},
        {{{true, false, 10, 5, 100}, {true, true, 90, 40, 50}}, true, {16, 16, 17}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeasureGridHeights(true, 7, 13, c.columns, c.firstOnly), c.expected);
    EXPECT_EQ(MeasureGridHeights(false, 7, 13, cases[1].columns, false), (CGridHeights{20, 20, 20}));
}

TEST(GridLayoutTest, StoredHeightsGrowOnlyAndWindow19KeepsItsRow)
{
    const CGridHeights measured{42, 16, 17};
    struct Case {
        CGridHeights stored;
        bool setExactly;
        bool growOnly;
        bool keepRow;
        CGridHeights expected;
        bool changed;
    };
    for (const Case& c : {Case{{10, 30, 10}, false, true, false, {42, 30, 17}, true},
                          Case{{10, 30, 10}, false, true, true, {10, 30, 17}, true},
                          Case{{50, 30, 20}, false, true, false, {50, 30, 20}, false},
                          Case{{50, 30, 20}, true, false, false, {42, 16, 17}, true},
                          Case{{10, 10, 10}, false, false, false, {10, 10, 10}, false}}) {
        CGridHeights stored = c.stored;
        EXPECT_EQ(ApplyGridHeights(stored, measured, c.setExactly, c.growOnly, c.keepRow), c.changed);
        EXPECT_EQ(stored, c.expected);
    }
    // A row height below one pixel from the description is one text line.
    EXPECT_EQ(EffectiveRowHeight(0, 13), 16);
    EXPECT_EQ(EffectiveRowHeight(-4, 13), 16);
    EXPECT_EQ(EffectiveRowHeight(9, 13), 9);
}

TEST(GridLayoutTest, ResizeZonesInTheirOrder)
{
    CGridLayout grid = MakeGrid({100, 100}, 350, 300, 5);
    // Rows area 20..281; rows 17 high; column 1 ends at 120, column 2 at 220.
    struct Case {
        int x;
        int y;
        EGridResize mode;
        int anchor;
    };
    const Case cases[] = {
        {116, 24, EGridResize::HeaderHeight, 0},    // near the header bottom wins over a column edge
        {116, 10, EGridResize::ColumnWidth, 20},    // 4 left of column 1's edge, in the header
        {119, 10, EGridResize::ColumnWidth, 20},    // 1 left of it
        {120, 10, EGridResize::None, 0},            // on the edge itself
        {115, 10, EGridResize::ColumnWidth, 20},    // 5 left of it
        {114, 10, EGridResize::None, 0},            // 6 left of it
        {218, 5, EGridResize::ColumnWidth, 120},    // column 2
        {100, 280, EGridResize::FooterHeight, 300}, // near the rows bottom (281)
        {10, 36, EGridResize::RowHeight, 20},       // the marker column near row 0's bottom (37)
        {16, 36, EGridResize::None, 0},             // not more than 5 left of the rows rectangle
        {10, 42, EGridResize::None, 0},             // row 1's bottom is 54: too far
        {60, 36, EGridResize::None, 0},             // inside the rows: no row resize
        {230, 10, EGridResize::None, 0},            // right of the rows rectangle
    };
    for (const Case& c : cases) {
        const auto zone = grid.HitTestResize(c.x, c.y, /*hasHeader=*/true, /*hasFooter=*/true);
        EXPECT_EQ(zone.mode, c.mode) << c.x << "," << c.y;
        if (c.mode != EGridResize::None) {
            EXPECT_EQ(zone.anchor, c.anchor) << c.x << "," << c.y;
        }
    }
    EXPECT_EQ(grid.HitTestResize(116, 18, true, true).mode, EGridResize::HeaderHeight);
    EXPECT_EQ(grid.HitTestResize(116, 18, false, true).mode, EGridResize::ColumnWidth);
}

TEST(GridLayoutTest, DraggedSizes)
{
    CGridLayout grid = MakeGrid({100, 100}, 350, 300, 5);
    const CGridLayout::CResizeZone column{EGridResize::ColumnWidth, 20, 1};
    int x = 5;
    int y = 10;
    grid.ClampDragPoint(column, x, y); // the pointer cannot go left of the column's left edge
    EXPECT_EQ(x, 20);
    EXPECT_EQ(grid.DraggedSize(column, x, y, 16), 0); // onto its own left edge: width 0
    EXPECT_EQ(grid.DraggedSize(column, 90, y, 16), 70);

    const CGridLayout::CResizeZone row{EGridResize::RowHeight, 37, -1};
    x = 10;
    y = 37;
    grid.ClampDragPoint(row, x, y);
    EXPECT_EQ(grid.DraggedSize(row, x, y, 16), 16); // onto the row's top: one text line, never 0
    EXPECT_EQ(grid.DraggedSize(row, x, 70, 16), 33);

    const CGridLayout::CResizeZone header{EGridResize::HeaderHeight, 0, -1};
    EXPECT_EQ(grid.DraggedSize(header, 0, 0, 16), 0);
    EXPECT_EQ(grid.DraggedSize(header, 0, 31, 16), 31);
    const CGridLayout::CResizeZone footer{EGridResize::FooterHeight, 300, -1};
    y = 400;
    grid.ClampDragPoint(footer, x, y);
    EXPECT_EQ(grid.DraggedSize(footer, x, y, 16), 1);
    EXPECT_EQ(grid.DraggedSize(footer, x, 270, 16), 30);
}

TEST(GridLayoutTest, RowHeightZeroIsGuarded)
{
    CGridLayout grid = MakeGrid({100}, 350, 300, 40);
    grid.SetHeights(0, 20, 19);
    EXPECT_EQ(grid.RowHeight(), 1);
    grid.Relayout(false, 5, 1);
    EXPECT_GT(grid.VisibleRows(), 0);
    (void)grid.HitTest(40, 100);
    (void)grid.HitTestResize(10, 100, true, true);
    (void)grid.VerticalScroll(EGridScroll::PageDown, 0);
}

TEST(GridLayoutTest, HitTests)
{
    CGridLayout grid = MakeGrid({100, 100}, 350, 300, 5);
    struct Case {
        int x;
        int y;
        int row;
        int column;
    };
    // Rows 20..281, 17 high, 5 rows (visible 5): rows 20..105.
    const Case cases[] = {
        {50, 10, kGridRowHeader, 1},
        {50, 20, kGridRowHeader, 1},
        {50, 21, 0, 1},
        {150, 40, 1, 2},
        {5, 40, 1, kGridColumnMarker},
        {340, 40, 1, 2},
        {50, 285, kGridRowFooter, 1},
        {50, 110, 4, 1},            // below the last row: at most the last row
        {50, 200, kGridRowNone, 1}, // beyond the visible rows
    };
    for (const Case& c : cases) {
        const auto hit = grid.HitTest(c.x, c.y);
        EXPECT_EQ(hit.row, c.row) << c.x << "," << c.y;
        EXPECT_EQ(hit.column, c.column) << c.x << "," << c.y;
    }
    // An empty window has no rows to hit: not the header.
    CGridLayout empty = MakeGrid({100, 100}, 350, 300, 0);
    EXPECT_EQ(empty.HitTest(50, 30).row, kGridRowNone);
    EXPECT_EQ(empty.HitTest(50, 10).row, kGridRowHeader);
}

TEST(GridLayoutTest, VerticalScrollSteps)
{
    // Rows area 261 high, rows 17: 15 visible of 40.
    CGridLayout grid = MakeGrid({100}, 350, 300, 40);
    ASSERT_EQ(grid.VisibleRows(), 15);
    EXPECT_EQ(grid.VerticalMax(), 39);
    EXPECT_EQ(grid.VerticalPage(), 15);
    struct Case {
        int first;
        EGridScroll code;
        int position;
        int expected;
    };
    for (const Case& c : {Case{0, EGridScroll::LineUp, 0, 0}, Case{0, EGridScroll::LineDown, 0, 1},
                          Case{0, EGridScroll::PageDown, 0, 14}, Case{14, EGridScroll::PageDown, 0, 25},
                          Case{25, EGridScroll::PageDown, 0, 25}, // the last row stays at the bottom
                          Case{25, EGridScroll::LineDown, 0, 25}, Case{25, EGridScroll::PageUp, 0, 11},
                          Case{5, EGridScroll::PageUp, 0, 0}, Case{5, EGridScroll::Bottom, 0, 25},
                          Case{5, EGridScroll::Top, 0, 0}, Case{5, EGridScroll::Thumb, 30, 25},
                          Case{5, EGridScroll::Thumb, -3, 0}, Case{5, EGridScroll::Thumb, 12, 12}}) {
        grid.SetFirstRow(c.first);
        EXPECT_EQ(grid.VerticalScroll(c.code, c.position), c.expected) << c.first << " " << static_cast<int>(c.code);
    }
}

TEST(GridLayoutTest, HorizontalScrollSteps)
{
    CGridLayout grid = MakeGrid({100, 100, 100, 100, 100, 100});
    struct Case {
        int first;
        EGridScroll code;
        int position;
        int expected;
    };
    for (const Case& c :
         {Case{1, EGridScroll::LineUp, 0, 1}, Case{1, EGridScroll::LineDown, 0, 2},
          Case{6, EGridScroll::LineDown, 0, 6}, Case{3, EGridScroll::Top, 0, 1}, Case{3, EGridScroll::Bottom, 0, 6},
          Case{3, EGridScroll::Thumb, 9, 6}, Case{1, EGridScroll::PageDown, 0, 5}, Case{4, EGridScroll::PageDown, 0, 4},
          // Page left from 5: columns 2 to 4 whole, 5 cut at the right edge.
          Case{5, EGridScroll::PageUp, 0, 2}, Case{2, EGridScroll::PageUp, 0, 1}}) {
        grid.SetFirstColumn(c.first);
        grid.LayoutRects();
        EXPECT_EQ(grid.HorizontalScroll(c.code, c.position), c.expected) << c.first << " " << static_cast<int>(c.code);
    }
    // Over columns wider than the client, page right moves one column and ends at the last.
    CGridLayout wide = MakeGrid({900, 900, 900});
    int first = wide.FirstColumn();
    for (int i = 0; i < 5; ++i) {
        wide.SetFirstColumn(wide.HorizontalScroll(EGridScroll::PageDown, 0));
        wide.LayoutRects();
        EXPECT_GE(wide.FirstColumn(), first);
        first = wide.FirstColumn();
    }
    EXPECT_EQ(first, 3);
}

TEST(GridLayoutTest, ScrollRangesAndBars)
{
    struct Case {
        int rows;
        bool always;
        std::vector<int> widths;
        bool vShown;
        bool vEnabled;
        bool hShown;
    };
    for (const Case& c : {Case{5, false, {100}, false, false, false}, Case{5, true, {100}, true, false, false},
                          Case{40, false, {100}, true, true, false}, Case{5, false, {300, 300}, false, false, true},
                          Case{15, false, {300, 300}, true, true, true}}) {
        // Decided over the whole client first, as a new view has no bars yet.
        CGridLayout grid = MakeGrid(c.widths, 350, 300, c.rows, c.always);
        EXPECT_EQ(grid.VerticalBarShown(), c.vShown) << c.rows;
        EXPECT_EQ(grid.VerticalBarEnabled(), c.vEnabled) << c.rows;
        EXPECT_EQ(grid.HorizontalBarShown(), c.hShown) << c.rows;
        // The bars taken off the client do not change the decision.
        const int width = 350 - (grid.VerticalBarShown() ? 16 : 0);
        const int height = 300 - (grid.HorizontalBarShown() ? 16 : 0);
        grid.SetClientSize(width, height);
        grid.UpdateScrollRanges(width, height);
        EXPECT_EQ(grid.VerticalBarShown(), c.vShown) << c.rows;
        EXPECT_EQ(grid.HorizontalBarShown(), c.hShown) << c.rows;
    }
}

TEST(GridLayoutTest, WhatAMoveRepaints)
{
    CGridLayout grid = MakeGrid({100, 100, 100, 100}, 350, 300, 40);
    CGridLayout::CMove move;
    move.previousFirstRow = grid.FirstRow();
    move.previousFirstColumn = grid.FirstColumn();
    move.previousRow = 0;
    move.previousColumn = 1;
    move.currentRow = 0;
    move.currentColumn = 1;
    EXPECT_TRUE(grid.InvalidateChanged(move).empty());

    move.currentRow = 1; // Down inside the page: the two cells
    auto rects = grid.InvalidateChanged(move);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], (CGridRect{20, 20, 121, 38}));
    EXPECT_EQ(rects[1], (CGridRect{20, 37, 121, 55}));

    move.wholeRow = true;
    rects = grid.InvalidateChanged(move);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[1], (CGridRect{20, 37, 350, 55}));

    move.wholeRow = false;
    move.previousRow = 14;
    move.currentRow = 15; // Down on the bottom row scrolls by one: the rows area
    grid.ShowCell(15, 1);
    EXPECT_EQ(grid.FirstRow(), 1);
    rects = grid.InvalidateChanged(move);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0], (CGridRect{0, 20, 350, 281}));
    EXPECT_EQ(grid.VerticalPos(), 1);

    move.previousFirstRow = 1;
    move.previousRow = move.currentRow;
    move.currentColumn = 4; // the columns move: right of the marker column, the whole height
    grid.ShowCell(15, 4);
    rects = grid.InvalidateChanged(move);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0], (CGridRect{20, 0, 350, 300}));
    EXPECT_EQ(grid.HorizontalPos(), grid.HorizontalMax()); // the columns now end inside the client
}
