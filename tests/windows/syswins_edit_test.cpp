// The system windows that edit the program's own tables, opened from their seed rows: the window
// list (8), a table's structure (10), window columns (11), the input window (19) and the columns
// of an open window (20).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/dbfileops.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/names.h"
#include "host/testing/scripted_tableview.h"
#include "tests/windows/engine_fixture.h"
#include "windows/syswins.h"
#include "windows/tblwin.h"
#include "windows/wincmd.h"
#include "xbase/codepage.h"

namespace {

// Base for the tests below: handlers are registered before a test calls Build(), and the
// destructor sets the listed ones back to null, so the tests that run next do not meet them.
// Derived fixtures prepare their tables in their constructors; a test then builds, opens a window
// and works through its handler.
class SysEditTest : public EngineTest {
protected:
    SysEditTest() { RegisterSystemWindows(); }
    ~SysEditTest() override
    {
        for (int n : {1, 6, 8, 10, 11, 12, 13, 19, 20})
            RegisterWinHandler(n, nullptr);
    }
    // Null when the window is of another class; the tests use the result directly, so ask only for
    // table windows here.
    CTblWin* Table(int number) { return dynamic_cast<CTblWin*>(Win(number)); }
    // Texts are held in code page 1251 while the literals in this source are UTF-8, so both sides
    // are brought to UTF-8 before they are compared.
    std::string Text(const CValue& v) const { return Cp1251ToUtf8(std::string(v.TextView())); }
    // Reads in binary mode, so that a changed byte is seen as it is and no line end is translated.
    // A file that can't be opened gives an empty string.
    static std::string FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// ---- window 10 ----

class StructTest : public SysEditTest {
protected:
    // Table 10 has no file of its own in the definition: the one to restructure is named when it
    // is opened. The constructor writes a small GOODS.DBF without an index and holds it open for
    // the whole test.
    StructTest()
    {
        CDbTableDef def;
        def.number = 10;
        def.alias = "ANYFILE";
        def.description = "ANYFILE";
        EXPECT_TRUE(GetTableByNumber(10)->Define(def));
        WriteNameQtyFile(Path("GOODS.DBF"), {{"NAME", "C", 10}, {"QTY", "N", 6, 2}}, {{"Bolt", 2.5}}, /*index=*/false);
        m_use.Add(10, 0);
        // The scripted answer has to be waiting before anything asks for a file; the path is also
        // handed to Open() itself.
        m_ui.AnswerFile(Path("GOODS.DBF"));
        EXPECT_TRUE(m_use.Open(false, false, false, Path("GOODS.DBF").c_str()));
    }
    // This body runs before the base destructors, so the table is released while the engine it
    // belongs to still exists.
    ~StructTest() override { m_use.Close(); }
    // Column `code`'s cell of the current row through the handler.
    CValue Cell(int code)
    {
        // A null value pointer makes the call a read, with the result coming back in the second
        // argument. The codes used in these tests are 2 for the type, 3 for the width and 4 for
        // the decimals.
        CValue v;
        Win(10)->Handler()->AccessColumnValue(code, v, nullptr, false);
        return v;
    }
    // The write side of the same handler call: a non-null value pointer means store. The scratch
    // value only fills the output argument, and `clearing` stands for the Delete key.
    void Put(int code, const CValue& value, bool clearing = false)
    {
        CValue scratch;
        Win(10)->Handler()->AccessColumnValue(code, scratch, &value, clearing);
    }
    CDbUseSet m_use;
};

TEST_F(StructTest, TypesSetWidthsAndDeleteGivesText)
{
    Build();
    ASSERT_TRUE(Open(10));
    CTblWin* w = Table(10);
    ASSERT_EQ(w->GetRowCount(), 2); // one row per field
    // Rows count from 0, so this is QTY, defined above as N 6,2.
    w->GoToRow(1);
    EXPECT_EQ(Text(Cell(2)), "N");
    EXPECT_EQ(Cell(3).ToInt(), 6);
    struct CCase {
        const char* type;
        bool clearing;
        const char* typeAfter;
        int width, decimals;
        bool onlySet; // the width takes no typed input
    };
    // All cases run on the same row without a reset, so each begins from what the one before left.
    // QTY's 2 decimals go with the first change to D, and N, coming after M, gets width 10 and no
    // decimals. In the last case the text "X" is not taken as a type: clearing gives C.
    const CCase cases[] = {
        {"D", false, "D", 8, 0, true},   {"L", false, "L", 1, 0, true},  {"M", false, "M", 10, 0, true},
        {"N", false, "N", 10, 0, false}, {"X", true, "C", 10, 0, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.type);
        Put(2, CValue::FromString(c.type), c.clearing);
        EXPECT_EQ(Text(Cell(2)), c.typeAfter);
        // The flag is reset before each width read, because that read raises it for types of a set
        // width. Without the reset the `true` left by M would make the N case fail.
        Var(SysVars().OnlySet) = CValue::FromLogical(false);
        EXPECT_EQ(Cell(3).ToInt(), c.width);
        EXPECT_EQ(Var(SysVars().OnlySet).ToLogical(), c.onlySet);
        EXPECT_EQ(Cell(4).ToInt(), c.decimals);
    }
}

TEST_F(StructTest, DroppingAFieldAsksOnceMoreAndNoLeavesTheFile)
{
    Build();
    // Every outcome is judged against these bytes, so the case that rewrites the file has to come
    // last.
    const std::string before = FileBytes(Path("GOODS.DBF"));
    struct CCase {
        bool first, second; // the answers to the two questions
        bool changed;
    };
    // The three paths are no, yes then no, and yes then yes. The fourth combination can't occur,
    // as a first no ends the dialogue. The trace shows them as 0, 1 and 3.
    for (const CCase& c : {CCase{false, false, false}, CCase{true, false, false}, CCase{true, true, true}}) {
        SCOPED_TRACE(c.first + 2 * c.second);
        ASSERT_TRUE(Open(10));
        Table(10)->GoToRow(1);
        Put(2, CValue::FromString("C")); // QTY as text: its values would not survive
        // Questions pile up over the loop, so the checks below index from this count and not from
        // 0.
        const size_t asked = m_ui.Questions().size();
        if (c.first)
            m_ui.AnswerYes();
        else
            m_ui.AnswerNo();
        // The second answer is queued only when a second question will be put; otherwise it would
        // stay in the queue and answer the first question of the next case.
        if (c.first)
            c.second ? m_ui.AnswerYes() : m_ui.AnswerNo();
        // Closing is what triggers the questions, so both answers must be queued by now.
        Win(10)->Close();
        const auto& q = m_ui.Questions();
        ASSERT_EQ(q.size(), asked + (c.first ? 2 : 1));
        EXPECT_EQ(Cp1251ToUtf8(q[asked].text), "Изменить структуру базы?");
        if (c.first) {
            EXPECT_EQ(Cp1251ToUtf8(q[asked + 1].text),
                      "Значения этих полей будут потеряны:\nQTY\nВсё равно изменить структуру?");
        }
        // One comparison covers both directions: a refusal at either question must leave the file
        // identical byte for byte, and two agreements must alter it.
        EXPECT_EQ(FileBytes(Path("GOODS.DBF")) != before, c.changed);
    }
    CValue now;
    // The structure is read back from the table and not from the window. Both indexes count from
    // 0: the second field, then its type after its name.
    GetTableByNumber(10)->GetStructure(now);
    EXPECT_EQ(Text(now.At(1).At(1)), "C");
}

// ---- window 8 ----

TEST_F(SysEditTest, WindowListEntersColumnsOrParametersAndAChangeRebuilds)
{
    Build();
    ASSERT_TRUE(Open(8));
    CTblWin* w = Table(8);
    ASSERT_GT(w->GetRowCount(), 3);
    int columns = -1;
    // The column is found by its type because its place depends on the seed rows. There is no
    // break, so the last L column wins.
    for (int i = 0; i < w->ColumnCount(); ++i)
        if (w->Columns()[size_t(i)].m_type == 'L')
            columns = i;
    // Rejects both -1, no such column, and 0.
    ASSERT_GT(columns, 0);
    // The first row is window 1, a table window: its columns.
    w->GoToRow(0);
    w->m_col = columns;
    // CanEnter() does more than answer: it also chooses the window to enter and leaves it in
    // m_inWind. The current column decides, giving 11 from the L column and 9 from column 1, so
    // m_col must be set first.
    ASSERT_TRUE(w->Handler()->CanEnter());
    EXPECT_EQ(w->m_inWind, 11);
    w->m_col = 1;
    ASSERT_TRUE(w->Handler()->CanEnter());
    EXPECT_EQ(w->m_inWind, 9);
    // Entering from column 1 also fills the variables F_HEAD and N_FORM. The heading is built from
    // the row's window, here window 1 with the head "Главное меню".
    EXPECT_EQ(Text(Var(SysVars().F_HEAD)), "ОКНО Главное меню");
    EXPECT_EQ(Text(Var(SysVars().N_FORM)), "08");

    EXPECT_FALSE(Win(1)->m_rebuildRequested);
    // Set by hand in place of a real edit. The request to rebuild reaches window 1 only through
    // the close, which is why it is checked on both sides of it.
    w->m_changed = true;
    Win(8)->Close();
    EXPECT_TRUE(Win(1)->m_rebuildRequested);
}

// ---- window 11 ----

TEST_F(SysEditTest, ColumnsOfAWindowWithoutAnyGetTheirFirstRowOnce)
{
    // No AddColumn() follows, so table 7 starts without a row for window 40.
    AddWindow(40, {{"W_TTYPE", "2"}, {"W_HEAD", "Без колонок"}});
    Build();
    // Counts the rows of table 7 that belong to window 40. The use set is local to the lambda, so
    // each count opens the table afresh and lets it go on return.
    auto count = [&] {
        CDbUseSet use(7, 1);
        EXPECT_TRUE(use.Open());
        int n = 0;
        CDbTable& t = *GetTableByNumber(7);
        for (t.GoTop(true); !t.IsEof(); t.Skip(1, true))
            n += t.GetTrimmedTextByName("T_ID") == "40";
        return n;
    };
    EXPECT_EQ(count(), 0);
    // The second round finds the row made by the first and must not add another, so the count
    // stays at 1.
    for (int round = 0; round < 2; ++round) {
        // Window 11 is opened from window 8, which stands on the window's row of table 6.
        CDbUseSet windows(6, 1);
        ASSERT_TRUE(windows.Open());
        // Window 11 takes its window from the current record of table 6, so the seek must come
        // before Open(). The use set lives until the end of the round and holds that position
        // while the window is open.
        ASSERT_TRUE(GetTableByNumber(6)->Seek("40", false));
        ASSERT_TRUE(Open(11));
        EXPECT_EQ(count(), 1);
        EXPECT_EQ(Table(11)->GetRowCount(), 1); // scoped by W_KEY to window 40
        Win(11)->Close();
    }
}

// ---- window 19 ----

TEST_F(SysEditTest, InputWindowKeepsItsOptionsAndStartsEditingOnce)
{
    Build();
    CDataWin* w = Win(19);
    ASSERT_NE(w, nullptr);
    // The handler is made without opening the window, so CanLoad() can be called on its own below.
    ASSERT_TRUE(w->CreateHandler());
    w->m_input.password = true;
    w->m_input.callback = CValue::FromInt(7);
    // Loading must not reset m_input: the options are set before the window loads, and a reset
    // there would lose them.
    ASSERT_TRUE(w->Handler()->CanLoad(false));
    EXPECT_TRUE(w->m_input.password);
    EXPECT_EQ(w->m_input.callback.ToInt(), 7);
    ASSERT_TRUE(Table(19)->m_rowValues.IsArray());
    EXPECT_EQ(Table(19)->m_rowValues.Count(), 1);
}

TEST_F(SysEditTest, TheInputWindowClosesOnceItsEditEnds)
{
    Build();
    CDataWin* w = Win(19);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->CreateHandler());
    w->m_input.setup.type = 'N';
    w->m_input.setup.width = 10;
    w->m_input.setup.decimals = 2;
    // The same window and handler serve both rounds, so the first close must leave them fit to be
    // opened again. The order matters too: m_changed is true after the accepted round and has to
    // be false after the cancelled one.
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        w->SetUpPrompt(CValue::FromNumber(5, 10, 2));
        ASSERT_TRUE(CDataWin::OpenAndShow(w, nullptr, /*modal=*/false, false, nullptr, false));
        Drain(); // the window starts its edit as soon as it is shown
        CScriptedTableView* view = ScriptedTableView(FrameOf(19));
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->EditorOpen());
        if (accept) {
            view->TypeText("42");
            view->Accept();
        } else {
            view->Cancel();
        }
        EXPECT_TRUE(w->m_open); // the close is posted, not run inside the commit
        // Runs the posted close; only after this may m_open be false.
        Drain();
        EXPECT_FALSE(w->m_open);
        EXPECT_EQ(w->m_changed, accept); // what the prompt then takes back, or not
    }
}

