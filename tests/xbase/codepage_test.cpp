/*
 * Checks the CP866 and CP1251 byte conversions, the case tables of both pages and the conversion
 * between CP1251 and UTF-8. The byte tables are tried first as one-to-one mappings over all 256
 * values and then against known pairs, because two tables can undo each other and still be wrong.
 * The case checks start from the CP1251 alphabet and reach CP866 through the conversion, so they
 * depend on the mapping being right. The UTF-8 checks end with input that has no CP1251 form.
 */
#include "xbase/codepage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The Russian alphabet in CP1251 and in UTF-8 (this file is UTF-8).
const std::string kUpper1251 = std::string("\xC0\xC1\xC2\xC3\xC4\xC5\xA8\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE"
                                           "\xCF\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF");
// Same order as kUpper1251, since the case test pairs the two by index. Ё and ё stand at index 6,
// though their codes A8 and B8 lie outside the runs of the other letters.
const std::string kLower1251 = std::string("\xE0\xE1\xE2\xE3\xE4\xE5\xB8\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE"
                                           "\xEF\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF");
const std::string kUpperUtf8 = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
const std::string kLowerUtf8 = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя";

TEST(CodePage, EveryByteSurvivesBothRoundTrips)
{
    // 256 distinct images mean that no two bytes share one, so even characters found in only one
    // page keep a byte of their own.
    std::set<int> images866, images1251;
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        EXPECT_EQ(Cp1251ToCp866(Cp866ToCp1251(c)), c) << b;
        EXPECT_EQ(Cp866ToCp1251(Cp1251ToCp866(c)), c) << b;
        images1251.insert(Cp866ToCp1251(c));
        images866.insert(Cp1251ToCp866(c));
    }
    EXPECT_EQ(images1251.size(), 256u);
    EXPECT_EQ(images866.size(), 256u);
}

TEST(CodePage, SharedCharactersMapToEachOther)
{
    // Lower case is split in CP866: AF (п) maps to EF by adding 40 hex, but the next letter, E0
    // (р), maps to F0 by adding 10. The pairs sit at the ends of these runs to catch a shifted
    // range.
    struct {
        unsigned char cp866, cp1251;
    } const cases[] = {
        {'A', 'A'},   {0x00, 0x00}, {0x7F, 0x7F}, // ASCII is unchanged
        {0x80, 0xC0}, {0x9F, 0xDF}, {0xA0, 0xE0}, // А Я а
        {0xAF, 0xEF}, {0xE0, 0xF0}, {0xEF, 0xFF}, // п р я
        {0xF0, 0xA8}, {0xF1, 0xB8},               // Ё ё
        {0xFC, 0xB9}, {0xFF, 0xA0}, {0xF8, 0xB0}, // № no-break space °
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp866ToCp1251(c.cp866), c.cp1251) << int(c.cp866);
        EXPECT_EQ(Cp1251ToCp866(c.cp1251), c.cp866) << int(c.cp1251);
    }
}

TEST(CodePage, InPlaceConversionConvertsEveryByte)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::string text = all;
    // The length is passed explicitly, so the zero byte at the start of the text does not end the
    // conversion.
    Cp866ToCp1251(text.data(), text.size());
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(static_cast<unsigned char>(text[b]), Cp866ToCp1251(static_cast<unsigned char>(b)));
    Cp1251ToCp866(text.data(), text.size());
    EXPECT_EQ(text, all);
}

TEST(CodePage, CaseTablesCoverTheRussianAlphabetInBothPages)
{
    ASSERT_EQ(kUpper1251.size(), 33u);
    for (size_t i = 0; i < kUpper1251.size(); ++i) {
        const auto up = static_cast<unsigned char>(kUpper1251[i]);
        const auto lo = static_cast<unsigned char>(kLower1251[i]);
        EXPECT_EQ(UpperCp1251(lo), up) << i;
        EXPECT_EQ(LowerCp1251(up), lo) << i;
        EXPECT_EQ(UpperCp1251(up), up) << i;
        EXPECT_EQ(LowerCp1251(lo), lo) << i;
        const unsigned char up866 = Cp1251ToCp866(up), lo866 = Cp1251ToCp866(lo);
        EXPECT_EQ(UpperCp866(lo866), up866) << i;
        EXPECT_EQ(LowerCp866(up866), lo866) << i;
        EXPECT_EQ(UpperCp866(up866), up866) << i;
        EXPECT_EQ(LowerCp866(lo866), lo866) << i;
    }
}

TEST(CodePage, CaseTablesLeaveNonLettersAlone)
{
    EXPECT_EQ(UpperCp1251('q'), 'Q');
    EXPECT_EQ(LowerCp866('Q'), 'q');
    for (unsigned char c : {'0', ' ', '_', '@', '['}) {
        EXPECT_EQ(UpperCp1251(c), c);
        EXPECT_EQ(LowerCp1251(c), c);
        EXPECT_EQ(UpperCp866(c), c);
        EXPECT_EQ(LowerCp866(c), c);
    }
    // CP866 box drawing and signs: forms drawn with them must not change under UPPER().
    for (int b = 0xB0; b <= 0xDF; ++b) {
        // This block lies between п (AF) and р (E0), so a case rule treating A0 to EF as one run
        // of letters would damage it.
        EXPECT_EQ(UpperCp866(static_cast<unsigned char>(b)), b);
        EXPECT_EQ(LowerCp866(static_cast<unsigned char>(b)), b);
    }
    for (unsigned char c : {0xF8, 0xFC, 0xFF}) { // ° № no-break space
        EXPECT_EQ(UpperCp866(c), c);
        EXPECT_EQ(LowerCp866(c), c);
    }
    // B9 comes right after ё (B8), where a range one byte too long would show.
    for (unsigned char c : {0xB9, 0xA0, 0xB0, 0xAB}) { // № no-break space ° «
        EXPECT_EQ(UpperCp1251(c), c);
        EXPECT_EQ(LowerCp1251(c), c);
    }
}

TEST(CodePage, Utf8RoundTripOfTheCyrillicRange)
{
    EXPECT_EQ(Cp1251ToUtf8(kUpper1251), kUpperUtf8);
    EXPECT_EQ(Cp1251ToUtf8(kLower1251), kLowerUtf8);
    EXPECT_EQ(Utf8ToCp1251(kUpperUtf8), kUpper1251);
    EXPECT_EQ(Utf8ToCp1251(kLowerUtf8), kLower1251);
    EXPECT_EQ(Cp1251ToUtf8("\xB9 5, \x93\xCA\x94"), "№ 5, “К”");
}

TEST(CodePage, EveryCp1251ByteSurvivesUtf8)
{
    // Includes 0x98, which CP1251 leaves unassigned but which must still come back unchanged.
    for (int b = 1; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(one)), one) << b;
    }
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(std::string(1, '\0'))), std::string(1, '\0'));
}

TEST(CodePage, Utf8WithoutCounterpartBecomesQuestionMark)
{
    struct {
        const char* utf8;
        const char* cp1251;
    } const cases[] = {
        {"a中b", "a?b"},         // no CP1251 counterpart
        {"\xD0", "?"},           // truncated sequence
        {"\x80z", "?z"},         // stray continuation byte
        {"\xC0\xAF", "??"},      // overlong '/'
        {"\xED\xA0\x80", "???"}, // surrogate
        {"😀", "?"},              // four-byte sequence
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.utf8;
}

} // namespace
