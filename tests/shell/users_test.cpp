// Users and rights over the seed's table 8: the login with hashed passwords, the first password of
// the administrator, access levels by window class, who may set passwords and rights, and what the
// table holds.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sodium.h>

#include "shell/mainapp.h"
#include "shell/users.h"
#include "tests/shell/login_windows.h"
#include "tests/shell/program_folder.h"
#include "tests/shell/systable_fixture.h"

namespace {

class UsersTest : public SysTableTest {
protected:
    UsersTest()
    {
        SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        auto sink = std::make_unique<CUserEvents>();
        m_sink = sink.get();
        m_users = &Define(8, "USERS", "USERS", 1, std::move(sink));
        // Windows 2..199 exist; 30 and 31 are of class 5, the others their own.
        SetWindowClassLookup([](int w, int& d) {
            if (w < 0 || w > 199)
                return false;
            d = (w == 30 || w == 31) ? 5 : w;
            return true;
        });
    }
    ~UsersTest() override { SetWindowClassLookup(nullptr); }

    std::string Code() const { return std::string(GetVariable(SysVars().User_Code).TextView()); }
    void SetCode(const std::string& code) { GetVariable(SysVars().User_Code).SetText(code); }
    bool Seek(const std::string& code)
    {
        m_users->SetOrder(1);
        return m_users->Seek(code, false);
    }
    std::string StoredForm(const std::string& code)
    {
        EXPECT_TRUE(Seek(code)) << code;
        return m_users->GetTrimmedTextByName("UPASS");
    }
    // A user with a stored password form and, when given, rights for these classes at these levels.
    void AddUser(const std::string& code, const std::string& stored, const std::map<int, int>& levels = {},
                 bool enabled = true)
    {
        AppendRow(*m_users, {{"R_CODE", code}, {"UNAME", "User " + code}, {"UPASS", stored}});
        if (levels.empty() && enabled)
            return;
        const int e = CUserEvents::UserNumber(code);
        CValue rights = CValue::FromBitSet(400);
        if (enabled)
            rights.SetBit(e);
        for (auto [d, level] : levels) {
            if (level >= 2)
                rights.SetBit(e + 2 * d + 99);
            if (level == 3)
                rights.SetBit(e + 2 * d + 100);
        }
        m_users->PutValue(m_users->GetFieldIndex("U_FRW"), rights);
        ASSERT_TRUE(m_users->Flush());
    }
    // The login with the user of this code chosen in window 14 and these typed texts.
    bool LoginAs(const std::string& code, std::initializer_list<const char*> typed, int window = 0)
    {
        m_windows.Pick(code);
        for (const char* t : typed) {
            if (t)
                m_ui.AnswerText(t);
            else
                m_ui.AnswerCancel();
        }
        return m_sink->Login(window);
    }
    std::string FileBytes()
    {
        std::ifstream in(Path("USERS.DBF"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    CUserEvents* m_sink = nullptr;
    CDbTable* m_users = nullptr;
    CLoginWindows m_windows;
};

TEST_F(UsersTest, FirstAdministratorLoginSetsHisPasswordAndLaterLoginsCheckIt)
{
    EXPECT_EQ(StoredForm("00"), kNoPasswordMark);
    ASSERT_TRUE(LoginAs("00", {"tajna7", "tajna7"}));
    EXPECT_EQ(Code(), "00");
    EXPECT_TRUE(m_ui.LastInputRequest().password);
    EXPECT_EQ(m_ui.LastInputRequest().width, 10);
    const std::string stored = StoredForm("00");
    EXPECT_EQ(stored.rfind("$argon2", 0), 0u);
    EXPECT_TRUE(VerifyPassword(stored, "tajna7"));

    EXPECT_FALSE(LoginAs("00", {"tajna8"}));
    EXPECT_TRUE(m_ui.Messages().empty());   // a wrong password fails without a message
    EXPECT_FALSE(LoginAs("00", {nullptr})); // a cancelled question is a wrong password
    ASSERT_TRUE(LoginAs("00", {"tajna7"}));
    EXPECT_EQ(Code(), "00");
    EXPECT_EQ(m_ui.Questions().size(), 5u); // one password question each, the new one twice
    EXPECT_EQ(m_windows.choices, 4);
    EXPECT_EQ(m_windows.cargo, 0);

    // Only hashes and the mark reached the file.
    AddUser("01", kNoPasswordMark);
    for (m_users->GoTop(false); !m_users->IsEof(); m_users->Skip(1, false)) {
        const std::string form = m_users->GetTrimmedTextByName("UPASS");
        EXPECT_TRUE(form == kNoPasswordMark || form.rfind("$argon2id$", 0) == 0) << form;
    }
    EXPECT_EQ(FileBytes().find("tajna7"), std::string::npos);
}

TEST_F(UsersTest, AdministratorWhoDoesNotSetAFirstPasswordIsNotLoggedIn)
{
    EXPECT_FALSE(LoginAs("00", {nullptr}));
    EXPECT_FALSE(LoginAs("00", {"", ""}));
    EXPECT_EQ(Code(), "");
    EXPECT_EQ(StoredForm("00"), kNoPasswordMark);
}

TEST_F(UsersTest, StoredFormDecidesTheQuestions)
{
    AddUser("01", kNoPasswordMark);
    AddUser("02", "");
    AddUser("03", HashPassword("abc"));
    AddUser("04", "abc"); // a plain text left in the field is no stored form

    m_windows.Pick("01");
    EXPECT_TRUE(m_sink->Login(0)); // no password: no question
    EXPECT_EQ(Code(), "01");
    EXPECT_TRUE(m_ui.Questions().empty());
    EXPECT_FALSE(LoginAs("02", {})); // blank: nobody gets in
    EXPECT_TRUE(LoginAs("03", {"abc"}));
    EXPECT_EQ(std::string(GetVariable(SysVars().User_Name).TextView()), "User 03");
    EXPECT_FALSE(LoginAs("04", {"abc"}));
    EXPECT_EQ(Code(), "03");              // not the chosen one; single-user mode keeps the previous user
    EXPECT_TRUE(LoginAs("03", {"abc "})); // trailing blanks of the fixed-width input do not count
}

TEST_F(UsersTest, EscInTheUsersWindowKeepsTheUserLoggedInOnly)
{
    m_windows.Pick("");
    EXPECT_FALSE(m_sink->Login(0));
    AddUser("01", kNoPasswordMark);
    m_windows.Pick("01");
    ASSERT_TRUE(m_sink->Login(0));
    m_windows.Pick("");
    EXPECT_TRUE(m_sink->Login(0));
    EXPECT_EQ(Code(), "01");
    m_windows.Pick(" 01 "); // the code as the window's block may leave it
    ASSERT_TRUE(m_sink->Login(0));
    EXPECT_EQ(Code(), "01");
    m_windows.Pick("07"); // no such user
    EXPECT_FALSE(m_sink->Login(0));
}

TEST_F(UsersTest, WithoutTheUsersWindowNobodyLogsIn)
{
    AddUser("01", kNoPasswordMark);
    m_windows.usersWindow = false;
    m_windows.Pick("01");
    EXPECT_FALSE(m_sink->Login(0));
    EXPECT_EQ(m_windows.choices, 0);
    EXPECT_EQ(Code(), "");
}

TEST_F(UsersTest, TheAdministratorSwitchesUserUnderHisWindow)
{
    AddUser("01", kNoPasswordMark);
    ASSERT_TRUE(LoginAs("00", {"root1", "root1"}));
    // Nobody picked: he stays.
    m_windows.Pick("");
    EXPECT_TRUE(m_sink->Login(30));
    EXPECT_EQ(m_windows.cargo, 30);
    EXPECT_EQ(Code(), "00");
    m_windows.Pick("01");
    EXPECT_TRUE(m_sink->Login(30));
    EXPECT_EQ(Code(), "01");
    // Anybody else picks as at the start: window 14 gets no calling window.
    m_windows.Pick("");
    EXPECT_TRUE(m_sink->Login(30));
    EXPECT_EQ(m_windows.cargo, 0);
    EXPECT_EQ(Code(), "01");
}

TEST_F(UsersTest, AccessLevelByWindowClass)
{
    AddUser("01", kNoPasswordMark, {{5, 3}, {40, 2}, {41, 1}});
    AddUser("02", kNoPasswordMark, {{5, 3}}, false); // not enabled at all
    AddUser("A1", kNoPasswordMark, {{5, 3}});        // no leading digits: user number 0
    AddUser("03", kNoPasswordMark);                  // empty U_FRW: everything, as before
    struct Case {
        std::string user;
        int window;
        int level;
    } cases[] = {
        {"00", 30, 3},  {"00", 150, 3}, // the administrator
        {"01", 0, 3},   {"01", 1, 3},   // windows 0 and 1 for everybody
        {"01", 30, 3},  {"01", 31, 3},  {"01", 40, 2}, {"01", 41, 1}, {"01", 42, 1},
        {"01", 200, 1}, // no such window
        {"02", 30, 1},  {"02", 1, 3},   {"A1", 30, 1}, {"03", 30, 3}, {"03", 99, 3},
        {"03", 100, 1},                                                           // defaults cover classes 1..99
        {"", 30, 1},    {"", 1, 3},     {"", 14, 3},   {"", 19, 3},   {"", 9, 1}, // nobody logged in
    };
    for (const Case& c : cases) {
        SetCode("");
        if (!c.user.empty()) {
            m_windows.Pick(c.user);
            if (c.user == "00" && StoredForm("00") == kNoPasswordMark)
                m_ui.AnswerText("root1"); // the first login's new password is typed twice
            if (c.user == "00")
                m_ui.AnswerText("root1");
            ASSERT_TRUE(m_sink->Login(0)) << c.user;
        }
        EXPECT_EQ(m_sink->AccessLevel(c.window, false, true), c.level) << c.user << " window " << c.window;
    }
    m_ui.ClearRecords();
    SetCode("01");
    EXPECT_EQ(m_sink->AccessLevel(41, true, true), 1);
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].id, 777);

    // Of a row rather than of the logged-in user: the rights column of the users' window.
    ASSERT_TRUE(Seek("01"));
    EXPECT_EQ(m_sink->AccessLevel(40, false, false), 2);
}

TEST_F(UsersTest, OnlyTheAdministratorSetsOthersPasswordsAndRights)
{
    AddUser("01", HashPassword("one"));
    AddUser("02", HashPassword("two"));
    ASSERT_TRUE(LoginAs("01", {"one"}));

    const std::string other = StoredForm("02");
    const std::string text = "hijack";
    EXPECT_FALSE(m_sink->SetPassword(true, &text));
    EXPECT_FALSE(m_sink->SetPassword(true, nullptr));
    EXPECT_FALSE(m_sink->SetLevel(30, "3"));
    EXPECT_EQ(StoredForm("02"), other);
    EXPECT_TRUE(m_users->GetTrimmedTextByName("U_FRW").empty());

    // His own row he may.
    ASSERT_TRUE(Seek("01"));
    const std::string own = "mine";
    EXPECT_TRUE(m_sink->SetPassword(true, &own));
    EXPECT_TRUE(VerifyPassword(StoredForm("01"), "mine"));
}

TEST_F(UsersTest, ChangingOnesOwnPassword)
{
    AddUser("01", HashPassword("old"));
    ASSERT_TRUE(LoginAs("01", {"old"}));

    m_ui.AnswerText("wrong");
    EXPECT_FALSE(m_sink->SetPassword(false, nullptr));
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].id, 775);

