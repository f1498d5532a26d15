// Field values and texts of the current record: between the record buffer and script values,
// plain texts and numbers.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/array.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/fuzzy.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace {

std::string_view SkipBlanks(std::string_view text)
{
    const size_t b = text.find_first_not_of(' ');
    return b == std::string_view::npos ? std::string_view() : text.substr(b);
}

double ParseNumber(std::string_view text)
{
    text = SkipBlanks(text);
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    double v = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), v).ec != std::errc())
        return 0;
    return v;
}

int ParseInt(std::string_view text)
{
    text = SkipBlanks(text);
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    long v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return static_cast<int>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

void TrimRight(std::string& s)
{
    const size_t e = s.find_last_not_of(' ');
    s.erase(e == std::string::npos ? 0 : e + 1);
}

// A number too wide for its field: the widest value of its sign the width shows, never stars.
std::string Overflowed(double value, int width)
{
    if (value < 0 && width >= 2)
        return "-" + std::string(static_cast<size_t>(width - 1), '9');
    return std::string(static_cast<size_t>(std::max(width, 0)), '9');
}

} // namespace

std::string_view CDbTable::FieldBytes(int index) const
{
    const CDbField& f = m_fields[static_cast<size_t>(index)];
    const size_t offset = static_cast<size_t>(f.offset);
    if (offset >= m_buffer.size())
        return {};
    return std::string_view(m_buffer).substr(offset, static_cast<size_t>(f.width));
}

void CDbTable::StoreField(int index, std::string_view text)
{
    const CDbField& f = m_fields[static_cast<size_t>(index)];
    const size_t offset = static_cast<size_t>(f.offset), width = static_cast<size_t>(f.width);
    if (offset + width > m_buffer.size())
        return;
    const size_t n = std::min(text.size(), width);
    std::memcpy(m_buffer.data() + offset, text.data(), n);
    std::memset(m_buffer.data() + offset + n, ' ', width - n);
    m_dirty = true;
}

bool CDbTable::GetValue(int index, CValue& value)
{
    if (!m_open || !ValidIndex(index))
        return false;
    const CDbField& f = m_fields[static_cast<size_t>(index)];
    if (value.Type() == ValueTag::BitSet) {
        value.SetFromText(FieldBytes(index), 'V', f.width);
        return true;
    }
    if (f.type == 'M') {
        std::string text;
        GetMemo(index, text);
        value.Deref().SetMemo(text);
        return true;
    }
    value.SetFromText(FieldBytes(index), f.type, f.width);
    if (f.type == 'N') {
        value.Deref().SetWidth(f.width);
        value.Deref().SetDecimals(f.decimals);
    }
    return true;
}

const CValue* CDbTable::FieldValue(int index)
{
    if (!m_open || !ValidIndex(index))
        return nullptr;
    const CDbField& f = m_fields[static_cast<size_t>(index)];
    if (f.type == 'M')
        return nullptr;
    if (m_decoded.size() < m_fields.size())
        m_decoded.resize(m_fields.size());
    CDecodedField& d = m_decoded[static_cast<size_t>(index)];
    // The decoding depends on nothing but the bytes and the field's type and size (type 0: never
    // decoded), so comparing them is what keeps the value from going stale, however the buffer changed.
    const std::string_view bytes = FieldBytes(index);
    if (d.type != f.type || d.width != f.width || d.decimals != f.decimals || d.bytes != bytes) {
        d.value.Clear();
        GetValue(index, d.value);
        d.bytes.assign(bytes);
        d.type = f.type;
        d.width = f.width;
        d.decimals = f.decimals;
    }
    return &d.value;
}

CValue CDbTable::GetFieldValue(int index)
{
    CValue v;
    GetValue(index, v);
    return v;
}

// The bytes a value takes in a field of the given index (memo fields excepted).
bool CDbTable::StoredForm(int index, const CValue& value, std::string& out) const
{
    const CDbField& f = m_fields[static_cast<size_t>(index)];
    const CValue& v = value.Deref();
    if (v.Type() == ValueTag::BitSet) {
        const unsigned char* block = v.BitSetBlock();
        out.assign(reinterpret_cast<const char*>(block), static_cast<size_t>(v.Width()) + 2);
        return true;
    }
    switch (f.type) {
    case 'C':
    case 'M':
        if (!v.IsString())
            return false;
        out.assign(v.TextView());
        return true;
    case 'D':
        if (!v.IsDate())
            return false;
        out = v.ToDateKey();
        return true;
    case 'L':
        if (!v.IsLogical())
            return false;
        out = v.ToLogical() ? "T" : "F";
        return true;
    case 'N': {
        if (!v.IsNumeric())
            return false;
        const double x = RoundTo(v.ToDouble(), f.decimals);
        out = FormatDouble(x, f.width, f.decimals);
        if (!out.empty() && out[0] == '*')
            out = Overflowed(x, f.width);
        return true;
    }
    default: return false;
    }
}

