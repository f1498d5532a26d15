// Taking items from lots: oldest lot first within a store, taking lines with their lot references,
// shortfalls, give-back newest first, lines without lots, the basket, and several processes taking
// from one item's lots at once.
#include "tests/trade/lines_fixture.h"

#include <algorithm>
#include <unistd.h>
#include <vector>

#include "core/dbuse.h"
#include "core/names.h"
#include "trade/doctypes.h"
#include "trade/taker.h"
#include "trade/tradevars.h"

namespace {

class TakerTest : public CLinesFixture {
protected:
    // A taker writing into sale document `target` of store 01.
    CItemTaker SaleTaker(const std::string& target = "01030009", const char* type = "22")
    {
        CItemTakerSource source;
        source.targetNumber = target;
        source.targetType = type;
        source.targetDate = Date(2026, 3, 10);
        source.targetStart = m_period.m_start;
        source.destination = "20001";
        source.lotPrefix = "01";
        return CItemTaker(&source);
    }
    double Take(CItemTaker& taker, double quantity, const std::string& key = "00012301")
    {
        Lines().SetOrder(3);
        return taker.Take(-quantity, &key, 0, 0);
    }
    // "T_FROM quantity" of each line of a document, in record order.
    std::string Takings(const std::string& vol)
    {
        std::string out;
        CDbTable& t = Lines();
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
            if (!t.IsDeleted() && t.GetTrimmedTextByName("T_VOL") == vol)
                out += (out.empty() ? "" : "; ") + t.GetTrimmedTextByName("N_PP") + " "
                       + t.GetTrimmedTextByName("T_FROM") + " " + Num(t.GetNumberByName("T_QUANT"));
        return out;
    }
    double LotField(const std::string& vol, const char* field)
    {
        EXPECT_TRUE(GoToLine(vol, "01", "000123")) << vol;
        return Field(field);
    }
};

TEST_F(TakerTest, TakesTheOldestLotsOfTheStoreFirst)
{
    AddLot("01030002", "01", "000123", 8, "11", 10, 8);
    AddLot("01030001", "01", "000123", 5, "11", 9, 7);
    AddLot("02030001", "01", "000123", 20); // another store
    CItemTaker taker = SaleTaker();
    EXPECT_EQ(Take(taker, 10), 0);
    EXPECT_EQ(Takings("01030009"), "01 0103000101 5; 02 0103000201 5");
    EXPECT_DOUBLE_EQ(LotField("01030001", "T_REST"), 0);
    EXPECT_DOUBLE_EQ(LotField("01030001", "T_MOVE"), 5);
    EXPECT_DOUBLE_EQ(LotField("01030002", "T_REST"), 3);
    EXPECT_DOUBLE_EQ(LotField("01030002", "T_MOVE"), 5);
    EXPECT_DOUBLE_EQ(LotField("02030001", "T_REST"), 20);
    ASSERT_TRUE(GoToLine("01030009", "02", "000123"));
    EXPECT_EQ(TextField("D_TYPE"), "22");
    EXPECT_EQ(TextField("D_OUT"), "20001");
    EXPECT_DOUBLE_EQ(Field("T_REST"), 0);
    EXPECT_DOUBLE_EQ(Field("IN_PRICE"), 8); // each taking line has its own lot's purchase price
    EXPECT_DOUBLE_EQ(Field("T_PRICE"), 10); // the first line's price: the store's last price with rest
    EXPECT_DOUBLE_EQ(Field("C_PRICE"), 0);
    EXPECT_EQ(Lines().GetFieldValue(Lines().GetFieldIndex("D_DATE")).ToDateKey(), "20260310");
    EXPECT_EQ(Lines().GetFieldValue(Lines().GetFieldIndex("F_DATE")).ToDateKey(), "20260302");
    // Posting the lots afterwards changes nothing.
    for (const char* lot : {"01030001", "01030002"}) {
        const std::string number = lot;
        Sink().PostLines(&number, false, -1, false);
    }
    EXPECT_DOUBLE_EQ(LotField("01030002", "T_REST"), 3);
    EXPECT_DOUBLE_EQ(LotField("01030002", "T_MOVE"), 5);
}

TEST_F(TakerTest, AShortfallIsAnsweredAndReported)
{
    AddLot("01030001", "01", "000123", 7);
    CItemTaker taker = SaleTaker();
    Lines().SetOrder(3);
    EXPECT_TRUE(taker.TakeReport("000123", 10, 0, 20, 0));
    ASSERT_EQ(m_desktop.ui.Messages().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Messages()[0].id, 834);
    EXPECT_EQ(Cp1251ToUtf8(m_desktop.ui.Messages()[0].text),
              "Удалось взять только 7.000 единиц товара код 000123\n Возможно товар уже взяли в другую накладную.");
    EXPECT_EQ(Takings("01030009"), "01 0103000101 7");
    EXPECT_EQ(Take(taker, 2), 2);
    // A quantity of 0 or a missing key changes nothing.
    EXPECT_EQ(Take(taker, 0), 0);
    EXPECT_EQ(Take(taker, 3, "00099901"), 3);
    EXPECT_EQ(Takings("01030009"), "01 0103000101 7");
}

TEST_F(TakerTest, WithoutDocumentContextGiveBackRestoresTheNewestLotFirst)
{
    AddLot("01030001", "01", "000123", 5);
    AddLot("01030002", "01", "000123", 8);
    CItemTaker taker;
    EXPECT_EQ(Take(taker, 10), 0);
    EXPECT_EQ(Takings("01030009"), "");
    EXPECT_DOUBLE_EQ(LotField("01030001", "T_REST"), 0);
    EXPECT_DOUBLE_EQ(LotField("01030002", "T_REST"), 3);
    Lines().SetOrder(3);
    const std::string key = "00012301";
    EXPECT_EQ(taker.Take(4, &key, 0, 0), 0);
    EXPECT_DOUBLE_EQ(LotField("01030002", "T_REST"), 7);
    EXPECT_DOUBLE_EQ(LotField("01030001", "T_REST"), 0);
    EXPECT_EQ(taker.Take(4, &key, 0, 0), 0);
    EXPECT_DOUBLE_EQ(LotField("01030002", "T_REST"), 8);
    EXPECT_DOUBLE_EQ(LotField("01030001", "T_REST"), 3);
}

TEST_F(TakerTest, TheTargetsOwnLotsOnlyWithTheWholeStockView)
{
    AddLot("01030009", "01", "000123", 3, "14");
    CItemTaker taker = SaleTaker("01030009", "21");
    EXPECT_EQ(Take(taker, 2), 2);
    taker.SetWholeStock(true);
    EXPECT_EQ(Take(taker, 2), 0);
}

TEST_F(TakerTest, ServicesAndOrdersTakeNoLots)
{
    AddLot("01030001", "01", "U00001", 5);
    CItemTaker taker = SaleTaker();
    Lines().SetOrder(3);
    EXPECT_TRUE(taker.TakeReport("U00001", 2, 15, 20, 0));
    ASSERT_TRUE(GoToLine("01030009", "01", "U00001"));
    EXPECT_TRUE(TextField("T_FROM").empty());
    EXPECT_DOUBLE_EQ(Field("T_PRICE"), 15);
    ASSERT_TRUE(GoToLine("01030001", "01", "U00001"));
    EXPECT_DOUBLE_EQ(Field("T_REST"), 5);
    CItemTaker order = SaleTaker("01030008", "23");
    Lines().SetOrder(3);
    EXPECT_TRUE(order.TakeReport("000123", 4, 10, 20, 0));
    EXPECT_TRUE(order.TakeReport("000123", 1, 10, 20, 0));
    ASSERT_TRUE(GoToLine("01030008", "01", "000123"));
    EXPECT_DOUBLE_EQ(Field("T_QUANT"), 5);
    EXPECT_EQ(TextField("D_OUT"), "20001");
    EXPECT_EQ(TextField("T_KEY"), "0103000810.03.26");
    CItemTaker none;
    EXPECT_FALSE(none.TakeReport("000123", 1, 0, 0, 0));
}

TEST_F(TakerTest, UnderIsTimeOwnerModeFourTakesOnlyLotsOfTheRange)
{
    AddLot("01030001", "01", "000123", 5); // dated 02.03
    AddLine({{"T_VOL", "01030002"},
             {"D_TYPE", "11"},
             {"N_PP", "01"},
             {"T_CODE", "000123"},
             {"T_QUANT", 4.0},
             {"T_REST", 4.0},
             {"D_DATE", Date(2026, 3, 12)}});
    CTradeVars::SetIsTime(true);
    CTradeVars::SetFTime(CDate::Make(2026, 3, 10));
    CTradeVars::SetLTime(CDate::Make(2026, 3, 20));
    CItemTaker taker;
    taker.SetOwnerMode(4);
    EXPECT_EQ(Take(taker, 6), 2);
    EXPECT_DOUBLE_EQ(LotField("01030001", "T_REST"), 5);
    EXPECT_DOUBLE_EQ(LotField("01030002", "T_REST"), 0);
    CTradeVars::SetIsTime(false);
}

TEST_F(TakerTest, ABasketRecordKeepsWhatTheLotsDidNotCover)
{
    AddLot("01030001", "01", "000123", 6);
    CDbTable& basket = Table(64);
    ASSERT_TRUE(basket.Append(false, false, nullptr, nullptr));
    basket.PutTextByName("T_CODE", "000123");
    basket.PutValueByName("T_QUANT", CValue::FromDouble(10));
    ASSERT_TRUE(basket.Flush());
    CItemTaker taker = SaleTaker();
    Sink().TakeArea64Lines(taker);
    basket.GoTop(false);
    ASSERT_FALSE(basket.IsEof());
    EXPECT_DOUBLE_EQ(basket.GetNumberByName("T_QUANT"), 4);
    EXPECT_EQ(Takings("01030009"), "01 0103000101 6");
    // Empty: nothing happens.
    basket.Delete();
    Sink().TakeArea64Lines(taker);
    EXPECT_EQ(Takings("01030009"), "01 0103000101 6");
}

TEST_F(TakerTest, ATransferTakesOnThePmoveSideAndPassesItsRestOn)
{
    AddLot("01030001", "01", "000123", 10);
    CItemTaker taker = SaleTaker("02030001", "13");
    taker.SetTransferBookkeeping(true);
    EXPECT_EQ(Take(taker, 3), 0);
    EXPECT_DOUBLE_EQ(LotField("01030001", "T_PMOVE"), 3);
    EXPECT_DOUBLE_EQ(LotField("01030001", "T_MOVE"), 0);
    EXPECT_DOUBLE_EQ(LotField("01030001", "T_REST"), 7);
    ASSERT_TRUE(GoToLine("02030001", "01", "000123"));
    EXPECT_EQ(TextField("T_FROM"), "0103000101");
    EXPECT_DOUBLE_EQ(Field("T_MOVE"), 3);
    EXPECT_DOUBLE_EQ(Field("T_REST"), 0);
    // Posted, the lot keeps its transfer on the T_PMOVE side.
    const std::string lot = "01030001";
    Sink().PostLines(&lot, false, -1, false);
    EXPECT_DOUBLE_EQ(LotField("01030001", "T_PMOVE"), 3);
    EXPECT_DOUBLE_EQ(LotField("01030001", "T_REST"), 7);
}

TEST_F(TakerTest, ATransferWhoseLotIsGoneTakesFromTheSendingStoresUnlinkedReceipts)
{
    AddLine({{"T_VOL", "02030001"},
             {"D_TYPE", "13"},
             {"N_PP", "01"},
             {"T_CODE", "000123"},
             {"T_FROM", "0103000501"},
             {"T_QUANT", 2.0},
             {"T_REST", 2.0}});
    const std::string number = "02030001";
    Sink().PostLines(&number, false, -1, false);
    const std::string unlinked = "01" + FormatDocRef("02", false).substr(2);
    ASSERT_TRUE(GoToLine("02030001", "01", "000123"));
    EXPECT_EQ(TextField("T_FROM"), unlinked + "01");
    ASSERT_TRUE(GoToLine(unlinked, "01", "000123"));
    EXPECT_DOUBLE_EQ(Field("T_PMOVE"), 2);
    EXPECT_DOUBLE_EQ(Field("T_QUANT"), 2);
}

TEST_F(TakerTest, ASaleMovedIntoATransferGivesBackToItsLotAndTakesAgainInOneStep)
{
    AddLot("01030001", "01", "000123", 10);
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    Lines().PutValueByName("T_MOVE", CValue::FromDouble(4)); // a sale of 4 took from it
    Lines().PutValueByName("T_REST", CValue::FromDouble(6));
    ASSERT_TRUE(Lines().Flush());
    CItemTaker taker = SaleTaker("02030001", "13");
    taker.SetTransferBookkeeping(true);
    std::string reference;
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    ASSERT_TRUE(taker.TransferFromLot(4, &reference));
    EXPECT_EQ(reference, "0203000101");
    EXPECT_DOUBLE_EQ(LotField("01030001", "T_MOVE"), 0);
    EXPECT_DOUBLE_EQ(LotField("01030001", "T_PMOVE"), 4);
    EXPECT_DOUBLE_EQ(LotField("01030001", "T_REST"), 6);
    ASSERT_TRUE(GoToLine("02030001", "01", "000123"));
    EXPECT_DOUBLE_EQ(Field("T_MOVE"), 4);
    EXPECT_DOUBLE_EQ(Field("T_REST"), 0);
}

TEST_F(TakerTest, CarryModeWritesTheRestIntoTheNextPeriodsLines)
{
    AddLot("01030001", "01", "000123", 10);
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    Lines().PutValueByName("T_REST", CValue::FromDouble(6));
    Lines().PutValueByName("T_MOVE", CValue::FromDouble(4));
    ASSERT_TRUE(Lines().Flush());
    CDbUseSet next(39, 3);
    const std::string path = (m_dir / "NEXTLINE").string();
    ASSERT_TRUE(next.Open(false, true, false, path.c_str()));
    CDbTable& other = Table(39);
    CItemTaker taker = SaleTaker("01040000", "00");
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    taker.WriteOffLine(0, "01040000", true, nullptr, false, false, 10, 8);
    EXPECT_DOUBLE_EQ(LotField("01030001", "T_RMOVE"), 6);
    EXPECT_EQ(Lines().GetFieldValue(Lines().GetFieldIndex("R_DATE")).ToDateKey(), "20260301");
    ASSERT_EQ(other.GetRecordCount(), 1u);
    other.GoTop(false);
    EXPECT_EQ(other.GetTrimmedTextByName("T_VOL"), "01040000");
    EXPECT_EQ(other.GetTrimmedTextByName("T_FROM"), "0103000101");
    EXPECT_DOUBLE_EQ(other.GetNumberByName("T_QUANT"), 6);
    EXPECT_DOUBLE_EQ(other.GetNumberByName("T_REST"), 6);
    // A second carry of a changed rest updates the line marked to leave instead of adding one.
    other.PutValueByName("T_CTRL", CValue::FromDouble(1));
    ASSERT_TRUE(other.Flush());
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    Lines().PutValueByName("T_REST", CValue::FromDouble(5));
    ASSERT_TRUE(Lines().Flush());
    taker.WriteOffLine(0, "01040000", true, nullptr, false, false, 10, 8);
    ASSERT_EQ(other.GetRecordCount(), 1u);
    other.GoTop(false);
    EXPECT_DOUBLE_EQ(other.GetNumberByName("T_QUANT"), 5);
    EXPECT_DOUBLE_EQ(other.GetNumberByName("T_REST"), 5);
    EXPECT_EQ(other.GetIntByName("T_CTRL"), 0);
}

// A target of another period takes from that period's lots (table 39): the lot's rest falls and
// the quantity counts as returned to it (T_RET) with the target's period start as R_DATE.
TEST_F(TakerTest, ATargetOfAnotherPeriodTakesFromThatPeriodsLots)
{
    CDbUseSet previous(39, 3);
    const std::string path = (m_dir / "PREVLINE").string();
    ASSERT_TRUE(previous.Open(false, true, false, path.c_str()));
    CDbTable& lots = Table(39);
    ASSERT_TRUE(lots.Append(false, false, nullptr, nullptr));
    lots.PutTextByName("T_VOL", "01020001");
    lots.PutTextByName("D_TYPE", "11");
    lots.PutTextByName("N_PP", "01");
    lots.PutTextByName("T_CODE", "000123");
    for (const char* field : {"T_QUANT", "T_REST"})
        lots.PutValueByName(field, CValue::FromDouble(10));
    lots.PutValueByName("T_PRICE", CValue::FromDouble(10));
    lots.PutValueByName("D_DATE", Date(2026, 2, 3));
    ASSERT_TRUE(lots.Flush());
    CItemTakerSource source;
    source.targetNumber = "01020009";
    source.targetType = "22";
    source.targetDate = Date(2026, 2, 20);
    source.targetStart = Date(2026, 2, 1);
    source.destination = "20001";
    source.lotPrefix = "01";
    CItemTaker taker(&source);
    lots.SetOrder(3);
    const std::string key = "00012301";
    EXPECT_DOUBLE_EQ(taker.Take(-4, &key, 0, 0), 0);
    EXPECT_TRUE(taker.OtherPeriod());
    lots.GoTop(false);
    EXPECT_DOUBLE_EQ(lots.GetNumberByName("T_REST"), 6);
    EXPECT_DOUBLE_EQ(lots.GetNumberByName("T_RET"), 4);
    EXPECT_DOUBLE_EQ(lots.GetNumberByName("T_MOVE"), 0);
    EXPECT_EQ(lots.GetFieldValue(lots.GetFieldIndex("R_DATE")).ToDateKey(), "20260201");
    // The taking line is the target's, in the working lines.
    EXPECT_EQ(Takings("01020009"), "01 0102000101 4");
    EXPECT_EQ(lots.GetRecordCount(), 1u);
}

TEST_F(TakerTest, AvailabilityCountsRestsAndListsReservedOrders)
{
    AddLot("01030001", "01", "000123", 5, "11", 10);
    AddLot("01030002", "01", "000123", 3, "11", 12);
    AddLine({{"T_VOL", "01030003"}, {"D_TYPE", "23"}, {"N_PP", "01"}, {"T_CODE", "000123"}, {"T_QUANT", 2.0}});
    AddLot("01030009", "01", "000123", 4); // the target's own line
    CTradeVars::SetIs_Zak(true);
    CItemTaker taker = SaleTaker();
    Lines().SetOrder(3);
    EXPECT_DOUBLE_EQ(taker.Available("00012301", true), 8);
    EXPECT_TRUE(taker.ReservesOrders());
    CDbTable& stock = Table(35);
    ASSERT_EQ(stock.GetRecordCount(), 1u);
    stock.GoTop(false);
    EXPECT_DOUBLE_EQ(stock.GetNumberByName("T_WQUANT"), 5 + 3 - 2);
    EXPECT_DOUBLE_EQ(stock.GetNumberByName("T_QUANT"), -1);
    // Without filling nothing is reserved; with the whole-stock view the target's own line counts.
    taker.SetWholeStock(true);
    EXPECT_DOUBLE_EQ(taker.Available("00012301", false), 12);
    EXPECT_FALSE(taker.ReservesOrders());
    CTradeVars::SetIs_Zak(false);
    // With price match each price is a row of its own.
    CTradeVars::SetIs_Fpr(true);
    taker.SetWholeStock(false);
    stock.Zap();
    Lines().SetOrder(3);
    taker.Available("00012301", true);
    CTradeVars::SetIs_Fpr(false);
    EXPECT_EQ(stock.GetRecordCount(), 2u); // 10 and 12; the order offers nothing when not reserved
}

// Which lots a taker may use, by owner mode and counterparty key, against the current stock row
// (store 01, price 10, purchase price 8, PRICE text "K1").
TEST_F(TakerTest, EligibleLotsByOwnerModeAndKey)
{
    struct CCase {
        const char* what;
        int mode;
        const char* clientKey;
        const char* vol;
        const char* type;
        const char* code;
        const char* from;
        const char* out;
        double inPrice;
        bool svod;
        bool eligible;
    };
    const CCase cases[] = {
        {"a receipt", 1, "", "01030001", "11", "000123", "10001", "", 8, false, true},
        {"a store document", 1, "", "#1030001", "11", "000123", "10001", "", 8, false, false},
        {"an order", 1, "", "01030001", "23", "000123", "10001", "", 8, false, false},
        {"the target itself", 1, "", "01030009", "11", "000123", "10001", "", 8, false, false},
        {"the supplier's", 1, "10001", "01030001", "11", "000123", "10001", "", 8, false, true},
        {"another supplier's", 1, "10001", "01030001", "11", "000123", "10002", "", 8, false, false},
        {"the supplier's at another purchase price", 1, "10001", "01030001", "11", "000123", "10001", "", 9, false,
         false},
        {"the supplier's as a \"15\"", 1, "10001", "01030001", "15", "000123", "10001", "", 8, false, false},
        {"the supplier's in another store", 1, "10001", "02030001", "11", "000123", "10001", "", 8, false, false},
        {"the client's sale", 1, "20001", "01030001", "22", "000123", "", "20001", 8, false, true},
        {"the client's return", 1, "20001", "01030001", "12", "000123", "", "20001", 8, false, false},
        {"another client's sale", 1, "20001", "01030001", "22", "000123", "", "20002", 8, false, false},
        {"mode 10: the client's return", 10, "20001", "01030001", "12", "000123", "", "20001", 8, false, true},
        {"mode 10: a service", 10, "20001", "01030001", "22", "U00001", "", "20001", 8, false, false},
        {"mode 10: another store", 10, "20001", "02030001", "22", "000123", "", "20001", 8, false, false},
        {"mode 24: an order of the store", 24, "", "01030001", "23", "000123", "", "", 8, false, true},
        {"mode 24: an order of another store", 24, "", "02030001", "23", "000123", "", "", 8, false, false},
        {"mode 24: ... summed over stores", 24, "", "02030001", "23", "000123", "", "", 8, true, true},
        {"mode 24: a receipt", 24, "", "01030001", "11", "000123", "", "", 8, false, false},
        {"mode 26: the row's key in T_SCODE's store", 26, "", "01030001", "11", "000123", "", "", 8, false, true},
        {"mode 26: another store", 26, "", "02030001", "11", "000123", "", "", 8, false, false},
        {"mode 26: ... summed over stores", 26, "", "02030001", "11", "000123", "", "", 8, true, true},
    };
    CDbTable& stock = Table(35);
    ASSERT_TRUE(stock.Append(false, false, nullptr, nullptr));
    stock.PutTextByName("T_CODE", "000123");
    stock.PutTextByName("S_CODE", "01");
    stock.PutTextByName("PRICE", "K1");
    stock.PutValueByName("T_PRICE", CValue::FromDouble(10));
    stock.PutValueByName("IN_PRICE", CValue::FromDouble(8));
    ASSERT_TRUE(stock.Flush());
    CTradeVars::SetT_SCODE("01");
    for (const CCase& c : cases) {
        const uint32_t record = AddLine({{"T_VOL", c.vol},
                                         {"D_TYPE", c.type},
                                         {"N_PP", "01"},
                                         {"T_CODE", c.code},
                                         {"D_FROM", c.from},
                                         {"D_OUT", c.out},
                                         {"T_KEY", "K1"},
                                         {"T_QUANT", 5.0},
                                         {"T_REST", 5.0},
                                         {"T_PRICE", 10.0},
                                         {"IN_PRICE", c.inPrice}});
        CItemTaker taker = SaleTaker();
        taker.SetOwnerMode(c.mode);
        taker.SetClientKey(c.clientKey);
        CTradeVars::SetIs_Svod(c.svod);
        Lines().GoTo(record, false);
        EXPECT_EQ(taker.IsEligibleLot(), c.eligible) << c.what;
        // With price match the lot's own price must be the row's: the sale price, or the purchase
        // price against a supplier's key.
        if (c.eligible && c.mode == 1) {
            taker.SetPriceMatch(true);
            stock.PutValueByName(*c.clientKey == '1' ? "IN_PRICE" : "T_PRICE", CValue::FromDouble(11));
            EXPECT_FALSE(taker.IsEligibleLot()) << c.what << " at another price";
            stock.Refresh(false);
        }
        Lines().GoTo(record, false);
        Lines().Delete();
    }
    CTradeVars::SetIs_Svod(false);
}

// What the pick lists get by owner mode and key: store columns, prices, the whole-stock view, and
// the per-store distribution (table 50) of mode 27.
TEST_F(TakerTest, AvailabilityByOwnerModeAndKey)
{
    AddLot("01030001", "01", "000123", 5, "11", 10, 8);
    AddLot("02030001", "01", "000123", 3, "11", 12, 9);
    // A lot with nothing left to take, 1 sold and 3 not moved.
    const uint32_t none = AddLot("01030002", "01", "000123", 4, "11", 10, 8);
    Lines().GoTo(none, false);
    Lines().PutValueByName("T_REST", CValue::FromDouble(0));
    Lines().PutValueByName("T_MOVE", CValue::FromDouble(1));
    ASSERT_TRUE(Lines().Flush());
    CDbTable& stock = Table(35);
    // "S_CODE T_WQUANT T_QUANT T_PRICE IN_PRICE" of each stock row, in record order.
    auto rows = [&] {
        std::string out;
        for (stock.GoTop(false); !stock.IsEof(); stock.Skip(1, false))
            out += (out.empty() ? "" : "; ") + stock.GetTextByName("S_CODE") + " "
                   + Num(stock.GetNumberByName("T_WQUANT")) + " " + Num(stock.GetNumberByName("T_QUANT")) + " "
                   + Num(stock.GetNumberByName("T_PRICE")) + " " + Num(stock.GetNumberByName("IN_PRICE"));
        return out;
    };
    auto available = [&](CItemTaker& taker) {
        stock.Zap();
        Lines().SetOrder(3);
        return taker.Available("000123", true);
    };
    CItemTaker taker = SaleTaker();
    // Mode 1: a row per store, priced from the catalogue (the item is not in it here).
    EXPECT_DOUBLE_EQ(available(taker), 8);
    EXPECT_EQ(rows(), "01 5 0 0 0; 02 3 0 0 0");
    // Mode 26: one row for all stores, with the lots' own prices even under Is_Fpr; in the
    // whole-stock view the lot with nothing left shows its quantity not moved only with Is_All.
    CTradeVars::SetIs_Fpr(true);
    taker.SetOwnerMode(26);
    taker.SetWholeStock(true);
    EXPECT_DOUBLE_EQ(available(taker), 8);
    EXPECT_EQ(rows(), "   5 5 10 8;    3 3 12 9");
    CTradeVars::SetIs_All(true);
    available(taker);
    EXPECT_EQ(rows(), "   5 8 10 8;    3 3 12 9");
    CTradeVars::SetIs_All(false);
    CTradeVars::SetIs_Fpr(false);
    // Mode 27: one row, each store's part in its column of table 50; a lot with nothing left never shows.
    CDbUseSet distribution(50, 1);
    ASSERT_TRUE(distribution.Open(false, true, true));
    taker.SetOwnerMode(27);
    EXPECT_DOUBLE_EQ(available(taker), 8);
    EXPECT_EQ(rows(), "   8 8 0 0");
    CDbTable& spdr = Table(50);
    spdr.Flush();
    ASSERT_EQ(spdr.GetRecordCount(), 1u);
    spdr.GoTop(false);
    stock.GoTop(false);
    EXPECT_EQ(spdr.GetTextByName("KEY"), "000123" + stock.GetTextByName("PRICE"));
    EXPECT_DOUBLE_EQ(spdr.GetNumberByName("S01"), 5);
    EXPECT_DOUBLE_EQ(spdr.GetNumberByName("S02"), 3);
    EXPECT_DOUBLE_EQ(spdr.GetNumberByName("S03"), 0);
    // A supplier's key: only prices matched (not for the rest statement), and the item made sure of
    // in the catalogue.
    taker.SetOwnerMode(1);
    taker.SetWholeStock(false);
    taker.SetClientKey("10001");
    EXPECT_DOUBLE_EQ(available(taker), 8);
    EXPECT_EQ(rows(), "01 5 0 10 8; 02 3 0 12 9");
    CDbTable& items = Table(26);
    EXPECT_TRUE(items.Seek("000123", false));
    taker.SetRestStatement(true);
    available(taker);
    EXPECT_EQ(rows(), "01 5 0 0 0; 02 3 0 0 0");
}

// Two processes take one unit at a time from one item's lots, asking more than there is; with the
// parameter a third posts the receipts in a loop meanwhile.
class TakerProcessesTest : public TakerTest {
protected:
    static constexpr int kLots = 4;
    // Two users at once each take `steps` times (Take's sign: 1 takes one unit, -1 gives one back)
    // through their own taker (user 0 a sale into 01030020, user 1 `second`, else a sale into
    // 01030021); with posting, a third posts the receipts 01030001... in a loop meanwhile. The
    // quantity each user was left without, by user.
    std::vector<int> TakeInTwoUsers(int steps, const double quantity[2], bool posting, bool secondWithoutContext);
    void Run(bool posting);
};

std::vector<int> TakerProcessesTest::TakeInTwoUsers(int steps, const double quantity[2], bool posting,
                                                    bool secondWithoutContext)
{
    m_use.reset();
    int results[2];
    EXPECT_EQ(::pipe(results), 0);
    std::vector<pid_t> users;
    if (posting) {
        users.push_back(ForkUser());
        if (users.back() == 0) {
            Open();
            for (int round = 0; round < 25; ++round)
                for (int i = 0; i < kLots; ++i) {
                    const std::string number = "0103000" + std::to_string(i + 1);
                    Sink().PostLines(&number, false, -1, false);
                }
            ::_exit(0);
        }
    }
    for (int i = 0; i < 2; ++i) {
        users.push_back(ForkUser());
        if (users.back() == 0) {
            Open();
            CItemTaker taker =
                i == 1 && secondWithoutContext ? CItemTaker() : SaleTaker(i == 0 ? "01030020" : "01030021");
            int left = 0;
            for (int n = 0; n < steps; ++n)
                left += int(Take(taker, quantity[i]));
            const char result = char(i * 64 + std::min(left, 63));
            (void)!::write(results[1], &result, 1);
            ::_exit(0);
        }
    }
    std::vector<int> left(2, -1);
    for (char c : ReadUserResults(results, 2))
        left[size_t(c / 64)] = c % 64;
    for (pid_t user : users)
        EXPECT_TRUE(UserFinished(user));
    Open();
    return left;
}

TEST_F(TakerProcessesTest, TwoTakersNeverTakeOneUnitTwice) { Run(false); }
TEST_F(TakerProcessesTest, NorWhileAThirdPostsTheReceipts) { Run(true); }

void TakerProcessesTest::Run(bool posting)
{
    constexpr int kPerLot = 5, kAsks = 14;
    for (int i = 0; i < kLots; ++i)
        AddLot("0103000" + std::to_string(i + 1), "01", "000123", kPerLot);
    const double quantity[2] = {1, 1};
    const std::vector<int> left = TakeInTwoUsers(kAsks, quantity, posting, false);
    ASSERT_FALSE(HasFailure());
    const int shortfalls = left[0] + left[1];
    double taken = 0, rests = 0, moved = 0;
    CDbTable& t = Lines();
    for (t.GoTop(false); !t.IsEof(); t.Skip(1, false)) {
        if (t.IsDeleted())
            continue;
        const std::string vol = t.GetTrimmedTextByName("T_VOL");
        if (vol == "01030020" || vol == "01030021") {
            taken += t.GetNumberByName("T_QUANT");
        } else {
            EXPECT_GE(t.GetNumberByName("T_REST"), 0) << vol;
            rests += t.GetNumberByName("T_REST");
            moved += t.GetNumberByName("T_MOVE");
        }
    }
    EXPECT_DOUBLE_EQ(taken, kLots * kPerLot);
    EXPECT_DOUBLE_EQ(moved, kLots * kPerLot);
    EXPECT_DOUBLE_EQ(rests, 0);
    EXPECT_EQ(shortfalls, 2 * kAsks - kLots * kPerLot);
    // A posting of the receipts changes nothing.
    for (int i = 0; i < kLots; ++i) {
        const std::string number = "0103000" + std::to_string(i + 1);
        Sink().PostLines(&number, false, -1, false);
        EXPECT_DOUBLE_EQ(LotField(number, "T_MOVE"), kPerLot);
        EXPECT_DOUBLE_EQ(LotField(number, "T_REST"), 0);
    }
}

// A taker writing its lines and a user giving back what was taken without lines, one unit at a time
// on the same lots: every lot keeps 0 <= rest and nothing sold below 0, and the totals add up.
TEST_F(TakerProcessesTest, TakeAgainstGiveBack)
{
    constexpr int kPerLot = 10, kSoldWithoutLines = 5, kSteps = 14;
    for (int i = 0; i < kLots; ++i) {
        const std::string vol = "0103000" + std::to_string(i + 1);
        AddLot(vol, "01", "000123", kPerLot);
        ASSERT_TRUE(GoToLine(vol, "01", "000123"));
        Lines().PutValueByName("T_REST", CValue::FromDouble(kPerLot - kSoldWithoutLines));
        ASSERT_TRUE(Lines().Flush());
    }
    const double quantity[2] = {1, -1};
    EXPECT_EQ(TakeInTwoUsers(kSteps, quantity, false, true), std::vector<int>({0, 0})); // both did all they asked
    ASSERT_FALSE(HasFailure());
    double taken = 0, rests = 0, moved = 0, sold = 0;
    CDbTable& t = Lines();
    for (t.GoTop(false); !t.IsEof(); t.Skip(1, false)) {
        if (t.IsDeleted())
            continue;
        if (t.GetTrimmedTextByName("T_VOL") == "01030020") {
            taken += t.GetNumberByName("T_QUANT");
            continue;
        }
        EXPECT_GE(Field("T_REST"), 0);
        EXPECT_GE(Sink().SoldQuantity(), 0);
        rests += Field("T_REST");
        moved += Field("T_MOVE");
        sold += Sink().SoldQuantity();
    }
    EXPECT_DOUBLE_EQ(taken, kSteps);
    EXPECT_DOUBLE_EQ(moved, kSteps);
    EXPECT_DOUBLE_EQ(rests, kLots * (kPerLot - kSoldWithoutLines));
    EXPECT_DOUBLE_EQ(sold, kLots * kSoldWithoutLines - kSteps);
}

} // namespace
