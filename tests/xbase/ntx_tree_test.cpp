// The index as a tree: order, seeks, equal keys, random changes against a sorted copy, bulk build.
#include "tests/xbase/ntx_fixture.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace {

TEST(NtxTree, EmptyIndexIsAtBothEnds)
{
    CNtxFile f;
    CNtxIndex idx;
    ASSERT_EQ(f.Create(idx, 10), XB_OK);
    EXPECT_EQ(idx.GoTop(), XB_OK);
    EXPECT_TRUE(idx.Eof());
    EXPECT_TRUE(idx.Bof());
    EXPECT_EQ(idx.Recno(), 0u);
    bool found = true;
    EXPECT_EQ(idx.Seek("A", 1, found), XB_OK);
    EXPECT_FALSE(found);
    EXPECT_TRUE(idx.Eof());
    uint64_t n = 1;
    std::string why;
    EXPECT_EQ(idx.Check(&why, &n), XB_OK) << why;
    EXPECT_EQ(n, 0u);
}

TEST(NtxTree, EqualKeysStayInRecordOrderAndSkipAcrossThem)
{
    CNtxFile f;
    CNtxIndex idx;
    ASSERT_EQ(f.Create(idx, 4), XB_OK);
    // Enough equal keys to spread over several pages.
    std::vector<uint32_t> recnos;
    for (uint32_t r = 1; r <= 600; ++r)
        recnos.push_back(r);
    std::mt19937 rng(7);
    std::shuffle(recnos.begin(), recnos.end(), rng);
    for (uint32_t r : recnos)
        ASSERT_EQ(idx.Insert(r % 3 == 0 ? "BBBB" : (r % 3 == 1 ? "AAAA" : "CCCC"), r), XB_OK);
    bool found = false;
    ASSERT_EQ(idx.Seek("BBBB", 4, found), XB_OK);
    ASSERT_TRUE(found);
    uint32_t last = 0;
    int count = 0;
    while (!idx.Eof() && std::string(idx.CurrentKey(), 4) == "BBBB") {
        EXPECT_GT(idx.Recno(), last);
        last = idx.Recno();
        ++count;
        ASSERT_EQ(idx.Next(), XB_OK);
    }
    EXPECT_EQ(count, 200);
    ASSERT_FALSE(idx.Eof());
    EXPECT_EQ(std::string(idx.CurrentKey(), 4), "CCCC");
    EXPECT_EQ(idx.Recno(), 2u);
    // And back again across the boundary.
    ASSERT_EQ(idx.Prev(), XB_OK);
    EXPECT_EQ(std::string(idx.CurrentKey(), 4), "BBBB");
    EXPECT_EQ(idx.Recno(), 600u);
    std::string why;
    EXPECT_EQ(idx.Check(&why), XB_OK) << why;
}

TEST(NtxTree, SeekExactPartialAndSoft)
{
    CNtxFile f;
    CNtxIndex idx;
    ASSERT_EQ(f.Create(idx, 8), XB_OK);
    const char* words[] = {"APPLE", "APRICOT", "BANANA", "CHERRY", "APPLE"};
    uint32_t r = 1;
    for (const char* w : words)
        ASSERT_EQ(idx.Insert(NtxPad(w, 8).c_str(), r++), XB_OK);

    struct Case {
        std::string key;
        bool found;
        std::string at; // empty: end of file
        uint32_t recno;
    };
    const Case cases[] = {
        {NtxPad("APPLE", 8), true, "APPLE", 1},
        {"AP", true, "APPLE", 1},
        {"APR", true, "APRICOT", 2},
        {"APZ", false, "BANANA", 3},
        {"A", true, "APPLE", 1},
        {"0", false, "APPLE", 1},
        {"CHERRY  X", true, "CHERRY", 4}, // longer than the key: only the key's length counts
        {"D", false, "", 0},
        {"", true, "APPLE", 1},
    };
    for (const Case& c : cases) {
        bool found = !c.found;
        ASSERT_EQ(idx.Seek(c.key.data(), c.key.size(), found), XB_OK) << c.key;
        EXPECT_EQ(found, c.found) << c.key;
        if (c.at.empty()) {
            EXPECT_TRUE(idx.Eof()) << c.key;
        } else {
            ASSERT_FALSE(idx.Eof()) << c.key;
            EXPECT_EQ(std::string(idx.CurrentKey(), 8), NtxPad(c.at, 8)) << c.key;
            EXPECT_EQ(idx.Recno(), c.recno) << c.key;
        }
    }
    // A record reached by number continues the order from itself.
    bool found = false;
    ASSERT_EQ(idx.SeekRecord(NtxPad("APPLE", 8).c_str(), 5, found), XB_OK);
    EXPECT_TRUE(found);
    ASSERT_EQ(idx.Next(), XB_OK);
    EXPECT_EQ(idx.Recno(), 2u);
    ASSERT_EQ(idx.SeekRecord(NtxPad("APPLE", 8).c_str(), 3, found), XB_OK);
    EXPECT_FALSE(found);
    EXPECT_EQ(idx.Recno(), 5u);
}