    m_ui.AnswerText("old").AnswerCancel(); // cancelling the new one keeps the old one
    EXPECT_FALSE(m_sink->SetPassword(false, nullptr));
    EXPECT_TRUE(VerifyPassword(StoredForm("01"), "old"));

    m_ui.AnswerText("old").AnswerText("new").AnswerText("new");
    EXPECT_TRUE(m_sink->SetPassword(false, nullptr));
    EXPECT_EQ(Cp1251ToUtf8(m_ui.Questions().back().text), "Повторите Пароль");
    EXPECT_TRUE(VerifyPassword(StoredForm("01"), "new"));
    EXPECT_TRUE(LoginAs("01", {"new"}));

    // Nothing written when the user's record is not there: no success either.
    SetCode("09");
    m_ui.AnswerText("new").AnswerText("newer").AnswerText("newer");
    EXPECT_FALSE(m_sink->SetPassword(false, nullptr));
}

// A new password is typed twice: a typo cannot lock the administrator out of a fresh installation.
TEST_F(UsersTest, NewPasswordsAreTypedTwice)
{
    struct CCase {
        const char* name;
        std::vector<const char*> typed; // nullptr: cancelled
        bool stored;
        size_t questions;
    };
    for (const CCase& c : {CCase{"mismatch, then a match", {"tajna7", "tajan7", "tajna7", "tajna7"}, true, 4},
                           CCase{"cancel at the repeat", {"tajna7", nullptr}, false, 2},
                           CCase{"mismatch, then cancel", {"tajna7", "x", nullptr}, false, 3}}) {
        SCOPED_TRACE(c.name);
        for (const char* t : c.typed) {
            if (t)
                m_ui.AnswerText(t);
            else
                m_ui.AnswerCancel();
        }
        const size_t before = m_ui.Questions().size(), messages = m_ui.Messages().size();
        std::string result;
        EXPECT_EQ(m_sink->AskNewPassword(result), c.stored);
        // The stored form, never the typed text.
        EXPECT_EQ(VerifyPassword(result, "tajna7"), c.stored);
        EXPECT_EQ(result.empty(), !c.stored);
        ASSERT_EQ(m_ui.Questions().size() - before, c.questions);
        EXPECT_EQ(Cp1251ToUtf8(m_ui.Questions()[before].text), "Новый Пароль");
        EXPECT_EQ(Cp1251ToUtf8(m_ui.Questions()[before + 1].text), "Повторите Пароль");
        if (c.typed.size() > 2) {
            ASSERT_EQ(m_ui.Messages().size(), messages + 1);
            EXPECT_EQ(Cp1251ToUtf8(m_ui.Messages().back().text), "Пароли не совпадают. Введите пароль ещё раз.");
        }
    }
    // The question's own prompt, with a suffix; the typed text reaches only the callback.
    m_ui.AnswerText("tajna7").AnswerCancel();
    std::string seen;
    EXPECT_TRUE(m_sink->AskPassword(
        false, [&](std::string_view typed) { seen = typed; }, " (1)"));
    EXPECT_EQ(Cp1251ToUtf8(m_ui.Questions().back().text), "Пароль (1)");
    EXPECT_EQ(seen, "tajna7");
    EXPECT_FALSE(m_sink->AskPassword(true, [&](std::string_view) { ADD_FAILURE(); }));
    EXPECT_EQ(Cp1251ToUtf8(m_ui.Questions().back().text), "Новый Пароль");
    // The first login stores one hash of the password typed twice alike.
    ASSERT_TRUE(LoginAs("00", {"a1", "b2", "c3", "c3"}));
    EXPECT_TRUE(VerifyPassword(StoredForm("00"), "c3"));
}

