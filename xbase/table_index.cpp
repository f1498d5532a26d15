// Indexes of a table: opening and building them, navigation and seek through an order, their
// upkeep on writes, and the structure operations that rebuild them.
#include "xbase/table.h"

#include "xbase/codepage.h"
#include "xbase/dbfheader.h"
#include "xbase/keyexpr.h"
#include "xbase/ntxpage.h"
#include "xbase/tableindex.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Records read at a time by whole-table passes (index builds, pack).
constexpr size_t kPassBytes = 1 << 20;

// Calls fn(recno, image) for every record of the file, deleted ones included.
template <class Fn>
XbError ForEachRecord(const CXbFile& file, uint32_t headerLen, uint32_t recLen, uint32_t count, Fn fn)
{
    const uint32_t perPass = std::max<uint32_t>(1, static_cast<uint32_t>(kPassBytes / recLen));
    std::vector<char> buf(size_t(std::min(perPass, std::max<uint32_t>(count, 1))) * recLen);
    for (uint32_t first = 1; first <= count;) {
        uint32_t n = std::min(perPass, count - first + 1);
        XbError err = file.ReadAt(buf.data(), size_t(n) * recLen, headerLen + uint64_t(first - 1) * recLen);
        if (err != XB_OK)
            return err;
        for (uint32_t i = 0; i < n; ++i) {
            if ((err = fn(first + i, buf.data() + size_t(i) * recLen)) != XB_OK)
                return err;
        }
        first += n;
    }
    return XB_OK;
}

// The name a key expression may give this table as alias->field: the file's base name.
std::string AliasOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

XbError CXbTable::OpenIndex(const std::string& path)
{
    if (!IsOpen())
        return XB_ARGUMENT;
    XbError err = CommitPending();
    if (err == XB_OK)
        err = FlushAppends(); // the index's keys stand for records on the file
    if (err != XB_OK)
        return err;
    auto index = std::make_unique<CIndex>();
    if ((err = NoteOpen(index->file.Open(path, Writable()))) != XB_OK)
        return err;
    if ((err = index->ntx.Open(index->file.Fd(), m_fields, Shared(), AliasOf(m_path))) != XB_OK)
        return err;
    index->ntx.SetChangeLock(&m_locks);
    m_locks.WatchIndex(index->ntx.MappedHeader());
    index->path = path;
    m_indexes.push_back(std::move(index));
    m_order = static_cast<int>(m_indexes.size());
    m_indexPositioned = false;
    return XB_OK;
}

XbError CXbTable::CloseIndex()
{
    if (!IsOpen())
        return XB_ARGUMENT;
    if (m_order == 0)
        return XB_OK;
    XbError err = CommitPending();
    if (err == XB_OK)
        err = FlushAppends(); // a closed index keeps no key of a record a later batch write leaves out
    m_locks.UnwatchIndex(m_indexes[m_order - 1]->ntx.MappedHeader());
    m_indexes[m_order - 1]->Close();
    m_indexes.erase(m_indexes.begin() + (m_order - 1));
    m_order = m_indexes.empty() ? 0 : 1;
    m_indexPositioned = false;
    return err;
}

XbError CXbTable::CloseAllIndexes()
{
    XbError err = CommitPending();
    if (err == XB_OK && !m_indexes.empty())
        err = FlushAppends(); // as CloseIndex
    for (auto& index : m_indexes) {
        m_locks.UnwatchIndex(index->ntx.MappedHeader());
        index->Close();
    }
    m_indexes.clear();
    m_order = 0;
    m_indexPositioned = false;
    return err;
}

