// The form window's moves over its rows and cells, the cell selection they extend, and the form
// variables kept per page.
#include <gtest/gtest.h>

#include "form_fixture.h"

namespace {

class BlankWinTest : public FormTest {
protected:
    BlankWinTest() { Build({{' ', 2}, {' ', 2}, {' ', 2}}); }
    std::pair<int, int> At() const { return {m_form.CurrentRow(), m_form.CurrentColumn()}; }
};

} // namespace

TEST_F(BlankWinTest, MovesAcrossRowsAndCells)
{
    m_form.SetCurrentColumn(2); // the end-of-row cell
    EXPECT_TRUE(m_form.GoRight());
    EXPECT_EQ(At(), std::make_pair(1, 0));
    EXPECT_TRUE(m_form.GoLeft());
    EXPECT_EQ(At(), std::make_pair(0, 2));
    m_form.GoLastRow();
    EXPECT_EQ(At(), std::make_pair(2, 0));
    m_form.GoLastColumn();
    EXPECT_EQ(At(), std::make_pair(2, 2));
    EXPECT_FALSE(m_form.GoRight());
    EXPECT_FALSE(m_form.GoNextRow());
    m_form.GoFirstRow();
    EXPECT_EQ(At(), std::make_pair(0, 0));
    EXPECT_FALSE(m_form.GoLeft());
    EXPECT_FALSE(m_form.GoPrevRow());
    EXPECT_EQ(m_form.GoToRow(2), 0);
    EXPECT_EQ(At(), std::make_pair(2, 0));
    EXPECT_EQ(m_form.GoToRow(7), 2); // outside: nothing
    EXPECT_EQ(At(), std::make_pair(2, 0));
}

TEST_F(BlankWinTest, PastTheLastRow)
{
    struct Case {
        const char* move;
        bool moved;
        int row;
    } cases[] = {{"prev", true, 2}, {"left", true, 2}, {"right", false, 3}, {"next", false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        m_form.GoToRow(0);
        m_form.GoToRow(3);
        EXPECT_EQ(m_form.CurrentRow(), 3);
        EXPECT_EQ(m_form.CurrentCell(), nullptr);
        const std::string move = c.move;
        const bool moved = move == "prev"    ? m_form.GoPrevRow()
                           : move == "left"  ? m_form.GoLeft()
                           : move == "right" ? m_form.GoRight()
                                             : m_form.GoNextRow();
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(m_form.CurrentRow(), c.row);
    }
    m_form.GoToRow(3);
    bool end = false;
    EXPECT_EQ(m_form.NextRow(false, end, true), -1);
    EXPECT_TRUE(end);
    m_form.GoToRow(3);
    m_form.GoLeft();
    EXPECT_EQ(At(), std::make_pair(2, 2)); // the last row's end-of-row cell
}

TEST_F(BlankWinTest, RowChangesExtendTheCellSelection)
{
    m_form.m_ExtendSelection = true;
    m_form.SelectCurrentCell();
    EXPECT_TRUE(m_form.GoNextRow());
    EXPECT_TRUE(m_form.GoRight());
    EXPECT_EQ(m_form.m_SelectedCells, 3);
    EXPECT_TRUE(m_form.m_Rows[1].m_Cells[0].m_Selected);
    EXPECT_TRUE(m_form.m_Rows[1].m_Cells[1].m_Selected);
    m_form.GoLastColumn(); // the end-of-row cell is never selected
    EXPECT_EQ(m_form.m_SelectedCells, 3);
}

TEST_F(BlankWinTest, SaveVarsTakesThePageSnapshotAgain)
{
    m_eval.AddVariable("_V0", CValue::FromInt(1));
    m_form.m_KeepSnapshots = true;
    m_form.BeginPrint(true);
    m_form.NewPage(2);
    GetVariable(FindVariable("_V0")) = CValue::FromInt(5);
    m_form.m_PageNo = 2;
    m_form.SaveVars(); // Save_Vars off: nothing
    EXPECT_EQ(m_form.m_Snapshots.At(1).At(0).ToInt(), 1);
    SetFlag("Save_Vars", true);
    m_form.SaveVars();
    EXPECT_EQ(m_form.m_Snapshots.At(1).At(0).ToInt(), 5);
    EXPECT_EQ(m_form.m_Snapshots.At(0).At(0).ToInt(), 1);
    GetVariable(FindVariable("_V0")) = CValue::FromInt(9);
    m_form.GoToPage(1);
    EXPECT_EQ(GetVariable(FindVariable("_V0")).ToInt(), 1);
}
