#include "xbase/ntximpl.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// ---- changes ----------------------------------------------------------------------------------

// The state an undo goes back to: called once per change call, before anything of it is written.
void CNtxIndex::CImpl::StartUndo()
{
    if (grouped)
        return;
    undoable = true;
    undoSize = fileSize;
    std::memcpy(undoHeader, hdrRaw, kNtxPageSize);
    originalCount = 0;
}

void CNtxIndex::CImpl::KeepOriginal(uint32_t offset, const unsigned char* raw)
{
    if (!undoable || offset >= undoSize)
        return; // a page past the old end goes with the truncation
    for (size_t i = 0; i < originalCount; ++i)
        if (originals[i].offset == offset)
            return; // the first image is the one from before the change
    if (originalCount == originals.size())
        originals.emplace_back();
    CNtxOriginal& o = originals[originalCount++];
    o.offset = offset;
    std::memcpy(o.raw, raw, kNtxPageSize);
}

// Writes back every page and the header as they were at StartUndo and cuts what was added.
// In shared mode the counter moves on to a new even value instead of going back, so that
// other opens drop whatever they read meanwhile.
XbError CNtxIndex::CImpl::RollBack()
{
    XbError rc = XB_OK;
    for (size_t i = 0; i < originalCount; ++i) {
        XbError w = XbWriteAll(fd, originals[i].raw, kNtxPageSize, originals[i].offset);
        if (rc == XB_OK)
            rc = w;
    }
    originalCount = 0;
    struct stat st;
    if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > undoSize) {
        XbError t = XbTruncate(fd, undoSize);
        if (rc == XB_OK)
            rc = t;
    }
    fileSize = undoSize;
    if (shared) {
        const uint32_t counter = (std::max(hdr.counter, NtxGet32(undoHeader + kNtxCounterOffset)) | 1) + 1;
        NtxPut32(undoHeader + kNtxCounterOffset, counter);
        NtxPut32(undoHeader + kNtxLogOffset, counter); // no page list: other opens forget all
    }
    XbError h = headMap ? WriteHeaderBytes(undoHeader, kNtxPageSize, 0) : XbWriteAll(fd, undoHeader, kNtxPageSize, 0);
    if (rc == XB_OK)
        rc = h;
    undoable = false;
    changing = false;
    DropCache();
    CNtxHeader back;
    if (NtxParseHeader(undoHeader, back) == XB_OK) {
        hdr = back;
        std::memcpy(hdrRaw, undoHeader, kNtxPageSize);
    }
    return rc;
}

XbError CNtxIndex::CImpl::BeginChange()
{
    dirty.clear();
    changing = true;
    if (!shared)
        return XB_OK;
    // Odd while the change is written; an odd value left behind by a writer that died moves on,
    // so that readers see this change as a new one.
    hdr.counter = (hdr.counter & 1) ? hdr.counter + 2 : hdr.counter + 1;
    unsigned char c[4];
    NtxPut32(c, hdr.counter);
    XbError rc = WriteHeaderBytes(c, 4, kNtxCounterOffset);
    if (rc != XB_OK)
        Abort();
    return rc;
}

void CNtxIndex::CImpl::MarkDirty(CNtxPage* p)
{
    if (!p->dirty) {
        if (!p->fresh)
            KeepOriginal(p->offset, p->raw);
        p->dirty = true;
        dirty.push_back(p);
    }
}

XbError CNtxIndex::CImpl::Allocate(CNtxPage*& out)
{
    uint32_t offset;
    bool fromFree = hdr.freeList != 0;
    if (fromFree) {
        offset = hdr.freeList;
        if (offset % kNtxPageSize != 0 || uint64_t(offset) + kNtxPageSize > fileSize)
            return XB_INDEX_LINK;
        // The whole free page: it is overwritten, and an undo puts it back.
        unsigned char old[kNtxPageSize];
        const size_t cachedNo = offset / kNtxPageSize;
        XbError rc = XB_OK;
        if (cachedNo < cache.size() && cache[cachedNo])
            std::memcpy(old, cache[cachedNo]->raw, kNtxPageSize);
        else
            rc = NtxReadAll(fd, old, kNtxPageSize, offset);
        if (rc != XB_OK)
            return rc;
        KeepOriginal(offset, old);
        uint32_t n = NtxGet32(old);
        if (n != 0 && (n % kNtxPageSize != 0 || uint64_t(n) + kNtxPageSize > fileSize || n == offset))
            return XB_INDEX_LINK;
        hdr.freeList = n;
    } else {
        if (fileSize + kNtxPageSize > 0xFFFFF000u)
            return XB_WRITE;
        offset = static_cast<uint32_t>(fileSize);
        fileSize += kNtxPageSize;
    }
    size_t no = offset / kNtxPageSize;
    if (no >= cache.size())
        cache.resize(no + 1);
    if (!cache[no])
        ++cached;
    else if (cache[no]->dirty)
        dirty.erase(std::find(dirty.begin(), dirty.end(), cache[no].get()));
    cache[no] = std::make_unique<CNtxPage>();
    CNtxPage* p = cache[no].get();
    p->offset = offset;
    p->fresh = true;
    std::memset(p->raw, 0, kNtxPageSize);
    MarkDirty(p);
    out = p;
    return XB_OK;
}

