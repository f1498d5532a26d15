#pragma once
// The sink of the clients (table 31): suppliers have codes beginning '1', buyers '2'. It binds the
// fields, builds the keys of its two orders and finds a client's name by code. New clients get
// their code and organisation in the posting rules.
#include <string>

#include "core/dbevents.h"

class CValue;

class CClientEvents : public CDbEvents {
public:
    static constexpr int kTable = 31;

    void BindFields() override;
    // Order 1 C_CODE; order 2 the first character of C_CODE and C_NAME.
    bool GetKeyText(std::string& out) override;
    // The name (trimmed) of the client with the code, and its organisation code into `organisation`
    // (made blank when the client is not found); the table's order and record are kept. Without a
    // code the current record is read. Empty when the table is not open.
    static std::string NameByCode(const std::string& code, CValue* organisation);

    int m_code = -1, m_name = -1, m_memo = -1, m_org = -1, m_rowPaid = -1, m_agent = -1, m_bad = -1, m_bonus = -1;
};
