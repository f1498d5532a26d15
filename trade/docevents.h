#pragma once
// CDocEvents: the sink of the documents table (work area 33, the working sub-period; 38, another
// period's copy; 37, a scratch copy without keys of its own). It completes a new document (its
// number from the store's counter of the working month, its display number and date), gives the
// keys of the sink-built orders, shows numbers, makes the pseudo documents of a store and
// sub-period, titles a document, and runs the guards every change runs first: the closed state,
// the accounting mark and the user lock.
//
// D_NUM: store code (2), month (2), sequence (4). Its display form is characters 1-2, "/", 5-8.
#include <string>

#include "core/dbevents.h"

class CValue;

class CDocEvents : public CDbEvents {
public:
    static constexpr int kDocs = 33, kScratch = 37, kOtherPeriod = 38;

    // The sink of table 33; none before it is bound.
    static CDocEvents* Docs();

    void BindFields() override;
    bool OnAppend(bool copy, CValue* value, CValue* initialValues) override;
    // Order 1 D_NUM; 2 D_FROM + D_DATE + D_NUM; 3 S_CODE + D_DATE; 4 D_DATE + C_CODE (dates as
    // YYYYMMDD).
    bool GetKeyText(std::string& out) override;

    // The display form of a number; empty and not noSeek: the current row's. With the date, the
    // date the number carries, else its row's, else the month's name.
    std::string NumberText(const std::string& number, bool withDate = false, bool noSeek = false);
    // The display form through the sink of table 33, or without any row when there is none.
    static std::string DisplayNumber(const std::string& number, bool withDate = false, bool noSeek = false);
    // The unidentified-receipts ("..") and opening-rest (".0") documents of a store for the working
    // sub-period, each made when missing; always true.
    bool MakeOpeningDocuments(const std::string& store, bool wholesale, std::string* opening,
                              std::string* unidentified);
    // "Вид: " with the type's name and the party; each argument may be none.
    std::string Title(const std::string* number, const std::string* type, const std::string* party, bool shortForm);
    // True when the document (the current row, or the row of the number) is closed; with warn its
    // text, as a five-button choice when `choice` is given (1 Отменить .. 5 Разрешить Все, 0 none).
    bool CheckClosed(bool warn, const std::string* number, int* choice);
    // False when the user stops at the accounting-mark question; going on clears the mark.
    bool CheckAccountingMark();
    bool ConfirmAccountingMark() { return CheckAccountingMark(); }
    // D_CLOSED := not open; reopening a marked document needs the mark question.
    bool SetClosed(bool open);
    // True when another user holds the document (819 unless quiet); else the current user takes it.
    bool CheckUserLock(bool quiet);
    // D_NEW := true on the header of the number (order and record kept), or on the current row.
    void MarkChanged(const std::string* number);
    // D_DOC := type + "/" + the next number of counter "V" + type for the working year.
    bool AssignRegisterNumber(const std::string* type);

    // Scan callbacks over the rows of a number: D_DOC and D_MEMO from a1, a2; D_FROM, L_CODE and
    // D_MEMO from a1, a2, a3. Both answer true.
    static bool SetDocAndMemo(CDbTable* table, CValue* block, CValue* a1, CValue* a2, CValue* a3);
    static bool SetParty(CDbTable* table, CValue* block, CValue* a1, CValue* a2, CValue* a3);

    int m_dnum = -1, m_scode = -1, m_ccode = -1, m_mcode = -1, m_dtype = -1, m_dopt = -1, m_dfrom = -1, m_ddate = -1;
    int m_dmemo = -1, m_dsum = -1, m_d68 = -1, m_dinsum = -1, m_d19 = -1, m_dsall = -1, m_drall = -1, m_drsum = -1;
    int m_dssum = -1, m_dissum = -1, m_dcsum = -1, m_dicsum = -1, m_dtsum = -1, m_dusum = -1, m_disv = -1;
    int m_dnpsum = -1, m_dnew = -1, m_disr = -1, m_lcode = -1, m_ddoc = -1, m_isopl = -1, m_ispart = -1;
    int m_yesopl = -1, m_dopl = -1, m_ucode = -1, m_dnpp = -1, m_dclosed = -1, m_bcode = -1, m_dbcnt = -1, m_ag = -1;
    int m_dnds10 = -1, m_dnds20 = -1, m_dsum10 = -1, m_dsum20 = -1, m_dnonds = -1, m_dvec = -1, m_dmst = -1;

private:
    bool NewNumber(const std::string& key, std::string& number);
    // The row of a number in order 1, appended with its type, party and memo when missing.
    void EnsurePseudoDocument(const std::string& number, const char* type, const std::string& memo, int option);
};
