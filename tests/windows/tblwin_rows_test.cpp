// How the table window loads its rows: by count, by scan with Esc and the idle continuation, in a
// key scope, by key groups, through a handler; and a paint's cache fill.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/windows/tblwin_fixture.h"

namespace {

// Fetches every other record itself.
class COwnRowsHandler : public CWinHandler {
public:
    COwnRowsHandler() { m_ownRows = true; }
    bool FetchNextRow(bool next) override
    {
        auto* w = static_cast<CTblWin*>(m_owner);
        CDbTable* t = w->MainTable();
        if (!next) {
            t->GoTop(false);
            return !t->IsEof();
        }
        if (t->GetRecNo() % 2 == 0) {
            CRowRef r;
            r.id = t->GetRecNo();
            w->m_rows.push_back(r);
            ++w->m_row;
            w->AddRowToTotals();
        }
        t->Skip(1, false);
        return !t->IsEof();
    }
};

// Refuses the records whose QTY is above 2.
class CCheckingHandler : public CWinHandler {
public:
    bool AcceptRow() override { return static_cast<CTblWin*>(m_owner)->MainTable()->GetNumber(1) <= 2; }
    bool ChecksRows() const override { return true; }
};

// Shows in its computed column the row it was last told of.
class CRowTellingHandler : public CWinHandler {
public:
    void OnRowChanged() override { ++changes; }
    void GetColumnText(int, CValue& value) override
    {
        value = CValue::FromString(("row " + std::to_string(m_lastRow)).c_str());
    }
    int changes = 0;
};

std::vector<uint32_t> Ids(CTblWin& w)
{
    std::vector<uint32_t> ids;
    for (int i = 0; i < w.GetRowCount(); ++i)
        ids.push_back(w.GetRowId(i));
    return ids;
}

std::vector<std::pair<std::string, double>> Numbered(int n)
{
    std::vector<std::pair<std::string, double>> rows;
    char name[16];
    for (int i = 0; i < n; ++i) {
        // Record order differs from name order: the index has work to do.
        std::snprintf(name, sizeof name, "N%05d", (i * 7919) % n);
        rows.emplace_back(name, 1);
    }
    return rows;
}

} // namespace

TEST_F(TblWinTest, EscDuringTheScanLeavesWhatWasReadAndIdlePassesAddTheRest)
{
    MakeItems(Numbered(20000));
    MakeWindow();
    Ui().PressEsc(2); // the polls after rows 100 and 200 find nothing; the one after row 300 takes it
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetRowCount(), 300);
    EXPECT_EQ(w->GetStatusTotal(), 300);
    EXPECT_TRUE(w->m_moreRows);
    EXPECT_EQ(w->m_columns[1].m_footer, "300.00");
    int passes = 0;
    while (w->IdleStep())
        ++passes;
    EXPECT_FALSE(w->m_moreRows);
    EXPECT_GT(passes, 0);
    EXPECT_EQ(w->GetRowCount(), 20000);
    EXPECT_EQ(w->m_columns[1].m_footer, "20000.00");
    EXPECT_EQ(w->m_row, 0);
    CDbTable t;
    ASSERT_TRUE(t.Open(Path("ITEMS.DBF"), "SCAN", true, true, 1));
    t.SetOrder(1);
    std::vector<uint32_t> scan;
    for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
        scan.push_back(t.GetRecNo());
    EXPECT_EQ(Ids(*w), scan);
}

TEST_F(TblWinTest, RowsThatNeedOnlyTheirNumbersAreTheRowsOfAStepByStepScan)
{
    // 3,000 records, every seventh deleted; window 31 shows NAME only (nothing summed), so its rows
    // come from one walk of the engine, which reads the deletion marks in one pass past 1,024 rows.
    MakeItems(Numbered(3000));
    {
        CDbTable t;
        ASSERT_TRUE(t.Open(Path("ITEMS.DBF"), "MARK", false, false, 1));
        for (uint32_t r = 7; r <= 3000; r += 7) {
            t.GoTo(r, false);
            ASSERT_TRUE(t.Delete());
        }
        t.Close();
    }
    AddWindow(31, {{"W_TTYPE", "2"}, {"W_BASES", "25,1"}});
    AddColumn(31, "  1", {{"CM_NAME", "NAME"}, {"CM_TYPE", "C"}, {"CM_LEN", "20"}});
    Build();
    ASSERT_TRUE(Open(31));
    auto* w = dynamic_cast<CTblWin*>(Win(31));
    ASSERT_NE(w, nullptr);
    // What the step-by-step scan of another open gives.
    auto scan = [&](bool deletedShown, const std::string& prefix) {
        CDbTable t;
        EXPECT_TRUE(t.Open(Path("ITEMS.DBF"), "SCAN", true, true, 1));
        t.SetOrder(1);
        t.SetHideDeleted(!deletedShown);
        std::vector<uint32_t> ids;
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
            if (t.KeyStartsWith(prefix))
                ids.push_back(t.GetRecNo());
        return ids;
    };
    struct Case {
        bool deletedShown;
        const char* scope; // none: empty
        int escAfter;      // polls that find no Esc before the one that does; -1 none
    } cases[] = {{false, "", -1}, {true, "", -1}, {false, "N01", -1}, {false, "N0", 2}, {true, "", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scope) + (c.deletedShown ? " shown" : " hidden") + " esc "
                     + std::to_string(c.escAfter));
        w->m_deletedShown = c.deletedShown;
        if (c.escAfter >= 0)
            Ui().PressEsc(c.escAfter);
        const CValue key = CValue::FromString(c.scope);
        ASSERT_TRUE(w->LoadRows(*c.scope ? &key : nullptr, false, false));
        const std::vector<uint32_t> expected = scan(c.deletedShown, c.scope);
        if (c.escAfter >= 0) {
            EXPECT_EQ(w->GetRowCount(), 300);
            EXPECT_TRUE(w->m_moreRows);
            EXPECT_EQ(Ids(*w), std::vector<uint32_t>(expected.begin(), expected.begin() + 300));
            while (w->IdleStep()) {
            }
        }
        EXPECT_FALSE(w->m_moreRows);
        EXPECT_EQ(Ids(*w), expected);
    }
}

