// Settlements with clients in the documents table: the rows to pay of a number, their amounts and
// paid marks, the totals on the number's first row, splits into settlement rows, client balances,
// opening debts, prepayments and the six-slot split of a document amount.
#include <cmath>

#include "core/dbtable.h"
#include "core/dialogs.h"
#include "core/fuzzy.h"
#include "core/msg.h"
#include "core/value.h"
#include "res/strings.h"
#include "shell/period.h"
#include "trade/docevents.h"
#include "trade/placekeeper.h"
#include "trade/rowlock.h"
#include "trade/services.h"
#include "xbase/codepage.h"

namespace {

constexpr int kNoPrepaymentOnPayment = 816, kOpeningDebt = 817, kClosedByPrepayment = 818;
constexpr int kNotPayable = 847, kSplitQuestion = 848, kNotWritten = 895;

bool Zero(double v) { return CFuzzyNum(v).Equal(0); }

// rfind from position 0 can match only at the very start. An empty head matches any text.
bool BeginsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

} // namespace

bool CDocEvents::ResetSettlement()
{
    CDbTable* t = m_table;
    if (t->IsEof())
        return false;
    t->PutDouble(m_dsall, 0);
    t->PutDouble(m_drsum, 0);
    t->PutDouble(m_drall, 0);
    // A row with m_isopl set keeps its date m_dopl and its mark m_dbcnt and loses only m_disr; one
    // without it loses both date and mark.
    if (t->GetLogical(m_isopl)) {
        t->PutValueAt(m_disr, CValue::FromLogical(false));
    } else {
        t->PutValueAt(m_dopl, CValue::EmptyDate());
        t->PutText(m_dbcnt, "");
    }
    const std::string type = t->GetText(m_dtype);
    // IsAccountKind reads m_dbcnt after the clearing above, so a row without m_isopl can come out
    // paid only through its number or its type. Moving this up would let the old mark decide.
    const bool paid =
        IsAccountKind(0) || BeginsWith(t->GetText(m_dnum), "PP") || BeginsWith(type, "25") || BeginsWith(type, "2T");
    t->PutValueAt(m_yesopl, CValue::FromLogical(paid));
    return t->Flush();
}

// Only the first character of m_dbcnt counts: "62" passes modes 0 and 1 but not 2. An empty mark
// reads as a blank and passes no mode.
bool CDocEvents::IsAccountKind(int mode) const
{
    const std::string mark = m_table->GetText(m_dbcnt);
    const char c = mark.empty() ? ' ' : mark[0];
    switch (mode) {
    case 1: return c == '6';
    case 2: return c == '8';
    default: return c == '6' || c == '8';
    }
}

// Modes 1 and 3 recompute the amounts from the document's own sums; other modes only flush. It
// takes no lock itself: SetRowAmount calls it under its own.
bool CDocEvents::AmountToPay(int mode)
{
    CDbTable* t = m_table;
    if (t->IsEof())
        return false;
    if (mode == 1 || mode == 3) {
        const std::string type = t->GetText(m_dtype), party = t->GetText(m_dfrom);
        // Type "31" takes m_dicsum whatever the party. Otherwise the party's first digit picks the
        // field, and a type starting with the opposite digit turns the sign: party "1..", type
        // "22" and m_dinsum 100 give -100, while party "2..", type "21", m_dsum 100 and m_dusum 20
        // give 120. For a party starting with neither digit the 0 is written as well.
        double amount = 0;
        if (type == "31")
            amount = t->GetNumber(m_dicsum);
        else if (BeginsWith(party, "1"))
            amount = BeginsWith(type, "2") ? -t->GetNumber(m_dinsum) : t->GetNumber(m_dinsum);
        else if (BeginsWith(party, "2"))
            amount = BeginsWith(type, "1") ? -t->GetNumber(m_dsum) : t->GetNumber(m_dsum) + t->GetNumber(m_dusum);
        t->PutDouble(m_dsall, amount);
        t->PutDouble(m_drsum, amount);
        t->PutDouble(m_drall, t->GetLogical(m_yesopl) ? amount : 0);
        t->PutValueAt(m_disr, CValue::FromLogical(false));
    }
    return t->Flush();
}

