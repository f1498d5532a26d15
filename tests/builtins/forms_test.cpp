// The form functions on window 18 of the application: row moves kept to the rows and the place past
// the last, the first-page flag, snapshots, word wrap, page set-up, and a form built row by row
// and cell by cell from a script.
#include <memory>

#include "core/utils.h"
#include "forms/blankwin.h"
#include "host/testing/measuring_device.h"
#include "library_fixture.h"
#include "shell/mainapp.h"

namespace {

// m_form refers to the object that m_window holds, so m_window must be declared first. The test
// keeps its own share of the window, and m_form stays valid even when a test empties slot 18.
class FormFunctionsTest : public LibraryTest {
protected:
    FormFunctionsTest()
    {
        // The slots must exist before one is filled; 20 of them include number 18.
        m_app.SetWindowCount(20);
        m_app.SetWindow(18, m_window);
        m_form.m_IsSystem = false;
        // No file is opened here, so the flag is set by hand. Without it the row moves give -1.
        m_form.m_open = true;
        // Kinds of the rows 0..4.
        for (char kind : {' ', '$', ' ', '$', ' '}) {
            CBlankRow& row = m_form.m_Rows.emplace_back();
            row.m_Owner = &m_form;
            row.m_Kind = kind;
            // Each row gets one data cell and the closing cell, which DataCellCount does not
            // count.
            row.InsertCell(nullptr);
            row.EnsureEndCell();
        }
    }
    int Row() const { return m_form.CurrentRow(); }

