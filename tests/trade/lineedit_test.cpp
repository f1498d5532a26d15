// Edits of lines through the lines sink: the distributed quantity with its question, group sums,
// prices and taxes, dates and sources passed to the takers, and the return from circulation.
#include "tests/trade/lines_fixture.h"

#include "trade/linetree.h"
#include "trade/tradevars.h"

namespace {

// Records that the sink asked for a posting when the window closes. Nothing sets the flag back, so
// it tells that a request came at some point in the test, not which edit made it.
class FakeLinesWindow : public CLinesWindowLink {
public:
    void SetPostOnClose() override { postOnClose = true; }
    bool postOnClose = false;
};

// The edits work on the current line of the lines table, so a test first goes to the line it
// means, then calls the sink, then goes to the line it wants to read. All tests start from one
// posted lot of 10 with 6 moved and a rest of 4.
class LineEditTest : public CLinesFixture {
protected:
    LineEditTest()
    {
        // A lot of 10 in a receipt, 6 of it in two sales.
        AddLot("01030001", "01", "000123", 10);
        // T_FROM is the lot's document number followed by its line number: 01030001 and 01 give
        // 0103000101. This is the link by which the lot finds its takers.
        for (const auto& [sale, quantity] : {std::pair{"01030002", 4.0}, std::pair{"01030003", 2.0}})
            AddItemLine(sale, "22", {{"T_FROM", "0103000101"}, {"T_QUANT", quantity}, {"T_PRICE", 12.0}});
        const std::string lot = "01030001";
        // The posting counts the takers into the lot, 4 + 2 = 6 moved and 10 - 6 = 4 left, the
        // numbers the tests calculate from.
        Sink().PostLines(&lot, false, -1, false);
        Sink().m_window = &m_window;
    }
    // The window is a member of this class and is destroyed before the fixture beneath it, so the
    // sink must drop its pointer while the window still exists.
    ~LineEditTest() override { Sink().m_window = nullptr; }
    // A failed ASSERT here leaves only this helper; the test that called it goes on.
    void OnLot() { ASSERT_TRUE(GoToLine("01030001", "01", "000123")); }
    // The lot's quantity edited (after the answer to its question, when one is given), the lot
    // current again afterwards.
    void EditLot(double quantity, int answer = 0)
    {
        OnLot();
        // The answer has to be queued before the edit, which asks its question inside the call.
        // Buttons count from 1: 1 cancels, 2 returns the goods from circulation, 3 agrees the
        // quantities. 0 queues nothing.
        if (answer != 0)
            m_desktop.ui.AnswerButton(answer);
        Sink().EditDistributedQuantity(CValue::FromDouble(quantity), false);
        // The fields read by the tests are those of the current line, and the edit may have gone
        // to the takers, so the lot is found again.
        OnLot();
    }

