// Conversions of documents: a "15" into a receipt, an order into a sale taking from the lots, a sale
// moved into another store through a transfer, a date change passed down the lots, and the
// deletion of a sale giving its quantity back.
#include <map>

#include "res/strings.h"
#include "tests/trade/docs_fixture.h"
#include "tests/xbase/xbfault.h"
#include "trade/tradevars.h"

namespace {

class ConversionTest : public CDocsFixture {
protected:
    ConversionTest()
    {
        for (int n : {26, 35, 64})
            m_more.Add(n, 1);
        EXPECT_TRUE(m_more.Open(false, true, true));
    }
    ~ConversionTest() override
    {
        if (m_other.IsTableOpen())
            m_other.Close();
    }
    CDbTable& Lines() { return Table(34); }
    uint32_t Line(CFields fields) { return Add(Lines(), fields); }
    // A receipt's lot: bought at 8, sold at 10, 20% VAT on both sides.
    uint32_t Lot(const std::string& vol, const std::string& npp, const std::string& code, double quantity,
                 double moved = 0)
    {
        char q[32], m[32], r[32];
        std::snprintf(q, sizeof q, "%g", quantity);
        std::snprintf(m, sizeof m, "%g", moved);
        std::snprintf(r, sizeof r, "%g", quantity - moved);
        return Line({{"T_VOL", vol},
                     {"D_TYPE", "11"},
                     {"D_FROM", "10001"},
                     {"D_DATE", "20260302"},
                     {"T_KEY", vol + "02.03.26"},
                     {"N_PP", npp},
                     {"T_CODE", code},
                     {"IN_PRICE", "8"},
                     {"IN_NDS", "20"},
                     {"T_PRICE", "10"},
                     {"T_NDS", "20"},
                     {"T_QUANT", q},
                     {"T_MOVE", m},
                     {"T_REST", r}});
    }
    // A sale line taking `quantity` from the lot `from`.
    uint32_t SaleLine(const std::string& vol, const std::string& npp, const std::string& code, const std::string& from,
                      const std::string& quantity)
    {
        return Line({{"T_VOL", vol},
                     {"D_TYPE", "22"},
                     {"D_OUT", "20001"},
                     {"D_DATE", "20260305"},
                     {"F_DATE", "20260302"},
                     {"N_PP", npp},
                     {"T_CODE", code},
                     {"T_FROM", from},
                     {"IN_PRICE", "8"},
                     {"T_PRICE", "15"},
                     {"C_PRICE", "5"},
                     {"T_NDS", "20"},
                     {"T_QUANT", quantity}});
    }
    // The order 01030005 of buyer 20001 with a line of `quantity` of item A1 at 15 (and the line's
    // fields `more`); gives the header's record.
    uint32_t Order(const std::string& quantity, CFields more = {})
    {
        const uint32_t h = Header("01030005", "23", "20001");
        Add(Lines(),
            {{"T_VOL", "01030005"},
             {"D_TYPE", "23"},
             {"T_CODE", "A1"},
             {"N_PP", "01"},
             {"T_QUANT", quantity},
             {"T_PRICE", "15"}},
            more);
        return h;
    }
    std::string Ln(uint32_t record, const char* name) { return Get(Lines(), record, name); }
    // The live lines of a document in record order: "N_PP T_CODE quantity T_FROM type" joined by "; ".
    std::string DocLines(const std::string& vol)
    {
        CDbTable& t = Lines();
        t.SetOrder(0);
        std::string out;
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false)) {
            if (t.IsDeleted() || t.GetTrimmedTextByName("T_VOL") != vol)
                continue;
            char q[32];
            std::snprintf(q, sizeof q, "%g", t.GetNumberByName("T_QUANT"));
            out += (out.empty() ? "" : "; ") + t.GetTrimmedTextByName("N_PP") + " " + t.GetTrimmedTextByName("T_CODE")
                   + " " + q + " " + t.GetTrimmedTextByName("T_FROM") + " " + t.GetTrimmedTextByName("D_TYPE");
        }
        t.SetOrder(1);
        return out;
    }
    // The rows of a number as "npp/S_CODE/C_CODE/type" joined by blanks.
    std::string Heads(const std::string& number)
    {
        CDbTable& t = Docs();
        t.SetOrder(1);
        std::string out;
        for (t.Seek(number, false); !t.IsEof() && t.GetTrimmedTextByName("D_NUM") == number; t.Skip(1, false))
            out += (out.empty() ? "" : " ") + t.GetTrimmedTextByName("D_NPP") + "/" + t.GetTrimmedTextByName("S_CODE")
                   + "/" + t.GetTrimmedTextByName("C_CODE") + "/" + t.GetTrimmedTextByName("D_TYPE");
        return out;
    }
    uint32_t HeaderOf(const std::string& number)
    {
        CDbTable& t = Docs();
        t.SetOrder(1);
        for (t.Seek(number, false); !t.IsEof() && t.GetTrimmedTextByName("D_NUM") == number; t.Skip(1, false))
            if (t.GetTrimmedTextByName("D_NPP").empty() && !t.GetTrimmedTextByName("S_CODE").empty())
                return t.GetRecNo();
        return 0;
    }
    bool Shown(int id) const
    {
        for (const CShownMessage& m : m_desktop.ui.Messages())
            if (m.id == id)
                return true;
        return false;
    }
    void OpenOtherLines() { ASSERT_TRUE(m_other.Open(Lines().GetFilePath(), "OTHER", true, false, 0)); }

    CDbUseSet m_more;
    CDbTable m_other;
};