    CMainApp m_app;
    std::shared_ptr<CBlankWin> m_window = std::make_shared<CBlankWin>();
    CBlankWin& m_form = *m_window;
};

TEST_F(FormFunctionsTest, RowMovesStayWithinTheRowsAndThePlacePastTheLast)
{
    // B_SKIP gives the row before its move, NXT_PAGE the row after it. From row 0, B_SKIP(2) gives
    // 0 and goes to 2, B_SKIP(-1) gives 2 and goes to 1, and NXT_PAGE finds the next '$' at 3.
    // Moves are held between 0 and 5, so B_SKIP(-100) from 5 ends at 0. A call without a number
    // only reads the place.
    CheckAll({
        {"B_SKIP()", N(0)},
        {"B_SKIP(2)", N(0)},
        {"B_SKIP(-1)", N(2)},
        {"B_SKIP()", N(1)},
        {"NXT_PAGE()", N(3)},
        {"NXT_PAGE()", N(5)}, // no further '$' row: past the last
        {"B_SKIP(100)", N(5)},
        {"B_SKIP()", N(5)},
        {"B_SKIP(-100)", N(5)},
        {"B_SKIP()", N(0)},
        {"B_SKIP('x')", N(0)},
    });
    // On a closed form the functions give their failure values, and the current row must stay
    // where it was.
    m_form.m_open = false;
    CheckAll({{"B_SKIP(1)", N(-1)}, {"NXT_PAGE()", N(-1)}, {"START()", L(false)}, {"S_FORMAT('a')", Shown("")}});
    EXPECT_EQ(Row(), 0);
}

TEST_F(FormFunctionsTest, TheFirstPageFlagAndTheSnapshots)
{
    m_form.m_FirstPageRun = true;
    // START gives the flag as it was before the call and then stores its argument, if there is
    // one. So START(.F.) still gives .T., and the next call shows the change.
    CheckAll({{"START(.F.)", L(true)}, {"START()", L(false)}, {"START(.T.)", L(false)}, {"START()", L(true)}});

    // Pages count from 1 and snapshots from 0, so page 2 is kept in element 1. The array must
    // already have that element.
    m_form.m_PageNo = 2;
    m_form.m_Snapshots.MakeArray(2);
    Run("PUBLICS('_V3')");
    // SAVEVARS puts _V3 at index 3 of the page's snapshot. Element 0, for page 1, must stay
    // untouched.
    Check({"Save_Vars := .T., _V3 := 'три'", T("три")});
    Check({"SAVEVARS()", Nil()});
    ASSERT_TRUE(m_form.m_Snapshots.At(1).IsArray());
    EXPECT_EQ(Utf8(m_form.m_Snapshots.At(1).At(3).TextView()), "три");
    EXPECT_FALSE(m_form.m_Snapshots.At(0).IsArray());
}

TEST_F(FormFunctionsTest, WordWrapIsTheCellsAndNothingPastTheLastRow)
{
    CMeasuringDevice device(600);
    m_form.m_OutputDc = &device;
    // S_FORMAT wraps to the cell being evaluated, so the device, the cell's size and the current
    // row and cell are all set before the first call. At this width five words take two lines and
    // two words take one.
    m_form.m_Rows[0].m_Cells[0].m_Width = 2244;
    m_form.m_Rows[0].m_Height = 923;
    m_form.m_EvalRow = &m_form.m_Rows[0];
    m_form.m_EvalCell = &m_form.m_Rows[0].m_Cells[0];
    CheckAll(
        {{"LEN(S_FORMAT('aaaa bbbb cccc dddd eeee'))", N(2)}, {"A := S_FORMAT('aaaa bbbb'), A[0]", T("aaaa bbbb")}});
    // Place 5 is past rows 0 to 4, so the result is an empty array although the output device is
    // still set.
    m_form.GoToRow(5);
    Check({"LEN(S_FORMAT('aaaa bbbb'))", N(0)});
}

TEST_F(FormFunctionsTest, PageSetUpKeepsWhatIsNotGiven)
{
    // After the width and height come the four margins. 'x' is not a number and the last margin is
    // missing, so both keep 1000 while the first and third change.
    Check({"BPAGE(29700, 21000, 1500, 'x', 2000)", Nil()});
    EXPECT_EQ(m_form.m_PageWidth, 29700);
    EXPECT_EQ(m_form.m_PageHeight, 21000);
    EXPECT_EQ(m_form.m_Margins, (std::array<int32_t, 4>{1500, 1000, 2000, 1000}));
    EXPECT_TRUE(m_form.IsModified());
    // Only the window's existence counts here.
    m_form.m_open = false;
    // Fractions are cut off, so 21000.7 is stored as 21000.
    Run("BPAGE(21000.7, 29700, 500, 600, 700, 800)");
    EXPECT_EQ(m_form.m_PageWidth, 21000);
    EXPECT_EQ(m_form.m_Margins, (std::array<int32_t, 4>{500, 600, 700, 800}));
}

TEST_F(FormFunctionsTest, AFormIsBuiltRowByRowAndCellByCell)
{
    // Building has to work on a form that is not open, unlike the row moves.
    m_form.m_open = false;
    m_form.m_Font.height = 123;
    // Each call works on what the one before made current: BSTRADD adds a row and goes to it,
    // BSTRH sets its height, BCLADD adds a cell and makes it current, and BCLPARS fills that cell
    // in. Another order would change a different row or cell.
    CheckAll({{"BSTRADD()", Nil()}, {"BSTRH(800)", Nil()}, {"BCLADD()", Nil()}, {"BCLPARS(2540, 15, 2)", Nil()}});
    ASSERT_EQ(m_form.GetRowCount(), 6);
    EXPECT_EQ(Row(), 5);
    CBlankRow& row = m_form.m_Rows[5];
    EXPECT_EQ(row.m_Height, 800);
    ASSERT_EQ(row.DataCellCount(), 1u);
    CBlankCell& cell = row.m_Cells[0];
    EXPECT_EQ(m_form.CurrentCell(), &cell);
    EXPECT_EQ(cell.m_Type, kCellResult);
    // A new cell takes its font from the form, hence the unusual height set above.
    EXPECT_EQ(cell.m_Font.height, 123);
    EXPECT_EQ(cell.m_Width, 2540);
    EXPECT_EQ(cell.m_Borders, 15);
    EXPECT_EQ(cell.m_BorderStyle, 2);
    EXPECT_EQ(row.m_Cells.back().m_Type, kCellEndOfRow);

    const std::string font = FontToText(CHostFont{});
    Run("BCLADD()");
    ASSERT_EQ(row.DataCellCount(), 2u);
    EXPECT_EQ(m_form.CurrentColumn(), 1);
    // The nine places are width, borders, border style, font, horizontal and vertical alignment,
    // row span, fill colour and text. A value of the wrong type leaves its setting alone, so 'x'
    // keeps the borders at 0.
    Check({"BCLPARS(10, 'x', 'y', '" + Utf8(font) + "', 1, 2, 3, 255, 'Итого')", Nil()});
    CBlankCell& second = row.m_Cells[1];
    EXPECT_EQ(second.m_Width, m_form.m_MinSize); // never below the smallest size
    EXPECT_EQ(second.m_Borders, 0);
    EXPECT_EQ(second.m_HAlign, 1);
    EXPECT_EQ(second.m_VAlign, 2);
    EXPECT_EQ(second.m_RowSpan, 3);
    EXPECT_EQ(second.m_FillColor, 255u);
    EXPECT_EQ(second.m_Type, kCellResult);
    // The text is stored as a quoted literal, a formula whose result is the text itself.
    EXPECT_EQ(Utf8(second.m_Formula), "'Итого'");
    EXPECT_EQ(Utf8(second.m_Result), "Итого");
}

TEST_F(FormFunctionsTest, ACellTextBecomesAFormulaOnlyWhenItFitsAndHoldsNoQuote)
{
    // The two quotes count as well: 250 letters make a formula of 252 characters, which fits, and
    // 252 letters make one of 254, which does not.
    const std::string fits(250, 'a');
    const std::string tooLong(252, 'a');
    // The last text contains quotes. Put between quotes as a formula, it would end the literal
    // early and its PUBLICS call would run, so it must stay plain text.
    const struct {
        std::string text;
        uint8_t type;
    } cases[] = {
        {fits, kCellResult},
        {tooLong, kCellText},
        {"x' + EXEC('PUBLICS(\"HACKED\")') + '", kCellText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The text goes in through a variable, because its quotes could not be written inside a
        // script literal.
        GetVariable(FindVariable("T")).SetText(c.text);
        // Eight places are left empty, so only the ninth, the text, changes.
        Run("BCLPARS(, , , , , , , , T)");
        CBlankCell& cell = m_form.m_Rows[0].m_Cells[0];
        EXPECT_EQ(cell.m_Type, c.type);
        if (c.type == kCellText)
            EXPECT_EQ(cell.m_Text, c.text);
        else
            EXPECT_EQ(cell.m_Result, c.text);
    }
    EXPECT_LT(FindVariable("HACKED"), 0);
    // An empty text changes nothing more.
    Run("BCLPARS(3000, , , , , , , , '')");
    // The width is taken, while the text of the last case above is still in the cell.
    EXPECT_EQ(m_form.m_Rows[0].m_Cells[0].m_Width, 3000);
    EXPECT_EQ(m_form.m_Rows[0].m_Cells[0].m_Text, cases[2].text);
}

TEST_F(FormFunctionsTest, PastTheLastRowTheRowFunctionsDoNothingAndReadOnlyRefusesARow)
{
    // Place 5 has no row behind it. The checks run over all rows, so a change that landed on the
    // wrong row would show too.
    m_form.GoToRow(5);
    CheckAll({{"BSTRH(900)", Nil()}, {"BCLADD()", Nil()}, {"BCLPARS(3000)", Nil()}});
    for (const CBlankRow& row : m_form.m_Rows) {
        EXPECT_EQ(row.m_Height, kDefaultRowHeight);
        EXPECT_EQ(row.DataCellCount(), 1u);
        EXPECT_EQ(row.m_Cells[0].m_Width, kDefaultCellWidth);
    }
    // A refused row shows message 500 but raises no script error, so BSTRADD still gives nil.
    m_form.m_readOnly = true;
    Check({"BSTRADD()", Nil()});
    EXPECT_EQ(m_form.GetRowCount(), 5);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].id, 500);
}

TEST_F(FormFunctionsTest, WithoutWindow18NothingHappens)
{
    // Only the application lets go of the window. The test still holds it and can check below that
    // the form was not touched.
    m_app.SetWindow(18, nullptr);
    CheckAll({
        {"B_SKIP(1)", N(-1)},
        {"NXT_PAGE()", N(-1)},
        {"START(.T.)", L(false)},
        {"LEN(S_FORMAT('a'))", N(0)},
        {"BPAGE(1, 2, 3, 4, 5, 6)", Nil()},
        {"BSTRADD()", Nil()},
        {"BCLPARS(100)", Nil()},
        {"SAVEVARS()", Nil()},
    });
    EXPECT_EQ(m_form.m_PageWidth, 21000);
    EXPECT_EQ(m_form.GetRowCount(), 5);
}

} // namespace