void CNtxIndex::CImpl::FreePage(CNtxPage* p)
{
    MarkDirty(p);
    std::memset(p->raw, 0, kNtxPageSize);
    NtxPut32(p->raw, hdr.freeList);
    hdr.freeList = p->offset;
    p->freed = true;
}

XbError CNtxIndex::CImpl::Commit()
{
    // New pages first: until something links to them, a failure leaves the tree as it was.
    std::stable_sort(dirty.begin(), dirty.end(), [](const CNtxPage* a, const CNtxPage* b) {
        return a->fresh != b->fresh ? a->fresh : a->offset < b->offset;
    });
    XbError rc = XB_OK;
    for (CNtxPage* p : dirty) {
        rc = XbWriteAll(fd, p->raw, kNtxPageSize, p->offset);
        if (rc != XB_OK)
            break;
    }
    if (rc == XB_OK) {
        hdr.version = static_cast<uint16_t>(hdr.version + 1);
        hdr.counter = shared ? hdr.counter + 1 : (hdr.counter | 1) + 1;
        NtxWriteHeader(hdr, hdrRaw);
        if (shared)
            LogChange();
        if (!headMap) {
            rc = XbWriteAll(fd, hdrRaw, kNtxPageSize, 0);
        } else {
            // The counter last: until it is even again, readers know the rest may be half written.
            rc = WriteHeaderBytes(hdrRaw, kNtxChangingBytes, 0);
            if (rc == XB_OK)
                rc = WriteHeaderBytes(hdrRaw + kNtxLogOffset, kNtxLogBytes, kNtxLogOffset);
            if (rc == XB_OK)
                rc = WriteHeaderBytes(hdrRaw + kNtxCounterOffset, kNtxPageSize - kNtxCounterOffset, kNtxCounterOffset);
        }
    }
    if (rc != XB_OK) {
        Abort();
        return rc;
    }
    for (CNtxPage* p : dirty) {
        p->dirty = false;
        p->fresh = false;
        if (p->freed) {
            cache[p->offset / kNtxPageSize].reset();
            --cached;
        }
    }
    dirty.clear();
    changing = false;
    cur.positioned = false;
    CheckAfterCommit();
    return XB_OK;
}

// The pages of the change being committed, in the header's log under the counter it ends with. A
// slot written over takes the change it listed out of the log; a change of more pages than the log
// holds leaves it empty.
void CNtxIndex::CImpl::LogChange()
{
    unsigned char* log = hdrRaw + kNtxLogOffset;
    uint32_t from = NtxGet32(log);
    uint32_t next = NtxGet32(log + 4) % kNtxLogSlots;
    if (dirty.size() > kNtxLogSlots) {
        from = hdr.counter;
    } else {
        for (const CNtxPage* p : dirty) {
            unsigned char* slot = log + 8 + 8 * next;
            from = std::max(from, NtxGet32(slot));
            NtxPut32(slot, hdr.counter);
            NtxPut32(slot + 4, p->offset);
            next = (next + 1) % kNtxLogSlots;
        }
    }
    NtxPut32(log, from);
    NtxPut32(log + 4, next);
}

// Forgets the change: the pages it wrote go back to their old images, new pages are cut off the
// end, and everything is read again.
void CNtxIndex::CImpl::Abort()
{
    if (undoable) {
        // Best effort: the error that made the change fail is the one reported.
        (void)RollBack();
        return;
    }
    changing = false;
    DropCache();
    CNtxHeader h;
    if (ReadHeader(h) == XB_OK)
        hdr = h;
}