bool CDocEvents::SetRowAmount(const CValue& value, bool useAmountToPay, bool totals, int mode)
{
    CDbTable* t = m_table;
    if (t->IsEof())
        return false;
    std::string number;
    {
        CTradeRowLock lock(*t);
        if (!lock)
            return false;
        // In modes 1 and 3 AmountToPay overwrites m_dsall and m_drall, so it may run only while
        // m_dsall is zero; otherwise it would replace totals gathered over several rows. Mode 2
        // writes no amounts there and needs no such test.
        const bool noTotals = mode == 2 || Zero(t->GetNumber(m_dsall));
        if (value.IsEmpty() && useAmountToPay && !BeginsWith(t->GetText(m_dtype), "5") && noTotals)
            return AmountToPay(mode);
        if (mode == 1 || mode == 3)
            t->PutDouble(m_drsum, value.ToDouble());
        if (!t->Flush())
            return false;
        number = t->GetText(m_dnum);
        totals = totals && !BeginsWith(t->GetText(m_dtype), "00");
    }
    // Run after the block above has let its row lock go, because SetSettlementTotals locks the
    // number's first row, which may be another record. It reports nothing back: true here means
    // the row was written, not that the totals were.
    if (totals)
        SetSettlementTotals(number, true);
    return true;
}

// Sums m_drsum over the rows of one number and stores the result on the first of them. Rows of 60
// (paid) and 40 give m_dsall 100, m_drall 60 and m_ispart true. The loop stops at the first other
// number, so the rows of a number must be adjacent in the order used.
void CDocEvents::SetSettlementTotals(const std::string& number, bool check)
{
    CDbTable* t = m_table;
    if (!t || !t->IsTableOpen())
        return;
    CPlaceKeeper keep(*t, 1);
    // Cut to the field's width, since a longer key could never equal the stored text; the max
    // keeps a negative width from becoming a huge size_t.
    const std::string key = number.substr(0, size_t(std::max(t->GetFieldWidth(m_dnum), 0)));
    if (!t->Seek(key, false) || t->GetText(m_dnum) != key)
        return;
    const uint32_t first = t->GetRecNo();
    double total = 0, paid = 0;
    int rows = 0;
    for (; !t->IsEof() && t->GetText(m_dnum) == key; t->Skip(1, false)) {
        const double amount = t->GetNumber(m_drsum);
        total += amount;
        if (t->GetLogical(m_yesopl))
            paid += amount;
        ++rows;
    }
    // CTradeRowLock locks the current record, and the loop has ended past the number's rows, so
    // the first row must be current again before the lock.
    t->GoTo(first, false);
    CTradeRowLock lock(*t);
    if (!lock)
        return;
    // Must come before the two totals are overwritten below: m_disr is set when the stored ones
    // differ from the new sums.
    if (check && (CFuzzyNum(total).NotEqual(t->GetNumber(m_dsall)) || CFuzzyNum(paid).NotEqual(t->GetNumber(m_drall))))
        t->PutValueAt(m_disr, CValue::FromLogical(true));
    t->PutValueAt(m_ispart, CValue::FromLogical(rows > 1));
    t->PutDouble(m_dsall, total);
    t->PutDouble(m_drall, paid);
    t->Flush();
}

bool CDocEvents::SetPrepaymentDate()
{
    CDbTable* t = m_table;
    if (t->IsEof())
        return false;
    const std::string number = t->GetText(m_dnum);
    if (BeginsWith(number, "PP"))
        return true;
    if (BeginsWith(number, "RR") && !t->GetLogical(m_isopl)) {
        MessageBoxText({}, kNoPrepaymentOnPayment);
        return false;
    }
    CValue date = t->GetFieldValue(m_ddate);
    if (!TradeServices().PromptValue(Utf8ToCp1251("Дата Предоплаты"), date, 8, 0) || !date.IsDate())
        return false;
    // Locked only after the prompt, so the record is not held while the user types. The lock also
    // rereads the row before the three fields change.
    CTradeRowLock lock(*t);
    if (!lock)
        return false;
    t->PutValueAt(m_dopl, date);
    t->PutValueAt(m_isopl, CValue::FromLogical(true));
    t->PutValueAt(m_yesopl, CValue::FromLogical(true));
    return t->Flush();
}

// A row with an empty m_ddate is an opening debt and is refused with a message. At end of file the
// answer is true, so a caller has to test IsEof itself, as TogglePaid does.
bool CDocEvents::CheckOpeningDebt()
{
    CDbTable* t = m_table;
    if (!t->IsEof() && t->GetFieldValue(m_ddate).IsEmpty()) {
        MessageBoxText({}, kOpeningDebt);
        return false;
    }
    return true;
}

