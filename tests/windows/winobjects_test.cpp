// The window objects, the services that open windows by number, and rights at every open.
#include <gtest/gtest.h>

#include <map>

#include "core/dbtable.h"
#include "shell/users.h"
#include "tests/windows/engine_fixture.h"
#include "windows/wincmd.h"
#include "xbase/codepage.h"

namespace {

// Adds nothing to EngineTest; the class gives these tests a group name of their own.
class WinObjectsTest : public EngineTest {};

// Numbers start at 0, so the highest included window, 44, makes a count of 45. Window 50 has W_INC
// off and does not stretch the registry. A number without a window, such as 41, holds a null entry
// and cannot be opened.
TEST_F(WinObjectsTest, TheRegistryEndsAtTheHighestIncludedNumber)
{
    AddWindow(40, {{"W_TTYPE", "2"}});
    // W_START makes the build load the description at once; window 40, without it, is still
    // unloaded after Build().
    AddWindow(42, {{"W_START", "T"}, {"W_HEAD", "Сразу"}});
    AddWindow(50, {{"W_INC", ".F."}});
    // Two rows share number 44. The excluded one comes first and must not hide the included one,
    // whose type 3 is expected below.
    AddWindow(44, {{"W_INC", ".F."}, {"W_TTYPE", "2"}});
    AddWindow(44, {{"W_TTYPE", "3"}});
    Build();
    EXPECT_EQ(m_app.WindowCount(), 45);
    EXPECT_EQ(Win(41), nullptr);
    EXPECT_EQ(Win(50), nullptr);
    ASSERT_NE(Win(44), nullptr);
    EXPECT_EQ(Win(44)->Type(), 3);
    EXPECT_TRUE(Win(42)->m_loaded);
    EXPECT_EQ(Win(42)->m_head, "Сразу");
    EXPECT_FALSE(Win(40)->m_loaded);
    EXPECT_FALSE(Open(41));
}

TEST_F(WinObjectsTest, ARebuildRetiresWhatScriptsStillHold)
{
    AddWindow(40, {});
    Build();
    ASSERT_TRUE(Open(1));
    ASSERT_TRUE(Open(40));
    // Holds the window as a script variable would, past the rebuild that replaces it in the
    // registry.
    const CValue held = CValue::FromWindow(Win(40));
    EXPECT_EQ(Var(SysVars().CUR_W).Window(), Win(40));
    int objects = 0;
    // Counts the objects of the old registry, leaving out its gaps. At the end the same number
    // must have been retired, whether a window was open or not.
    for (int n = 0; n < m_app.WindowCount(); ++n)
        objects += Win(n) != nullptr;
    m_app.RebuildWindows(0);
    ASSERT_NE(held.Window(), nullptr);
    EXPECT_TRUE(held.Window()->IsRetired());
    EXPECT_FALSE(held.Window()->m_open);
    // Number 40 now leads to a new object, while the held value still leads to the old one.
    EXPECT_NE(Win(40), held.Window());
    EXPECT_FALSE(Win(40)->IsRetired());
    EXPECT_NE(Var(SysVars().CUR_W).Window(), held.Window());
    EXPECT_NE(m_app.m_activeWindow, held.Window());
    // Window 1 came back in a frame of its own, the old one gone; the retired objects answer as no
    // window.
    ASSERT_NE(FrameOf(1), nullptr);
    // Frame() returns a pointer of another class, so it is cast to the events base before the
    // addresses are compared. Being equal, they show that the new frame reports to the new window
    // 1.
    EXPECT_EQ(&FrameOf(1)->Events(), static_cast<CHostFrameEvents*>(Win(1)->Frame()));
    int liveFrames = 0;
    for (const auto& frame : m_desktop.frames.AllFrames())
        liveFrames += !frame->IsDestroyed();
    // One live frame means that window 40, open before the rebuild, was not opened again.
    EXPECT_EQ(liveFrames, 1);
    EXPECT_FALSE(held.Window()->CreateHandler());
    EXPECT_FALSE(held.Window()->Show(true, false));
    EXPECT_EQ(m_objects->RetiredCount(), objects);
}

// The date type overrules the size asked for: width 20 and 2 decimals become 8 and 0. The prompt's
// text becomes the title, and the caller's 5 is the value first shown.
TEST_F(WinObjectsTest, PromptValueSetsUpWindowNineteen)
{
    AddWindow(19, {{"W_HEAD", "Ввод"}});
    m_app.handlers[19] = nullptr;
    Build();
    CValue value = CValue::FromInt(5);
    CPromptRequest r;
    r.prompt = "Сумма";
    r.value = &value;
    r.type = 'D';
    r.width = 20;
    r.decimals = 2;
    // The function has to be queued before PromptValue is called, because it plays the user while
    // window 19 is open and the call has not returned.
    m_desktop.frames.QueueModal([&](CScriptedFrames&) {
        const CPromptSetup& s = Win(19)->m_input.setup;
        EXPECT_EQ(s.width, 8);
        EXPECT_EQ(s.decimals, 0);
        EXPECT_EQ(s.title, "Сумма");
        EXPECT_TRUE(s.footer.empty());
        CValue shown;
        ASSERT_TRUE(Win(19)->TakePromptValue(shown));
        EXPECT_EQ(shown.ToInt(), 5);
        // Stands for typing 9 and accepting it. The second run below closes without a new value or
        // the changed flag, and that counts as cancelled.
        Win(19)->SetUpPrompt(CValue::FromInt(9));
        Win(19)->m_changed = true;
        Win(19)->Close();
    });
    EXPECT_TRUE(m_objects->PromptValue(r));
    EXPECT_EQ(value.ToInt(), 9);
    EXPECT_TRUE(Logged("CanLoad(0)"));

    // Cancelled: the caller's value stays.
    m_desktop.frames.QueueModal([&](CScriptedFrames&) { Win(19)->Close(); });
    // The value is still the 9 of the first run, so a cancelled prompt writes nothing back.
    EXPECT_FALSE(m_objects->PromptValue(r));
    EXPECT_EQ(value.ToInt(), 9);
}

TEST_F(WinObjectsTest, APasswordLeavesNoTrace)
{
    AddWindow(19, {});
    Build();
    CValue value = CValue::FromString("");
    CPromptRequest r;
    r.value = &value;
    r.width = 10;
    r.password = true;
    // A known text on the clipboard makes a copy from the password cell visible: it must still be
    // "before" at the end.
    m_ui.SetClipboard(std::string("before"));
    m_desktop.frames.QueueModal([&](CScriptedFrames&) {
        EXPECT_TRUE(Win(19)->m_input.password);
        Win(19)->SetUpPrompt(CValue::FromString("tajna7")); // as typed into the cell
        Win(19)->m_changed = true;
        // Ctrl+C copies nothing of it.
        FrameOf(19)->Events().OnFrameCommand(57634);
        Win(19)->Close();
    });
    EXPECT_TRUE(m_objects->PromptValue(r));
    // The caller gets the typed password; what follows checks that the window has kept nothing of
    // it.
    EXPECT_EQ(value.TextView(), "tajna7");
    CValue kept;
    // The call still succeeds after the close, so the value has to be looked at as well: it must
    // be Nil.
    ASSERT_TRUE(Win(19)->TakePromptValue(kept));
    EXPECT_TRUE(kept.IsNil());
    EXPECT_TRUE(Win(19)->m_input.value.IsNil());
    EXPECT_FALSE(Win(19)->m_input.password);
    EXPECT_EQ(m_ui.Clipboard(), "before");
}

TEST_F(WinObjectsTest, EditTextShowsItsTitleAsItStands)
{
    // Window 7 is the seed's text window.
    AddWindow(40, {});
    Build();
    ASSERT_TRUE(Open(40));
    bool ran = false;
    m_desktop.frames.QueueModal([&](CScriptedFrames&) {
        // Checks inside a queued function are silent when it is not run, hence the flag that is
        // tested after the call.
        ran = true;
        // A failing ASSERT leaves only this function and not the test, so the lines below it, with
        // the Close() at the end, would be skipped.
        ASSERT_NE(FrameOf(7), nullptr);
        EXPECT_EQ(FrameOf(7)->Title(), Utf8ToCp1251("Текст O'Brien"));
        EXPECT_EQ(Win(7)->Caller(), Win(40));
        EXPECT_TRUE(Win(7)->m_readOnly);
        // A second request while it is open.
        m_objects->EditText(Win(40), "x", false);
        ASSERT_EQ(m_ui.Messages().size(), 1u);
        EXPECT_EQ(m_ui.Messages()[0].id, 761);
        Win(7)->Close();
    });
    // The apostrophe is the point of this text: it must come through as a plain character and not
    // act as a quote mark.
    m_objects->EditText(Win(40), "O'Brien", true);
    EXPECT_TRUE(ran);
    // The title was for that open only.
    std::string caption;
    Win(7)->BuildCaption(caption, true);
    EXPECT_EQ(caption, Utf8ToCp1251("Текст"));
}

TEST_F(WinObjectsTest, SelectInWindowWithoutAChoice)
{
    AddWindow(40, {});
    Build();
    // Starts from a value other than Nil, so that the Nil at the end must have come from the call.
    Var(SysVars().Last_S) = CValue::FromInt(1);
    // The window is opened for picking and closed without a pick, for which SelectInWindow returns
    // false.
    m_desktop.frames.QueueModal([&](CScriptedFrames&) {
        EXPECT_EQ(Win(40)->m_mode, kModePick);
        Win(40)->Close();
    });
    EXPECT_FALSE(m_objects->SelectInWindow(40, nullptr, false));
    EXPECT_TRUE(Var(SysVars().Last_S).IsNil());
}

TEST_F(WinObjectsTest, PrintingRunsWindowSeventeenOnce)
{
    // The seed's window 17 without its table: the recording handler stands in for its own.
    const uint32_t seedRow = WindowRecord(17);
    ASSERT_NE(seedRow, 0u);
    Update(6, seedRow, {{"W_TTYPE", "3"}, {"W_BASES", ""}});
    AddWindow(40, {{"W_BLK", "33"}});
    m_app.handlers[17] = nullptr;
    Build();
    ASSERT_TRUE(Open(40));
    // Two requests that must be ignored: window 17 does the printing and is not printed itself,
    // and a print command already noted in m_printCommand keeps a second one out. No modal run may
    // result from either.
    m_objects->PrintWindow(Win(17), true, false, false, nullptr);
    m_app.m_printCommand = 57607;
    m_objects->PrintWindow(Win(40), true, false, false, nullptr);
    // The noted command has to go back to 0, or the real print below would be refused in the same
    // way.
    m_app.m_printCommand = 0;
    EXPECT_EQ(m_desktop.frames.ModalRuns(), 0);
    m_desktop.frames.QueueModal([&](CScriptedFrames&) {
        EXPECT_EQ(m_app.m_printCommand, 32800);
        // The target is window 40's W_BLK, 33.
        EXPECT_EQ(m_objects->PrintJob().target, 33);
        EXPECT_TRUE(m_objects->PrintJob().value);
        EXPECT_EQ(m_objects->PrintedWindow(), Win(40));
        EXPECT_TRUE(Var(SysVars().Is_Print).ToLogical());
        // A print asked during the print does nothing.
        m_objects->PrintWindow(Win(40), false, false, true, nullptr);
        Win(17)->Close();
    });
    FrameOf(40)->Events().OnFrameCommand(CommandId(kWcPrintAll));
    Drain();
    // One run in all, so the request made during the print opened nothing. The lines below check
    // that the print state was cleared when window 17 closed.
    EXPECT_EQ(m_desktop.frames.ModalRuns(), 1);
    EXPECT_EQ(m_app.m_printCommand, 0);
    EXPECT_EQ(m_objects->PrintedWindow(), nullptr);
    EXPECT_FALSE(Var(SysVars().Is_Print).ToLogical());
}

// ---- rights ----

class RightsTest : public EngineTest {
protected:
    // Logins hash passwords, and libsodium's lowest cost keeps these tests fast. The users' table
    // gets its own sink here, since GetUserEvents() does the logins.
    RightsTest()
    {
        SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        Define(8, "USERS", "USERS", 1, std::make_unique<CUserEvents>(), /*open=*/false);
    }
    // A user without password and with the levels by window class; the seed's "00" is first.
    void AddUser(const std::string& code, const std::map<int, int>& levels)
    {
        // The mark in UPASS stands for no password, so LoginAs has no text to answer for these
        // users.
        const uint32_t rec = AddRow(8, {{"R_CODE", code}, {"UNAME", "User " + code}, {"UPASS", kNoPasswordMark}});
        const int e = CUserEvents::UserNumber(code);
        CValue rights = CValue::FromBitSet(400);
        rights.SetBit(e);
        // Bit e is set for every user made here. Level 2 adds bit e + 2d + 99 and level 3 also the
        // bit after it. With e = 1 and class 30 that is 160, and 161 for level 3. Lower levels add
        // none. The places move with the user's number, so a set made for one user means other
        // rights under another number.
        for (auto [d, level] : levels) {
            if (level >= 2)
                rights.SetBit(e + 2 * d + 99);
            if (level == 3)
                rights.SetBit(e + 2 * d + 100);
        }
        CDbUseSet use(8, 1);
        ASSERT_TRUE(use.Open());
        Table(8).GoTo(rec, false);
        // Put() writes only texts and numbers, so the bit set needs a second visit to the new
        // record.
        Table(8).PutValue(Table(8).GetFieldIndex("U_FRW"), rights);
        ASSERT_TRUE(Table(8).Flush());
        m_users.push_back(code);
    }
    // The login as the user of that code, chosen in window 14.
    bool LoginAs(const std::string& code)
    {
        PickUser(code);
        if (code == "00") {
            m_ui.AnswerText("adm1"); // his first login sets it, typed twice; the later ones ask it
            if (!m_adminSet)
                m_ui.AnswerText("adm1");
            m_adminSet = true;
        }
        // The login asks its questions during this call, so the pick and the answers have to be
        // queued before it.
        return GetUserEvents()->Login(0);
    }
    std::vector<std::string> m_users{"00"};
    // Each test gets a new fixture object and so starts with an administrator who has no password
    // yet.
    bool m_adminSet = false;
};

TEST_F(RightsTest, BeforeTheLoginOnlyTheLoginsWindowsOpen)
{
    AddWindow(19, {});
    AddWindow(30, {});
    Build();
    // Makes sure that nobody is logged in, as the refusal of window 30 rests on that. Windows 1
    // and 19 open all the same.
    ASSERT_TRUE(UserCode().empty());
    EXPECT_TRUE(Open(1));
    EXPECT_TRUE(Open(19));
    EXPECT_FALSE(Open(30));
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].id, 777);
}

