#include "core/textform.h"

#include <gtest/gtest.h>

#include <string>

#include "core/array.h"

namespace {

// Sets the IsBusy grouping style for one test and puts the default back.
class CGroupStyle {
public:
    explicit CGroupStyle(int style)
    {
        SetGroupStyleReader([style] { return style; });
    }
    ~CGroupStyle() { SetGroupStyleReader(nullptr); }
};

CValue Date(const char* text, int currentYear) { return CValue::FromDateKey(ParseDateText(text, true, currentYear)); }

} // namespace

TEST(TextFormTest, DisplayTextsByKind)
{
    struct Case {
        CValue v;
        bool display;
        std::string want;
    } cases[] = {
        {CValue::FromNumber(123456.789, 5, 2), false, "*****"},
        {CValue::FromNumber(12.5, 8, 2), false, "   12.50"},
        {CValue::FromNumber(12.5, 0, 2), false, std::string(14, ' ') + "12.50"},
        {CValue::FromDateKey("20030305"), false, "05.03.03"},
        {CValue::EmptyDate(), false, "  .  .  "},
        {CValue::FromLogical(true), false, "T"},
        {CValue::FromLogical(false), false, "F"},
        {CValue::FromLogical(true), true, "++"},
        {CValue::FromLogical(false), true, "--"},
        {CValue::FromString("abc "), false, "abc "},
        {CValue::FromMemo("long text"), true, "<\xD2\xE5\xEA\xF1\xF2>"},
        {CValue::FromMemo("long text"), false, " <\xD2\xE5\xEA\xF1\xF2>  "},
        {CValue::FromFieldDef('A', 0, 0), false, ""},
        {CValue(), false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.v.FormatAsText(false, c.display), c.want);
}

TEST(TextFormTest, GroupedNumbersByStyle)
{
    struct Case {
        int style;
        double value;
        int decimals;
        bool dollar;
        char point;
        std::string want;
    } cases[] = {
        {1, 1234567.5, 2, false, '.', "1,234,567.50"},
        {2, 1234567.5, 2, false, '.', "1 234 567.50"},
        {0, 1234567.5, 2, false, '.', "1234567.50"},
        {1, -123456.0, 2, false, '.', " -123,456.00"},
        {1, 0.001, 2, false, '.', "-"},
        {2, 0.001, 2, false, '.', " "},
        {0, 0.001, 2, false, '.', " "},
        {1, 0.6, 0, false, '.', "1"}, // prints as 1, so it is no zero amount
        {1, 1234, 0, false, '.', "1,234"},
        {1, 123, 0, true, '.', "$123"},
        {1, 1234.5, 2, false, ',', "1,234,50"},
        {0, 1234.5, 2, false, ',', "1234,50"},
        {0, 1234.5, 2, true, '.', "$1234.50"},
        {7, 1234.5, 2, false, '.', "1234.50"}, // unknown styles group like style 0
    };
    for (const Case& c : cases) {
        CGroupStyle style(c.style);
        EXPECT_EQ(FormatGroupedNumber(c.value, -1, c.decimals, c.dollar, c.point), c.want)
            << c.value << " in style " << c.style;
    }
    CGroupStyle style(1);
    EXPECT_EQ(GroupNumberText(false, "*****", 2, false, '.'), "*****");
    EXPECT_EQ(CValue::FromNumber(1234.5, 10, 2).FormatAsText(false, true), "1,234.50");
    const std::string huge = FormatGroupedNumber(1e30, -1, 2, true, '.');
    EXPECT_EQ(huge, "*******************"); // does not fit in 19
}

TEST(TextFormTest, TrimmedAlignedAndKeyTexts)
{
    struct Trim {
        CValue v;
        const char* want;
    } trims[] = {
        {CValue::FromNumber(12.5, 8, 2), "12.5"}, {CValue::FromNumber(12, 8, 2), "12"},
        {CValue::FromNumber(120, 8, 2), "120"},   {CValue::FromNumber(120, 8, 0), "120"},
        {CValue::FromString("ab  "), "ab"},       {CValue::FromDateKey("20030305"), "05.03.03"},
    };
    for (const Trim& t : trims) {
        const int width = t.v.Width();
        EXPECT_EQ(t.v.MakeTrimmedText().TextView(), t.want);
        EXPECT_EQ(t.v.Width(), width);
    }

    EXPECT_EQ(AlignText("ab", 5, kAlignCentre, '.'), ".ab..");
    EXPECT_EQ(AlignText("abcdef", 4, kAlignRight, ' '), "abcd");
    EXPECT_EQ(AlignText("  ab ", 4, kAlignRight, '*'), "**ab");
    EXPECT_EQ(AlignText("ab", 4, kAlignLeft, '*'), "ab**");
    EXPECT_EQ(AlignText("ab", 4, 9, '*'), "ab**");
    EXPECT_EQ(AlignText("ab", -1, kAlignLeft, '*'), "");

    CValue n = CValue::FromNumber(3.5, 10, 1);
    std::string out;
    n.FormatAligned(out, 6, kAlignRight, '0');
    EXPECT_EQ(out, "0003.5");
    EXPECT_EQ(n.Width(), 10);
    EXPECT_EQ(n.ToAlignedText(5, kAlignLeft), "3.5  ");
    EXPECT_EQ(n.ToText(), "3.5");
    EXPECT_EQ(n.Width(), 0); // the plain text form leaves the number without a width

    CValue memo = CValue::FromMemo("notes");
    EXPECT_EQ(memo.ToText(), "notes");
    EXPECT_EQ(memo.ToText(true), "<\xD2\xE5\xEA\xF1\xF2>");

    struct Key {
        CValue v;
        const char* want;
    } keys[] = {
        {CValue::FromString(" ab "), " ab "},
        {CValue::FromDateKey("20030305"), "20030305"},
        {CValue::FromNumber(12.5, 10, 2), "12.50"},
        {CValue::FromLogical(true), "T"},
    };
    for (const Key& k : keys) {
        k.v.KeyText(out);
        EXPECT_EQ(out, k.want);
    }
    EXPECT_EQ(PackWord(0x1234).TextView(), "\x34\x12");
}

TEST(TextFormTest, LongDates)
{
    struct Case {
        const char* key;
        int form;
        std::string want;
    } cases[] = {
        {"20030105", 0, "05 \xDF\xED\xE2\xE0\xF0\xFF 2003\xE3."}, // Января
        {"20030305", 0, "05 \xCC\xE0\xF0\xF2\xE0 2003\xE3."},     // Марта
        {"20030505", 0, "05 \xCC\xE0\xFF 2003\xE3."},             // Мая
        {"20030305", 1, "05.03.2003\xE3."},
        {"20030305", 2, "05.03.03\xE3."},
        {"20030305", 3, "05.03.03"},
        {"        ", 0, ""},
        {"20031305", 0, ""}, // a stored month that is no month has no name
        {"20030005", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CValue::FromDateKey(c.key).LongDateText(c.form), c.want) << c.key;
    EXPECT_EQ(CValue::FromInt(1).LongDateText(0), "");
}

TEST(TextFormTest, CaseSubstringAndOverwrite)
{
    CValue t = CValue::FromString("abc \xE0\xE1\xB8"); // "абё"
    t.Upper();
    EXPECT_EQ(t.TextView(), "ABC \xC0\xC1\xA8");
    t.Lower();
    EXPECT_EQ(t.TextView(), "abc \xE0\xE1\xB8");

    const CValue s = CValue::FromString("abcdef");
    struct Sub {
        int start, length;
        const char* want;
    } subs[] = {{0, 0, "abcdef"}, {2, 2, "cd"}, {4, 10, "ef"}, {10, 1, ""}, {-3, 2, "ab"}, {1, -1, ""}};
    for (const Sub& c : subs)
        EXPECT_EQ(s.Substring(c.start, c.length).TextView(), c.want);
    EXPECT_EQ(CValue::FromInt(5).Substring(0, 1).Tag(), ValueTag::Text);

    CValue memo = CValue::FromMemo("abcdef");
    memo.OverwriteAt(CValue::FromString("XY"), 1);
    EXPECT_EQ(memo.TextView(), "aXYdef");
    EXPECT_EQ(memo.Tag(), ValueTag::Memo);
    memo.OverwriteAt(CValue::FromString("123"), 4);
    EXPECT_EQ(memo.TextView(), "aXYd123");
    EXPECT_EQ(memo.Tag(), ValueTag::Text);
    memo.OverwriteAt(CValue::FromString("!"), 99);
    EXPECT_EQ(memo.TextView(), "aXYd123!");
    memo.OverwriteAt(memo, 0);
    EXPECT_EQ(memo.TextView(), "aXYd123!");
}

TEST(TextFormTest, DatesFromTextFollowTheYearWindow)
{
    struct Case {
        const char* text;
        int currentYear;
        const char* want;
    } cases[] = {
        {"5.3.03", 2026, "20030305"},
        {"5.3.29", 2026, "20290305"},
        {"5.3.30", 2026, "19300305"},
        {"1.1.1929", 2026, "        "},
        {"1.1.1930", 2026, "19300101"},
        {"31.12.2030", 2026, "20301231"},
        {"1.1.2031", 2026, "        "},
        {"31.2.2003", 2026, "        "},
        {"29.2.2004", 2026, "20040229"},
        {"20030305", 2026, "20030305"},
        {"20030231", 2026, "        "},
        {" 05.03.03 ", 2026, "20030305"},
        {"00.00.00", 2026, "        "},
        {"", 2026, "        "},
        {"5.3", 2026, "        "},
        {"5.3.-1", 2026, "        "},
        {"5.3.99999999999", 2026, "        "},
        // Until 2028 the fixed window holds; after it the window follows the year.
        {"5.3.29", 2028, "20290305"},
        {"5.3.30", 2028, "19300305"},
        {"5.3.30", 2029, "20300305"},
        {"5.3.31", 2029, "19310305"},
        {"1.1.1930", 2029, "        "},
        {"1.1.2031", 2029, "20310101"},
        {"5.3.40", 2045, "20400305"},
        {"5.3.47", 2045, "19470305"},
        {"1.1.2047", 2045, "20470101"},
        {"1.1.2048", 2045, "        "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Date(c.text, c.currentYear).ToDateKey(), c.want) << c.text << " in " << c.currentYear;
    EXPECT_EQ(ParseDateText("2003", false, 2026), "2003    ");        // a stored short text keeps 8 characters
    EXPECT_EQ(ParseDateText("1.2.99", true, 2026, 2105), "21990201"); // an edit keeps the stored century
    EXPECT_EQ(ParseDateText("1.2.1999", true, 2026, 2105), "19990201");
    EXPECT_EQ(ParseDateText("31.2.99", true, 2026, 2105), "        ");
}

TEST(TextFormTest, SetFromTextByLetter)
{
    SetDateWindowYear(2026);
    CValue v;
    v.SetFromText("5.3.03", 'D', 0);
    EXPECT_EQ(v.ToDateKey(), "20030305");
    v.SetFromText("20030231", 'D', 8); // a stored field is taken as it stands
    EXPECT_EQ(v.ToDateKey(), "20030231");
    v.SetFromText("20030231", 'D', 0);
    EXPECT_EQ(v.ToDateKey(), "        ");
    SetDateWindowYear(0);

    struct Logical {
        const char* text;
        bool want;
    } logicals[] = {{".T.", true},  {"+", true},    {"Y", true}, {"T", true},
                    {"yes", false}, {".F.", false}, {"", false}, {".", false}};
    for (const Logical& c : logicals) {
        v.SetFromText(c.text, 'L', 0);
        EXPECT_EQ(v.ToLogical(), c.want) << c.text;
        EXPECT_EQ(v.Width(), 1);
    }

    struct Number {
        const char* text;
        int width;
        double value;
        int wantWidth, wantDecimals;
    } numbers[] = {{"12.5", 0, 12.5, 4, 1},     {".5", 0, 0.5, 3, 1},        {"42", 0, 42, 2, 0},
                   {" -3.25", 0, -3.25, 6, 2},  {"12.345", 6, 12.345, 6, 3}, {"abc", 0, 0, 3, 0},
                   {"123456.78", 4, 1234, 4, 0}};
    for (const Number& c : numbers) {
        v.SetFromText(c.text, 'N', c.width);
        EXPECT_DOUBLE_EQ(v.ToDouble(), c.value) << c.text;
        EXPECT_EQ(v.Width(), c.wantWidth) << c.text;
        EXPECT_EQ(v.Decimals(), c.wantDecimals) << c.text;
    }

    v.SetFromText("abcdef", 'C', 3);
    EXPECT_EQ(v.TextView(), "abc");
    v.SetFromText("ab", 'M', 4);
    EXPECT_EQ(v.Tag(), ValueTag::Memo);
    EXPECT_EQ(v.TextView(), "ab  ");
    v.SetFromText(static_cast<const char*>(nullptr), 'C', 0);
    EXPECT_EQ(v.Tag(), ValueTag::Text);
    EXPECT_EQ(v.Width(), 0);
    v.SetFromText("x", 'A', 0);
    EXPECT_TRUE(v.IsArray());
    EXPECT_EQ(v.Width(), 0);
    v.SetFromText("x", 'B', 0);
    EXPECT_TRUE(v.IsCodeBlock());
    v.SetFromText("xyz", 'Q', 0);
    EXPECT_TRUE(v.IsNil());
    EXPECT_EQ(v.Width(), 3);
    EXPECT_EQ(CValue::FromText("7", 'N').ToDouble(), 7);

    CValue own = CValue::FromString("12.5 kg");
    own.SetFromText(own.TextView(), 'N', 4); // parsing a value's own text
    EXPECT_DOUBLE_EQ(own.ToDouble(), 12.5);
    CValue tail = CValue::FromString("abcdef");
    tail.SetText(tail.TextView().substr(2));
    EXPECT_EQ(tail.TextView(), "cdef");

    CValue target = CValue::FromInt(1);
    CValue ref;
    ref.MakeRef(target);
    ref.SetFromText("abc", 'C', 0);
    EXPECT_EQ(target.TextView(), "abc");
}

TEST(TextFormTest, TextsRoundTripThroughTheirForms)
{
    SetDateWindowYear(2026);
    const CValue values[] = {CValue::FromDateKey("20250101"),     CValue::FromDateKey("19991231"),
                             CValue::FromLogical(true),           CValue::FromLogical(false),
                             CValue::FromNumber(-1234.56, 10, 2), CValue::FromString("текст")};
    for (const CValue& v : values) {
        const std::string text = v.FormatAsText();
        const CValue back = CValue::FromText(text, v.GetTypeLetter());
        EXPECT_TRUE(back.IsEqual(v)) << text;
    }
    SetDateWindowYear(0);
}
