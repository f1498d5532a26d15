// Posting: a document's lines brought into agreement with their lots and takers, and its sums.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "core/array.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/value.h"
#include "trade/catalog.h"
#include "trade/docevents.h"
#include "trade/doctypes.h"
#include "trade/errlist.h"
#include "trade/lines.h"
#include "trade/linetree.h"
#include "trade/tradevars.h"

namespace {

// Passing 0 as the start makes rfind test position 0 alone, so a long text isn't searched further
// for the prefix.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
// The search starts at index 1, so a number that merely opens with two dots doesn't count: "A1..7"
// is marked, "..7" is not.
bool HasUnlinkedMark(const std::string& number) { return number.find("..", 1) != std::string::npos; }
bool IsService(const std::string& code) { return StartsWith(code, "U"); }

// A short random pause before a step starts again from its read.
void BackOff(int round)
{
    // One generator per thread, seeded on first use, so threads neither share its state nor need a
    // lock for it.
    static thread_local std::minstd_rand random(std::random_device{}());
    const int most = 2000 * std::min(round + 1, 8);
    std::this_thread::sleep_for(std::chrono::microseconds(500 + int(random() % unsigned(most))));
}

double VatPart(double amount, double vat, double salesTax)
{
    return CPriceParts::FromAmount(amount, vat, salesTax, 1).vat;
}
double SalesTaxPart(double amount, double vat, double salesTax)
{
    return CPriceParts::FromAmount(amount, vat, salesTax, 1).salesTax;
}

} // namespace

// Called after a step has left a record number in m_busy and let go of its locks. True means the
// step may start again from its read; false means the caller should give up.
bool CLineEvents::AwaitRetry(int round)
{
    BackOff(round);
    // Taking the number and clearing m_busy in one step matters: callers read a nonzero m_busy
    // after the next attempt as a new collision.
    const uint32_t busy = std::exchange(m_busy, 0);
    // Most rounds end with the pause alone. Only each kRoundsBeforeAsking-th round, and only with
    // a known record, goes on to the lock that asks.
    if ((round + 1) % kRoundsBeforeAsking != 0 || busy == 0)
        return true;
    // Waiting for the line, nothing of ours held: no one waits for what we hold meanwhile.
    CDbTable* t = m_table;
    // A record this table already holds can't be freed by waiting for it, so that case gives up as
    // well.
    if (t->HoldsRecordLock(busy) || !t->HoldRecordLockAsking(busy))
        return false;
    // The lock served only to wait until the record came free. It is released at once, because the
    // repeated step takes its own locks in its own order.
    t->ReleaseRecordLock(busy);
    return true;
}

// Adds the current record's quantity, so the table must stand on the taker. Type "13" counts in
// pmove, the other types in move, and the two stay apart all the way to m_tmove and m_tpmove.
void CLineEvents::AddMoved(double& move, double& pmove) const { (Type() == "13" ? pmove : move) += Number(m_tquant); }

// Walks the lines whose item and document begin with key, in order 3, and returns the number after
// that of the last one, or the number after "00" when there are none. With tkey given, a line that
// already carries it ends the walk: its own number is returned and its record stored, so the
// caller can add to that line instead of making another.
std::string CLineEvents::NextLineNumber(const std::string& key, const std::string* tkey, uint32_t* record)
{
    CDbTable* t = m_table;
    // Callers go on reading and writing their own line after this call, so the place and order
    // have to be given back.
    CLinePlace keep(*t, 3);
    if (record)
        *record = 0;
    CValue last = CValue::FromString("00");
    for (t->Seek(key, false); !t->IsEof(); t->Skip(1, false)) {
        if ((Text(m_tcode) + Text(m_tvol)).rfind(key, 0) != 0)
            break;
        last = CValue::FromString(Text(m_npp).c_str());
        if (tkey && Text(m_tkey) == *tkey) {
            if (record)
                *record = t->GetRecNo();
            return Text(m_npp);
        }
    }
    return last.MakeNext().ToText();
}

// Keeps the given quantity on the current line and puts the remainder on an appended copy. With
// quantity 10, rest 6, moved 4 and keep 6, the line ends with quantity 6 and rest 2, the copy with
// 4 and 4. On success the table stands on the copy and move or pmove has grown by keep; on failure
// it returns false with the table back on the line.
bool CLineEvents::SplitLine(double keep, double& move, double& pmove)
{
    CDbTable* t = m_table;
    const uint32_t line = t->GetRecNo();
    const int state = t->GetInt(m_tctrl);
    // The copy's number is worked out before anything is written, while the document still has
    // just its old lines.
    const std::string number = NextLineNumber(Text(m_tcode) + Text(m_tvol));
    const double r = IsOutgoing() ? 0 : std::max(0.0, keep - MovedQuantity());
    const double quantity = Number(m_tquant), rest = Number(m_trest);
    // The line is marked first, so that a split cut short is found and repaired by the next posting.
    t->PutInt(m_tctrl, state + kSplitMark);
    if (!t->Flush())
        return false;
    // The buffer is taken after the mark was written, so the copy carries the mark too. That
    // shared mark is what lets RepairSplits recognise the two as a pair.
    const std::string copy = t->GetRecordBuffer();
    if (!t->Append(false, true, nullptr, nullptr)) {
        // No copy exists yet, so undoing the split means nothing more than giving the line its
        // former state back.
        t->GoTo(line, false);
        t->PutInt(m_tctrl, state);
        t->Flush();
        return false;
    }
    t->SetRecordText(copy);
    t->PutDouble(m_tquant, quantity - keep);
    t->PutDouble(m_trest, rest - r);
    t->PutText(m_npp, number);
    if (!t->Flush()) {
        t->Delete();
        t->GoTo(line, false);
        t->PutInt(m_tctrl, state);
        t->Flush();
        return false;
    }
    const uint32_t added = t->GetRecNo();
    t->GoTo(line, false);
    // The line is shortened and loses its mark in one flush, and only once the copy is stored. If
    // work stops before this point, both records are marked and the line still has its full
    // quantity, so dropping the copy loses nothing.
    t->PutDouble(m_tquant, keep);
    t->PutDouble(m_trest, r);
    t->PutInt(m_tctrl, state);
    if (!t->Flush()) {
        // The line couldn't be shortened, so the copy has to go; otherwise its quantity would be
        // counted twice.
        t->GoTo(added, false);
        t->Delete();
        t->GoTo(line, false);
        return false;
    }
    // The table is on the shortened line here, so what gets added is keep and not the former
    // quantity.
    AddMoved(move, pmove);
    // The copy loses its mark last. Stopped before that, it is a marked line without a marked
    // partner, which RepairSplits takes for a finished split and merely unmarks.
    t->GoTo(added, false);
    {
        CTradeRowLock lock(*t, CTradeRowLock::EMode::Try);
        t->PutInt(m_tctrl, state);
        t->Flush();
    }
    return true;
}

