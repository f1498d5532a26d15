#pragma once
// CLineEvents: the sink of the document lines (work area 34, the working sub-period; 39, another
// period's lines; 64, the cash-register basket with the same layout). Every incoming line is a lot;
// a taker names its lot's T_VOL + N_PP in T_FROM. The sink keeps lots and takers consistent:
// posting recounts a lot from its takers, splits over-claims and relinks what has no lot onto the
// store's unlinked-receipts ("..") document; it sums documents and answers rests.
//
// Lot locks: an operation that decides on a lot's quantities holds the lot's CTradeRowLock from
// that read to its last dependent write. A second lot below a held one is only tried, never awaited.
#include <memory>
#include <string>
#include <vector>

#include "core/dbevents.h"
#include "core/fuzzy.h"
#include "trade/rowlock.h"

class CDocEvents;
class CErrListEvents;
class CItemEvents;
class CItemTaker;
class CLotHold;
class CLineTree;
class CValue;

// What the sink needs of the open document lines window; set by that window's handler, none while
// the window is closed.
class CLinesWindowLink {
public:
    virtual ~CLinesWindowLink() = default;
    // The window posts its document when it closes (an agreed distributed quantity).
    virtual void SetPostOnClose() = 0;
};

// The sums of the current line group, overwritten by each summing call.
struct CLineGroupSums {
    double quantity = 0;
    double moved = 0;
    double price = 0;
    double vatRate = 0;
    double salesTaxRate = 0;
    double amount = 0;
    bool hasRDate = false;
    double priceDifference = 0;
    double packages = 0;
    CPriceParts parts;
};

class CLineEvents : public CDbEvents {
public:
    static constexpr int kLines = 34, kOtherLines = 39, kBasket = 64;
    static constexpr int kDocumentSums = 23;

    // T_CTRL states. 5 to 9 mark a line while a split of it is under way (the state + 5).
    enum ERelink { kNoRelink = 0, kLeave = 1, kKeepFitting = 2, kTakeFromUnlinked = 3, kPassSource = 4 };
    static constexpr int kSplitMark = 5;

    // The sink of table 34 (39 with other); none before it is bound.
    static CLineEvents* Lines(bool other = false);

    void BindFields() override;
    void OnOpened() override;
    // Order 1 T_VOL+T_CODE, 2 T_FROM+T_CODE, 3 T_CODE+T_VOL+N_PP; none for others and for table 64.
    bool GetKeyText(std::string& out) override;

    // The header sink of this table's documents (33, or 38 for table 39); none when not bound.
    CDocEvents* Header() const;
    CItemEvents* Catalogue() const;
    CLineTree* Tree() const;

    // Reads of the current line.
    std::string Text(int index) const;
    std::string Trimmed(int index) const;
    double Number(int index) const;
    std::string Type() const { return Text(m_dtype); }
    std::string LotKey() const;   // T_VOL + N_PP + T_CODE
    std::string TakerKey() const; // T_CODE + T_FROM: the key of the line's lot in order 3

    bool IsOutgoing() const;
    static bool IsOutgoingType(const std::string& type);
    double SoldQuantity() const;
    double MovedQuantity() const;
    double QuantityNotMoved() const;
    double ReturnedQuantity() const;
    bool HasRDate() const;
    // The line's item in the catalogue, appended as an unknown item when missing.
    void EnsureCatalogueItem();
    void MarkDocumentChanged();
    // Marks a document of this table's period changed; while a lot is held, only after it is let go.
    void MarkDocumentChanged(const std::string& number);
    bool AddSizePrice();
    // A copy of the current line in the basket table with the group quantity of the sums cache.
    bool CopyToArea64();

