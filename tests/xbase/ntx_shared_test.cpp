// Two processes on one index in shared mode: one writes, each change under the lock the engine
// makes changes under, the other reads all the while. The reader never meets an error, a key out
// of order or an entry that was never written, and sees all of them once the writer is done.
#include "tests/xbase/ntx_fixture.h"
#include "xbase/xblocks.h"

#include <random>
#include <sys/wait.h>

namespace {

constexpr uint32_t kCount = 6000;

std::string KeyOf(uint32_t recno)
{
    char buf[16];
    snprintf(buf, sizeof buf, "%07u", (recno * 7919u) % 100003u);
    return std::string(buf, 8);
}

TEST(NtxShared, ReaderBesideAWriterInAnotherProcess)
{
    CNtxFile f("ntxshared");
    {
        CNtxIndex create;
        ASSERT_EQ(f.Create(create, 8, true), XB_OK);
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CNtxIndex w;
        int fd = open(f.path.c_str(), O_RDWR);
        int bad = w.Open(fd, CNtxFile::Fields(8), true) != XB_OK;
        CXbLocks locks;
        locks.Attach(fd, true);
        auto locked = [&](auto change) {
            if (locks.LockIndex() != XB_OK)
                return false;
            const bool ok = change() == XB_OK;
            locks.UnlockIndex();
            return ok;
        };
        for (uint32_t r = 1; r <= kCount && !bad; ++r)
            bad = !locked([&] { return w.Insert(KeyOf(r).data(), r); });
        // Some of them go again, so that pages merge under the reader too.
        for (uint32_t r = 1; r <= kCount && !bad; r += 3)
            bad = !locked([&] { return w.Erase(KeyOf(r).data(), r); })
                  || !locked([&] { return w.Insert(KeyOf(r).data(), r); });
        _exit(bad ? 1 : 0);
    }
    CNtxIndex r;
    ASSERT_EQ(f.Open(r, 8, true), XB_OK);
    CXbLocks readerLocks;
    readerLocks.Attach(f.fds.back(), true);
    r.SetChangeLock(&readerLocks);
    std::mt19937 rng(1);
    int rounds = 0;
    int status = 0;
    bool done = false;
    while (!done) {
        done = waitpid(pid, &status, WNOHANG) == pid;
        ++rounds;
        ASSERT_EQ(r.Sync(), XB_OK);
        uint32_t probe = 1 + rng() % kCount;
        bool found = false;
        ASSERT_EQ(r.Seek(KeyOf(probe).data(), 8, found), XB_OK);
        if (found) {
            EXPECT_EQ(r.Recno(), probe);
        }
        // A short stretch of the order: ascending, and every entry one the writer makes.
        std::string prev;
        for (int i = 0; i < 50 && !r.Eof(); ++i) {
            std::string k(r.CurrentKey(), 8);
            ASSERT_EQ(k, KeyOf(r.Recno())) << "round " << rounds;
            ASSERT_LT(prev, k);
            prev = k;
            ASSERT_EQ(r.Next(), XB_OK);
        }
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(r.Sync(), XB_OK);
    EXPECT_EQ(NtxWalk(r).size(), kCount);
    std::string why;
    EXPECT_EQ(r.Check(&why), XB_OK) << why;
}

} // namespace
