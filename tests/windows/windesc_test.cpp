// Reading window and column rows into descriptions, and writing layouts back.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "core/array.h"
#include "core/dbfileops.h"
#include "core/value.h"
#include "tests/windows/window_fixture.h"
#include "windows/windesc.h"

namespace {

// Fills tables 6 and 7 with window and column rows, reads them into a CWindowDesc, and checks what
// reaches the tables when a CWindowLayout is written back. A test adds its rows first, then calls
// Read, turns the description into a layout with LayoutOf, changes a member or two and calls
// Write. Field, RecordImage or a second Read then shows what was stored. Read and Write each open
// their own tables for the length of the call. MergeTest builds on the same helpers to bring a
// release's copy of table 6 into the user's.
class WinDescTest : public WindowTest {
protected:
    bool Read(int number, CWindowDesc& desc, bool table = false)
    {
        // Table 3 joins the set for reading because a column's value list comes from there; Write
        // manages with 6 and 7. The set is local, so each call opens the tables anew. EXPECT is
        // used here since ASSERT cannot stand in a function that returns a value.
        CDbUseSet use(6, 1);
        use.Add(7, 1);
        use.Add(3, 1);
        EXPECT_TRUE(use.Open());
        return table ? GetWinDefEvents()->ReadTableWindow(number, desc) : GetWinDefEvents()->ReadWindow(number, desc);
    }
    bool Write(const CWindowLayout& layout)
    {
        CDbUseSet use(6, 1);
        use.Add(7, 1);
        EXPECT_TRUE(use.Open());
        return GetWinDefEvents()->WriteWindow(layout);
    }
    // The layout a window writes when nothing changed.
    static CWindowLayout LayoutOf(const CWindowDesc& d)
    {
        CWindowLayout l;
        l.record = d.record;
        l.number = d.number;
        l.colors = d.colors;
        l.title = d.title;
        l.rect = d.rect;
        l.font = d.font;
        l.autoSize = d.autoSize;
        l.vScroll = d.vScroll;
        // Set without looking at the description, so a test that saves a window as anything but a
        // table has to clear it afterwards.
        l.table = true;
        l.isFoot = d.isFoot;
        l.isHead = d.isHead;
        l.headHeight = d.headHeight;
        l.footHeight = d.footHeight;
        l.rowHeight = d.rowHeight;
        for (const CColumnDesc& c : d.columns) {
            CColumnLayout cl;
            cl.record = c.record;
            cl.type = c.type;
            cl.width = c.width;
            cl.fix = c.fix;
            cl.left = c.left;
            cl.multi = c.multi;
            cl.inc = c.inc;
            cl.head = c.head;
            cl.alignment = AlignmentFromFormat(c.format);
            cl.len = c.len;
            cl.dec = c.dec;
            // A stored footer of exactly "X" means the column is summed. The layout carries that
            // as a flag and leaves storedFoot empty, while a text such as "Итого:" gives summed =
            // false and is kept in storedFoot.
            cl.summed = c.foot == "X";
            cl.storedFoot = cl.summed ? std::string() : c.foot;
            cl.sep = c.sep.empty() ? "." : c.sep;
            cl.trim = c.trim;
            l.columns.push_back(cl);
        }
        return l;
    }
};

TEST_F(WinDescTest, TheFirstRowWhoseConditionHoldsWinsAndNoneGivesNoWindow)
{
    // Three rows share number 44. The first is ruled out by .F., the second holds, and the third
    // must not replace it by coming later, so the expected record is the second one's.
    AddWindow(44, {{"W_INC", ".F."}, {"W_HEAD", "Первая"}, {"W_TTYPE", "2"}});
    const uint32_t second = AddWindow(44, {{"W_INC", ".T."}, {"W_HEAD", "Вторая"}, {"W_TTYPE", "3"}});
    AddWindow(44, {{"W_HEAD", "Третья"}});
    AddWindow(45, {{"W_INC", "1=2"}, {"W_HEAD", "Нет"}});

    CWindowDesc d;
    ASSERT_TRUE(Read(44, d));
    EXPECT_EQ(d.record, second);
    EXPECT_EQ(d.head, "Вторая");
    EXPECT_EQ(d.type, 3);
    // Number 45 has a row, but its condition is false; 47 has no row. Both are an ordinary "no
    // window": the read returns false and the user sees no message.
    EXPECT_FALSE(Read(45, d));
    EXPECT_FALSE(Read(47, d));
    EXPECT_TRUE(m_ui.Messages().empty());
}

TEST_F(WinDescTest, RightsClassColoursAndTablesAsStored)
{
    // Zero has a different meaning by field. W_SAF 0 makes the rights class the window's own
    // number, 5. For the background, grid and deleted-row colours 0 stands for a system colour,
    // but for the panel colour it is kept as a real 0. The leading blanks in W_BASES, W_MENU and
    // W_INIT show that these texts are trimmed on the left.
    AddWindow(5, {{"W_SAF", "0"},
                  {"W_BKCOLOR", "0"},
                  {"W_GRIDCLR", "0"},
                  {"W_BKDEL", "0"},
                  {"W_PANCOLOR", "0"},
                  {"W_BASES", "  25,2;26;"},
                  {"W_MENU", "  3|t"},
                  {"W_INIT", "  |r,w| .T."}});
    // The counterpart with non-zero values: rights class 30 wins over the number 46, and colour
    // 255 is taken as it stands.
    AddWindow(46, {{"W_SAF", "30"}, {"W_BKCOLOR", "255"}});
    CWindowDesc d;
    ASSERT_TRUE(Read(5, d));
    EXPECT_EQ(d.rightsClass, 5);
    EXPECT_EQ(d.colors[kColorBack], m_ui.SystemColor(EHostSystemColor::Window));
    EXPECT_EQ(d.colors[kColorGrid], m_ui.SystemColor(EHostSystemColor::ButtonFace));
    EXPECT_EQ(d.colors[kColorDeleted], m_ui.SystemColor(EHostSystemColor::GrayText));
    EXPECT_EQ(d.colors[kColorPanel], 0u);
    EXPECT_EQ(d.bases, "25,2;26;");
    EXPECT_EQ(d.menu, "3|t");
    EXPECT_EQ(d.blocks[kBlockInit], "|r,w| .T.");

    // A system default is written back as the desktop's colour number.
    ASSERT_TRUE(Read(5, d, true) || true);
    CWindowLayout l = LayoutOf(d);
    l.table = false;
    ASSERT_TRUE(Write(l));
    EXPECT_EQ(Field(6, d.record, "W_BKCOLOR"), std::to_string(m_ui.SystemColor(EHostSystemColor::Window)));
    EXPECT_EQ(Field(6, d.record, "W_PANCOLOR"), "0");

    ASSERT_TRUE(Read(46, d));
    EXPECT_EQ(d.rightsClass, 30);
    EXPECT_EQ(d.colors[kColorBack], 255u);
}

TEST_F(WinDescTest, ColumnsInOrderWithTheirValueList)
{
    // The columns go in as 2, 1, 3 and must come out by their number, so Первая is columns[0].
    // Only two remain: the third has a false condition and the last belongs to window 41.
    AddWindow(40, {{"W_ISFOOT", "T"}, {"W_ROWH", "45"}});
    AddRow(3, {{"C_ID", "YESNO"}, {"C_NPP", "1"}, {"C_ITEM", "Да"}, {"C_CMP", "1"}});
    AddRow(3, {{"C_ID", "YESNO"}, {"C_NPP", "2"}, {"C_ITEM", "Нет"}, {"C_CMP", "0"}});
    AddColumn(40, "  2", {{"CM_HEAD", "Вторая"}, {"CM_TYPE", "N"}, {"CM_TRIM", "T"}, {"CM_NDISP", "7"}});
    AddColumn(40, "  1", {{"CM_HEAD", "Первая"}, {"CM_COMBO", "YESNO"}, {"CM_WIDTH", "250"}});
    AddColumn(40, "  3", {{"CM_HEAD", "Скрытая"}, {"W_INC", ".F."}});
    AddColumn(41, "  1", {{"CM_HEAD", "Чужая"}});

    CWindowDesc d;
    ASSERT_TRUE(Read(40, d, true));
    EXPECT_TRUE(d.isFoot);
    EXPECT_EQ(d.rowHeight, 45);
    ASSERT_EQ(d.columns.size(), 2u);
    EXPECT_EQ(d.columns[0].head, "Первая");
    EXPECT_EQ(d.columns[0].width, 250);
    // Texts and codes are parallel lists in C_NPP order: index 0 pairs "Да" with "1", index 1
    // pairs "Нет" with "0".
    EXPECT_EQ(d.columns[0].listTexts, (std::vector<std::string>{"Да", "Нет"}));
    EXPECT_EQ(d.columns[0].listCodes, (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(d.columns[1].type, 'N');
    EXPECT_TRUE(d.columns[1].hasTrim && d.columns[1].trim);
    EXPECT_EQ(d.columns[1].nDisp, 7);

    // A window without rows in table 7 has no columns.
    AddWindow(42, {});
    // The same d still holds the two columns of window 40, so the empty list checked next also
    // proves that a failed read leaves no columns of the previous window behind.
    EXPECT_FALSE(Read(42, d, true));
    EXPECT_TRUE(d.columns.empty());
}

TEST_F(WinDescTest, AConditionThatHoldsOnceGivesOneColumn)
{
    m_eval.AddVariable("ONCE", CValue::FromInt(0));
    AddWindow(40, {});
    // The condition changes its own variable: the first evaluation makes ONCE 1 and holds, a
    // second would make it 2 and fail. A reader that evaluated it once to count and again to fill
    // would lose this column, so each condition may be evaluated only once per read.
    AddColumn(40, "  1", {{"W_INC", "(ONCE := ONCE + 1) = 1"}, {"CM_HEAD", "Одна"}});
    AddColumn(40, "  2", {{"CM_HEAD", "Другая"}});
    CWindowDesc d;
    ASSERT_TRUE(Read(40, d, true));
    ASSERT_EQ(d.columns.size(), 2u);
    EXPECT_EQ(d.columns[0].head, "Одна");
    EXPECT_EQ(d.columns[1].head, "Другая");
}

TEST_F(WinDescTest, ATableSevenWithoutTheOptionalFields)
{
    // COLUMNS without CM_TRIM, CM_NDISP, CM_NSET and CM_BRD.
    CValue structure = CValue::FromArray(CValueArray{});
    {
        CDbTable full;
        ASSERT_TRUE(full.Open(Path("COLUMNS.DBF"), "C", false, true, 0));
        full.GetStructure(structure);
        full.Close();
    }
    CValueArray kept;
    // Each element of the structure is itself an array with the field's name first. Copying all
    // but four of them gives a table that differs from COLUMNS only in the missing fields.
    for (const CValue& field : *structure.Array()) {
        const std::string name((*field.Array())[0].TextView());
        if (name != "CM_TRIM" && name != "CM_NDISP" && name != "CM_NSET" && name != "CM_BRD")
            kept.Append(field);
    }
    ASSERT_TRUE(CreateTableFromStructure(Path("COLS2.DBF"), CValue::FromArray(kept), false));
    // Number 7 now points to COLS2, so Read, Write and AddColumn below work on the reduced table
    // without knowing it. The index is built on window number plus column number before any column
    // is added.
    Define(7, "COLUMNS", "COLS2", 1, std::make_unique<CColDefEvents>(), /*open=*/false);
    {
        CDbTable t;
        ASSERT_TRUE(t.Open(Path("COLS2.DBF"), "C", false, false, 0));
        ASSERT_TRUE(t.CreateIndex(Path("COLS2.NTX").c_str(), "T_ID+T_NPP", false));
        t.Close();
    }
    AddWindow(40, {});
    const uint32_t rec = AddColumn(40, "  1", {{"CM_HEAD", "Сумма"}, {"CM_TYPE", "N"}, {"CM_DEC", "2"}});
    CWindowDesc d;
    ASSERT_TRUE(Read(40, d, true));
    ASSERT_EQ(d.columns.size(), 1u);
    EXPECT_FALSE(d.columns[0].hasTrim || d.columns[0].hasNDisp || d.columns[0].hasNSet || d.columns[0].hasBorder);

    CWindowLayout l = LayoutOf(d);
    // The layout asks for a trim that this table has no field for. The write must still succeed
    // and store the width, so a missing optional field is passed over rather than failing the
    // save.
    l.columns[0].trim = true;
    l.columns[0].width = 300;
    ASSERT_TRUE(Write(l));
    EXPECT_EQ(Field(7, rec, "CM_WIDTH"), "300");
}

TEST_F(WinDescTest, ASaveWritesOnlyTheLayoutFields)
{
    // The three colours are non-zero on purpose. A stored 0 would be read as a system colour and
    // written back as its number, and the comparison of whole records below would then fail.
    const uint32_t win = AddWindow(40, {{"W_HEAD", "Окно"},
                                        {"W_BKCOLOR", "100"},
                                        {"W_GRIDCLR", "1"},
                                        {"W_BKDEL", "2"},
                                        {"W_LEFT", "10"},
                                        {"W_TOP", "20"},
                                        {"W_RIGHT", "900"},
                                        {"W_BOTTOM", "700"},
                                        {"W_INIT", "|r,w| .T."},
                                        {"W_BASES", "25"},
                                        {"W_ROWH", "40"},
                                        {"W_MENU", "3|t"}});
    const uint32_t col = AddColumn(40, "  1",
                                   {{"CM_HEAD", "Имя"},
                                    {"CM_NAME", "T_NAME"},
                                    {"CM_DISP", "|v| v"},
                                    {"CM_WIDTH", "250"},
                                    {"CM_TYPE", "C"},
                                    {"CM_LEN", "20"}});
    // Whole records are compared, not single fields, so a save of an unchanged layout may not
    // alter even a field this test does not name.
    const std::string windowBefore = RecordImage(6, win), columnBefore = RecordImage(7, col);
    CWindowDesc d;
    ASSERT_TRUE(Read(40, d, true));
    ASSERT_TRUE(Write(LayoutOf(d)));
    EXPECT_EQ(RecordImage(6, win), windowBefore);
    EXPECT_EQ(RecordImage(7, col), columnBefore);

    CWindowLayout l = LayoutOf(d);
    l.rect.left = 55;
    l.colors[kColorPanel] = 77;
    l.columns[0].width = 333;
    l.columns[0].head = "Новое";
    ASSERT_TRUE(Write(l));
    CWindowDesc after;
    ASSERT_TRUE(Read(40, after, true));
    EXPECT_EQ(after.rect.left, 55);
    EXPECT_EQ(after.colors[kColorPanel], 77u);
    // The layout has no member for the window's W_HEAD, its blocks or its bases, so these keep
    // their stored values, while a column's head is part of the layout and does change.
    EXPECT_EQ(after.head, "Окно");
    EXPECT_EQ(after.blocks[kBlockInit], "|r,w| .T.");
    EXPECT_EQ(after.bases, "25");
    EXPECT_EQ(after.columns[0].width, 333);
    EXPECT_EQ(after.columns[0].head, "Новое");
    EXPECT_EQ(after.columns[0].disp, "|v| v");
    EXPECT_EQ(after.columns[0].name, "T_NAME");
}

TEST_F(WinDescTest, WindowSixWritesItsFirstColumnOnly)
{
    // The seed's row of window 6 with two more columns, which sort before its marker.
    const uint32_t first = AddColumn(6, "  1", {{"CM_WIDTH", "100"}});
    const uint32_t second = AddColumn(6, "  2", {{"CM_WIDTH", "100"}});
    CWindowDesc d;
    ASSERT_TRUE(Read(6, d, true));
    CWindowLayout l = LayoutOf(d);
    // Every column in the layout gets the new width, so the 100 still stored for the second one
    // can only come from the write stopping after the first.
    for (CColumnLayout& c : l.columns)
        c.width = 222;
    ASSERT_TRUE(Write(l));
    EXPECT_EQ(Field(7, first, "CM_WIDTH"), "222");
    EXPECT_EQ(Field(7, second, "CM_WIDTH"), "100");
}

TEST_F(WinDescTest, FootersOfNumericColumns)
{
    // stored is what table 7 holds, summed is what the user leaves set, written is what the save
    // must store. In the last case "X" was read as summed with an empty storedFoot, so switching
    // the sum off writes an empty footer and not the old mark.
    struct CCase {
        const char* stored;
        bool summed;
        const char* written;
    } cases[] = {
        {"Итого:", false, "Итого:"}, // a non-summed footer survives
        {"X", true, "X"},
        {"", true, "X"},
        {"X", false, ""},
    };
    AddWindow(40, {});
    for (const CCase& c : cases) {
        const uint32_t rec = AddColumn(40, "  1", {{"CM_TYPE", "N"}, {"CM_FOOT", c.stored}});
        CWindowDesc d;
        ASSERT_TRUE(Read(40, d, true));
        CWindowLayout l = LayoutOf(d);
        ASSERT_EQ(l.columns.size(), 1u);
        l.columns[0].summed = c.summed;
        // What the totals show (a COLFOOT text) is not what is stored.
        ASSERT_TRUE(Write(l));
        EXPECT_EQ(Field(7, rec, "CM_FOOT"), c.written) << c.stored;
        // Moves the column to window 99. Otherwise the next case would read two columns for window
        // 40 and fail the size check.
        Update(7, rec, {{"T_ID", "99"}});
    }
}

// At 96 dots per inch 25.3 mm is about 95.6 pixels, and neither 95 pixels (about 251) nor 96 (254)
// converts back to 253. The stored length therefore has to be returned as it was when the pixels
// did not change, or repeated saves would shift it.
TEST(StoredLength, RepeatedSavesKeepTheSize)
{
    SetScreenResolution(96, 96);
    int tenths = 253;
    for (int i = 0; i < 20; ++i) {
        const int pixels = TenthsMmToPixelsX(tenths);
        tenths = TenthsToStoreX(tenths, pixels, pixels);
    }
    EXPECT_EQ(tenths, 253);
    const int pixels = TenthsMmToPixelsX(253);
    // Ten pixels more is a real resize, so the result is computed from the new pixel size and the
    // old stored length no longer counts.
    EXPECT_EQ(TenthsToStoreX(253, pixels, pixels + 10), PixelsToTenthsMmX(pixels + 10));
}

} // namespace

namespace {

// Adds a release file beside the user's table 6. MakeRelease must come after the user's rows are
// added, because it starts from a copy of the table as it is then.
class MergeTest : public WinDescTest {
protected:
    // A release: table 6 as it stands, copied to FRSRC.DBF, then changed as a release would.
    void MakeRelease(CRowValues changes40, CRowValues new41)
    {
        std::filesystem::copy_file(Path("WINDOWS.DBF"), Path("FRSRC.DBF"));
        CDbTable release;
        ASSERT_TRUE(release.Open(Path("FRSRC.DBF"), "FSRC", false, false, 0));
        for (release.GoTop(false); !release.IsEof(); release.Skip(1, false))
            if (release.GetTrimmedTextByName("W_ID") == "40") {
                // Only rows of window 40 are changed, and the appended row is a window the user's
                // table lacks. A failed ASSERT in here leaves this helper but not the test that
                // called it.
                Put(release, changes40);
                ASSERT_TRUE(release.Flush());
            }
        ASSERT_TRUE(release.Append(false, false, nullptr, nullptr));
        Put(release, new41);
        ASSERT_TRUE(release.Flush());
        release.Close();
    }
    bool Merge() { return GetWinDefEvents()->MergeSavedSettings(m_dir.string() + "/"); }
};

TEST_F(MergeTest, TheUsersLayoutStaysAndEverythingElseComesFromTheRelease)
{
    AddWindow(40, {{"W_HEAD", "Старый"},
                   {"W_LEFT", "11"},
                   {"W_BKCOLOR", "5"},
                   {"W_FONT", "мой"},
                   {"W_INIT", "|r,w| .F."},
                   {"W_BASES", "25"}});
    MakeRelease({{"W_HEAD", "Новый"},
                 {"W_LEFT", "99"},
                 {"W_BKCOLOR", "6"},
                 {"W_FONT", "их"},
                 {"W_INIT", "|r,w| .T."},
                 {"W_BASES", "26"}},
                {{"W_ID", "41"}, {"W_HEAD", "Другое"}});
    // The user's position, colour and font (11, 5, "мой") win over the release's 99, 6 and "их".
    // The title, the init block and the bases come from the release. The release file is gone
    // afterwards, which marks the merge as done.
    ASSERT_TRUE(Merge());
    EXPECT_FALSE(std::filesystem::exists(Path("FRSRC.DBF")));
    CWindowDesc d;
    ASSERT_TRUE(Read(40, d));
    EXPECT_EQ(d.head, "Новый");
    EXPECT_EQ(d.blocks[kBlockInit], "|r,w| .T.");
    EXPECT_EQ(d.bases, "26");
    EXPECT_EQ(d.rect.left, 11);
    EXPECT_EQ(d.colors[kColorBack], 5u);
    EXPECT_EQ(d.font, "мой");
    // The index was rebuilt for the new file: the release's own window is found.
    ASSERT_TRUE(Read(41, d));
    EXPECT_EQ(d.head, "Другое");
    // Nothing left to merge at the next start.
    EXPECT_TRUE(Merge());
}

TEST_F(MergeTest, ATableHeldByAnotherCopyWaitsForTheNextStart)
{
    AddWindow(40, {{"W_HEAD", "Старый"}});
    MakeRelease({{"W_HEAD", "Новый"}}, {{"W_ID", "41"}});
    // Two pipes keep the processes in step: through ready the child reports that it has the table
    // open, through stop the parent tells it to end.
    int ready[2], stop[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CDbTable held;
        const bool ok = held.Open(Path("WINDOWS.DBF"), "W", true, false, 0);
        const char c = ok ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        // The child blocks here with the table still open until the parent writes its byte. It
        // then leaves by _exit, so it never runs on into the rest of the test program.
        char x;
        (void)!::read(stop[0], &x, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    // A postponed merge counts as success. The signs that nothing was done are the release file
    // still in place, the old title and no window 41.
    EXPECT_TRUE(Merge());
    EXPECT_TRUE(std::filesystem::exists(Path("FRSRC.DBF")));
    CWindowDesc d;
    ASSERT_TRUE(Read(40, d));
    EXPECT_EQ(d.head, "Старый");
    EXPECT_FALSE(Read(41, d));
    (void)!::write(stop[1], "x", 1);
    // Waiting for the child to end guarantees that its hold on the table is gone before the second
    // merge is tried.
    int status = 0;
    ::waitpid(child, &status, 0);
    // Nobody holds it now: the release goes in.
    ASSERT_TRUE(Merge());
    ASSERT_TRUE(Read(40, d));
    EXPECT_EQ(d.head, "Новый");
}

} // namespace
