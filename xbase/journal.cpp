#include "xbase/journal.h"

#include "xbase/dbfheader.h"
#include "xbase/xblocks.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kMagic[4] = {'X', 'J', 'N', '1'};
constexpr int64_t kMaxSlots = 1 << 16;

uint64_t Checksum(const char* data, size_t len, uint64_t h = 14695981039346656037ull)
{
    for (size_t i = 0; i < len; ++i)
        h = (h ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
    return h;
}

// One lock byte of the journal file: true when taken (or, with probe, when nobody holds it).
bool SlotLock(int fd, uint64_t byte, bool probe)
{
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(byte);
    fl.l_len = 1;
    if (XbLockCall(fd, probe ? F_OFD_GETLK : F_OFD_SETLK, &fl) != 0)
        return false;
    return !probe || fl.l_type == F_UNLCK;
}

// Every byte from one image or the other, and not all from one: what a cut write leaves.
bool IsMix(const char* disk, const char* oldImage, const char* newImage, uint32_t len)
{
    if (std::memcmp(disk, oldImage, len) == 0 || std::memcmp(disk, newImage, len) == 0)
        return false;
    for (uint32_t i = 0; i < len; ++i) {
        if (disk[i] != oldImage[i] && disk[i] != newImage[i])
            return false;
    }
    return true;
}

} // namespace

std::string CXbJournal::PathFor(const std::string& tablePath)
{
    const size_t slash = tablePath.find_last_of('/');
    const size_t dot = tablePath.find_last_of('.');
    const size_t end = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? tablePath.size() : dot;
    return tablePath.substr(0, end) + ".JN$";
}

void CXbJournal::Attach(const std::string& tablePath, uint32_t recLen)
{
    Close();
    m_path = PathFor(tablePath);
    m_recLen = recLen;
}

void CXbJournal::Close(bool remove)
{
    m_file.Close();
    m_slot = -1;
    if (remove && !m_path.empty())
        ::unlink(m_path.c_str());
}

XbError CXbJournal::Recover(CXbFile& dbf, uint32_t headerLen, CXbLocks* locks)
{
    CXbFile file;
    if (file.Open(m_path, true) != XB_OK)
        return XB_OK; // none: nothing was ever cut
    uint64_t size = 0;
    XbError err = file.Size(&size);
    const uint64_t slot = SlotSize();
    std::vector<char> entry(slot);
    std::vector<char> disk(m_recLen);
    for (uint64_t k = 0; err == XB_OK && (k + 1) * slot <= size && k < kMaxSlots; ++k) {
        if ((err = file.ReadAt(entry.data(), slot, k * slot)) != XB_OK)
            break;
        const char* e = entry.data();
        if (std::memcmp(e, kMagic, 4) != 0
            || XbGetU64(reinterpret_cast<const uint8_t*>(e + 8)) != Checksum(e + 16, slot - 16, Checksum(e + 4, 4)))
            continue; // never written whole: the record write had not begun
        if (!SlotLock(file.Fd(), kSlotLockBase + k, /*probe=*/true))
            continue; // its open is alive and may be writing now
        const uint32_t recno = XbGetU32(reinterpret_cast<const uint8_t*>(e + 4));
        const char* oldImage = e + kEntryHead;
        const char* newImage = oldImage + m_recLen;
        const uint64_t at = headerLen + uint64_t(recno - 1) * m_recLen;
        if (recno == 0 || dbf.ReadAt(disk.data(), m_recLen, at) != XB_OK
            || !IsMix(disk.data(), oldImage, newImage, m_recLen))
            continue;
        if (locks && locks->LockRecord(recno) != XB_OK)
            continue; // another open works on it now
        if (dbf.ReadAt(disk.data(), m_recLen, at) == XB_OK && IsMix(disk.data(), oldImage, newImage, m_recLen))
            err = dbf.WriteAt(oldImage, m_recLen, at);
        if (locks)
            locks->UnlockRecord(recno);
    }
    file.Close();
    if (err == XB_OK && !locks)
        ::unlink(m_path.c_str());
    return err;
}

XbError CXbJournal::TakeSlot()
{
    if (!m_file.IsOpen()) {
        if (m_file.Open(m_path, true) != XB_OK && m_file.Create(m_path) != XB_OK && m_file.Open(m_path, true) != XB_OK)
            return XB_WRITE;
    }
    for (int64_t k = 0; k < kMaxSlots; ++k) {
        if (SlotLock(m_file.Fd(), kSlotLockBase + uint64_t(k), /*probe=*/false)) {
            m_slot = k;
            return XB_OK;
        }
    }
    return XB_WRITE;
}

XbError CXbJournal::Record(uint32_t recno, const char* oldImage, const char* newImage)
{
    if (m_slot < 0) {
        XbError err = TakeSlot();
        if (err != XB_OK)
            return err;
    }
    m_entry.resize(SlotSize());
    char* e = m_entry.data();
    std::memcpy(e, kMagic, 4);
    XbPutU32(reinterpret_cast<uint8_t*>(e + 4), recno);
    std::memcpy(e + kEntryHead, oldImage, m_recLen);
    std::memcpy(e + kEntryHead + m_recLen, newImage, m_recLen);
    XbPutU64(reinterpret_cast<uint8_t*>(e + 8), Checksum(e + 16, m_entry.size() - 16, Checksum(e + 4, 4)));
    return m_file.WriteAt(e, m_entry.size(), uint64_t(m_slot) * m_entry.size());
}
