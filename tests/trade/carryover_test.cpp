// The carry-over into the next period: a store's lot rests into its opening-rest document, sales
// whose quantity is still to come, future orders with their lines, the carried-rest bit, a second
// run replacing the first, a stop part-way finished by a second run, a refused lock writing nothing,
// and the client balances.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/dbuse.h"
#include "core/names.h"
#include "res/strings.h"
#include "tests/trade/lines_fixture.h"
#include "tests/xbase/xbfault.h"
#include "xbase/xbfile.h"
#include "trade/carryover.h"
#include "trade/counters.h"
#include "trade/docevents.h"
#include "trade/tradevars.h"

namespace {

constexpr int kStoresWindow = 27, kLinesWindow = 34, kStatementWindow = 57;

// What a carry-over of MakeMarch leaves: the next period's documents and lines, then the working
// period's documents and lines and the carried bit (records as sorted field values).
struct CCarryOutcome {
    std::vector<std::string> nextDocs, nextLines, docs, lines;
    bool bit = false;
    bool operator==(const CCarryOutcome&) const = default;
};

class CarryOverTest : public CLinesFixture {
protected:
    // Store 01's March: a receipt of two items, one partly sold, one sold out; a sale whose goods
    // are still to be handed over (D_CTRL); an order dated in the next sub-period with a line.
    void MakeMarch()
    {
        AddDoc({{"D_NUM", "01030001"}, {"S_CODE", "01"}, {"D_TYPE", "11"}, {"D_DATE", Date(2026, 3, 2)}});
        AddLot("01030001", "01", "000123", 10, "11", 12, 8);
        AddLot("01030001", "02", "000456", 5, "11", 20, 15);
        AddDoc({{"D_NUM", "01030002"}, {"S_CODE", "01"}, {"D_TYPE", "22"}, {"D_DATE", Date(2026, 3, 5)}});
        Take("0103000101", "000123", 4, "01030002", "01");
        Take("0103000102", "000456", 5, "01030002", "02");
        AddDoc({{"D_NUM", "01030003"}, {"S_CODE", "01"}, {"D_TYPE", "22"}, {"D_DATE", Date(2026, 3, 6)}});
        AddLine({{"T_VOL", "01030003"},
                 {"D_TYPE", "22"},
                 {"N_PP", "01"},
                 {"T_CODE", "000789"},
                 {"T_QUANT", 3.0},
                 {"T_PRICE", 30.0},
                 {"D_CTRL", true},
                 {"D_DATE", Date(2026, 3, 6)},
                 {"T_KEY", "0103000306.03.26"}});
        AddDoc({{"D_NUM", "01030004"}, {"S_CODE", "01"}, {"D_TYPE", "23"}, {"D_DATE", Date(2026, 3, 20)}});
        AddLine({{"T_VOL", "01030004"},
                 {"D_TYPE", "23"},
                 {"N_PP", "01"},
                 {"T_CODE", "000123"},
                 {"T_QUANT", 2.0},
                 {"D_DATE", Date(2026, 3, 20)}});
    }
    // A sale line taking `quantity` from a lot, with the lot lowered as the posting leaves it.
    void Take(const std::string& lot, const std::string& code, double quantity, const std::string& vol,
              const std::string& npp)
    {
        AddLine({{"T_VOL", vol},
                 {"D_TYPE", "22"},
                 {"N_PP", npp},
                 {"T_CODE", code},
                 {"T_QUANT", quantity},
                 {"T_FROM", lot},
                 {"T_PRICE", 25.0},
                 {"D_DATE", Date(2026, 3, 5)}});
        ASSERT_TRUE(GoToLine(lot.substr(0, 8), lot.substr(8), code));
        Lines().PutValueByName("T_MOVE", CValue::FromDouble(Field("T_MOVE") + quantity));
        Lines().PutValueByName("T_REST", CValue::FromDouble(Field("T_REST") - quantity));
        ASSERT_TRUE(Lines().Flush());
    }
    bool Carry(int window)
    {
        m_desktop.ui.AnswerYes();
        return RunCarryOverCommand(window);
    }
    // The working period's tables again, after a carry-over left the period in the next one.
    void BackToMarch()
    {
        SetDate(2026, 3, 14);
        ASSERT_TRUE(m_use->Open(false, true, true));
    }
    // "N_PP T_CODE quantity from type" of a document's lines in the period the tables are in.
    std::string Opening(const std::string& vol)
    {
        CDbTable& t = Lines();
        std::string out;
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
            if (t.GetTrimmedTextByName("T_VOL") == vol)
                out += (out.empty() ? "" : "; ") + t.GetTrimmedTextByName("T_CODE") + " "
                       + Num(t.GetNumberByName("T_QUANT")) + " " + t.GetTrimmedTextByName("T_FROM") + " "
                       + t.GetTrimmedTextByName("D_TYPE");
        return out;
    }
    bool HasDoc(const std::string& number)
    {
        CDbTable& t = Table(33);
        const int order = t.SetOrder(1);
        const bool found = t.Seek(number, false) && t.GetTrimmedTextByName("D_NUM") == number;
        t.SetOrder(order);
        return found;
    }
    bool CarriedBit(const std::string& store, int subPeriod) { return StoreCarried(store, "202603", subPeriod); }
    // MakeMarch carried over without a stop: what it leaves and how many writes it made.
    CCarryOutcome Uninterrupted(int& writes)
    {
        MakeMarch();
        {
            CXbWriteFault count(1 << 30);
            EXPECT_TRUE(Carry(kStoresWindow));
            writes = count.Calls();
        }
        return Outcome();
    }
    // What the carry-over left in the next period, then (back in March) in the working period.
    CCarryOutcome Outcome()
    {
        CCarryOutcome o;
        o.nextDocs = Records(33);
        o.nextLines = Records(34);
        BackToMarch();
        o.docs = Records(33);
        o.lines = Records(34);
        o.bit = CarriedBit("01", 1);
        return o;
    }
};

TEST_F(CarryOverTest, TheStoresRestsFutureOrdersAndSalesStillToComeMoveIntoTheNextSubPeriod)
{
    MakeMarch();
    ASSERT_TRUE(Carry(kStoresWindow));
    ASSERT_EQ(m_desktop.ui.Questions().size(), 1u);
    EXPECT_EQ(Cp1251ToUtf8(m_desktop.ui.Questions()[0].text), "Перенести остатки на 16.03.26 ?");
    // The user is left in the next sub-period without a working day, the window reopened.
    EXPECT_EQ(m_period.m_numberPrefix, "0302");
    EXPECT_EQ(m_period.m_start.ToDateKey(), "20260316");
    EXPECT_TRUE(m_period.m_workingDate.IsEmpty());
    ASSERT_EQ(m_services.Calls("reopen").size(), 1u);
    EXPECT_EQ(m_services.Calls("reopen")[0].window, kStoresWindow);
    EXPECT_FALSE(GetVariable(SysVars().IsMono).ToLogical());
    // The lines the user had open follow into the next period, shared with the other users.
    EXPECT_NE(Table(34).GetFilePath().find("0302LIN"), std::string::npos);
    EXPECT_TRUE(Table(34).IsOpenedShared());
    // The tables are the next sub-period's now: one opening line per lot with rest, nothing for
    // the sold-out lot, the sale still to come with its own type, the order with its line.
    EXPECT_TRUE(HasDoc("0103.002"));
    EXPECT_TRUE(HasDoc("0103..02"));
    EXPECT_TRUE(HasDoc("01030004"));
    EXPECT_EQ(Opening("0103.002"), "000123 6 0103000101 00; 000789 3 0103000301 22");
    EXPECT_EQ(Opening("01030004"), "000123 2  23");
    EXPECT_TRUE(CarriedBit("01", 1));
    EXPECT_FALSE(CarriedBit("01", 2));
    // The working period: the lot's carried rest and date, the order gone from it.
    BackToMarch();
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    EXPECT_DOUBLE_EQ(Field("T_RMOVE"), 6);
    EXPECT_EQ(Lines().GetFieldValue(Lines().GetFieldIndex("R_DATE")).ToDateKey(), "20260316");
    EXPECT_EQ(Opening("01030004"), "");
    EXPECT_FALSE(HasDoc("01030004"));
    EXPECT_TRUE(m_desktop.ui.Messages().empty());
}

TEST_F(CarryOverTest, ASecondRunUpdatesTheOpeningLinesAndDropsWhatIsNoLongerCarried)
{
    MakeMarch();
    ASSERT_TRUE(Carry(kStoresWindow));
    BackToMarch();
    // After the first carry-over: one more unit of the first item sold, the rest of the sale still
    // to come handed over.
    AddDoc({{"D_NUM", "01030005"}, {"S_CODE", "01"}, {"D_TYPE", "22"}, {"D_DATE", Date(2026, 3, 12)}});
    Take("0103000101", "000123", 6, "01030005", "01");
    ASSERT_TRUE(GoToLine("01030003", "01", "000789"));
    Lines().PutValueByName("T_RMOVE", CValue::FromDouble(1));
    ASSERT_TRUE(Lines().Flush());
    ASSERT_TRUE(Carry(kStoresWindow));
    EXPECT_EQ(Opening("0103.002"), "000789 2 0103000301 22");
    EXPECT_EQ(Opening("0103..02"), "");
    EXPECT_TRUE(CarriedBit("01", 1));
}

TEST_F(CarryOverTest, OneStoreFromTheLinesWindowLeavesTheOtherStoreAlone)
{
    ASSERT_TRUE(Table(27).Append(false, false, nullptr, nullptr));
    Table(27).PutTextByName("S_CODE", "02");
    ASSERT_TRUE(Table(27).Flush());
    AddLot("01030001", "01", "000123", 10);
    AddLot("02030001", "01", "000123", 7);
    CTradeVars::SetT_SCODE("02");
    ASSERT_TRUE(Carry(kLinesWindow));
    EXPECT_EQ(Opening("0203.002"), "000123 7 0203000101 00");
    EXPECT_FALSE(HasDoc("0103.002"));
    EXPECT_TRUE(CarriedBit("02", 1));
    EXPECT_FALSE(CarriedBit("01", 1));
}

TEST_F(CarryOverTest, DecemberCarriesIntoTheNextYearsFolder)
{
    SetDate(2026, 12, 10);
    ASSERT_TRUE(m_use->Open(false, true, true));
    AddLot("01120001", "01", "000123", 4);
    ASSERT_TRUE(Carry(kStoresWindow));
    EXPECT_EQ(m_period.m_start.ToDateKey(), "20270101");
    EXPECT_EQ(Opening("0101.001"), "000123 4 0112000101 00");
}

TEST_F(CarryOverTest, WithoutRightsOrPeriodOrWhenDeclinedNothingHappens)
{
    MakeMarch();
    m_services.m_access[kStoresWindow] = 2;
    EXPECT_FALSE(RunCarryOverCommand(kStoresWindow));
    ASSERT_EQ(m_desktop.ui.Messages().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Messages()[0].id, 782);
    m_services.m_access.clear();
    m_desktop.ui.AnswerNo();
    EXPECT_FALSE(RunCarryOverCommand(kStoresWindow));
    m_period.SetCurrent(false);
    EXPECT_FALSE(RunCarryOverCommand(kStoresWindow));
    ASSERT_EQ(m_desktop.ui.Messages().size(), 2u);
    EXPECT_EQ(m_desktop.ui.Messages()[1].id, 879);
    m_period.SetCurrent(true);
    EXPECT_EQ(m_period.m_numberPrefix, "0301");
    EXPECT_TRUE(m_services.Calls("reopen").empty());
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    EXPECT_DOUBLE_EQ(Field("T_RMOVE"), 0);
}

// Another user holding the working period's lines: the carry-over gives up before it writes.
TEST_F(CarryOverTest, AnotherProcessHoldingTheLinesMakesItGiveUpWithNothingWritten)
{
    MakeMarch();
    const std::vector<std::string> before = Records(34);
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other user: the working period's lines opened by its own (the item stock table is
        // every user's own and is left to the parent); a limit as any forked user's.
        ::alarm(kUserSeconds);
        m_use.reset();
        OpenTablesAsOwnProcess();
        CDbUseSet own(34, 1);
        if (!own.Open())
            ::_exit(2);
        CDbTable& t = Table(34);
        t.GoTop(false);
        const bool locked = t.Lock(true);
        char c = locked ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(locked ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    m_desktop.ui.Keep([](const CAskedQuestion& q) -> std::optional<CScriptedAnswer> {
        if (q.id == 880)
            return std::nullopt;
        CScriptedAnswer a;
        a.kind = CScriptedAnswer::No;
        return a;
    });
    EXPECT_FALSE(Carry(kStoresWindow));
    bool asked = false;
    for (const CAskedQuestion& q : m_desktop.ui.Questions())
        asked = asked || Cp1251ToUtf8(q.text).find("занят в сети") != std::string::npos;
    EXPECT_TRUE(asked);
    (void)!::write(release[1], &c, 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(m_period.m_numberPrefix, "0301");
    EXPECT_FALSE(GetVariable(SysVars().IsMono).ToLogical());
    EXPECT_EQ(Records(34), before);
    EXPECT_TRUE(HasDoc("01030004"));
    for (const CShownMessage& m : m_desktop.ui.Messages())
        EXPECT_NE(m.id, 899);
    EXPECT_TRUE(m_services.Calls("reopen").empty());
}

// Every write of the carry-over fails in turn (a full disk): the run says it did not finish, the
// period is back, and a second run leaves exactly what an uninterrupted run leaves.
TEST_F(CarryOverTest, AStopAtAnyWriteIsFinishedByASecondRun)
{
    // The write error's questions are declined: the failure stands.
    m_desktop.ui.Keep([](const CAskedQuestion& q) -> std::optional<CScriptedAnswer> {
        if (q.id == 880 || CTestDesktop::IsLoginQuestion(q))
            return std::nullopt;
        CScriptedAnswer a;
        a.kind = q.kind == EQuestionKind::YesNo ? CScriptedAnswer::No : CScriptedAnswer::Cancel;
        return a;
    });
    int writes = 0;
    const CCarryOutcome expected = Uninterrupted(writes);
    ASSERT_GT(writes, 10);
    int unfinished = 0, told = 0;
    // Each of the first writes (the opening documents, the first lots), then every tenth: every
    // write was swept once by hand; the whole sweep takes minutes.
    for (int failAt = 1; failAt <= writes; failAt += failAt < 20 ? 1 : 10) {
        SCOPED_TRACE(failAt);
        m_use.reset();
        Reset();
        Open();
        MakeMarch();
        bool ok = false;
        {
            CXbWriteFault fault(failAt);
            ok = Carry(kStoresWindow);
        }
        if (!ok) {
            ++unfinished;
            for (const CShownMessage& m : m_desktop.ui.Messages())
                told += m.id == 899;
            EXPECT_EQ(m_period.m_numberPrefix, "0301");
            ASSERT_TRUE(m_use->Open(false, true, true));
            EXPECT_TRUE(Carry(kStoresWindow));
        }
        const CCarryOutcome got = Outcome();
        EXPECT_EQ(got.nextDocs, expected.nextDocs);
        EXPECT_EQ(got.nextLines, expected.nextLines);
        EXPECT_EQ(got.docs, expected.docs);
        EXPECT_EQ(got.lines, expected.lines);
        EXPECT_EQ(got.bit, expected.bit);
    }
    EXPECT_GT(unfinished, 30);
    EXPECT_GT(told, 25);
}

// A child, another run of the program, carries over and is killed at its n-th write, for n over
// the run's writes; the program starts again (its journal repairs what the child had open) and the
// user runs the carry-over once more: the files are an uninterrupted run's.
TEST_F(CarryOverTest, AKillAtAnyWriteIsFinishedByRunningItAgainAfterARestart)
{
    int writes = 0;
    const CCarryOutcome expected = Uninterrupted(writes);
    int killed = 0;
    for (int n = 1; n <= writes; n += n < 8 ? 1 : 11) {
        SCOPED_TRACE(n);
        m_use.reset();
        Reset();
        Open();
        MakeMarch();
        // The other run opens the working period's tables alone: this one lets them go.
        m_use.reset();
        killed += KilledAtWrite(
            n, nullptr, [] { RunCarryOverCommand(kStoresWindow); }, AnswerYesToAll);
        Restart();
        Open();
        // The child's run may have ended: the period it left is the parent's own.
        ASSERT_TRUE(Carry(kStoresWindow));
        EXPECT_TRUE(Outcome() == expected);
    }
    EXPECT_GT(killed, 10);
}

// Two users start the carry-over at once: neither waits for the other for ever; the one that did
// not get the tables gives up with nothing written, and a further run ends as an uninterrupted one.
TEST_F(CarryOverTest, TwoCarryOversAtOnceNeitherWaitsForTheOther)
{
    int writes = 0;
    const CCarryOutcome expected = Uninterrupted(writes);
    m_use.reset();
    Reset();
    Open();
    MakeMarch();
    m_use.reset();
    pid_t children[2];
    for (pid_t& child : children) {
        // The other user's tables: not waited for.
        child = ForkUser([](const CAskedQuestion& q) -> std::optional<CScriptedAnswer> {
            CScriptedAnswer a;
            a.kind = q.id == 880                      ? CScriptedAnswer::Yes
                     : q.kind == EQuestionKind::YesNo ? CScriptedAnswer::No
                                                      : CScriptedAnswer::Cancel;
            return a;
        });
        ASSERT_GE(child, 0);
        if (child == 0)
            ::_exit(RunCarryOverCommand(kStoresWindow) ? 0 : 1);
    }
    int done = 0;
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        done += WEXITSTATUS(status) == 0;
    }
    EXPECT_GE(done, 1);
    Restart();
    Open();
    ASSERT_TRUE(Carry(kStoresWindow));
    EXPECT_TRUE(Outcome() == expected);
}

} // namespace
