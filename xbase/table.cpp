// Opening, closing and navigation of a table; writes are in table_write.cpp, indexes in
// table_index.cpp.
#include "xbase/table.h"

#include "xbase/codepage.h"
#include "xbase/dbfheader.h"
#include "xbase/tableindex.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

// Records read by one block of a sequential walk; small enough to stay in the CPU caches.
constexpr size_t kMaxBlockBytes = 128 * 1024;

// When the kernel does not hand over all eight bytes, the address of a local variable mixed with a
// constant stands in, so opening a table never fails for want of a seed.
uint64_t RandomSeed()
{
    uint64_t seed = 0;
    if (::getrandom(&seed, sizeof seed, 0) != sizeof seed)
        seed = reinterpret_cast<uintptr_t>(&seed) ^ 0x9E3779B97F4A7C15ull;
    return seed;
}

} // namespace

CXbTable::CXbTable() = default;

CXbTable::~CXbTable()
{
    (void)Close(); // no caller left to tell: the header says to call Close for its errors
}

// Brings the object back to the closed state without writing anything: pending edits and queued
// appends are simply dropped, so Close writes them first. Open also relies on it to clear what a
// failed OpenFiles left half set. m_openError is left alone, so the cause of a failed open can
// still be read afterwards.
void CXbTable::Reset()
{
    for (auto& index : m_indexes) {
        // The mapped header's address has to be handed over while the index is still open; after
        // Close there may be no mapping to name.
        m_locks.UnwatchIndex(index->ntx.MappedHeader());
        index->Close();
    }
    m_indexes.clear();
    m_order = 0;
    m_memo.Close();
    m_journal.Close();
    if (m_headMap)
        ::munmap(m_headMap, kXbHeaderFixed);
    m_headMap = nullptr;
    m_locks.Detach();
    m_dbf.Close();
    m_path.clear();
    m_fields.clear();
    m_headerLen = m_recLen = m_count = 0;
    m_recno = 0;
    m_eof = m_bof = true;
    m_found = m_dirty = m_changed = false;
    m_unindexed = m_keyedLast = 0;
    m_endAfter = 0;
    m_behind.clear();
    m_fileCount = 0;
    // One blank byte is enough for m_cur to point at real memory while no table is open.
    m_blank.assign(1, ' ');
    m_cur = m_blank.data();
    m_pending.clear();
    DropCache();
    m_slots.clear();
    m_slotRecno.clear();
}

// Either the table is open and placed on its first visible record (or at end of file when there is
// none), or the object is closed again. A failing GoTop therefore fails the open as well.
XbError CXbTable::Open(const std::string& path, XbOpenMode mode)
{
    if (IsOpen())
        (void)Close(); // the table this object held before: its errors are not this open's
    XbError err = OpenFiles(path, mode);
    if (err == XB_OK)
        err = GoTop();
    if (err != XB_OK)
        Reset();
    return err;
}

// Has to wrap the failing call directly, because any system call in between could overwrite errno.
// The code passes through unchanged, and any result other than XB_CANNOT_OPEN clears the saved
// errno.
XbError CXbTable::NoteOpen(XbError err)
{
    m_openError = err == XB_CANNOT_OPEN ? errno : 0;
    return err;
}

