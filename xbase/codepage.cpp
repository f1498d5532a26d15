#include "xbase/codepage.h"

#include <array>
#include <cstdint>

namespace {

using CByteTable = std::array<unsigned char, 256>;

// CP866 0x80..0xFF to CP1251. Letters and the signs both pages share map to each other; the box
// drawing and the few signs CP1251 lacks take, in order, the CP1251 positions that have no CP866
// counterpart, so the table is a permutation and every byte survives a round trip.
constexpr unsigned char kHigh866To1251[128] = {
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD1, 0xD2,
    0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5,
    0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88,
    0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B,
    0x9C, 0x9D, 0x9E, 0x9F, 0xA3, 0xA5, 0xA6, 0xA7, 0xA9, 0xAB, 0xAC, 0xAD, 0xAE, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6,
    0xBB, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0xA8, 0xB8,
    0xAA, 0xBA, 0xAF, 0xBF, 0xA1, 0xA2, 0xB0, 0xBC, 0xB7, 0xBD, 0xB9, 0xA4, 0xBE, 0xA0,
};

// CP1251 0x80..0xFF as Unicode. 0x98 is unassigned in CP1251; it stands for U+0098 so that any byte
// string, a file name included, survives the trip to UTF-8 and back.
constexpr uint16_t kHigh1251ToUnicode[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

struct CCasePair {
    unsigned char upper, lower;
};

// Letters outside the contiguous runs: Ё/ё and the other Cyrillic letters each page has.
constexpr CCasePair kPairs866[] = {{0xF0, 0xF1}, {0xF2, 0xF3}, {0xF4, 0xF5}, {0xF6, 0xF7}};
constexpr CCasePair kPairs1251[] = {
    {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2},
    {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
};

struct CCaseRun {
    unsigned char upper, lower, count;
};

constexpr CCaseRun kRuns866[] = {{'A', 'a', 26}, {0x80, 0xA0, 16}, {0x90, 0xE0, 16}};
constexpr CCaseRun kRuns1251[] = {{'A', 'a', 26}, {0xC0, 0xE0, 32}};

struct CCaseTables {
    CByteTable upper{}, lower{};
};

template <size_t R, size_t P>
constexpr CCaseTables MakeCase(const CCaseRun (&runs)[R], const CCasePair (&pairs)[P])
{
    CCaseTables t;
    for (int b = 0; b < 256; ++b)
        t.upper[b] = t.lower[b] = static_cast<unsigned char>(b);
    for (const CCaseRun& r : runs)
        for (int i = 0; i < r.count; ++i) {
            t.upper[r.lower + i] = static_cast<unsigned char>(r.upper + i);
            t.lower[r.upper + i] = static_cast<unsigned char>(r.lower + i);
        }
    for (const CCasePair& p : pairs) {
        t.upper[p.lower] = p.upper;
        t.lower[p.upper] = p.lower;
    }
    return t;
}

constexpr CCaseTables kCase866 = MakeCase(kRuns866, kPairs866);
constexpr CCaseTables kCase1251 = MakeCase(kRuns1251, kPairs1251);

constexpr CByteTable Make866To1251()
{
    CByteTable t{};
    for (int b = 0; b < 128; ++b)
        t[b] = static_cast<unsigned char>(b);
    for (int b = 0; b < 128; ++b)
        t[128 + b] = kHigh866To1251[b];
    return t;
}

constexpr CByteTable Invert(const CByteTable& from)
{
    CByteTable t{};
    for (int b = 0; b < 256; ++b)
        t[from[b]] = static_cast<unsigned char>(b);
    return t;
}

constexpr CByteTable k866To1251 = Make866To1251();
constexpr CByteTable k1251To866 = Invert(k866To1251);

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[i], advancing i. A malformed sequence (stray continuation,
// truncated, overlong or surrogate) consumes one byte and yields no code point.
bool NextCodePoint(std::string_view text, size_t& i, uint32_t& cp)
{
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
        cp = lead;
        return true;
    }
    int extra;
    uint32_t min;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (i + extra > text.size())
        return false;
    for (int k = 0; k < extra; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    i += extra;
    return true;
}

char UnicodeToCp1251(uint32_t cp)
{
    if (cp < 0x80)
        return static_cast<char>(cp);
    for (int b = 0; b < 128; ++b)
        if (kHigh1251ToUnicode[b] == cp)
            return static_cast<char>(0x80 + b);
    return '?';
}

} // namespace

unsigned char Cp866ToCp1251(unsigned char c) { return k866To1251[c]; }
unsigned char Cp1251ToCp866(unsigned char c) { return k1251To866[c]; }

void Cp866ToCp1251(char* text, size_t len)
{
    for (size_t i = 0; i < len; ++i)
        text[i] = static_cast<char>(k866To1251[static_cast<unsigned char>(text[i])]);
}

void Cp1251ToCp866(char* text, size_t len)
{
    for (size_t i = 0; i < len; ++i)
        text[i] = static_cast<char>(k1251To866[static_cast<unsigned char>(text[i])]);
}

unsigned char UpperCp866(unsigned char c) { return kCase866.upper[c]; }
unsigned char LowerCp866(unsigned char c) { return kCase866.lower[c]; }
unsigned char UpperCp1251(unsigned char c) { return kCase1251.upper[c]; }
unsigned char LowerCp1251(unsigned char c) { return kCase1251.lower[c]; }

std::string Cp1251ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        AppendUtf8(out, c < 0x80 ? c : kHigh1251ToUnicode[c - 0x80]);
    }
    return out;
}

std::string Utf8ToCp1251(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint32_t cp = 0;
        out += NextCodePoint(text, i, cp) ? UnicodeToCp1251(cp) : '?';
    }
    return out;
}
