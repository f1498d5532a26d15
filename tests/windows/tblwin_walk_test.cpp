// The output walk into the rows of other windows (the called window under Print_Nxt, the
// additional window under DopTbl) and into tree levels; the end of the move mode with its
// renumbering; the levels of a tree window; a memo's clearing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dbtree.h"
#include "host/testing/scripted_tableview.h"
#include "tests/windows/peer.h"
#include "tests/windows/tblwin_fixture.h"

namespace {

constexpr int kLines = 26;
constexpr int kMoves = 27;

struct CWalked {
    std::string text;
    bool inCalled = false;
    bool inAdditional = false;
    bool operator==(const CWalked&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CWalked& w)
{
    return out << w.text << (w.inCalled ? " (called)" : "") << (w.inAdditional ? " (additional)" : "");
}

class TblWalkTest : public TblWinTest {
protected:
    // A DBF of the fields (name, type letter, width) with an index on each key, its rows as texts
    // in the fields' order (logicals as "T" or "F"), as table `number`.
    void MakeTable(int number, const std::string& name, std::initializer_list<CFieldSpec> fields,
                   const std::vector<std::string>& keys, const std::vector<std::vector<std::string>>& rows)
    {
        ASSERT_TRUE(CreateTableFromStructure(Path(name + ".DBF"), TableStructure(fields), false));
        CDbTable t;
        ASSERT_TRUE(t.Open(Path(name + ".DBF"), name, false, false, 0));
        for (const auto& row : rows) {
            ASSERT_TRUE(t.Append(false, false, nullptr, nullptr));
            for (size_t i = 0; i < row.size(); ++i) {
                if (fields.begin()[i].type[0] == 'L')
                    t.PutValueAt(static_cast<int>(i), CValue::FromLogical(row[i] == "T"));
                else if (fields.begin()[i].type[0] == 'M')
                    t.PutValueAt(static_cast<int>(i), CValue::FromString(Utf8ToCp1251(row[i]).c_str()));
                else
                    t.PutText(static_cast<int>(i), Utf8ToCp1251(row[i]));
            }
            ASSERT_TRUE(t.Flush());
        }
        t.Close();
        Define(number, name, name, static_cast<int>(keys.size()), nullptr, /*open=*/false);
        CDbTable indexed;
        ASSERT_TRUE(indexed.Open(Path(name + ".DBF"), name, false, false, 0));
        for (size_t i = 0; i < keys.size(); ++i)
            ASSERT_TRUE(
                indexed.CreateIndex(indexed.IndexFileName(static_cast<int>(i)).c_str(), keys[i].c_str(), false));
        indexed.Close();
    }

    // Items A and B; lines a1, a2 of A and b1, b2 of B; window `number` shows the lines of the
    // item current in ITEMS.
    void MakeItemsAndLines(int number)
    {
        MakeItems({{"B", 2}, {"A", 1}});
        MakeTable(kLines, "LINES", {{"ITEM", "C", 20}, {"LINE", "C", 10}}, {"ITEM"},
                  {{"B", "b1"}, {"A", "a1"}, {"A", "a2"}, {"B", "b2"}});
        AddWindow(number, {{"W_TTYPE", "2"}, {"W_BASES", "26,1"}, {"W_KEY", "|r,w| ITEMS->NAME"}});
        AddColumn(number, "  1", {{"CM_NAME", "LINE"}, {"CM_TYPE", "C"}, {"CM_LEN", "10"}});
    }