// On an error this returns at once with files, locks and members as far as it got; Open does the
// cleaning up. The open-mode lock is taken before the first header byte is read.
XbError CXbTable::OpenFiles(const std::string& path, XbOpenMode mode)
{
    Reset();
    m_mode = mode;
    XbError err = NoteOpen(m_dbf.Open(path, mode != XbOpenMode::ReadOnly));
    if (err != XB_OK)
        return err;
    m_locks.Attach(m_dbf.Fd(), Writable());
    if ((err = m_locks.LockOpenMode(mode == XbOpenMode::Exclusive)) != XB_OK)
        return err;
    // Two reads, since the length of the whole header, field descriptions included, is only known
    // from its fixed part. A length of 0 is refused before anything is parsed.
    uint8_t fixed[kXbHeaderFixed];
    if (m_dbf.ReadAt(fixed, sizeof fixed, 0) != XB_OK)
        return XB_BAD_HEADER;
    size_t headerLen = XbHeaderLength(fixed);
    std::vector<uint8_t> header(headerLen);
    if (headerLen == 0 || m_dbf.ReadAt(header.data(), headerLen, 0) != XB_OK)
        return XB_BAD_HEADER;
    // The size after the count: another open writes a record before counting it.
    uint64_t size = 0;
    if ((err = m_dbf.Size(&size)) != XB_OK)
        return err;
    CXbHeader h;
    if ((err = XbParseHeader(header.data(), header.size(), size, &h)) != XB_OK)
        return err;
    if (h.HasMemo() && (err = NoteOpen(m_memo.Open(XbMemoPath(path), Writable()))) != XB_OK)
        return err;
    m_path = path;
    m_fields = std::move(h.fields);
    m_headerLen = h.headerLen;
    m_recLen = h.recordLen;
    m_journal.Attach(path, m_recLen);
    if (Writable() && (err = m_journal.Recover(m_dbf, m_headerLen, Shared() ? &m_locks : nullptr)) != XB_OK)
        return err;
    // The two counts start out equal because no append is waiting yet. ReadBlock compares against
    // m_fileCount to tell whether a record has reached the file.
    m_count = m_fileCount = h.count;
    m_stamp = h.stamp;
    m_stampSeed = RandomSeed();
    m_blank.assign(m_recLen, ' ');
    m_blankEnd = m_blank + '\x1a';
    // Set again after the assign above, which may have moved the string's buffer.
    m_cur = m_blank.data();
    if (Shared() && XbMapsCoherent(m_dbf.Fd())) {
        // Where the header cannot be mapped (or a mapping would not see other machines' writes:
        // network folders), it is read and written with pread and pwrite instead.
        // A store into the map is in the page cache at once, as a pwrite would be, without the
        // system call; the page is flushed with the file.
        const int prot = PROT_READ | (Writable() ? PROT_WRITE : 0);
        void* map = ::mmap(nullptr, kXbHeaderFixed, prot, MAP_SHARED, m_dbf.Fd(), 0);
        m_headMap = map == MAP_FAILED ? nullptr : static_cast<uint8_t*>(map);
        m_locks.SetWatch(m_headMap);
    }
    return XB_OK;
}

// A table already open here is closed first, even if the field list then turns out to be bad. The
// fields are checked on a copy before the disk is touched, and the header is built from that
// checked copy.
XbError CXbTable::Create(const std::string& path, const std::vector<CXbField>& fields, XbOpenMode mode)
{
    if (IsOpen())
        (void)Close(); // the table this object held before: its errors are not this open's
    std::vector<CXbField> checked = fields;
    XbError err = XbCheckFields(&checked);
    if (err != XB_OK)
        return err;
    // A table without records is its header followed directly by the end-of-file byte 0x1A.
    std::string image = XbBuildHeader(checked);
    image.push_back('\x1a');
    bool memo = std::any_of(checked.begin(), checked.end(), [](const CXbField& f) { return f.type == 'M'; });
    {
        CXbFile file;
        if ((err = NoteOpen(file.Create(path))) != XB_OK)
            return err;
        if ((err = file.WriteAt(image.data(), image.size(), 0)) == XB_OK)
            err = file.Sync();
        if (err == XB_OK && memo)
            err = CXbMemo::CreateFile(XbMemoPath(path));
        // Without the unlink, a failed write, sync or memo creation would leave a table file
        // behind that was never completed.
        if (err != XB_OK) {
            file.Close();
            ::unlink(path.c_str());
            return err;
        }
    }
    return Open(path, mode);
}

// Every step is tried even when an earlier one failed, and the first error is the one returned.
// The object ends up closed in any case, so a second call finds nothing to do and returns XB_OK.
XbError CXbTable::Close()
{
    if (!IsOpen())
        return XB_OK;
    XbError err = CommitPending();
    if (XbError e = FlushAppends(); err == XB_OK)
        err = e;
    // Only the three date bytes go back to the file, so the record count beside them is not
    // overwritten with the value read a moment earlier.
    if (Writable() && m_changed) {
        uint8_t fixed[kXbHeaderFixed];
        XbError e = m_dbf.ReadAt(fixed, sizeof fixed, 0);
        if (e == XB_OK) {
            XbPutToday(fixed);
            e = m_dbf.WriteAt(fixed + kXbDateOffset, 3, kXbDateOffset);
        }
        if (e == XB_OK)
            e = Sync();
        if (err == XB_OK)
            err = e;
    }
    // Only an exclusive open may remove the journal file; in shared mode another open may still be
    // using it.
    m_journal.Close(/*remove=*/m_mode == XbOpenMode::Exclusive);
    Reset();
    return err;
}

