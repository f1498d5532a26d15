// The application's hooks, its window registry, the installation state and the second-copy guard.
#include <gtest/gtest.h>

#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "host/testing/memory_profile.h"
#include "host/testing/scripted_ui.h"
#include "shell/mainapp.h"
#include "shell/period.h"
#include "shell/setupkey.h"
#include "tests/shell/program_folder.h"

namespace {

// Checks the application object at two levels. The plain tests build an application or one of its
// helpers alone and look at return values: window numbers, help ids, default hooks and the stored
// installation state. The tests on the program folder run a whole start with InitInstance on a
// test desktop and read the result from its profile and recorded messages. A start sets the Worked
// mark in the profile and a successful SaveAllModified clears it; a mark still set at the next
// start brings up the second-copy question.
TEST(IntArray, SetAtGrowFillsWithZeros)
{
    CIntArray a;
    a.SetAtGrow(9, 7);
    ASSERT_EQ(a.GetSize(), 10);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(a.GetAt(i), 0);
    EXPECT_EQ(a.GetAt(9), 7);
    // An index inside the array overwrites in place; the size stays 10.
    a.SetAtGrow(3, 2);
    EXPECT_EQ(a.GetSize(), 10);
    EXPECT_EQ(a.GetAt(3), 2);
}

TEST(MainApp, WindowNumbersAreBytes)
{
    CMainApp app;
    // Constructing the application is enough to make it the current one.
    EXPECT_EQ(GetApp(), &app);
    // Just the address is compared, so an int is passed off as a window. The deleter casts back,
    // because delete must see the type that new made.
    auto w = std::shared_ptr<CDataWin>(reinterpret_cast<CDataWin*>(new int(0)),
                                       [](CDataWin* p) { delete reinterpret_cast<int*>(p); });
    app.SetWindow(0, w);
    app.SetWindowCount(5);
    EXPECT_EQ(app.GetWindow(0), w.get());
    // The number is cut to a byte, so 256 becomes 0 and finds the first window.
    EXPECT_EQ(app.GetWindow(256), w.get());
    EXPECT_EQ(app.GetWindow(3), nullptr); // no description
    EXPECT_EQ(app.GetWindow(5), nullptr); // beyond the last number
}

TEST(MainApp, HelpOfTheParameterWindowFollowsTheForm)
{
    CScriptedUi ui;
    CHostUiScope scope(ui);
    CEval eval("\\prog\\");
    CMainApp app;
    const struct {
        const char* form;
        // The last two rows, an empty form and one not listed, share the fallback id.
        int id;
    } cases[] = {{"5", 65800}, {"8", 65799}, {"11", 65802}, {"13", 65801}, {"15", 65803}, {"", 131210}, {"7", 131210}};
    for (const auto& c : cases) {
        GetVariable(SysVars().N_FORM).SetText(c.form);
        int id = 0;
        EXPECT_TRUE(app.GetHelpId(nullptr, 9, id));
        EXPECT_EQ(id, c.id) << c.form;
    }
    int id = 0;
    // The form matters for window 9 alone here; for 10 the call reports that it has no id.
    EXPECT_FALSE(app.GetHelpId(nullptr, 10, id));
}

TEST(MainApp, PlainF1)
{
    // 0x70 is the key code of F1 and 0x71 that of F2. A modifier, tried in the first and third
    // place, makes F1 no longer plain.
    EXPECT_TRUE(CMainApp::IsPlainF1(0x70, false, false, false, false));
    EXPECT_FALSE(CMainApp::IsPlainF1(0x70, true, false, false, false));
    EXPECT_FALSE(CMainApp::IsPlainF1(0x70, false, false, true, false));
    EXPECT_FALSE(CMainApp::IsPlainF1(0x71, false, false, false, false));
}

TEST(MainApp, DefaultHooksDoNothing)
{
    CMainApp app;
    std::string mask = "X";
    bool made = false;
    EXPECT_FALSE(app.OnAppCommand(nullptr, 33100));
    EXPECT_FALSE(app.CreateWinHandler(nullptr, 33, made));
    EXPECT_FALSE(made);
    EXPECT_FALSE(app.OnUpgradeTable(mask, 28, 12));
    // A hook that declines must leave its output as it was, so the mask and the flag above are
    // checked along with the result.
    EXPECT_EQ(mask, "X");
    EXPECT_FALSE(app.OnMergeTable(nullptr, 25, 12, 11));
    EXPECT_FALSE(app.MergeYearFolders(nullptr, true));
    EXPECT_FALSE(MergeTableHook(nullptr, 30, 12, 11));
}

TEST(SetupKey, ReadAndCreate)
{
    CMemoryProfile store;
    CSetupKey key(&store);
    EXPECT_FALSE(key.WriteState(1958)); // not open yet
    int state = 0;
    EXPECT_FALSE(key.Open(&state, false));
    // The state is filled in even though Open fails, which lets a caller tell a missing store from
    // one that holds no state yet, as below.
    EXPECT_EQ(state, kSetupUnreadable);
    // A failed Open does not count as open, so writing is still refused.
    EXPECT_FALSE(key.WriteState(1958));

    store.SetStoreExists(true);
    EXPECT_FALSE(key.Open(&state, false));
    EXPECT_EQ(state, kSetupFirstStart);

    EXPECT_TRUE(key.Open(nullptr, true)); // create mode without a state writes 1000
    EXPECT_TRUE(key.Open(&state, false));
    EXPECT_EQ(state, kSetupFirstStart);
    EXPECT_TRUE(key.WriteState(kSetupNormal));
    EXPECT_TRUE(key.Open(&state, false));
    EXPECT_EQ(state, kSetupNormal);
}

// The start around the table list: profile, state, guard, frame and shutdown.
class AppStartTest : public ProgramFolderTest {
protected:
    // Takes the date from the base class, whose members exist before this one is built.
    CPeriod m_period{&m_today};
    CMainApp m_app;
};

TEST_F(AppStartTest, MissingStateIsWrittenAsNormal)
{
    ASSERT_TRUE(m_app.InitInstance(m_desktop));
    int state = 0;
    EXPECT_EQ(m_desktop.profile.ReadState(state), EInstallRead::Ok);
    EXPECT_EQ(state, kSetupNormal);
    EXPECT_EQ(m_app.m_setupState, kSetupNormal);
    EXPECT_TRUE(m_desktop.ui.Messages().empty());
    // The default is the opposite of the expected value, here and after the exit, so a missing key
    // would fail the check.
    EXPECT_EQ(m_desktop.profile.GetInt("Start", "Worked", 0), 1);
    EXPECT_EQ(m_desktop.Shown(), 1);
    EXPECT_EQ(GetVariable(SysVars().User_Code).TextView(), "00");

    EXPECT_TRUE(m_app.SaveAllModified());
    EXPECT_EQ(m_desktop.profile.GetInt("Start", "Worked", 1), 0);
    EXPECT_EQ(m_desktop.profile.GetInt("Start", "Max", 0), 1);
    EXPECT_GE(m_desktop.profile.Flushes(), 2);
    m_app.ExitInstance();
}

TEST_F(AppStartTest, SecondCopyQuestion)
{
    // The mark as a start that never reached its exit would leave it.
    m_desktop.profile.SetInt("Start", "Worked", 1);
    m_desktop.ui.AnswerYes();
    // Yes ends the start before the main window is shown; No, on the second desktop, lets it go
    // on.
    EXPECT_FALSE(m_app.InitInstance(m_desktop));
    ASSERT_EQ(m_desktop.ui.Questions().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Questions()[0].id, 544);
    EXPECT_EQ(m_desktop.ui.Questions()[0].defaultButton, 1);
    EXPECT_EQ(m_desktop.Shown(), 0);

    CTestDesktop other;
    other.profile.SetInt("Start", "Worked", 1);
    other.ui.AnswerNo();
    CMainApp app;
    EXPECT_TRUE(app.InitInstance(other));
    EXPECT_EQ(other.Shown(), 1);
}

TEST_F(AppStartTest, EmptySystemDateEndsTheStart)
{
    m_period.m_baseDate = CValue::EmptyDate();
    EXPECT_FALSE(m_app.InitInstance(m_desktop));
    ASSERT_EQ(m_desktop.ui.Messages().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Messages()[0].id, 784);
    // The start stops before it sets the mark, so the next one will not ask about a second copy.
    EXPECT_FALSE(m_desktop.profile.Has("Start", "Worked"));
}

TEST_F(AppStartTest, ExitRefusedWhilePrintingOrModal)
{
    ASSERT_TRUE(m_app.InitInstance(m_desktop));
    m_app.m_printCommand = 57607;
    EXPECT_FALSE(m_app.SaveAllModified());
    m_app.m_printCommand = 0;
    m_app.m_modalDepth = 1;
    EXPECT_FALSE(m_app.SaveAllModified());
    // A refused exit leaves the mark set, as the program is still running.
    EXPECT_EQ(m_desktop.profile.GetInt("Start", "Worked", 0), 1);
    m_app.m_modalDepth = 0;
    EXPECT_TRUE(m_app.SaveAllModified());
}

} // namespace
