// The period's end among several processes: the client carry-over killed at any write and run
// again after a restart, a stock count or a cash report beside another user selling the same item,
// and a carry-over against a count.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "core/dbuse.h"
#include "core/names.h"
#include "tests/trade/lines_fixture.h"
#include "tests/xbase/xbfault.h"
#include "xbase/xbfile.h"
#include "trade/carryover.h"
#include "trade/docevents.h"
#include "trade/rowlock.h"
#include "trade/taker.h"
#include "trade/tradevars.h"

namespace {

constexpr int kStoresWindow = 27, kStatementWindow = 57;
constexpr int kShortfall = 834;

// What a run left: the next sub-period's documents and lines, the working period's.
struct CPeriodsOutcome {
    std::vector<std::string> nextDocs, nextLines, docs, lines;
    bool operator==(const CPeriodsOutcome&) const = default;
};

// Before each write of this process into its files as they are (not one extending a file)
// another user is asked (a byte on one pipe) and answers (a byte on the other): what that user
// sees with this process stopped at each of those writes.
struct CPauseAtWrite {
    static void Arm(int ask, int answer)
    {
        State() = {ask, answer, {}};
        XbSetWriteFunction(Write);
    }
    static std::string Disarm()
    {
        XbSetWriteFunction(nullptr);
        return State().answers;
    }

private:
    struct CState {
        int ask = -1, answer = -1;
        std::string answers;
    };
    static CState& State()
    {
        static CState state;
        return state;
    }
    static ssize_t Write(int fd, const void* data, size_t len, off_t offset)
    {
        // Not inside the engine's append of a record, whose few writes hold the file's end and
        // never wait for anything.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && offset + off_t(len) <= st.st_size) {
            CState& s = State();
            char c = 'w';
            if (::write(s.ask, &c, 1) == 1 && ::read(s.answer, &c, 1) == 1)
                s.answers += c;
        }
        return ::pwrite(fd, data, len, offset);
    }
};

class CarryUsersTest : public CLinesFixture {
protected:
    // Clients 20001 and 20003 settle row by row, 20002 by its balance only: invoices paid and
    // unpaid, payments into the opening debt, a prepayment partly used.
    void MakeClients()
    {
        OpenClients();
        struct CClient {
            const char* code;
            bool rowByRow;
            double rest;
        };
        for (const CClient& c : {CClient{"20001", true, 0}, CClient{"20002", false, 75}, CClient{"20003", true, 0}}) {
            AppendRow(
                Table(31),
                {{"C_CODE", c.code}, {"C_NAME", std::string("Клиент ") + c.code}, {"C_OPL", c.rowByRow ? "T" : "F"}});
            CDbTable& s = Table(43);
            ASSERT_TRUE(s.Append(false, false, nullptr, nullptr));
            s.PutValueByName("C_CODE", CValue::FromString(c.code));
            s.PutValueByName("C_REST", CValue::FromDouble(c.rest));
            ASSERT_TRUE(s.Flush());
        }
        struct CRow {
            const char *number, *client, *type;
            int day;
            bool payable, paid;
            double amount;
            const char* account;
        };
        for (const CRow& r : {CRow{"01030001", "20001", "22", 5, true, false, 100, ""},
                              CRow{"RR000001", "20001", "55", 6, false, true, 40, ""},
                              CRow{"PP000001", "20001", "56", 7, false, true, 50, ""},
                              CRow{"01030002", "20001", "22", 8, true, true, 20, "62"},
                              CRow{"01030003", "20003", "22", 3, true, false, 30, ""},
                              CRow{"01030004", "20003", "22", 9, true, false, 45, ""},
                              CRow{"RR000002", "20003", "55", 10, false, true, 15, ""}})
            AddDoc({{"D_NUM", r.number},
                    {"D_FROM", r.client},
                    {"D_TYPE", r.type},
                    {"D_DATE", Date(2026, 3, r.day)},
                    {"IS_OPL", r.payable},
                    {"YES_OPL", r.paid},
                    {"D_RSUM", r.amount},
                    {"D_BCNT", r.account}});
    }
    // The clients and their statement, as the statement window has them open.
    void OpenClients()
    {
        m_clients = std::make_unique<CDbUseSet>(43, 1);
        m_clients->Add(31, 1);
        ASSERT_TRUE(m_clients->Open(false, true, true));
    }
    bool Carry(int window)
    {
        m_desktop.ui.AnswerYes();
        return RunCarryOverCommand(window);
    }
    // The documents and lines of the next sub-period and of the working one, whatever period the
    // user is left in; the working period afterwards.
    CPeriodsOutcome Outcome()
    {
        CPeriodsOutcome o;
        for (const bool next : {true, false}) {
            SetDate(2026, 3, next ? 20 : 14);
            CDbUseSet use(33, 1);
            use.Add(34, 1);
            EXPECT_TRUE(use.Open(false, true, true));
            (next ? o.nextDocs : o.docs) = Records(33);
            (next ? o.nextLines : o.lines) = Records(34);
        }
        return o;
    }
    // Back to the test's start: every set let go first, the folder as the seed makes it.
    void Fresh()
    {
        m_clients.reset();
        m_use.reset();
        Reset();
        Open();
    }