void CDocEvents::TogglePaid(double amount, int mode)
{
    CDbTable* t = m_table;
    if (t->IsEof() || !ConfirmAccountingMark() || !CheckOpeningDebt())
        return;
    std::string number;
    {
        CTradeRowLock lock(*t);
        if (!lock)
            return;
        // With m_isopl set the paid mark is flipped, and amount and mode play no part. Without it
        // the mark follows amount: 250 marks the row paid, 0 clears the mark, and mode 1 stores
        // the amount too. That second branch returns without renewing the number's totals.
        if (t->GetLogical(m_isopl)) {
            if (Zero(t->GetNumber(m_drsum)))
                return;
            if (IsAccountKind(0)) {
                MessageBoxText({}, kClosedByPrepayment);
                return;
            }
            t->PutValueAt(m_yesopl, CValue::FromLogical(!t->GetLogical(m_yesopl)));
            if (!t->Flush())
                return;
            number = t->GetText(m_dnum);
        } else {
            if (mode == 1)
                t->PutDouble(m_drsum, amount);
            t->PutValueAt(m_yesopl, CValue::FromLogical(!Zero(amount)));
            t->Flush();
            return;
        }
    }
    SetSettlementTotals(number, true);
}

bool CDocEvents::SplitPayment(double amount, int mode, bool keepAmount)
{
    CDbTable* t = m_table;
    if (t->IsEof() || !ConfirmAccountingMark())
        return false;
    if (!t->GetLogical(m_isopl)) {
        MessageBoxText({}, kNotPayable);
        return false;
    }
    const double whole = t->GetNumber(m_drsum);
    const CFuzzyNum a(amount);
    // Decides whether something is left to split off. For a whole of 100, 30 is inside but 100 and
    // 120 are not; for -100, -30 is inside, hence the reversed comparison. Zero never is. An
    // amount not inside is simply written to the row, and the false returned then means that no
    // row was added.
    const bool inside = !a.Equal(0) && (whole >= 0 ? a.Less(whole) : a.Greater(whole));
    if (!inside) {
        SetRowAmount(CValue::FromDouble(amount), !keepAmount, true, mode);
        return false;
    }
    // Answer 1 goes on to the split, 2 writes the amount to this row alone, and anything else
    // changes nothing. The question is asked before the lock is taken, which is why the row is
    // tested again below.
    const int answer =
        ChooseValue(LoadString(kSplitQuestion), 0, {Utf8ToCp1251("Да"), Utf8ToCp1251("Нет"), Utf8ToCp1251("Отмена")});
    if (answer == 2)
        SetRowAmount(CValue::FromDouble(amount), true, true, mode);
    if (answer != 1)
        return false;

    // The remainder row first, then the row's own amount: a stop between them leaves the amount
    // once on the rows and never loses a part of it.
    const uint32_t record = t->GetRecNo();
    CTradeRowLock lock(*t);
    const std::string shown = t->GetTrimmedText(m_dnum);
    auto refuse = [&] {
        MessageBoxText(FillMessage(LoadString(kNotWritten), {shown}), kNotWritten);
        return false;
    };
    // Another user may have changed the row since the question.
    if (!lock || !t->GetLogical(m_isopl) || CFuzzyNum(whole).NotEqual(t->GetNumber(m_drsum)))
        return refuse();
    CDocRowMarks marks;
    uint32_t added = 0;
    // In mode 1 a whole of 100 split at 30 gives the new row 70 and leaves 30 here. The sum is
    // still 100 and the copy keeps the paid mark, so the number's totals stay right without
    // SetSettlementTotals.
    if (!AppendSettlementRow(mode, whole - amount, &marks, &added))
        return refuse();
    t->GoTo(record, false);
    if (mode == 1) {
        t->PutDouble(m_drsum, amount);
        // When the smaller amount can't be written, the new row would count its part twice. It is
        // deleted by its record number and the first row's marks are put back, which restores the
        // state before the split.
        if (!t->Flush()) {
            t->GoTo(added, false);
            t->Delete();
            RestoreMarks(marks);
            t->GoTo(record, false);
            return refuse();
        }
    }
    return true;
}

std::string CDocEvents::NextRowNumber(const std::string& number, bool mark, bool keep, std::string* recordText)
{
    return NextRowNumber(number, mark, keep, recordText, nullptr);
}

