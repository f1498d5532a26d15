// The system windows' handlers on the engine's scripted frames.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/dbtable.h"
#include "core/dbregistry.h"
#include "core/utils.h"
#include "core/eval.h"
#include "core/names.h"
#include "tests/windows/engine_fixture.h"
#include "windows/syswins.h"
#include "windows/tblwin.h"
#include "windows/wincmd.h"
#include "xbase/codepage.h"

namespace {

// Supplies windows 40 and 41 as targets for menu items; a test adds its items to table 11, then
// calls Build() and opens window 1. Tests that count rows call ClearItems() first, since the seed
// brings six items of its own.
class MainMenuTest : public EngineTest {
protected:
    MainMenuTest()
    {
        Define(11, "MAINMENU", "MAINMENU", 1, nullptr, /*open=*/false);
        RegisterSystemWindows();
        AddWindow(40, {{"W_TTYPE", "9"}});
        AddWindow(41, {{"W_TTYPE", "9"}});
    }
    ~MainMenuTest() override
    {
        RegisterWinHandler(1, nullptr);
        RegisterWinHandler(6, nullptr);
    }
    // P_WORK is set to the window number plus 100, so the two can't be mistaken for each other:
    // window 40 gives work mode 140. An empty `include` leaves the item without a condition.
    void Item(const std::string& group, const std::string& npp, const std::string& name, int window,
              const std::string& include = "", const std::string& set = "")
    {
        AddRow(11, {{"P_REG", group},
                    {"P_NPP", npp},
                    {"P_NAME", name},
                    {"P_NUM", std::to_string(window)},
                    {"P_WORK", std::to_string(window + 100)},
                    {"P_INC", include},
                    {"P_SET", set}});
    }
    // The seed's items give way to the test's own.
    void ClearItems()
    {
        CDbTable& t = Table(11);
        // Opened unshared because Zap() needs the table exclusively. It removes every row, so this
        // has to run before the first Item().
        ASSERT_TRUE(t.Open(DbMakePath(t.FileName(0), "DBF"), t.GetAlias(), /*shared=*/false, false, 1));
        EXPECT_TRUE(t.Zap());
        t.Close();
    }
    CTblWin* Menu() { return dynamic_cast<CTblWin*>(Win(1)); }
    // Sends the command through the frame and drains the queue, so its effects are complete on
    // return.
    void Command(int code)
    {
        FrameOf(1)->Events().OnFrameCommand(CommandId(code));
        Drain();
    }
};

TEST_F(MainMenuTest, TwoGroupsGiveTwoPanelsAndTheListWraps)
{
    ClearItems();
    // Group 01 has three items, one of them switched off by ".F.", and group 02 has one. The
    // panels therefore show 2 rows and 1 row.
    Item("01", "001", "Первый", 40);
    Item("01", "002", "Скрытый", 41, ".F.");
    Item("01", "003", "Второй", 41);
    Item("02", "001", "Другая панель", 41);
    Build();
    ASSERT_TRUE(Open(1));
    CTblWin* w = Menu();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetRowCount(), 2); // the item whose P_INC fails is left out
    EXPECT_TRUE(w->m_severalPanels);
    EXPECT_FALSE(w->m_selectionAllowed);
    auto* handler = dynamic_cast<CMainMenuWinHandler*>(w->Handler());
    ASSERT_NE(handler, nullptr);
    // The answer depends on the current row: up wraps only from the first and down only from the
    // last, so GoToRow(1) comes before the second check.
    EXPECT_EQ(handler->TranslateCommand(kWcUp), kWcPageDown); // first row: wraps to the end
    w->GoToRow(1);
    EXPECT_EQ(handler->TranslateCommand(kWcDown), kWcPageUp); // last row: wraps to the top
    EXPECT_EQ(handler->TranslateCommand(kWcEdit), kWcEnter);
    EXPECT_EQ(handler->TranslateCommand(kWcHome), kWcPageUp);
    EXPECT_EQ(handler->TranslateCommand(kWcEnd), kWcPageDown);
    handler->SwitchPanel();
    EXPECT_EQ(w->GetRowCount(), 1);
    // With two groups a second switch comes back to the first one.
    handler->SwitchPanel();
    EXPECT_EQ(w->GetRowCount(), 2);
}

TEST_F(MainMenuTest, TheSeedsOneGroupGivesNoPanels)
{
    Build();
    ASSERT_TRUE(Open(1));
    EXPECT_EQ(Cp1251ToUtf8(Win(1)->m_head), "Главное меню");
    EXPECT_FALSE(Menu()->m_severalPanels);
    // With a single group there is nothing to switch to, and the six rows must still be there
    // afterwards.
    Menu()->Handler()->SwitchPanel();
    ASSERT_EQ(Menu()->GetRowCount(), 6);
    const char* names[] = {"Пользователи", "Окна", "Меню", "Таблица DBF", "Константы", "Журнал документов"};
    const int windows[] = {14, 8, 12, 6, 24, 33};
    for (int i = 0; i < 6; ++i) {
        Menu()->GoToRow(i);
        const CValue* row = Menu()->ColumnRowArray();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(Cp1251ToUtf8(std::string(row->At(0).TextView())), names[i]);
        EXPECT_EQ(row->At(1).ToInt(), windows[i]);
    }
}

TEST_F(MainMenuTest, EnterRunsTheBlockSetsTheWorkModeAndOpensTheWindow)
{
    ClearItems();
    Item("01", "001", "Первый", 40, "", "{|| Add_Strs := 5}");
    Item("01", "002", "Второй", 0);
    Build();
    ASSERT_TRUE(Open(1));
    // Zeroed first, so that the 5 found later can only come from the item's P_SET block.
    Var(SysVars().Add_Strs) = CValue::FromInt(0);
    Menu()->GoToRow(1);
    EXPECT_FALSE(Menu()->Handler()->CanEnter()); // no window number
    Menu()->GoToRow(0);
    Command(kWcEnter);
    EXPECT_EQ(Var(SysVars().Add_Strs).ToInt(), 5);
    // 40 + 100, as Item() fills P_WORK.
    EXPECT_EQ(Var(SysVars().R_Work).ToInt(), 140);
    EXPECT_TRUE(Win(40)->m_open);
}

// A frame fitted to its rows (W_ASIZE) asks for its size before anything else: the column widths
// must be in pixels by then, as the rectangle is.
TEST_F(MainMenuTest, TheFirstFittedRectangleHasTheWidthsInPixels)
{
    Build();
    // Only the description is loaded and the window is not opened, so the rectangle is asked for
    // at the earliest possible moment.
    ASSERT_TRUE(Menu()->LoadDescription(false));
    ASSERT_TRUE(Menu()->m_autoSize);
    // The rectangle itself is not used. The call matters for its effect on the columns, whose
    // widths it has to turn from tenths of a millimetre into pixels: 700 tenths, or 70 mm, for
    // column 1.
    Menu()->WantedRect(CHostMetrics{});
    ASSERT_EQ(Menu()->Columns().size(), 2u);
    EXPECT_EQ(Menu()->Columns()[1].ShownWidth(), TenthsMmToPixelsX(700));
}

} // namespace
