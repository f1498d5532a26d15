// Several users on one item's lots: a line held by another user makes a redistribution, a relink and
// a return wait (never give up on it nor wait holding a lot), and two users working on lots that
// depend on each other (a recount against a return through a transfer, a loop of two lots) both
// finish with figures that add up.
#include "tests/trade/lines_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "trade/doctypes.h"
#include "trade/tradevars.h"

namespace {

class LineRacesTest : public CLinesFixture {
protected:
    LineRacesTest() { m_unlinked = FormatDocRef("01", false); }

    void Post(const std::string& number, bool fix = false) { Sink().PostLines(&number, false, -1, fix); }

    // Another user holds the line of `record` until the parent's busy question number `releaseAt`;
    // the parent declines the questions before it and answers that one "Повторить" once the
    // line is free.
    class CHeldElsewhere {
    public:
        CHeldElsewhere(LineRacesTest& test, uint32_t record, int releaseAt) : m_test(test), m_releaseAt(releaseAt)
        {
            EXPECT_EQ(::pipe(m_held), 0);
            EXPECT_EQ(::pipe(m_release), 0);
            ::signal(SIGPIPE, SIG_IGN); // a user that ended early is told in Finish, not by a signal
            m_user = test.ForkUser();
            if (m_user == 0) {
                ::close(m_held[0]);
                ::close(m_release[1]);
                const bool ok = test.Lines().HoldRecordLock(record);
                (void)!::write(m_held[1], "h", 1);
                char c = 0;
                (void)!::read(m_release[0], &c, 1);
                test.Lines().ReleaseRecordLock(record);
                (void)!::write(m_held[1], "r", 1);
                ::_exit(ok ? 0 : 1);
            }
            ::close(m_release[0]);
            ::close(m_held[1]);
            char c = 0;
            EXPECT_EQ(::read(m_held[0], &c, 1), 1);
            test.m_desktop.ui.Keep([this](const CAskedQuestion& q) -> std::optional<CScriptedAnswer> {
                if (q.kind != EQuestionKind::YesNo)
                    return std::nullopt;
                CScriptedAnswer a;
                a.kind = ++m_asked < m_releaseAt ? CScriptedAnswer::No : CScriptedAnswer::Yes;
                if (m_asked == m_releaseAt)
                    Release();
                return a;
            });
        }
        // The other user lets the line go (if it still holds it) and ends; how many questions were asked.
        int Finish()
        {
            Release();
            EXPECT_TRUE(UserFinished(m_user));
            ::close(m_held[0]);
            return m_asked;
        }

    private:
        void Release()
        {
            if (m_released)
                return;
            m_released = true;
            (void)!::write(m_release[1], "x", 1);
            ::close(m_release[1]);
            char c = 0;
            EXPECT_EQ(::read(m_held[0], &c, 1), 1); // let go
        }

        LineRacesTest& m_test;
        int m_releaseAt;
        int m_held[2] = {-1, -1}, m_release[2] = {-1, -1};
        pid_t m_user = -1;
        int m_asked = 0;
        bool m_released = false;
    };
    // "T_FROM quantity" of the live lines of a document and item, in record order.
    std::string Takings(const std::string& vol, const std::string& code = "000123")
    {
        std::string out;
        CDbTable& t = Lines();
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
            if (!t.IsDeleted() && t.GetTrimmedTextByName("T_VOL") == vol && t.GetTrimmedTextByName("T_CODE") == code)
                out += (out.empty() ? "" : "; ") + t.GetTrimmedTextByName("T_FROM") + " "
                       + Num(t.GetNumberByName("T_QUANT"));
        return out;
    }