    // Posting. No number: Cur_Doc; option < 0: none. True when no line error was recorded.
    bool PostLines(const std::string* number, bool recordErrors, int option, bool fixRests);
    // A "13" line's quantity goes to the T_PMOVE side, others to the T_MOVE side.
    void AddMoved(double& move, double& pmove) const;
    // Splits the current line so that it keeps `keep`; the copy with the rest becomes current.
    // False when the copy could not be made (nothing changed then).
    bool SplitLine(double keep, double& move, double& pmove);
    // The N_PP of the line of key (T_CODE + document) with the T_KEY, else the next free one.
    std::string NextLineNumber(const std::string& key, const std::string* tkey = nullptr, uint32_t* record = nullptr);
    // False when the table is already on the record that followed the line. Below a held lot the
    // takers it relinks are tried first, all of them: one held elsewhere changes nothing and leaves
    // its record in m_busy.
    bool MoveToDocument(const std::string* target, bool unlink, int mode, bool markChanged);
    void RelinkPending(const std::string& number, const std::string* target, bool unlink);
    void MarkForRelink(const std::string& number, std::string& storeDocument);
    // The 23 sums of the header sink's current document; false when it has no lines. Flags: none,
    // over-taken, carried rest disagrees, takes from an unlinked-receipts lot.
    bool SumDocument(bool full, std::vector<double>& sums, bool flags[4]);
    void RefreshFromHeader(bool full, bool outgoing, const CValue& date, const std::string& type,
                           const std::string& source, int option, double price, double vat, double salesTax);
    // [D_FROM, T_KEY, IN_PRICE, IN_NDS, IN_NP, NIL] of the line, passed to its takers unless onlyFill.
    void PassSourceFields(bool onlyFill, CValue* array);
    void RedistributeStoreLines(const std::string& number);

    // Group sums into the sums cache. By key: the group quantity; current: the record after the
    // group, 0 at the end.
    double SumLinesByKey(const std::string& key, bool purchase, bool currentOnly, uint32_t record);
    uint32_t SumCurrentLineGroup(bool purchase, bool currentOnly);
    // The quantity column: asks 821 when a distributed quantity falls (or always).
    void EditDistributedQuantity(const CValue& value, bool askAlways);
    bool ReturnFromCirculation(const std::string& key, bool checkGone);
    // Kind 1 purchase price, 2 purchase VAT rate, 3 purchase sales-tax rate.
    void ChangePrice(const CValue& value, const std::string& key, bool distributed, int kind, const CValue* extra);
    bool ChangePurchasePrice(double price, const CValue* extra, const bool* keepPrice);
    bool SetTaxes(double rate, bool vat, bool saleSide);
    bool SetSalePrice(double price, CValue* a, CValue* b);
    bool SetLineDate(const CValue& date, CValue* a, CValue* b);
    bool SetLotsSource(const std::string& key, const std::string& source);
    bool SetLineSource(const CValue& value, bool isSource);
    bool MakeReceiptLine();
    bool AddTakerQuantity(double& move, double& pmove);
    // The line operations a scan calls per line (CDbTable::CallSinkMethod): arguments as the
    // operations', the accumulators as numbers passed by reference.
    enum class ELineMethod {
        SetLineDate,
        SetLineSource,
        MakeReceiptLine,
        AddTakerQuantity,
        ChangePurchasePrice,
        SetTaxes,
        SetSalePrice,
        AddQuantity,
    };
    void LineMethod(ELineMethod method, CValue& out);
    // The catalogue's IN_DATE (and IN_PRICE when given) follow a receipt dated on or after IN_DATE.
    void RaiseCataloguePurchase(const CValue& date, const CValue* price);