    FakeLinesWindow m_window;
};

TEST_F(LineEditTest, RaisingADistributedQuantityAsksNothingAndAddsToTheRest)
{
    OnLot();
    ASSERT_DOUBLE_EQ(Field("T_MOVE"), 6);
    ASSERT_DOUBLE_EQ(Field("T_REST"), 4);
    // The 2 units added go wholly to the rest, 4 + 2 = 6, while the 6 moved stay as they are.
    EditLot(12);
    EXPECT_TRUE(m_desktop.ui.Questions().empty());
    EXPECT_DOUBLE_EQ(Field("T_QUANT"), 12);
    EXPECT_DOUBLE_EQ(Field("T_REST"), 6);
    // The edit leaves T_MST at -1, the value from which GroupSumsAndPackages sees it replaced by a
    // new count of packages.
    EXPECT_DOUBLE_EQ(Field("T_MST"), -1);
}

TEST_F(LineEditTest, LoweringItAsksAndCancelChangesNothing)
{
    // 4 is less than the 6 already moved, which is what brings up the question; button 1 leaves
    // the 10 in place.
    EditLot(4, 1);
    ASSERT_EQ(m_desktop.ui.Questions().size(), 1u);
    EXPECT_EQ(Cp1251ToUtf8(m_desktop.ui.Questions()[0].text),
              "Товар распределялся в накладные!\nВернуть товар из оборота?");
    // An ASSERT, because the next line reads the third button by its index.
    ASSERT_EQ(m_desktop.ui.Questions()[0].buttons.size(), 3u);
    EXPECT_EQ(Cp1251ToUtf8(m_desktop.ui.Questions()[0].buttons[2]), "Согласовать");
    EXPECT_DOUBLE_EQ(Field("T_QUANT"), 10);
}

TEST_F(LineEditTest, AgreeingMakesALotHoldWhatItsTakersHold)
{
    // The 4 entered is not what gets written: the takers hold 4 + 2 = 6, so the lot becomes 6 with
    // nothing left over.
    EditLot(4, 3);
    EXPECT_TRUE(m_window.postOnClose);
    EXPECT_DOUBLE_EQ(Field("T_QUANT"), 6);
    EXPECT_DOUBLE_EQ(Field("T_REST"), 0);
    // On a taker only its moved quantities are recounted.
    ASSERT_TRUE(GoToLine("01030002", "01", "000123"));
    // Nothing takes from this sale, so a moved quantity of 1 is planted to be put right. The edit
    // then gives the 4 the line already has, which leaves T_MOVE as the only thing to change.
    Lines().PutValueByName("T_MOVE", CValue::FromDouble(1));
    ASSERT_TRUE(Lines().Flush());
    m_desktop.ui.AnswerButton(3);
    Sink().EditDistributedQuantity(CValue::FromDouble(4), true);
    ASSERT_TRUE(GoToLine("01030002", "01", "000123"));
    EXPECT_DOUBLE_EQ(Field("T_QUANT"), 4);
    EXPECT_DOUBLE_EQ(Field("T_MOVE"), 0);
}

TEST_F(LineEditTest, ReturningTakesTheTakersOutOfCirculation)
{
    // Here the entered 4 is kept. With the lines of both sales gone nothing is moved, so the whole
    // 4 is rest.
    EditLot(4, 2);
    EXPECT_DOUBLE_EQ(Field("T_MOVE"), 0);
    EXPECT_DOUBLE_EQ(Field("T_QUANT"), 4);
    EXPECT_DOUBLE_EQ(Field("T_REST"), 4);
    // DocLines gives empty text when the document has no lines left.
    EXPECT_EQ(DocLines("01030002"), "");
    EXPECT_EQ(DocLines("01030003"), "");
}

TEST_F(LineEditTest, DirectEditingWritesWithoutAQuestion)
{
    CTradeVars::SetDir_Ed(true);
    EditLot(4);
    // Dir_Ed belongs to the shared trade variables and not to this test, so it is switched off as
    // soon as the edit is done.
    CTradeVars::SetDir_Ed(false);
    EXPECT_TRUE(m_desktop.ui.Questions().empty());
    EXPECT_DOUBLE_EQ(Field("T_QUANT"), 4);
    // The rest keeps the 4 it had. Moving it by the difference, as raising the quantity does,
    // would give 4 - 6 = -2.
    EXPECT_DOUBLE_EQ(Field("T_REST"), 4);
}

TEST_F(LineEditTest, AnUnlinkedReceiptsLineOffersNoAgreement)
{
    // The number of an unlinked-receipts document has dots in its third and fourth places. The
    // edit below works on this line because nothing moves the table after it is added.
    AddLine({{"T_VOL", "01..0301"},
             {"D_TYPE", "10"},
             {"N_PP", "01"},
             {"T_CODE", "000124"},
             {"T_QUANT", 3.0},
             {"T_MOVE", 3.0}});
    m_desktop.ui.AnswerButton(1);
    Sink().EditDistributedQuantity(CValue::FromDouble(1), false);
    ASSERT_EQ(m_desktop.ui.Questions().size(), 1u);
    // Return and cancel remain; the third button, which would fit the lot to its takers, is not
    // offered for such a line.
    EXPECT_EQ(m_desktop.ui.Questions()[0].buttons.size(), 2u);
}

TEST_F(LineEditTest, ALotNeverGetsANegativeRest)
{
    // 3 of the lot left without a taker; lowered to what it passed on, the rest would be -3.
    OnLot();
    // A rest of 1 is planted while 6 stay moved. Going from 10 to 6 changes the rest by -4, and 1
    // - 4 = -3 is written as 0.
    Lines().PutValueByName("T_REST", CValue::FromDouble(1));
    ASSERT_TRUE(Lines().Flush());
    EditLot(6); // not below moved: no question
    EXPECT_TRUE(m_desktop.ui.Questions().empty());
    EXPECT_DOUBLE_EQ(Field("T_QUANT"), 6);
    EXPECT_DOUBLE_EQ(Field("T_REST"), 0);
}

TEST_F(LineEditTest, GroupSumsAndPackages)
{
    AddItemLine("01030005", "2C", {{"T_QUANT", 2.0}, {"T_PRICE", 5.0}});
    // The key is the document number followed by the item code. The quantity of 2 is answered, yet
    // amount and VAT stay 0 although the line has a price of 5.
    EXPECT_DOUBLE_EQ(Sink().SumLinesByKey("01030005000123", false, false, 0), 2);
    EXPECT_DOUBLE_EQ(Sink().m_sums.amount, 0);
    EXPECT_DOUBLE_EQ(Sink().m_sums.parts.vat, 0);
    CDbTable& items = Table(26);
    CValue code = CValue::FromString("000123");
    ASSERT_TRUE(items.Append(false, false, &code, nullptr));
    // The item has 12 units in a package, so the 30 units below make 30 / 12 = 2.5 packages.
    items.PutValueByName("NUPK", CValue::FromDouble(12));
    ASSERT_TRUE(items.Flush());
    const uint32_t line =
        AddItemLine("01030006", "22", {{"T_QUANT", 30.0}, {"T_PRICE", 2.0}, {"T_NDS", 20.0}, {"T_MST", -1.0}});
    Sink().m_wholePackages = false;
    EXPECT_DOUBLE_EQ(Sink().SumLinesByKey("01030006000123", false, false, line), 30);
    EXPECT_DOUBLE_EQ(Sink().m_sums.packages, 2.5);
    EXPECT_DOUBLE_EQ(Sink().m_sums.amount, 60);
    // The VAT is contained in the amount: 30 x 2 = 60, and 60 x 20 / 120 = 10.
    EXPECT_DOUBLE_EQ(Sink().m_sums.parts.vat, 10);
    // The line whose record number was passed gets the package count in place of its -1. The table
    // is positioned by hand before reading it.
    Lines().GoTo(line, false);
    EXPECT_DOUBLE_EQ(Field("T_MST"), 2.5);
    // With whole packages the fraction is dropped, so 2.5 becomes 2. This sum takes its group from
    // the current line, which is why the line is made current first.
    Sink().m_wholePackages = true;
    Lines().GoTo(line, false);
    Sink().SumCurrentLineGroup(false, false);
    EXPECT_DOUBLE_EQ(Sink().m_sums.packages, 2);
}

TEST_F(LineEditTest, PricesOfOneLineOrAGroup)
{
    AddLine({{"T_VOL", "01030007"},
             {"D_TYPE", "31"},
             {"N_PP", "02"},
             {"T_CODE", "000123"},
             {"T_QUANT", 1.0},
             {"IN_PRICE", 8.0}});
    AddItemLine("01030007", "31", {{"T_QUANT", 1.0}, {"IN_PRICE", 8.0}});
    ASSERT_TRUE(GoToLine("01030007", "01", "000123"));
    Sink().ChangePrice(CValue::FromDouble(9), "0103000700012301", false, 1, nullptr);
    ASSERT_TRUE(GoToLine("01030007", "01", "000123"));
    EXPECT_DOUBLE_EQ(Field("IN_PRICE"), 9);
    EXPECT_DOUBLE_EQ(Field("C_INPRICE"), 1);
    ASSERT_TRUE(GoToLine("01030007", "02", "000123"));
    EXPECT_DOUBLE_EQ(Field("IN_PRICE"), 8);
    // Without the line number the key covers both lines of the item, and the selector 2 writes
    // IN_NDS.
    Sink().ChangePrice(CValue::FromDouble(20), "01030007000123", false, 2, nullptr);
    for (const char* npp : {"01", "02"}) {
        ASSERT_TRUE(GoToLine("01030007", npp, "000123"));
        EXPECT_DOUBLE_EQ(Field("IN_NDS"), 20) << npp;
    }
}

TEST_F(LineEditTest, ASalePriceAndADateGoOnToTheTakers)
{
    OnLot();
    EXPECT_TRUE(Sink().SetSalePrice(11, nullptr, nullptr));
    ASSERT_TRUE(GoToLine("01030002", "01", "000123"));
    EXPECT_DOUBLE_EQ(Field("C_PRICE"), 1); // 12 - 11
    // The table has been moved to a sale for the check above, and the date is set on the current
    // line, so the lot must be current again.
    OnLot();
    EXPECT_TRUE(Sink().SetLineDate(Date(2026, 3, 3), nullptr, nullptr));
    ASSERT_TRUE(GoToLine("01030003", "01", "000123"));
    // The date given to the lot arrives in the taker's F_DATE.
    EXPECT_EQ(Lines().GetFieldValue(Lines().GetFieldIndex("F_DATE")).ToDateKey(), "20260303");
    // The lot is named by its document number here, and the new source is written to its own line
    // as well as to its taker's.
    EXPECT_TRUE(Sink().SetLotsSource("01030001", "10005"));
    OnLot();
    EXPECT_EQ(TextField("D_FROM"), "10005");
    ASSERT_TRUE(GoToLine("01030002", "01", "000123"));
    EXPECT_EQ(TextField("D_FROM"), "10005");
}

TEST_F(LineEditTest, LineOperationsRunAsScanCallbacks)
{
    CValue method;
    // LineMethod fills the value with one of the sink's line operations, which Scan then runs for
    // the lines it visits through CallSinkMethod.
    Sink().LineMethod(CLineEvents::ELineMethod::AddQuantity, method);
    CValue total = CValue::FromDouble(0), ref;
    // The callback adds into total through this reference; the number itself would give it nothing
    // to write back to.
    ref.MakeRef(total);
    EXPECT_EQ(Lines().Scan(CDbTable::CallSinkMethod, &method, nullptr, 2, true, false, &ref), 3); // every line
    EXPECT_DOUBLE_EQ(total.ToDouble(), 10 + 4 + 2);
    Sink().LineMethod(CLineEvents::ELineMethod::SetLineSource, method);
    CValue source = CValue::FromString("20007"), yes = CValue::FromLogical(false);
    const CValue document = CValue::FromString("01030002");
    // The document number as key limits this scan to the lines of one sale, where the scan above
    // had no key.
    Lines().Scan(CDbTable::CallSinkMethod, &method, &document, 1, true, false, &source, &yes);
    ASSERT_TRUE(GoToLine("01030002", "01", "000123"));
    EXPECT_EQ(TextField("D_OUT"), "20007");
}

} // namespace

