// Writes of a table: record images, deletion marks, appends, memos and locks.
#include "xbase/table.h"

#include "xbase/codepage.h"
#include "xbase/dbfheader.h"
#include "xbase/tableindex.h"

#include <atomic>
#include <charconv>
#include <cstring>

namespace {

// Appended records an exclusive open keeps before it writes them in one go.
constexpr size_t kBehindBytes = 1 << 20;

// Releases a short lock of a shared table at the end of a scope: the header lock of an append or
// the index lock of a change of keys.
class CShortLock {
public:
    explicit CShortLock(CXbLocks* locks) : m_locks(locks) {}
    ~CShortLock()
    {
        if (m_append)
            m_locks->UnlockHeader();
        if (m_index)
            m_locks->UnlockIndex();
    }
    XbError TakeForAppend() { return Took(m_append, m_locks->LockHeaderForAppend()); }
    XbError TakeIndex() { return Took(m_index, m_locks->LockIndex()); }

private:
    static XbError Took(bool& held, XbError err)
    {
        held = err == XB_OK;
        return err;
    }
    CXbLocks* m_locks;
    bool m_append = false;
    bool m_index = false;
};

} // namespace

XbError CXbTable::WriteRecord(std::string_view image)
{
    if (!IsOpen() || !Writable() || m_eof || image.size() != m_recLen)
        return XB_ARGUMENT;
    m_pending.assign(image);
    if (m_translate)
        TranslateFields(m_pending.data(), true);
    m_cur = m_pending.data();
    m_dirty = true;
    return XB_OK;
}

XbError CXbTable::Commit()
{
    if (!IsOpen())
        return XB_ARGUMENT;
    XbError err = CommitPending();
    return err == XB_OK ? FlushAppends() : err;
}

XbError CXbTable::CommitPending()
{
    XbError err = XB_OK;
    if (m_unindexed != 0 && !(m_dirty && m_unindexed == m_recno)) {
        // The appended record was left as it is: its blank keys go into the indexes now.
        uint32_t recno = m_unindexed;
        m_unindexed = 0;
        CShortLock lock(&m_locks);
        if (!Shared() || (err = lock.TakeIndex()) == XB_OK)
            err = InsertKeys(m_blank.data(), recno);
    }
    if (!m_dirty || err != XB_OK) {
        if (err != XB_OK)
            m_dirty = false;
        return err;
    }
    m_dirty = false;
    if (Shared() && !m_locks.HoldsFile() && !m_locks.HoldsRecord(m_recno))
        err = XB_NOT_LOCKED;
    else
        err = WriteImage(m_recno, m_pending.data(), true);
    if (err != XB_OK) {
        // The change is dropped; the record as stored becomes current again.
        uint32_t recno = m_recno;
        if (const char* behind = Behind(recno)) {
            m_pending.assign(behind, m_recLen); // still waiting: not written for the sake of a read
            m_cur = m_pending.data();
            return err;
        }
        DropCache();
        XbError e = Load(recno);
        if (e != XB_OK)
            SetEof();
        return err;
    }
    char* cached = CachedRecord(m_recno);
    m_cur = cached ? cached : m_pending.data();
    return XB_OK;
}

XbError CXbTable::WriteStamp()
{
    if (!Shared())
        return XB_OK;
    uint8_t stamp[8];
    XbPutU64(stamp, ++m_stampSeed);
    return WriteHeaderBytes(stamp, sizeof stamp, kXbStampOffset);
}

// Bytes of the fixed header, through the map where there is one. What was written before must be
// seen first: other opens read a record only after finding it counted.
XbError CXbTable::WriteHeaderBytes(const uint8_t* bytes, size_t len, size_t at)
{
    if (!m_headMap || !Writable()) // read-only opens map the header read-only
        return m_dbf.WriteAt(bytes, len, at);
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(m_headMap + at, bytes, len);
    return XB_OK;
}

