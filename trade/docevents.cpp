/*
 * Fills, numbers, describes and marks the rows of the documents table. BindFields has to run
 * first, because the other methods reach the fields through the indices it stores. A new row
 * passes through OnAppend, which asks NewNumber, and through it the counters sink, for a number
 * when the key is too short to be one. The closed, holder and changed marks are written under a
 * CTradeRowLock and flushed at once, while AssignRegisterNumber, SetDocAndMemo and SetParty only
 * put values and leave saving to the caller.
 */
#include "trade/docevents.h"

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/dialogs.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "core/value.h"
#include "res/strings.h"
#include "trade/counters.h"
#include "shell/period.h"
#include "trade/doctypes.h"
#include "trade/placekeeper.h"
#include "trade/rowlock.h"
#include "xbase/codepage.h"

namespace {

constexpr int kHeldByOther = 819; // "%s занята пользователем %s\nУ Вас права только на просмотр!"
constexpr int kAccountingMark = 843;
constexpr int kNoMonth = 877;

std::string Trimmed(std::string s)
{
    // For an empty or all-blank string the search gives npos, and npos + 1 wraps to 0, so the
    // whole string is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string ShortDate(const CValue& date) { return date.FormatAsText(false, true); }

} // namespace

// Null when the table is not found and also when its sink is of another class, so callers must
// test the result.
CDocEvents* CDocEvents::Docs()
{
    CDbTable* t = GetTableByNumber(kDocs);
    return t ? dynamic_cast<CDocEvents*>(t->Events()) : nullptr;
}

// Looks each field up by name once per table; a field renamed in the table structure has to be
// renamed here too.
void CDocEvents::BindFields()
{
    CDbTable* t = m_table;
    t->SetSinkKeys(t->TableNumber() != kScratch);
    m_dnum = t->GetFieldIndex("D_NUM");
    m_scode = t->GetFieldIndex("S_CODE");
    m_ccode = t->GetFieldIndex("C_CODE");
    m_mcode = t->GetFieldIndex("M_CODE");
    m_dtype = t->GetFieldIndex("D_TYPE");
    m_dopt = t->GetFieldIndex("D_OPT");
    m_dfrom = t->GetFieldIndex("D_FROM");
    m_ddate = t->GetFieldIndex("D_DATE");
    m_dmemo = t->GetFieldIndex("D_MEMO");
    m_dsum = t->GetFieldIndex("D_SUM");
    m_d68 = t->GetFieldIndex("D_68");
    m_dinsum = t->GetFieldIndex("D_INSUM");
    m_d19 = t->GetFieldIndex("D_19");
    m_dsall = t->GetFieldIndex("D_SALL");
    m_drall = t->GetFieldIndex("D_RALL");
    m_drsum = t->GetFieldIndex("D_RSUM");
    m_dssum = t->GetFieldIndex("D_SSUM");
    m_dissum = t->GetFieldIndex("D_ISSUM");
    m_dcsum = t->GetFieldIndex("D_CSUM");
    m_dicsum = t->GetFieldIndex("D_ICSUM");
    m_dtsum = t->GetFieldIndex("D_TSUM");
    m_dusum = t->GetFieldIndex("D_USUM");
    m_disv = t->GetFieldIndex("D_ISV");
    m_dnpsum = t->GetFieldIndex("D_NPSUM");
    m_dnew = t->GetFieldIndex("D_NEW");
    m_disr = t->GetFieldIndex("D_ISR");
    m_lcode = t->GetFieldIndex("L_CODE");
    m_ddoc = t->GetFieldIndex("D_DOC");
    m_isopl = t->GetFieldIndex("IS_OPL");
    m_ispart = t->GetFieldIndex("IS_PART");
    m_yesopl = t->GetFieldIndex("YES_OPL");
    m_dopl = t->GetFieldIndex("D_OPL");
    m_ucode = t->GetFieldIndex("U_CODE");
    m_dnpp = t->GetFieldIndex("D_NPP");
    m_dclosed = t->GetFieldIndex("D_CLOSED");
    m_bcode = t->GetFieldIndex("B_CODE");
    m_dbcnt = t->GetFieldIndex("D_BCNT");
    m_ag = t->GetFieldIndex("AG");
    m_dnds10 = t->GetFieldIndex("D_NDS10");
    m_dnds20 = t->GetFieldIndex("D_NDS20");
    m_dsum10 = t->GetFieldIndex("D_SUM10");
    m_dsum20 = t->GetFieldIndex("D_SUM20");
    m_dnonds = t->GetFieldIndex("D_NONDS");
    m_dvec = t->GetFieldIndex("D_VEC");
    m_dmst = t->GetFieldIndex("D_MST");
}

// Builds the key of the current row for orders 1 to 4 and returns false for any other order. Parts
// are joined untrimmed, so the sequence here has to agree with the index of that order.
bool CDocEvents::GetKeyText(std::string& out)
{
    CDbTable* t = m_table;
    switch (t->GetOrder()) {
    case 1: out = t->GetText(m_dnum); return true;
    case 2: out = t->GetText(m_dfrom) + t->GetFieldValue(m_ddate).ToDateKey() + t->GetText(m_dnum); return true;
    case 3: out = t->GetText(m_scode) + t->GetFieldValue(m_ddate).ToDateKey(); return true;
    case 4: out = t->GetFieldValue(m_ddate).ToDateKey() + t->GetText(m_ccode); return true;
    default: return false;
    }
}

// Gets the next number of a store's month from the counters sink. Only the leading store part of
// the key is used, and on false the output is left untouched.
bool CDocEvents::NewNumber(const std::string& key, std::string& number)
{
    CPeriod* period = GetPeriod();
    CDocNumberEvents* counters = TradeCounters();
    // A quarter or a year has no month to number in: the number would carry "00".
    if (!period || period->m_month == 0) {
        MessageBoxText({}, kNoMonth);
        return false;
    }
    if (!counters)
        return false;
    // The clamp to 0 keeps a negative width from becoming a huge size_t, which would take the
    // whole key as the store.
    const std::string store = key.substr(0, size_t(std::max(m_table->GetFieldWidth(m_scode), 0)));
    CDocNumberRequest request;
    request.code = "S" + store;
    const CValue year = CValue::FromString(ZeroPadNumber(unsigned(std::max(period->m_year, 0)), 4).c_str());
    const CValue month = CValue::FromInt(period->m_month);
    request.subCode = &year;
    request.number = &month;
    // Store "01" in March gives the prefix "0103"; NumberText later relies on this layout of
    // store, month and counter.
    request.prefix = store + ZeroPadNumber(unsigned(period->m_month), 2);
    // Candidates are checked against this same table in order 1, so the call can move its cursor
    // and the caller has to return to its own row.
    request.checkTable = m_table->TableNumber();
    request.checkOrder = 1;
    request.width = m_table->GetFieldWidth(m_dnum);
    request.stop = true;
    CValue result;
    if (!counters->NextDocNumber(request, result))
        return false;
    number = std::string(result.TextView());
    return true;
}

// Completes a freshly appended row from the key in value; without a key the row is left as it is.
// With copy set the row already holds another document's data, which is adjusted instead of filled
// in.
bool CDocEvents::OnAppend(bool copy, CValue* value, CValue*)
{
    if (!value || value->IsNil())
        return true;
    CDbTable* t = m_table;
    const std::string key = value->IsString() ? std::string(value->TextView()) : value->ToText();
    const std::string store = key.substr(0, size_t(std::max(t->GetFieldWidth(m_scode), 0)));
    t->PutText(m_scode, store);
    t->PutText(m_ccode, store);
    CValue yes = CValue::FromLogical(true);
    t->PutValue(m_dnew, yes);
    std::string number = key;
    // A key shorter than D_NUM is a store that still needs a number; one that fills the field is
    // stored as given.
    if (int(key.size()) < t->GetFieldWidth(m_dnum)) {
        const uint32_t record = t->GetRecNo();
        // A refused write reads the record back as stored: what was put in it is gone.
        if (!t->Flush())
            return false;
        const bool numbered = NewNumber(key, number);
        // Numbering may have moved the cursor, and the number must go into the appended row, even
        // before a failure is reported.
        t->GoTo(record, false);
        if (!numbered)
            return false;
    }
    t->PutText(m_dnum, number);
    CPeriod* period = GetPeriod();
    if (!copy) {
        // No seek is allowed here, since it would leave the row being filled.
        t->PutText(m_ddoc, NumberText(number, false, true));
        CValue date = CValue::EmptyDate();
        if (period) {
            // The working date wins, then the base date if the period accepts it, and the period's
            // start is the last resort. Without a period the date stays empty.
            if (period->m_workingDate.IsDate() && !period->m_workingDate.IsEmpty())
                date = period->m_workingDate;
            else if (period->CheckDate(nullptr, false, false))
                date = period->m_baseDate;
            else
                date = period->m_start;
        }
        t->PutValue(m_ddate, date);
        return true;
    }
    if (period) {
        // The copied date is pulled into the period: a document of 15 February copied into March
        // becomes 1 March.
        CValue date = t->GetFieldValue(m_ddate);
        if (date.IsLess(period->m_start))
            date = period->m_start;
        else if (date.IsGreater(period->m_end))
            date = period->m_end;
        t->PutValue(m_ddate, date);
    }
    // Every numeric field is cleared, so that the copy does not carry the source's figures.
    for (int i = 0; i < t->GetFieldCount(); ++i)
        if (t->Fields()[size_t(i)].type == 'N')
            t->PutDouble(i, 0);
    return true;
}

// Turns a stored number into its display form, leaving out the month: "01031234" becomes
// "01/1234". With withDate a date follows, taken from the given text, else from the document's
// row, else only the month's name.
std::string CDocEvents::NumberText(const std::string& given, bool withDate, bool noSeek)
{
    CDbTable* t = m_table;
    std::string number = given;
    // An empty argument stands for the current row's number, unless noSeek forbids using the
    // table.
    if (number.empty() && !noSeek && t && t->IsTableOpen() && !t->IsEof())
        number = t->GetTrimmedText(m_dnum);
    if (number.size() <= 7)
        return "  /    ";
    std::string text = number.substr(0, 2) + "/" + number.substr(4, 4);
    if (!withDate)
        return text;
    text += " ";
    const size_t dot = number.rfind('.');
    // A last dot at index 9 or later belongs to a date typed after the number: in "01031234
    // 15.03.2024" it is at 14, and the text from 14 - 5 = 9 is the date. The dot at index 4 in a
    // pseudo number does not pass this test.
    if (dot != std::string::npos && dot + 1 >= 10)
        return text + number.substr(dot >= 5 ? dot - 5 : 0);
    if (!noSeek && t && t->IsTableOpen()) {
        // The keeper puts the cursor back, so showing a number does not disturb the caller's row.
        CPlaceKeeper keep(*t, 1);
        if (t->Seek(number.substr(0, 8), false))
            return text + ShortDate(t->GetFieldValue(m_ddate));
    }
    // Characters 3 and 4 hold the month: "01031234" gives 3.
    return text + MonthName(std::atoi(number.substr(2, 2).c_str()));
}

// Works without the documents table too: a temporary sink formats the number with seeking off, so
// a requested date can only come from the text itself or be the month's name.
std::string CDocEvents::DisplayNumber(const std::string& number, bool withDate, bool noSeek)
{
    if (CDocEvents* docs = Docs())
        return docs->NumberText(number, withDate, noSeek);
    CDocEvents none;
    return none.NumberText(number, withDate, true);
}

// Adds the row only if no row has this number. If the file lock is refused it returns silently, so
// the caller cannot tell whether the row exists.
void CDocEvents::EnsurePseudoDocument(const std::string& number, const char* type, const std::string& memo, int option)
{
    CDbTable* t = m_table;
    // The first seek runs without the lock, so an existing row costs no file lock.
    if (t->Seek(number, false) || !t->Lock(false))
        return;
    // The second seek under the file lock sees a row another process made meanwhile.
    CValue key = CValue::FromString(number.c_str());
    if (!t->Seek(number, false) && t->Append(false, false, &key, nullptr)) {
        CPeriod* period = GetPeriod();
        // Replaces the date set on append, which may be the working date, by the first day of the
        // period.
        if (period)
            t->PutValue(m_ddate, period->m_start);
        t->PutText(m_dtype, type);
        t->PutText(m_dfrom, "0");
        t->PutInt(m_dopt, option);
        t->PutText(m_dmemo, memo);
        t->Flush();
    }
    t->Unlock(false);
}

// Joins store, month, mark and sub-period: store "01" with prefix "0312" and mark ".0" gives
// "0103.012". Short inputs are cut to what they have instead of throwing.
std::string CDocEvents::PseudoNumber(const std::string& store, const char* mark)
{
    const std::string code = GetPeriod() ? GetPeriod()->m_numberPrefix : std::string();
    const std::string month = code.substr(0, std::min<size_t>(2, code.size()));
    const std::string part = code.size() > 2 ? code.substr(2, 2) : std::string();
    return store.substr(0, std::min<size_t>(2, store.size())) + month + mark + part;
}

// Returns the two pseudo numbers and makes sure their rows are there. False means that no numbers
// could be formed and both outputs are empty; true means that the numbers are usable, even when
// the table is closed and no row was looked for.
bool CDocEvents::MakeOpeningDocuments(const std::string& store, bool wholesale, std::string* opening,
                                      std::string* unidentified)
{
    // Without a sub-period code the numbers are too short, and the new row would complete them
    // into an ordinary document number.
    const bool numbered = GetPeriod() && GetPeriod()->m_numberPrefix.size() >= 4;
    const std::string unknown = numbered ? PseudoNumber(store, "..") : std::string();
    const std::string rests = numbered ? PseudoNumber(store, ".0") : std::string();
    if (opening)
        *opening = rests;
    if (unidentified)
        *unidentified = unknown;
    if (!numbered)
        return false;
    CDbTable* t = m_table;
    if (!t || !t->IsTableOpen())
        return true;
    const std::string filter = t->GetFilterText();
    {
        CPlaceKeeper keep(*t, 1);
        // A filter could hide an existing pseudo row from the seek, and a second one would then be
        // appended. It is set again only after the keeper has restored the place.
        t->SetFilter("");
        const int option = wholesale ? 2 : 0;
        EnsurePseudoDocument(unknown, "10", Utf8ToCp1251("Неизвестные распределенные поступления"), option);
        const CValue first = GetPeriod() ? GetPeriod()->m_start : CValue::EmptyDate();
        EnsurePseudoDocument(rests, "00", Utf8ToCp1251("Остатки на ") + ShortDate(first), option);
    }
    t->SetFilter(filter);
    return true;
}

// Describes a document's type and, where it applies, its range. Without a number the current row
// supplies everything; with one, the row found overrides the caller's type and party, which serve
// as a fallback.
std::string CDocEvents::Title(const std::string* number, const std::string* type, const std::string* party,
                              bool shortForm)
{
    std::string text = Utf8ToCp1251("Вид: ");
    CDbTable* t = m_table;
    std::string kind, who, doc;
    bool known = false;
    if (type) {
        kind = *type;
        known = !kind.empty();
    }
    who = party ? *party : std::string("     ");
    if (number)
        doc = *number;
    if (t && t->IsTableOpen()) {
        if (!number) {
            if (!t->IsEof()) {
                kind = t->GetText(m_dtype);
                who = t->GetText(m_dfrom);
                doc = t->GetText(m_dnum);
                known = true;
            }
        } else if (kind != "00") {
            // Type "00" given by the caller skips this seek, so its arguments are used as they
            // are.
            const std::string cut = number->substr(0, size_t(std::max(t->GetFieldWidth(m_dnum), 0)));
            CPlaceKeeper keep(*t, 1);
            if (t->Seek(cut, false)) {
                kind = t->GetText(m_dtype);
                who = t->GetText(m_dfrom);
                known = true;
            }
        }
    }
    // With neither a row nor a type given, the bare label is the result.
    if (!known)
        return text;
    bool listed = false;
    const std::string name = DocTypeName(kind, &listed);
    text += shortForm ? name.substr(0, 2) : name;
    // The range is added only for a listed type, and then only for type "13" or a party starting
    // with 1 or 2.
    if (listed && (kind == "13" || (!who.empty() && (who[0] == '1' || who[0] == '2')))) {
        const std::string range = DocRangeText(&doc, &who, &kind, 0, nullptr, nullptr, nullptr, nullptr);
        text += " " + range;
    }
    // The label has 5 characters in the one-byte code page, so with a two-character type the text
    // is 7 long. Below 8 means that no range followed, and the rest of the name is added after
    // all.
    if (shortForm && text.size() < 8 && name.size() > 2)
        text += name.substr(2);
    return text;
}

// Tells whether a document is closed; no row counts as not closed. choice is written only when the
// document is closed and warn is set.
bool CDocEvents::CheckClosed(bool warn, const std::string* number, int* choice)
{
    CDbTable* t = m_table;
    if (number) {
        // Order and cursor are not restored: after a call with a number the table stands on that
        // document.
        t->SetOrder(1);
        t->Seek(number->substr(0, 8), false);
    }
    if (t->IsEof())
        return false;
    const bool closed = t->GetLogical(m_dclosed);
    if (closed && warn) {
        const std::string text = InvoiceHeading(number ? *number : t->GetTrimmedText(m_dnum)) + Utf8ToCp1251("\nот ")
                                 + ShortDate(t->GetFieldValue(m_ddate)) + Utf8ToCp1251(" закрыта!");
        if (choice) {
            static const char* const kButtons[] = {"Отменить", "Пропустить", "Разрешить", "Пропустить Все",
                                                   "Разрешить Все"};
            std::vector<std::string> buttons;
            for (const char* b : kButtons)
                buttons.push_back(Utf8ToCp1251(b));
            *choice = ChooseValue(text, 0, buttons);
        } else {
            MessageBoxText(text);
        }
    }
    return closed;
}

// True lets the caller go on: there is no row, no mark in B_CODE, or the user agreed and the mark
// was cleared and saved.
bool CDocEvents::CheckAccountingMark()
{
    CDbTable* t = m_table;
    if (t->IsEof() || t->GetTrimmedText(m_bcode).empty())
        return true;
    const std::string text = FillMessage(LoadString(kAccountingMark), {InvoiceHeading(t->GetTrimmedText(m_dnum))});
    // Asked before the row lock is taken, so the row is not held while the dialog waits. The
    // default answer is No.
    if (!AskYesNo(text, kAccountingMark, /*yesDefault=*/false))
        return false;
    CTradeRowLock lock(*t);
    if (!lock)
        return false;
    t->PutText(m_bcode, "");
    return t->Flush();
}

// The argument is the reverse of the stored flag: true opens the document, false closes it. False
// is returned when there is no row, the user declines, or the lock or the write fails.
bool CDocEvents::SetClosed(bool open)
{
    CDbTable* t = m_table;
    if (t->IsEof())
        return false;
    // Only a document that is already closed can bring up the question, and a refusal leaves
    // D_CLOSED as it was.
    if (t->GetLogical(m_dclosed) && !CheckAccountingMark())
        return false;
    CTradeRowLock lock(*t);
    if (!lock)
        return false;
    CValue flag = CValue::FromLogical(!open);
    t->PutValue(m_dclosed, flag);
    return t->Flush();
}

// True means the document is not available to this user; false means the user's code is now in
// U_CODE, or there is no row. Quiet suppresses the message but not the result.
bool CDocEvents::CheckUserLock(bool quiet)
{
    CDbTable* t = m_table;
    if (t->IsEof())
        return false;
    // Trimmed because the holder is read trimmed too; padding would make a user's own code look
    // foreign.
    const std::string me = Trimmed(std::string(GetVariable(SysVars().User_Code).TextView()));
    // The test and the write under one record lock: two users can never both take an empty code.
    CTradeRowLock lock(*t);
    const std::string holder = t->GetTrimmedText(m_ucode);
    bool held = !lock.Held();
    if (!held && (holder.empty() || holder == me)) {
        t->PutText(m_ucode, me);
        // A failed write counts as held, since the code was not stored.
        return !t->Flush();
    }
    if (!quiet)
        MessageBoxText(FillMessage(LoadString(kHeldByOther), {InvoiceHeading(t->GetTrimmedText(m_dnum)), holder}),
                       kHeldByOther);
    return true;
}

// Sets D_NEW on the current row or, given a number, on the header row of that document, after
// which the caller's place is restored.
void CDocEvents::MarkChanged(const std::string* number)
{
    CDbTable* t = m_table;
    CValue yes = CValue::FromLogical(true);
    if (!number) {
        if (t->IsEof())
            return;
        CTradeRowLock lock(*t);
        t->PutValue(m_dnew, yes);
        t->Flush();
        return;
    }
    CPlaceKeeper keep(*t, 1);
    const std::string key = number->substr(0, size_t(std::max(t->GetFieldWidth(m_dnum), 0)));
    uint32_t header = 0;
    for (t->Seek(key, false); !t->IsEof() && t->KeyStartsWith(key); t->Skip(1, false)) {
        // The first row is only a fallback; the row with a blank D_NPP is the header and ends the
        // search. With D_NPP "1", blank, "2" the second row is taken, with "1", "2" the first.
        if (header == 0 || t->GetTrimmedText(m_dnpp).empty()) {
            header = t->GetRecNo();
            if (t->GetTrimmedText(m_dnpp).empty())
                break;
        }
    }
    if (header == 0)
        return;
    // Without a blank D_NPP the loop has run past the document, so the cursor has to go back.
    t->GoTo(header, false);
    CTradeRowLock lock(*t);
    t->PutValue(m_dnew, yes);
    t->Flush();
}

// Puts the next number of the document type's yearly series into D_DOC of the current row. Returns
// false, with the field unchanged, when the type is empty, the counters or the period are missing,
// or numbering fails.
bool CDocEvents::AssignRegisterNumber(const std::string* type)
{
    CDbTable* t = m_table;
    const std::string kind = type ? *type : t->GetTrimmedText(m_dtype);
    CDocNumberEvents* counters = TradeCounters();
    CPeriod* period = GetPeriod();
    if (kind.empty() || !counters || !period)
        return false;
    CDocNumberRequest request;
    // Type "13" uses counter "V13" and the prefix "13/". No month is given, so one series runs
    // through the year.
    request.code = "V" + kind;
    const CValue year = CValue::FromString(ZeroPadNumber(unsigned(std::max(period->m_year, 0)), 4).c_str());
    request.subCode = &year;
    request.prefix = kind + "/";
    request.width = t->GetFieldWidth(m_ddoc);
    request.stop = true;
    // Remembered because numbering may move the cursor before D_DOC is written.
    const uint32_t record = t->GetRecNo();
    CValue result;
    if (!counters->NextDocNumber(request, result))
        return false;
    t->GoTo(record, false);
    t->PutText(m_ddoc, std::string(result.TextView()));
    return true;
}

// Writes to the table passed in, with field indices from that table's own sink. A null argument
// leaves its field alone, and a table with another kind of sink is passed over with true.
bool CDocEvents::SetDocAndMemo(CDbTable* table, CValue*, CValue* a1, CValue* a2, CValue*)
{
    CDocEvents* sink = dynamic_cast<CDocEvents*>(table->Events());
    if (!sink)
        return true;
    if (a1)
        table->PutValue(sink->m_ddoc, *a1);
    if (a2)
        table->PutValue(sink->m_dmemo, *a2);
    return true;
}

// Follows the same pattern as SetDocAndMemo, with a1 for D_FROM, a2 for L_CODE and a3 for D_MEMO.
bool CDocEvents::SetParty(CDbTable* table, CValue*, CValue* a1, CValue* a2, CValue* a3)
{
    CDocEvents* sink = dynamic_cast<CDocEvents*>(table->Events());
    if (!sink)
        return true;
    if (a1)
        table->PutValue(sink->m_dfrom, *a1);
    if (a2)
        table->PutValue(sink->m_lcode, *a2);
    if (a3)
        table->PutValue(sink->m_dmemo, *a3);
    return true;
}
