// The faults the table window mends, each with the case that shows it, and bad input.
#include <gtest/gtest.h>

#include "tests/windows/tblwin_fixture.h"
#include "windows/findreplace.h"

namespace {

class TblWinFaultTest : public TblWinTest {
protected:
    // Window 30 on three items with a third column the case gives.
    CTblWin* OpenWith(CRowValues third, CRowValues window = {})
    {
        // Both the window's record and the extra column are written before Open30, because the
        // window is built from these descriptions when it opens.
        MakeItems({{"Груша", 1}, {"Апельсин", 2}, {"Вишня", 3}});
        const uint32_t record = MakeWindow();
        if (window.size() > 0)
            Update(6, record, window);
        if (third.size() > 0)
            AddColumn(30, "  3", third);
        return Open30();
    }
};

} // namespace

TEST_F(TblWinFaultTest, FailedStoresChangeNothing)
{
    // The first block reads QTY when v is NIL and fails only when given a value, so the column
    // opens and shows normally and breaks just on the store. The second and third differ in that
    // one cannot run and the other runs and refuses 42; both must block the store.
    struct Case {
        const char* what;
        const char* set;
        const char* valid;
        const char* text;
    } cases[] = {
        {"a data block that fails to store", "|w,v,f| IF(v = NIL, QTY, NOSUCHFLD)", "", "42"},
        {"a validation block that fails to run", "", "|w,v| NOSUCHFLD", "42"},
        {"a validation block that refuses", "", "|w,v| v < 10", "42"},
        {"a text without a digit", "", "", "abc"},
    };
    MakeItems({{"Груша", 1}, {"Апельсин", 2}, {"Вишня", 3}});
    MakeWindow();
    // MakeWindow already gives columns 1 and 2, so the cases continue from 3. Counted from 0 in
    // the window, the first of them is column 2.
    int npp = 3;
    for (const Case& c : cases)
        AddColumn(30, "  " + std::to_string(npp++),
                  {{"CM_HEAD", c.what},
                   {"CM_NAME", "QTY"},
                   {"CM_TYPE", "N"},
                   {"CM_LEN", "10"},
                   {"CM_DEC", "2"},
                   {"CM_SET", c.set},
                   {"CM_BVALID", c.valid}});
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    int column = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Row 1 is "Вишня", record 3 with quantity 3. All the case columns store into the same
        // QTY, so one footer and one record show any leak.
        w->GoToRow(1);
        w->m_col = column;
        EXPECT_FALSE(w->PutCellText(column++, c.text, false, /*validate=*/true));
        EXPECT_DOUBLE_EQ(StoredQty(3), 3);
        EXPECT_EQ(w->m_columns[1].m_footer, "6.00");
        EXPECT_EQ(Names(*w), (std::vector<std::string>{"Апельсин", "Вишня", "Груша"}));
        // The commit mark must be cleared on the failing paths too, not only after a successful
        // store.
        EXPECT_FALSE(w->m_inCommit);
        EXPECT_EQ(w->m_row, 1);
    }
}

TEST_F(TblWinFaultTest, AListChoiceIsValidated)
{
    AddRow(3, {{"C_ID", "QTYS"}, {"C_NPP", "1"}, {"C_ITEM", "Много"}, {"C_CMP", "50"}});
    AddRow(3, {{"C_ID", "QTYS"}, {"C_NPP", "2"}, {"C_ITEM", "Мало"}, {"C_CMP", "5"}});
    CTblWin* w = OpenWith({{"CM_HEAD", "Оценка"},
                           {"CM_NAME", "QTY"},
                           {"CM_TYPE", "N"},
                           {"CM_LEN", "10"},
                           {"CM_DEC", "2"},
                           {"CM_COMBO", "QTYS"},
                           {"CM_BVALID", "|w,v| v < 10"}});
    ASSERT_NE(w, nullptr);
    w->GoToRow(1);
    w->m_col = 2;
    w->EditCell(false);
    ASSERT_TRUE(View30()->ListOpen());
    View30()->ChooseListLine(0); // 50: the block refuses it
    EXPECT_DOUBLE_EQ(StoredQty(3), 3);
    // The refused choice left the record at 3, and the cell can be opened again for another try.
    w->EditCell(false);
    View30()->ChooseListLine(1);
    EXPECT_DOUBLE_EQ(StoredQty(3), 5);
    EXPECT_EQ(w->m_mode, 0);
}

