// Tables with indexes: order, seek, upkeep on appends and writes, rebuilds, and sharing.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/xbase/xbtest.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "tests/xbase/xbok.h"

namespace {

// A table of CODE C(6) and N N(5); records are " " + code + number.
class XbIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.File("I.DBF");
        ASSERT_EQ(m_t.Create(m_path, {XbF("CODE", 'C', 6), XbF("N", 'N', 5)}, XbOpenMode::Exclusive), XB_OK);
    }
    void Add(const std::string& code, int n, bool deleted = false)
    {
        ASSERT_EQ(m_t.AppendBlank(), XB_OK);
        ASSERT_EQ(m_t.WriteRecord(Rec(code, n, deleted)), XB_OK);
        ASSERT_EQ(m_t.Unlock(), XB_OK);
    }
    static std::string Rec(const std::string& code, int n, bool deleted = false)
    {
        char num[16];
        std::snprintf(num, sizeof num, "%5d", n);
        return std::string(1, deleted ? '*' : ' ') + code + std::string(6 - code.size(), ' ') + num;
    }
    // The record numbers in the current order, from the top.
    std::vector<uint32_t> Walk(CXbTable& t)
    {
        std::vector<uint32_t> out;
        EXPECT_EQ(t.GoTop(), XB_OK);
        while (!t.Eof() && out.size() < 100000) {
            out.push_back(t.RecNo());
            EXPECT_EQ(t.Skip(1), XB_OK);
        }
        return out;
    }
    std::vector<uint32_t> WalkBack(CXbTable& t)
    {
        std::vector<uint32_t> out;
        EXPECT_EQ(t.GoBottom(), XB_OK);
        while (!t.Eof() && !t.Bof() && out.size() < 100000) {
            out.push_back(t.RecNo());
            EXPECT_EQ(t.Skip(-1), XB_OK);
        }
        return out;
    }
    std::string Code(const CXbTable& t) { return std::string(t.RecordData() + 1, 6); }
    // The index I.NTX of CODE, then every open of opens shared with it.
    template <size_t N>
    void OpenSharedWithIndex(CXbTable (&opens)[N])
    {
        ASSERT_EQ(m_t.CreateIndex(m_dir.File("I.NTX"), "CODE"), XB_OK);
        ASSERT_EQ(m_t.Close(), XB_OK);
        for (CXbTable& t : opens) {
            ASSERT_EQ(t.Open(m_path, XbOpenMode::Shared), XB_OK);
            ASSERT_EQ(t.OpenIndex(m_dir.File("I.NTX")), XB_OK);
        }
    }

    CTempDir m_dir;
    std::string m_path;
    CXbTable m_t;
};

} // namespace

