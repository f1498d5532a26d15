// Printed pages on the measuring device: which form rows and source rows land on which page, and
// where; the runaway runs that now end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <unistd.h>

#include "form_fixture.h"
#include "forms/blankrender.h"
#include "forms/printrun.h"
#include "host/testing/measuring_device.h"
#include "host/testing/text.h"

namespace {

// A drawn row: form row, source row (0 when the row shows none), top.
using Drawn = std::tuple<int, int, int>;

class PagesTest : public FormTest {
protected:
    PagesTest() : FormTest(0) {}

    // Runs the print and gives each page's drawn rows, by their first cell.
    std::vector<std::vector<Drawn>> Print(int dpi = 2540)
    {
        m_device = CMeasuringDevice(dpi);
        m_form.BeginPrint(true);
        CBlankRenderer renderer(m_form);
        CBlankPrintRun run(m_form, renderer);
        run.Prepare();
        m_ok = run.Run(m_device, "t");
        std::vector<std::vector<Drawn>> pages(static_cast<size_t>(m_device.m_pages));
        for (int p = 0; p < m_device.m_pages; ++p)
            for (const CDrawnText& text : m_device.TextsOn(p)) {
                const size_t bar = text.text.find('|');
                const size_t dot = text.text.find('.');
                if (bar != std::string::npos)
                    pages[size_t(p)].emplace_back(std::stoi(text.text.substr(0, bar)),
                                                  std::stoi(text.text.substr(bar + 1)), text.rect.top);
                else if (dot != std::string::npos && text.text.substr(dot) == ".0")
                    pages[size_t(p)].emplace_back(std::stoi(text.text.substr(0, dot)), 0, text.rect.top);
            }
        return pages;
    }

    // Title on the first sheet, heading, a one-row '*' block that steps the source, its end, a foot.
    void Invoice()
    {
        Build({{' ', 1, 1}, {' '}, {'*', 0}, {' ', 2, 0, 0, "", 500, "SRC_NO()", "SRC_SKIP()"}, {'@', 0}, {' '}});
    }

    // Row 6 after the invoice's foot: 20 mm, printed on the last sheet only.
    void AddLastSheetRow()
    {
        CBlankRow& last = m_form.m_Rows.emplace_back();
        last.m_Owner = &m_form;
        last.m_PrintOn = 2;
        last.m_Height = 2000;
        last.InsertCell(nullptr);
        last.m_Cells.back().m_Text = "6.0";
        last.EnsureEndCell();
    }

    CMeasuringDevice m_device;
    bool m_ok = false;
};

} // namespace

TEST_F(PagesTest, ABlockAtOnePastAndSeveralTimesThePageCapacity)
{
    // A4 at 2540 dpi with 10 mm margins: page 1 holds 52 data rows under its title, later pages 53.
    struct Case {
        int rows;
        std::vector<std::pair<int, int>> firstAndLast; // source rows per page
    } cases[] = {
        {52, {{1, 52}}},
        {53, {{1, 52}, {53, 53}}},
        {52 + 53 * 2 + 1, {{1, 52}, {53, 105}, {106, 158}, {159, 159}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        m_source = CFakeSource(c.rows);
        Invoice();
        const auto pages = Print();
        ASSERT_EQ(pages.size(), c.firstAndLast.size());
        for (size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE(p);
            const auto& drawn = pages[p];
            // title (page 1 only) and heading first, the foot last
            size_t i = 0;
            if (p == 0) {
                EXPECT_EQ(std::get<0>(drawn[i]), 0);
                ++i;
            }
            ASSERT_GT(drawn.size(), i + 2);
            EXPECT_EQ(std::get<0>(drawn[i]), 1);
            EXPECT_EQ(std::get<0>(drawn[i + 1]), 3);
            EXPECT_EQ(std::get<1>(drawn[i + 1]), c.firstAndLast[p].first);
            EXPECT_EQ(std::get<0>(drawn[drawn.size() - 2]), 3);
            EXPECT_EQ(std::get<1>(drawn[drawn.size() - 2]), c.firstAndLast[p].second);
            EXPECT_EQ(std::get<0>(drawn.back()), 5);
        }
        EXPECT_TRUE(m_ok);
    }
}

TEST_F(PagesTest, ARowTallerThanThePageIsCutAndTheRunEnds)
{
    m_source = CFakeSource(3);
    Build({{' ', 1, 0, 0, "", 40000}});
    const auto pages = Print();
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].size(), 1u);
    EXPECT_TRUE(m_ui.Messages().empty());
}

