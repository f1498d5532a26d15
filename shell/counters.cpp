#include "shell/counters.h"

#include <cstdint>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/msg.h"
#include "core/utils.h"
#include "core/value.h"
#include "xbase/codepage.h"

namespace {

constexpr int kNoRoom = 538;  // "В Таблице больше нет места!"
constexpr int kRestBits = 70; // the bit set of a new period row
constexpr int kMaxDigits = 9; // what the limit arithmetic and an int counter hold

std::string UpperCode(const std::string& code)
{
    std::string out = code;
    for (char& c : out)
        c = static_cast<char>(UpperCp1251(static_cast<unsigned char>(c)));
    return out;
}

// The code as D_CODE holds it: upper case, padded with blanks to the field. A longer code is refused:
// the field would keep it cut, so it would never be found again and would give its first number
// over and over.
bool FieldCode(const std::string& code, int width, std::string& out)
{
    out = UpperCode(code);
    if (width <= 0)
        return true;
    if (out.size() > size_t(width)) {
        MessageBoxText(FillMessage(Utf8ToCp1251("Код счетчика \"%s\" длиннее %s знаков поля D_CODE"),
                                   {code, std::to_string(width)}));
        return false;
    }
    out.resize(size_t(width), ' ');
    return true;
}

std::string ValueText(const CValue* value)
{
    if (!value || value->IsNil() || value->IsEmpty())
        return {};
    return value->IsString() ? std::string(value->TextView()) : std::string(value->MakeTrimmedText().TextView());
}

// The counter record is locked by this open for the scope and re-read once the lock is granted,
// so that the last number is the one stored, not the one in the buffer from before the lock.
class CCounterLock {
public:
    explicit CCounterLock(CDbTable& table) : m_table(table)
    {
        m_held = table.Lock(true);
        if (m_held)
            table.Refresh(false);
    }
    ~CCounterLock()
    {
        if (!m_held)
            return;
        if (m_table.IsDirty())
            m_table.ReadRecord(false); // nothing was given: the changes are dropped
        m_table.Unlock(true);
    }
    CCounterLock(const CCounterLock&) = delete;
    CCounterLock& operator=(const CCounterLock&) = delete;
    bool Held() const { return m_held; }

private:
    CDbTable& m_table;
    bool m_held = false;
};

} // namespace

std::string CounterSubKey(const CValue* subCode, const CValue* number)
{
    std::string key = ValueText(subCode);
    if (key.empty())
        key = "    ";
    if (number && !number->IsNil() && !number->IsEmpty()) {
        std::string digits =
            number->IsNumeric() ? ZeroPadNumber(unsigned(std::max(number->ToInt(), 0)), 2) : ValueText(number);
        if (digits.size() < 2)
            digits.insert(0, 2 - digits.size(), '0');
        key += digits;
    } else {
        key += "  ";
    }
    return key;
}

CDocNumberEvents::CDocNumberEvents() : CDbEvents(GetTableByNumber(kTable)) {}

void CDocNumberEvents::BindFields()
{
    CDbTable* t = m_table;
    if (!t)
        return;
    m_code = t->GetFieldIndex("D_CODE");
    m_date = t->GetFieldIndex("D_DATE");
    m_last = t->GetFieldIndex("D_LAST");
    m_rest = t->GetFieldIndex("D_REST");
    m_first = t->GetFieldIndex("D_FIRST");
    m_npp = t->GetFieldIndex("D_NPP");
    m_srest = t->GetFieldIndex("S_REST");
    m_file = t->GetFieldIndex("D_FILE");
    m_rfile = t->GetFieldIndex("R_FILE");
    if (m_srest >= 0)
        t->Fields()[size_t(m_srest)].raw = true;
}