TEST_F(TblWinTest, CountLoadFilterScopeAndHandlers)
{
    MakeItems({{"C", 1}, {"A", 2}, {"E", 3}, {"B", 4}, {"D", 5}});
    MakeWindow("25");
    Build();
    auto* w = dynamic_cast<CTblWin*>(Win(30));
    ASSERT_NE(w, nullptr);
    w->m_deletedShown = true;
    ASSERT_TRUE(Open(30));
    EXPECT_EQ(Ids(*w), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(w->m_columns[1].m_footer, "15.00");

    // A filter makes it a scan.
    ASSERT_TRUE(w->SetFilterText("QTY > 2"));
    ASSERT_TRUE(w->LoadRows(nullptr, false, false));
    EXPECT_EQ(Ids(*w), (std::vector<uint32_t>{3, 4, 5}));
    ASSERT_TRUE(w->SetFilterText(""));

    // A scope on a table without an order is dropped.
    const CValue key = CValue::FromString("A");
    ASSERT_TRUE(w->LoadRows(&key, false, false));
    EXPECT_EQ(w->GetRowCount(), 5);
    EXPECT_TRUE(w->m_scopeKey.IsNil());

    // GoToRow clamps.
    EXPECT_EQ(w->GoToRow(-1), 0);
    EXPECT_EQ(w->m_row, 4);
    w->GoToRow(1000);
    EXPECT_EQ(w->m_row, 4);

    // A handler that fetches its rows gets them, though the table could load by count.
    w->SetHandler(std::make_unique<COwnRowsHandler>());
    ASSERT_TRUE(w->LoadRows(nullptr, false, false));
    EXPECT_EQ(Ids(*w), (std::vector<uint32_t>{2, 4}));
    EXPECT_EQ(w->m_columns[1].m_footer, "6.00");
    // A handler that refuses records is asked too.
    w->SetHandler(std::make_unique<CCheckingHandler>());
    ASSERT_TRUE(w->LoadRows(nullptr, false, false));
    EXPECT_EQ(Ids(*w), (std::vector<uint32_t>{1, 2}));
}

TEST_F(TblWinTest, KeyGroupsGiveEachKeyOnce)
{
    MakeItems({{"1A", 1}, {"1A", 2}, {"1B", 3}, {"1B", 4}, {"1C", 5}, {"1C", 6}});
    MakeWindow();
    Build();
    auto* w = dynamic_cast<CTblWin*>(Win(30));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Open(30));
    w->m_keyGroups = true; // as the trade windows set it; groups go with a scope key
    const CValue key = CValue::FromString("1");
    ASSERT_TRUE(w->LoadRows(&key, false, false));
    EXPECT_EQ(Ids(*w), (std::vector<uint32_t>{1, 3, 5}));
    w->GoToRow(2);
    ASSERT_TRUE(w->SkipRows(-1));
    EXPECT_EQ(w->MainTable()->GetRecNo(), 3u); // the first record of B
}

TEST_F(TblWinTest, WindowKeyScopesTheRowsWithoutAParameter)
{
    MakeItems({{"02a", 1}, {"01b", 2}, {"01a", 3}, {"03", 4}});
    const uint32_t record = MakeWindow();
    Update(6, record, {{"W_KEY", "|r,w| \"01\""}});
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Names(*w), (std::vector<std::string>{"01a", "01b"}));
    EXPECT_TRUE(w->m_keyScope);
    w->GoToRow(1);
    EXPECT_FALSE(w->GoNextRow());
}

TEST_F(TblWinTest, APaintTellsTheHandlerOfEachRowAndPutsEverythingBack)
{
    MakeItems(Numbered(25));
    MakeWindow();
    AddColumn(30, "  3", {{"CM_HEAD", "Строка"}, {"CM_TYPE", "C"}, {"CM_LEN", "10"}, {"CM_NDISP", "1"}});
    Build();
    auto* w = dynamic_cast<CTblWin*>(Win(30));
    ASSERT_NE(w, nullptr);
    auto handler = std::make_unique<CRowTellingHandler>();
    CRowTellingHandler* h = handler.get();
    w->SetHandler(std::move(handler));
    ASSERT_TRUE(Open(30));
    w->GoToRow(2);
    const uint32_t record = w->MainTable()->GetRecNo();
    View30()->Paint();
    for (int k = 0; k < 4; ++k) {
        const CTextCacheEntry* e = w->TextCache().EntryOfRow(k);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->texts[2], "row " + std::to_string(k));
    }
    EXPECT_EQ(w->m_row, 2);
    EXPECT_EQ(w->MainTable()->GetRecNo(), record);
    EXPECT_EQ(h->m_lastRow, 2);

    // Scrolling one row formats one row; a paint inside a commit changes nothing.
    const uint64_t fills = w->TextCache().FillCount();
    View30()->SetFirstVisibleRow(1);
    View30()->Paint();
    EXPECT_EQ(w->TextCache().FillCount(), fills + 1);
    w->m_inCommit = true;
    w->TextCache().InvalidateFrom(0);
    View30()->Paint();
    EXPECT_EQ(w->TextCache().FillCount(), fills + 1);
    EXPECT_EQ(w->m_row, 2);
    w->m_inCommit = false;
}