// Moves the current line, or the takers and source around it, to the target document, by default
// the store's unlinked one. Mode 1 takes the line out of its document, mode 2 keeps the takers
// that fit its quantity, mode 3 leaves the line and makes it take from a line of the target. False
// means the table is on the record after the line, true that it is on the line itself, which may
// be deleted or rewritten. A nonzero m_busy beside true means nothing was written.
bool CLineEvents::MoveToDocument(const std::string* target, bool unlink, int mode, bool markChanged)
{
    CDbTable* t = m_table;
    const std::string vol = Trimmed(m_tvol), type = Type();
    std::string s;
    if (target) {
        s = *target;
    } else {
        const std::string ref = FormatDocRef(vol.substr(0, 2), false);
        // A transfer goes to the sending store's unlinked receipts (its own when it names no lot).
        const std::string from = Trimmed(m_tfrom);
        s = type == "13" && from.size() >= 2 ? from.substr(0, 2) + ref.substr(std::min<size_t>(2, ref.size())) : ref;
    }
    // Mode 0 leaves the choice to the line's own m_tctrl, which is how the marks set by
    // MarkForRelink take effect in RelinkPending.
    if (mode == 0)
        mode = t->GetInt(m_tctrl);
    // A line already in the target document, or a state outside 1 to 3, asks for no move.
    if (vol == s || mode < 1 || mode > 3)
        return true;
    // Nothing was taken from this line, so no taker needs a new source and the line can simply go.
    if (mode == 1 && CFuzzyNum(MovedQuantity()).Equal(0)) {
        t->Delete();
        return true;
    }
    const uint32_t line = t->GetRecNo();
    const std::string tkey = Text(m_tkey), code = Text(m_tcode);
    std::string padded = s;
    // Order 3 is searched by item and document joined together, so the document has to fill its
    // field width; a shorter one could match longer numbers with the same beginning.
    padded.resize(size_t(std::max(t->GetFieldWidth(m_tvol), 0)), ' ');
    uint32_t existing = 0;
    // A target line with the same m_tkey lends its number and is added to later; otherwise p is a
    // new number. Takers are pointed at s + p before that line is written, so p has to be settled
    // here.
    const std::string p = NextLineNumber(code + padded, &tkey, &existing);
    double counted = 0, countedP = 0;
    if ((mode == 1 || mode == 2) && CFuzzyNum(MovedQuantity()).Greater(0)) {
        // In mode 1 the limit is 0, so takers with a positive quantity all go to the target. In
        // mode 2 each taker that fits uses up part of it: for a line of 10 with takers of 4, 7 and
        // 5, the 4 stays and leaves 6, the 7 goes, the 5 stays and leaves 1.
        double limit = mode == 1 ? 0 : Number(m_tquant);
        const std::string lot = LotKey();
        {
            CLinePlace keep(*t, 2);
            // Below a held lot every taker is tried before the first is written.
            std::vector<std::unique_ptr<CTradeRowLock>> tried;
            if (m_holding > 0) {
                for (t->Seek(lot, false); !t->IsEof() && Text(m_tfrom) + Text(m_tcode) == lot; t->Skip(1, false)) {
                    tried.push_back(std::make_unique<CTradeRowLock>(*t, CTradeRowLock::EMode::Try));
                    if (!*tried.back()) {
                        // The busy record is reported before the first write, so the caller can
                        // release the lot and repeat the whole move without finding it half done.
                        m_busy = tried.back()->RecordNumber();
                        return true;
                    }
                }
            }
            uint32_t next = 0;
            for (t->Seek(lot, false); !t->IsEof() && Text(m_tfrom) + Text(m_tcode) == lot; t->GoTo(next, false)) {
                // The next record is looked up before this one changes. Order 2 follows m_tfrom,
                // so a taker that gets a new source leaves this run of the index and a later Skip
                // would start from the wrong place.
                t->Skip(1, false);
                next = t->IsEof() ? 0 : t->GetRecNo();
                t->Skip(-1, false);
                CTradeRowLock lock(*t);
                if (lock) {
                    if (unlink) {
                        t->PutText(m_tfrom, "");
                    } else if (CFuzzyNum(Number(m_tquant)).LessOrEqual(limit)) {
                        limit -= Number(m_tquant);
                        AddMoved(counted, countedP);
                    } else {
                        t->PutText(m_tfrom, s + p);
                    }
                    t->Flush();
                }
                if (next == 0)
                    break;
            }
        }
        t->GoTo(line, false);
        if (mode == 2) {
            // The moved sums shrink to the takers that stayed. In the example of 10 with 4 and 5
            // staying they total 9, and the rest becomes 1.
            t->PutDouble(m_tmove, counted);
            t->PutDouble(m_tpmove, countedP);
            if (!IsOutgoing())
                t->PutDouble(m_trest, Number(m_tquant) - counted - countedP);
            t->Flush();
        }
    }
    // When unlinking, the takers reached above have had their source blanked, so the line is
    // deleted without a replacement in the target.
    if (unlink) {
        t->Delete();
        return true;
    }
    std::string copy;
    // The copy for the target is taken before the line's own source and state change, and only
    // when the target has no line to add to.
    if (mode > 1 && existing == 0)
        copy = t->GetRecordBuffer();
    uint32_t following = 0;
    if (mode == 3) {
        CLinePlace keep(*t, 0);
        // The following record is noted while the line still has its old fields; after the rewrite
        // its place in the index may differ.
        t->Skip(1, false);
        following = t->IsEof() ? 0 : t->GetRecNo();
    }
    if (mode == 3) {
        t->GoTo(line, false);
        // From here the line takes from line p of the target, which is added to or created below.
        t->PutText(m_tfrom, s + p);
    }
    double a = 0, b = 0;
    // The line's whole quantity falls into a or b by its type, so a + b is the quantity the target
    // line has to supply.
    AddMoved(a, b);
    t->PutInt(m_tctrl, kNoRelink);
    t->Flush();
    if (existing != 0) {
        t->GoTo(existing, false);
        {
            // While a lot is held a further lock may only be tried. Waiting for one could leave
            // two posts each waiting for what the other holds.
            CTradeRowLock lock(*t, m_holding > 0 ? CTradeRowLock::EMode::Try : CTradeRowLock::EMode::Ask);
            if (lock) {
                t->AddDouble(m_tmove, a);
                t->AddDouble(m_tpmove, b);
                t->AddDouble(m_tquant, a + b);
            }
        }
        t->GoTo(line, false);
        if (mode == 1)
            t->Delete();
    } else {
        // In mode 1 the line's own record is rewritten as the target line, so nothing is appended.
        // As it leaves its document by that, the next record must be noted first.
        if (mode == 1) {
            CLinePlace keep(*t, 0);
            t->Skip(1, false);
            following = t->IsEof() ? 0 : t->GetRecNo();
        } else {
            if (!t->Append(false, true, nullptr, nullptr)) {
                t->GoTo(line, false);
                return true;
            }
            t->SetRecordText(copy);
        }
        // The target line becomes a type "10" line without source or dates. Its quantity equals
        // its moved sums and its rest is 0, which is the same balance PostLine keeps for unlinked
        // documents.
        t->PutText(m_tvol, s);
        t->PutText(m_npp, p);
        t->PutText(m_dtype, "10");
        t->PutText(m_tfrom, "");
        t->PutDouble(m_tmove, a);
        t->PutDouble(m_tpmove, b);
        t->PutDouble(m_tquant, a + b);
        t->PutDouble(m_trest, 0);
        t->PutInt(m_tctrl, kNoRelink);
        CValue empty = CValue::EmptyDate();
        t->PutValue(m_fdate, empty);
        t->PutValue(m_rdate, empty);
        t->Flush();
        if (mode != 1)
            t->GoTo(line, false);
    }
    if (markChanged)
        MarkDocumentChanged(s);
    // If the line was the last record there is nothing to step to, and true is returned although
    // the line may have left. RelinkPending therefore also checks for deletion and for a changed
    // document.
    if (following != 0) {
        t->GoTo(following, false);
        return false;
    }
    t->GoTo(line, false);
    return true;
}