TEST_F(RightsTest, LevelsClassesAndSystemWindows)
{
    AddWindow(30, {});
    AddWindow(40, {{"W_SAF", "30"}});
    AddWindow(41, {});
    AddWindow(42, {{"W_SYS", "T"}});
    AddWindow(43, {{"W_SAFETY", "T"}});
    // Window 40 gets no level here: its W_SAF sends it to class 30 and so to view only. Windows 41
    // to 43 all have level 3, so the read-only state of 42 and 43 must come from their own flags.
    AddUser("01", {{30, 2}, {41, 3}, {42, 3}, {43, 3}});
    Build();
    ASSERT_TRUE(LoginAs("01"));
    struct CCase {
        int window;
        bool opens, readOnly;
    } cases[] = {
        {30, true, true},  // view only
        {40, true, true},  // class 30's rights
        {41, true, false}, // full
        {42, true, true},  // a system window is read-only but for the administrator
        {43, true, true},  // W_SAFETY
    };
    for (const CCase& c : cases) {
        EXPECT_EQ(Open(c.window), c.opens) << c.window;
        EXPECT_EQ(Win(c.window)->m_readOnly, c.readOnly) << c.window;
        // Closing drops the state that the rights gave. Window 30, read-only while open, is
        // writable again afterwards, so each open works it out anew.
        Win(c.window)->Close();
        EXPECT_EQ(Win(c.window)->m_readOnly, c.window == 43) << c.window; // W_SAFETY again at close
    }
    ASSERT_TRUE(LoginAs("00"));
    ASSERT_TRUE(Open(42));
    // The same window 42 that was read-only for user 01 with full rights is writable for "00".
    EXPECT_FALSE(Win(42)->m_readOnly);
}

