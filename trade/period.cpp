/*
 * Narrows the working period to the sub-period that holds a day, and lets other code visit further
 * periods and come back. FindMonthRow does the lookup in the counters table and sets the start,
 * the end and the file prefix; OnRangeSet and the saver's steps both go through it. All of this
 * acts on the one period that GetPeriod returns, so a step is seen by the whole program until the
 * CPeriodSaver that made it is destroyed and puts the captured state back.
 */
#include "trade/period.h"

#include "core/date.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "host/ui.h"
#include "trade/services.h"
#include "trade/tradevars.h"

namespace {

constexpr int kSwitchAtTop = 801;    // "Переключайте с верхнего уровня!"
constexpr int kDeniedInMode = 802;   // "В этом режиме запрещено!"
constexpr int kNoFutureReturn = 803; // "Нельзя возвращать товар из будущего!"
constexpr int kPickList = 39, kDocLines = 34;

// Without an evaluator the mode is 0, which none of the tests below names, so nothing is forced or
// refused.
int WorkMode() { return GetEval() ? GetVariable(SysVars().R_Work).ToInt() : 0; }

} // namespace

bool IsSubPeriodMode()
{
    switch (WorkMode()) {
    case 1:
    case 2:
    case 5:
    case 6:
    case 10:
    case 24:
    case 26: return true;
    default: return false;
    }
}

CTradePeriod::CTradePeriod(const CDate* today) : CPeriod(today) { m_commandsEnabled = true; }

void CTradePeriod::OnDateSet() { m_current = true; }

// True says that the counters table could be read, not that a row matched: when no row holds the
// day, the start, end and prefix stay as they were.
bool CTradePeriod::FindMonthRow(const CValue& date, bool save)
{
    CDbUseSet use(kCounters, 1);
    if (!use.Open())
        return false;
    CDbTable& t = *GetTableByNumber(kCounters);
    const int year = date.Year(), month = date.Month(), day = date.Day();
    const std::string yearMonth = ZeroPadNumber(unsigned(std::max(year, 0)), 4) + ZeroPadNumber(unsigned(month), 2);
    // March 2024 gives CRD202403, the beginning shared by the rows of that month.
    const std::string key = "CRD" + yearMonth;
    const int first = t.GetFieldIndex("D_FIRST"), last = t.GetFieldIndex("D_LAST"), npp = t.GetFieldIndex("D_NPP");
    // Two processes that find no row for the month must not both make it: the second seek under the
    // file lock sees the row the other made.
    if (!t.Seek(key, false) && t.Lock(false)) {
        if (!t.Seek(key, false) && t.Append(false, false, nullptr, nullptr)) {
            t.PutTextByName("D_CODE", "CRD");
            t.PutTextByName("D_DATE", yearMonth);
            t.PutInt(first, 1);
            t.PutInt(last, DaysInMonth(year, month));
            t.PutText(npp, "01");
            t.Flush();
        }
        t.Unlock(false);
    }
    // The rows of a month follow each other in key order; should two hold the day, the later wins.
    for (t.Seek(key, false); !t.IsEof() && t.KeyStartsWith(key); t.Skip(1, false)) {
        const int from = t.GetInt(first), to = t.GetInt(last);
        if (day < from || day > to)
            continue;
        // Month 3 with D_NPP 02 gives 0302.
        m_numberPrefix = ZeroPadNumber(unsigned(month), 2) + t.GetText(npp);
        m_start = CValue::FromDate(CDate::Make(year, month, from));
        m_end = CValue::FromDate(CDate::Make(year, month, to));
        if (save)
            m_firstDate = m_start;
    }
    return true;
}

void CTradePeriod::OnRangeSet(bool blankWorkingDate, bool keep)
{
    if (!m_commandsEnabled)
        return;
    if (IsSubPeriodMode()) {
        // These modes need a sub-period, so a wider range is set again to its first month.
        // m_current goes up first, so that a call coming back from SetRange with a month set does
        // not enter this branch again.
        if (!m_current || m_month == 0) {
            m_current = true;
            SetRange(m_firstMonth, 0, 0, blankWorkingDate, keep);
            return;
        }
    }
    if (m_month == 0)
        m_current = false;
    // A day the new range does not hold is cleared below; it must not pull the range back first.
    const bool hasDay = m_workingDate.IsDate() && !m_workingDate.IsEmpty() && !m_workingDate.IsLess(m_start)
                        && !m_workingDate.IsGreater(m_end);
    const CValue date = hasDay ? m_workingDate : m_start;
    FindMonthRow(date, keep);
    if (!m_current || m_workingDate.IsLess(m_start) || m_workingDate.IsGreater(m_end))
        m_workingDate = CValue::EmptyDate();
    if (m_current && keep)
        m_lastDate = m_end;
}

bool CTradePeriod::SetCurrent(bool flag)
{
    m_current = flag;
    if (!flag) {
        m_workingDate = CValue::EmptyDate();
        SetRange(m_month, 0, 0, false, true);
        return true;
    }
    // Copied because SetFromDate works on the period that owns it. The day is put back only if the
    // range found still holds it.
    const CValue day = m_workingDate;
    const bool hasDay = day.IsDate() && !day.IsEmpty();
    SetFromDate(hasDay ? day : m_start, true);
    m_workingDate = hasDay && !day.IsLess(m_start) && !day.IsGreater(m_end) ? day : CValue::EmptyDate();
    UpdateCaption();
    return true;
}

