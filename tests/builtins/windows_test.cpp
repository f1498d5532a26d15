// Windows as script objects over the engine and a table window on a real DBF: objects by number,
// the flags of the methods, posted commands, the window's own tables, rights, SYSVALUE, the row
// pass of EXP_TABLE, windows opened and menus popped up for the script, and the tree methods in
// and outside tree mode.
#include <functional>
#include <tuple>
#include <vector>

#include "core/dbfileops.h"
#include "core/dbtable.h"
#include "core/dbtree.h"
#include "xbase/codepage.h"

#include "core/names.h"
#include "shell/frames.h"
#include "shell/menus.h"
#include "tests/shell/menu_rows.h"
#include "tests/windows/prompt_services.h"
#include "window_script_fixture.h"

namespace {

class WindowObjectsTest : public WindowScriptTest {};

TEST_F(WindowObjectsTest, ObjectsByNumberAndTheErrorsOfAMissingWindow)
{
    AddWindow(40, {{"W_HEAD", "Окно"}});
    Build();
    CheckAll({
        {"GETFRAME(99):ID()", E(528)},
        {"GETFRAME(40):ID()", N(40)},
        {"GETFRAME(40):TYPE()", N(0)},
        {"GETFRAME()", E(528)},
        {"X := 5, X:ID()", E(527)},
        {"GETFRAME(99):SYSTEM()", L(false)},
        {"GETFRAME(99):IsScroll(.T.)", Nil()},
        {"GETFRAME(99):AllRights(.T.)", L(false)},
        {"GETFRAME(40):CURSOR()", E(529)},
        {"GETFRAME(40):App(.F.)", Nil()},
        {"GETFRAME(40):IsFilter()", L(false)},
        {"GETFRAME(40):SetFilter('.T.')", L(false)},
        {"GETFRAME(40):TREE_INIT()", L(false)},
        {"OBJ_DO()", E(524)},
        {"OBJ_DO(99)", E(528)},
        {"HEAD(99)", T("")},
        {"HEAD('x')", T("")},
        {"SYSVALUE()", E(524)},
        {"SYSVALUE(7, GETFRAME(40))", Nil()},
        {"SYSVALUE(33036, GETFRAME(40))", L(false)},
        {"SYSVALUE(33035, GETFRAME(40))", N(0)},
        {"SYSVALUE(33034, 5)", E(528)},
        {"SYSVALUE(33036, GETFRAME(99))", E(528)},
    });
    ASSERT_TRUE(Open(40));
    CheckAll(
        {{"GETFRAME():ID()", N(40)}, {"GETFRAME(40):ACT()", L(true)}, {"SYSVALUE(33034, GETFRAME(), .T.)", L(false)}});
    EXPECT_TRUE(Win(40)->m_move);
    EXPECT_TRUE(Ui().Messages().empty());
    // Without arguments the caption of the current window.
    std::string caption;
    Win(40)->BuildCaption(caption, true);
    EXPECT_FALSE(caption.empty());
    EXPECT_EQ(Run("HEAD()").TextView(), caption);
    EXPECT_EQ(Run("HEAD(40)").TextView(), caption);
    // Code 1 opens the firm again; when that fails the program is told to end.
    EXPECT_EQ(m_desktop.ExitsPosted(), 0);
    Check({"SYSVALUE(1, GETFRAME(40))", Nil()});
    EXPECT_EQ(m_desktop.ExitsPosted(), 1);
}

TEST_F(WindowObjectsTest, EachFlagMethodGivesTheFlagBeforeAndSetsIt)
{
    CTblWin* w = OpenItems();
    ASSERT_NE(w, nullptr);
    const struct {
        const char* method;
        std::function<bool&(CTblWin&)> flag;
        bool logicalOnly;
    } flags[] = {
        {"MODIFY", [](CTblWin& t) -> bool& { return t.m_changed; }, false},
        {"SAFETY", [](CTblWin& t) -> bool& { return t.m_safety; }, false},
        {"IsNext", [](CTblWin& t) -> bool& { return t.m_next; }, false},
        {"RSearch", [](CTblWin& t) -> bool& { return t.m_search; }, false},
        {"IS_SOFT", [](CTblWin& t) -> bool& { return t.m_softSeek; }, false},
        {"REINIT", [](CTblWin& t) -> bool& { return t.m_reloadPending; }, true},
        {"IsScroll", [](CTblWin& t) -> bool& { return t.m_secondPanel; }, true},
        {"SYSTEM", [](CTblWin& t) -> bool& { return t.m_sys; }, false},
        {"CURSOR", [](CTblWin& t) -> bool& { return t.m_cursorFlag; }, false},
        {"Is_Alfa", [](CTblWin& t) -> bool& { return t.m_alphabetic; }, true},
        {"App", [](CTblWin& t) -> bool& { return t.m_appends; }, true},
        {"DEL", [](CTblWin& t) -> bool& { return t.m_deleteAllowed; }, true},
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(f.method);
        const std::string m = std::string("W:") + f.method;
        f.flag(*w) = false;
        f.flag(*w) = true;
        Check({m + "(1)", L(true)});
        EXPECT_EQ(f.flag(*w), f.logicalOnly); // a number's logical value is .F.
        f.flag(*w) = false;
        CheckAll({{m + "(.T.)", L(false)}, {m + "()", L(true)}, {m + "(.F.)", L(true)}});
        EXPECT_FALSE(f.flag(*w));
    }
    // A protected window refuses the cell edit with 500.
    Run("W:SAFETY(.T.)");
    EXPECT_TRUE(w->m_readOnly);
    w->EditCell(false);
    ASSERT_EQ(Ui().Messages().size(), 1u);
    EXPECT_EQ(Ui().Messages()[0].id, 500);
}

TEST_F(WindowObjectsTest, PositionsValuesAndPostedCommands)
{
    CTblWin* w = OpenItems();
    ASSERT_NE(w, nullptr);
    CheckAll({
        {"W:LASTROW(3)", N(w->m_prevRow)},
        {"W:LASTROW()", N(3)},
        {"W:NEXT(12)", N(0)},
        {"W:NEXT()", N(12)},
        {"W:CARGO('груз')", Nil()},
        {"W:CARGO()", T("груз")},
        // The window keeps a copy: a later change of the array is not its.
        {"A := ARRAY(), AADD(A, 1), W:CARGO(A), A[0] := 2, X := W:CARGO(), X[0]", N(1)},
        {"W:SKEY(7)", Nil()},
        {"W:SKEY()", N(7)},
        {"W:GETPARENT()", N(0)},
        {"W:PAN1()", N(1)},
        {"W:PAN1(3)", N(1)},
        {"W:PAN1()", N(3)},
        {"W:PAN2()", N(4)},
        {"W:BLOCKCNT(2)", N(0)},
        {"W:BLOCKCNT()", N(2)},
        {"W:ISINIT()", L(true)},
        {"W:INGETSUM()", L(false)},
        {"W:DoSearch()", E(524)},
        {"W:DO_MENU()", L(false)},
    });
    EXPECT_EQ(w->m_inWind, 12);
    EXPECT_EQ(w->m_row, 2);
    const size_t before = m_desktop.frames.Queue().size();
    CheckAll({{"W:DoKeys(1)", Nil()}, {"W:DoKeys(32790)", Nil()}, {"W:OBJ_NEXT()", Nil()}});
    const auto& queue = m_desktop.frames.Queue();
    ASSERT_EQ(queue.size(), before + 3);
    EXPECT_EQ(queue[before].id, 32771);
    EXPECT_EQ(queue[before + 1].id, 32790);
    EXPECT_EQ(queue[before + 2].id, 32771);
    EXPECT_EQ(queue[before].target, FrameOf(30));
}

TEST_F(WindowObjectsTest, TheWindowsOwnTablesAndItsRights)
{
    CTblWin* w = OpenItems();
    ASSERT_NE(w, nullptr);
    CheckAll({{"W:LOAD(25)", E(524)}, {"W:LOAD(25, 1)", L(true)}});
    EXPECT_TRUE(w->Tables().IsOpen());
    EXPECT_EQ(w->Tables().Count(), 1);
    Check({"W:UNLOAD()", Nil()});
    EXPECT_EQ(w->Tables().Count(), 0);

    Check({"W:AllRights(.T.)", L(true)});
    EXPECT_TRUE(Ui().Messages().empty());
    w->m_accessLevel = 2;
    CheckAll({{"W:AllRights()", L(false)}, {"W:AllRights(.T.)", L(false)}});
    ASSERT_EQ(Ui().Messages().size(), 1u);
    EXPECT_EQ(Ui().Messages()[0].id, 777);
}

TEST_F(WindowObjectsTest, ObjDoOpensTheWindowForItsParent)
{
    AddWindow(40, {{"W_HEAD", "Список"}});
    AddWindow(41, {{"W_HEAD", "Карточка"}});
    Build();
    ASSERT_TRUE(Open(40));
    CheckAll({
        {"OBJ_DO(41, GETFRAME(40))", Nil()},
        {"GETFRAME(41):GETPARENT()", N(40)},
        {"GETFRAME(41):ACT()", L(true)},
        {"GETFRAME(40):ACT()", L(false)},
    });
    EXPECT_NE(FrameOf(41), nullptr);
    EXPECT_EQ(m_desktop.frames.ModalRuns(), 0);
    Win(41)->Close();
    // The flag opens it modal: the call returns once the window has closed.
    bool openInLoop = false;
    m_desktop.frames.QueueModal([&](CScriptedFrames&) {
        openInLoop = Win(41)->m_open;
        Win(41)->Close();
    });
    Check({"OBJ_DO(41, GETFRAME(40), .T.)", Nil()});
    EXPECT_EQ(m_desktop.frames.ModalRuns(), 1);
    EXPECT_TRUE(openInLoop);
    EXPECT_FALSE(Win(41)->m_open);
    // A second argument that holds no window: no parent.
    CheckAll({{"OBJ_DO(41, 5)", Nil()}, {"GETFRAME(41):GETPARENT()", N(0)}});
    EXPECT_TRUE(Win(41)->m_open);
}

// Popup 7 is a context menu only (level 0): its first item stores the number of the window it ran
// for in X, the second runs the window command "next window" (33xxx ids are menu commands).
TEST_F(WindowObjectsTest, DoMenuRunsTheCommandChosenFromARealMenu)
{
    menu_rows::WriteTables(m_dir.string(), menu_rows::Level(1, 1) + menu_rows::Level(7, 0),
                           menu_rows::Item(1, 1, 33001) + menu_rows::Item(7, 1, 33101, "S_BPOST = |w,d| X := w:ID()\n")
                               + menu_rows::Item(7, 2, 33102, "S_BPOST = |w,d| X := 'второй'\n"));
    Define(4, "MLEVEL", "MENULEV", 1, std::make_unique<CMenuLevelEvents>(), false);
    Define(5, "MITEM", "MENUITEM", 2, std::make_unique<CMenuItemEvents>(), false);
    CTblWin* w = OpenItems();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(m_app.BuildMainMenu());
    ASSERT_NE(m_app.FindWindowMenu(7), nullptr);

    m_desktop.frames.AnswerPopup(33101);
    CheckAll({{"W:DO_MENU(7)", L(true)}, {"X", N(30)}});
    EXPECT_EQ(w->m_lastMenuCommand, 33101);
    m_desktop.frames.AnswerPopup(33102);
    CheckAll({{"W:DO_MENU(7)", L(true)}, {"X", T("второй")}});
    // The user closes the popup without a choice.
    Run("X := 0");
    m_desktop.frames.AnswerPopup(0);
    CheckAll({{"W:DO_MENU(7)", L(false)}, {"X", N(0)}});
    // No such menu, or a window that is not open: nothing pops up.
    CheckAll({{"W:DO_MENU(8)", L(false)}, {"W:DO_MENU('7')", L(false)}});
    w->Close();
    Check({"W:DO_MENU(7)", L(false)});
}

// The number of fixed columns as the view's prompt offers it: the fixed count less one, 0 when that
// is not a column number.
TEST_F(WindowObjectsTest, SysValueGivesTheFixedColumnsAsTheirPromptOffersThem)
{
    MakeItems({{"Яблоко", 5}});
    AddWindow(32, {{"W_TTYPE", "2"}, {"W_BASES", "25,1"}});
    for (const auto& [npp, name, fixed] :
         {std::tuple{"  1", "NAME", "T"}, std::tuple{"  2", "QTY", "T"}, std::tuple{"  3", "QTY", "F"}})
        AddColumn(32, npp, {{"CM_HEAD", name}, {"CM_NAME", name}, {"CM_FIX", fixed}});
    Build();
    ASSERT_TRUE(Open(32));
    auto* w = dynamic_cast<CTblWin*>(Win(32));
    ASSERT_NE(w, nullptr);
    Run("W := GETFRAME(32)");
    CPromptServices prompts(*m_objects);
    SetWindowServices(&prompts);
    prompts.answer = false;
    // What the prompt of the fixed columns starts from.
    auto offered = [&] {
        w->OnTableMenuCommand(33035);
        return prompts.startValues.empty() ? -1 : prompts.startValues.back().ToInt();
    };
    EXPECT_EQ(w->m_fixedCount, 2);
    Check({"SYSVALUE(33035, W)", N(1)});
    EXPECT_EQ(offered(), 1);
    for (const auto& [set, expected] : {std::pair{2, 2}, std::pair{0, 0}, std::pair{1, 1}}) {
        SCOPED_TRACE(set);
        w->SetFixedColumns(set);
        Check({"SYSVALUE(33035, W)", N(expected)});
        EXPECT_EQ(offered(), expected);
    }
    SetWindowServices(m_objects.get());
    // A window of another type has none.
    AddWindow(40, {{"W_HEAD", "Текст"}, {"W_TTYPE", "1"}});
    Build();
    Check({"SYSVALUE(33035, GETFRAME(40))", N(0)});
}

TEST_F(WindowObjectsTest, TheRowPassVisitsEachRowOnceAndComesBack)
{
    CTblWin* w = OpenItems();
    ASSERT_NE(w, nullptr);
    w->GoToRow(1);
    CheckAll({
        {"A := ARRAY(), W:EXP_TABLE('AADD(A, TRIM(NAME)), LEN(A) < 3')", L(false)},
        {"LEN(A)", N(3)},
        {"A[2]", T("Слива")},
    });
    EXPECT_EQ(w->m_row, 1);

    // Selected rows only, in row order, the first row included.
    w->SelectRow(2);
    w->SelectRow(0);
    CheckAll({
        {"A := ARRAY(), W:EXP_TABLE('|x| AADD(A, TRIM(NAME) + x), .T.', '!')", L(true)},
        {"LEN(A)", N(2)},
        {"A[0]", T("Вишня!")},
        {"A[1]", T("Слива!")},
    });
    w->UnselectAll();

    // Esc between rows ends the pass.
    Ui().PressEsc();
    CheckAll({{"A := ARRAY(), W:EXP_TABLE('AADD(A, 1), .T.')", L(false)}, {"LEN(A)", N(1)}});
    EXPECT_EQ(w->m_row, 1);
    CheckAll({{"W:EXP_TABLE()", L(false)}, {"W:EXP_TABLE(5)", E(519)}, {"W:EXP_TABLE('1 +')", E(519)}});
}

TEST_F(WindowObjectsTest, OutsideTreeModeTheTreeMethodsGiveTheirDefaults)
{
    CTblWin* w = OpenItems();
    ASSERT_NE(w, nullptr);
    CheckAll({
        {"W:TREE_INIT()", L(false)}, // ITEMS has no NODE field
        {"W:TREE_LEVEL()", N(0)},
        {"W:TREE_ADD(.T.)", L(false)},
        {"W:TREE_DEL()", L(false)},
        {"W:SET_PART(.T.)", L(false)},
        {"W:N_PART()", T("")},
        {"W:TREE_BEMPTY('.T.')", L(false)},
        {"W:TREE_GO('.T.')", L(false)},
    });
    EXPECT_FALSE(w->m_tree);
    EXPECT_FALSE(w->MainTable()->HasTree());
}

TEST_F(WindowObjectsTest, KeyFilterFilterAndOrdinalFields)
{
    CTblWin* w = OpenItems();
    ASSERT_NE(w, nullptr);
    CheckAll(
        {{"W:SetFilter('QTY > 6')", L(true)}, {"W:IsFilter()", L(true)}, {"W:RELOAD()", L(true)}, {"W:PAN2()", N(2)}});
    CheckAll({{"W:SetFilter()", L(true)}, {"W:IsFilter()", L(false)}, {"W:RELOAD()", L(true)}, {"W:PAN2()", N(4)}});
    CheckAll({{"W:SetNpp('QTY')", L(true)}, {"W:SetNpp(1)", L(false)}, {"W:SETBASE('ITEMS')", L(true)}});
    EXPECT_EQ(w->m_ordinalField, 1);
    EXPECT_EQ(w->MainTable()->TableNumber(), kItems);
}

// A classifier tree: UP_NODE, NODE, ROOT, N_NAME, N_PP, ROWS; order 1 by NODE, order 2 by UP_NODE.
// The group 000001 holds the leaf 000002; 000003 stands alone. The window shows every record at its
// top level (its key is empty).
class TreeMethodsTest : public WindowScriptTest {
protected:
    static constexpr int kTree = 26;

