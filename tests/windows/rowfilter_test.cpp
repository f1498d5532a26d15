// The window's own row filter.
#include <gtest/gtest.h>

#include "tests/windows/windows_fixture.h"
#include "windows/rowfilter.h"

TEST_F(WindowsTest, RowFilterTextsAndFailures)
{
    CDbTable& t = MakeTable(kItems, "ITEMS", {{"NAME", 'C', 20, 0}, {"QTY", 'N', 10, 2}});
    AddRecord(t, {{"NAME", "A"}, {"QTY", "5"}});
    CRowFilter f;
    EXPECT_TRUE(f.SetText("")); // clears even when none was set
    EXPECT_FALSE(f.IsOn());
    EXPECT_TRUE(f.Passes(&t));

    EXPECT_TRUE(f.SetText("QTY > 3"));
    EXPECT_TRUE(f.IsOn());
    t.GoTop(false);
    EXPECT_TRUE(f.Passes(&t));
    EXPECT_EQ(GetCurrentTable(), 0);  // put back after the run
    EXPECT_FALSE(f.SetText("QTY >")); // does not compile: the earlier filter stays
    EXPECT_TRUE(f.IsOn());
    t.PutDouble(1, 1);
    EXPECT_FALSE(f.Passes(&t));

    EXPECT_TRUE(f.SetText("NOSUCHFLD > 3")); // compiles, fails when it runs: off, the record passes
    EXPECT_TRUE(f.Passes(&t));
    EXPECT_FALSE(f.IsOn());
}