namespace {

// These tests follow links from line to line across closed documents, a loop and two periods. Each
// builds its own chain, because the shape of the links is what is being tested.
class LineWalkTest : public CLinesFixture {
protected:
    // Gives a sale its header row in table 33, the place where the closed mark of a document is
    // kept. It is flushed before the walk reads it.
    void AddHeader(const std::string& number, bool closed)
    {
        AppendRow(Table(33), {{"D_NUM", number}, {"D_TYPE", "22"}});
        Table(33).PutValueByName("D_CLOSED", CValue::FromLogical(closed));
        ASSERT_TRUE(Table(33).Flush());
    }
};

TEST_F(LineWalkTest, ClosedTakersAskOnceForAllAndCancelStopsTheWalk)
{
    AddLot("01030001", "01", "000123", 10);
    for (const char* sale : {"01030002", "01030003"}) {
        AddHeader(sale, true);
        AddItemLine(sale, "22", {{"T_FROM", "0103000101"}, {"T_QUANT", 2.0}});
    }
    const std::string lot = "01030001";
    Sink().PostLines(&lot, false, -1, false);
    // A key of one line starts at the current line.
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    m_desktop.ui.AnswerButton(4); // Пропустить Все
    // Both closed sales are passed over on one answer, so the walk ends with true and their lines
    // keep their links to the lot.
    EXPECT_TRUE(Sink().ReturnFromCirculation("0103000100012301", false));
    EXPECT_EQ(m_desktop.ui.Questions().size(), 1u);
    EXPECT_EQ(DocLines("01030002"), "01 000123 2 0103000101");
    EXPECT_EQ(DocLines("01030003"), "01 000123 2 0103000101");
    // The answer is kept until the tree forgets it; Отменить then stops the walk.
    Sink().Tree()->ResetClosedAnswer();
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    m_desktop.ui.AnswerButton(1);
    EXPECT_FALSE(Sink().ReturnFromCirculation("0103000100012301", false));
    // Questions keeps those of the earlier walk, so 2 means that one more was asked after the
    // answer had been reset.
    EXPECT_EQ(m_desktop.ui.Questions().size(), 2u);
    Sink().Tree()->ResetClosedAnswer();
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    m_desktop.ui.AnswerButton(5); // Разрешить Все
    EXPECT_TRUE(Sink().ReturnFromCirculation("0103000100012301", false));
    EXPECT_EQ(DocLines("01030002"), "");
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    // Both takers of 2 are gone this time, so the whole 10 is rest and nothing is moved.
    EXPECT_DOUBLE_EQ(Field("T_REST"), 10);
    EXPECT_DOUBLE_EQ(Field("T_MOVE"), 0);
}

TEST_F(LineWalkTest, ALoopOfLotsIsCutAndTheWalkEnds)
{
    // Two transfers that take from each other.
    AddItemLine("01030001", "13", {{"T_FROM", "0203000101"}, {"T_QUANT", 2.0}, {"T_MOVE", 2.0}});
    AddItemLine("02030001", "13", {{"T_FROM", "0103000101"}, {"T_QUANT", 2.0}, {"T_MOVE", 2.0}});
    // The walk meets the first lot again: it stops there and cuts that link.
    EXPECT_FALSE(Sink().SetLotsSource("01030001", "10009"));
    // Either of the two links may be the one cut; the test only asks that exactly one of them is
    // left.
    int linked = 0;
    for (const char* vol : {"01030001", "02030001"}) {
        ASSERT_TRUE(GoToLine(vol, "01", "000123"));
        linked += !TextField("T_FROM").empty();
    }
    EXPECT_EQ(linked, 1);
    // With the loop open the same call now reaches its end and answers true.
    EXPECT_TRUE(Sink().SetLotsSource("01030001", "10008"));
}

TEST_F(LineWalkTest, ReturningASaleWhoseLotIsInThePreviousPeriodStepsThereAndBack)
{
    // The tables are closed before the date changes and opened again after it, so that Open takes
    // those of the period the new date falls in: 5 March belongs to the one starting on 1 March,
    // 20 March to the one starting on the 16th.
    m_use.reset();
    SetDate(2026, 3, 5);
    Open();
    // T_RMOVE of 3 and an R_DATE are planted on the lot so that clearing them shows that the walk
    // wrote into the earlier period.
    AddItemLine("01030001", "11",
                {{"T_QUANT", 10.0}, {"T_RMOVE", 3.0}, {"D_DATE", Date(2026, 3, 5)}, {"R_DATE", Date(2026, 3, 16)}});
    m_use.reset();
    SetDate(2026, 3, 20);
    Open();
    const CValue start = m_period.m_start;
    ASSERT_EQ(start.ToDateKey(), "20260316");
    // F_DATE is the lot's date, 5 March. It lies before the open period's start on the 16th, so
    // the lot is not among the open lines.
    AddItemLine(
        "01030002", "22",
        {{"T_FROM", "0103000101"}, {"T_QUANT", 4.0}, {"F_DATE", Date(2026, 3, 5)}, {"D_DATE", Date(2026, 3, 20)}});
    EXPECT_TRUE(Sink().ReturnFromCirculation("0103000200012301", true));
    // The walk must leave the period it started in open again, because the caller goes on with
    // those tables.
    EXPECT_EQ(m_period.m_start.ToDateKey(), "20260316");
    EXPECT_EQ(DocLines("01030002"), "");
    m_use.reset();
    // The lot can only be read with the earlier period open, so the step the walk took is repeated
    // here by hand.
    SetDate(2026, 3, 5);
    Open();
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    EXPECT_DOUBLE_EQ(Field("T_RMOVE"), 0); // what the sale passed on: nothing
    EXPECT_TRUE(Lines().GetFieldValue(Lines().GetFieldIndex("R_DATE")).IsEmpty());
}

TEST_F(LineWalkTest, ALotMovedInALaterPeriodIsWalkedOnThere)
{
    // The sale is written first, in the later period; the lot then goes into the earlier one,
    // where the walk starts.
    m_use.reset();
    SetDate(2026, 3, 20);
    Open();
    AddItemLine("01030005", "22", {{"T_FROM", "0103000101"}, {"T_QUANT", 2.0}, {"D_FROM", "10001"}});
    m_use.reset();
    SetDate(2026, 3, 5);
    Open();
    // R_DATE of 20 March points to the period where the lot was moved on. The rest of 8 is the 10
    // less the 2 sold there.
    AddItemLine("01030001", "11",
                {{"T_QUANT", 10.0}, {"T_REST", 8.0}, {"D_FROM", "10001"}, {"R_DATE", Date(2026, 3, 20)}});
    EXPECT_TRUE(Sink().SetLotsSource("01030001", "10007"));
    // The source has been passed on in the later period, yet the earlier one is open again when
    // the call returns.
    EXPECT_EQ(m_period.m_start.ToDateKey(), "20260301");
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    EXPECT_EQ(TextField("D_FROM"), "10007");
    m_use.reset();
    SetDate(2026, 3, 20);
    Open();
    ASSERT_TRUE(GoToLine("01030005", "01", "000123"));
    EXPECT_EQ(TextField("D_FROM"), "10007");
}

} // namespace
