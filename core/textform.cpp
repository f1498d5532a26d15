#include "core/textform.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "core/bitset.h"
#include "core/fuzzy.h"
#include "res/ids.h"
#include "res/strings.h"
#include "xbase/codepage.h"

namespace {

const char kMemoShown[] = "<\xD2\xE5\xEA\xF1\xF2>"; // "<Текст>" in CP1251
const char kMemoPlain[] = " <\xD2\xE5\xEA\xF1\xF2>  ";
const char kYearMark[] = "\xE3."; // "г."

std::function<int()>& GroupStyleReader()
{
    static std::function<int()> reader;
    return reader;
}

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view TrimWhite(std::string_view s)
{
    while (!s.empty() && IsWhite(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsWhite(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// atoi without its undefined overflow: leading white space, a sign, digits, saturating.
int ReadInt(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && IsWhite(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    long long n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        n = std::min(n * 10 + (s[i] - '0'), 1LL << 40);
    if (negative)
        n = -n;
    return static_cast<int>(std::clamp<long long>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

double ReadNumberText(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && IsWhite(s[i]))
        ++i;
    if (i < s.size() && s[i] == '+' && i + 1 < s.size() && s[i + 1] != '-')
        ++i;
    double v = 0.0;
    const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
    return r.ec == std::errc() ? v : 0.0;
}

namespace {

std::string DateDisplay(const char* d)
{
    // DD.MM.YY from YYYYMMDD; the empty date keeps its blanks in the same places.
    std::string out;
    out.append(d + 6, 2).append(1, '.').append(d + 4, 2).append(1, '.').append(d + 2, 2);
    return out;
}

} // namespace

// ---- free functions ----

void SetGroupStyleReader(std::function<int()> reader) { GroupStyleReader() = std::move(reader); }

int CurrentGroupStyle()
{
    const auto& reader = GroupStyleReader();
    const int style = reader ? reader() : 0;
    return style >= 0 && style <= 2 ? style : 0; // only three styles exist
}

std::string FormatGroupedNumber(double value, int width, int decimals, bool dollarSign, char decimalChar)
{
    bool zero = false;
    const std::string text = FormatDouble(value, width, decimals, &zero);
    return GroupNumberText(zero, text, decimals < 0 ? 2 : std::min(decimals, 6), dollarSign, decimalChar);
}

std::string GroupNumberText(bool belowPrecision, std::string_view text, int decimals, bool dollarSign, char decimalChar)
{
    const int style = CurrentGroupStyle();
    if (decimals < 0)
        decimals = 2;
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (belowPrecision)
        return style == 1 ? "-" : " ";
    if ((!text.empty() && text.front() == '*') || (style == 0 && decimalChar == '.' && !dollarSign))
        return std::string(text);

    const int len = static_cast<int>(text.size());
    const int intLen = std::max(decimals > 0 ? len - (decimals + 1) : len, 0);
    size_t room =
        static_cast<size_t>(intLen) + (decimals > 0 ? static_cast<size_t>(decimals) + 1 : 0) + (dollarSign ? 1 : 0);
    if (style != 0 && intLen > 0)
        room += static_cast<size_t>((intLen + 2) / 3 - 1);

    std::string rev; // built from the end backwards, reversed at the end
    int i = len - 1;
    if (style == 0) {
        for (; i >= 0; --i)
            rev += text[static_cast<size_t>(i)] == '.' ? decimalChar : text[static_cast<size_t>(i)];
    } else {
        if (decimals > 0) {
            const size_t point = text.rfind('.');
            if (point != std::string_view::npos) {
                for (; i > static_cast<int>(point); --i)
                    rev += text[static_cast<size_t>(i)];
                rev += decimalChar;
                --i;
            }
        }
        const char separator = style == 1 ? ',' : ' ';
        for (int n = 1; i >= 0; --i, ++n) {
            rev += text[static_cast<size_t>(i)];
            if (n % 3 == 0 && i > 0 && static_cast<unsigned char>(text[static_cast<size_t>(i - 1)]) >= '0')
                rev += separator;
        }
    }
    if (dollarSign)
        rev += '$';
    std::string out(rev.rbegin(), rev.rend());
    if (out.size() < room)
        out.insert(0, room - out.size(), ' ');
    return out;
}

std::string AlignText(std::string_view text, int width, int align, char fill)
{
    text = TrimBlanks(text);
    if (width <= 0)
        return {};
    const size_t w = static_cast<size_t>(width);
    if (text.size() >= w)
        return std::string(text.substr(0, w));
    const size_t pad = w - text.size();
    const size_t left = align == kAlignRight ? pad : (align == kAlignCentre ? pad / 2 : 0);
    std::string out(left, fill);
    out += text;
    out.append(pad - left, fill);
    return out;
}

CValue PackWord(unsigned number)
{
    const char bytes[2] = {static_cast<char>(number & 0xFF), static_cast<char>((number >> 8) & 0xFF)};
    return CValue::FromCString(std::string_view(bytes, 2));
}

std::string ParseDateText(std::string_view text, bool validate, int currentYear, int storedYear)
{
    const std::string empty(8, ' ');
    text = TrimWhite(text);
    if (text.empty() || text == "00.00.00")
        return empty;
    if (text.find('.') != std::string_view::npos) {
        std::string_view parts[3];
        int count = 0;
        std::string_view rest = text;
        while (count < 3) {
            const size_t dot = rest.find('.');
            parts[count++] = rest.substr(0, dot);
            if (dot == std::string_view::npos)
                break;
            rest.remove_prefix(dot + 1);
        }
        if (count < 3)
            return empty;
        const int day = ReadInt(parts[0]);
        const int month = ReadInt(parts[1]);
        int year = ReadInt(parts[2]);
        if (year < 0)
            return empty;
        const bool twoDigits = year < 100 && TrimWhite(parts[2]).size() <= 2;
        if (twoDigits && storedYear > 0) {
            year += storedYear - storedYear % 100; // the century was accepted when the date was stored
        } else {
            if (year < 100)
                year = ExpandTwoDigitYear(year, currentYear);
            if (!IsAcceptedYear(year, currentYear))
                return empty;
        }
        CValue date;
        date.SetDate(year, month, day);
        return date.ToDateKey();
    }
    std::string chars(text.substr(0, 8));
    chars.resize(8, ' ');
    if (!validate)
        return chars;
    return CValue::FromDate(CValue::FromDateKey(chars).ToDate()).ToDateKey();
}

// ---- text forms of CValue ----

void CValue::FormatText(std::string& out, bool dollarSign, bool display, char decimalChar) const
{
    const CValue& v = Deref();
    out.clear();
    switch (v.m_tag) {
    case ValueTag::Number:
    case ValueTag::Number1: {
        const int width = v.m_width > 0 ? v.m_width : -1;
        out = display ? FormatGroupedNumber(v.m_payload.number, width, v.m_decimals, dollarSign, decimalChar)
                      : FormatDouble(v.m_payload.number, width, v.m_decimals);
        break;
    }
    case ValueTag::Date: out = DateDisplay(v.m_payload.date); break;
    case ValueTag::Logical: out = display ? (v.m_payload.word ? "++" : "--") : (v.m_payload.word ? "T" : "F"); break;
    case ValueTag::Text: out.assign(v.m_payload.text, static_cast<size_t>(v.m_width)); break;
    case ValueTag::Memo: out = display ? kMemoShown : kMemoPlain; break;
    default: break;
    }
}

std::string CValue::FormatAsText(bool dollarSign, bool display, char decimalChar) const
{
    std::string out;
    FormatText(out, dollarSign, display, decimalChar);
    return out;
}

void CValue::GetText(std::string& out, bool display)
{
    CValue& v = Deref();
    if (v.m_tag == ValueTag::Memo && !display) {
        out.assign(v.TextView()); // the memo's own text, as it stands
        return;
    }
    if (v.IsNumeric())
        v.m_width = 0;
    v.FormatText(out, false, display, '.');
    out.assign(TrimBlanks(out));
}

std::string CValue::ToText(bool display)
{
    std::string out;
    GetText(out, display);
    return out;
}

void CValue::FormatAligned(std::string& out, int width, int align, char fill, bool display) const
{
    const CValue& v = Deref();
    if (v.IsNumeric()) {
        CValue number = FromNumber(v.m_payload.number, 0, v.m_decimals);
        number.FormatText(out, false, display, '.');
    } else {
        v.FormatText(out, false, display, '.');
    }
    out = AlignText(out, width, align, fill);
}

std::string CValue::ToAlignedText(int width, int align, char fill) const
{
    std::string out;
    FormatAligned(out, width, align, fill, false);
    return out;
}

CValue CValue::MakeTrimmedText(bool display) const
{
    const CValue& v = Deref();
    std::string text;
    if (v.IsNumeric()) {
        FromNumber(v.m_payload.number, 0, v.m_decimals).FormatText(text, false, display, '.');
        std::string_view t = TrimBlanks(text);
        if (t.find('.') != std::string_view::npos && t.front() != '*') {
            while (t.back() == '0')
                t.remove_suffix(1);
            if (t.back() == '.')
                t.remove_suffix(1);
        }
        return FromCString(t);
    }
    v.FormatText(text, false, display, '.');
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return FromCString(text);
}

void CValue::KeyText(std::string& out) const
{
    const CValue& v = Deref();
    if (v.IsString()) {
        out.assign(v.TextView());
    } else if (v.m_tag == ValueTag::Date) {
        out.assign(v.m_payload.date, 8);
    } else {
        CValue copy(v);
        copy.GetText(out, false);
    }
}

std::string CValue::LongDateText(int form) const
{
    const CValue& v = Deref();
    if (v.m_tag != ValueTag::Date || v.m_payload.date[0] == ' ')
        return {};
    const char* d = v.m_payload.date;
    const std::string dd(d + 6, 2), mm(d + 4, 2), yyyy(d, 4), yy(d + 2, 2);
    switch (form) {
    case 0: {
        // A stored date is not checked on reading: a month outside 1..12 has no name to show.
        if (Month() < 1 || Month() > 12)
            return {};
        std::string month = LoadString(kStrFirstMonth - 1 + Month());
        if (!month.empty()) {
            if (month.back() == '\xF2') // "т": Март, Август
                month += '\xE0';        // "а"
            else
                month.back() = '\xFF'; // "я": Января, Мая
        }
        return dd + " " + month + " " + yyyy + kYearMark;
    }
    case 1: return dd + "." + mm + "." + yyyy + kYearMark;
    case 2: return dd + "." + mm + "." + yy + kYearMark;
    default: return dd + "." + mm + "." + yy;
    }
}

void CValue::Upper()
{
    char* p = MutableTextData();
    for (int i = 0, n = TextLength(); p && i < n; ++i)
        p[i] = static_cast<char>(UpperCp1251(static_cast<unsigned char>(p[i])));
}

void CValue::Lower()
{
    char* p = MutableTextData();
    for (int i = 0, n = TextLength(); p && i < n; ++i)
        p[i] = static_cast<char>(LowerCp1251(static_cast<unsigned char>(p[i])));
}

CValue CValue::Substring(int start, int length) const
{
    const std::string_view text = TextView();
    if (length < 0)
        return FromCString({});
    const size_t from = std::min(static_cast<size_t>(std::max(start, 0)), text.size());
    const size_t remaining = text.size() - from;
    const size_t n = length != 0 && static_cast<size_t>(length) < remaining ? static_cast<size_t>(length) : remaining;
    return FromCString(text.substr(from, n));
}

void CValue::OverwriteAt(const CValue& text, int position)
{
    CValue& v = Deref();
    const CValue& t = text.Deref();
    if (!v.IsString() || !t.IsString())
        return;
    const std::string_view patch = t.TextView();
    const size_t len = static_cast<size_t>(v.m_width);
    const size_t pos = std::min(static_cast<size_t>(std::max(position, 0)), len);
    if (pos + patch.size() <= len) {
        if (&v != &t)
            std::memmove(v.m_payload.text + pos, patch.data(), patch.size());
        return;
    }
    std::string joined(v.m_payload.text, pos);
    joined += patch;
    v.SetTextBytes(joined, ValueTag::Text);
}

void CValue::SetFromText(std::string_view text, char letter, int width)
{
    CValue& v = Deref();
    std::string own; // the text may be the value's own, which Clear frees
    const std::less_equal<const char*> le;
    if (v.IsString() && le(v.m_payload.text, text.data()) && le(text.data(), v.m_payload.text + v.m_width)) {
        own.assign(text);
        text = own;
    }
    v.Clear();
    const int givenWidth = width;
    if (width <= 0)
        width = static_cast<int>(std::min<size_t>(text.size(), std::numeric_limits<std::int32_t>::max()));
    // Only `width` bytes belong to the value: a field is never read past its end.
    if (text.size() > static_cast<size_t>(width))
        text = text.substr(0, static_cast<size_t>(width));
    v.m_width = width;
    switch (letter) {
    case 'A': v.MakeArray(0); break;
    case 'B': v.SetCodeBlock(std::unique_ptr<CCodeBlockData>()); break;
    case 'C':
    case 'M': {
        std::string bytes(text);
        bytes.resize(static_cast<size_t>(width), ' ');
        v.SetTextBytes(bytes, letter == 'C' ? ValueTag::Text : ValueTag::Memo);
        break;
    }
    case 'D': {
        // A stored field (a width given) is taken as it stands; typed text is validated.
        const std::string chars = ParseDateText(text, givenWidth <= 0, DateWindowYear());
        v.SetDateChars(chars.data());
        break;
    }
    case 'L': {
        const size_t at = text.size() > 1 && text[0] == '.' ? 1 : 0;
        const char c = at < text.size() ? text[at] : 0;
        v.SetLogical(width != 0 && (c == 'T' || c == 'Y' || c == '+'));
        break;
    }
    case 'N': {
        const double number = ReadNumberText(text);
        int decimals = 0;
        const size_t point = text.find('.');
        if (point != std::string_view::npos) {
            decimals = width - static_cast<int>(point) - 1;
            if (width - decimals < 2)
                ++width;
        }
        v.SetNumber(number, width, decimals);
        break;
    }
    case 'V': {
        if (TrimBlanks(text).empty() || text.size() < 2) {
            v = FromBitSet(0);
            break;
        }
        const int count = static_cast<unsigned char>(text[0]) | (static_cast<unsigned char>(text[1]) << 8);
        const int bytes = std::min(BitSetByteCount(count), static_cast<int>(text.size()) - 2);
        auto* block = new (std::nothrow) unsigned char[static_cast<size_t>(bytes) + 2];
        if (!block) {
            v.Clear();
            break;
        }
        std::memcpy(block, text.data(), static_cast<size_t>(bytes) + 2);
        v.m_tag = ValueTag::BitSet;
        v.m_payload.bits = block;
        v.m_width = bytes;
        break;
    }
    default: break;
    }
}
