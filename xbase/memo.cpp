#include "xbase/memo.h"

#include "xbase/dbfheader.h"

#include <cstring>
#include <sys/stat.h>

namespace {

std::string EmptyHeader()
{
    std::string block(CXbMemo::kBlock, '\0');
    auto* p = reinterpret_cast<uint8_t*>(block.data());
    XbPutU32(p, 1);
    p[16] = 0x03; // dBASE III memo file
    return block;
}

} // namespace

std::string XbMemoPath(const std::string& dbfPath)
{
    size_t slash = dbfPath.find_last_of('/');
    size_t dot = dbfPath.find_last_of('.');
    std::string base =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dbfPath.substr(0, dot) : dbfPath;
    bool lower =
        dot != std::string::npos && dot + 1 < dbfPath.size() && dbfPath[dot + 1] >= 'a' && dbfPath[dot + 1] <= 'z';
    std::string path = base + (lower ? ".dbt" : ".DBT");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        std::string other = base + (lower ? ".DBT" : ".dbt");
        if (::stat(other.c_str(), &st) == 0)
            return other;
    }
    return path;
}

XbError CXbMemo::CreateFile(const std::string& path)
{
    CXbFile f;
    XbError err = f.Create(path);
    if (err != XB_OK)
        return err;
    std::string header = EmptyHeader();
    err = f.WriteAt(header.data(), header.size(), 0);
    if (err == XB_OK)
        err = f.Sync();
    return err;
}

XbError CXbMemo::Open(const std::string& path, bool writable)
{
    XbError err = m_file.Open(path, writable);
    if (err != XB_OK)
        return err;
    uint8_t head[4];
    if (m_file.ReadAt(head, 4, 0) != XB_OK) {
        m_file.Close();
        return XB_BAD_MEMO;
    }
    return XB_OK;
}

XbError CXbMemo::Read(uint32_t block, std::string* out) const
{
    out->clear();
    if (block == 0)
        return XB_OK;
    uint64_t size = 0;
    if (m_file.Size(&size) != XB_OK)
        return XB_READ;
    uint64_t pos = uint64_t(block) * kBlock;
    if (pos >= size)
        return XB_BAD_MEMO;
    char chunk[4096];
    for (;;) {
        size_t got = 0;
        if (m_file.ReadSome(chunk, sizeof chunk, pos, &got) != XB_OK)
            return XB_READ;
        size_t from = out->size();
        out->append(chunk, got);
        // The end mark may straddle two chunks.
        size_t search = from > 0 ? from - 1 : 0;
        size_t end = out->find("\x1a\x1a", search);
        if (end != std::string::npos) {
            out->resize(end);
            return XB_OK;
        }
        if (got < sizeof chunk) {
            // Some writers end a memo with one 0x1A at the end of the file.
            if (!out->empty() && out->back() == '\x1a')
                out->pop_back();
            return XB_OK;
        }
        pos += got;
    }
}

XbError CXbMemo::Write(std::string_view text, CXbLocks* locks, uint32_t* block)
{
    *block = 0;
    if (text.empty())
        return XB_OK;
    if (locks) {
        XbError err = locks->LockMemo();
        if (err != XB_OK)
            return err;
    }
    XbError err = XB_OK;
    uint8_t head[4];
    uint64_t size = 0;
    do {
        if ((err = m_file.ReadAt(head, 4, 0)) != XB_OK || (err = m_file.Size(&size)) != XB_OK)
            break;
        uint32_t next = XbGetU32(head);
        uint64_t end = (size + kBlock - 1) / kBlock;
        // A next-free number behind the file's end would overwrite other memos.
        if (next < end)
            next = static_cast<uint32_t>(end);
        if (next == 0)
            next = 1;
        uint64_t blocks = (text.size() + 2 + kBlock - 1) / kBlock;
        if (next + blocks > UINT32_MAX) {
            err = XB_WRITE;
            break;
        }
        std::string data(blocks * kBlock, '\0');
        std::memcpy(data.data(), text.data(), text.size());
        data[text.size()] = '\x1a';
        data[text.size() + 1] = '\x1a';
        if ((err = m_file.WriteAt(data.data(), data.size(), uint64_t(next) * kBlock)) != XB_OK)
            break;
        XbPutU32(head, static_cast<uint32_t>(next + blocks));
        if ((err = m_file.WriteAt(head, 4, 0)) != XB_OK)
            break;
        *block = next;
    } while (false);
    if (locks)
        locks->UnlockMemo();
    return err;
}

XbError CXbMemo::Reset()
{
    std::string header = EmptyHeader();
    XbError err = m_file.Truncate(0);
    if (err == XB_OK)
        err = m_file.WriteAt(header.data(), header.size(), 0);
    return err;
}