// Only the argument is folded to upper case, and only its ASCII letters: "Name" finds the field
// NAME. Stored names are compared as they are. Returns -1 when nothing matches.
int CXbTable::FieldIndex(std::string_view name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const std::string& f = m_fields[i].name;
        if (f.size() == name.size() && std::equal(f.begin(), f.end(), name.begin(), [](char a, char b) {
                return a == (b >= 'a' && b <= 'z' ? b - 32 : b);
            }))
            return static_cast<int>(i);
    }
    return -1;
}

uint32_t CXbTable::RecordCount()
{
    if (IsOpen() && Shared())
        (void)Refresh(); // unreadable: the count last read stands, and the next move reports it
    return m_count;
}

// Compares the file's count and stamp with the ones last seen and forgets all cached records when
// either differs. The stamp catches changes that leave the count as it was.
XbError CXbTable::ReadHeaderState()
{
    uint8_t fixed[24];
    if (m_headMap) {
        // The mapped page is the page cache itself: a write of another process is in it at once.
        // Read until two reads agree, so that a write in progress is not taken half.
        uint8_t again[24];
        std::memcpy(fixed, m_headMap, sizeof fixed);
        for (;;) {
            // Without the fence the compiler could serve both copies from one load, and their
            // agreement would prove nothing.
            std::atomic_thread_fence(std::memory_order_acquire);
            std::memcpy(again, m_headMap, sizeof again);
            if (std::memcmp(fixed, again, sizeof fixed) == 0)
                break;
            std::memcpy(fixed, again, sizeof fixed);
        }
    } else {
        XbError err = m_dbf.ReadAt(fixed, sizeof fixed, 0);
        if (err != XB_OK)
            return err;
    }
    uint32_t count = XbGetU32(fixed + 4);
    uint64_t stamp = XbGetU64(fixed + kXbStampOffset);
    if (count != m_count || stamp != m_stamp) {
        DropCache();
        m_count = count;
        m_stamp = stamp;
    }
    return XB_OK;
}

// Only the index of the current order is brought up to date here; the others are left as they are.
XbError CXbTable::Refresh()
{
    if (!Shared())
        return XB_OK;
    XbError err = ReadHeaderState();
    if (err == XB_OK && m_order > 0)
        err = m_indexes[m_order - 1]->ntx.Sync();
    return err;
}

// Reads recno, which must lie in 1..m_count, and makes it part of the cached block. A record just
// after or just before the block counts as a sequential walk and doubles the block size. Walking
// up from record 1 reads 1, then 2-3, then 4-7, then 8-15, until kMaxBlockBytes or the table's end
// limits it.
XbError CXbTable::ReadBlock(uint32_t recno)
{

    uint32_t maxRecs = std::max<uint32_t>(1, static_cast<uint32_t>(kMaxBlockBytes / m_recLen));
    uint32_t first = recno, n = 1;
    if (m_cacheCount > 0 && recno == m_cacheFirst + m_cacheCount) {
        m_readAhead = std::min(maxRecs, m_readAhead * 2);
        n = std::min(m_readAhead, m_count - recno + 1);
    } else if (m_cacheCount > 0 && recno + 1 == m_cacheFirst) {
        // Walking backwards, the block ends at recno instead of starting there. With a block
        // starting at 100 and a read-ahead of 1, asking for 99 reads 98-99; the limit of recno
        // keeps first at 1 or above.
        m_readAhead = std::min(maxRecs, m_readAhead * 2);
        n = std::min(m_readAhead, recno);
        first = recno - n + 1;
    } else {
        // A jump elsewhere starts again with a single record, so scattered reads do not pay for
        // neighbours nobody asked for.
        m_readAhead = 1;
    }
    // Records still waiting to be appended are read from the file once they are there.
    if (!m_behind.empty() && first + n - 1 > m_fileCount) {
        XbError err = FlushAppends();
        if (err != XB_OK)
            return err;
    }
    size_t bytes = size_t(n) * m_recLen;
    if (m_cache.size() < bytes)
        m_cache.resize(std::max(bytes, size_t(maxRecs) * m_recLen));
    // Emptied before the read: if it fails halfway, the buffer holds mixed bytes and no lookup may
    // find them.
    m_cacheCount = 0;
    XbError err = m_dbf.ReadAt(m_cache.data(), bytes, m_headerLen + uint64_t(first - 1) * m_recLen);
    if (err != XB_OK)
        return err;
    m_cacheFirst = first;
    m_cacheCount = n;
    return XB_OK;
}

