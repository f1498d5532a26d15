// The program's start and end on a generated program folder, headless.
#include "tests/shell/program_folder.h"

#include <sys/wait.h>
#include <unistd.h>

#include "core/dbuse.h"
#include "res/strings.h"
#include "trade/doctypes.h"
#include "trade/tradeapp.h"
#include "xbase/codepage.h"

namespace {

class TradeStartTest : public ProgramFolderTest {
protected:
    CTradeApp m_app;
    CTradePeriod m_period{&m_today};
};

TEST_F(TradeStartTest, StartsOnTheFolderAndEndsCleanly)
{
    ASSERT_TRUE(m_app.InitInstance(m_desktop));
    EXPECT_TRUE(m_desktop.ui.Messages().empty());
    EXPECT_EQ(m_desktop.key, "Korvinex for Windows");
    EXPECT_EQ(m_desktop.profileName, "Vemba");
    EXPECT_EQ(Cp1251ToUtf8(m_desktop.Title()), "Ларимос");
    EXPECT_EQ(m_app.m_helpPath, ScriptPath(m_dir.string() + "/VEMBA.HLP"));
    EXPECT_EQ(m_desktop.profile.GetInt("Start", "Worked", 0), 1);

    // Trade tables carry the base sink for now; the framework's own stay the framework's.
    for (int n : {17, 25, 33, 34, 39, 64, 71})
        EXPECT_NE(GetTableByNumber(n)->Events(), nullptr) << n;
    EXPECT_EQ(GetTableByNumber(50)->Events(), nullptr);

    // The firm's opening made the first year folder of the working period.
    const std::string work = ScriptPath(m_dir.string() + "/WORK/");
    EXPECT_FALSE(m_period.m_folderPending);
    EXPECT_EQ(GetVariable(SysVars().Y_DIR).TextView(), work + "2026\\");
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "WORK" / "2026"));
    EXPECT_EQ(Cp1251ToUtf8(m_period.m_caption), "Март 2026 г.");
    EXPECT_EQ(m_period.m_start.ToDateKey(), "20260301");

    ASSERT_TRUE(m_app.SaveAllModified());
    EXPECT_EQ(m_app.ExitInstance(), 0);
    EXPECT_EQ(m_desktop.profile.GetInt("Start", "Worked", 1), 0);
    EXPECT_TRUE(m_desktop.profile.Has("Start", "Max"));
    for (auto& t : GetTables())
        EXPECT_FALSE(t->IsTableOpen());

    // The next start asks no second-copy question.
    CTestDesktop next;
    next.profile = m_desktop.profile;
    CTradeApp again;
    ASSERT_TRUE(again.InitInstance(next));
    EXPECT_EQ(next.OtherQuestions(), 0u);
    again.SaveAllModified();
    again.ExitInstance();
}

TEST_F(TradeStartTest, TheStartingMonthHasItsSubPeriodCode)
{
    // The period was set from today before the tables were there; the firm's opening finds (here
    // makes) the month's period row, so that the stores' pseudo documents get their numbers.
    ASSERT_TRUE(m_app.InitInstance(m_desktop));
    EXPECT_TRUE(m_desktop.ui.Messages().empty());
    EXPECT_EQ(m_desktop.OtherQuestions(), 0u);
    EXPECT_EQ(m_period.m_numberPrefix, "0301");
    EXPECT_EQ(FormatDocRef("01", false), "0103..01");
    // Still the whole month, not a sub-period.
    EXPECT_FALSE(m_period.m_current);
    EXPECT_EQ(Cp1251ToUtf8(m_period.m_caption), "Март 2026 г.");
    EXPECT_EQ(m_period.m_start.ToDateKey(), "20260301");
    EXPECT_EQ(m_period.m_end.ToDateKey(), "20260331");
    ASSERT_TRUE(m_app.SaveAllModified());
    EXPECT_EQ(m_app.ExitInstance(), 0);
}

TEST_F(TradeStartTest, TablesLeftOpenByACopyThatDiedAreReindexedAtTheNextStart)
{
    // A copy starts, keeps the program variables open and dies without closing anything.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        bool ok = m_app.InitInstance(m_desktop);
        CDbUseSet use(12, 1);
        ok = ok && use.Open();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    const auto index = m_dir / "SYSVARS.NTX";
    const auto before = std::filesystem::last_write_time(index);
    m_desktop.profile.SetInt("Start", "Worked", 1); // what the dead copy left in the profile
    m_desktop.ui.AnswerNo();                        // not a second copy: go on
    ASSERT_TRUE(m_app.InitInstance(m_desktop));
    ASSERT_EQ(m_desktop.OtherQuestions(), 1u);
    EXPECT_EQ(m_desktop.ui.Questions()[0].id, 544);
    ASSERT_EQ(m_desktop.ui.Progresses().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Progresses()[0].caption, LoadString(742));
    EXPECT_TRUE(m_desktop.ui.Progresses()[0].closed);
    EXPECT_GT(std::filesystem::last_write_time(index), before);
    ASSERT_TRUE(m_app.SaveAllModified());
    m_app.ExitInstance();

    // A normal end leaves nothing to reindex.
    CTestDesktop next;
    next.profile = m_desktop.profile;
    CTradeApp again;
    ASSERT_TRUE(again.InitInstance(next));
    EXPECT_TRUE(next.ui.Progresses().empty());
    EXPECT_EQ(next.OtherQuestions(), 0u);
    again.SaveAllModified();
    again.ExitInstance();
}

} // namespace
