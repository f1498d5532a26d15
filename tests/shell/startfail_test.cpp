// How a start ends: the exit status (0 only after a start that ended with a user logged in) and
// the message of the step that failed.
#include "tests/core/readonly_folder.h"
#include "tests/shell/program_folder.h"

#include "shell/mainapp.h"
#include "xbase/codepage.h"

namespace {

// Runs the application object from InitInstance to ExitInstance over a generated program folder,
// with the user's answers queued on the scripted desktop beforehand. A start can end in two ways:
// a refused login or a missing users table lets InitInstance return true and posts one exit, while
// a declined question makes InitInstance itself return false. ExitInstance gives 1 in both cases.
class StartEndTest : public ProgramFolderTest {
protected:
    std::string Message(size_t n) const
    {
        return n < m_desktop.ui.Messages().size() ? Cp1251ToUtf8(m_desktop.ui.Messages()[n].text) : std::string();
    }

    CPeriod m_period{&m_today};
    CMainApp m_app;
};

TEST_F(StartEndTest, ANormalExitGivesZero)
{
    ASSERT_TRUE(m_app.InitInstance(m_desktop)) << Message(0);
    EXPECT_TRUE(m_app.SaveAllModified());
    EXPECT_EQ(m_app.ExitInstance(), 0);
}

TEST_F(StartEndTest, ARefusedLoginGivesOneWithoutAMessage)
{
    m_desktop.ui.StopKeeping();
    m_desktop.ui.AnswerCancel(); // the administrator's first password not given
    ASSERT_TRUE(m_app.InitInstance(m_desktop));
    EXPECT_EQ(m_desktop.ExitsPosted(), 1);
    EXPECT_TRUE(m_desktop.ui.Messages().empty());
    m_app.SaveAllModified();
    EXPECT_EQ(m_app.ExitInstance(), 1);
}

TEST_F(StartEndTest, AnAnswerThatEndsTheStartGivesOne)
{
    // A normal exit leaves Worked at 0, so a 1 found at the start brings up the question about a
    // second copy.
    m_desktop.profile.SetInt("Start", "Worked", 1);
    m_desktop.ui.AnswerYes(); // "Вы пытаетесь запустить 2-ю копию программы?"
    EXPECT_FALSE(m_app.InitInstance(m_desktop));
    EXPECT_EQ(m_app.ExitInstance(), 1);
}

TEST_F(StartEndTest, AMissingUsersTableIsNamed)
{
    std::filesystem::remove(m_dir / "USERS.DBF");
    ASSERT_TRUE(m_app.InitInstance(m_desktop));
    ASSERT_EQ(m_desktop.ui.Messages().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Messages()[0].id, 541);
    EXPECT_EQ(Message(0), "Файл не найден!\n" + (m_dir / "USERS.DBF").string());
    EXPECT_EQ(m_desktop.ExitsPosted(), 1);
    EXPECT_EQ(m_app.ExitInstance(), 1);
}

TEST_F(StartEndTest, AProgramFolderThatCannotBeWrittenSaysSo)
{
    // The checks are folded into one bool: status 0 means they held, 77 that the folder could not
    // be made read-only.
    const int status = RunOnReadOnlyFolder(m_dir.string(), [&] {
        m_desktop.ui.AnswerNo(); // no retry
        const bool started = m_app.InitInstance(m_desktop);
        const auto& asked = m_desktop.ui.Questions();
        // The size is tested first, so a start without a question gives false instead of reading
        // past the end.
        const bool named =
            asked.size() == 1
            && Cp1251ToUtf8(asked[0].text) == "Нет прав на запись: " + (m_dir / "BASES.DBF").string() + "\nПовторить?";
        return !started && named && m_app.ExitInstance() == 1;
    });
    if (status == 77)
        GTEST_SKIP() << "neither a read-only mount nor file permissions can refuse this user";
    EXPECT_EQ(status, 0);
}

} // namespace
