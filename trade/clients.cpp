/*
 * Builds the keys of the clients table, looks up names by code and completes a client being added.
 * OnAppend first takes a code from a counter, then gets the name and organisation from values
 * passed in or from a row the user picks. Numbering and picking can move the table, so the record
 * number is remembered and gone back to before fields are put.
 */
#include "trade/clients.h"

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/names.h"
#include "core/value.h"
#include "trade/counters.h"
#include "trade/services.h"
#include "trade/tradevars.h"

namespace {

// A value that is not a string gives an empty text. For an all-blank one find_first_not_of returns
// npos, which min turns into the length, so all of it goes.
std::string TrimmedText(const CValue& v)
{
    std::string s = v.IsString() ? std::string(v.TextView()) : std::string();
    s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

} // namespace

void CClientEvents::BindFields()
{
    CDbTable* t = m_table;
    t->SetSinkKeys(true);
    m_code = t->GetFieldIndex("C_CODE");
    m_name = t->GetFieldIndex("C_NAME");
    m_memo = t->GetFieldIndex("C_MEMO");
    m_org = t->GetFieldIndex("L_CODE");
    m_rowPaid = t->GetFieldIndex("C_OPL");
    m_agent = t->GetFieldIndex("AG");
    m_bad = t->GetFieldIndex("C_BAD");
    m_bonus = t->GetFieldIndex("C_BON");
}

bool CClientEvents::GetKeyText(std::string& out)
{
    CDbTable* t = m_table;
    switch (t->GetOrder()) {
    case 1: out = t->GetText(m_code); return true;
    // The code's first character leads, so suppliers ('1') come before buyers ('2'), and within a
    // kind the names are in order.
    case 2: out = t->GetText(m_code).substr(0, 1) + t->GetText(m_name); return true;
    default: return false;
    }
}

// Seeks in order 1 whatever order the table stands in, then puts back the order and after it the
// record. With the table closed, or at its end and no code given, organisation is left untouched.
std::string CClientEvents::NameByCode(const std::string& code, CValue* organisation)
{
    CDbTable* t = GetTableByNumber(kTable);
    if (!t || !t->IsTableOpen())
        return {};
    if (code.empty()) {
        if (organisation && !t->IsEof())
            *organisation = t->GetFieldValue(t->GetFieldIndex("L_CODE"));
        return t->IsEof() ? std::string() : t->GetTrimmedTextByName("C_NAME");
    }
    const uint32_t record = t->GetRecNo();
    const int order = t->SetOrder(1);
    std::string name;
    if (t->Seek(code, false)) {
        name = t->GetTrimmedTextByName("C_NAME");
        if (organisation)
            *organisation = t->GetFieldValue(t->GetFieldIndex("L_CODE"));
    } else if (organisation) {
        organisation->MakeBlank();
    }
    t->SetOrder(order);
    t->GoTo(record, false);
    return name;
}

bool CClientEvents::OnAppend(bool copy, CValue*, CValue* initialValues)
{
    CDbTable* t = m_table;
    CDocNumberEvents* counters = TradeCounters();
    if (!counters)
        return false;
    const bool supplier = CTradeVars::IsTo();
    CDocNumberRequest request;
    request.code = supplier ? "PST" : "POK";
    request.prefix = supplier ? "1" : "2";
    request.checkTable = kTable;
    request.checkOrder = 1;
    request.width = t->GetFieldWidth(m_code);
    request.stop = true;
    const uint32_t record = t->GetRecNo();
    t->Flush();
    CValue code;
    const bool numbered = counters->NextDocNumber(request, code);
    t->GoTo(record, false);
    if (!numbered)
        return false;

    CValue nameSource;
    bool hasName = false;
    if (CTradeVars::IsAlfa()) {
        CDbTable* parties = GetTableByNumber(kPartyWindow);
        if (parties && parties->IsTableOpen() && !parties->IsEof() && parties->GetFieldCount() > 0) {
            nameSource = parties->GetFieldValue(0);
            hasName = true;
        }
    }
    const bool withValues = initialValues && !initialValues->IsNil();
    // The array is loaded only when window 32 gave no name. The code is put after it, so a code
    // inside the array does not survive.
    if (withValues) {
        if (hasName)
            t->PutValueAt(m_name, nameSource);
        else
            t->RecordToArray(*initialValues, 0, false, 0);
        m_valueSet = true;
    }
    t->PutText(m_code, std::string(code.TextView()));
    if (copy || withValues)
        return true;

    CTradeServices& services = TradeServices();
    const bool picked = services.IsWindowOpen(kPartyWindow)
                            ? services.CallWindow(kPartyWindow, kOrganisations, nameSource)
                            : services.SelectInWindow(kOrganisations, nameSource);
    if (!picked)
        return false;
    const CValue& row = GetVariable(SysVars().Last_S);
    // A picked row that is no array, or is too short, yields an empty value instead of a null
    // pointer.
    auto element = [&](int i) {
        const CValue* e = row.IsArray() ? row.ElementAt(i) : nullptr;
        return e ? *e : CValue();
    };
    t->GoTo(record, false);
    t->PutValueAt(m_org, element(0));
    // Element 2 goes in front: with "Ltd" there and "Oak" in element 1 the name is "Ltd Oak". The
    // last trim drops the blank left over when element 1 is empty.
    std::string name = TrimmedText(element(2));
    if (!name.empty())
        name += " ";
    name += TrimmedText(element(1));
    t->PutText(m_name, TrimmedText(CValue::FromString(name.c_str())));
    return true;
}
