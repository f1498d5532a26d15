// Status texts, help contexts, the idle refresh, entering the next window and the handler walks.
#include <gtest/gtest.h>

#include <set>

#include "res/strings.h"
#include "tests/windows/engine_fixture.h"
#include "windows/wincmd.h"
#include "xbase/codepage.h"

namespace {

// A window of type 9 with three rows, noting its row loads.
class CLoadingWin : public CDataWin {
public:
    // Reads no data and only counts the call, so a test can tell whether and how often the window
    // reloaded.
    bool LoadRows(const CValue*, bool, bool) override
    {
        ++loads;
        return true;
    }
    int GetRowCount() override { return 3; }
    bool IsRowSelected(int row) override { return selected.count(row) != 0; }
    void SelectRow(int row) override
    {
        // The set ignores a row selected twice, and taking the count from its size keeps
        // m_selectedCount right in that case too.
        selected.insert(row);
        m_selectedCount = int(selected.size());
    }
    void UnselectRow(int row) override
    {
        // Erasing a row that is not in the set changes nothing, so the count stays correct here as
        // well.
        selected.erase(row);
        m_selectedCount = int(selected.size());
    }
    int loads = 0;
    std::set<int> selected;
};

// Lends window type 9 to the tests: a window described with W_TTYPE 9 is built as a CLoadingWin.
// The destructor withdraws the registration, so the type does not outlive the test.
class StatusTest : public EngineTest {
protected:
    StatusTest()
    {
        RegisterWindowClass(9, [] { return std::make_unique<CLoadingWin>(); });
    }
    ~StatusTest() override { RegisterWindowClass(9, nullptr); }
    // Gives nullptr for a window of another class, so it suits only those described with type 9.
    CLoadingWin* Loading(int number) { return dynamic_cast<CLoadingWin*>(Win(number)); }
};

TEST_F(StatusTest, TheStatusTextByModeBlockAndPrompt)
{
    AddWindow(40, {{"W_PROMPT", "Подсказка"}});
    AddWindow(41, {{"W_PROMPT", "Подсказка"}, {"W_BDISP", "|w| 'Строка'"}});
    Build();
    ASSERT_TRUE(Open(40));
    ASSERT_TRUE(Open(41));
    EXPECT_EQ(Win(40)->StatusText(), "Подсказка");
    // Window 41 has both a prompt and a W_BDISP block, and the block's result wins.
    EXPECT_EQ(Win(41)->StatusText(), "Строка");
    for (int mode : {kModeEdit, kModeMove, kModePick}) {
        // A mode goes before both block and prompt: its number is also the id of the string shown.
        Win(41)->m_mode = mode;
        EXPECT_EQ(Win(41)->StatusText(), LoadString(mode));
    }
    EXPECT_EQ(LoadString(kModeMove), Utf8ToCp1251("РЕЖИМ ПЕРЕМЕЩЕНИЯ: <Enter> поставить строки сюда, <Esc> отменить."));
    EXPECT_EQ(LoadString(kModePick), Utf8ToCp1251("РЕЖИМ ВЫБОРА: <Ctrl+Enter> выбрать, <Esc> закрыть Окно."));
}

TEST_F(StatusTest, HelpContexts)
{
    AddWindow(40, {});
    AddWindow(41, {{"W_HELP", "T"}});
    AddWindow(42, {{"W_TTYPE", "1"}});
    Build();
    // Loading the description is enough for the help context; the windows are not opened.
    for (int n : {40, 41, 42})
        ASSERT_TRUE(Win(n)->LoadDescription(false));
    EXPECT_EQ(Win(40)->HelpContext(), 65787);
    // With W_HELP the context depends on the window's number, here 131201 + 41 = 131242; without
    // it, window 40 gets a fixed one.
    EXPECT_EQ(Win(41)->HelpContext(), 131201 + 41);
    EXPECT_EQ(Win(42)->HelpContext(), 65797);
    Win(41)->m_editing = true;
    // Editing takes precedence even over the window's own help.
    EXPECT_EQ(Win(41)->HelpContext(), 65798);
}

TEST_F(StatusTest, TheIdleRefreshServesPendingReloadsOutsideWalks)
{
    AddWindow(40, {{"W_TTYPE", "9"}, {"W_PROMPT", "Готово"}});
    m_app.handlers[40] = nullptr;
    Build();
    ASSERT_TRUE(Open(40));
    CLoadingWin* w = Loading(40);
    // Emptied so that the "Refresh" entry found below can come only from this call.
    m_app.log.clear();
    w->Refresh();
    EXPECT_EQ(w->loads, 0);
    EXPECT_TRUE(Logged("Refresh"));
    EXPECT_EQ(m_desktop.frames.Pane(kPaneMessage), "Готово");
    w->m_reloadPending = true;
    // A reload during a walk is put off, not dropped: the request stays pending and is served by
    // the first refresh after the walk ends.
    w->m_walking = true;
    w->Refresh();
    EXPECT_EQ(w->loads, 0);
    w->m_walking = false;
    w->m_changed = true;
    // Asks for m_changed to survive the reload, which the last check confirms.
    w->m_keepChanged = true;
    w->Refresh();
    EXPECT_EQ(w->loads, 1);
    EXPECT_FALSE(w->m_reloadPending);
    EXPECT_TRUE(w->m_changed);
}

TEST_F(StatusTest, NoWindowIsEnteredWithoutItsConditions)
{
    AddWindow(40, {{"W_INWIND", "0"}});
    AddWindow(41, {{"W_INWIND", "42"}, {"W_BIN", "|w| .F."}});
    AddWindow(43, {{"W_INWIND", "60"}}); // no such window
    AddWindow(44, {{"W_INWIND", "42"}, {"W_BIN", "|w| .T."}});
    AddWindow(42, {});
    Build();
    for (int n : {40, 41, 43}) {
        ASSERT_TRUE(Open(n));
        // Three reasons to stay put: window 40 names no next window, the W_BIN block of 41 answers
        // false, and 43 names a window that does not exist. No message is shown for any of them.
        EXPECT_FALSE(Win(n)->EnterNext()) << n;
        EXPECT_EQ(Win(n)->CalledWindow(), nullptr);
    }
    ASSERT_TRUE(Open(44));
    // Window 42 was not opened by the test; entering links the two both ways, as called window and
    // caller.
    EXPECT_TRUE(Win(44)->EnterNext());
    EXPECT_EQ(Win(44)->CalledWindow(), Win(42));
    EXPECT_EQ(Win(42)->Caller(), Win(44));
    EXPECT_TRUE(m_ui.Messages().empty());
    // Closing the caller closes the window it entered first.
    Win(44)->Close();
    EXPECT_FALSE(Win(42)->m_open);
}

TEST_F(StatusTest, HandlerWalksVisitTheSelectedRowsOrAll)
{
    AddWindow(40, {{"W_TTYPE", "9"}});
    m_app.handlers[40] = nullptr;
    Build();
    ASSERT_TRUE(Open(40));
    CLoadingWin* w = Loading(40);
    std::vector<int> rows;
    // The walk makes each visited row current before calling, so the callback reads it from m_row.
    // Its result says whether the row was handled.
    auto note = [&](CWinHandler& h) {
        rows.push_back(h.m_owner->m_row);
        return h.m_owner->m_row != 2; // row 2 refuses
    };
    w->m_row = 1;
    EXPECT_EQ(w->ForEachSelectedByHandler(note), 1); // no selection: the current row
    EXPECT_EQ(rows, (std::vector<int>{1}));
    rows.clear();
    w->SelectRow(0);
    w->SelectRow(2);
    // Rows 0 and 2 are visited but only row 0 is accepted, so the walk returns 1, the number of
    // successes and not of visits.
    EXPECT_EQ(w->ForEachSelectedByHandler(note), 1);
    EXPECT_EQ(rows, (std::vector<int>{0, 2}));
    EXPECT_TRUE(w->IsRowSelected(2)); // refused: selected again
    EXPECT_FALSE(w->IsRowSelected(0));
    // The walk moved m_row through the selected rows and then put the current row back.
    EXPECT_EQ(w->m_row, 1);
    rows.clear();
    w->UnselectAll();
    w->selected.clear();
    w->m_selectedCount = 0;
    // A refusal does not shorten this walk: all three rows are visited, and 2 of them count.
    EXPECT_EQ(w->ForEachRowByHandler(note), 2);
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2}));
    // One load in total after three walks, so rows are not reloaded for each one handled.
    EXPECT_EQ(w->loads, 1);
    EXPECT_FALSE(w->m_walking);
}