TEST_F(SysEditTest, InputWindowShowsThePromptAndGivesBackTheValueTyped)
{
    Build();
    struct CCase {
        const char* what;
        char type;
        int width, decimals;
        bool search;
        bool typed; // a value typed, else closed as it was
        const char* text;
        const char* footer;
    };
    // The date case asks for width 20 and 2 decimals on purpose: a date column must come out as 8
    // and 0 whatever was asked. The number case also carries a search block, which puts the F10
    // hint in the footer.
    const CCase cases[] = {
        {"a date", 'D', 20, 2, false, true, "14.03.26", ""},
        {"a number with its search", 'N', 9, 2, true, true, "12.50", "<F10> - Поиск"},
        {"a text left alone", 'C', 10, 0, false, false, "", ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        // For the date case the starting value is the text "abc", so the result becomes a date
        // only through what is typed.
        CValue value = c.type == 'N' ? CValue::FromNumber(3, 9, 2) : CValue::FromString("abc");
        const CValue before = value;
        CValue search;
        ASSERT_TRUE(CompileCodeBlock("|| 1", search));
        CPromptRequest r;
        r.prompt = Utf8ToCp1251("Сумма документа");
        // The request points at the caller's value, and the typed result is written back through
        // that pointer. `value` and `search` must therefore outlive the PromptValue() call.
        r.value = &value;
        r.type = c.type;
        r.width = c.width;
        r.decimals = c.decimals;
        r.search = c.search ? &search : nullptr;
        // Queued before PromptValue(), because that call returns only after its modal run is over.
        // The script checks the column made from the request, types if the case says so, and
        // closes the window.
        m_desktop.frames.QueueModal([&](CScriptedFrames&) {
            CTblWin* w = Table(19);
            ASSERT_GE(w->ColumnCount(), 2);
            const CTblCol& col = w->m_columns[1];
            EXPECT_EQ(Cp1251ToUtf8(col.m_title), "Сумма документа");
            EXPECT_EQ(Cp1251ToUtf8(col.m_footer), c.footer);
            EXPECT_EQ(col.m_type, c.type);
            EXPECT_EQ(col.m_dataWidth, c.type == 'D' ? 8 : c.width);
            EXPECT_EQ(col.m_decimals, c.type == 'D' ? 0 : c.decimals);
            EXPECT_EQ(col.m_searchBlock.IsSet(), c.search);
            ASSERT_EQ(w->GetRowCount(), 1);
            if (c.typed) {
                ASSERT_TRUE(w->PutCellText(1, c.text, false, true));
                // This flag decides whether the prompt takes the value back. The text case leaves
                // it unset, so PromptValue() returns false and "abc" stays.
                w->m_changed = true;
            }
            w->Close();
        });
        EXPECT_EQ(m_objects->PromptValue(r), c.typed);
        if (c.type == 'D') {
            ASSERT_TRUE(value.IsDate());
            EXPECT_EQ(Cp1251ToUtf8(value.ToText()), c.text);
        } else if (c.type == 'N') {
            EXPECT_DOUBLE_EQ(value.ToDouble(), 12.5);
        } else {
            EXPECT_EQ(Text(value), Text(before));
        }
    }
}

// ---- window 20 ----

class OpenColumnsTest : public SysEditTest {
protected:
    // Window 40 gets a number, a text and a date column, so the limits of each type can be tried
    // side by side. The rows must be in place before Build().
    OpenColumnsTest()
    {
        AddWindow(40, {{"W_TTYPE", "3"}, {"W_HEAD", "Цель"}});
        AddColumn(40, "001",
                  {{"CM_NAME", "1"}, {"CM_TYPE", "N"}, {"CM_LEN", "10"}, {"CM_DEC", "2"}, {"CM_HEAD", "Сумма"}});
        AddColumn(40, "002", {{"CM_NAME", "2"}, {"CM_TYPE", "C"}, {"CM_LEN", "20"}, {"CM_HEAD", "Имя"}});
        AddColumn(40, "003", {{"CM_NAME", "3"}, {"CM_TYPE", "D"}, {"CM_LEN", "8"}, {"CM_HEAD", "Дата"}});
        Build();
    }
    // Opens window 20 with window 40 as caller and its number as the parameter. The parameter is
    // passed by address and is a local, valid for the length of this call.
    bool OpenColumns(bool pick)
    {
        const CValue number = CValue::FromInt(40);
        return CDataWin::OpenAndShow(Win(20), Win(40), /*modal=*/false, pick, &number, false);
    }
    COpenColumnsWinHandler* Handler() { return dynamic_cast<COpenColumnsWinHandler*>(Win(20)->Handler()); }
    void Put(int code, const CValue& value, bool clearing = false)
    {
        CValue scratch;
        Win(20)->Handler()->AccessColumnValue(code, scratch, &value, clearing);
    }
    const CTblCol& Target(int i) { return Table(40)->Columns()[size_t(i)]; }
};

TEST_F(OpenColumnsTest, FindsItsTargetInAPickAndOutsideOne)
{
    ASSERT_TRUE(Open(40));
    for (bool pick : {true, false}) {
        SCOPED_TRACE(pick);
        ASSERT_TRUE(OpenColumns(pick));
        ASSERT_NE(Handler(), nullptr);
        // The target must be found both in a pick and in a plain opening; the pick differs in
        // being read-only.
        EXPECT_EQ(Handler()->m_target, Win(40));
        EXPECT_EQ(Table(20)->GetRowCount(), 3);
        EXPECT_EQ(Win(20)->m_readOnly, pick);
        Table(20)->GoToRow(0);
        // One row stands for one column of the target. The cells checked are 2 for the title, 3
        // for the type and 9 for the alignment letter.
        const CValue* row = Table(20)->ColumnRowArray();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->At(2).TextView(), "Сумма"); // the fixture's rows hold their texts as given
        EXPECT_EQ(Text(row->At(3)), "N");
        EXPECT_EQ(row->At(9).TextView(), "L"); // CM_FORMAT 0
        Win(20)->Close();
    }
}