TEST_F(PagesTest, ABlockThatNeverStepsTheSourceStopsWithAMessage)
{
    m_source = CFakeSource(3);
    Build({{' '}, {'*', 0}, {' '}, {'@', 0}});
    const auto pages = Print();
    EXPECT_EQ(pages.size(), 1u);
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(Utf8(m_ui.Messages()[0].text), "Бланк не помещается на листе: печать остановлена на листе 1.");
}

TEST_F(PagesTest, AnEmptySourcePrintsOnePage)
{
    m_source = CFakeSource(0);
    Invoice();
    const auto pages = Print();
    ASSERT_EQ(pages.size(), 1u);
}

TEST_F(PagesTest, PgStartPastTheEndDrawsTheLastPage)
{
    m_source = CFakeSource(53);
    Invoice();
    Set("Pg_Start", CValue::FromInt(7));
    const auto pages = Print();
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_FALSE(pages[0].empty());
    EXPECT_EQ(std::get<1>(pages[0][1]), 53);
}

TEST_F(PagesTest, PgStartTwoSkipsThePageBefore)
{
    m_source = CFakeSource(60);
    Invoice();
    Set("Pg_Start", CValue::FromInt(2));
    const auto pages = Print(600);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_GT(pages[0].size(), 2u);
    EXPECT_EQ(std::get<0>(pages[0][0]), 1);
    EXPECT_EQ(std::get<1>(pages[0][1]), 53);
}

TEST_F(PagesTest, ARunToRtfWritesEachDrawnRowAndSeparatesDrawnPagesOnly)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("pages_rtf_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    m_source = CFakeSource(53);
    Invoice();
    // a picture cell in the foot still takes its place in the row
    CBlankCell& picture = m_form.m_Rows[5].m_Cells.insert(m_form.m_Rows[5].m_Cells.begin(), CBlankCell())[0];
    picture.m_Owner = &m_form;
    picture.m_Type = kCellPicture;
    Set("Pg_Start", CValue::FromInt(1));
    ASSERT_TRUE(m_form.m_Rtf.Open((dir / "out.rtf").string()));
    const auto pages = Print(600);
    EXPECT_TRUE(m_ok);
    std::ifstream in(dir / "out.rtf", std::ios::binary);
    const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = rtf.find(what); at != std::string::npos; at = rtf.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("\\trowd"), 55u + 3u);
    EXPECT_EQ(count("\\page\\par }"), 1u);
    // the foot row: its picture cell before its text cell
    const size_t foot = rtf.rfind("\\trowd");
    const size_t end = rtf.find("\\row", foot);
    size_t cells = 0;
    for (size_t at = rtf.find("\\cellx", foot); at != std::string::npos && at < end; at = rtf.find("\\cellx", at + 1))
        ++cells;
    EXPECT_EQ(cells, 2u);
    // one device page: the RTF pages follow inside one print step
    EXPECT_EQ(m_device.m_pages, 1);
    fs::remove_all(dir);
}

TEST_F(PagesTest, MinPageOffFillsTheLastPageWithTheBlock)
{
    m_source = CFakeSource(10);
    Invoice();
    SetFlag("Min_Page", false);
    const auto pages = Print();
    ASSERT_EQ(pages.size(), 1u);
    int data = 0, last = 0;
    for (const Drawn& d : pages[0])
        if (std::get<0>(d) == 3) {
            ++data;
            last = std::get<1>(d);
        }
    EXPECT_EQ(data, 52);
    EXPECT_EQ(last, 10);
}

TEST_F(PagesTest, ARowThatSetsSkipStrTakesNoSpace)
{
    m_source = CFakeSource(1);
    Build({{' '}, {' ', 1, 0, 0, "", 500, "(SkipStr := .T.)"}, {' '}});
    const auto pages = Print();
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].size(), 2u);
    EXPECT_EQ(std::get<0>(pages[0][1]), 2);
    // the second drawn row stands where the dropped one would have
    CMeasuringDevice device = m_device;
    const auto texts = device.TextsOn(0);
    EXPECT_EQ(texts[1].rect.top - texts[0].rect.top, 500);
}