TEST_F(ConversionTest, AFifteenBecomesAReceipt)
{
    AppendRow(Table(31), {{"C_CODE", "10001"}, {"C_NAME", "Поставщик"}, {"L_CODE", "00003"}});
    const uint32_t item = Add(Table(26), {{"T_CODE", "A1"}, {"IN_PRICE", "10"}, {"IN_DATE", "20260301"}});
    const uint32_t h = Header("01030001", "15", "10001", {{"D_DOC", "15/0003"}});
    const uint32_t row = AddDoc({{"D_NUM", "01030001"}, {"D_NPP", "01"}, {"D_TYPE", "51"}});
    const uint32_t a = Line({{"T_VOL", "01030001"},
                             {"D_TYPE", "15"},
                             {"T_CODE", "A1"},
                             {"N_PP", "01"},
                             {"T_QUANT", "4"},
                             {"IN_PRICE", "12"},
                             {"D_DATE", "20260305"}});
    // A line made a receipt line by an earlier run is passed over.
    const uint32_t b = Line({{"T_VOL", "01030001"},
                             {"D_TYPE", "11"},
                             {"T_CODE", "A2"},
                             {"N_PP", "01"},
                             {"T_QUANT", "2"},
                             {"T_REST", "1"},
                             {"D_DATE", "20260305"}});
    Docs().GoTo(h, false);
    ASSERT_TRUE(Sink().ConvertToReceipt());
    EXPECT_EQ(Ln(a, "D_TYPE") + "/" + Ln(a, "T_REST") + " " + Ln(b, "D_TYPE") + "/" + Ln(b, "T_REST"), "11/4 11/1");
    // The line's purchase on or after the catalogue's brings it forward.
    EXPECT_EQ(Get(Table(26), item, "IN_PRICE") + "/" + Get(Table(26), item, "IN_DATE"), "12/20260305");
    EXPECT_EQ(Doc(h, "D_TYPE") + "/" + Doc(h, "D_MEMO") + "/" + Doc(h, "L_CODE"), "11/Поставщик/00003");
    EXPECT_EQ(Doc(h, "D_DOC").substr(0, 3), "11/");
    EXPECT_EQ(Doc(row, "D_DOC") + "/" + Doc(row, "D_MEMO"), Doc(h, "D_DOC") + "/Поставщик");

    // Dated after the working period: 780, nothing changed.
    const uint32_t late = Header("01030002", "15", "10001", {{"D_DATE", "20260405"}});
    const uint32_t c = Line({{"T_VOL", "01030002"}, {"D_TYPE", "15"}, {"T_CODE", "A1"}, {"T_QUANT", "1"}});
    Docs().GoTo(late, false);
    EXPECT_FALSE(Sink().ConvertToReceipt());
    EXPECT_TRUE(Shown(780));
    EXPECT_EQ(Doc(late, "D_TYPE") + Ln(c, "D_TYPE"), "1515");
}

