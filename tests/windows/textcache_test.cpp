// The text cache over a window of numbered rows: what it formats, when, and where it leaves the
// window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows/textcache.h"

namespace {

// Every cell's text is "row:column", built from the row the source stands on, so a wrong text in
// an entry shows which row was current when it was formatted. The public fields are both settings
// and counters, and the tests change them between calls on the cache.
class CRowsSource : public CTextCacheSource {
public:
    int CacheRowCount() override { return rows; }
    int CacheColumnCount() override { return columns; }
    int CacheFirstVisibleRow() override { return firstVisible; }
    int CacheCurrentRow() override { return current; }
    void CacheGoToRow(int row) override { current = row; }
    bool CacheColumnShown(int column) override { return column != hiddenColumn; }
    // No row is passed in: the cache has to move the source with CacheGoToRow first. The counter
    // rises once per cell, so a fill of 4 rows with 2 columns adds 8.
    void CacheCellText(int column, std::string& out) override
    {
        ++formatted;
        out = std::to_string(current) + ":" + std::to_string(column);
    }
    bool CacheShowsDeleted() override { return true; }
    bool CacheRowDeleted(int row) override { return row == deletedRow; }
    void CacheColumnsChanged() override { ++columnChanges; }
    void CacheBeginFill() override { ++fills; }
    // The row goes back only when the cache reports that it moved; the tests check this through
    // `current`, which starts at 3.
    void CacheEndFill(int savedRow, bool moved) override
    {
        if (moved)
            current = savedRow;
    }

    int rows = 10;
    int columns = 2;
    int firstVisible = 0;
    int current = 3;
    // -1 matches no column, and the same value below matches no row, so by default nothing is
    // hidden or deleted.
    int hiddenColumn = -1;
    int deletedRow = -1;
    int formatted = 0;
    int columnChanges = 0;
    int fills = 0;
};

} // namespace

TEST(TextCache, FewerRowsThanEntriesFillsOnlyTheRows)
{
    CRowsSource src;
    src.rows = 3;
    CTextCache cache(&src);
    cache.SetRowCount(5);
    EXPECT_TRUE(cache.Refresh());
    EXPECT_TRUE(cache.IsValid());
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(cache.Entry(k).filled, k < 3) << k;
    EXPECT_EQ(cache.Entry(2).texts[1], "2:1");
    EXPECT_EQ(src.current, 3); // the fill put the row back
}

TEST(TextCache, HiddenColumnsStayEmptyAndDeletedRowsAreMarked)
{
    CRowsSource src;
    src.hiddenColumn = 0;
    src.deletedRow = 1;
    CTextCache cache(&src);
    cache.SetRowCount(3);
    cache.Refresh();
    // The hidden column keeps its empty slot, so column 1 is still found at index 1.
    EXPECT_EQ(cache.Entry(1).texts[0], "");
    EXPECT_EQ(cache.Entry(1).texts[1], "1:1");
    EXPECT_TRUE(cache.Entry(1).deleted);
    EXPECT_FALSE(cache.Entry(0).deleted);
}

TEST(TextCache, ScrollingOneRowFormatsOneRow)
{
    CRowsSource src;
    CTextCache cache(&src);
    cache.SetRowCount(4);
    cache.Refresh();
    src.formatted = 0;
    // The window moves from rows 0-3 to 1-4. Rows 1-3 are kept and shift down one entry; only row
    // 4 is formatted.
    src.firstVisible = 1;
    cache.Refresh();
    EXPECT_EQ(src.formatted, 2); // one row of two columns
    EXPECT_EQ(cache.FirstRow(), 1);
    EXPECT_EQ(cache.Entry(0).texts[0], "1:0");
    EXPECT_EQ(cache.Entry(3).texts[0], "4:0");

    src.formatted = 0;
    src.firstVisible = 0; // and back up
    cache.Refresh();
    EXPECT_EQ(src.formatted, 2);
    EXPECT_EQ(cache.Entry(0).texts[0], "0:0");
    EXPECT_EQ(cache.Entry(1).texts[0], "1:0");

    src.formatted = 0;
    // Rows 6-9 share nothing with 0-3, so 4 rows of 2 columns make 8 cells.
    src.firstVisible = 6; // a jump past the entries refills them all
    cache.Refresh();
    EXPECT_EQ(src.formatted, 8);
}

TEST(TextCache, ColumnChangeRefillsEveryRow)
{
    CRowsSource src;
    CTextCache cache(&src);
    cache.SetRowCount(4);
    cache.Refresh();
    src.formatted = 0;
    EXPECT_FALSE(cache.Refresh()); // nothing stale: nothing formatted
    EXPECT_EQ(src.formatted, 0);
    // No invalidation is called here: Refresh itself notices the new column count. 4 rows of 3
    // columns make 12 cells.
    src.columns = 3;
    EXPECT_TRUE(cache.Refresh());
    EXPECT_EQ(src.columnChanges, 1);
    EXPECT_EQ(src.formatted, 12);
    EXPECT_EQ(cache.Entry(3).texts[2], "3:2");
}

TEST(TextCache, InvalidationMarksOnlyRowsInside)
{
    CRowsSource src;
    CTextCache cache(&src);
    cache.SetRowCount(4);
    // The four entries now stand for rows 2-5, so rows 9 and 0 both fall outside.
    src.firstVisible = 2;
    cache.Refresh();
    cache.InvalidateRow(9); // outside: no effect
    cache.InvalidateRow(0);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(cache.Entry(k).filled);
    cache.InvalidateRow(-1); // the current row, 3: entry 1
    EXPECT_FALSE(cache.Entry(1).filled);
    // One stale row does not make the whole cache invalid, so IsValid alone does not tell that
    // each entry is filled.
    EXPECT_TRUE(cache.IsValid());
    // A start before the window takes in all the entries, and this time the cache as a whole turns
    // invalid.
    cache.InvalidateFrom(-5);
    EXPECT_FALSE(cache.IsValid());
    EXPECT_FALSE(cache.Entry(0).filled);
    src.formatted = 0;
    cache.Refresh();
    EXPECT_EQ(src.formatted, 8);
    EXPECT_EQ(src.current, 3);
}

TEST(TextCache, FillRowAndFillFromRestoreTheRow)
{
    CRowsSource src;
    CTextCache cache(&src);
    cache.SetRowCount(3);
    EXPECT_TRUE(cache.FillRow(1, /*restore=*/true));
    EXPECT_EQ(src.current, 3);
    EXPECT_FALSE(cache.FillRow(1, true)); // filled already
    // The first row follows the argument, although the source still reports 0 as its first visible
    // row. Rows 8 and 9 fill entries 0 and 1.
    cache.FillFrom(8);
    EXPECT_EQ(cache.FirstRow(), 8);
    EXPECT_TRUE(cache.Entry(1).filled);
    EXPECT_FALSE(cache.Entry(2).filled); // row 10 does not exist
    EXPECT_EQ(src.current, 3);
    cache.SetRowCount(0);
    EXPECT_EQ(cache.EntryCount(), 0);
}
