// Settlement rows of the documents table: the amount to pay, row amounts and totals, the paid
// toggle, prepayment dates and opening debts, splits into settlement rows, client balances,
// prepayments and the six-slot split of a document amount.
#include "tests/trade/docs_fixture.h"
#include "res/strings.h"
#include "tests/xbase/xbfault.h"
#include "trade/tradevars.h"

namespace {

class SettlementTest : public CDocsFixture {
protected:
    // A payable sale of 100 to buyer 20001 with its automatic amount.
    uint32_t Sale(const std::string& number, const std::string& amount = "100")
    {
        return AddDoc({{"D_NUM", number},
                       {"S_CODE", "01"},
                       {"C_CODE", "01"},
                       {"D_TYPE", "22"},
                       {"D_FROM", "20001"},
                       {"D_DATE", "20260305"},
                       {"D_SUM", amount},
                       {"IS_OPL", "T"},
                       {"D_RSUM", amount},
                       {"D_SALL", amount}});
    }
    bool Shown(int id) const
    {
        for (const CShownMessage& m : m_desktop.ui.Messages())
            if (m.id == id)
                return true;
        return false;
    }
};

TEST_F(SettlementTest, AmountToPayByPartyAndType)
{
    struct CCase {
        const char* party;
        const char* type;
        const char* paid;
        double expected;
    } cases[] = {
        {"10001", "11", "F", 100},  // receipt: the purchase amount
        {"10001", "21", "T", -100}, // return to the supplier
        {"20001", "22", "F", 125},  // sale: sale amount and services
        {"20001", "12", "T", -120}, // return from the buyer
        {"30102", "13", "F", 0},    // a transfer has no party to pay
        {"10001", "31", "F", 7},    // price differences
    };
    for (const CCase& c : cases) {
        const uint32_t r = AddDoc({{"D_NUM", "01030001"},
                                   {"D_TYPE", c.type},
                                   {"D_FROM", c.party},
                                   {"D_SUM", "120"},
                                   {"D_INSUM", "100"},
                                   {"D_USUM", "5"},
                                   {"D_ICSUM", "7"},
                                   {"YES_OPL", c.paid},
                                   {"D_ISR", "T"}});
        ASSERT_TRUE(Sink().AmountToPay(3));
        const double expected = c.expected;
        EXPECT_EQ(std::atof(Doc(r, "D_RSUM").c_str()), expected) << c.party << " " << c.type;
        EXPECT_EQ(std::atof(Doc(r, "D_SALL").c_str()), expected);
        EXPECT_EQ(std::atof(Doc(r, "D_RALL").c_str()), std::string(c.paid) == "T" ? expected : 0);
        EXPECT_EQ(Doc(r, "D_ISR"), "F");
    }
    // Other modes only write the row.
    const uint32_t r = AddDoc({{"D_NUM", "01030002"}, {"D_TYPE", "22"}, {"D_FROM", "20001"}, {"D_SUM", "10"}});
    ASSERT_TRUE(Sink().AmountToPay(2));
    EXPECT_EQ(Doc(r, "D_RSUM"), "0");
}

TEST_F(SettlementTest, ResetByRowKind)
{
    struct CCase {
        const char* number;
        const char* type;
        const char* payable;
        const char* mark;
        const char* paid; // YES_OPL after the reset
        const char* markAfter;
    } cases[] = {
        {"01030001", "22", "T", "", "F", ""},   {"01030002", "25", "T", "", "T", ""}, // retail sale: paid at once
        {"01030003", "2T", "F", "", "T", ""},   {"PP030001", "50", "T", "", "T", ""}, // prepayment
        {"RR030001", "50", "T", "6", "T", "6"},                                       // closed by a prepayment
        {"01030004", "11", "F", "8", "F", ""},                                        // not payable: the mark goes
    };
    for (const CCase& c : cases) {
        const uint32_t r = AddDoc({{"D_NUM", c.number},
                                   {"D_TYPE", c.type},
                                   {"IS_OPL", c.payable},
                                   {"D_BCNT", c.mark},
                                   {"D_ISR", "T"},
                                   {"D_OPL", "20260303"},
                                   {"D_RSUM", "10"},
                                   {"D_SALL", "10"},
                                   {"D_RALL", "10"}});
        ASSERT_TRUE(Sink().ResetSettlement());
        EXPECT_EQ(Doc(r, "YES_OPL"), c.paid) << c.number;
        EXPECT_EQ(Doc(r, "D_BCNT"), c.markAfter) << c.number;
        EXPECT_EQ(Doc(r, "D_RSUM") + Doc(r, "D_SALL") + Doc(r, "D_RALL"), "000");
        const bool payable = std::string(c.payable) == "T";
        EXPECT_EQ(Doc(r, "D_ISR"), payable ? "F" : "T") << c.number;
        EXPECT_EQ(Doc(r, "D_OPL").empty(), !payable) << c.number;
    }
}

TEST_F(SettlementTest, TotalsWithAndWithoutTheCheck)
{
    const uint32_t h = Sale("01030001");
    AddDoc({{"D_NUM", "01030001"},
            {"D_NPP", "01"},
            {"D_TYPE", "52"},
            {"IS_OPL", "T"},
            {"YES_OPL", "T"},
            {"D_RSUM", "50"}});
    // Without the check only the sums change.
    Sink().SetSettlementTotals("01030001", false);
    EXPECT_EQ(Doc(h, "D_SALL"), "150");
    EXPECT_EQ(Doc(h, "D_RALL"), "50");
    EXPECT_EQ(Doc(h, "IS_PART"), "T");
    EXPECT_EQ(Doc(h, "D_ISR"), "F");
    // Sums equal to the stored ones keep D_ISR clear under the check; different ones set it.
    Sink().SetSettlementTotals("01030001", true);
    EXPECT_EQ(Doc(h, "D_ISR"), "F");
    Set(Docs(), h, {{"D_RSUM", "90"}});
    Sink().SetSettlementTotals("01030001", true);
    EXPECT_EQ(Doc(h, "D_SALL"), "140");
    EXPECT_EQ(Doc(h, "D_ISR"), "T");
    // A number not found changes nothing.
    Sink().SetSettlementTotals("01039999", true);
    EXPECT_EQ(Doc(h, "D_SALL"), "140");
}

TEST_F(SettlementTest, RowAmountAndTheAutomaticAmount)
{
    const uint32_t h = AddDoc({{"D_NUM", "01030001"},
                               {"S_CODE", "01"},
                               {"D_TYPE", "22"},
                               {"D_FROM", "20001"},
                               {"D_DATE", "20260305"},
                               {"D_SUM", "120"},
                               {"IS_OPL", "T"}});
    // An empty value on a row without totals: the automatic amount.
    Docs().GoTo(h, false);
    ASSERT_TRUE(Sink().SetRowAmount(CValue::FromInt(0), true, true, 1));
    EXPECT_EQ(Doc(h, "D_RSUM"), "120");
    EXPECT_EQ(Doc(h, "D_SALL"), "120");
    // A value: stored, the totals checked (they differ now, so D_ISR).
    Docs().GoTo(h, false);
    ASSERT_TRUE(Sink().SetRowAmount(CValue::FromInt(80), true, true, 1));
    EXPECT_EQ(Doc(h, "D_RSUM"), "80");
    EXPECT_EQ(Doc(h, "D_SALL"), "80");
    EXPECT_EQ(Doc(h, "D_ISR"), "T");
    // Mode 2 stores nothing.
    Docs().GoTo(h, false);
    ASSERT_TRUE(Sink().SetRowAmount(CValue::FromInt(70), false, false, 2));
    EXPECT_EQ(Doc(h, "D_RSUM"), "80");
}

TEST_F(SettlementTest, PrepaymentDateAndOpeningDebtGuards)
{
    const uint32_t pp = AddDoc({{"D_NUM", "PP030001"}, {"D_DATE", "20260302"}});
    Docs().GoTo(pp, false);
    EXPECT_TRUE(Sink().SetPrepaymentDate());
    EXPECT_TRUE(m_services.m_prompts.empty());

    const uint32_t rr = AddDoc({{"D_NUM", "RR030001"}, {"D_DATE", "20260302"}, {"IS_OPL", "F"}});
    Docs().GoTo(rr, false);
    EXPECT_FALSE(Sink().SetPrepaymentDate());
    EXPECT_TRUE(Shown(816));

    const uint32_t h = Sale("01030001");
    Docs().GoTo(h, false);
    EXPECT_FALSE(Sink().SetPrepaymentDate()); // the prompt cancelled
    EXPECT_EQ(Doc(h, "D_OPL"), "");
    m_services.m_promptAnswers.push_back(Date(2026, 3, 4));
    Set(Docs(), h, {{"IS_OPL", "F"}});
    EXPECT_TRUE(Sink().SetPrepaymentDate());
    EXPECT_EQ(Doc(h, "D_OPL"), "20260304");
    EXPECT_EQ(Doc(h, "IS_OPL") + Doc(h, "YES_OPL"), "TT");
    ASSERT_EQ(m_services.Calls("prompt").size(), 2u);
    EXPECT_EQ(m_services.Calls("prompt")[0].value.ToDateKey(), "20260305");

    const uint32_t debt = AddDoc({{"D_NUM", "00*20001"}, {"D_TYPE", "50"}, {"IS_OPL", "T"}, {"D_RSUM", "40"}});
    Docs().GoTo(debt, false);
    EXPECT_FALSE(Sink().CheckOpeningDebt());
    EXPECT_TRUE(Shown(817));
    Docs().GoTo(h, false);
    EXPECT_TRUE(Sink().CheckOpeningDebt());
}

TEST_F(SettlementTest, PaidToggle)
{
    const uint32_t h = Sale("01030001");
    Docs().GoTo(h, false);
    Sink().TogglePaid(0, 1);
    EXPECT_EQ(Doc(h, "YES_OPL"), "T");
    EXPECT_EQ(Doc(h, "D_RALL"), "100"); // the totals follow
    Sink().TogglePaid(0, 1);
    EXPECT_EQ(Doc(h, "YES_OPL") + Doc(h, "D_RALL"), "F0");

    // Closed by a prepayment: 818, nothing toggled.
    Set(Docs(), h, {{"D_BCNT", "6"}});
    Sink().TogglePaid(0, 1);
    EXPECT_TRUE(Shown(818));
    EXPECT_EQ(Doc(h, "YES_OPL"), "F");

    // A row that is not payable takes the amount (mode 1) and is paid when it is not zero.
    const uint32_t pay = AddDoc({{"D_NUM", "RR030001"}, {"D_DATE", "20260302"}, {"IS_OPL", "F"}});
    Docs().GoTo(pay, false);
    Sink().TogglePaid(55, 1);
    EXPECT_EQ(Doc(pay, "D_RSUM") + Doc(pay, "YES_OPL"), "55T");
    Sink().TogglePaid(0, 3);
    EXPECT_EQ(Doc(pay, "D_RSUM") + Doc(pay, "YES_OPL"), "55F");

    // An opening debt is not toggled.
    const uint32_t debt = AddDoc({{"D_NUM", "00*20001"}, {"D_TYPE", "50"}, {"IS_OPL", "T"}, {"D_RSUM", "40"}});
    Docs().GoTo(debt, false);
    Sink().TogglePaid(0, 1);
    EXPECT_EQ(Doc(debt, "YES_OPL"), "F");
}

TEST_F(SettlementTest, SplitInsideAndOutsideTheRowAmount)
{
    // "Да": 30 stays on the row, 70 goes to settlement row "01"; the totals are not redone.
    const uint32_t h = Sale("01030001");
    m_desktop.ui.AnswerButton(1);
    Docs().GoTo(h, false);
    EXPECT_TRUE(Sink().SplitPayment(30, 1, false));
    EXPECT_EQ(Rows("01030001"), "-:30 01:70");
    EXPECT_EQ(Doc(h, "D_ISR") + Doc(h, "IS_PART") + Doc(h, "D_SALL"), "TT100");
    ASSERT_EQ(m_desktop.ui.Questions().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Questions()[0].text, LoadString(848));
    Docs().SetOrder(1);
    ASSERT_TRUE(Docs().Seek("01030001", false));
    Docs().Skip(1, false);
    EXPECT_EQ(Docs().GetTextByName("D_TYPE"), "52");
    EXPECT_EQ(Docs().GetTrimmedTextByName("S_CODE"), "");

    // 150 on a row of 100: the row's amount, no question, totals redone.
    const uint32_t s = Sale("01030002");
    Docs().GoTo(s, false);
    EXPECT_FALSE(Sink().SplitPayment(150, 1, false));
    EXPECT_EQ(Rows("01030002"), "-:150");
    EXPECT_EQ(Doc(s, "D_SALL") + Doc(s, "D_ISR"), "150T");
    EXPECT_EQ(m_desktop.ui.Questions().size(), 1u);

    // A negative row asks for an amount between it and zero; "Отмена" changes nothing, "Нет"
    // takes the amount as the row's.
    const uint32_t n = Sale("01030003", "-100");
    m_desktop.ui.AnswerButton(3).AnswerButton(2);
    Docs().GoTo(n, false);
    EXPECT_FALSE(Sink().SplitPayment(-30, 1, false));
    EXPECT_EQ(Rows("01030003"), "-:-100");
    Docs().GoTo(n, false);
    EXPECT_FALSE(Sink().SplitPayment(-30, 1, false));
    EXPECT_EQ(Rows("01030003"), "-:-30");
    EXPECT_EQ(m_desktop.ui.Questions().size(), 3u);

    // Not payable: 847.
    const uint32_t r = AddDoc({{"D_NUM", "01030004"}, {"D_TYPE", "11"}, {"IS_OPL", "F"}, {"D_RSUM", "10"}});
    Docs().GoTo(r, false);
    EXPECT_FALSE(Sink().SplitPayment(5, 1, false));
    EXPECT_TRUE(Shown(847));
}

// Each write of the split fails in turn: the rows always hold the amount once, and a refused
// split leaves the first row's marks as they were.
TEST_F(SettlementTest, ARefusedSplitKeepsTheAmountAndTheMarks)
{
    // The table layer's question after a failed write: no retry.
    m_desktop.ui.KeepAnswering(Utf8ToCp1251("Отменить"));
    bool finished = false;
    for (int failAt = 1; failAt < 60 && !finished; ++failAt) {
        const std::string number = "0103" + std::to_string(1000 + failAt);
        const uint32_t h = Sale(number);
        m_desktop.ui.AnswerButton(1);
        Docs().GoTo(h, false);
        bool split = false;
        {
            CXbWriteFault fault(failAt);
            split = Sink().SplitPayment(30, 1, false);
            finished = !fault.Fired();
        }
        double sum = 0;
        for (const std::string& row : {Rows(number)}) {
            for (size_t p = row.find(':'); p != std::string::npos; p = row.find(':', p + 1))
                sum += std::atof(row.c_str() + p + 1);
        }
        EXPECT_EQ(sum, 100) << failAt << " " << Rows(number);
        if (split) {
            EXPECT_EQ(Rows(number), "-:30 01:70") << failAt;
            EXPECT_EQ(Doc(h, "D_ISR") + Doc(h, "IS_PART"), "TT") << failAt;
        } else {
            EXPECT_EQ(Rows(number), "-:100") << failAt;
            EXPECT_EQ(Doc(h, "D_ISR") + Doc(h, "IS_PART"), "FF") << failAt;
            EXPECT_TRUE(Shown(895)) << failAt;
        }
    }
    EXPECT_TRUE(finished);
}

TEST_F(SettlementTest, NextRowNumber)
{
    EXPECT_EQ(Sink().NextRowNumber("01039999", false, false, nullptr), "01");
    const uint32_t h = Sale("01030001");
    std::string text;
    EXPECT_EQ(Sink().NextRowNumber("01030001", false, false, &text), "01");
    Docs().GoTo(h, false);
    EXPECT_EQ(text, Docs().GetRecordBuffer());
    EXPECT_EQ(Doc(h, "D_ISR"), "F");
    AddDoc({{"D_NUM", "01030001"}, {"D_NPP", "01"}});
    AddDoc({{"D_NUM", "01030001"}, {"D_NPP", "02"}});
    EXPECT_EQ(Sink().NextRowNumber("01030001", true, true, nullptr), "03");
    EXPECT_EQ(Doc(h, "D_ISR") + Doc(h, "IS_PART"), "TT");
}

TEST_F(SettlementTest, ClientBalanceOverAnOpeningDebt)
{
    // Opening debt 40 (no date), an unpaid invoice of February 30 and a paid one of 20, a payment
    // of February 25; in March a payable 100 paid, 70 unpaid, a payment of 15, a type "14" left out.
    AddDoc({{"D_NUM", "00*20001"}, {"D_FROM", "20001"}, {"D_TYPE", "50"}, {"IS_OPL", "T"}, {"D_RSUM", "40"}});
    AddDoc({{"D_NUM", "01020001"}, {"D_FROM", "20001"}, {"D_DATE", "20260210"}, {"IS_OPL", "T"}, {"D_RSUM", "30"}});
    AddDoc({{"D_NUM", "01020002"},
            {"D_FROM", "20001"},
            {"D_DATE", "20260211"},
            {"IS_OPL", "T"},
            {"YES_OPL", "T"},
            {"D_RSUM", "20"}});
    AddDoc({{"D_NUM", "RR020001"}, {"D_FROM", "20001"}, {"D_DATE", "20260212"}, {"YES_OPL", "T"}, {"D_RSUM", "25"}});
    AddDoc({{"D_NUM", "01030001"},
            {"D_FROM", "20001"},
            {"D_DATE", "20260302"},
            {"IS_OPL", "T"},
            {"YES_OPL", "T"},
            {"D_RSUM", "100"}});
    AddDoc({{"D_NUM", "01030002"}, {"D_FROM", "20001"}, {"D_DATE", "20260303"}, {"IS_OPL", "T"}, {"D_RSUM", "70"}});
    AddDoc({{"D_NUM", "RR030001"}, {"D_FROM", "20001"}, {"D_DATE", "20260304"}, {"YES_OPL", "T"}, {"D_RSUM", "15"}});
    AddDoc({{"D_NUM", "01030003"},
            {"D_FROM", "20001"},
            {"D_DATE", "20260305"},
            {"D_TYPE", "14"},
            {"IS_OPL", "T"},
            {"D_RSUM", "999"}});
    // Another client's row.
    AddDoc({{"D_NUM", "01030004"}, {"D_FROM", "20002"}, {"D_DATE", "20260305"}, {"IS_OPL", "T"}, {"D_RSUM", "5"}});
    Docs().SetOrder(2);
    double sums[3];
    Sink().ClientBalance(sums, "20001");
    EXPECT_EQ(sums[0], 40 + 30 + 20 - 25);
    EXPECT_EQ(sums[1], 100 + 70);
    EXPECT_EQ(sums[2], 20 + 100 + 15); // the paid February invoice counts as paid, its payment not
}

TEST_F(SettlementTest, OpeningDebtRow)
{
    EXPECT_TRUE(Sink().MakeOpeningDebtRow("20001", Utf8ToCp1251("Покупатель"), 0, 0));
    EXPECT_EQ(Rows("00*20001"), "");
    EXPECT_TRUE(Sink().MakeOpeningDebtRow("20001", Utf8ToCp1251("Покупатель"), -40, 0));
    EXPECT_EQ(Rows("00*20001"), "-:40");
    Docs().SetOrder(1);
    ASSERT_TRUE(Docs().Seek("00*20001", false));
    const uint32_t r = Docs().GetRecNo();
    EXPECT_EQ(Doc(r, "D_MEMO"), "Долг на 01.03.26 Покупатель");
    EXPECT_EQ(Doc(r, "D_TYPE") + Doc(r, "IS_OPL") + Doc(r, "YES_OPL") + Doc(r, "D_FROM"), "50FT20001");
    // A second call finds the row.
    EXPECT_TRUE(Sink().MakeOpeningDebtRow("20001", Utf8ToCp1251("Покупатель"), 25, 0));
    EXPECT_EQ(Rows("00*20001"), "-:25");
    EXPECT_EQ(Doc(r, "IS_OPL") + Doc(r, "YES_OPL"), "TF");
}

TEST_F(SettlementTest, PrepaymentsOverSeveralRows)
{
    // Two prepayments of 50 and 30 with 60 used: 50 and 10.
    const uint32_t a = AddDoc({{"D_NUM", "PP030001"}, {"D_FROM", "20001"}, {"D_DATE", "20260302"}, {"D_RSUM", "50"}});
    const uint32_t b =
        AddDoc({{"D_NUM", "PP030002"}, {"D_FROM", "20001"}, {"D_DATE", "20260303"}, {"D_RSUM", "30"}, {"D_RALL", "7"}});
    AddDoc({{"D_NUM", "01030001"}, {"D_FROM", "20001"}, {"D_DATE", "20260304"}, {"D_BCNT", "6"}, {"D_RSUM", "45"}});
    AddDoc({{"D_NUM", "01030002"}, {"D_FROM", "20001"}, {"D_DATE", "20260305"}, {"D_BCNT", "6"}, {"D_RSUM", "15"}});
    Docs().SetOrder(2);
    Sink().ApplyPrepayments("20001");
    EXPECT_EQ(Doc(a, "D_RALL") + "/" + Doc(b, "D_RALL"), "50/10");
    // More used than paid: the last prepayment shows the rest.
    AddDoc({{"D_NUM", "01030003"}, {"D_FROM", "20001"}, {"D_DATE", "20260306"}, {"D_BCNT", "6"}, {"D_RSUM", "40"}});
    Docs().SetOrder(2);
    Sink().ApplyPrepayments("20001");
    EXPECT_EQ(Doc(a, "D_RALL") + "/" + Doc(b, "D_RALL"), "50/50");
}

TEST_F(SettlementTest, SixSlotSplitByTypeClass)
{
    struct CCase {
        const char* type;
        const char* ccode;
        bool purchase, transfer, vatOff, soldOff;
        const char* expected;
    } cases[] = {
        {"42", "01", false, false, false, false, "0 120 0 0 0 0"},
        {"4X", "01", false, false, false, false, "0 0 0 0 0 120"},
        {"22", "01", false, false, false, false, "0 4 0 120 0 5"},
        {"24", "01", false, false, false, false, "0 4 120 0 0 5"},
        {"25", "01", false, false, false, true, "0 4 0 0 0 5"},
        {"31", "01", false, false, false, false, "0 4 0 60 0 0"},
        {"11", "01", true, false, false, false, "100 7 0 50 0 0"},
        {"11", "01", true, false, true, false, "90 7 0 45 0 0"},
        {"31", "01", true, false, true, false, "0 2 0 45 0 0"},
        {"13", "01", false, false, false, false, "120 0 0 60 0 5"},
        {"13", "01", false, true, false, false, "0 4 0 60 0 5"},
        {"13", "02", false, false, false, false, "0 0 116 0 0 5"}, // the second row of a transfer
    };
    for (const CCase& c : cases) {
        const uint32_t r = AddDoc({{"D_NUM", "01030001"},
                                   {"C_CODE", c.ccode},
                                   {"D_TYPE", c.type},
                                   {"D_SUM", "120"},
                                   {"D_INSUM", "100"},
                                   {"D_19", "10"},
                                   {"D_USUM", "5"},
                                   {"D_ICSUM", "7"},
                                   {"D_ISSUM", "50"},
                                   {"D_CSUM", "4"},
                                   {"D_SSUM", "60"}});
        Docs().GoTo(r, false);
        double out[6];
        Sink().SplitSumByTypeClass(out, CValue::FromString("20001"), c.transfer, c.purchase, c.vatOff, c.soldOff);
        std::string text;
        for (double v : out) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%g", v);
            text += (text.empty() ? "" : " ") + std::string(buf);
        }
        EXPECT_EQ(text, c.expected) << c.type << " " << c.ccode;
    }
}

} // namespace