    CTblWin* OpenTree()
    {
        EXPECT_TRUE(CreateTableFromStructure(Path("TREE.DBF"),
                                             TableStructure({{"UP_NODE", "C", 6},
                                                             {"NODE", "C", 6},
                                                             {"ROOT", "L", 1},
                                                             {"N_NAME", "C", 20},
                                                             {"N_PP", "C", 2},
                                                             {"ROWS", "N", 2}}),
                                             false));
        {
            CDbTable t;
            EXPECT_TRUE(t.Open(Path("TREE.DBF"), "TREE", false, false, 0));
            for (auto [up, node, root, name] :
                 {std::tuple{"", "000001", "T", "Группа"}, std::tuple{"000001", "000002", "F", "Лист"},
                  std::tuple{"", "000003", "F", "Одиночка"}}) {
                EXPECT_TRUE(t.Append(false, false, nullptr, nullptr));
                t.PutText(0, up);
                t.PutText(1, node);
                t.PutText(2, root);
                t.PutText(3, Utf8ToCp1251(name));
                EXPECT_TRUE(t.Flush());
            }
            EXPECT_TRUE(t.CreateIndex(t.IndexFileName(0).c_str(), "NODE", false));
            EXPECT_TRUE(t.CreateIndex(t.IndexFileName(1).c_str(), "UP_NODE", false));
            t.Close();
        }
        Define(kTree, "TREE", "TREE", 2, nullptr, /*open=*/false);
        AddWindow(31, {{"W_TTYPE", "2"}, {"W_BASES", "26,2"}});
        AddColumn(31, "  1", {{"CM_HEAD", "Код"}, {"CM_NAME", "NODE"}, {"CM_TYPE", "C"}, {"CM_LEN", "6"}});
        Build();
        if (!Open(31))
            return nullptr;
        Run("W := GETFRAME(31)");
        return dynamic_cast<CTblWin*>(Win(31));
    }
    // The row of the node `code` at the window's level; -1 when none.
    static int RowOf(CTblWin& w, const std::string& code)
    {
        for (int i = 0; i < w.GetRowCount(); ++i) {
            w.PositionOnRow(i);
            if (w.MainTable()->GetTrimmedText(1) == code)
                return i;
        }
        return -1;
    }
    // A field of the node `code` as another open of the file reads it, trimmed, once the window's
    // table has written its record as its next move would.
    std::string Stored(const std::string& code, const char* field)
    {
        EXPECT_TRUE(GetTableByNumber(kTree)->Flush());
        CDbTable t;
        EXPECT_TRUE(t.Open(Path("TREE.DBF"), "OTHER", true, true, 0));
        std::string text = "?";
        for (uint32_t r = 1; r <= t.GetRecordCount(); ++r) {
            t.GoTo(r, false);
            if (t.GetTrimmedText(1) == code)
                text = t.GetTrimmedTextByName(field);
        }
        t.Close();
        return text;
    }
    // The NODE codes of the records not deleted, in record order.
    std::vector<std::string> Live()
    {
        std::vector<std::string> codes;
        CDbTable t;
        EXPECT_TRUE(t.Open(Path("TREE.DBF"), "OTHER", true, true, 0));
        for (uint32_t r = 1; r <= t.GetRecordCount(); ++r) {
            t.GoTo(r, false);
            if (!t.IsDeleted())
                codes.push_back(t.GetTrimmedText(1));
        }
        t.Close();
        return codes;
    }
};

TEST_F(TreeMethodsTest, AGroupWithDataIsDeletedOnlyWhenTheUserSaysSo)
{
    CTblWin* w = OpenTree();
    ASSERT_NE(w, nullptr);
    CheckAll({{"W:TREE_INIT()", L(true)}, {"W:TREE_INIT()", L(true)}, {"W:TREE_LEVEL()", N(0)}});
    EXPECT_TRUE(w->m_tree);
    const int group = RowOf(*w, "000001");
    ASSERT_GE(group, 0);
    w->GoToRow(group);
    Ui().AnswerNo();
    Check({"W:TREE_DEL()", L(false)});
    ASSERT_EQ(Ui().Questions().size(), 1u);
    EXPECT_EQ(Ui().Questions()[0].id, 539);
    EXPECT_EQ(Live(), (std::vector<std::string>{"000001", "000002", "000003"}));
    w->GoToRow(group);
    Ui().AnswerYes();
    Check({"W:TREE_DEL()", L(true)});
    EXPECT_EQ(Live(), (std::vector<std::string>{"000003"}));
}

TEST_F(TreeMethodsTest, ReloadInsideALevelReloadsThatLevelAndTheWayOutStillLeadsBack)
{
    CTblWin* w = OpenTree();
    ASSERT_NE(w, nullptr);
    Check({"W:TREE_INIT()", L(true)});
    CheckAll({{"W:PAN2()", N(3)}, {"W:TREE_LEVEL()", N(0)}});
    const int group = RowOf(*w, "000001");
    ASSERT_GE(group, 0);
    w->GoToRow(group);
    ASSERT_TRUE(w->GoIn());
    // The level's one leaf before and after the reload, with the level count still one.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        CheckAll({{"W:TREE_LEVEL()", N(1)}, {"W:PAN2()", N(1)}, {"W:KEYFILTER()", T("000001")}});
        EXPECT_EQ(RowOf(*w, "000002"), 0);
        if (pass == 0)
            Check({"W:RELOAD()", L(true)});
    }
    ASSERT_TRUE(w->LeaveTreeLevel());
    CheckAll({{"W:TREE_LEVEL()", N(0)}, {"W:PAN2()", N(3)}});
    EXPECT_EQ(w->m_row, group);
    // At the top a reload gives the top level's rows again.
    CheckAll({{"W:RELOAD()", L(true)}, {"W:TREE_LEVEL()", N(0)}, {"W:PAN2()", N(3)}});
    EXPECT_FALSE(w->LeaveTreeLevel());
}

