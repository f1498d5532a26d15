/*
 * Collects check errors as rows of one table, one row per number, with up to four flags each.
 * AddError is the way in: it may empty the list once, then finds or appends the row and sets the
 * flags under a row lock. BindFields must have run first, as every write goes through its field
 * indexes.
 */
#include "trade/errlist.h"

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/value.h"
#include "trade/placekeeper.h"
#include "trade/rowlock.h"

CErrListEvents* CErrListEvents::List()
{
    CDbTable* t = GetTableByNumber(kTable);
    return t ? dynamic_cast<CErrListEvents*>(t->Events()) : nullptr;
}

void CErrListEvents::BindFields()
{
    CDbTable* t = m_table;
    m_dnum = t->GetFieldIndex("D_NUM");
    m_ddate = t->GetFieldIndex("D_DATE");
    m_err1 = t->GetFieldIndex("ERR1");
    m_err2 = t->GetFieldIndex("ERR2");
    m_err3 = t->GetFieldIndex("ERR3");
    m_err4 = t->GetFieldIndex("ERR4");
    m_tp = t->GetFieldIndex("TP");
}

bool CErrListEvents::Clear() { return EmptyTable(*m_table); }

bool CErrListEvents::IsEmpty()
{
    CDbTable& t = *m_table;
    // Stops at the first row not marked deleted, which moves the table's current record.
    for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
        if (!t.IsDeleted())
            return false;
    return true;
}

bool CErrListEvents::AddError(const std::string& number, int type, const CValue& date, bool flag1, bool flag2,
                              bool flag3, bool flag4)
{
    CDbTable* t = m_table;
    if (!t || !t->IsTableOpen())
        return false;
    // The flag drops before the emptying, so later errors of the same check join the list instead
    // of wiping it.
    if (m_emptyOnFirstAdd && !m_keep) {
        m_emptyOnFirstAdd = false;
        if (!Clear())
            return false;
    }
    std::string key = number;
    // GetText gives the field at full width, so a shorter number is padded with blanks to compare
    // equal.
    if (const int width = t->GetFieldWidth(m_dnum); static_cast<int>(key.size()) < width)
        key.resize(static_cast<size_t>(width), ' ');
    if (!t->Seek(key, false) || t->GetText(m_dnum) != key) {
        if (!t->Append(false, false, nullptr, nullptr))
            return false;
        t->PutInt(m_tp, type);
        t->PutText(m_dnum, number);
        t->PutValueAt(m_ddate, date.IsDate() ? date : CValue::EmptyDate());
    }
    // Another user may be adding flags to the same row: only under its lock is a reread row set.
    CTradeRowLock lock(*t);
    if (!lock)
        return false;
    const int flags[] = {flag1 ? m_err1 : -1, flag2 ? m_err2 : -1, flag3 ? m_err3 : -1, flag4 ? m_err4 : -1};
    for (const int field : flags)
        if (field >= 0)
            t->PutValueAt(field, CValue::FromLogical(true));
    return t->Flush();
}