XbError CXbTable::CreateIndex(const std::string& path, std::string_view keyExpr, bool unique)
{
    if (!IsOpen() || !Writable())
        return XB_ARGUMENT;
    XbError err = CommitPending();
    if (err != XB_OK)
        return err;
    CXbKeyExpr key;
    if (key.Compile(keyExpr, m_fields, AliasOf(m_path)) != XB_OK)
        return XB_INDEX_KEY;
    auto index = std::make_unique<CIndex>();
    struct stat st;
    const bool existed = ::stat(path.c_str(), &st) == 0;
    if ((err = NoteOpen(index->file.Create(path, true))) != XB_OK)
        return err;
    index->path = path;
    // A build that fails leaves no half-written new file for a later open to trust.
    auto dropNew = [&] {
        index->ntx.Close();
        index->file.Close();
        if (!existed)
            ::unlink(path.c_str());
    };
    if ((err = index->ntx.Create(index->file.Fd(), std::move(key), unique, Shared())) != XB_OK) {
        dropNew();
        return err;
    }
    index->ntx.SetChangeLock(&m_locks);
    {
        // Appends and index changes of other opens wait while the keys are read.
        CXbLocks* locks = Shared() ? &m_locks : nullptr;
        if (locks && (err = locks->LockHeader()) != XB_OK) {
            dropNew();
            return err;
        }
        if (locks && (err = locks->LockIndex()) != XB_OK) {
            locks->UnlockHeader();
            dropNew();
            return err;
        }
        err = Refresh();
        if (err == XB_OK)
            err = BuildIndex(*index);
        if (locks) {
            locks->UnlockIndex();
            locks->UnlockHeader();
        }
    }
    if (err == XB_OK)
        err = index->file.Sync();
    if (err != XB_OK) {
        dropNew();
        return err;
    }
    m_locks.WatchIndex(index->ntx.MappedHeader());
    m_indexes.push_back(std::move(index));
    m_order = static_cast<int>(m_indexes.size());
    m_indexPositioned = false;
    return XB_OK;
}

XbError CXbTable::RecreateIndex(const std::string& path)
{
    if (!IsOpen() || !Writable())
        return XB_ARGUMENT;
    std::string expr;
    bool unique = false;
    {
        CXbFile file;
        unsigned char header[kNtxPageSize] = {};
        size_t got = 0;
        if (file.Open(path, false) != XB_OK || file.ReadSome(header, sizeof header, 0, &got) != XB_OK)
            return XB_CANNOT_OPEN;
        CNtxHeader h;
        if (got == sizeof header && NtxParseHeader(header, h) == XB_OK && OpenIndex(path) == XB_OK)
            return XB_OK; // whole again: another open has rebuilt it
        const char* text = reinterpret_cast<const char*>(header + kNtxExprOffset);
        expr.assign(text, std::find(text, text + kNtxExprMax, '\0'));
        // The flag byte is 0 or 1 as every program writes it; anything else says nothing.
        unique = got > kNtxUniqueOffset && header[kNtxUniqueOffset] == 1;
    }
    if (expr.empty() || CheckExpression(expr) != XB_OK)
        return XB_INDEX_KEY;
    return CreateIndex(path, expr, unique);
}

XbError CXbTable::SetOrder(int order)
{
    if (!IsOpen() || order < 0 || order > IndexCount())
        return XB_ARGUMENT;
    if (order != m_order) {
        m_order = order;
        m_indexPositioned = false;
    }
    return XB_OK;
}

std::string CXbTable::KeyExpression(int order) const
{
    if (order == 0)
        order = m_order;
    if (!IsOpen() || order <= 0 || order > IndexCount())
        return {};
    return m_indexes[order - 1]->ntx.Header().expr;
}

XbError CXbTable::KeyValue(std::string* out) const
{
    out->clear();
    if (!IsOpen() || m_order == 0)
        return XB_ARGUMENT;
    if (!m_eof)
        *out = m_indexes[m_order - 1]->ntx.Key().Eval(m_cur);
    return XB_OK;
}

XbError CXbTable::CheckExpression(std::string_view expr) const
{
    CXbKeyExpr key;
    return key.Compile(expr, m_fields, AliasOf(m_path)) == XB_OK ? XB_OK : XB_INDEX_KEY;
}