    // Rests (the read side).
    double RestByKey(const std::string& key);
    void LastRestPrice(const std::string& key, double& price);
    // The item stock rows (table 35) from the lines of an item, or of all.
    void BuildItemStock(const std::string* code);
    static constexpr int kRestSums = 44;
    using CRestCondition = bool (CLineEvents::*)(CValue* a1, CValue* a2, CValue* a3);
    // The 44 rest sums over the lines from the current one while the condition holds; false when
    // no line was counted (or Esc was pressed, with a cancel flag).
    bool SumRestColumns(std::vector<double>& sums, CRestCondition condition, bool opening, bool rest,
                        bool transfersAsDifferences, bool* cancelled, CValue* a1, CValue* a2, CValue* a3);
    void AddToRestColumn(std::vector<double>& sums, int k, double quantity, const std::string& type, bool round);
    // A "22" or "25" line with D_CTRL: the quantity that follows it into the next period.
    bool CarryQuantity(double& quantity);
    bool MatchDocPrefixItem(CValue* withItem, CValue* prefix, CValue* code);
    bool MatchItem(CValue* code, CValue* unused1, CValue* unused2);
    bool MatchDocPrefixAndItem(CValue* prefix, CValue* code, CValue* unused);
    // Each basket record through the taker into the open document; stops at the first refused.
    void TakeArea64Lines(CItemTaker& taker);

    // A step that found a line below its held lot busy (m_busy) let the lot go and starts again
    // from its read: after a short random pause, and every few rounds once that line could be had,
    // asking the busy question (537) with nothing held. False when the user gave up.
    static constexpr int kRoundsBeforeAsking = 5;
    bool AwaitRetry(int round);
    uint32_t m_busy = 0;

    // Writes a number when it differs from the stored one (fuzzy); true when it wrote.
    bool SetNumber(int index, double value);
    bool SetText(int index, const std::string& text);

    int m_tvol = -1, m_dtype = -1, m_dopt = -1, m_dfrom = -1, m_dout = -1, m_ddate = -1, m_tkey = -1;
    int m_tfrom = -1, m_npp = -1, m_tcode = -1, m_inPrice = -1, m_inNds = -1, m_inNp = -1, m_tprice = -1;
    int m_tnds = -1, m_tnp = -1, m_cprice = -1, m_cinprice = -1, m_tquant = -1, m_tmove = -1, m_tpmove = -1;
    int m_trest = -1, m_trmove = -1, m_tmst = -1, m_tisv = -1, m_tret = -1, m_fdate = -1, m_rdate = -1;
    int m_dctrl = -1, m_tctrl = -1;

    int m_decimals = 2;
    CLineGroupSums m_sums;
    bool m_wholePackages = true;
    CLinesWindowLink* m_window = nullptr;

private:
    friend class CLotHold;
    enum class EStep { Done, Retry, Stop };
    struct CPostState;
    EStep PostLine(CPostState& state, bool& ok);
    EStep RepairSplits(const std::string& lotKey);
    void FlushMarks();
    void FinishGroupSums(bool mst, bool twoC, double perPackage, uint32_t record, bool writePackages);
    double PerPackage() const;
    void TakeGroupSide(bool purchase);
    void AddGroupLine(bool purchase, bool withMoves);
    void RecountFromTakers(bool agreed);

    std::vector<std::string> m_marks; // documents to mark once the held lot is let go
    int m_holding = 0;                // lots held by the operation in progress
};

// Holds the current line as a lot: marks asked for meanwhile wait until it is let go.
class CLotHold {
public:
    CLotHold(CLineEvents& lines, bool tryOnly);
    ~CLotHold();
    CLotHold(const CLotHold&) = delete;
    CLotHold& operator=(const CLotHold&) = delete;
    bool Held() const;
    explicit operator bool() const { return Held(); }

private:
    CLineEvents& m_lines;
    std::unique_ptr<CTradeRowLock> m_lock;
};

// A scope that keeps a table's order and record (and its filter switched off, when asked) and puts
// them back on every exit.
class CLinePlace {
public:
    CLinePlace(CDbTable& table, int order, bool filterOff = false);
    ~CLinePlace();
    uint32_t Record() const { return m_record; }
    CLinePlace(const CLinePlace&) = delete;
    CLinePlace& operator=(const CLinePlace&) = delete;

private:
    CDbTable& m_table;
    uint32_t m_record;
    int m_order;
    std::string m_filter;
    bool m_filterOff;
};