// Carries out the move that each line's m_tctrl asks for, line by line, each under its own lot
// hold. Items whose package mark left with a line have it put on the first line that remains.
void CLineEvents::RelinkPending(const std::string& number, const std::string* target, bool unlink)
{
    CDbTable* t = m_table;
    CLinePlace keep(*t, 1);
    std::string key = number;
    key.resize(size_t(std::max(t->GetFieldWidth(m_tvol), 0)), ' ');
    // Items whose packages mark (T_MST -1, on an item's first line) leaves with a line.
    std::vector<std::string> marked;
    // The loop has no step of its own: MoveToDocument may already have put the table on the next
    // record, and a further Skip would then pass over a line.
    for (t->Seek(key, false); !t->IsEof() && Text(m_tvol) == key;) {
        const uint32_t line = t->GetRecNo();
        // The mark and the item are read before the move, because afterwards the record may be
        // deleted or belong to another document.
        const bool mark = Number(m_tmst) == -1;
        const std::string code = Text(m_tcode);
        bool stay = true;
        for (int round = 0;; ++round) {
            m_busy = 0;
            {
                // The hold ends with this block, so AwaitRetry runs after the lot has been let go.
                CLotHold hold(*this, false);
                if (!hold)
                    break;
                stay = MoveToDocument(target, unlink, 0, true);
            }
            if (m_busy == 0)
                break;
            if (!AwaitRetry(round))
                return;
            t->GoTo(line, false);
        }
        // Not staying, the table is on the next record: the line has left the document.
        if (mark && (!stay || t->IsDeleted() || Text(m_tvol) != key))
            marked.push_back(code);
        if (stay)
            t->Skip(1, false);
    }
    t->SetOrder(3);
    for (const std::string& code : marked) {
        // The first match in order 3 is the item's first remaining line. Nothing is done if the
        // item has left the document altogether or that line has the mark already.
        if (!t->Seek(code + key, false) || !t->KeyStartsWith(code + key) || Number(m_tmst) == -1)
            continue;
        CTradeRowLock lock(*t, CTradeRowLock::EMode::Try);
        if (lock) {
            t->PutDouble(m_tmst, -1);
            t->Flush();
        }
    }
}

// Sets kLeave on the document's lines and on those lines of the store's own document that take
// from the same store. It moves nothing itself; RelinkPending reads the state later, and
// storeDocument tells the caller which second document was marked. The table is left in order 3.
void CLineEvents::MarkForRelink(const std::string& number, std::string& storeDocument)
{
    CDbTable* t = m_table;
    auto mark = [&] {
        CTradeRowLock lock(*t);
        if (lock) {
            t->PutInt(m_tctrl, kLeave);
            t->Flush();
        }
    };
    t->SetOrder(1);
    std::string key = number;
    key.resize(size_t(std::max(t->GetFieldWidth(m_tvol), 0)), ' ');
    for (t->Seek(key, false); !t->IsEof() && Text(m_tvol) == key; t->Skip(1, false))
        mark();
    const std::string prefix = number.substr(0, 2);
    storeDocument = FormatDocRef(prefix, true);
    std::string storeKey = storeDocument;
    storeKey.resize(key.size(), ' ');
    for (t->Seek(storeKey, false); !t->IsEof() && Text(m_tvol) == storeKey; t->Skip(1, false)) {
        const std::string from = Text(m_tfrom);
        // A source number either begins with the store or, in a "##" document, has it at
        // characters 6 and 7, counted from 0.
        if (from.rfind(prefix, 0) == 0 || (from.rfind("##", 0) == 0 && from.substr(6, 2) == prefix))
            mark();
    }
    t->SetOrder(3);
}

