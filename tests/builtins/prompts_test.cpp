// The built-ins that run a window: a value asked in window 19, a pick in a window, the formulas
// of table 22 for a chosen entry, the print set-up window 17 with its pending command, and the
// period moved by a window's command with one reopen.
#include <filesystem>

#include "core/dbfileops.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "shell/period.h"
#include "window_script_fixture.h"

namespace {

class PromptFunctionsTest : public WindowScriptTest {
protected:
    // Table 22 (FKKM): KEY C(4), FML C(60); order 1 on FML, order 2 on KEY.
    void MakeFormulas(const std::vector<std::pair<std::string, std::string>>& rows)
    {
        ASSERT_TRUE(
            CreateTableFromStructure(Path("FKKM.DBF"), TableStructure({{"KEY", "C", 4}, {"FML", "C", 60}}), false));
        CDbTable t;
        ASSERT_TRUE(t.Open(Path("FKKM.DBF"), "FKKM", false, false, 0));
        for (const auto& [key, formula] : rows) {
            ASSERT_TRUE(t.Append(false, false, nullptr, nullptr));
            t.PutText(0, key);
            t.PutText(1, formula);
            ASSERT_TRUE(t.Flush());
        }
        ASSERT_TRUE(t.CreateIndex(t.IndexFileName(0).c_str(), "FML", false));
        ASSERT_TRUE(t.CreateIndex(t.IndexFileName(1).c_str(), "KEY", false));
        t.Close();
        Define(22, "FKKM", "FKKM", 2, nullptr, /*open=*/false);
    }
};

TEST_F(PromptFunctionsTest, AskTakesTheTypeAndStoresWhatWasConfirmed)
{
    AddWindow(19, {{"W_HEAD", "Ввод"}});
    m_app.handlers[19] = nullptr;
    Build();
    m_desktop.frames.QueueModal([&](CScriptedFrames&) {
        const CPromptSetup& s = Win(19)->m_input.setup;
        EXPECT_EQ(s.type, 'D');
        EXPECT_EQ(s.width, 8);
        EXPECT_EQ(Utf8(s.title), "Дата");
        CValue shown; // the seed's window 19 keeps the value in its row
        ASSERT_TRUE(Win(19)->TakePromptValue(shown));
        EXPECT_TRUE(shown.IsDate());
        EXPECT_TRUE(shown.IsEmpty());
        Win(19)->SetUpPrompt(CValue::FromDate(CDate::Make(2025, 1, 15)));
        Win(19)->m_changed = true;
        Win(19)->Close();
    });
    CheckAll({{"X := 5, ASK('Дата', @X, 'D')", L(true)}, {"DTOS(X)", T("20250115")}});

    m_desktop.frames.QueueModal([&](CScriptedFrames&) {
        const CPromptSetup& s = Win(19)->m_input.setup;
        EXPECT_EQ(s.width, 10);
        EXPECT_TRUE(s.valid.IsCodeBlock());
        EXPECT_TRUE(s.search.IsNil()); // it did not compile
        EXPECT_TRUE(s.footer.empty());
        Win(19)->Close();
    });
    CheckAll({{"ASK('Имя', @X, 'C', 10, 0, '.T.', '1 +')", L(false)}, {"DTOS(X)", T("20250115")}});
    CheckAll({{"ASK('x')", E(524)}, {"ASK(5, @X)", Nil()}});
    EXPECT_EQ(m_desktop.frames.PendingModals(), 0u);
}

TEST_F(PromptFunctionsTest, TblSearchIsTrueOnlyForAChoice)
{
    AddWindow(40, {});
    Build();
    m_desktop.frames.QueueModal([&](CScriptedFrames&) {
        Var(SysVars().Last_S) = CValue::FromString("abc");
        Win(40)->Close();
    });
    CheckAll({{"TBLSEARCH(40, 'q')", L(true)}, {"Last_S", T("abc")}});
    m_desktop.frames.QueueModal([&](CScriptedFrames&) { Win(40)->Close(); });
    CheckAll({{"TBLSEARCH(40)", L(false)}, {"TBLSEARCH(99)", E(528)}, {"TBLSEARCH('x')", E(524)}});
}

TEST_F(PromptFunctionsTest, DoMacroRunsTheChosenEntrysFormulasUntilOneFails)
{
    AddWindow(2, {});
    Build();
    MakeFormulas(
        {{"A", "N := N + 1, .T."}, {"A", "N := N + 1, .F."}, {"A", "N := N + 1, .T."}, {"B", "N := N + 100, .T."}});
    Run("N := 0");
    m_desktop.frames.QueueModal([&](CScriptedFrames&) { Win(2)->Close(); });
    CheckAll({{"DOMACRO('A')", L(false)}, {"N", N(0)}});

    // A pick that left an array gives its first element as the key.
    m_desktop.frames.QueueModal([&](CScriptedFrames&) {
        CValue picked;
        picked.MakeArray(2);
        picked.At(0).SetText("A   ");
        picked.At(1).SetText("x");
        Var(SysVars().Last_S) = picked;
        Win(2)->Close();
    });
    CheckAll({{"DOMACRO('A')", L(false)}, {"N", N(2)}});
    m_desktop.frames.QueueModal([&](CScriptedFrames&) {
        Var(SysVars().Last_S) = CValue::FromString("B   ");
        Win(2)->Close();
    });
    CheckAll({{"DOMACRO('B')", L(true)}, {"N", N(102)}, {"DOMACRO(5)", E(524)}});
    EXPECT_FALSE(GetTableByNumber(22)->IsTableOpen());
}

TEST_F(PromptFunctionsTest, PrintOpensWindow17ForTheActiveWindow)
{
    // The seed's window 17 without its table: the recording handler stands in for its own.
    const uint32_t seedRow = WindowRecord(17);
    ASSERT_NE(seedRow, 0u);
    Update(6, seedRow, {{"W_TTYPE", "3"}, {"W_BASES", ""}});
    AddWindow(40, {});
    m_app.handlers[17] = nullptr;
    Build();
    ASSERT_TRUE(Open(40));
    std::vector<int> commands;
    for (int i = 0; i < 2; ++i)
        m_desktop.frames.QueueModal([&](CScriptedFrames&) {
            commands.push_back(m_app.m_printCommand);
            EXPECT_TRUE(Var(SysVars().Is_Print).ToLogical());
            Win(17)->Close();
        });
    CheckAll({{"PRINT('Счёт', .T.)", Nil()}, {"PRINT()", Nil()}});
    EXPECT_EQ(commands, (std::vector<int>{57609, 57607}));
    EXPECT_FALSE(Var(SysVars().Is_Print).ToLogical());
    // Nothing while another print command is pending.
    m_app.m_printCommand = 57607;
    Check({"PRINT()", Nil()});
    m_app.m_printCommand = 0;
    EXPECT_EQ(m_desktop.frames.PendingModals(), 0u);
}

TEST_F(PromptFunctionsTest, NextPeriodMovesThePeriodAndReopensTheWindowOnce)
{
    Var(SysVars().Net_Dir).SetText(Path("NET") + "/");
    std::filesystem::create_directories(Path("NET"));
    const CDate today = CDate::Make(2025, 3, 10);
    CPeriod period(&today);
    period.SetRange(3, 0, 2025, false, false);
    period.m_commandsEnabled = true;
    AddWindow(40, {});
    m_app.handlers[40] = nullptr;
    Build();
    ASSERT_TRUE(Open(40));
    CheckAll({{"NEXT_P(GETFRAME(40), 38)", N(0)}, {"NEXT_P(GETFRAME(40), 41)", N(41)}});
    EXPECT_EQ(period.m_month, 2);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "CanReopen"), 1);
    period.m_commandsEnabled = false;
    CheckAll({{"NEXT_P(GETFRAME(40), 39)", N(39)},
              {"NEXT_P(GETFRAME(40))", E(524)},
              {"NEXT_P(5, 38)", E(528)},
              {"NEXT_P(GETFRAME(99), 38)", E(528)}});
    EXPECT_EQ(period.m_month, 2);
}

} // namespace
