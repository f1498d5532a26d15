#pragma once
// Tables whose records carry dependents under their code: the nodes (table 13), whose constants
// are the records of table 18 under the node's code, and the procedures (table 21), whose formula
// lines are the records of table 22 under the procedure's code. A new record gets the next code;
// a copy takes its dependents along, best effort; a deleted leaf node takes its constants with it.
#include <string>

#include "core/dbevents.h"

class CNodeEvents : public CDbEvents {
public:
    static constexpr int kTable = 13;

    void BindFields() override;
    bool OnAppend(bool copy, CValue* value, CValue* initialValues) override;
    bool MayDelete() override;

    int m_node = -1;

private:
    // ROOT of the table's tree walker; without a walker no node is a group.
    bool IsGroup() const;
};

class CReqListEvents : public CDbEvents {
public:
    static constexpr int kTable = 21;
    static constexpr int kLinesTable = 22;

    void BindFields() override;
    bool OnAppend(bool copy, CValue* value, CValue* initialValues) override;

    int m_dop = -1, m_code = -1, m_npp = -1, m_name = -1, m_key = -1, m_inc = -1;
};
