// Every write path made to fail: the error reaches the caller and the file is as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

#include "tests/xbase/xbtest.h"
#include "xbase/table.h"

namespace {

// The write that fails: the n-th from now (1 = the next), after writing half of it when short.
int g_failIn = 0;
bool g_short = false;

ssize_t FailingWrite(int fd, const void* data, size_t len, off_t offset)
{
    if (g_failIn > 0 && --g_failIn == 0) {
        if (g_short && len > 1)
            return ::pwrite(fd, data, len / 2, offset) < 0 ? -1 : (errno = ENOSPC, -1);
        errno = ENOSPC;
        return -1;
    }
    return ::pwrite(fd, data, len, offset);
}

int FailingSync(int) { return errno = EIO, -1; }

class XbFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.File("F.DBF");
        CXbTable t;
        ASSERT_EQ(t.Create(m_path, {XbF("NAME", 'C', 10), XbF("NOTE", 'M')}), XB_OK);
        ASSERT_EQ(t.AppendBlank(), XB_OK);
        ASSERT_EQ(t.WriteRecord(" first               "), XB_OK);
        ASSERT_EQ(t.Close(), XB_OK);
        XbSetWriteFunction(FailingWrite);
    }
    void TearDown() override
    {
        g_failIn = 0;
        g_short = false;
        XbSetWriteFunction(nullptr);
        XbSetSyncFunction(nullptr);
    }
    void FailWrite(int n, bool shortWrite = false)
    {
        g_failIn = n;
        g_short = shortWrite;
    }

    CTempDir m_dir;
    std::string m_path;
};

} // namespace

TEST_F(XbFailure, FailedAppendLeavesTheFileAsItWas)
{
    const std::string before = ReadFileBytes(m_path);
    // 1: the record write, 2: the header write (a store into the mapped header in shared mode,
    // which cannot fail); both whole and short.
    for (int n : {1, 2}) {
        for (bool shortWrite : {false, true}) {
            for (XbOpenMode mode : {XbOpenMode::Shared, XbOpenMode::Exclusive}) {
                if (n == 2 && mode == XbOpenMode::Shared)
                    continue;
                CXbTable t;
                ASSERT_EQ(t.Open(m_path, mode), XB_OK);
                FailWrite(n, shortWrite);
                if (mode == XbOpenMode::Shared) {
                    EXPECT_EQ(t.AppendBlank(), XB_WRITE) << n << shortWrite;
                } else {
                    // Exclusive appends wait for the commit, which writes them and reports it.
                    EXPECT_EQ(t.AppendBlank(), XB_OK);
                    EXPECT_EQ(t.Commit(), XB_WRITE) << n << shortWrite;
                }
                EXPECT_EQ(t.RecordCount(), 1u);
                EXPECT_EQ(t.Close(), XB_OK);
                EXPECT_EQ(ReadFileBytes(m_path), before) << n << shortWrite;
            }
        }
    }
    CXbTable t;
    ASSERT_EQ(t.Open(m_path, XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(t.AppendBlank(), XB_OK);
    EXPECT_EQ(t.RecordCount(), 2u);
    // The same right after an append of this open, whose end of file it knows without reading.
    for (int n : {1}) {
        for (bool shortWrite : {false, true}) {
            ASSERT_EQ(t.AppendBlank(), XB_OK);
            ASSERT_EQ(t.Unlock(), XB_OK);
            const std::string was = ReadFileBytes(m_path);
            FailWrite(n, shortWrite);
            EXPECT_EQ(t.AppendBlank(), XB_WRITE) << n << shortWrite;
            EXPECT_EQ(ReadFileBytes(m_path), was) << n << shortWrite;
        }
    }
}

TEST_F(XbFailure, FailedCommitIsReportedAndDropped)
{
    CXbTable t;
    ASSERT_EQ(t.Open(m_path, XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(t.LockRecord(1), XB_OK);
    ASSERT_EQ(t.WriteRecord(" second              "), XB_OK);
    FailWrite(1);
    EXPECT_EQ(t.Commit(), XB_WRITE);
    EXPECT_EQ(std::string(t.RecordData() + 1, 6), "first ");
    // A pending change that fails at a move is reported by the move.
    ASSERT_EQ(t.WriteRecord(" third               "), XB_OK);
    FailWrite(1);
    EXPECT_EQ(t.GoTop(), XB_WRITE);
    ASSERT_EQ(t.GoTop(), XB_OK);
    EXPECT_EQ(std::string(t.RecordData() + 1, 6), "first ");
}

TEST_F(XbFailure, FailedMemoWriteChangesNothing)
{
    CXbTable t;
    ASSERT_EQ(t.Open(m_path, XbOpenMode::Exclusive), XB_OK);
    const std::string dbt = ReadFileBytes(m_dir.File("F.DBT"));
    for (int n : {1, 2}) {
        FailWrite(n);
        EXPECT_EQ(t.WriteMemo(1, "text"), XB_WRITE);
        EXPECT_EQ(std::string(t.RecordData() + 11, 10), std::string(10, ' '));
    }
    EXPECT_EQ(t.Close(), XB_OK);
    // Blocks written past the next-free number are unreachable; the header still says block 1.
    EXPECT_EQ(ReadFileBytes(m_dir.File("F.DBT")).substr(0, 512), dbt.substr(0, 512));
}

TEST_F(XbFailure, FailedFlushIsReportedByCloseAndSync)
{
    CXbTable t;
    ASSERT_EQ(t.Open(m_path, XbOpenMode::Exclusive), XB_OK);
    ASSERT_EQ(t.WriteRecord(" changed             "), XB_OK);
    XbSetSyncFunction(FailingSync);
    EXPECT_EQ(t.Sync(), XB_WRITE);
    EXPECT_EQ(t.Close(), XB_WRITE);
}

TEST_F(XbFailure, ReadOnlyOpenRefusesEveryWrite)
{
    CXbTable t;
    ASSERT_EQ(t.Open(m_path, XbOpenMode::ReadOnly), XB_OK);
    EXPECT_EQ(t.WriteRecord(std::string(t.RecordLength(), ' ')), XB_ARGUMENT);
    EXPECT_EQ(t.AppendBlank(), XB_ARGUMENT);
    EXPECT_EQ(t.DeleteMark(), XB_ARGUMENT);
    EXPECT_EQ(t.WriteMemo(1, "x"), XB_ARGUMENT);
    EXPECT_EQ(t.LockRecord(1), XB_ARGUMENT);
    EXPECT_EQ(t.LockFile(), XB_ARGUMENT);
}