// Each index whose key the change moves holds the record's old entry; else XB_INDEX_MISSING
// (its keys come from another key computation, or it is damaged), and nothing is changed: such an
// index is rebuilt whole, never patched into an order of two computations. A unique index keeps
// only the first record of a key: a missing entry there is expected.
XbError CXbTable::FindOldKeys(const char* oldImage, const char* newImage, uint32_t recno)
{
    char oldKey[kXbMaxKeyLen], newKey[kXbMaxKeyLen];
    for (auto& index : m_indexes) {
        CNtxIndex& ntx = index->ntx;
        if (ntx.Header().unique)
            continue;
        ntx.Key().Eval(oldImage, oldKey);
        ntx.Key().Eval(newImage, newKey);
        if (std::memcmp(oldKey, newKey, ntx.KeyLen()) == 0)
            continue;
        bool found = false;
        XbError err = ntx.Find(oldKey, recno, found);
        if (err != XB_OK)
            return err;
        if (!found)
            return XB_INDEX_MISSING;
    }
    return XB_OK;
}

XbError CXbTable::UpdateIndexes(const char* oldImage, const char* newImage, uint32_t recno)
{
    m_keyedLast = 0;
    char oldKey[kXbMaxKeyLen], newKey[kXbMaxKeyLen];
    for (size_t i = 0; i < m_indexes.size(); ++i) {
        CNtxIndex& ntx = m_indexes[i]->ntx;
        ntx.Key().Eval(oldImage, oldKey);
        ntx.Key().Eval(newImage, newKey);
        if (std::memcmp(oldKey, newKey, ntx.KeyLen()) == 0)
            continue;
        XbError err = ntx.Update(oldKey, newKey, recno);
        if (err != XB_OK) {
            UndoIndexes(i, oldImage, newImage);
            return err;
        }
        if (static_cast<int>(i) + 1 == m_order)
            m_indexPositioned = false;
    }
    return XB_OK;
}

// After index count failed: the indexes before it that this record's change reached take their
// change back, so that every index file is as before it.
void CXbTable::UndoIndexes(size_t count, const char* oldImage, const char* newImage)
{
    char oldKey[kXbMaxKeyLen], newKey[kXbMaxKeyLen];
    for (size_t i = 0; i < count; ++i) {
        CNtxIndex& done = m_indexes[i]->ntx;
        done.Key().Eval(oldImage, oldKey);
        done.Key().Eval(newImage, newKey);
        if (oldImage == newImage || std::memcmp(oldKey, newKey, done.KeyLen()) != 0) {
            (void)done.Undo(); // best effort: the error of the failed index is the one reported
            if (static_cast<int>(i) + 1 == m_order)
                m_indexPositioned = false;
        }
    }
}

XbError CXbTable::InsertKeys(const char* image, uint32_t recno)
{
    m_keyedLast = 0;
    char key[kXbMaxKeyLen];
    for (size_t i = 0; i < m_indexes.size(); ++i) {
        CNtxIndex& ntx = m_indexes[i]->ntx;
        ntx.Key().Eval(image, key);
        XbError err = ntx.Insert(key, recno);
        if (err != XB_OK) {
            UndoIndexes(i, image, image);
            return err;
        }
    }
    m_keyedLast = recno;
    return XB_OK;
}

XbError CXbTable::BuildIndex(CIndex& index)
{
    if (XbError err = FlushAppends(); err != XB_OK)
        return err;
    m_keyedLast = 0;
    const CXbKeyExpr& expr = index.ntx.Key();
    CNtxKeyList keys(index.ntx.KeyLen());
    keys.Reserve(m_count);
    std::vector<char> key(index.ntx.KeyLen());
    XbError err = ForEachRecord(m_dbf, m_headerLen, m_recLen, m_count, [&](uint32_t recno, const char* image) {
        expr.Eval(image, key.data());
        keys.Add(key.data(), recno);
        return XB_OK;
    });
    if (err != XB_OK)
        return err;
    return index.ntx.Build(keys);
}

// Stands on the index entry of the current record, so that the order continues from it. Not found
// (the key changed): the cursor is on the next greater entry.
XbError CXbTable::PositionIndex(CIndex& index)
{
    if (m_indexPositioned && !index.ntx.Eof() && !index.ntx.Bof() && index.ntx.Recno() == m_recno)
        return XB_OK;
    char key[kXbMaxKeyLen];
    index.ntx.Key().Eval(m_cur, key);
    bool found = false;
    XbError err = index.ntx.SeekRecord(key, m_recno, found);
    m_indexPositioned = found;
    return err;
}

