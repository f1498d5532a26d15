/*
 * Converts between stored header and page bytes and their in-memory forms, and searches and
 * reshapes pages. NtxParseHeader and NtxValidatePage test the sizes, offsets and links that the
 * other code indexes with, so they have to pass before a page is searched or loaded. Changes work
 * on CNtxItems, a contiguous copy of a page's items in key order: Load fills it, the split, rotate
 * and merge steps move items between copies, and Store lays the result out again. Throughout, the
 * item after the last key holds only a child link, and each entry's own link leads to the keys
 * below it.
 */
#include "xbase/ntxpage.h"

#include <algorithm>

// For a 10-byte key, 1022 / 20 gives 51 slots and so 50 keys, filling 2 + 51 * 2 + 51 * 18 = 1022
// bytes.
uint16_t NtxMaxItems(uint16_t keyLen)
{
    // The count, max items + 1 offsets and max items + 1 items fill at most one page.
    return static_cast<uint16_t>((kNtxPageSize - 2) / (keyLen + 8 + 2) - 1);
}

// The fields are filled before they are tested, so h holds unchecked values when an error is
// returned. The file size is not known here, so whether root lies inside the file is not tested.
XbError NtxParseHeader(const unsigned char* p, CNtxHeader& h)
{
    h.signature = NtxGet16(p);
    h.version = NtxGet16(p + 2);
    h.root = NtxGet32(p + 4);
    h.freeList = NtxGet32(p + 8);
    h.itemSize = NtxGet16(p + 12);
    h.keyLen = NtxGet16(p + 14);
    h.keyDec = NtxGet16(p + 16);
    h.maxItems = NtxGet16(p + 18);
    h.halfPage = NtxGet16(p + 20);
    h.unique = p[kNtxUniqueOffset] != 0;
    h.counter = NtxGet32(p + kNtxCounterOffset);
    const char* expr = reinterpret_cast<const char*>(p + kNtxExprOffset);
    h.expr.assign(expr, std::find(expr, expr + kNtxExprMax, '\0'));
    if (h.signature != 6 && h.signature != 3)
        return XB_INDEX_HEADER;
    if (h.keyLen == 0 || h.keyLen > kXbMaxKeyLen || h.itemSize != h.keyLen + 8 || h.keyDec >= h.keyLen)
        return XB_INDEX_HEADER;
    // The stored count is accepted as long as its offset table and items fit the page, even if
    // NtxMaxItems would give another.
    if (h.maxItems < 2 || 2u + 2u * (h.maxItems + 1u) + (h.maxItems + 1u) * h.itemSize > kNtxPageSize)
        return XB_INDEX_HEADER;
    if (h.halfPage == 0 || h.halfPage > h.maxItems)
        return XB_INDEX_HEADER;
    if (h.root < kNtxPageSize || h.root % kNtxPageSize != 0 || h.freeList % kNtxPageSize != 0)
        return XB_INDEX_HEADER;
    if (h.expr.empty())
        return XB_INDEX_HEADER;
    return XB_OK;
}

// Bytes of p outside these fields keep their contents.
void NtxWriteHeader(const CNtxHeader& h, unsigned char* p)
{
    NtxPut16(p, h.signature);
    NtxPut16(p + 2, h.version);
    NtxPut32(p + 4, h.root);
    NtxPut32(p + 8, h.freeList);
    NtxPut16(p + 12, h.itemSize);
    NtxPut16(p + 14, h.keyLen);
    NtxPut16(p + 16, h.keyDec);
    NtxPut16(p + 18, h.maxItems);
    NtxPut16(p + 20, h.halfPage);
    // Cleared first so that a shorter expression leaves no tail of an old one. One that fills the
    // area has no terminator, which NtxParseHeader allows for.
    std::memset(p + kNtxExprOffset, 0, kNtxExprMax);
    std::memcpy(p + kNtxExprOffset, h.expr.data(), std::min<size_t>(h.expr.size(), kNtxExprMax));
    p[kNtxUniqueOffset] = h.unique ? 1 : 0;
    NtxPut32(p + kNtxCounterOffset, h.counter);
}

XbError NtxValidatePage(const unsigned char* page, const CNtxHeader& h, uint64_t fileSize)
{
    int n = NtxGet16(page);
    if (n > h.maxItems)
        return XB_INDEX_COUNT;
    const uint32_t base = NtxItemsBase(h);
    bool leaf = true;
    const unsigned char* prevKey = nullptr;
    // Runs to n inclusive, because the slot after the last key has an offset and a child link to
    // test too.
    for (int i = 0; i <= n; ++i) {
        uint32_t slot = NtxGet16(page + 2 + 2 * i);
        if (slot < base || slot + h.itemSize > kNtxPageSize)
            return XB_INDEX_PAGE;
        const unsigned char* item = page + slot;
        uint32_t child = NtxGet32(item);
        if (child != 0
            && (child % kNtxPageSize != 0 || child < kNtxPageSize || uint64_t(child) + kNtxPageSize > fileSize))
            return XB_INDEX_LINK;
        // The first link decides whether this is a leaf; a mix of zero and nonzero links is
        // refused.
        if (i == 0)
            leaf = child == 0;
        else if (leaf != (child == 0))
            return XB_INDEX_LINK;
        if (i == n)
            break;
        if (NtxGet32(item + 4) == 0)
            return XB_INDEX_RECNO;
        // Equal neighbours pass, and their record numbers are not compared here; CheckPage makes
        // that stricter test.
        if (prevKey && std::memcmp(prevKey, item + 8, h.keyLen) > 0)
            return XB_INDEX_ORDER;
        prevKey = item + 8;
    }
    return XB_OK;
}

