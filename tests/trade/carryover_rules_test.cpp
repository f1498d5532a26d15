// The item carry-over's rules one by one, each on a small period: a store pseudo document's sales
// still to come, the next period's store pseudo lines let go, the unlinked receipts' takers moved
// onto the carried lots (by date or not), their source fields passed on, a month into the next
// month, a "15" dated later moving with its lines, every store's own documents, and a second run
// updating an opening line or moving it, with its takers, onto the unlinked receipts.
#include <tuple>

#include "core/dbuse.h"
#include "tests/trade/lines_fixture.h"
#include "trade/carryover.h"
#include "trade/tradevars.h"

namespace {

constexpr int kStoresWindow = 27;

class CarryRulesTest : public CLinesFixture {
protected:
    bool Carry()
    {
        m_desktop.ui.AnswerYes();
        return RunCarryOverCommand(kStoresWindow);
    }
    // The tables of the period of a day (the first sub-period of March is the working one).
    void InPeriodOf(int month, int day)
    {
        SetDate(2026, month, day);
        ASSERT_TRUE(m_use->Open(false, true, true));
    }
    // The source period's lot line `vol` 01 of item 000123, left with `rest` after `moved` went.
    void SetSourceLot(const std::string& vol, double rest, double moved)
    {
        InPeriodOf(3, 14);
        ASSERT_TRUE(GoToLine(vol, "01", "000123"));
        Lines().PutValueByName("T_REST", CValue::FromDouble(rest));
        Lines().PutValueByName("T_MOVE", CValue::FromDouble(moved));
        ASSERT_TRUE(Lines().Flush());
    }
    // One line by its lot key: "quantity moved rest from type ctrl", or "none".
    std::string Line(const std::string& vol, const std::string& npp, const std::string& code)
    {
        if (!GoToLine(vol, npp, code))
            return "none";
        return Num(Field("T_QUANT")) + " " + Num(Field("T_MOVE")) + " " + Num(Field("T_REST")) + " "
               + TextField("T_FROM") + " " + TextField("D_TYPE") + " " + Num(Field("T_CTRL"));
    }
    // A date field of the current line as YYYYMMDD, empty when blank.
    std::string Date(const char* field)
    {
        const CValue date = Lines().GetFieldValue(Lines().GetFieldIndex(field));
        return date.IsEmpty() ? std::string() : date.ToDateKey();
    }
    // A line taking `quantity` from the lot `from` in the document `vol` of `type` on a day of March.
    void AddTaker(const std::string& vol, const std::string& npp, const std::string& code, double quantity,
                  const std::string& from, const char* type, int day)
    {
        AddLine({{"T_VOL", vol},
                 {"D_TYPE", type},
                 {"N_PP", npp},
                 {"T_CODE", code},
                 {"T_QUANT", quantity},
                 {"T_FROM", from},
                 {"T_PRICE", 25.0},
                 {"D_DATE", CTradeFixture::Date(2026, 3, day)},
                 {"F_DATE", CTradeFixture::Date(2026, 3, day)}});
    }
    // A line of the next sub-period's unlinked receipts of store 01 holding what its takers took.
    void AddUnlinked(const std::string& npp, const std::string& code, double taken,
                     std::initializer_list<CField> more = {})
    {
        AddLine({{"T_VOL", "0103..02"},
                 {"D_TYPE", "10"},
                 {"N_PP", npp},
                 {"T_CODE", code},
                 {"T_QUANT", taken},
                 {"T_MOVE", taken},
                 {"D_DATE", CTradeFixture::Date(2026, 3, 16)}},
                more);
    }
    bool DocChanged(const std::string& number)
    {
        CDbTable& d = Table(33);
        for (d.GoTop(false); !d.IsEof(); d.Skip(1, false))
            if (d.GetTrimmedTextByName("D_NUM") == number)
                return d.GetLogical(d.GetFieldIndex("D_NEW"));
        return false;
    }
};

// A store pseudo document's sale still to come goes on with what is left to hand over, the other
// store's and those handed over stay behind; the next period's store pseudo lines of the store are
// let go and their takers unlinked, another store's are kept and pass their source fields on.
TEST_F(CarryRulesTest, StorePseudoLinesCarryTheirSalesStillToComeAndTheNextPeriodsAreLetGo)
{
    AddLot("01030001", "01", "000123", 10);
    AddLine({{"T_VOL", "##030101"}, {"D_TYPE", "22"}, {"N_PP", "01"}, {"T_CODE", "000777"}},
            {{"T_QUANT", 5.0}, {"T_RMOVE", 2.0}, {"T_PRICE", 30.0}, {"D_CTRL", true}});
    AddLine({{"T_VOL", "##030101"}, {"D_TYPE", "22"}, {"N_PP", "02"}, {"T_CODE", "000778"}},
            {{"T_QUANT", 4.0}, {"T_PRICE", 30.0}});
    AddLine({{"T_VOL", "##030102"}, {"D_TYPE", "22"}, {"N_PP", "01"}, {"T_CODE", "000779"}},
            {{"T_QUANT", 4.0}, {"T_PRICE", 30.0}, {"D_CTRL", true}});
    // The next sub-period already has store lines: one taking from store 01's lot, with a return
    // taking from it, and one of store 02's.
    InPeriodOf(3, 20);
    AddLine({{"T_VOL", "##030201"}, {"D_TYPE", "22"}, {"N_PP", "01"}, {"T_CODE", "000123"}},
            {{"T_QUANT", 3.0}, {"T_MOVE", 1.0}, {"T_FROM", "0103000101"}});
    AddTaker("01030201", "01", "000123", 1, "##03020101", "12", 18);
    AddLine({{"T_VOL", "##030201"}, {"D_TYPE", "22"}, {"N_PP", "02"}, {"T_CODE", "000124"}}, {{"T_QUANT", 2.0},
                                                                                              {"T_MOVE", 1.0},
                                                                                              {"T_FROM", "0203000101"},
                                                                                              {"T_CTRL", 4},
                                                                                              {"D_FROM", "10007"},
                                                                                              {"IN_PRICE", 5.0}});
    AddTaker("01030202", "01", "000124", 1, "##03020102", "12", 19);
    InPeriodOf(3, 14);
    ASSERT_TRUE(Carry());
    // 5 sold, 2 handed over in a later period already: 3 to come, of the sale's own type and price.
    EXPECT_EQ(Line("0103.002", "01", "000777"), "3 0 0 ##03010101 22 0");
    EXPECT_DOUBLE_EQ(Field("T_PRICE"), 30);
    EXPECT_EQ(DocLines("0103.002"), "01 000123 10 0103000101; 01 000777 3 ##03010101");
    EXPECT_EQ(Line("##030201", "01", "000123"), "none");
    EXPECT_EQ(Line("01030201", "01", "000123"), "1 0 0  12 0");
    // The other store's line marked to pass its source fields on has passed them to its taker.
    EXPECT_EQ(Line("##030201", "02", "000124"), "2 1 0 0203000101 22 0");
    EXPECT_EQ(Line("01030202", "01", "000124"), "1 0 0 ##03020102 12 0");
    EXPECT_EQ(TextField("D_FROM"), "10007");
    EXPECT_DOUBLE_EQ(Field("IN_PRICE"), 5);
    // The source keeps what it had: a sale's quantity to come is not a rest carried.
    InPeriodOf(3, 14);
    EXPECT_EQ(Line("##030101", "01", "000777"), "5 0 0  22 0");
    EXPECT_DOUBLE_EQ(Field("T_RMOVE"), 2);
}

// Sales of the next sub-period made before the carry-over took from the unlinked receipts; the
// carried lot takes them over. By the document date a lot received after a sale is not given to
// it; without that rule it is.
TEST_F(CarryRulesTest, TheUnlinkedReceiptsTakersMoveOntoTheCarriedLotsNotOntoLaterOnesByDate)
{
    struct CCase {
        bool byDate;
        const char *unlinked, *remainder, *receipt;
    };
    for (const CCase& c : {CCase{true, "2 2 0  10 0", "2 0 0 0103..0201 22 0", "10 0 10  11 0"},
                           CCase{false, "none", "2 0 0 0103020201 22 0", "10 2 8  11 4"}}) {
        SCOPED_TRACE(c.byDate);
        m_use.reset();
        Reset();
        Open();
        CTradeVars::SetIs_Dat(c.byDate);
        AddLot("01030001", "01", "000123", 2);
        InPeriodOf(3, 20);
        AddUnlinked("01", "000123", 4);
        AddDoc(
            {{"D_NUM", "01030201"}, {"S_CODE", "01"}, {"D_TYPE", "22"}, {"D_DATE", CTradeFixture::Date(2026, 3, 17)}});
        AddTaker("01030201", "01", "000123", 4, "0103..0201", "22", 17);
        AddLine({{"T_VOL", "01030202"}, {"D_TYPE", "11"}, {"N_PP", "01"}, {"T_CODE", "000123"}},
                {{"T_QUANT", 10.0}, {"T_REST", 10.0}, {"D_DATE", CTradeFixture::Date(2026, 3, 20)}});
        InPeriodOf(3, 14);
        ASSERT_TRUE(Carry());
        // The opening lot of 2 (dated the 16th) takes 2 of the sale of the 17th; the sale is split,
        // the rest of it taking from the unlinked receipts or, not by date, from the receipt of the
        // 20th.
        EXPECT_EQ(Line("0103.002", "01", "000123"), "2 2 0 0103000101 00 4");
        EXPECT_EQ(Line("01030201", "01", "000123"), "2 0 0 0103.00201 22 0");
        EXPECT_EQ(Date("F_DATE"), "20260316");
        EXPECT_EQ(Line("01030201", "02", "000123"), c.remainder);
        EXPECT_EQ(Line("0103..02", "01", "000123"), c.unlinked);
        EXPECT_EQ(Line("01030202", "01", "000123"), c.receipt);
        EXPECT_TRUE(DocChanged("01030201"));
    }
}

// An unlinked receipt whose source fields were set after its takers took from it (its line marked
// to pass them on): the carry-over's walk gives them to every taker and clears the mark.
TEST_F(CarryRulesTest, TheWalkPassesAnUnlinkedReceiptsSourceFieldsToItsTakers)
{
    AddLot("01030001", "01", "000123", 2);
    InPeriodOf(3, 20);
    AddUnlinked(
        "01", "000555", 3,
        {{"T_CTRL", 4}, {"D_FROM", "10005"}, {"T_KEY", "0103..0216.03.26"}, {"IN_PRICE", 9.0}, {"IN_NDS", 20.0}});
    AddDoc({{"D_NUM", "01030201"}, {"S_CODE", "01"}, {"D_TYPE", "22"}, {"D_DATE", CTradeFixture::Date(2026, 3, 17)}});
    AddTaker("01030201", "01", "000555", 3, "0103..0201", "22", 17);
    InPeriodOf(3, 14);
    ASSERT_TRUE(Carry());
    EXPECT_EQ(Line("0103..02", "01", "000555"), "3 3 0  10 0");
    EXPECT_EQ(Line("01030201", "01", "000555"), "3 0 0 0103..0201 22 0");
    EXPECT_EQ(TextField("D_FROM"), "10005");
    EXPECT_EQ(TextField("T_KEY"), "0103..0216.03.26");
    EXPECT_DOUBLE_EQ(Field("IN_PRICE"), 9);
    EXPECT_DOUBLE_EQ(Field("IN_NDS"), 20);
    EXPECT_TRUE(DocChanged("01030201"));
}

// The second half of March into April, a month of one period: the opening documents are April's,
// the lot's carried rest is dated April's first day, and March's second sub-period is marked.
TEST_F(CarryRulesTest, TheLastSubPeriodOfAMonthCarriesIntoTheNextMonth)
{
    InPeriodOf(3, 20);
    AddLot("01030201", "01", "000123", 7);
    ASSERT_TRUE(Carry());
    EXPECT_EQ(m_period.m_numberPrefix, "0401");
    EXPECT_EQ(m_period.m_start.ToDateKey(), "20260401");
    EXPECT_EQ(Line("0104.001", "01", "000123"), "7 0 7 0103020101 00 0");
    EXPECT_EQ(Date("D_DATE"), "20260401");
    EXPECT_TRUE(StoreCarried("01", "202603", 2));
    EXPECT_FALSE(StoreCarried("01", "202603", 1));
    EXPECT_FALSE(StoreCarried("01", "202604", 1));
    InPeriodOf(3, 20);
    ASSERT_TRUE(GoToLine("01030201", "01", "000123"));
    EXPECT_DOUBLE_EQ(Field("T_RMOVE"), 7);
    EXPECT_EQ(Date("R_DATE"), "20260401");
}

// A "15" dated in the next period moves with its lines; one dated in this period and a sale dated
// later stay.
TEST_F(CarryRulesTest, AFifteenDatedInTheNextPeriodMovesWithItsLines)
{
    for (const auto& [number, type, day] :
         {std::tuple{"01030007", "15", 18}, std::tuple{"01030008", "15", 12}, std::tuple{"01030009", "22", 18}}) {
        AddDoc({{"D_NUM", number}, {"S_CODE", "01"}, {"D_TYPE", type}, {"D_DATE", CTradeFixture::Date(2026, 3, day)}});
        AddLine({{"T_VOL", number}, {"D_TYPE", type}, {"N_PP", "01"}, {"T_CODE", "000321"}},
                {{"T_QUANT", 2.0}, {"D_DATE", CTradeFixture::Date(2026, 3, day)}});
        AddLine({{"T_VOL", number}, {"D_TYPE", type}, {"N_PP", "02"}, {"T_CODE", "000322"}},
                {{"T_QUANT", 3.0}, {"D_DATE", CTradeFixture::Date(2026, 3, day)}});
    }
    ASSERT_TRUE(Carry());
    EXPECT_EQ(DocLines("01030007"), "01 000321 2 ; 02 000322 3 ");
    EXPECT_EQ(DocLines("01030008"), "");
    EXPECT_EQ(DocLines("01030009"), "");
    InPeriodOf(3, 14);
    EXPECT_EQ(DocLines("01030007"), "");
    EXPECT_EQ(DocLines("01030008"), "01 000321 2 ; 02 000322 3 ");
    EXPECT_EQ(DocLines("01030009"), "01 000321 2 ; 02 000322 3 ");
}

// After the first carry-over a sale of the next period took 4 of the opening line; then the lot's
// whole rest is sold in this period. The second run writes no opening line for it, and the old one
// goes to the unlinked receipts with the sale taking from it there; the lot's carried rest is 0.
TEST_F(CarryRulesTest, ASecondRunMovesAnOpeningLineNoLongerCarriedWithItsTakersToTheUnlinkedReceipts)
{
    AddLot("01030001", "01", "000123", 6);
    ASSERT_TRUE(Carry());
    ASSERT_EQ(Line("0103.002", "01", "000123"), "6 0 6 0103000101 00 0");
    Lines().PutValueByName("T_MOVE", CValue::FromDouble(4));
    Lines().PutValueByName("T_REST", CValue::FromDouble(2));
    ASSERT_TRUE(Lines().Flush());
    AddTaker("01030201", "01", "000123", 4, "0103.00201", "22", 17);
    SetSourceLot("01030001", 0, 6);
    ASSERT_TRUE(Carry());
    EXPECT_EQ(DocLines("0103.002"), "");
    EXPECT_EQ(Line("0103..02", "01", "000123"), "4 4 0  10 0");
    EXPECT_EQ(Line("01030201", "01", "000123"), "4 0 0 0103..0201 22 0");
    InPeriodOf(3, 14);
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    EXPECT_DOUBLE_EQ(Field("T_RMOVE"), 0);
    EXPECT_EQ(Date("R_DATE"), "");
}

// The first of an item's opening lines asks for its packages to be computed (T_MST -1) for the
// whole item; when a second run no longer carries that line, the item's next line asks instead.
TEST_F(CarryRulesTest, ASecondRunDroppingAnItemsFirstOpeningLinePassesItsPackagesMarkOn)
{
    AddLot("01030001", "01", "000123", 6);
    AddLot("01030002", "01", "000123", 5);
    ASSERT_TRUE(Carry());
    ASSERT_EQ(DocLines("0103.002"), "01 000123 6 0103000101; 02 000123 5 0103000201");
    ASSERT_TRUE(GoToLine("0103.002", "01", "000123"));
    ASSERT_DOUBLE_EQ(Field("T_MST"), -1);
    ASSERT_TRUE(GoToLine("0103.002", "02", "000123"));
    ASSERT_DOUBLE_EQ(Field("T_MST"), 0);
    SetSourceLot("01030001", 0, 6);
    ASSERT_TRUE(Carry());
    EXPECT_EQ(DocLines("0103.002"), "02 000123 5 0103000201");
    ASSERT_TRUE(GoToLine("0103.002", "02", "000123"));
    EXPECT_DOUBLE_EQ(Field("T_MST"), -1);
}

// After the first carry-over a sale of the next period took 4 of the opening line of 10; then 3
// or 8 more of the lot are sold in this period. The second run updates the opening line (never a
// second one): with 7 carried the sale stays on it; with 2 the sale no longer fits, goes to the
// unlinked receipts, and their redistribution gives it the 2 back, the rest staying unlinked.
TEST_F(CarryRulesTest, ASecondRunAfterAFurtherSaleUpdatesTheOpeningLineAndMovesWhatNoLongerFits)
{
    struct CCase {
        double sold;
        const char *opening, *taker, *split, *unlinked;
    };
    for (const CCase& c :
         {CCase{3, "7 4 3 0103000101 00 0", "4 0 0 0103.00201 22 0", "none", "none"},
          CCase{8, "2 2 0 0103000101 00 4", "2 0 0 0103.00201 22 0", "2 0 0 0103..0201 22 0", "2 2 0  10 0"}}) {
        SCOPED_TRACE(c.sold);
        m_use.reset();
        Reset();
        Open();
        AddLot("01030001", "01", "000123", 10);
        ASSERT_TRUE(Carry());
        ASSERT_TRUE(GoToLine("0103.002", "01", "000123"));
        Lines().PutValueByName("T_MOVE", CValue::FromDouble(4));
        Lines().PutValueByName("T_REST", CValue::FromDouble(6));
        ASSERT_TRUE(Lines().Flush());
        AddDoc(
            {{"D_NUM", "01030201"}, {"S_CODE", "01"}, {"D_TYPE", "22"}, {"D_DATE", CTradeFixture::Date(2026, 3, 17)}});
        AddTaker("01030201", "01", "000123", 4, "0103.00201", "22", 17);
        SetSourceLot("01030001", 10 - c.sold, c.sold);
        ASSERT_TRUE(Carry());
        EXPECT_EQ(Line("0103.002", "01", "000123"), c.opening);
        EXPECT_EQ(Line("0103.002", "02", "000123"), "none");
        EXPECT_EQ(Line("01030201", "01", "000123"), c.taker);
        EXPECT_EQ(Line("01030201", "02", "000123"), c.split);
        EXPECT_EQ(Line("0103..02", "01", "000123"), c.unlinked);
        InPeriodOf(3, 14);
        ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
        EXPECT_DOUBLE_EQ(Field("T_RMOVE"), 10 - c.sold);
    }
}

// From the stores window every store gets its own opening-rest and unlinked-receipts documents
// and its own lots.
TEST_F(CarryRulesTest, EveryStoreGetsItsOwnPseudoDocumentsAndLots)
{
    ASSERT_TRUE(Table(27).Append(false, false, nullptr, nullptr));
    Table(27).PutTextByName("S_CODE", "02");
    ASSERT_TRUE(Table(27).Flush());
    AddLot("01030001", "01", "000123", 3);
    AddLot("02030001", "01", "000123", 5);
    ASSERT_TRUE(Carry());
    std::string headers;
    CDbTable& d = Table(33);
    d.SetOrder(1);
    for (d.GoTop(false); !d.IsEof(); d.Skip(1, false))
        headers += d.GetTrimmedTextByName("D_NUM") + " " + d.GetTrimmedTextByName("D_TYPE") + "; ";
    EXPECT_EQ(headers, "0103..02 10; 0103.002 00; 0203..02 10; 0203.002 00; ");
    EXPECT_EQ(DocLines("0103.002"), "01 000123 3 0103000101");
    EXPECT_EQ(DocLines("0203.002"), "01 000123 5 0203000101");
    for (const char* number : {"0103.002", "0103..02", "0203.002", "0203..02"}) {
        ASSERT_TRUE(d.Seek(number, false)) << number;
        EXPECT_TRUE(d.GetLogical(d.GetFieldIndex("D_NEW"))) << number;
    }
    EXPECT_TRUE(StoreCarried("01", "202603", 1));
    EXPECT_TRUE(StoreCarried("02", "202603", 1));
}

} // namespace