// From the index cursor on, the first visible record in the direction given; an end of the
// index gives the end of file (forward) or the beginning-of-file flag (backward).
XbError CXbTable::SettleOrder(bool forward)
{
    CNtxIndex& ntx = m_indexes[m_order - 1]->ntx;
    for (;;) {
        if (ntx.Eof() || ntx.Bof()) {
            if (forward || ntx.Eof()) {
                SetEof();
                if (!forward)
                    m_bof = true;
                return XB_OK;
            }
            // Off the top: the first visible record, with the beginning-of-file flag.
            XbError err = ntx.GoTop();
            if (err == XB_OK)
                err = SettleOrder(true);
            m_bof = true;
            return err;
        }
        uint32_t recno = ntx.Recno();
        // Another open may have counted and indexed a record since the count was read.
        if (recno > m_count && Shared()) {
            XbError err = ReadHeaderState();
            if (err != XB_OK)
                return err;
        }
        if (recno == 0 || recno > m_count)
            return XB_INDEX_RECNO;
        XbError err = Load(recno);
        if (err != XB_OK)
            return err;
        if (!(m_hideDeleted && m_cur[0] == '*')) {
            m_indexPositioned = true;
            return XB_OK;
        }
        err = forward ? ntx.Next() : ntx.Prev();
        if (err != XB_OK)
            return err;
    }
}

XbError CXbTable::StepOrder(long count)
{
    CIndex& index = *m_indexes[m_order - 1];
    CNtxIndex& ntx = index.ntx;
    const bool forward = count > 0;
    long left = forward ? count : -count;
    XbError err = XB_OK;
    if (m_eof) {
        if (forward)
            return XB_OK;
        if ((err = ntx.GoBottom()) != XB_OK || (err = SettleOrder(false)) != XB_OK)
            return err;
        --left;
    } else {
        if ((err = PositionIndex(index)) != XB_OK)
            return err;
        if (!m_indexPositioned && forward) {
            // The cursor already stands past the record's old place.
            if ((err = SettleOrder(true)) != XB_OK)
                return err;
            --left;
        }
    }
    while (left-- > 0 && !m_eof && !m_bof) {
        if ((err = forward ? ntx.Next() : ntx.Prev()) != XB_OK)
            return err;
        if ((err = SettleOrder(forward)) != XB_OK)
            return err;
    }
    return XB_OK;
}

XbError CXbTable::Seek(std::string_view key, bool* found, bool soft)
{
    *found = false;
    if (!IsOpen() || m_order == 0)
        return XB_ARGUMENT;
    XbError err = BeginMove();
    if (err != XB_OK)
        return err;
    CNtxIndex& ntx = m_indexes[m_order - 1]->ntx;
    const CXbKeyExpr& expr = ntx.Key();
    std::string sought;
    if (expr.Type() == 'N') {
        // A numeric order stores numbers in an encoded form; a text of the number is encoded alike.
        size_t b = key.find_first_not_of(' ');
        double value = 0;
        if (b != std::string_view::npos) {
            auto res = std::from_chars(key.data() + b, key.data() + key.size(), value);
            if (res.ec != std::errc())
                value = 0;
        }
        sought.resize(ntx.KeyLen());
        CXbKeyExpr::EncodeNumber(value, ntx.KeyLen(), expr.Decimals(), sought.data());
    } else {
        sought.assign(key.substr(0, ntx.KeyLen()));
        if (m_translate)
            Cp1251ToCp866(sought.data(), sought.size());
    }
    bool hit = false;
    if ((err = ntx.Seek(sought.data(), sought.size(), hit)) != XB_OK)
        return err;
    if ((err = SettleOrder(true)) != XB_OK)
        return err;
    // A hidden deleted record may have taken the match; the record reached decides.
    hit = !m_eof && std::memcmp(ntx.CurrentKey(), sought.data(), sought.size()) == 0;
    if (!hit && !soft)
        SetEof();
    m_found = *found = hit;
    m_bof = false;
    return XB_OK;
}