TEST_F(OpenColumnsTest, LimitsAndAlignmentLetters)
{
    ASSERT_TRUE(Open(40));
    ASSERT_TRUE(OpenColumns(false));
    struct CCase {
        int row, code;
        CValue value;
        bool clearing;
        int width, decimals, align; // of the target column after the write
    };
    // The cases build on each other. Width 1 is raised to 2 + 2 = 4, and 40 is cut to 19. Decimals
    // 30 then become 19 - 2 = 17, so the later width 10 is raised to 17 + 2 = 19. Reordering the
    // rows changes the expected numbers.
    const CCase cases[] = {
        {0, 5, CValue::FromInt(1), false, 4, 2, kColAlignLeft},    // at least decimals + 2
        {0, 5, CValue::FromInt(40), false, 19, 2, kColAlignLeft},  // N columns of no field: 19
        {0, 6, CValue::FromInt(30), false, 19, 17, kColAlignLeft}, // at most width - 2
        {0, 5, CValue::FromInt(10), false, 19, 17, kColAlignLeft}, // never below decimals + 2
        {0, 10, CValue::FromString("R"), false, 19, 17, kColAlignRight},
        {0, 10, CValue::FromString("L"), false, 19, 17, kColAlignLeft},
        {0, 10, CValue::FromString("x"), false, 19, 17, kColAlignCentre},
        {1, 10, CValue::FromString("R"), false, 20, 0, kColAlignRight},
        {1, 10, CValue::FromString("L"), true, 20, 0, kColAlignCentre}, // Delete
        {1, 6, CValue::FromInt(3), false, 20, 0, kColAlignCentre},      // decimals only for N
        {2, 5, CValue::FromInt(12), false, 8, 0, kColAlignLeft},        // D keeps its width
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "/" + std::to_string(c.code));
        Table(20)->GoToRow(c.row);
        Put(c.code, c.value, c.clearing);
        // Cell 0 of the row holds the index of the column in the target window, so the check
        // follows that link instead of assuming that both lists run in the same order.
        const CTblCol& t = Target(Table(20)->ColumnRowArray()->At(0).ToInt());
        EXPECT_EQ(t.m_dataWidth, c.width);
        EXPECT_EQ(t.m_decimals, c.decimals);
        EXPECT_EQ(t.m_align, c.align);
    }
    // Reading the width of a date column takes no typed input.
    Var(SysVars().OnlySet) = CValue::FromLogical(false);
    Table(20)->GoToRow(2);
    CValue v;
    Win(20)->Handler()->AccessColumnValue(5, v, nullptr, false);
    EXPECT_TRUE(Var(SysVars().OnlySet).ToLogical());
    // Summing toggles for N only.
    Table(20)->GoToRow(0);
    // A write here flips the state whatever value is given: `true` is put twice, and the second
    // time turns summing off.
    Put(9, CValue::FromLogical(true));
    EXPECT_TRUE(Target(0).m_summed);
    Put(9, CValue::FromLogical(true));
    EXPECT_FALSE(Target(0).m_summed);
    EXPECT_TRUE(Handler()->m_targetChanged);
}

TEST_F(OpenColumnsTest, TheColumnCommandRunsItModallyAndReloadsAfterAChange)
{
    ASSERT_TRUE(Open(40));
    // EditColumns() runs window 20 modally and returns after it closes, so the edit is queued
    // beforehand.
    m_desktop.frames.QueueModal([&](CScriptedFrames&) {
        Table(20)->GoToRow(1);
        Put(2, CValue::FromString("Title"));
        Win(20)->Close();
    });
    // The result tells whether the target was changed, and m_layoutChanged is left set along with
    // it.
    EXPECT_TRUE(Win(40)->EditColumns());
    EXPECT_EQ(Target(1).m_title, "Title");
    EXPECT_TRUE(Win(40)->m_layoutChanged);
    // Without a change nothing is reloaded.
    Win(40)->m_layoutChanged = false;
    // The flag was cleared just above, so a true value after this run could only come from the run
    // itself.
    m_desktop.frames.QueueModal([&](CScriptedFrames&) { Win(20)->Close(); });
    EXPECT_FALSE(Win(40)->EditColumns());
    EXPECT_FALSE(Win(40)->m_layoutChanged);
}

} // namespace
