#pragma once
// A field of an open table as the table layer sees it: where it sits in the record buffer and
// whether its bytes cross the code-page boundary.
#include <cstdint>
#include <string>

struct CDbField {
    std::string name; // as the file's header gives it
    int16_t width = 0;
    int16_t offset = 0; // of the first byte in the record buffer; byte 0 is the deletion mark
    char type = 'C';    // C, N, D, L, M
    uint8_t decimals = 0;
    bool raw = false; // never converted between CP866 and CP1251 (binary data, bit sets)

    // Same layout on disk: every member but the raw flag, which the program decides.
    bool SameLayout(const CDbField& other) const
    {
        return name == other.name && width == other.width && offset == other.offset && type == other.type
               && decimals == other.decimals;
    }
};