// One record to the file: the image in one positioned write, then the commit stamp that tells
// other opens their cached records are stale, then the index keys from the key on the disk to the
// new one. A failed index change puts the old record back.
XbError CXbTable::WriteImage(uint32_t recno, const char* image, bool updateIndexes)
{
    if (char* behind = Behind(recno))
        return WriteBehind(behind, recno, image, updateIndexes);
    const uint64_t offset = m_headerLen + uint64_t(recno - 1) * m_recLen;
    CShortLock lock(&m_locks);
    std::string& old = m_oldImage;
    const bool withIndexes = updateIndexes && !m_indexes.empty();
    // A record appended by this open and not indexed yet has no old keys to take out.
    const bool fresh = withIndexes && recno == m_unindexed;
    const bool crosses = CXbJournal::Crosses(offset, m_recLen);
    XbError err = XB_OK;
    if (withIndexes && Shared() && (err = lock.TakeIndex()) != XB_OK)
        return err;
    if (withIndexes || crosses) {
        old.resize(m_recLen);
        if (recno == m_unindexed)
            old = m_blank;
        else if ((err = m_dbf.ReadAt(old.data(), m_recLen, offset)) != XB_OK)
            return err;
    }
    // Every index must hold the record's entry before any of them or the record changes.
    if (withIndexes && !fresh && (err = FindOldKeys(old.data(), image, recno)) != XB_OK)
        return err;
    if (crosses && (err = m_journal.Record(recno, old.data(), image)) != XB_OK)
        return err;
    err = m_dbf.WriteAt(image, m_recLen, offset);
    m_changed = true;
    if (err == XB_OK && (err = WriteStamp()) == XB_OK && withIndexes)
        err = fresh ? InsertKeys(image, recno) : UpdateIndexes(old.data(), image, recno);
    if (err != XB_OK) {
        // A short write may have put down part of the image: the old one goes back over it.
        if (withIndexes || crosses)
            (void)m_dbf.WriteAt(old.data(), m_recLen, offset); // best effort: the first error is reported
        return err;
    }
    if (fresh)
        m_unindexed = 0;
    PatchCached(recno, image, m_recLen);
    return XB_OK;
}

// A record of an exclusive open that waits to be appended changes where it waits. Its keys change
// in the indexes as for a record on the file, so an index may hold keys of records not on the file
// yet: a failed batch write takes them out again (DropBehindKeys), a crash leaves them past the
// count, which a walk reports as damage.
XbError CXbTable::WriteBehind(char* behind, uint32_t recno, const char* image, bool updateIndexes)
{
    XbError err = XB_OK;
    if (updateIndexes && !m_indexes.empty()) {
        if (recno == m_unindexed) {
            if ((err = InsertKeys(image, recno)) != XB_OK)
                return err;
            m_unindexed = 0;
        } else if ((err = FindOldKeys(behind, image, recno)) != XB_OK
                   || (err = UpdateIndexes(behind, image, recno)) != XB_OK) {
            return err;
        }
    }
    std::memcpy(behind, image, m_recLen);
    m_changed = true;
    return XB_OK;
}

// After a failed batch write: the keys of the records it left out leave the indexes. Where the
// last of them was the last change of the indexes, the indexes take that change back byte for
// byte; the others' keys are erased. Best effort: a key left behind points past the count, which
// the next walk reports as damage, and the index is rebuilt.
void CXbTable::DropBehindKeys()
{
    if (m_indexes.empty())
        return;
    m_indexPositioned = false;
    const uint32_t undone = m_keyedLast > m_fileCount && m_keyedLast != m_unindexed ? m_keyedLast : 0;
    if (undone != 0)
        UndoIndexes(m_indexes.size(), Behind(undone), Behind(undone));
    m_keyedLast = 0;
    char key[kXbMaxKeyLen];
    for (uint32_t recno = m_count; recno > m_fileCount; --recno) {
        if (recno == m_unindexed || recno == undone)
            continue;
        const char* image = Behind(recno);
        for (auto& index : m_indexes) {
            index->ntx.Key().Eval(image, key);
            (void)index->ntx.Erase(key, recno);
        }
    }
}

// The records waiting to be appended, with the end-of-file byte, in one write; then the count and
// date. A failed write leaves the file as it was before them, and the count where it stood.
XbError CXbTable::FlushAppends()
{
    if (m_behind.empty())
        return XB_OK;
    const uint32_t n = static_cast<uint32_t>(m_behind.size() / m_recLen);
    const uint64_t at = m_headerLen + uint64_t(m_fileCount) * m_recLen;
    m_behind.push_back('\x1a');
    XbError err = m_dbf.WriteAt(m_behind.data(), m_behind.size(), at);
    if (err == XB_OK) {
        uint8_t fixed[kXbHeaderFixed] = {};
        XbPutToday(fixed);
        XbPutU32(fixed + 4, m_fileCount + n);
        err = m_dbf.WriteAt(fixed + 1, 7, 1);
    }
    m_behind.pop_back();
    if (err != XB_OK) {
        const char eof = '\x1a';
        (void)m_dbf.WriteAt(&eof, 1, at); // best effort: the first error is the one reported
        (void)m_dbf.Truncate(at + 1);
        DropBehindKeys();
        m_behind.clear();
        m_count = m_fileCount;
        if (m_unindexed > m_count)
            m_unindexed = 0;
        if (m_recno > m_count)
            SetEof();
        return err;
    }
    m_behind.clear();
    m_fileCount += n;
    return XB_OK;
}

