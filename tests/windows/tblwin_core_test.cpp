// The table window end to end: open, move, edit in place, commit, footer and cache.
#include <gtest/gtest.h>

#include "tests/windows/tblwin_fixture.h"

namespace {

// The virtual key code of Enter, which opens the editor on the current cell.
constexpr int kKeyEnter = 0x0D;

} // namespace

TEST_F(TblWinTest, OpenMoveEditCommitAndResort)
{
    // Records are numbered as listed here, but the window sorts by name, so row 1 ("Вишня") is
    // record 3.
    MakeItems({{"Груша", 1}, {"Апельсин", 2}, {"Вишня", 3}});
    MakeWindow();
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Names(*w), (std::vector<std::string>{"Апельсин", "Вишня", "Груша"}));
    EXPECT_EQ(w->m_columns[1].m_footer, "6.00");
    CScriptedTableView* view = View30();
    ASSERT_NE(view, nullptr);

    ASSERT_TRUE(w->GoNextRow());
    ASSERT_TRUE(w->GoRight());
    EXPECT_EQ(w->m_col, 1);
    view->PressKey(kKeyEnter);
    // The key press only takes effect once queued work has run, so Drain must come before looking
    // at the editor.
    Drain();
    ASSERT_TRUE(view->EditorOpen());
    EXPECT_EQ(w->m_mode, kModeEdit);
    EXPECT_EQ(view->Editor().kind, 'N');
    EXPECT_EQ(view->Editor().text, "3.00");
    view->TypeText("42");
    view->Accept();
    Drain();
    EXPECT_FALSE(view->EditorOpen());
    EXPECT_EQ(w->m_mode, 0);
    EXPECT_DOUBLE_EQ(StoredQty(3), 42); // "Вишня" is record 3
    // The footer follows the store: 6 - 3 + 42 = 45.
    EXPECT_EQ(w->m_columns[1].m_footer, "45.00");
    // Painting fills the text cache, so the entry is looked up only afterwards.
    view->Paint();
    const CTextCacheEntry* entry = w->TextCache().EntryOfRow(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->filled);
    EXPECT_EQ(entry->texts[1], "42.00");
    EXPECT_EQ(w->m_row, 1);

    // A name that sorts last takes the row and the cursor to the end.
    w->GoToRow(0);
    // Row 0 is "Апельсин"; renamed, it sorts after "Груша". The quantity does not change, so the
    // footer stays at 45.00.
    ASSERT_TRUE(w->PutCellText(0, Utf8ToCp1251("Яблоко"), false, true));
    EXPECT_EQ(Names(*w), (std::vector<std::string>{"Вишня", "Груша", "Яблоко"}));
    EXPECT_EQ(w->m_row, 2);
    EXPECT_EQ(w->m_columns[1].m_footer, "45.00");
}

TEST_F(TblWinTest, TheQtViewsSideOfTheWindow)
{
    MakeItems({{"Груша", 1}, {"Апельсин", 2}, {"Вишня", 3}});
    MakeWindow();
    AddWindow(31, {{"W_HEAD", "Простое"}});
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    // Typed characters search by name only in an alphabetic window, so this is set before
    // OnTypedChar.
    w->m_alphabetic = true;
    const std::unique_ptr<CTblViewWindow> side = MakeTblViewWindow(*w);
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->Number(), 30);
    EXPECT_EQ(side->RowCount(), 3);
    EXPECT_EQ(side->ColumnCount(), 2);
    EXPECT_TRUE(side->HasFooter() && side->HasHeader());
    EXPECT_GT(side->Heights().row, 0);       // converted to pixels with the frame
    side->OnTypedChar(Utf8ToCp1251("В")[0]); // type-ahead: "Вишня"
    EXPECT_EQ(side->CurrentRow(), 1);
    EXPECT_EQ(side->SearchText(), Utf8ToCp1251("В"));
    // Row 2 is "Груша" with quantity 1. While rows are selected the footer sums just those, and
    // unselecting the last one brings back the total of 6.00.
    side->SelectRow(2, true);
    EXPECT_TRUE(side->HasSelection());
    EXPECT_EQ(w->m_columns[1].m_footer, "1.00"); // the selected total
    side->SelectRow(2, false);
    EXPECT_EQ(w->m_columns[1].m_footer, "6.00");
    CTblEditorRequest editor;
    side->EditorSetup(editor);
    // The current column has no validation block, so the editor is handed none.
    EXPECT_EQ(editor.validation, nullptr);
    side->SetHeights({30, 20, 20});
    EXPECT_TRUE(w->m_layoutChanged);
}
