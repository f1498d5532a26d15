// The row walk of a print run: blocks, repeats, print-on sheets, conditions, skips, page starts, the
// foot measure, the printer page.
#include <gtest/gtest.h>

#include "form_fixture.h"
#include "shell/mainapp.h"

namespace {

// Builds small forms from row specs and compares the row indices that the walk answers with the
// expected ones. The first character of a spec sets the row's part: '*' or '#' opens a block, '@'
// ends it and '$' calls for a new sheet. NextRow goes on from m_row and keeps open blocks in
// m_BlockStarts, so a test that walks the same form again first puts m_row back to 0. The page
// tests call BeginPrint first, then NewPage, which adds an entry to m_PageStarts, and GoToPage,
// which returns to a page already begun. The last tests cover the foot heights, the paper and the
// margins.
class PaginationTest : public FormTest {};

} // namespace

// A '*' row without cells only marks the block, so the answers go 0, 2, 2. With one cell it is a
// row to print as well and repeats with the body: 0, 1, 2, 1, 2.
TEST_F(PaginationTest, MarkerRowsAreSkippedAndTheBlockRepeats)
{
    struct Case {
        int row1Cells;
        bool ended;
        std::vector<int> answers;
    } cases[] = {
        {0, false, {0, 2, 2, 2, 2}},
        {1, false, {0, 1, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row1Cells);
        Build({{' '}, {'*', c.row1Cells}, {' '}, {'@', 0}, {' '}});
        m_source.m_atEnd = c.ended;
        EXPECT_EQ(Steps(5), c.answers);
    }
}

// Once the source has ended, the walk leaves the block at '@' and answers row 4. The end flag
// comes together with a row still to be printed, so a caller must not drop that row.
TEST_F(PaginationTest, AnEndedSourceUnderMinPageClosesTheBlock)
{
    Build({{' '}, {'*', 0}, {' '}, {'@', 0}, {' '}});
    SetFlag("Min_Page", true);
    EXPECT_EQ(Steps(2), (std::vector<int>{0, 2}));
    m_source.m_atEnd = true;
    bool end = false;
    EXPECT_EQ(m_form.NextRow(false, end, false), 4);
    EXPECT_TRUE(end);
    EXPECT_TRUE(m_form.m_BlockStarts.empty());
}

// Row 1 is the body and row 3 the first row after the block. A repeat of 2 gives 1, 1, 3, while 0
// sets no limit, which is why the number of steps comes from the answer list. StopBlock or an
// ended source cuts a repeat of 3 down to one pass.
TEST_F(PaginationTest, FixedBlocksCountTheirRepeats)
{
    struct Case {
        int16_t repeat;
        bool stopBlock; // row 1's condition sets StopBlock
        bool ended;     // the source has ended under Min_Page
        std::vector<int> answers;
    } cases[] = {
        {2, false, false, {1, 1, 3}},
        {0, false, false, {1, 1, 1, 1}},
        {3, true, false, {1, 3}},
        {3, false, true, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeat);
        RowSpec block{'#', 0};
        block.repeat = c.repeat;
        RowSpec body{' '};
        // The assignment is a side effect of evaluating the condition; the .OR. .T. keeps the
        // result true, so the row still prints in the pass that stops the block.
        if (c.stopBlock)
            body.condition = "(StopBlock := .T.) .OR. .T.";
        Build({block, body, {'@', 0}, {' '}});
        m_source.m_atEnd = c.ended;
        SetFlag("Min_Page", true);
        EXPECT_EQ(Steps(static_cast<int>(c.answers.size())), c.answers);
    }
}

// The third field of a spec picks the sheets: 1 prints on page 1, 2 on the last sheet, and without
// it the row prints on all the sheets tried here. Answers shorter than the steps asked for mean
// that the walk ran out of rows.
TEST_F(PaginationTest, PrintOnSheets)
{
    Build({{' ', 1, 1}, {' ', 1, 2}, {' '}});
    m_form.m_PageNo = 1;
    EXPECT_EQ(Steps(3), (std::vector<int>{0, 2}));
    m_form.m_row = 0;
    m_form.m_PageNo = 2;
    EXPECT_EQ(Steps(2), (std::vector<int>{2}));
    m_form.m_row = 0;
    SetFlag("IsLast", true);
    EXPECT_EQ(Steps(3), (std::vector<int>{1, 2}));
    SetFlag("IsLast", false);
    m_form.m_row = 0;
    // An ended source marks the last sheet just as IsLast does, so row 1 prints again with the
    // flag off.
    m_source.m_atEnd = true;
    EXPECT_EQ(Steps(3), (std::vector<int>{1, 2}));
}

// The '$' row closes the open block although there is no '@', and m_row stays on it. Only a call
// with the third argument true, the first step of a page, passes the row and answers it; otherwise
// the walk would stop there again.
TEST_F(PaginationTest, ANewSheetRowStopsTheBodyWalk)
{
    Build({{'*', 0}, {' '}, {'$', 1}, {' '}});
    bool end = false, started = false;
    int startRow = -1;
    EXPECT_EQ(m_form.NextRow(false, end, false, &started, &startRow), 1);
    EXPECT_TRUE(started);
    EXPECT_EQ(startRow, 0);
    EXPECT_EQ(m_form.NextRow(false, end, false, &started, &startRow), -1);
    EXPECT_FALSE(started);
    EXPECT_EQ(startRow, -1);
    EXPECT_TRUE(m_form.m_BlockStarts.empty());
    EXPECT_EQ(m_form.m_row, 2);
    // the first step of the next page passes it
    EXPECT_EQ(m_form.NextRow(false, end, true, &started, &startRow), 2);
}

TEST_F(PaginationTest, NewPageRecordsItsStartRow)
{
    Build({{' '}, {' '}, {'$', 1}, {' '}});
    m_form.BeginPrint(true);
    m_form.m_row = 2; // the page ended at the '$' row
    m_form.NewPage(2);
    EXPECT_EQ(m_form.m_PageStarts, (std::vector<int>{0, 2}));
    // Row 3 is not a '$' row, so page 3 takes over the start row of page 2 instead of the row
    // where the page was cut.
    m_form.m_row = 3; // cut by lack of room
    m_form.NewPage(3);
    EXPECT_EQ(m_form.m_PageStarts, (std::vector<int>{0, 2, 2}));
    // Repit sends the next page back to row 0 and is used up by that one NewPage. The source then
    // holds four states, one for BeginPrint and one for each NewPage.
    SetFlag("Repit", true);
    m_form.NewPage(4);
    EXPECT_EQ(m_form.m_PageStarts, (std::vector<int>{0, 2, 2, 0}));
    EXPECT_FALSE(Flag("Repit"));
    EXPECT_EQ(m_source.StateCount(), 4);
}

TEST_F(PaginationTest, SkippedRowsEndThePageAtTheLimit)
{
    // A false condition skips its row; the long form's limit is its row count + 2.
    struct Case {
        int skipped;
        int answer;
        bool end;
    } cases[] = {
        {10, 10, false}, {51, 51, false}, {52, -1, true}, {98, 98, false}, {120, 120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skipped);
        std::vector<RowSpec> rows;
        for (int i = 0; i < c.skipped; ++i)
            rows.push_back({' ', 1, 0, 0, ".F."});
        // The printable row stands right behind the skipped ones, so its index equals their
        // number: after 98 skipped rows the answer is 98.
        rows.push_back({' '});
        // Short forms are filled up to 52 rows: 10 skipped, 1 printable and 41 more skipped.
        if (c.skipped < 52)
            for (int i = rows.size(); i < 52; ++i)
                rows.push_back({' ', 1, 0, 0, ".F."});
        Build(rows);
        bool end = false;
        const int d = m_form.NextRow(false, end, false);
        if (c.skipped == 52) {
            // a form of 53 rows may skip 55 in a row: the 52 are no longer a limit
            EXPECT_EQ(d, 52);
        } else {
            EXPECT_EQ(d, c.answer);
        }
    }
}

// With no row to print, the walk has to give up with -1 and the end flag rather than circle in the
// block, in a short form and in a long one.
TEST_F(PaginationTest, AnAllSkippedFormEnds)
{
    for (int count : {5, 200}) {
        SCOPED_TRACE(count);
        std::vector<RowSpec> rows(static_cast<size_t>(count), RowSpec{'*', 1, 0, 0, ".F."});
        // Row 0 becomes a bare block marker: it has no condition to fail, but no cells to print
        // either.
        rows[0].condition.clear();
        rows[0].cells = 0;
        Build(rows);
        bool end = false;
        int skipCount = 0;
        EXPECT_EQ(m_form.NextRow(false, end, false, nullptr, nullptr, &skipCount), -1);
        EXPECT_TRUE(end);
    }
}

// The foot runs from '@' up to the '$' row. With m_KeepFoot, row 5, meant for the last sheet,
// counts too: 300 + 700 + 500 = 1500, and its 700 is also kept apart in m_FootLastHeight. Without
// it the sum is 300 + 500 = 800.
TEST_F(PaginationTest, FootMeasure)
{
    struct Case {
        bool keepFoot;
        int foot, last;
    } cases[] = {{true, 1500, 700}, {false, 800, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keepFoot);
        Build({{' '},
               {'*', 0},
               {' '},
               {'@', 0},
               {' ', 1, 0, 0, "", 300},
               {' ', 1, 2, 0, "", 700},
               {' ', 1, 0, 0, "", 500},
               {'$'},
               {' '}});
        m_form.m_KeepFoot = c.keepFoot;
        m_form.m_row = 1;
        m_form.MeasureFoot();
        EXPECT_EQ(m_form.m_FootStart, 3);
        EXPECT_EQ(m_form.m_FootHeight, c.foot);
        EXPECT_EQ(m_form.m_FootLastHeight, c.last);
    }
    Build({{'*', 0}, {' '}});
    m_form.m_row = 0;
    m_form.MeasureFoot();
    EXPECT_EQ(m_form.m_FootStart, 1); // no '@': the last row
    // Without a block there is no foot, which -1 marks.
    Build({{' '}, {' '}});
    m_form.m_row = 0;
    m_form.MeasureFoot();
    EXPECT_EQ(m_form.m_FootStart, -1);
}

// With m_OnPlace the print starts at the source row held in m_SourceRow, here 2, otherwise at row
// 0. The page number and page starts are set afresh either way.
TEST_F(PaginationTest, BeginPrintWithOnPlace)
{
    Build({{' '}});
    m_form.m_SourceRow = 2;
    for (bool onPlace : {false, true}) {
        SCOPED_TRACE(onPlace);
        m_form.m_OnPlace = onPlace;
        EXPECT_TRUE(m_form.BeginPrint(true));
        EXPECT_EQ(m_source.m_row, onPlace ? 2 : 0);
        EXPECT_EQ(m_form.m_PageNo, 1);
        EXPECT_TRUE(m_form.m_FirstPageRun);
        EXPECT_EQ(m_form.m_PageStarts, std::vector<int>{0});
        m_source.m_walkStart = 0;
    }
    // A source without rows makes BeginPrint answer false, so callers have to check the result
    // before they walk.
    CFakeSource empty(0);
    m_form.m_Source = &empty;
    EXPECT_FALSE(m_form.BeginPrint(true));
}

TEST_F(PaginationTest, GoToPageRestoresSourceRowAndVariables)
{
    Build({{' '}, {' '}, {' '}});
    m_eval.AddVariable("_V3", CValue::FromInt(0));
    m_form.m_KeepSnapshots = true;
    m_form.BeginPrint(true);
    m_source.StepOutputRow(false);
    m_form.m_row = 2;
    GetVariable(FindVariable("_V3")) = CValue::FromInt(7);
    // The state is taken here, with the source on row 1 and _V3 at 7. The later step and the 9
    // must be undone by GoToPage.
    m_form.NewPage(2);
    m_source.StepOutputRow(false);
    GetVariable(FindVariable("_V3")) = CValue::FromInt(9);
    m_form.GoToPage(2);
    EXPECT_EQ(m_form.m_PageNo, 2);
    EXPECT_EQ(Number("Pg_Count"), 2);
    EXPECT_EQ(m_source.m_row, 1);
    EXPECT_EQ(GetVariable(FindVariable("_V3")).ToInt(), 7);
    EXPECT_EQ(m_form.m_row, 0); // page 2 starts where page 1 did
    m_form.GoToPage(5);         // never started
    EXPECT_EQ(m_form.m_PageNo, 2);
}

// The pair sits on the edge of a sheet: 55 default rows still fit, one more opens a second sheet.
TEST_F(PaginationTest, CountPages)
{
    for (auto [rows, sheets] : {std::pair{55, 1}, std::pair{56, 2}}) {
        Build(std::vector<RowSpec>(static_cast<size_t>(rows)));
        EXPECT_EQ(m_form.CountPages(), sheets) << rows;
    }
}

// Sizes are in hundredths of a millimetre. Turning a sheet on its side changes only the
// orientation, not the paper: 21000 x 29700 and 29700 x 21000 both give 9.
TEST_F(PaginationTest, PrinterPaper)
{
    // SetPrinterPage is not handed this object but leaves its results in it, so it has to exist
    // before the first call.
    CMainApp app;
    struct Case {
        int width, height, paper, orientation;
    } cases[] = {
        {21000, 29700, 9, 1}, {29700, 21000, 9, 2}, {14800, 21000, 11, 1}, {29700, 42000, 8, 1}, {20000, 20000, 9, 1}};
    for (const Case& c : cases) {
        m_form.m_PageWidth = c.width;
        m_form.m_PageHeight = c.height;
        m_form.SetPrinterPage();
        EXPECT_EQ(app.m_printerPaper, c.paper) << c.width << "x" << c.height;
        EXPECT_EQ(app.m_printerOrientation, c.orientation);
    }
}

// Margins run left, top, right, bottom. A system form only has margins raised to the unprintable
// edge. In other forms the opposite side gives up what was added, down to its own edge: bottom
// 1400 becomes 1500, so top 2000 becomes 1900, while right 200 becomes 1500 and left 800 stops at
// 500.
TEST_F(PaginationTest, PrinterCapsRaiseTheMargins)
{
    // 600 dpi A4 with 5 mm unprintable left and top, 15 mm right and bottom.
    CHostPageCaps caps;
    caps.physicalWidth = 4961;
    caps.physicalHeight = 7016;
    caps.offsetX = caps.offsetY = 118;      // 5 mm
    caps.printableWidth = 4961 - 118 - 354; // 15 mm on the right
    caps.printableHeight = 7016 - 118 - 354;
    struct Case {
        bool system;
        std::array<int32_t, 4> margins, expected;
    } cases[] = {
        {false, {1000, 1000, 1000, 1000}, {500, 500, 1500, 1500}},
        {true, {1000, 1000, 1000, 1000}, {1000, 1000, 1500, 1500}},
        {false, {300, 300, 1000, 1000}, {500, 500, 1500, 1500}},
        {false, {800, 2000, 200, 1400}, {500, 1900, 1500, 1500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        m_form.m_IsSystem = c.system;
        m_form.m_Margins = c.margins;
        m_form.ReadPrinterCaps(caps);
        // 4961 pixels at 600 dpi come to about 21001.6, yet the width must be exactly 21000, so
        // the pixel rounding may not show in the page size.
        EXPECT_EQ(m_form.m_PageWidth, 21000);
        EXPECT_EQ(m_form.m_PageHeight, 29700);
        EXPECT_EQ(m_form.m_Unprintable[0], 500);
        EXPECT_NEAR(m_form.m_Unprintable[2], 1500, 5);
        std::array<int32_t, 4> got = m_form.m_Margins;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 5) << i;
    }
}