// Marked lines among a lot's takers are splits cut short: a marked pair of one document and item
// is the line and its copy (the later record), which goes; a marked line alone is a finished split.
CLineEvents::EStep CLineEvents::RepairSplits(const std::string& lotKey)
{
    CDbTable* t = m_table;
    std::vector<uint32_t> marked;
    {
        // The records are collected before any is changed, and the place returns to the lot, whose
        // record is read just below.
        CLinePlace keep(*t, 2);
        for (t->Seek(lotKey, false); !t->IsEof() && Text(m_tfrom) + Text(m_tcode) == lotKey; t->Skip(1, false))
            if (t->GetInt(m_tctrl) >= kSplitMark)
                marked.push_back(t->GetRecNo());
    }
    if (marked.empty())
        return EStep::Done;
    const uint32_t lot = t->GetRecNo();
    // Records are appended in rising order, so after sorting the original of a pair comes before
    // its copy. For marked records 40 and 57 of one document and item, 57 is deleted and 40 gets
    // its former state back.
    std::sort(marked.begin(), marked.end());
    std::vector<bool> done(marked.size(), false);
    for (size_t i = 0; i < marked.size(); ++i) {
        if (done[i])
            continue;
        t->GoTo(marked[i], false);
        const std::string group = Text(m_tvol) + Text(m_tcode);
        // The caller holds the lot, so a marked line is only tried. If it is busy, its split may
        // still be under way elsewhere, and the whole step is repeated later.
        CTradeRowLock lock(*t, CTradeRowLock::EMode::Try);
        if (!lock) {
            m_busy = marked[i];
            t->GoTo(lot, false);
            return EStep::Retry;
        }
        for (size_t j = i + 1; j < marked.size(); ++j) {
            if (done[j])
                continue;
            t->GoTo(marked[j], false);
            if (Text(m_tvol) + Text(m_tcode) != group)
                continue;
            CTradeRowLock copyLock(*t, CTradeRowLock::EMode::Try);
            if (!copyLock)
                continue;
            const std::string document = Trimmed(m_tvol);
            t->Delete();
            MarkDocumentChanged(document);
            done[j] = true;
            break;
        }
        t->GoTo(marked[i], false);
        // SplitLine added kSplitMark to the state, so subtracting it brings back the value from
        // before the split.
        t->PutInt(m_tctrl, t->GetInt(m_tctrl) - kSplitMark);
        t->Flush();
    }
    t->GoTo(lot, false);
    return EStep::Done;
}

// What one run of PostLines carries from line to line. The first fields hold for the whole
// document; the numbers, the duplicates and the greatest start afresh with each item.
struct CLineEvents::CPostState {
    std::string number;
    bool storeDocument = false;
    bool unlinked = false;
    bool check = false;
    bool fixRests = false;
    // A negative option leaves m_dopt on the lines as it is.
    int option = -1;
    CValue date;
    CErrListEvents* errors = nullptr;
    // The group of lines of one item: the numbers seen, the records of repeated ones, the greatest.
    std::vector<std::string> numbers;
    std::vector<uint32_t> duplicates;
    // Two blanks sort before digits, so the first number of a group replaces them.
    std::string greatest = "  ";
    int round = 0;
};

// Recounts one line from its takers, then corrects rest, state and links. Retry means a record was
// busy and its number is in m_busy; Stop means the post can't go on. The sums are built afresh on
// each call, so a repeat after Retry doesn't add a taker twice. The flag ok is only ever lowered
// here.
CLineEvents::EStep CLineEvents::PostLine(CPostState& st, bool& ok)
{
    CDbTable* t = m_table;
    const uint32_t line = t->GetRecNo();
    const std::string type = Type(), code = Trimmed(m_tcode);
    // Lines of a "##" document are treated as outgoing: they have no rest, and among their takers
    // only type "12" is kept.
    const bool outgoing = IsOutgoing() || st.storeDocument;
    const std::string lotKey = LotKey();
    // The lot is held from the read of its quantities to the last write that depends on them.
    CLotHold hold(*this, false);
    if (!hold)
        return EStep::Stop;
    // Repair has to come before the takers are counted, since the copy of an unfinished split
    // would claim the same quantity a second time.
    if (EStep repaired = RepairSplits(lotKey); repaired != EStep::Done)
        return repaired;
    t->GoTo(line, false);
    double move = 0, pmove = 0;
    bool lotMissing = false;
    // What the takers haven't claimed yet. For a line of 10 with takers of 4, 5 and 3 it goes to
    // 6, 1 and then -2, and the third taker is the one that no longer fits.
    double unclaimed = Number(m_tquant);
    // The catalogue's purchase price follows the latest receipt.
    if (type == "11" || type == "14") {
        const CValue price = t->GetFieldValue(m_inPrice);
        RaiseCataloguePurchase(st.date, &price);
    }
    if (!st.storeDocument && IsInType(type)) {
        CLinePlace keep(*t, 3);
        // Only noted here. The line is given a new source further down, after its own sums have
        // been written.
        lotMissing = !t->Seek(TakerKey(), false);
    }
    {
        t->SetOrder(2);
        uint32_t next = 0;
        for (bool found = t->Seek(lotKey, false); found && !t->IsEof() && Text(m_tfrom) + Text(m_tcode) == lotKey;
             t->GoTo(next, false)) {
            t->Skip(1, false);
            // Noted ahead for the same reason as in MoveToDocument: a taker that loses or changes
            // its source leaves this stretch of order 2.
            next = t->IsEof() ? 0 : t->GetRecNo();
            t->Skip(-1, false);
            // A taker is a line below the held lot: tried, never awaited.
            CTradeRowLock taker(*t, CTradeRowLock::EMode::Try);
            if (!taker) {
                m_busy = taker.RecordNumber();
                t->SetOrder(1);
                t->GoTo(line, false);
                return EStep::Retry;
            }
            // Takers keep the date of the document they take from, so a changed date has to reach
            // them here. An empty date is not passed on.
            if (!st.date.IsEmpty() && t->GetFieldValue(m_fdate).ToDateKey() != st.date.ToDateKey()) {
                CValue date = st.date;
                t->PutValue(m_fdate, date);
            }
            const double quantity = Number(m_tquant);
            if (outgoing) {
                if (Type() != "12") {
                    // Only a return takes from an outgoing line: another taker is a stale link.
                    const std::string document = Trimmed(m_tvol);
                    t->Delete();
                    MarkDocumentChanged(document);
                } else {
                    unclaimed -= quantity;
                    if (CFuzzyNum(unclaimed).GreaterOrEqual(0))
                        move += quantity;
                    else
                        t->PutText(m_tfrom, "");
                }
            } else {
                const double before = unclaimed;
                // An unlinked document has no quantity of its own to run out of, so its takers all
                // count, and the quantity is set from their sum afterwards.
                if (!st.unlinked)
                    unclaimed -= quantity;
                if (CFuzzyNum(unclaimed).GreaterOrEqual(0)) {
                    AddMoved(move, pmove);
                } else if (!st.unlinked) {
                    // The taker that crosses the limit is split: with 1 left and a taker of 3, the
                    // line keeps 1 and the copy of 2 goes on to the unlinked document. With
                    // nothing left there is no split and the taker goes whole.
                    if (CFuzzyNum(before).Greater(0) && !SplitLine(before, move, pmove)) {
                        t->SetOrder(1);
                        t->GoTo(line, false);
                        return EStep::Stop;
                    }
                    MoveToDocument(nullptr, false, kTakeFromUnlinked, true);
                }
            }
            t->Flush();
            if (next == 0)
                break;
        }
        t->SetOrder(1);
        t->GoTo(line, false);
    }
    if (st.option >= 0 && t->GetInt(m_dopt) != st.option)
        t->PutInt(m_dopt, st.option);
    const bool mimo = IsMimoType(type);
    if (!mimo) {
        // The kPassSource state makes the next RefreshFromHeader run PassSourceFields, so a change
        // in what was moved carries the source fields on to the takers.
        if (SetNumber(m_tmove, move) && !st.unlinked)
            t->PutInt(m_tctrl, kPassSource);
        if (SetNumber(m_tpmove, pmove) && !st.unlinked)
            t->PutInt(m_tctrl, kPassSource);
    }
    if (outgoing) {
        SetNumber(m_trest, 0);
    } else if (st.unlinked) {
        SetNumber(m_trest, 0);
        // With 4 in m_tmove and 3 in m_tpmove the quantity becomes 7. Without takers it comes to 0
        // and the line is deleted, having no purpose left in an unlinked document.
        SetNumber(m_tquant, Number(m_tmove) + Number(m_tpmove));
        if (CFuzzyNum(Number(m_tquant)).Equal(0)) {
            t->Delete();
            return EStep::Done;
        }
    } else if (!mimo) {
        // The rest may not exceed what hasn't moved, nor fall below 0: with 5 not moved, a rest of
        // 8 becomes 5. A rest of 3 is raised to 5 only under fixRests, with option 2, or for items
        // beginning with "T"; otherwise the lower figure stands.
        const double n = QuantityNotMoved();
        if (CFuzzyNum(Number(m_trest)).Greater(n) || CFuzzyNum(n).Less(0))
            SetNumber(m_trest, CFuzzyNum(n).Less(0) ? 0 : n);
        if (st.fixRests || t->GetInt(m_dopt) == 2 || StartsWith(code, "T")) {
            if (CFuzzyNum(n).Greater(0) && CFuzzyNum(Number(m_trest)).Less(n))
                SetNumber(m_trest, n);
        }
    }
    t->Flush();
    if (mimo)
        return EStep::Done;
    if (lotMissing) {
        MoveToDocument(nullptr, false, kTakeFromUnlinked, true);
        t->GoTo(line, false);
    } else if (CFuzzyNum(SoldQuantity()).Less(0) && st.fixRests && !st.storeDocument) {
        // MoveToDocument returns true both when it is done and when a taker was busy, so m_busy is
        // cleared first and tells the two apart afterwards.
        m_busy = 0;
        MoveToDocument(nullptr, false, kKeepFitting, true);
        t->GoTo(line, false);
        if (m_busy != 0)
            return EStep::Retry;
    } else if (const int state = t->GetInt(m_tctrl); state >= 1 && state <= 3) {
        t->PutInt(m_tctrl, kNoRelink);
        t->Flush();
    }
    // The check comes after all corrections, so what it reports is what the posting couldn't
    // settle. The flag ok falls even when there is no list to write the error to.
    if (st.check && !t->IsDeleted()) {
        const bool fromUnlinked = Trimmed(m_tfrom).find("..") != std::string::npos;
        const bool overTaken = CFuzzyNum(SoldQuantity()).Less(0);
        const bool restDisagrees =
            !outgoing && CTradeVars::Is_Rest() && CFuzzyNum(Number(m_trmove)).NotEqual(Number(m_trest));
        if (fromUnlinked || overTaken || restDisagrees) {
            if (st.errors)
                st.errors->AddError(code, CErrListEvents::kLineError, CValue::EmptyDate(), overTaken, restDisagrees,
                                    false, fromUnlinked);
            ok = false;
        }
    }
    return EStep::Done;
}