TEST_F(UsersTest, AdministratorSetsLevelsAndNewUsersGetOnlyTheirOwnBit)
{
    ASSERT_TRUE(LoginAs("00", {"root1", "root1"}));
    AddUser("01", kNoPasswordMark);
    ASSERT_TRUE(Seek("01"));
    CValue rights;
    m_sink->NewUserRights(rights);
    ASSERT_TRUE(m_users->Flush());

    ASSERT_TRUE(m_sink->SetLevel(30, "2"));
    EXPECT_EQ(m_sink->AccessLevel(31, false, false), 2); // the class, not the window
    EXPECT_EQ(m_sink->AccessLevel(40, false, false), 1); // and that class only
    ASSERT_TRUE(m_sink->SetLevel(30, "3"));
    EXPECT_EQ(m_sink->AccessLevel(30, false, false), 3);
    ASSERT_TRUE(m_sink->SetLevel(30, "1"));
    EXPECT_EQ(m_sink->AccessLevel(30, false, false), 1);
    EXPECT_TRUE(m_sink->SetLevel(30, ""));

    ASSERT_TRUE(Seek("00"));
    EXPECT_FALSE(m_sink->SetLevel(30, "2"));
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].id, 778);

    // The administrator gives a new user no password, then one.
    ASSERT_TRUE(Seek("01"));
    EXPECT_TRUE(m_sink->SetPassword(true, nullptr));
    EXPECT_EQ(StoredForm("01"), kNoPasswordMark);
    const std::string longer = "abcdefghijklmn";
    EXPECT_TRUE(m_sink->SetPassword(true, &longer));
    EXPECT_TRUE(VerifyPassword(StoredForm("01"), "abcdefghij")); // the input holds ten
}

