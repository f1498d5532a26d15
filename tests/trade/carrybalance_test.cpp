// The client balances carried into the next period: row by row (unpaid invoices, the payments'
// opening debt, prepayment rests), a balance only (one client from its rows, every client from the
// statement), no row for a zero balance, and a second run deleting what it did not carry again.
#include <tuple>

#include "core/dbuse.h"
#include "tests/trade/docs_fixture.h"
#include "trade/carryover.h"
#include "trade/tradevars.h"

namespace {

constexpr int kStatementWindow = 57, kOneClientWindow = 41;

class CarryBalanceTest : public CDocsFixture {
protected:
    CarryBalanceTest()
    {
        m_statement.Add(43, 1);
        EXPECT_TRUE(m_statement.Open(false, true, true));
        CTradeVars::SetIsTo(false);
    }
    void AddClient(const std::string& code, bool rowByRow, double rest)
    {
        AppendRow(Table(31), {{"C_CODE", code}, {"C_NAME", "Клиент " + code}, {"C_OPL", rowByRow ? "T" : "F"}});
        Add(Table(43), {{"C_CODE", code}, {"C_REST", std::to_string(rest)}});
    }
    // Client 20001 settles row by row: an unpaid invoice of 100, a payment of 40, a prepayment of 50
    // of which an invoice closed by it used 20.
    void MakeRows()
    {
        AddClient("20001", true, 0);
        AddDoc({{"D_NUM", "01030001"},
                {"D_FROM", "20001"},
                {"D_TYPE", "22"},
                {"D_DATE", "20260305"},
                {"IS_OPL", "T"},
                {"YES_OPL", "F"},
                {"D_RSUM", "100"}});
        AddDoc({{"D_NUM", "RR000001"},
                {"D_FROM", "20001"},
                {"D_TYPE", "55"},
                {"D_DATE", "20260306"},
                {"IS_OPL", "F"},
                {"YES_OPL", "T"},
                {"D_RSUM", "40"}});
        AddDoc({{"D_NUM", "PP000001"},
                {"D_FROM", "20001"},
                {"D_TYPE", "56"},
                {"D_DATE", "20260307"},
                {"IS_OPL", "F"},
                {"YES_OPL", "T"},
                {"D_RSUM", "50"}});
        AddDoc({{"D_NUM", "01030002"},
                {"D_FROM", "20001"},
                {"D_TYPE", "22"},
                {"D_DATE", "20260308"},
                {"IS_OPL", "T"},
                {"YES_OPL", "T"},
                {"D_RSUM", "20"},
                {"D_BCNT", "62"}});
    }
    bool Carry(int window)
    {
        m_desktop.ui.AnswerYes();
        return RunCarryOverCommand(window);
    }
    // The next period's rows of a client's: "number type amount memo" in number order.
    std::string NextRows(const std::string& client)
    {
        CDbUseSet next(38, 1);
        EXPECT_TRUE(next.Open());
        CDbTable& t = Table(38);
        std::string out;
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
            if (t.GetTrimmedTextByName("D_FROM") == client) {
                char amount[32];
                std::snprintf(amount, sizeof amount, "%g", t.GetNumberByName("D_RSUM"));
                out +=
                    (out.empty() ? "" : "; ") + t.GetTrimmedTextByName("D_NUM") + " " + t.GetTrimmedTextByName("D_TYPE")
                    + " " + amount + (t.GetLogical(t.GetFieldIndex("YES_OPL")) ? " paid" : "")
                    + (t.GetTrimmedTextByName("D_MEMO").empty() ? ""
                                                                : " " + Cp1251ToUtf8(t.GetTrimmedTextByName("D_MEMO")));
            }
        return out;
    }
    void BackToMarch()
    {
        SetDate(2026, 3, 14);
        ASSERT_TRUE(m_use.Open(false, true, true));
    }