void CDbTable::PutValue(int index, CValue& value) { PutValueChecked(index, value); }

bool CDbTable::PutValueChecked(int index, CValue& value)
{
    if (!ValidIndex(index) || m_readOnly)
        return false;
    CValue& v = value.Deref();
    char t = v.GetTypeLetter();
    const char f = m_fields[static_cast<size_t>(index)].type;
    if (t == 'V' || t == f || (t == 'C' && f == 'M')) {
        // taken as it is
    } else if (f == 'L' && v.IsNumeric()) {
        v.SetLogical(v.ToInt() != 0);
    } else if (t == 'U' && f == 'C') {
        v.SetText("");
    } else if (t == 'N' && f == 'C') {
        v.SetText(FormatDouble(v.ToDouble(), v.Width(), v.Decimals()));
    } else {
        static const std::string mismatch = Utf8ToCp1251("Не соответствует тип поля!");
        DbMessage(mismatch);
        return false;
    }
    if (f == 'M' && v.Type() != ValueTag::BitSet) {
        PutMemo(index, std::string(v.TextView()));
        return true;
    }
    std::string stored;
    if (!StoredForm(index, v, stored))
        return false;
    StoreField(index, stored);
    return true;
}

bool CDbTable::PutValueAt(int index, const CValue& value)
{
    if (!m_open || !ValidIndex(index) || m_readOnly)
        return false;
    CValue copy(value);
    return PutValueChecked(index, copy);
}

void CDbTable::PutValueByName(const char* name, const CValue& value) { PutValueAt(GetFieldIndex(name), value); }

void CDbTable::PutDouble(int index, double number)
{
    CValue v = CValue::FromDouble(number);
    PutValue(index, v);
}

void CDbTable::PutInt(int index, int number)
{
    CValue v = CValue::FromInt(number);
    PutValue(index, v);
}

void CDbTable::AddValue(int index, const CValue& value)
{
    CValue v;
    if (!GetValue(index, v))
        return;
    v.Add(value);
    PutValue(index, v);
}

void CDbTable::AddDouble(int index, double number) { AddValue(index, CValue::FromDouble(number)); }

std::string CDbTable::GetText(int index) const
{
    std::string out;
    ReadText(index, out, false);
    return out;
}

void CDbTable::ReadText(int index, std::string& out, bool append) const
{
    if (!append)
        out.clear();
    if (m_open && ValidIndex(index))
        out.append(FieldBytes(index));
}

std::string CDbTable::GetTrimmedText(int index) const
{
    std::string out;
    ReadTrimmedText(index, out, false);
    return out;
}

void CDbTable::ReadTrimmedText(int index, std::string& out, bool append) const
{
    ReadText(index, out, append);
    TrimRight(out);
    if (!append && ValidIndex(index) && m_fields[static_cast<size_t>(index)].type == 'N')
        out.erase(0, std::min(out.find_first_not_of(' '), out.size()));
}

void CDbTable::GetTextPrefix(int index, int n, std::string& out, bool append) const
{
    if (n < 1 || !m_open || !ValidIndex(index)) {
        out.clear();
        return;
    }
    if (!append)
        out.clear();
    out.append(FieldBytes(index).substr(0, static_cast<size_t>(n)));
}

bool CDbTable::GetLogical(int index) const
{
    if (!m_open || !ValidIndex(index))
        return false;
    std::string_view b = FieldBytes(index);
    return !b.empty() && b[0] == 'T';
}

int CDbTable::GetInt(int index) const { return m_open && ValidIndex(index) ? ParseInt(FieldBytes(index)) : 0; }

double CDbTable::GetNumber(int index) const { return m_open && ValidIndex(index) ? ParseNumber(FieldBytes(index)) : 0; }

void CDbTable::PutText(int index, const std::string& text)
{
    if (!m_open || !ValidIndex(index) || m_readOnly)
        return;
    if (m_fields[static_cast<size_t>(index)].type == 'M') {
        PutMemo(index, text);
        return;
    }
    StoreField(index, text);
}

bool CDbTable::GetMemo(int index, std::string& out)
{
    out.clear();
    if (!m_open || !ValidIndex(index) || m_fields[static_cast<size_t>(index)].type != 'M' || !Select())
        return false;
    // The buffer decides: a blank block number is no memo, even while the engine still stands on
    // another record (a blank append builds its record before the engine has one).
    if (FieldBytes(index).find_first_not_of(' ') == std::string_view::npos)
        return true;
    if (!Check(m_xb->ReadMemo(index, &out)))
        return true;
    if (m_rawFields && !m_fields[static_cast<size_t>(index)].raw)
        Cp866ToCp1251(out.data(), out.size());
    return true;
}

