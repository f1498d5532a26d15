// The key map, the dispatcher with its command filter, and the engine's own commands.
#include <gtest/gtest.h>

#include <set>

#include "tests/windows/engine_fixture.h"
#include "windows/wincmd.h"

namespace {

// A window of type 9 with rows and a selection, for the commands that walk rows.
class CRowsWin : public CDataWin {
public:
    // Answered from m_rows, so a test empties the window by setting that field to 0, with no need
    // to delete rows.
    bool HasRows() override { return m_rows > 0; }
    int GetRowCount() override { return m_rows; }
    bool IsRowSelected(int row) override { return m_selected.count(row) != 0; }
    void SelectRow(int row) override
    {
        // The set ignores a row that is already selected, and m_selectedCount is taken from the
        // set's size, so selecting twice does not count twice.
        m_selected.insert(row);
        m_selectedCount = int(m_selected.size());
    }
    void UnselectRow(int row) override
    {
        m_selected.erase(row);
        m_selectedCount = int(m_selected.size());
    }
    bool GoNextRow() override
    {
        // On the last row the call fails and m_row stays where it is; with 5 rows the move from 4
        // is refused.
        if (m_row + 1 >= m_rows)
            return false;
        ++m_row;
        return true;
    }
    // Without a row pointer the current row is deleted. The number is logged as it stands at that
    // moment, and selected rows past it move up by one: with 1 and 3 selected, deleting 1 leaves 2
    // selected, so the second deletion is logged as 2.
    bool DeleteRow(int* row, int* count) override
    {
        const int at = row ? *row : m_row;
        deleted.push_back(at);
        std::set<int> shifted;
        for (int r : m_selected)
            if (r != at)
                shifted.insert(r > at ? r - 1 : r);
        m_selected = shifted;
        m_selectedCount = int(m_selected.size());
        // A caller that passes both pointers is walking the rows. Its count shrinks with m_rows
        // and its row steps back by one, so that a step forward lands on the row that moved into
        // the gap.
        if (row && count) {
            --*count;
            --*row;
            --m_rows;
        }
        return true;
    }
    // The row number plus 100 lets a test tell from the stored value which row was picked.
    void PutRowInto(CValue& value) override { value = CValue::FromInt(100 + m_row); }
    int m_rows = 5;
    std::set<int> m_selected;
    std::vector<int> deleted;
};

class CommandsTest : public EngineTest {
protected:
    CommandsTest()
    {
        // Windows are made by the number in their W_TTYPE, so type 9 has to be registered before a
        // test builds its rows.
        RegisterWindowClass(9, [] { return std::make_unique<CRowsWin>(); });
    }
    // The registration is made through a free function and is not held by the fixture, so it is
    // taken back here.
    ~CommandsTest() override { RegisterWindowClass(9, nullptr); }
    CRowsWin* Rows(int number) { return dynamic_cast<CRowsWin*>(Win(number)); }
    // Sends the code the way a frame reports a user's command and then empties the queue, so the
    // command has run when this returns. The window must be shown, since its frame takes the
    // command.
    void Command(int number, int code)
    {
        FrameOf(number)->Events().OnFrameCommand(CommandId(code));
        Drain();
    }
};

TEST(KeyMap, KeysGiveTheirCommands)
{
    // The id 0 means the key has no command. The cases run with a default state; the keys whose
    // command depends on the state follow the loop: F6 goes from 32791 to 32792 on a selected row,
    // Tab from 0 to 32805 with tabOption, and F12 from 32800 to 0 in a form window.
    struct CCase {
        int key;
        bool ctrl, shift;
        int id;
    } cases[] = {
        {kVkBack, false, false, 0},
        {kVkBack, true, false, 32804},
        {kVkTab, false, false, 0},
        {kVkReturn, false, false, 32787},
        {kVkReturn, true, false, 32789},
        {kVkEscape, true, false, 32785},
        {kVkPrior, false, false, 32782},
        {kVkPrior, true, false, 32783},
        {kVkNext, false, false, 32781},
        {kVkNext, true, false, 32784},
        {kVkEnd, false, false, 32778},
        {kVkEnd, true, false, 32780},
        {kVkHome, false, false, 32777},
        {kVkHome, true, false, 32779},
        {kVkLeft, true, false, 32774},
        {kVkUp, false, false, 32775},
        {kVkRight, false, false, 32773},
        {kVkDown, true, false, 32776},
        {kVkInsert, false, false, 32812},
        {kVkInsert, true, false, 32807},
        {kVkDelete, false, false, 32790},
        {kVkDelete, true, false, 32798},
        {kVkN, false, false, 0},
        {kVkN, true, false, 32811},
        {kVkS, true, false, 32814},
        {kVkAdd, false, false, 32771},
        {kVkAdd, true, false, 32799},
        {kVkSubtract, false, false, 32772},
        {kVkSubtract, true, false, 32786},
        {kVkF2, false, false, 32795},
        {kVkF2, true, false, 32797},
        {kVkF6, false, false, 32791},
        {kVkF6, false, true, 32794},
        {kVkF6, true, true, 32793},
        {kVkF7, true, false, 32803},
        {kVkF8, false, false, 32796},
        {kVkF8, true, false, 32802},
        {kVkF11, false, false, 32999},
        {kVkF11, true, false, 32806},
        {kVkF12, false, false, 32800},
        {kVkF12, true, false, 32801},
        {kVkF12, false, true, 32800},
        {65, false, false, 0},
        {kVkF10, false, false, 0},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(MapWindowKey(c.key, c.ctrl, c.shift, {}), c.id) << c.key << " " << c.ctrl << c.shift;
    CKeyMapState selected;
    selected.rowSelected = true;
    EXPECT_EQ(MapWindowKey(kVkF6, false, false, selected), 32792);
    CKeyMapState tab;
    tab.tabOption = true;
    EXPECT_EQ(MapWindowKey(kVkTab, false, false, tab), 32805);
    CKeyMapState form;
    form.formWindow = true;
    EXPECT_EQ(MapWindowKey(kVkF12, false, false, form), 0);
}

TEST_F(CommandsTest, ThePostBlockReplacesOrDropsACommand)
{
    // Down is dropped; Up becomes Close; everything else runs as it is.
    AddWindow(40, {{"W_TTYPE", "9"}, {"W_BPOST", "|w,c| IF(c=6, 0, IF(c=5, 15, c))"}});
    // The block receives the window and the command code, and its result is the code that runs, 0
    // being none. Down is 6 and gives 0, Up is 5 and gives 15, and other codes come back
    // unchanged.
    Build();
    ASSERT_TRUE(Open(40));
    Command(40, kWcDown);
    EXPECT_EQ(Rows(40)->m_row, 0);
    EXPECT_TRUE(Win(40)->m_open);
    Command(40, kWcUp);
    EXPECT_FALSE(Win(40)->m_open);
}

TEST_F(CommandsTest, AHandlersZeroSkipsThePostBlock)
{
    // The block counts its own runs here: the assignment is multiplied by 0 and c is added, so the
    // code passes unchanged while SEEN goes up by one.
    m_eval.AddVariable("SEEN", CValue::FromInt(0));
    AddWindow(40, {{"W_TTYPE", "9"}, {"W_BPOST", "|w,c| (SEEN := SEEN + 1) * 0 + c"}});
    m_app.handlers[40] = [](CRecordingHandler& h) { h.translate = [](int code) { return code == 6 ? 0 : code; }; };
    Build();
    ASSERT_TRUE(Open(40));
    Command(40, kWcDown);
    EXPECT_EQ(Win(40)->m_row, 0);
    EXPECT_EQ(Var(FindVariable("SEEN")).ToInt(), 0);
    // Home gets through the handler unchanged, so the block runs and SEEN becomes 1. This shows
    // that the 0 above came from the handler's refusal and not from a block that does not work.
    Command(40, kWcHome);
    EXPECT_EQ(Var(FindVariable("SEEN")).ToInt(), 1);
}

TEST_F(CommandsTest, ACommandPostedWhileOneIsParkedRunsAfterIt)
{
    AddWindow(40, {{"W_TTYPE", "9"}});
    // An entry with an empty set-up still gives the window a recording handler, one that logs each
    // code and passes it on.
    m_app.handlers[40] = nullptr;
    Build();
    ASSERT_TRUE(Open(40));
    // Opening the window logged calls of its own, which do not belong to the commands counted
    // below.
    m_app.log.clear();
    // Two keys in a row: the second arrives while the first waits for its filter.
    FrameOf(40)->Events().OnFrameCommand(CommandId(kWcDown));
    FrameOf(40)->Events().OnFrameCommand(CommandId(kWcDown));
    EXPECT_EQ(Win(40)->m_row, 0); // nothing ran yet: both wait in the queue
    Drain();
    // Both moves ran, each after a filter pass of its own, so the row went from 0 to 2 and
    // Translate(6) is logged twice.
    EXPECT_EQ(Win(40)->m_row, 2);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "Translate(6)"), 2);
}