// The flag message decides only whether a box is shown, never the answer. Mode 3 lets window 49
// through and modes 4 and 9 window 50; mode 1 objects only to the pick list over open document
// lines.
bool CTradePeriod::CanChange(int windowNumber, bool message)
{
    const int mode = WorkMode();
    int refusal = 0;
    if (mode == 1 && windowNumber == kPickList) {
        CTradeServices& services = TradeServices();
        const CTradeTakerState taker = services.ItemTaker();
        if (services.IsWindowOpen(kDocLines) && taker.active && (!taker.soldItems || taker.restStatement))
            refusal = kDeniedInMode;
    } else if (mode == 3) {
        refusal = windowNumber == 49 ? 0 : kSwitchAtTop;
    } else if (mode == 4 || mode == 9) {
        refusal = windowNumber == 50 ? 0 : kSwitchAtTop;
    }
    if (refusal != 0 && message)
        MessageBoxText({}, refusal);
    return refusal == 0;
}

// Concerns only the pick list whose opener was itself opened from the document lines. With a
// targetStart of 1 March, 1 March is accepted and 2 March refused.
bool CTradePeriod::AcceptNewDate(const CValue& date, int windowNumber, bool message)
{
    if (windowNumber != kPickList)
        return true;
    CTradeServices& services = TradeServices();
    if (services.OpenerOf(services.OpenerOf(kPickList)) != kDocLines)
        return true;
    const CTradeTakerState taker = services.ItemTaker();
    if (!taker.active || !taker.soldItems || !date.IsGreater(taker.targetStart))
        return true;
    if (message)
        MessageBoxText({}, kNoFutureReturn);
    return false;
}

// ---- CPeriodState ----

void CPeriodState::Capture(const CPeriod& p)
{
    day = p.m_workingDate;
    start = p.m_start;
    end = p.m_end;
    savedStart = p.m_firstDate;
    savedEnd = p.m_lastDate;
    code = p.m_numberPrefix;
    year = p.m_year;
    month = p.m_month;
    quarter = p.m_quarter;
    firstMonth = p.m_firstMonth;
    lastMonth = p.m_lastMonth;
    current = p.m_current;
}

// Writes the fields directly: no range is worked out, no folder switched and no caption redrawn,
// so a caller has to see to those.
void CPeriodState::Restore(CPeriod& p) const
{
    p.m_workingDate = day;
    p.m_start = start;
    p.m_end = end;
    p.m_firstDate = savedStart;
    p.m_lastDate = savedEnd;
    p.m_numberPrefix = code;
    p.m_year = year;
    p.m_month = month;
    p.m_quarter = quarter;
    p.m_firstMonth = firstMonth;
    p.m_lastMonth = lastMonth;
    p.m_current = current;
}

// ---- CPeriodSaver ----

CPeriodSaver::CPeriodSaver() { Capture(); }

// B is only copied here; it is first opened by StepPeriod, which then takes it as the active set.
CPeriodSaver::CPeriodSaver(const CDbUseSet& a, const CDbUseSet* b)
{
    Capture();
    m_a = std::make_unique<CDbUseSet>(a);
    m_aOpened = m_a->Open();
    m_active = true;
    if (m_aOpened && b)
        m_b = std::make_unique<CDbUseSet>(*b);
}

CPeriodSaver::~CPeriodSaver()
{
    CPeriod* period = GetPeriod();
    if (period) {
        Restore();
        // The flag through the period's own switch, which builds the range and caption it wants.
        period->SetCurrent(m_state.current);
        period->DataFolder(false);
    }
    // The steps left the tables in another period's files: closing B first gives them back, then A
    // opens again in the restored period's folder.
    m_b.reset();
    if (m_a && m_aOpened && m_active && m_stepped)
        m_a->Open(false, false, true);
    m_a.reset();
}

void CPeriodSaver::Capture()
{
    if (GetPeriod())
        m_state.Capture(*GetPeriod());
}

void CPeriodSaver::Restore()
{
    if (GetPeriod())
        m_state.Restore(*GetPeriod());
}

bool CPeriodSaver::StepPeriod(int days, bool create, const CValue* date)
{
    CPeriod* period = GetPeriod();
    if (!period)
        return false;
    if (date) {
        if (!period->FindMonthRow(*date, false))
            return false;
    } else {
        period->Step(days, false);
    }
    if (!m_active || !m_aOpened)
        return true;
    // Set before the reopening, so that the destructor brings the tables back even when the open
    // fails.
    m_stepped = true;
    return ActiveSet()->Open(false, create, true);
}

bool CPeriodSaver::RunOverPeriod(const CDbUseSet& use, const std::function<bool()>& step, bool calculationPeriod)
{
    CPeriod* period = GetPeriod();
    if (!period)
        return false;
    CValue from = m_state.savedStart, to = m_state.savedEnd;
    if (calculationPeriod && CTradeVars::IsTime()) {
        from = CValue::FromDate(CTradeVars::FTime());
        to = CValue::FromDate(CTradeVars::LTime());
        period->m_firstDate = from;
        period->m_lastDate = to;
    }
    if (!period->FindMonthRow(from, false))
        return false;
    period->DataFolder(true);
    // The sub-period already covers the whole range, as 1 to 31 March covers 5 to 20 March.
    // Changing the captured flag makes the destructor leave the period on a sub-period.
    if (!period->m_current && !period->m_start.IsGreater(from) && !period->m_end.IsLess(to))
        m_state.current = true;
    std::unique_ptr<CHostBusy> busy;
    if (HostUi())
        busy = std::make_unique<CHostBusy>(*HostUi());
    m_a = std::make_unique<CDbUseSet>(use);
    m_aOpened = m_a->Open();
    m_active = true;
    bool result = false;
    if (!m_aOpened)
        return false;
    // For undivided months and a range of 10 January to 20 March, step runs for January, February
    // and March, and ends there because 31 March is not before 20 March.
    for (;;) {
        result = step();
        if (!result || !period->m_end.IsLess(to) || !StepPeriod(1, false, nullptr))
            break;
    }
    return result;
}