TEST_F(TreeMethodsTest, InALevelTheRowsAreNumberedThroughItAndANewNodeGoesUnderIt)
{
    CTblWin* w = OpenTree();
    ASSERT_NE(w, nullptr);
    Check({"W:TREE_INIT()", L(true)});
    const int group = RowOf(*w, "000001");
    ASSERT_GE(group, 0);
    w->GoToRow(group);
    ASSERT_TRUE(w->GoIn());
    const std::string parent = std::to_string(group + 1);
    CheckAll({
        {"W:TREE_LEVEL()", N(1)},
        {"W:PAN2()", N(1)},
        {"W:N_PART()", T(parent + ".1")},
        {"W:N_PART(1)", T("1")},
        {"W:KEYFILTER()", T("000001")},
        {"DBSELECT()", N(kTree)},
    });
    // Under the level's node with a code from the group's prefix and its counter: 000001 to 000003
    // are taken, so the counter goes on to 4; the position is the level count + 1.
    CheckAll({{"APPEND(), W:TREE_ADD(.T., 4)", L(true)}, {"W:KEYFILTER('000001')", T("000001")}});
    EXPECT_EQ(Stored("000004", "UP_NODE"), "000001");
    EXPECT_EQ(Stored("000004", "N_PP"), "02");
    EXPECT_EQ(Stored("000001", "ROWS"), "4");
    CheckAll({{"W:PAN2()", N(2)}, {"W:TREE_LEVEL()", N(1)}});
    w->GoToRow(RowOf(*w, "000004"));
    Check({"W:N_PART()", T(parent + "." + std::to_string(w->m_row + 1))});
    // Without a width the code is the next number after the last; without the flag the record keeps
    // its code and only goes under the node.
    CheckAll({{"APPEND(), W:TREE_ADD(.T.)", L(true)},
              {"APPEND(), FIELDPUT(FIELDPOS('NODE'), '000009'), W:TREE_ADD(.F.)", L(true)},
              {"W:KEYFILTER('000001')", T("000001")}});
    EXPECT_EQ(Stored("000005", "UP_NODE"), "000001");
    EXPECT_EQ(Stored("000009", "UP_NODE"), "000001");
    EXPECT_EQ(Stored("000001", "ROWS"), "4");
    Check({"W:PAN2()", N(4)});
    // Back at the top the numbers have one part again.
    ASSERT_TRUE(w->LeaveTreeLevel());
    CheckAll({{"W:TREE_LEVEL()", N(0)}, {"W:N_PART()", T(std::to_string(w->m_row + 1))}});
}

