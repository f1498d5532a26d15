#include "xbase/xblocks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <thread>

#include "xbase/invariant.h"
#include "xbase/ntxpage.h"
#include "xbase/xbfile.h"

XbError XbLockError(int error) { return error == EAGAIN || error == EACCES ? XB_BUSY : XB_LOCK_FAILED; }

void CXbLocks::Attach(int fd, bool writable)
{
    m_fd = fd;
    m_writable = writable;
    m_errno = 0;
    m_watch = nullptr;
    m_watchIndexes.clear();
    m_file = false;
    m_headerWithFile = m_index = m_deferIndex = m_indexPending = m_readHold = false;
    m_records.clear();
}

void CXbLocks::Detach()
{
    // Closing the descriptor releases every lock of the open file description.
    m_fd = -1;
    m_watch = nullptr;
    m_watchIndexes.clear();
    m_file = false;
    m_headerWithFile = m_index = m_deferIndex = m_indexPending = m_readHold = false;
    m_records.clear();
}

XbError CXbLocks::Set(uint64_t start, uint64_t len, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(len);
    fl.l_pid = 0;
    if (XbLockCall(m_fd, F_OFD_SETLK, &fl) == 0)
        return XB_OK;
    m_errno = errno;
    return XbLockError(m_errno);
}

void CXbLocks::Release(uint64_t start, uint64_t len)
{
    // An unlock that fails leaves nothing better to do: the byte is let go of at the latest when
    // the descriptor closes, and the bookkeeping no longer counts it either way.
    (void)Set(start, len, F_UNLCK);
}

XbError CXbLocks::HeldByOther(uint64_t start, uint64_t len, bool* held, struct flock* found)
{
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(len);
    fl.l_pid = 0;
    *held = false;
    if (XbLockCall(m_fd, F_OFD_GETLK, &fl) != 0) {
        m_errno = errno;
        return XbLockError(m_errno) == XB_BUSY ? XB_BUSY : XB_LOCK_FAILED;
    }
    *held = fl.l_type != F_UNLCK;
    if (found)
        *found = fl;
    return XB_OK;
}

XbError CXbLocks::LockOpenMode(bool exclusive) { return Set(kModeByte, 1, exclusive ? F_WRLCK : F_RDLCK); }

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

void CXbLocks::WatchIndex(const unsigned char* header)
{
    if (header)
        m_watchIndexes.push_back(header);
}

void CXbLocks::UnwatchIndex(const unsigned char* header)
{
    auto it = std::find(m_watchIndexes.begin(), m_watchIndexes.end(), header);
    if (it != m_watchIndexes.end())
        m_watchIndexes.erase(it);
}

// The table's count and commit stamp (header bytes 4-23) and every index's change counter, as
// one sum; two reads that agree give it, so that a write in progress is not taken half.
uint64_t CXbLocks::Watched() const
{
    auto sum = [this] {
        uint8_t bytes[20];
        std::memcpy(bytes, m_watch + 4, sizeof bytes);
        uint64_t h = 1469598103934665603ull;
        for (uint8_t b : bytes)
            h = (h ^ b) * 1099511628211ull;
        for (const unsigned char* index : m_watchIndexes) {
            uint32_t counter;
            std::memcpy(&counter, index + kNtxCounterOffset, sizeof counter);
            h = (h ^ counter) * 1099511628211ull;
        }
        return h;
    };
    uint64_t now = sum();
    for (;;) {
        std::atomic_thread_fence(std::memory_order_acquire);
        const uint64_t again = sum();
        if (again == now)
            return now;
        now = again;
    }
}

// Until the headers show another change than seen, for a bounded while: the holder of a short
// lock lets go right after its change, and another try before it would only contend with the
// holder's own lock calls in the kernel.
void CXbLocks::WaitForChange(uint64_t seen) const
{
    using namespace std::chrono;
    const auto until = steady_clock::now() + microseconds(100);
    for (int spin = 1;; ++spin) {
        std::this_thread::yield();
        if (Watched() != seen || (spin % 8 == 0 && steady_clock::now() > until))
            return;
    }
}

// Waits out other holders of the bytes for a bounded time; with withFile, another open's file lock
// refuses at once, after the moment that a lock attempt being given up may take. A lock call that
// fails for another reason than a holder ends the wait at once. With watch and a mapped header, a
// refusal waits for the header to change before the next try (a few quick tries follow each
// change, since the holder lets go just after it); otherwise it backs off.
XbError CXbLocks::LockShort(uint64_t start, uint64_t len, bool withFile, bool readLock, bool watch)
{
    const short type = readLock ? F_RDLCK : F_WRLCK;
    watch = watch && m_watch;
    uint64_t seen = watch ? Watched() : 0;
    XbError err = Set(start, len, type);
    if (err != XB_BUSY)
        return err;
    using namespace std::chrono;
    auto deadline = steady_clock::now() + seconds(2);
    int crossed = 0;
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0) {
            if (watch && attempt % 4 == 0)
                seen = Watched();
            if ((err = Set(start, len, type)) != XB_BUSY)
                return err;
        }
        if (withFile) {
            struct flock held {};
            bool any = false;
            if ((err = HeldByOther(start, len, &any, &held)) == XB_LOCK_FAILED)
                return err;
            if (err == XB_BUSY || (any && held.l_start == off_t(kFileByte) && held.l_len == 1)) {
                if (++crossed > kCrossTries)
                    return XB_BUSY;
                Pause(crossed);
                continue;
            }
        }
        if (steady_clock::now() > deadline)
            return XB_BUSY;
        if (watch && attempt % 4 == 0)
            WaitForChange(seen);
        else if (attempt < 50)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(microseconds(20));
    }
}