TEST_F(StatusTest, MoveModeFromF7AndEsc)
{
    AddWindow(40, {{"W_TTYPE", "9"}, {"W_MOVE", "T"}});
    AddWindow(41, {{"W_TTYPE", "9"}});
    Build();
    ASSERT_TRUE(Open(40));
    ASSERT_TRUE(Open(41));
    CLoadingWin* w = Loading(40);
    w->m_row = 1;
    FrameOf(40)->Events().OnFrameCommand(CommandId(kWcMoveMode));
    Drain();
    EXPECT_EQ(w->m_mode, kModeMove);
    // With nothing selected, the list takes just the current row, 1.
    EXPECT_EQ(w->m_moveList, (std::vector<uint32_t>{1}));
    // Esc leaves the mode only.
    FrameOf(40)->Events().OnFrameCommand(CommandId(kWcClose));
    Drain();
    EXPECT_EQ(w->m_mode, 0);
    EXPECT_TRUE(w->m_moveList.empty());
    EXPECT_TRUE(w->m_open);
    // Without W_MOVE, or read-only, F7 does nothing.
    FrameOf(41)->Events().OnFrameCommand(CommandId(kWcMoveMode));
    Drain();
    EXPECT_EQ(Win(41)->m_mode, 0);
    // This window has W_MOVE and entered the mode before, so the refusal now comes from read-only
    // alone.
    w->m_readOnly = true;
    FrameOf(40)->Events().OnFrameCommand(CommandId(kWcMoveMode));
    Drain();
    EXPECT_EQ(w->m_mode, 0);
}

TEST_F(StatusTest, MaintenanceOfTheWindowsTablesFromTheMenu)
{
    AddWindow(40, {{"W_TTYPE", "9"}, {"W_BASES", "7"}});
    m_app.handlers[40] = nullptr;
    Build();
    ASSERT_TRUE(Open(40));
    CLoadingWin* w = Loading(40);
    FrameOf(40)->Events().OnFrameCommand(33000);
    Drain();
    // The menu command reloads the window once when the work is done, and leaves table 7, named in
    // W_BASES, open and error display on.
    EXPECT_EQ(w->loads, 1);
    EXPECT_TRUE(Logged("Menu(33000)"));
    EXPECT_TRUE(Table(7).IsTableOpen());
    EXPECT_TRUE(m_eval.ShowErrors());
    // Closed tables are not maintained.
    w->Close();
    w->MaintainTables(2);
    // The count is still the 1 from the menu command, so the call on the closed window loaded
    // nothing.
    EXPECT_EQ(w->loads, 1);
}

} // namespace