// Returns the greatest m_dnpp of the number plus one, padded with zeros: with width 3, rows "001"
// and "002" give "003". Texts can be compared in place of numbers because they are padded alike.
// Without rows, greatest stays blank, atol gives 0 and the result is "001". An empty result means
// that the marks could not be written.
std::string CDocEvents::NextRowNumber(const std::string& number, bool mark, bool keep, std::string* recordText,
                                      CDocRowMarks* marks)
{
    CDbTable* t = m_table;
    const int width = std::max(t->GetFieldWidth(m_dnpp), 1);
    std::string greatest(size_t(width), ' ');
    CPlaceKeeper keepPlace(*t, 1);
    const std::string key = number.substr(0, size_t(std::max(t->GetFieldWidth(m_dnum), 0)));
    if (t->Seek(key, false) && t->GetText(m_dnum) == key) {
        // Taken before the marks change, so that RestoreMarks can put the old ones back. If the
        // number has no row, record stays 0 and RestoreMarks does nothing.
        if (marks) {
            marks->record = t->GetRecNo();
            marks->isr = t->GetLogical(m_disr);
            marks->part = t->GetLogical(m_ispart);
        }
        if (mark) {
            // SplitPayment may already hold this very record. The lock then counts as held before,
            // and the end of this scope doesn't release it.
            CTradeRowLock lock(*t);
            if (!lock)
                return {};
            t->PutValueAt(m_disr, CValue::FromLogical(true));
            t->PutValueAt(m_ispart, CValue::FromLogical(true));
            if (!t->Flush())
                return {};
        }
        // keep only suppresses this copy of the number's first row; the table's place is kept by
        // keepPlace either way. With mark set, the copy already carries the new marks.
        if (!keep && recordText)
            *recordText = t->GetRecordBuffer();
        for (; !t->IsEof() && t->GetText(m_dnum) == key; t->Skip(1, false))
            if (const std::string npp = t->GetText(m_dnpp); npp > greatest)
                greatest = npp;
    }
    long next = std::atol(greatest.c_str()) + 1;
    std::string text = std::to_string(next);
    if (int(text.size()) < width)
        text.insert(0, size_t(width) - text.size(), '0');
    return text;
}

void CDocEvents::RestoreMarks(const CDocRowMarks& marks)
{
    CDbTable* t = m_table;
    if (marks.record == 0)
        return;
    const uint32_t record = t->GetRecNo();
    t->GoTo(marks.record, false);
    if (CTradeRowLock lock(*t); lock) {
        t->PutValueAt(m_disr, CValue::FromLogical(marks.isr));
        t->PutValueAt(m_ispart, CValue::FromLogical(marks.part));
        t->Flush();
    }
    t->GoTo(record, false);
}

bool CDocEvents::DuplicateAsSettlement(int mode, double remainder)
{
    return AppendSettlementRow(mode, remainder, nullptr, nullptr);
}

// Copies the current row to a new one of the same number and returns to the current row. marks and
// added may be null; SplitPayment passes both to be able to undo the append later. The old marks
// are also held in before, so a failure in here is undone for either caller.
bool CDocEvents::AppendSettlementRow(int mode, double remainder, CDocRowMarks* marks, uint32_t* added)
{
    CDbTable* t = m_table;
    if (t->IsEof())
        return false;
    const uint32_t record = t->GetRecNo();
    const std::string number = t->GetText(m_dnum);
    // The number of the new row and its append under the file lock: two users splitting rows of
    // one number never get the same D_NPP.
    if (!t->Lock(false))
        return false;
    CDocRowMarks before;
    const std::string npp = NextRowNumber(number, true, true, nullptr, &before);
    if (marks)
        *marks = before;
    t->GoTo(record, false);
    if (npp.empty()) {
        t->Unlock(false);
        RestoreMarks(before);
        return false;
    }
    // Read before Append, which makes the new record the current one. The fields changed after
    // SetRecordText are those in which the settlement row differs from its source.
    const std::string text = t->GetRecordBuffer();
    const std::string party = t->GetText(m_dfrom);
    bool ok = t->Append(false, false, nullptr, nullptr);
    if (ok) {
        t->SetRecordText(text);
        t->PutText(m_scode, "");
        t->PutText(m_ccode, "");
        t->PutDouble(m_drsum, 0);
        // "5" and the party's first digit: party "1234" gives "51". Numbers starting "00" get
        // "50", the type MakeOpeningDebtRow writes.
        t->PutText(m_dtype, "5" + (BeginsWith(number, "00") ? std::string("0") : party.substr(0, 1)));
        t->PutText(m_dnpp, npp);
        if (mode == 1)
            t->PutDouble(m_drsum, remainder);
        t->PutText(m_bcode, "");
        const uint32_t appended = t->GetRecNo();
        ok = t->Flush();
        if (!ok) {
            t->GoTo(appended, false);
            t->Delete();
        } else if (added) {
            *added = appended;
        }
    }
    // The file lock goes only after the flush, when the new m_dnpp is on disk for the next
    // NextRowNumber to find. RestoreMarks then takes a record lock of its own.
    t->Unlock(false);
    t->GoTo(record, false);
    if (!ok)
        RestoreMarks(before);
    return ok;
}