TEST_F(CommandsTest, F6TogglesTheRowAndMovesDown)
{
    AddWindow(40, {{"W_TTYPE", "9"}});
    Build();
    ASSERT_TRUE(Open(40));
    CRowsWin* w = Rows(40);
    CScriptedTableView* view = ScriptedTableView(FrameOf(40));
    ASSERT_NE(view, nullptr);
    // The view's keys go through the window's key map, but a plain window is no table client:
    // the key's command is posted as the view of a table window would.
    FrameOf(40)->Events().OnFrameCommand(w->KeyToCommand(kVkF6, false, false));
    Drain();
    EXPECT_TRUE(w->IsRowSelected(0));
    EXPECT_EQ(w->m_row, 1);
    w->m_row = 0;
    // Back on row 0, which is now selected, the same key maps to the opposite command, because the
    // key map is given the state of the current row.
    EXPECT_EQ(w->KeyToCommand(kVkF6, false, false), CommandId(kWcUnselectRow));
    FrameOf(40)->Events().OnFrameCommand(w->KeyToCommand(kVkF6, false, false));
    Drain();
    EXPECT_FALSE(w->IsRowSelected(0));
    EXPECT_EQ(w->m_row, 1);
}

TEST_F(CommandsTest, BackToTheFirstLevelInsideACallClosesTheCalledWindow)
{
    AddWindow(40, {});
    AddWindow(41, {{"W_TTYPE", "9"}, {"W_INWIND", "42"}});
    AddWindow(42, {{"W_TTYPE", "9"}});
    Build();
    ASSERT_TRUE(Open(40));
    bool ran = false;
    // The queued step plays the user while CallWindow waits in its modal loop, so it has to be
    // queued before the call.
    m_desktop.frames.QueueModal([&](CScriptedFrames&) {
        ran = true;
        // In the called window the user enters 42 and asks for the first level there.
        Command(41, kWcEnter);
        ASSERT_TRUE(Win(42)->m_open);
        Command(42, kWcFirstLevel);
    });
    EXPECT_FALSE(Win(40)->CallWindow(41, nullptr, false));
    // Without this flag the checks on 41 and 42 would also pass for a call that failed before it
    // opened anything.
    EXPECT_TRUE(ran);
    // The first-level command goes back no further than the modal call: 42 and the called window
    // 41 close, while the caller 40 stays open and gets false, as no row was stored.
    EXPECT_FALSE(Win(41)->m_open);
    EXPECT_FALSE(Win(42)->m_open);
    EXPECT_TRUE(Win(40)->m_open);
}

