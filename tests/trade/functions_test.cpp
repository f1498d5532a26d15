// The trade variables and functions through the interpreter, with the defaults of the functions
// whose rules come later.
#include "tests/trade/trade_fixture.h"

#include "core/dbuse.h"
#include "trade/tradefuncs.h"
#include "trade/tradevars.h"
#include "xbase/codepage.h"

namespace {

// Each test gives script text to the fixture's interpreter m_eval and checks the value that comes
// back, or the CTradeVars setting the call changed. Literals here are UTF-8 and the interpreter
// works in code page 1251, so both helpers convert at the border.
class TradeFunctionsTest : public CTradeFixture {
protected:
    // A failed evaluation is only an EXPECT failure: the test goes on with whatever result holds,
    // and the message carries the expression and the interpreter's error number.
    CValue Eval(const std::string& text)
    {
        CValue result;
        EXPECT_TRUE(m_eval.EvalText(Utf8ToCp1251(text), &result)) << text << " error " << m_eval.LastError();
        return result;
    }
    // A string value is taken as it is, any other type through its text format, and both come back
    // as UTF-8 to be compared with the literals.
    std::string Text(const std::string& text)
    {
        const CValue v = Eval(text);
        return Cp1251ToUtf8(v.IsString() ? std::string(v.TextView()) : v.FormatAsText());
    }
};

TEST_F(TradeFunctionsTest, VariablesAreRegisteredInOrderWithTheirInitialValues)
{
    // Starting at -1 lets the first handle, which may be 0, pass the strict comparison. Each later
    // handle must be greater than the one before it, so the order of ETradeVar is the order of
    // registration.
    int last = -1;
    for (int i = 0; i < int(ETradeVar::Count); ++i) {
        const int handle = TradeVarHandle(ETradeVar(i));
        ASSERT_GE(handle, 0) << TradeVarName(ETradeVar(i));
        EXPECT_GT(handle, last) << TradeVarName(ETradeVar(i));
        last = handle;
    }
    EXPECT_TRUE(CTradeVars::IsClass());
    EXPECT_TRUE(CTradeVars::Is_Svod());
    EXPECT_EQ(CTradeVars::N_Var(), 1);
    EXPECT_EQ(CTradeVars::P_NAC(), 20);
    EXPECT_EQ(CTradeVars::TMP_FILE(), "DBOUT");
    EXPECT_EQ(Eval("One_Is").TextView(), "");
    EXPECT_EQ(Eval("FTime").ToInt(), 0);
    EXPECT_FALSE(CTradeVars::FTime().valid);
    // Written through the typed accessor and read by name in a script: both must reach the same
    // variable.
    CTradeVars::SetFTime(CDate::Make(2026, 3, 2));
    EXPECT_EQ(Eval("FTime").ToDateKey(), "20260302");
    CTradeVars::SetOne_Is(true);
    EXPECT_TRUE(CTradeVars::One_Is());
}

TEST_F(TradeFunctionsTest, ANameTheFrameworkHasKeepsItsEntry)
{
    CValue mine = CValue::FromLogical(false);
    // IsClass starts as true, so false is planted here; a registration that wrote the initial
    // value again would turn it back and be noticed.
    GetVariable(TradeVarHandle(ETradeVar::IsClass)) = mine;
    RegisterTradeVariables(m_eval); // a second registration finds every name
    EXPECT_FALSE(CTradeVars::IsClass());
    // AddFunction answers false for a name already taken, and the null function given here must
    // not replace the entry: YE_H() still has to answer below.
    EXPECT_FALSE(m_eval.AddFunction("YE_H", nullptr));
    RegisterTradeFunctions(m_eval);
    EXPECT_EQ(Text("YE_H()"), "");
}

TEST_F(TradeFunctionsTest, HeadingsAndPriceSides)
{
    EXPECT_EQ(Text("YE_H(.T.)"), "");
    // The heading needs both the argument .T. and NoNds: with either one missing the text is
    // empty.
    CTradeVars::SetNoNds(true);
    EXPECT_EQ(Text("YE_H(.T.)"), " /НДС закупа вычтен");
    EXPECT_EQ(Text("YE_H()"), "");
    EXPECT_EQ(Text("PR_H()"), "(Продажные Цены)");
    EXPECT_EQ(Text("PR_H(1)"), "(Закупочные Цены)");
    EXPECT_EQ(Text("PR_H(2)"), "(Наценка)");
    EXPECT_EQ(Text("PR_H(5)"), "");
    // An argument of the wrong type counts as no argument and gives the sale heading, while a
    // number without a heading, such as 5, gives empty text.
    EXPECT_EQ(Text("PR_H('x')"), "(Продажные Цены)");
}

TEST_F(TradeFunctionsTest, ToggleOfPriceSideAndPurchaseVat)
{
    // A row sets InPrice, makes the call and gives the expected result, the new InPrice and the
    // number of reloads. A handled call answers 0; one that is not handled hands back its second
    // argument, as 18 or 7, and reloads nothing. So 2 and 1 go to 0, and 0 goes to 1.
    struct {
        const char* call;
        double inPriceBefore;
        int result;
        double inPriceAfter;
        int reloads;
    } cases[] = {
        {"TGGL(26, 18)", 2, 0, 0, 1},          {"TGGL(26, 18)", 0, 0, 1, 1},   {"TGGL(26, 18, 1)", 1, 0, 0, 1},
        {"TGGL(26, 18, 2, .F.)", 0, 18, 0, 0}, {"TGGL('x', 18)", 0, 18, 0, 0}, {"TGGL(26, 7)", 0, 7, 0, 0},
        {"TGGL(34, 18)", 0, 0, 0, 0}, // window 34 shows a sale: the side stays
    };
    // The row for window 34 depends on this type: there the call is handled with 0, but neither
    // the side nor the window changes.
    CTradeVars::SetCur_Type("22");
    for (const auto& c : cases) {
        CTradeVars::SetInPrice(c.inPriceBefore);
        // The recorded calls add up over the test, so they are cleared to count the reloads of
        // this row alone.
        m_services.m_calls.clear();
        EXPECT_EQ(Eval(c.call).ToInt(), c.result) << c.call;
        EXPECT_EQ(CTradeVars::InPrice(), c.inPriceAfter) << c.call;
        EXPECT_EQ(int(m_services.Calls("reload").size()), c.reloads) << c.call;
    }
    // VAT of purchase prices switches only on the purchase side.
    CTradeVars::SetInPrice(0);
    EXPECT_EQ(Eval("TGGL(26, 41)").ToInt(), 0);
    EXPECT_FALSE(CTradeVars::NoNds());
    CTradeVars::SetInPrice(1);
    // Without this the reloads of the attempt on the sale side would be counted into the 2
    // expected below.
    m_services.m_calls.clear();
    EXPECT_EQ(Eval("TGGL(26, 41)").ToInt(), 0);
    EXPECT_TRUE(CTradeVars::NoNds());
    ASSERT_EQ(m_services.Calls("reload").size(), 2u);
    EXPECT_EQ(m_services.Calls("reload")[1].window, 55);
    EXPECT_EQ(m_services.Calls("reload")[1].other, 1);
}

TEST_F(TradeFunctionsTest, SysValue)
{
    SetShowErrors(false);
    CValue result;
    // EvalText is called directly because Eval would report the expected failure as an error of
    // the test. Error display is off only around this call.
    EXPECT_FALSE(m_eval.EvalText("SYSVALUE()", &result));
    EXPECT_EQ(m_eval.LastError(), 524);
    SetShowErrors(true);
    EXPECT_EQ(Eval("SYSVALUE(33182, 33)").GetTypeLetter(), 'L');
    EXPECT_FALSE(Eval("SYSVALUE(33182)").ToLogical());
}

TEST_F(TradeFunctionsTest, TypesStoresAndNames)
{
    EXPECT_TRUE(Eval("IS_RET('12')").ToLogical());
    EXPECT_FALSE(Eval("IS_RET()").ToLogical());
    EXPECT_TRUE(Eval("IS_TIN('14')").ToLogical());
    EXPECT_TRUE(Eval("IS_MIMO('2K')").ToLogical());
    EXPECT_FALSE(Eval("IS_ONE(12)").ToLogical());
    // GET_VNAME answers the whole row of popup 10 that begins with the type code, not only the
    // name after it.
    m_services.m_popups[10] = {{Utf8ToCp1251("22 Продажа"), 1}};
    EXPECT_EQ(Text("GET_VNAME('22')"), "22 Продажа");
    EXPECT_EQ(Text("GET_VNAME()"), "");
    // With this store set, a missing and an empty code both give 00000, whereas the code 09 gives
    // empty text.
    CTradeVars::SetT_SCODE("01");
    EXPECT_EQ(Text("GET_FCODE()"), "00000");
    EXPECT_EQ(Text("GET_FCODE('')"), "00000");
    EXPECT_EQ(Text("GET_FCODE('09')"), "");
    EXPECT_EQ(Text("SHOP_NAME('01')"), "Основной склад");
    // Of 01030005 the first two and the last four digits are shown; the 03 between them is dropped
    // here and becomes the month name in the next call. Without a number the blanks keep the same
    // width of seven characters.
    EXPECT_EQ(Text("DISP_DNUM('01030005')"), "01/0005");
    EXPECT_EQ(Text("DISP_DNUM('01030005', .T., .T.)"), "01/0005 Март");
    EXPECT_EQ(Text("DISP_DNUM()"), "  /    ");
    EXPECT_EQ(Text("DOC_NAME()"), "Вид: ");
    EXPECT_TRUE(Eval("NO_KAS()").ToLogical());
}

TEST_F(TradeFunctionsTest, PeriodHeadings)
{
    EXPECT_EQ(Text("DISP_HD()"), Cp1251ToUtf8(m_period.m_caption));
    EXPECT_EQ(Text("DISP_HD(.T.)"), "01.03.26 : 15.03.26");
    // FTime and LTime are used only when the second argument is .T.; the call before this one took
    // its dates from the open period.
    CTradeVars::SetFTime(CDate::Make(2026, 2, 1));
    CTradeVars::SetLTime(CDate::Make(2026, 2, 28));
    EXPECT_EQ(Text("DISP_HD(.F., .T.)"), "01.02.26 : 28.02.26");
    // IsRep puts asterisks around the dates. It is set back before the last check, which expects
    // the plain caption.
    GetVariable(SysVars().IsRep).SetLogical(true);
    EXPECT_EQ(Text("DISP_HD(.T.)"), "*01.03.26 : 15.03.26*");
    GetVariable(SysVars().IsRep).SetLogical(false);
    EXPECT_EQ(Text("DISP_HD(.F.)"), Cp1251ToUtf8(m_period.m_caption));
}

TEST_F(TradeFunctionsTest, FirmRequisitesIntoScriptArrays)
{
    // Both arrays start with no elements, so a count of 18 afterwards proves that the function
    // filled the script's own variables and not copies of them.
    CValue empty;
    empty.MakeArray(0);
    m_eval.AddVariable("A1", empty);
    m_eval.AddVariable("A2", empty);
    // The answer for selection 28 is queued first, because the function is evaluated in a single
    // call with no chance to answer in between.
    m_services.QueueSelection(28, {CValue::FromString("00000")});
    EXPECT_TRUE(Eval("GET_FIRM('00000', A1, A2, 1)").ToLogical());
    const CValue& a1 = GetVariable(FindVariable("A1"));
    ASSERT_EQ(a1.Count(), 18);
    EXPECT_EQ(a1.At(0).TextView(), "00000");
    EXPECT_EQ(GetVariable(FindVariable("A2")).Count(), 18);
    // Without arrays nothing is done.
    EXPECT_FALSE(Eval("GET_FIRM('00000', 1, 2)").ToLogical());
}

TEST_F(TradeFunctionsTest, FunctionsOfLaterRulesAnswerTheirDefaults)
{
    // The three loops differ in the type of the default: a number 0, a logical false and nil. The
    // last is checked with IsNil, so a 0 or an empty string would not pass there.
    for (const char* call : {"VDOL()", "RNC()", "KOB()", "SRP()", "T_SELL()", "GET_REST('x')"})
        EXPECT_EQ(Eval(call).ToDouble(), 0) << call;
    for (const char* call : {"SET_AV()", "NO_ORST()"})
        EXPECT_FALSE(Eval(call).ToLogical()) << call;
    for (const char* call :
         {"VTYPE()", "SET_OPL()", "REST_OPL()", "OPL_SET()", "DUP_OPL()", "SET_HSUM(1, .T.)", "GET_NDS('x')"})
        EXPECT_TRUE(Eval(call).IsNil()) << call;
}

} // namespace
