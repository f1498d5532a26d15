// The index as a file: the published byte layout both ways, damage reported by code, failed
// writes, and two opens of one file in shared mode.
#include "tests/xbase/ntx_fixture.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

uint16_t Get16(const std::string& s, size_t at)
{
    return static_cast<uint16_t>(uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8));
}
uint32_t Get32(const std::string& s, size_t at) { return Get16(s, at) | (uint32_t(Get16(s, at + 2)) << 16); }
void Put16(std::string& s, size_t at, uint16_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& s, size_t at, uint32_t v)
{
    Put16(s, at, static_cast<uint16_t>(v));
    Put16(s, at + 2, static_cast<uint16_t>(v >> 16));
}

std::string ReadFile(const std::string& path)
{
    std::string s;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return s;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

void WriteFile(const std::string& path, const std::string& s)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(s.data(), 1, s.size(), f);
    fclose(f);
}

std::string Key10(uint32_t i)
{
    char buf[16];
    snprintf(buf, sizeof buf, "K%08u ", i);
    return std::string(buf, 10);
}

// 500 keys built bottom-up: ten leaves at pages 1..10, the root at page 11.
void BuildFive(CNtxFile& f)
{
    CNtxIndex idx;
    ASSERT_EQ(f.Create(idx, 10), XB_OK);
    CNtxKeyList keys(10);
    for (uint32_t r = 1; r <= 500; ++r)
        keys.Add(Key10(r).data(), r);
    ASSERT_EQ(idx.Build(keys), XB_OK);
}

TEST(NtxFile, HeaderAndPagesAreInThePublishedLayout)
{
    CNtxFile f;
    BuildFive(f);
    std::string s = ReadFile(f.path);
    ASSERT_EQ(s.size(), 12u * 1024);
    EXPECT_EQ(Get16(s, 0), 6);          // signature
    EXPECT_EQ(Get32(s, 4), 11u * 1024); // root
    EXPECT_EQ(Get32(s, 8), 0u);         // no free page
    EXPECT_EQ(Get16(s, 12), 18);        // item size
    EXPECT_EQ(Get16(s, 14), 10);        // key size
    EXPECT_EQ(Get16(s, 16), 0);         // decimals
    EXPECT_EQ(Get16(s, 18), 50);        // max items
    EXPECT_EQ(Get16(s, 20), 25);        // half page
    EXPECT_EQ(std::string(s.data() + 22), "K");
    EXPECT_EQ(s[278], 0); // not unique
    // The root: nine keys over ten leaves; item 0 points at the first leaf.
    const size_t root = 11 * 1024;
    ASSERT_EQ(Get16(s, root), 9);
    uint16_t slot0 = Get16(s, root + 2);
    EXPECT_EQ(Get32(s, root + slot0), 1024u);
    // The first leaf holds the smallest keys, children 0.
    const size_t leaf = 1024;
    uint16_t n = Get16(s, leaf);
    EXPECT_GE(n, 25);
    uint16_t first = Get16(s, leaf + 2);
    EXPECT_EQ(Get32(s, leaf + first), 0u);
    EXPECT_EQ(Get32(s, leaf + first + 4), 1u);
    EXPECT_EQ(s.substr(leaf + first + 8, 10), Key10(1));
    // The root's first key follows the first leaf's last.
    uint16_t lastSlot = Get16(s, leaf + 2 + 2 * (n - 1));
    EXPECT_EQ(Get32(s, leaf + lastSlot + 4), n);
    EXPECT_EQ(Get32(s, root + slot0 + 4), uint32_t(n) + 1);
}

