// The form model: defaults, copies, clamps, the row's cells and their evaluation.
#include <gtest/gtest.h>

#include <string>

#include "core/eval.h"
#include "core/msg.h"
#include "forms/blankrow.h"
#include "forms/blankwin.h"
#include "host/testing/scripted_ui.h"
#include "xbase/codepage.h"

namespace {

// Builds rows of cells in memory, without printing or opening a form file, and checks how the
// model stores, limits, moves and evaluates them. Tests that need a filled row get it from this
// helper, which writes each data cell's index as its text, so a later check can tell which cell
// ended up where. The end-of-row cell goes on last, after the data cells. The row keeps a pointer
// to the window it is given, so the window must outlive it.
CBlankRow RowOf(CBlankWin& win, int cells)
{
    CBlankRow row;
    row.m_Owner = &win;
    for (int i = 0; i < cells; ++i) {
        row.InsertCell(nullptr);
        row.m_Cells.back().m_Text = std::to_string(i);
    }
    row.EnsureEndCell();
    return row;
}

} // namespace

TEST(BlankModel, NewCellAndRowDefaults)
{
    const CBlankCell cell;
    EXPECT_EQ(cell.m_Width, 2540);
    EXPECT_EQ(cell.m_FillColor, 0xFFFFFFu);
    EXPECT_EQ(cell.m_TextColor, 0u);
    EXPECT_EQ(cell.m_Angle, 0);
    EXPECT_EQ(cell.m_BorderStyle, 0);
    EXPECT_EQ(cell.m_Type, kCellText);
    CHostFont system;
    system.face = "System";
    EXPECT_EQ(cell.m_Font, system);
    // A cell starts out marked as changed, before any text is set.
    EXPECT_TRUE(cell.m_TextChanged);
    EXPECT_FALSE(cell.HasColours());
    EXPECT_FALSE(cell.HasPattern());

    const CBlankRow row;
    EXPECT_EQ(row.m_Height, 500);
    EXPECT_EQ(row.m_Kind, ' ');
    EXPECT_TRUE(row.m_Cells.empty());
}

TEST(BlankModel, CopyTakesAllButPictureAndMarks)
{
    CBlankWin win;
    CBlankCell a;
    a.m_Owner = &win;
    a.m_Angle = 90;
    a.m_Formula = "f";
    a.m_Text = "t";
    a.m_Result = "r";
    a.m_FillColor = 0x123456;
    a.m_TextColor = 0x10;
    a.m_RecNo = 7;
    a.m_Width = 300;
    a.m_VAlign = 2;
    a.m_HAlign = 1;
    a.m_Borders = 15;
    a.m_BorderStyle = 3;
    a.m_Type = kCellResultText;
    a.m_Pattern = 4;
    a.m_RowSpan = 2;
    // Both marks are set to the opposite of what the copy must show, so the checks fail if the
    // copy merely carries them over.
    a.m_TextChanged = false;
    a.m_Selected = true;
    a.m_Font.weight = 700;
    const CBlankCell b(a);
    EXPECT_EQ(b.m_Owner, &win);
    EXPECT_EQ(b.m_Angle, 90);
    EXPECT_EQ(b.m_Formula, "f");
    EXPECT_EQ(b.m_Text, "t");
    EXPECT_EQ(b.m_Result, "r");
    EXPECT_EQ(b.m_FillColor, 0x123456u);
    EXPECT_EQ(b.m_TextColor, 0x10u);
    EXPECT_EQ(b.m_RecNo, 7);
    EXPECT_EQ(b.m_Width, 300);
    EXPECT_EQ(b.m_VAlign, 2);
    EXPECT_EQ(b.m_HAlign, 1);
    EXPECT_EQ(b.m_Borders, 15);
    EXPECT_EQ(b.m_BorderStyle, 3);
    EXPECT_EQ(b.m_Type, kCellResultText);
    EXPECT_EQ(b.m_Pattern, 4);
    EXPECT_EQ(b.m_RowSpan, 2);
    EXPECT_EQ(b.m_Font.weight, 700);
    EXPECT_TRUE(b.m_TextChanged);
    EXPECT_FALSE(b.m_Selected);
    EXPECT_TRUE(b.HasColours());
    EXPECT_TRUE(b.HasPattern());
    EXPECT_EQ(b.m_Picture, nullptr);
}