TEST_F(PagesTest, ANewSheetRowStartsTheNextPage)
{
    m_source = CFakeSource(1);
    Build({{' '}, {'$'}, {' '}});
    const auto pages = Print();
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(pages[0].size(), 1u);
    ASSERT_EQ(pages[1].size(), 2u);
    EXPECT_EQ(std::get<0>(pages[1][0]), 1);
    EXPECT_EQ(std::get<0>(pages[1][1]), 2);
    EXPECT_TRUE(m_ui.Messages().empty());
}

TEST_F(PagesTest, LabelsGoAcrossThenDown)
{
    // 50 mm wide labels of two 5 mm rows: three across a 190 mm line, 27 lines of copies a page.
    m_source = CFakeSource(100);
    Build({{' ', 1, 0, 0, "", 500, "SRC_NO()"}, {' ', 2, 0, 0, "", 500, "", "SRC_SKIP()"}});
    for (CBlankRow& row : m_form.m_Rows)
        for (CBlankCell& cell : row.m_Cells)
            if (cell.m_Type != kCellEndOfRow)
                cell.m_Width = static_cast<uint16_t>(5000 / (row.DataCellCount()));
    m_form.m_LabelCount = 3;
    const auto pages = Print();
    ASSERT_EQ(pages.size(), 2u);
    std::vector<int> lefts;
    for (const CDrawnText& text : m_device.TextsOn(0))
        if (text.text.find('|') != std::string::npos && text.rect.top < 1500)
            lefts.push_back(text.rect.left / 5000);
    EXPECT_EQ(lefts, (std::vector<int>{0, 1, 2}));
    // the labels' source rows, page by page
    std::vector<std::vector<int>> shown(2);
    for (size_t p = 0; p < 2; ++p)
        for (const Drawn& d : pages[p])
            if (std::get<0>(d) == 0)
                shown[p].push_back(std::get<1>(d));
    ASSERT_EQ(shown[0].size(), 81u);
    EXPECT_EQ(shown[0].front(), 1);
    EXPECT_EQ(shown[0].back(), 81);
    ASSERT_FALSE(shown[1].empty());
    EXPECT_EQ(shown[1].front(), 82);
    EXPECT_EQ(shown[1].back(), 100);
}

TEST_F(PagesTest, LabelsThatDrawNothingEnd)
{
    m_source = CFakeSource(5);
    Build({{' ', 1, 0, 0, "", 500, "(SkipStr := .T.)"}});
    m_form.m_LabelCount = 2;
    const auto pages = Print();
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].empty());
}