TEST_F(CommandsTest, ChoosingInAPickStoresTheRowAndEndsTheCall)
{
    AddWindow(40, {});
    AddWindow(41, {{"W_TTYPE", "9"}});
    Build();
    ASSERT_TRUE(Open(40));
    m_desktop.frames.QueueModal([&](CScriptedFrames&) {
        Rows(41)->m_row = 3;
        Command(41, kWcChoose);
    });
    EXPECT_TRUE(Win(40)->CallWindow(41, nullptr, false));
    // Row 3 was current, and PutRowInto gives 100 + 3.
    EXPECT_EQ(Var(SysVars().Last_S).ToInt(), 103);
    EXPECT_FALSE(Win(41)->m_open);
}

TEST_F(CommandsTest, SaveReportsEvenWithNothingToSave)
{
    AddWindow(40, {});
    Build();
    ASSERT_TRUE(Open(40));
    Command(40, kWcSave);
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].id, 771);
}

TEST_F(CommandsTest, AddingOrDeletingWithACalledWindowOpen)
{
    AddWindow(40, {{"W_TTYPE", "9"}, {"W_INWIND", "41"}});
    AddWindow(41, {{"W_TTYPE", "9"}});
    Build();
    ASSERT_TRUE(Open(40));
    Command(40, kWcEnter);
    ASSERT_TRUE(Win(41)->m_open);
    for (int code : {kWcAddRow, kWcDeleteRows}) {
        // Cleared on each turn, so that the single message 759 belongs to the command under test
        // and not to the one before it.
        m_ui.ClearRecords();
        Command(40, code);
        ASSERT_EQ(m_ui.Messages().size(), 1u) << code;
        EXPECT_EQ(m_ui.Messages()[0].id, 759);
        EXPECT_TRUE(Rows(40)->deleted.empty());
    }
}

TEST_F(CommandsTest, DeletingAsksAndWalksTheSelection)
{
    AddWindow(40, {{"W_TTYPE", "9"}});
    Build();
    ASSERT_TRUE(Open(40));
    CRowsWin* w = Rows(40);
    w->SelectRow(1);
    w->SelectRow(3);
    // The question comes up while the command runs, so its answer has to be waiting beforehand.
    m_ui.AnswerYes();
    Command(40, kWcDeleteRows);
    EXPECT_EQ(w->deleted, (std::vector<int>{1, 2})); // the second moved up when the first went
    // Without rows nothing is asked.
    w->m_rows = 0;
    // Drops the question of the deletion above, so that an empty list means no new one was asked.
    m_ui.ClearRecords();
    EXPECT_FALSE(w->DeleteRows(true));
    EXPECT_TRUE(m_ui.Questions().empty());
    // Read-only: refused with 500.
    w->m_rows = 2;
    // The rows were put back first, so that the refusal comes from this flag and not from an empty
    // window.
    w->m_readOnly = true;
    EXPECT_FALSE(w->DeleteRows(true));
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].id, 500);
}

} // namespace
