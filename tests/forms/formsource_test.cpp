// A table window as a form's source: its output walk, states taken and given back, a fresh state
// compared with a saved one, and a walk that starts at the window's current row.
#include <gtest/gtest.h>

#include "forms/blankformsource.h"
#include "tests/windows/tblwin_fixture.h"

namespace {

class FormSourceTest : public TblWinTest {
protected:
    CTblWin* Open()
    {
        std::vector<std::pair<std::string, double>> rows;
        for (int i = 0; i < 10; ++i)
            rows.emplace_back("item" + std::to_string(i), i);
        MakeItems(rows);
        MakeWindow();
        return Open30();
    }
};

TEST_F(FormSourceTest, TheWalkItsStatesAndWhereItStands)
{
    CTblWin* w = Open();
    ASSERT_NE(w, nullptr);
    CBlankFormSource source(*w);
    EXPECT_EQ(source.Type(), 2);
    EXPECT_TRUE(source.HasRows());
    EXPECT_EQ(source.MainTable(), kItems);
    EXPECT_EQ(source.Window(), w);

    ASSERT_TRUE(source.StepOutputRow(true));
    EXPECT_EQ(source.CurrentRow(), 0);
    EXPECT_EQ(source.StateCount(), 1);
    EXPECT_TRUE(source.AtState(1)); // the walk has not moved since state 1
    ASSERT_TRUE(source.StepOutputRow(false));
    EXPECT_EQ(source.CurrentRow(), 1);
    EXPECT_FALSE(source.AtState(1));
    EXPECT_FALSE(source.AtState(2)); // no such state

    // A state taken leaves the walk as it was and brings it back.
    const std::unique_ptr<CFormSourceState> saved = source.SaveState();
    EXPECT_EQ(source.CurrentRow(), 1);
    source.StepOutputRow(false);
    source.StepOutputRow(false);
    EXPECT_EQ(source.CurrentRow(), 3);
    source.RestoreState(*saved);
    EXPECT_EQ(source.CurrentRow(), 1);
    source.PushState(2);
    EXPECT_TRUE(source.AtState(2));
    source.GoToState(1);
    EXPECT_EQ(source.CurrentRow(), 0);
    EXPECT_TRUE(source.AtState(1));

    while (source.StepOutputRow(false)) {
    }
    EXPECT_TRUE(source.AtEnd());
    source.SetAtEnd(false);
    EXPECT_FALSE(w->m_endOfRows);
}

TEST_F(FormSourceTest, AWalkStartingAtTheCurrentRow)
{
    CTblWin* w = Open();
    ASSERT_NE(w, nullptr);
    CBlankFormSource source(*w);
    ASSERT_TRUE(source.StepOutputRow(true));
    source.SetWalkStart(5);
    EXPECT_EQ(source.CurrentRow(), 5);
    EXPECT_TRUE(source.AtState(1));
    source.StepOutputRow(false);
    EXPECT_EQ(source.CurrentRow(), 6);
    source.GoToState(1);
    EXPECT_EQ(source.CurrentRow(), 5);
    source.SetCurrentColumn(1);
    EXPECT_EQ(source.CurrentColumn(), 1);
}

} // namespace
