// The menus from tables 4 and 5 in a temporary folder: what is built, what stops a popup, cycles,
// the index of popup ids, the claims over a rebuild and the help ids.
#include <fstream>
#include <sstream>

#include "shell/mainapp.h"
#include "shell/menus.h"
#include "tests/shell/menu_rows.h"
#include "tests/shell/systable_fixture.h"
#include "tools/seedgen.h"
#include "xbase/codepage.h"

namespace {

using menu_rows::Item;
using menu_rows::Level;

class MenusTest : public SysTableTest {
protected:
    void Write(const std::string& levels, const std::string& items)
    {
        menu_rows::WriteTables(m_dir.string(), levels, items);
        Define(4, "MLEVEL", "MENULEV", 1, std::make_unique<CMenuLevelEvents>(), false);
        Define(5, "MITEM", "MENUITEM", 2, std::make_unique<CMenuItemEvents>(), false);
    }

    // "1:[33001 >2] 2:[33002]" for the built popups, and the bar's numbers.
    std::string Popups() const
    {
        std::string out;
        for (const auto& popup : m_app.m_popups) {
            if (!popup)
                continue;
            out += (out.empty() ? "" : " ") + std::to_string(popup->m_number) + ":[";
            bool first = true;
            for (const CHostMenuItem& item : popup->m_items) {
                out +=
                    (first ? "" : " ") + (item.submenu ? ">" + std::to_string(item.submenu) : std::to_string(item.id));
                out += item.separatorAfter ? "|" : "";
                first = false;
            }
            out += "]";
        }
        return out;
    }
    std::string Bar() const
    {
        std::string out;
        for (const auto& entry : m_app.m_menuBar)
            out += (out.empty() ? "" : ",") + std::to_string(entry.popup);
        return out;
    }
    std::string Messages() const
    {
        std::string out;
        for (const CShownMessage& m : m_ui.Messages())
            out += Cp1251ToUtf8(m.text);
        return out;
    }

