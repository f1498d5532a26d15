// The index page reader and header parser on arbitrary files: every read, walk, seek, check and
// change must end in a code, never in a crash, a hang or a read outside a page.
#include "xbase/ntx.h"
#include "xbase/ntxpage.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 64 * kNtxPageSize)
        return 0;
    std::vector<unsigned char> file(data, data + size);
    std::vector<unsigned char> head(kNtxPageSize, 0);
    std::memcpy(head.data(), file.data(), std::min<size_t>(size, kNtxPageSize));
    CNtxHeader h;
    if (NtxParseHeader(head.data(), h) == XB_OK) {
        for (size_t at = kNtxPageSize; at + kNtxPageSize <= size; at += kNtxPageSize)
            (void)NtxValidatePage(file.data() + at, h, size);
    }
    // Through the index itself: the key expression becomes one field of the header's key length,
    // so that the open gets past it and the pages are what is tested.
    uint16_t keyLen = size >= 16 ? static_cast<uint16_t>(file[14] | (file[15] << 8)) : 0;
    if (keyLen == 0 || keyLen > kXbMaxKeyLen || size < kNtxExprOffset + 2)
        return 0;
    file[kNtxExprOffset] = 'K';
    file[kNtxExprOffset + 1] = '\0';
    int fd = memfd_create("ntx", 0);
    if (fd < 0)
        return 0;
    if (write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
        close(fd);
        return 0;
    }
    CXbField k;
    k.name = "K";
    k.len = keyLen;
    k.offset = 1;
    CNtxIndex idx;
    if (idx.Open(fd, {k}, size % 2 == 0) == XB_OK) {
        int rc = idx.GoTop();
        for (int i = 0; rc == XB_OK && !idx.Eof() && i < 5000; ++i)
            rc = idx.Next();
        rc = idx.GoBottom();
        for (int i = 0; rc == XB_OK && !idx.Bof() && i < 5000; ++i)
            rc = idx.Prev();
        // From here on any result will do: the target looks only for crashes and sanitizer reports.
        std::vector<char> key(keyLen, 'M');
        bool found = false;
        (void)idx.Seek(key.data(), key.size(), found);
        (void)idx.SeekRecord(key.data(), 3, found);
        (void)idx.Check();
        for (uint32_t r = 1; r <= 40; ++r) {
            key[0] = static_cast<char>('A' + r % 26);
            (void)idx.Insert(key.data(), r);
        }
        for (uint32_t r = 1; r <= 40; r += 3) {
            key[0] = static_cast<char>('A' + r % 26);
            (void)idx.Erase(key.data(), r);
        }
        (void)idx.Sync();
        (void)idx.Next();
    }
    idx.Close();
    close(fd);
    return 0;
}
