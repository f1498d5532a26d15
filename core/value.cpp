#include "core/value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "core/array.h"
#include "core/bitset.h"
#include "core/fuzzy.h"
#include "core/textform.h"
#include "xbase/codepage.h"

namespace {

const char kBlankDate[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// Text and memo compare with each other, and so do the two numeric tags.
ValueTag KindClass(ValueTag tag)
{
    switch (tag) {
    case ValueTag::Number1: return ValueTag::Number;
    case ValueTag::Memo: return ValueTag::Text;
    default: return tag;
    }
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int CompareBytes(const char* a, const char* b, size_t n) { return Sign(std::memcmp(a, b, n)); }

int ParseInt(std::string_view s)
{
    char buf[16];
    const size_t n = std::min(s.size(), sizeof buf - 1);
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
    return std::atoi(buf);
}

} // namespace

// ---- construction, copy and release ----

CValue::CValue(const CValue& other) { Assign(other); }

CValue::CValue(CValue&& other) noexcept
    : m_payload(other.m_payload), m_binding1(other.m_binding1), m_binding2(other.m_binding2), m_width(other.m_width),
      m_decimals(other.m_decimals), m_tag(other.m_tag)
{
    other.m_tag = ValueTag::Nil;
    other.m_payload.number = 0.0;
    other.m_width = 0;
    other.m_decimals = 0;
    other.m_binding1 = other.m_binding2 = 0;
}

CValue& CValue::operator=(const CValue& other)
{
    Assign(other);
    return *this;
}

CValue& CValue::operator=(CValue&& other) noexcept
{
    if (this != &other) {
        CValue taken(std::move(other));
        Swap(taken);
    }
    return *this;
}

void CValue::Swap(CValue& other) noexcept
{
    std::swap(m_payload, other.m_payload);
    std::swap(m_binding1, other.m_binding1);
    std::swap(m_binding2, other.m_binding2);
    std::swap(m_width, other.m_width);
    std::swap(m_decimals, other.m_decimals);
    std::swap(m_tag, other.m_tag);
}

void CValue::ReleasePayload(ValueTag tag, Payload payload)
{
    switch (tag) {
    case ValueTag::Text:
    case ValueTag::Memo: delete[] payload.text; break;
    case ValueTag::CodeBlock: delete payload.block; break;
    case ValueTag::Array: delete payload.array; break;
    case ValueTag::BitSet: delete[] payload.bits; break;
    default: break;
    }
}

void CValue::Clear()
{
    // The fields go first and the payload after, so that a payload whose destruction reaches this
    // value again (an array holding a reference to its owner) finds it already NIL.
    const ValueTag tag = m_tag;
    const Payload payload = m_payload;
    m_tag = ValueTag::Nil;
    m_payload.number = 0.0;
    m_width = 0;
    m_decimals = 0;
    m_binding1 = m_binding2 = 0;
    ReleasePayload(tag, payload);
}

CValue CValue::FromInt(int v) { return FromNumber(v, 0, 0); }
CValue CValue::FromUnsigned(unsigned v) { return FromNumber(v, 0, 0); }
CValue CValue::FromDouble(double v) { return FromNumber(v, 0, 2); }

CValue CValue::FromNumber(double v, int width, int decimals)
{
    CValue r;
    r.m_tag = ValueTag::Number;
    r.m_payload.number = v;
    r.m_width = width;
    r.m_decimals = static_cast<std::int16_t>(decimals);
    return r;
}

CValue CValue::FromLogical(bool v)
{
    CValue r;
    r.SetLogical(v);
    return r;
}

CValue CValue::FromString(const char* text)
{
    CValue r;
    r.SetString(text);
    return r;
}

CValue CValue::FromCString(std::string_view text)
{
    CValue r;
    r.SetText(text);
    return r;
}

CValue CValue::FromMemo(std::string_view text)
{
    CValue r;
    r.SetMemo(text);
    return r;
}

CValue CValue::FromText(std::string_view text, char letter)
{
    CValue r;
    r.SetFromText(text, letter, 0);
    return r;
}

CValue CValue::FromFieldDef(char letter, int width, int decimals)
{
    CValue r;
    switch (letter) {
    case 'A': r.MakeArray(0); break;
    case 'B': r.SetCodeBlock(std::unique_ptr<CCodeBlockData>()); break;
    case 'C':
    case 'M':
        r.SetTextBytes(std::string(static_cast<size_t>(std::max(width, 0)), ' '),
                       letter == 'C' ? ValueTag::Text : ValueTag::Memo);
        break;
    case 'D': r.SetDateChars(kBlankDate); break;
    case 'L': r.SetLogical(false); break;
    case 'N':
        if (width - decimals < 2)
            width = decimals + 2;
        r = FromNumber(0.0, width, decimals);
        break;
    case 'V': r = FromBitSet(width); break;
    default: r.m_width = width; break;
    }
    return r;
}

CValue CValue::FromDate(const CDate& date)
{
    CValue r;
    r.SetDate(date);
    return r;
}

CValue CValue::FromDateKey(std::string_view yyyymmdd)
{
    char chars[8];
    std::memcpy(chars, kBlankDate, 8);
    if (!yyyymmdd.empty())
        std::memcpy(chars, yyyymmdd.data(), std::min<size_t>(8, yyyymmdd.size()));
    CValue r;
    r.SetDateChars(chars);
    return r;
}

CValue CValue::EmptyDate() { return FromDateKey({}); }

CValue CValue::FromArray(const CValueArray& values)
{
    CValue r;
    auto* copy = new (std::nothrow) CValueArray(values);
    if (!copy)
        return r;
    r.m_tag = ValueTag::Array;
    r.m_payload.array = copy;
    r.m_width = copy->Count();
    return r;
}

CValue CValue::FromWindow(CDataWin* window)
{
    CValue r;
    r.SetWindow(window);
    return r;
}

CValue CValue::FromTableWindow(CTblWin* window)
{
    CValue r;
    r.SetTableWindow(window);
    return r;
}

CValue CValue::FromBitSet(int bitCount)
{
    CValue r;
    if (bitCount > 0xFFFF)
        bitCount = 0xFFFF;
    const int bytes = BitSetByteCount(bitCount);
    auto* block = new (std::nothrow) unsigned char[static_cast<size_t>(bytes) + 2]();
    if (!block)
        return r;
    const unsigned n = bitCount > 0 ? static_cast<unsigned>(bitCount) : 0u;
    block[0] = static_cast<unsigned char>(n & 0xFF);
    block[1] = static_cast<unsigned char>(n >> 8);
    r.m_tag = ValueTag::BitSet;
    r.m_payload.bits = block;
    r.m_width = bytes;
    return r;
}

// ---- assignment and setters ----

bool CValue::CopyFrom(const CValue& src)
{
    switch (src.m_tag) {
    case ValueTag::Text:
    case ValueTag::Memo: return SetTextBytes(src.TextView(), src.m_tag);
    case ValueTag::Array: {
        auto* copy = new (std::nothrow) CValueArray(*src.m_payload.array);
        if (!copy)
            return false;
        m_tag = ValueTag::Array;
        m_payload.array = copy;
        m_width = copy->Count();
        return true;
    }
    case ValueTag::CodeBlock:
        if (src.m_payload.block) {
            SetCodeBlock(*src.m_payload.block);
            return m_tag == ValueTag::CodeBlock;
        }
        SetCodeBlock(std::unique_ptr<CCodeBlockData>());
        return true;
    case ValueTag::BitSet: {
        const size_t n = static_cast<size_t>(src.m_width) + 2;
        auto* block = new (std::nothrow) unsigned char[n];
        if (!block)
            return false;
        std::memcpy(block, src.m_payload.bits, n);
        m_tag = ValueTag::BitSet;
        m_payload.bits = block;
        m_width = src.m_width;
        return true;
    }
    default:
        m_payload = src.m_payload;
        m_binding1 = src.m_binding1;
        m_binding2 = src.m_binding2;
        m_width = src.m_width;
        m_decimals = src.m_decimals;
        m_tag = src.m_tag;
        return true;
    }
}

void CValue::Assign(const CValue& source)
{
    CValue& dest = Deref();
    const CValue& src = source.Deref();
    if (&dest == &src)
        return;
    // Copy before the destination lets go: the source may live inside it (a := a[1]).
    CValue copy;
    if (!copy.CopyFrom(src))
        copy.Clear();
    dest.Swap(copy);
}

bool CValue::SetTextBytes(std::string_view text, ValueTag tag)
{
    // Copied before the old payload goes: the text may be a part of it.
    if (text.size() > static_cast<size_t>(std::numeric_limits<std::int32_t>::max())) {
        Clear();
        return false;
    }
    auto* buf = new (std::nothrow) char[text.size() + 1];
    if (buf && !text.empty())
        std::memcpy(buf, text.data(), text.size());
    Clear();
    if (!buf)
        return false;
    buf[text.size()] = 0;
    TakeText(buf, static_cast<int>(text.size()), tag);
    return true;
}

void CValue::TakeText(char* buffer, int length, ValueTag tag)
{
    m_payload.text = buffer;
    m_tag = tag;
    m_width = length;
    m_decimals = 0;
}

void CValue::SetString(const char* text)
{
    CValue& d = Deref();
    if (!text) {
        d.Clear();
        return;
    }
    d.SetTextBytes(text, ValueTag::Text);
}

void CValue::SetText(std::string_view text) { Deref().SetTextBytes(text, ValueTag::Text); }
void CValue::SetMemo(std::string_view text) { Deref().SetTextBytes(text, ValueTag::Memo); }

void CValue::SetNumber(double v, int width, int decimals)
{
    CValue& d = Deref();
    d.Clear();
    d.m_tag = ValueTag::Number;
    d.m_payload.number = v;
    d.m_width = width;
    d.m_decimals = static_cast<std::int16_t>(decimals);
}

void CValue::SetDouble(double v)
{
    CValue& d = Deref();
    if (d.IsNumeric())
        d.m_payload.number = v;
    else
        d.SetNumber(v, 0, 2);
}

void CValue::SetLogical(bool v)
{
    CValue& d = Deref();
    d.Clear();
    d.m_tag = ValueTag::Logical;
    d.m_payload.word = v ? 1u : 0u;
    d.m_width = 1;
}

void CValue::SetDateChars(const char chars[8])
{
    CValue& d = Deref();
    d.Clear();
    d.m_tag = ValueTag::Date;
    std::memcpy(d.m_payload.date, chars, 8);
    d.m_width = 8;
}

void CValue::SetDate(const CDate& date)
{
    // Day zero of the old calendar (30 December 1899) is its null date and stays empty.
    if (!date.valid || (date.year == 1899 && date.month == 12 && date.day == 30)) {
        SetDateChars(kBlankDate);
        return;
    }
    char chars[9];
    std::snprintf(chars, sizeof chars, "%04d%02d%02d", date.year, date.month, date.day);
    SetDateChars(chars);
}

void CValue::SetDate(int year, int month, int day) { SetDate(CDate::Make(year, month, day)); }

void CValue::SetFromText(const char* text, char letter, int width)
{
    SetFromText(text ? std::string_view(text) : std::string_view(), letter, width);
}

void CValue::SetCodeBlock(const CCodeBlockData& block)
{
    std::unique_ptr<CCodeBlockData> copy = block.Clone();
    if (!copy) {
        Deref().Clear();
        return;
    }
    SetCodeBlock(std::move(copy));
}

void CValue::SetCodeBlock(std::unique_ptr<CCodeBlockData> block)
{
    CValue& d = Deref();
    d.Clear();
    d.m_tag = ValueTag::CodeBlock;
    d.m_width = block ? block->InstructionCount() : 0;
    d.m_payload.block = block.release();
}

void CValue::SetWindow(CDataWin* window)
{
    CValue& d = Deref();
    d.Clear();
    d.m_tag = ValueTag::Window;
    d.m_payload.window = window;
}

void CValue::SetTableWindow(CTblWin* window)
{
    CValue& d = Deref();
    d.Clear();
    d.m_tag = ValueTag::TableWindow;
    d.m_payload.tableWindow = window;
}

void CValue::MakeRef(CValue& target)
{
    CValue* end = &target.Deref();
    if (end == this)
        return; // a value never refers to itself
    Clear();
    m_tag = ValueTag::Ref;
    m_payload.ref = end;
}

void CValue::BindNative(const CNativeHandler* handler, std::intptr_t word1, std::intptr_t word2)
{
    CValue& d = Deref();
    d.Clear();
    d.m_tag = ValueTag::Native;
    d.m_payload.handler = handler;
    d.m_binding1 = word1;
    d.m_binding2 = word2;
}

void CValue::BindMethod(const CNativeHandler* handler, std::intptr_t word1, void* object)
{
    CValue& d = Deref();
    d.Clear();
    d.m_tag = ValueTag::Method;
    d.m_payload.handler = handler;
    d.m_binding1 = word1;
    d.m_binding2 = reinterpret_cast<std::intptr_t>(object);
}

void CValue::SetNameMarker(bool byReference, int nameKind, int nameIndex)
{
    Clear();
    m_tag = ValueTag::NameMarker;
    m_payload.word = byReference ? 1u : 0u;
    m_width = nameKind;
    m_decimals = static_cast<std::int16_t>(nameIndex);
}

void CValue::SetAliasContext(int tableNumber)
{
    Clear();
    m_tag = ValueTag::AliasContext;
    m_decimals = static_cast<std::int16_t>(tableNumber);
}

void CValue::MakeBlank()
{
    CValue& d = Deref();
    switch (d.m_tag) {
    case ValueTag::Number:
    case ValueTag::Number1: d.SetNumber(0.0, 1, 0); break;
    case ValueTag::Date: d.SetDateChars(kBlankDate); break;
    case ValueTag::Logical: d.SetLogical(false); break;
    case ValueTag::Text:
    case ValueTag::Memo: d.SetTextBytes({}, d.m_tag); break;
    case ValueTag::Array: d.MakeArray(0); break;
    case ValueTag::CodeBlock: d.SetCodeBlock(std::unique_ptr<CCodeBlockData>()); break;
    case ValueTag::BitSet: d = FromBitSet(0); break;
    default: d.Clear(); break;
    }
}

// ---- tests and conversions ----

CValue* CValue::RefTarget() const { return m_tag == ValueTag::Ref ? m_payload.ref : nullptr; }

CValue& CValue::Deref() { return m_tag == ValueTag::Ref ? *m_payload.ref : *this; }
const CValue& CValue::Deref() const { return m_tag == ValueTag::Ref ? *m_payload.ref : *this; }

bool CValue::IsEmpty() const
{
    const CValue& v = Deref();
    switch (v.m_tag) {
    case ValueTag::Nil: return true;
    case ValueTag::Number:
    case ValueTag::Number1: return CFuzzyNum(v.m_payload.number).Equal(0.0);
    case ValueTag::Date: return v.m_payload.date[0] == ' ';
    case ValueTag::Logical: return v.m_payload.word == 0;
    case ValueTag::Text:
    case ValueTag::Memo: {
        for (int i = 0; i < v.m_width; ++i) {
            const unsigned char c = static_cast<unsigned char>(v.m_payload.text[i]);
            if (!(c == ' ' || (c >= '\t' && c <= '\r')))
                return false;
        }
        return true;
    }
    case ValueTag::CodeBlock:
    case ValueTag::Array: return v.m_width == 0;
    case ValueTag::BitSet: return v.m_width == 0;
    default: return false;
    }
}

char CValue::GetTypeLetter() const
{
    switch (Deref().m_tag) {
    case ValueTag::Number:
    case ValueTag::Number1: return 'N';
    case ValueTag::Date: return 'D';
    case ValueTag::Logical: return 'L';
    case ValueTag::Text: return 'C';
    case ValueTag::Memo: return 'M';
    case ValueTag::CodeBlock: return 'B';
    case ValueTag::Window:
    case ValueTag::TableWindow: return 'O';
    case ValueTag::Array: return 'A';
    case ValueTag::BitSet: return 'V';
    default: return 'U';
    }
}

bool CValue::ToLogical() const
{
    const CValue& v = Deref();
    return v.m_tag == ValueTag::Logical && v.m_payload.word != 0;
}

int CValue::ToInt() const
{
    const CValue& v = Deref();
    if (v.IsNumeric()) {
        const double d = v.m_payload.number;
        if (std::isnan(d))
            return 0;
        if (d >= static_cast<double>(std::numeric_limits<int>::max()))
            return std::numeric_limits<int>::max();
        if (d <= static_cast<double>(std::numeric_limits<int>::min()))
            return std::numeric_limits<int>::min();
        return static_cast<int>(d);
    }
    if (v.m_tag == ValueTag::Text) {
        // atoi's overflow is undefined; read the digits ourselves and saturate.
        const char* p = v.m_payload.text;
        while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
            ++p;
        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = *p++ == '-';
        long long n = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            n = n * 10 + (*p - '0');
            if (n > 1LL << 32)
                break;
        }
        if (negative)
            n = -n;
        return static_cast<int>(
            std::clamp<long long>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    return 0;
}

double CValue::ToDouble() const
{
    const CValue& v = Deref();
    return v.IsNumeric() ? v.m_payload.number : 0.0;
}

CValue CValue::ToNumber() const
{
    const CValue& v = Deref();
    if (v.IsString())
        return FromNumber(ReadNumberText(v.TextView()), 0, 2);
    return FromNumber(0.0, 0, 0);
}

CDate CValue::ToDate() const
{
    const CValue& v = Deref();
    if (v.m_tag != ValueTag::Date || v.m_payload.date[0] == ' ')
        return {};
    const std::string_view d(v.m_payload.date, 8);
    return CDate::Make(ParseInt(d.substr(0, 4)), ParseInt(d.substr(4, 2)), ParseInt(d.substr(6, 2)));
}

std::string CValue::ToDateKey() const
{
    const CValue& v = Deref();
    return v.m_tag == ValueTag::Date ? std::string(v.m_payload.date, 8) : std::string();
}

int CValue::Year() const
{
    const CValue& v = Deref();
    if (v.m_tag != ValueTag::Date || v.m_payload.date[0] == ' ')
        return 0;
    return ParseInt(std::string_view(v.m_payload.date, 4));
}

int CValue::Month() const
{
    const CValue& v = Deref();
    if (v.m_tag != ValueTag::Date || v.m_payload.date[0] == ' ')
        return 0;
    return ParseInt(std::string_view(v.m_payload.date + 4, 2));
}

int CValue::Day() const
{
    const CValue& v = Deref();
    if (v.m_tag != ValueTag::Date || v.m_payload.date[0] == ' ')
        return 0;
    return ParseInt(std::string_view(v.m_payload.date + 6, 2));
}

// ---- payload access ----

const char* CValue::TextData() const
{
    const CValue& v = Deref();
    return v.IsString() ? v.m_payload.text : "";
}

int CValue::TextLength() const
{
    const CValue& v = Deref();
    return v.IsString() ? v.m_width : 0;
}

std::string_view CValue::TextView() const
{
    const CValue& v = Deref();
    if (!v.IsString())
        return {};
    return {v.m_payload.text, static_cast<size_t>(v.m_width)};
}

char* CValue::MutableTextData()
{
    CValue& v = Deref();
    return v.IsString() ? v.m_payload.text : nullptr;
}

CValueArray* CValue::Array()
{
    CValue& v = Deref();
    return v.m_tag == ValueTag::Array ? v.m_payload.array : nullptr;
}

const CValueArray* CValue::Array() const
{
    const CValue& v = Deref();
    return v.m_tag == ValueTag::Array ? v.m_payload.array : nullptr;
}

int CValue::Count() const
{
    const CValueArray* a = Array();
    return a ? a->Count() : 0;
}

CCodeBlockData* CValue::CodeBlock() const
{
    const CValue& v = Deref();
    return v.m_tag == ValueTag::CodeBlock ? v.m_payload.block : nullptr;
}

CDataWin* CValue::Window() const
{
    const CValue& v = Deref();
    return v.m_tag == ValueTag::Window ? v.m_payload.window : nullptr;
}

CTblWin* CValue::TableWindow() const
{
    const CValue& v = Deref();
    return v.m_tag == ValueTag::TableWindow ? v.m_payload.tableWindow : nullptr;
}

const CNativeHandler* CValue::NativeHandler() const
{
    const CValue& v = Deref();
    return v.m_tag == ValueTag::Native || v.m_tag == ValueTag::Method ? v.m_payload.handler : nullptr;
}

std::intptr_t CValue::BindingWord1() const { return Deref().m_binding1; }
std::intptr_t CValue::BindingWord2() const { return Deref().m_binding2; }

void* CValue::BoundObject() const
{
    const CValue& v = Deref();
    return v.m_tag == ValueTag::Method ? reinterpret_cast<void*>(v.m_binding2) : nullptr;
}

bool CValue::NameByReference() const { return m_tag == ValueTag::NameMarker && m_payload.word == 1; }

const unsigned char* CValue::BitSetBlock() const
{
    const CValue& v = Deref();
    return v.m_tag == ValueTag::BitSet ? v.m_payload.bits : nullptr;
}

int CValue::BitCount() const
{
    const unsigned char* b = BitSetBlock();
    return b ? b[0] | (b[1] << 8) : 0;
}

// ---- comparison ----

int CValue::Compare(const CValue& other, bool partial) const
{
    const CValue& l = Deref();
    const CValue& r = other.Deref();
    const ValueTag lk = KindClass(l.m_tag);
    const ValueTag rk = KindClass(r.m_tag);
    if (lk != rk)
        return rk == ValueTag::Nil ? 1 : kIncomparable;
    switch (lk) {
    case ValueTag::Nil: return 0;
    case ValueTag::Number: {
        const double a = l.m_payload.number;
        const double b = r.m_payload.number;
        if (std::isnan(a) || std::isnan(b))
            return kIncomparable;
        const CFuzzyNum f(a);
        return f.Greater(b) ? 1 : (f.Less(b) ? -1 : 0);
    }
    case ValueTag::Logical:
        return Sign(static_cast<int>(l.m_payload.word != 0) - static_cast<int>(r.m_payload.word != 0));
    case ValueTag::Date: return CompareBytes(l.m_payload.date, r.m_payload.date, 8);
    case ValueTag::Text: {
        const size_t ln = static_cast<size_t>(l.m_width);
        const size_t rn = static_cast<size_t>(r.m_width);
        const int common = CompareBytes(l.m_payload.text, r.m_payload.text, std::min(ln, rn));
        if (common != 0)
            return common;
        if (partial)
            return rn > ln ? -1 : 0; // a right text that is a prefix of the left is equal
        return ln < rn ? -1 : (ln > rn ? 1 : 0);
    }
    case ValueTag::Array:
        if (l.Count() > 0 && r.Count() > 0)
            return (*l.m_payload.array)[0].Compare((*r.m_payload.array)[0], partial);
        return kIncomparable;
    default: return kIncomparable;
    }
}

bool CValue::Equals(const CValue& other) const
{
    const CValue& l = Deref();
    const CValue& r = other.Deref();
    if (KindClass(l.m_tag) != KindClass(r.m_tag))
        return false;
    if (l.m_tag == ValueTag::Array) {
        const int n = l.Count();
        if (n != r.Count())
            return false;
        for (int i = 0; i < n; ++i)
            if (!(*l.m_payload.array)[i].Equals((*r.m_payload.array)[i]))
                return false;
        return true;
    }
    return l.Compare(r, false) == 0;
}

const CValue& CValue::Max(const CValue& other) const { return Compare(other, false) < 0 ? other.Deref() : Deref(); }

bool CValue::StartsWith(const char* prefix) const
{
    const CValue& v = Deref();
    if (!v.IsString() || !prefix)
        return false;
    const size_t n = std::strlen(prefix);
    return n <= static_cast<size_t>(v.m_width) && std::memcmp(v.m_payload.text, prefix, n) == 0;
}

// ---- arithmetic ----

namespace {

// Moves a date value by whole days through the calendar; an empty or invalid date stays empty.
CValue MovedDate(const CValue& date, long days) { return CValue::FromDate(date.ToDate().AddDays(days)); }

} // namespace

void CValue::Add(const CValue& right)
{
    CValue& l = Deref();
    const CValue& r = right.Deref();
    if (l.IsNumeric() && r.IsNumeric()) {
        l.m_payload.number += r.m_payload.number;
    } else if (l.IsString() && r.IsString()) {
        const size_t ln = static_cast<size_t>(l.m_width);
        const size_t rn = static_cast<size_t>(r.m_width);
        if (ln + rn > static_cast<size_t>(std::numeric_limits<std::int32_t>::max()))
            return;
        auto* buf = new (std::nothrow) char[ln + rn + 1];
        if (!buf) {
            l.Clear();
            return;
        }
        std::memcpy(buf, l.m_payload.text, ln);
        std::memcpy(buf + ln, r.m_payload.text, rn);
        buf[ln + rn] = 0;
        l.Clear();
        l.TakeText(buf, static_cast<int>(ln + rn), ValueTag::Text);
    } else if (l.m_tag == ValueTag::Date && r.IsNumeric()) {
        l = MovedDate(l, r.ToInt());
    } else if (l.IsNumeric() && r.m_tag == ValueTag::Date) {
        l = MovedDate(r, l.ToInt());
    }
}

void CValue::Subtract(const CValue& right)
{
    CValue& l = Deref();
    const CValue& r = right.Deref();
    if (l.IsNumeric() && r.IsNumeric()) {
        l.m_payload.number -= r.m_payload.number;
    } else if (l.m_tag == ValueTag::Date && r.IsNumeric()) {
        l = MovedDate(l, -static_cast<long>(r.ToInt()));
    } else if (l.m_tag == ValueTag::Date && r.m_tag == ValueTag::Date) {
        const CDate a = l.ToDate();
        const CDate b = r.ToDate();
        const double days = a.valid && b.valid ? static_cast<double>(a.DayNumber() - b.DayNumber()) : 0.0;
        l.SetNumber(days, 0, 0);
    }
    // A number minus a date leaves the number: the date is not touched.
}

void CValue::Multiply(const CValue& right)
{
    CValue& l = Deref();
    const CValue& r = right.Deref();
    if (l.IsNumeric() && r.IsNumeric())
        l.m_payload.number *= r.m_payload.number;
}

void CValue::Divide(const CValue& right)
{
    CValue& l = Deref();
    const CValue& r = right.Deref();
    if (!l.IsNumeric() || !r.IsNumeric())
        return;
    l.m_payload.number = r.m_payload.number == 0.0 ? 0.0 : l.m_payload.number / r.m_payload.number;
}

void CValue::Power(const CValue& right)
{
    CValue& l = Deref();
    const CValue& r = right.Deref();
    if (l.IsNumeric() && r.IsNumeric())
        l.m_payload.number = std::pow(l.m_payload.number, r.m_payload.number);
}

void CValue::Negate()
{
    CValue& v = Deref();
    if (v.IsNumeric())
        v.m_payload.number = -v.m_payload.number;
}

void CValue::Not()
{
    CValue& v = Deref();
    if (v.m_tag == ValueTag::Logical)
        v.m_payload.word = v.m_payload.word ? 0u : 1u;
}

void CValue::And(const CValue& right)
{
    CValue& l = Deref();
    const CValue& r = right.Deref();
    if (l.m_tag == ValueTag::Logical && r.m_tag == ValueTag::Logical)
        l.m_payload.word = (l.m_payload.word && r.m_payload.word) ? 1u : 0u;
}

void CValue::Or(const CValue& right)
{
    CValue& l = Deref();
    const CValue& r = right.Deref();
    if (l.m_tag == ValueTag::Logical && r.m_tag == ValueTag::Logical)
        l.m_payload.word = (l.m_payload.word || r.m_payload.word) ? 1u : 0u;
}

void CValue::StepUp()
{
    CValue& v = Deref();
    if (v.IsNumeric())
        v.m_payload.number += 1.0;
    else if (v.m_tag == ValueTag::Date)
        v = MovedDate(v, 1);
}

void CValue::StepDown()
{
    CValue& v = Deref();
    if (v.IsNumeric())
        v.m_payload.number -= 1.0;
    else if (v.m_tag == ValueTag::Date)
        v = MovedDate(v, -1);
}

void CValue::Round(int places)
{
    CValue& v = Deref();
    if (!v.IsNumeric())
        return;
    v.m_payload.number = RoundTo(v.m_payload.number, places);
    v.m_decimals = static_cast<std::int16_t>(places < 1 ? 0 : places);
}

CValue& CValue::MakeNext()
{
    CValue& v = Deref();
    if (v.IsNumeric()) {
        v.m_payload.number += 1.0;
        return v;
    }
    if (v.m_tag != ValueTag::Text || v.m_width == 0)
        return v;
    std::string text(v.m_payload.text, static_cast<size_t>(v.m_width));
    Cp1251ToCp866(text.data(), text.size());
    const size_t digits = text.size() - 1;
    char prefix = text[0] == ' ' ? '0' : text[0];
    // strtol of the digits; more than 18 of them cannot all be nines in a long, so cap the reading.
    const std::string rest = text.substr(1, std::min<size_t>(digits, 18));
    long long n = std::strtoll(rest.c_str(), nullptr, 10);
    long long allNines = 0;
    for (size_t i = 0; i < std::min<size_t>(digits, 18); ++i)
        allNines = allNines * 10 + 9;
    std::string next(1, prefix);
    if (n != allNines || digits > 18) {
        std::string number = std::to_string(n + 1);
        if (number.size() < digits)
            next.append(digits - number.size(), '0');
        next += number;
        next.resize(text.size(), '0'); // never longer than the field
    } else {
        next[0] = static_cast<char>(static_cast<unsigned char>(prefix) + 1);
        next.append(digits, '0');
    }
    Cp866ToCp1251(next.data(), next.size());
    std::memcpy(v.m_payload.text, next.data(), next.size());
    return v;
}

CValue CValue::MakeSum(const CValue& left, const CValue& right)
{
    const CValue& l = left.Deref();
    const CValue& r = right.Deref();
    if (l.IsNumeric() && r.IsNumeric())
        return FromDouble(l.m_payload.number + r.m_payload.number);
    if (l.IsString() && r.IsString()) {
        CValue sum(l);
        sum.Add(r);
        return sum;
    }
    if (l.m_tag == ValueTag::Date && r.IsNumeric())
        return MovedDate(l, r.ToInt());
    if (l.IsNumeric() && r.m_tag == ValueTag::Date)
        return MovedDate(r, l.ToInt());
    return FromDouble(0.0);
}

CValue CValue::MakeDifference(const CValue& left, const CValue& right)
{
    const CValue& l = left.Deref();
    const CValue& r = right.Deref();
    if (l.IsNumeric() && r.IsNumeric())
        return FromDouble(l.m_payload.number - r.m_payload.number);
    if (l.m_tag == ValueTag::Date && (r.IsNumeric() || r.m_tag == ValueTag::Date)) {
        CValue d(l);
        d.Subtract(r);
        return d;
    }
    return FromDouble(0.0);
}

CValue CValue::MakeQuotient(const CValue& left, const CValue& right)
{
    const CValue& l = left.Deref();
    const CValue& r = right.Deref();
    if (l.IsNumeric() && r.IsNumeric())
        return FromDouble(r.m_payload.number == 0.0 ? 0.0 : l.m_payload.number / r.m_payload.number);
    return FromDouble(0.0);
}

void DestroyValues(CValue* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i].~CValue();
}