TEST_F(TreeMethodsTest, SetPartSwitchesTheRootFlagAskingWhenDataWouldGo)
{
    CTblWin* w = OpenTree();
    ASSERT_NE(w, nullptr);
    Check({"W:TREE_INIT()", L(true)});
    // A lone leaf becomes a group without a question, and a group without data a leaf again.
    w->GoToRow(RowOf(*w, "000003"));
    CheckAll({{"W:SET_PART(.T.)", L(true)}, {"W:SET_PART(.T.)", L(true)}, {"W:SET_PART('x')", L(true)}});
    EXPECT_TRUE(Ui().Questions().empty());
    Check({"W:SET_PART(.F.)", L(false)});
    EXPECT_TRUE(Ui().Questions().empty());
    // A leaf the empty-node test keeps asks first.
    Check({"W:TREE_BEMPTY('.F.')", L(true)});
    Ui().AnswerNo();
    Check({"W:SET_PART(.T.)", L(false)});
    ASSERT_EQ(Ui().Questions().size(), 1u);
    EXPECT_EQ(Ui().Questions()[0].id, 539);
    EXPECT_EQ(Stored("000003", "ROOT"), "F");
    Ui().AnswerYes();
    Check({"W:SET_PART(.T.)", L(true)});
    w->GoToRow(RowOf(*w, "000001"));
    EXPECT_EQ(Stored("000003", "ROOT"), "T");
    // A group with data asks; "no" keeps it a group with its data.
    Ui().AnswerNo();
    Check({"W:SET_PART(.F.)", L(true)});
    ASSERT_EQ(Ui().Questions().size(), 3u);
    EXPECT_EQ(Ui().Questions()[2].id, 539);
    w->GoToRow(RowOf(*w, "000003"));
    EXPECT_EQ(Stored("000001", "ROOT"), "T");
    EXPECT_EQ(Live(), (std::vector<std::string>{"000001", "000002", "000003"}));
}

