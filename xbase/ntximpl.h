#pragma once
// Inside the index: the page cache, the cursor and the operations the public class is made of.
// Reading and the cursor are in ntx.cpp, changes and the bulk build in ntxwrite.cpp, the checker
// in ntxcheck.cpp.
#include "xbase/ntx.h"
#include "xbase/ntxpage.h"
#include "xbase/xbfile.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

constexpr int kNtxMaxDepth = 64; // deeper than any real tree: a deeper descent is a loop
constexpr size_t kNtxMaxCachedPages = 1 << 16;

// Whole positioned reads: XB_OK, XB_READ on an I/O error, XB_INDEX_PAGE when the file ends early.
// Writes and truncates go through XbWriteAll and XbTruncate (xbase/xbfile.h).
XbError NtxReadAll(int fd, void* data, size_t len, uint64_t at);

struct CNtxPage {
    uint32_t offset = 0;
    bool dirty = false;
    bool fresh = false; // allocated by the change being made: written before the pages that link to it
    bool freed = false;
    unsigned char raw[kNtxPageSize];
};

// The image a page had before the change being made first touched it, to be written back when the
// change is undone.
struct CNtxOriginal {
    uint32_t offset = 0;
    unsigned char raw[kNtxPageSize];
};

struct CNtxFrame {
    uint32_t page;
    int idx; // entry index on the current page; child index on the pages above it
};

struct CNtxCursor {
    std::vector<CNtxFrame> path;
    bool positioned = false; // path is valid for the pages cached now
    bool eof = true;
    bool bof = true;
    uint32_t recno = 0;
    std::vector<char> key;
};

struct CNtxIndex::CImpl {
    int fd = -1;
    bool shared = false;
    CNtxHeader hdr;
    unsigned char hdrRaw[kNtxPageSize] = {};
    unsigned char* headMap = nullptr; // shared writable opens: the header page mapped, written in place
    CXbKeyExpr key;
    uint64_t fileSize = 0;
    // Undo of the last change call (Insert, Erase, Update): the file size, the header and every
    // page it overwrote as they were before it, so that it can be taken back byte for byte.
    bool undoable = false;
    bool grouped = false; // inside Update: its erase and insert are undone together
    uint64_t undoSize = 0;
    unsigned char undoHeader[kNtxPageSize] = {};
    std::vector<CNtxOriginal> originals;
    size_t originalCount = 0;
    std::vector<std::unique_ptr<CNtxPage>> cache; // by page number
    size_t cached = 0;
    std::vector<CNtxPage*> dirty;
    CNtxCursor cur;
    CNtxCursor saved; // the cursor before a shared read, kept here so that its buffers are reused
    uint16_t minFill = 1;
    uint32_t staleCounter = 1;            // an odd counter left by a writer that died mid-change
    uint64_t diskReads = 0;               // pages read from the file, not the cache
    bool changing = false;                // a change holds page pointers: the cache is not emptied meanwhile
    bool synced = false;                  // the counter was checked since the last read
    bool trusted = false;                 // TrustCache: the caller knows the file unchanged by others
    CNtxChangeLock* changeLock = nullptr; // SetChangeLock; none outside a table
    uint32_t leafDepth = 0;               // pages from the root to a leaf, as the tree was last found; 0 unknown
    bool knownSound = false;              // sanitizer builds: the last check after a commit found the tree sound

    // reading
    XbError GetPage(uint32_t offset, CNtxPage*& out);
    void DropCache();
    XbError ReadHeader(CNtxHeader& h);
    CNtxPageView View(const CNtxPage* p) const { return CNtxPageView(p->raw, hdr); }

    // cursor moves
    XbError Enter(const std::vector<CNtxFrame>& path, uint32_t page, CNtxPage*& p);
    XbError DescendFirst(CNtxCursor& c, uint32_t page);
    XbError DescendLast(CNtxCursor& c, uint32_t page);
    XbError SettleForward(CNtxCursor& c);
    XbError SettleBackward(CNtxCursor& c);
    XbError Load(CNtxCursor& c);
    XbError Top(CNtxCursor& c);
    XbError Bottom(CNtxCursor& c);
    XbError Step(CNtxCursor& c, bool forward);
    // From the root down, on each page to the position pick(view) gives, until a leaf or until
    // stop(view, position) holds. path gets one frame a page.
    template <class Pick, class Stop>
    XbError Descend(std::vector<CNtxFrame>& path, Pick pick, Stop stop)
    {
        path.clear();
        uint32_t page = hdr.root;
        for (;;) {
            CNtxPage* p;
            XbError rc = Enter(path, page, p);
            if (rc != XB_OK)
                return rc;
            CNtxPageView v = View(p);
            v.Prefetch();
            int i = pick(v);
            path.push_back({page, i});
            if (stop(v, i) || v.IsLeaf())
                return XB_OK;
            page = v.Child(i);
        }
    }
    XbError DescendEntry(std::vector<CNtxFrame>& path, const char* k, uint32_t recno, bool& found);
    XbError SeekPrefix(CNtxCursor& c, const char* k, size_t len, bool& found);
    XbError SeekEntry(CNtxCursor& c, const char* k, uint32_t recno, bool& found);
    XbError SeekEntryAny(CNtxCursor& c, const char* k, uint32_t recno, bool& found);
    XbError Reposition(CNtxCursor& c, bool& exact);
    XbError Refresh(bool& changed);
    bool ForgetLogged(const CNtxHeader& h);
    void LogChange();
    XbError FreshForChange()
    {
        bool changed;
        return shared && !trusted ? Refresh(changed) : XB_OK;
    }

    void MapHeader();
    void UnmapHeader();
    XbError WriteHeaderBytes(const void* data, size_t len, size_t at);

    // changing
    XbError BeginChange();
    XbError Commit();
    void Abort();
    // Marks a page as changed by the change being made; called before its bytes change, so that
    // its original is kept for an undo.
    void MarkDirty(CNtxPage* p);
    void StartUndo();
    void KeepOriginal(uint32_t offset, const unsigned char* raw);
    XbError RollBack();
    XbError Allocate(CNtxPage*& out);
    void FreePage(CNtxPage* p);
    XbError InsertEntry(const char* k, uint32_t recno);
    XbError EraseEntry(const char* k, uint32_t recno);
    XbError Rebalance(std::vector<CNtxFrame>& path);
    XbError WriteImage(std::vector<unsigned char>& image, uint32_t root);
    XbError BuildSorted(CNtxKeyList& keys);

    XbError CheckTree(std::string& why, uint64_t& count);
    void CheckAfterCommit();
    XbError CheckPage(uint32_t page, int depth, int& leafDepth, const unsigned char* lo, uint32_t loRec,
                      const unsigned char* hi, uint32_t hiRec, std::set<uint32_t>& seen, uint64_t& count,
                      std::string& why);
};
