#pragma once
// Faults injected into the engine's system calls, as scoped guards, and the write-failure sweep:
// the 1st, 2nd, ... write (or truncate) of an operation fails in turn until the operation runs
// through; after each failure the files are exactly as before the operation or as after it, and a
// run that left them as before told its caller.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <signal.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/xbase/xbtest.h"
#include "xbase/table.h"
#include "xbase/xbfile.h"

// Fails the n-th write or truncate after it is made (1 = the next one), once, with ENOSPC; with
// shortWrite that write puts down half of its bytes first. Counts every call it sees.
class CXbWriteFault {
public:
    explicit CXbWriteFault(int failAt, bool shortWrite = false)
    {
        State() = {failAt, shortWrite, 0, false};
        XbSetWriteFunction(Write);
        XbSetTruncateFunction(Truncate);
    }
    ~CXbWriteFault()
    {
        XbSetWriteFunction(nullptr);
        XbSetTruncateFunction(nullptr);
        State() = {};
    }
    CXbWriteFault(const CXbWriteFault&) = delete;
    CXbWriteFault& operator=(const CXbWriteFault&) = delete;

    bool Fired() const { return State().fired; }
    int Calls() const { return State().calls; }

private:
    struct CState {
        int failAt = 0;
        bool shortWrite = false;
        int calls = 0;
        bool fired = false;
    };
    static CState& State()
    {
        static CState state;
        return state;
    }
    static bool FailsNow()
    {
        CState& s = State();
        if (++s.calls != s.failAt)
            return false;
        s.fired = true;
        return true;
    }
    static ssize_t Write(int fd, const void* data, size_t len, off_t offset)
    {
        if (!FailsNow())
            return ::pwrite(fd, data, len, offset);
        if (State().shortWrite && len > 1 && ::pwrite(fd, data, len / 2, offset) < 0)
            return -1;
        errno = ENOSPC;
        return -1;
    }
    static int Truncate(int fd, off_t size)
    {
        if (!FailsNow())
            return ::ftruncate(fd, size);
        errno = EIO;
        return -1;
    }
};

// A child process's writes: the n-th ends the process before it is made, as a kill -9 would (no
// cleanup, its locks gone with it).
struct CXbKillAtWrite {
    static void Arm(int n)
    {
        Left() = n;
        XbSetWriteFunction(Write);
    }
    static int& Left()
    {
        static int left = 0;
        return left;
    }
    static ssize_t Write(int fd, const void* data, size_t len, off_t offset)
    {
        if (--Left() == 0)
            ::raise(SIGKILL);
        return ::pwrite(fd, data, len, offset);
    }
};

// Every lock call (not the unlocks) fails with the given errno while it lives.
class CXbLockFault {
public:
    explicit CXbLockFault(int error)
    {
        Error() = error;
        XbSetLockFunction(Lock);
    }
    ~CXbLockFault() { XbSetLockFunction(nullptr); }
    CXbLockFault(const CXbLockFault&) = delete;
    CXbLockFault& operator=(const CXbLockFault&) = delete;

private:
    static int& Error()
    {
        static int error = 0;
        return error;
    }
    static int Lock(int fd, int cmd, struct flock* lock)
    {
        if (cmd == F_OFD_SETLK && lock->l_type == F_UNLCK)
            return ::fcntl(fd, cmd, lock);
        errno = Error();
        return -1;
    }
};

// One operation for the sweep: prepare writes the files afresh into dir, open opens them as the
// operation needs (no write may fail there), run is the operation under test.
struct CXbSweepCase {
    std::vector<std::string> files; // names in dir compared before and after; a missing one is ""
    std::function<void(const CTempDir& dir)> prepare;
    std::function<void(const CTempDir& dir, CXbTable& table)> open;
    std::function<XbError(CXbTable& table)> run;
};

inline std::vector<std::string> XbSnapshot(const CTempDir& dir, const std::vector<std::string>& files)
{
    std::vector<std::string> bytes;
    for (const std::string& name : files)
        bytes.push_back(::access(dir.File(name).c_str(), F_OK) == 0 ? ReadFileBytes(dir.File(name)) : std::string());
    return bytes;
}

// Where two snapshots differ, for a failure message: the file and the first byte.
inline std::string XbSnapshotDifference(const std::vector<std::string>& files, const std::vector<std::string>& a,
                                        const std::vector<std::string>& b)
{
    std::string out;
    for (size_t i = 0; i < files.size(); ++i) {
        if (a[i] == b[i])
            continue;
        size_t at = 0;
        while (at < a[i].size() && at < b[i].size() && a[i][at] == b[i][at])
            ++at;
        out += files[i] + " at byte " + std::to_string(at) + " (sizes " + std::to_string(a[i].size()) + ", "
               + std::to_string(b[i].size()) + "); ";
    }
    return out;
}

// Runs the sweep; gives how many runs had a write fail (0 when the operation writes nothing).
inline int XbWriteSweep(const CXbSweepCase& c, bool shortWrite = false)
{
    std::vector<std::string> before, after;
    {
        CTempDir dir;
        c.prepare(dir);
        CXbTable t;
        c.open(dir, t);
        before = XbSnapshot(dir, c.files);
        EXPECT_EQ(c.run(t), XB_OK) << "the operation fails without a fault";
        after = XbSnapshot(dir, c.files);
        EXPECT_EQ(t.Close(), XB_OK);
    }
    EXPECT_FALSE(before == after) << "the operation changes nothing";
    for (int n = 1; n < 1000; ++n) {
        CTempDir dir;
        c.prepare(dir);
        CXbTable t;
        c.open(dir, t);
        XbError err;
        bool fired;
        {
            CXbWriteFault fault(n, shortWrite);
            err = c.run(t);
            fired = fault.Fired();
        }
        const std::vector<std::string> now = XbSnapshot(dir, c.files);
        if (!fired) {
            EXPECT_EQ(err, XB_OK) << "write " << n << ": no fault, yet an error";
            EXPECT_TRUE(now == after) << "write " << n
                                      << ": no fault, yet other files: " << XbSnapshotDifference(c.files, after, now);
            (void)t.Close(); // the files were compared: what Close does no longer matters
            return n - 1;
        }
        if (now == before)
            EXPECT_NE(err, XB_OK) << "write " << n << " failed, nothing changed, and no error was told";
        else
            EXPECT_TRUE(now == after) << "write " << n << " failed and left the files half changed (error " << err
                                      << "): against before " << XbSnapshotDifference(c.files, before, now)
                                      << "against after " << XbSnapshotDifference(c.files, after, now);
        (void)t.Close(); // as above
    }
    ADD_FAILURE() << "the operation never ran through";
    return -1;
}
