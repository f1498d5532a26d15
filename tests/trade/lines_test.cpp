// The lines sink: its place among the trade tables, the key texts of its orders, the lot
// quantities of a line, rests under a key and the unknown item of a lot.
#include "tests/trade/lines_fixture.h"

#include "trade/catalog.h"
#include "trade/itemstock.h"
#include "trade/linetree.h"
#include "trade/tradevars.h"

namespace {

// Checks the line, basket, stock and catalogue sinks on tables filled by the fixture's helpers.
// The tests append rows, which leaves the new row current, and then ask the sink about that row or
// about a key. Several results are read twice, by a direct call and through Eval as a script
// function, so both routes must agree. The expected figures are worked out by hand from the fields
// written.
class LinesTest : public CLinesFixture {
protected:
    // The text is converted to code page 1251 before evaluation. EXPECT is used because ASSERT
    // needs a void function, so a failed evaluation marks the test and returns whatever the result
    // holds.
    CValue Eval(const std::string& text)
    {
        CValue result;
        EXPECT_TRUE(m_eval.EvalText(Utf8ToCp1251(text), &result)) << text;
        return result;
    }
};

TEST_F(LinesTest, TheLinesTablesGetTheirSinksAndTrees)
{
    EXPECT_NE(dynamic_cast<CLineTree*>(Lines().Tree()), nullptr);
    EXPECT_EQ(Sink().Header(), CDocEvents::Docs());
    EXPECT_EQ(CLineEvents::Lines(), &Sink());
    // The basket shares the line sink class but has no tree, and its sink supplies no key texts.
    CDbTable& basket = Table(64);
    EXPECT_NE(dynamic_cast<CLineEvents*>(basket.Events()), nullptr);
    EXPECT_FALSE(basket.HasTree());
    EXPECT_NE(dynamic_cast<CItemStockEvents*>(Table(35).Events()), nullptr);
    EXPECT_NE(dynamic_cast<CNoteEvents*>(Table(36).Events()), nullptr);
    EXPECT_NE(dynamic_cast<CLineEvents*>(Table(39).Events()), nullptr);
    EXPECT_NE(dynamic_cast<CLineTree*>(Table(39).Tree()), nullptr);
}

TEST_F(LinesTest, KeyTextsOfOrdersOneToThreeAreTheEnginesKeys)
{
    AddLot("01030001", "01", "000123", 5);
    AddLine({{"T_VOL", "01030002"},
             {"D_TYPE", "22"},
             {"N_PP", "01"},
             {"T_CODE", "000123"},
             {"T_FROM", "0103000101"},
             {"T_QUANT", 2.0}});
    // A short item code and a blank T_FROM make the key texts handle unfilled width as well as
    // full fields.
    AddLine({{"T_VOL", "01..0301"}, {"D_TYPE", "10"}, {"N_PP", "02"}, {"T_CODE", "U01"}, {"T_QUANT", 1.5}});
    CDbTable& t = Lines();
    int records = 0;
    for (int order = 1; order <= 4; ++order) {
        t.SetOrder(order);
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false), ++records) {
            std::string engine, sink;
            // With sink keys off, GetCurrentKey gives the reference text. They go back on before
            // the order 4 branch, so its continue cannot leave them off.
            t.SetSinkKeys(false);
            t.GetCurrentKey(engine);
            t.SetSinkKeys(true);
            if (order == 4) {
                EXPECT_FALSE(Sink().GetKeyText(sink));
                continue;
            }
            ASSERT_TRUE(Sink().GetKeyText(sink)) << order;
            EXPECT_EQ(sink, engine) << "order " << order;
        }
    }
    // Three lines under four orders: order 4 counts too, since continue still runs the loop's
    // increment. A walk that skipped lines would otherwise pass unnoticed.
    EXPECT_EQ(records, 12);
    t.SetOrder(1);
    // The basket keeps its own keys.
    std::string none;
    EXPECT_FALSE(dynamic_cast<CLineEvents*>(Table(64).Events())->GetKeyText(none));
}