// out[0] is the balance before the period, out[1] what became payable from its start on, out[2]
// what was paid. The active order must lead with m_dfrom, as the loop seeks the client and stops
// at the first other one. The table's place moves and is not put back.
void CDocEvents::ClientBalance(double out[3], const std::string& client)
{
    out[0] = out[1] = out[2] = 0;
    CDbTable* t = m_table;
    CPeriod* period = GetPeriod();
    const CValue first = period ? period->m_start : CValue::EmptyDate();
    for (t->Seek(client, false); !t->IsEof() && BeginsWith(t->GetText(m_dfrom), client.c_str()); t->Skip(1, false)) {
        if (t->GetText(m_dtype) == "14")
            continue;
        const double s = t->GetNumber(m_drsum);
        const CValue date = t->GetFieldValue(m_ddate);
        const bool payable = t->GetLogical(m_isopl);
        // An opening debt has no date: it belongs before the period.
        const bool before = date.IsEmpty() || date.IsLess(first);
        if (before)
            out[0] += payable ? s : -s;
        else if (payable)
            out[1] += s;
        // A row without m_isopl dated before the period is already subtracted in out[0], so adding
        // it here would count it twice: 40 paid before the start gives out[0] -40 only, while 40
        // paid within the period gives out[2] 40. Rows of kind 1 are left out; ApplyPrepayments
        // counts those as drawn from the "PP" rows.
        if (t->GetLogical(m_yesopl) && !IsAccountKind(1) && (payable || !before))
            out[2] += s;
    }
}

// Keeps one row per client under the number "00*" plus client, made when absent and updated
// otherwise. When both amounts are zero, an existing row is left as it is. m_ddate is not filled
// in, and CheckOpeningDebt and ClientBalance know an opening debt by its empty date.
bool CDocEvents::MakeOpeningDebtRow(const std::string& client, const std::string& name, double debt, double second)
{
    CDbTable* t = m_table;
    if (Zero(debt) && Zero(second))
        return true;
    const std::string number = "00*" + client;
    CPlaceKeeper keep(*t, 1);
    if (!t->Seek(number, false)) {
        if (!t->Lock(false))
            return false;
        // The second seek under the file lock finds a row another user made meanwhile.
        bool ok = t->Seek(number, false);
        if (!ok && t->Append(false, false, nullptr, nullptr)) {
            CPeriod* period = GetPeriod();
            const std::string day = period ? period->m_start.FormatAsText(false, true) : std::string();
            t->PutText(m_dnum, number);
            t->PutText(m_dfrom, client);
            t->PutText(m_dmemo, Utf8ToCp1251("Долг на ") + day + " " + name);
            ok = t->Flush();
        }
        t->Unlock(false);
        if (!ok)
            return false;
    }
    CTradeRowLock lock(*t);
    if (!lock)
        return false;
    t->PutText(m_dtype, "50");
    // The sign goes into the marks and m_drsum holds the size: 500 sets m_isopl, -500 sets
    // m_yesopl, both with 500. ClientBalance turns that back into +500 or -500. second affects
    // only the marks; its amount is not stored.
    t->PutValueAt(m_isopl, CValue::FromLogical(debt > 0 || second > 0));
    t->PutValueAt(m_yesopl, CValue::FromLogical(debt < 0 || second < 0));
    t->PutDouble(m_drsum, std::fabs(debt));
    return t->Flush();
}

