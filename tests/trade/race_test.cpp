// The recompute among other users: one who takes the document while its lines are posted, and
// another process taking from the receipt's lots while the receipt is recomputed again and again.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/eval.h"
#include "core/names.h"
#include "tests/trade/docs_fixture.h"
#include "trade/taker.h"
#include "trade/tradevars.h"

namespace {

class RecomputeRaceTest : public CDocsFixture {
protected:
    RecomputeRaceTest()
    {
        m_more.Add(26, 1);
        EXPECT_TRUE(m_more.Open(false, true, true));
    }
    ~RecomputeRaceTest() override
    {
        for (CDbTable* t : {&m_otherDocs, &m_otherLines})
            if (t->IsTableOpen())
                t->Close();
    }
    CDbTable& Lines() { return Table(34); }
    uint32_t Lot(const char* quantity)
    {
        return Add(Lines(), {{"T_VOL", "01030001"},
                             {"D_TYPE", "11"},
                             {"D_FROM", "10001"},
                             {"D_DATE", "20260302"},
                             {"N_PP", "01"},
                             {"T_CODE", "A1"},
                             {"IN_PRICE", "6"},
                             {"T_PRICE", "10"},
                             {"T_QUANT", quantity},
                             {"T_REST", quantity}});
    }

    CDbUseSet m_more;
    CDbTable m_otherDocs, m_otherLines;
};

// While the recompute posts the lines, with the header's lock let go, another user takes the
// document: the recompute writes nothing, marks it changed again and counts it as held.
TEST_F(RecomputeRaceTest, AUserTakingTheDocumentDuringThePostingKeepsItUnwritten)
{
    const uint32_t h = Header("01030001", "11", "10001", {{"D_NEW", "T"}, {"D_SUM", "5"}});
    const uint32_t lot = Lot("10");
    ASSERT_TRUE(m_otherDocs.Open(Docs().GetFilePath(), "OTHERD", true, false, 0));
    ASSERT_TRUE(m_otherLines.Open(Lines().GetFilePath(), "OTHERL", true, false, 0));
    m_otherLines.GoTo(lot, false);
    ASSERT_TRUE(m_otherLines.HoldRecordLock(lot));
    // The posting meets the other user's lot lock; meanwhile that user takes the document and lets
    // the lot go, and the posting tries again.
    int asked = 0;
    m_desktop.ui.Keep([&](const CAskedQuestion&) -> std::optional<CScriptedAnswer> {
        if (asked++ == 0) {
            m_otherDocs.GoTo(h, false);
            m_otherDocs.PutTextByName("U_CODE", "XY");
            EXPECT_TRUE(m_otherDocs.Flush());
            m_otherLines.ReleaseRecordLock(lot);
        }
        CScriptedAnswer a;
        a.kind = CScriptedAnswer::Yes;
        return a;
    });
    Docs().GoTo(h, false);
    bool held = false;
    EXPECT_TRUE(Sink().Recompute(true, &held));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(held);
    EXPECT_EQ(Doc(h, "D_NEW") + "/" + Doc(h, "D_SUM") + "/" + Doc(h, "U_CODE"), "T/5/XY");
    // Once the user lets it go, the next recompute brings it up to date.
    Set(Docs(), h, {{"U_CODE", ""}});
    EXPECT_TRUE(Sink().Recompute(true, &held));
    EXPECT_FALSE(held);
    EXPECT_EQ(Doc(h, "D_NEW") + "/" + Doc(h, "D_SUM"), "F/100");
}

// A second process takes from the receipt's lot, one unit at a time, while this one recomputes the
// receipt with its posting: neither waits for the other for good, and the lot counts every unit.
TEST_F(RecomputeRaceTest, ARecomputeBesideATakerInAnotherProcessEndsAndCountsEveryUnit)
{
    constexpr int kTakes = 60, kRecomputes = 20;
    const uint32_t h = Header("01030001", "11", "10001", {{"D_NEW", "T"}});
    const uint32_t lot = Lot("1000");
    Header("01030002", "22", "20001");
    // A taking written between the posting and the quantity check is no error of the receipt.
    CTradeVars::SetIs_Msg1(false);
    m_desktop.ui.KeepAnswering(Utf8ToCp1251("Повторить"));
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The error list is this user's own table, had alone: the other user does without it.
        Table(40).Close();
        OpenTablesAsOwnProcess();
        GetVariable(SysVars().User_Code).SetText("02");
        CItemTakerSource source;
        source.targetNumber = "01030002";
        source.targetType = "22";
        source.targetDate = Date(2026, 3, 10);
        source.targetStart = m_period.m_start;
        source.destination = "20001";
        source.lotPrefix = "01";
        CItemTaker taker(&source);
        const std::string key = "A1    01";
        int left = 0;
        for (int i = 0; i < kTakes; ++i) {
            Lines().SetOrder(3);
            left += int(taker.Take(-1, &key, 0, 0));
        }
        const char result = char('a' + left);
        (void)!::write(done[1], &result, 1);
        ::_exit(0);
    }
    for (int i = 0; i < kRecomputes; ++i) {
        Set(Docs(), h, {{"D_NEW", "T"}});
        Docs().GoTo(h, false);
        EXPECT_TRUE(Sink().Recompute(true));
    }
    // The child has a minute; a deadlock fails the test instead of hanging it.
    int status = 0;
    pid_t ended = 0;
    for (int wait = 0; wait < 600 && ended == 0; ++wait) {
        ended = ::waitpid(child, &status, WNOHANG);
        if (ended == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the taker did not end";
    }
    char result = 0;
    ASSERT_EQ(::read(done[0], &result, 1), 1);
    EXPECT_EQ(result, 'a');
    EXPECT_TRUE(WIFEXITED(status));
    Set(Docs(), h, {{"D_NEW", "T"}});
    Docs().GoTo(h, false);
    EXPECT_TRUE(Sink().Recompute(true));
    double taken = 0;
    CDbTable& t = Lines();
    t.SetOrder(0);
    for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
        if (!t.IsDeleted() && t.GetTrimmedTextByName("T_VOL") == "01030002")
            taken += t.GetNumberByName("T_QUANT");
    EXPECT_EQ(taken, kTakes);
    EXPECT_EQ(Get(Lines(), lot, "T_MOVE") + "/" + Get(Lines(), lot, "T_REST"),
              std::to_string(kTakes) + "/" + std::to_string(1000 - kTakes));
}

} // namespace