TEST_F(LinesTest, QuantitiesOfALine)
{
    // Moved is T_MOVE plus T_PMOVE, not moved is T_QUANT less that, and sold also takes off
    // T_REST. For "11": moved 4 + 1 = 5, not moved 10 - 5 = 5, sold 5 - 3 = 2. "13" goes negative:
    // 4 - 6 = -2. For the outgoing "22", returned is T_MOVE 2 + T_RET 1 = 3, while "11" returns 0
    // despite its T_MOVE.
    struct {
        const char* type;
        double quant, move, pmove, rest, ret;
        bool outgoing;
        double sold, moved, notMoved, returned;
    } const cases[] = {
        {"11", 10, 4, 1, 3, 0, false, 2, 5, 5, 0},  {"15", 6, 0, 0, 0, 1, true, 6, 0, 6, 1},
        {"22", 6, 2, 0, 0, 1, true, 4, 2, 4, 3},    {"12", 3, 0, 0, 3, 0, false, 0, 0, 3, 0},
        {"13", 4, 3, 3, 0, 0, false, -2, 6, -2, 0}, {"21", 1, 0, 0, 0, 0, true, 1, 0, 1, 0},
    };
    for (const auto& c : cases) {
        AddLine({{"T_VOL", "01030001"},
                 {"D_TYPE", c.type},
                 {"T_CODE", "000001"},
                 {"T_QUANT", c.quant},
                 {"T_MOVE", c.move},
                 {"T_PMOVE", c.pmove},
                 {"T_REST", c.rest},
                 {"T_RET", c.ret}});
        EXPECT_EQ(Sink().IsOutgoing(), c.outgoing) << c.type;
        EXPECT_DOUBLE_EQ(Sink().SoldQuantity(), c.sold) << c.type;
        EXPECT_DOUBLE_EQ(Eval("T_SELL()").ToDouble(), c.sold) << c.type;
        EXPECT_DOUBLE_EQ(Sink().MovedQuantity(), c.moved) << c.type;
        EXPECT_DOUBLE_EQ(Sink().QuantityNotMoved(), c.notMoved) << c.type;
        EXPECT_DOUBLE_EQ(Sink().ReturnedQuantity(), c.returned) << c.type;
    }
    EXPECT_FALSE(Sink().HasRDate());
    // The value is put without a flush, so HasRDate must see the current line's pending edit.
    Lines().PutValueByName("R_DATE", Date(2026, 4, 1));
    EXPECT_TRUE(Sink().HasRDate());
}

TEST_F(LinesTest, RestsUnderAKeyAndTheLastPriceWithRest)
{
    AddLot("01030001", "01", "000123", 5, "11", 10);
    AddLot("01030002", "01", "000123", 7, "14", 12);
    AddLot("02030001", "01", "000123", 4, "11", 11);
    AddLot("01030003", "01", "000124", 2);
    AddLot("01030004", "01", "000123", 9, "12", 15); // a return with rest
    AddLine({{"T_VOL", "03030005"},
             {"D_TYPE", "22"},
             {"N_PP", "01"},
             {"T_CODE", "000123"},
             {"T_QUANT", 3.0},
             {"T_REST", 3.0}}); // outgoing: never a rest
    // Keys match as prefixes of item code followed by document number, whose first two digits are
    // the store. "000123" gives 5 + 7 + 4 + 9 = 25, adding store 01 leaves 21, and "00012" also
    // takes in the 2 of item 000124.
    struct {
        const char* key;
        double rest;
    } const cases[] = {
        {"000123", 25},
        {"000123"
         "01",
         21},
        {"000123"
         "02",
         4},
        {"00012", 27},
        {"000125", 0},
        {"0001230103", 21},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(Sink().RestByKey(c.key), c.rest) << c.key;
        EXPECT_DOUBLE_EQ(Eval(std::string("GET_REST('") + c.key + "')").ToDouble(), c.rest) << c.key;
    }
    // An argument that is not text gives 0.
    EXPECT_EQ(Eval("GET_REST(5)").ToDouble(), 0);
    // Starting at -1 shows that the call really writes the price; a key with no lots must then
    // overwrite the 12 with 0.
    double price = -1;
    Sink().LastRestPrice("000123"
                         "01",
                         price);
    EXPECT_DOUBLE_EQ(price, 12); // the return's 15 does not count
    Sink().LastRestPrice("000125", price);
    EXPECT_DOUBLE_EQ(price, 0);
    // Order and record are kept.
    const uint32_t record = Lines().GetRecNo();
    EXPECT_EQ(Lines().GetOrder(), 1);
    Sink().RestByKey("000123");
    EXPECT_EQ(Lines().GetRecNo(), record);
    EXPECT_EQ(Lines().GetOrder(), 1);
    // With table 34 closed GET_REST is 0.
    m_use.reset();
    EXPECT_EQ(Eval("GET_REST('000123')").ToDouble(), 0);
    EXPECT_EQ(Eval("T_SELL()").ToDouble(), 0);
}