TEST_F(TreeMethodsTest, TreeGoWalksTheSubtreeEachNodeAfterItsChildren)
{
    CTblWin* w = OpenTree();
    ASSERT_NE(w, nullptr);
    Check({"W:TREE_INIT()", L(true)});
    const int group = RowOf(*w, "000001");
    w->GoToRow(group);
    const uint32_t record = w->MainTable()->GetRecNo();
    // From the current node, and from a code given, with the values handed to each visit.
    CheckAll({
        {"A := ARRAY(), W:TREE_GO('AADD(A, TRIM(NODE)), .T.')", L(true)},
        {"LEN(A)", N(1)},
        {"A[0]", T("000002")},
        {"A := ARRAY(), W:TREE_GO('|x,y| AADD(A, TRIM(NODE) + x + y), .T.', '      ', '-', '!')", L(true)},
        {"LEN(A)", N(3)},
        {"A[0]", T("000002-!")},
        {"A[1]", T("000001-!")},
        {"A[2]", T("000003-!")},
    });
    EXPECT_EQ(w->MainTable()->GetRecNo(), record);
    EXPECT_EQ(w->MainTable()->Tree()->m_walkMode, 0);
    // A visit that gives .F. ends the walk.
    CheckAll({
        {"A := ARRAY(), W:TREE_GO('AADD(A, TRIM(NODE)), LEN(A) < 2', '      ')", L(false)},
        {"LEN(A)", N(2)},
        {"W:TREE_GO('1 +')", L(false)},
        {"W:TREE_GO()", L(false)},
    });
    EXPECT_EQ(w->MainTable()->GetRecNo(), record);
    EXPECT_EQ(w->MainTable()->Tree()->m_walkMode, 0);
}

} // namespace