    // The output rows of the walk: the first column's text of the row the walk stands on.
    static std::vector<CWalked> Walk(CTblWin& w)
    {
        std::vector<CWalked> out;
        for (bool more = w.StepOutputRow(true); more; more = w.StepOutputRow(false))
            out.push_back(Current(w));
        return out;
    }
    static CWalked Current(CTblWin& w)
    {
        std::string text;
        w.GetCellText(text, 0, false, false);
        text.erase(text.find_last_not_of(' ') + 1);
        return {Cp1251ToUtf8(text), GetVariable(SysVars().In_Nxt).ToLogical(),
                GetVariable(SysVars().In_Dop).ToLogical()};
    }
};

} // namespace

TEST_F(TblWalkTest, UnderPrintNxtTheCalledRowsFollowEachRow)
{
    MakeItemsAndLines(31);
    const uint32_t record = MakeWindow();
    Update(6, record, {{"W_INWIND", "31"}});
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    Var(SysVars().Print_Nxt) = CValue::FromLogical(true);
    const std::vector<CWalked> expected = {{"A"}, {"a1", true}, {"a2", true}, {"B"}, {"b1", true}, {"b2", true}};
    EXPECT_EQ(Walk(*w), expected);
    EXPECT_TRUE(Var(SysVars().Print_Nxt).ToLogical()); // the walk's own state, kept by the called one
    EXPECT_FALSE(Win(31)->m_open);

    // Without Print_Nxt only the window's own rows.
    Var(SysVars().Print_Nxt) = CValue::FromLogical(false);
    EXPECT_EQ(Walk(*w), (std::vector<CWalked>{{"A"}, {"B"}}));
}

TEST_F(TblWalkTest, UnderDopTblTheAdditionalRowsFollowEachRowAndAStateComesBackInThem)
{
    MakeItemsAndLines(32);
    MakeWindow();
    AddWindow(33, {{"W_TTYPE", "9"}});
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    Var(SysVars().Print_Nxt) = CValue::FromLogical(false);
    w->m_additionalNumber = 32;
    const std::vector<CWalked> expected = {{"A"}, {"a1", false, true}, {"a2", false, true},
                                           {"B"}, {"b1", false, true}, {"b2", false, true}};
    EXPECT_EQ(Walk(*w), expected);
    EXPECT_FALSE(Win(32)->m_open);

    // A state saved inside the additional rows brings the walk back there.
    ASSERT_TRUE(w->StepOutputRow(true));
    ASSERT_TRUE(w->StepOutputRow(false));
    ASSERT_TRUE(w->StepOutputRow(false));
    ASSERT_EQ(Current(*w), (CWalked{"a2", false, true}));
    CTblState inside;
    w->SaveState(inside);
    ASSERT_TRUE(w->StepOutputRow(false));
    ASSERT_EQ(Current(*w), CWalked{"B"});
    w->RestoreState(inside);
    EXPECT_EQ(Current(*w), (CWalked{"a2", false, true}));
    ASSERT_TRUE(w->StepOutputRow(false));
    EXPECT_EQ(Current(*w), CWalked{"B"});
    w->ClearStates();

    // The window's own number, a window that does not exist or is no table window: no additional rows.
    for (int number : {30, 45, 33}) {
        SCOPED_TRACE(number);
        w->m_additionalNumber = number;
        EXPECT_EQ(Walk(*w), (std::vector<CWalked>{{"A"}, {"B"}}));
        EXPECT_EQ(w->m_additionalNumber, 0);
    }
}

namespace {

// Eight rows of group "01" numbered 000..007 (R0..R7) and one of group "02", in window 34 scoped to
// group "01" with GRP as its level field.
class TblMoveTest : public TblWalkTest {
protected:
    CTblWin* OpenMoves()
    {
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < 8; ++i)
            rows.push_back({"01", "00" + std::to_string(i), "R" + std::to_string(i)});
        rows.push_back({"02", "000", "X"});
        MakeTable(kMoves, "MOVES", {{"GRP", "C", 2}, {"N_PP", "C", 3}, {"NAME", "C", 10}}, {"GRP+N_PP"}, rows);
        AddWindow(34, {{"W_TTYPE", "2"}, {"W_BASES", "27,1"}, {"W_KEY", "|r,w| \"01\""}, {"W_MOVE", "T"}});
        AddColumn(34, "  1", {{"CM_NAME", "NAME"}, {"CM_TYPE", "C"}, {"CM_LEN", "10"}});
        Build();
        if (!Open(34))
            return nullptr;
        auto* w = dynamic_cast<CTblWin*>(Win(34));
        if (w)
            w->m_levelField = 0;
        return w;
    }
    // NAME and N_PP of the rows in their order.
    static std::vector<std::pair<std::string, std::string>> Rows(CTblWin& w)
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (int i = 0; i < w.GetRowCount(); ++i) {
            w.GoToRow(i);
            std::string name = w.MainTable()->GetText(2), npp = w.MainTable()->GetText(1);
            name.erase(name.find_last_not_of(' ') + 1);
            out.emplace_back(name, npp);
        }
        return out;
    }
    // Rows 5 and 7 selected and moved onto row 4.
    static void MoveFiveAndSevenOntoFour(CTblWin& w)
    {
        w.SelectRow(5);
        w.SelectRow(7);
        w.StartMoveMode();
        w.GoToRow(4);
        w.FinishMove();
    }
};

} // namespace