// Marks everything as not cached but keeps the buffers, so m_cur still points at readable memory.
// Record numbers start at 1, which makes 0 the mark of an empty slot.
void CXbTable::DropCache()
{
    m_cacheCount = 0;
    m_readAhead = 1;
    std::fill(m_slotRecno.begin(), m_slotRecno.end(), 0);
}

char* CXbTable::CachedRecord(uint32_t recno)
{
    // One unsigned comparison checks both ends. With a block of 4 records from 10, record 13 gives
    // 3 and hits; record 9 wraps to 4294967295 and misses.
    if (recno - m_cacheFirst < m_cacheCount)
        return m_cache.data() + size_t(recno - m_cacheFirst) * m_recLen;
    // Records that differ by a multiple of the slot count share a slot: with 256 slots, 5 and 261
    // both use slot 5, and the stored number tells which one is there.
    if (!m_slotRecno.empty() && m_slotRecno[recno & m_slotMask] == recno)
        return m_slots.data() + size_t(recno & m_slotMask) * m_recLen;
    return nullptr;
}

// Load can leave the same record in both the block and a slot, so both copies are patched;
// otherwise a later move could show the old bytes.
void CXbTable::PatchCached(uint32_t recno, const char* bytes, size_t len)
{
    if (recno - m_cacheFirst < m_cacheCount)
        std::memcpy(m_cache.data() + size_t(recno - m_cacheFirst) * m_recLen, bytes, len);
    if (!m_slotRecno.empty() && m_slotRecno[recno & m_slotMask] == recno)
        std::memcpy(m_slots.data() + size_t(recno & m_slotMask) * m_recLen, bytes, len);
}

XbError CXbTable::Load(uint32_t recno)
{
    char* p = CachedRecord(recno);
    if (!p) {
        XbError err = ReadBlock(recno);
        if (err != XB_OK)
            return err;
        p = m_cache.data() + size_t(recno - m_cacheFirst) * m_recLen;
        // Blocks of several records stay out of the slots, so a sequential walk does not push out
        // the records read by jumping around.
        if (m_cacheCount == 1 && m_mode == XbOpenMode::Exclusive) {
            if (m_slotRecno.empty()) {
                // About 4 MB, made on the first record read out of sequence.
                uint32_t slots = 256;
                // The slot count stays a power of two so that a mask can pick the slot. Records of
                // 1000 bytes get 4096 slots; records of 100 bytes stop at the limit of 16384,
                // about 1.6 MB.
                while (slots < 16384 && size_t(slots) * 2 * m_recLen <= (size_t(4) << 20))
                    slots *= 2;
                m_slotMask = slots - 1;
                m_slots.resize(size_t(slots) * m_recLen);
                m_slotRecno.assign(slots, 0);
            }
            uint32_t slot = recno & m_slotMask;
            std::memcpy(m_slots.data() + size_t(slot) * m_recLen, p, m_recLen);
            m_slotRecno[slot] = recno;
        }
    }
    // Reached only once the bytes are there: after a failed read the record number and flags are
    // still the old ones.
    m_cur = p;
    m_recno = recno;
    m_eof = m_bof = false;
    return XB_OK;
}

void CXbTable::SetEof()
{
    m_recno = m_count + 1;
    m_eof = true;
    m_cur = m_blank.data();
    m_indexPositioned = false;
}

// Translation works on the caller's copy; done in the cache, it would convert the same bytes again
// on the next call.
void CXbTable::ReadRecord(std::string* out) const
{
    out->assign(m_cur, m_recLen);
    if (m_translate)
        TranslateFields(out->data(), false);
}