TEST_F(RightsTest, AReopenWithoutRightsCloses)
{
    AddWindow(41, {});
    m_app.handlers[41] = nullptr;
    AddUser("01", {{41, 3}});
    AddUser("02", {});
    Build();
    ASSERT_TRUE(LoginAs("01"));
    ASSERT_TRUE(Open(41));
    // With the same user the reopen succeeds, so the later refusal comes from the change of user.
    EXPECT_TRUE(Win(41)->Reopen());
    EXPECT_TRUE(Win(41)->m_open);
    ASSERT_TRUE(LoginAs("02"));
    m_ui.ClearRecords();
    // The reopen asks for the rights of user 02, who has none for class 41, and does not rely on
    // the open made as 01. The window loses its frame and one message 777 is shown.
    EXPECT_FALSE(Win(41)->Reopen());
    EXPECT_FALSE(Win(41)->m_open);
    EXPECT_EQ(FrameOf(41), nullptr);
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].id, 777);
}

TEST_F(RightsTest, ChangeUser)
{
    AddWindow(14, {});
    AddWindow(30, {});
    // Full rights for 14 and 30, so that missing rights cannot be what stops the change of user
    // there.
    AddUser("01", {{30, 3}, {14, 3}});
    Build();
    ASSERT_TRUE(LoginAs("01"));
    ASSERT_TRUE(Open(1));
    ASSERT_TRUE(Open(14));
    ASSERT_TRUE(Open(30));
    // Window 14 never; window 30 only for the administrator: nothing is asked.
    m_ui.ClearRecords();
    FrameOf(14)->Events().OnFrameCommand(CommandId(kWcChangeUser));
    FrameOf(30)->Events().OnFrameCommand(CommandId(kWcChangeUser));
    Drain();
    EXPECT_TRUE(m_ui.Questions().empty());
    // The login chooses its user in window 14, so that window must be closed before the next login
    // can use it.
    Win(14)->Close();
    // Window 1 for anybody (the administrator's first login: his new password twice).
    PickUser("00");
    m_ui.AnswerText("adm1").AnswerText("adm1");
    FrameOf(1)->Events().OnFrameCommand(CommandId(kWcChangeUser));
    Drain();
    EXPECT_EQ(UserCode(), "00");
    // The administrator in window 30; a failed login (a wrong password) ends the program.
    PickUser("00");
    m_ui.AnswerText("wrong");
    // Window 30 ignored this command under user 01; now "00" is logged in and it starts a login.
    FrameOf(30)->Events().OnFrameCommand(CommandId(kWcChangeUser));
    // The exit is only counted by the scripted desktop, so the test can go on and check it.
    EXPECT_EQ(m_desktop.ExitsPosted(), 1);
}

} // namespace