    // ---- the count ----

    // Item 000123 in three lots of 10 of store 01, and a count of it.
    uint32_t MakeCount(double counted)
    {
        AddItem("000123", 9, 20);
        for (const char* vol : {"01038001", "01038002", "01038003"})
            m_lots.push_back(AddLot(vol, "01", "000123", 10, "11", 12, 8));
        return AddSource("01038010", "2C", "Пересчёт", {{"000123", counted}});
    }
    bool Settle(uint32_t count)
    {
        Table(33).GoTo(count, false);
        return CDocEvents::Docs()->SettleStockCount();
    }
    // A taker selling from store 01's lots into the sale 01038020 of another user.
    CItemTaker Seller()
    {
        m_sale.targetNumber = "01038020";
        m_sale.targetType = "22";
        m_sale.targetDate = Date(2026, 3, 10);
        m_sale.targetStart = m_period.m_start;
        m_sale.destination = "20001";
        m_sale.lotPrefix = "01";
        return CItemTaker(&m_sale);
    }
    // Units `taker` got of `quantity` taken by key (the item and store, or one lot).
    double Sell(CItemTaker& taker, double quantity, const std::string& key)
    {
        Lines().SetOrder(3);
        return quantity - taker.Take(-quantity, &key, 0, 0);
    }
    static std::string LotKey(const std::string& vol) { return "000123" + vol + "01"; }
    // The quantity on the live lines of a document.
    double Quantity(const std::string& vol)
    {
        double sum = 0;
        CDbTable& t = Lines();
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
            if (!t.IsDeleted() && t.GetTrimmedTextByName("T_VOL") == vol)
                sum += t.GetNumberByName("T_QUANT");
        return sum;
    }
    // Every lot's rest is its quantity less what its takers took, never below 0; their sum.
    double CheckedRests()
    {
        std::map<std::string, double> taken;
        CDbTable& t = Lines();
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
            if (!t.IsDeleted() && !t.GetTrimmedTextByName("T_FROM").empty())
                taken[t.GetTrimmedTextByName("T_FROM")] += t.GetNumberByName("T_QUANT");
        double rests = 0;
        for (uint32_t lot : m_lots) {
            t.GoTo(lot, false);
            const std::string reference = t.GetTrimmedTextByName("T_VOL") + t.GetTrimmedTextByName("N_PP");
            EXPECT_DOUBLE_EQ(t.GetNumberByName("T_REST"), 10 - taken[reference]) << reference;
            EXPECT_GE(t.GetNumberByName("T_REST"), 0) << reference;
            rests += t.GetNumberByName("T_REST");
        }
        return rests;
    }
    // The quantity on the lines of the live documents of a type.
    double Taken(const std::string& type)
    {
        double sum = 0;
        CDbTable& d = Table(33);
        std::vector<std::string> numbers;
        for (d.GoTop(false); !d.IsEof(); d.Skip(1, false))
            if (!d.IsDeleted() && d.GetTrimmedTextByName("D_TYPE") == type)
                numbers.push_back(d.GetTrimmedTextByName("D_NUM"));
        for (const std::string& number : numbers)
            sum += Quantity(number);
        return sum;
    }
    bool Shown(int id)
    {
        for (const CShownMessage& m : m_desktop.ui.Messages())
            if (m.id == id)
                return true;
        return false;
    }

    std::unique_ptr<CDbUseSet> m_clients;
    std::vector<uint32_t> m_lots;
    CItemTakerSource m_sale;
};