TEST(BlankModel, SizesAreClampedToTheMinimum)
{
    CBlankWin win;
    // Low values, zero and negatives rise to 20, 20 and 21 stay as they are, and 70000 is cut to
    // 65535, the largest 16-bit value.
    struct Case {
        int set, want;
    } cases[] = {{5, 20}, {0, 20}, {-3, 20}, {20, 20}, {21, 21}, {70000, 65535}};
    for (const Case& c : cases) {
        CBlankCell cell;
        cell.m_Owner = &win;
        cell.SetWidth(c.set);
        EXPECT_EQ(cell.m_Width, c.want) << c.set;
        CBlankRow row;
        row.m_Owner = &win;
        row.SetHeight(c.set);
        EXPECT_EQ(row.m_Height, c.want) << c.set;
    }
    // The minimum belongs to the owner window: raised to 100, it lifts a requested height of 50 to
    // 100.
    win.m_MinSize = 100;
    CBlankRow row;
    row.m_Owner = &win;
    row.SetHeight(50);
    EXPECT_EQ(row.m_Height, 100);
}

TEST(BlankModel, CellAtAndEndCell)
{
    CBlankWin win;
    // Set before the row is built, because inserted cells take the window's font instead of the
    // "System" default.
    win.m_Font.face = "Arial";
    CBlankRow row = RowOf(win, 2);
    ASSERT_EQ(row.m_Cells.size(), 3u);
    EXPECT_EQ(row.m_Cells[0].m_Font.face, "Arial");
    EXPECT_EQ(row.m_Cells[2].m_Type, kCellEndOfRow);
    EXPECT_EQ(row.m_Cells[2].m_Width, 200);
    win.SetCurrentColumn(1);
    // Index -1 stands for the window's current column, here 1. Other negative indexes, and 3 in a
    // row of three cells, give null.
    EXPECT_EQ(row.CellAt(-1), &row.m_Cells[1]);
    EXPECT_EQ(row.CellAt(3), nullptr);
    EXPECT_EQ(row.CellAt(-2), nullptr);

    // Index 2 is the end-of-row cell. EnsureEndCell puts it back once, and calling it again adds
    // nothing.
    row.RemoveCell(2);
    ASSERT_EQ(row.m_Cells.size(), 2u);
    row.EnsureEndCell();
    ASSERT_EQ(row.m_Cells.size(), 3u);
    EXPECT_EQ(row.m_Cells[2].m_Type, kCellEndOfRow);
    EXPECT_EQ(row.m_Cells[2].m_Width, 200);
    row.EnsureEndCell();
    EXPECT_EQ(row.m_Cells.size(), 3u);
    // Unlike in CellAt, -1 does not mean the current column here: an index outside the row removes
    // nothing.
    row.RemoveCell(-1);
    row.RemoveCell(3);
    EXPECT_EQ(row.m_Cells.size(), 3u);
    // The two data cells count, the end-of-row cell's 200 does not. Sizes are in 1/100 mm, so at
    // 600 dpi the height is 500 * 600 / 2540 = 118.1, giving 118.
    EXPECT_EQ(row.WidthInDevice(2540), 2 * 2540);
    EXPECT_EQ(row.HeightInDevice(600), 118);
}

TEST(BlankModel, InsertCopyAtCurrentCell)
{
    CBlankWin win;
    CBlankRow row = RowOf(win, 2);
    row.m_CurCell = 1;
    CBlankCell source;
    source.m_Text = "new";
    source.m_RecNo = 9;
    // Cleared after the row is built, so that only the insertion below can mark the window as
    // modified.
    win.m_changed = false;
    ASSERT_TRUE(row.InsertCell(&source));
    ASSERT_EQ(row.m_Cells.size(), 4u);
    EXPECT_EQ(row.m_Cells[1].m_Text, "new");
    // An inserted cell loses its record number, though the plain copy constructor keeps it.
    EXPECT_EQ(row.m_Cells[1].m_RecNo, 0);
    EXPECT_EQ(row.m_Cells[1].m_Owner, &win);
    EXPECT_EQ(row.m_Cells[2].m_Text, "1");
    EXPECT_TRUE(win.IsModified());
}

TEST(BlankModel, AppendCellsKeepsOneEndCell)
{
    CBlankWin win;
    CBlankWin other;
    CBlankRow mine = RowOf(win, 2);
    CBlankRow theirs = RowOf(other, 3);
    theirs.m_Cells[0].m_RecNo = 5;
    ASSERT_TRUE(mine.AppendCells(theirs));
    // Two own cells, three appended ones and a single end-of-row cell. Index 2 is the first
    // appended cell, with its record number reset and its owner switched to the receiving window.
    ASSERT_EQ(mine.m_Cells.size(), 6u);
    EXPECT_EQ(mine.DataCellCount(), 5u);
    EXPECT_EQ(mine.m_Cells[5].m_Type, kCellEndOfRow);
    EXPECT_EQ(mine.m_Cells[2].m_Text, "0");
    EXPECT_EQ(mine.m_Cells[2].m_RecNo, 0);
    EXPECT_EQ(mine.m_Cells[2].m_Owner, &win);
}

