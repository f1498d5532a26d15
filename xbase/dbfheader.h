#pragma once
// The dBASE III table header: 32 fixed bytes, 32 bytes per field descriptor, a 0x0D terminator.
// Parsing trusts nothing of what it reads, since the file may come from any program or be damaged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "xbase/field.h"
#include "xbase/xberror.h"

struct CXbHeader {
    uint8_t version = 0x03;               // 0x03, or 0x83 with a memo file
    uint8_t year = 0, month = 0, day = 0; // date of the last change, year since 1900
    uint32_t count = 0;                   // records
    uint16_t headerLen = 0;               // bytes before the first record
    uint16_t recordLen = 0;               // deletion byte included
    uint64_t stamp = 0;                   // bytes 16-23: changed by every shared commit (see CXbTable)
    std::vector<CXbField> fields;

    bool HasMemo() const;
};

// The offsets of the fixed header that the engine rewrites in place.
constexpr size_t kXbHeaderFixed = 32;
constexpr size_t kXbDateOffset = 1;        // YY MM DD, then the count at 4
constexpr size_t kXbStampOffset = 16;      // reserved for multi-user use in dBASE III, ignored by readers
constexpr uint8_t kXbLanguageCp866 = 0x65; // language driver byte 29: Russian MS-DOS

// Parses a header; fileSize is the size of the whole file, which must hold every counted record.
// XB_BAD_HEADER for anything truncated, inconsistent or of an unknown type.
XbError XbParseHeader(const uint8_t* data, size_t len, uint64_t fileSize, CXbHeader* out);
// The header length from the first 32 bytes (to know how much to read), 0 when implausible.
size_t XbHeaderLength(const uint8_t* fixed32);

// Checks a field list for creation and fills in the offsets; XB_ARGUMENT when a field is invalid.
XbError XbCheckFields(std::vector<CXbField>* fields);
// The header bytes of a new table of these (checked) fields, with today's date and no records.
std::string XbBuildHeader(const std::vector<CXbField>& fields);
// Today's date into the date bytes (1-3) of a fixed header.
void XbPutToday(uint8_t* fixed32);

inline uint32_t XbGetU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
inline uint16_t XbGetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint64_t XbGetU64(const uint8_t* p) { return XbGetU32(p) | uint64_t(XbGetU32(p + 4)) << 32; }
inline void XbPutU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void XbPutU32(uint8_t* p, uint32_t v)
{
    XbPutU16(p, uint16_t(v));
    XbPutU16(p + 2, uint16_t(v >> 16));
}
inline void XbPutU64(uint8_t* p, uint64_t v)
{
    XbPutU32(p, uint32_t(v));
    XbPutU32(p + 4, uint32_t(v >> 32));
}