TEST_F(LinesTest, AnItemMissingFromTheCatalogueIsAddedAsUnknown)
{
    AddLot("01030001", "01", "000777", 5);
    CDbTable& items = Table(26);
    const uint32_t before = items.GetRecordCount();
    Sink().EnsureCatalogueItem();
    ASSERT_EQ(items.GetRecordCount(), before + 1);
    ASSERT_TRUE(items.Seek("000777", false));
    // The name is built from the lot: document 01030001 appears as 01/0001, followed by the lot's
    // date.
    EXPECT_EQ(Cp1251ToUtf8(items.GetTrimmedTextByName("T_NAME")), "Неизвестный товар из 01/0001 от 02.03.26");
    EXPECT_EQ(items.GetTrimmedTextByName("NODE"), "0000");
    // A second call for the same line finds the item and adds nothing.
    Sink().EnsureCatalogueItem();
    EXPECT_EQ(items.GetRecordCount(), before + 1);
}

TEST_F(LinesTest, StockRowsAddUpPerItemStoreAndPrice)
{
    CItemStockEvents& stock = *CItemStockEvents::Stock();
    CDbTable& t = Table(35);
    ASSERT_TRUE(stock.AddStock("000123", "01", false, 5, 0, false, 10, 8));
    ASSERT_TRUE(stock.AddStock("000123", "01", false, 3, 0, false, 10, 7));  // same sale price: same row
    // With a second quantity of -1 the first is subtracted: 5 + 3 - 2 = 6 in T_WQUANT, and T_QUANT
    // ends at -1.
    ASSERT_TRUE(stock.AddStock("000123", "01", false, 2, -1, false, 10, 8)); // a reserved order
    ASSERT_TRUE(stock.AddStock("000123", "02", false, 4, 6, false, 10, 8));  // whole-stock second quantity
    EXPECT_EQ(t.GetRecordCount(), 2u);
    t.SetOrder(1);
    // The key is the item code followed by the store, enough here because each store has one row.
    ASSERT_TRUE(t.Seek("00012301", false));
    EXPECT_DOUBLE_EQ(t.GetNumberByName("T_WQUANT"), 6);
    EXPECT_DOUBLE_EQ(t.GetNumberByName("T_QUANT"), -1); // not mode 1: the second quantities
    EXPECT_DOUBLE_EQ(t.GetNumberByName("IN_PRICE"), 8);
    ASSERT_TRUE(t.Seek("00012302", false));
    EXPECT_DOUBLE_EQ(t.GetNumberByName("T_WQUANT"), 4);
    EXPECT_DOUBLE_EQ(t.GetNumberByName("T_QUANT"), 6);
}

} // namespace