// Posts each line of the document except services, and starts over if repeated line numbers had to
// be changed. False can mean that errors were found or that posting stopped part way; a closed
// table counts as success.
bool CLineEvents::PostLines(const std::string* number, bool recordErrors, int option, bool fixRests)
{
    CDbTable* t = m_table;
    if (!t->IsTableOpen())
        return true;
    CPostState st;
    st.number = number ? *number : CTradeVars::Cur_Doc();
    // For a number made up of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so
    // the erase leaves an empty string.
    st.number.erase(st.number.find_last_not_of(' ') + 1);
    st.storeDocument = StartsWith(st.number, "##");
    st.fixRests = fixRests;
    st.option = option;
    if (recordErrors) {
        CDocEvents* header = Header();
        (void)header;
        if (CErrListEvents* errors = CErrListEvents::List(); errors && errors->Table()->IsTableOpen())
            st.errors = errors;
    }
    CLinePlace keep(*t, 1, true);
    std::string key = st.number;
    key.resize(size_t(std::max(t->GetFieldWidth(m_tvol), 0)), ' ');
    bool ok = true;
    // A changed line number changes the key by which takers find the line, so after renumbering
    // the document is posted again from its first line.
    for (bool again = true; again;) {
        again = false;
        if (!t->Seek(key, false) || Text(m_tvol) != key)
            break;
        st.unlinked = HasUnlinkedMark(Trimmed(m_tvol));
        st.check = recordErrors && !st.unlinked;
        st.date = t->GetFieldValue(m_ddate);
        st.numbers.clear();
        st.duplicates.clear();
        st.greatest = "  ";
        while (!t->IsEof() && Text(m_tvol) == key) {
            const uint32_t line = t->GetRecNo();
            const std::string group = Text(m_tvol) + Text(m_tcode);
            if (!IsService(Trimmed(m_tcode))) {
                const std::string npp = Text(m_npp);
                if (std::find(st.numbers.begin(), st.numbers.end(), npp) != st.numbers.end())
                    st.duplicates.push_back(line);
                else
                    st.numbers.push_back(npp);
                st.greatest = std::max(st.greatest, npp);
                if (CLineTree* tree = Tree()) {
                    const std::string lot = LotKey();
                    tree->CheckLoop(&lot);
                }
                t->GoTo(line, false);
                EStep step = EStep::Retry;
                // PostLine has released its lot by the time it returns, so AwaitRetry waits
                // without that hold. When it gives up, the step becomes Stop and the document is
                // left at this line.
                for (st.round = 0; step == EStep::Retry; ++st.round) {
                    step = PostLine(st, ok);
                    if (step == EStep::Retry && !AwaitRetry(st.round))
                        step = EStep::Stop;
                    t->SetOrder(1);
                    t->GoTo(line, false);
                }
                if (step == EStep::Stop)
                    return false;
            }
            // The next line in order 1: the line itself may have left the document meanwhile.
            t->GoTo(line, false);
            t->Skip(1, false);
            const bool groupEnds = t->IsEof() || Text(m_tvol) + Text(m_tcode) != group;
            if (groupEnds) {
                // The start of the next item is noted before the renumbering, which moves the
                // table to other records.
                const uint32_t next = t->IsEof() ? 0 : t->GetRecNo();
                CValue last = CValue::FromString(st.greatest.c_str());
                for (uint32_t record : st.duplicates) {
                    t->GoTo(record, false);
                    CTradeRowLock lock(*t);
                    if (!lock)
                        continue;
                    // Repeated numbers continue after the greatest in the item: for 01, 02, 02 and
                    // 03 the second 02 gets the number after 03, which can't meet one already in
                    // use there.
                    last.MakeNext();
                    t->PutText(m_npp, last.ToText());
                    t->Flush();
                    again = true;
                }
                st.numbers.clear();
                st.duplicates.clear();
                st.greatest = "  ";
                if (next == 0)
                    break;
                t->GoTo(next, false);
            }
        }
    }
    return ok;
}

