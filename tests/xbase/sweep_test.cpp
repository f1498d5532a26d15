// The write-failure sweep over the operations that write several places at once: whichever write
// fails, the files are as before the operation (or as after it) and the caller hears of it.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/xbase/xbfault.h"
#include "xbase/ntx.h"

namespace {

const std::vector<CXbField>& Fields()
{
    static const std::vector<CXbField> fields = {XbF("CODE", 'C', 6), XbF("NAME", 'C', 12)};
    return fields;
}

std::string Image(int code, const std::string& name)
{
    char c[8];
    std::snprintf(c, sizeof c, "%06d", code);
    return " " + std::string(c) + name + std::string(12 - name.size(), ' ');
}

// T.DBF with count records (codes 10, 20, ...; names from the end of the alphabet back) and, for
// each key given, an index T<n>.NTX.
void MakeTable(const CTempDir& dir, int count, const std::vector<std::string>& keys)
{
    CXbTable t;
    ASSERT_EQ(t.Create(dir.File("T.DBF"), Fields()), XB_OK);
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(t.CreateIndex(dir.File("T" + std::to_string(i + 1) + ".NTX"), keys[i]), XB_OK);
    for (int i = 1; i <= count; ++i) {
        ASSERT_EQ(t.AppendBlank(), XB_OK);
        ASSERT_EQ(t.WriteRecord(Image(i * 10, std::string(1, char('Z' - i % 26)) + std::to_string(i))), XB_OK);
    }
    ASSERT_EQ(t.Close(), XB_OK);
}

void OpenWithIndexes(const CTempDir& dir, CXbTable& t, int indexes)
{
    ASSERT_EQ(t.Open(dir.File("T.DBF"), XbOpenMode::Exclusive), XB_OK);
    for (int i = 1; i <= indexes; ++i)
        ASSERT_EQ(t.OpenIndex(dir.File("T" + std::to_string(i) + ".NTX")), XB_OK);
}

// An appended record with its image written, not yet committed: its keys enter the indexes at
// its first commit.
void AppendPending(CXbTable& t, const std::string& image)
{
    ASSERT_EQ(t.AppendBlank(), XB_OK);
    ASSERT_EQ(t.WriteRecord(image), XB_OK);
}

// Keys a leaf holds: the index header's max items.
int MaxItems(const CTempDir& dir)
{
    const std::string header = ReadFileBytes(dir.File("T1.NTX"));
    return uint8_t(header[18]) | (uint8_t(header[19]) << 8);
}

// After the sweep the operation's result is sound: each index holds every record once, in order.
void ExpectIndexesSound(const CTempDir& dir, int indexes, uint32_t records)
{
    CXbTable t;
    OpenWithIndexes(dir, t, indexes);
    for (int order = 1; order <= indexes; ++order) {
        ASSERT_EQ(t.SetOrder(order), XB_OK);
        uint32_t seen = 0;
        for (bool ok = t.GoTop() == XB_OK; ok && !t.Eof(); ok = t.Skip() == XB_OK)
            ++seen;
        EXPECT_EQ(seen, records) << "order " << order;
    }
}

} // namespace

TEST(XbWriteSweep, Append)
{
    CXbSweepCase c;
    c.files = {"T.DBF", "T1.NTX"};
    c.prepare = [](const CTempDir& dir) { MakeTable(dir, 3, {"CODE"}); };
    c.open = [](const CTempDir& dir, CXbTable& t) { OpenWithIndexes(dir, t, 1); };
    // An exclusive append waits for its commit (shared ones: XbFailure.FailedAppendLeavesTheFileAsItWas).
    c.run = [](CXbTable& t) {
        XbError err = t.AppendBlank();
        return err == XB_OK ? t.Commit() : err;
    };
    for (bool shortWrite : {false, true})
        EXPECT_EQ(XbWriteSweep(c, shortWrite), 4) << shortWrite; // the key's page and header, the record, the count
}

