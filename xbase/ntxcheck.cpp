/*
 * Verifies an index by accounting for the pages of its file: CheckTree walks the tree through the
 * recursive CheckPage, then follows the free list, and both enter page offsets in one set. That
 * set exposes loops and pages with two uses, and its size, compared once both walks succeed,
 * exposes lost pages. Key bounds narrow on the way down, while leaf depth and entry count pass by
 * reference through the whole recursion. The first fault ends the walk with a code and a reason.
 */
#include "xbase/ntximpl.h"
#include "xbase/invariant.h"

#include <cstring>

// ---- checker ----------------------------------------------------------------------------------

namespace {

// Record numbers are compared rather than subtracted, as an unsigned difference would wrap. Zero
// means the same key and the same record, which the callers refuse as a duplicate entry.
int CompareEntry(const unsigned char* ka, uint32_t ra, const unsigned char* kb, uint32_t rb, size_t len)
{
    int c = std::memcmp(ka, kb, len);
    if (c != 0)
        return c;
    return ra < rb ? -1 : ra > rb ? 1 : 0;
}

} // namespace

// lo and hi are the parent entries on either side of this page, null where the tree's edge leaves
// it unbounded. They point into the item copies held by the calling frames, so they outlive any
// eviction from the cache.
XbError CNtxIndex::CImpl::CheckPage(uint32_t page, int depth, int& leafDepth, const unsigned char* lo, uint32_t loRec,
                                    const unsigned char* hi, uint32_t hiRec, std::set<uint32_t>& seen, uint64_t& count,
                                    std::string& why)
{
    if (depth >= kNtxMaxDepth) {
        why = "tree deeper than any real index";
        return XB_INDEX_LINK;
    }
    // Entered before the page is read, so a link back to an ancestor stops here instead of
    // recursing.
    if (!seen.insert(page).second) {
        why = "page " + std::to_string(page) + " reached twice";
        return XB_INDEX_LINK;
    }
    CNtxPage* p;
    XbError rc = GetPage(page, p);
    if (rc != XB_OK) {
        why = "page " + std::to_string(page) + " unreadable";
        return rc;
    }
    // Copy what is needed: reading children may evict this page from the cache.
    CNtxItems items(hdr);
    items.Load(p->raw);
    bool leaf = View(p).IsLeaf();
    int n = items.Count();
    // The root is exempt: a small or empty tree has nowhere else to keep its entries.
    if (depth > 0 && n < minFill) {
        why = "page " + std::to_string(page) + " holds " + std::to_string(n) + " entries, fewer than half";
        return XB_INDEX_COUNT;
    }
    if (leaf) {
        // The first leaf reached sets the depth (-1 until then) that the later ones must match.
        if (leafDepth < 0)
            leafDepth = depth;
        else if (leafDepth != depth) {
            why = "leaves at different depths";
            return XB_INDEX_LINK;
        }
    }
    const size_t kl = hdr.keyLen;
    for (int i = 0; i <= n; ++i) {
        // Neighbouring entries become the child's bounds. With keys 10 and 20 under bounds 5 and
        // 30, the children get 5 to 10, 10 to 20 and 20 to 30.
        const unsigned char* before = i > 0 ? items.Key(i - 1) : lo;
        uint32_t beforeRec = i > 0 ? items.Recno(i - 1) : loRec;
        const unsigned char* after = i < n ? items.Key(i) : hi;
        uint32_t afterRec = i < n ? items.Recno(i) : hiRec;
        if (i < n) {
            if (before && CompareEntry(before, beforeRec, items.Key(i), items.Recno(i), kl) >= 0) {
                why = "page " + std::to_string(page) + " entry " + std::to_string(i) + " out of order";
                return XB_INDEX_ORDER;
            }
            ++count;
        }
        // Entries were compared only with their predecessor, so the last one still has to be held
        // against hi. An empty page has no last entry to compare.
        if (i == n && hi && n > 0 && CompareEntry(items.Key(n - 1), items.Recno(n - 1), hi, hiRec, kl) >= 0) {
            why = "page " + std::to_string(page) + " above its upper bound";
            return XB_INDEX_ORDER;
        }
        if (!leaf) {
            rc = CheckPage(items.Child(i), depth + 1, leafDepth, before, beforeRec, after, afterRec, seen, count, why);
            if (rc != XB_OK)
                return rc;
        }
    }
    return XB_OK;
}

XbError CNtxIndex::Check(std::string* why, uint64_t* count)
{
    // Both results are gathered locally, so either pointer may be null. After a fault the count
    // covers only the entries passed before it.
    std::string reason;
    uint64_t n = 0;
    XbError rc = m_impl->CheckTree(reason, n);
    if (why)
        *why = reason;
    if (count)
        *count = n;
    return rc;
}

// Sanitizer builds: a commit to an index that was sound leaves it sound. The walk reads every
// page, so it is made only on trees of a test's size, and only in exclusive mode, where no other
// open changes the file under it. The first commit after an open learns whether the tree is sound.
void CNtxIndex::CImpl::CheckAfterCommit()
{
#ifdef LARIMOS_CHECKS
    constexpr uint64_t kCheckedPages = 512;
    if (shared || fileSize > kCheckedPages * kNtxPageSize)
        return;
    std::string why;
    uint64_t n = 0;
    const bool sound = CheckTree(why, n) == XB_OK;
    // Fails only when a tree found sound earlier no longer is; one already damaged at open does
    // not trip it.
    LARIMOS_INVARIANT(sound || !knownSound);
    knownSound = sound;
#endif
}

XbError CNtxIndex::CImpl::CheckTree(std::string& reason, uint64_t& n)
{
    CImpl& m = *this;
    XbError rc = XB_OK;
    if (m.fd < 0) {
        rc = XB_ARGUMENT;
        reason = "not open";
    }
    std::set<uint32_t> seen;
    if (rc == XB_OK) {
        int leafDepth = -1;
        rc = m.CheckPage(m.hdr.root, 0, leafDepth, nullptr, 0, nullptr, 0, seen, n, reason);
    }
    // Free pages: a chain without loops through pages no entry uses, and no page lost.
    uint32_t f = m.hdr.freeList;
    while (rc == XB_OK && f != 0) {
        // Widened to 64 bits because an offset near 4 GB plus a page would wrap in 32.
        if (f % kNtxPageSize != 0 || uint64_t(f) + kNtxPageSize > m.fileSize || f < kNtxPageSize) {
            rc = XB_INDEX_LINK;
            reason = "free list leaves the file";
        } else if (!seen.insert(f).second) {
            rc = XB_INDEX_LINK;
            reason = "free page " + std::to_string(f) + " also in use or listed twice";
        } else {
            // A free page keeps the offset of the next one in its first four bytes; 0 ends the
            // chain.
            unsigned char next[4];
            rc = NtxReadAll(m.fd, next, 4, f);
            f = NtxGet32(next);
        }
    }
    // The 1 is the header page. A 5120-byte file has 5 pages, so 4 must have been seen; with 3
    // seen, one is reported lost.
    if (rc == XB_OK && seen.size() + 1 != m.fileSize / kNtxPageSize) {
        rc = XB_INDEX_DAMAGED;
        reason = std::to_string(m.fileSize / kNtxPageSize - 1 - seen.size()) + " pages neither in the tree nor free";
    }
    return rc;
}
