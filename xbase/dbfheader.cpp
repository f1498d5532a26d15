#include "xbase/dbfheader.h"

#include <ctime>

namespace {

bool NameChar(unsigned char c) { return c > 0x20 && c < 0x7F; }

unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

bool SameName(const std::string& a, const std::string& b) { return a == b; }

} // namespace

bool CXbHeader::HasMemo() const
{
    for (const CXbField& f : fields)
        if (f.type == 'M')
            return true;
    return false;
}

size_t XbHeaderLength(const uint8_t* fixed32)
{
    if (fixed32[0] != 0x03 && fixed32[0] != 0x83)
        return 0;
    size_t len = XbGetU16(fixed32 + 8);
    return len >= kXbHeaderFixed + 32 + 1 ? len : 0;
}

XbError XbParseHeader(const uint8_t* data, size_t len, uint64_t fileSize, CXbHeader* out)
{
    if (len < kXbHeaderFixed || XbHeaderLength(data) == 0)
        return XB_BAD_HEADER;
    CXbHeader h;
    h.version = data[0];
    h.year = data[1];
    h.month = data[2];
    h.day = data[3];
    h.count = XbGetU32(data + 4);
    h.headerLen = XbGetU16(data + 8);
    h.recordLen = XbGetU16(data + 10);
    h.stamp = XbGetU64(data + kXbStampOffset);
    if (h.headerLen > len || h.recordLen < 2)
        return XB_BAD_HEADER;
    uint32_t offset = 1;
    size_t pos = kXbHeaderFixed;
    for (;; pos += 32) {
        if (pos >= h.headerLen)
            return XB_BAD_HEADER; // no terminator inside the header
        if (data[pos] == 0x0D)
            break;
        if (pos + 32 > h.headerLen)
            return XB_BAD_HEADER;
        const uint8_t* d = data + pos;
        CXbField f;
        for (size_t i = 0; i < 11 && d[i] != 0; ++i) {
            if (!NameChar(d[i]))
                return XB_BAD_HEADER;
            f.name.push_back(static_cast<char>(Upper(d[i])));
        }
        if (f.name.empty())
            return XB_BAD_HEADER;
        f.type = static_cast<char>(Upper(d[11]));
        f.len = d[16];
        f.dec = d[17];
        switch (f.type) {
        case 'C':
            // Character fields wider than 255 keep the high byte of the width in the decimals.
            f.len = static_cast<uint16_t>(f.len | f.dec << 8);
            f.dec = 0;
            break;
        case 'N':
            if (f.dec >= f.len && f.dec != 0)
                return XB_BAD_HEADER;
            break;
        case 'D':
        case 'L':
        case 'M': f.dec = 0; break;
        default: return XB_BAD_HEADER;
        }
        if (f.len == 0)
            return XB_BAD_HEADER;
        for (const CXbField& other : h.fields)
            if (SameName(other.name, f.name))
                return XB_BAD_HEADER;
        f.offset = offset;
        offset += f.len;
        if (offset > h.recordLen)
            return XB_BAD_HEADER;
        h.fields.push_back(std::move(f));
    }
    if (h.fields.empty() || offset != h.recordLen)
        return XB_BAD_HEADER;
    if (fileSize < h.headerLen + uint64_t(h.count) * h.recordLen)
        return XB_BAD_HEADER; // truncated: records counted that the file does not hold
    *out = std::move(h);
    return XB_OK;
}

XbError XbCheckFields(std::vector<CXbField>* fields)
{
    if (fields->empty() || fields->size() > 1024)
        return XB_ARGUMENT;
    uint32_t offset = 1;
    for (size_t i = 0; i < fields->size(); ++i) {
        CXbField& f = (*fields)[i];
        if (f.name.empty() || f.name.size() > 10)
            return XB_ARGUMENT;
        for (char& c : f.name) {
            c = static_cast<char>(Upper(static_cast<unsigned char>(c)));
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
                return XB_ARGUMENT;
        }
        if (!(f.name[0] >= 'A' && f.name[0] <= 'Z') && f.name[0] != '_')
            return XB_ARGUMENT;
        for (size_t j = 0; j < i; ++j)
            if ((*fields)[j].name == f.name)
                return XB_ARGUMENT;
        f.type = static_cast<char>(Upper(static_cast<unsigned char>(f.type)));
        switch (f.type) {
        case 'C':
            if (f.len < 1 || f.len > 255)
                return XB_ARGUMENT;
            f.dec = 0;
            break;
        case 'N':
            if (f.len < 1 || f.len > 20 || (f.dec > 0 && f.dec + 2 > f.len) || f.dec > 15)
                return XB_ARGUMENT;
            break;
        case 'D': f.len = 8, f.dec = 0; break;
        case 'L': f.len = 1, f.dec = 0; break;
        case 'M': f.len = 10, f.dec = 0; break;
        default: return XB_ARGUMENT;
        }
        f.offset = offset;
        offset += f.len;
    }
    return offset > 65535 ? XB_ARGUMENT : XB_OK;
}

void XbPutToday(uint8_t* fixed32)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    fixed32[1] = static_cast<uint8_t>(tm.tm_year); // years since 1900, as dBASE III readers expect
    fixed32[2] = static_cast<uint8_t>(tm.tm_mon + 1);
    fixed32[3] = static_cast<uint8_t>(tm.tm_mday);
}

std::string XbBuildHeader(const std::vector<CXbField>& fields)
{
    bool memo = false;
    uint32_t recordLen = 1;
    for (const CXbField& f : fields) {
        memo = memo || f.type == 'M';
        recordLen += f.len;
    }
    size_t headerLen = kXbHeaderFixed + 32 * fields.size() + 1;
    std::string out(headerLen, '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    p[0] = memo ? 0x83 : 0x03;
    XbPutToday(p);
    XbPutU16(p + 8, static_cast<uint16_t>(headerLen));
    XbPutU16(p + 10, static_cast<uint16_t>(recordLen));
    p[29] = kXbLanguageCp866;
    for (size_t i = 0; i < fields.size(); ++i) {
        const CXbField& f = fields[i];
        uint8_t* d = p + kXbHeaderFixed + 32 * i;
        for (size_t k = 0; k < f.name.size() && k < 10; ++k)
            d[k] = static_cast<uint8_t>(f.name[k]);
        d[11] = static_cast<uint8_t>(f.type);
        XbPutU32(d + 12, f.offset);
        d[16] = static_cast<uint8_t>(f.len);
        d[17] = f.dec;
    }
    p[headerLen - 1] = 0x0D;
    return out;
}
