/*
 * Holds the form models for the working period, the calculation period and the about box. The
 * working-period form edits the live period: a change goes to it at once through OnChange, Load
 * then copies the period back into the controls, and Refresh rebuilds the list of sub-periods from
 * what Load read. The state captured in the constructor lets OnCancel undo this, but not a
 * sub-period closed meanwhile, which is already written to the counters table. The calculation
 * period works the other way and stores its two dates only on OK.
 */
#include "trade/perioddlg.h"

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/dialogs.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/textform.h"
#include "core/utils.h"
#include "host/ui.h"
#include "res/strings.h"
#include "trade/services.h"
#include "trade/tradevars.h"
#include "xbase/codepage.h"

namespace {

constexpr int kCounters = 17, kDocs = 33;
constexpr int kBadDate = 779;        // "Неверная дата!"
constexpr int kOutOfRange = 780;     // "Дата не в диапазоне!"
constexpr int kEndBeforeStart = 874; // "Конечная дата меньше начальной!"
constexpr int kCannotOpen = 884;     // "Невозможно открыть период в этом месяце!"
constexpr int kClosingPrompt = 885;  // "Дата закрытия (дата последней накладной)"
constexpr int kHelpBase = 0x50000;   // a control's help context: this plus its id
constexpr int kProgramIcon = 128;

std::string U(const char* utf8) { return Utf8ToCp1251(utf8); }

std::string DateText(const CValue& v) { return v.IsDate() && !v.IsEmpty() ? v.FormatAsText(false, true) : ""; }

// A typed DD.MM.YY (or DD.MM.YYYY) text as a date; an empty date when it is none.
CValue ParseDate(const std::string& text)
{
    const std::string key = ParseDateText(text, true, DateWindowYear());
    // Eight characters are a full date key; another length or eight blanks count as no date.
    return key.size() == 8 && key != "        " ? CValue::FromDateKey(key) : CValue::EmptyDate();
}

bool IsDate(const CValue& v) { return v.IsDate() && !v.IsEmpty(); }

CHostControl Control(int id, EHostControl kind, const char* label, int width = 10)
{
    CHostControl c;
    c.id = id;
    c.kind = kind;
    c.label = U(label);
    c.width = width;
    c.helpId = kHelpBase + id;
    return c;
}

bool HelpFor(CHostForm& form, int id)
{
    const CHostControl* c = form.Find(id);
    if (!c || c->helpId == 0)
        return false;
    TradeServices().HelpPopup(c->helpId);
    return true;
}

} // namespace

// ---- the working-period dialog ----

CPeriodDlgModel::CPeriodDlgModel(const CValue* fixedStart)
{
    caption = U("Установка Периода");
    controls.push_back(Control(kYear, EHostControl::Number, "Год", 4));
    CHostControl quarter = Control(kQuarter, EHostControl::DropDown, "Квартал");
    // The blank first item makes the list index equal to the quarter number, with 0 for none, so
    // Load can assign m_quarter straight to the selection. The months work alike.
    quarter.items.push_back("");
    for (int q = 1; q <= 4; ++q)
        quarter.items.push_back(QuarterName(q)); // "IV квартал" as every caption has it
    controls.push_back(quarter);
    CHostControl month = Control(kMonth, EHostControl::DropDown, "Месяц");
    month.items.push_back("");
    for (int m = 1; m <= 12; ++m)
        month.items.push_back(MonthName(m));
    controls.push_back(month);
    controls.push_back(Control(kDay, EHostControl::Date, "День", 8));
    controls.push_back(Control(kSubPeriod, EHostControl::DropDown, "Период"));
    controls.push_back(Control(kClose, EHostControl::Button, "Закрытие"));
    if (CPeriod* p = GetPeriod())
        m_saved.Capture(*p);
    m_fixedStart = fixedStart ? *fixedStart : CValue::EmptyDate();
    Load(true);
    // With a fixed start the quarter and day are locked. The shown day is cleared along with the
    // field, or OnOk would take the difference for a typed date.
    if (IsDate(m_fixedStart)) {
        Find(kQuarter)->enabled = false;
        Find(kDay)->enabled = false;
        Find(kDay)->value.clear();
        m_shownDay.clear();
    }
    focus = Find(kDay)->value.empty() ? kMonth : kDay;
    Refresh();
}

