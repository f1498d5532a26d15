#include "shell/consts.h"

#include <algorithm>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/value.h"
#include "xbase/codepage.h"

namespace {

// Table 19's fields by position.
constexpr int kCacheCode = 0, kCacheSubCode = 1, kCacheType = 2, kCacheText = 3;

class CShowErrorsOff {
public:
    CShowErrorsOff() : m_previous(SetShowErrors(false)) {}
    ~CShowErrorsOff() { SetShowErrors(m_previous); }
    CShowErrorsOff(const CShowErrorsOff&) = delete;
    CShowErrorsOff& operator=(const CShowErrorsOff&) = delete;

private:
    bool m_previous;
};

// A table's record given back at the end of the scope.
class CRecordKeeper {
public:
    explicit CRecordKeeper(CDbTable* table) : m_table(table), m_record(table ? table->GetRecNo() : 0) {}
    ~CRecordKeeper()
    {
        if (m_table && m_table->IsTableOpen() && m_record != 0 && m_table->GetRecNo() != m_record)
            m_table->GoTo(m_record, false);
    }
    CRecordKeeper(const CRecordKeeper&) = delete;
    CRecordKeeper& operator=(const CRecordKeeper&) = delete;

private:
    CDbTable* m_table;
    uint32_t m_record;
};

CDbTable* OpenCache()
{
    CDbTable* cache = GetTableByNumber(CConstEvents::kCacheTable);
    return cache && cache->IsTableOpen() && cache->GetFieldCount() > kCacheText ? cache : nullptr;
}

// The cache row of the key, appended with type "U" when missing; 0 when there is none (no cache
// table, or the append refused: the value is then computed and not stored).
uint32_t FindCacheRow(CDbTable& cache, const std::string& key, const std::string& code, const std::string& subCode)
{
    if (cache.Seek(key, false))
        return cache.GetRecNo();
    // Two users missing the row at once must not both append it.
    if (!cache.Lock(false))
        return 0;
    uint32_t row = 0;
    if (cache.Seek(key, false)) {
        row = cache.GetRecNo();
    } else if (cache.Append(false, false, nullptr, nullptr)) {
        cache.PutText(kCacheCode, code);
        cache.PutText(kCacheSubCode, subCode);
        cache.PutText(kCacheType, "U");
        if (cache.Flush())
            row = cache.GetRecNo();
    }
    cache.Unlock(false);
    return row;
}

// The text a value is kept as, or false when it is not kept: only texts, numbers, dates and
// logicals whose text fits the field read back as the same value. Dates are kept as YYYYMMDD,
// which reads back in its own century.
bool CacheText(CValue& value, int width, std::string& text)
{
    switch (value.GetTypeLetter()) {
    case 'C': text = std::string(value.TextView()); break;
    case 'D': text = value.ToDateKey(); break;
    case 'N':
    case 'L': text = value.ToText(); break;
    default: return false;
    }
    return width <= 0 || text.size() <= size_t(width);
}

void StoreCached(CDbTable& cache, uint32_t row, char letter, const std::string& text)
{
    cache.GoTo(row, false);
    if (!cache.Lock(true))
        return;
    cache.Refresh(false);
    // Another user may have stored it meanwhile: the first stored value stands.
    if (cache.GetTrimmedText(kCacheType) == "U") {
        cache.PutText(kCacheType, std::string(1, letter));
        cache.PutText(kCacheText, text);
        if (!cache.Flush())
            cache.ReadRecord(false);
    }
    cache.Unlock(true);
}

} // namespace

const std::string& ConstErrorText()
{
    static const std::string text = Utf8ToCp1251("#ОШИБКА");
    return text;
}

CConstEvents::CConstEvents() : CDbEvents(GetTableByNumber(kTable)) {}

void CConstEvents::BindFields()
{
    if (!m_table)
        return;
    m_code = m_table->GetFieldIndex("CODE");
    m_scode = m_table->GetFieldIndex("SCODE");
    m_fml = m_table->GetFieldIndex("FML");
}