XbError CNtxIndex::CImpl::InsertEntry(const char* k, uint32_t recno)
{
    std::vector<CNtxFrame> path;
    bool there = false;
    XbError rc = DescendEntry(path, k, recno, there);
    if (rc != XB_OK || there)
        return rc;
    rc = BeginChange();
    if (rc != XB_OK)
        return rc;
    CNtxItems items(hdr);
    std::vector<unsigned char> up(hdr.itemSize, 0); // the item going into the page above
    NtxPut32(up.data(), 0);
    NtxPut32(up.data() + 4, recno);
    std::memcpy(up.data() + 8, k, hdr.keyLen);
    for (int level = static_cast<int>(path.size()) - 1; level >= 0; --level) {
        CNtxPage* p;
        rc = GetPage(path[level].page, p);
        if (rc != XB_OK) {
            Abort();
            return rc;
        }
        items.Load(p->raw);
        items.Insert(path[level].idx, up.data());
        MarkDirty(p);
        if (items.Count() <= hdr.maxItems) {
            items.Store(p->raw);
            return Commit();
        }
        // Split: the lower half goes to a new page, the middle item up, the rest stays here.
        CNtxPage* left;
        rc = Allocate(left);
        if (rc != XB_OK) {
            Abort();
            return rc;
        }
        int half = hdr.maxItems / 2;
        CNtxItems low(hdr);
        items.SplitLow(half, low, up.data());
        low.Store(left->raw);
        items.Store(p->raw);
        NtxPut32(up.data(), left->offset);
    }
    // The root split: a new root over the two halves.
    CNtxPage* root;
    rc = Allocate(root);
    if (rc != XB_OK) {
        Abort();
        return rc;
    }
    CNtxItems top(hdr);
    top.Clear(hdr.root);
    top.Insert(0, up.data());
    top.Store(root->raw);
    hdr.root = root->offset;
    leafDepth = 0;
    return Commit();
}

XbError CNtxIndex::CImpl::EraseEntry(const char* k, uint32_t recno)
{
    CNtxCursor c;
    bool found = false;
    XbError rc = SeekEntryAny(c, k, recno, found);
    if (rc != XB_OK)
        return rc;
    if (!found)
        return XB_INDEX_MISSING;
    std::vector<CNtxFrame> path = c.path;
    rc = BeginChange();
    if (rc != XB_OK)
        return rc;
    CNtxPage* p;
    rc = GetPage(path.back().page, p);
    if (rc == XB_OK && !View(p).IsLeaf()) {
        // An entry of an inner page is replaced by its predecessor, the last entry of the leaf
        // at the right end of its left subtree; that leaf entry is removed instead.
        int i = path.back().idx;
        uint32_t child = View(p).Child(i);
        rc = DescendLast(c, child);
        if (rc == XB_OK) {
            CNtxPage* leaf;
            rc = GetPage(c.path.back().page, leaf);
            if (rc == XB_OK && !View(leaf).IsLeaf())
                rc = XB_INDEX_LINK;
            if (rc == XB_OK && View(leaf).Count() == 0)
                rc = XB_INDEX_COUNT;
            if (rc == XB_OK) {
                CNtxPageView lv = View(leaf);
                int last = lv.Count() - 1;
                CNtxItems items(hdr);
                items.Load(p->raw);
                items.SetEntry(i, lv.Recno(last), lv.Key(last));
                MarkDirty(p);
                items.Store(p->raw);
                path = c.path;
            }
        }
    }
    if (rc == XB_OK) {
        CNtxPage* leaf;
        rc = GetPage(path.back().page, leaf);
        if (rc == XB_OK) {
            CNtxItems items(hdr);
            items.Load(leaf->raw);
            items.Erase(path.back().idx);
            MarkDirty(leaf);
            items.Store(leaf->raw);
            rc = Rebalance(path);
        }
    }
    if (rc != XB_OK) {
        Abort();
        return rc;
    }
    return Commit();
}