TEST(NtxTree, EndsOfTheOrder)
{
    CNtxFile f;
    CNtxIndex idx;
    ASSERT_EQ(f.Create(idx, 3), XB_OK);
    for (uint32_t r = 1; r <= 300; ++r)
        ASSERT_EQ(idx.Insert(std::to_string(100 + r).c_str(), r), XB_OK);
    ASSERT_EQ(idx.GoBottom(), XB_OK);
    EXPECT_EQ(idx.Recno(), 300u);
    ASSERT_EQ(idx.Next(), XB_OK);
    EXPECT_TRUE(idx.Eof());
    ASSERT_EQ(idx.Prev(), XB_OK); // from the end of file back to the last entry
    EXPECT_EQ(idx.Recno(), 300u);
    ASSERT_EQ(idx.GoTop(), XB_OK);
    ASSERT_EQ(idx.Prev(), XB_OK);
    EXPECT_TRUE(idx.Bof());
    ASSERT_EQ(idx.Next(), XB_OK); // from the beginning of file on to the first entry
    EXPECT_EQ(idx.Recno(), 1u);
}

// Random inserts, deletes and key changes against a sorted copy, with the invariant checker
// after every few hundred and a full walk both ways at the end.
class NtxRandom : public ::testing::TestWithParam<uint16_t> {};

TEST_P(NtxRandom, TreeStaysValidAfterTenThousandChanges)
{
    const uint16_t keyLen = GetParam();
    CNtxFile f;
    CNtxIndex idx;
    ASSERT_EQ(f.Create(idx, keyLen), XB_OK);
    std::mt19937 rng(keyLen);
    std::set<CNtxEntry> copy;
    std::map<uint32_t, std::string> keyOf;
    uint32_t nextRecno = 1;
    auto randomKey = [&] {
        std::string k(keyLen, ' ');
        // Few distinct leading bytes, so that equal keys and long equal prefixes are common.
        size_t n = std::min<size_t>(keyLen, 3);
        for (size_t i = 0; i < n; ++i)
            k[i] = static_cast<char>('A' + rng() % 4);
        k[keyLen - 1] = static_cast<char>(rng() % 256);
        return k;
    };
    for (int op = 0; op < 10000; ++op) {
        unsigned what = rng() % 10;
        if (what < 5 || keyOf.empty()) {
            std::string k = randomKey();
            uint32_t r = nextRecno++;
            ASSERT_EQ(idx.Insert(k.data(), r), XB_OK);
            copy.insert({k, r});
            keyOf[r] = k;
        } else {
            auto it = keyOf.begin();
            std::advance(it, rng() % keyOf.size());
            uint32_t r = it->first;
            if (what < 8) {
                ASSERT_EQ(idx.Erase(it->second.data(), r), XB_OK);
                copy.erase({it->second, r});
                keyOf.erase(it);
            } else {
                std::string k = randomKey();
                ASSERT_EQ(idx.Update(it->second.data(), k.data(), r), XB_OK);
                copy.erase({it->second, r});
                copy.insert({k, r});
                it->second = k;
            }
        }
        if (op % 500 == 499) {
            std::string why;
            uint64_t n = 0;
            ASSERT_EQ(idx.Check(&why, &n), XB_OK) << "after " << op << ": " << why;
            ASSERT_EQ(n, copy.size());
        }
    }
    std::vector<CNtxEntry> expect(copy.begin(), copy.end());
    EXPECT_EQ(NtxWalk(idx), expect);
    std::reverse(expect.begin(), expect.end());
    EXPECT_EQ(NtxWalkBack(idx), expect);
    // What was written is what a fresh open reads.
    CNtxIndex again;
    ASSERT_EQ(f.Open(again, keyLen), XB_OK);
    std::reverse(expect.begin(), expect.end());
    EXPECT_EQ(NtxWalk(again), expect);
    std::string why;
    EXPECT_EQ(again.Check(&why), XB_OK) << why;
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, NtxRandom, ::testing::Values<uint16_t>(4, 10, 100, 257));