XbError CXbTable::StructureDone(XbError err)
{
    XbError e = Sync();
    if (err == XB_OK)
        err = e;
    DropCache();
    e = GoTop();
    return err != XB_OK ? err : e;
}

XbError CXbTable::Reindex()
{
    if (!IsOpen())
        return XB_ARGUMENT;
    if (m_mode != XbOpenMode::Exclusive)
        return XB_EXCLUSIVE;
    XbError err = CommitPending();
    for (size_t i = 0; err == XB_OK && i < m_indexes.size(); ++i)
        err = BuildIndex(*m_indexes[i]);
    return StructureDone(err);
}

XbError CXbTable::Pack()
{
    if (!IsOpen())
        return XB_ARGUMENT;
    if (m_mode != XbOpenMode::Exclusive)
        return XB_EXCLUSIVE;
    XbError err = CommitPending();
    if (err == XB_OK)
        err = FlushAppends();
    if (err != XB_OK)
        return err;
    // Kept records move down over the deleted ones; the write position never passes the read one.
    uint32_t kept = 0;
    std::vector<char> out;
    const uint32_t perFlush = std::max<uint32_t>(1, static_cast<uint32_t>(kPassBytes / m_recLen));
    auto flush = [&]() -> XbError {
        if (out.empty())
            return XB_OK;
        uint32_t n = static_cast<uint32_t>(out.size() / m_recLen);
        XbError e = m_dbf.WriteAt(out.data(), out.size(), m_headerLen + uint64_t(kept - n) * m_recLen);
        out.clear();
        return e;
    };
    err = ForEachRecord(m_dbf, m_headerLen, m_recLen, m_count, [&](uint32_t recno, const char* image) {
        if (image[0] == '*')
            return XB_OK;
        ++kept;
        if (kept == recno && out.empty())
            return XB_OK; // nothing deleted before it: already in place
        out.insert(out.end(), image, image + m_recLen);
        return out.size() / m_recLen >= perFlush ? flush() : XB_OK;
    });
    if (err == XB_OK)
        err = flush();
    if (err != XB_OK)
        return StructureDone(err);
    uint8_t fixed[kXbHeaderFixed];
    if ((err = m_dbf.ReadAt(fixed, sizeof fixed, 0)) != XB_OK)
        return StructureDone(err);
    XbPutToday(fixed);
    XbPutU32(fixed + 4, kept);
    const char eof = '\x1a';
    const uint64_t end = m_headerLen + uint64_t(kept) * m_recLen;
    if ((err = m_dbf.WriteAt(fixed + 1, 7, 1)) == XB_OK && (err = m_dbf.WriteAt(&eof, 1, end)) == XB_OK)
        err = m_dbf.Truncate(end + 1);
    m_changed = true;
    m_count = m_fileCount = kept;
    DropCache();
    for (size_t i = 0; err == XB_OK && i < m_indexes.size(); ++i)
        err = BuildIndex(*m_indexes[i]);
    return StructureDone(err);
}

XbError CXbTable::Zap()
{
    if (!IsOpen())
        return XB_ARGUMENT;
    if (m_mode != XbOpenMode::Exclusive)
        return XB_EXCLUSIVE;
    m_dirty = false;
    m_unindexed = m_keyedLast = 0;
    m_behind.clear(); // records that were to be appended go with the others
    uint8_t fixed[kXbHeaderFixed];
    XbError err = m_dbf.ReadAt(fixed, sizeof fixed, 0);
    if (err != XB_OK)
        return err;
    XbPutToday(fixed);
    XbPutU32(fixed + 4, 0);
    const char eof = '\x1a';
    if ((err = m_dbf.WriteAt(fixed + 1, 7, 1)) == XB_OK && (err = m_dbf.WriteAt(&eof, 1, m_headerLen)) == XB_OK)
        err = m_dbf.Truncate(m_headerLen + 1);
    m_changed = true;
    m_count = m_fileCount = 0;
    DropCache();
    if (err == XB_OK && m_memo.IsOpen())
        err = m_memo.Reset();
    for (size_t i = 0; err == XB_OK && i < m_indexes.size(); ++i)
        err = m_indexes[i]->ntx.Clear();
    return StructureDone(err);
}