// A file laid out as another program may write it: the offset table not in slot order, items
// anywhere in the page, free slots holding stale data.
TEST(NtxFile, ReadsPagesThroughTheirOffsetTable)
{
    std::string s(3 * 1024, '\0');
    Put16(s, 0, 6);
    Put16(s, 2, 41);
    Put32(s, 4, 2048); // root
    Put16(s, 12, 12);  // item size
    Put16(s, 14, 4);   // key size
    Put16(s, 18, 4);   // max items (fewer than would fit)
    Put16(s, 20, 2);
    std::memcpy(&s[22], "K", 1);
    auto item = [&](size_t page, size_t at, uint32_t child, uint32_t recno, const char* key) {
        Put32(s, page + at, child);
        Put32(s, page + at + 4, recno);
        std::memcpy(&s[page + at + 8], key, 4);
    };
    // Leaf at 1024: keys BBBB(2) DDDD(4) in slots placed backwards.
    size_t leaf = 1024;
    Put16(s, leaf, 2);
    const uint16_t slots[] = {500, 400, 300, 200, 100};
    for (int i = 0; i < 5; ++i)
        Put16(s, leaf + 2 + 2 * i, slots[i]);
    item(leaf, 500, 0, 2, "BBBB");
    item(leaf, 400, 0, 4, "DDDD");
    const char zeros[4] = {};
    item(leaf, 300, 0, 0, zeros);
    item(leaf, 200, 0, 77, "ZZZZ"); // stale: beyond the count
    // A second leaf at 3072 with FFFF(6), and the root at 2048 holding EEEE(5) between them.
    s.resize(4 * 1024, '\0');
    size_t leaf2 = 3 * 1024;
    Put16(s, leaf2, 1);
    for (int i = 0; i < 5; ++i)
        Put16(s, leaf2 + 2 + 2 * i, uint16_t(12 + 12 * (4 - i)));
    item(leaf2, 60, 0, 6, "FFFF");
    item(leaf2, 48, 0, 0, "\0\0\0");
    size_t root = 2048;
    Put16(s, root, 1);
    for (int i = 0; i < 5; ++i)
        Put16(s, root + 2 + 2 * i, uint16_t(900 - 12 * i));
    item(root, 900, 1024, 5, "EEEE");
    item(root, 888, 3 * 1024, 0, "\0\0\0");
    CNtxFile f;
    WriteFile(f.path, s);
    CNtxIndex idx;
    ASSERT_EQ(f.Open(idx, 4), XB_OK);
    std::vector<CNtxEntry> expect = {{"BBBB", 2}, {"DDDD", 4}, {"EEEE", 5}, {"FFFF", 6}};
    EXPECT_EQ(NtxWalk(idx), expect);
    std::reverse(expect.begin(), expect.end());
    EXPECT_EQ(NtxWalkBack(idx), expect);
    bool found = false;
    ASSERT_EQ(idx.Seek("C", 1, found), XB_OK);
    EXPECT_FALSE(found);
    EXPECT_EQ(idx.Recno(), 4u);
    // Changing it keeps it readable and in order.
    ASSERT_EQ(idx.Insert("CCCC", 3), XB_OK);
    ASSERT_EQ(idx.Erase("EEEE", 5), XB_OK);
    expect = {{"BBBB", 2}, {"CCCC", 3}, {"DDDD", 4}, {"FFFF", 6}};
    EXPECT_EQ(NtxWalk(idx), expect);
    EXPECT_EQ(Get16(ReadFile(f.path), 2), 43); // the version counts both changes
}

// The first error of a walk over the whole order, both ways, and of seeks.
int WalkError(CNtxIndex& idx)
{
    int rc = idx.GoTop();
    for (int steps = 0; rc == XB_OK && !idx.Eof() && steps < 100000; ++steps)
        rc = idx.Next();
    if (rc != XB_OK)
        return rc;
    rc = idx.GoBottom();
    for (int steps = 0; rc == XB_OK && !idx.Bof() && steps < 100000; ++steps)
        rc = idx.Prev();
    if (rc != XB_OK)
        return rc;
    bool found;
    for (uint32_t r = 1; r <= 500 && rc == XB_OK; r += 7)
        rc = idx.Seek(Key10(r).data(), 10, found);
    return rc;
}