// Collects five of the line's fields and an empty slot into an array, then hands it to the tree
// walk that starts at the line's lot key. With onlyFill set the caller just gets the array and no
// other line is visited.
void CLineEvents::PassSourceFields(bool onlyFill, CValue* array)
{
    CValueArray values;
    for (int index : {m_dfrom, m_tkey, m_inPrice, m_inNds, m_inNp})
        values.Append(m_table->GetFieldValue(index));
    values.Append(CValue());
    CValue local = CValue::FromArray(values);
    CValue& out = array ? *array : local;
    out = local;
    if (onlyFill)
        return;
    CLineTree* tree = Tree();
    if (!tree)
        return;
    // The tree object is used elsewhere too, for instance in PostLines, so its mode is put back
    // after the walk.
    const int mode = tree->m_mode;
    tree->m_mode = CLineTree::kSource;
    tree->Traverse(LotKey(), &out);
    tree->m_mode = mode;
}

// Brings one line into step with the document's header and with the lot it takes from. SumDocument
// calls it before adding the line up, so the price differences it writes are the ones that get
// summed.
void CLineEvents::RefreshFromHeader(bool full, bool outgoing, const CValue& date, const std::string& type,
                                    const std::string& source, int option, double price, double vat, double salesTax)
{
    CDbTable* t = m_table;
    if (t->GetInt(m_tctrl) == kPassSource) {
        {
            // The state is cleared under a short lock of its own, which is released before the
            // walk over other lines begins. The lock for the remaining writes is taken afterwards.
            CTradeRowLock lock(*t);
            if (lock) {
                t->PutInt(m_tctrl, kNoRelink);
                t->Flush();
            }
        }
        PassSourceFields(false, nullptr);
    }
    CTradeRowLock lock(*t);
    if (!lock)
        return;
    if (t->GetFieldValue(m_ddate).ToDateKey() != date.ToDateKey()) {
        CValue d = date;
        t->PutValue(m_ddate, d);
    }
    if (t->GetInt(m_dopt) != option)
        t->PutInt(m_dopt, option);
    SetNumber(m_tprice, price);
    SetNumber(m_tnds, vat);
    SetNumber(m_tnp, salesTax);
    // Types 22, 25 and 12 keep the header's source in m_dout, types 11, 21, 14 and 15 in m_dfrom.
    // Lines of other types are left as they are.
    if (type == "22" || type == "25" || type == "12") {
        if (Trimmed(m_dout) != source)
            t->PutText(m_dout, source);
    } else if (type == "11" || type == "21" || type == "14" || type == "15") {
        if (Trimmed(m_dfrom) != source)
            t->PutText(m_dfrom, source);
    }
    const std::string lineType = Type();
    if (outgoing) {
        if ((type == "20" || type == "21") && !Trimmed(m_dout).empty())
            t->PutText(m_dout, "");
    } else {
        // An incoming line whose rest is below what hasn't moved gets "20000" in m_dout, unless
        // the field is already filled. With 8 not moved and a rest of 5 it is written; once the
        // rest is 8 again the field is blanked, except on type "12".
        const double notMoved = QuantityNotMoved(), rest = Number(m_trest);
        if (CFuzzyNum(notMoved).Greater(rest) && Trimmed(m_dout).empty())
            t->PutText(m_dout, "20000");
        else if (CFuzzyNum(notMoved).Equal(rest) && !Trimmed(m_dout).empty() && lineType != "12")
            t->PutText(m_dout, "");
    }
    if (full && lineType > "00") {
        // The two differences compare the line with its lot: a price of 12 against 10 in the lot
        // gives 2. If no lot is found the full price stands; for services and for the types
        // excluded below, both stay 0.
        double cp = 0, cip = 0;
        if (!IsTinType(lineType) && !IsMimoType(lineType) && !IsService(Trimmed(m_tcode))) {
            cp = Number(m_tprice);
            cip = Number(m_inPrice);
            std::string lotKey, lotFrom;
            bool found = false;
            double lotPrice = 0, lotInPrice = 0;
            {
                // The lot's values are copied out inside this block, because the table has to be
                // back on the line before anything is written.
                CLinePlace keep(*t, 3);
                if (t->Seek(TakerKey(), false)) {
                    found = true;
                    lotPrice = Number(m_tprice);
                    lotInPrice = Number(m_inPrice);
                    lotKey = Text(m_tkey);
                    lotFrom = Text(m_dfrom);
                }
            }
            if (found) {
                cp -= lotPrice;
                cip -= lotInPrice;
                SetText(m_tkey, lotKey);
                SetText(m_dfrom, lotFrom);
            }
        }
        SetNumber(m_cprice, cp);
        SetNumber(m_cinprice, cip);
    }
    t->Flush();
}