TEST_F(UsersTest, ReleaseClearsTheUserOnlyInMultiUserMode)
{
    CMainApp app;
    AddUser("01", kNoPasswordMark);
    app.m_multiUser = false;
    m_windows.Pick("01");
    ASSERT_TRUE(m_sink->Login(0));
    EXPECT_TRUE(m_sink->Release());
    EXPECT_EQ(Code(), "01");

    app.m_multiUser = true;
    m_windows.Pick("01");
    ASSERT_TRUE(m_sink->Login(0));
    ASSERT_TRUE(Seek("01"));
    EXPECT_TRUE(m_users->GetLogical(m_users->GetFieldIndex("INUSE")));
    EXPECT_TRUE(m_sink->Release());
    EXPECT_EQ(Code(), "");
    ASSERT_TRUE(Seek("01"));
    EXPECT_FALSE(m_users->GetLogical(m_users->GetFieldIndex("INUSE")));
}

TEST_F(UsersTest, ScriptsGetNoPassword)
{
    ASSERT_TRUE(LoginAs("00", {"root1", "root1"}));
    EXPECT_TRUE(UserPasswordForScript().IsNil());
}

} // namespace

namespace {

// The login as the start-up runs it, over the whole program folder.
class LoginStartTest : public ProgramFolderTest {
protected:
    CPeriod m_period{&m_today};
    CMainApp m_app;
};

TEST_F(LoginStartTest, FailedLoginEndsTheProgramAndAGoodOneLetsItRun)
{
    m_desktop.ui.StopKeeping();
    m_desktop.ui.AnswerCancel(); // the administrator's first password not given
    ASSERT_TRUE(m_app.InitInstance(m_desktop));
    EXPECT_EQ(m_desktop.ExitsPosted(), 1);
    EXPECT_EQ(GetVariable(SysVars().User_Code).TextView(), "");
    m_app.SaveAllModified();
    m_app.ExitInstance();

    CTestDesktop next;
    next.profile = m_desktop.profile;
    CMainApp again;
    ASSERT_TRUE(again.InitInstance(next));
    EXPECT_EQ(next.ExitsPosted(), 0);
    EXPECT_EQ(GetVariable(SysVars().User_Code).TextView(), "00");
    again.SaveAllModified();
    again.ExitInstance();
}

TEST_F(LoginStartTest, EscInTheUsersWindowOrNoUsersWindowEndsTheProgram)
{
    for (const bool window : {true, false}) {
        SCOPED_TRACE(window ? "Esc" : "no window 14");
        CTestDesktop desktop;
        desktop.profile = m_desktop.profile;
        desktop.windows.usersWindow = window;
        desktop.windows.Pick("");
        CHostUiScope ui{desktop.ui};
        SetWindowServices(&desktop.windows);
        CMainApp app;
        ASSERT_TRUE(app.InitInstance(desktop));
        EXPECT_EQ(desktop.ExitsPosted(), 1);
        EXPECT_EQ(desktop.windows.choices, window ? 1 : 0);
        EXPECT_EQ(GetVariable(SysVars().User_Code).TextView(), "");
        EXPECT_TRUE(desktop.ui.Questions().empty());
        app.SaveAllModified();
        app.ExitInstance();
        SetWindowServices(&m_desktop.windows);
    }
}

} // namespace