TEST_F(TblMoveTest, TwoRowsMovedOntoRowFourAreRenumberedWithTheRest)
{
    CTblWin* w = OpenMoves();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->GetRowCount(), 8);
    MoveFiveAndSevenOntoFour(*w);
    EXPECT_EQ(w->m_mode, 0);
    EXPECT_TRUE(w->m_changed);
    EXPECT_EQ(w->m_row, 4); // the first moved row
    const std::vector<std::pair<std::string, std::string>> expected = {{"R0", "000"}, {"R1", "001"}, {"R2", "002"},
                                                                       {"R3", "003"}, {"R5", "004"}, {"R7", "005"},
                                                                       {"R4", "006"}, {"R6", "007"}};
    EXPECT_EQ(Rows(*w), expected);
}

TEST_F(TblMoveTest, NothingIsRenumberedWhileAnotherProcessHoldsOneOfTheRecords)
{
    CTblWin* w = OpenMoves();
    ASSERT_NE(w, nullptr);
    const auto before = Rows(*w);
    CPeer peer(Path("MOVES.DBF"), 1);
    ASSERT_TRUE(peer.Do("L 7")); // R6, renumbered after the moved rows
    Ui().AnswerNo();
    const size_t questions = Ui().Questions().size();
    MoveFiveAndSevenOntoFour(*w);
    EXPECT_EQ(Ui().Questions().size(), questions + 1); // the retry question, answered No
    EXPECT_EQ(w->m_mode, kModeMove);                   // the user may try again
    w->EndMoveMode();
    w->UnselectAll();
    ASSERT_TRUE(w->LoadRows(nullptr, false, false));
    EXPECT_EQ(Rows(*w), before);
    // Every record as it was: none took a number.
    CDbTable other;
    ASSERT_TRUE(other.Open(Path("MOVES.DBF"), "OTHER", true, true, 0));
    for (uint32_t r = 1; r <= 8; ++r) {
        other.GoTo(r, false);
        EXPECT_EQ(other.GetText(1), "00" + std::to_string(r - 1)) << r;
    }
}

namespace {

constexpr int kNodes = 28;

// Nodes A (children a1, a2) and B under "0000", in window 35 (order 2, by UP_NODE) as a tree window
// on the top level; its called window is 36.
class TblTreeTest : public TblWalkTest {
protected:
    CTblWin* OpenTree()
    {
        MakeTable(kNodes, "NODES", {{"UP_NODE", "C", 4}, {"NODE", "C", 4}, {"ROOT", "L", 1}, {"N_NAME", "C", 20}},
                  {"NODE", "UP_NODE"},
                  {{"0000", "A", "T", "Узел A"},
                   {"A", "a1", "F", "a1"},
                   {"A", "a2", "F", "a2"},
                   {"0000", "B", "T", "Узел B"}});
        AddWindow(35, {{"W_HEAD", "Узлы"},
                       {"W_TTYPE", "2"},
                       {"W_BASES", "28,2"},
                       {"W_KEY", "|r,w| \"0000\""},
                       {"W_INWIND", "36"}});
        AddColumn(35, "  1", {{"CM_NAME", "NODE"}, {"CM_TYPE", "C"}, {"CM_LEN", "4"}});
        AddWindow(36, {{"W_TTYPE", "9"}});
        Build();
        if (!Open(35))
            return nullptr;
        auto* w = dynamic_cast<CTblWin*>(Win(35));
        if (!w)
            return nullptr;
        m_tree = std::make_shared<CDbTree>(w->MainTable());
        if (!m_tree->BindFields())
            return nullptr;
        w->MainTable()->SetTree(m_tree);
        w->m_tree = true;
        return w;
    }
    static std::vector<std::string> Nodes(CTblWin& w)
    {
        std::vector<std::string> out;
        for (int i = 0; i < w.GetRowCount(); ++i) {
            w.GoToRow(i);
            std::string code = w.MainTable()->GetText(1);
            code.erase(code.find_last_not_of(' ') + 1);
            out.push_back(code);
        }
        return out;
    }
    std::shared_ptr<CDbTree> m_tree;
};

} // namespace

