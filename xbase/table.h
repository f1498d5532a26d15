#pragma once
// One open table of the engine: a .DBF file with its .DBT memo file and its open .NTX indexes.
// The table layer addresses tables by its own numbers and holds one CXbTable per open table; there
// is no global work-area state. Every operation returns an XbError (XB_OK on success).
//
// Text: the file holds CP866. With translation on (SetTranslate), record images, memo texts and
// seek keys cross this interface in CP1251 (character and memo fields are converted; the other
// types are ASCII); key expressions and key values always stay CP866, as stored.
//
// Sharing: in shared and read-only mode the record count and the commit stamp of the header (and
// the change counters of the indexes) are read again at every navigation, so another process's
// committed writes are seen at once; records are read through a cache that is kept only while
// neither of them changed. A commit is one positioned write, visible to others at once; Close,
// structure operations and Sync() also flush to the disk.
#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/field.h"
#include "xbase/journal.h"
#include "xbase/memo.h"
#include "xbase/xberror.h"
#include "xbase/xbfile.h"
#include "xbase/xblocks.h"

class CNtxIndex;
class CXbKeyExpr;

enum class XbOpenMode { Shared = 0, ReadOnly = 1, Exclusive = 2 };

class CXbTable {
public:
    CXbTable();
    ~CXbTable(); // closes (errors of that close are lost: call Close to see them)
    CXbTable(const CXbTable&) = delete;
    CXbTable& operator=(const CXbTable&) = delete;

    // XB_BUSY when another open holds the file exclusive (or any open holds it when exclusive is
    // asked for), XB_CANNOT_OPEN when the file (or its memo file) cannot be opened, XB_BAD_HEADER
    // for a header that is truncated or not a dBASE III table. Positioned on the first record.
    XbError Open(const std::string& path, XbOpenMode mode);
    // Creates path (and its .DBT when a field is a memo) from fields, which must not exist, and
    // opens it. Fields: names of up to 10 letters, digits or '_'; C 1-255, N 1-20 wide, D, L, M
    // (their widths are set). XB_ARGUMENT for an invalid list, XB_CANNOT_OPEN when a file exists.
    XbError Create(const std::string& path, const std::vector<CXbField>& fields,
                   XbOpenMode mode = XbOpenMode::Exclusive);
    // Commits a pending record, flushes to the disk, releases every lock, closes indexes and files.
    XbError Close();

    bool IsOpen() const { return m_dbf.IsOpen(); }
    XbOpenMode Mode() const { return m_mode; }
    // The operating system's reason (errno) why the last open of a table, memo or index file of
    // this table failed with XB_CANNOT_OPEN; 0 when it did not.
    int OpenError() const { return m_openError; }
    // After XB_LOCK_FAILED: the errno of the lock call that failed.
    int LockErrno() const { return m_locks.LastErrno(); }
    const std::string& Path() const { return m_path; }

    const std::vector<CXbField>& Fields() const { return m_fields; }
    int FieldIndex(std::string_view name) const;       // case-insensitive; -1 when none
    uint32_t RecordLength() const { return m_recLen; } // deletion byte included

    uint32_t RecordCount();                    // read again in shared and read-only mode
    uint32_t RecNo() const { return m_recno; } // count + 1 at end of file
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool Found() const { return m_found; }

    // Navigation in the current order; records marked deleted are passed over while hidden.
    // A pending record is committed first.
    XbError GoTop();
    XbError GoBottom();
    XbError Skip(long count = 1);
    XbError GoTo(uint32_t recno); // any record, deleted or not; out of range: end of file
    // Seek in the current order: found when a key begins with key (an exact seek gives the whole
    // key length). Not found: end of file, or with soft the next greater key. XB_ARGUMENT in
    // natural order. Keys of a numeric order may be given as the number's text.
    XbError Seek(std::string_view key, bool* found, bool soft = false);
    // A walk forward in one move: the current record, then each visible record after it in the
    // current order, goes to take (its number and, in an index order, its key as stored; empty in
    // natural order) until take answers false or the order ends. Other opens' changes are taken in
    // once, at the start; the index is read page by page and, with deleted records hidden, the
    // records only for their marks (in one pass over the file when the walk is long). The table
    // then stands on the record take refused, or at the end of file.
    XbError ScanForward(const std::function<bool(uint32_t recno, std::string_view key)>& take);
    // Inside a walk's take: record recno, translated as ReadRecord does, read without a move of its
    // own (other opens' changes as taken in at the walk's start).
    XbError ReadScanned(uint32_t recno, std::string* out);

