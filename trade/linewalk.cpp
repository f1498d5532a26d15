// The lot walk: from a document or a lot, every line that depends on it, in the working period and
// through the walk notes in later or earlier periods, with one operation per line.
#include <algorithm>

#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/value.h"
#include "shell/period.h"
#include "trade/docevents.h"
#include "trade/lines.h"
#include "trade/linetree.h"
#include "trade/period.h"
#include "trade/rowlock.h"

namespace {

CValue DayAfter(const CValue& date)
{
    const CDate d = date.ToDate();
    return date.IsEmpty() ? date : CValue::FromDate(d.AddDays(1));
}

CValue DayBefore(const CValue& date)
{
    const CDate d = date.ToDate();
    return date.IsEmpty() ? date : CValue::FromDate(d.AddDays(-1));
}

CValue PeriodEnd() { return GetPeriod() ? GetPeriod()->m_end : CValue::EmptyDate(); }
CValue PeriodStart() { return GetPeriod() ? GetPeriod()->m_start : CValue::EmptyDate(); }

} // namespace

void CLineTree::AddNote(const CValue& date, const std::string& key, double quantity, bool is14, const CValue& until)
{
    CWalkNote note;
    note.date = date;
    note.key = key;
    note.quantity = quantity;
    note.is14 = is14;
    note.until = until;
    note.arrival = m_arrivals++;
    m_notes.push_back(note);
}

// False ends the loop in Walk. With skip set to true, Walk passes over this line, the lines below
// it and its VisitAfter, and goes on with the next line.
bool CLineTree::VisitBefore(bool& skip, CValue* a1, CValue* a2, CValue* a3)
{
    if (m_mode == kNone)
        return CDbTree::VisitBefore(skip, a1, a2, a3);
    CLineEvents& l = *m_lines;
    CDbTable* t = m_table;
    switch (m_mode) {
    case kKey: {
        const std::string vol = l.Text(l.m_tvol);
        skip = a1 && std::string(a1->TextView()).rfind(l.Trimmed(l.m_tvol), 0) == 0 && !l.Trimmed(l.m_tfrom).empty();
        (void)vol;
        if (skip)
            return true;
        break;
    }
    case kDate:
    case kSource:
    case kSalePrice: return true;
    case kReturnBelow:
    case kReturnAll: {
        CDocEvents* header = l.Header();
        if (header && header->Table()->IsTableOpen()) {
            const std::string number = l.Trimmed(l.m_tvol);
            CDbTable* h = header->Table();
            CLinePlace keep(*h, 1);
            if (h->Seek(number, false) && header->CheckClosed(false, &number, nullptr)) {
                // Answers 4 and 5 hold for the closed documents that follow, so nothing is asked
                // again. An answer of 1 or less stops the walk, 2 and 4 skip the line, 3 and 5 go
                // on with it.
                if (m_closedAnswer != 4 && m_closedAnswer != 5)
                    header->CheckClosed(true, &number, &m_closedAnswer);
                if (m_closedAnswer <= 1)
                    return false;
                if (m_closedAnswer == 2 || m_closedAnswer == 4)
                    skip = true;
            }
            l.MarkDocumentChanged(number);
        }
        if (skip)
            return true;
        break;
    }
    default: break;
    }
    // Leads the walk into later files: the note starts on the first day after this period, and
    // m_rdate is the limit up to which WalkNotes carries it from period to period.
    if (l.HasRDate())
        AddNote(DayAfter(PeriodEnd()), l.LotKey(), 0, false, t->GetFieldValue(l.m_rdate));
    return true;
}

bool CLineTree::OnNoChildren()
{
    if (m_mode != kReturnBelow && m_mode != kReturnAll)
        return CDbTree::OnNoChildren();
    CLineEvents& l = *m_lines;
    CTradeRowLock lock(*m_table);
    if (lock) {
        m_table->PutDouble(l.m_tmove, 0);
        m_table->PutDouble(l.m_tpmove, 0);
        m_table->Flush();
    }
    return true;
}

// Expects the table on the line, with the row locked by the caller. A line of 10 with 4 moved on
// stays as a line of 4 without a rest; with nothing moved on the row is deleted.
void CLineTree::LowerToMoved()
{
    CLineEvents& l = *m_lines;
    CDbTable* t = m_table;
    const double kept = l.MovedQuantity();
    t->PutDouble(l.m_tquant, kept);
    t->PutDouble(l.m_trest, 0);
    if (!CFuzzyNum(kept).Greater(0))
        t->Delete();
    else
        t->Flush();
}

