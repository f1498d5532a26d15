// Stock counts settled into a surplus receipt and a shortage write-off, cash-register reports posted
// as returns and a sale; the results before the source, a stop finished by a second run, and the
// cash-register basket left alone.
#include "core/dbuse.h"
#include "core/names.h"
#include "tests/trade/lines_fixture.h"
#include "trade/docevents.h"

namespace {

class StockCountTest : public CLinesFixture {
protected:
    void AddItem(const std::string& code, double inPrice, double vat)
    {
        CDbTable& t = Table(26);
        ASSERT_TRUE(t.Append(false, false, nullptr, nullptr));
        t.PutValueByName("T_CODE", CValue::FromString(code.c_str()));
        t.PutValueByName("IN_PRICE", CValue::FromDouble(inPrice));
        t.PutValueByName("NDS", CValue::FromDouble(vat));
        ASSERT_TRUE(t.Flush());
    }
    // A source document of store 01 dated the 10th with its lines (code, quantity).
    uint32_t AddSource(const std::string& number, const char* type, const char* memo,
                       std::initializer_list<std::pair<const char*, double>> lines)
    {
        const uint32_t header = AddDoc(
            {{"D_NUM", number}, {"S_CODE", "01"}, {"D_TYPE", type}, {"D_DATE", Date(2026, 3, 10)}, {"D_MEMO", memo}});
        int n = 0;
        for (const auto& [code, quantity] : lines) {
            const std::string npp = "0" + std::to_string(++n);
            AddLine({{"T_VOL", number},
                     {"D_TYPE", type},
                     {"N_PP", npp},
                     {"T_CODE", code},
                     {"T_QUANT", quantity},
                     {"T_PRICE", 20.0},
                     {"D_DATE", Date(2026, 3, 10)}});
        }
        return header;
    }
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

} // namespace