    // The current record as stored (CP866), deletion byte first; valid until the next call.
    const char* RecordData() const { return m_cur; }
    // The current record, translated when translation is on.
    void ReadRecord(std::string* out) const;
    bool IsDeleted() const { return m_cur[0] == '*'; }
    // Replaces the current record (translated back when translation is on); it reaches the file
    // at Commit, or at the next navigation, unlock or close. XB_ARGUMENT at end of file, for a wrong
    // length or on a read-only table.
    XbError WriteRecord(std::string_view image);
    // Writes a pending record: in shared mode the record must be locked by this open (its lock or
    // the file lock), else XB_NOT_LOCKED. Indexes are updated from the key on the disk to the new one.
    XbError Commit();
    // Flushes this table's files to the disk (the end of a posting).
    XbError Sync();

    // Mark and unmark the current record as deleted; written at once.
    XbError DeleteMark();
    XbError Recall();
    // Appends a blank record and stands on it; in shared mode the new record is locked by this
    // open. A failed write leaves the file as it was. The record's keys enter the open indexes when
    // it is first committed or left, so that the usual append-then-write changes each index once.
    XbError AppendBlank();

    // Memo of field (0-based index) of the current record: empty when it has none.
    XbError ReadMemo(int field, std::string* out) const;
    // Writes the text to new memo blocks at once and puts their number into the field of the
    // current record, which then is pending like WriteRecord.
    XbError WriteMemo(int field, std::string_view text);

    // Locks are refused at once with XB_BUSY, never waited for. Exclusive opens need none (XB_OK);
    // read-only ones cannot take any (XB_ARGUMENT).
    XbError LockRecord(uint32_t recno);
    XbError LockFile();
    // recno 0 releases every lock of this open. A pending record is committed first.
    XbError Unlock(uint32_t recno = 0);

    void SetTranslate(bool on) { m_translate = on; }
    bool Translate() const { return m_translate; }
    void SetHideDeleted(bool hide) { m_hideDeleted = hide; }
    bool HideDeleted() const { return m_hideDeleted; }

    // Index files (the caller names them). Opening makes the index the current order.
    XbError OpenIndex(const std::string& path);
    XbError CloseIndex();      // the current order's index; the order becomes 0, or 1 if any remain
    XbError CloseAllIndexes(); // the error of committing a pending record; the indexes close all the same
    // Writes a new index of keyExpr (CP866) over every record and opens it as the current order.
    // An existing file is replaced. unique: only the first record of each key is indexed.
    XbError CreateIndex(const std::string& path, std::string_view keyExpr, bool unique = false);
    // An index file whose header is damaged (XB_INDEX_HEADER, XB_INDEX_SIZE at OpenIndex) but whose
    // key expression is readable and fits this table: built anew from that key (unique when the
    // header's flag byte says so) and opened as CreateIndex does. XB_INDEX_KEY when the key cannot
    // be read. Where another open rebuilt it meanwhile, it is only opened.
    XbError RecreateIndex(const std::string& path);
    XbError SetOrder(int order); // 1-based position among the open indexes, 0 natural order
    int Order() const { return m_order; }
    int IndexCount() const { return static_cast<int>(m_indexes.size()); }
    std::string KeyExpression(int order = 0) const; // 0: current; empty in natural order
    // The key of the current record in the current order (CP866); empty at end of file.
    XbError KeyValue(std::string* out) const;
    // Checks an index key expression against this table's fields: XB_OK or XB_INDEX_KEY.
    XbError CheckExpression(std::string_view expr) const;

    // Structure operations; they need the table opened exclusive (XB_EXCLUSIVE).
    XbError Reindex();
    XbError Pack(); // removes the records marked deleted, then reindexes
    XbError Zap();  // removes every record, empties the memo file, then reindexes

private:
    struct CIndex;

