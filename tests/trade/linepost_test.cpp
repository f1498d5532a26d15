// Posting a document's lines against their lots: recounts, splits of over-claims onto the store's
// unlinked-receipts document, renumbering, returns, line errors and the document sums.
#include "tests/trade/lines_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/dbregistry.h"
#include "trade/doctypes.h"
#include "trade/errlist.h"
#include "trade/tradevars.h"
#include "tests/xbase/xbfault.h"

namespace {

// Tests build lots and takers, post a document through the sink and compare its lines as text:
// line number, item, quantity and the lot taken from. What a lot cannot cover moves to the
// unlinked-receipts document of the taker's store, whose number for store 01 is kept in
// m_unlinked.
class LinePostTest : public CLinesFixture {
protected:
    LinePostTest() { m_unlinked = FormatDocRef("01", false); }
    // With errors set, line errors go to the check list and make the result false; the same
    // document posted without it answers true. With fix set, a rest that is too low is raised to
    // what is left.
    bool Post(const std::string& number, bool errors = false, bool fix = false)
    {
        return Sink().PostLines(&number, errors, -1, fix);
    }
    // A document without a header row answers false as well, so a test expecting true has to add
    // the header first.
    bool DocChanged(const std::string& number)
    {
        CDbTable& d = Table(33);
        d.SetOrder(1);
        return d.Seek(number, false) && d.GetLogical(d.GetFieldIndex("D_NEW"));
    }
    // The store code is the first two digits of the number. D_NEW is cleared so that a mark set
    // later can only come from the posting.
    void AddDoc(const std::string& number, const char* type = "22")
    {
        AppendRow(Table(33), {{"D_NUM", number}, {"D_TYPE", type}, {"S_CODE", number.substr(0, 2)}});
        CDbTable& d = Table(33);
        d.PutValueByName("D_NEW", CValue::FromLogical(false));
        d.PutValueByName("D_DATE", Date(2026, 3, 5));
        ASSERT_TRUE(d.Flush());
    }
    double LotRest(const std::string& lot, const std::string& code)
    {
        EXPECT_TRUE(GoToLine(lot, "01", code));
        return Field("T_REST");
    }
    // Lot n of 10 with two takers of 6 and 7 (the second in another store): its number.
    std::string AddOverClaimedLot(int n)
    {
        // For n = 1 the number is 101, and one zero makes the lot 01030101. Each n has its own
        // lot, so the passes of a loop can share the tables.
        const std::string number = std::to_string(100 + n);
        const std::string lot = "0103" + std::string(4 - std::min<size_t>(4, number.size()), '0') + number;
        AddLot(lot, "01", "000123", 10);
        // Together the takers claim 6 + 7 = 13 of 10, which leaves 3 to be split off the second.
        AddTaker("01039999", "01", lot + "01", 6);
        AddTaker(SecondTaker(lot), "01", lot + "01", 7);
        return lot;
    }
    // The taker has the lot's number with store 02 in front: 01030101 gives 02030101. Its surplus
    // therefore goes to the unlinked receipts of store 02.
    static std::string SecondTaker(const std::string& lot) { return "0203" + lot.substr(4); }
    // Posted once more, the lot ends as an uninterrupted split of its second taker.
    void ExpectSplitPosted(const std::string& lot)
    {
        Post(lot);
        EXPECT_EQ(DocLines(SecondTaker(lot)),
                  "01 000123 4 " + lot + "01; 02 000123 3 " + FormatDocRef("02", false) + "01");
        ASSERT_TRUE(GoToLine(lot, "01", "000123"));
        EXPECT_DOUBLE_EQ(Field("T_MOVE"), 10);
        EXPECT_DOUBLE_EQ(Field("T_REST"), 0);
    }
    std::string m_unlinked;
};

TEST_F(LinePostTest, ALotOverClaimedKeepsTheEarlierClaimsAndSplitsTheNext)
{
    AddLot("01030001", "01", "000123", 10);
    // This claim comes first and is met in full. The next one asks for 7 where only 10 - 6 = 4
    // remain.
    AddTaker("01030002", "01", "0103000101", 6);
    AddTaker("01030003", "01", "0103000101", 7);
    EXPECT_TRUE(Post("01030001"));
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    EXPECT_DOUBLE_EQ(Field("T_MOVE"), 10);
    EXPECT_DOUBLE_EQ(Field("T_REST"), 0);
    EXPECT_EQ(Field("T_CTRL"), CLineEvents::kPassSource);
    EXPECT_EQ(DocLines("01030002"), "01 000123 6 0103000101");
    // The second keeps 4; its copy of 3 takes from a new line of the unlinked-receipts document.
    EXPECT_EQ(DocLines("01030003"), "01 000123 4 0103000101; 02 000123 3 " + m_unlinked + "01");
    EXPECT_EQ(DocLines(m_unlinked), "01 000123 3 ");
    // The new line holds exactly the 3 that were split off: all of it is moved and none is left.
    ASSERT_TRUE(GoToLine(m_unlinked, "01", "000123"));
    EXPECT_EQ(TextField("D_TYPE"), "10");
    EXPECT_DOUBLE_EQ(Field("T_MOVE"), 3);
    EXPECT_DOUBLE_EQ(Field("T_REST"), 0);
    // A second posting changes nothing.
    EXPECT_TRUE(Post("01030001"));
    // The split lines now fit their lots, so a repeated posting must neither split them again nor
    // add to the unlinked line.
    EXPECT_EQ(DocLines("01030003"), "01 000123 4 0103000101; 02 000123 3 " + m_unlinked + "01");
    EXPECT_EQ(DocLines(m_unlinked), "01 000123 3 ");
}

TEST_F(LinePostTest, ATakerWithNothingLeftIsRelinkedWhole)
{
    AddLot("01030001", "01", "000123", 3);
    AddTaker("01030002", "01", "0103000101", 3);
    AddTaker("01030003", "01", "0103000101", 5);
    Post("01030001");
    // With 3 - 3 = 0 left there is nothing to split. The line keeps its number and its quantity of
    // 5 and only changes its lot, so no line of quantity 0 appears.
    EXPECT_EQ(DocLines("01030003"), "01 000123 5 " + m_unlinked + "01");
    EXPECT_EQ(DocLines(m_unlinked), "01 000123 5 ");
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    EXPECT_DOUBLE_EQ(Field("T_MOVE"), 3);
}

TEST_F(LinePostTest, RepeatedNumbersAreRenumberedAfterTheGreatest)
{
    // The first 03 keeps its number. The repeated one gets 05 + 1 = 06, not the free 04.
    for (const char* npp : {"03", "03", "05"})
        AddLot("01030001", npp, "000123", 1);
    Post("01030001");
    std::string numbers;
    for (Lines().GoTop(false); !Lines().IsEof(); Lines().Skip(1, false))
        numbers += Lines().GetTrimmedTextByName("N_PP") + " ";
    EXPECT_EQ(numbers, "03 06 05 ");
}

TEST_F(LinePostTest, RestsFollowWhatIsNotMoved)
{
    // Each lot has 12 with 2 taken, so 10 are left while its rest says 8. A plain line keeps the
    // lower 8; fix, a D_OPT of 2 or the item T00001 bring it up to 10.
    struct {
        const char* code;
        int option;
        bool fix;
        double rest;
    } const cases[] = {
        {"000123", 0, false, 8},
        {"000123", 0, true, 10},
        {"000123", 2, false, 10},
        {"T00001", 0, false, 10},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case has a lot and a taker of its own, so the counts of one cannot reach the next.
        const std::string lot = "0103000" + std::to_string(++n), taker = "0203000" + std::to_string(n);
        AddLine({{"T_VOL", lot},
                 {"D_TYPE", "11"},
                 {"N_PP", "01"},
                 {"T_CODE", c.code},
                 {"T_QUANT", 12.0},
                 {"T_REST", 8.0},
                 {"D_OPT", c.option}});
        AddTaker(taker, "01", lot + "01", 2, "22", c.code);
        Post(lot, false, c.fix);
        ASSERT_TRUE(GoToLine(lot, "01", c.code));
        EXPECT_DOUBLE_EQ(Field("T_REST"), c.rest) << c.code << " " << c.option << " " << c.fix;
    }
    // A rest above what is left is lowered, never below 0.
    AddLot("01030009", "01", "000123", 5);
    AddTaker("01030008", "01", "0103000901", 2);
    AddTaker("01030008", "02", "0103000901", 4);
    ASSERT_TRUE(GoToLine("01030009", "01", "000123"));
    // The planted rest is the whole quantity of 5. The takers ask for 2 + 4 = 6, so nothing can be
    // left once they are counted.
    Lines().PutValueByName("T_REST", CValue::FromDouble(5));
    Post("01030009");
    ASSERT_TRUE(GoToLine("01030009", "01", "000123"));
    EXPECT_DOUBLE_EQ(Field("T_REST"), 0);
    EXPECT_DOUBLE_EQ(Field("T_MOVE"), 5); // the second taker kept 3 and gave 1 to the unlinked receipts
}

TEST_F(LinePostTest, ReturnsCountOnTheirSaleWhileTheyFit)
{
    AddLine({{"T_VOL", "01030002"},
             {"D_TYPE", "22"},
             {"N_PP", "01"},
             {"T_CODE", "000123"},
             {"T_QUANT", 4.0},
             {"T_REST", 1.0}});
    AddTaker("01030005", "01", "0103000201", 3, "12");
    // 3 returned of 4 sold fit, but 3 + 2 = 5 do not. This return keeps its quantity and loses its
    // link, with no split and no unlinked receipt.
    AddTaker("01030006", "01", "0103000201", 2, "12");
    Post("01030002");
    ASSERT_TRUE(GoToLine("01030002", "01", "000123"));
    EXPECT_DOUBLE_EQ(Field("T_MOVE"), 3);
    // The planted rest of 1 is cleared, although one unit of the sale has not been returned.
    EXPECT_DOUBLE_EQ(Field("T_REST"), 0);
    EXPECT_EQ(DocLines("01030005"), "01 000123 3 0103000201");
    EXPECT_EQ(DocLines("01030006"), "01 000123 2 ");
}

TEST_F(LinePostTest, StaleTakersOfAnOutgoingLineGoAndTheirDocumentsAreMarked)
{
    // The header is needed because the mark on the changed document is kept there, not in its
    // lines.
    AddDoc("01030007");
    AddLine({{"T_VOL", "01030002"}, {"D_TYPE", "22"}, {"N_PP", "01"}, {"T_CODE", "000123"}, {"T_QUANT", 4.0}});
    // A line of type 22 taking from a sale is deleted, whereas the returns of type 12 in the test
    // above were counted.
    AddTaker("01030007", "01", "0103000201", 1, "22");
    EXPECT_FALSE(DocChanged("01030007"));
    Post("01030002");
    EXPECT_EQ(DocLines("01030007"), "");
    EXPECT_TRUE(DocChanged("01030007"));
}

TEST_F(LinePostTest, AnUnlinkedReceiptsLineFollowsItsTakers)
{
    AddUnlinkedLine(m_unlinked, "000123", 5.0);
    AddUnlinkedLine(m_unlinked, "000124", 2.0);
    // 3 + 4 = 7 is more than the 5 of the unlinked line. Unlike a lot, such a line grows to what
    // is taken from it, and no taker is split.
    AddTaker("01030002", "01", m_unlinked + "01", 3);
    AddTaker("01030003", "01", m_unlinked + "01", 4);
    Post(m_unlinked);
    // Every taker counts; the line without takers is deleted.
    EXPECT_EQ(DocLines(m_unlinked), "01 000123 7 ");
}

TEST_F(LinePostTest, LineErrorsGoToTheCheckList)
{
    // Table 40 receives the errors, so it is opened before the posting and stays open while its
    // rows are read.
    CDbUseSet errors(40, 1);
    ASSERT_TRUE(errors.Open(false, true, true));
    AddLot("01030001", "01", "000123", 5);
    AddLine({{"T_VOL", "01030001"},
             {"D_TYPE", "13"},
             {"N_PP", "01"},
             {"T_CODE", "000124"},
             {"T_QUANT", 2.0},
             {"T_FROM", m_unlinked + "01"}});
    EXPECT_FALSE(Post("01030001", true));
    CDbTable& list = Table(40);
    // The document has two lines and only the one for 000124 is listed; it takes from an unlinked
    // line that was never added.
    ASSERT_EQ(list.GetRecordCount(), 1u);
    list.GoTop(false);
    // In this list D_NUM holds the item code of the line, not a document number.
    EXPECT_EQ(list.GetTrimmedTextByName("D_NUM"), "000124");
    EXPECT_EQ(list.GetIntByName("TP"), 2);
    EXPECT_TRUE(list.GetLogical(list.GetFieldIndex("ERR4")));
    EXPECT_TRUE(Post("01030001", false));
}

TEST_F(LinePostTest, DocumentSumsOfASale)
{
    AddDoc("01030002", "22");
    CDbTable& d = Table(33);
    // The source is set only on the header; the summing carries it over to the lines, where it is
    // read from D_OUT at the end.
    d.PutTextByName("D_FROM", "20001");
    ASSERT_TRUE(d.Flush());
    AddLot("01030001", "01", "000123", 10, "11", 10, 8);
    AddLine({{"T_VOL", "01030002"},
             {"D_TYPE", "22"},
             {"N_PP", "01"},
             {"T_CODE", "000123"},
             {"T_FROM", "0103000101"},
             {"T_QUANT", 2.0},
             {"T_PRICE", 12.0},
             {"IN_PRICE", 8.0},
             {"T_NDS", 20.0},
             {"IN_NDS", 20.0}});
    AddLine({{"T_VOL", "01030002"},
             {"D_TYPE", "22"},
             {"N_PP", "02"},
             {"T_CODE", "000123"},
             {"T_FROM", "0103000101"},
             {"T_QUANT", 1.0},
             {"T_PRICE", 11.0},
             {"IN_PRICE", 8.0},
             {"IN_NDS", 20.0}});
    AddLine({{"T_VOL", "01030002"},
             {"D_TYPE", "22"},
             {"N_PP", "01"},
             {"T_CODE", "U00001"},
             {"T_QUANT", 2.0},
             {"T_PRICE", 5.0}});
    // SumDocument works on the current header, so it is found by its number before the call.
    d.SetOrder(1);
    ASSERT_TRUE(d.Seek("01030002", false));
    std::vector<double> sums;
    bool flags[4];
    ASSERT_TRUE(Sink().SumDocument(true, sums, flags));
    ASSERT_EQ(sums.size(), 23u);
    EXPECT_DOUBLE_EQ(sums[0], 36); // the group's first price for all 3 units
    EXPECT_DOUBLE_EQ(sums[1], 24); // 8 x 3
    EXPECT_DOUBLE_EQ(sums[4], 6);  // (12 - 10) x 3: the second line took the group price
    EXPECT_DOUBLE_EQ(sums[5], 0);
    EXPECT_DOUBLE_EQ(sums[6], 6);  // 36 x 20 / 120
    EXPECT_DOUBLE_EQ(sums[7], 4);  // 24 x 20 / 120
    // The service of 2 x 5 has a sum of its own and is not part of the 36 for the goods.
    EXPECT_DOUBLE_EQ(sums[8], 10); // the service
    EXPECT_DOUBLE_EQ(sums[20], 0); // no sales-tax rate
    for (int i : {10, 12, 13, 14, 15, 16, 17, 18, 19})
        EXPECT_EQ(sums[size_t(i)], 0) << i;
    EXPECT_FALSE(flags[0]);
    EXPECT_FALSE(flags[1]);
    ASSERT_TRUE(GoToLine("01030002", "02", "000123"));
    // Summing also writes: the line entered at 11 now has the 12 of the first line of its group.
    EXPECT_DOUBLE_EQ(Field("T_PRICE"), 12);
    EXPECT_EQ(TextField("D_OUT"), "20001");
    // No lines: false and zeros.
    AddDoc("01030009", "22");
    ASSERT_TRUE(d.Seek("01030009", false));
    // The vector still holds the sums of the sale, so the zeros show that the call resets it even
    // when it answers false.
    EXPECT_FALSE(Sink().SumDocument(true, sums, flags));
    EXPECT_EQ(sums, std::vector<double>(23, 0.0));
}

TEST_F(LinePostTest, MovingALineNothingWasTakenFromDeletesIt)
{
    AddLot("01030001", "01", "000123", 4);
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    // With no target document and no takers the line has nowhere to go and is deleted. The table
    // stays on it, so IsDeleted reads this very line.
    EXPECT_TRUE(Sink().MoveToDocument(nullptr, false, CLineEvents::kLeave, false));
    EXPECT_TRUE(Lines().IsDeleted());
}

TEST_F(LinePostTest, NextLineNumberFindsTheKeyOrTheNextFree)
{
    AddLot("01030001", "01", "000123", 1);
    AddLot("01030001", "02", "000123", 1);
    // The item code comes first in this key and the document number second, the reverse of the
    // keys given to ChangePrice.
    const std::string key = "000123"
                            "01030001";
    // 01 and 02 are taken, so 03 is next; an item without lines in the document starts at 01.
    EXPECT_EQ(Sink().NextLineNumber(key), "03");
    EXPECT_EQ(Sink().NextLineNumber("000124"
                                    "01030001"),
              "01");
    // The second key is the document number followed by the date 02.03.26. When a line matches it,
    // that line's own number is answered instead of a free one.
    const std::string tkey = Utf8ToCp1251("0103000102.03.26");
    // Preset to a number no record here has, so that the 1 found afterwards must have been written
    // by the call.
    uint32_t record = 99;
    EXPECT_EQ(Sink().NextLineNumber(key, &tkey, &record), "01");
    EXPECT_EQ(record, 1u);
}

TEST_F(LinePostTest, RedistributionMovesUnlinkedTakersOntoLotsWithRest)
{
    for (bool byDate : {false, true}) {
        SCOPED_TRACE(byDate);
        CTradeVars::SetIs_Dat(byDate);
        // The second pass runs on the same tables, so it has its own documents and item.
        const std::string sale = byDate ? "01030015" : "01030005", lot = byDate ? "01030011" : "01030001";
        const std::string code = byDate ? "000124" : "000123";
        AddUnlinkedLine(m_unlinked, code, 5.0);
        AddLine({{"T_VOL", sale},
                 {"D_TYPE", "22"},
                 {"N_PP", "01"},
                 {"T_CODE", code},
                 {"T_FROM", m_unlinked + "01"},
                 {"T_QUANT", 5.0},
                 {"D_DATE", Date(2026, 3, 1)}});
        AddLot(lot, "01", code, 3); // dated 02.03, after the sale
        Sink().RedistributeStoreLines(m_unlinked);
        // Collects the lot and quantity of the sale's lines, leaving out deleted ones and other
        // items. A sale that was split shows up as two entries.
        std::string lines;
        for (Lines().GoTop(false); !Lines().IsEof(); Lines().Skip(1, false))
            if (!Lines().IsDeleted() && Lines().GetTrimmedTextByName("T_CODE") == code
                && Lines().GetTrimmedTextByName("T_VOL") == sale)
                lines += (lines.empty() ? "" : "; ") + Lines().GetTrimmedTextByName("T_FROM") + " "
                         + Num(Lines().GetNumberByName("T_QUANT"));
        if (byDate) {
            // The sale is older than the lot: it keeps taking from the unlinked receipts.
            EXPECT_EQ(lines, m_unlinked + "01 5");
            EXPECT_DOUBLE_EQ(LotRest(lot, code), 3);
        } else {
            // The lot can give only 3 of the 5, so the sale is split: 3 move to the lot and 2 stay
            // with the unlinked receipts, whose line shrinks from 5 to 2.
            EXPECT_EQ(lines, lot + "01 3; " + m_unlinked + "01 2");
            EXPECT_DOUBLE_EQ(LotRest(lot, code), 0);
            ASSERT_TRUE(GoToLine(m_unlinked, "01", code));
            EXPECT_DOUBLE_EQ(Field("T_QUANT"), 2);
        }
    }
    // Is_Dat is shared by all users of the trade variables, so it must not stay on after the last
    // pass.
    CTradeVars::SetIs_Dat(false);
}

// Every write of a posting that splits a taker fails in turn: the taker is never doubled nor lost,
// and the next posting ends as an uninterrupted split.
TEST_F(LinePostTest, AFailedWriteInASplitLeavesTheTakerWholeOrSplit)
{
    // The write error's question is declined: the failure stands.
    m_desktop.ui.Keep([](const CAskedQuestion& q) -> std::optional<CScriptedAnswer> {
        CScriptedAnswer a;
        a.kind = q.kind == EQuestionKind::YesNo ? CScriptedAnswer::No : CScriptedAnswer::Cancel;
        return a;
    });
    int fired = 0;
    // failAt picks the write that fails. The loop ends at the first posting that has fewer writes
    // than that, so 60 is only an upper limit.
    for (int failAt = 1; failAt <= 60; ++failAt) {
        SCOPED_TRACE(failAt);
        const std::string lot = AddOverClaimedLot(failAt), second = SecondTaker(lot);
        bool hit = false;
        {
            // The fault lasts only for this block, so the checks and the repeated posting below
            // write normally. Whether it fired has to be read before it goes.
            CXbWriteFault fault(failAt);
            Post(lot);
            hit = fault.Fired();
        }
        fired += hit;
        CDbTable& t = Lines();
        double taken = 0;
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
            if (!t.IsDeleted() && t.GetTrimmedTextByName("T_VOL") == second)
                taken += t.GetNumberByName("T_QUANT");
        // Whole, the taker is one line of 7; split, it is 4 + 3. A sum of 4 would mean that the
        // copy was lost, and a sum of 10 that the copy was added without lowering the first line.
        EXPECT_DOUBLE_EQ(taken, 7);
        ExpectSplitPosted(lot);
        if (!hit)
            break;
    }
    // Makes sure that faults really hit the posting; otherwise the loop could end after one pass
    // with nothing tested.
    EXPECT_GT(fired, 3);
}

// A user posting the same split is killed at each of its writes in turn (its locks go with it);
// the program starts again and the lot's next posting ends as an uninterrupted split.
TEST_F(LinePostTest, AKillAtAnyWriteOfASplitIsFinishedByTheNextPosting)
{
    int killed = 0;
    for (int n = 1; n <= 80; ++n) {
        SCOPED_TRACE(n);
        const std::string lot = AddOverClaimedLot(n);
        // This process closes its tables first, so that the user to be killed opens its own and
        // nothing held here gets in the way.
        m_use.reset();
        // The first function opens the tables and the second does the posting whose n-th write is
        // the last. False means that the posting ended before reaching that many writes.
        const bool wasKilled = KilledAtWrite(
            n, [this] { Open(); }, [&] { Post(lot); });
        killed += wasKilled;
        Restart();
        Open();
        // Runs on the tables opened after the restart, which then stay open for the next pass to
        // add its lot.
        ExpectSplitPosted(lot);
        if (!wasKilled)
            break;
    }
    EXPECT_GT(killed, 3);
}

TEST_F(LinePostTest, LinesMarkedToLeaveMoveWithTheirTakersOrGo)
{
    AddLot("01030001", "01", "000123", 10);
    AddLot("01030001", "01", "000124", 5);
    AddTaker("01030002", "01", "0103000101", 4);
    Post("01030001");
    std::string store;
    // Marks the document's lines to leave and gives back, in store, the second form of the store's
    // unlinked reference. The line of 000124 is marked too, although nothing was taken from it.
    Sink().MarkForRelink("01030001", store);
    EXPECT_EQ(store, FormatDocRef("01", true));
    ASSERT_TRUE(GoToLine("01030001", "01", "000124"));
    EXPECT_EQ(Field("T_CTRL"), CLineEvents::kLeave);
    // Carries out the marks: the line with a taker passes to the unlinked receipts together with
    // its link, and the one without takers is dropped.
    Sink().RelinkPending("01030001", nullptr, false);
    EXPECT_EQ(DocLines("01030001"), "");
    EXPECT_EQ(DocLines("01030002"), "01 000123 4 " + m_unlinked + "01");
    Post(m_unlinked);
    // Only the 4 that were taken remain of the lot's 10, because an unlinked line follows its
    // takers.
    EXPECT_EQ(DocLines(m_unlinked), "01 000123 4 ");
}

TEST_F(LinePostTest, SalesTaxOfTheDocumentSumsAndTheSoldMarker)
{
    // The tax is contained in the amount, so a rate of 5 takes 5 / 105 of it: 2 x 10.5 = 21 gives
    // 1.00, 3 x 10 = 30 gives 1.43, and 2 x 5 = 10 gives 0.48 after rounding.
    struct {
        const char *number, *type, *from, *code;
        double price, inPrice, rate;
        double salesTax;
    } const cases[] = {
        {"01030021", "11", "10001", "000123", 0, 10.5, 5, 1.00}, // a supplier's receipt: the purchase amount
        {"01030022", "22", "20001", "000123", 10, 0, 5, 1.43},   // a sale: the sale amount
        {"01030023", "22", "20001", "U00001", 5, 0, 5, 0.48},    // services: their amount
        {"01030024", "20", "20001", "000123", 10, 0, 5, 0},      // no sales tax for a write-off
    };
    CDbTable& d = Table(33);
    for (const auto& c : cases) {
        AddDoc(c.number, c.type);
        d.PutTextByName("D_FROM", c.from);
        ASSERT_TRUE(d.Flush());
        // The receipt and the service have 2 units and the other documents 3, as the expected
        // taxes require.
        const double quantity = std::string(c.code) == "U00001" ? 2 : c.type == std::string("11") ? 2 : 3;
        AddLine({{"T_VOL", c.number},
                 {"D_TYPE", c.type},
                 {"N_PP", "01"},
                 {"T_CODE", c.code},
                 {"T_QUANT", quantity},
                 {"T_REST", std::string(c.type) == "11" ? 1.0 : 0.0},
                 {"T_PRICE", c.price},
                 {"IN_PRICE", c.inPrice},
                 {"T_NP", c.rate},
                 {"IN_NP", c.rate}});
        d.SetOrder(1);
        // Summing takes its document from the current header, and adding the line has come in
        // between, so the header is looked up again.
        ASSERT_TRUE(d.Seek(c.number, false));
        std::vector<double> sums;
        bool flags[4];
        ASSERT_TRUE(Sink().SumDocument(true, sums, flags)) << c.number;
        EXPECT_DOUBLE_EQ(sums[20], c.salesTax) << c.number;
    }
    // The receipt left 1 of 2 as rest without a taker: it is marked as sold.
    ASSERT_TRUE(GoToLine("01030021", "01", "000123"));
    EXPECT_EQ(TextField("D_OUT"), "20000");
    // The source was entered only on the header, so finding it here shows that the summing wrote
    // it to the line.
    EXPECT_EQ(TextField("D_FROM"), "10001");
}

} // namespace
