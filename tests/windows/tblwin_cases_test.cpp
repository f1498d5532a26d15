// The edge cases of the table window's parts, grouped by area.
#include <gtest/gtest.h>

#include "core/array.h"
#include "tests/windows/tblwin_fixture.h"

namespace {

// Sets the window's block count while a store runs (what the script method BLOCKCNT does).
class CBlockCountHandler : public CWinHandler {
public:
    void AccessColumnValue(int, CValue& value, const CValue* newValue, bool) override
    {
        auto* w = static_cast<CTblWin*>(m_owner);
        if (!newValue) {
            w->MainTable()->GetValue(0, value);
            return;
        }
        w->MainTable()->PutValueAt(0, *newValue);
        w->m_blockCount = 3;
    }
};

std::vector<std::pair<std::string, double>> Ten()
{
    std::vector<std::pair<std::string, double>> rows;
    for (int i = 0; i < 10; ++i)
        rows.emplace_back("R" + std::to_string(i), i);
    return rows;
}

} // namespace

TEST_F(TblWinTest, WalksSelectionAndSums)
{
    MakeItems(Ten());
    MakeWindow();
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    w->SelectRow(2);
    w->SelectRow(7);
    EXPECT_EQ(w->m_columns[1].m_footer, "9.00");
    std::vector<int> walked;
    for (bool more = w->StepOutputRow(true); more; more = w->StepOutputRow(false))
        walked.push_back(w->m_row);
    EXPECT_EQ(walked, (std::vector<int>{2, 7}));
    EXPECT_TRUE(w->m_endOfRows);
    CValue sum;
    EXPECT_EQ(w->GetColumnSum(sum, 1, false), 1);
    EXPECT_DOUBLE_EQ(sum.ToDouble(), 9);
    EXPECT_EQ(w->GetColumnSum(sum, 0, false), 0);
    EXPECT_DOUBLE_EQ(sum.ToDouble(), 0); // not summed

    // Unselecting the last one goes back to the totals.
    w->UnselectRow(2);
    w->UnselectRow(7);
    EXPECT_EQ(w->m_columns[1].m_footer, "45.00");
    // SelectAll from row 5 selects 5..9 only.
    w->GoToRow(5);
    w->SelectAll();
    EXPECT_EQ(w->m_selectedCount, 5);
    EXPECT_FALSE(w->IsRowSelected(4));
    EXPECT_EQ(w->m_columns[1].m_footer, "35.00");
    // Copying the selected rows fills the buffer and leaves none selected.
    std::string text;
    w->CopySelection(text);
    EXPECT_EQ(RowBuffer().rows.Count(), 5);
    EXPECT_EQ(RowBuffer().sourceWindow, 30);
    EXPECT_EQ(w->m_selectedCount, 0);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);

    // The row scan, without the walk's saved start.
    w->ClearStates();
    w->StartRowScan();
    int scanned = 1;
    while (w->StepRowScan())
        ++scanned;
    EXPECT_EQ(scanned, 10);

    std::string path;
    w->BuildRowNumberPath(path, 2, 0);
    EXPECT_EQ(path, "3");
    CValue level;
    level.MakeArray(4);
    level.At(1) = CValue::FromInt(1);
    w->m_path.push_back(level);
    w->BuildRowNumberPath(path, 2, 0);
    EXPECT_EQ(path, "2.3");
    w->BuildRowNumberPath(path, 2, 1);
    EXPECT_EQ(path, "3");
    w->m_path.clear();
}

TEST_F(TblWinTest, StatesAndTheirComparison)
{
    MakeItems(Ten());
    MakeWindow();
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->StepOutputRow(true));
    EXPECT_EQ(w->GetStateCount(), 1);
    w->PushState(3); // only the next number is taken
    EXPECT_EQ(w->GetStateCount(), 1);
    w->StepOutputRow(false);
    w->StepOutputRow(false);
    CTblState before, after;
    w->SaveState(before);
    w->SaveState(after);
    EXPECT_EQ(before, after); // saving leaves the walk as it found it
    w->GoToState(0);          // nothing
    EXPECT_EQ(w->m_row, 2);
    w->GoToState(1);
    EXPECT_EQ(w->m_row, 0);
    CTblState start;
    w->SaveState(start);
    EXPECT_NE(start, before);
    w->ClearStates();
    EXPECT_EQ(w->GetStateCount(), 0);
}