// Gives back to the lot what this line has not moved on, then cuts the line down to what it has. A
// line without a lot is only cut down, and a lot dated before the given date gets a note instead
// of a direct change. The result is void: a line that could not be locked is reported through
// m_busy.
void CLineTree::ReturnToLot(const CValue* date)
{
    CLineEvents& l = *m_lines;
    CDbTable* t = m_table;
    const uint32_t line = t->GetRecNo();
    const std::string lotKey = l.TakerKey(), type = l.Type();
    const CValue lotDate = t->GetFieldValue(l.m_fdate);
    const bool linked = !l.Trimmed(l.m_tfrom).empty();
    const bool note =
        linked && date && (lotDate.ToDateKey() < date->ToDateKey() || t->GetFieldValue(l.m_ddate).IsEmpty());
    CLinePlace keep(*t, 3);
    // The seek is reached only for a linked line without a note, and it may leave the table off
    // the line, so this branch first goes back there.
    if (!linked || note || !t->Seek(lotKey, false)) {
        t->GoTo(line, false);
        CTradeRowLock lock(*t);
        if (!lock)
            return;
        if (note) {
            const double e = l.QuantityNotMoved();
            const CValue when = lotDate.IsEmpty() ? DayBefore(PeriodStart()) : lotDate;
            // The amounts are taken before LowerToMoved changes the line. With a quantity of 10
            // and 4 not moved, type 12 notes 4, which WalkNotes takes off the lot's m_tret;
            // another type notes 6, which replaces the lot's m_trmove.
            AddNote(when, lotKey, type == "12" ? e : l.Number(l.m_tquant) - e, type == "12", CValue::EmptyDate());
        }
        LowerToMoved();
        return;
    }
    // The lot is held and the line tried: no one recounts the lot between its raise and the line's fall.
    CLotHold hold(l, false);
    if (!hold)
        return;
    const uint32_t lot = t->GetRecNo();
    t->GoTo(line, false);
    CTradeRowLock lock(*t, CTradeRowLock::EMode::Try);
    if (!lock) {
        // Nothing has been written yet. The return lets go of the lot, and the record number in
        // m_busy tells ReturnLine to try again.
        l.m_busy = line;
        return;
    }
    const double e = l.QuantityNotMoved();
    const std::string takerOut = l.Trimmed(l.m_dout);
    t->GoTo(lot, false);
    t->AddDouble(type == "13" ? l.m_tpmove : l.m_tmove, -e);
    if (!l.IsOutgoing()) {
        if (type != "25" || takerOut.rfind("2*", 0) == 0)
            t->AddDouble(l.m_trest, e);
        // Read after the lot's moved quantity has gone down, as the ceiling for its rest. A rest
        // of 3 plus 4 returned gives 7; with only 6 not moved, 6 is stored. Negative figures end
        // as 0.
        const double left = l.QuantityNotMoved();
        if (CFuzzyNum(l.Number(l.m_trest)).Greater(left))
            t->PutDouble(l.m_trest, left);
        if (CFuzzyNum(left).Less(0) || CFuzzyNum(l.Number(l.m_trest)).Less(0))
            t->PutDouble(l.m_trest, 0);
    }
    // The line is lowered only once the lot is written; otherwise the quantity would leave the
    // line without having come back to the lot.
    if (!t->Flush())
        return;
    l.MarkDocumentChanged();
    t->GoTo(line, false);
    LowerToMoved();
}

bool CLineTree::ReturnLine(bool top)
{
    CLineEvents& l = *m_lines;
    CDbTable* t = m_table;
    const uint32_t line = t->GetRecNo();
    CValue date = m_walkDate;
    for (int round = 0;; ++round) {
        l.m_busy = 0;
        // Only the starting line of the first pass hands over a date and so can leave a note; the
        // other lines go to their lot in the open files.
        ReturnToLot(top && m_pass == 1 && !date.IsNil() ? &date : nullptr);
        t->GoTo(line, false);
        if (l.m_busy == 0)
            return true;
        if (!l.AwaitRetry(round))
            return false;
    }
}

