#pragma once
// A file descriptor of the engine with whole-buffer positioned reads and writes. Every write,
// truncate, flush and lock call of the engine goes through the primitives below, so that a test can
// make any of them fail or come back short.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "xbase/xberror.h"

struct flock;

// The primitives (::pwrite, ::ftruncate, ::fdatasync and ::fcntl by default). A test installs its
// own to inject failures; nullptr restores the default.
using XbWriteFunction = ssize_t (*)(int fd, const void* data, size_t len, off_t offset);
void XbSetWriteFunction(XbWriteFunction fn);
using XbTruncateFunction = int (*)(int fd, off_t size);
void XbSetTruncateFunction(XbTruncateFunction fn);
using XbSyncFunction = int (*)(int fd);
void XbSetSyncFunction(XbSyncFunction fn);
// Called with F_OFD_SETLK and F_OFD_GETLK only.
using XbLockFunction = int (*)(int fd, int cmd, struct flock* lock);
void XbSetLockFunction(XbLockFunction fn);

// The whole range at offset, through the write primitive: XB_OK, or XB_WRITE for a failed or
// short write.
XbError XbWriteAll(int fd, const void* data, size_t len, uint64_t offset);
// Through the truncate primitive: XB_OK or XB_WRITE.
XbError XbTruncate(int fd, uint64_t size);
// Through the lock primitive, EINTR retried: 0, or -1 with errno set.
int XbLockCall(int fd, int cmd, struct flock* lock);

// Whether shared mappings of the file are coherent with other machines' writes: only on file systems
// known to be local (ext2-4, XFS, Btrfs, tmpfs and the like). NFS, SMB/CIFS, FUSE and any type not
// known take positioned reads and writes. The switch makes every file count as remote (tests).
bool XbMapsCoherent(int fd);
void XbForceRemoteFiles(bool on);

class CXbFile {
public:
    CXbFile() = default;
    ~CXbFile();
    CXbFile(const CXbFile&) = delete;
    CXbFile& operator=(const CXbFile&) = delete;

    // Opens an existing file; writable opens it read-write. XB_CANNOT_OPEN when that fails.
    XbError Open(const std::string& path, bool writable);
    // Creates the file, failing when it exists; with replace an existing one is opened as it is,
    // for the caller to write whole and cut to its new length: its first page never goes from
    // under another open's mapping of it.
    XbError Create(const std::string& path, bool replace = false);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    // The whole range or an error: a short read is XB_READ, a short or failed write XB_WRITE.
    XbError ReadAt(void* data, size_t len, uint64_t offset) const;
    // Reads up to len bytes; *got receives how many (fewer only at the end of the file).
    XbError ReadSome(void* data, size_t len, uint64_t offset, size_t* got) const;
    XbError WriteAt(const void* data, size_t len, uint64_t offset);
    XbError Truncate(uint64_t size);
    XbError Sync();
    XbError Size(uint64_t* size) const;

private:
    int m_fd = -1;
};
