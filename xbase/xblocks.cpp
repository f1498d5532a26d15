#include "xbase/xblocks.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>

void CXbLocks::Attach(int fd, bool writable)
{
    m_fd = fd;
    m_writable = writable;
    m_file = false;
    m_headerWithFile = m_deferHeader = m_headerPending = false;
    m_records.clear();
}

void CXbLocks::Detach()
{
    // Closing the descriptor releases every lock of the open file description.
    m_fd = -1;
    m_file = false;
    m_headerWithFile = m_deferHeader = m_headerPending = false;
    m_records.clear();
}

bool CXbLocks::Set(uint64_t start, uint64_t len, short type) const
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(len);
    fl.l_pid = 0;
    while (::fcntl(m_fd, F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool CXbLocks::HeldByOther(uint64_t start, uint64_t len) const
{
    struct flock fl {};
    return HeldByOther(start, len, &fl);
}

// found: the first conflicting lock, where there is one.
bool CXbLocks::HeldByOther(uint64_t start, uint64_t len, struct flock* found) const
{
    struct flock& fl = *found;
    fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(len);
    fl.l_pid = 0;
    while (::fcntl(m_fd, F_OFD_GETLK, &fl) != 0) {
        if (errno != EINTR) {
            fl.l_start = static_cast<off_t>(start);
            fl.l_len = static_cast<off_t>(len);
            return true; // cannot tell: treat as held, a refusal is always safe
        }
    }
    return fl.l_type != F_UNLCK;
}

XbError CXbLocks::LockOpenMode(bool exclusive)
{
    return Set(kModeByte, 1, exclusive ? F_WRLCK : F_RDLCK) ? XB_OK : XB_BUSY;
}

// A refusal because of the other lock kind may come from an attempt that is being given up (a file
// lock is taken before its check fails): such conflicts are tried again for a moment.
static constexpr int kCrossTries = 40;

static void Pause(int attempt)
{
    if (attempt < 8)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::microseconds(25));
}

// Waits out other holders of the bytes for a bounded time; with withFile, another open's file lock
// refuses at once, after the moment that a lock attempt being given up may take.
XbError CXbLocks::LockShort(uint64_t start, uint64_t len, bool withFile)
{
    if (Set(start, len, F_WRLCK))
        return XB_OK;
    using namespace std::chrono;
    auto deadline = steady_clock::now() + seconds(2);
    int crossed = 0;
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0 && Set(start, len, F_WRLCK))
            return XB_OK;
        struct flock held {};
        if (withFile && HeldByOther(start, len, &held) && held.l_start == off_t(kFileByte) && held.l_len == 1) {
            if (++crossed > kCrossTries)
                return XB_BUSY;
            Pause(crossed);
            continue;
        }
        if (steady_clock::now() > deadline)
            return XB_BUSY;
        if (attempt < 50)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(microseconds(20));
    }
}

XbError CXbLocks::LockHeader()
{
    if (m_headerPending) {
        m_headerPending = false; // still held
        return XB_OK;
    }
    return LockShort(kHeaderByte, 1, false);
}

XbError CXbLocks::LockHeaderForAppend()
{
    if (m_file)
        return LockHeader();
    if (m_headerPending)
        ReleaseHeader();
    // Another append holds the range, another commit the header byte, or another open the file lock.
    XbError err = LockShort(kFileByte, kAppendRange, true);
    m_headerWithFile = err == XB_OK;
    return err;
}

void CXbLocks::UnlockHeader()
{
    if (m_deferHeader)
        m_headerPending = true;
    else
        ReleaseHeader();
}

void CXbLocks::ReleaseHeader()
{
    if (m_headerWithFile)
        Set(kFileByte, kAppendRange, F_UNLCK);
    else
        Set(kHeaderByte, 1, F_UNLCK);
    m_headerWithFile = false;
    m_headerPending = false;
}

void CXbLocks::DeferHeaderUnlock(bool on)
{
    m_deferHeader = on;
    if (!on && m_headerPending)
        ReleaseHeader();
}

XbError CXbLocks::LockMemo() { return LockShort(kMemoByte, 1, false); }
void CXbLocks::UnlockMemo() { Set(kMemoByte, 1, F_UNLCK); }

XbError CXbLocks::LockFile()
{
    if (!m_writable)
        return XB_ARGUMENT;
    if (m_file)
        return XB_OK;
    for (int attempt = 0;; ++attempt) {
        if (!Set(kFileByte, 1, F_WRLCK)) {
            // Held by another open's file lock, or for a moment by an append.
            if (attempt < kCrossTries && HeldByOther(kHeaderByte, 1)) {
                Pause(attempt);
                continue;
            }
            return XB_BUSY;
        }
        // Our own record locks never conflict with ourselves, so GETLK reports only other opens'.
        if (!HeldByOther(kRecordBase + 1, uint64_t(UINT32_MAX))) {
            m_file = true;
            return XB_OK;
        }
        Set(kFileByte, 1, F_UNLCK);
        if (attempt == kCrossTries)
            return XB_BUSY;
        Pause(attempt);
    }
}

XbError CXbLocks::LockRecord(uint32_t recno)
{
    if (!m_writable || recno == 0)
        return XB_ARGUMENT;
    if (HoldsRecord(recno))
        return XB_OK;
    for (int attempt = 0;; ++attempt) {
        if (!Set(kRecordBase + recno, 1, F_WRLCK))
            return XB_BUSY;
        // Checked after taking the byte: a file lock taken meanwhile has seen ours or we see it.
        if (m_file || m_headerWithFile || !HeldByOther(kFileByte, 1)) {
            m_records.push_back(recno);
            return XB_OK;
        }
        Set(kRecordBase + recno, 1, F_UNLCK);
        if (attempt == kCrossTries)
            return XB_BUSY;
        Pause(attempt);
    }
}

bool CXbLocks::HoldsRecord(uint32_t recno) const
{
    return std::find(m_records.begin(), m_records.end(), recno) != m_records.end();
}

void CXbLocks::UnlockRecord(uint32_t recno)
{
    auto it = std::find(m_records.begin(), m_records.end(), recno);
    if (it == m_records.end())
        return;
    Set(kRecordBase + recno, 1, F_UNLCK);
    m_records.erase(it);
}

void CXbLocks::UnlockAll()
{
    if (m_fd < 0)
        return;
    // One release from the lowest byte held up to the end of the range (length 0).
    uint64_t from = 0;
    if (m_file || (m_headerPending && m_headerWithFile))
        from = kFileByte;
    else if (m_headerPending)
        from = kHeaderByte;
    else if (!m_records.empty())
        from = kRecordBase + 1;
    if (from != 0)
        Set(from, 0, F_UNLCK);
    m_records.clear();
    m_file = false;
    m_headerPending = m_headerWithFile = false;
}