TEST(NtxTree, DeletingEverythingLeavesAnEmptyValidTree)
{
    CNtxFile f;
    CNtxIndex idx;
    ASSERT_EQ(f.Create(idx, 20), XB_OK);
    std::vector<std::string> keys;
    for (int i = 0; i < 2000; ++i)
        keys.push_back(NtxPad("K" + std::to_string(i * 7919 % 2000), 20));
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(idx.Insert(keys[i].data(), uint32_t(i + 1)), XB_OK);
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(idx.Erase(keys[i].data(), uint32_t(i + 1)), XB_OK) << i;
    uint64_t n = 1;
    std::string why;
    EXPECT_EQ(idx.Check(&why, &n), XB_OK) << why;
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(idx.Erase(keys[0].data(), 1), XB_INDEX_MISSING);
    // Freed pages are used again rather than growing the file.
    off_t before = lseek(f.fds[0], 0, SEEK_END);
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(idx.Insert(keys[i].data(), uint32_t(i + 1)), XB_OK);
    EXPECT_LE(lseek(f.fds[0], 0, SEEK_END), before);
    EXPECT_EQ(idx.Check(&why, &n), XB_OK) << why;
    EXPECT_EQ(n, keys.size());
}

TEST(NtxTree, BulkBuildGivesTheSortedOrderAndTakesChangesAfterwards)
{
    CNtxFile f;
    CNtxIndex idx;
    ASSERT_EQ(f.Create(idx, 10), XB_OK);
    std::mt19937 rng(3);
    for (size_t count : {size_t(0), size_t(1), size_t(50), size_t(51), size_t(2600), size_t(30000)}) {
        CNtxKeyList keys(10);
        std::vector<CNtxEntry> expect;
        for (uint32_t r = 1; r <= count; ++r) {
            std::string k = NtxPad(std::to_string(rng() % (count / 3 + 1)), 10);
            keys.Add(k.data(), r);
            expect.emplace_back(k, r);
        }
        ASSERT_EQ(idx.Build(keys), XB_OK);
        std::sort(expect.begin(), expect.end());
        std::string why;
        uint64_t n = 0;
        ASSERT_EQ(idx.Check(&why, &n), XB_OK) << count << ": " << why;
        EXPECT_EQ(n, count);
        ASSERT_EQ(NtxWalk(idx), expect) << count;
    }
    // The built tree takes inserts and deletes like any other.
    for (uint32_t r = 200000; r < 203000; ++r)
        ASSERT_EQ(idx.Insert(NtxPad(std::to_string(r % 977), 10).data(), r), XB_OK);
    for (uint32_t r = 1; r < 3000; ++r) {
        ASSERT_EQ(idx.GoTop(), XB_OK);
        std::string k(idx.CurrentKey(), 10);
        ASSERT_EQ(idx.Erase(k.data(), idx.Recno()), XB_OK);
    }
    std::string why;
    EXPECT_EQ(idx.Check(&why), XB_OK) << why;
}

TEST(NtxTree, UpdateOfAMissingKeyIsReportedAndChangesNothing)
{
    CNtxFile f;
    CNtxIndex idx;
    ASSERT_EQ(f.Create(idx, 2), XB_OK);
    ASSERT_EQ(idx.Insert("AA", 1), XB_OK);
    EXPECT_EQ(idx.Update("ZZ", "BB", 2), XB_INDEX_MISSING);
    EXPECT_EQ(idx.Update("AA", "AA", 1), XB_OK);
    std::vector<CNtxEntry> expect = {{"AA", 1}};
    EXPECT_EQ(NtxWalk(idx), expect);
    bool found = false;
    EXPECT_EQ(idx.Find("AA", 1, found), XB_OK);
    EXPECT_TRUE(found);
    EXPECT_EQ(idx.Find("AA", 2, found), XB_OK);
    EXPECT_FALSE(found);
    EXPECT_EQ(idx.Insert("AA", 1), XB_OK); // already there: nothing added
    EXPECT_EQ(NtxWalk(idx), expect);
}

TEST(NtxTree, UniqueIndexKeepsTheFirstRecordOfAKey)
{
    CNtxFile f;
    CNtxIndex idx;
    ASSERT_EQ(f.Create(idx, 2, false, true), XB_OK);
    ASSERT_EQ(idx.Insert("AA", 1), XB_OK);
    ASSERT_EQ(idx.Insert("AA", 2), XB_OK);
    ASSERT_EQ(idx.Insert("BB", 3), XB_OK);
    std::vector<CNtxEntry> expect = {{"AA", 1}, {"BB", 3}};
    EXPECT_EQ(NtxWalk(idx), expect);
    EXPECT_EQ(idx.Erase("AA", 2), XB_OK);
    CNtxKeyList keys(2);
    keys.Add("BB", 5);
    keys.Add("AA", 4);
    keys.Add("AA", 2);
    ASSERT_EQ(idx.Build(keys), XB_OK);
    expect = {{"AA", 2}, {"BB", 5}};
    EXPECT_EQ(NtxWalk(idx), expect);
}

} // namespace