// After an entry left the last page of path: refills pages that fell below the fill from a
// sibling, or merges them with it, up to the root; a root left without entries gives way to its
// only child.
XbError CNtxIndex::CImpl::Rebalance(std::vector<CNtxFrame>& path)
{
    for (size_t level = path.size() - 1; level > 0; --level) {
        CNtxPage* x;
        XbError rc = GetPage(path[level].page, x);
        if (rc != XB_OK)
            return rc;
        if (View(x).Count() >= minFill)
            return XB_OK;
        CNtxPage* parent;
        rc = GetPage(path[level - 1].page, parent);
        if (rc != XB_OK)
            return rc;
        CNtxItems py(hdr), px(hdr);
        py.Load(parent->raw);
        px.Load(x->raw);
        int j = path[level - 1].idx;
        if (j < 0 || j > py.Count() || py.Child(j) != x->offset)
            return XB_INDEX_LINK;
        CNtxPage* left = nullptr;
        CNtxPage* right = nullptr;
        if (j > 0 && (rc = GetPage(py.Child(j - 1), left)) != XB_OK)
            return rc;
        if (j < py.Count() && (rc = GetPage(py.Child(j + 1), right)) != XB_OK)
            return rc;
        if (left && View(left).Count() > minFill) {
            CNtxItems pl(hdr);
            pl.Load(left->raw);
            px.RotateFromLeft(pl, py, j - 1);
            MarkDirty(left);
            pl.Store(left->raw);
        } else if (right && View(right).Count() > minFill) {
            CNtxItems pr(hdr);
            pr.Load(right->raw);
            px.RotateFromRight(pr, py, j);
            MarkDirty(right);
            pr.Store(right->raw);
        } else if (left) {
            CNtxItems pl(hdr);
            pl.Load(left->raw);
            pl.Merge(py, j - 1, px); // left + separator + x into left; x's link now points to left
            MarkDirty(left);
            pl.Store(left->raw);
            FreePage(x);
            x = nullptr;
        } else if (right) {
            CNtxItems pr(hdr);
            pr.Load(right->raw);
            px.Merge(py, j, pr);
            FreePage(right);
        } else {
            return XB_INDEX_LINK; // an inner page with a single child
        }
        if (x) {
            MarkDirty(x);
            px.Store(x->raw);
        }
        MarkDirty(parent);
        py.Store(parent->raw);
    }
    CNtxPage* root;
    XbError rc = GetPage(hdr.root, root);
    if (rc != XB_OK)
        return rc;
    CNtxPageView rv = View(root);
    if (rv.Count() == 0 && !rv.IsLeaf()) {
        uint32_t child = rv.Child(0);
        FreePage(root);
        hdr.root = child;
        leafDepth = 0;
    }
    return XB_OK;
}

// ---- bulk build -------------------------------------------------------------------------------

XbError CNtxIndex::CImpl::WriteImage(std::vector<unsigned char>& image, uint32_t root)
{
    hdr.root = root;
    leafDepth = 0;
    hdr.freeList = 0;
    hdr.version = static_cast<uint16_t>(hdr.version + 1);
    hdr.counter += 2;
    hdr.counter &= ~1u;
    NtxWriteHeader(hdr, hdrRaw);
    NtxPut32(hdrRaw + kNtxLogOffset, hdr.counter); // a new tree: other opens forget all
    std::memcpy(image.data(), hdrRaw, kNtxPageSize);
    DropCache();
    XbError rc = XbWriteAll(fd, image.data(), image.size(), 0);
    if (rc == XB_OK)
        rc = XbTruncate(fd, image.size());
    struct stat st;
    fileSize = fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : image.size();
    if (rc != XB_OK) {
        CNtxHeader h;
        if (ReadHeader(h) == XB_OK)
            hdr = h; // what the file holds now, whatever of the new tree reached it
    }
    return rc;
}

