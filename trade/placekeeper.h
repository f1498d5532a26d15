#pragma once
// CPlaceKeeper: a table's order and record, given back at the end of the scope. EmptyTable: every
// row of a scratch table gone.
#include <cstdint>

#include "core/dbtable.h"

class CPlaceKeeper {
public:
    CPlaceKeeper(CDbTable& t, int order) : m_table(t), m_record(t.GetRecNo()), m_order(t.SetOrder(order)) {}
    ~CPlaceKeeper()
    {
        m_table.SetOrder(m_order);
        if (m_record != 0)
            m_table.GoTo(m_record, false);
    }
    CPlaceKeeper(const CPlaceKeeper&) = delete;
    CPlaceKeeper& operator=(const CPlaceKeeper&) = delete;

private:
    CDbTable& m_table;
    uint32_t m_record;
    int m_order;
};

// Other users may have the table open: a shared table is emptied row by row, one had alone zapped.
inline bool EmptyTable(CDbTable& t)
{
    if (!t.IsOpenedShared())
        return t.Zap();
    bool ok = true;
    for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
        if (!t.IsDeleted() && !t.Delete())
            ok = false;
    return ok;
}
