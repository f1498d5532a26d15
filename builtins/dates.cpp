// Dates, the working period, the previous year's table copies and the document numbering.
#include <ctime>
#include <string>

#include "builtins/args.h"
#include "builtins/fileops.h"
#include "builtins/handlers.h"
#include "core/date.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/utils.h"
#include "res/ids.h"
#include "shell/counters.h"
#include "shell/mainapp.h"
#include "shell/period.h"

namespace {

using namespace args;

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}

CDate Today()
{
    const std::tm t = LocalNow();
    return CDate::Make(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

bool IsRep() { return GetVariable(SysVars().IsRep).ToLogical(); }

// A date argument, or a text read as a date; none gives the null value.
CValue DateArg(const CEvalArgs& a, int i)
{
    if (TypeOf(a, i) == ValueTag::Date)
        return a[i].Deref();
    if (IsString(a, i))
        return CValue::FromText(a[i].TextView(), 'D');
    return {};
}

// A month or quarter argument: a number, a text read as a number, or a date (`ofDate` maps its month).
int PartArg(const CEvalArgs& a, int i, int (*ofDate)(int month))
{
    if (!Has(a, i))
        return ofDate(Today().month);
    if (IsNumber(a, i))
        return a[i].ToInt();
    if (IsString(a, i))
        return int(ParseNumber(a[i].TextView()));
    if (TypeOf(a, i) == ValueTag::Date && !a[i].IsEmpty())
        return ofDate(a[i].Month());
    return 0;
}
int SameMonth(int month) { return month; }

int Date(CEval&, CEvalArgs& a, CValue& result)
{
    if (a.count == 0) {
        result = CValue::FromDate(Today());
        return 0;
    }
    const CPeriod* p = GetPeriod();
    const int year = IsNumber(a, 2) ? a[2].ToInt() : p ? p->m_year : Today().year;
    result.SetDate(year, Int(a, 1, 1), Int(a, 0, 1));
    return 0;
}

int Time(CEval&, CEvalArgs&, CValue& result)
{
    const std::tm t = LocalNow();
    result.SetText(ZeroPadNumber(unsigned(t.tm_hour), 2) + ":" + ZeroPadNumber(unsigned(t.tm_min), 2) + ":"
                   + ZeroPadNumber(unsigned(t.tm_sec), 2));
    return 0;
}

int Ctod(CEval&, CEvalArgs& a, CValue& result)
{
    result = IsString(a, 0) ? CValue::FromText(a[0].TextView(), 'D') : CValue::EmptyDate();
    return 0;
}

int Dtos(CEval&, CEvalArgs& a, CValue& result)
{
    result.SetText(TypeOf(a, 0) == ValueTag::Date ? a[0].ToDateKey() : std::string(8, ' '));
    return 0;
}

int DatePart(const CEvalArgs& a, int (CValue::*part)() const)
{
    return TypeOf(a, 0) == ValueTag::Date && !a[0].IsEmpty() ? (a[0].Deref().*part)() : 0;
}
int Year(CEval&, CEvalArgs& a, CValue& result)
{
    result = CValue::FromInt(DatePart(a, &CValue::Year));
    return 0;
}
int Month(CEval&, CEvalArgs& a, CValue& result)
{
    result = CValue::FromInt(DatePart(a, &CValue::Month));
    return 0;
}
int Day(CEval&, CEvalArgs& a, CValue& result)
{
    result = CValue::FromInt(DatePart(a, &CValue::Day));
    return 0;
}

int DtoStr(CEval&, CEvalArgs& a, CValue& result)
{
    const CValue date = a.count == 0 ? CValue::FromDate(Today()) : DateArg(a, 0);
    result.SetText(date.LongDateText(Int(a, 1, 0)));
    return 0;
}

int DispMonth(CEval&, CEvalArgs& a, CValue& result)
{
    const int month = PartArg(a, 0, SameMonth);
    result.SetText(month >= 1 && month <= 12 ? MonthName(month, Logical(a, 1, false)) : std::string());
    return 0;
}

int DispKv(CEval&, CEvalArgs& a, CValue& result)
{
    const int quarter = PartArg(a, 0, QuarterOfMonth);
    result.SetText(quarter >= 1 && quarter <= 4 ? QuarterName(quarter) : std::string());
    return 0;
}

int SetDate(CEval&, CEvalArgs& a, CValue& result)
{
    const CPeriod* p = GetPeriod();
    const int month = IsNumber(a, 1) ? a[1].ToInt() : p ? p->m_month : 0;
    const int year = IsNumber(a, 2) ? a[2].ToInt() : p ? p->m_year : 0;
    // Month 0 or impossible parts give the blank date, never a stored month 00.
    result.SetDate(year, month, Int(a, 0, 1));
    return 0;
}

// Cur_Year, Cur_Month, Cur_Kv: the old value; a number inside the range moves the period, any other
// leaves it as it is (a month 13 would give blank dates, any year a folder of its own).
int CurYear(CEval&, CEvalArgs& a, CValue& result)
{
    CPeriod* p = GetPeriod();
    result = CValue::FromInt(p ? p->m_year : 0);
    if (p && IsNumber(a, 0) && IsAcceptedYear(a[0].ToInt(), DateWindowYear()))
        p->SetRange(0, 0, a[0].ToInt(), true, true);
    return 0;
}

int CurMonth(CEval&, CEvalArgs& a, CValue& result)
{
    CPeriod* p = GetPeriod();
    result = CValue::FromInt(p ? p->m_month : 0);
    if (p && IsNumber(a, 0) && a[0].ToInt() >= 1 && a[0].ToInt() <= 12)
        p->SetRange(a[0].ToInt(), 0, 0, true, true);
    return 0;
}

int CurKv(CEval&, CEvalArgs& a, CValue& result)
{
    CPeriod* p = GetPeriod();
    result = CValue::FromInt(p ? p->m_quarter : 0);
    if (p && IsNumber(a, 0) && a[0].ToInt() >= 1 && a[0].ToInt() <= 4)
        p->SetRange(0, a[0].ToInt(), 0, true, true);
    return 0;
}

int CurDay(CEval&, CEvalArgs& a, CValue& result)
{
    CPeriod* p = GetPeriod();
    result = p ? p->m_workingDate : CValue::EmptyDate();
    if (p && TypeOf(a, 0) == ValueTag::Date)
        p->SetFromDate(a[0].Deref(), true);
    return 0;
}

template <CValue CPeriod::*member>
int PeriodDate(CEval&, CEvalArgs&, CValue& result)
{
    const CPeriod* p = GetPeriod();
    result = p ? p->*member : CValue::EmptyDate();
    return 0;
}

int IsCur(CEval&, CEvalArgs& a, CValue& result)
{
    CPeriod* p = GetPeriod();
    result = CValue::FromLogical(p && p->m_current);
    if (p && IsLogical(a, 0))
        p->SetCurrent(a[0].ToLogical());
    return 0;
}

int FdNpp(CEval&, CEvalArgs&, CValue& result)
{
    result.SetText(GetPeriod() ? GetPeriod()->m_numberPrefix : std::string());
    return 0;
}

int DispCurdate(CEval&, CEvalArgs& a, CValue& result)
{
    CPeriod* p = GetPeriod();
    if (!p) {
        result.SetText("");
        return 0;
    }
    if (Logical(a, 0, false) && p->m_workingDate.IsDate() && !p->m_workingDate.IsEmpty()) {
        const std::string day = p->m_workingDate.FormatAsText(false, true);
        result.SetText(IsRep() ? "*" + day + "*" : day);
        return 0;
    }
    p->UpdateCaption(); // IsRep may have changed since the period last moved
    result.SetText(p->m_caption);
    return 0;
}

int IsToday(CEval&, CEvalArgs& a, CValue& result)
{
    CPeriod* p = GetPeriod();
    const CValue* date = TypeOf(a, 0) == ValueTag::Date ? &a[0].Deref() : nullptr;
    result = CValue::FromLogical(!p || p->CheckDate(date, Logical(a, 1, true), Logical(a, 2, false)));
    return 0;
}

int Cpy(CEval&, CEvalArgs& a, CValue& result)
{
    if (!IsString(a, 0))
        return kErrBadArguments;
    const CMainApp* app = GetApp();
    if (app && app->m_merging) {
        result = CValue::FromLogical(false);
        return 0;
    }
    const CPeriod* p = GetPeriod();
    const int year = (p ? p->m_year : Today().year) - 1;
    std::string path(GetVariable(SysVars().Net_Dir).TextView());
    path += ZeroPadNumber(unsigned(year > 0 ? year : 0), 4);
    if (IsRep())
        path += ".TMP";
    path += "\\" + Text(a, 0) + ".DBF";
    if (Has(a, 1) && a[1].IsRef())
        a[1].SetText(path);
    std::string native;
    result = CValue::FromLogical(NativePath(path, native) && FileExists(native, false));
    return 0;
}

int NewCode(CEval&, CEvalArgs& a, CValue& result)
{
    result = CValue::FromLogical(false);
    CDbTable* table = GetTableByNumber(CDocNumberEvents::kTable);
    auto* counters = table ? dynamic_cast<CDocNumberEvents*>(table->Events()) : nullptr;
    if (!counters || !Has(a, 1))
        return 0;
    CDocNumberRequest request;
    request.code = Display(a, 0);
    request.subCode = Has(a, 2) && !a[2].IsNil() ? &a[2].Deref() : nullptr;
    request.number = Has(a, 3) && !a[3].IsNil() ? &a[3].Deref() : nullptr;
    request.prefix = Text(a, 4);
    request.checkTable = Int(a, 5, 0);
    request.width = Int(a, 6, 6);
    request.checkOrder = Int(a, 7, 1);
    request.stop = true;
    CValue number;
    if (!counters->NextDocNumber(request, number))
        return 0;
    a[1].Assign(number);
    result = CValue::FromLogical(true);
    return 0;
}

} // namespace

void RegisterDateFunctions(CEval& eval)
{
    eval.AddFunction("DATE", Date);
    eval.AddFunction("TIME", Time);
    eval.AddFunction("CTOD", Ctod);
    eval.AddFunction("DTOS", Dtos);
    eval.AddFunction("DTOSTR", DtoStr);
    eval.AddFunction("YEAR", Year);
    eval.AddFunction("MONTH", Month);
    eval.AddFunction("DAY", Day);
    eval.AddFunction("DISP_MONTH", DispMonth);
    eval.AddFunction("DISP_KV", DispKv);
    eval.AddFunction("SETDATE", SetDate);
    eval.AddFunction("Cur_Year", CurYear);
    eval.AddFunction("Cur_Month", CurMonth);
    eval.AddFunction("Cur_Kv", CurKv);
    eval.AddFunction("Cur_Day", CurDay);
    eval.AddFunction("F_Day", PeriodDate<&CPeriod::m_start>);
    eval.AddFunction("L_Day", PeriodDate<&CPeriod::m_end>);
    eval.AddFunction("First_P", PeriodDate<&CPeriod::m_firstDate>);
    eval.AddFunction("Last_P", PeriodDate<&CPeriod::m_lastDate>);
    eval.AddFunction("IS_CUR", IsCur);
    eval.AddFunction("Fd_Npp", FdNpp);
    eval.AddFunction("Disp_Curdate", DispCurdate);
    eval.AddFunction("Is_Today", IsToday);
    eval.AddFunction("CPY", Cpy);
    eval.AddFunction("NEW_CODE", NewCode);
}