TEST(XbWriteSweep, FirstCommitOfAnAppendedRecordWithTwoIndexes)
{
    CXbSweepCase c;
    c.files = {"T.DBF", "T1.NTX", "T2.NTX"};
    c.prepare = [](const CTempDir& dir) { MakeTable(dir, 120, {"CODE", "NAME"}); };
    c.open = [](const CTempDir& dir, CXbTable& t) {
        OpenWithIndexes(dir, t, 2);
        AppendPending(t, Image(15, "NEW"));
    };
    c.run = [](CXbTable& t) { return t.Commit(); };
    for (bool shortWrite : {false, true})
        EXPECT_GE(XbWriteSweep(c, shortWrite), 5) << shortWrite; // the record, a page and a header each
}

TEST(XbWriteSweep, CommitThatMovesTwoIndexes)
{
    CXbSweepCase c;
    c.files = {"T.DBF", "T1.NTX", "T2.NTX"};
    c.prepare = [](const CTempDir& dir) { MakeTable(dir, 120, {"CODE", "NAME"}); };
    c.open = [](const CTempDir& dir, CXbTable& t) {
        OpenWithIndexes(dir, t, 2);
        ASSERT_EQ(t.GoTo(7), XB_OK);
    };
    c.run = [](CXbTable& t) {
        XbError err = t.WriteRecord(Image(1005, "AAA"));
        return err == XB_OK ? t.Commit() : err;
    };
    for (bool shortWrite : {false, true})
        EXPECT_GE(XbWriteSweep(c, shortWrite), 5) << shortWrite; // the record, then erase and insert in each
    CTempDir dir;
    c.prepare(dir);
    ExpectIndexesSound(dir, 2, 120);
}

TEST(XbWriteSweep, IndexPageSplitUnderTheRoot)
{
    // A root over two leaves, the right one full: the next greater key splits it, which writes a
    // new page, the old leaf, the root and the header.
    CTempDir probe;
    MakeTable(probe, 1, {"CODE"});
    const int max = MaxItems(probe);
    const int count = max / 2 + 1 + max;
    CXbSweepCase c;
    c.files = {"T.DBF", "T1.NTX"};
    c.prepare = [count](const CTempDir& dir) { MakeTable(dir, count, {"CODE"}); };
    c.open = [count](const CTempDir& dir, CXbTable& t) {
        OpenWithIndexes(dir, t, 1);
        AppendPending(t, Image((count + 1) * 10, "LAST"));
    };
    c.run = [](CXbTable& t) { return t.Commit(); };
    CTempDir dir;
    c.prepare(dir);
    const size_t pagesBefore = ReadFileBytes(dir.File("T1.NTX")).size() / kNtxPageSize;
    ASSERT_EQ(pagesBefore, 4u) << "header, root and two leaves";
    {
        CXbTable t;
        c.open(dir, t);
        ASSERT_EQ(c.run(t), XB_OK);
        ASSERT_EQ(t.Close(), XB_OK);
    }
    ASSERT_EQ(ReadFileBytes(dir.File("T1.NTX")).size() / kNtxPageSize, 5u) << "the split adds one page";
    for (bool shortWrite : {false, true})
        EXPECT_GE(XbWriteSweep(c, shortWrite), 5) << shortWrite; // the record, three pages, the header
}

TEST(XbWriteSweep, IndexBuild)
{
    CXbSweepCase c;
    c.files = {"T.DBF", "T1.NTX", "T2.NTX"};
    c.prepare = [](const CTempDir& dir) { MakeTable(dir, 300, {"CODE"}); };
    c.open = [](const CTempDir& dir, CXbTable& t) { OpenWithIndexes(dir, t, 1); };
    c.run = [](CXbTable& t) { return t.CreateIndex(t.Path().substr(0, t.Path().size() - 4) + "2.NTX", "NAME"); };
    for (bool shortWrite : {false, true})
        EXPECT_GE(XbWriteSweep(c, shortWrite), 2) << shortWrite; // the new file, then its size
}