void CDbTable::PutMemo(int index, const std::string& text)
{
    if (!m_open || !ValidIndex(index) || m_readOnly || m_fields[static_cast<size_t>(index)].type != 'M' || !Select())
        return;
    // The buffer goes first: the memo write commits the record as the engine holds it.
    Flush();
    if (!Lock(true))
        return;
    std::string stored = text;
    if (m_rawFields && !m_fields[static_cast<size_t>(index)].raw)
        Cp1251ToCp866(stored.data(), stored.size());
    if (Check(m_xb->WriteMemo(index, stored)))
        Check(m_xb->Commit());
    if (m_openedShared)
        Check(m_xb->Unlock(m_recNo));
    ReadRecord(false);
}

std::string CDbTable::GetTextByName(const char* name, char* typeOut) const
{
    const int i = GetFieldIndex(name);
    if (i < 0)
        return {};
    if (typeOut)
        *typeOut = m_fields[static_cast<size_t>(i)].type;
    return GetText(i);
}

std::string CDbTable::GetTrimmedTextByName(const char* name) const
{
    const int i = GetFieldIndex(name);
    return i < 0 ? std::string() : GetTrimmedText(i);
}

bool CDbTable::GetValueByName(const char* name, CValue& value) { return GetValue(GetFieldIndex(name), value); }

int CDbTable::GetIntByName(const char* name)
{
    CValue v;
    return GetValue(GetFieldIndex(name), v) ? v.ToInt() : 0;
}

double CDbTable::GetNumberByName(const char* name) const
{
    const int i = GetFieldIndex(name);
    return i < 0 ? 0 : GetNumber(i);
}

void CDbTable::PutTextByName(const char* name, const std::string& text) { PutText(GetFieldIndex(name), text); }

double CDbTable::SumFields(int i1, int i2, int i3, int i4) const
{
    auto numeric = [this](int i) { return ValidIndex(i) && m_fields[static_cast<size_t>(i)].type == 'N'; };
    if (!m_open || !numeric(i1))
        return 0;
    double sum = GetNumber(i1);
    for (int i : {i2, i3, i4})
        if (numeric(i))
            sum += GetNumber(i);
    return sum;
}

void CDbTable::ConcatFields(std::string& out, int i1, int i2, int i3) const
{
    if (!m_open || !ValidIndex(i1))
        return;
    ReadText(i1, out, true);
    for (int i : {i2, i3})
        if (ValidIndex(i))
            ReadText(i, out, true);
}

std::string CDbTable::GetConcatText(int i1, int i2, int i3) const
{
    std::string out;
    ConcatFields(out, i1, i2, i3);
    return out;
}

CValue CDbTable::GetConcatValue(int i1, int i2, int i3) const { return CValue::FromCString(GetConcatText(i1, i2, i3)); }

bool CDbTable::RecordToArray(CValue& value, int start, bool add, int count)
{
    const int fields = GetFieldCount();
    if (value.IsEmpty()) {
        value.MakeArray(fields);
        for (int i = std::max(start, 0); i < fields; ++i)
            GetValue(i, value.At(i));
        return true;
    }
    if (!value.IsArray())
        return false;
    const int limit = count != 0 && count < fields ? count : fields;
    for (int i = std::max(start, 0); i < limit && i < value.Count(); ++i) {
        if (add)
            AddValue(i, value.At(i));
        else
            PutValueAt(i, value.At(i));
    }
    return Flush();
}

bool CDbTable::WriteArray(const std::vector<double>& numbers, int start, bool add, int count)
{
    const int fields = GetFieldCount();
    const int limit = count != 0 && count < fields ? count : fields;
    for (int i = std::max(start, 0); i < limit && i < static_cast<int>(numbers.size()); ++i) {
        if (m_fields[static_cast<size_t>(i)].type != 'N')
            continue;
        if (add)
            AddDouble(i, numbers[static_cast<size_t>(i)]);
        else
            PutDouble(i, numbers[static_cast<size_t>(i)]);
    }
    return Flush();
}

void CDbTable::GetStructure(CValue& value) const
{
    value.MakeArray(GetFieldCount());
    for (int i = 0; i < GetFieldCount(); ++i) {
        const CDbField& f = m_fields[static_cast<size_t>(i)];
        CValue& e = value.At(i);
        e.MakeArray(4);
        e.At(0).SetText(f.name);
        e.At(1).SetText(std::string(1, f.type));
        e.At(2).SetNumber(f.width, 0, 0);
        e.At(3).SetNumber(f.decimals, 0, 0);
    }
}
