#include "xbase/ntximpl.h"
#include "xbase/xbfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <atomic>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

XbError NtxReadAll(int fd, void* data, size_t len, uint64_t at)
{
    char* p = static_cast<char*>(data);
    while (len > 0) {
        ssize_t n = pread(fd, p, len, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return XB_READ;
        if (n == 0)
            return XB_INDEX_PAGE;
        p += n;
        len -= static_cast<size_t>(n);
        at += static_cast<uint64_t>(n);
    }
    return XB_OK;
}

// ---- key list ---------------------------------------------------------------------------------

CNtxKeyList::CNtxKeyList(uint16_t keyLen) : m_keyLen(keyLen) {}

void CNtxKeyList::Reserve(size_t count)
{
    m_keys.reserve(count * m_keyLen);
    m_recnos.reserve(count);
}

void CNtxKeyList::Add(const char* key, uint32_t recno)
{
    m_keys.insert(m_keys.end(), key, key + m_keyLen);
    m_recnos.push_back(recno);
}

size_t CNtxKeyList::Size() const { return m_recnos.size(); }

XbError CNtxIndex::CImpl::ReadHeader(CNtxHeader& h)
{
    unsigned char raw[kNtxPageSize];
    XbError rc = NtxReadAll(fd, raw, sizeof raw, 0);
    if (rc == XB_INDEX_PAGE)
        return XB_INDEX_HEADER;
    if (rc != XB_OK)
        return rc;
    rc = NtxParseHeader(raw, h);
    if (rc != XB_OK)
        return rc;
    std::memcpy(hdrRaw, raw, sizeof raw);
    return XB_OK;
}

void CNtxIndex::CImpl::DropCache()
{
    leafDepth = 0;
    cache.clear();
    cached = 0;
    dirty.clear();
    cur.positioned = false;
}

XbError CNtxIndex::CImpl::GetPage(uint32_t offset, CNtxPage*& out)
{
    if (offset < kNtxPageSize || offset % kNtxPageSize != 0 || uint64_t(offset) + kNtxPageSize > fileSize)
        return XB_INDEX_LINK;
    size_t no = offset / kNtxPageSize;
    if (no < cache.size() && cache[no]) {
        if (cache[no]->freed)
            return XB_INDEX_LINK; // a link to a page this change has just freed
        out = cache[no].get();
        return XB_OK;
    }
    if (cached >= kNtxMaxCachedPages && !changing) {
        cache.clear();
        cached = 0;
        cur.positioned = false;
    }
    auto page = std::make_unique<CNtxPage>();
    page->offset = offset;
    ++diskReads;
    XbError rc = NtxReadAll(fd, page->raw, kNtxPageSize, offset);
    if (rc != XB_OK)
        return rc;
    rc = NtxValidatePage(page->raw, hdr, fileSize);
    if (rc != XB_OK)
        return rc;
    if (no >= cache.size())
        cache.resize(std::max(no + 1, static_cast<size_t>(fileSize / kNtxPageSize) + 1));
    cache[no] = std::move(page);
    ++cached;
    out = cache[no].get();
    return XB_OK;
}

// ---- cursor -----------------------------------------------------------------------------------

// The page a descent enters below the path, checked against what the path says of it: not on
// the path already (a loop), not deeper than the leaves were found, not empty unless it is the
// root, and its keys within the range its parent's keys give it (a page linked from two parents
// fits under one of them at most). Cheap: the path, the leaf depth, and the page's two end keys.
XbError CNtxIndex::CImpl::Enter(const std::vector<CNtxFrame>& path, uint32_t page, CNtxPage*& p)
{
    if (path.size() >= kNtxMaxDepth || (leafDepth != 0 && path.size() >= leafDepth))
        return XB_INDEX_LINK;
    for (const CNtxFrame& f : path)
        if (f.page == page)
            return XB_INDEX_LINK;
    XbError rc = GetPage(page, p);
    if (rc != XB_OK)
        return rc;
    CNtxPageView v = View(p);
    if (path.empty())
        return XB_OK;
    if (v.Count() == 0)
        return XB_INDEX_COUNT;
    CNtxPage* parent;
    if ((rc = GetPage(path.back().page, parent)) != XB_OK)
        return rc;
    CNtxPageView up = View(parent);
    const int i = path.back().idx;
    if (i > 0 && std::memcmp(v.Key(0), up.Key(i - 1), hdr.keyLen) < 0)
        return XB_INDEX_ORDER;
    if (i < up.Count() && std::memcmp(v.Key(v.Count() - 1), up.Key(i), hdr.keyLen) > 0)
        return XB_INDEX_ORDER;
    if (v.IsLeaf()) {
        // Every leaf lies at one depth.
        if (leafDepth == 0)
            leafDepth = static_cast<uint32_t>(path.size()) + 1;
        else if (path.size() + 1 != leafDepth)
            return XB_INDEX_LINK;
    }
    return XB_OK;
}

XbError CNtxIndex::CImpl::DescendFirst(CNtxCursor& c, uint32_t page)
{
    for (;;) {
        CNtxPage* p;
        XbError rc = Enter(c.path, page, p);
        if (rc != XB_OK)
            return rc;
        c.path.push_back({page, 0});
        CNtxPageView v = View(p);
        if (v.IsLeaf())
            return XB_OK;
        page = v.Child(0);
    }
}

XbError CNtxIndex::CImpl::DescendLast(CNtxCursor& c, uint32_t page)
{
    for (;;) {
        CNtxPage* p;
        XbError rc = Enter(c.path, page, p);
        if (rc != XB_OK)
            return rc;
        CNtxPageView v = View(p);
        if (v.IsLeaf()) {
            c.path.push_back({page, v.Count() - 1});
            return XB_OK;
        }
        c.path.push_back({page, v.Count()});
        page = v.Child(v.Count());
    }
}

XbError CNtxIndex::CImpl::SettleForward(CNtxCursor& c)
{
    while (!c.path.empty()) {
        CNtxPage* p;
        XbError rc = GetPage(c.path.back().page, p);
        if (rc != XB_OK)
            return rc;
        if (c.path.back().idx < View(p).Count())
            break;
        c.path.pop_back();
    }
    c.eof = c.path.empty();
    c.bof = false;
    return Load(c);
}

XbError CNtxIndex::CImpl::SettleBackward(CNtxCursor& c)
{
    while (!c.path.empty() && c.path.back().idx < 0) {
        c.path.pop_back();
        if (!c.path.empty())
            c.path.back().idx -= 1;
    }
    c.bof = c.path.empty();
    c.eof = false;
    return Load(c);
}

XbError CNtxIndex::CImpl::Load(CNtxCursor& c)
{
    c.positioned = true;
    c.key.resize(hdr.keyLen);
    if (c.path.empty()) {
        c.recno = 0;
        std::fill(c.key.begin(), c.key.end(), '\0');
        return XB_OK;
    }
    CNtxPage* p;
    XbError rc = GetPage(c.path.back().page, p);
    if (rc != XB_OK)
        return rc;
    CNtxPageView v = View(p);
    c.recno = v.Recno(c.path.back().idx);
    std::memcpy(c.key.data(), v.Key(c.path.back().idx), hdr.keyLen);
    return XB_OK;
}

XbError CNtxIndex::CImpl::Top(CNtxCursor& c)
{
    c.path.clear();
    XbError rc = DescendFirst(c, hdr.root);
    if (rc != XB_OK)
        return rc;
    rc = SettleForward(c);
    c.bof = c.eof;
    return rc;
}

XbError CNtxIndex::CImpl::Bottom(CNtxCursor& c)
{
    c.path.clear();
    XbError rc = DescendLast(c, hdr.root);
    if (rc != XB_OK)
        return rc;
    rc = SettleBackward(c);
    c.eof = c.bof;
    return rc;
}

// Finds the cursor's entry again after the pages changed under it. exact = false when the entry is
// gone and the cursor stands on the next greater one.
XbError CNtxIndex::CImpl::Reposition(CNtxCursor& c, bool& exact)
{
    std::vector<char> k = c.key;
    return SeekEntryAny(c, k.data(), c.recno, exact);
}

XbError CNtxIndex::CImpl::Step(CNtxCursor& c, bool forward)
{
    if (forward && c.eof)
        return XB_OK;
    if (!forward && c.bof)
        return XB_OK;
    if (forward && c.bof)
        return Top(c);
    if (!forward && c.eof)
        return Bottom(c);
    if (!c.positioned) {
        bool exact = false;
        XbError rc = Reposition(c, exact);
        if (rc != XB_OK)
            return rc;
        if (!exact && forward) // already on the entry after the vanished one
            return XB_OK;
        if (c.eof)
            return forward ? XB_OK : Bottom(c);
    }
    CNtxFrame& top = c.path.back();
    CNtxPage* p;
    XbError rc = GetPage(top.page, p);
    if (rc != XB_OK)
        return rc;
    CNtxPageView v = View(p);
    if (forward) {
        top.idx += 1;
        if (!v.IsLeaf()) {
            rc = DescendFirst(c, v.Child(top.idx));
            if (rc != XB_OK)
                return rc;
        }
        return SettleForward(c);
    }
    if (!v.IsLeaf()) {
        rc = DescendLast(c, v.Child(top.idx));
        if (rc != XB_OK)
            return rc;
    } else {
        top.idx -= 1;
    }
    return SettleBackward(c);
}

XbError CNtxIndex::CImpl::SeekPrefix(CNtxCursor& c, const char* k, size_t len, bool& found)
{
    found = false;
    len = std::min<size_t>(len, hdr.keyLen);
    XbError rc = Descend(
        c.path, [&](const CNtxPageView& v) { return v.LowerBoundPrefix(k, len); },
        [](const CNtxPageView&, int) { return false; });
    if (rc == XB_OK)
        rc = SettleForward(c);
    if (rc != XB_OK)
        return rc;
    found = !c.eof && std::memcmp(c.key.data(), k, len) == 0;
    return XB_OK;
}

XbError CNtxIndex::CImpl::DescendEntry(std::vector<CNtxFrame>& path, const char* k, uint32_t recno, bool& found)
{
    found = false;
    return Descend(
        path, [&](const CNtxPageView& v) { return v.LowerBoundEntry(k, recno); },
        [&](const CNtxPageView& v, int i) {
            found = i < v.Count() && v.Recno(i) == recno && std::memcmp(v.Key(i), k, hdr.keyLen) == 0;
            return found;
        });
}

XbError CNtxIndex::CImpl::SeekEntry(CNtxCursor& c, const char* k, uint32_t recno, bool& found)
{
    XbError rc = DescendEntry(c.path, k, recno, found);
    return rc != XB_OK ? rc : SettleForward(c);
}

// As SeekEntry, and when the entry is not where the order puts it (files whose equal keys are not
// in record-number order), among all entries of that key.
XbError CNtxIndex::CImpl::SeekEntryAny(CNtxCursor& c, const char* k, uint32_t recno, bool& found)
{
    XbError rc = SeekEntry(c, k, recno, found);
    if (rc != XB_OK || found)
        return rc;
    bool any = false;
    rc = SeekPrefix(c, k, hdr.keyLen, any);
    // No file holds more entries than this; a damaged one whose links share pages could
    // otherwise walk for ever.
    uint64_t steps = (fileSize / kNtxPageSize) * hdr.maxItems;
    while (rc == XB_OK && any && !c.eof && steps-- > 0) {
        if (std::memcmp(c.key.data(), k, hdr.keyLen) != 0)
            break;
        if (c.recno == recno) {
            found = true;
            return XB_OK;
        }
        rc = Step(c, true);
    }
    if (rc != XB_OK)
        return rc;
    return SeekEntry(c, k, recno, found);
}

// A store into the mapped header is in the page cache at once, as a pwrite would be, without the
// system call. Where the page cannot be mapped, the header is written with pwrite.
void CNtxIndex::CImpl::MapHeader()
{
    UnmapHeader();
    if (!shared || fd < 0 || (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR || !XbMapsCoherent(fd))
        return;
    void* map = mmap(nullptr, kNtxPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    headMap = map == MAP_FAILED ? nullptr : static_cast<unsigned char*>(map);
}

void CNtxIndex::CImpl::UnmapHeader()
{
    if (headMap)
        munmap(headMap, kNtxPageSize);
    headMap = nullptr;
}

// Whatever was written before these bytes is seen before them.
XbError CNtxIndex::CImpl::WriteHeaderBytes(const void* data, size_t len, size_t at)
{
    if (!headMap)
        return XbWriteAll(fd, data, len, at);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::memcpy(headMap + at, data, len);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return XB_OK;
}

// Re-reads the header; when another open changed the file since, forgets every cached page, or
// only the pages those changes wrote where the header lists them all.
XbError CNtxIndex::CImpl::Refresh(bool& changed)
{
    changed = false;
    // Holding the change lock, the header is looked at in the mapped page (the page cache itself),
    // without a read: nobody else writes it meanwhile.
    const bool held = headMap && changeLock && changeLock->ChangeHeldHere();
    if (held && NtxGet32(headMap + kNtxCounterOffset) == hdr.counter && NtxGet16(headMap + 2) == hdr.version
        && NtxGet32(headMap + 4) == hdr.root && NtxGet32(headMap + 8) == hdr.freeList)
        return XB_OK;
    CNtxHeader h;
    XbError rc = XB_OK;
    if (held) {
        unsigned char raw[kNtxPageSize];
        std::memcpy(raw, headMap, sizeof raw);
        if ((rc = NtxParseHeader(raw, h)) == XB_OK)
            std::memcpy(hdrRaw, raw, sizeof raw);
    } else {
        rc = ReadHeader(h);
    }
    if (rc != XB_OK)
        return rc;
    if (h.keyLen != hdr.keyLen || h.itemSize != hdr.itemSize || h.maxItems != hdr.maxItems)
        return XB_INDEX_HEADER; // rebuilt for another key under us
    if (h.counter == hdr.counter && h.version == hdr.version && h.root == hdr.root && h.freeList == hdr.freeList)
        return XB_OK;
    changed = true;
    if (changeLock && changeLock->ChangeHeldHere() && ForgetLogged(h)) {
        hdr = h;
        return XB_OK;
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
        return XB_READ;
    fileSize = static_cast<uint64_t>(st.st_size);
    hdr = h;
    DropCache();
    return XB_OK;
}

// Read under the change lock, the header h (in hdrRaw) is no change's half: where its log lists
// every change since the cached pages were read, and each of them as one of ours (the counter two
// and the version one further per change; another program's change or an older copy of ours
// lists nothing), only the pages listed are forgotten, and the file ends after the last of them
// at the latest (a change that cut it lists nothing).
bool CNtxIndex::CImpl::ForgetLogged(const CNtxHeader& h)
{
    const uint32_t from = hdr.counter;
    const uint32_t changes = (h.counter - from) / 2;
    const unsigned char* log = hdrRaw + kNtxLogOffset;
    if ((from & 1) != 0 || (h.counter & 1) != 0 || h.counter <= from || changes > kNtxLogSlots || NtxGet32(log) > from
        || uint16_t(h.version - hdr.version) != changes)
        return false;
    uint64_t listed = 0; // one bit per change since
    for (uint32_t i = 0; i < kNtxLogSlots; ++i) {
        const uint32_t tag = NtxGet32(log + 8 + 8 * i);
        if (tag > from && tag <= h.counter && (tag & 1) == 0)
            listed |= uint64_t(1) << ((tag - from) / 2 - 1);
    }
    if (listed != (uint64_t(1) << changes) - 1)
        return false;
    for (uint32_t i = 0; i < kNtxLogSlots; ++i) {
        const uint32_t tag = NtxGet32(log + 8 + 8 * i);
        if (tag <= from || tag > h.counter)
            continue;
        const uint32_t offset = NtxGet32(log + 12 + 8 * i);
        const size_t no = offset / kNtxPageSize;
        if (no < cache.size() && cache[no]) {
            cache[no].reset();
            --cached;
        }
        fileSize = std::max<uint64_t>(fileSize, uint64_t(offset) + kNtxPageSize);
    }
    leafDepth = 0;
    cur.positioned = false;
    return true;
}

// ---- public face ------------------------------------------------------------------------------

CNtxIndex::CNtxIndex() : m_impl(std::make_unique<CImpl>()) {}
CNtxIndex::~CNtxIndex() = default;

XbError CNtxIndex::Create(int fd, CXbKeyExpr key, bool unique, bool shared)
{
    Close();
    if (fd < 0)
        return XB_ARGUMENT;
    if (!key.IsCompiled() || key.Text().size() > kNtxExprMax || key.Length() == 0 || key.Length() > kXbMaxKeyLen)
        return XB_INDEX_KEY;
    CImpl& m = *m_impl;
    CNtxHeader h;
    h.signature = 6;
    h.keyLen = key.Length();
    h.itemSize = static_cast<uint16_t>(h.keyLen + 8);
    h.keyDec = key.Type() == 'N' ? key.Decimals() : 0;
    h.maxItems = NtxMaxItems(h.keyLen);
    h.halfPage = static_cast<uint16_t>(h.maxItems / 2);
    h.expr = key.Text();
    h.unique = unique;
    std::memset(m.hdrRaw, 0, sizeof m.hdrRaw);
    m.fd = fd;
    m.shared = shared;
    m.hdr = h;
    m.key = std::move(key);
    m.minFill = h.halfPage;
    m.fileSize = 0;
    m.cur = CNtxCursor();
    m.undoable = false;
    CNtxKeyList none(h.keyLen);
    XbError rc = m.BuildSorted(none);
    if (rc != XB_OK)
        Close();
    else
        m.MapHeader();
    return rc;
}

XbError CNtxIndex::Open(int fd, const std::vector<CXbField>& fields, bool shared, std::string_view alias)
{
    Close();
    if (fd < 0)
        return XB_ARGUMENT;
    CImpl& m = *m_impl;
    m.fd = fd;
    CNtxHeader h;
    XbError rc = m.ReadHeader(h);
    struct stat st;
    if (rc == XB_OK && fstat(fd, &st) != 0)
        rc = XB_READ;
    if (rc == XB_OK) {
        uint64_t size = static_cast<uint64_t>(st.st_size);
        if (size % kNtxPageSize != 0 || size < 2 * kNtxPageSize)
            rc = XB_INDEX_SIZE;
        else if (uint64_t(h.root) + kNtxPageSize > size || uint64_t(h.freeList) + kNtxPageSize > size)
            rc = XB_INDEX_HEADER;
        m.fileSize = size;
    }
    if (rc == XB_OK) {
        CXbKeyExpr key;
        rc = key.Compile(h.expr, fields, alias);
        if (rc == XB_OK && key.Length() != h.keyLen)
            rc = XB_INDEX_HEADER;
        m.key = std::move(key);
    }
    if (rc != XB_OK) {
        m.fd = -1;
        return rc;
    }
    m.hdr = h;
    m.shared = shared;
    // An odd counter found at open is most likely left by a writer that died (or by another
    // program's bytes there): not waited for. A change finishing now still moves it.
    m.staleCounter = (h.counter & 1) ? h.counter : 1;
    m.minFill = static_cast<uint16_t>(std::max(1, h.maxItems / 2));
    m.cur = CNtxCursor();
    m.MapHeader();
    return XB_OK;
}

void CNtxIndex::Close()
{
    CImpl& m = *m_impl;
    m.DropCache();
    m.UnmapHeader();
    m.undoable = false;
    m.knownSound = false;
    m.changeLock = nullptr;
    m.fd = -1;
    m.cur = CNtxCursor();
    m.hdr = CNtxHeader();
    m.key = CXbKeyExpr();
}

bool CNtxIndex::IsOpen() const { return m_impl->fd >= 0; }

XbError CNtxIndex::Sync()
{
    CImpl& m = *m_impl;
    if (m.fd < 0)
        return XB_ARGUMENT;
    bool changed;
    XbError rc = m.Refresh(changed);
    m.synced = rc == XB_OK;
    return rc;
}

void CNtxIndex::TrustCache(bool on) { m_impl->trusted = on; }

void CNtxIndex::SetChangeLock(CNtxChangeLock* lock)
{
    CImpl& m = *m_impl;
    m.changeLock = m.shared ? lock : nullptr;
    // An odd counter found at open was taken as left by a dead writer; a live one is waited for.
    if (m.changeLock && (m.hdr.counter & 1) != 0 && m.staleCounter == m.hdr.counter
        && m.changeLock->ChangeHeldByOther())
        m.staleCounter = 1;
}

const unsigned char* CNtxIndex::MappedHeader() const { return m_impl->headMap; }
const CNtxHeader& CNtxIndex::Header() const { return m_impl->hdr; }
const CXbKeyExpr& CNtxIndex::Key() const { return m_impl->key; }
uint16_t CNtxIndex::KeyLen() const { return m_impl->hdr.keyLen; }

XbError CNtxIndex::Insert(const char* key, uint32_t recno)
{
    CImpl& m = *m_impl;
    if (m.fd < 0 || recno == 0)
        return XB_ARGUMENT;
    XbError rc = m.FreshForChange();
    if (rc != XB_OK)
        return rc;
    m.StartUndo();
    if (m.hdr.unique) {
        CNtxCursor c;
        bool found = false;
        rc = m.SeekPrefix(c, key, m.hdr.keyLen, found);
        if (rc != XB_OK || found)
            return rc;
    }
    return m.InsertEntry(key, recno);
}

XbError CNtxIndex::Erase(const char* key, uint32_t recno)
{
    CImpl& m = *m_impl;
    if (m.fd < 0 || recno == 0)
        return XB_ARGUMENT;
    XbError rc = m.FreshForChange();
    if (rc != XB_OK)
        return rc;
    m.StartUndo();
    rc = m.EraseEntry(key, recno);
    if (rc == XB_INDEX_MISSING && m.hdr.unique)
        return XB_OK; // a unique index keeps only the first record of a key
    return rc;
}

XbError CNtxIndex::Update(const char* oldKey, const char* newKey, uint32_t recno)
{
    CImpl& m = *m_impl;
    if (std::memcmp(oldKey, newKey, KeyLen()) == 0)
        return IsOpen() ? XB_OK : XB_ARGUMENT;
    // A missing old entry changes nothing: an insert would leave the record in the index twice.
    XbError rc = Erase(oldKey, recno);
    if (rc != XB_OK)
        return rc;
    // A failed insert takes the erase back with it.
    m.grouped = m.undoable;
    XbError ins = Insert(newKey, recno);
    m.grouped = false;
    if (ins != XB_OK && m.undoable)
        (void)m.RollBack(); // best effort: the insert's error is the one reported
    return ins;
}

XbError CNtxIndex::Undo()
{
    CImpl& m = *m_impl;
    if (m.fd < 0 || !m.undoable)
        return XB_ARGUMENT;
    return m.RollBack();
}

XbError CNtxIndex::Build(CNtxKeyList& keys)
{
    CImpl& m = *m_impl;
    if (m.fd < 0 || keys.KeyLen() != m.hdr.keyLen)
        return XB_ARGUMENT;
    m.undoable = false;
    return m.BuildSorted(keys);
}

XbError CNtxIndex::Clear()
{
    CNtxKeyList none(KeyLen());
    return Build(none);
}

namespace {

// Reads in shared mode are checked as a sequence lock: the header read after the operation must
// show the change counter it started from, even (no change being written). Otherwise another open
// changed pages under the read, and it is made again on fresh pages. Where the change lock is
// known, a read is never taken from under a change: it waits while the writer lives, and after
// some overtaken tries keeps changes out while it is made.
constexpr int kTriesBeforeHold = 20;

template <class F>
XbError WithRetry(CNtxIndex::CImpl& m, F&& op)
{
    if (m.fd < 0)
        return XB_ARGUMENT;
    XbError rc = XB_OK;
    if (!m.shared) {
        rc = op();
    } else {
        m.saved = m.cur;
        // Pages all taken from the cache just after the counter was checked are one state of the
        // file: nothing to check afterwards.
        bool synced = m.synced && (m.hdr.counter & 1) == 0;
        m.synced = false;
        CNtxChangeLock* lock = m.changeLock;
        bool holding = false;
        for (int tries = 0;; ++tries) {
            uint64_t reads = m.diskReads;
            rc = op();
            if (rc == XB_OK && synced && m.diskReads == reads)
                break;
            synced = false;
            if (rc != XB_OK && !XbIsIndexError(rc))
                break;
            bool changed = false;
            XbError hr = m.Refresh(changed);
            if (hr != XB_OK) {
                rc = hr;
                break;
            }
            bool busy = (m.hdr.counter & 1) != 0 && m.hdr.counter != m.staleCounter;
            if (busy && !changed && lock && (holding || !lock->ChangeHeldByOther())) {
                // Nobody writes: unless a change ended just now, its writer died and the file
                // stays as it left it, which is read once more, no longer waited for.
                if ((hr = m.Refresh(changed)) != XB_OK) {
                    rc = hr;
                    break;
                }
                if (!changed) {
                    m.staleCounter = m.hdr.counter;
                    m.DropCache();
                }
                busy = false;
                changed = true;
            }
            if (!changed && !busy)
                break;
            if (!lock) {
                // A writer busy without a pause starves the reader: wait for a gap, within limits.
                if (tries >= 500) {
                    if (busy && !changed)
                        m.staleCounter = m.hdr.counter; // not waited for again
                    break;
                }
            } else if (!holding && tries >= kTriesBeforeHold) {
                if ((hr = lock->HoldChangesForRead()) != XB_OK) {
                    rc = hr;
                    break;
                }
                holding = true;
            }
            m.cur = m.saved;
            m.cur.positioned = false;
            if (busy && !changed)
                m.DropCache();
            if (tries >= 2 && !holding) {
                timespec ts{0, 100000};
                nanosleep(&ts, nullptr);
            }
        }
        if (holding)
            lock->ReleaseChangesForRead();
    }
    if (rc != XB_OK) {
        m.cur = CNtxCursor();
        m.cur.key.assign(m.hdr.keyLen, '\0');
    }
    return rc;
}

} // namespace

XbError CNtxIndex::Find(const char* key, uint32_t recno, bool& found)
{
    found = false;
    CImpl& m = *m_impl;
    return WithRetry(m, [&] {
        CNtxCursor c;
        return m.SeekEntryAny(c, key, recno, found);
    });
}

XbError CNtxIndex::GoTop()
{
    return WithRetry(*m_impl, [&] { return m_impl->Top(m_impl->cur); });
}

XbError CNtxIndex::GoBottom()
{
    return WithRetry(*m_impl, [&] { return m_impl->Bottom(m_impl->cur); });
}

XbError CNtxIndex::Next()
{
    return WithRetry(*m_impl, [&] { return m_impl->Step(m_impl->cur, true); });
}

XbError CNtxIndex::NextInWalk()
{
    m_impl->synced = true;
    return Next();
}

XbError CNtxIndex::Prev()
{
    return WithRetry(*m_impl, [&] { return m_impl->Step(m_impl->cur, false); });
}

XbError CNtxIndex::Seek(const char* key, size_t len, bool& found)
{
    found = false;
    return WithRetry(*m_impl, [&] { return m_impl->SeekPrefix(m_impl->cur, key, len, found); });
}

XbError CNtxIndex::SeekRecord(const char* key, uint32_t recno, bool& found)
{
    found = false;
    return WithRetry(*m_impl, [&] { return m_impl->SeekEntryAny(m_impl->cur, key, recno, found); });
}

bool CNtxIndex::Eof() const { return m_impl->cur.eof; }
bool CNtxIndex::Bof() const { return m_impl->cur.bof; }
uint32_t CNtxIndex::Recno() const { return (m_impl->cur.eof || m_impl->cur.bof) ? 0 : m_impl->cur.recno; }

const char* CNtxIndex::CurrentKey() const
{
    CNtxCursor& c = m_impl->cur;
    if (c.key.size() != m_impl->hdr.keyLen)
        c.key.assign(m_impl->hdr.keyLen, '\0');
    return c.key.data();
}