// The oldest lot first; each taking line has the order's price and sales tax, the difference from
// its lot's price kept.
TEST_F(ConversionTest, AnOrderBecomesASaleTakingFromTheLots)
{
    const uint32_t later = Lot("01030002", "01", "A1", 8);
    const uint32_t older = Lot("01030001", "01", "A1", 5);
    const uint32_t h = Order("7", {{"T_NDS", "20"}, {"T_NP", "5"}, {"D_DATE", "20260305"}});
    Line({{"T_VOL", "01030005"}, {"D_TYPE", "23"}, {"T_CODE", "U00001"}, {"N_PP", "01"}, {"T_QUANT", "1"}});
    Docs().GoTo(h, false);
    ASSERT_TRUE(Sink().ConvertOrderToSale());
    EXPECT_EQ(DocLines("01030005"), "01 U00001 1  22; 01 A1 5 0103000101 22; 02 A1 2 0103000201 22");
    Lines().SetOrder(0);
    for (Lines().GoTop(false); !Lines().IsEof(); Lines().Skip(1, false))
        if (Lines().GetTrimmedTextByName("T_FROM") == "0103000201")
            break;
    ASSERT_FALSE(Lines().IsEof());
    const uint32_t taking = Lines().GetRecNo();
    EXPECT_EQ(Ln(taking, "T_PRICE") + "/" + Ln(taking, "C_PRICE") + "/" + Ln(taking, "T_NP") + "/"
                  + Ln(taking, "D_OUT"),
              "15/5/5/20001");
    EXPECT_EQ(Ln(older, "T_REST") + "/" + Ln(older, "T_MOVE") + " " + Ln(later, "T_REST") + "/" + Ln(later, "T_MOVE"),
              "0/5 6/2");
    EXPECT_EQ(Doc(h, "D_TYPE"), "22");
    EXPECT_FALSE(CTradeVars::ONERR23());
}

TEST_F(ConversionTest, AnOrderShortOfStockListsTheShortfallAndChangesNothing)
{
    Add(Table(35), {{"T_CODE", "ZZ"}, {"T_QUANT", "1"}});
    Lot("01030001", "01", "A1", 3);
    Lot("02030001", "01", "A1", 30); // another store's
    const uint32_t h = Order("7");
    Docs().GoTo(h, false);
    EXPECT_FALSE(Sink().ConvertOrderToSale());
    EXPECT_TRUE(CTradeVars::ONERR23());
    ASSERT_EQ(m_services.Calls("open").size(), 1u);
    EXPECT_EQ(m_services.Calls("open")[0].window, 59);
    EXPECT_EQ(m_services.Calls("open")[0].other, 33);
    CDbTable& stock = Table(35);
    std::string rows;
    for (stock.GoTop(false); !stock.IsEof(); stock.Skip(1, false))
        rows += stock.GetTrimmedTextByName("T_CODE") + " " + Get(stock, stock.GetRecNo(), "T_ZQUANT") + "/"
                + Get(stock, stock.GetRecNo(), "T_QUANT") + "/" + Get(stock, stock.GetRecNo(), "T_WQUANT") + "/"
                + Get(stock, stock.GetRecNo(), "T_PRICE") + ";";
    EXPECT_EQ(rows, "A1 7/3/-4/15;");
    EXPECT_EQ(DocLines("01030005"), "01 A1 7  23");
    EXPECT_EQ(Doc(h, "D_TYPE"), "23");
}