// Adds up the document the header table stands on, item by item, refreshing its lines on the way.
// The sums and flags are cleared first, so a false return, for lack of a header or of lines,
// leaves zeros and not old figures.
bool CLineEvents::SumDocument(bool full, std::vector<double>& sums, bool flags[4])
{
    sums.assign(kDocumentSums, 0.0);
    for (int i = 0; i < 4; ++i)
        flags[i] = false;
    CDocEvents* header = Header();
    CDbTable* t = m_table;
    if (!header || !header->Table()->IsTableOpen() || header->Table()->IsEof() || !t->IsTableOpen())
        return false;
    CDbTable* h = header->Table();
    const std::string number = h->GetTrimmedText(header->m_dnum);
    const CValue date = h->GetFieldValue(header->m_ddate);
    const std::string type = h->GetTrimmedText(header->m_dtype), source = h->GetTrimmedText(header->m_dfrom);
    const int option = h->GetInt(header->m_dopt);
    const bool supplierReceipt = StartsWith(source, "1") || type == "10";
    const bool salesTaxDocument = HasSalesTaxType(type) || type == "21";
    const bool oneLine = IsOneType(type);
    const bool isRest = CTradeVars::Is_Rest();
    CDbTable* items = GetTableByNumber(CItemEvents::kTable);
    CLinePlace keep(*t, 1);
    std::string key = number;
    key.resize(size_t(std::max(t->GetFieldWidth(m_tvol), 0)), ' ');
    if (!t->Seek(key, false) || Text(m_tvol) != key)
        return false;
    while (!t->IsEof() && Text(m_tvol) == key) {
        const std::string code = Text(m_tcode);
        // Prices and rates come from the first line of the group and are passed to
        // RefreshFromHeader, so the lines of one item end up with the same ones.
        const double groupVat = Number(m_tnds), groupSalesTax = Number(m_tnp);
        const double groupInVat = Number(m_inNds), groupInSalesTax = Number(m_inNp);
        const double groupPrice = Number(m_tprice);
        double all = 0, quantity = 0, purchase = 0, services = 0;
        bool first = true;
        // For one-line types the group ends after its first line, so each line is rounded and
        // taxed by itself.
        while (!t->IsEof() && Text(m_tvol) == key && Text(m_tcode) == code && (first || !oneLine)) {
            first = false;
            const std::string lineType = Type();
            if (!IsType2C2P(lineType)) {
                flags[3] = flags[3] || HasUnlinkedMark(Text(m_tfrom));
                const bool outgoing = IsOutgoing();
                RefreshFromHeader(full, outgoing, date, type, source, option, groupPrice, groupVat, groupSalesTax);
                const double q = Number(m_tquant);
                all += q;
                if (!IsService(Trimmed(m_tcode))) {
                    // Only lines with a source have a lot to differ from: 5 units at a difference
                    // of 2 add 10 to sums[4].
                    if (!Trimmed(m_tfrom).empty()) {
                        sums[4] += Number(m_cprice) * q;
                        sums[5] += Number(m_cinprice) * q;
                    }
                    quantity += q;
                    purchase += Number(m_inPrice) * q;
                    const double sold = SoldQuantity();
                    if (!outgoing && CFuzzyNum(sold).NotEqual(0)) {
                        sums[2] += Number(m_tprice) * sold;
                        sums[3] += Number(m_inPrice) * sold;
                    }
                    if (CFuzzyNum(Number(m_inNds)).NotEqual(0))
                        sums[7] += VatPart(Number(m_inPrice) * q, Number(m_inNds), Number(m_inNp));
                    // Type "31" also gets the tax share of its purchase price difference, kept
                    // apart from that of the full purchase price above.
                    if (lineType == "31" && CFuzzyNum(Number(m_inNds)).NotEqual(0)
                        && CFuzzyNum(Number(m_cinprice)).NotEqual(0))
                        sums[9] += VatPart(Number(m_cinprice) * q, Number(m_inNds), Number(m_inNp));
                } else {
                    services += Number(m_tprice) * q;
                }
                sums[11] += MovedQuantity();
                // A negative sold quantity means more was taken from the line than it has.
                flags[1] = flags[1] || (!IsMimoType(lineType) && CFuzzyNum(SoldQuantity()).Less(0));
                flags[2] = flags[2] || (isRest && !outgoing && CFuzzyNum(Number(m_trmove)).NotEqual(Number(m_trest)));
            }
            if (full && CFuzzyNum(Number(m_tmst)).Greater(0))
                sums[21] += m_wholePackages ? std::trunc(Number(m_tmst)) : Number(m_tmst);
            t->Skip(1, false);
        }
        if (full && items && items->IsTableOpen() && items->Seek(code, false))
            sums[22] += items->GetNumberByName("T_VEC") * all;
        // Rounding is done per item and not on the total: 3 at 1.234 add 3.70, not 3.702. The tax
        // share is then taken from the rounded amount, so it agrees with what went into sums[0].
        const double amount = RoundTo(groupPrice * quantity, 2);
        sums[0] += amount;
        sums[6] += VatPart(amount, groupVat, groupSalesTax);
        sums[1] += oneLine ? RoundTo(purchase, 2) : purchase;
        if (salesTaxDocument) {
            const double servicesAmount = RoundTo(services, 2);
            // Sales tax is taken from one base per item: the purchase amount for a supplier's
            // receipt, otherwise the services when there are any, otherwise the goods.
            if (supplierReceipt)
                sums[20] += SalesTaxPart(RoundTo(purchase, 2), groupInVat, groupInSalesTax);
            else if (CFuzzyNum(servicesAmount).Greater(0))
                sums[20] += SalesTaxPart(servicesAmount, groupVat, groupSalesTax);
            else
                sums[20] += SalesTaxPart(amount, groupVat, groupSalesTax);
        }
        sums[8] += RoundTo(services, 2);
    }
    return true;
}

// ---- redistribution ----

namespace {

// A taker as it was when the list was made. A quantity of 0 marks one that has been assigned and
// shouldn't be picked again.
struct CTakerEntry {
    double quantity;
    uint32_t record;
    std::string document;
    CValue date;
};

} // namespace

