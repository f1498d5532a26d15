// The window's own menu list and its claims, the menu commands with their blocks, the built-in
// window commands and the frame commands of menu ids.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/eval.h"
#include "core/names.h"
#include "shell/menus.h"
#include "shell/winservices.h"
#include "tests/windows/engine_fixture.h"
#include "tests/windows/prompt_services.h"
#include "windows/wincmd.h"

namespace {

// A window of type 9 that counts the rows added and deleted.
class CCountingWin : public CDataWin {
public:
    // True even with no rows: whether the window is empty shows only in GetRowCount().
    bool HasRows() override { return true; }
    int GetRowCount() override { return rows; }
    // The sign keeps the two kinds apart in one list: duplicating one row notes -1, adding four
    // new ones notes 4. The row count grows by the positive number in both cases.
    bool AddRows(int count, bool duplicate, bool, bool) override
    {
        added.push_back(duplicate ? -count : count);
        rows += count;
        return true;
    }
    // Lowers the count without looking at it, so a delete that got through on an empty window
    // would show as -1.
    bool DeleteRow(int*, int*) override
    {
        --rows;
        return true;
    }
    int rows = 0;
    std::vector<int> added;
};

class WinMenuTest : public EngineTest {
protected:
    // The prompting services are built on the base fixture's m_objects, which must exist by the
    // time this initializer runs.
    WinMenuTest() : m_services(*m_objects)
    {
        RegisterWindowClass(9, [] { return std::make_unique<CCountingWin>(); });
        // From here on prompts and printing asked for by a window reach m_services, where a test
        // sets the answers and reads what was asked.
        SetWindowServices(&m_services);
        // Popup 3 lists 33101, a submenu and 33103; popup 4 lists 33104.
        AddPopup(3, {33101, -1, 33103});
        AddPopup(4, {33104});
    }
    // The services pointer goes back to m_objects first, because m_services is destroyed right
    // after this body ends.
    ~WinMenuTest() override
    {
        SetWindowServices(m_objects.get());
        RegisterWindowClass(9, nullptr);
    }
    void AddPopup(int number, const std::vector<int>& ids)
    {
        // Popup n is kept at index n - 1, so adding popup 3 first makes room for 1 and 2 as well.
        // The resize has to come before the reference below is taken, since it may move the
        // elements.
        if (int(m_app.m_winMenus.size()) < number)
            m_app.m_winMenus.resize(size_t(number));
        CWinMenu& popup = m_app.m_winMenus[size_t(number - 1)];
        popup.m_number = number;
        int at = 0;
        for (int id : ids) {
            popup.m_ids.SetAtGrow(at++, id);
            // A submenu's -1 takes a place in the popup but has no command record. That place
            // still counts when a menu list is matched piece by piece.
            if (id > 0) {
                auto command = std::make_unique<CMenuCommand>();
                command->m_id = id;
                command->m_allow = true;
                m_app.m_menuCommands.push_back(std::move(command));
            }
        }
    }
    CMenuCommand* Command(int id) { return m_app.FindMenuCommand(id); }
    // Turns the window's entries into plain pairs in their order, so that a whole list can be
    // compared at once.
    std::vector<std::pair<int, bool>> Entries(int number)
    {
        std::vector<std::pair<int, bool>> out;
        for (const CWinMenuCmd& e : Win(number)->m_menuEntries)
            out.emplace_back(int(e.m_id), e.m_enabled != 0);
        return out;
    }
    CCountingWin* Counting(int number) { return dynamic_cast<CCountingWin*>(Win(number)); }