// Runs when the lines below are done, so a return gives a lot the quantities of its takers back
// before the lot's own turn comes.
bool CLineTree::VisitAfter(bool& skip, CValue* a1, CValue* a2, CValue* a3)
{
    if (m_deleteMode || m_mode == kNone)
        return CDbTree::VisitAfter(skip, a1, a2, a3);
    CLineEvents& l = *m_lines;
    CDbTable* t = m_table;
    const CValue none;
    const CValue& value = a1 ? *a1 : none;
    if (m_mode == kReturnBelow || m_mode == kReturnAll) {
        if (m_top && m_mode == kReturnBelow)
            return true;
        return ReturnLine(m_top);
    }
    if (m_mode == kPurchasePrice) {
        const bool keep = m_top;
        l.ChangePurchasePrice(value.ToDouble(), a2, &keep);
        if (!m_top)
            l.MarkDocumentChanged();
        return true;
    }
    bool mark = false;
    {
        CTradeRowLock lock(*t);
        if (!lock)
            return true;
        switch (m_mode) {
        case kDate: {
            CValue date = value;
            t->PutValue(l.m_fdate, date);
            break;
        }
        case kKey: t->PutText(l.m_tkey, std::string(value.TextView())); break;
        case kSource:
        case kCarrySource: {
            mark = true;
            const int fields[] = {l.m_dfrom, l.m_tkey, l.m_inPrice, l.m_inNds, l.m_inNp};
            for (int i = 0; i < 5; ++i)
                if (const CValue* element = value.ElementAt(i)) {
                    CValue copy = *element;
                    t->PutValue(fields[i], copy);
                }
            break;
        }
        case kSalePrice:
            if (l.Type() != "12") {
                // The difference between the line's own price and the given one: 120 against 100
                // stores 20.
                t->PutDouble(l.m_cprice, l.Number(l.m_tprice) - value.ToDouble());
                mark = true;
            }
            break;
        case kVat:
        case kSalesTax:
            t->PutDouble(m_mode == kVat ? l.m_inNds : l.m_inNp, value.ToDouble());
            mark = !m_top;
            break;
        case kLotsSource: t->PutText(l.m_dfrom, std::string(value.TextView())); break;
        default: break;
        }
        t->Flush();
    }
    if (mark)
        l.MarkDocumentChanged();
    return true;
}

// Takes the lines whose key begins with the given one through VisitBefore, the lines below and
// VisitAfter, and only then follows the notes into other periods. False means that a table did not
// open or a visit stopped the walk.
bool CLineTree::Walk(const std::string& key, int mode, CValue* a1, CValue* a2, CValue* a3)
{
    CLineEvents& l = *m_lines;
    CDbTable* t = m_table;
    if (!t->IsTableOpen())
        return false;
    CDbUseSet use(t->TableNumber(), 1);
    use.Add(t->TableNumber() == CLineEvents::kOtherLines ? CDocEvents::kOtherPeriod : CDocEvents::kDocs, 1);
    CPeriodSaver saver(use, nullptr);
    if (!saver.IsOpen())
        return false;
    const int savedMode = m_mode;
    m_mode = mode;
    m_notes.clear();
    m_arrivals = 0;
    m_walkDate = a1 && a1->IsDate() ? *a1 : CValue();
    bool ok = true;
    {
        // Held only within this block, which ends before WalkNotes reopens the table on another
        // period's files, where the same record number would be a different row.
        CLinePlace keep(*t, 1);
        // A key longer than both fields together names a single line, and the caller must already
        // stand on it, as no seek is made. With widths of 8 and 4, a key of 12 characters is
        // sought and one of 14 is not.
        const size_t groupWidth = size_t(t->GetFieldWidth(l.m_tvol) + t->GetFieldWidth(l.m_tcode));
        bool found = key.size() > groupWidth ? keep.Record() != 0 : t->Seek(key, false);
        if (key.size() > groupWidth && found)
            t->GoTo(keep.Record(), false);
        m_pass = 1;
        while (found && !t->IsEof()) {
            const uint32_t line = t->GetRecNo();
            if ((l.Text(l.m_tvol) + l.Text(l.m_tcode) + l.Text(l.m_npp)).rfind(key, 0) != 0)
                break;
            bool skip = false;
            bool visit = true;
            if (mode == kCarrySource) {
                if (t->GetInt(l.m_tctrl) != CLineEvents::kPassSource) {
                    visit = false;
                } else if (a1) {
                    l.PassSourceFields(true, a1);
                    CTradeRowLock lock(*t);
                    t->PutInt(l.m_tctrl, CLineEvents::kNoRelink);
                    t->Flush();
                }
            }
            if (visit) {
                m_top = true;
                ok = VisitBefore(skip, a1, a2, a3);
                m_top = false;
                if (ok && !skip) {
                    const std::string node = GetNodeCode();
                    ok = Traverse(node, a1, a2, a3);
                    // The walk below may leave the table on another order and row, while
                    // VisitAfter works on the current one. It may also have deleted the line,
                    // hence the test.
                    t->SetOrder(1);
                    t->GoTo(line, false);
                    m_top = true;
                    if (ok && !t->IsDeleted())
                        ok = VisitAfter(skip, a1, a2, a3);
                    m_top = false;
                }
                if (!ok)
                    break;
            }
            t->SetOrder(1);
            t->GoTo(line, false);
            t->Skip(1, false);
        }
    }
    if (ok)
        ok = WalkNotes(saver, a1, a2, a3);
    m_mode = savedMode;
    m_notes.clear();
    return ok;
}