void CXbTable::TranslateFields(char* image, bool toFile) const
{
    for (const CXbField& f : m_fields) {
        if (f.type != 'C')
            continue;
        if (toFile)
            Cp1251ToCp866(image + f.offset, f.len);
        else
            Cp866ToCp1251(image + f.offset, f.len);
    }
}

// Every move first writes what is pending and takes in what other opens changed.
XbError CXbTable::BeginMove()
{
    if (!IsOpen())
        return XB_ARGUMENT;
    // Pending edits go out before Refresh. If writing them fails, the error stops the move, and
    // the position stays on the record concerned.
    XbError err = m_dirty || m_unindexed ? CommitPending() : XB_OK;
    if (err == XB_OK && Shared())
        err = Refresh();
    m_found = false;
    return err;
}

XbError CXbTable::GoTop()
{
    XbError err = BeginMove();
    if (err != XB_OK)
        return err;
    if (m_order > 0) {
        CIndex& index = *m_indexes[m_order - 1];
        if ((err = index.ntx.GoTop()) != XB_OK)
            return err;
        err = SettleOrder(true);
    } else {
        err = SkipNatural(0, 1);
    }
    // With no visible record at all, both flags are set.
    if (err == XB_OK && m_eof)
        m_bof = true;
    return err;
}

XbError CXbTable::GoBottom()
{
    XbError err = BeginMove();
    if (err != XB_OK)
        return err;
    if (m_order > 0) {
        CIndex& index = *m_indexes[m_order - 1];
        if ((err = index.ntx.GoBottom()) != XB_OK)
            return err;
        err = SettleOrder(false);
    } else {
        err = SkipNatural(m_count + 1, -1);
    }
    // Walking back from the end only meets the beginning when no record is visible, so this is the
    // same state GoTop gives for such a table.
    if (err == XB_OK && m_bof) {
        SetEof();
        m_bof = true;
    }
    return err;
}

// A number outside the table is not an error: it leads to end of file with XB_OK. A deleted record
// is reached even while deleted ones are hidden.
XbError CXbTable::GoTo(uint32_t recno)
{
    XbError err = BeginMove();
    if (err != XB_OK)
        return err;
    m_indexPositioned = false;
    if (recno == 0 || recno > m_count) {
        SetEof();
        return XB_OK;
    }
    return Load(recno);
}

XbError CXbTable::Skip(long count)
{
    XbError err = BeginMove();
    if (err != XB_OK)
        return err;
    if (count == 0) {
        if (m_eof)
            return XB_OK;
        // Another open may have made the table shorter since this record was loaded.
        if (m_recno > m_count) {
            SetEof();
            return XB_OK;
        }
        uint32_t recno = m_recno;
        return Load(recno);
    }
    // End of file counts as the position after the last record, so Skip(-1) from there lands on
    // the last visible one.
    return m_order > 0 ? StepOrder(count) : SkipNatural(m_eof ? m_count + 1 : m_recno, count);
}

// From position start (0: before the first record, count + 1: the end of file) |count| visible
// records on in record-number order.
XbError CXbTable::SkipNatural(uint32_t start, long count)
{
    const bool forward = count > 0;
    long left = forward ? count : -count;
    uint32_t r = std::min(start, m_count + 1);
    while (left > 0) {
        if (forward) {
            if (r >= m_count) {
                SetEof();
                return XB_OK;
            }
            ++r;
        } else {
            // The nested call runs forward and so cannot come back here. Whatever part of the
            // count was left over is dropped.
            if (r <= 1) {
                // Ran off the top: the first visible record, with the beginning-of-file flag.
                XbError err = SkipNatural(0, 1);
                m_bof = true;
                return err;
            }
            --r;
        }
        // Looks only at the block, not at the slots, so that ReadBlock sees the walk as sequential
        // and lengthens its reads.
        if (r - m_cacheFirst >= m_cacheCount) {
            XbError err = ReadBlock(r);
            if (err != XB_OK)
                return err;
        }
        const char* p = m_cache.data() + size_t(r - m_cacheFirst) * m_recLen;
        // Hidden records are passed without being counted. From record 2 with a count of 2 and
        // record 3 deleted, the walk ends on record 5.
        if (m_hideDeleted && p[0] == '*')
            continue;
        if (--left == 0) {
            m_cur = p;
            m_recno = r;
            m_eof = m_bof = false;
        }
    }
    return XB_OK;
}