// A child, another run of the program, carries every client's balance over and is killed at its
// n-th write; the program starts again (its journal repairs what the child had open)
// and the user runs the carry-over once more: both periods' documents are an uninterrupted run's.
TEST_F(CarryUsersTest, AClientCarryOverKilledAtAnyWriteIsFinishedByRunningItAgain)
{
    CTradeVars::SetIsTo(false);
    MakeClients();
    int writes = 0;
    {
        CXbWriteFault count(1 << 30);
        ASSERT_TRUE(Carry(kStatementWindow));
        writes = count.Calls();
    }
    const CPeriodsOutcome expected = Outcome();
    ASSERT_GT(writes, 10);
    ASSERT_FALSE(expected.nextDocs.empty());
    int killed = 0, runs = 0;
    // Each of the first writes (the opening debts, the first rows), then every sixth: every write
    // was swept once by hand.
    for (int n = 1; n <= writes; n += n < 16 ? 1 : 6) {
        SCOPED_TRACE(n);
        ++runs;
        Fresh();
        CTradeVars::SetIsTo(false);
        MakeClients();
        // The other run opens the working period's tables alone: this one lets them go.
        m_clients.reset();
        m_use.reset();
        killed += KilledAtWrite(
            n, [this] { OpenClients(); }, [] { RunCarryOverCommand(kStatementWindow); }, AnswerYesToAll);
        Restart();
        CTradeVars::SetIsTo(false);
        Open();
        OpenClients();
        ASSERT_TRUE(Carry(kStatementWindow));
        EXPECT_TRUE(Outcome() == expected);
    }
    EXPECT_EQ(killed, runs); // every write counted is one the carry-over makes
}

