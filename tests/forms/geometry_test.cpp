// Where things lie on the form view: hit tests, cell rectangles, scrolling to a cell, drags and
// margins, and the selections the editor collects. At 254 dpi one device unit is 0.1 mm.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "forms/blankgeom.h"
#include "forms/blankrender.h"
#include "forms/blankwin.h"

namespace {

class CScreenStub : public CHostCanvas {
public:
    int DpiX() const override { return 254; }
    int DpiY() const override { return 254; }
    bool IsPrinting() const override { return false; }
    CHostSize MeasureText(const CHostFont&, const std::string&, int, int) override { return {}; }
    int FitText(const CHostFont&, const std::string&, int) override { return 0; }
    void FillRect(const CHostRect&, CHostColor) override {}
    void HatchRect(const CHostRect&, int, CHostColor) override {}
    void Line(int, int, int, int, int, bool, CHostColor) override {}
    void InvertRect(const CHostRect&) override {}
    void DrawText(const CHostRect&, const CHostFont&, const std::string&, int, CHostColor, int) override {}
    void DrawPicture(const CHostRect&, const CHostPicture&) override {}
    void SetOrigin(int, int) override {}
};

constexpr int kDpi = 254;

class FormGeometry : public testing::Test {
protected:
    FormGeometry() : m_renderer(m_win)
    {
        // Margins 10 mm: the printable rectangle is 100..2000 by 100..2870. Two rows of 5 mm with
        // cells of 25.4 mm and 10 mm, then the end-of-row cell.
        for (int r = 0; r < 2; ++r) {
            CBlankRow row;
            row.m_Owner = &m_win;
            row.InsertCell(nullptr);
            row.InsertCell(nullptr);
            row.m_Cells[1].m_Width = 1000;
            row.EnsureEndCell();
            m_win.m_Rows.push_back(row);
        }
        Layout();
    }
    void Layout()
    {
        CScreenStub screen;
        m_renderer.LayoutPage(screen);
        m_renderer.m_CopyOriginX = m_renderer.m_Printable.left;
    }
    CBlankHit Hit(int x, int y) { return HitTest(m_renderer, m_win, x, y, kDpi, kDpi); }

