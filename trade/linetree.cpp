#include "trade/linetree.h"

#include "core/dbtable.h"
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

void CNoteEvents::BindFields()
{
    CDbTable* t = m_table;
    m_pdate = t->GetFieldIndex("N_PDATE");
    m_key = t->GetFieldIndex("N_KEY");
    m_quant = t->GetFieldIndex("N_QUANT");
    m_is14 = t->GetFieldIndex("N_IS14");
    m_2date = t->GetFieldIndex("N_2DATE");
}
