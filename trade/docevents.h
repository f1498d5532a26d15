#pragma once
// CDocEvents: the sink of the documents table (work area 33, the working sub-period; 38, another
// period's copy; 37, a scratch copy without keys of its own). It completes a new document (its
// number from the store's counter of the working month, its display number and date), gives the
// keys of the sink-built orders, shows numbers, makes the pseudo documents of a store and
// sub-period, titles a document, and runs the guards every change runs first: the closed state,
// the accounting mark and the user lock.
//
// D_NUM: store code (2), month (2), sequence (4). Its display form is characters 1-2, "/", 5-8.
#include <cstdint>
#include <functional>
#include <string>

#include "core/dbevents.h"
#include "core/value.h"

class CItemTaker;
class CValue;

// The marks of a number's first row as they were before a split set them.
struct CDocRowMarks {
    uint32_t record = 0;
    bool isr = false, part = false;
};

// What a batch re-post gives: clean, errors listed, or not run (tables not open or not had alone),
// with the headers left unchecked because another user held them.
// A result document's header as a stock count or cash-register report makes it.
struct CResultHeader {
    std::string store, party, type, memo;
    CValue date;
    bool paid = false, isr = false;
    std::string account;
};

struct CRepostResult {
    enum class EState { Clean, Errors, NotRun };
    EState state = EState::NotRun;
    int held = 0;
};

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
    // sub-period, each made when missing; false, nothing made and both numbers empty, when the
    // period has no sub-period code.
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
    // U_CODE emptied on the current row when this user holds it.
    void ReleaseUserLock();
    // D_NEW := true on the header of the number (order and record kept), or on the current row.
    void MarkChanged(const std::string* number);
    // D_DOC := type + "/" + the next number of counter "V" + type for the working year.
    bool AssignRegisterNumber(const std::string* type);

    // Scan callbacks over the rows of a number: D_DOC and D_MEMO from a1, a2; D_FROM, L_CODE and
    // D_MEMO from a1, a2, a3. Both answer true.
    static bool SetDocAndMemo(CDbTable* table, CValue* block, CValue* a1, CValue* a2, CValue* a3);
    static bool SetParty(CDbTable* table, CValue* block, CValue* a1, CValue* a2, CValue* a3);

    // Settlements (trade/settlement.cpp). Each works on the current row and writes it before it
    // returns; a row it tests and changes is tested and changed under the row's lock.
    //
    // D_SALL, D_RSUM, D_RALL := 0, the payment marks as the row's kind gives them.
    bool ResetSettlement();
    // D_BCNT closed by a prepayment (mode 1: '6'), by a debt write-off (mode 2: '8'), else either.
    bool IsAccountKind(int mode) const;
    // The document amount as the amount to pay (modes 1 and 3; other modes only write the row).
    bool AmountToPay(int mode);
    // D_RSUM := value (modes 1, 3); an empty value with useAmountToPay on a row without totals
    // applies the automatic amount instead. With totals the number's totals follow, checked.
    bool SetRowAmount(const CValue& value, bool useAmountToPay, bool totals, int mode);
    // The first row of the number gets the sums of its rows; with the check a difference from
    // what it held marks it D_ISR. A number not found changes nothing.
    void SetSettlementTotals(const std::string& number, bool check);
    bool SetPrepaymentDate();
    // False with 817 on an opening-debt row (no date).
    bool CheckOpeningDebt();
    void TogglePaid(double amount, int mode);
    // Splits the row's amount at `amount` (848), or takes it as the row's amount; true only when a
    // remainder row was made.
    bool SplitPayment(double amount, int mode, bool keepAmount);
    // The next D_NPP of the number ("01" for the first). With mark the first row gets D_ISR and
    // IS_PART; recordText receives the first row's record unless keep.
    std::string NextRowNumber(const std::string& number, bool mark, bool keep, std::string* recordText);
    // Appends a settlement row copied from the current one with the next D_NPP and, in mode 1, the
    // remainder as its amount. The current row stays current.
    bool DuplicateAsSettlement(int mode, double remainder);
    // Over the rows of the client in the current order (order 2): [0] balance before the period,
    // [1] payable in it, [2] paid; type "14" left out.
    void ClientBalance(double out[3], const std::string& client);
    // The "00*" + client row of an opening debt, made when missing.
    bool MakeOpeningDebtRow(const std::string& client, const std::string& name, double debt, double second);
    // Spreads what the client's rows closed by prepayment used over its "PP" rows' D_RALL.
    void ApplyPrepayments(const std::string& client);
    // The document amount in six slots by its type's class (money totals and the VAT register).
    void SplitSumByTypeClass(double out[6], const CValue& party, bool transfer, bool purchase, bool vatOff,
                             bool soldOff);

    // Recompute and re-post (trade/recompute.cpp).
    static constexpr int kDocumentSums = 23;
    //
    // Brings the current header with D_NEW up to date from its lines: sums, VAT split, settlement
    // state; errors go to the check-error list. True when none was recorded; `held` tells that
    // another user held the header, which is then left as it was.
    bool Recompute(bool postLines, bool* held = nullptr);
    // Every header of the table recomputed, by store; full (only with the documents and lines held
    // alone) empties every user lock and the error list first and posts every document.
    CRepostResult RepostAll(bool full);
    // Both tables reopened alone, reindexed with Is_Idx, lines without a header deleted, then the
    // full re-post; shared again in every case.
    CRepostResult Rebuild();
    // The 3x4 VAT table of the document's lines (rows: 20%, 10%, other rates).
    void Totals(CValue& out, const std::string& number, bool negate, bool purchase, bool lineByLine, bool last);

    // Conversions and deletion (trade/conversions.cpp), on the current header row.
    //
    // D_TYPE := type with what follows from it (payable state, memo, register number, the second
    // row of a transfer "13"); the same type changes nothing but D_OPT, except "13".
    bool ChangeType(const std::string& type, bool window);
    // Refused (false) when closed, held by another user or an accounting mark is not confirmed;
    // true when the rows of the number were deleted.
    bool DeleteDocument();
    // A "15" becomes a receipt "11": its lines first (one already "11" passed over), then the
    // header's type, then D_DOC and D_MEMO on every row. 780 when dated after the working period.
    bool ConvertToReceipt();
    // An order "23" becomes a sale "22" taking its quantities from the lots. Stock short: the
    // shortfall rows in table 35, ONERR23, window 59 over the journal, nothing changed. What a take
    // leaves stays an order line ("23" header, ONERR23, 834, false); a second run takes it.
    bool ConvertOrderToSale();
    // The sale goes into the store of T_SCODE through that day's transfer "13" from its store: the
    // header copied under a new number of that store (numbers zero but D_RSUM when D_ISR holds), its
    // lines relinked onto the transfer's lines, its settlement rows renumbered, the old header
    // deleted last. An order is made a sale first when convertOrder asks for it.
    bool MakeTransfer(bool convertOrder);
    // The date of every row and line of the document, passed on to its lines' takers; a receipt
    // passes number + date down its lots as T_KEY.
    bool ChangeDate(const CValue& date);

    // Stock counts and cash-register reports (trade/stockcount.cpp), on the current header row,
    // held for the user while they run (819 when another holds it). A count becomes a surplus
    // receipt "11" and a shortage write-off "20" and then goes; a report becomes a return "12" and a
    // sale "25", keeping what could not be taken under its memo. False when the catalogue does not
    // open, the document is held or a write was refused (what was made stays; a second run finishes).
    bool SettleStockCount();
    bool PostCashReport();

    int m_dnum = -1, m_scode = -1, m_ccode = -1, m_mcode = -1, m_dtype = -1, m_dopt = -1, m_dfrom = -1, m_ddate = -1;
    int m_dmemo = -1, m_dsum = -1, m_d68 = -1, m_dinsum = -1, m_d19 = -1, m_dsall = -1, m_drall = -1, m_drsum = -1;
    int m_dssum = -1, m_dissum = -1, m_dcsum = -1, m_dicsum = -1, m_dtsum = -1, m_dusum = -1, m_disv = -1;
    int m_dnpsum = -1, m_dnew = -1, m_disr = -1, m_lcode = -1, m_ddoc = -1, m_isopl = -1, m_ispart = -1;
    int m_yesopl = -1, m_dopl = -1, m_ucode = -1, m_dnpp = -1, m_dclosed = -1, m_bcode = -1, m_dbcnt = -1, m_ag = -1;
    int m_dnds10 = -1, m_dnds20 = -1, m_dsum10 = -1, m_dsum20 = -1, m_dnonds = -1, m_dvec = -1, m_dmst = -1;