TEST_F(TblTreeTest, InAndOutOfALevelWithItsCaptionRowAndTopRow)
{
    CTblWin* w = OpenTree();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(Nodes(*w), (std::vector<std::string>{"A", "B"}));
    CScriptedTableView* view = ScriptedTableView(FrameOf(35));
    ASSERT_NE(view, nullptr);
    auto caption = [&] {
        std::string text;
        w->BuildCaption(text, true);
        return text;
    };
    EXPECT_EQ(caption(), "Узлы"); // W_HEAD as the fixture stored it

    w->GoToRow(0);
    view->SetFirstVisibleRow(1);
    ASSERT_TRUE(w->GoIn());
    EXPECT_EQ(Nodes(*w), (std::vector<std::string>{"a1", "a2"}));
    ASSERT_EQ(w->m_path.size(), 1u);
    EXPECT_EQ(Cp1251ToUtf8(caption()), "Узел A"); // the node's name
    // A leaf has no level: Enter goes on to the called window.
    w->GoToRow(1);
    ASSERT_TRUE(w->GoIn());
    EXPECT_TRUE(Win(36)->m_open);
    Win(36)->Close();
    EXPECT_EQ(Nodes(*w), (std::vector<std::string>{"a1", "a2"}));

    // Out again: the level's rows, row and top row come back, and the window's own caption.
    view->SetFirstVisibleRow(0);
    w->GoOut();
    EXPECT_EQ(Nodes(*w), (std::vector<std::string>{"A", "B"}));
    w->GoToRow(0);
    EXPECT_TRUE(w->m_path.empty());
    EXPECT_EQ(caption(), "Узлы");
    EXPECT_EQ(view->FirstVisibleRow(), 1);
    EXPECT_TRUE(w->m_open);
}

TEST_F(TblTreeTest, ATreeWalkGivesEachNodeBeforeItsChildren)
{
    CTblWin* w = OpenTree();
    ASSERT_NE(w, nullptr);
    Var(SysVars().Print_Nxt) = CValue::FromLogical(false);
    Var(SysVars().Is_Tree) = CValue::FromLogical(true);
    // B has children allowed but none: its empty level is passed over.
    EXPECT_EQ(Walk(*w), (std::vector<CWalked>{{"A"}, {"a1"}, {"a2"}, {"B"}}));
    EXPECT_TRUE(Var(SysVars().Is_Tree).ToLogical());
    EXPECT_EQ(Nodes(*w), (std::vector<std::string>{"A", "B"})); // back on the top level
    Var(SysVars().Is_Tree) = CValue::FromLogical(false);
    EXPECT_EQ(Walk(*w), (std::vector<CWalked>{{"A"}, {"B"}}));
}

TEST_F(TblWalkTest, AMemoClearedAfterItsQuestionShowsNoTextAnyMore)
{
    MakeTable(kLines, "NOTES", {{"NAME", "C", 10}, {"TEXT", "M", 10}}, {"NAME"}, {{"n1", "Текст заметки"}});
    AddWindow(37, {{"W_TTYPE", "2"}, {"W_BASES", "26,1"}});
    AddColumn(37, "  1", {{"CM_NAME", "NAME"}, {"CM_TYPE", "C"}, {"CM_LEN", "10"}});
    AddColumn(37, "  2", {{"CM_NAME", "TEXT"}, {"CM_TYPE", "M"}, {"CM_LEN", "10"}});
    Build();
    ASSERT_TRUE(Open(37));
    auto* w = dynamic_cast<CTblWin*>(Win(37));
    ASSERT_NE(w, nullptr);
    w->m_col = 1;
    w->m_columns[1].m_editable = true;
    CScriptedTableView* view = ScriptedTableView(FrameOf(37));
    ASSERT_NE(view, nullptr);
    auto shown = [&] {
        view->Paint();
        const CTextCacheEntry* e = w->TextCache().EntryOfRow(0);
        return e ? Cp1251ToUtf8(e->texts[1]) : std::string("?");
    };
    auto stored = [&] {
        CDbTable t;
        EXPECT_TRUE(t.Open(Path("NOTES.DBF"), "OTHER", true, true, 0));
        t.GoTo(1, false);
        CValue v;
        t.GetValue(1, v);
        return Cp1251ToUtf8(std::string(v.TextView()));
    };
    EXPECT_EQ(shown(), "<Текст>");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        yes ? Ui().AnswerYes() : Ui().AnswerNo();
        w->EditCell(/*clearing=*/true);
        ASSERT_FALSE(Ui().Questions().empty());
        EXPECT_EQ(Cp1251ToUtf8(Ui().Questions().back().text), "Удалить текст?");
        EXPECT_EQ(stored(), yes ? "" : "Текст заметки");
        EXPECT_EQ(shown(), yes ? "-" : "<Текст>");
    }
}
