#include "shell/period.h"

#include <algorithm>
#include <ctime>

#include "core/dbregistry.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "res/ids.h"
#include "res/strings.h"
#include "xbase/codepage.h"

namespace {

CPeriod* g_period = nullptr;

CDate SystemDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local))
        return {};
    return CDate::Make(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

bool IsRepOn() { return GetEval() && GetVariable(SysVars().IsRep).ToLogical(); }

} // namespace

CPeriod* GetPeriod() { return g_period; }

CPeriod::CPeriod(const CDate* today)
{
    g_period = this;
    m_baseDate = CValue::FromDate(today ? *today : SystemDate());
    m_workingDate = CValue::EmptyDate();
    m_start = m_end = m_firstDate = m_lastDate = CValue::EmptyDate();
    SetFromDate(m_baseDate, true);
}

CPeriod::~CPeriod()
{
    if (g_period == this)
        g_period = nullptr;
}

void CPeriod::OnRangeSet(bool, bool) {}
bool CPeriod::CanChange(int, bool) { return true; }
bool CPeriod::AcceptNewDate(const CValue&, int, bool) { return true; }
bool CPeriod::SetCurrent(bool) { return true; }
bool CPeriod::FindMonthRow(const CValue&, bool) { return true; }
void CPeriod::OnDateSet() {}
void CPeriod::Reload() {}

void CPeriod::SetFromDate(const CValue& date, bool keep)
{
    m_workingDate = date;
    if (!date.IsDate() || date.IsEmpty())
        return;
    m_year = date.Year();
    m_month = date.Month();
    OnDateSet();
    SetRange(m_month, 0, 0, !keep, keep);
    if (!m_folderPending)
        DataFolder(true);
}

void CPeriod::SetRange(int month, int quarter, int year, bool blankWorkingDate, bool keep)
{
    if (month != 0) {
        m_month = month;
        m_quarter = QuarterOfMonth(month);
        m_firstMonth = m_lastMonth = month;
    } else if (quarter != 0) {
        m_month = 0;
        m_quarter = quarter;
        m_firstMonth = 3 * quarter - 2;
        m_lastMonth = 3 * quarter;
    } else if (year != 0) {
        m_year = year;
        DataFolder(true);
        m_month = 0;
        m_quarter = 0;
        m_firstMonth = 1;
        m_lastMonth = 12;
    } else {
        m_month = 0;
        if (m_quarter != 0) {
            m_firstMonth = 3 * m_quarter - 2;
            m_lastMonth = 3 * m_quarter;
        } else {
            m_firstMonth = 1;
            m_lastMonth = 12;
        }
    }
    m_start = CValue::FromDate(CDate::Make(m_year, m_firstMonth, 1));
    if (keep)
        m_firstDate = m_start;
    m_end = m_lastMonth == 12 ? CValue::FromDate(CDate::Make(m_year, 12, 31))
                              : CValue::FromDate(CDate::Make(m_year, m_lastMonth + 1, 1).AddDays(-1));
    if (keep)
        m_lastDate = m_end;
    OnRangeSet(blankWorkingDate, keep);
    if (blankWorkingDate)
        m_workingDate = CValue::EmptyDate();
    UpdateCaption();
}

void CPeriod::UpdateCaption()
{
    if (m_folderPending)
        return;
    std::string caption;
    if (m_current) {
        caption = m_start.FormatAsText(false, true) + " : " + m_end.FormatAsText(false, true);
    } else {
        if (m_month != 0)
            caption = MonthName(m_month) + " ";
        else if (m_quarter != 0)
            caption = QuarterName(m_quarter) + " ";
        static const std::string kYearMark = Utf8ToCp1251(" г.");
        caption += ZeroPadNumber(unsigned(std::max(m_year, 0)), 4) + kYearMark;
    }
    if (IsRepOn())
        caption = "*" + caption + "*";
    m_caption = caption;
}

void CPeriod::DataFolder(bool create)
{
    std::string folder;
    if (GetEval()) {
        folder = GetVariable(SysVars().Net_Dir).TextView();
        folder += ZeroPadNumber(unsigned(std::max(m_year, 0)), 4);
        if (IsRepOn())
            folder += ".TMP";
        folder += "\\";
        GetVariable(SysVars().Y_DIR).SetText(folder);
    }
    if (create && !folder.empty())
        MakeFolders(DbMapPath(folder));
    m_folderPending = false;
    UpdateCaption();
}

void CPeriod::Step(int days, bool keep)
{
    const CValue& from = days > 0 ? m_end : m_start;
    SetFromDate(CValue::FromDate(from.ToDate().AddDays(days)), keep);
}

bool CPeriod::OnCommand(int code, int windowNumber)
{
    if (!m_commandsEnabled || (code != 38 && code != 39 && code != 40) || !CanChange(windowNumber, true))
        return false;
    if (code == 40) {
        if (GetEval()) {
            CValue& isRep = GetVariable(SysVars().IsRep);
            isRep.SetLogical(!isRep.ToLogical());
        }
        DataFolder(true);
        return true;
    }
    const bool wasCurrent = m_current;
    const CValue candidate = code == 38 ? CValue::FromDate(m_firstDate.ToDate().AddDays(-1))
                                        : CValue::FromDate(m_lastDate.ToDate().AddDays(1));
    if (!AcceptNewDate(candidate, windowNumber, true)) {
        const CValue start = m_start;
        SetFromDate(start, true);
        return false;
    }
    SetFromDate(candidate, true);
    m_workingDate = CValue::EmptyDate();
    if (!wasCurrent)
        SetCurrent(false);
    DataFolder(true);
    return true;
}

bool CPeriod::CheckDate(const CValue* date, bool message, bool openEnd)
{
    const CValue& tested = date && date->IsDate() ? *date : m_baseDate;
    const bool passed = !tested.IsLess(m_start) && (openEnd || !tested.IsGreater(m_end));
    if (!passed && message)
        MessageBoxText({}, kMsgDateOutOfRange);
    return passed;
}