struct Damage {
    const char* what;
    std::function<void(std::string&)> change;
    int openCode; // XB_OK when the open succeeds and the walk finds it
    int walkCode;
};

class NtxDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(NtxDamage, IsReportedWithItsCode)
{
    const Damage& d = GetParam();
    CNtxFile f;
    BuildFive(f);
    std::string s = ReadFile(f.path);
    d.change(s);
    WriteFile(f.path, s);
    CNtxIndex idx;
    int rc = f.Open(idx, 10);
    ASSERT_EQ(rc, d.openCode) << d.what;
    if (rc != XB_OK)
        return;
    EXPECT_EQ(WalkError(idx), d.walkCode) << d.what;
    std::string why;
    EXPECT_NE(idx.Check(&why), XB_OK) << d.what;
    // Changes on a damaged tree fail with a code too, and never crash.
    for (uint32_t r = 1; r <= 500; r += 13) {
        int ins = idx.Insert(Key10(r + 1000).data(), r + 1000);
        int del = idx.Erase(Key10(r).data(), r);
        EXPECT_TRUE(ins == XB_OK || XbIsIndexError(ins)) << d.what << ins;
        EXPECT_TRUE(del == XB_OK || XbIsIndexError(del)) << d.what << del;
    }
}

const size_t kRoot = 11 * 1024;
const size_t kLeaf = 3 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Files, NtxDamage,
    ::
        testing::
            Values(
                Damage{"signature", [](std::string& s) { Put16(s, 0, 0x99); }, XB_INDEX_HEADER, 0},
                Damage{"truncated", [](std::string& s) { s.resize(s.size() - 100); }, XB_INDEX_SIZE, 0},
                Damage{"header only", [](std::string& s) { s.resize(1024); }, XB_INDEX_SIZE, 0},
                Damage{"short header", [](std::string& s) { s.resize(300); }, XB_INDEX_HEADER, 0},
                Damage{"key length",
                       [](std::string& s) {
                           Put16(s, 14, 11);
                           Put16(s, 12, 19);
                       },
                       XB_INDEX_HEADER, 0},
                Damage{"item size", [](std::string& s) { Put16(s, 12, 20); }, XB_INDEX_HEADER, 0},
                Damage{"max items", [](std::string& s) { Put16(s, 18, 70); }, XB_INDEX_HEADER, 0},
                Damage{"expression", [](std::string& s) { std::memcpy(&s[22], "NOSUCH", 7); }, XB_INDEX_KEY, 0},
                Damage{"root outside", [](std::string& s) { Put32(s, 4, 40 * 1024); }, XB_INDEX_HEADER, 0},
                Damage{"count", [](std::string& s) { Put16(s, kRoot, 60); }, XB_OK, XB_INDEX_COUNT},
                Damage{"child outside",
                       [](std::string& s) { Put32(s, kRoot + Get16(s, kRoot + 2 + 2 * 3), 0x7FFFFC00); }, XB_OK,
                       XB_INDEX_LINK},
                Damage{"child unaligned", [](std::string& s) { Put32(s, kRoot + Get16(s, kRoot + 2 + 2 * 3), 5000); },
                       XB_OK, XB_INDEX_LINK},
                Damage{"leaf and inner mixed", [](std::string& s) { Put32(s, kRoot + Get16(s, kRoot + 2 + 2 * 9), 0); },
                       XB_OK, XB_INDEX_LINK},
                Damage{"loop to the root",
                       [](std::string& s) {
                           // A leaf turned into an inner page whose every link leads back to the root.
                           for (int i = 0; i <= Get16(s, kLeaf); ++i)
                               Put32(s, kLeaf + Get16(s, kLeaf + 2 + 2 * i), uint32_t(kRoot));
                       },
                       XB_OK, XB_INDEX_LINK},
                Damage{"keys swapped",
                       [](std::string& s) {
                           uint16_t a = Get16(s, kLeaf + 2), b = Get16(s, kLeaf + 4);
                           std::string ka = s.substr(kLeaf + a + 8, 10);
                           s.replace(kLeaf + a + 8, 10, s.substr(kLeaf + b + 8, 10));
                           s.replace(kLeaf + b + 8, 10, ka);
                       },
                       XB_OK, XB_INDEX_ORDER},
                Damage{"item outside the page", [](std::string& s) { Put16(s, kLeaf + 2 + 2 * 5, 1020); }, XB_OK,
                       XB_INDEX_PAGE},
                Damage{"item over the offsets", [](std::string& s) { Put16(s, kLeaf + 2 + 2 * 5, 4); }, XB_OK,
                       XB_INDEX_PAGE},
                Damage{"record 0", [](std::string& s) { Put32(s, kLeaf + Get16(s, kLeaf + 2 + 2 * 4) + 4, 0); },
                       XB_OK, XB_INDEX_RECNO},
                Damage{
                    "garbage page",
                    [](std::string& s) {
                        for (size_t i = 0; i < 1024; ++i)
                            s[kLeaf + i] = char(i * 37 + 11);
                    },
                    XB_OK, XB_INDEX_COUNT}));

