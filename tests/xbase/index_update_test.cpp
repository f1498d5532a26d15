// A record change is taken by all its indexes or by none: an index that lacks the record's old
// entry refuses the change before anything is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "tests/xbase/xbfault.h"
#include "xbase/ntx.h"

namespace {

const std::vector<CXbField>& Fields()
{
    static const std::vector<CXbField> fields = {XbF("CODE", 'C', 6), XbF("NAME", 'C', 12)};
    return fields;
}

std::string Image(int code, const char* name)
{
    char c[32];
    std::snprintf(c, sizeof c, " %06d%-12s", code, name);
    return c;
}

TEST(XbIndexUpdate, AnIndexMissingTheOldEntryRefusesTheChangeAndNothingChanges)
{
    CTempDir dir;
    std::vector<CXbField> fields; // with their offsets
    {
        CXbTable t;
        ASSERT_EQ(t.Create(dir.File("T.DBF"), Fields()), XB_OK);
        ASSERT_EQ(t.CreateIndex(dir.File("T1.NTX"), "CODE"), XB_OK);
        ASSERT_EQ(t.CreateIndex(dir.File("T2.NTX"), "NAME"), XB_OK);
        for (int i = 1; i <= 50; ++i) {
            ASSERT_EQ(t.AppendBlank(), XB_OK);
            ASSERT_EQ(t.WriteRecord(Image(i, ("N" + std::to_string(i)).c_str())), XB_OK);
        }
        fields = t.Fields();
        ASSERT_EQ(t.Close(), XB_OK);
    }
    {
        // The second index loses record 5's entry.
        const int fd = ::open(dir.File("T2.NTX").c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        CNtxIndex ntx;
        ASSERT_EQ(ntx.Open(fd, fields, false), XB_OK);
        char key[12];
        std::memcpy(key, Image(5, "N5").data() + 7, 12);
        ASSERT_EQ(ntx.Erase(key, 5), XB_OK);
        ntx.Close();
        ::close(fd);
    }
    const std::vector<std::string> files = {"T.DBF", "T1.NTX", "T2.NTX"};
    const std::vector<std::string> before = XbSnapshot(dir, files);
    for (XbOpenMode mode : {XbOpenMode::Exclusive, XbOpenMode::Shared}) {
        CXbTable t;
        ASSERT_EQ(t.Open(dir.File("T.DBF"), mode), XB_OK);
        ASSERT_EQ(t.OpenIndex(dir.File("T1.NTX")), XB_OK);
        ASSERT_EQ(t.OpenIndex(dir.File("T2.NTX")), XB_OK);
        ASSERT_EQ(t.LockRecord(5), XB_OK);
        ASSERT_EQ(t.GoTo(5), XB_OK);
        ASSERT_EQ(t.WriteRecord(Image(500, "CHANGED")), XB_OK);
        EXPECT_EQ(t.Commit(), XB_INDEX_MISSING);
        EXPECT_EQ(std::string(t.RecordData(), t.RecordLength()), Image(5, "N5")); // the stored record again
        ASSERT_EQ(t.Close(), XB_OK);
        const std::vector<std::string> now = XbSnapshot(dir, files);
        EXPECT_TRUE(now == before) << XbSnapshotDifference(files, before, now);
    }
}

} // namespace