XbError CXbTable::SetDeleteByte(char mark)
{
    if (!IsOpen() || !Writable() || m_eof)
        return XB_ARGUMENT;
    if (Shared() && !m_locks.HoldsFile() && !m_locks.HoldsRecord(m_recno))
        return XB_NOT_LOCKED;
    if (m_dirty) {
        m_pending[0] = mark;
        return CommitPending();
    }
    const uint64_t offset = m_headerLen + uint64_t(m_recno - 1) * m_recLen;
    char* behind = Behind(m_recno);
    XbError err = behind ? XB_OK : m_dbf.WriteAt(&mark, 1, offset);
    if (behind)
        behind[0] = mark;
    else if (err == XB_OK)
        err = WriteStamp();
    if (err != XB_OK)
        return err;
    m_changed = true;
    PatchCached(m_recno, &mark, 1);
    if (!CachedRecord(m_recno)) {
        m_pending.assign(m_cur, m_recLen);
        m_pending[0] = mark;
        m_cur = m_pending.data();
    }
    return XB_OK;
}

XbError CXbTable::DeleteMark() { return SetDeleteByte('*'); }
XbError CXbTable::Recall() { return SetDeleteByte(' '); }

XbError CXbTable::AppendBlank()
{
    if (!IsOpen() || !Writable())
        return XB_ARGUMENT;
    XbError err = CommitPending();
    if (err != XB_OK)
        return err;
    uint32_t recno = 0;
    if (!Shared()) {
        // Nobody else writes the file: the record waits with the ones appended before it.
        if (m_count == UINT32_MAX)
            return XB_WRITE;
        if (m_behind.size() >= kBehindBytes && (err = FlushAppends()) != XB_OK)
            return err;
        if (m_behind.capacity() == 0)
            m_behind.reserve(kBehindBytes + m_recLen + 1);
        m_behind.insert(m_behind.end(), m_blank.begin(), m_blank.end());
        recno = m_count + 1;
        m_changed = true;
        if (!m_indexes.empty())
            m_unindexed = recno;
    } else {
        CShortLock lock(&m_locks);
        if (Shared() && (err = lock.TakeForAppend()) != XB_OK)
            return err;
        if ((err = AppendLocked(&recno)) != XB_OK)
            return err;
    }
    m_count = recno;
    m_recno = recno;
    m_cur = m_blank.data();
    m_eof = m_bof = m_found = false;
    m_indexPositioned = false;
    return XB_OK;
}

// The append itself, under the header lock: the record (with the end-of-file byte after it), then
// the count. Whatever fails puts back what was done before it. The record's keys go into the
// indexes when it is first written or left (CommitPending), so that an append followed by its
// values changes each index once.
XbError CXbTable::AppendLocked(uint32_t* recnoOut)
{
    uint8_t fixed[kXbHeaderFixed];
    XbError err = XB_OK;
    if (m_headMap)
        std::memcpy(fixed, m_headMap, sizeof fixed); // stable: every writer of the count holds our lock
    else if ((err = m_dbf.ReadAt(fixed, sizeof fixed, 0)) != XB_OK)
        return err;
    const uint32_t count = Shared() ? XbGetU32(fixed + 4) : m_count;
    if (count == UINT32_MAX)
        return XB_WRITE;
    const uint32_t recno = count + 1;
    if (Shared() && (err = m_locks.LockRecord(recno)) != XB_OK)
        return err;
    const uint64_t offset = m_headerLen + uint64_t(count) * m_recLen;
    // What the new record overwrites (the old end-of-file byte), to put back after a failure; a
    // tail shorter than asked for is where the file ended. While the count is still the one this
    // open's last append wrote, nobody has appended since: the file ends with that append's 0x1A.
    std::string tail;
    size_t got = 0;
    if (Shared() && m_endAfter != 0 && count == m_endAfter) {
        tail.assign(1, '\x1a');
        got = 1;
    } else {
        tail.assign(m_recLen + 1, '\0');
        if ((err = m_dbf.ReadSome(tail.data(), tail.size(), offset, &got)) != XB_OK) {
            m_locks.UnlockRecord(recno);
            return err;
        }
    }
    m_endAfter = 0;
    const bool fileEnded = got < m_recLen + 1;
    tail.resize(got);
    auto undoRecord = [&] {
        // Best effort: the error that made the append fail is the one reported.
        if (fileEnded)
            (void)m_dbf.Truncate(offset + got);
        if (!tail.empty())
            (void)m_dbf.WriteAt(tail.data(), tail.size(), offset);
        m_locks.UnlockRecord(recno);
    };
    if ((err = m_dbf.WriteAt(m_blankEnd.data(), m_blankEnd.size(), offset)) != XB_OK) {
        undoRecord();
        return err;
    }
    uint8_t oldFixed[kXbHeaderFixed];
    std::memcpy(oldFixed, fixed, sizeof fixed);
    XbPutToday(fixed);
    XbPutU32(fixed + 4, recno);
    if (Shared())
        XbPutU64(fixed + kXbStampOffset, ++m_stampSeed);
    // Bytes 1-23: date, count, the lengths as read, and the stamp.
    if ((err = WriteHeaderBytes(fixed + 1, 23, 1)) != XB_OK) {
        (void)m_dbf.WriteAt(oldFixed + 1, 23, 1); // best effort, as undoRecord
        undoRecord();
        return err;
    }
    m_changed = true;
    m_endAfter = recno;

    if (!m_indexes.empty())
        m_unindexed = recno;
    *recnoOut = recno;
    return XB_OK;
}

