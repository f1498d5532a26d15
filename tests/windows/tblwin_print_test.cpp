// A table window printing its own rows on pages: the header on every page, as many rows as the
// printed row height allows, the footer on the last page only, framed header and footer cells.
#include <gtest/gtest.h>

#include "host/testing/measuring_device.h"
#include "tests/windows/tblwin_fixture.h"
#include "windows/tblprint.h"

namespace {

class CPlainPrintForm : public CTblPrintForm {
public:
    double PrintScale() const override { return 1.0; }
    const CHostFont& PrintFont() const override { return m_font; }
    bool WritesRtf() const override { return rtf; }
    void RtfBeginRow(const CHostRect&) override { ++rows; }
    void RtfCell(int rightEdge, int, bool framed, const std::string&) override
    {
        edges.push_back(rightEdge);
        framedCells += framed;
    }
    void RtfEndRow() override {}

    bool rtf = false;
    int rows = 0, framedCells = 0;
    std::vector<int> edges;
    CHostFont m_font;
};

using TblPrintTest = TblWinTest;

TEST_F(TblPrintTest, HeaderRowsPerPageAndTheFooterOnTheLastPage)
{
    std::vector<std::pair<std::string, double>> rows;
    for (int i = 0; i < 25; ++i)
        rows.emplace_back("item" + std::to_string(100 + i), 1);
    MakeItems(rows);
    MakeWindow();
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    w->m_rowHeight = 20;
    w->m_headHeight = 40;
    w->m_footHeight = 30;
    EXPECT_EQ(w->SetPrintScale(2.0), 40);
    CMeasuringDevice device(96);
    CPlainPrintForm form;
    // 80 header + 60 footer + 10 rows of 40.
    const CHostRect page{0, 0, 2000, 80 + 60 + 400};
    ASSERT_TRUE(device.StartDocument("t"));
    ASSERT_TRUE(w->StepOutputRow(true));
    for (int p = 0; p < 3; ++p) {
        device.StartPage();
        w->PrintPage(device, page, form, false);
        device.EndPage();
    }
    ASSERT_TRUE(w->m_endOfRows);
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        std::vector<std::string> names;
        bool header = false, footer = false;
        for (const CDrawnText& text : device.TextsOn(p)) {
            if (text.text.rfind("item", 0) == 0)
                names.push_back(text.text.substr(0, 7));
            header = header || text.text == "Название"; // the fixture stores the title as given
            footer = footer || text.text == "25.00";
        }
        EXPECT_TRUE(header);
        EXPECT_EQ(footer, p == 2);
        ASSERT_EQ(names.size(), p < 2 ? 10u : 5u);
        EXPECT_EQ(names.front(), "item" + std::to_string(100 + 10 * p));
    }

    // Skipping a page passes its rows and draws nothing; in RTF each row's cells are written with
    // their right edges, the header and footer framed.
    ASSERT_TRUE(w->StepOutputRow(true));
    const size_t drawn = device.m_texts.size();
    w->PrintPage(device, page, form, true);
    EXPECT_EQ(device.m_texts.size(), drawn);
    EXPECT_EQ(w->m_row, 10);
    form.rtf = true;
    w->PrintPage(device, page, form, false);
    EXPECT_EQ(form.rows, 1 + 10);
    EXPECT_EQ(form.framedCells, 2); // the header's two cells
    ASSERT_GE(form.edges.size(), 2u);
    EXPECT_LT(form.edges[0], form.edges[1]);
}

} // namespace
