// The 44 rest sums of an item's lines, the carried quantity of a sale and the item stock rows.
#include "tests/trade/lines_fixture.h"

#include "trade/itemstock.h"
#include "trade/tradevars.h"

namespace {

// Checks the sums that the document line table yields for one item, against ten lines of item
// 000123 that the constructor adds for each test. The summing tests select order 3, seek the item
// and then let the sink walk on from that record, so order and position must be set before the
// call. The period tests also switch a setting through static calls and switch it back once the
// sum is taken. The tests of the carried quantity and of the stopped sum add lines of their own.
class RestsTest : public CLinesFixture {
protected:
    RestsTest()
    {
        // The last two rows are decoys: their 7 and 9 units must stay out of the sums. The 9 is on
        // a receipt, so counting it would turn the 10 received into 19.
        struct {
            const char *vol, *type;
            double quant, move, pmove, rest, cprice, cinprice;
        } const lines[] = {
            {"01030000", "00", 5, 0, 0, 2, 0, 0}, {"01030001", "11", 10, 4, 2, 3, 0, 0},
            {"01030002", "12", 1, 0, 0, 1, 0, 0}, {"01030003", "13", 2, 0, 0, 2, 0, 0},
            {"01030004", "22", 4, 0, 0, 0, 2, 0}, {"01030005", "20", 1, 0, 0, 0, 0, 0},
            {"01030006", "21", 1, 0, 0, 0, 0, 0}, {"01030007", "31", 1, 0, 0, 1, 0, 0.5},
            {"01030008", "23", 7, 0, 0, 7, 0, 0}, {"##030001", "11", 9, 0, 0, 9, 0, 0},
        };
        // One pair of prices serves every line, so a money place is simply 10 or 8 times its
        // quantity.
        for (const auto& l : lines)
            AddLine({{"T_VOL", l.vol},
                     {"D_TYPE", l.type},
                     {"N_PP", "01"},
                     {"T_CODE", "000123"},
                     {"T_QUANT", l.quant},
                     {"T_MOVE", l.move},
                     {"T_PMOVE", l.pmove},
                     {"T_REST", l.rest},
                     {"T_PRICE", 10.0},
                     {"IN_PRICE", 8.0},
                     {"IN_NDS", 20.0},
                     {"T_NDS", 20.0},
                     {"C_PRICE", l.cprice},
                     {"C_INPRICE", l.cinprice},
                     {"D_DATE", Date(2026, 3, 2)}});
    }
    // The seek follows SetOrder because it searches in the active order.
    std::vector<double> Sum(bool opening, bool rest)
    {
        std::vector<double> sums;
        Lines().SetOrder(3);
        EXPECT_TRUE(Lines().Seek("000123", false));
        CValue code = CValue::FromString("000123");
        Sink().SumRestColumns(sums, &CLineEvents::MatchItem, opening, rest, false, nullptr, &code, nullptr, nullptr);
        return sums;
    }
};

TEST_F(RestsTest, EachMovementInItsPlaceOfEveryBlock)
{
    const std::vector<double> s = Sum(true, true);
    ASSERT_EQ(s.size(), 44u);
    // Quantities: opening, receipts, returns, transfers in, sold, written off, returned, moved on, rest.
    const double quantities[] = {5, 10, 1, 2, 8, 1, 1, 2, 9};
    // The three blocks lie nine places apart: for i = 4 the 8 sold stand in place 7, their 80 in
    // place 16 and their 64 in place 25.
    for (int i = 0; i < 9; ++i) {
        EXPECT_DOUBLE_EQ(s[size_t(3 + i)], quantities[i]) << 3 + i;
        EXPECT_DOUBLE_EQ(s[size_t(12 + i)], 10 * quantities[i]) << 12 + i; // sale prices
        EXPECT_DOUBLE_EQ(s[size_t(21 + i)], 8 * quantities[i]) << 21 + i;  // purchase prices
    }
    // The opening 5 units at 8 make 40, and 40 * 20 / 120 rounds to 6.67.
    EXPECT_DOUBLE_EQ(s[30], 6.67); // the VAT in 40 at 20 per cent
    // 4 units sold with a C_PRICE of 2 each.
    EXPECT_DOUBLE_EQ(s[41], 8);    // the sale's price difference
    EXPECT_DOUBLE_EQ(s[42], 0.5);
    // 40 * 20 / 120 less 10 * 20 / 120.
    EXPECT_DOUBLE_EQ(s[39], 5); // the sale's VAT (40 at 20 per cent) less the return's (10)
    for (int i : {0, 1, 2})
        EXPECT_EQ(s[size_t(i)], 0);
    // Without the opening category the opening lot still counts what it sold.
    const std::vector<double> w = Sum(false, false);
    EXPECT_EQ(w[3], 0);
    EXPECT_EQ(w[11], 0);
    EXPECT_DOUBLE_EQ(w[7], 8);
}

TEST_F(RestsTest, UnderACalculationPeriodEveryClosingPlaceIsComputed)
{
    CTradeVars::SetIsTime(true);
    CTradeVars::SetFTime(CDate::Make(2026, 3, 1));
    CTradeVars::SetLTime(CDate::Make(2026, 3, 31));
    const std::vector<double> s = Sum(true, true);
    CTradeVars::SetIsTime(false);
    // The closing quantity is now 6, worked out from the movements, where the sum without a period
    // gives the 9 found in T_REST.
    EXPECT_DOUBLE_EQ(s[11], 5 + 10 + 1 + 2 - 8 - 1 - 1 - 2);
    EXPECT_DOUBLE_EQ(s[20], s[12] + s[13] + s[14] + s[15] - s[16] - s[17] - s[18] - s[19] + s[41]);
    EXPECT_DOUBLE_EQ(s[29], s[21] + s[22] + s[23] + s[24] - s[25] - s[26] - s[27] - s[28] + s[42]);
    // Without this check the next one would also pass if the whole VAT block were zero.
    EXPECT_NE(s[38], 0);
    EXPECT_DOUBLE_EQ(s[38], s[30] + s[31] + s[32] + s[33] - s[34] - s[35] - s[36] - s[37]);
}

// The table stands on a line of 000123 while the match asks for 000999, so the first line already
// ends the range. The vector goes in empty and must still come back with 44 places.
TEST_F(RestsTest, ARangeWithoutLinesLeavesEverySumZero)
{
    CTradeVars::SetIsTime(true);
    std::vector<double> sums;
    Lines().SetOrder(3);
    Lines().Seek("000123", false);
    CValue code = CValue::FromString("000999");
    EXPECT_FALSE(
        Sink().SumRestColumns(sums, &CLineEvents::MatchItem, true, true, false, nullptr, &code, nullptr, nullptr));
    CTradeVars::SetIsTime(false);
    EXPECT_EQ(sums, std::vector<double>(44, 0.0));
}

// The carried quantity is T_QUANT less T_RMOVE, but not below zero: 5 - 2 gives 3, while 2 - 4
// gives 0.
TEST_F(RestsTest, TheCarriedQuantityOfASale)
{
    struct {
        const char* type;
        bool ctrl;
        double quant, rmove;
        bool carried;
        double quantity;
    } const cases[] = {
        {"22", true, 5, 2, true, 3},
        {"25", true, 2, 4, true, 0},
        {"22", false, 5, 0, false, 0},
        {"11", true, 5, 0, false, 0},
    };
    for (const auto& c : cases) {
        AddLine({{"T_VOL", "01030010"},
                 {"D_TYPE", c.type},
                 {"T_CODE", "000124"},
                 {"T_QUANT", c.quant},
                 {"T_RMOVE", c.rmove},
                 {"D_CTRL", c.ctrl}});
        // Starting from -1 shows that the call writes a zero even when it returns false.
        double q = -1;
        EXPECT_EQ(Sink().CarryQuantity(q), c.carried) << c.type;
        EXPECT_DOUBLE_EQ(q, c.quantity) << c.type;
    }
}

TEST_F(RestsTest, ItemStockRowsFromTheLines)
{
    const std::string code = "000123";
    Lines().SetOrder(3);
    Sink().BuildItemStock(&code);
    CDbTable& s = Table(35);
    s.SetOrder(1);
    ASSERT_TRUE(s.Seek("000123", false));
    EXPECT_DOUBLE_EQ(s.GetNumberByName("T_QUANT"), 2 + 3 + 1 + 2 + 1); // rests, the "23" and "##" lines left out
    EXPECT_DOUBLE_EQ(s.GetNumberByName("IN_PRICE"), 8);
    // The terms match what the lines' own fields leave over: 5 - 2 = 3 for the opening lot, 10 - 4
    // - 2 - 3 = 1 for the receipt, and the sale's 4.
    EXPECT_DOUBLE_EQ(s.GetNumberByName("T_ZQUANT"), 3 + 1 + 4);
}

TEST_F(RestsTest, EscEndsALongSum)
{
    for (int i = 0; i < 120; ++i)
        AddLot("0203" + std::to_string(1000 + i), "01", "000123", 1);
    m_desktop.ui.PressEsc();
    std::vector<double> sums;
    bool cancelled = false;
    Lines().SetOrder(3);
    ASSERT_TRUE(Lines().Seek("000123", false));
    CValue code = CValue::FromString("000123");
    EXPECT_FALSE(
        Sink().SumRestColumns(sums, &CLineEvents::MatchItem, true, true, false, &cancelled, &code, nullptr, nullptr));
    // An empty range returns false as well, so this flag is what tells a stopped sum apart.
    EXPECT_TRUE(cancelled);
    EXPECT_DOUBLE_EQ(sums[4], 10 + 90); // stopped after 100 lines: the fixture's ten, then 90 new receipts
}

} // namespace
