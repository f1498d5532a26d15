#pragma once
// CItemTaker: takes quantities of an item from its lots into a document. It walks the item's lots of
// a store oldest first (order 3 of the lines), lowers each lot's rest and writes the taking line
// with the lot reference; a positive quantity gives back to the lots, newest first. It also lists
// what is available for the pick lists and turns basket records into document lines.
//
// Several users: each lot is held (its record lock) from the read of its rest to the write of the
// lot after the taking line, so two takers never hand out one unit twice.
#include <map>
#include <string>

#include "core/value.h"

class CDbTable;
class CLineEvents;

// What the document lines window gives a taker made with it as its source.
struct CItemTakerSource {
    std::string targetNumber, targetType, destination, lotPrefix;
    CValue targetDate, targetStart;
    int targetOption = 0;
};

class CItemTaker {
public:
    explicit CItemTaker(const CItemTakerSource* source = nullptr);
    virtual ~CItemTaker() = default;

    // What is left unsatisfied (not negative); a negative quantity takes, a positive one gives back.
    double Take(double quantity, const std::string* key, double price, double purchasePrice);
    // Takes an item into the target (message 834 on a shortfall); false without a target number.
    bool TakeReport(const std::string& code, double quantity, double price, double vat, double purchasePrice);
    // Message 834: only `taken` units of the item could be taken.
    static void ReportShortfall(double taken, const std::string& code);
    // Writes the taking line of `quantity` from the current lot into the target, and then the lot.
    // Carry: the current line of table 34 carries its rest into table 39 (the next period).
    void WriteOffLine(double quantity, const std::string& target, bool carry, std::string* lotReference, bool keepPrice,
                      bool withoutRest, double price, double purchasePrice);
    // A sale line's quantity moved into the transfer target: the current lot of table 34 gives it
    // back (T_MOVE) and passes it to a new "13" line (T_PMOVE) in one step under its lock; the
    // line's new lot reference goes to the out argument. False when the lot or the write is refused.
    bool TransferFromLot(double quantity, std::string* lotReference);
    double Available(const std::string& key, bool fill);
    bool IsEligibleLot();
    // The current basket record into lines of the target; false when it cannot be turned.
    bool MakeLotFromLine();

    // The owner's settings.
    void SetWholeStock(bool on) { m_wholeStock = on; }
    void SetSoldItems(bool on) { m_soldItems = on; }
    void SetRestStatement(bool on) { m_restStatement = on; }
    void SetPriceMatch(bool on) { m_priceMatch = on; }
    void SetOrderReservation(bool on) { m_reserve = on; }
    void SetTargetNumber(const std::string& v)
    {
        m_target = v;
        m_carryTargets.clear();
    }
    void SetTargetType(const std::string& v) { m_targetType = v; }
    void SetTargetStart(const CValue& v) { m_targetStart = v; }
    void SetTargetDate(const CValue& v) { m_targetDate = v; }
    void SetDestination(const std::string& v) { m_destination = v; }
    void SetLotPrefix(const std::string& v) { m_lotPrefix = v; }
    void SetTargetOption(int v) { m_targetOption = v; }
    void SetTransferBookkeeping(bool on) { m_transfer = on; }
    void SetDocumentContext(bool on) { m_context = on; }
    void SetClientKey(const std::string& v) { m_clientKey = v; }
    void SetPickWindow(int v) { m_pickWindow = v; }
    void SetOwnerMode(int v) { m_ownerMode = v; }
    void SetSalesTaxRate(double v) { m_salesTax = v; }
    void SetPriceEvenIfZero(bool on) { m_priceEvenIfZero = on; }

    bool OtherPeriod() const { return m_otherPeriod; }
    bool DocumentContext() const { return m_context; }
    bool ReservesOrders() const { return m_reserve; }
    const std::string& TargetNumber() const { return m_target; }

private:
    enum class ELot { Taken, Passed, Stop };
    // What a take knows of the target's lines of the item it takes.
    struct CTargetCache {
        bool valid = false;
        std::string key;
        bool hasLines = false;
        double price = 0, purchasePrice = 0;
        std::string last = "00";
        int firstState = 0;
        uint32_t first = 0; // the first line's record
        bool lastRestPriceRead = false;
        double lastRestPrice = 0;
    };
    class CCacheScope {
    public:
        explicit CCacheScope(CTargetCache& cache) : m_cache(cache) { m_cache = CTargetCache(); }
        ~CCacheScope() { m_cache = CTargetCache(); }
        CCacheScope(const CCacheScope&) = delete;
        CCacheScope& operator=(const CCacheScope&) = delete;

    private:
        CTargetCache& m_cache;
    };
    CLineEvents* LotsSink() const;
    bool SaleReturnCase(const std::string* key) const;
    double Offer(CLineEvents& lots, bool saleReturn) const;
    // One lot under its lock: what it gives of `wanted` (0 when passed over).
    ELot TakeFromLot(CLineEvents& lots, double wanted, double& part, bool saleReturn, double price,
                     double purchasePrice);
    double GiveBack(CLineEvents& lots, const std::string& key, double quantity);
    // The line of the item in the target for lines without lots, found or appended; false when neither.
    bool TargetLineWithoutLot(CLineEvents& lines, const std::string& code);
    bool WriteTaking(double quantity, const std::string& target, std::string* lotReference, bool keepPrice,
                     bool withoutRest, double price, double purchasePrice, bool carry);
    // Carry mode: the target's line an earlier carry-over wrote for the lot, found among the lot's
    // takers (order 2); 0 when there is none.
    uint32_t CarriedLine(CLineEvents& lines, const std::string& reference, const std::string& key,
                         const std::string& carriedKey);
    bool UpdateCarriedLine(CLineEvents& lines, uint32_t record, double quantity, bool withoutRest, double price,
                           double carriedPrice, const CValue& carriedDate, const double carriedIn[3]);
    // The fields of a line without a lot from N_PP on, with the quantity added and the rest.
    void FillLineWithoutLot(CLineEvents& lines, const std::string& code, double quantity);
    bool HasStockRow(const char* field, double value) const;
    std::string StockRowText(const char* field) const;

    CLineEvents* m_lines;
    CLineEvents* m_otherLines;
    bool m_otherPeriod = false;
    bool m_wholeStock = false;
    bool m_soldItems = false;
    bool m_restStatement = false;
    bool m_priceMatch = false;
    bool m_reserve = false;
    std::string m_target, m_targetType, m_destination, m_lotPrefix, m_clientKey;
    CValue m_targetStart, m_targetDate;
    int m_targetOption = 0;
    bool m_transfer = false;
    bool m_context = false;
    int m_pickWindow = 0;
    int m_ownerMode = 0;
    double m_salesTax = 0;
    // Carry mode, by item: what the target's lines of the item are. The carry-over is the only
    // writer of its opening document while it runs, so each item's lines are read once, not once
    // for every lot.
    std::map<std::string, CTargetCache> m_carryTargets;
    bool m_priceEvenIfZero = false;
    CTargetCache m_cache;
    double m_restToLower = 0;
    double m_moveToLower = 0; // a transfer: the sale's quantity given back to the lot in the same write // the held
                              // lot's rest that falls with the taking line being written
};