private:
    // The result header of this user with the party, type, date and memo, else a new one.
    bool ResultHeader(const CResultHeader& wanted, uint32_t& header);
    // The header of this user with the party, date and memo and the type (typed) or none yet; 0
    // for none.
    uint32_t FindResultHeader(const CResultHeader& wanted, bool& typed);
    // The lots the lines of the result found again take from, posted (their rests recounted).
    void PostTakenLots(const CResultHeader& wanted);
    // Headers left without a number by an append that a dead process began: deleted.
    void DropBlankHeaders();
    std::string NextRowNumber(const std::string& number, bool mark, bool keep, std::string* recordText,
                              CDocRowMarks* marks);
    void RestoreMarks(const CDocRowMarks& marks);
    // The settlement row of DuplicateAsSettlement; `marks` gets the first row's marks as they were,
    // `added` the new row's record. A refused append or write puts the marks back.
    bool AppendSettlementRow(int mode, double remainder, CDocRowMarks* marks, uint32_t* added);
    // The lines posted (with postLines) and summed into the 23 sums and four flags; true when the
    // document has lines. Called without the header's lock: both take lot locks.
    bool SumLines(const std::string& number, bool postLines, int option, double sums[kDocumentSums], bool flags[4]);
    double TakenFromLots(const std::string& number);
    void RepostPass(bool full, bool postLines, CRepostResult& result);
    uint32_t SecondTransferRow(uint32_t header);
    // 780 and true when the current row is dated after the working period.
    bool DatedAfterPeriod();
    // Every row of the number written under its lock; false when one was refused.
    bool WriteRows(const std::string& number, const std::function<void(CDbTable&)>& write);
    // The current row's D_DOC and D_MEMO on every row of the number (895 when one is refused).
    bool CopyDocAndMemo(const std::string& number);
    static void SayNotWritten(const std::string& number);
    // The header of the transfer with this party and date, found or appended under the file lock.
    uint32_t TransferFor(const std::string& party, const CValue& date, const std::string& store);
    uint32_t FindTransfer(const std::string& party, const CValue& date);
    // The lines of a sale moved under its new number onto the transfer's lines; false at the first
    // line refused.
    bool MoveSaleLines(const std::string& from, const std::string& to, CItemTaker& taker, int option);
    bool MoveSettlementRows(const std::string& from, const std::string& to, uint32_t header);
    // The store's pseudo document of the working sub-period: mark ".." (unidentified receipts) or ".0".
    static std::string PseudoNumber(const std::string& store, const char* mark);
    bool ReturnLines(const std::string& number);
    void ClearCarriedRest(const std::string& store);
    bool NewNumber(const std::string& key, std::string& number);
    // The row of a number in order 1, appended with its type, party and memo when missing.
    void EnsurePseudoDocument(const std::string& number, const char* type, const std::string& memo, int option);
};