// Takes the takers off the lines of a store's document and gives them to other lines of the same
// item and store that still have a rest. What has been reassigned is subtracted from the
// document's line, which is deleted once nothing remains.
void CLineEvents::RedistributeStoreLines(const std::string& number)
{
    CDbTable* t = m_table;
    if (!t->IsTableOpen())
        return;
    CLinePlace keep(*t, 1, true);
    std::string key = number;
    key.resize(size_t(std::max(t->GetFieldWidth(m_tvol), 0)), ' ');
    if (!t->Seek(key, false) || Text(m_tvol) != key)
        return;
    // Posting first, with rests repaired, gives the search below correct rests to work with. The
    // seek is repeated afterwards because posting may have removed the lines.
    PostLines(&number, false, -1, true);
    t->SetOrder(1);
    if (!t->Seek(key, false) || Text(m_tvol) != key)
        return;
    const std::string store = number.substr(0, 2);
    const bool byDate = CTradeVars::Is_Dat();
    CLineTree* tree = Tree();
    while (!t->IsEof() && Text(m_tvol) == key) {
        const uint32_t line = t->GetRecNo();
        t->Skip(1, false);
        // Noted now because the line may be deleted before the loop moves on.
        const uint32_t nextLine = t->IsEof() ? 0 : t->GetRecNo();
        t->GoTo(line, false);
        double remaining = Number(m_tquant);
        const std::string code = Text(m_tcode), lotKey = LotKey();
        std::vector<CTakerEntry> takers;
        {
            // Takers and candidates are both listed by record number up front, since the
            // reassignment changes the very keys these two walks follow.
            CLinePlace takersPlace(*t, 2);
            for (t->Seek(lotKey, false); !t->IsEof() && Text(m_tfrom) + Text(m_tcode) == lotKey; t->Skip(1, false))
                takers.push_back({Number(m_tquant), t->GetRecNo(), Trimmed(m_tvol), t->GetFieldValue(m_ddate)});
        }
        bool lineGone = false;
        const std::string prefix = code + store;
        std::vector<uint32_t> candidates;
        {
            CLinePlace candidatesPlace(*t, 3);
            for (t->Seek(prefix, false); !t->IsEof() && (Text(m_tcode) + Text(m_tvol)).rfind(prefix, 0) == 0;
                 t->Skip(1, false))
                if (Text(m_tvol) != key)
                    candidates.push_back(t->GetRecNo());
        }
        for (uint32_t candidate : candidates) {
            if (!CFuzzyNum(remaining).Greater(0) || lineGone)
                break;
            t->GoTo(candidate, false);
            // A candidate needs something left and a source that isn't itself unlinked; otherwise
            // the takers would only pass from one makeshift lot to another.
            if (!CFuzzyNum(Number(m_trest)).Greater(0) || Text(m_tfrom).find("..") != std::string::npos)
                continue;
            if (!IsTinType(Type()) && tree && !tree->ChainIsReal(TakerKey()))
                continue;
            t->GoTo(candidate, false);
            bool first = true;
            int round = 0;
            while (CFuzzyNum(remaining).Greater(0) && !lineGone) {
                t->GoTo(candidate, false);
                const std::string candidateVol = Trimmed(m_tvol), candidateFrom = Text(m_tvol) + Text(m_npp);
                const CValue candidateDate = t->GetFieldValue(m_ddate);
                CTakerEntry* fit = nullptr;
                // The first taker that still has quantity is chosen. It may not belong to the
                // candidate's own document, and when dates count it may not be older than the
                // candidate.
                for (CTakerEntry& e : takers)
                    if (CFuzzyNum(e.quantity).Greater(0) && e.document != candidateVol
                        && (!byDate || e.date.ToDateKey() >= candidateDate.ToDateKey())) {
                        fit = &e;
                        break;
                    }
                if (!fit)
                    break;
                // The documents that change are marked before the candidate lot is held.
                MarkDocumentChanged(fit->document);
                if (first)
                    MarkDocumentChanged(candidateVol);
                double move = 0, pmove = 0, assigned = 0;
                {
                    CLotHold hold(*this, false);
                    if (!hold)
                        break;
                    // The rest is read again under the hold, since another post may have used it
                    // up after the candidate was chosen.
                    const double rest = Number(m_trest);
                    if (!CFuzzyNum(rest).Greater(0))
                        break;
                    t->GoTo(fit->record, false);
                    CTradeRowLock takerLock(*t, CTradeRowLock::EMode::Try);
                    if (!takerLock) {
                        m_busy = fit->record;
                    } else {
                        // A taker larger than the rest is split: with 10 wanted and 6 left, the
                        // line keeps 6 and goes to this candidate, while the copy of 4 joins the
                        // list for a later one.
                        if (CFuzzyNum(fit->quantity).Greater(rest)) {
                            const uint32_t taker = t->GetRecNo();
                            if (!SplitLine(rest, move, pmove))
                                break;
                            takers.push_back(
                                {Number(m_tquant), t->GetRecNo(), Trimmed(m_tvol), t->GetFieldValue(m_ddate)});
                            t->GoTo(taker, false);
                            // The push_back may have moved the vector's elements, which would
                            // leave fit pointing at freed memory, so the entry is found again by
                            // its record number.
                            fit = &takers[size_t(std::find_if(takers.begin(), takers.end(),
                                                              [&](const CTakerEntry& e) { return e.record == taker; })
                                                 - takers.begin())];
                            fit->quantity = rest;
                        } else {
                            AddMoved(move, pmove);
                        }
                        assigned = fit->quantity;
                        t->PutText(m_tfrom, candidateFrom);
                        CValue date = candidateDate;
                        t->PutValue(m_fdate, date);
                        t->Flush();
                        t->GoTo(candidate, false);
                        // The candidate's moved sums grow by what its rest loses, so its quantity
                        // stays balanced without posting it anew.
                        t->AddDouble(m_tmove, move);
                        t->AddDouble(m_tpmove, pmove);
                        t->AddDouble(m_trest, -assigned);
                        if (first)
                            t->PutInt(m_tctrl, kPassSource);
                        t->Flush();
                    }
                }
                if (m_busy != 0) {
                    // The taker is held elsewhere: the candidate was let go, and the step starts again.
                    if (AwaitRetry(round++))
                        continue;
                    // Some takers may already have been moved, so the document is marked as
                    // changed even though the work ends early.
                    MarkDocumentChanged(number);
                    return;
                }
                round = 0;
                first = false;
                remaining -= assigned;
                fit->quantity = 0;
                t->GoTo(line, false);
                CTradeRowLock lineLock(*t);
                // The store's line shrinks by what was assigned: 10 less 6 leaves 4, and its moved
                // sums drop by the same 6. It is deleted when nothing remains, and lineGone then
                // ends both loops for this line.
                if (!CFuzzyNum(remaining).Greater(0)) {
                    t->Delete();
                    lineGone = true;
                } else {
                    t->PutDouble(m_tquant, remaining);
                    t->AddDouble(m_tmove, -move);
                    t->AddDouble(m_tpmove, -pmove);
                    t->Flush();
                }
                t->GoTo(candidate, false);
                // An exhausted candidate gives way to the next; otherwise the loop picks another
                // taker for the same one.
                if (!CFuzzyNum(Number(m_trest)).Greater(0))
                    break;
            }
        }
        if (nextLine == 0)
            break;
        t->GoTo(nextLine, false);
    }
    MarkDocumentChanged(number);
}