TEST_F(XbIndex, OrderSeekAndEqualKeys)
{
    const char* codes[] = {"PEAR", "APPLE", "PLUM", "APPLE", "FIG", "APRIC", "APPLE"};
    for (int i = 0; i < 7; ++i)
        Add(codes[i], i + 1);
    ASSERT_EQ(m_t.CreateIndex(m_dir.File("I.NTX"), "CODE"), XB_OK);
    EXPECT_EQ(m_t.Order(), 1);
    EXPECT_EQ(m_t.KeyExpression(), "CODE");
    // Equal keys stay in record-number order.
    const std::vector<uint32_t> sorted = {2, 4, 7, 6, 5, 1, 3};
    EXPECT_EQ(Walk(m_t), sorted);
    std::vector<uint32_t> back(sorted.rbegin(), sorted.rend());
    EXPECT_EQ(WalkBack(m_t), back);
    EXPECT_TRUE(m_t.Bof());
    EXPECT_EQ(m_t.RecNo(), 2u);

    struct Case {
        const char* key;
        bool soft;
        bool found;
        uint32_t recno; // 0: end of file
    };
    const Case cases[] = {
        {"APPLE ", false, true, 2},                                                 // exact
        {"AP", false, true, 2},                                                     // partial
        {"APR", false, true, 6},    {"PL", false, true, 3}, {"B", false, false, 0}, // not there: end of file
        {"B", true, false, 5},                                                      // soft: the next greater key
        {"ZZZ", true, false, 0},    {"", false, true, 2},                           // an empty key matches the first
    };
    for (const Case& c : cases) {
        bool found = !c.found;
        ASSERT_EQ(m_t.Seek(c.key, &found, c.soft), XB_OK) << c.key;
        EXPECT_EQ(found, c.found) << c.key;
        EXPECT_EQ(m_t.Found(), c.found) << c.key;
        if (c.recno == 0)
            EXPECT_TRUE(m_t.Eof()) << c.key;
        else
            EXPECT_EQ(m_t.RecNo(), c.recno) << c.key;
    }
    // Skip goes on from a sought record across the equal keys.
    bool found = false;
    ASSERT_EQ(m_t.Seek("APPLE", &found), XB_OK);
    ASSERT_EQ(m_t.Skip(2), XB_OK);
    EXPECT_EQ(m_t.RecNo(), 7u);
    // A record reached by number continues the order from its own place.
    ASSERT_EQ(m_t.GoTo(5), XB_OK);
    ASSERT_EQ(m_t.Skip(1), XB_OK);
    EXPECT_EQ(m_t.RecNo(), 1u);
    std::string key;
    ASSERT_EQ(m_t.KeyValue(&key), XB_OK);
    EXPECT_EQ(key, "PEAR  ");
    // Natural order again.
    ASSERT_EQ(m_t.SetOrder(0), XB_OK);
    EXPECT_EQ(m_t.Seek("A", &found), XB_ARGUMENT);
    EXPECT_EQ(Walk(m_t), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(m_t.SetOrder(2), XB_ARGUMENT);
}

TEST_F(XbIndex, DeletedRecordsHiddenInOrderAndSeek)
{
    Add("A", 1);
    Add("B", 2, true);
    Add("B", 3);
    Add("C", 4, true);
    ASSERT_EQ(m_t.CreateIndex(m_dir.File("I.NTX"), "CODE"), XB_OK);
    EXPECT_EQ(Walk(m_t), (std::vector<uint32_t>{1, 3}));
    bool found = false;
    ASSERT_EQ(m_t.Seek("B", &found), XB_OK);
    EXPECT_TRUE(found);
    EXPECT_EQ(m_t.RecNo(), 3u);
    ASSERT_EQ(m_t.Seek("C", &found), XB_OK);
    EXPECT_FALSE(found);
    EXPECT_TRUE(m_t.Eof());
    m_t.SetHideDeleted(false);
    ASSERT_EQ(m_t.Seek("C", &found), XB_OK);
    EXPECT_TRUE(found);
    EXPECT_EQ(m_t.RecNo(), 4u);
}

// The walk of many records in one move gives what the steps give, in either order, with deleted
// records hidden or shown, past the length at which it reads the marks in one pass; a refusal
// leaves the table on the refused record, whose next step goes on after it; in shared mode the
// records another open appended and indexed before the walk are walked too.
TEST_F(XbIndex, AWalkInOneMoveGivesWhatTheStepsGive)
{
    for (int i = 0; i < 3000; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "K%04d", (i * 7919) % 3000);
        Add(code, i, i % 5 == 3);
    }
    ASSERT_EQ(m_t.CreateIndex(m_dir.File("I.NTX"), "CODE"), XB_OK);
    ASSERT_EQ(m_t.Close(), XB_OK);
    CXbTable t, other;
    ASSERT_EQ(t.Open(m_path, XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(t.OpenIndex(m_dir.File("I.NTX")), XB_OK);
    auto walked = [&](uint32_t stopAt) {
        std::vector<uint32_t> out;
        std::vector<std::string> keys;
        EXPECT_EQ(t.ScanForward([&](uint32_t recno, std::string_view key) {
            if (out.size() == stopAt)
                return false;
            out.push_back(recno);
            keys.emplace_back(key);
            return true;
        }),
                  XB_OK);
        // Each record comes with its key as stored: in order, and none in natural order.
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        for (const std::string& key : keys)
            EXPECT_EQ(key.size(), t.Order() > 0 ? 6u : 0u);
        return out;
    };
    for (int order : {1, 0})
        for (bool hide : {true, false}) {
            SCOPED_TRACE(std::to_string(order) + (hide ? " hidden" : " shown"));
            ASSERT_EQ(t.SetOrder(order), XB_OK);
            t.SetHideDeleted(hide);
            const std::vector<uint32_t> steps = Walk(t);
            ASSERT_EQ(t.GoTop(), XB_OK);
            EXPECT_EQ(walked(100000), steps);
            EXPECT_TRUE(t.Eof());
            ASSERT_EQ(t.GoTop(), XB_OK);
            ASSERT_EQ(walked(2000), std::vector<uint32_t>(steps.begin(), steps.begin() + 2000));
            EXPECT_EQ(t.RecNo(), steps[2000]);
            ASSERT_EQ(t.Skip(1), XB_OK);
            EXPECT_EQ(t.RecNo(), steps[2001]);
        }
    // Another open appends the first key of the order.
    ASSERT_EQ(other.Open(m_path, XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(other.OpenIndex(m_dir.File("I.NTX")), XB_OK);
    ASSERT_EQ(t.SetOrder(1), XB_OK);
    t.SetHideDeleted(true);
    ASSERT_EQ(t.GoTop(), XB_OK);
    ASSERT_EQ(other.AppendBlank(), XB_OK);
    ASSERT_EQ(other.WriteRecord(Rec("K", 1)), XB_OK);
    ASSERT_EQ(other.Unlock(), XB_OK);
    ASSERT_EQ(t.GoTop(), XB_OK);
    const std::vector<uint32_t> all = walked(100000);
    ASSERT_EQ(all.size(), 2401u);
    EXPECT_EQ(all.front(), 3001u);
}

TEST_F(XbIndex, KeysFollowWritesAndRebuilds)
{
    for (int i = 1; i <= 5; ++i)
        Add("K" + std::to_string(6 - i), i); // K5 .. K1
    ASSERT_EQ(m_t.CreateIndex(m_dir.File("I.NTX"), "CODE"), XB_OK);
    ASSERT_EQ(m_t.CreateIndex(m_dir.File("I_.NTX"), "STR(N,5)+CODE"), XB_OK);
    EXPECT_EQ(m_t.IndexCount(), 2);
    ASSERT_EQ(m_t.SetOrder(1), XB_OK);
    EXPECT_EQ(Walk(m_t), (std::vector<uint32_t>{5, 4, 3, 2, 1}));
    ASSERT_EQ(m_t.GoTo(1), XB_OK);
    ASSERT_EQ(m_t.WriteRecord(Rec("A0", 9)), XB_OK);
    ASSERT_EQ(m_t.Commit(), XB_OK);
    EXPECT_EQ(Walk(m_t), (std::vector<uint32_t>{1, 5, 4, 3, 2}));
    ASSERT_EQ(m_t.SetOrder(2), XB_OK);
    EXPECT_EQ(Walk(m_t), (std::vector<uint32_t>{2, 3, 4, 5, 1}));
    // A changed key moves the record; the order goes on from its new place.
    ASSERT_EQ(m_t.SetOrder(1), XB_OK);
    ASSERT_EQ(m_t.GoTo(3), XB_OK);
    ASSERT_EQ(m_t.WriteRecord(Rec("Z", 3)), XB_OK);
    ASSERT_EQ(m_t.Skip(-1), XB_OK);
    EXPECT_EQ(m_t.RecNo(), 2u);

    ASSERT_EQ(m_t.GoTo(4), XB_OK);
    ASSERT_EQ(m_t.DeleteMark(), XB_OK);
    ASSERT_EQ(m_t.Pack(), XB_OK);
    EXPECT_EQ(m_t.RecordCount(), 4u);
    EXPECT_EQ(Walk(m_t), (std::vector<uint32_t>{1, 4, 2, 3})); // A0, K1, K4, Z
    ASSERT_EQ(m_t.Reindex(), XB_OK);
    EXPECT_EQ(Walk(m_t), (std::vector<uint32_t>{1, 4, 2, 3}));
    ASSERT_EQ(m_t.Zap(), XB_OK);
    EXPECT_TRUE(Walk(m_t).empty());
    Add("NEW", 1);
    EXPECT_EQ(Walk(m_t), (std::vector<uint32_t>{1}));

    // Reopened: the index files are read back with their expressions.
    ASSERT_EQ(m_t.Close(), XB_OK);
    ASSERT_EQ(m_t.Open(m_path, XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(m_t.OpenIndex(m_dir.File("I.NTX")), XB_OK);
    ASSERT_EQ(m_t.OpenIndex(m_dir.File("I_.NTX")), XB_OK);
    EXPECT_EQ(m_t.KeyExpression(1), "CODE");
    EXPECT_EQ(m_t.KeyExpression(2), "STR(N,5)+CODE");
    EXPECT_EQ(m_t.Order(), 2);
    ASSERT_EQ(m_t.CloseIndex(), XB_OK);
    EXPECT_EQ(m_t.Order(), 1);
    EXPECT_EQ(m_t.IndexCount(), 1);
}

TEST_F(XbIndex, NumericAndCyrillicKeys)
{
    Add("B", -5);
    Add("A", 42);
    Add("C", 7);
    ASSERT_EQ(m_t.CreateIndex(m_dir.File("N.NTX"), "N"), XB_OK);
    EXPECT_EQ(Walk(m_t), (std::vector<uint32_t>{1, 3, 2}));
    bool found = false;
    ASSERT_EQ(m_t.Seek("42", &found), XB_OK);
    EXPECT_TRUE(found);
    EXPECT_EQ(m_t.RecNo(), 2u);
    ASSERT_EQ(m_t.Seek("-5", &found), XB_OK);
    EXPECT_EQ(m_t.RecNo(), 1u);

    // Keys are CP866 bytes; seeks given in CP1251 with translation on.
    m_t.SetTranslate(true);
    ASSERT_EQ(m_t.GoTo(3), XB_OK);
    ASSERT_EQ(m_t.WriteRecord(Rec(Utf8ToCp1251("Яблоко").substr(0, 6), 7)), XB_OK);
    ASSERT_EQ(m_t.CreateIndex(m_dir.File("C.NTX"), "CODE"), XB_OK);
    ASSERT_EQ(m_t.Seek(Utf8ToCp1251("Ябл"), &found), XB_OK);
    EXPECT_TRUE(found);
    EXPECT_EQ(m_t.RecNo(), 3u);
    std::string key;
    ASSERT_EQ(m_t.KeyValue(&key), XB_OK);
    std::string stored = Utf8ToCp1251("Яблоко");
    Cp1251ToCp866(stored.data(), stored.size());
    EXPECT_EQ(key, stored);
}

TEST_F(XbIndex, ExpressionsAndDamagedIndexes)
{
    Add("A", 1);
    EXPECT_EQ(m_t.CheckExpression("CODE+STR(N,5)"), XB_OK);
    EXPECT_EQ(m_t.CheckExpression("NOSUCH"), XB_INDEX_KEY);
    EXPECT_EQ(m_t.CheckExpression("CODE+"), XB_INDEX_KEY);
    EXPECT_EQ(m_t.CreateIndex(m_dir.File("X.NTX"), "NOSUCH"), XB_INDEX_KEY);
    EXPECT_EQ(m_t.IndexCount(), 0);
    WriteFileBytes(m_dir.File("G.NTX"), std::string(1024, 'x'));
    EXPECT_TRUE(XbIsIndexError(m_t.OpenIndex(m_dir.File("G.NTX"))));
    WriteFileBytes(m_dir.File("S.NTX"), "short");
    EXPECT_TRUE(XbIsIndexError(m_t.OpenIndex(m_dir.File("S.NTX"))));
    EXPECT_EQ(m_t.OpenIndex(m_dir.File("MISSING.NTX")), XB_CANNOT_OPEN);
    EXPECT_EQ(m_t.IndexCount(), 0);
    // An index of another table whose key names a field this one lacks.
    CXbTable other;
    ASSERT_EQ(other.Create(m_dir.File("O.DBF"), {XbF("OTHER", 'C', 4)}), XB_OK);
    ASSERT_EQ(other.CreateIndex(m_dir.File("O.NTX"), "OTHER"), XB_OK);
    EXPECT_EQ(m_t.OpenIndex(m_dir.File("O.NTX")), XB_INDEX_KEY);
}

// Random appends, key changes and deletions against a sorted copy of what the order must be.
TEST_F(XbIndex, RandomChangesKeepTheOrder)
{
    ASSERT_EQ(m_t.CreateIndex(m_dir.File("R.NTX"), "CODE"), XB_OK);
    std::mt19937 rng(7);
    std::vector<std::string> codes;
    std::vector<bool> deleted;
    auto randomCode = [&] { return std::string(1, char('A' + rng() % 4)) + std::to_string(rng() % 300); };
    for (int op = 0; op < 10000; ++op) {
        int what = codes.empty() ? 0 : static_cast<int>(rng() % 10);
        if (what < 4) {
            codes.push_back(randomCode());
            deleted.push_back(false);
            Add(codes.back(), op);
        } else {
            uint32_t r = static_cast<uint32_t>(rng() % codes.size());
            ASSERT_EQ(m_t.GoTo(r + 1), XB_OK);
            if (what < 8) {
                codes[r] = randomCode();
                ASSERT_EQ(m_t.WriteRecord(Rec(codes[r], op, deleted[r])), XB_OK);
            } else {
                deleted[r] = !deleted[r];
                ASSERT_EQ(deleted[r] ? m_t.DeleteMark() : m_t.Recall(), XB_OK);
            }
        }
    }
    ASSERT_EQ(m_t.Commit(), XB_OK);
    std::vector<std::pair<std::string, uint32_t>> expected;
    for (uint32_t i = 0; i < codes.size(); ++i)
        if (!deleted[i])
            expected.emplace_back(codes[i] + std::string(6 - codes[i].size(), ' '), i + 1);
    std::sort(expected.begin(), expected.end());
    std::vector<uint32_t> order;
    for (auto& e : expected)
        order.push_back(e.second);
    EXPECT_EQ(Walk(m_t), order);
    std::reverse(order.begin(), order.end());
    EXPECT_EQ(WalkBack(m_t), order);
    // Every record as last written, whichever cache it was read through.
    for (uint32_t i = 0; i < codes.size(); ++i) {
        ASSERT_EQ(m_t.GoTo(i + 1), XB_OK);
        EXPECT_EQ(Code(m_t), codes[i] + std::string(6 - codes[i].size(), ' ')) << i + 1;
        EXPECT_EQ(m_t.IsDeleted(), deleted[i]) << i + 1;
    }
}

// An appended record is in every index once, whether it is written, left blank or followed by a
// new index.
TEST_F(XbIndex, AppendedRecordsAreIndexedOnce)
{
    ASSERT_EQ(m_t.Close(), XB_OK);
    ASSERT_EQ(m_t.Open(m_path, XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(m_t.CreateIndex(m_dir.File("A.NTX"), "CODE"), XB_OK);
    Add("M", 1);
    ASSERT_EQ(m_t.AppendBlank(), XB_OK); // left blank
    ASSERT_EQ(m_t.AppendBlank(), XB_OK);
    ASSERT_EQ(m_t.CreateIndex(m_dir.File("B.NTX"), "STR(N,5)"), XB_OK);
    ASSERT_EQ(m_t.GoTo(3), XB_OK);
    ASSERT_EQ(m_t.WriteRecord(Rec("A", 3)), XB_OK);
    ASSERT_EQ(m_t.Unlock(), XB_OK);
    ASSERT_EQ(m_t.SetOrder(1), XB_OK);
    EXPECT_EQ(Walk(m_t), (std::vector<uint32_t>{2, 3, 1}));
    ASSERT_EQ(m_t.SetOrder(2), XB_OK);
    EXPECT_EQ(Walk(m_t), (std::vector<uint32_t>{2, 1, 3}));
}

// Another open's key change is seen by an open walking the same index.
TEST_F(XbIndex, SharedOpensSeeEachOthersKeys)
{
    Add("B", 1);
    Add("D", 2);
    ASSERT_EQ(m_t.CreateIndex(m_dir.File("I.NTX"), "CODE"), XB_OK);
    ASSERT_EQ(m_t.Close(), XB_OK);
    CXbTable a, b;
    ASSERT_EQ(a.Open(m_path, XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(b.Open(m_path, XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(a.OpenIndex(m_dir.File("I.NTX")), XB_OK);
    ASSERT_EQ(b.OpenIndex(m_dir.File("I.NTX")), XB_OK);
    EXPECT_EQ(Walk(b), (std::vector<uint32_t>{1, 2}));
    ASSERT_EQ(a.AppendBlank(), XB_OK);
    ASSERT_EQ(a.WriteRecord(Rec("A", 3)), XB_OK);
    ASSERT_EQ(a.Unlock(), XB_OK);
    ASSERT_EQ(a.GoTo(2), XB_OK);
    ASSERT_EQ(a.LockRecord(2), XB_OK);
    ASSERT_EQ(a.WriteRecord(Rec("C", 2)), XB_OK);
    ASSERT_EQ(a.Unlock(), XB_OK);
    EXPECT_EQ(Walk(b), (std::vector<uint32_t>{3, 1, 2}));
    bool found = false;
    ASSERT_EQ(b.Seek("C", &found), XB_OK);
    EXPECT_TRUE(found);
    ASSERT_EQ(b.Seek("D", &found), XB_OK);
    EXPECT_FALSE(found);
}

// Two opens take turns at appends, blank appends (indexed when left, after the other open's next
// change) and key changes, with no navigation between them (which would re-read the index): each
// open's change must not go by index pages the other has changed since, or entries are lost.
TEST_F(XbIndex, InterleavedOpensKeepTheIndexComplete)
{
    CXbTable opens[2];
    OpenSharedWithIndex(opens);
    std::mt19937 rng(7);
    std::vector<std::pair<std::string, uint32_t>> expected; // key, record
    CXbTable* blank = nullptr;                              // the open whose blank append is not left yet
    uint32_t blankRecno = 0;
    auto newCode = [&] {
        char code[8];
        std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(rng() % 1000000));
        return std::string(code);
    };
    for (int i = 0; i < 600; ++i) {
        CXbTable& t = opens[rng() % 2];
        CXbTable& other = opens[&t == &opens[0] ? 1 : 0];
        ASSERT_EQ(t.AppendBlank(), XB_OK);
        const uint32_t recno = t.RecNo();
        if (rng() % 6 == 0) {
            expected.push_back({"      ", recno});
        } else {
            std::string code = newCode();
            ASSERT_EQ(t.WriteRecord(Rec(code, i)), XB_OK);
            ASSERT_EQ(t.Unlock(), XB_OK);
            expected.push_back({code, recno});
        }
        if (blank == &other) {
            ASSERT_EQ(other.Unlock(), XB_OK);
            blank = nullptr;
        }
        if (expected.back().first == "      ") {
            blank = &t;
            blankRecno = recno;
        }
        if (rng() % 5 == 0 && expected.size() > 1) {
            // The other open changes the key of an earlier record.
            auto& e = expected[rng() % (expected.size() - 1)];
            if (blank && e.second == blankRecno)
                continue;
            std::string code = newCode();
            ASSERT_EQ(other.LockRecord(e.second), XB_OK);
            ASSERT_EQ(other.GoTo(e.second), XB_OK);
            ASSERT_EQ(other.WriteRecord(Rec(code, 0)), XB_OK);
            ASSERT_EQ(other.Unlock(), XB_OK);
            e.first = code;
        }
    }
    for (CXbTable& t : opens)
        ASSERT_EQ(t.Close(), XB_OK);
    std::sort(expected.begin(), expected.end());
    std::vector<uint32_t> want;
    for (const auto& e : expected)
        want.push_back(e.second);
    CXbTable check;
    ASSERT_EQ(check.Open(m_path, XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(check.OpenIndex(m_dir.File("I.NTX")), XB_OK);
    EXPECT_EQ(Walk(check), want);
}

// Two opens append to one index in runs of 1, 3 and 40 appends each: an open a few changes behind
// forgets only the pages the header lists as written since, one further behind than the list
// reaches forgets all. A third open walks the index whole after every run, and at the end both
// walk it from what they kept.
TEST_F(XbIndex, OpensAFewAndManyChangesBehindKeepTheIndexWhole)
{
    CXbTable opens[3];
    OpenSharedWithIndex(opens);
    std::mt19937 rng(16);
    std::vector<std::pair<std::string, uint32_t>> expected; // key, record
    auto want = [&] {
        std::vector<std::pair<std::string, uint32_t>> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        std::vector<uint32_t> recnos;
        for (const auto& e : sorted)
            recnos.push_back(e.second);
        return recnos;
    };
    for (int run = 0; run < 36; ++run) {
        SCOPED_TRACE(run);
        CXbTable& t = opens[run % 2];
        const int appends = run % 3 == 0 ? 40 : run % 3 == 1 ? 1 : 3;
        for (int i = 0; i < appends; ++i) {
            char code[8];
            std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(rng() % 1000000));
            ASSERT_EQ(t.AppendBlank(), XB_OK);
            expected.push_back({code, t.RecNo()});
            ASSERT_EQ(t.WriteRecord(Rec(code, i)), XB_OK);
            ASSERT_EQ(t.Unlock(), XB_OK);
        }
        ASSERT_EQ(Walk(opens[2]), want());
    }
    for (CXbTable& t : opens)
        EXPECT_EQ(Walk(t), want());
}

// Local folder (false) or network folder (true).
class XbIndexPaths : public XbIndex, public ::testing::WithParamInterface<bool> {};

// Two processes append to a table with an index open in both: afterwards the index holds every
// record exactly once, in order.
TEST_P(XbIndexPaths, TwoProcessesKeepTheIndexComplete)
{
    CForceRemoteFiles remote(GetParam());
    ASSERT_EQ(m_t.CreateIndex(m_dir.File("P.NTX"), "CODE"), XB_OK);
    ASSERT_EQ(m_t.Close(), XB_OK);
    const int perChild = 1000;
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = ::fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            CXbTable t;
            int code =
                t.Open(m_path, XbOpenMode::Shared) != XB_OK || t.OpenIndex(m_dir.File("P.NTX")) != XB_OK ? 10 : 0;
            for (int i = 0; i < perChild && code == 0; ++i) {
                char c[16];
                std::snprintf(c, sizeof c, "%c%05d", 'A' + k, (i * 7919) % perChild);
                if (t.AppendBlank() != XB_OK || t.WriteRecord(Rec(c, i)) != XB_OK || t.Unlock() != XB_OK)
                    code = 11;
                // Now and then a key changes again, under the record's lock. The other's append
                // refuses it for the moment it holds the table: tried again, as a user answers.
                if (code == 0 && i % 10 == 0) {
                    c[0] = char('C' + k);
                    XbError locked = XB_BUSY;
                    for (int tries = 0; tries < 10000 && locked == XB_BUSY; ++tries)
                        if ((locked = t.LockRecord(t.RecNo())) == XB_BUSY)
                            ::usleep(100);
                    if (locked != XB_OK || t.WriteRecord(Rec(c, i)) != XB_OK || t.Unlock() != XB_OK)
                        code = 12;
                }
            }
            ::_exit(t.Close() != XB_OK && code == 0 ? 13 : code);
        }
    }
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(::waitpid(kid, &status, 0), kid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    }
    CXbTable t;
    ASSERT_EQ(t.Open(m_path, XbOpenMode::Exclusive), XB_OK);
    ASSERT_EQ(t.OpenIndex(m_dir.File("P.NTX")), XB_OK);
    ASSERT_EQ(t.RecordCount(), uint32_t(2 * perChild));
    std::vector<std::pair<std::string, uint32_t>> expected;
    ASSERT_EQ(t.SetOrder(0), XB_OK);
    ASSERT_EQ(t.GoTop(), XB_OK);
    for (bool ok = true; ok && !t.Eof(); ok = XbOk(t.Skip(1)))
        expected.emplace_back(Code(t), t.RecNo());
    std::sort(expected.begin(), expected.end());
    std::vector<uint32_t> order;
    for (auto& e : expected)
        order.push_back(e.second);
    ASSERT_EQ(t.SetOrder(1), XB_OK);
    EXPECT_EQ(Walk(t), order);
}

INSTANTIATE_TEST_SUITE_P(Folders, XbIndexPaths, ::testing::Bool());

namespace {

// A writer that stops for a long moment in the middle of splitting an index page: just after the
// halved page is written and before the page above links the new one. The new page is the one
// written past the file's end; the write after it is the halved page.
bool g_splitting = false;

ssize_t StallingSplitWrite(int fd, const void* data, size_t len, off_t offset)
{
    struct stat st {};
    const bool fresh = len == 1024 && ::fstat(fd, &st) == 0 && offset >= st.st_size;
    const ssize_t done = ::pwrite(fd, data, len, offset);
    if (len == 1024 && !fresh && g_splitting) {
        g_splitting = false;
        ::usleep(150 * 1000);
    }
    if (fresh)
        g_splitting = true;
    return done;
}

} // namespace

// Another process's reader meets those stalls: it waits for the change to end instead of taking
// the half-changed pages after a while, so every walk of the order sees keys ascending, each
// record once, and never fewer entries than the walk before.
TEST_F(XbIndex, AReaderWaitsForAWriterStalledInTheMiddleOfASplit)
{
    ASSERT_EQ(m_t.CreateIndex(m_dir.File("S.NTX"), "CODE"), XB_OK);
    for (int i = 0; i < 300; ++i)
        Add(std::to_string(100000 + (i * 7919) % 100000).substr(0, 6), i);
    ASSERT_EQ(m_t.Close(), XB_OK);
    const int added = 400;
    const pid_t kid = ::fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        CXbTable t;
        int code = t.Open(m_path, XbOpenMode::Shared) != XB_OK || t.OpenIndex(m_dir.File("S.NTX")) != XB_OK ? 10 : 0;
        XbSetWriteFunction(StallingSplitWrite);
        for (int i = 0; i < added && code == 0; ++i) {
            char c[16];
            std::snprintf(c, sizeof c, "%06d", (i * 104729) % 1000000);
            if (t.AppendBlank() != XB_OK || t.WriteRecord(Rec(c, i)) != XB_OK || t.Unlock() != XB_OK)
                code = 11;
        }
        XbSetWriteFunction(nullptr);
        ::_exit(t.Close() != XB_OK && code == 0 ? 12 : code);
    }
    CXbTable t;
    ASSERT_EQ(t.Open(m_path, XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(t.OpenIndex(m_dir.File("S.NTX")), XB_OK);
    int status = 0;
    size_t before = 0;
    for (bool done = false; !done;) {
        done = ::waitpid(kid, &status, WNOHANG) == kid;
        std::vector<bool> seen(300 + added + 1);
        std::string prev;
        size_t count = 0;
        ASSERT_EQ(t.GoTop(), XB_OK);
        while (!t.Eof()) {
            ASSERT_LE(t.RecNo(), seen.size() - 1);
            ASSERT_FALSE(seen[t.RecNo()]) << "record " << t.RecNo() << " twice";
            seen[t.RecNo()] = true;
            ASSERT_LE(prev, Code(t));
            prev = Code(t);
            ++count;
            ASSERT_EQ(t.Skip(1), XB_OK);
        }
        ASSERT_GE(count, before) << "entries went missing";
        before = count;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(before, size_t(300 + added));
}

// An index whose header is damaged but still says it is unique comes back unique: one record a key.
TEST_F(XbIndex, AHeaderDamagedUniqueIndexIsRebuiltUnique)
{
    for (const char* code : {"B", "A", "B", "C", "A"})
        Add(code, 1);
    ASSERT_EQ(m_t.CreateIndex(m_dir.File("U.NTX"), "CODE", /*unique=*/true), XB_OK);
    EXPECT_EQ(Walk(m_t), (std::vector<uint32_t>{2, 1, 4}));
    ASSERT_EQ(m_t.CloseAllIndexes(), XB_OK);
    {
        std::fstream f(m_dir.File("U.NTX"), std::ios::in | std::ios::out | std::ios::binary);
        const char zero[4] = {};
        f.seekp(4).write(zero, 4); // root 0
    }
    ASSERT_EQ(m_t.OpenIndex(m_dir.File("U.NTX")), XB_INDEX_HEADER);
    ASSERT_EQ(m_t.RecreateIndex(m_dir.File("U.NTX")), XB_OK);
    EXPECT_TRUE(m_t.Order() > 0 && m_t.KeyExpression() == "CODE");
    EXPECT_EQ(Walk(m_t), (std::vector<uint32_t>{2, 1, 4}));
    std::ifstream f(m_dir.File("U.NTX"), std::ios::binary);
    char flag = 0;
    f.seekg(278).read(&flag, 1);
    EXPECT_EQ(flag, 1);
}

namespace {

// Another open's commit made from inside an append's first write, while the append holds its lock.
CXbTable* g_committer = nullptr;
bool g_armed = false;
int g_commit = -1;

ssize_t CommitDuringTheAppend(int fd, const void* data, size_t len, off_t offset)
{
    if (g_armed) {
        g_armed = false;
        std::string image = " Z         1";
        int err = g_committer->GoTo(1);
        if (err == XB_OK)
            err = g_committer->WriteRecord(image);
        g_commit = err == XB_OK ? g_committer->Commit() : err;
    }
    return ::pwrite(fd, data, len, offset);
}

} // namespace

// One open's append and another open's change of keys hold their locks at the same time: the
// commit is granted at once, not after the append.
TEST_F(XbIndex, AnAppendAndAnotherOpensCommitHoldTheirLocksAtOnce)
{
    ASSERT_EQ(m_t.CreateIndex(m_dir.File("O.NTX"), "CODE"), XB_OK);
    Add("A", 1);
    Add("B", 2);
    ASSERT_EQ(m_t.Close(), XB_OK);
    CXbTable appender, committer;
    for (CXbTable* t : {&appender, &committer}) {
        ASSERT_EQ(t->Open(m_path, XbOpenMode::Shared), XB_OK);
        ASSERT_EQ(t->OpenIndex(m_dir.File("O.NTX")), XB_OK);
    }
    // Taken before: an append in progress refuses record locks (it holds the file-lock byte).
    ASSERT_EQ(committer.LockRecord(1), XB_OK);
    ASSERT_EQ(Rec("Z", 1), " Z         1");
    g_committer = &committer;
    g_commit = -1;
    g_armed = true;
    XbSetWriteFunction(CommitDuringTheAppend);
    const XbError appended = appender.AppendBlank();
    XbSetWriteFunction(nullptr);
    ASSERT_EQ(appended, XB_OK);
    EXPECT_FALSE(g_armed);
    EXPECT_EQ(g_commit, XB_OK);
    ASSERT_EQ(appender.WriteRecord(Rec("C", 3)), XB_OK);
    ASSERT_EQ(appender.Unlock(), XB_OK);
    ASSERT_EQ(committer.Unlock(), XB_OK);
    EXPECT_EQ(Walk(committer), (std::vector<uint32_t>{2, 3, 1}));
    EXPECT_EQ(Walk(appender), (std::vector<uint32_t>{2, 3, 1}));
}
