#pragma once
// CDocNumberTradeEvents: the sink of the counters table in the trade module. Each counter row
// carries in S_REST one flag per sub-period of the year (bit n for sub-period n, n + 31 in report
// mode); on a store's row ("S" + store) it is the carried-rest flag of the carry-over.
#include "shell/counters.h"

class CDocNumberTradeEvents : public CDocNumberEvents {
public:
    // Exactly "S_REST", whatever the list held.
    bool GetRawFields(std::vector<std::string>& names) override;
    // Reads (and with a new value sets) the flag of the working sub-period on the current row;
    // false when the period has no sub-period code.
    bool RestFlag(bool* flagOut, const bool* newFlag) override;
    // The same for sub-period n of the current row's month.
    bool SubPeriodFlag(int subPeriod, bool* flagOut, const bool* newFlag);
};

// The counters sink of table 17; none before the table list is loaded.
CDocNumberEvents* TradeCounters();
