// The calculator's model over the seed's window 4: results and errors, decimals, the state kept
// between runs, and what F11 and the frame's command 32999 do with a substituted value.
#include "windows/calc.h"

#include "core/textform.h"
#include "shell/frames.h"
#include "tests/windows/tblwin_fixture.h"
#include "windows/typedinput.h"

namespace {

class CalcTest : public TblWinTest {
protected:
    CalcTest()
    {
        Build();
        m_previous = SetCalculatorDialog([this](CCalculator& c) {
            ++m_runs;
            m_substituteAllowed = c.m_substitute;
            c.m_expression = m_typed;
            if (!c.Substitute())
                c.Evaluate();
            c.Save(c.m_rect);
        });
    }
    ~CalcTest() override
    {
        SetCalculatorDialog(m_previous);
        SetCalculatorHook(nullptr);
    }
    CCalculatorDialog m_previous;
    std::string m_typed;
    int m_runs = 0;
    bool m_substituteAllowed = false;
};

TEST_F(CalcTest, ResultsErrorsAndDecimals)
{
    struct CCase {
        const char* expression;
        int decimals;
        bool ok;
        std::string result;
    } cases[] = {
        {"1/3", 2, true, "0.33"},
        {"10*1.5", 0, true, "15"},
        {"'abc' + 'd'", 4, true, "abcd"}, // a text as it comes, without decimals
        {"2 +", 2, false, ""},            // the interpreter's error text
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.expression);
        CCalculator calc(true);
        ASSERT_TRUE(calc.Load());
        calc.m_expression = c.expression;
        calc.SetDecimals(c.decimals);
        EXPECT_EQ(calc.Evaluate(), c.ok);
        EXPECT_EQ(calc.m_error, !c.ok);
        if (c.ok)
            EXPECT_EQ(calc.m_result, c.result);
        else
            EXPECT_FALSE(calc.m_result.empty());
        // "Подставить" after an error neither confirms nor returns anything.
        EXPECT_EQ(calc.Substitute(), c.ok);
    }
    EXPECT_TRUE(m_ui.Messages().empty()); // errors go to the result, not to a message box

    // New decimals reformat the last value without evaluating again.
    CCalculator calc(true);
    ASSERT_TRUE(calc.Load());
    calc.m_expression = "2/3";
    ASSERT_TRUE(calc.Evaluate());
    calc.m_expression = "1";
    calc.SetDecimals(6);
    EXPECT_EQ(calc.m_result, "0.666667");
    calc.SetDecimals(0);
    EXPECT_EQ(calc.m_result, "1");
}

TEST_F(CalcTest, TheCalculatorReopensWithItsLastState)
{
    CCalculator first(true);
    ASSERT_TRUE(first.Load());
    EXPECT_EQ(first.m_decimals, 2);
    EXPECT_TRUE(first.m_expression.empty());
    EXPECT_GT(first.m_rect.right, first.m_rect.left); // the seed's position, in pixels
    first.m_expression = "7*6";
    first.SetDecimals(1);
    ASSERT_TRUE(first.Evaluate());
    const CWinRect moved{first.m_rect.left + 30, first.m_rect.top + 20, first.m_rect.right + 30,
                         first.m_rect.bottom + 20};
    first.Save(moved);
    EXPECT_TRUE(Win(4)->m_layoutChanged);

    CCalculator again(false);
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.m_expression, "7*6");
    EXPECT_EQ(again.m_result, "42.0");
    EXPECT_EQ(again.m_decimals, 1);
    EXPECT_FALSE(again.m_error);
    EXPECT_EQ(again.m_value.ToDouble(), 42);
    EXPECT_EQ(again.m_rect, moved);
    EXPECT_FALSE(again.Substitute()); // not allowed by this caller
    EXPECT_FALSE(Win(4)->m_changed);
}

TEST_F(CalcTest, F11AndTheFrameCommandTakeTheSubstitutedValue)
{
    InstallCalculator(m_app);
    // F11 of the typed input field.
    m_typed = "6*7";
    const CCalculatorHook hook = SetCalculatorHook(nullptr);
    ASSERT_TRUE(hook);
    CValue result;
    EXPECT_TRUE(hook(result));
    EXPECT_EQ(result.ToDouble(), 42);
    m_typed = "6 *";
    EXPECT_FALSE(hook(result)); // an error substitutes nothing

    // 32999 in a table window pastes into the current cell; read-only: nothing allowed.
    MakeItems({{"a", 1}});
    MakeWindow();
    Build();
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    w->GoToRow(0);
    w->m_col = 1;
    m_typed = "2.5*4";
    FrameOf(30)->Events().OnFrameCommand(kCmdCalculator);
    EXPECT_TRUE(m_substituteAllowed);
    EXPECT_EQ(StoredQty(1), 10);
    w->m_readOnly = true;
    m_typed = "3";
    FrameOf(30)->Events().OnFrameCommand(kCmdCalculator);
    EXPECT_FALSE(m_substituteAllowed);
    EXPECT_EQ(StoredQty(1), 10);
    EXPECT_EQ(m_runs, 4);
}

TEST(CalculatorPasteText, TextWindowsGetSeparatorsOthersTheTrimmedText)
{
    SetGroupStyleReader([] { return 1; });
    struct CCase {
        CValue value;
        int type;
        std::string text;
    } cases[] = {
        {CValue::FromNumber(1234567.5, 0, 2), 1, "1,234,567.50"},
        {CValue::FromNumber(1234567.5, 0, 2), 2, "1234567.50"},
        {CValue::FromString("  abc "), 2, "abc"},
    };
    for (CCase& c : cases)
        EXPECT_EQ(CalculatorPasteText(c.value, c.type), c.text) << c.type;
    SetGroupStyleReader(nullptr);
}

} // namespace