// Works through the notes one date at a time, the earliest first. Walking one date can add further
// notes, so the list is sorted anew in each round.
bool CLineTree::WalkNotes(CPeriodSaver& saver, CValue* a1, CValue* a2, CValue* a3)
{
    CLineEvents& l = *m_lines;
    CDbTable* t = m_table;
    bool ok = true;
    std::vector<std::string> walked;
    while (ok && !m_notes.empty()) {
        ++m_pass;
        std::stable_sort(m_notes.begin(), m_notes.end(), [](const CWalkNote& x, const CWalkNote& y) {
            const std::string a = x.date.ToDateKey(), b = y.date.ToDateKey();
            return a != b ? a < b : x.key != y.key ? x.key < y.key : x.arrival < y.arrival;
        });
        const CValue d = m_notes.front().date;
        // Has to be read before StepPeriod changes the period it is compared with. A later date
        // means walking the lot's takers; otherwise the lot's own row is corrected.
        const bool forward = d.ToDateKey() > PeriodStart().ToDateKey();
        const bool switched = saver.StepPeriod(0, false, &d) && t->IsTableOpen();
        // The notes of this date leave the list before the work on them starts, because AddNote
        // appends to that same vector.
        std::vector<CWalkNote> now;
        while (!m_notes.empty() && m_notes.front().date.ToDateKey() == d.ToDateKey()) {
            now.push_back(m_notes.front());
            m_notes.erase(m_notes.begin());
        }
        for (const CWalkNote& note : now) {
            // Each (date, lot key) is walked once.
            const std::string id = note.date.ToDateKey() + note.key + (note.is14 ? "R" : "");
            if (std::find(walked.begin(), walked.end(), id) != walked.end())
                continue;
            walked.push_back(id);
            if (!switched)
                continue;
            // Carries the note one period further while its limit reaches that far. With whole
            // months and a limit of 20 March, the note of 1 February adds one for 1 March, and
            // that one adds none, since 1 April is past the limit.
            const CValue next = DayAfter(PeriodEnd());
            if (note.date.ToDateKey() < note.until.ToDateKey() && next.ToDateKey() <= note.until.ToDateKey())
                AddNote(next, note.key, note.quantity, note.is14, note.until);
            if (forward) {
                t->SetOrder(2);
                ok = TraverseChildren(note.key, a1, a2, a3);
            } else {
                CLinePlace keep(*t, 3);
                if (t->Seek(note.key, false)) {
                    CLotHold hold(l, false);
                    if (hold) {
                        if (note.is14)
                            t->PutDouble(l.m_tret, std::max(0.0, l.Number(l.m_tret) - note.quantity));
                        else
                            t->PutDouble(l.m_trmove, note.quantity);
                        if (CFuzzyNum(l.Number(l.m_trmove) + l.Number(l.m_tret)).Equal(0)) {
                            CValue empty = CValue::EmptyDate();
                            t->PutValue(l.m_rdate, empty);
                        }
                        t->Flush();
                        l.MarkDocumentChanged();
                    }
                }
            }
            if (!ok)
                break;
        }
    }
    return ok;
}