TEST_F(TblWinTest, ColumnsFindAndTypeAhead)
{
    MakeItems({{"01AB", 1}, {"01ABC", 3}, {"01B", 2}, {"02", 3}});
    MakeWindow();
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ClampFixedColumns(0), 0);
    EXPECT_EQ(w->ClampFixedColumns(w->ColumnCount()), 0);
    EXPECT_EQ(w->ClampFixedColumns(1), 1);
    EXPECT_EQ(w->FindDisplayedColumn(0), 0);
    EXPECT_EQ(w->FindDisplayedColumn(-1), 0);
    EXPECT_EQ(w->FindDisplayedColumn(5), 1);
    EXPECT_EQ(w->FindColumn("qty"), 1);
    EXPECT_EQ(w->FindColumn("NOSUCH"), w->m_col);

    // A numeric column compares whole values, whatever the case flag.
    w->m_col = 1;
    w->GoToRow(0);
    int position = 0;
    ASSERT_TRUE(w->FindText("3", true, true, &position));
    EXPECT_EQ(w->m_row, 1);
    EXPECT_FALSE(w->FindText("ab", true, true, &position));

    // Type-ahead inside the scope "01" with "AB" typed seeks "01AB" and the character; a small
    // letter that finds nothing is tried in capitals.
    const CValue key = CValue::FromString("01");
    ASSERT_TRUE(w->LoadRows(&key, false, false));
    ASSERT_EQ(w->GetRowCount(), 3);
    w->m_typedText = "AB";
    EXPECT_TRUE(w->TypeAheadSearch('c')); // "01ABC": found as "C"; the key is longer still
    EXPECT_EQ(w->m_row, 1);
    EXPECT_EQ(w->m_typedText, "ABC");
    w->m_typedText.clear();
    EXPECT_TRUE(w->TypeAheadSearch('b'));
    EXPECT_EQ(w->m_row, 2);
    w->m_typedText.clear();
    EXPECT_FALSE(w->TypeAheadSearch('z'));
    EXPECT_EQ(w->m_row, 2);
}

TEST_F(TblWinTest, FixedColumns)
{
    MakeItems({{"A", 1}});
    MakeWindow();
    AddColumn(30, "  3", {{"CM_HEAD", "Ещё"}, {"CM_NAME", "QTY"}, {"CM_TYPE", "N"}, {"CM_LEN", "10"}});
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    w->m_columns[0].m_alwaysFixed = w->m_columns[1].m_alwaysFixed = true;
    w->m_firstEnterable = 2;
    w->SetFixedColumns(1);
    EXPECT_TRUE(w->m_columns[0].m_fixed && w->m_columns[1].m_fixed);
    EXPECT_FALSE(w->m_columns[2].m_fixed);
    EXPECT_EQ(w->m_fixedCount, 2);
    EXPECT_TRUE(w->m_layoutChanged);
}

TEST_F(TblWinTest, EditingCases)
{
    MakeItems(Ten());
    MakeWindow();
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    // Clearing a number stores 0.
    w->GoToRow(3);
    w->m_col = 1;
    w->EditCell(true);
    EXPECT_DOUBLE_EQ(StoredQty(4), 0);
    EXPECT_EQ(w->m_columns[1].m_footer, "42.00");
    // A read-only window refuses with 500.
    w->m_readOnly = true;
    w->EditCell(false);
    EXPECT_EQ(Ui().Messages().back().id, 500);
    EXPECT_FALSE(w->AddRows(1, false, false, false));
    w->m_readOnly = false;
    // A refused addition is taken back whole.
    w->SetBlock(kBlockAdd, "|w,d| .F.");
    const int rows = w->GetRowCount();
    EXPECT_FALSE(w->AddRows(1, false, false, false));
    EXPECT_EQ(w->GetRowCount(), rows);
    EXPECT_EQ(w->m_columns[1].m_footer, "42.00");
    w->SetBlock(kBlockAdd, "");
    // An addition that is kept goes to its place in the order.
    ASSERT_TRUE(w->AddRows(1, false, false, false));
    EXPECT_EQ(w->GetRowCount(), rows + 1);
    EXPECT_EQ(w->m_row, 0); // a blank NAME sorts first
}

