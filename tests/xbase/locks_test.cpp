// Open modes, record and file locks between opens of one process and between processes, and what
// one open sees of another's writes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/xbase/xbtest.h"
#include "xbase/table.h"
#include "tests/xbase/xbok.h"
#include "tests/xbase/xbfault.h"

namespace {

class XbLocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.File("L.DBF");
        CXbTable t;
        ASSERT_EQ(t.Create(m_path, {XbF("NAME", 'C', 10)}), XB_OK);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(t.AppendBlank(), XB_OK);
        ASSERT_EQ(t.Close(), XB_OK);
    }
    CTempDir m_dir;
    std::string m_path;
};

std::string Name(const CXbTable& t) { return std::string(t.RecordData() + 1, 10); }

std::string Padded(const std::string& s, size_t len) { return s + std::string(len - s.size(), ' '); }

} // namespace

TEST_F(XbLocks, OpenModesExcludeAsAsked)
{
    using M = XbOpenMode;
    struct Case {
        M first, second;
        XbError expected;
    };
    const Case cases[] = {
        {M::Shared, M::Shared, XB_OK},      {M::Shared, M::ReadOnly, XB_OK},      {M::ReadOnly, M::ReadOnly, XB_OK},
        {M::ReadOnly, M::Shared, XB_OK},    {M::Shared, M::Exclusive, XB_BUSY},   {M::ReadOnly, M::Exclusive, XB_BUSY},
        {M::Exclusive, M::Shared, XB_BUSY}, {M::Exclusive, M::ReadOnly, XB_BUSY}, {M::Exclusive, M::Exclusive, XB_BUSY},
    };
    for (const Case& c : cases) {
        CXbTable a, b;
        ASSERT_EQ(a.Open(m_path, c.first), XB_OK);
        EXPECT_EQ(b.Open(m_path, c.second), c.expected) << int(c.first) << " " << int(c.second);
        EXPECT_EQ(b.IsOpen(), c.expected == XB_OK);
    }
    // Closing gives the file free again.
    CXbTable a, b;
    ASSERT_EQ(a.Open(m_path, M::Exclusive), XB_OK);
    ASSERT_EQ(a.Close(), XB_OK);
    EXPECT_EQ(b.Open(m_path, M::Shared), XB_OK);
}

