#pragma once
// CRestCarryOver: a period's ends carried into the next period. Item rests: every lot's rest of a
// store becomes an opening line of the store's opening-rest document (".0") in the next period's
// lines (table 39), its future orders move there with their lines, and the store's carried-rest bit
// of the sub-period is set. Client balances: open settlement rows, prepayment rests and the opening
// debt of every client go to the next period's documents (table 38). The working period is stepped
// forward while it runs and stays there on success.
//
// A stop part-way leaves what running it again replaces: every step finds what an earlier run
// wrote before it adds, and deletes only after what replaces it is written.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/value.h"

class CDocEvents;
class CLineEvents;
class CItemTaker;

class CRestCarryOver {
public:
    static constexpr int kStores = 27, kClients = 31, kDocs = 33, kLines = 34, kNextDocs = 38, kNextLines = 39,
                         kStatement = 43;

    // The window the carry-over was started from decides what it carries.
    explicit CRestCarryOver(int window);

    // Client statement windows (57, 41) carry balances, the others item rests; windows 27, 49 and 57
    // carry every store or client, the others the current one.
    bool Run();
    bool CarryItemRests();
    // The rests of one store; the period is the next one, the source tables are open in the working
    // period and the target tables in the next.
    bool WriteStoreRests(const std::string& store, bool wholesale);
    bool CarryClientBalances();
    bool WriteClientBalance();
    bool CarryPrepayments(const std::string& client, const std::string& name, bool single, bool rowByRow,
                          bool byPaymentDate);

    // Something was written: a stop from now on leaves work for a second run.
    bool Wrote() const { return m_wrote; }

private:
    // Orders "23" and documents "15" of the store dated on or after the next period's first day,
    // document by document: the header copied, its lines copied, the lines deleted, the header last.
    bool MoveFutureOrders(const std::string& store);
    bool MoveDocument(uint32_t header);
    // The lines of a sale with its carried flag go with their quantity still to come.
    bool CarrySaleLine(CItemTaker& taker, const std::string& opening);
    bool MarkCarried(const std::string& store);
    // Records an earlier run's append left blank (cut before its first write).
    void DeleteBlankRecords();
    // A client's row of the next period, found by number (and D_NPP) or appended, written from `image`;
    // its record is remembered as written.
    bool CopySettlementRow(const std::string& image, const std::string& number, const std::string& npp,
                           bool byRowNumber, uint32_t* record);
    bool KeepsOldRow(CDocEvents& next, const std::string& prefix);

    int m_window;
    bool m_all;
    bool m_wrote = false;
    std::string m_sourceCode; // the working sub-period's code (month and part)
    int m_sourceYear = 0, m_sourceMonth = 0;
    std::string m_nextStart; // the next period's first day, YYYYMMDD
    CValue m_sourceStart;
    std::set<uint32_t> m_written; // next-period document rows the client carry-over wrote
};

// Command 33135 from a window: 782 without full rights, 879 without a set period, the question 880
// with the next period's first day, the carry-over, and on success the window reopened. True when the
// carry-over ran and succeeded.
bool RunCarryOverCommand(int window);