int CConstEvents::CodeWidth() const { return m_table ? m_table->GetFieldWidth(m_code) : 0; }
int CConstEvents::SubCodeWidth() const { return m_table ? m_table->GetFieldWidth(m_scode) : 0; }

bool CConstEvents::Value(bool evaluate, CValue* out)
{
    CDbTable* t = m_table;
    if (!t || !t->IsTableOpen() || m_code < 0 || m_scode < 0 || m_fml < 0)
        return false;
    const std::string code = t->GetText(m_code);
    const std::string subCode = t->GetText(m_scode);
    const std::string key = code + subCode;
    const std::string formula = t->GetTrimmedText(m_fml);

    CDbTable* cache = OpenCache();
    const uint32_t row = cache ? FindCacheRow(*cache, key, code, subCode) : 0;
    CValue value;
    if (!formula.empty()) {
        const std::string type = row ? cache->GetTrimmedText(kCacheType) : std::string("U");
        if (type != "U") {
            value.SetFromText(cache->GetTrimmedText(kCacheText), type[0], 0);
        } else if (evaluate) {
            if (std::find(m_computing.begin(), m_computing.end(), key) != m_computing.end()) {
                value.SetText(ConstErrorText()); // it reads itself, directly or through others
                ++m_cycles;
            } else {
                m_computing.push_back(key);
                const int cyclesBefore = m_cycles;
                bool ok;
                {
                    CShowErrorsOff quiet;
                    ok = EvalText(formula, &value);
                }
                m_computing.pop_back();
                if (!ok) {
                    value.SetText(std::string()); // not kept: the next read tries again
                } else {
                    if (value.IsNumeric())
                        value.SetDecimals(6);
                    std::string text;
                    // A value that met the cycle holds "#ОШИБКА" somewhere: it is not kept.
                    if (row && m_cycles == cyclesBefore && CacheText(value, cache->GetFieldWidth(kCacheText), text))
                        StoreCached(*cache, row, value.GetTypeLetter(), text);
                }
            }
        }
    }
    if (out)
        *out = value;
    return true;
}

void CConstEvents::Forget()
{
    CDbTable* t = m_table;
    CDbTable* cache = OpenCache();
    if (!t || !t->IsTableOpen() || t->IsEof() || !cache || m_code < 0 || m_scode < 0)
        return;
    if (!cache->Seek(t->GetText(m_code) + t->GetText(m_scode), false) || !cache->Lock(true))
        return;
    cache->Refresh(false);
    cache->PutText(kCacheType, "U");
    cache->PutText(kCacheText, "");
    if (!cache->Flush())
        cache->ReadRecord(false);
    cache->Unlock(true);
}

bool CConstEvents::ValueByKey(CValue& out, const std::string& key)
{
    CDbTable* t = m_table;
    if (!t || !t->IsTableOpen()) {
        out.SetText(ConstErrorText());
        return false;
    }
    CRecordKeeper keepConsts(t);
    if (!t->Seek(key, false)) {
        out.SetText(ConstErrorText());
        return false;
    }
    CRecordKeeper keepCache(OpenCache());
    const std::string previous = m_group;
    m_group = t->GetText(m_code);
    Value(true, &out);
    m_group = previous;
    return true;
}

void CConstEvents::CopyCode(const std::string& oldCode, const std::string& newCode)
{
    CDbTable* t = m_table;
    if (!t || !t->IsTableOpen() || oldCode.empty() || oldCode[0] == ' ' || oldCode == newCode)
        return;
    if (!t->Seek(oldCode, false) && !t->KeyStartsWith(oldCode))
        return;
    const std::string old = oldCode.substr(0, oldCode.find_last_not_of(' ') + 1);
    while (!t->IsEof() && t->GetTrimmedText(m_code) == old) {
        const uint32_t source = t->GetRecNo();
        if (t->Append(true, false, nullptr, nullptr)) {
            t->PutText(m_code, newCode);
            t->Flush();
        }
        t->GoTo(source, false);
        t->Skip(1, false);
    }
}