TEST_F(XbLocks, RecordAndFileLocksOfTwoOpens)
{
    CXbTable a, b;
    ASSERT_EQ(a.Open(m_path, XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(b.Open(m_path, XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(a.LockRecord(1), XB_OK);
    EXPECT_EQ(a.LockRecord(1), XB_OK); // again: already held
    EXPECT_EQ(b.LockRecord(1), XB_BUSY);
    EXPECT_EQ(b.LockRecord(2), XB_OK);
    EXPECT_EQ(b.LockFile(), XB_BUSY); // a holds a record
    EXPECT_EQ(a.LockFile(), XB_BUSY); // b holds a record
    ASSERT_EQ(a.Unlock(1), XB_OK);
    EXPECT_EQ(b.LockFile(), XB_OK); // its own record lock does not stand in its way
    EXPECT_EQ(a.LockRecord(3), XB_BUSY);
    EXPECT_EQ(a.AppendBlank(), XB_BUSY);
    EXPECT_EQ(a.RecordCount(), 3u);
    // The holder of the file lock appends, and holds the file lock still.
    ASSERT_EQ(b.AppendBlank(), XB_OK);
    EXPECT_EQ(a.RecordCount(), 4u);
    EXPECT_EQ(a.LockRecord(3), XB_BUSY);
    EXPECT_EQ(a.AppendBlank(), XB_BUSY);
    ASSERT_EQ(b.Unlock(), XB_OK);
    EXPECT_EQ(a.LockRecord(3), XB_OK);
    // An append of one open does not keep another from appending or from locking records.
    ASSERT_EQ(a.AppendBlank(), XB_OK);
    ASSERT_EQ(b.AppendBlank(), XB_OK);
    EXPECT_EQ(b.LockRecord(1), XB_OK);
    EXPECT_EQ(a.LockFile(), XB_BUSY);
    ASSERT_EQ(b.Unlock(), XB_OK);
    EXPECT_EQ(a.LockRecord(7), XB_ARGUMENT); // no such record
    // Closing an open releases its locks.
    ASSERT_EQ(a.Close(), XB_OK);
    EXPECT_EQ(b.LockRecord(3), XB_OK);
    EXPECT_EQ(b.LockRecord(0), XB_ARGUMENT);
}

TEST_F(XbLocks, CommitsAndAppendsOfOneOpenAreSeenByAnother)
{
    CXbTable a, b;
    ASSERT_EQ(a.Open(m_path, XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(b.Open(m_path, XbOpenMode::ReadOnly), XB_OK);
    // b reads the whole table first, so that its records are cached.
    ASSERT_EQ(b.GoTop(), XB_OK);
    while (!b.Eof())
        ASSERT_EQ(b.Skip(), XB_OK);
    ASSERT_EQ(a.GoTo(2), XB_OK);
    ASSERT_EQ(a.LockRecord(2), XB_OK);
    ASSERT_EQ(a.WriteRecord(" " + Padded("changed", 10)), XB_OK);
    ASSERT_EQ(a.Commit(), XB_OK);
    ASSERT_EQ(b.GoTo(2), XB_OK);
    EXPECT_EQ(Name(b), Padded("changed", 10));
    ASSERT_EQ(a.Unlock(), XB_OK);

    ASSERT_EQ(a.AppendBlank(), XB_OK);
    ASSERT_EQ(a.WriteRecord(" " + Padded("appended", 10)), XB_OK);
    ASSERT_EQ(a.Unlock(), XB_OK);
    EXPECT_EQ(b.RecordCount(), 4u);
    ASSERT_EQ(b.GoBottom(), XB_OK);
    EXPECT_EQ(Name(b), Padded("appended", 10));
    ASSERT_EQ(a.GoTo(1), XB_OK);
    ASSERT_EQ(a.LockRecord(1), XB_OK);
    ASSERT_EQ(a.DeleteMark(), XB_OK);
    ASSERT_EQ(b.GoTop(), XB_OK);
    EXPECT_EQ(b.RecNo(), 2u); // record 1 is now deleted and hidden
}

// With an index, a commit takes the header lock; the release of all locks that follows lets go of
// it with the records, and of nothing the open holds for as long as it is open.
TEST_F(XbLocks, ReleaseOfAllLocksAfterAnIndexedCommit)
{
    CXbTable a, b;
    ASSERT_EQ(a.Open(m_path, XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(a.CreateIndex(m_dir.File("L.NTX"), "NAME"), XB_OK);
    ASSERT_EQ(b.Open(m_path, XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(b.OpenIndex(m_dir.File("L.NTX")), XB_OK);
    for (int round = 0; round < 3; ++round) {
        for (CXbTable* t : {&a, &b}) {
            ASSERT_EQ(t->AppendBlank(), XB_OK);
            ASSERT_EQ(t->WriteRecord(" " + Padded(t == &a ? "a" : "b", 10)), XB_OK);
            ASSERT_EQ(t->LockRecord(1), XB_OK);
            ASSERT_EQ(t->Unlock(), XB_OK);
            CXbTable& other = t == &a ? b : a;
            ASSERT_EQ(other.LockFile(), XB_OK) << "every record and the header let go of";
            ASSERT_EQ(other.Unlock(), XB_OK);
        }
        ASSERT_EQ(a.GoTo(2), XB_OK);
        ASSERT_EQ(a.LockFile(), XB_OK);
        ASSERT_EQ(a.WriteRecord(" " + Padded("file", 10)), XB_OK);
        ASSERT_EQ(a.Unlock(), XB_OK);
        EXPECT_EQ(b.LockRecord(2), XB_OK) << "the file lock let go of";
        ASSERT_EQ(b.Unlock(), XB_OK);
    }
    CXbTable c;
    EXPECT_EQ(c.Open(m_path, XbOpenMode::Exclusive), XB_BUSY) << "the opens' modes are held still";
    bool found = false;
    ASSERT_EQ(b.Seek("b", &found), XB_OK);
    EXPECT_TRUE(found);
    int n = 0;
    for (bool ok = true; ok && !b.Eof() && Name(b) == Padded("b", 10); ok = XbOk(b.Skip()))
        ++n;
    EXPECT_EQ(n, 3);
}

// Local folder (false) or network folder (true).
class XbLocksPaths : public XbLocks, public ::testing::WithParamInterface<bool> {};

// Two processes append with a record lock each, while the parent checks that a lock held by the
// other process is refused at once. Every record must arrive whole.
TEST_P(XbLocksPaths, TwoProcessesAppendingLoseNoRecord)
{
    CForceRemoteFiles remote(GetParam());
    const int perChild = 1500;
    const std::string path = m_dir.File("P.DBF");
    {
        CXbTable t;
        ASSERT_EQ(t.Create(path, {XbF("WHO", 'C', 2), XbF("N", 'N', 6), XbF("PAD", 'C', 70)}), XB_OK);
    }
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = ::fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            int code = 0;
            CXbTable t;
            if (t.Open(path, XbOpenMode::Shared) != XB_OK)
                ::_exit(10);
            for (int i = 1; i <= perChild && code == 0; ++i) {
                char image[80];
                std::snprintf(image, sizeof image, " %c%d%6d", 'A' + k, k, i);
                std::string rec(image);
                rec += std::string(70, char('a' + i % 26));
                XbError e1 = t.AppendBlank(), e2 = t.WriteRecord(rec), e3 = t.Unlock();
                if (e1 != XB_OK || e2 != XB_OK || e3 != XB_OK) {
                    std::fprintf(stderr, "append %d: %d %d %d\n", i, e1, e2, e3);
                    code = 11;
                }
                if (k == 0 && i == perChild / 2) {
                    // Hold a lock on record 1 until the parent has tried it.
                    if (t.LockRecord(1) != XB_OK)
                        code = 12;
                    char c = 'r', d = 0;
                    if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &d, 1) != 1)
                        code = 13;
                    if (t.Unlock(1) != XB_OK)
                        code = 14;
                }
            }
            if (t.Close() != XB_OK && code == 0)
                code = 14;
            ::_exit(code);
        }
    }
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    {
        CXbTable t;
        ASSERT_EQ(t.Open(path, XbOpenMode::Shared), XB_OK);
        EXPECT_EQ(t.LockRecord(1), XB_BUSY);
        EXPECT_EQ(t.LockFile(), XB_BUSY);
    }
    ASSERT_EQ(::write(go[1], &c, 1), 1);
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(::waitpid(kid, &status, 0), kid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    }
    ::close(ready[0]);
    ::close(go[1]);

    CXbTable t;
    ASSERT_EQ(t.Open(path, XbOpenMode::Exclusive), XB_OK);
    ASSERT_EQ(t.RecordCount(), uint32_t(2 * perChild));
    std::vector<int> next = {1, 1};
    ASSERT_EQ(t.GoTop(), XB_OK);
    for (bool ok = true; ok && !t.Eof(); ok = XbOk(t.Skip())) {
        std::string rec(t.RecordData(), t.RecordLength());
        int k = rec[1] - 'A';
        ASSERT_TRUE(k == 0 || k == 1) << rec;
        EXPECT_EQ(rec[2], char('0' + k));
        int i = std::atoi(rec.substr(3, 6).c_str());
        EXPECT_EQ(i, next[k]) << "records of one process arrive in order";
        next[k] = i + 1;
        EXPECT_EQ(rec.substr(9), std::string(70, char('a' + i % 26))) << "torn record " << t.RecNo();
    }
    EXPECT_EQ(next[0], perChild + 1);
    EXPECT_EQ(next[1], perChild + 1);
    EXPECT_EQ(ReadFileBytes(path).back(), '\x1a');
}

TEST_F(XbLocks, AFailedLockCallIsBusyOnlyWhenAnotherHolderRefusedIt)
{
    struct Case {
        int error;
        XbError expected;
    };
    const Case cases[] = {
        {EAGAIN, XB_BUSY}, {EACCES, XB_BUSY}, {ENOLCK, XB_LOCK_FAILED}, {EINVAL, XB_LOCK_FAILED}, {EIO, XB_LOCK_FAILED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XbLockError(c.error), c.expected) << c.error;
        CXbTable t;
        ASSERT_EQ(t.Open(m_path, XbOpenMode::Shared), XB_OK);
        {
            CXbLockFault fault(c.error);
            EXPECT_EQ(t.LockRecord(1), c.expected) << c.error;
            EXPECT_EQ(t.LockFile(), c.expected) << c.error;
            EXPECT_EQ(t.AppendBlank(), c.expected) << c.error;
            if (c.expected == XB_LOCK_FAILED) {
                EXPECT_EQ(t.LockErrno(), c.error);
            }
            CXbTable other;
            EXPECT_EQ(other.Open(m_path, XbOpenMode::Shared), c.expected) << c.error;
        }
        // Nothing was taken, and once locks work again they are granted.
        EXPECT_EQ(t.RecordCount(), 3u);
        EXPECT_EQ(t.LockRecord(1), XB_OK);
        EXPECT_EQ(t.LockFile(), XB_OK);
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, XbLocksPaths, ::testing::Bool());

// A shared open maps its header only where mappings are coherent: never on a network folder.
TEST_F(XbLocks, HeadersOfFilesOnANetworkFolderAreNotMapped)
{
    auto mapped = [&] {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line))
            if (line.find(m_path) != std::string::npos)
                return true;
        return false;
    };
    for (bool remote : {false, true}) {
        CForceRemoteFiles force(remote);
        CXbTable t;
        ASSERT_EQ(t.Open(m_path, XbOpenMode::Shared), XB_OK);
        EXPECT_EQ(mapped(), !remote) << remote;
        ASSERT_EQ(t.AppendBlank(), XB_OK);
        ASSERT_EQ(t.Unlock(), XB_OK);
        EXPECT_EQ(t.RecordCount(), 4u);
        ASSERT_EQ(t.Close(), XB_OK);
        CXbTable other;
        ASSERT_EQ(other.Open(m_path, XbOpenMode::ReadOnly), XB_OK);
        EXPECT_EQ(other.RecordCount(), 4u);
        ASSERT_EQ(other.Close(), XB_OK);
        ASSERT_EQ(t.Open(m_path, XbOpenMode::Exclusive), XB_OK);
        ASSERT_EQ(t.Zap(), XB_OK);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(t.AppendBlank(), XB_OK);
    }
}
