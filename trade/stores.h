#pragma once
// The sinks of the stores (table 27) and of the price tags by size (table 49): field binding, the
// lookup of a store's name and firm, and the list of the stores that reports show.
#include <string>

#include "core/dbevents.h"

class CValue;

class CStoreEvents : public CDbEvents {
public:
    static constexpr int kTable = 27;

    void BindFields() override;
    // The store's name (trimmed) and firm code (F_CODE) by the first characters of the code; both
    // empty when no store has it. When the table cannot be opened the name is empty and the firm
    // code is left as it was.
    static void Lookup(const std::string& code, std::string& name, std::string* firmCode);
    // [position, S_CODE, S_REP or S_CODE] of every store with a report position (N_REP above 0),
    // sorted; when none has one, every store numbered in order. False when the list is empty.
    static bool ListForReport(CValue& out);

    int m_code = -1, m_name = -1, m_rst = -1, m_prv = -1, m_firm = -1, m_report = -1, m_reportName = -1;
};

class CSizePriceEvents : public CDbEvents {
public:
    static constexpr int kTable = 49;

    void BindFields() override;

    int m_code = -1, m_price = -1, m_size = -1, m_yPrice = -1;
};