XbError CXbTable::ReadMemo(int field, std::string* out) const
{
    out->clear();
    if (!IsOpen() || field < 0 || static_cast<size_t>(field) >= m_fields.size() || m_fields[field].type != 'M')
        return XB_ARGUMENT;
    const CXbField& f = m_fields[field];
    std::string_view text(m_cur + f.offset, f.len);
    size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return XB_OK;
    size_t e = text.find_last_not_of(' ');
    uint32_t block = 0;
    auto [ptr, ec] = std::from_chars(text.data() + b, text.data() + e + 1, block);
    if (ec != std::errc() || ptr != text.data() + e + 1)
        return XB_BAD_MEMO;
    if (!m_memo.IsOpen())
        return XB_BAD_MEMO;
    XbError err = m_memo.Read(block, out);
    if (err == XB_OK && m_translate)
        Cp866ToCp1251(out->data(), out->size());
    return err;
}

XbError CXbTable::WriteMemo(int field, std::string_view text)
{
    if (!IsOpen() || !Writable() || m_eof || field < 0 || static_cast<size_t>(field) >= m_fields.size()
        || m_fields[field].type != 'M' || !m_memo.IsOpen())
        return XB_ARGUMENT;
    if (Shared() && !m_locks.HoldsFile() && !m_locks.HoldsRecord(m_recno))
        return XB_NOT_LOCKED;
    std::string stored(text);
    if (m_translate)
        Cp1251ToCp866(stored.data(), stored.size());
    uint32_t block = 0;
    XbError err = m_memo.Write(stored, Shared() ? &m_locks : nullptr, &block);
    if (err != XB_OK)
        return err;
    if (!m_dirty) {
        m_pending.assign(m_cur, m_recLen);
        m_cur = m_pending.data();
        m_dirty = true;
    }
    const CXbField& f = m_fields[field];
    char* dst = m_pending.data() + f.offset;
    std::memset(dst, ' ', f.len);
    if (block != 0) {
        char digits[12];
        auto res = std::to_chars(digits, digits + sizeof digits, block);
        size_t n = static_cast<size_t>(res.ptr - digits);
        if (n > f.len)
            return XB_BAD_MEMO;
        std::memcpy(dst + f.len - n, digits, n);
    }
    return XB_OK;
}

XbError CXbTable::LockRecord(uint32_t recno)
{
    if (!IsOpen() || !Writable())
        return XB_ARGUMENT;
    if (!Shared())
        return XB_OK;
    if (recno == 0 || (recno > m_count && recno > RecordCount()))
        return XB_ARGUMENT;
    return m_locks.LockRecord(recno);
}

XbError CXbTable::LockFile()
{
    if (!IsOpen() || !Writable())
        return XB_ARGUMENT;
    return Shared() ? m_locks.LockFile() : XB_OK;
}

XbError CXbTable::Unlock(uint32_t recno)
{
    if (!IsOpen())
        return XB_ARGUMENT;
    if (!Shared()) {
        XbError err = CommitPending();
        return err == XB_OK ? FlushAppends() : err;
    }
    if (recno != 0) {
        XbError err = CommitPending();
        m_locks.UnlockRecord(recno);
        return err;
    }
    // The index lock of the commit goes with the record locks, in one release.
    m_locks.DeferIndexUnlock(true);
    XbError err = CommitPending();
    m_locks.UnlockAll();
    m_locks.DeferIndexUnlock(false);
    return err;
}

XbError CXbTable::Sync()
{
    if (!IsOpen())
        return XB_ARGUMENT;
    XbError err = CommitPending();
    if (!Writable())
        return err;
    if (err == XB_OK)
        err = FlushAppends();
    XbError e = m_dbf.Sync();
    if (err == XB_OK)
        err = e;
    if (m_memo.IsOpen() && (e = m_memo.Sync()) != XB_OK && err == XB_OK)
        err = e;
    for (auto& index : m_indexes)
        if ((e = index->file.Sync()) != XB_OK && err == XB_OK)
            err = e;
    return err;
}