    bool Shared() const { return m_mode != XbOpenMode::Exclusive; }
    bool Writable() const { return m_mode != XbOpenMode::ReadOnly; }
    XbError OpenFiles(const std::string& path, XbOpenMode mode);
    XbError NoteOpen(XbError err); // keeps errno with XB_CANNOT_OPEN
    void Reset();
    XbError BeginMove();
    XbError Refresh();
    XbError ReadHeaderState();
    XbError Load(uint32_t recno);
    void SetEof();
    XbError ReadBlock(uint32_t recno);
    void DropCache();
    char* CachedRecord(uint32_t recno);                              // in the block or the record cache, else null
    void PatchCached(uint32_t recno, const char* bytes, size_t len); // every cached copy of a record
    XbError CommitPending();
    XbError WriteImage(uint32_t recno, const char* image, bool lockIndexes);
    XbError SetDeleteByte(char mark);
    XbError WriteStamp();
    XbError WriteHeaderBytes(const uint8_t* bytes, size_t len, size_t at);
    XbError AppendLocked(uint32_t* recno);
    // Exclusive opens: appended records wait in m_behind until FlushAppends writes them together.
    char* Behind(uint32_t recno)
    {
        return !m_behind.empty() && recno > m_fileCount ? m_behind.data() + size_t(recno - m_fileCount - 1) * m_recLen
                                                        : nullptr;
    }
    XbError FlushAppends();
    XbError WriteBehind(char* behind, uint32_t recno, const char* image, bool updateIndexes);
    void DropBehindKeys();
    XbError FindOldKeys(const char* oldImage, const char* newImage, uint32_t recno);
    XbError UpdateIndexes(const char* oldImage, const char* newImage, uint32_t recno);
    XbError InsertKeys(const char* image, uint32_t recno);
    void UndoIndexes(size_t count, const char* oldImage, const char* newImage);
    XbError BuildIndex(CIndex& index);
    XbError StepOrder(long count);
    // Deletion marks of every record in the file ('*' or not), in one pass.
    XbError ReadDeletionMarks(std::vector<char>& marks);
    XbError SkipNatural(uint32_t start, long count);
    XbError SettleOrder(bool forward);
    XbError PositionIndex(CIndex& index);
    XbError LoadFromIndex(CIndex& index);
    void TranslateFields(char* image, bool toFile) const;
    XbError StructureDone(XbError err);

    CXbFile m_dbf;
    CXbMemo m_memo;
    CXbLocks m_locks;
    CXbJournal m_journal;
    std::string m_path;
    XbOpenMode m_mode = XbOpenMode::Shared;
    int m_openError = 0;
    std::vector<CXbField> m_fields;
    uint32_t m_headerLen = 0;
    uint32_t m_recLen = 0;
    uint32_t m_count = 0;
    uint8_t* m_headMap = nullptr; // the fixed header mapped, shared and read-only opens (writable in shared ones)
    uint64_t m_stamp = 0;         // commit stamp as last read
    uint64_t m_stampSeed = 0;     // this open's stamps: seed + n, unique among the opens of a file
    uint32_t m_recno = 0;
    bool m_eof = true, m_bof = true, m_found = false;
    bool m_translate = false;
    bool m_hideDeleted = true;
    bool m_changed = false; // anything written since open: the header date is set at close

    const char* m_cur = nullptr; // current record: in the cache, m_pending or m_blank
    std::string m_blank;
    std::string m_blankEnd; // a blank record and the end-of-file byte: what an append writes
    std::string m_oldImage; // the record as stored, while a write changes its keys
    std::string m_pending;  // the current record while changed and not committed
    bool m_dirty = false;

    std::vector<char> m_cache; // records m_cacheFirst .. m_cacheFirst + m_cacheCount - 1
    uint32_t m_cacheFirst = 0;
    uint32_t m_cacheCount = 0;
    uint32_t m_readAhead = 1; // records read by the next sequential block; doubles per block
    // Exclusive opens keep records read one at a time (seeks, go-to) in a direct-mapped cache:
    // nobody else writes the file, so they stay valid until this open changes them.
    std::vector<char> m_slots;
    std::vector<uint32_t> m_slotRecno;
    uint32_t m_slotMask = 0;

    std::vector<std::unique_ptr<CIndex>> m_indexes;
    int m_order = 0;
    bool m_indexPositioned = false; // the current order's cursor stands on the current record
    uint32_t m_unindexed = 0;       // a record appended by this open whose keys are not in the indexes yet
    uint32_t m_keyedLast = 0;       // the record whose keys' insertion was the last change of the indexes
    uint32_t m_endAfter = 0;        // shared: the count this open's last append left, ending with its 0x1A
    // Exclusive: records m_fileCount + 1 .. m_count, appended and not yet on the file, with the
    // end-of-file byte after them; the file's header counts m_fileCount.
    std::vector<char> m_behind;
    uint32_t m_fileCount = 0;
};