// Gives the first entry not below the prefix, or Count() when all are lower; on an inner page this
// is also the child to descend to. For "AB" among AA, AB, AB, AC it narrows to 1, the first of the
// equals. len must not exceed the key length, or the comparison runs past the key.
int CNtxPageView::LowerBoundPrefix(const char* k, size_t len) const
{
    int lo = 0, hi = Count();
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (std::memcmp(Key(mid), k, len) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Orders by key and then record number: with records 3 and 7 under one key, looking for 5 gives
// the position of 7.
int CNtxPageView::LowerBoundEntry(const char* k, uint32_t recno) const
{
    int lo = 0, hi = Count();
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int c = std::memcmp(Key(mid), k, m_keyLen);
        if (c < 0 || (c == 0 && Recno(mid) < recno))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Follows the offset table, so the copy is in key order wherever the items lie in the page. The
// offsets are not tested here.
void CNtxItems::Load(const unsigned char* page)
{
    int n = NtxGet16(page);
    m_buf.resize(size_t(n + 1) * m_size);
    for (int i = 0; i <= n; ++i)
        std::memcpy(At(i), page + NtxGet16(page + 2 + 2 * i), m_size);
}

// Count() must not exceed m_maxItems, or the items would run past the page; an overfull copy has
// to be split first. All offsets are written anew, those of unused slots included.
void CNtxItems::Store(unsigned char* page) const
{
    const int n = Count();
    const uint16_t base = static_cast<uint16_t>(2 + 2 * (m_maxItems + 1));
    std::memset(page, 0, kNtxPageSize);
    NtxPut16(page, static_cast<uint16_t>(n));
    for (int s = 0; s <= m_maxItems; ++s)
        NtxPut16(page + 2 + 2 * s, static_cast<uint16_t>(base + s * m_size));
    std::memcpy(page + base, m_buf.data(), m_buf.size());
    // The last item carries only its child link.
    std::memset(page + base + size_t(n) * m_size + 4, 0, m_size - 4u);
}

// Leaves a single item, the child-only one, so the page counts no keys.
void CNtxItems::Clear(uint32_t child)
{
    m_buf.assign(m_size, 0);
    SetChild(0, child);
}

void CNtxItems::SetEntry(int i, uint32_t recno, const void* key)
{
    NtxPut32(At(i) + 4, recno);
    std::memcpy(At(i) + 8, key, m_keyLen);
}

// item brings its own child link and must not point into this buffer, which may move as it grows.
void CNtxItems::Insert(int i, const unsigned char* item)
{
    m_buf.insert(m_buf.begin() + ptrdiff_t(i) * m_size, item, item + m_size);
}

// The entry's child link goes with it, so a link still needed must be moved beforehand.
void CNtxItems::Erase(int i)
{
    auto at = m_buf.begin() + ptrdiff_t(i) * m_size;
    m_buf.erase(at, at + m_size);
}

// With 5 entries and half 2, low takes entries 0 and 1, up gets 2, and this keeps 3 and 4. The
// child below the middle entry becomes low's rightmost, though up still carries a copy of that
// link.
void CNtxItems::SplitLow(int half, CNtxItems& low, unsigned char* up)
{
    low.m_buf.assign(m_buf.begin(), m_buf.begin() + ptrdiff_t(half) * m_size);
    low.m_buf.resize(size_t(half + 1) * m_size, 0);
    low.SetChild(half, Child(half));
    std::memcpy(up, At(half), m_size);
    m_buf.erase(m_buf.begin(), m_buf.begin() + ptrdiff_t(half + 1) * m_size);
}

// s is the parent entry between left and this page. Left A B, parent C, this D becomes left A,
// parent B, this C D; C comes down with left's rightmost child. left must hold at least one key.
void CNtxItems::RotateFromLeft(CNtxItems& left, CNtxItems& parent, int s)
{
    const int c = left.Count();
    std::vector<unsigned char> item(m_size, 0);
    NtxPut32(item.data(), left.Child(c));
    std::memcpy(item.data() + 4, parent.At(s) + 4, m_size - 4u);
    Insert(0, item.data());
    parent.SetEntry(s, left.Recno(c - 1), left.Key(c - 1));
    // Dropping the old child-only item makes the entry just moved up the last one; its child link
    // stays as left's new rightmost.
    left.m_buf.resize(size_t(c) * m_size);
    std::memset(left.At(c - 1) + 4, 0, m_size - 4u);
}

void CNtxItems::RotateFromRight(CNtxItems& right, CNtxItems& parent, int s)
{
    const int n = Count();
    std::vector<unsigned char> item(m_size, 0);
    NtxPut32(item.data(), Child(n));
    std::memcpy(item.data() + 4, parent.At(s) + 4, m_size - 4u);
    // Goes in before the child-only item, which shifts to n + 1 and then takes over right's first
    // child.
    Insert(n, item.data());
    SetChild(n + 1, right.Child(0));
    parent.SetEntry(s, right.Recno(0), right.Key(0));
    right.Erase(0);
}

// Joins this page, parent entry s and right into one, giving n + 1 + right.Count() keys, which
// must fit a page. right itself is unchanged.
void CNtxItems::Merge(CNtxItems& parent, int s, const CNtxItems& right)
{
    const int n = Count();
    std::memcpy(At(n) + 4, parent.At(s) + 4, m_size - 4u);
    m_buf.insert(m_buf.end(), right.m_buf.begin(), right.m_buf.end());
    // Erasing entry s also drops its link to this page, so the link that led to right is pointed
    // here first.
    parent.SetChild(s + 1, parent.Child(s));
    parent.Erase(s);
}