XbError CXbLocks::LockHeader() { return LockShort(kHeaderByte, 1, false); }

XbError CXbLocks::LockHeaderForAppend()
{
    if (m_file)
        return LockHeader();
    // Another append holds the range, an index build the header byte, or another open the file lock.
    XbError err = LockShort(kFileByte, kAppendRange, true);
    m_headerWithFile = err == XB_OK;
    return err;
}

void CXbLocks::UnlockHeader() { ReleaseHeader(); }

void CXbLocks::ReleaseHeader()
{
    if (m_headerWithFile)
        Release(kFileByte, kAppendRange);
    else
        Release(kHeaderByte, 1);
    m_headerWithFile = false;
}

XbError CXbLocks::LockIndex()
{
    if (m_indexPending) {
        m_indexPending = false; // still held
        return XB_OK;
    }
    XbError err = LockShort(kIndexByte, 1, false);
    m_index = err == XB_OK;
    return err;
}

void CXbLocks::UnlockIndex()
{
    if (m_deferIndex)
        m_indexPending = true;
    else
        ReleaseIndex();
}

void CXbLocks::ReleaseIndex()
{
    Release(kIndexByte, 1);
    m_index = false;
    m_indexPending = false;
}

bool CXbLocks::ChangeHeldByOther()
{
    bool held = true;
    // A lock that cannot be asked about counts as held: the reader then waits, within its limit.
    return HeldByOther(kIndexByte, 1, &held) != XB_OK || held;
}

// A read lock: several readers hold it at once, and no writer gets the byte meanwhile. Where this
// open holds the index byte itself, nobody else changes an index anyway.
XbError CXbLocks::HoldChangesForRead()
{
    if (m_index)
        return XB_OK;
    XbError err = LockShort(kIndexByte, 1, false, /*readLock=*/true);
    m_readHold = err == XB_OK;
    return err;
}

void CXbLocks::ReleaseChangesForRead()
{
    if (m_readHold)
        Release(kIndexByte, 1);
    m_readHold = false;
}

void CXbLocks::DeferIndexUnlock(bool on)
{
    m_deferIndex = on;
    if (!on && m_indexPending)
        ReleaseIndex();
}

// Memo blocks are allocated in the memo file, which the table's header does not show.
XbError CXbLocks::LockMemo() { return LockShort(kMemoByte, 1, false, false, /*watch=*/false); }
void CXbLocks::UnlockMemo() { Release(kMemoByte, 1); }

XbError CXbLocks::LockFile()
{
    if (!m_writable)
        return XB_ARGUMENT;
    if (m_file)
        return XB_OK;
    for (int attempt = 0;; ++attempt) {
        XbError err = Set(kFileByte, 1, F_WRLCK);
        if (err == XB_LOCK_FAILED)
            return err;
        bool held = false;
        if (err == XB_BUSY) {
            // Held by another open's file lock, or for a moment by an append.
            if ((err = HeldByOther(kHeaderByte, 1, &held)) == XB_LOCK_FAILED)
                return err;
            if (attempt < kCrossTries && (held || err == XB_BUSY)) {
                Pause(attempt);
                continue;
            }
            return XB_BUSY;
        }
        // Our own record locks never conflict with ourselves, so GETLK reports only other opens'.
        err = HeldByOther(kRecordBase + 1, uint64_t(UINT32_MAX), &held);
        if (err == XB_OK && !held) {
            m_file = true;
            CheckBookkeeping();
            return XB_OK;
        }
        Release(kFileByte, 1);
        if (err == XB_LOCK_FAILED)
            return err;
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
        XbError err = Set(kRecordBase + recno, 1, F_WRLCK);
        if (err != XB_OK)
            return err;
        // Checked after taking the byte: a file lock taken meanwhile has seen ours or we see it.
        bool held = false;
        if (m_file || m_headerWithFile || ((err = HeldByOther(kFileByte, 1, &held)) == XB_OK && !held)) {
            m_records.push_back(recno);
            CheckBookkeeping();
            return XB_OK;
        }
        Release(kRecordBase + recno, 1);
        if (err == XB_LOCK_FAILED)
            return err;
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
    Release(kRecordBase + recno, 1);
    m_records.erase(it);
}

void CXbLocks::UnlockAll()
{
    if (m_fd < 0)
        return;
    // One release from the lowest byte held up to the end of the range (length 0).
    uint64_t from = 0;
    if (m_file || m_headerWithFile)
        from = kFileByte;
    else if (m_indexPending)
        from = kIndexByte;
    else if (!m_records.empty())
        from = kRecordBase + 1;
    if (from != 0)
        Release(from, 0);
    if (from != 0 && from <= kIndexByte)
        m_index = m_indexPending = false;
    m_records.clear();
    m_file = false;
    m_headerWithFile = false;
}

// Debug and sanitizer builds: what this open believes it holds is consistent with itself.
void CXbLocks::CheckBookkeeping() const
{
#if LARIMOS_CHECKING
    LARIMOS_INVARIANT(m_fd >= 0);
    LARIMOS_INVARIANT(m_writable || (m_records.empty() && !m_file && !m_headerWithFile));
    LARIMOS_INVARIANT(!m_indexPending || (m_deferIndex && m_index));
    for (size_t i = 0; i < m_records.size(); ++i) {
        LARIMOS_INVARIANT(m_records[i] != 0);
        LARIMOS_INVARIANT(std::find(m_records.begin() + long(i) + 1, m_records.end(), m_records[i]) == m_records.end());
    }
#endif
}
