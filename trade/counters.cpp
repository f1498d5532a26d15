/*
 * Keeps one flag per sub-period as a bit in the S_REST set of the current counter row. RestFlag
 * takes the sub-period from the period's number prefix and hands it to SubPeriodFlag, which reads
 * the set, reports the old bit and puts back the new one. Neither moves the cursor or flushes, so
 * choosing the row and saving it are up to the caller.
 */
#include "trade/counters.h"

#include <cstdlib>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/names.h"
#include "core/value.h"
#include "shell/period.h"

namespace {

// Must leave room for the report bits: sub-period 39 in report mode lands on 39 + 31 = 70.
constexpr int kRestBits = 70;
constexpr int kReportOffset = 31;

} // namespace

bool CDocNumberTradeEvents::GetRawFields(std::vector<std::string>& names)
{
    names.assign(1, "S_REST");
    return true;
}

bool CDocNumberTradeEvents::RestFlag(bool* flagOut, const bool* newFlag)
{
    CPeriod* period = GetPeriod();
    if (!period || period->m_numberPrefix.size() < 3)
        return false;
    // Skips the first two characters: prefix "0312" gives sub-period 12.
    return SubPeriodFlag(std::atoi(period->m_numberPrefix.c_str() + 2), flagOut, newFlag);
}

bool CDocNumberTradeEvents::SubPeriodFlag(int subPeriod, bool* flagOut, const bool* newFlag)
{
    CDbTable* t = m_table;
    if (!t || m_srest < 0)
        return false;
    int n = subPeriod;
    if (GetEval() && GetVariable(SysVars().IsRep).ToLogical())
        n += kReportOffset;
    CValue bits = CValue::FromBitSet(kRestBits);
    if (!t->GetValue(m_srest, bits) || !bits.IsBitSet())
        bits = CValue::FromBitSet(kRestBits);
    // A store's numbering row of the month is the same row; made by the numbering, its field is
    // blank and reads as a set without bits, which could never take one.
    if (bits.Width() < CValue::FromBitSet(kRestBits).Width()) {
        CValue wide = CValue::FromBitSet(kRestBits);
        for (int k = 1; k <= kRestBits; ++k)
            if (bits.TestBit(k))
                wide.SetBit(k);
        bits = wide;
    }
    // Taken before the write below, so a caller passing both pointers gets the old flag.
    if (flagOut)
        *flagOut = bits.TestBit(n);
    if (newFlag) {
        if (*newFlag)
            bits.SetBit(n);
        else
            bits.ClearBit(n);
        t->PutValue(m_srest, bits);
    }
    return true;
}

CDocNumberEvents* TradeCounters()
{
    CDbTable* t = GetTableByNumber(CDocNumberEvents::kTable);
    return t ? dynamic_cast<CDocNumberEvents*>(t->Events()) : nullptr;
}