// While the count waits for a lot another user holds, it holds nothing else: that user sells the
// counted item from the other lots at once, without a question; then the count takes what it
// found missing and the lots' rests add up.
TEST_F(CarryUsersTest, ACountWaitingForALotLeavesTheItemsOtherLotsFree)
{
    const uint32_t count = MakeCount(12);
    AddDoc({{"D_NUM", "01038020"}, {"S_CODE", "01"}, {"D_TYPE", "22"}, {"D_DATE", Date(2026, 3, 10)}});
    int held[2], go[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(go), 0);
    m_use.reset();
    int asked = 0;
    const pid_t seller = ForkUser([&asked](const CAskedQuestion&) -> std::optional<CScriptedAnswer> {
        ++asked;
        CScriptedAnswer a;
        a.kind = CScriptedAnswer::No;
        return a;
    });
    ASSERT_GE(seller, 0);
    if (seller == 0) {
        OpenShared();
        CItemTaker taker = Seller();
        const bool ok = Lines().HoldRecordLock(m_lots[0]);
        char c = ok ? 'h' : 'n';
        (void)!::write(held[1], &c, 1);
        (void)!::read(go[0], &c, 1);
        const double got = Sell(taker, 1, LotKey("01038002")) + Sell(taker, 1, LotKey("01038003"));
        c = char('0' + int(got) + 10 * asked);
        (void)!::write(held[1], &c, 1);
        (void)!::read(go[0], &c, 1);
        Lines().ReleaseRecordLock(m_lots[0]);
        (void)!::write(held[1], "r", 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(held[0], &c, 1), 1);
    ASSERT_EQ(c, 'h');
    OpenShared();
    std::string sold;
    int questions = 0;
    m_desktop.ui.Keep([&](const CAskedQuestion& q) -> std::optional<CScriptedAnswer> {
        if (q.kind != EQuestionKind::YesNo)
            return std::nullopt;
        if (++questions == 1) {
            // The count waits for the first lot: the seller sells from the second and third.
            char r = 0;
            (void)!::write(go[1], "s", 1);
            if (::read(held[0], &r, 1) == 1)
                sold = std::string(1, r);
            (void)!::write(go[1], "r", 1);
            EXPECT_EQ(::read(held[0], &r, 1), 1);
        }
        CScriptedAnswer a;
        a.kind = CScriptedAnswer::Yes; // once more
        return a;
    });
    EXPECT_TRUE(Settle(count));
    EXPECT_TRUE(UserFinished(seller));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(sold, "2"); // two units, no question
    // The count found 18 missing of 30 and took them oldest first past the seller's unit.
    EXPECT_DOUBLE_EQ(Taken("20"), 18);
    EXPECT_DOUBLE_EQ(Quantity("01038020"), 2);
    EXPECT_DOUBLE_EQ(CheckedRests(), 10);
    EXPECT_EQ(DocLines("01038010"), "");
    EXPECT_FALSE(Shown(kShortfall));
}

// At every write of a settle, the item's lots the count takes nothing from are free: it holds no
// lot but the one it takes from, and no whole file, so another user's take waits for one lot at most.
TEST_F(CarryUsersTest, AtEveryWriteOfACountTheItemsOtherLotsAreFree)
{
    // 25 counted of 30: the 5 missing come from the first lot alone.
    const uint32_t count = MakeCount(25);
    int ask[2], answer[2];
    ASSERT_EQ(::pipe(ask), 0);
    ASSERT_EQ(::pipe(answer), 0);
    m_use.reset();
    const pid_t other = ForkUser();
    ASSERT_GE(other, 0);
    if (other == 0) {
        ::close(ask[1]);
        ::close(answer[0]);
        OpenShared();
        for (char c = 0; ::read(ask[0], &c, 1) == 1;) {
            int free = 0; // a bit for each lot that could be locked
            for (size_t i = 0; i < m_lots.size(); ++i) {
                Lines().GoTo(m_lots[i], false);
                CTradeRowLock lock(Lines(), CTradeRowLock::EMode::Try);
                free |= lock.Held() << i;
            }
            c = char('0' + free);
            (void)!::write(answer[1], &c, 1);
        }
        ::_exit(0);
    }
    ::close(ask[0]);
    ::close(answer[1]);
    OpenShared();
    CPauseAtWrite::Arm(ask[1], answer[0]);
    EXPECT_TRUE(Settle(count));
    const std::string seen = CPauseAtWrite::Disarm();
    ::close(ask[1]);
    EXPECT_TRUE(UserFinished(other));
    ::close(answer[0]);
    // The second and third lot always free; the first held while the count takes from it.
    EXPECT_EQ(seen.find_first_not_of("67"), std::string::npos) << seen;
    EXPECT_NE(seen.find('6'), std::string::npos) << seen;
    EXPECT_NE(seen.find('7'), std::string::npos) << seen;
    EXPECT_DOUBLE_EQ(Taken("20"), 5);
}

// Another user sells the item unit by unit while a count or a cash report of it runs, wanting more
// than it leaves: both end, whoever came second gets what was left (the count 834 and its line
// kept, the report its shortage when it fell short), and what was sold, written off or sold through
// the register and left adds up to what there was.
TEST_F(CarryUsersTest, ACountOrACashReportBesideASellerOfTheSameItemBothEndAndTheRestsAddUp)
{
    constexpr int kSales = 15;
    // The kind, and how many units the seller sells before the other starts.
    const struct {
        bool count;
        int first;
    } rounds[] = {{true, 0}, {false, 0}, {true, 8}, {false, kSales}, {true, 1}, {false, 4}};
    m_desktop.ui.KeepAnswering(Utf8ToCp1251("Повторить"));
    for (int round = 0; round < int(std::size(rounds)); ++round) {
        SCOPED_TRACE(round);
        const bool count = rounds[round].count;
        if (round > 0)
            Fresh();
        m_lots.clear();
        // The count finds 18 missing; the report sold 20.
        uint32_t source = MakeCount(12);
        if (!count)
            source = AddSource("01038011", "2K", "Смена 1", {{"000123", 20}});
        AddDoc({{"D_NUM", "01038020"}, {"S_CODE", "01"}, {"D_TYPE", "22"}, {"D_DATE", Date(2026, 3, 10)}});
        int result[2], started[2];
        ASSERT_EQ(::pipe(result), 0);
        ASSERT_EQ(::pipe(started), 0);
        m_use.reset();
        const pid_t seller = ForkUser();
        ASSERT_GE(seller, 0);
        if (seller == 0) {
            OpenShared();
            CItemTaker taker = Seller();
            double got = 0;
            for (int i = 0; i < kSales; ++i) {
                if (i == rounds[round].first)
                    (void)!::write(started[1], "s", 1);
                got += Sell(taker, 1, "00012301");
            }
            if (rounds[round].first == kSales)
                (void)!::write(started[1], "s", 1);
            const char c = char('a' + int(got));
            (void)!::write(result[1], &c, 1);
            ::_exit(0);
        }
        ::close(started[1]);
        char c = 0;
        EXPECT_EQ(::read(started[0], &c, 1), 1);
        ::close(started[0]);
        OpenShared();
        m_desktop.ui.ClearRecords();
        Table(33).GoTo(source, false);
        const bool done = count ? CDocEvents::Docs()->SettleStockCount() : CDocEvents::Docs()->PostCashReport();
        const std::string got = ReadUserResults(result, 1);
        EXPECT_TRUE(UserFinished(seller));
        ASSERT_EQ(got.size(), 1u);
        const double sold = got[0] - 'a', taken = Taken(count ? "20" : "25");
        EXPECT_DOUBLE_EQ(Quantity("01038020"), sold);
        EXPECT_DOUBLE_EQ(sold + taken + CheckedRests(), 30);
        const std::string number = count ? "01038010" : "01038011";
        if (DocLines(number).empty()) {
            EXPECT_TRUE(done);
            EXPECT_FALSE(Shown(kShortfall));
            if (!count) {
                EXPECT_DOUBLE_EQ(taken, 20);
            }
        } else {
            // Short: the seller took the last units first.
            EXPECT_DOUBLE_EQ(CheckedRests(), 0);
            if (count) {
                EXPECT_TRUE(Shown(kShortfall));
                EXPECT_EQ(DocLines(number), "01 000123 12 ");
            } else {
                EXPECT_EQ(DocLines(number), "01 000123 " + Num(20 - taken) + " ");
                Table(33).GoTo(source, false);
                EXPECT_EQ(Cp1251ToUtf8(Table(33).GetTrimmedTextByName("D_MEMO")), "НЕ ХВАТИЛО ЭТОГО ТОВАРА!");
            }
        }
    }
}

// A carry-over and a count of its store at once, in two processes that wait for each other's
// tables: neither waits for good; each ends done or having written nothing, and once both are run
// to their end the next period carries the count's result.
TEST_F(CarryUsersTest, ACarryOverAgainstACountNeitherWaitsForTheOther)
{
    constexpr int kRounds = 6;
    // One after the other, as one user would: the count, then the carry-over; or the carry-over
    // first, and again after the count.
    CPeriodsOutcome countFirst, carryFirst;
    for (int round = 0; round < kRounds + 2; ++round) {
        SCOPED_TRACE(round);
        if (round > 0)
            Fresh();
        m_lots.clear();
        const uint32_t count = MakeCount(13);
        if (round < 2) {
            if (round == 1) {
                ASSERT_TRUE(Carry(kStoresWindow));
                SetDate(2026, 3, 14);
                Open();
            }
            ASSERT_TRUE(Settle(count));
            ASSERT_TRUE(Carry(kStoresWindow));
            (round == 0 ? countFirst : carryFirst) = Outcome();
            continue;
        }
        int result[2];
        ASSERT_EQ(::pipe(result), 0);
        m_use.reset();
        pid_t users[2];
        for (int i = 0; i < 2; ++i) {
            users[i] = ForkUser();
            ASSERT_GE(users[i], 0);
            if (users[i] == 0) {
                m_desktop.ui.Keep(AnswerYesToAll); // the carry-over's question and every wait
                bool ok = false;
                if (i == 0) {
                    OpenShared();
                    ok = !HasFatalFailure() && Settle(count);
                } else {
                    ok = RunCarryOverCommand(kStoresWindow);
                }
                bool half = false;
                for (const CShownMessage& m : m_desktop.ui.Messages())
                    half = half || m.id == 899;
                const char c = char((i == 0 ? 'a' : 'A') + (ok ? 0 : half ? 2 : 1));
                (void)!::write(result[1], &c, 1);
                ::_exit(0);
            }
        }
        const std::string got = ReadUserResults(result, 2);
        for (pid_t user : users)
            EXPECT_TRUE(UserFinished(user));
        // Given up with something written: left to the next run, but not asked for here.
        EXPECT_EQ(got.find_first_of("cC"), std::string::npos) << got;
        Open();
        const std::string counted = DocLines("01038010");
        if (got.find('a') == std::string::npos) {
            // The count gave up: the count whole, no result made.
            EXPECT_EQ(counted, "01 000123 13 ");
            EXPECT_DOUBLE_EQ(Taken("20"), 0);
            EXPECT_TRUE(Settle(count));
        } else {
            EXPECT_EQ(counted, "");
        }
        ASSERT_TRUE(Carry(kStoresWindow));
        const CPeriodsOutcome o = Outcome();
        EXPECT_TRUE(o == countFirst || o == carryFirst) << got;
    }
    EXPECT_FALSE(countFirst == carryFirst); // the two orders are told apart
}

} // namespace