// Another user holds a lot when the order takes: what it could not take stays an order line, the
// order stays an order, and a second run takes the rest.
TEST_F(ConversionTest, WhatATakeLeavesStaysOrderedAndASecondRunTakesIt)
{
    Lot("01030001", "01", "A1", 5);
    const uint32_t held = Lot("01030002", "01", "A1", 8);
    const uint32_t h = Order("10", {{"D_DATE", "20260305"}});
    OpenOtherLines();
    m_other.GoTo(held, false);
    ASSERT_TRUE(m_other.HoldRecordLock(held));
    m_desktop.ui.AnswerNo(); // the busy lot: no retry
    Docs().GoTo(h, false);
    EXPECT_FALSE(Sink().ConvertOrderToSale());
    EXPECT_TRUE(CTradeVars::ONERR23());
    EXPECT_TRUE(Shown(834));
    EXPECT_EQ(DocLines("01030005"), "01 A1 5 0103000101 22; 02 A1 5  23");
    EXPECT_EQ(Doc(h, "D_TYPE"), "23");
    m_other.ReleaseRecordLock(held);
    CTradeVars::SetONERR23(false);
    Docs().GoTo(h, false);
    ASSERT_TRUE(Sink().ConvertOrderToSale());
    EXPECT_EQ(DocLines("01030005"), "01 A1 5 0103000101 22; 02 A1 5 0103000201 22");
    EXPECT_EQ(Doc(h, "D_TYPE"), "22");
    EXPECT_EQ(Ln(held, "T_REST"), "3");
}

// The sale of store 01 moved into store 02: the day's transfer 01 -> 02 made, the sale numbered in
// store 02 with every amount zero until its recompute, its line taking from the transfer's line.
TEST_F(ConversionTest, ASaleMovesIntoAnotherStoreThroughATransfer)
{
    AppendRow(Table(27), {{"S_CODE", "02"}, {"S_NAME", "Второй"}});
    const uint32_t lot = Lot("01030001", "01", "A1", 10, 3);
    Header("01030007", "22", "20001", {{"D_SUM", "45"}, {"IS_OPL", "T"}, {"D_RSUM", "45"}});
    SaleLine("01030007", "01", "A1", "0103000101", "3");
    CTradeVars::SetT_SCODE("02");
    ASSERT_TRUE(Sink().MakeTransfer(false));
    EXPECT_EQ(Heads("01030007"), "");
    EXPECT_EQ(Heads("02030001"), "/02/02/13 //0102/13");
    EXPECT_EQ(Heads("02030002"), "/02/02/22");
    EXPECT_EQ(DocLines("02030001"), "01 A1 3 0103000101 13");
    EXPECT_EQ(DocLines("02030002"), "01 A1 3 0203000101 22");
    EXPECT_EQ(Ln(lot, "T_MOVE") + "/" + Ln(lot, "T_PMOVE") + "/" + Ln(lot, "T_REST"), "0/3/7");
    const uint32_t transfer = HeaderOf("02030001"), sale = HeaderOf("02030002");
    EXPECT_EQ(Doc(transfer, "D_FROM") + "/" + Doc(transfer, "D_NEW") + "/" + Doc(transfer, "U_CODE"), "30102/T/");
    EXPECT_EQ(Doc(sale, "D_SUM") + "/" + Doc(sale, "D_RSUM") + "/" + Doc(sale, "D_NEW") + "/" + Doc(sale, "U_CODE"),
              "0/0/T/");
    // The recompute brings the amounts back.
    Docs().GoTo(sale, false);
    EXPECT_TRUE(Sink().Recompute(true));
    EXPECT_EQ(Doc(sale, "D_SUM") + "/" + Doc(sale, "D_RSUM"), "45/45");
    // A second sale of the day goes into the same transfer.
    Header("01030008", "22", "20001");
    SaleLine("01030008", "01", "A1", "0103000101", "2");
    ASSERT_TRUE(Sink().MakeTransfer(false));
    EXPECT_EQ(DocLines("02030001"), "01 A1 3 0103000101 13; 02 A1 2 0103000101 13");
    EXPECT_EQ(DocLines("02030003"), "01 A1 2 0203000102 22");
    // The store itself, a closed sale and a receipt are refused.
    Header("02030009", "22", "20001");
    EXPECT_FALSE(Sink().MakeTransfer(false));
    EXPECT_EQ(Heads("02030009"), "/02/02/22");
    Header("01030010", "11", "10001");
    EXPECT_FALSE(Sink().MakeTransfer(true));
    EXPECT_EQ(Heads("01030010"), "/01/01/11");
}