// The sub-period rows are read again only on request or when the month differs from the one they
// were read for; March 2024 is remembered as 202403. Without a month the old lists stay, and
// Refresh disables the control.
void CPeriodDlgModel::Load(bool reloadLists)
{
    CPeriod* p = GetPeriod();
    if (!p)
        return;
    m_year = p->m_year;
    m_shownYear = std::to_string(p->m_year);
    Find(kYear)->value = m_shownYear;
    Find(kQuarter)->selected = p->m_quarter;
    Find(kMonth)->selected = p->m_month;
    m_shownDay = DateText(p->m_workingDate);
    Find(kDay)->value = m_shownDay;
    if (p->m_month == 0 || (!reloadLists && m_listsMonth == p->m_year * 100 + p->m_month))
        return;
    // Entry 0 stands for no sub-period, so that an index in these lists is also the index in the
    // drop-down.
    m_starts.assign(1, CValue::EmptyDate());
    m_ends.assign(1, CValue::EmptyDate());
    m_listsMonth = p->m_year * 100 + p->m_month;
    CDbUseSet use(kCounters, 1);
    CDbTable* t = GetTableByNumber(kCounters);
    if (!t || !use.Open())
        return;
    const std::string key =
        "CRD" + ZeroPadNumber(unsigned(std::max(p->m_year, 0)), 4) + ZeroPadNumber(unsigned(p->m_month), 2);
    for (t->Seek(key, false); !t->IsEof() && t->KeyStartsWith(key); t->Skip(1, false)) {
        m_starts.push_back(CValue::FromDate(CDate::Make(p->m_year, p->m_month, t->GetIntByName("D_FIRST"))));
        m_ends.push_back(CValue::FromDate(CDate::Make(p->m_year, p->m_month, t->GetIntByName("D_LAST"))));
    }
}

void CPeriodDlgModel::Refresh()
{
    CPeriod* p = GetPeriod();
    CHostControl& list = *Find(kSubPeriod);
    list.items.clear();
    list.selected = 0;
    list.enabled = p && p->m_month != 0;
    if (list.enabled) {
        for (size_t i = 0; i < m_starts.size(); ++i)
            list.items.push_back(i == 0 ? std::string() : DateText(m_starts[i]) + " : " + DateText(m_ends[i]));
        if (p->m_current)
            for (size_t i = 1; i < m_starts.size(); ++i)
                if (m_starts[i].IsEqual(p->m_start))
                    list.selected = int(i);
    }
    // Only the last sub-period of the month can be closed: with two of them the lists hold three
    // entries, and index 2 enables the button.
    Find(kClose)->enabled =
        list.enabled && p->m_current && list.selected > 0 && list.selected == int(m_starts.size()) - 1;
}

// Text that is no number gives 0, which is why the callers test for a year above zero.
void CPeriodDlgModel::ReadControls() { m_year = std::atoi(Find(kYear)->value.c_str()); }

void CPeriodDlgModel::OnChange(int id)
{
    CPeriod* p = GetPeriod();
    if (!p)
        return;
    if (id == kSubPeriod) {
        SelectSubPeriod(Find(kSubPeriod)->selected);
        return;
    }
    ReadControls();
    const int month = p->m_month;
    const int year = p->m_year;
    if (id == kDay) {
        // Input that is no date stays in the field for OK to refuse.
        const CValue date = ParseDate(Find(kDay)->value);
        if (!IsDate(date))
            return;
        p->SetFromDate(date, true);
    } else {
        // A year typed but not yet applied goes in first, so that the choice made next falls in
        // it: 2023 typed and March picked gives March 2023.
        if (id != kYear && Find(kYear)->value != m_shownYear && m_year > 0) {
            p->SetRange(0, 0, m_year, true, true);
            m_shownYear = Find(kYear)->value;
        }
        if (id == kQuarter && Find(kQuarter)->selected <= 0) {
            p->SetRange(0, 0, p->m_year, true, true);
        } else {
            // The old day is dropped before the range changes, since OnRangeSet would otherwise
            // choose the sub-period by it whenever the new range holds that day.
            p->m_workingDate = CValue::EmptyDate();
            if (id == kMonth) {
                const int chosen = Find(kMonth)->selected;
                // A blank month widens the range to the quarter if one is set, otherwise to the
                // year.
                if (chosen > 0)
                    p->SetRange(chosen, 0, 0, true, true);
                else if (p->m_quarter != 0)
                    p->SetRange(0, p->m_quarter, 0, true, true);
                else
                    p->SetRange(0, 0, p->m_year, true, true);
            } else if (id == kQuarter) {
                p->SetRange(0, Find(kQuarter)->selected, 0, true, true);
            } else if (id == kYear && m_year > 0) {
                p->SetRange(0, 0, m_year, true, true);
            }
        }
    }
    Load(p->m_month != month || p->m_year != year);
    Refresh();
}

// Index 0 or one outside the list goes back to the whole month. The callers have already checked
// that there is a period. SetFromDate needs a day to find the sub-period, but none was chosen, so
// it is emptied afterwards.
void CPeriodDlgModel::SelectSubPeriod(int index)
{
    CPeriod* p = GetPeriod();
    if (index <= 0 || index >= int(m_starts.size()))
        p->SetCurrent(false);
    else
        p->SetFromDate(m_starts[size_t(index)], true);
    p->m_workingDate = CValue::EmptyDate();
    Load(false);
    Refresh();
}

