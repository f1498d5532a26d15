// Window 14, the users: what the administrator and the others may read and change, by the window
// that called it; the password column asks a new password instead of editing it in place.
#include "windows/userwin.h"

#include <sodium.h>

#include "shell/users.h"
#include "tests/windows/tblwin_fixture.h"
#include "windows/syswins.h"

namespace {

class UserWinTest : public TblWinTest {
protected:
    UserWinTest()
    {
        SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        Define(8, "USERS", "USERS", 1, std::make_unique<CUserEvents>(), /*open=*/false);
        Define(11, "MAINMENU", "MAINMENU", 1, nullptr, /*open=*/false);
        RegisterSystemWindows();
        AddRow(8, {{"R_CODE", "01"}, {"UNAME", "User 01"}, {"UPASS", HashPassword("one")}});
        MakeItems({{"a", 1}});
        MakeWindow();
    }
    ~UserWinTest() override
    {
        for (int n : {1, 6, 9, 14})
            RegisterWinHandler(n, nullptr);
    }
    // Window 14 opened by `caller` (0: none) for the user `user`, on the row of `row`.
    CTblWin* Open14(int caller, const std::string& user)
    {
        if (!m_built)
            Build();
        m_built = true;
        SetUser("");
        if (user == "01") {
            // A real login, for the user's own rights.
            PickUser("01");
            dynamic_cast<CScriptedUi&>(*HostUi()).AnswerText("one");
            if (!GetUserEvents()->Login(0)) {
                ADD_FAILURE() << "login";
                return nullptr;
            }
        } else {
            SetUser(user);
        }
        CDataWin* from = nullptr;
        if (caller) {
            if (!(Win(caller) && Win(caller)->m_open) && !Open(caller)) {
                ADD_FAILURE() << "caller";
                return nullptr;
            }
            from = Win(caller);
        }
        if (!Open(14, from))
            return nullptr;
        return dynamic_cast<CTblWin*>(Win(14));
    }
    static std::string Cell(CTblWin& w, int row)
    {
        w.GoToRow(row);
        std::string text;
        w.m_columns[2].CellText(text);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    bool m_built = false;
    std::string StoredForm(const std::string& code)
    {
        CDbTable t;
        EXPECT_TRUE(t.Open(Path("USERS.DBF"), "U", true, true, 0));
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
            if (t.GetTrimmedTextByName("R_CODE") == code)
                return t.GetTrimmedTextByName("UPASS");
        return {};
    }
};

TEST_F(UserWinTest, WhatEachUserReadsAndWritesByTheCallingWindow)
{
    struct CCase {
        const char* name;
        std::string user;
        int caller;
        bool hidden;
        std::string administratorCell, userCell; // as read
        bool writes;                             // a write of row 01 goes through
    };
    for (const CCase& c : {CCase{"administrator from window 1", "00", 1, false, "", "**********", true},
                           CCase{"administrator from window 30", "00", 30, false, "3", "3", true},
                           CCase{"administrator, no caller", "00", 0, true, "1", "1", false},
                           CCase{"user from window 1", "01", 1, false, "", "**********", false},
                           CCase{"user from window 30", "01", 30, false, "3", "3", false},
                           CCase{"nobody logged in, no caller", "", 0, true, "1", "1", false}}) {
        SCOPED_TRACE(c.name);
        CTblWin* w = Open14(c.caller, c.user);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->m_columns[2].m_hidden, c.hidden);
        EXPECT_EQ(w->IsReadOnly(), c.user != "00"); // a system window
        EXPECT_EQ(Cell(*w, 0), c.administratorCell);
        EXPECT_EQ(Cell(*w, 1), c.userCell);
        auto* handler = dynamic_cast<CUserWinHandler*>(w->Handler());
        ASSERT_NE(handler, nullptr);
        const std::string before = StoredForm("01");
        const size_t messages = dynamic_cast<CScriptedUi&>(*HostUi()).Messages().size();
        w->GoToRow(1);
        CValue value;
        const CValue written = CValue::FromCString(c.caller == 1 ? "two" : "1");
        handler->AccessColumnValue(CUserWinHandler::kPasswordCode, value, &written, true);
        if (c.caller == 1) {
            EXPECT_EQ(StoredForm("01") != before, c.writes);
        } else if (c.caller == 30) {
            EXPECT_EQ(Cell(*w, 1), c.writes ? "1" : "3");
        }
        if (c.user != "00" && c.caller != 0) {
            EXPECT_EQ(dynamic_cast<CScriptedUi&>(*HostUi()).Messages().size(), messages + 1); // 500
        }
        bool goOn = true;
        EXPECT_EQ(handler->CanDeleteRows(), c.user == "00");
        EXPECT_EQ(handler->CanDeleteRow(goOn), c.user == "00"); // row 01
        w->GoToRow(0);
        EXPECT_FALSE(handler->CanDeleteRow(goOn)); // the administrator's row never
        // Back to the stored state for the next case.
        SetUser("00");
        w->GoToRow(1);
        GetUserEvents()->SetLevel(30, "3");
        const std::string one = "one";
        GetUserEvents()->SetPassword(/*record=*/true, &one);
        w->Close();
        if (CDataWin* caller = c.caller ? Win(c.caller) : nullptr)
            caller->Close();
    }
}

TEST_F(UserWinTest, ThePasswordColumnAsksANewPasswordTwiceAndOpensNoEditor)
{
    CTblWin* w = Open14(1, "00");
    ASSERT_NE(w, nullptr);
    auto* handler = dynamic_cast<CUserWinHandler*>(w->Handler());
    w->GoToRow(1);
    w->m_col = 2;
    CScriptedUi& ui = dynamic_cast<CScriptedUi&>(*HostUi());
    ui.AnswerText("new1").AnswerText("new2").AnswerText("new1").AnswerText("new1");
    EXPECT_FALSE(handler->CanEditCell(false));
    EXPECT_TRUE(VerifyPassword(StoredForm("01"), "new1"));
    ui.AnswerText("x").AnswerCancel();
    EXPECT_FALSE(handler->CanEditCell(false));
    EXPECT_TRUE(VerifyPassword(StoredForm("01"), "new1")); // a cancel stores nothing
    EXPECT_FALSE(handler->CanEditCell(/*clearing=*/true)); // clearing changes nothing
    EXPECT_TRUE(VerifyPassword(StoredForm("01"), "new1"));
}

} // namespace

