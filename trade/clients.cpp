#include "trade/clients.h"

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/value.h"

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
    case 2: out = t->GetText(m_code).substr(0, 1) + t->GetText(m_name); return true;
    default: return false;
    }
}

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
