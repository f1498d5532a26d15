#pragma once
// CTradePeriod: the working period of the trade module. A month may be divided into consecutive
// sub-periods by the period rows of the counters table (D_CODE "CRD", D_DATE year and month,
// D_FIRST..D_LAST, D_NPP); a day set in the period selects the sub-period that holds it. The
// sub-period code (month and D_NPP) names the files of that sub-period's documents and lines.
//
// CPeriodSaver: the scope object with which reports and walks step through periods, reopening their
// tables in each period's folder, and that puts the working period back as it found it.
#include <functional>
#include <memory>
#include <string>

#include "core/dbuse.h"
#include "core/value.h"
#include "shell/period.h"

// R_Work is one of the modes in which the period is always a sub-period (1, 2, 5, 6, 10, 24, 26).
bool IsSubPeriodMode();

class CTradePeriod : public CPeriod {
public:
    static constexpr int kCounters = 17;

    explicit CTradePeriod(const CDate* today = nullptr);

    void OnRangeSet(bool blankWorkingDate, bool keep) override;
    // May the period change while this window is active (801, 802).
    bool CanChange(int windowNumber, bool message) override;
    // May the period move to this date (803).
    bool AcceptNewDate(const CValue& date, int windowNumber, bool message) override;
    bool SetCurrent(bool flag) override;
    // Finds (makes when missing) the period row of the date's month and takes the sub-period that
    // holds the date's day; false when the counters table does not open.
    bool FindMonthRow(const CValue& date, bool save) override;
    void OnDateSet() override;
};

// The period's own state, as a saver keeps it.
struct CPeriodState {
    CValue day, start, end, savedStart, savedEnd;
    std::string code;
    int year = 0, month = 0, quarter = 0, firstMonth = 1, lastMonth = 1;
    bool current = false;

    void Capture(const CPeriod& period);
    void Restore(CPeriod& period) const;
};

class CPeriodSaver {
public:
    CPeriodSaver();
    // Also opens a copy of A (the tables that follow each step) and, when it opened, keeps a copy of
    // B, the set that the steps reopen instead of A when given.
    CPeriodSaver(const CDbUseSet& a, const CDbUseSet* b);
    ~CPeriodSaver();
    CPeriodSaver(const CPeriodSaver&) = delete;
    CPeriodSaver& operator=(const CPeriodSaver&) = delete;

    void Capture();
    void Restore();
    // Moves the period by days (or onto the sub-period of `date`) and reopens the active set with
    // the create option; false when the move or the reopen failed.
    bool StepPeriod(int days, bool create, const CValue* date);
    bool IsOpen() const { return m_active ? m_aOpened : true; }
    // Runs `step` once per sub-period over the saved range of the period (with the calculation
    // period, FTime..LTime when IsTime holds), with `use` open in each; repeats while it answers
    // true. Its last answer; false when the counters table or the set did not open.
    bool RunOverPeriod(const CDbUseSet& use, const std::function<bool()>& step, bool calculationPeriod);

    const CPeriodState& Saved() const { return m_state; }

private:
    CDbUseSet* ActiveSet() const { return m_b ? m_b.get() : m_a.get(); }

    CPeriodState m_state;
    std::unique_ptr<CDbUseSet> m_a, m_b;
    bool m_aOpened = false;
    bool m_active = false;
    bool m_stepped = false;
};