// Two workstations that miss the row at the same moment must not both append it: the append
// happens under the file lock, after a second seek that sees what the other may have written.
bool CDocNumberEvents::FindOrCreate(const std::string& key, const std::string& code, const std::string& subKey,
                                    bool periodRow)
{
    CDbTable* t = m_table;
    if (t->Seek(key, false))
        return true;
    if (!t->Lock(false))
        return false;
    bool ok = t->Seek(key, false);
    if (!ok && t->Append(false, false, nullptr, nullptr)) {
        t->PutText(m_code, code);
        t->PutText(m_date, subKey);
        if (periodRow && m_srest >= 0) {
            CValue bits = CValue::FromBitSet(kRestBits);
            t->PutValue(m_srest, bits);
        }
        ok = t->Flush();
    }
    t->Unlock(false);
    return ok;
}

bool CDocNumberEvents::NextDocNumber(const CDocNumberRequest& request, CValue& result)
{
    CDbTable* t = m_table;
    if (!t)
        return false;
    CDbUseSet use(kTable, 1);
    if (request.checkTable > 0)
        use.Add(request.checkTable, request.checkOrder == 0 ? 1 : request.checkOrder, true);
    if (!use.Open())
        return false;
    CDbTable* check = request.checkTable > 0 ? GetTableByNumber(request.checkTable) : nullptr;

    // A width with no room for a digit would hand out 1 for ever; one beyond the counter field or
    // the arithmetic would store numbers the field cannot hold.
    const int width = request.width - int(request.prefix.size());
    const int fieldWidth = t->GetFieldWidth(m_last);
    if (width < 1 || width > kMaxDigits || (fieldWidth > 0 && width > fieldWidth)) {
        MessageBoxText({}, kNoRoom);
        return false;
    }
    int64_t limit = 1;
    for (int i = 0; i < width; ++i)
        limit *= 10;

    std::string code;
    if (!FieldCode(request.code, t->GetFieldWidth(m_code), code))
        return false;
    const std::string subKey = CounterSubKey(request.subCode, request.number);
    if (!FindOrCreate(code + subKey, code, subKey, false))
        return false;
    CCounterLock lock(*t);
    if (!lock.Held())
        return false;

    int64_t n = t->GetInt(m_last);
    std::string text;
    for (int64_t tried = 0;; ++tried) {
        // Every number of the range is taken in the check table: the search ends here.
        if (tried >= limit) {
            MessageBoxText({}, kNoRoom);
            return false;
        }
        ++n;
        if (n >= limit) {
            if (request.stop) {
                MessageBoxText({}, kNoRoom);
                return false;
            }
            n = 1;
        }
        t->PutInt(m_last, int(n));
        text = request.prefix + ZeroPadNumber(unsigned(n), width);
        if (!check || !check->Seek(text + request.suffix, false))
            break;
    }
    if (!t->Flush())
        return false; // not written: the number is not given, or another could get it too
    result.SetText(text);
    return true;
}

bool CDocNumberEvents::NextDocNumber(const std::string& code, CValue& result, const CValue* subCode,
                                     const CValue* number, const char* prefix, int checkTable, int width,
                                     int checkOrder, bool stop, const char* suffix)
{
    CDocNumberRequest request;
    request.code = code;
    request.subCode = subCode;
    request.number = number;
    request.prefix = prefix ? prefix : "";
    request.checkTable = checkTable;
    request.checkOrder = checkOrder;
    request.width = width;
    request.stop = stop;
    request.suffix = suffix ? suffix : "";
    return NextDocNumber(request, result);
}

bool CDocNumberEvents::OpenCounter(const std::string& code, const std::string& subKey, bool* flagOut,
                                   const bool* newFlag)
{
    if (!m_table)
        return false;
    CDbUseSet use(kTable, 1);
    if (!use.Open())
        return false;
    std::string upper;
    if (!FieldCode(code, m_table->GetFieldWidth(m_code), upper))
        return false;
    if (!FindOrCreate(upper + subKey, upper, subKey, true))
        return false;
    return RestFlag(flagOut, newFlag);
}

bool CDocNumberEvents::RestFlag(bool* flagOut, const bool* newFlag)
{
    CDbTable* t = m_table;
    if (!t || m_srest >= 0)
        return true;
    if (flagOut)
        *flagOut = t->GetLogical(m_rest);
    if (newFlag) {
        CValue flag = CValue::FromLogical(*newFlag);
        t->PutValue(m_rest, flag);
    }
    return true;
}
