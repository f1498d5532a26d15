#pragma once
// The undo journal of a table's record writes (T.JN$ beside T.DBF), so that a process killed
// while it rewrites a record leaves the record whole.
//
// A write the kernel copies within one 4 KiB page is never cut by the death of the process; only a
// record that crosses a page boundary can be left half old and half new. Before such a record is
// written, its old and new images go into this open's slot of the journal. The slot is not
// cleared afterwards: an entry is acted on only when the record on the file is a mix of its two
// images, so a stale one is harmless. Recovery (at every open, for the slots no live open holds)
// puts the old image back: the write had not returned, so its index keys were never changed, and
// the old image is the one they match.
//
// A slot belongs to an open while it holds the slot's lock byte; the lock goes with the process.
// Nothing here is flushed: after a power loss the journal, like the records, holds only what the
// disk happened to get.
#include <cstdint>
#include <string>

#include "xbase/xberror.h"
#include "xbase/xbfile.h"

class CXbLocks;

class CXbJournal {
public:
    // The journal beside the table file path (its extension replaced).
    static std::string PathFor(const std::string& tablePath);
    // Whether a record at offset (of recLen bytes) can be cut by a kill.
    static bool Crosses(uint64_t offset, uint32_t recLen) { return offset / kPage != (offset + recLen - 1) / kPage; }

    void Attach(const std::string& tablePath, uint32_t recLen);
    // Lets go of the slot; remove (an exclusive open: no other open can need it) removes the file.
    void Close(bool remove = false);
    // Puts back the old image of every torn record that a journal slot of an ended open describes.
    // locks: the table's locks in shared mode (a record another open holds is left for it), null
    // when the open is exclusive; then the journal file is removed afterwards.
    XbError Recover(CXbFile& dbf, uint32_t headerLen, CXbLocks* locks);
    // Before the record recno is written: its images into this open's slot (taken on first use).
    XbError Record(uint32_t recno, const char* oldImage, const char* newImage);

private:
    static constexpr uint64_t kPage = 4096;
    static constexpr uint64_t kSlotLockBase = uint64_t(1) << 40;
    static constexpr uint32_t kEntryHead = 16;

    XbError TakeSlot();
    uint64_t SlotSize() const { return kEntryHead + 2 * uint64_t(m_recLen); }

    std::string m_path;
    uint32_t m_recLen = 0;
    CXbFile m_file;
    int64_t m_slot = -1;
    std::string m_entry;
};