// Sums the client's rows of kind 1 as used, then spreads that over the "PP" rows in table order as
// m_drall. With 150 used, prepayments of 100 and 80 get 100 and 50; later ones get 0. The active
// order must lead with m_dfrom, as in ClientBalance.
void CDocEvents::ApplyPrepayments(const std::string& client)
{
    CDbTable* t = m_table;
    auto ofClient = [&] { return !t->IsEof() && BeginsWith(t->GetText(m_dfrom), client.c_str()); };
    double used = 0;
    for (t->Seek(client, false); ofClient(); t->Skip(1, false))
        if (IsAccountKind(1))
            used += t->GetNumber(m_drsum);
    bool took = false;
    for (t->Seek(client, false); ofClient(); t->Skip(1, false)) {
        if (!BeginsWith(t->GetText(m_dnum), "PP"))
            continue;
        CTradeRowLock lock(*t);
        // A row whose lock is refused keeps its old m_drall, and the used amount passes on to the
        // next prepayment.
        if (!lock)
            continue;
        const double paid = t->GetNumber(m_drsum);
        if (used > 0 && paid > 0) {
            const double share = std::min(used, paid);
            t->PutDouble(m_drall, share);
            used -= share;
            took = true;
        } else {
            t->PutDouble(m_drall, 0);
        }
        t->Flush();
    }
    if (!(used > 0 && took))
        return;
    // Kept visible: the last prepayment shows more used than paid.
    for (t->Skip(-1, false); !t->IsBof() && ofClient(); t->Skip(-1, false)) {
        if (!BeginsWith(t->GetText(m_dnum), "PP"))
            continue;
        CTradeRowLock lock(*t);
        if (lock) {
            t->PutDouble(m_drall, t->GetNumber(m_drall) + used);
            t->Flush();
        }
        return;
    }
}

// Spreads the current row's amount over six slots. Types starting "4" put all of it in one slot:
// "41" to "45" in 0 to 4, others in 5. For the rest, slots 1, 3 and 5 are filled from the row's
// partial sums first, and the type then moves or clears some of them.
void CDocEvents::SplitSumByTypeClass(double out[6], const CValue& party, bool transfer, bool purchase, bool vatOff,
                                     bool soldOff)
{
    for (int i = 0; i < 6; ++i)
        out[i] = 0;
    CDbTable* t = m_table;
    const std::string type = t->GetText(m_dtype);
    double amount = purchase ? t->GetNumber(m_dinsum) : t->GetNumber(m_dsum);
    if (BeginsWith(type, "4")) {
        static const char* const kKinds[] = {"41", "42", "43", "44", "45"};
        int slot = 5;
        for (int i = 0; i < 5; ++i)
            if (type == kKinds[i])
                slot = i;
        out[slot] = amount;
        return;
    }
    if (purchase) {
        const double vat = vatOff ? t->GetNumber(m_d19) : 0;
        const double services = vatOff && type == "31" ? t->GetNumber(m_dusum) : 0;
        out[1] = t->GetNumber(m_dicsum) - services;
        out[3] = t->GetNumber(m_dissum);
        if (vatOff && !Zero(amount)) {
            // Uses amount before vat is taken off it, so the order of these two lines matters.
            // With amount 120, vat 20 and out[3] 60, the slot drops by 60 * 20 / 120 = 10 to 50,
            // and amount becomes 100. The Zero test guards the division.
            out[3] -= out[3] * vat / amount;
            amount -= vat;
        }
        out[5] = 0;
    } else {
        out[1] = t->GetNumber(m_dcsum);
        out[3] = soldOff ? 0 : t->GetNumber(m_dssum);
        out[5] = type == "31" ? 0 : t->GetNumber(m_dusum);
    }
    if (type == "13") {
        // The second row of a transfer carries the target's code, not the number's store.
        if (!BeginsWith(t->GetText(m_dnum), t->GetTrimmedText(m_ccode).c_str())) {
            out[2] = amount - out[1];
            out[1] = out[3] = 0;
        } else if (transfer) {
            out[0] = 0;
        } else {
            out[0] = amount;
            out[1] = 0;
        }
    } else if (BeginsWith(type, "2")) {
        // Types "22" and "25" put the amount in slot 3, except "25" with soldOff, which leaves it
        // 0. Other types starting "2" use slot 2. Slots 1 and 5 keep what was set above.
        if (type != "22" && type != "25") {
            out[3] = 0;
            out[2] = amount;
        } else if (type == "25" && soldOff) {
            out[3] = 0;
        } else {
            out[3] = amount;
        }
    } else if (!BeginsWith(type, "3")) {
        // Compared as text: "11", "12" or "51" put the amount in slot 0, while "10" and lower do
        // so only when party is empty. Types starting "3" keep just the partial sums.
        if (type > std::string("10") || party.IsEmpty())
            out[0] = amount;
    }
}
