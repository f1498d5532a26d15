// Saved states compare by what they hold, so the forms can tell whether a page moved its source.
#include <gtest/gtest.h>

#include "windows/tblstate.h"

TEST(TblState, CopiesCompareEqualAndEveryPartCounts)
{
    CTblState state;
    CTblLevel level;
    level.scopeKey.value = CValue::FromString("01");
    level.rows = {{1, false}, {2, true}};
    level.pathValues.push_back({CValue::FromInt(3)});
    state.levels.push_back(level);
    state.currentRow = 4;

    const CTblState copy = state;
    EXPECT_EQ(copy, state);

    CTblState other = state;
    other.levels[0].rows[1].selected = false;
    EXPECT_NE(other, state);
    // Starting again from state before each change leaves exactly one difference, so a part
    // missing from the comparison would show up here.
    other = state;
    other.levels[0].scopeKey.value = CValue::FromString("02");
    EXPECT_NE(other, state);
    other = state;
    other.levels[0].pathValues[0].value = CValue::FromInt(4);
    EXPECT_NE(other, state);
    other = state;
    other.inCalled = true;
    EXPECT_NE(other, state);
}

TEST(TblState, NewStateIsAtNoRow)
{
    const CTblState s;
    // Row 0 is a real row, so "no row" has to be -1.
    EXPECT_EQ(s.currentRow, -1);
    EXPECT_EQ(s.walkPosition, -1);
    EXPECT_EQ(s.calledRow, -1);
    EXPECT_EQ(s.additionalRow, -1);
    EXPECT_EQ(s.selectedCount, 0);
    // Levels keep one of these for each row, so its size is held to 8 bytes to keep large tables
    // and their saved states small.
    EXPECT_LE(sizeof(CRowRef), 8u);
}
