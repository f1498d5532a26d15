#pragma once
// CLineTree: the lines table (34, 39) seen as a tree: a lot's children are the lines that take from
// it (order 2, T_FROM + T_CODE under the lot key), and a taker that is itself a lot has children of
// its own. The walk applies one operation per dependent line, chosen by its mode.
//
// CNoteEvents: the sink of the lot-walk notes (table 36). The walk keeps its notes in memory; the
// sink only binds the fields.
#include <string>
#include <vector>

#include "core/dbevents.h"
#include "core/dbtree.h"
#include "core/value.h"

class CLineEvents;
class CPeriodSaver;

// A note of the walk: the lot key to go on with in the period of its date (up to `until` in later
// periods; with a quantity for an earlier one).
struct CWalkNote {
    CValue date, until;
    std::string key;
    double quantity = 0;
    bool is14 = false;
    int arrival = 0;
};

class CLineTree : public CDbTree {
public:
    enum EMode {
        kNone = 0,
        kDate = 1,
        kKey = 2,
        kPurchasePrice = 3,
        kSource = 4,
        kSalePrice = 5,
        kVat = 6,
        kSalesTax = 7,
        kReturnBelow = 8,
        kReturnAll = 9,
        kLotsSource = 10,
        kCarrySource = 11,
    };

    CLineTree(CDbTable* table, CLineEvents* lines) : CDbTree(table), m_lines(lines) {}

    // T_FROM + T_CODE; while climbing a chain, T_CODE + T_FROM (the lot's key in order 3).
    std::string GetParentCode() override;
    // The lot key T_VOL + N_PP + T_CODE.
    std::string GetNodeCode() override;
    std::string GetNodeName() override;
    // The line has passed something on (modes 1 and 5 never descend; mode 4 not below a "31").
    bool IsRoot() override;
    // A lot key met a second time: the line where it was met loses its lot reference.
    void OnLoop() override;
    // The walk's operation on a line after its takers (a1 the value).
    bool VisitAfter(bool& skip, CValue* a1, CValue* a2, CValue* a3) override;
    // Before a line's takers: the closed-document question of a return, the notes of later periods.
    bool VisitBefore(bool& skip, CValue* a1, CValue* a2, CValue* a3) override;
    bool OnNoChildren() override;

    // Every line under the key (a document, a group or one line with its lot key) and what depends
    // on it, with the mode's operation; false when stopped.
    bool Walk(const std::string& key, int mode, CValue* a1, CValue* a2, CValue* a3);
    bool WalkNotes(CPeriodSaver& saver, CValue* a1, CValue* a2, CValue* a3);
    // Gives the line's quantity not passed on back to its lot (with a date: a lot of an earlier
    // period gets a note) and lowers the line to what it passed on, deleting it when nothing. The
    // lot is held and the line tried: a line held elsewhere changes nothing and is left in the
    // sink's m_busy.
    void ReturnToLot(const CValue* date);

    // The chain climb's step: the line is not of a ".." pseudo document.
    bool VisitChild(CValue* a1, CValue* a2, CValue* a3) override;
    // Climbs the chain of lots above a lot key (T_CODE + T_FROM): false when it reaches a line of a
    // ".." pseudo document or goes round in a circle.
    bool ChainIsReal(const std::string& key);

    // Forgets the answer kept from the closed-document question.
    void ResetClosedAnswer() { m_closedAnswer = 0; }

    CLineEvents* m_lines;
    int m_mode = kNone;
    int m_closedAnswer = 0; // 0 none, 4 and 5 ("all") are not asked again
    CValue* m_climbValue = nullptr;
    bool m_top = false; // the walk is on a line of its own key, not on a taker below it
    int m_pass = 0;
    std::vector<CWalkNote> m_notes;

private:
    void AddNote(const CValue& date, const std::string& key, double quantity, bool is14, const CValue& until);
    bool ReturnLine(bool top);
    // The line's quantity down to what it passed on (the line deleted when nothing).
    void LowerToMoved();

    int m_arrivals = 0;
    CValue m_walkDate;
};

class CNoteEvents : public CDbEvents {
public:
    static constexpr int kTable = 36;
    void BindFields() override;

    int m_pdate = -1, m_key = -1, m_quant = -1, m_is14 = -1, m_2date = -1;
};
