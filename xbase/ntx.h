#pragma once
// NTX index files: a B-tree of 1024-byte pages in the format other xBase programs read and write.
// Page 0 is the header; every page holds a count, an offset table of max items + 1 slots and the
// items (child page offset, record number, key bytes); the slot after the last key carries only the
// rightmost child. Entries are ordered by key bytes (unsigned) and then by record number, so equal
// keys stay in record-number order.
//
// The index works on a file descriptor its caller opened and keeps open; it never locks and never
// closes or flushes the descriptor. The engine makes changes only under its own table lock
// (the index lock). In shared mode pages read earlier are trusted only while the file's change
// counter is unchanged: every change re-reads the header first, every read is checked against the
// counter afterwards (and made again when another open changed the file meanwhile), and a writer
// marks its change in progress. Everything read from the file is validated; damage comes back as an
// XB_INDEX_* code, never as a crash. Writes are positioned writes; a failed one is XB_WRITE, and a
// change whose new pages cannot be written leaves the file as it was.
#include "xbase/field.h"
#include "xbase/keyexpr.h"
#include "xbase/ntxlock.h"
#include "xbase/xberror.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr uint32_t kNtxPageSize = 1024;

// The header page as stored (little-endian on disk).
struct CNtxHeader {
    uint16_t signature = 6; // 6; 3 is read too
    uint16_t version = 0;   // change counter, +1 for every change
    uint32_t root = 0;      // offset of the root page
    uint32_t freeList = 0;  // offset of the first free page, 0 = none
    uint16_t itemSize = 0;  // keyLen + 8
    uint16_t keyLen = 0;
    uint16_t keyDec = 0;
    uint16_t maxItems = 0; // keys a page holds
    uint16_t halfPage = 0; // fewest keys of a page other than the root
    std::string expr;      // key expression, CP866, at most 256 bytes
    bool unique = false;   // only the first record of each key is indexed
    uint32_t counter = 0;  // our 32-bit change counter (unused header bytes; odd while a change is being written)
};

// Parses and validates a header page (kNtxPageSize bytes): XB_OK or XB_INDEX_HEADER.
XbError NtxParseHeader(const unsigned char* page, CNtxHeader& out);
// The max items and half page this program writes for a key length.
uint16_t NtxMaxItems(uint16_t keyLen);

// Keys gathered for a bulk build, in any order; equal keys end up in record-number order.
class CNtxKeyList {
public:
    explicit CNtxKeyList(uint16_t keyLen);
    void Reserve(size_t count);
    void Add(const char* key, uint32_t recno); // key: keyLen bytes
    size_t Size() const;
    uint16_t KeyLen() const { return m_keyLen; }

private:
    friend class CNtxIndex;
    uint16_t m_keyLen;
    std::vector<char> m_keys;
    std::vector<uint32_t> m_recnos;
};

class CNtxIndex {
public:
    CNtxIndex();
    ~CNtxIndex();
    CNtxIndex(const CNtxIndex&) = delete;
    CNtxIndex& operator=(const CNtxIndex&) = delete;

    // Writes an empty index over fd (cut to its length after): header + one empty root page. The key
    // expression is compiled already (its text, length and decimals go into the header). The index
    // is then open as by Open.
    XbError Create(int fd, CXbKeyExpr key, bool unique, bool shared);
    // Reads and validates the header, compiles its key expression against fields (XB_INDEX_KEY
    // when it does not fit the table, XB_INDEX_HEADER when its length differs from the header's).
    // alias: the table file's base name, which the key may name its fields by.
    XbError Open(int fd, const std::vector<CXbField>& fields, bool shared, std::string_view alias = {});
    // Forgets the descriptor (the caller closes it) and every cached page.
    void Close();
    bool IsOpen() const;

    // Re-reads the header; when the change counter moved, drops every cached page and re-finds the
    // cursor's entry on its next use. Shared mode does this by itself where needed; calling it at
    // each navigation only saves a read made twice. XB_OK or an error code.
    XbError Sync();

