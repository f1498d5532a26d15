#pragma once
// The page level of NTX files, inside the engine: byte layout of the header and of tree pages, the
// validation of every page read from a file, a read-only view of a validated page and the item
// list that changes rewrite pages from.
#include "xbase/ntx.h"

#include <cstdint>
#include <cstring>
#include <vector>

constexpr uint32_t kNtxChangingBytes =
    12; // signature, version, root and free list: all that a change of the tree moves
constexpr uint32_t kNtxExprOffset = 22;
constexpr uint32_t kNtxExprMax = 256;
constexpr uint32_t kNtxUniqueOffset = 278;
// Our 32-bit change counter lives in bytes that the format leaves unused: the 16-bit version
// wraps too soon to tell a reader whether its cached pages are still current.
constexpr uint32_t kNtxCounterOffset = 1016;
// Below the counter, in bytes the format leaves unused as well, the pages our shared changes wrote,
// so that an open finding the counter moved forgets only those: the counter from which on every
// change is listed (4 bytes), the next slot (4), and slots of the counter a change ended with and
// the offset of a page it wrote (8 each).
constexpr uint32_t kNtxLogOffset = 752;
constexpr uint32_t kNtxLogSlots = 32;
constexpr uint32_t kNtxLogBytes = 8 + 8 * kNtxLogSlots;
static_assert(kNtxLogOffset + kNtxLogBytes == kNtxCounterOffset);

inline uint16_t NtxGet16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t NtxGet32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void NtxPut16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void NtxPut32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Where the items start: after the count and the offset table of max items + 1 slots.
inline uint16_t NtxItemsBase(const CNtxHeader& h) { return static_cast<uint16_t>(2 + 2 * (h.maxItems + 1)); }

// Fills the header fields into a header page, keeping the bytes the format leaves to others.
void NtxWriteHeader(const CNtxHeader& h, unsigned char* page);
// XB_OK, or the XB_INDEX_* code of the first fault: count above max items, an item outside the
// page, a child link outside the file or leaf and inner links mixed, record number 0, keys out
// of order.
XbError NtxValidatePage(const unsigned char* page, const CNtxHeader& h, uint64_t fileSize);

// A validated page, read in place.
class CNtxPageView {
public:
    CNtxPageView(const unsigned char* page, const CNtxHeader& h) : m_page(page), m_keyLen(h.keyLen) {}
    // Asks for every cache line of the page at once: a binary search over a cold page would
    // otherwise wait for its lines one after another.
    void Prefetch() const
    {
        for (uint32_t at = 0; at < kNtxPageSize; at += 64)
            __builtin_prefetch(m_page + at);
    }
    int Count() const { return NtxGet16(m_page); }
    const unsigned char* Item(int i) const { return m_page + NtxGet16(m_page + 2 + 2 * i); }
    uint32_t Child(int i) const { return NtxGet32(Item(i)); }
    uint32_t Recno(int i) const { return NtxGet32(Item(i) + 4); }
    const char* Key(int i) const { return reinterpret_cast<const char*>(Item(i) + 8); }
    bool IsLeaf() const { return Child(0) == 0; }
    // First entry whose first len key bytes are >= k; Count() when none.
    int LowerBoundPrefix(const char* k, size_t len) const;
    // First entry >= (k, recno) in key-then-record order.
    int LowerBoundEntry(const char* k, uint32_t recno) const;

private:
    const unsigned char* m_page;
    uint16_t m_keyLen;
};

// The items of one page as a list (count entries, then one item holding only the rightmost
// child); changes edit the list and store it back in the canonical layout.
class CNtxItems {
public:
    explicit CNtxItems(const CNtxHeader& h) : m_size(h.itemSize), m_keyLen(h.keyLen), m_maxItems(h.maxItems) {}
    void Load(const unsigned char* page);
    void Store(unsigned char* page) const;
    void Clear(uint32_t child); // no entries, one child

    int Count() const { return static_cast<int>(m_buf.size() / m_size) - 1; }
    uint32_t Child(int i) const { return NtxGet32(At(i)); }
    void SetChild(int i, uint32_t child) { NtxPut32(At(i), child); }
    uint32_t Recno(int i) const { return NtxGet32(At(i) + 4); }
    const unsigned char* Key(int i) const { return At(i) + 8; }
    void SetEntry(int i, uint32_t recno, const void* key);

    void Insert(int i, const unsigned char* item); // before item i
    void Erase(int i);                             // item i with its child link

    // From a list one entry too long: entries 0..half-1 (and the child after them) go to low,
    // entry half to up, the rest stay.
    void SplitLow(int half, CNtxItems& low, unsigned char* up);
    // This page took too few entries: borrow through separator s of parent from the sibling.
    void RotateFromLeft(CNtxItems& left, CNtxItems& parent, int s);
    void RotateFromRight(CNtxItems& right, CNtxItems& parent, int s);
    // This page takes separator s of parent and every item of right, the next sibling; the
    // parent's link to right then points here.
    void Merge(CNtxItems& parent, int s, const CNtxItems& right);

private:
    unsigned char* At(int i) { return m_buf.data() + size_t(i) * m_size; }
    const unsigned char* At(int i) const { return m_buf.data() + size_t(i) * m_size; }

    uint16_t m_size;
    uint16_t m_keyLen;
    uint16_t m_maxItems;
    std::vector<unsigned char> m_buf;
};