    std::string m_unlinked;
};

TEST_F(LineRacesTest, ARedistributionWaitsForATakerHeldElsewhere)
{
    AddUnlinkedLine(m_unlinked, "000123", 5.0);
    const uint32_t sale = AddTaker("01030005", "01", m_unlinked + "01", 5);
    AddLot("01030001", "01", "000123", 3);
    m_use.reset();
    OpenShared();
    // The posting that comes first gives up on the held sale (the first question declined); the
    // redistribution after it waits for the sale and asks the second.
    CHeldElsewhere other(*this, sale, 2);
    Sink().RedistributeStoreLines(m_unlinked);
    EXPECT_EQ(other.Finish(), 2);
    EXPECT_EQ(Takings("01030005"), "0103000101 3; " + m_unlinked + "01 2");
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    EXPECT_DOUBLE_EQ(Field("T_REST"), 0);
    EXPECT_DOUBLE_EQ(Field("T_MOVE"), 3);
}

TEST_F(LineRacesTest, ARelinkWaitsForATakerHeldElsewhere)
{
    AddLot("01030001", "01", "000123", 10);
    const uint32_t sale = AddTaker("01030002", "01", "0103000101", 4);
    Post("01030001");
    std::string store;
    Sink().MarkForRelink("01030001", store);
    m_use.reset();
    OpenShared();
    CHeldElsewhere other(*this, sale, 1);
    Sink().RelinkPending("01030001", nullptr, false);
    EXPECT_EQ(other.Finish(), 1);
    EXPECT_EQ(DocLines("01030001"), "");
    EXPECT_EQ(Takings("01030002"), m_unlinked + "01 4");
}

// A return walk gives a transfer (a "13" taker that is itself a lot, with a sale below it) back to
// its lot while another user recounts that lot again and again: the lot ends with all it had.
TEST_F(LineRacesTest, ARecountAgainstAReturnThroughATransferThatIsALot)
{
    constexpr int kTransfers = 6;
    AddLot("01030001", "01", "000123", 20);
    for (int i = 1; i <= kTransfers; ++i) {
        const std::string transfer = "0203000" + std::to_string(i);
        AddTaker(transfer, "01", "0103000101", 2, "13");
        AddTaker("0203002" + std::to_string(i), "01", transfer + "01", 1);
        Post(transfer);
    }
    Post("01030001");
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    ASSERT_DOUBLE_EQ(Field("T_PMOVE"), 2 * kTransfers);
    m_use.reset();
    const pid_t recount = ForkUser();
    if (recount == 0) {
        Open();
        for (int round = 0; round < 40; ++round)
            Post("01030001");
        ::_exit(0);
    }
    const pid_t walk = ForkUser();
    if (walk == 0) {
        Open();
        bool gone = true;
        for (int i = 1; i <= kTransfers; ++i)
            gone = Sink().ReturnFromCirculation("0203000" + std::to_string(i), true) && gone;
        ::_exit(gone ? 0 : 1);
    }
    EXPECT_TRUE(UserFinished(recount));
    EXPECT_TRUE(UserFinished(walk));
    Open();
    Post("01030001");
    ASSERT_TRUE(GoToLine("01030001", "01", "000123"));
    EXPECT_DOUBLE_EQ(Field("T_PMOVE"), 0);
    EXPECT_DOUBLE_EQ(Field("T_MOVE"), 0);
    EXPECT_DOUBLE_EQ(Field("T_REST"), 20);
    for (int i = 1; i <= kTransfers; ++i) {
        EXPECT_EQ(DocLines("0203000" + std::to_string(i)), "") << i;
        EXPECT_EQ(DocLines("0203002" + std::to_string(i)), "") << i;
    }
}

// Two transfers that take from each other, each user posting and walking from its own end: both
// finish, the loop is cut, and no rest falls below 0.
TEST_F(LineRacesTest, TwoUsersOnALoopOfTwoLotsFromBothEnds)
{
    const std::string ends[2] = {"01030001", "02030001"};
    for (int i = 0; i < 2; ++i)
        AddLine({{"T_VOL", ends[i]},
                 {"D_TYPE", "13"},
                 {"N_PP", "01"},
                 {"T_CODE", "000123"},
                 {"T_FROM", ends[1 - i] + "01"},
                 {"T_QUANT", 2.0},
                 {"T_MOVE", 2.0}});
    m_use.reset();
    pid_t users[2];
    for (int i = 0; i < 2; ++i) {
        users[i] = ForkUser();
        if (users[i] == 0) {
            Open();
            for (int round = 0; round < 20; ++round) {
                Post(ends[i]);
                Sink().SetLotsSource(ends[i], "1000" + std::to_string(round % 10));
            }
            ::_exit(0);
        }
    }
    for (pid_t user : users)
        EXPECT_TRUE(UserFinished(user));
    Open();
    // The cut end takes from its store's unlinked receipts once posted.
    std::string from[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(GoToLine(ends[i], "01", "000123"));
        from[i] = TextField("T_FROM");
        EXPECT_GE(Field("T_REST"), 0) << ends[i];
        EXPECT_GE(Sink().SoldQuantity(), 0) << ends[i];
    }
    EXPECT_FALSE(from[0] == ends[1] + "01" && from[1] == ends[0] + "01") << from[0] << " " << from[1];
}

} // namespace
