#pragma once
// Firm requisites: the organisations (table 28, "00000" the own firm, made from the working firm's
// record when the table is first opened without it), their bank accounts (table 30, window 29) and
// the banks (table 29, window 30). GetFirmRequisites fills arrays of 18 requisites for printed
// documents, choosing the rows through the windows as the user would.
#include <string>

#include "core/dbevents.h"

class CValue;

class COrgEvents : public CDbEvents {
public:
    static constexpr int kTable = 28;
    static constexpr const char* kOwnFirm = "00000";

    void BindFields() override;
    // Makes the own firm's row when it is missing.
    void OnOpened() override;
    // Order 1 CODE; 2 the first 25 characters of C_NAME; 3 C_COUNT and the first 20 of C_NAME;
    // 4 A_CODE.
    bool GetKeyText(std::string& out) override;
    // C_TYPE and C_NAME of the current record, joined by a blank; C_NAME alone without a type.
    std::string FullName() const;

    int m_code = -1, m_type = -1, m_name = -1, m_inn = -1, m_okonx = -1, m_okpo = -1, m_tel = -1, m_addr = -1;
    int m_dir = -1, m_bux = -1, m_kas = -1, m_klad = -1, m_kpp = -1, m_account = -1, m_count = -1;
};

// The tables and windows the requisites come from; all unset in the base.
class CFirmReqBase {
public:
    virtual ~CFirmReqBase() = default;
    // May rewrite an organisation code before its bank account is looked up.
    virtual std::string AccountCode(const std::string& code) { return code; }

    int m_orgTable = 0, m_accountTable = 0, m_bankTable = 0;
    int m_orgWindow = 0, m_accountWindow = 0, m_bankWindow = 0;
};

class CFirmTables : public CFirmReqBase {
public:
    CFirmTables();
};

// Number of values in a requisites array.
constexpr int kFirmRequisites = 18;

// Fills `own` with the requisites of the default code ("00000" when none) and `party` with those of
// `code` (only `own` when the code is the default); kind 2 adds the bank account to both, 3 to the
// own firm's, 4 to the party's. A window that gives no row ends the filling: what was filled stays,
// the answer is false. Stop := not the answer.
bool GetFirmRequisites(CFirmReqBase& tables, const CValue* code, CValue* own, CValue* party, int kind,
                       const CValue* defaultCode);
