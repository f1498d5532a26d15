// Stock counts settled into a surplus receipt and a shortage write-off, cash-register reports posted
// as returns and a sale; the results before the source, a stop finished by a second run, and the
// cash-register basket left alone.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "core/dbuse.h"
#include "core/names.h"
#include "tests/trade/lines_fixture.h"
#include "tests/xbase/xbfault.h"
#include "trade/docevents.h"

namespace {

class StockCountTest : public CLinesFixture {
protected:
    bool Run(uint32_t header, bool count)
    {
        Table(33).GoTo(header, false);
        CDocEvents* docs = CDocEvents::Docs();
        return count ? docs->SettleStockCount() : docs->PostCashReport();
    }
    // The headers of a party: "type memo holder [lines]" joined by " | ".
    std::string Results(const std::string& party)
    {
        CDbTable& d = Table(33);
        std::vector<std::pair<std::string, std::string>> found;
        for (d.GoTop(false); !d.IsEof(); d.Skip(1, false))
            if (d.GetTrimmedTextByName("D_FROM") == party && d.GetTrimmedTextByName("D_NPP").empty())
                found.emplace_back(
                    d.GetTrimmedTextByName("D_NUM"),
                    d.GetTrimmedTextByName("D_TYPE") + " " + Cp1251ToUtf8(d.GetTrimmedTextByName("D_MEMO")) + " "
                        + d.GetTrimmedTextByName("U_CODE") + " "
                        + (d.GetLogical(d.GetFieldIndex("YES_OPL")) ? "paid " : "") + d.GetTrimmedTextByName("D_BCNT"));
        std::string out;
        for (const auto& [number, text] : found)
            out += (out.empty() ? "" : " | ") + text + " [" + DocLines(number) + "]";
        return out;
    }
    bool HasDoc(uint32_t record)
    {
        CDbTable& d = Table(33);
        d.GoTo(record, false);
        return !d.IsEof() && !d.IsDeleted();
    }
    std::string Me()
    {
        std::string code(GetVariable(SysVars().User_Code).TextView());
        while (!code.empty() && code.back() == ' ')
            code.pop_back();
        return code;
    }
    // A record in the cash-register basket that the operations must leave alone.
    void FillBasket()
    {
        CDbTable& b = Table(64);
        ASSERT_TRUE(b.Append(false, false, nullptr, nullptr));
        b.PutValueByName("T_CODE", CValue::FromString("000999"));
        b.PutValueByName("T_QUANT", CValue::FromDouble(7));
        ASSERT_TRUE(b.Flush());
    }
    double BasketQuantity()
    {
        CDbTable& b = Table(64);
        b.GoTop(false);
        return b.IsEof() ? -1 : b.GetNumberByName("T_QUANT") + 1000 * (b.GetRecordCount() - 1);
    }
    // What a settle of the count left: every live header of table 33 ("type party memo holder
    // [lines]", numbers left out: a run cut after its counter's write numbers on), the count's
    // lines and the rests of the lots it started with.
    std::string Settled()
    {
        CDbTable& d = Table(33);
        std::vector<std::string> headers;
        for (d.GoTop(false); !d.IsEof(); d.Skip(1, false))
            if (!d.IsDeleted())
                headers.push_back(d.GetTrimmedTextByName("D_TYPE") + " " + d.GetTrimmedTextByName("D_FROM") + " "
                                  + Cp1251ToUtf8(d.GetTrimmedTextByName("D_MEMO")) + " "
                                  + d.GetTrimmedTextByName("U_CODE") + " ["
                                  + ResultLines(d.GetTrimmedTextByName("D_NUM")) + "]");
        std::sort(headers.begin(), headers.end());
        std::string out;
        for (const std::string& h : headers)
            out += h + " | ";
        out += "count [" + DocLines("01038010") + "] rests";
        CDbTable& l = Lines();
        for (l.GoTop(false); !l.IsEof(); l.Skip(1, false))
            if (!l.IsDeleted() && l.GetTrimmedTextByName("D_TYPE") == "11"
                && l.GetTrimmedTextByName("T_VOL").rfind("0103800", 0) == 0)
                out += " " + l.GetTrimmedTextByName("T_VOL") + l.GetTrimmedTextByName("N_PP") + "="
                       + Num(l.GetNumberByName("T_REST"));
        return out;
    }
    // A result document's lines without its number: "T_CODE quantity rest from".
    std::string ResultLines(const std::string& number)
    {
        if (number.empty())
            return "";
        CDbTable& l = Lines();
        std::vector<std::string> lines;
        for (l.GoTop(false); !l.IsEof(); l.Skip(1, false))
            if (!l.IsDeleted() && l.GetTrimmedTextByName("T_VOL") == number)
                lines.push_back(l.GetTrimmedTextByName("T_CODE") + " " + Num(l.GetNumberByName("T_QUANT")) + " "
                                + Num(l.GetNumberByName("T_REST")) + " " + l.GetTrimmedTextByName("T_FROM"));
        std::sort(lines.begin(), lines.end());
        std::string out;
        for (const std::string& line : lines)
            out += (out.empty() ? "" : "; ") + line;
        return out;
    }
    void MakeLots()
    {
        AddItem("000123", 9, 20);
        AddItem("000456", 7, 10);
        AddItem("000789", 5, 10);
        AddLot("01038001", "01", "000123", 10, "11", 12, 8);
        AddLot("01038001", "02", "000456", 2, "11", 12, 8);
        AddLot("01038002", "01", "000456", 3, "11", 12, 8);
        AddLot("01038003", "01", "000789", 4, "11", 12, 8);
        FillBasket();
    }
};

TEST_F(StockCountTest, ACountBecomesASurplusReceiptAndAShortageTakenOldestFirst)
{
    MakeLots();
    const uint32_t count = AddSource("01038010", "2C", "Пересчёт", {{"000123", 12}, {"000456", 3}, {"000789", 4}});
    ASSERT_TRUE(Run(count, true));
    EXPECT_FALSE(HasDoc(count));
    EXPECT_EQ(DocLines("01038010"), "");
    const std::string me = Me();
    EXPECT_EQ(Results("10000"), "11 Пересчёт " + me + " paid 41 [01 000123 2 ]");
    EXPECT_EQ(Results("0"), "20 Пересчёт " + me + "  [01 000456 2 0103800102]");
    ASSERT_TRUE(GoToLine("01038001", "02", "000456"));
    EXPECT_DOUBLE_EQ(Field("T_REST"), 0);
    EXPECT_DOUBLE_EQ(BasketQuantity(), 7);
}

TEST_F(StockCountTest, ACountEqualToTheRestsMakesNoDocument)
{
    MakeLots();
    const uint32_t count = AddSource("01038010", "2C", "Пересчёт", {{"000123", 10}, {"000789", 4}});
    ASSERT_TRUE(Run(count, true));
    EXPECT_FALSE(HasDoc(count));
    EXPECT_EQ(Results("10000"), "");
    EXPECT_EQ(Results("0"), "");
}

// The counter full before the shortage's header: the count stays whole beside the surplus, and
// settling it again makes only the shortage.
TEST_F(StockCountTest, ARefusedShortageHeaderKeepsTheCountAndASecondSettleMakesOnlyIt)
{
    MakeLots();
    const uint32_t count = AddSource("01038010", "2C", "Пересчёт", {{"000123", 12}, {"000456", 3}});
    // The store's numbering of March has one number left: the surplus takes it.
    CDbTable& counters = Table(17);
    AppendRow(counters, {{"D_CODE", "S01"}, {"D_DATE", "202603"}, {"D_LAST", "9998"}});
    const uint32_t row = counters.GetRecNo();
    EXPECT_FALSE(Run(count, true));
    bool full = false;
    for (const CShownMessage& m : m_desktop.ui.Messages())
        full = full || m.id == 538;
    EXPECT_TRUE(full);
    EXPECT_TRUE(HasDoc(count));
    EXPECT_EQ(DocLines("01038010"), "01 000123 12 ; 02 000456 3 ");
    const std::string me = Me();
    EXPECT_EQ(Results("10000"), "11 Пересчёт " + me + " paid 41 [01 000123 2 ]");
    counters.GoTo(row, false);
    counters.PutValueByName("D_LAST", CValue::FromDouble(100));
    ASSERT_TRUE(counters.Flush());
    m_desktop.ui.ClearRecords();
    ASSERT_TRUE(Run(count, true));
    EXPECT_FALSE(HasDoc(count));
    EXPECT_EQ(Results("10000"), "11 Пересчёт " + me + " paid 41 [01 000123 2 ]");
    EXPECT_EQ(Results("0"), "20 Пересчёт " + me + "  [01 000456 2 0103800102]");
}

TEST_F(StockCountTest, ACountHeldByAnotherUserIsLeftAlone)
{
    MakeLots();
    const uint32_t count = AddSource("01038010", "2C", "Пересчёт", {{"000123", 12}});
    CDbTable& d = Table(33);
    d.GoTo(count, false);
    d.PutValueByName("U_CODE", CValue::FromString("77"));
    ASSERT_TRUE(d.Flush());
    EXPECT_FALSE(Run(count, true));
    ASSERT_EQ(m_desktop.ui.Messages().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Messages()[0].id, 819);
    EXPECT_EQ(DocLines("01038010"), "01 000123 12 ");
    EXPECT_EQ(Results("10000"), "");
}

TEST_F(StockCountTest, ACashReportBecomesReturnsAndASaleAndKeepsItsShortage)
{
    MakeLots();
    const uint32_t report =
        AddSource("01038011", "2K", "Смена 1", {{"000123", 4}, {"000456", 7}, {"000789", -2}, {"000124", 0}});
    ASSERT_TRUE(Run(report, false));
    const std::string me = Me();
    EXPECT_EQ(Results("20000"), "12 ВОЗВРАТЫ ЧЕРЕЗ ККМ " + me + " paid 50 [01 000789 2 ]");
    EXPECT_EQ(Results("2****"), "25 Смена 1 " + me
                                    + " paid 50 [01 000123 4 0103800101; 01 000456 2 0103800102; "
                                      "02 000456 3 0103800201]");
    // The shortage stays on the report for a later post.
    ASSERT_TRUE(HasDoc(report));
    EXPECT_EQ(Cp1251ToUtf8(Table(33).GetTrimmedTextByName("D_MEMO")), "НЕ ХВАТИЛО ЭТОГО ТОВАРА!");
    EXPECT_EQ(DocLines("01038011"), "02 000456 2 ");
    // Goods arrive; posted again, the sale says where it came from and the report goes.
    AddLot("01038012", "01", "000456", 5, "11", 12, 8);
    ASSERT_TRUE(Run(report, false));
    EXPECT_FALSE(HasDoc(report));
    EXPECT_EQ(DocLines("01038011"), "");
    EXPECT_NE(Results("2****").find("25 ПРОДАЖИ через ККМ " + me + " paid 50 [01 000456 2 0103801201]"),
              std::string::npos);
    EXPECT_DOUBLE_EQ(BasketQuantity(), 7);
}

TEST_F(StockCountTest, ACashReportOfReturnsOnlyGoesWhole)
{
    MakeLots();
    const uint32_t report = AddSource("01038011", "2K", "Смена 2", {{"000789", -1}, {"000123", -3}});
    ASSERT_TRUE(Run(report, false));
    EXPECT_FALSE(HasDoc(report));
    EXPECT_EQ(DocLines("01038011"), "");
    EXPECT_EQ(Results("20000"), "12 ВОЗВРАТЫ ЧЕРЕЗ ККМ " + Me() + " paid 50 [01 000123 3 ; 01 000789 1 ]");
    EXPECT_EQ(Results("2****"), "");
}

// A child, another run of the program, settles a count with a surplus and a shortage and is
// killed at its n-th write, for n over the settle's writes; the program starts again (its journal
// repairs what the child had open) and the user settles the count once more: the documents, the
// count and the lots are an uninterrupted settle's, with no header left without a number or a type.
TEST_F(StockCountTest, AKillAtAnyWriteIsFinishedBySettlingAgainAfterARestart)
{
    const auto make = [this] {
        MakeLots();
        return AddSource("01038010", "2C", "Пересчёт", {{"000123", 12}, {"000456", 3}, {"000789", 1}});
    };
    uint32_t count = make();
    int writes = 0;
    {
        CXbWriteFault calls(1 << 30);
        ASSERT_TRUE(Run(count, true));
        writes = calls.Calls();
    }
    const std::string expected = Settled();
    ASSERT_GT(writes, 5);
    int killed = 0, runs = 0;
    // Each of the first writes (the count's hold, the surplus header), then every fourth.
    for (int n = 1; n <= writes; n += n < 24 ? 1 : 4) {
        SCOPED_TRACE(n);
        ++runs;
        m_use.reset();
        Reset();
        Open();
        count = make();
        m_use.reset();
        killed += KilledAtWrite(
            n, [this] { Open(); }, [&] { Run(count, true); }, AnswerYesToAll);
        Restart();
        Open();
        ASSERT_TRUE(Run(count, true));
        EXPECT_EQ(Settled(), expected);
    }
    EXPECT_EQ(killed, runs); // every write of the sweep is one the settle makes
}

} // namespace
