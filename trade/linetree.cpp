/*
 * Adapts the lines table to the tree walk of CDbTree by supplying the keys that join lots and
 * takers, the test for descending and the handling of circles. ChainIsReal climbs from a taker
 * towards its first lot; its answer lives in one CValue, which VisitChild gets as an argument and
 * OnLoop reaches through m_climbValue. CNoteEvents just binds its fields.
 */
#include "trade/linetree.h"

#include "core/dbtable.h"
#include "core/value.h"
#include "trade/docevents.h"
#include "trade/lines.h"
#include "trade/rowlock.h"
#include "xbase/codepage.h"

std::string CLineTree::GetParentCode()
{
    return IsWalkingChildren() ? m_lines->TakerKey()
                               : m_lines->Text(m_lines->m_tfrom) + m_lines->Text(m_lines->m_tcode);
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
    // The fuzzy comparison keeps a rounding remainder in the moved quantity from counting as
    // takers.
    return CFuzzyNum(m_lines->MovedQuantity()).Greater(0);
}

bool CLineTree::VisitChild(CValue* a1, CValue*, CValue*)
{
    const bool real = m_lines->Trimmed(m_lines->m_tvol).find("..") == std::string::npos;
    if (a1)
        *a1 = CValue::FromLogical(real);
    return real;
}

bool CLineTree::ChainIsReal(const std::string& key)
{
    // Starts as true, so a key under which no line is visited counts as real.
    CValue value = CValue::FromLogical(true);
    m_climbValue = &value;
    WalkChildren(key, 3, &value, nullptr, nullptr);
    // The pointer refers to a local and must not outlive this call.
    m_climbValue = nullptr;
    return value.ToLogical();
}

void CLineTree::OnLoop()
{
    if (IsWalkingChildren()) {
        // A climb that comes round again ends with false and changes nothing.
        if (m_climbValue)
            *m_climbValue = CValue::FromLogical(false);
        return;
    }
    // If the lock is not obtained, the lot reference stays as it was.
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