TEST(NtxFile, FailedWriteIsReportedAndChangesNothing)
{
    for (bool shared : {false, true}) {
        CNtxFile f;
        BuildFive(f);
        std::string before = ReadFile(f.path);
        CNtxIndex idx;
        ASSERT_EQ(f.Open(idx, 10, shared, O_RDONLY), XB_OK);
        EXPECT_EQ(idx.Insert(Key10(9999).data(), 9999), XB_WRITE);
        EXPECT_EQ(idx.Erase(Key10(7).data(), 7), XB_WRITE);
        CNtxKeyList keys(10);
        keys.Add(Key10(1).data(), 1);
        EXPECT_EQ(idx.Build(keys), XB_WRITE);
        EXPECT_EQ(ReadFile(f.path), before);
        // The open still reads the tree as it is on disk.
        EXPECT_EQ(NtxWalk(idx).size(), 500u);
    }
}

// The disk refuses to grow the file (the size limit stands for a full disk): the insert that needs
// a new page fails and leaves the file byte for byte as it was.
TEST(NtxFile, InsertThatCannotGrowTheFileLeavesItAsItWas)
{
    CNtxFile f;
    BuildFive(f);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct stat st;
        stat(f.path.c_str(), &st);
        struct rlimit lim = {static_cast<rlim_t>(st.st_size), static_cast<rlim_t>(st.st_size)};
        setrlimit(RLIMIT_FSIZE, &lim);
        CNtxIndex idx;
        int fd = open(f.path.c_str(), O_RDWR);
        if (idx.Open(fd, CNtxFile::Fields(10), false) != XB_OK)
            _exit(2);
        for (uint32_t r = 1; r < 200; ++r) {
            std::string before = ReadFile(f.path);
            std::string k = Key10(1);
            k[9] = static_cast<char>('A' + r % 26);
            int rc = idx.Insert(k.data(), 1000 + r);
            if (rc == XB_WRITE)
                _exit(ReadFile(f.path) == before ? 0 : 3);
            if (rc != XB_OK)
                _exit(4);
        }
        _exit(5); // never needed a new page
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    CNtxIndex idx;
    ASSERT_EQ(f.Open(idx, 10), XB_OK);
    std::string why;
    EXPECT_EQ(idx.Check(&why), XB_OK) << why;
}