namespace {

// The login picks in the seed's window 14: at the start in pick mode, Enter chooses the row (no
// edit, no message); the administrator switching user sees it under his window, which it gets as
// its cargo, and chooses with Ctrl+Enter.
TEST_F(UserWinTest, TheLoginChoosesInWindowFourteen)
{
    Build();
    SetUser("");
    CScriptedUi& ui = dynamic_cast<CScriptedUi&>(*HostUi());
    auto choose = [this](int command, int caller, bool pick) {
        m_desktop.frames.QueueModal([this, command, caller, pick](CScriptedFrames&) {
            CDataWin* w = Win(14);
            ASSERT_TRUE(w && FrameOf(14));
            EXPECT_EQ(w->m_mode == kModePick, pick);
            EXPECT_EQ(w->m_cargo.ToInt(), caller);
            EXPECT_EQ(w->Caller(), caller ? Win(caller) : nullptr);
            EXPECT_TRUE(w->IsReadOnly() == (caller == 0));
            w->GoToRow(1);
            FrameOf(14)->Events().OnFrameCommand(CommandId(command));
        });
    };
    choose(kWcEdit, 0, true);
    ui.AnswerText("one");
    ASSERT_TRUE(GetUserEvents()->Login(0));
    EXPECT_EQ(UserCode(), "01");
    EXPECT_TRUE(ui.Messages().empty()); // Enter chose: no "Корректировка запрещена"
    EXPECT_FALSE(Win(14)->m_open);

    PickUser("00");
    ui.AnswerText("adm1").AnswerText("adm1");
    ASSERT_TRUE(GetUserEvents()->Login(0));
    ASSERT_TRUE(Open(1));
    choose(kWcChoose, 1, false);
    ui.AnswerText("one");
    ASSERT_TRUE(GetUserEvents()->Login(1));
    EXPECT_EQ(UserCode(), "01");
    EXPECT_FALSE(Win(14)->m_open);
    EXPECT_TRUE(Win(1)->m_open);
    EXPECT_TRUE(ui.Messages().empty());
    // Opened from the menu, not by the login, Enter edits again and Ctrl+Enter picks nothing.
    auto* handler = dynamic_cast<CUserWinHandler*>(Win(14)->Handler());
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->TranslateCommand(kWcEdit), kWcEdit);
}

} // namespace

namespace {

// Window 14 opened from the menu gives way when the administrator switches user from window 1:
// the users are chosen in it anew, modally under window 1, and it is closed afterwards.
TEST_F(UserWinTest, SwitchingUserWithTheUsersWindowOpenChoosesInItAnew)
{
    Build();
    SetUser("");
    CScriptedUi& ui = dynamic_cast<CScriptedUi&>(*HostUi());
    PickUser("00");
    ui.AnswerText("adm1").AnswerText("adm1");
    ASSERT_TRUE(GetUserEvents()->Login(0));
    ASSERT_TRUE(Open(1));
    ASSERT_TRUE(Open(14, Win(1)));
    ASSERT_NE(FrameOf(14), nullptr);
    bool chosen = false;
    m_desktop.frames.QueueModal([this, &chosen](CScriptedFrames&) {
        CDataWin* w = Win(14);
        ASSERT_TRUE(w && FrameOf(14));
        EXPECT_TRUE(w->m_modal);
        EXPECT_EQ(w->m_cargo.ToInt(), 1);
        EXPECT_EQ(w->Caller(), Win(1));
        w->GoToRow(1);
        FrameOf(14)->Events().OnFrameCommand(CommandId(kWcChoose));
        chosen = true;
    });
    ui.AnswerText("one");
    FrameOf(1)->Events().OnFrameCommand(CommandId(kWcChangeUser));
    Drain();
    EXPECT_TRUE(chosen);
    EXPECT_EQ(UserCode(), "01");
    EXPECT_FALSE(Win(14)->m_open);
    EXPECT_TRUE(Win(1)->m_open);
}

} // namespace