XbError CXbTable::ReadDeletionMarks(std::vector<char>& marks)
{
    XbError err = m_behind.empty() ? XB_OK : FlushAppends();
    if (err != XB_OK)
        return err;
    const uint32_t count = m_count;
    marks.assign(count, 0);
    const uint32_t per = std::max<uint32_t>(1, static_cast<uint32_t>((size_t(1) << 20) / m_recLen));
    std::vector<char> block(size_t(std::min(per, std::max<uint32_t>(count, 1))) * m_recLen);
    for (uint32_t first = 1; first <= count; first += per) {
        const uint32_t n = std::min(per, count - first + 1);
        if ((err = m_dbf.ReadAt(block.data(), size_t(n) * m_recLen, m_headerLen + uint64_t(first - 1) * m_recLen))
            != XB_OK)
            return err;
        for (uint32_t i = 0; i < n; ++i)
            marks[first - 1 + i] = block[size_t(i) * m_recLen] == '*';
    }
    return XB_OK;
}

XbError CXbTable::ReadScanned(uint32_t recno, std::string* out)
{
    if (!IsOpen() || recno == 0 || recno > m_count)
        return XB_ARGUMENT;
    const XbError err = Load(recno);
    if (err == XB_OK)
        ReadRecord(out);
    return err;
}

XbError CXbTable::ScanForward(const std::function<bool(uint32_t recno, std::string_view key)>& take)
{
    XbError err = BeginMove();
    if (err != XB_OK || m_eof)
        return err;
    if (m_order == 0) {
        for (uint32_t r = m_recno;;) {
            if (!take(r, {}))
                return XB_OK;
            do {
                if (r >= m_count && Shared() && (err = ReadHeaderState()) != XB_OK)
                    return err;
                if (r >= m_count) {
                    SetEof();
                    return XB_OK;
                }
                if ((err = Load(++r)) != XB_OK)
                    return err;
            } while (m_hideDeleted && m_cur[0] == '*');
        }
    }
    CIndex& index = *m_indexes[m_order - 1];
    CNtxIndex& ntx = index.ntx;
    if ((err = PositionIndex(index)) != XB_OK)
        return err;
    const size_t keyLen = ntx.KeyLen();
    char key[kXbMaxKeyLen];
    if (m_indexPositioned)
        std::memcpy(key, ntx.CurrentKey(), keyLen);
    else
        ntx.Key().Eval(m_cur, key);
    if (!take(m_recno, std::string_view(key, keyLen)))
        return XB_OK;
    uint32_t at = m_recno;
    {
        // Reading a record for its mark costs a read of its own in index order: past this many
        // records one pass over the file reads them all.
        constexpr uint32_t kMarksPassAfter = 1024;
        std::vector<char> marks;
        uint32_t marked = 0;
        // Not positioned: the cursor stands on the entry after the record's old place already.
        bool step = m_indexPositioned;
        for (;;) {
            if (step && (err = ntx.NextInWalk()) != XB_OK)
                return err;
            step = true;
            if (ntx.Eof()) {
                SetEof();
                return XB_OK;
            }
            const uint32_t recno = ntx.Recno();
            // Another open may have counted and indexed a record since the count was read.
            if (recno > m_count && Shared() && (err = ReadHeaderState()) != XB_OK)
                return err;
            if (recno == 0 || recno > m_count)
                return XB_INDEX_RECNO;
            if (m_hideDeleted) {
                if (marks.empty() && ++marked > kMarksPassAfter && (err = ReadDeletionMarks(marks)) != XB_OK)
                    return err;
                bool deleted;
                if (recno <= marks.size()) {
                    deleted = marks[recno - 1] != 0;
                } else {
                    if ((err = Load(recno)) != XB_OK)
                        return err;
                    deleted = m_cur[0] == '*';
                }
                if (deleted)
                    continue;
            }
            at = recno;
            if (!take(at, std::string_view(ntx.CurrentKey(), keyLen)))
                break;
        }
    }
    // The cursor stands on the entry of the record refused.
    if ((err = Load(at)) != XB_OK)
        return err;
    m_indexPositioned = true;
    return XB_OK;
}