void CPeriodDlgModel::OnButton(int id)
{
    if (id == kClose)
        CloseSubPeriod();
}

// Returns 0 when the input is accepted, or the id of the refused field. Only text that differs
// from what was last shown is applied here; the rest has already reached the period through
// OnChange.
int CPeriodDlgModel::OnOk()
{
    CPeriod* p = GetPeriod();
    if (!p)
        return 0;
    if (Find(kDay)->value != m_shownDay) {
        const CValue date = ParseDate(Find(kDay)->value);
        if (!IsDate(date)) {
            MessageBoxText({}, kBadDate);
            return kDay;
        }
        p->SetFromDate(date, true);
    } else if (Find(kYear)->value != m_shownYear) {
        ReadControls();
        if (m_year > 0)
            p->SetRange(0, 0, m_year, true, true);
    }
    return 0;
}

void CPeriodDlgModel::OnCancel()
{
    if (CPeriod* p = GetPeriod()) {
        // Restore writes only the period's fields, so the data folder and the caption have to be
        // brought into line after it.
        m_saved.Restore(*p);
        p->DataFolder(false);
        p->UpdateCaption();
    }
}

bool CPeriodDlgModel::OnHelp(int id) { return HelpFor(*this, id); }

// Runs through the rows of the month and keeps the values of the last. Record numbers start at 1,
// so 0 can mean that there is none.
bool CPeriodDlgModel::LastRow(int& first, int& last, std::string& npp, uint32_t& record)
{
    CPeriod* p = GetPeriod();
    CDbTable* t = GetTableByNumber(kCounters);
    const std::string key =
        "CRD" + ZeroPadNumber(unsigned(std::max(p->m_year, 0)), 4) + ZeroPadNumber(unsigned(p->m_month), 2);
    record = 0;
    for (t->Seek(key, false); !t->IsEof() && t->KeyStartsWith(key); t->Skip(1, false)) {
        record = t->GetRecNo();
        first = t->GetIntByName("D_FIRST");
        last = t->GetIntByName("D_LAST");
        npp = t->GetTrimmedTextByName("D_NPP");
    }
    return record != 0;
}

// Ends the month's last sub-period on a chosen day and adds a row for the days after it. Closing a
// row of 1 to 31 numbered 01 on the 15th sets its D_LAST to 15, and the new row gets D_FIRST 16
// and D_NPP 02.
void CPeriodDlgModel::CloseSubPeriod()
{
    CPeriod* p = GetPeriod();
    CDbTable* t = GetTableByNumber(kCounters);
    CDbUseSet use(kCounters, 1);
    if (!p || p->m_month == 0 || !t || !use.Open())
        return;
    int first = 0, last = 0;
    std::string npp;
    uint32_t record = 0;
    if (!LastRow(first, last, npp, record))
        return;
    const int year = p->m_year, month = p->m_month;
    CValue c = CValue::FromDate(CDate::Make(year, month, first));
    const CValue d = CValue::FromDate(CDate::Make(year, month, last));
    CValue latest = CValue::EmptyDate();
    {
        // The documents of the last sub-period as its own files hold them, not the report copies.
        CValue& isRep = GetVariable(SysVars().IsRep);
        const bool rep = isRep.ToLogical();
        isRep.SetLogical(false);
        p->SetFromDate(c, true);
        CDbUseSet docs(kDocs, 4);
        CDbTable* dt = GetTableByNumber(kDocs);
        if (!dt || !docs.Open()) {
            isRep.SetLogical(rep);
            return; // without the documents nothing is closed
        }
        {
            // Reads backward and stops at the first dated document that is not of type 23 or 15,
            // so it relies on order 4 ending with the latest date.
            for (dt->GoBottom(false); !dt->IsEof() && !dt->IsBof(); dt->Skip(-1, false)) {
                const CValue date = dt->GetFieldValue(dt->GetFieldIndex("D_DATE"));
                const std::string type = dt->GetTrimmedTextByName("D_TYPE");
                if (IsDate(date) && type != "23" && type != "15") {
                    latest = date;
                    break;
                }
            }
        }
        isRep.SetLogical(rep);
    }
    // The closing day may not come before the last document found. If that is already the last day
    // of the sub-period, no day would be left for a new one.
    if (IsDate(latest) && latest.IsGreater(c))
        c = latest;
    if (c.IsEqual(d)) {
        MessageBoxText({}, kCannotOpen);
        return;
    }
    CValue v = c;
    const CValue from = c;
    // The last day itself is refused, because the new row has to start a day later within the same
    // month. With the last document on the 12th and an end on the 31st, 12 to 30 are accepted.
    auto inRange = [&](const CValue& value) {
        const bool ok = IsDate(value) && !value.IsLess(from) && value.IsLess(d);
        if (!ok)
            MessageBoxText({}, kOutOfRange);
        return ok;
    };
    if (!RunInputDialog(LoadString(kClosingPrompt), v, 'D', 8, 0, nullptr, inRange))
        return;
    bool closed = false;
    if (t->Lock(false)) {
        int nowFirst = 0, nowLast = 0;
        std::string nowNpp;
        uint32_t nowRecord = 0;
        // Another user may have closed the sub-period since it was read.
        if (!LastRow(nowFirst, nowLast, nowNpp, nowRecord) || nowRecord != record || nowLast != last
            || nowFirst != first) {
            // The lock goes before the box appears, so other users do not wait until it is
            // answered.
            t->Unlock(false);
            MessageBoxText(U("Подпериод уже закрыт другим пользователем."));
            Load(true);
            Refresh();
            return;
        }
        t->GoTo(record, false);
        CValue copy;
        t->RecordToArray(copy, 0, false, 0);
        // The new row first: a walk of the rows meanwhile finds every day in one of them (the later
        // row wins), and a refused shortening takes it away again.
        if (t->Append(false, false, nullptr, nullptr)) {
            const uint32_t added = t->GetRecNo();
            t->RecordToArray(copy, 0, false, 0);
            t->PutInt(t->GetFieldIndex("D_FIRST"), v.Day() + 1);
            t->PutText(t->GetFieldIndex("D_NPP"), ZeroPadNumber(unsigned(std::atoi(npp.c_str()) + 1), 2));
            t->PutInt(t->GetFieldIndex("D_FILE"), 0);
            t->PutInt(t->GetFieldIndex("R_FILE"), 0);
            if (t->Flush()) {
                t->GoTo(record, false);
                t->PutInt(t->GetFieldIndex("D_LAST"), v.Day());
                closed = t->Flush();
                if (!closed) {
                    t->GoTo(added, false);
                    t->Delete();
                }
            } else {
                t->Delete();
            }
        }
        t->Unlock(false);
    }
    if (!closed)
        return;
    // The day after the closing lies in the new row, which brings the period onto it. The lists
    // are then read again, and the entry Refresh selected is applied as if picked by hand.
    p->SetFromDate(CValue::FromDate(v.ToDate().AddDays(1)), true);
    p->m_workingDate = CValue::EmptyDate();
    Load(true);
    Refresh();
    SelectSubPeriod(Find(kSubPeriod)->selected);
}