TEST_F(TblWinFaultTest, DeletionGuardsAndRowsOutsideTheWindow)
{
    CTblWin* w = OpenWith({}, {{"W_BDEL", "|w| NOSUCHFLD"}});
    ASSERT_NE(w, nullptr);
    w->GoToRow(0);
    // A guard that cannot run counts as a refusal, so a broken block never lets a deletion
    // through.
    EXPECT_FALSE(w->DeleteRow(nullptr, nullptr)); // the guard failed to run: nothing deleted
    EXPECT_EQ(w->GetRowCount(), 3);
    int row = 5, count = 3;
    EXPECT_FALSE(w->DeleteRow(&row, &count)); // no such row
    // A second table opened on the same file shows the deletion marks in the file itself,
    // independent of the window's own table.
    CDbTable t;
    ASSERT_TRUE(t.Open(Path("ITEMS.DBF"), "OTHER", true, true, 0));
    for (uint32_t r = 1; r <= 3; ++r) {
        t.GoTo(r, false);
        EXPECT_FALSE(t.IsDeleted()) << r;
    }
}

TEST_F(TblWinFaultTest, DeletingShownDeletedAndWithoutDel)
{
    CTblWin* w = OpenWith({});
    ASSERT_NE(w, nullptr);
    w->m_deleteAllowed = false;
    w->GoToRow(0);
    // Without permission to delete, the call still succeeds, but only takes the row out of the
    // window.
    EXPECT_TRUE(w->DeleteRow(nullptr, nullptr));
    EXPECT_EQ(Names(*w), (std::vector<std::string>{"Вишня", "Груша"}));
    CDbTable t;
    ASSERT_TRUE(t.Open(Path("ITEMS.DBF"), "OTHER", true, true, 0));
    // Row 0 was "Апельсин", which is record 2 by the order of MakeItems.
    t.GoTo(2, false);
    EXPECT_FALSE(t.IsDeleted()); // only the row went
    w->m_deleteAllowed = true;
    w->m_deletedShown = true;
    EXPECT_TRUE(w->DeleteRow(nullptr, nullptr));
    EXPECT_EQ(w->GetRowCount(), 2); // stays, shown as deleted
    EXPECT_TRUE(w->IsRowDeleted(0));
    // The marked row is still shown and still counts: 3 for "Вишня" plus 1 for "Груша".
    EXPECT_EQ(w->m_columns[1].m_footer, "4.00");
}

TEST_F(TblWinFaultTest, ReplaceAllMissesNoRowItsStoresDrop)
{
    MakeItems({{"Aa1", 1}, {"Aa2", 2}, {"Aa3", 3}, {"B", 4}});
    MakeWindow();
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    // The scope holds the names beginning with "A". Each replacement makes a name begin with "C"
    // and drops its row, so the next row moves up into its place; simply stepping to the next
    // index would skip "Aa2".
    const CValue key = CValue::FromString("A");
    ASSERT_TRUE(w->LoadRows(&key, false, false));
    ASSERT_EQ(w->GetRowCount(), 3);
    w->GoToRow(0);
    w->m_col = 0;
    CFindReplaceController find(*w->Frame(), /*replace=*/true);
    find.findText = "A";
    find.replaceText = "C";
    find.matchCase = true;
    find.ReplaceAll();
    ASSERT_FALSE(Ui().Messages().empty());
    EXPECT_EQ(Ui().Messages().back().id, 770);
    EXPECT_EQ(w->GetRowCount(), 0);
    CDbTable t;
    ASSERT_TRUE(t.Open(Path("ITEMS.DBF"), "OTHER", true, true, 0));
    for (uint32_t r = 1; r <= 3; ++r) {
        t.GoTo(r, false);
        // The search matches case, so "Aa1" becomes "Ca1" and the small "a" stays.
        EXPECT_EQ(t.GetTrimmedText(0), "Ca" + std::to_string(r));
    }
    int position = 0;
    EXPECT_FALSE(w->ReplaceText("", "x", false, &position)); // nothing to look for
}

