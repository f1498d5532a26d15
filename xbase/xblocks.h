#pragma once
// Locks of one open table: open-file-description locks (F_OFD_SETLK, never waiting in the kernel) on
// bytes far beyond any data, so that readers are never blocked and two opens in one process do not
// share their locks. Each lock has a byte of its own, so locks of one open never merge or split
// each other.
#include <cstdint>
#include <vector>

#include "xbase/ntxlock.h"
#include "xbase/xberror.h"

// How a failed lock call is taken: EAGAIN and EACCES mean another holder (XB_BUSY, worth trying
// again); anything else (ENOLCK, EINVAL, EIO, ...) means the lock cannot be had at all here
// (XB_LOCK_FAILED), and the errno is the reason to show.
XbError XbLockError(int error);

class CXbLocks final : public CNtxChangeLock {
public:
    // Record n is locked at kRecordBase + n; the table-wide bytes sit just below it. Everything
    // that a release of all locks lets go of lies from the file-lock byte upwards, so that one
    // call releases it; the open-mode byte, held as long as the open, lies below.
    static constexpr uint64_t kRecordBase = uint64_t(1) << 40;
    static constexpr uint64_t kMemoByte = kRecordBase - 1;   // allocation of memo blocks
    static constexpr uint64_t kIndexByte = kRecordBase - 3;  // index changes, one open at a time
    static constexpr uint64_t kHeaderByte = kRecordBase - 5; // appends (the count), one open at a time
    static constexpr uint64_t kFileByte = kRecordBase - 7;   // the file lock
    static constexpr uint64_t kModeByte = kRecordBase - 9; // read lock: shared or read-only open, write lock: exclusive
    // An append takes the header byte together with the file-lock byte, as one range over the
    // unused byte between them: holding it, no other open holds the file lock, so the new record's
    // lock needs no check of its own. The gap keeps a file lock's byte and the header byte of one
    // open from merging. The index byte lies above the range, so that one open's append and
    // another open's index change hold their bytes at the same time.
    static constexpr uint64_t kAppendRange = kHeaderByte - kFileByte + 1;

    void Attach(int fd, bool writable);
    void Detach();
    // The table's header and the open indexes' headers as mapped (none where they are not:
    // network folders). A waiter for the header or index lock watches them there, since the
    // holder's change moves the count, the commit stamp or an index's change counter, and tries
    // again once one moved, instead of asking the kernel over and over.
    void SetWatch(const uint8_t* header) { m_watch = header; }
    void WatchIndex(const unsigned char* header);
    void UnwatchIndex(const unsigned char* header);

    // Every lock call below gives XB_BUSY for a holder and XB_LOCK_FAILED when the lock call failed
    // otherwise; LastErrno() then has its reason.
    int LastErrno() const { return m_errno; }

    // XB_BUSY when another open holds the file in a mode that excludes this one.
    XbError LockOpenMode(bool exclusive);

    // Short internal locks, held for a few writes: a holder is waited for a bounded time (polling,
    // never sleeping in the kernel), then XB_BUSY.
    XbError LockHeader();
    // The header lock for an append: with the file-lock byte where this open holds no file lock.
    // XB_BUSY when another open holds the file lock.
    XbError LockHeaderForAppend();
    void UnlockHeader();
    // Index changes: a commit's keys, a new record's keys, an index build.
    XbError LockIndex();
    void UnlockIndex();
    // While deferred, the index byte stays held when let go of, until UnlockAll releases it with
    // the records in one call (or the deferral ends).
    void DeferIndexUnlock(bool on);
    XbError LockMemo();
    void UnlockMemo();

    // The file lock takes its byte, then checks that no other open holds a record lock; a record
    // lock takes its byte, then checks the file-lock byte. Whichever comes second sees the first, so
    // a file lock and a record lock of two opens are never both granted. A byte held by another
    // open is refused at once; a conflict with the other kind is tried again for about a
    // millisecond, since it may be an attempt that is being given up.
    XbError LockFile();
    XbError LockRecord(uint32_t recno);
    void UnlockRecord(uint32_t recno);
    void UnlockAll();

    // Index changes are made under the index byte: readers of the indexes wait on it.
    bool ChangeHeldByOther() override;
    bool ChangeHeldHere() const override { return m_index; }
    XbError HoldChangesForRead() override;
    void ReleaseChangesForRead() override;

    bool HoldsFile() const { return m_file; }
    bool HoldsRecord(uint32_t recno) const;

private:
    XbError Set(uint64_t start, uint64_t len, short type);
    void Release(uint64_t start, uint64_t len);
    // *held: whether another open holds a byte of the range; found: the first such lock.
    XbError HeldByOther(uint64_t start, uint64_t len, bool* held, struct flock* found = nullptr);
    XbError LockShort(uint64_t start, uint64_t len, bool withFile, bool readLock = false, bool watch = true);
    uint64_t Watched() const;
    void WaitForChange(uint64_t seen) const;
    void ReleaseHeader();
    void ReleaseIndex();
    void CheckBookkeeping() const;

    int m_fd = -1;
    int m_errno = 0;
    const uint8_t* m_watch = nullptr;
    std::vector<const unsigned char*> m_watchIndexes;
    bool m_writable = false;
    bool m_file = false;
    bool m_headerWithFile = false; // the header is held as the append range
    bool m_index = false;
    bool m_deferIndex = false;
    bool m_indexPending = false; // let go of while deferred, still held
    bool m_readHold = false;     // the index byte read-locked for a reader of the indexes
    std::vector<uint32_t> m_records;
};