TEST_F(PagesTest, TheLookAheadExtendsThePageOnlyWhenTheRestFits)
{
    // A 20 mm last-sheet foot row is reserved on every page (KeepFoot): page 1 holds 48 data rows.
    struct Case {
        int rows;
        std::vector<int> dataPerPage;
        std::vector<std::vector<int>> feetPerPage;
    } cases[] = {
        {40, {40}, {{5, 6}}},
        {48, {48}, {{5, 6}}},
        // the last data row, tried first, ends the source: the page breaks before it
        {49, {48, 1}, {{5}, {5, 6}}},
        // the rest fits the reserve: the page grows, its last-sheet foot row runs over
        {50, {50}, {{5}, {6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        m_source = CFakeSource(c.rows);
        Invoice();
        AddLastSheetRow();
        const auto pages = Print();
        ASSERT_EQ(pages.size(), std::max(c.dataPerPage.size(), c.feetPerPage.size()));
        for (size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE(p);
            int data = 0;
            std::vector<int> feet;
            for (const Drawn& d : pages[p]) {
                if (std::get<0>(d) == 3)
                    ++data;
                if (std::get<0>(d) >= 5)
                    feet.push_back(std::get<0>(d));
            }
            EXPECT_EQ(data, p < c.dataPerPage.size() ? c.dataPerPage[p] : 0);
            EXPECT_EQ(feet, c.feetPerPage[p]);
        }
    }
}

TEST_F(PagesTest, ACancelledRtfRunLeavesNoFile)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("pages_cancel_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    m_source = CFakeSource(200);
    Invoice();
    Set("LASTRTF", CValue::FromString("before"));
    m_ui.CancelProgressAt(2); // at the third sheet: the first needs no wait
    ASSERT_TRUE(m_form.m_Rtf.Open((dir / "out.rtf").string()));
    Print(600);
    EXPECT_FALSE(m_ok);
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(GetVariable(FindVariable("LASTRTF")).FormatAsText(), "before");
    ASSERT_EQ(m_ui.Progresses().size(), 1u);
    EXPECT_EQ(Utf8(m_ui.Progresses()[0].texts.back()), "Лист 3");
    EXPECT_FALSE(m_form.m_ToRtf);
    fs::remove_all(dir);
}

namespace {

// The source rows a form row showed, page by page.
std::vector<std::vector<int>> SourcesOf(const std::vector<std::vector<Drawn>>& pages, int formRow)
{
    std::vector<std::vector<int>> out(pages.size());
    for (size_t p = 0; p < pages.size(); ++p)
        for (const Drawn& d : pages[p])
            if (std::get<0>(d) == formRow)
                out[p].push_back(std::get<1>(d));
    return out;
}

// The form rows at or after `from` drawn on each page (the feet of the invoice).
std::vector<std::vector<int>> RowsFrom(const std::vector<std::vector<Drawn>>& pages, int from)
{
    std::vector<std::vector<int>> out(pages.size());
    for (size_t p = 0; p < pages.size(); ++p)
        for (const Drawn& d : pages[p])
            if (std::get<0>(d) >= from)
                out[p].push_back(std::get<0>(d));
    return out;
}

std::vector<int> Range(int first, int last)
{
    std::vector<int> out;
    for (int i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}

} // namespace

TEST_F(PagesTest, WithoutKeepFootOnlyTheEverySheetFootIsReserved)
{
    // The invoice with a 20 mm last-sheet row after its foot. KeepFoot .F. reserves the 5 mm foot
    // only: page 1 holds 52 data rows, as without the last-sheet row; that row then takes the room
    // that is left, or goes to a page of its own.
    struct Case {
        int rows;
        std::vector<std::vector<int>> data, feet;
    } cases[] = {
        {40, {Range(1, 40)}, {{5, 6}}},
        {52, {Range(1, 52), {}}, {{5}, {6}}},
        {53, {Range(1, 52), {53}}, {{5}, {5, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        m_source = CFakeSource(c.rows);
        Invoice();
        AddLastSheetRow();
        SetFlag("KeepFoot", false);
        const auto pages = Print();
        EXPECT_EQ(m_form.m_FootHeight, 500);
        EXPECT_EQ(m_form.m_FootLastHeight, 0);
        EXPECT_EQ(SourcesOf(pages, 3), c.data);
        EXPECT_EQ(RowsFrom(pages, 5), c.feet);
        EXPECT_TRUE(m_ok);
    }
}

TEST_F(PagesTest, ABlockIsKeptTogetherByItsMeasuredHeightOrByBSize)
{
    // A heading, a '*' block of three 5 mm rows (the first shows the source row, the last steps
    // the source) and a 5 mm foot. Measured, a block takes 15 mm: 17 whole blocks a page. With
    // BSize 30 mm each further block needs 30 mm free: 16 a page.
    struct Case {
        int reserved;
        std::vector<std::vector<int>> firsts;
    } cases[] = {
        {0, {Range(1, 17), Range(18, 34), Range(35, 40)}},
        {3000, {Range(1, 16), Range(17, 32), Range(33, 40)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reserved);
        m_source = CFakeSource(40);
        Build({{' '},
               {'*', 0},
               {' ', 1, 0, 0, "", 500, "SRC_NO()"},
               {' '},
               {' ', 2, 0, 0, "", 500, "", "SRC_SKIP()"},
               {'@', 0},
               {' '}});
        m_form.m_ReservedHeight = c.reserved;
        const auto pages = Print();
        EXPECT_EQ(SourcesOf(pages, 2), c.firsts);
        for (size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE(p);
            // whole blocks only: each first row followed by the block's two others
            std::vector<int> rows;
            for (const Drawn& d : pages[p])
                rows.push_back(std::get<0>(d));
            ASSERT_GE(rows.size(), 2u);
            EXPECT_EQ(rows.front(), 0);
            EXPECT_EQ(rows.back(), 6);
            for (size_t i = 1; i + 1 < rows.size(); ++i)
                EXPECT_EQ(rows[i], 2 + int((i - 1) % 3)) << i;
        }
    }
}

TEST_F(PagesTest, BlocksRepeatedAFixedNumberOfTimesStoppedOrRepeatingTheFormOverWholePages)
{
    // '#' 3: each pass of the form takes three source rows; the run goes on while the source has
    // rows, one pass a page.
    m_source = CFakeSource(10);
    Build({{' '}, {'#', 0, 0, 3}, {' ', 2, 0, 0, "", 500, "SRC_NO()", "SRC_SKIP()"}, {'@', 0}, {' '}});
    auto pages = Print();
    EXPECT_EQ(SourcesOf(pages, 2), (std::vector<std::vector<int>>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10}}));
    EXPECT_EQ(RowsFrom(pages, 4), (std::vector<std::vector<int>>{{4}, {4}, {4}, {4}}));
    EXPECT_TRUE(m_ui.Messages().empty());

    // StopBlock set by row 30's condition ends the '*' block on page 1; page 2 starts the form
    // again and fills the page.
    m_source = CFakeSource(100);
    Build({{' '},
           {'*', 0},
           {' ', 2, 0, 0, "SRC_ROW() != 30 .OR. (StopBlock := .T.)", 500, "SRC_NO()", "SRC_SKIP()"},
           {'@', 0},
           {' '}});
    pages = Print();
    EXPECT_EQ(SourcesOf(pages, 2), (std::vector<std::vector<int>>{Range(1, 30), Range(31, 83), Range(84, 100)}));

    // Repit set by the heading: the page after a page cut for room starts at the form's first
    // row, not at the '$' row (drawn first on its page) the cut page started at.
    for (const bool repit : {false, true}) {
        SCOPED_TRACE(repit);
        m_source = CFakeSource(60);
        Build({{' '},
               {'$'},
               {' ', 1, 0, 0, repit ? "(Repit := .T.)" : ""},
               {'*', 0},
               {' ', 2, 0, 0, "", 500, "SRC_NO()", "SRC_SKIP()"},
               {'@', 0},
               {' '}});
        pages = Print();
        std::vector<std::vector<int>> firsts;
        for (const auto& page : pages)
            firsts.push_back({page.empty() ? -1 : std::get<0>(page.front())});
        EXPECT_EQ(firsts, repit ? (std::vector<std::vector<int>>{{0}, {1}, {0}, {1}})
                                : (std::vector<std::vector<int>>{{0}, {1}, {1}}));
        std::vector<std::vector<int>> data = SourcesOf(pages, 4);
        data.erase(std::remove_if(data.begin(), data.end(), [](const auto& v) { return v.empty(); }), data.end());
        EXPECT_EQ(data, (std::vector<std::vector<int>>{Range(1, 52), Range(53, 60)}));
    }
}

TEST_F(PagesTest, IsLastLetsALastSheetRowOfTheBodyPrintOnEveryPage)
{
    // The invoice over 60 rows with a 5 mm last-sheet note under its heading. The body walk passes
    // the note while the source has rows left, unless the heading's condition sets IsLast; the
    // note's room then comes out of page 1's data rows.
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last);
        m_source = CFakeSource(60);
        Build({{' ', 1, 1},
               {' ', 1, 0, 0, last ? "(IsLast := .T.)" : ""},
               {' ', 1, 2},
               {'*', 0},
               {' ', 2, 0, 0, "", 500, "SRC_NO()", "SRC_SKIP()"},
               {'@', 0},
               {' '}});
        const auto pages = Print();
        ASSERT_EQ(pages.size(), 2u);
        std::vector<std::vector<int>> notes(2);
        for (size_t p = 0; p < 2; ++p)
            for (const Drawn& d : pages[p])
                if (std::get<0>(d) == 2)
                    notes[p].push_back(2);
        EXPECT_EQ(notes, (last ? std::vector<std::vector<int>>{{2}, {2}} : std::vector<std::vector<int>>{{}, {}}));
        EXPECT_EQ(SourcesOf(pages, 4), (last ? std::vector<std::vector<int>>{Range(1, 51), Range(52, 60)}
                                             : std::vector<std::vector<int>>{Range(1, 52), Range(53, 60)}));
    }
}