// A sale whose settlement is split keeps its amount to pay through the move, and its settlement
// rows go with it.
TEST_F(ConversionTest, ASplitSaleKeepsItsAmountAndRowsThroughATransfer)
{
    AppendRow(Table(27), {{"S_CODE", "02"}, {"S_NAME", "Второй"}});
    Lot("01030001", "01", "A1", 10, 3);
    Header("01030007", "22", "20001", {{"IS_OPL", "T"}, {"D_ISR", "T"}, {"D_RSUM", "100"}});
    AddDoc({{"D_NUM", "01030007"}, {"D_NPP", "01"}, {"D_TYPE", "52"}, {"IS_OPL", "T"}, {"D_RSUM", "50"}});
    SaleLine("01030007", "01", "A1", "0103000101", "3");
    CTradeVars::SetT_SCODE("02");
    ASSERT_TRUE(Docs().Seek("01030007", false));
    ASSERT_TRUE(Sink().MakeTransfer(false));
    EXPECT_EQ(Rows("01030007"), "");
    EXPECT_EQ(Rows("02030002"), "-:100 01:50");
}

// Each write of a transfer fails in turn: the sale's quantity is on its lines once, every lot and
// transfer line counts exactly what takes from it, the amount to pay is there once, and a second
// run on what is left finishes the move.
TEST_F(ConversionTest, ATransferStoppedAtAnyWriteLosesNothingAndCountsNothingTwice)
{
    AppendRow(Table(27), {{"S_CODE", "02"}, {"S_NAME", "Второй"}});
    CTradeVars::SetT_SCODE("02");
    m_desktop.ui.KeepAnswering(Utf8ToCp1251("Отменить"));
    auto check = [&](const std::string& code, const std::string& client, int failAt) {
        CDbTable& t = Lines();
        std::map<std::string, double> moved, taken;
        double sold = 0;
        t.SetOrder(0);
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false)) {
            if (t.IsDeleted() || t.GetTrimmedTextByName("T_CODE") != code)
                continue;
            const std::string ref = t.GetTextByName("T_VOL") + t.GetTextByName("N_PP");
            if (t.GetTrimmedTextByName("D_TYPE") == "22")
                sold += t.GetNumberByName("T_QUANT");
            else
                moved[ref] += t.GetNumberByName("T_MOVE") + t.GetNumberByName("T_PMOVE");
            if (!t.GetTrimmedTextByName("T_FROM").empty())
                taken[t.GetTextByName("T_FROM")] += t.GetNumberByName("T_QUANT");
        }
        t.SetOrder(1);
        EXPECT_EQ(sold, 5) << failAt;
        EXPECT_EQ(moved, taken) << failAt;
        double amount = 0;
        CDbTable& d = Docs();
        for (d.GoTop(false); !d.IsEof(); d.Skip(1, false))
            if (!d.IsDeleted() && d.GetTrimmedTextByName("D_FROM") == client)
                amount += d.GetNumberByName("D_RSUM");
        EXPECT_EQ(amount, 70) << failAt;
    };
    bool finished = false;
    int stopped = 0;
    for (int failAt = 1; failAt < 150 && !finished; ++failAt) {
        const std::string code = "B" + std::to_string(100 + failAt), client = "2" + std::to_string(1000 + failAt);
        const std::string number = "0103" + std::to_string(1000 + failAt),
                          lots = "0103" + std::to_string(5000 + failAt);
        Lot(lots, "01", code, 4, 2);
        Lot(lots, "02", code, 6, 3);
        const uint32_t h = Header(number, "22", client, {{"IS_OPL", "T"}, {"D_ISR", "T"}, {"D_RSUM", "50"}});
        AddDoc({{"D_NUM", number}, {"D_NPP", "01"}, {"D_TYPE", "52"}, {"D_FROM", client}, {"D_RSUM", "20"}});
        SaleLine(number, "01", code, lots + "01", "2");
        SaleLine(number, "02", code, lots + "02", "3");
        Docs().GoTo(h, false);
        bool moved = false;
        {
            CXbWriteFault fault(failAt);
            moved = Sink().MakeTransfer(false);
            finished = !fault.Fired();
        }
        check(code, client, failAt);
        if (moved)
            continue;
        ++stopped;
        if (const uint32_t left = HeaderOf(number)) {
            Docs().GoTo(left, false);
            EXPECT_TRUE(Sink().MakeTransfer(false)) << failAt;
            check(code, client, failAt);
        }
        EXPECT_EQ(DocLines(number), "") << failAt;
        EXPECT_EQ(Rows(number), "") << failAt;
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(stopped, 5);
}

