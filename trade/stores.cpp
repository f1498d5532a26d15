/*
 * Resolves the column positions of two tables when their sinks are bound, and answers two static
 * questions from the stores table. Lookup and ListForReport open the table themselves and do not
 * use the bound members, so they work without a bound sink object.
 */
#include "trade/stores.h"

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/value.h"

void CStoreEvents::BindFields()
{
    CDbTable* t = m_table;
    m_code = t->GetFieldIndex("S_CODE");
    m_name = t->GetFieldIndex("S_NAME");
    m_rst = t->GetFieldIndex("S_RST");
    m_prv = t->GetFieldIndex("S_PRV");
    m_firm = t->GetFieldIndex("F_CODE");
    m_report = t->GetFieldIndex("N_REP");
    m_reportName = t->GetFieldIndex("S_REP");
}

void CStoreEvents::Lookup(const std::string& code, std::string& name, std::string* firmCode)
{
    name.clear();
    CDbTable* t = GetTableByNumber(kTable);
    if (!t)
        return;
    CDbUseSet use(kTable, 1);
    if (!use.Open())
        return;
    const int codeField = t->GetFieldIndex("S_CODE");
    const int width = t->GetFieldWidth(codeField);
    // Seek moves the cursor of the registry's table, which other code may be using, so the record
    // is noted here and gone back to at the end, whether or not a store was found.
    const uint32_t record = t->GetRecNo();
    if (t->Seek(code.substr(0, size_t(std::max(width, 0))), false)) {
        name = t->GetTrimmedTextByName("S_NAME");
        if (firmCode)
            *firmCode = t->GetTextByName("F_CODE");
    } else if (firmCode) {
        firmCode->clear();
    }
    t->GoTo(record, false);
}

bool CStoreEvents::ListForReport(CValue& out)
{
    out.MakeArray(0);
    CDbUseSet use(kTable, 1);
    CDbTable* t = GetTableByNumber(kTable);
    if (!t || !use.Open())
        return false;
    const int position = t->GetFieldIndex("N_REP");
    // The second pass runs only when the first collected nothing. With N_REP values 2, 0, 1 the
    // first pass keeps positions 2 and 1; with 0, 0, 0 the second numbers the stores 1, 2, 3.
    for (int pass = 0; pass < 2 && out.Count() == 0; ++pass) {
        int running = 0;
        for (t->GoTop(false); !t->IsEof(); t->Skip(1, false)) {
            ++running;
            // A table without an N_REP column gets the running number on the first pass already.
            const int n = pass == 0 && position >= 0 ? t->GetInt(position) : running;
            if (n <= 0)
                continue;
            std::string code = t->GetTextByName("S_CODE");
            std::string column = t->GetTrimmedTextByName("S_REP");
            if (column.empty())
                column = code;
            CValue row;
            row.MakeArray(3);
            row.At(0) = CValue::FromInt(n);
            row.At(1) = CValue::FromString(code.c_str());
            row.At(2) = CValue::FromString(column.c_str());
            out.ArrayAppend(row);
        }
    }
    if (out.Count() == 0)
        return false;
    out.Sort();
    return true;
}

void CSizePriceEvents::BindFields()
{
    CDbTable* t = m_table;
    m_code = t->GetFieldIndex("T_CODE");
    m_price = t->GetFieldIndex("T_PRICE");
    m_size = t->GetFieldIndex("T_SIZE");
    m_yPrice = t->GetFieldIndex("Y_PRICE");
}