    CPromptServices m_services;
};

// The pieces after the bar go by position and not by id. In "3|t, ,f" the t belongs to 33101, the
// blank passes over the submenu's place and the f belongs to 33103. Upper case and blanks around
// the parts are accepted, and two pieces too many in the second case have no effect.
TEST_F(WinMenuTest, TheMenuListNamesCommandsByTheirPlaceInThePopup)
{
    using E = std::vector<std::pair<int, bool>>;
    const struct {
        const char* text;
        E entries;
    } cases[] = {
        {"3|t, ,f;9|t;x", {{33101, true}, {33103, false}}},           // an empty piece, an unknown popup, no "|"
        {"3|f,T,t,t,t", {{33101, false}, {-1, true}, {33103, true}}}, // pieces past the count
        {"4|T;3||t", {{33104, true}}},                                // three parts: skipped
        {" 4 |  t  ", {{33104, true}}},
        {"", {}},
        {"3", {}},
    };
    AddWindow(40, {{"W_TTYPE", "9"}});
    Build();
    for (const auto& c : cases) {
        // All the cases go through the same window, so each call must replace the list of the call
        // before; the last two expect an empty list after a filled one.
        Win(40)->ParseMenuList(c.text);
        EXPECT_EQ(Entries(40), c.entries) << c.text;
    }
}

TEST_F(WinMenuTest, TheLastWindowShownHoldsTheClaimAndEitherCloseOrderRestores)
{
    // The lists have one piece each, so only 33101 is claimed: window 40 enables it, window 41
    // disables it. 33103 stays without claims to the end.
    AddWindow(40, {{"W_TTYPE", "9"}, {"W_MENU", "3|t"}});
    AddWindow(41, {{"W_TTYPE", "9"}, {"W_MENU", "3|f"}});
    Build();
    CMenuCommand* command = Command(33101);
    // The second pass closes in the other order with the same windows, which also shows that the
    // first pass left no claim behind.
    for (bool firstClosesFirst : {true, false}) {
        ASSERT_TRUE(Open(40));
        EXPECT_EQ(command->ClaimingWindow(), 40);
        EXPECT_TRUE(command->ClaimedEnabled());
        ASSERT_TRUE(Open(41));
        EXPECT_EQ(command->ClaimCount(), 2);
        EXPECT_EQ(command->ClaimingWindow(), 41);
        EXPECT_FALSE(command->ClaimedEnabled());
        Win(firstClosesFirst ? 40 : 41)->Close();
        Drain();
        EXPECT_EQ(command->ClaimingWindow(), firstClosesFirst ? 41 : 40);
        // With 40 closed first, 41's disabling claim remains; with 41 closed first, 40's enabling
        // claim comes back. The state is therefore the opposite of the loop's flag.
        EXPECT_EQ(command->ClaimedEnabled(), !firstClosesFirst);
        Win(firstClosesFirst ? 41 : 40)->Close();
        Drain();
        EXPECT_EQ(command->ClaimCount(), 0);
        EXPECT_TRUE(command->ClaimedEnabled()); // S_ALLOW again
    }
    EXPECT_EQ(Command(33103)->ClaimCount(), 0);
}

TEST_F(WinMenuTest, AHandlerTakingTheCommandSkipsTheBuiltInAndTheNextBlock)
{
    // The two blocks write to different variables, so the test can tell which of them ran.
    CompileExpr("|w,d|Add_Strs := 7", Command(33101)->m_post);
    CompileExpr("|w,d|Mess_Del := .T.", Command(33101)->m_next);
    AddWindow(40, {{"W_TTYPE", "9"}});
    bool take = true;
    Build();
    ASSERT_TRUE(Open(40));
    Var(SysVars().Mess_Del).SetLogical(false);
    class CTaking : public CWinHandler {
    public:
        // The window owns the handler, so the answer is kept by reference: the test changes its
        // own variable and the next command sees it.
        explicit CTaking(bool& take) : m_take(take) {}
        bool OnMenuCommand(int) override { return m_take; }
        bool& m_take;
    };
    Win(40)->SetHandler(std::make_unique<CTaking>(take));
    Win(40)->OnMenuCommand(33101, false);
    // The m_post block ran although the handler took the command; only the m_next block depends on
    // the handler's answer.
    EXPECT_EQ(Var(SysVars().Add_Strs).ToInt(), 7);
    EXPECT_FALSE(Var(SysVars().Mess_Del).ToLogical());
    take = false;
    Win(40)->OnMenuCommand(33101, false);
    EXPECT_TRUE(Var(SysVars().Mess_Del).ToLogical());
    EXPECT_EQ(Win(40)->m_lastMenuCommand, 33101);
}

// 33018 adds one row and 33019 duplicates one. 33020 asks for a count: 0 and -3 both become 1, 4
// stays 4, and a refused prompt adds nothing.
TEST_F(WinMenuTest, AddingAndDeletingRowsFromTheMenu)
{
    AddWindow(40, {{"W_TTYPE", "9"}});
    Build();
    ASSERT_TRUE(Open(40));
    CCountingWin* w = Counting(40);
    const struct {
        int id;
        bool answer;
        int value;
        std::vector<int> added;
    } cases[] = {
        {33018, true, 0, {1}},  {33019, true, 0, {-1}}, {33020, true, 0, {1}},
        {33020, true, -3, {1}}, {33020, true, 4, {4}},  {33020, false, 4, {}},
    };
    for (const auto& c : cases) {
        // Only the notes are cleared between cases. The row count keeps growing, which is why it
        // is set by hand before the deletions.
        w->added.clear();
        m_services.answer = c.answer;
        m_services.value = c.value;
        w->OnMenuCommand(c.id, false);
        EXPECT_EQ(w->added, c.added) << c.id << " " << c.value;
    }
    // Deleting on an empty window leaves it as it is; with rows it deletes the current one.
    w->rows = 0;
    Var(SysVars().Mess_Del).SetLogical(false);
    w->OnMenuCommand(33021, false);
    EXPECT_EQ(w->rows, 0);
    w->rows = 2;
    w->OnMenuCommand(33021, false);
    EXPECT_EQ(w->rows, 1);
}

TEST_F(WinMenuTest, RowCommandsWithACalledWindowOpenGive759)
{
    AddWindow(40, {{"W_TTYPE", "9"}, {"W_INWIND", "41"}});
    AddWindow(41, {{"W_TTYPE", "9"}});
    Build();
    ASSERT_TRUE(Open(40));
    FrameOf(40)->Events().OnFrameCommand(CommandId(kWcEnter));
    Drain();
    ASSERT_TRUE(Win(41)->m_open);
    // The four ids would add, duplicate or delete in window 40 if window 41 were closed. The
    // records are cleared for each id, so each must give its own message 759.
    for (int id : {33018, 33019, 33020, 33021}) {
        m_ui.ClearRecords();
        Win(40)->OnMenuCommand(id, false);
        ASSERT_EQ(m_ui.Messages().size(), 1u) << id;
        EXPECT_EQ(m_ui.Messages()[0].id, 759);
    }
    EXPECT_TRUE(Counting(40)->added.empty());
    // 33020 is refused before its prompt, so the user is not asked for a count that could not be
    // used.
    EXPECT_TRUE(m_services.prompts.empty());
}

// Both windows have the same type, so only the number can make the difference for 33039 and 33040.
// 33010 is a frame command in both and 33011 in neither.
TEST_F(WinMenuTest, PrintIdsAreFrameCommandsOnlyInWindow18)
{
    AddWindow(18, {{"W_TTYPE", "9"}});
    AddWindow(40, {{"W_TTYPE", "9"}});
    Build();
    for (int number : {18, 40}) {
        for (int id : {33039, 33040})
            EXPECT_EQ(Win(number)->MapFrameCommand(id), number == 18) << number << " " << id;
        EXPECT_TRUE(Win(number)->MapFrameCommand(33010));
        EXPECT_FALSE(Win(number)->MapFrameCommand(33011));
    }
    ASSERT_TRUE(Open(40));
    Win(40)->OnMenuCommand(33039, false);
    Win(40)->OnMenuCommand(33040, false);
    // In window 40 the two ids go on as menu commands and reach the print service. They differ in
    // the flag alone: 33039 passes false, 33040 passes true.
    EXPECT_EQ(m_services.printed, (std::vector<std::pair<int, bool>>{{40, false}, {40, true}}));
    // An id with neither a record nor a built-in does nothing.
    m_ui.ClearRecords();
    Win(40)->OnMenuCommand(33555, false);
    EXPECT_TRUE(m_ui.Messages().empty());
}

} // namespace
