#include "xbase/xbfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {
bool g_forceRemote = false;

int SystemLock(int fd, int cmd, struct flock* lock) { return ::fcntl(fd, cmd, lock); }

XbWriteFunction g_write = ::pwrite;
XbTruncateFunction g_truncate = ::ftruncate;
XbSyncFunction g_sync = ::fdatasync;
XbLockFunction g_lock = SystemLock;

} // namespace

void XbSetWriteFunction(XbWriteFunction fn) { g_write = fn ? fn : ::pwrite; }
void XbSetTruncateFunction(XbTruncateFunction fn) { g_truncate = fn ? fn : ::ftruncate; }
void XbSetSyncFunction(XbSyncFunction fn) { g_sync = fn ? fn : ::fdatasync; }
void XbSetLockFunction(XbLockFunction fn) { g_lock = fn ? fn : SystemLock; }

XbError XbWriteAll(int fd, const void* data, size_t len, uint64_t offset)
{
    size_t done = 0;
    auto* p = static_cast<const char*>(data);
    while (done < len) {
        ssize_t n = g_write(fd, p + done, len - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return XB_WRITE;
        done += static_cast<size_t>(n);
    }
    return XB_OK;
}

XbError XbTruncate(int fd, uint64_t size)
{
    while (g_truncate(fd, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR)
            return XB_WRITE;
    }
    return XB_OK;
}

int XbLockCall(int fd, int cmd, struct flock* lock)
{
    int rc;
    while ((rc = g_lock(fd, cmd, lock)) != 0 && errno == EINTR) {
    }
    return rc;
}

void XbForceRemoteFiles(bool on) { g_forceRemote = on; }

bool XbMapsCoherent(int fd)
{
    struct statfs fs {};
    if (g_forceRemote || ::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // XFS
    case 0x9123683E: // Btrfs
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
    case 0xF2F52010: // F2FS
    case 0x2FC12FC1: // ZFS
    case 0x52654973: // ReiserFS
    case 0x3153464A: // JFS
    case 0xCA451A4E: // bcachefs
    case 0x794C7630: // overlayfs (over a local upper layer)
        return true;
    default: return false;
    }
}

CXbFile::~CXbFile() { Close(); }

XbError CXbFile::Open(const std::string& path, bool writable)
{
    Close();
    m_fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (m_fd < 0)
        return XB_CANNOT_OPEN;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return XB_CANNOT_OPEN;
    }
    return XB_OK;
}

XbError CXbFile::Create(const std::string& path, bool replace)
{
    Close();
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | (replace ? 0 : O_EXCL) | O_CLOEXEC, 0666);
    return m_fd < 0 ? XB_CANNOT_OPEN : XB_OK;
}

void CXbFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

XbError CXbFile::ReadSome(void* data, size_t len, uint64_t offset, size_t* got) const
{
    size_t done = 0;
    auto* p = static_cast<char*>(data);
    while (done < len) {
        ssize_t n = ::pread(m_fd, p + done, len - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *got = done;
            return XB_READ;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    *got = done;
    return XB_OK;
}

XbError CXbFile::ReadAt(void* data, size_t len, uint64_t offset) const
{
    // The common case is one pread of a small record; keep it to one call.
    ssize_t n = ::pread(m_fd, data, len, static_cast<off_t>(offset));
    if (n == static_cast<ssize_t>(len))
        return XB_OK;
    size_t got = 0;
    XbError err = ReadSome(data, len, offset, &got);
    return err != XB_OK || got != len ? XB_READ : XB_OK;
}

XbError CXbFile::WriteAt(const void* data, size_t len, uint64_t offset) { return XbWriteAll(m_fd, data, len, offset); }

XbError CXbFile::Truncate(uint64_t size) { return XbTruncate(m_fd, size); }

XbError CXbFile::Sync() { return g_sync(m_fd) == 0 ? XB_OK : XB_WRITE; }

XbError CXbFile::Size(uint64_t* size) const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return XB_READ;
    *size = static_cast<uint64_t>(st.st_size);
    return XB_OK;
}