// ---- the calculation period ----

CCalcPeriodModel::CCalcPeriodModel()
{
    caption = U("Период Расчета");
    CPeriod* p = GetPeriod();
    CHostControl start = Control(kStart, EHostControl::Date, "Дата начала", 8);
    CHostControl end = Control(kEnd, EHostControl::Date, "Дата окончания", 8);
    const CDate from = CTradeVars::FTime(), to = CTradeVars::LTime();
    // The dates set earlier come first, then the period's own range; without either the field is
    // blank.
    start.value = from.valid ? DateText(CValue::FromDate(from)) : (p ? DateText(p->m_firstDate) : "");
    end.value = to.valid ? DateText(CValue::FromDate(to)) : (p ? DateText(p->m_lastDate) : "");
    controls.push_back(start);
    controls.push_back(end);
    focus = kStart;
}

int CCalcPeriodModel::OnOk()
{
    const CValue start = ParseDate(Find(kStart)->value), end = ParseDate(Find(kEnd)->value);
    if (!IsDate(start)) {
        MessageBoxText({}, kBadDate);
        return kStart;
    }
    if (!IsDate(end)) {
        MessageBoxText({}, kBadDate);
        return kEnd;
    }
    if (end.IsLess(start)) {
        MessageBoxText({}, kEndBeforeStart);
        return kEnd;
    }
    // Both dates are stored only after every check has passed, so a refusal leaves the old ones
    // whole. The same day for start and end is accepted.
    CTradeVars::SetFTime(start.ToDate());
    CTradeVars::SetLTime(end.ToDate());
    return 0;
}

bool CCalcPeriodModel::OnHelp(int id) { return HelpFor(*this, id); }

// True when the caller may go on: at once if IsTime does not hold, otherwise only after the form
// was accepted. Without a host interface it is false.
bool ShowCalcPeriodDialog()
{
    if (!CTradeVars::IsTime())
        return true;
    CCalcPeriodModel model;
    return HostUi() && HostUi()->RunForm(model);
}

// ---- about ----

CAboutForm::CAboutForm()
{
    caption = U("О программе");
    icon = kProgramIcon;
    cancel = false;
    // Built by hand and not through Control, so no help id is given to it here.
    CHostControl line;
    line.id = 1001;
    line.kind = EHostControl::Label;
    line.label = U("Ларимос Version 3.0");
    controls.push_back(line);
}