namespace {

class SettlementFunctionsTest : public SettlementTest {
protected:
    CValue Eval(const std::string& text)
    {
        CValue result;
        EXPECT_TRUE(m_eval.EvalText(Utf8ToCp1251(text), &result)) << text << " error " << m_eval.LastError();
        return result;
    }
    bool OnlySet() { return GetVariable(SysVars().OnlySet).ToLogical(); }
};

TEST_F(SettlementFunctionsTest, PaidAndAmountColumns)
{
    const uint32_t h = Sale("01030001");
    Docs().GoTo(h, false);
    // Unpaid: nothing in the paid column.
    EXPECT_EQ(Eval("OPL_SET()").ToDouble(), 0);
    EXPECT_TRUE(OnlySet());
    EXPECT_EQ(Eval("DUP_OPL()").IsNil(), true); // no table window active
    m_services.m_activeTable = 33;
    EXPECT_TRUE(Eval("DUP_OPL()").IsNil()); // no argument
    EXPECT_EQ(Eval("DUP_OPL(NIL)").ToDouble(), 100);
    EXPECT_FALSE(OnlySet()); // OnlySet follows an empty D_SALL
    Set(Docs(), h, {{"D_SALL", "0"}});
    EXPECT_EQ(Eval("DUP_OPL(NIL)").ToDouble(), 100);
    EXPECT_TRUE(OnlySet());
    // OPL_SET with a value toggles the row; the paid column then shows the amount.
    Eval("OPL_SET(0)");
    EXPECT_EQ(Doc(h, "YES_OPL"), "T");
    Docs().GoTo(h, false);
    EXPECT_EQ(Eval("OPL_SET()").ToDouble(), 100);
    // Closed by a prepayment: shown only with the flag.
    Set(Docs(), h, {{"D_BCNT", "6"}});
    EXPECT_EQ(Eval("OPL_SET(NIL, 1, .F.)").ToDouble(), 0);
    EXPECT_EQ(Eval("OPL_SET(NIL, 1, .T.)").ToDouble(), 100);
    // A payment row without a date mark is editable.
    const uint32_t pay = AddDoc({{"D_NUM", "RR030001"}, {"D_DATE", "20260302"}});
    Docs().GoTo(pay, false);
    Eval("OPL_SET()");
    EXPECT_FALSE(OnlySet());
}

TEST_F(SettlementFunctionsTest, SplitThroughDupOplMarksTheActiveWindow)
{
    const uint32_t h = Sale("01030001");
    Docs().GoTo(h, false);
    m_desktop.ui.AnswerButton(1);
    EXPECT_TRUE(Eval("DUP_OPL(40)").IsNil()); // no table window active: nothing
    EXPECT_EQ(Rows("01030001"), "-:100");
    m_services.m_activeTable = 33;
    Docs().GoTo(h, false);
    Eval("DUP_OPL(40)");
    EXPECT_EQ(Rows("01030001"), "-:40 01:60");
    ASSERT_EQ(m_services.Calls("reload").size(), 1u);
    EXPECT_EQ(m_services.Calls("reload")[0].window, 33);
}

TEST_F(SettlementFunctionsTest, RowAmountTotalsTypeAndGuards)
{
    const uint32_t h = Sale("01030001");
    AddDoc({{"D_NUM", "01030001"}, {"D_NPP", "01"}, {"D_TYPE", "52"}, {"IS_OPL", "T"}, {"D_RSUM", "50"}});
    Docs().GoTo(h, false);
    Eval("REST_OPL(80)");
    EXPECT_EQ(Doc(h, "D_RSUM") + "/" + Doc(h, "D_SALL"), "80/100"); // no totals without the flag
    Docs().GoTo(h, false);
    Eval("SET_OPL()");
    EXPECT_EQ(Doc(h, "D_SALL") + Doc(h, "D_ISR"), "130T");
    // Wrong optional arguments count as absent.
    Docs().GoTo(h, false);
    Eval("REST_OPL(70, 'x', 3, 'y')");
    EXPECT_EQ(Doc(h, "D_RSUM"), "70");
    Docs().GoTo(h, false);
    Eval("VTYPE('11')");
    EXPECT_EQ(Doc(h, "D_TYPE") + Doc(h, "IS_OPL"), "11T");
    Docs().GoTo(h, false);
    EXPECT_TRUE(Eval("NO_ORST()").ToLogical());
    EXPECT_FALSE(Eval("SET_AV()").ToLogical()); // the prompt cancelled
    // GET_NDS: the VAT table of a number found; none for a number not found.
    const CValue vat = Eval("GET_NDS('01030001')");
    ASSERT_TRUE(vat.IsArray());
    EXPECT_EQ(vat.Count(), 3);
    EXPECT_EQ(vat.At(0).At(0).ToDouble(), 20);
    EXPECT_TRUE(Eval("GET_NDS('01039999')").IsNil());
}

} // namespace