TEST_F(TblWinFaultTest, ReplacingInsideACell)
{
    // One call replaces each match in the cell. In "aa" the inserted "ba" contains the search
    // text, so the search must go on after it, or it would find its own result again. In "abab"
    // the new text is shorter, so the next match moves left.
    struct Case {
        const char* cell;
        const char* what;
        const char* with;
        const char* result;
    } cases[] = {{"aa", "a", "ba", "baba"}, {"abab", "ab", "x", "xx"}};
    MakeItems({{"aa", 1}, {"abab", 2}});
    MakeWindow();
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    w->m_col = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        // Rows are looked up by name because the first case re-sorts the window: "aa" becomes
        // "baba" and moves behind "abab".
        int row = -1;
        for (int i = 0; i < w->GetRowCount(); ++i)
            if (Name(*w, i) == c.cell)
                row = i;
        ASSERT_GE(row, 0);
        w->GoToRow(row);
        int position = 0;
        ASSERT_TRUE(w->FindText(c.what, true, false, &position));
        ASSERT_TRUE(w->ReplaceText(c.what, c.with, false, &position));
        bool found = false;
        for (int i = 0; i < w->GetRowCount(); ++i)
            found = found || Name(*w, i) == c.result;
        EXPECT_TRUE(found);
    }
}

TEST_F(TblWinFaultTest, PastedTextThatIsNoValueIsRefused)
{
    CTblWin* w = OpenWith({{"CM_HEAD", "Дата"}, {"CM_NAME", "NAME"}, {"CM_TYPE", "D"}, {"CM_LEN", "8"}});
    ASSERT_NE(w, nullptr);
    w->GoToRow(0);
    w->m_col = 1;
    w->PasteText("abc");
    // Row 0 is "Апельсин", record 2, and the refused text must leave its quantity at 2 instead of
    // storing a zero.
    EXPECT_DOUBLE_EQ(StoredQty(2), 2);
    ASSERT_FALSE(Ui().Messages().empty());
    EXPECT_EQ(Cp1251ToUtf8(Ui().Messages().back().text), "Неверное число!");
    w->m_col = 2;
    // Shaped like a date, but February has no 31st day, so the form alone is not enough.
    w->PasteText("31.02.26");
    EXPECT_EQ(Ui().Messages().back().id, 779);
    w->PasteText("");
}

TEST_F(TblWinFaultTest, AnExportThatFailsLeavesTheViewUnlocked)
{
    CTblWin* w = OpenWith({});
    ASSERT_NE(w, nullptr);
    Ui().AnswerFile("");
    EXPECT_FALSE(w->ExportDbf());
    // The folder does not exist, so this failure comes when the file is created, later than a
    // missing file name.
    EXPECT_FALSE(w->ExportDbf(Path("none/OUT.DBF")));
    // Locks and busy depth are counters, so each way out of the export must undo what it took; one
    // left over would keep the view locked.
    EXPECT_EQ(View30()->Locks(), 0);
    EXPECT_EQ(Ui().BusyDepth(), 0);
    // A successful export after the two failures must leave both counters at zero as well.
    ASSERT_TRUE(w->ExportDbf(Path("OUT.DBF")));
    EXPECT_EQ(View30()->Locks(), 0);
    EXPECT_EQ(Ui().BusyDepth(), 0);
}
