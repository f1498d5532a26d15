// Appends of an exclusive open wait in memory and reach the file together at the commit: what the
// file holds before and after, the buffered records seen and changed, a failed batch write, and
// with an index open a batch that fails or whose writer is killed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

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

    // B.DBF afresh with records 1 to n, and the index B.NTX of CODE.
    void MakeIndexed(int n)
    {
        std::filesystem::remove(m_path);
        SetUp();
        CXbTable t;
        ASSERT_EQ(t.Open(m_path, XbOpenMode::Exclusive), XB_OK);
        ASSERT_EQ(t.CreateIndex(m_dir.File("B.NTX"), "CODE"), XB_OK);
        Append(t, 1, n);
        ASSERT_EQ(t.Close(), XB_OK);
    }
    void OpenIndexed(CXbTable& t)
    {
        ASSERT_EQ(t.Open(m_path, XbOpenMode::Exclusive), XB_OK);
        ASSERT_EQ(t.OpenIndex(m_dir.File("B.NTX")), XB_OK);
    }
    // Walks the index B.NTX in its order: the entries (codes ascending), or the first error.
    static XbError WalkIndex(CXbTable& t, uint32_t* entries)
    {
        *entries = 0;
        std::string prev;
        XbError err = t.GoTop();
        for (; err == XB_OK && !t.Eof(); err = t.Skip()) {
            std::string code(t.RecordData() + 1, 6);
            if (code <= prev)
                return XB_INDEX_ORDER;
            prev = code;
            ++*entries;
        }
        return err;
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

TEST_F(XbBatch, AFailedBatchWriteWithAnIndexOpenLeavesNoKeyOfARecordNotWritten)
{
    // Every write of the commit fails in turn: the keys of the records waiting, the batch, the
    // count. Whichever failed, what the file keeps is indexed once each and nothing more.
    bool fired = true;
    for (int failAt = 1; fired; ++failAt) {
        SCOPED_TRACE(failAt);
        MakeIndexed(5);
        {
            CXbTable t;
            OpenIndexed(t);
            Append(t, 6, 20); // the keys of 6 to 19 are in the index, their records still waiting
            XbError err;
            {
                CXbWriteFault fault(failAt, /*shortWrite=*/true);
                err = t.Commit();
                fired = fault.Fired();
            }
            EXPECT_EQ(err, fired ? XB_WRITE : XB_OK);
            if (fired && t.RecordCount() == 5) {
                EXPECT_EQ(ReadFileBytes(m_path).size(), m_header + 5u * m_len + 1);
            }
            ASSERT_EQ(t.Close(), XB_OK);
        }
        CXbTable t;
        OpenIndexed(t);
        EXPECT_EQ(t.RecordCount(), FileCount());
        EXPECT_TRUE(t.RecordCount() == 5 || t.RecordCount() == 20) << t.RecordCount();
        uint32_t entries = 0;
        EXPECT_EQ(WalkIndex(t, &entries), XB_OK);
        EXPECT_EQ(entries, t.RecordCount());
        ASSERT_EQ(t.Close(), XB_OK);
    }
}

TEST_F(XbBatch, AWriterKilledBeforeItsBatchIsWrittenLeavesKeysPastTheCountUntilARebuild)
{
    MakeIndexed(3);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CXbTable t;
        if (t.Open(m_path, XbOpenMode::Exclusive) != XB_OK || t.OpenIndex(m_dir.File("B.NTX")) != XB_OK)
            ::_exit(1);
        for (int i = 4; i <= 50; ++i)
            if (t.AppendBlank() != XB_OK || t.WriteRecord(Image(i)) != XB_OK)
                ::_exit(2);
        (void)!::write(ready[1], "r", 1);
        for (;;)
            ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    CXbTable t;
    OpenIndexed(t);
    EXPECT_EQ(t.RecordCount(), 3u);
    uint32_t entries = 0;
    EXPECT_EQ(WalkIndex(t, &entries), XB_INDEX_RECNO);
    ASSERT_EQ(t.Reindex(), XB_OK);
    EXPECT_EQ(WalkIndex(t, &entries), XB_OK);
    EXPECT_EQ(entries, 3u);
}

TEST_F(XbBatch, AWriterKilledWhileCommittingEachAppendLosesNothingCommitted)
{
    std::mt19937 random(16);
    for (int kill = 0; kill < 40; ++kill) {
        SCOPED_TRACE(kill);
        MakeIndexed(0);
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(done[0]);
            CXbTable t;
            if (t.Open(m_path, XbOpenMode::Exclusive) != XB_OK || t.OpenIndex(m_dir.File("B.NTX")) != XB_OK)
                ::_exit(1);
            for (int i = 1; i < 99999; ++i) {
                if (t.AppendBlank() != XB_OK || t.WriteRecord(Image(i)) != XB_OK || t.Commit() != XB_OK)
                    ::_exit(2);
                if (::write(done[1], &i, sizeof i) != sizeof i)
                    ::_exit(3);
            }
            ::_exit(4);
        }
        ::close(done[1]);
        int committed = 0;
        ASSERT_EQ(::read(done[0], &committed, sizeof committed), ssize_t(sizeof committed));
        ::usleep(std::uniform_int_distribution<unsigned>(0, 3000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        for (int i; ::read(done[0], &i, sizeof i) == ssize_t(sizeof i);)
            committed = i;
        ::close(done[0]);
        // What the file counts was written whole, and every record reported committed is counted.
        const uint32_t count = FileCount();
        ASSERT_GE(count, uint32_t(committed));
        const std::string file = ReadFileBytes(m_path);
        ASSERT_GE(file.size(), m_header + size_t(count) * m_len);
        for (uint32_t r = 1; r <= count; ++r)
            ASSERT_EQ(file.substr(m_header + size_t(r - 1) * m_len, m_len), Image(int(r))) << r;
        // The index is whole, or holds the key of a record the kill left uncounted, which the walk
        // reports and a rebuild mends.
        CXbTable t;
        OpenIndexed(t);
        ASSERT_EQ(t.RecordCount(), count);
        uint32_t entries = 0;
        const XbError walked = WalkIndex(t, &entries);
        if (walked != XB_OK) {
            EXPECT_EQ(walked, XB_INDEX_RECNO);
            ASSERT_EQ(t.Reindex(), XB_OK);
            ASSERT_EQ(WalkIndex(t, &entries), XB_OK);
        }
        EXPECT_EQ(entries, count);
        ASSERT_EQ(t.Close(), XB_OK);
    }
    // Another program reads the table the last kill left.
    int status = 0;
    const std::string out = RunPython(m_dir, R"(
import dbf
t = dbf.Table('B.DBF')
t.open(dbf.READ_ONLY)
print(len(t), t[len(t) - 1].code)
)",
                                      &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, std::to_string(FileCount()) + " " + Image(int(FileCount())).substr(1, 6) + "\n");
}

} // namespace