    // The caller vouches that nobody else has changed the file since this open last wrote or read
    // its header (it serializes the writers and can tell): changes skip re-reading the header
    // until it is called with false.
    void TrustCache(bool on);

    // Shared mode: the lock the table makes this file's changes under. A read then waits for a
    // change being written as long as its writer holds that lock (one that let go of it without
    // finishing has died), and a read that changes keep overtaking keeps them out while it is made;
    // it never takes pages read under a change. Without one, a change unfinished after a bounded
    // wait is taken as left by a writer that died.
    void SetChangeLock(CNtxChangeLock* lock);

    // Shared writable opens: the header page as mapped, where the change counter (bytes
    // 1016-1019) is read without a system call; null elsewhere. It lives until Close or the next
    // Create or Open.
    const unsigned char* MappedHeader() const;

    const CNtxHeader& Header() const;
    const CXbKeyExpr& Key() const; // the compiled key expression
    uint16_t KeyLen() const;

    // Changes. key: KeyLen() bytes, made by Key().Eval on the record image.
    XbError Insert(const char* key, uint32_t recno); // an existing (key, recno) is left as it is
    XbError Erase(const char* key, uint32_t recno);  // XB_INDEX_MISSING when it is not there
    // Erase and insert as one change; XB_INDEX_MISSING, and nothing changed, when the old entry is
    // not there. Nothing when the keys are equal.
    XbError Update(const char* oldKey, const char* newKey, uint32_t recno);
    // Whether the entry (key, recno) is in the index; the cursor stays where it is.
    XbError Find(const char* key, uint32_t recno, bool& found);
    // Replaces the whole tree by the given keys, written bottom-up. keys is emptied.
    XbError Build(CNtxKeyList& keys);
    // Empties the tree (zap): header + one empty root page.
    XbError Clear();
    // Takes back the last Insert, Erase or Update, which succeeded: every byte of the file is as
    // before it (in shared mode the change counter moves on instead). XB_ARGUMENT when there is
    // none to take back (a build, a clear or a failed change came since). A change that fails
    // takes itself back in the same way.
    XbError Undo();

    // Cursor. After each call Eof() or Bof() tells whether it ran off an end; otherwise Recno()
    // and CurrentKey() give the entry it stands on. An empty index is at Eof and Bof.
    XbError GoTop();
    XbError GoBottom();
    XbError Next();
    XbError Prev();
    // Next for a long walk in shared mode: the cached pages are taken as the file stood at the
    // walk's last check (its start, or the last step that read a page, which is checked as any
    // read), so that the walk reads the header only with the pages it reads. A walk sees the
    // file as of those checks, never pages of two states.
    XbError NextInWalk();
    // First entry whose first len bytes are >= key's (len > KeyLen() counts as KeyLen()); found
    // when they are equal. Not found: the cursor stands on the next greater entry or at Eof, and the
    // caller decides between a soft seek (stay) and a hard one (go to its end of file).
    XbError Seek(const char* key, size_t len, bool& found);
    // The entry (key, recno) itself, so that the order continues from a record reached by record
    // number; not found: as Seek, on the next greater entry.
    XbError SeekRecord(const char* key, uint32_t recno, bool& found);
    bool Eof() const;
    bool Bof() const;
    uint32_t Recno() const; // 0 at Eof/Bof. Above the table's record count: XB_INDEX_RECNO is the caller's to report
    const char* CurrentKey() const; // KeyLen() bytes, valid until the next call

    // Walks the whole tree and checks page order, counts, fill, links and that no page is reached
    // twice; XB_OK or the code of the first fault, described in why. count gets the entries.
    XbError Check(std::string* why = nullptr, uint64_t* count = nullptr);

    struct CImpl;

private:
    std::unique_ptr<CImpl> m_impl;
};