TEST(BlankModel, TheThousandAndFirstCellIsRefused)
{
    CScriptedUi ui;
    // Catches the messages that the refusals below put up, so they can be counted.
    CHostUiScope scope(ui);
    CBlankWin win;
    CBlankRow row = RowOf(win, 999);
    CBlankCell cell;
    EXPECT_TRUE(row.InsertCell(&cell));
    EXPECT_EQ(row.DataCellCount(), 1000u);
    EXPECT_FALSE(row.InsertCell(&cell));
    EXPECT_FALSE(row.InsertCell(nullptr));
    EXPECT_EQ(row.DataCellCount(), 1000u);

    CBlankRow small = RowOf(win, 1);
    CBlankRow big = RowOf(win, 999);
    EXPECT_TRUE(small.AppendCells(big));
    EXPECT_EQ(small.DataCellCount(), 1000u);
    CBlankRow two = RowOf(win, 2);
    // 2 + 999 is one over the limit, so nothing is appended: the row keeps its two data cells and
    // the end cell.
    EXPECT_FALSE(two.AppendCells(big));
    EXPECT_EQ(two.m_Cells.size(), 3u);
    // One message for each refusal: two insertions and one append.
    ASSERT_EQ(ui.Messages().size(), 3u);
    EXPECT_EQ(ui.Messages()[0].text, Utf8ToCp1251("В строке бланка не может быть больше 1000 ячеек."));
}

TEST(BlankModel, MovesWithinARowAndExtendTheSelection)
{
    CBlankWin win;
    CBlankRow row = RowOf(win, 3);
    EXPECT_FALSE(row.PrevCell());
    row.LastCell();
    EXPECT_EQ(row.m_CurCell, 3); // the end-of-row cell can be reached
    EXPECT_EQ(win.CurrentColumn(), 3);
    EXPECT_FALSE(row.NextCell());
    // Switched on only now, so the move to the last cell selected nothing. Going back from 3 to 0
    // then selects cells 0, 1 and 2.
    win.m_ExtendSelection = true;
    row.FirstCell();
    EXPECT_EQ(row.m_CurCell, 0);
    EXPECT_EQ(win.CurrentColumn(), 0);
    EXPECT_EQ(win.m_SelectedCells, 3); // the end-of-row cell is never selected
    EXPECT_TRUE(row.m_Cells[0].m_Selected);
    EXPECT_FALSE(row.m_Cells[3].m_Selected);
    // This row has neither cells nor an owner, and the move must still just return false.
    CBlankRow empty;
    EXPECT_FALSE(empty.NextCell());
}

TEST(BlankModel, RowCopyResetsCurrentCell)
{
    CBlankWin win;
    CBlankRow row = RowOf(win, 2);
    row.m_CurCell = 2;
    row.m_Kind = '#';
    row.m_Repeat = 3;
    row.m_Selected = true;
    row.m_RecNo = 4;
    row.m_Number = "004";
    const CBlankRow copy(row);
    EXPECT_EQ(copy.m_CurCell, 0);
    EXPECT_EQ(copy.m_Kind, '#');
    EXPECT_EQ(copy.m_Repeat, 3);
    // A row's selection survives copying, whereas a cell's does not.
    EXPECT_TRUE(copy.m_Selected);
    EXPECT_EQ(copy.m_RecNo, 4);
    EXPECT_EQ(copy.m_Number, "004");
    EXPECT_EQ(copy.m_Cells.size(), 3u);
    EXPECT_TRUE(copy.m_Cells[0].m_TextChanged);
}

TEST(BlankModel, Evaluation)
{
    CEval eval("\\prog\\");
    CBlankWin win;
    CBlankRow row = RowOf(win, 4);
    struct Case {
        uint8_t type;
        const char* formula;
        const char* result;
    } cases[] = {
        {kCellResult, "1+2", "3"},   {kCellResult, "\"abc\"", "abc"}, {kCellTextResult, "2.5*2", "5.0"},
        {kCellPicture, "\"x\"", ""}, {kCellResult, "", ""},
    };
    for (const Case& c : cases) {
        CBlankCell& cell = row.m_Cells[0];
        cell.m_Type = c.type;
        cell.m_Formula = c.formula;
        // A stale value shows that a picture cell or an empty formula clears the result rather
        // than leaving it alone.
        cell.m_Result = "old";
        row.Evaluate();
        EXPECT_EQ(cell.m_Result, c.result) << c.formula;
        // The window points at the row and cell only during evaluation; afterwards both pointers
        // must be null again.
        EXPECT_EQ(win.m_EvalRow, nullptr);
        EXPECT_EQ(win.m_EvalCell, nullptr);
    }
}