XbError CNtxIndex::CImpl::BuildSorted(CNtxKeyList& keys)
{
    const uint16_t kl = hdr.keyLen;
    const size_t n = keys.m_recnos.size();
    // Sort on the first sixteen key bytes read as two big-endian numbers, then the rest, then the
    // record number: codes that share a long prefix rarely reach the byte comparison.
    struct CSortItem {
        uint64_t prefix;
        uint64_t prefix2;
        uint32_t idx;
    };
    std::vector<CSortItem> order(n);
    const char* kb = keys.m_keys.data();
    auto bigEndian = [&](const char* key, size_t from) {
        unsigned char b[8] = {};
        if (kl > from)
            std::memcpy(b, key + from, std::min<size_t>(8, kl - from));
        uint64_t v = 0;
        for (unsigned char x : b)
            v = (v << 8) | x;
        return v;
    };
    for (size_t i = 0; i < n; ++i)
        order[i] = {bigEndian(kb + i * kl, 0), bigEndian(kb + i * kl, 8), static_cast<uint32_t>(i)};
    const uint32_t* rn = keys.m_recnos.data();
    std::sort(order.begin(), order.end(), [&](const CSortItem& a, const CSortItem& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        if (a.prefix2 != b.prefix2)
            return a.prefix2 < b.prefix2;
        if (kl > 16) {
            int c = std::memcmp(kb + size_t(a.idx) * kl + 16, kb + size_t(b.idx) * kl + 16, kl - 16);
            if (c != 0)
                return c < 0;
        }
        return rn[a.idx] < rn[b.idx];
    });
    std::vector<uint32_t> seq;
    seq.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t idx = order[i].idx;
        if (rn[idx] == 0)
            continue;
        if (!seq.empty()) {
            uint32_t prev = seq.back();
            bool sameKey = order[i].prefix == order[i - 1].prefix && order[i].prefix2 == order[i - 1].prefix2
                           && std::memcmp(kb + size_t(idx) * kl, kb + size_t(prev) * kl, kl) == 0;
            if (sameKey && (hdr.unique || rn[idx] == rn[prev]))
                continue;
        }
        seq.push_back(idx);
    }
    order.clear();
    order.shrink_to_fit();

    // Levels bottom-up: a level of m entries makes L pages that share m - (L - 1) of them evenly;
    // the L - 1 between them form the level above. The level that fits one page is the root.
    const uint32_t maxItems = hdr.maxItems;
    std::vector<std::vector<uint32_t>> levels; // per level: keys of each page
    std::vector<uint32_t> cur = std::move(seq);
    std::vector<std::vector<uint32_t>> entries; // per level: the entries in order
    for (;;) {
        size_t m = cur.size();
        std::vector<uint32_t> counts;
        std::vector<uint32_t> upper;
        if (m <= maxItems) {
            counts.push_back(static_cast<uint32_t>(m));
        } else {
            size_t pages = (m + 1 + maxItems) / (maxItems + 1);
            size_t keysInPages = m - (pages - 1);
            size_t q = keysInPages / pages, r = keysInPages % pages;
            size_t at = 0;
            std::vector<uint32_t> kept;
            kept.reserve(keysInPages);
            for (size_t j = 0; j < pages; ++j) {
                size_t c = q + (j < r ? 1 : 0);
                counts.push_back(static_cast<uint32_t>(c));
                kept.insert(kept.end(), cur.begin() + at, cur.begin() + at + c);
                at += c;
                if (j + 1 < pages)
                    upper.push_back(cur[at++]);
            }
            cur.swap(kept);
        }
        levels.push_back(std::move(counts));
        entries.push_back(std::move(cur));
        if (upper.empty() && levels.back().size() == 1)
            break;
        cur = std::move(upper);
    }
    size_t totalPages = 0;
    for (const auto& l : levels)
        totalPages += l.size();
    if ((totalPages + 1) * uint64_t(kNtxPageSize) > 0xFFFFF000u)
        return XB_WRITE;
    std::vector<unsigned char> image((totalPages + 1) * kNtxPageSize, 0);
    uint32_t firstOfLevel = kNtxPageSize; // offset of the first page of the level being written
    uint32_t childFirst = 0;              // offset of the first page of the level below
    const uint16_t base = NtxItemsBase(hdr);
    for (size_t lv = 0; lv < levels.size(); ++lv) {
        const auto& counts = levels[lv];
        const auto& ents = entries[lv];
        size_t at = 0;
        uint32_t child = childFirst;
        for (size_t j = 0; j < counts.size(); ++j) {
            unsigned char* pg = image.data() + firstOfLevel + j * kNtxPageSize;
            NtxPut16(pg, static_cast<uint16_t>(counts[j]));
            for (uint32_t s = 0; s <= maxItems; ++s)
                NtxPut16(pg + 2 + 2 * s, static_cast<uint16_t>(base + s * hdr.itemSize));
            for (uint32_t s = 0; s <= counts[j]; ++s) {
                unsigned char* item = pg + base + s * hdr.itemSize;
                if (lv > 0) {
                    NtxPut32(item, child);
                    child += kNtxPageSize;
                }
                if (s < counts[j]) {
                    uint32_t idx = ents[at++];
                    NtxPut32(item + 4, rn[idx]);
                    std::memcpy(item + 8, kb + size_t(idx) * kl, kl);
                }
            }
        }
        childFirst = firstOfLevel;
        firstOfLevel += static_cast<uint32_t>(counts.size() * kNtxPageSize);
    }
    keys.m_keys.clear();
    keys.m_keys.shrink_to_fit();
    keys.m_recnos.clear();
    keys.m_recnos.shrink_to_fit();
    return WriteImage(image, firstOfLevel - kNtxPageSize);
}