    CDbUseSet m_statement;
};

TEST_F(CarryBalanceTest, RowByRowAnUnpaidInvoiceThePaymentsDebtAndAPrepaymentsRest)
{
    MakeRows();
    ASSERT_TRUE(Carry(kStatementWindow));
    EXPECT_EQ(m_period.m_numberPrefix, "0302");
    EXPECT_EQ(NextRows("20001"), "00*20001 50 40 paid Долг на 16.03.26 Клиент 20001; "
                                 "01030001 52 100; PP000001 52 30 paid Остаток предоплаты");
}

TEST_F(CarryBalanceTest, BalancesOnlyFromTheStatementAndNoRowForZero)
{
    AddClient("20002", false, 75);
    AddClient("20003", false, 0);
    AddClient("10001", false, 12); // a supplier: carried only when IsTo holds
    ASSERT_TRUE(Carry(kStatementWindow));
    EXPECT_EQ(NextRows("20002"), "00*20002 50 75 Долг на 16.03.26 Клиент 20002");
    EXPECT_EQ(NextRows("20003"), "");
    EXPECT_EQ(NextRows("10001"), "00*10001 50 12 Долг на 16.03.26 Клиент 10001");
}

TEST_F(CarryBalanceTest, OneClientFromItsRows)
{
    AddClient("20004", false, 999);
    AddDoc({{"D_NUM", "01030003"},
            {"D_FROM", "20004"},
            {"D_TYPE", "22"},
            {"D_DATE", "20260305"},
            {"IS_OPL", "T"},
            {"YES_OPL", "F"},
            {"D_RSUM", "60"}});
    AddDoc({{"D_NUM", "RR000002"},
            {"D_FROM", "20004"},
            {"D_TYPE", "55"},
            {"D_DATE", "20260306"},
            {"IS_OPL", "F"},
            {"YES_OPL", "T"},
            {"D_RSUM", "25"}});
    Table(43).SetOrder(1);
    ASSERT_TRUE(Table(43).Seek("20004", false));
    ASSERT_TRUE(Carry(kOneClientWindow));
    EXPECT_EQ(NextRows("20004"), "00*20004 50 35 Долг на 16.03.26 Клиент 20004");
}

TEST_F(CarryBalanceTest, ASecondRunDeletesTheRowsItNoLongerCarries)
{
    MakeRows();
    ASSERT_TRUE(Carry(kStatementWindow));
    BackToMarch();
    // The invoice is paid meanwhile and the prepayment used up.
    CDbTable& d = Docs();
    d.SetOrder(1);
    ASSERT_TRUE(d.Seek("01030001", false));
    Set(d, d.GetRecNo(), {{"YES_OPL", "T"}});
    ASSERT_TRUE(d.Seek("01030002", false));
    Set(d, d.GetRecNo(), {{"D_RSUM", "50"}});
    ASSERT_TRUE(Carry(kStatementWindow));
    EXPECT_EQ(NextRows("20001"), "00*20001 50 40 paid Долг на 16.03.26 Клиент 20001");
}

// Carrying by payment date: an unpaid invoice due before the next period's first day is not
// carried, one due after it is; the payment still makes the opening debt.
TEST_F(CarryBalanceTest, ByPaymentDateOnlyInvoicesDueInTheNextPeriodAreCarried)
{
    CTradeVars::SetMove_Dopl(true);
    AddClient("20005", true, 0);
    for (const auto& [number, amount, due] :
         {std::tuple{"01030011", "100", "20260310"}, std::tuple{"01030012", "70", "20260320"}})
        AddDoc({{"D_NUM", number},
                {"D_FROM", "20005"},
                {"D_TYPE", "22"},
                {"D_DATE", "20260305"},
                {"IS_OPL", "T"},
                {"YES_OPL", "F"},
                {"D_RSUM", amount},
                {"D_OPL", due}});
    AddDoc({{"D_NUM", "RR000005"},
            {"D_FROM", "20005"},
            {"D_TYPE", "55"},
            {"D_DATE", "20260306"},
            {"IS_OPL", "F"},
            {"YES_OPL", "T"},
            {"D_RSUM", "30"}});
    ASSERT_TRUE(Carry(kStatementWindow));
    EXPECT_EQ(NextRows("20005"), "00*20005 50 30 paid Долг на 16.03.26 Клиент 20005; 01030012 52 70");
}

// Suppliers carried (IsTo): a supplier's row of an earlier run that is not carried again goes; a
// buyer's row of that run is not the suppliers' carry-over's to delete.
TEST_F(CarryBalanceTest, CarryingSuppliersReplacesOnlyTheSuppliersRows)
{
    AddClient("20002", false, 75);
    AddClient("10001", false, 12);
    ASSERT_TRUE(Carry(kStatementWindow));
    BackToMarch();
    CDbTable& statement = Table(43);
    for (statement.GoTop(false); !statement.IsEof(); statement.Skip(1, false))
        Set(statement, statement.GetRecNo(), {{"C_REST", "0"}});
    CTradeVars::SetIsTo(true);
    ASSERT_TRUE(Carry(kStatementWindow));
    EXPECT_EQ(NextRows("10001"), "");
    EXPECT_EQ(NextRows("20002"), "00*20002 50 75 Долг на 16.03.26 Клиент 20002");
}

// Orders and "15"s dated in the next period are the item carry-over's to move: the client's rows of
// them stay behind; one dated in this period is carried, without its store and client codes.
TEST_F(CarryBalanceTest, OrdersDatedInTheNextPeriodAreLeftToTheItemCarryOver)
{
    AddClient("20006", true, 0);
    for (const auto& [number, type, date] :
         {std::tuple{"01030021", "23", "20260320"}, std::tuple{"01030022", "15", "20260318"},
          std::tuple{"01030023", "23", "20260310"}})
        AddDoc({{"D_NUM", number},
                {"D_FROM", "20006"},
                {"S_CODE", "01"},
                {"C_CODE", "7"},
                {"D_TYPE", type},
                {"D_DATE", date},
                {"IS_OPL", "T"},
                {"YES_OPL", "F"},
                {"D_RSUM", "10"}});
    ASSERT_TRUE(Carry(kStatementWindow));
    EXPECT_EQ(NextRows("20006"), "01030023 52 10");
    CDbUseSet next(38, 1);
    ASSERT_TRUE(next.Open());
    ASSERT_TRUE(Table(38).Seek("01030023", false));
    EXPECT_EQ(Table(38).GetTrimmedTextByName("S_CODE"), "");
    EXPECT_EQ(Table(38).GetTrimmedTextByName("C_CODE"), "");
}

// A prepayment of 50 that invoices closed by it used for 60: its rest is carried as it is, -10.
TEST_F(CarryBalanceTest, APrepaymentUsedBeyondItsAmountCarriesANegativeRest)
{
    AddClient("20007", true, 0);
    AddDoc({{"D_NUM", "PP000007"},
            {"D_FROM", "20007"},
            {"D_TYPE", "56"},
            {"D_DATE", "20260302"},
            {"IS_OPL", "F"},
            {"YES_OPL", "T"},
            {"D_RSUM", "50"}});
    for (const char* number : {"01030031", "01030032"})
        AddDoc({{"D_NUM", number},
                {"D_FROM", "20007"},
                {"D_TYPE", "22"},
                {"D_DATE", "20260305"},
                {"IS_OPL", "T"},
                {"YES_OPL", "T"},
                {"D_RSUM", "30"},
                {"D_BCNT", "62"}});
    ASSERT_TRUE(Carry(kStatementWindow));
    EXPECT_EQ(NextRows("20007"), "PP000007 52 -10 paid Остаток предоплаты");
}

} // namespace