    CBlankWin m_win;
    CBlankRenderer m_renderer;
};

TEST_F(FormGeometry, HitTestTable)
{
    const struct {
        int x, y;
        int kind, position, row, cell;
    } cases[] = {
        {102, 500, kHitLeftMargin, 100, -1, -1},     // near the left margin line, anywhere down
        {1997, 120, kHitRightMargin, 2000, -1, -1},  //
        {500, 97, kHitTopMargin, 100, -1, -1},       //
        {500, 2873, kHitBottomMargin, 2870, -1, -1}, // the one-page sheet's bottom
        {50, 150, kHitRowEdge, 100, 0, -1},          // a row's bottom beside the printable area
        {2050, 201, kHitRowEdge, 150, 1, -1},        //
        {500, 150, kHitNothing, 0, 1, -2},           // a row's bottom inside: the row below
        {355, 120, kHitCellEdge, 100, 0, 0},         // the first cell's right edge at 354
        {452, 180, kHitCellEdge, 354, 1, 1},         // the second's at 454
        {200, 120, kHitNothing, 0, 0, 0},            //
        {400, 170, kHitNothing, 0, 1, 1},            //
        {465, 120, kHitNothing, 0, 0, 2},            // the end-of-row cell, 2 mm
        {900, 120, kHitNothing, 0, 0, -2},           // past the last cell
        {50, 120, kHitNothing, 0, 0, -1},            // left of the printable left
        {2500, 120, kHitNothing, 0, 0, -3},          // right of the printable right
        {500, 600, kHitNothing, 0, -2, -1},          // below the last row
        {500, 2950, kHitNothing, 0, -3, -1},         // below the printable bottom
        {500, 50, kHitNothing, 0, -1, -1},           // above the printable top: nothing
    };
    for (const auto& c : cases) {
        const CBlankHit hit = Hit(c.x, c.y);
        EXPECT_EQ(hit.kind, c.kind) << c.x << "," << c.y;
        if (c.kind != kHitNothing) {
            EXPECT_EQ(hit.position, c.position) << c.x << "," << c.y;
        }
        EXPECT_EQ(hit.row, c.row) << c.x << "," << c.y;
        EXPECT_EQ(hit.cell, c.cell) << c.x << "," << c.y;
    }
}

TEST_F(FormGeometry, ALongSheetShowsEveryPageAndItsBottomLineOnTheLast)
{
    // Rows enough for three pages by the estimate: the sheet is three pages tall, the screen's
    // bottom line on the last page, the first page's rectangle unchanged.
    for (int i = 0; i < 120; ++i)
        m_win.m_Rows.push_back(m_win.m_Rows[0]);
    Layout();
    ASSERT_EQ(m_win.CountPages(), 3);
    EXPECT_EQ(m_renderer.m_PageSize.height, 3 * 2970);
    EXPECT_EQ(m_renderer.m_ScreenPrintable.bottom, 3 * 2970 - 100);
    EXPECT_EQ(m_renderer.m_Printable.bottom, 2870);
    EXPECT_EQ(Hit(500, 3 * 2970 - 100).kind, kHitBottomMargin);
    EXPECT_EQ(Hit(500, 2870).kind, kHitNothing);

    // Dragging that line up by 10 mm gives a 20 mm margin: measured from the last page's bottom.
    CBlankHit drag = Hit(500, 3 * 2970 - 100);
    ApplyDrag(m_renderer, m_win, drag, 3 * 2970 - 200, kDpi, kDpi);
    EXPECT_EQ(m_win.m_Margins[3], 2000);
    EXPECT_TRUE(m_win.IsModified());
}

TEST_F(FormGeometry, DragsClampedAndStored)
{
    const struct {
        int x, y;   // where the drag starts
        int to;     // where it ends
        int margin; // which margin, -1 for a size
        int stored;
    } cases[] = {
        {100, 500, 30, 0, 500},     // left margin to 3 mm: 5 mm
        {100, 500, 1500, 0, 10000}, // left margin to 150 mm: 100 mm
        {100, 500, 250, 0, 2500},   //
        {2000, 500, 1900, 2, 2000}, // right margin: page width - x
        {500, 100, 30, 1, 500},     // top margin
        {500, 100, 5000, 1, 10000}, // past the bottom line: held above it, then 100 mm
        {500, 2870, 2770, 3, 2000}, // bottom margin: page height - y
        {500, 2870, 10, 3, 10000},  // held below the top line
    };
    for (const auto& c : cases) {
        m_win.m_Margins = {1000, 1000, 1000, 1000};
        Layout();
        const CBlankHit drag = Hit(c.x, c.y);
        ASSERT_NE(drag.kind, kHitNothing);
        ApplyDrag(m_renderer, m_win, drag, c.to, kDpi, kDpi);
        EXPECT_EQ(m_win.m_Margins[static_cast<size_t>(c.margin)], c.stored) << c.x << "," << c.y << "->" << c.to;
    }

    m_win.m_Margins = {1000, 1000, 1000, 1000};
    Layout();
    // A cell's edge dragged onto its left edge: the minimum, 0.2 mm; a row's bottom likewise.
    CBlankHit edge = Hit(354, 120);
    ASSERT_EQ(edge.kind, kHitCellEdge);
    EXPECT_EQ(ClampDrag(m_renderer, edge, 50), 101);
    ApplyDrag(m_renderer, m_win, edge, 50, kDpi, kDpi);
    EXPECT_EQ(m_win.m_Rows[0].m_Cells[0].m_Width, 20);
    ApplyDrag(m_renderer, m_win, Hit(453, 180), 600, kDpi, kDpi);
    EXPECT_EQ(m_win.m_Rows[1].m_Cells[1].m_Width, 2460);
    ApplyDrag(m_renderer, m_win, Hit(50, 150), 230, kDpi, kDpi);
    EXPECT_EQ(m_win.m_Rows[0].m_Height, 1300);
    ApplyDrag(m_renderer, m_win, Hit(50, 230), 0, kDpi, kDpi);
    EXPECT_EQ(m_win.m_Rows[0].m_Height, 20);
}

TEST_F(FormGeometry, SetMarginsKeepsEachInRange)
{
    m_win.SetMargins(100, -1, 20000, 700);
    EXPECT_EQ(m_win.m_Margins, (std::array<int32_t, 4>{500, 1000, 10000, 700}));
}

TEST_F(FormGeometry, CellRectanglesAndScrolling)
{
    EXPECT_EQ(CellRect(m_renderer, m_win, 0, 0, kDpi, kDpi), (CHostRect{100, 100, 354, 150}));
    EXPECT_EQ(CellRect(m_renderer, m_win, 1, 1, kDpi, kDpi), (CHostRect{354, 150, 454, 200}));
    // Past the end: the last row and cell.
    EXPECT_EQ(CellRect(m_renderer, m_win, 9, 9, kDpi, kDpi), (CHostRect{454, 150, 474, 200}));

    const CHostSize client{300, 100};
    const struct {
        CHostRect cell;
        int row, column;
        CHostSize scroll, expected;
    } cases[] = {
        {{100, 100, 354, 150}, 0, 0, {50, 60}, {0, 0}},       // the first cell: the origin
        {{354, 150, 454, 200}, 1, 1, {0, 0}, {154, 100}},     // beyond the right and bottom: just far enough
        {{354, 150, 454, 200}, 1, 1, {400, 180}, {354, 150}}, // before the scroll position: to its start
        {{354, 150, 854, 400}, 1, 1, {0, 0}, {354, 150}},     // larger than the client: its start
        {{354, 150, 454, 200}, 1, 0, {70, 0}, {0, 100}},      // the first cell of a row: x 0
        {{354, 150, 454, 200}, 1, 1, {200, 120}, {200, 120}}, // in sight: stays
    };
    for (const auto& c : cases) {
        const CHostSize to = ScrollToShow(c.cell, c.row, c.column, c.scroll, client);
        EXPECT_EQ(std::pair(to.width, to.height), std::pair(c.expected.width, c.expected.height))
            << c.row << "," << c.column << " from " << c.scroll.width << "," << c.scroll.height;
    }
}

TEST_F(FormGeometry, SelectionsCollected)
{
    std::vector<CBlankCell*> cells;
    EXPECT_EQ(m_win.CollectCells(cells), 1);
    EXPECT_EQ(cells[0], &m_win.m_Rows[0].m_Cells[0]);
    m_win.StartCellSelection();
    m_win.SetCurrentColumn(1);
    m_win.m_Rows[0].m_CurCell = 1;
    m_win.SelectCurrentCell();
    EXPECT_EQ(m_win.m_SelectedCells, 2);
    EXPECT_EQ(m_win.CollectCells(cells), 2);
    m_win.ClearCellSelection();
    EXPECT_EQ(m_win.m_SelectedCells, 0);
    EXPECT_FALSE(m_win.m_Rows[0].m_Cells[1].m_Selected);

    std::vector<CBlankRow*> rows;
    EXPECT_EQ(m_win.CollectRows(rows), 1);
    EXPECT_EQ(rows[0], &m_win.m_Rows[0]);
    m_win.SelectRow(1);
    m_win.SelectRow(1);
    EXPECT_TRUE(m_win.IsRowSelected(1));
    EXPECT_FALSE(m_win.IsRowSelected(5));
    EXPECT_EQ(m_win.CollectRows(rows), 1);
    EXPECT_EQ(rows[0], &m_win.m_Rows[1]);
    m_win.UnselectRow(1);
    EXPECT_EQ(m_win.CollectRows(rows), 1);
    EXPECT_EQ(rows[0], &m_win.m_Rows[0]);
}

} // namespace