TEST_F(ConversionTest, ANewDateReachesTheRowsTheLinesAndTheLotsTakers)
{
    const uint32_t h = Header("01030001", "11", "10001");
    const uint32_t row = AddDoc({{"D_NUM", "01030001"}, {"D_NPP", "01"}, {"D_TYPE", "51"}, {"D_DATE", "20260305"}});
    const uint32_t lot = Lot("01030001", "01", "A1", 10, 3);
    // A line of the receipt that takes from another lot keeps its key.
    const uint32_t own = Line({{"T_VOL", "01030001"},
                               {"D_TYPE", "11"},
                               {"T_CODE", "A2"},
                               {"N_PP", "01"},
                               {"T_FROM", "0103000901"},
                               {"T_KEY", "old"},
                               {"T_QUANT", "1"}});
    const uint32_t taker = SaleLine("01030002", "01", "A1", "0103000101", "3");
    Set(Lines(), taker, {{"T_KEY", "0103000102.03.26"}, {"F_DATE", "20260302"}});
    Docs().GoTo(h, false);
    ASSERT_TRUE(Sink().ChangeDate(Date(2026, 3, 10)));
    EXPECT_EQ(Doc(h, "D_DATE") + " " + Doc(row, "D_DATE"), "20260310 20260310");
    EXPECT_EQ(Ln(lot, "D_DATE") + " " + Ln(lot, "T_KEY"), "20260310 0103000110.03.26");
    EXPECT_EQ(Ln(taker, "F_DATE") + " " + Ln(taker, "T_KEY") + " " + Ln(taker, "D_DATE"),
              "20260310 0103000110.03.26 20260305");
    EXPECT_EQ(Ln(own, "T_KEY"), "old");

    // A payment document: its own row only; the opening rests: their memo.
    const uint32_t pay = Header("01030003", "50", "20001");
    const uint32_t payRow = AddDoc({{"D_NUM", "01030003"}, {"D_NPP", "01"}, {"D_DATE", "20260305"}});
    Docs().GoTo(pay, false);
    ASSERT_TRUE(Sink().ChangeDate(Date(2026, 3, 9)));
    EXPECT_EQ(Doc(pay, "D_DATE") + " " + Doc(payRow, "D_DATE"), "20260309 20260305");
    const uint32_t rests = Header("01030004", "32", "00000");
    ASSERT_TRUE(Sink().ChangeDate(Date(2026, 3, 9)));
    EXPECT_EQ(Doc(rests, "D_MEMO"), "Остатки на 09.03.26");
}

TEST_F(ConversionTest, DeletingASaleGivesItsQuantityBackToTheLot)
{
    const uint32_t lot = Lot("01030001", "01", "A1", 10, 3);
    Header("01030002", "22", "20001");
    SaleLine("01030002", "01", "A1", "0103000101", "3");
    ASSERT_TRUE(Docs().Seek("01030002", false));
    EXPECT_TRUE(Sink().DeleteDocument());
    EXPECT_EQ(Heads("01030002") + DocLines("01030002"), "");
    EXPECT_EQ(Ln(lot, "T_REST") + "/" + Ln(lot, "T_MOVE"), "10/0");
}

} // namespace
