/*
 * Pending edits are flushed before the lock is taken and again before it goes, so the reread drops
 * none of them and the lock covers the write.
 */
#include "trade/rowlock.h"

#include "core/dbtable.h"

CTradeRowLock::CTradeRowLock(CDbTable& table, EMode mode) : m_table(table)
{
    if (!table.IsTableOpen() || table.IsEof())
        return;
    table.Flush();
    m_record = table.GetRecNo();
    if (!table.IsOpenedShared()) {
        m_held = !table.IsReadOnly();
    } else {
        const bool before = table.HoldsRecordLock(m_record);
        m_held = before || (mode == EMode::Ask ? table.HoldRecordLockAsking(m_record) : table.HoldRecordLock(m_record));
        m_own = m_held && !before;
    }
    if (m_held)
        table.Refresh(false);
}

void CTradeRowLock::Release()
{
    if (!m_held)
        return;
    // Cleared first, so a second call, such as the destructor's after an explicit Release, does
    // nothing.
    m_held = false;
    if (m_table.IsTableOpen())
        m_table.Flush();
    if (m_own)
        m_table.ReleaseRecordLock(m_record);
    m_own = false;
}