    CMainApp m_app;
};

struct CBuildCase {
    const char* name;
    std::string levels;
    std::string items;
    const char* popups;
    const char* bar;
    const char* message;
};

TEST_F(MenusTest, BuildsWhatTheTablesHoldAndStopsAPopupAtABadSubmenu)
{
    const std::vector<CBuildCase> cases = {
        {"bar and submenu-only levels", Level(1, 1) + Level(2, 0),
         Item(1, 1, 33001, "M_PART = T\n") + Item(1, 2, 2) + Item(2, 1, 33002), "1:[33001| >2] 2:[33002]", "1", ""},
        {"failing conditions", Level(1, 1) + Level(2, 1, ".F.") + Level(3, 1, "", "1/0=1"),
         Item(1, 1, 33001) + Item(1, 2, 33002, "M_INC = .F.\n") + Item(1, 3, 33003, "R_INC = 1/0=1\n")
             + Item(2, 1, 33004),
         "1:[33001]", "1", ""},
        {"one popup under two items, built once", Level(1, 1) + Level(2, 0),
         Item(1, 1, 2) + Item(1, 2, 2) + Item(2, 1, 33005), "1:[>2 >2] 2:[33005]", "1", ""},
        {"S_ID 0 stops the popup", Level(1, 1) + Level(2, 1),
         Item(1, 1, 33001) + Item(1, 2, 0) + Item(1, 3, 33003) + Item(2, 1, 33004), "1:[33001] 2:[33004]", "2", ""},
        {"S_ID above the count", Level(1, 1) + Level(2, 1), Item(1, 1, 3) + Item(2, 1, 33004), "1:[] 2:[33004]", "2",
         ""},
        {"a submenu without rows", Level(1, 1) + Level(2, 0) + Level(3, 1),
         Item(1, 1, 33001) + Item(1, 2, 2) + Item(3, 1, 33003), "1:[33001] 3:[33003]", "3", ""},
        {"A in A", Level(1, 1) + Level(2, 1), Item(1, 1, 33001) + Item(1, 2, 1) + Item(2, 1, 33004),
         "1:[33001] 2:[33004]", "2", "Меню 01, пункт 002: меню 01 входит само в себя."},
        {"A in B in A", Level(1, 1) + Level(2, 0),
         Item(1, 1, 2) + Item(2, 1, 33002) + Item(2, 2, 1) + Item(2, 3, 33003), "1:[] 2:[33002]", "",
         "Меню 02, пункт 002: меню 01 входит само в себя."},
    };
    for (const CBuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_ui.ClearRecords();
        Write(c.levels, c.items);
        ASSERT_TRUE(m_app.BuildMainMenu());
        EXPECT_EQ(Popups(), c.popups);
        EXPECT_EQ(Bar(), c.bar);
        EXPECT_EQ(Messages(), c.message);
        // Walking and destroying end, and a rebuild builds the same (the message once per build).
        int id = 33002 + kCommandHelpOffset;
        (void)m_app.MapMenuHelpId(id);
        m_app.RebuildMenus();
        m_app.RebuildMenus();
        EXPECT_EQ(Popups(), c.popups);
        for (size_t i = 0; i < m_app.m_popups.size(); ++i)
            EXPECT_TRUE(m_app.DestroyPopup(int(i)));
        EXPECT_EQ(Popups(), "");
        m_app.m_popups.clear();
        m_app.m_menuCommands.clear();
        m_app.m_menuBar.clear();
        for (auto& t : GetTables())
            if (t && t->IsTableOpen())
                t->Close();
        ResizeTables(0);
        ResizeTables(30);
    }
}

TEST_F(MenusTest, IndexListsItemIdsWithMinusOneForSubmenus)
{
    Write(Level(1, 1) + Level(2, 0) + Level(3, 0),
          Item(1, 1, 33001, "M_PART = T\n") + Item(1, 2, 2) + Item(1, 3, 33003) + Item(2, 1, 33002));
    ASSERT_TRUE(m_app.BuildMainMenu());
    ASSERT_EQ(m_app.m_winMenus.size(), 3u);
    const CWinMenu& first = m_app.m_winMenus[0];
    EXPECT_EQ(first.m_number, 1);
    ASSERT_EQ(first.m_ids.GetSize(), 3);
    EXPECT_EQ(first.m_ids.GetAt(0), 33001);
    EXPECT_EQ(first.m_ids.GetAt(1), -1);
    EXPECT_EQ(first.m_ids.GetAt(2), 33003);
    EXPECT_EQ(m_app.m_winMenus[1].m_number, 2);
    EXPECT_EQ(m_app.m_winMenus[2].m_number, -1); // no rows: no popup, an empty record
    EXPECT_EQ(m_app.FindWindowMenu(2), &m_app.m_winMenus[1]);
    EXPECT_EQ(m_app.FindWindowMenu(3), nullptr);
}

TEST_F(MenusTest, ClaimsSurviveARebuildOnTheFirstRecordOfTheirId)
{
    Write(Level(1, 1) + Level(2, 1), Item(1, 1, 33001) + Item(2, 1, 33001, "S_ALLOW = F\n"));
    ASSERT_TRUE(m_app.BuildMainMenu());
    ASSERT_EQ(m_app.m_menuCommands.size(), 2u);
    CMenuCommand* first = m_app.FindMenuCommand(33001);
    ASSERT_EQ(first, m_app.m_menuCommands[0].get());
    first->Claim(5, false);
    first->Claim(7, true);
    m_app.RebuildMenus();
    ASSERT_EQ(m_app.m_menuCommands.size(), 2u);
    first = m_app.m_menuCommands[0].get();
    EXPECT_EQ(first->ClaimCount(), 2);
    EXPECT_TRUE(first->ClaimedEnabled()); // window 7's, the current one
    EXPECT_EQ(first->ClaimingWindow(), 7);
    EXPECT_EQ(m_app.m_menuCommands[1]->ClaimCount(), 0);
    EXPECT_FALSE(m_app.m_menuCommands[1]->ClaimedEnabled()); // its S_ALLOW
    // Closing out of order: window 5 first leaves window 7's claim, then nothing stale.
    first->Release(5);
    EXPECT_EQ(first->ClaimCount(), 1);
    EXPECT_TRUE(first->ClaimedEnabled());
    first->Claim(5, false);
    first->Release(7);
    EXPECT_FALSE(first->ClaimedEnabled());
    first->Release(5);
    EXPECT_EQ(first->ClaimCount(), 0);
    EXPECT_TRUE(first->ClaimedEnabled()); // S_ALLOW
}

TEST_F(MenusTest, HelpIdsOfTableBuiltCommandsMapToTheirPopup)
{
    Write(Level(1, 1) + Level(2, 1), Item(1, 1, 33001) + Item(2, 1, 33000) + Item(2, 2, 34000) + Item(2, 3, 34001));
    ASSERT_TRUE(m_app.BuildMainMenu());
    struct {
        int id;
        bool mapped;
        int result;
    } const cases[] = {
        {98535, false, 98535}, {98536, true, 99538}, {99536, true, 99538}, {99537, false, 99537}, {98537, true, 99537},
    };
    for (const auto& c : cases) {
        int id = c.id;
        EXPECT_EQ(m_app.MapMenuHelpId(id), c.mapped) << c.id;
        EXPECT_EQ(id, c.result) << c.id;
    }
}

TEST(MenuRules, RelabelKeepsTheLabelBeforeTheMarker)
{
    struct {
        const char* label;
        const char* text;
        const char* result;
    } const cases[] = {
        {"Итог\tCtrl+T", "1,234.50", "Итог\t{1,234.50}"},
        {"Итог\t{12}", "13", "Итог\t{13}"},
        {"Сумма {0}", "7", "Сумма {7}"},
        {"Итог\tCtrl+T", "", "Итог\t{}"},
        {"Просто", "5", "Просто"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelabelMenuItem(c.label, c.text), c.result) << c.label;
}

TEST(MenuRules, FrameCommandsOfTableBuiltIds)
{
    EXPECT_EQ(FrameCommandFor(33010, 0), 57665);
    EXPECT_EQ(FrameCommandFor(33024, 3), 32899);
    EXPECT_EQ(FrameCommandFor(33025, 3), 32990);
    EXPECT_EQ(FrameCommandFor(33026, 3), 32991);
    EXPECT_EQ(FrameCommandFor(33039, 18), 57607);
    EXPECT_EQ(FrameCommandFor(33039, 3), 0);
    EXPECT_EQ(FrameCommandFor(33001, 3), 0);
}

} // namespace
