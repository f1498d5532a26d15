#include "trade/linetree.h"

#include "core/dbtable.h"
#include "core/array.h"
#include "core/value.h"
#include "trade/docevents.h"
#include "trade/lines.h"
#include "trade/rowlock.h"
#include "xbase/codepage.h"

std::string CLineTree::GetParentCode()
{
    return m_climbing ? m_lines->TakerKey() : m_lines->Text(m_lines->m_tfrom) + m_lines->Text(m_lines->m_tcode);
}

std::string CLineTree::GetNodeCode() { return m_lines->LotKey(); }

std::string CLineTree::GetNodeName()
{
    CLineEvents& l = *m_lines;
    return Utf8ToCp1251("Из ") + l.Type() + " " + CDocEvents::DisplayNumber(l.Trimmed(l.m_tvol)) + " "
           + m_table->GetFieldValue(l.m_ddate).FormatAsText(false, true);
}

bool CLineTree::IsRoot()
{
    if (m_mode == kDate || m_mode == kSalePrice)
        return false;
    if (m_mode == kSource && m_lines->Type() == "31")
        return false;
    return CFuzzyNum(m_lines->MovedQuantity()).Greater(0);
}

void CLineTree::OnLoop()
{
    CTradeRowLock lock(*m_table);
    if (!lock)
        return;
    m_table->PutText(m_lines->m_tfrom, "");
    m_table->Flush();
}

bool CLineTree::VisitAfter(bool& skip, CValue* a1, CValue* a2, CValue* a3)
{
    if (m_deleteMode)
        return CDbTree::VisitAfter(skip, a1, a2, a3);
    CLineEvents& l = *m_lines;
    CDbTable* t = m_table;
    const CValue none;
    const CValue& value = a1 ? *a1 : none;
    bool mark = false;
    {
        CTradeRowLock lock(*t);
        if (!lock)
            return true;
        switch (m_mode) {
        case kDate: {
            CValue date = value;
            t->PutValue(l.m_fdate, date);
            break;
        }
        case kSource:
        case kCarrySource: {
            mark = true;
            const int fields[] = {l.m_dfrom, l.m_tkey, l.m_inPrice, l.m_inNds, l.m_inNp};
            for (int i = 0; i < 5; ++i)
                if (const CValue* element = value.ElementAt(i)) {
                    CValue copy = *element;
                    t->PutValue(fields[i], copy);
                }
            break;
        }
        case kSalePrice:
            if (l.Type() != "12") {
                t->PutDouble(l.m_cprice, l.Number(l.m_tprice) - value.ToDouble());
                mark = true;
            }
            break;
        case kVat:
        case kSalesTax:
            t->PutDouble(m_mode == kVat ? l.m_inNds : l.m_inNp, value.ToDouble());
            mark = !m_top;
            break;
        case kLotsSource: t->PutText(l.m_dfrom, std::string(value.TextView())); break;
        default: break;
        }
        t->Flush();
    }
    if (mark)
        l.MarkDocumentChanged();
    return true;
}

void CNoteEvents::BindFields()
{
    CDbTable* t = m_table;
    m_pdate = t->GetFieldIndex("N_PDATE");
    m_key = t->GetFieldIndex("N_KEY");
    m_quant = t->GetFieldIndex("N_QUANT");
    m_is14 = t->GetFieldIndex("N_IS14");
    m_2date = t->GetFieldIndex("N_2DATE");
}
