// Appends of an exclusive open wait in memory and reach the file together at the commit: what the
// file holds before and after, the buffered records seen and changed, and a failed batch write.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/xbase/xbfault.h"
#include "xbase/dbfheader.h"

namespace {

class XbBatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.File("B.DBF");
        CXbTable t;
        ASSERT_EQ(t.Create(m_path, {XbF("CODE", 'C', 6), XbF("N", 'N', 5)}), XB_OK);
        m_len = t.RecordLength();
        ASSERT_EQ(t.Close(), XB_OK);
        m_header = uint32_t(ReadFileBytes(m_path).size() - 1);
    }
    static std::string Image(int i)
    {
        char image[16];
        std::snprintf(image, sizeof image, " C%05d%5d", i, i);
        return image;
    }
    // Appends without a commit of their own.
    void Append(CXbTable& t, int from, int to)
    {
        for (int i = from; i <= to; ++i) {
            ASSERT_EQ(t.AppendBlank(), XB_OK);
            ASSERT_EQ(t.WriteRecord(Image(i)), XB_OK);
        }
    }
    // The count in the file's header and its records, read with plain reads.
    uint32_t FileCount() const
    {
        const std::string file = ReadFileBytes(m_path);
        return XbGetU32(reinterpret_cast<const uint8_t*>(file.data() + 4));
    }
    std::string FileRecord(int recno) const
    {
        return ReadFileBytes(m_path).substr(m_header + size_t(recno - 1) * m_len, m_len);
    }

    CTempDir m_dir;
    std::string m_path;
    uint32_t m_len = 0;
    uint32_t m_header = 0;
};

TEST_F(XbBatch, AppendsReachTheFileAtTheCommitWithTheirCount)
{
    CXbTable t;
    ASSERT_EQ(t.Open(m_path, XbOpenMode::Exclusive), XB_OK);
    Append(t, 1, 1000);
    EXPECT_EQ(t.RecordCount(), 1000u);
    EXPECT_EQ(FileCount(), 0u); // still waiting
    ASSERT_EQ(t.Commit(), XB_OK);
    EXPECT_EQ(FileCount(), 1000u);
    const std::string file = ReadFileBytes(m_path);
    ASSERT_EQ(file.size(), m_header + 1000u * m_len + 1);
    EXPECT_EQ(file.back(), '\x1a');
    for (int i : {1, 500, 1000})
        EXPECT_EQ(FileRecord(i), Image(i)) << i;
    ASSERT_EQ(t.Close(), XB_OK);
}

TEST_F(XbBatch, WaitingRecordsAreReadDeletedAndRewritten)
{
    CXbTable t;
    ASSERT_EQ(t.Open(m_path, XbOpenMode::Exclusive), XB_OK);
    Append(t, 1, 3);
    ASSERT_EQ(t.DeleteMark(), XB_OK); // the third, still waiting
    ASSERT_EQ(t.AppendBlank(), XB_OK);
    ASSERT_EQ(t.Recall(), XB_OK);
    ASSERT_EQ(t.WriteRecord(Image(4)), XB_OK);
    t.SetHideDeleted(false);
    ASSERT_EQ(t.GoTo(2), XB_OK);
    EXPECT_EQ(std::string(t.RecordData(), m_len), Image(2));
    ASSERT_EQ(t.GoTo(3), XB_OK);
    EXPECT_TRUE(t.IsDeleted());
    Append(t, 5, 6);
    ASSERT_EQ(t.WriteRecord(Image(60)), XB_OK); // the sixth again before it was written
    ASSERT_EQ(t.CreateIndex(m_dir.File("B.NTX"), "CODE"), XB_OK);
    bool found = false;
    ASSERT_EQ(t.Seek("C00060", &found), XB_OK);
    EXPECT_TRUE(found);
    EXPECT_EQ(t.RecNo(), 6u);
    ASSERT_EQ(t.Close(), XB_OK);
    EXPECT_EQ(FileCount(), 6u);
    EXPECT_EQ(FileRecord(3)[0], '*');
    EXPECT_EQ(FileRecord(4), Image(4));
    EXPECT_EQ(FileRecord(6), Image(60));
}

TEST_F(XbBatch, AFailedBatchWriteLeavesTheCountAtTheRecordsWrittenBefore)
{
    for (int failAt : {1, 2}) { // the records, then the count
        std::filesystem::remove(m_path);
        SetUp();
        CXbTable t;
        ASSERT_EQ(t.Open(m_path, XbOpenMode::Exclusive), XB_OK);
        Append(t, 1, 5);
        ASSERT_EQ(t.Commit(), XB_OK);
        const std::string before = ReadFileBytes(m_path);
        Append(t, 6, 20);
        {
            CXbWriteFault fault(failAt, /*shortWrite=*/true);
            EXPECT_EQ(t.Commit(), XB_WRITE) << failAt;
        }
        EXPECT_EQ(t.RecordCount(), 5u);
        EXPECT_EQ(ReadFileBytes(m_path), before) << failAt;
        Append(t, 6, 7);
        ASSERT_EQ(t.Close(), XB_OK);
        EXPECT_EQ(FileCount(), 7u);
        EXPECT_EQ(FileRecord(7), Image(7));
    }
}

} // namespace