TEST(NtxFile, SharedOpensSeeEachOthersChanges)
{
    CNtxFile f;
    CNtxIndex a, b;
    ASSERT_EQ(f.Create(a, 10, true), XB_OK);
    ASSERT_EQ(f.Open(b, 10, true), XB_OK);
    for (uint32_t r = 1; r <= 300; ++r)
        ASSERT_EQ(a.Insert(Key10(r * 2).data(), r * 2), XB_OK);
    ASSERT_EQ(b.Sync(), XB_OK);
    EXPECT_EQ(NtxWalk(b).size(), 300u);
    // b stands on an entry that a then removes: b continues with the entry after it.
    bool found = false;
    ASSERT_EQ(b.Seek(Key10(200).data(), 10, found), XB_OK);
    ASSERT_TRUE(found);
    ASSERT_EQ(a.Sync(), XB_OK);
    ASSERT_EQ(a.Erase(Key10(200).data(), 200), XB_OK);
    ASSERT_EQ(a.Insert(Key10(201).data(), 201), XB_OK);
    ASSERT_EQ(b.Sync(), XB_OK);
    ASSERT_EQ(b.Next(), XB_OK);
    EXPECT_EQ(b.Recno(), 201u);
    ASSERT_EQ(b.Prev(), XB_OK);
    EXPECT_EQ(b.Recno(), 198u);
    // b writes too; a sees it.
    ASSERT_EQ(b.Insert(Key10(1).data(), 1), XB_OK);
    ASSERT_EQ(a.Sync(), XB_OK);
    ASSERT_EQ(a.GoTop(), XB_OK);
    EXPECT_EQ(a.Recno(), 1u);
    std::string why;
    EXPECT_EQ(a.Check(&why), XB_OK) << why;
    // The change counter in the header moved with every change and is even at rest.
    std::string s = ReadFile(f.path);
    EXPECT_EQ(Get32(s, 1016) % 2, 0u);
    EXPECT_EQ(Get16(s, 2), a.Header().version);
}

// A writer that died in the middle of a change leaves the counter odd: readers go on, and the next
// change makes it even again.
TEST(NtxFile, CounterLeftOddByADeadWriter)
{
    CNtxFile f;
    BuildFive(f);
    std::string s = ReadFile(f.path);
    Put32(s, 1016, 77);
    WriteFile(f.path, s);
    CNtxIndex reader, writer;
    ASSERT_EQ(f.Open(reader, 10, true), XB_OK);
    ASSERT_EQ(f.Open(writer, 10, true), XB_OK);
    EXPECT_EQ(NtxWalk(reader).size(), 500u);
    ASSERT_EQ(writer.Insert(Key10(0).data(), 9000), XB_OK);
    EXPECT_EQ(Get32(ReadFile(f.path), 1016) % 2, 0u);
    ASSERT_EQ(reader.GoTop(), XB_OK);
    EXPECT_EQ(reader.Recno(), 9000u);
}

TEST(NtxFile, NumericKeysOrderNegativeBeforePositive)
{
    CXbField qty;
    qty.name = "QTY";
    qty.type = 'N';
    qty.len = 6;
    qty.dec = 1;
    qty.offset = 1;
    CXbKeyExpr key;
    ASSERT_EQ(key.Compile("QTY", {qty}), XB_OK);
    CNtxFile f;
    CNtxIndex idx;
    ASSERT_EQ(idx.Create(f.OpenFd(), std::move(key), false, false), XB_OK);
    EXPECT_EQ(idx.Header().keyDec, 1);
    const char* stored[] = {"   5.0", " -12.5", "   0.0", "  -1.0", " 100.0", "  -0.5"};
    uint32_t r = 1;
    for (const char* v : stored) {
        std::string rec = std::string(" ") + v;
        ASSERT_EQ(idx.Insert(idx.Key().Eval(rec.data()).data(), r++), XB_OK);
    }
    std::vector<uint32_t> order;
    for (const CNtxEntry& e : NtxWalk(idx))
        order.push_back(e.second);
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 4, 6, 3, 1, 5}));
    char seek[6];
    CXbKeyExpr::EncodeNumber(-1, 6, 1, seek);
    bool found = false;
    ASSERT_EQ(idx.Seek(seek, 6, found), XB_OK);
    EXPECT_TRUE(found);
    EXPECT_EQ(idx.Recno(), 4u);
}

} // namespace
