#pragma once
// The sink of the clients (table 31): suppliers have codes beginning '1', buyers '2'. It binds the
// fields, builds the keys of its two orders, finds a client's name by code, and completes a new
// client: its code from the supplier or buyer counter, its name and organisation from a pick.
#include <string>

#include "core/dbevents.h"

class CValue;

class CClientEvents : public CDbEvents {
public:
    static constexpr int kTable = 31;
    static constexpr int kOrganisations = 28, kPartyWindow = 32;

    void BindFields() override;
    // Order 1 C_CODE; order 2 the first character of C_CODE and C_NAME.
    bool GetKeyText(std::string& out) override;
    // A new client: the next code of counter "PST" ("1…", with IsTo) or "POK" ("2…"); a copy or
    // initial values keep their values (the name from window 32's row when IsAlfa holds), else the
    // user picks the organisation in window 28. False (the client dropped) at the counter's limit
    // (538) or without a pick.
    bool OnAppend(bool copy, CValue* value, CValue* initialValues) override;
    // The name (trimmed) of the client with the code, and its organisation code into `organisation`
    // (made blank when the client is not found); the table's order and record are kept. Without a
    // code the current record is read. Empty when the table is not open.
    static std::string NameByCode(const std::string& code, CValue* organisation);

    int m_code = -1, m_name = -1, m_memo = -1, m_org = -1, m_rowPaid = -1, m_agent = -1, m_bad = -1, m_bonus = -1;
};