TEST_F(TblWinTest, AStoreThatLeavesTheScopeDropsTheBlock)
{
    MakeItems({{"A1", 1}, {"A2", 2}, {"A3", 3}, {"A4", 4}, {"B", 5}});
    MakeWindow();
    AddColumn(30, "  3", {{"CM_HEAD", "Код"}, {"CM_TYPE", "C"}, {"CM_LEN", "20"}, {"CM_NSET", "1"}});
    Build();
    auto* w = dynamic_cast<CTblWin*>(Win(30));
    ASSERT_NE(w, nullptr);
    w->SetHandler(std::make_unique<CBlockCountHandler>());
    ASSERT_TRUE(Open(30));
    const CValue key = CValue::FromString("A");
    ASSERT_TRUE(w->LoadRows(&key, false, false));
    ASSERT_EQ(w->GetRowCount(), 4);
    w->GoToRow(0);
    ASSERT_TRUE(w->PutCell(2, CValue::FromString("C1"), false, false));
    EXPECT_EQ(Names(*w), (std::vector<std::string>{"A4"})); // the row and the two after it
    EXPECT_EQ(w->m_columns[1].m_footer, "4.00");
}

TEST_F(TblWinTest, ArrayRows)
{
    AddWindow(32, {{"W_HEAD", "Массив"}, {"W_TTYPE", "3"}});
    AddColumn(32, "  1", {{"CM_HEAD", "Пусто"}, {"CM_TYPE", "X"}});
    AddColumn(32, "  2", {{"CM_HEAD", "Имя"}, {"CM_NAME", "1"}, {"CM_TYPE", "C"}, {"CM_LEN", "5"}});
    AddColumn(
        32, "  3",
        {{"CM_HEAD", "Число"}, {"CM_NAME", "2"}, {"CM_TYPE", "N"}, {"CM_LEN", "8"}, {"CM_DEC", "2"}, {"CM_FOOT", "X"}});
    Build();
    auto* w = dynamic_cast<CTblWin*>(Win(32));
    ASSERT_NE(w, nullptr);
    w->m_rowValues.MakeArray(2);
    for (int i = 0; i < 2; ++i) {
        w->m_rowValues.At(i).MakeArray(2);
        w->m_rowValues.At(i).At(0) = CValue::FromString(i == 0 ? "a" : "b");
        w->m_rowValues.At(i).At(1) = CValue::FromNumber(i + 1, 8, 2);
    }
    ASSERT_TRUE(Open(32));
    ASSERT_EQ(w->GetRowCount(), 2);
    EXPECT_EQ(w->m_columns[2].m_footer, "3.00");
    w->GoToRow(1);
    ASSERT_TRUE(w->AddRows(1, /*duplicate=*/true, false, false));
    ASSERT_EQ(w->m_rowValues.Count(), 3);
    EXPECT_EQ(std::string(w->m_rowValues.At(2).At(0).TextView()), "b");
    EXPECT_DOUBLE_EQ(w->m_rowValues.At(2).At(1).ToDouble(), 2);
    EXPECT_EQ(w->m_rowValues.At(2).Count(), 2); // column 0 has no element
    EXPECT_EQ(w->m_columns[2].m_footer, "5.00");
    w->GoToRow(0);
    ASSERT_TRUE(w->DeleteRow(nullptr, nullptr));
    EXPECT_EQ(w->m_rowValues.Count(), 2);
    EXPECT_EQ(w->GetRowId(0), 0u);
    EXPECT_EQ(w->GetRowId(1), 1u);
    EXPECT_EQ(w->m_columns[2].m_footer, "4.00");
}
