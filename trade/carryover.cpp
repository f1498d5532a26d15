/*
 * Carries a store's item rests or a client's settlement rows and debt from the working period into
 * the next one. RunCarryOverCommand checks and asks, then Run notes the source period's code and
 * dates, because the period is stepped forward before anything is written. CCarryOverFrame opens
 * the source tables, steps, opens the target tables and takes the locks; unless Succeed is
 * reached, its destructor steps the period back. The writing methods share the table objects and
 * their current records, so places are kept around each walk and record numbers are gathered
 * before records are changed.
 */
#include "trade/carryover.h"

#include <algorithm>
#include <memory>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/fuzzy.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "host/ui.h"
#include "res/strings.h"
#include "shell/period.h"
#include "trade/counters.h"
#include "trade/docevents.h"
#include "trade/doctypes.h"
#include "trade/lines.h"
#include "trade/linetree.h"
#include "trade/period.h"
#include "trade/placekeeper.h"
#include "trade/rowlock.h"
#include "trade/services.h"
#include "trade/taker.h"
#include "trade/tradevars.h"
#include "xbase/codepage.h"

namespace {

constexpr int kViewOnly = 782, kNoPeriod = 879, kAskCarry = 880, kCarryUnfinished = 899;
constexpr int kFullAccess = 3;

// Searching backwards from position 0 can match only at the start. An empty prefix matches every
// text.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Also cuts: a text longer than `width` loses its end, and a negative width gives an empty string.
// "AB" at width 4 becomes "AB" and two spaces.
std::string Padded(const std::string& text, int width)
{
    std::string out = text;
    out.resize(size_t(std::max(width, 0)), ' ');
    return out;
}

// Null both when the table is missing and when its event object is of another type.
template <class T>
T* SinkOf(int table)
{
    CDbTable* t = GetTableByNumber(table);
    return t ? dynamic_cast<T*>(t->Events()) : nullptr;
}

// The frame of a carry-over: the busy phase, IsMono, the source set in the working period, the step
// into the next period, the target set there, and the file locks of the written tables that were
// open already. Any exit but Succeed puts the period back; the locks and IsMono always.
class CCarryOverFrame {
public:
    CCarryOverFrame()
    {
        if (HostUi())
            m_busy = std::make_unique<CHostBusy>(*HostUi());
        // A negative index means the variable does not exist; m_monoSet then stays false and
        // nothing is put back.
        if (GetEval() && SysVars().IsMono >= 0) {
            m_mono = GetVariable(SysVars().IsMono).ToLogical();
            GetVariable(SysVars().IsMono).SetLogical(true);
            m_monoSet = true;
        }
        // Captured here because Open steps the period; the destructor has only this copy to return
        // to.
        if (GetPeriod())
            m_state.Capture(*GetPeriod());
        // Succeed compares this count with the one at the end, so an error anywhere in between
        // fails the run.
        m_errors = GetEngineErrorRecord().count;
    }
    ~CCarryOverFrame()
    {
        // Tables first: a held lock and the sets belong to the period they were taken in.
        for (auto it = m_held.rbegin(); it != m_held.rend(); ++it)
            (*it)->ReleaseFileLock();
        m_target.reset();
        m_source.reset();
        CPeriod* period = GetPeriod();
        // Without m_stepped the period was never moved, as when the source set is refused, and
        // there is nothing to restore.
        if (!m_succeeded && m_stepped && period) {
            m_state.Restore(*period);
            period->SetCurrent(m_state.current);
            period->DataFolder(false);
        }
        RestoreMono();
    }
    CCarryOverFrame(const CCarryOverFrame&) = delete;
    CCarryOverFrame& operator=(const CCarryOverFrame&) = delete;

    // The sets open on either side of the step, then the written tables held in the order every lock
    // holder keeps (documents before lines); false when anything is refused.
    bool Open(const CDbUseSet& source, const CDbUseSet& target, std::initializer_list<int> written)
    {
        CPeriod* period = GetPeriod();
        if (!period)
            return false;
        m_source = std::make_unique<CDbUseSet>(source);
        // Opened before the step, so that these tables are those of the working period. The same
        // call after the step opens the next period's.
        if (!m_source->Open(false, true, true))
            return false;
        period->Step(1, false);
        // Set before the checks that follow, so that a refusal in any of them still takes the
        // period back.
        m_stepped = true;
        // The next period's documents are numbered by its sub-period code: without one nothing is written.
        if (period->m_numberPrefix.size() < 4)
            return false;
        m_target = std::make_unique<CDbUseSet>(target);
        if (!m_target->Open(false, true, true))
            return false;
        for (int n : written) {
            // Tables that are closed or not opened shared are passed over and do not count as a
            // refusal.
            CDbTable* t = GetTableByNumber(n);
            if (!t || !t->IsTableOpen() || !t->IsOpenedShared())
                continue;
            if (!t->HoldFileLock())
                return false;
            // Remembered only once the lock is held: a refusal part-way releases exactly the locks
            // that were taken, last one first.
            m_held.push_back(t);
        }
        return true;
    }
    // The sets closed before the step that follows them (the redistribution in the next period),
    // and IsMono back: the tables that step reopens for their users are shared again.
    void CloseSets()
    {
        for (auto it = m_held.rbegin(); it != m_held.rend(); ++it)
            (*it)->ReleaseFileLock();
        // Emptied so that the destructor does not release the same locks a second time.
        m_held.clear();
        m_target.reset();
        m_source.reset();
        RestoreMono();
    }
    // Not when any write or read of the run failed: several operations it calls report none.
    bool Succeed()
    {
        // The tables may already be closed here, but the frame must still exist: until m_succeeded
        // is set, its destructor would put the old period back.
        CPeriod* period = GetPeriod();
        if (!period || GetEngineErrorRecord().count != m_errors)
            return false;
        m_succeeded = true;
        // A copy, so that SetFromDate is not handed a date that is part of the period it is
        // changing.
        const CValue first = period->m_start;
        period->SetFromDate(first, true);
        period->m_workingDate = CValue::EmptyDate();
        return true;
    }

private:
    // Clearing the flag makes a second call do nothing; CloseSets and the destructor both come
    // here.
    void RestoreMono()
    {
        if (m_monoSet)
            GetVariable(SysVars().IsMono).SetLogical(m_mono);
        m_monoSet = false;
    }

    std::unique_ptr<CHostBusy> m_busy;
    std::unique_ptr<CDbUseSet> m_source, m_target;
    std::vector<CDbTable*> m_held;
    CPeriodState m_state;
    bool m_mono = false, m_monoSet = false, m_stepped = false, m_succeeded = false;
    int m_errors = 0;
};

// Tables a set reopens in the next period stay open there for whoever had them open before: a
// reopen takes over one of their uses, which the set's close would otherwise end.
class CFollowingTables {
public:
    // Must be built before the set is opened, since it records the use counts from before. A
    // closed table is recorded with 0 and later left alone.
    explicit CFollowingTables(std::initializer_list<int> numbers)
    {
        for (int n : numbers)
            if (CDbTable* t = GetTableByNumber(n))
                m_before.emplace_back(t, t->IsTableOpen() ? t->UseCount() : 0);
    }
    // Call once, after the set has opened. A table used twice before should now count 3; if it
    // still counts 2, the reopen took over a use and one is added. A count that has already moved
    // is not touched.
    void Opened()
    {
        for (auto& [t, uses] : m_before)
            if (uses > 0 && t->UseCount() == uses)
                ++t->UseCount();
    }

private:
    std::vector<std::pair<CDbTable*, int16_t>> m_before;
};

// The message of a stop after the first write, whatever path the stop took.
class CUnfinishedNote {
public:
    // Holds a reference, so the carry-over must outlive the note; Wrote is asked only when the
    // note is destroyed.
    explicit CUnfinishedNote(const CRestCarryOver& carry) : m_carry(carry) {}
    ~CUnfinishedNote()
    {
        if (!m_done && m_carry.Wrote())
            MessageBoxText({}, kCarryUnfinished);
    }
    CUnfinishedNote(const CUnfinishedNote&) = delete;
    CUnfinishedNote& operator=(const CUnfinishedNote&) = delete;
    // Passes its argument through so that it can stand in a return. False leaves the message due.
    bool Done(bool ok)
    {
        m_done = ok;
        return ok;
    }

private:
    const CRestCarryOver& m_carry;
    bool m_done = false;
};

} // namespace

// These three windows carry every store or client; from another window only the current one is
// carried.
CRestCarryOver::CRestCarryOver(int window) : m_window(window), m_all(window == 27 || window == 49 || window == 57) {}

// The source period's code and dates are taken first, because from the frame's step on GetPeriod
// describes the next period.
bool CRestCarryOver::Run()
{
    CPeriod* period = GetPeriod();
    if (!period)
        return false;
    m_sourceCode = period->m_numberPrefix;
    m_sourceStart = period->m_start;
    m_sourceYear = period->m_start.Year();
    m_sourceMonth = period->m_start.Month();
    // The day after the period's end as a key: an end of 31 March 2024 gives "20240401". Such keys
    // compare as text in date order, which the date tests below rely on.
    m_nextStart = CValue::FromDate(period->m_end.ToDate().AddDays(1)).ToDateKey();
    // Declared before the carry-over is called: the frame lives inside that call, so the old
    // period is already back when the message appears.
    CUnfinishedNote note(*this);
    const bool ok = m_window == 57 || m_window == 41 ? CarryClientBalances() : CarryItemRests();
    return note.Done(ok);
}

// ---- item rests ----

bool CRestCarryOver::CarryItemRests()
{
    CCarryOverFrame frame;
    // These sets only describe what to open. The frame opens its own copies and decides when they
    // close.
    CDbUseSet source(kLines, 1);
    source.Add(kDocs, 1);
    CDbUseSet target(kStores, 1);
    target.Add(kNextDocs, 1);
    target.Add(kNextLines, 3);
    if (!frame.Open(source, target, {kDocs, kLines, kNextDocs, kNextLines}))
        return false;
    CDbTable* stores = GetTableByNumber(kStores);
    // Codes and flags are copied out first, so the writing below does not depend on the stores
    // table's position.
    std::vector<std::pair<std::string, bool>> list;
    {
        CPlaceKeeper keep(*stores, 1);
        const int code = stores->GetFieldIndex("S_CODE"), wholesale = stores->GetFieldIndex("S_RST");
        if (m_all) {
            for (stores->GoTop(false); !stores->IsEof(); stores->Skip(1, false))
                list.emplace_back(stores->GetTrimmedText(code), stores->GetLogical(wholesale));
        } else {
            // The current store is listed even when its row is not found; it then counts as not
            // wholesale.
            const std::string one = CTradeVars::T_SCODE();
            const bool found = stores->Seek(one, false) && stores->GetTrimmedText(code) == one;
            list.emplace_back(one, found && stores->GetLogical(wholesale));
        }
    }
    DeleteBlankRecords();
    // An empty code stops the run, because as a prefix it would match the lines of every store.
    // The first store that fails also stops it.
    for (const auto& [store, wholesale] : list)
        if (store.empty() || !WriteStoreRests(store, wholesale))
            return false;
    frame.CloseSets();
    // The lines of the next period taken from its unlinked receipts find their lots now.
    CDbUseSet working(kLines, 1);
    working.Add(kDocs, 1);
    // Built before the set is opened, to see the use counts as the other users left them.
    CFollowingTables follow({kLines, kDocs});
    // The period is still the next one here, so tables 33 and 34 now open as that period's own
    // documents and lines.
    if (working.Open(false, true, true)) {
        follow.Opened();
        CLineEvents* lines = CLineEvents::Lines();
        if (lines) {
            for (const auto& entry : list)
                lines->RedistributeStoreLines(FormatDocRef(entry.first, false));
            CLineTree* tree = lines->Tree();
            if (tree) {
                for (const auto& entry : list) {
                    CValue fields;
                    tree->Walk(FormatDocRef(entry.first, false), CLineTree::kCarrySource, &fields, nullptr, nullptr);
                }
                // The next period's code, unlike the "##" key in WriteStoreRests, which uses the
                // source period's.
                const std::string code = GetPeriod() ? GetPeriod()->m_numberPrefix : std::string();
                CValue fields;
                // For all stores the key ends after the code, so one walk stands for the whole
                // list; otherwise the single store's code is added.
                tree->Walk("##" + code + (m_all ? std::string() : list.front().first), CLineTree::kCarrySource, &fields,
                           nullptr, nullptr);
            }
        }
    }
    return frame.Succeed();
}

// The order matters: opening documents, old lines marked, future orders moved out, lines carried,
// links renewed, and the store's flag last. A stop at an earlier step therefore leaves the store
// unflagged.
bool CRestCarryOver::WriteStoreRests(const std::string& store, bool wholesale)
{
    CDocEvents* next = SinkOf<CDocEvents>(kNextDocs);
    CLineEvents* lines = CLineEvents::Lines();
    CLineEvents* nextLines = CLineEvents::Lines(true);
    CPeriod* period = GetPeriod();
    if (!next || !lines || !nextLines || !period)
        return false;
    std::string opening, unknown;
    // Set before the first writing call, since even a call that fails may have written something.
    m_wrote = true;
    if (!next->MakeOpeningDocuments(store, wholesale, &opening, &unknown))
        return false;
    next->MarkChanged(&opening);
    CItemTaker taker;
    // The taker is set up once and serves every line of the store; its target is the opening
    // document, dated the next period's first day.
    taker.SetTargetNumber(opening);
    taker.SetTargetType("00");
    taker.SetTargetOption(wholesale ? 2 : 0);
    taker.SetDestination("0");
    taker.SetLotPrefix(store);
    taker.SetTargetStart(period->m_start);
    taker.SetTargetDate(period->m_start);
    taker.SetDocumentContext(true);
    CDbTable* t = lines->Table();
    CLinePlace keep(*t, 1, /*filterOff=*/true);
    std::string storeDocument;
    {
        CLinePlace nextKeep(*nextLines->Table(), 3);
        nextLines->MarkForRelink(opening, storeDocument);
    }
    next->MarkChanged(&unknown);
    // Done before the list is gathered: the moved orders' lines are deleted by then and are not
    // carried a second time as rests.
    if (!MoveFutureOrders(store))
        return false;
    // Record numbers first: the walk's writes never move a line in its order, but a clean list
    // keeps the walk independent of what the writes do to the table's position.
    std::vector<uint32_t> records;
    for (t->Seek(store, false); !t->IsEof() && StartsWith(lines->Trimmed(lines->m_tvol), store); t->Skip(1, false))
        records.push_back(t->GetRecNo());
    // A second group of lines has numbers that begin with "##", the source code and the store.
    // Code "0301" and store "05" would give "##030105".
    const std::string sold = "##" + m_sourceCode + store;
    for (t->Seek(sold, false); !t->IsEof() && StartsWith(lines->Trimmed(lines->m_tvol), sold); t->Skip(1, false))
        records.push_back(t->GetRecNo());
    for (uint32_t record : records) {
        t->GoTo(record, false);
        // A record can have been deleted since the list was made, so it is tested again.
        if (t->IsEof() || t->IsDeleted())
            continue;
        const bool hashLine = StartsWith(lines->Trimmed(lines->m_tvol), "##");
        // Incoming lines are carried with quantity 0 and no price given. Outgoing lines and "##"
        // lines go through CarrySaleLine, which supplies its own quantity and prices.
        if (!hashLine && !lines->IsOutgoing()) {
            taker.WriteOffLine(0, opening, /*carry=*/true, nullptr, false, false, 0, 0);
        } else if (!CarrySaleLine(taker, opening)) {
            return false;
        }
    }
    {
        // Runs after the whole list, when the new opening lines are there to be linked to.
        CLinePlace nextKeep(*nextLines->Table(), 1);
        nextLines->RelinkPending(opening, &unknown, false);
        nextLines->RelinkPending(storeDocument, &unknown, true);
    }
    return MarkCarried(store);
}

// Works on the line the caller has positioned. A line without a quantity to carry is success, not
// failure.
bool CRestCarryOver::CarrySaleLine(CItemTaker& taker, const std::string& opening)
{
    CLineEvents* lines = CLineEvents::Lines();
    double quantity = 0;
    if (!lines->CarryQuantity(quantity))
        return true;
    taker.WriteOffLine(quantity, opening, /*carry=*/true, nullptr, /*keepPrice=*/true, /*withoutRest=*/true,
                       lines->Number(lines->m_tprice), lines->Number(lines->m_inPrice));
    return true;
}

bool CRestCarryOver::MoveFutureOrders(const std::string& store)
{
    CDocEvents* docs = CDocEvents::Docs();
    if (!docs)
        return false;
    CDbTable* d = docs->Table();
    // Headers are gathered first, because MoveDocument deletes from this same table and moves its
    // position.
    std::vector<uint32_t> headers;
    {
        CPlaceKeeper keep(*d, 3);
        // A seek finds only keys that are there: the store's documents from its first, by date.
        const std::string key = Padded(store, d->GetFieldWidth(docs->m_scode));
        // The walk ends at the first document of another store; the trimmed code is compared in
        // full, so store "1" does not run on into "10".
        for (d->Seek(key, false); !d->IsEof() && d->GetTrimmedText(docs->m_scode) == store; d->Skip(1, false)) {
            const std::string type = d->GetText(docs->m_dtype);
            // A document qualifies only with a blank D_NPP and a date not before the next period:
            // with "20240401" as the limit, "20240331" stays and "20240401" moves.
            if ((type == "23" || type == "15") && d->GetTrimmedText(docs->m_dnpp).empty()
                && d->GetFieldValue(docs->m_ddate).ToDateKey() >= m_nextStart)
                headers.push_back(d->GetRecNo());
        }
    }
    for (uint32_t header : headers)
        if (!MoveDocument(header))
            return false;
    return true;
}

// The header is deleted last, so a document stopped half-way is found again by MoveFutureOrders.
// The second run then overwrites the rows already copied instead of adding them twice.
bool CRestCarryOver::MoveDocument(uint32_t header)
{
    CDocEvents* docs = CDocEvents::Docs();
    CDocEvents* next = SinkOf<CDocEvents>(kNextDocs);
    CLineEvents* lines = CLineEvents::Lines();
    CLineEvents* nextLines = CLineEvents::Lines(true);
    if (!next || !nextLines)
        return false;
    CDbTable* d = docs->Table();
    CDbTable* nd = next->Table();
    CDbTable* t = lines->Table();
    CDbTable* nt = nextLines->Table();
    CPlaceKeeper keepDocs(*d, 1);
    d->GoTo(header, false);
    const std::string number = d->GetTrimmedText(docs->m_dnum);
    // The whole record is copied as raw text, which requires both tables to have the same field
    // layout.
    const std::string image = d->GetRecordBuffer();
    {
        CPlaceKeeper keep(*nd, 1);
        // The number is compared after the seek, so that a row with a merely similar key is not
        // overwritten.
        const bool found = nd->Seek(number, false) && nd->GetTrimmedText(next->m_dnum) == number;
        if (!found && !nd->Append(false, false, nullptr, nullptr))
            return false;
        nd->SetRecordText(image);
        if (!nd->Flush())
            return false;
    }
    // Source lines are deleted only when all are copied; deleting during the walk would also
    // disturb the order it follows.
    std::vector<uint32_t> moved;
    {
        CLinePlace keep(*t, 1, /*filterOff=*/true);
        CLinePlace nextKeep(*nt, 3);
        // Padded to the field's width and compared untrimmed, so number "12" does not take in the
        // lines of "123".
        const std::string key = Padded(number, t->GetFieldWidth(lines->m_tvol));
        for (t->Seek(key, false); !t->IsEof() && lines->Text(lines->m_tvol) == key; t->Skip(1, false)) {
            const std::string line = t->GetRecordBuffer();
            // The key for order 3: item, document and row number at full width. Trimming any part
            // would shift the ones after it.
            const std::string lineKey = lines->Text(lines->m_tcode) + key + lines->Text(lines->m_npp);
            const bool found = nt->Seek(lineKey, false)
                               && nextLines->Text(nextLines->m_tcode) + nextLines->Text(nextLines->m_tvol)
                                          + nextLines->Text(nextLines->m_npp)
                                      == lineKey;
            if (!found && !nt->Append(false, false, nullptr, nullptr))
                return false;
            nt->SetRecordText(line);
            if (!nt->Flush())
                return false;
            moved.push_back(t->GetRecNo());
        }
        for (uint32_t record : moved) {
            t->GoTo(record, false);
            if (!t->Delete())
                return false;
        }
    }
    // Delete acts on the current record, so the header is made current again first.
    d->GoTo(header, false);
    return d->Delete();
}

// Sets the carried flag in the counter row of the source month, not of the period now current.
bool CRestCarryOver::MarkCarried(const std::string& store)
{
    CDocNumberEvents* counters = TradeCounters();
    auto* trade = dynamic_cast<CDocNumberTradeEvents*>(counters);
    if (!trade || m_sourceCode.size() < 4)
        return false;
    CDbUseSet use(CDocNumberEvents::kTable, 1);
    if (!use.Open())
        return false;
    CDbTable* t = counters->Table();
    // Year 2024 and month 3 give "202403"; with store "05" the row sought below is "S05202403". A
    // negative year is raised to 0 before the unsigned conversion.
    const std::string month =
        ZeroPadNumber(unsigned(std::max(m_sourceYear, 0)), 4) + ZeroPadNumber(unsigned(m_sourceMonth), 2);
    const std::string row = "S" + store + month;
    // The counter's own use set gives the place back: the row is sought again.
    if (!counters->OpenCounter("S" + store, month, nullptr, nullptr) || !t->Seek(row, false)
        || t->GetConcatText(counters->m_code, counters->m_date) != row)
        return false;
    // Held until the method returns, so the flag is changed and flushed under the lock.
    CTradeRowLock lock(*t);
    if (!lock)
        return false;
    const bool set = true;
    // The sub-period is the number after the code's first two characters: "0302" gives 2. The
    // length check above keeps the offset inside the string.
    trade->SubPeriodFlag(std::atoi(m_sourceCode.c_str() + 2), nullptr, &set);
    return t->Flush();
}

void CRestCarryOver::DeleteBlankRecords()
{
    for (int n : {kNextDocs, kNextLines}) {
        CDbTable* t = GetTableByNumber(n);
        if (!t || !t->IsTableOpen())
            continue;
        CPlaceKeeper keep(*t, 1);
        const int field = t->GetFieldIndex(n == kNextDocs ? "D_NUM" : "T_VOL");
        // Blank numbers sort first in order 1, so the loop takes the top record until a filled one
        // appears. A refused delete must break, or the same record would come up for ever.
        for (t->GoTop(false); !t->IsEof() && t->GetTrimmedText(field).empty(); t->GoTop(false))
            if (!t->Delete())
                break;
    }
}

// ---- client balances ----

bool CRestCarryOver::CarryClientBalances()
{
    // Unlike the item rests, this path never closes the sets early: the locks stay until the frame
    // is destroyed, after Succeed has decided.
    CCarryOverFrame frame;
    CDbUseSet source(kDocs, 2);
    source.Add(kClients, 1);
    CDbUseSet target(kNextDocs, 1);
    if (!frame.Open(source, target, {kDocs, kNextDocs}))
        return false;
    // Comes after Open, because only then are the next period's tables open and locked.
    DeleteBlankRecords();
    if (!WriteClientBalance())
        return false;
    return frame.Succeed();
}

// Tells which rows the clean-up must leave: those whose type does not begin with "5", those of a
// party outside the prefix, and those written by this run.
bool CRestCarryOver::KeepsOldRow(CDocEvents& next, const std::string& prefix)
{
    CDbTable* t = next.Table();
    return !StartsWith(t->GetText(next.m_dtype), "5") || !StartsWith(t->GetText(next.m_dfrom), prefix)
           || m_written.count(t->GetRecNo()) != 0;
}

// Writes every client first and removes outdated rows afterwards; a client that fails ends the
// method before the clean-up, so the earlier rows remain.
bool CRestCarryOver::WriteClientBalance()
{
    CDbTable* statement = GetTableByNumber(kStatement);
    CDbTable* clients = GetTableByNumber(kClients);
    CDocEvents* next = SinkOf<CDocEvents>(kNextDocs);
    if (!statement || !statement->IsTableOpen() || !clients || !next)
        return false;
    const int code = statement->GetFieldIndex("C_CODE");
    std::string prefix;
    if (!m_all) {
        // A single client is the one on the statement's current row; at the end of the table there
        // is none to carry.
        if (statement->IsEof())
            return false;
        prefix = statement->GetTrimmedText(code);
    } else {
        // For all clients the prefix is only the first character of their codes. It limits the
        // clean-up to one side, so a run for "1" leaves rows of "2" alone.
        prefix = CTradeVars::IsTo() ? "1" : "2";
    }
    // Record numbers of an earlier call would protect rows that this one did not write.
    m_written.clear();
    m_wrote = true;
    // A client missing from table 31 is still carried, with an empty name and as one balance
    // rather than row by row.
    auto carry = [&](const std::string& client, bool single) {
        std::string name;
        bool rowByRow = false;
        {
            CPlaceKeeper keep(*clients, 1);
            if (clients->Seek(client, false) && clients->GetTrimmedTextByName("C_CODE") == client) {
                name = clients->GetTrimmedTextByName("C_NAME");
                rowByRow = clients->GetLogical(clients->GetFieldIndex("C_OPL"));
            }
        }
        return CarryPrepayments(client, name, single, rowByRow, CTradeVars::Move_Dopl());
    };
    if (m_all) {
        CPlaceKeeper keep(*statement, 1);
        for (statement->GoTop(false); !statement->IsEof(); statement->Skip(1, false))
            if (!carry(statement->GetTrimmedText(code), false))
                return false;
    } else if (!carry(prefix, true)) {
        return false;
    }
    // Rows of an earlier run that this one did not write again go; nothing was ever marked.
    CDbTable* t = next->Table();
    // In order 4 the walk can stop at the first row dated in the next period or later; rows
    // without a date are passed on to the test.
    CPlaceKeeper keep(*t, 4);
    std::vector<uint32_t> stale;
    for (t->GoTop(false); !t->IsEof(); t->Skip(1, false)) {
        const CValue date = t->GetFieldValue(next->m_ddate);
        if (!date.IsEmpty() && date.ToDateKey() >= m_nextStart)
            break;
        if (!KeepsOldRow(*next, prefix))
            stale.push_back(t->GetRecNo());
    }
    for (uint32_t record : stale) {
        t->GoTo(record, false);
        if (!t->Delete())
            return false;
    }
    return true;
}

// Leaves the table in order 1 with the written record current, where the caller changes single
// fields. It does not flush: the caller does so after its changes.
bool CRestCarryOver::CopySettlementRow(const std::string& image, const std::string& number, const std::string& npp,
                                       bool byRowNumber, uint32_t* record)
{
    CDocEvents* next = SinkOf<CDocEvents>(kNextDocs);
    CDbTable* t = next->Table();
    t->SetOrder(1);
    bool found = false;
    // With `byRowNumber` the walk goes through all rows of the same number until the row number
    // fits too; otherwise the first row will do.
    for (t->Seek(number, false); !t->IsEof() && t->GetText(next->m_dnum) == number; t->Skip(1, false))
        if (!byRowNumber || t->GetText(next->m_dnpp) == npp) {
            found = true;
            break;
        }
    if (!found && !t->Append(false, false, nullptr, nullptr))
        return false;
    // Replaces the whole record, so nothing of an earlier run's row survives.
    t->SetRecordText(image);
    *record = t->GetRecNo();
    return true;
}

// The balance comes from one of three places: summed from the client's rows, computed for a single
// client, or read from the statement. Whatever the source, a balance that is not zero ends as one
// opening debt row.
bool CRestCarryOver::CarryPrepayments(const std::string& client, const std::string& name, bool single, bool rowByRow,
                                      bool byPaymentDate)
{
    CDocEvents* docs = CDocEvents::Docs();
    CDocEvents* next = SinkOf<CDocEvents>(kNextDocs);
    if (!docs || !next)
        return false;
    CDbTable* d = docs->Table();
    CDbTable* t = next->Table();
    double balance = 0;
    if (rowByRow) {
        // Working period's rows: the period is the next one, the tables are the source period's.
        {
            CPlaceKeeper keep(*d, 2);
            docs->ApplyPrepayments(client);
        }
        CPlaceKeeper keep(*d, 2);
        // "5" and the client's first character: client "1045" gives "51". KeepsOldRow recognises
        // carried rows by that leading "5".
        const std::string kind = "5" + client.substr(0, 1);
        std::vector<uint32_t> rows;
        // Gathered after ApplyPrepayments, so the amounts read below are those it left behind.
        for (d->Seek(client, false); !d->IsEof() && d->GetTrimmedText(docs->m_dfrom) == client; d->Skip(1, false))
            rows.push_back(d->GetRecNo());
        for (uint32_t row : rows) {
            d->GoTo(row, false);
            const std::string number = d->GetText(docs->m_dnum);
            const double amount = d->GetNumber(docs->m_drsum);
            const bool payable = d->GetLogical(docs->m_isopl), paid = d->GetLogical(docs->m_yesopl);
            // These rows are not copied but summed. A payable 500 adds 500, a paid 500 takes 500
            // off, and a row with both flags adds nothing.
            if (StartsWith(number, "00") || StartsWith(number, "RR")) {
                balance += (payable ? amount : 0) - (paid ? amount : 0);
                continue;
            }
            std::string image = d->GetRecordBuffer();
            uint32_t written = 0;
            if (StartsWith(number, "PP")) {
                // Only the unused part goes over: of 1000 with 400 used, the new row holds 600
                // with nothing used. Equal amounts leave nothing to carry.
                const double used = d->GetNumber(docs->m_drall);
                if (CFuzzyNum(amount).Equal(used))
                    continue;
                // A prepayment is found by its number alone, while the rows below also need the
                // row number, as several may share one document number.
                if (!CopySettlementRow(image, number, d->GetText(docs->m_dnpp), false, &written))
                    return false;
                t->PutDouble(next->m_drsum, amount - used);
                t->PutDouble(next->m_drall, 0);
                t->PutText(next->m_dmemo, Utf8ToCp1251("Остаток предоплаты"));
                t->PutText(next->m_dtype, kind);
            } else {
                // Only open rows go on: payable, not yet paid and with an amount.
                if (!payable || paid || CFuzzyNum(amount).Equal(0))
                    continue;
                const std::string type = d->GetText(docs->m_dtype);
                const std::string date = d->GetFieldValue(docs->m_ddate).ToDateKey();
                // Orders dated in the next period are left out here; MoveFutureOrders takes them
                // over as documents.
                if ((type == "23" || type == "15") && date >= m_nextStart)
                    continue;
                // In this mode a row whose payment date falls before the next period is not
                // carried.
                if (byPaymentDate && d->GetFieldValue(docs->m_dopl).ToDateKey() < m_nextStart)
                    continue;
                if (!CopySettlementRow(image, number, d->GetText(docs->m_dnpp), true, &written))
                    return false;
                t->PutText(next->m_scode, "");
                t->PutText(next->m_ccode, "");
                t->PutText(next->m_dtype, kind);
            }
            if (!t->Flush())
                return false;
            // Remembered only after the flush. A row missing from this set would be taken for an
            // old one and deleted by the clean-up.
            m_written.insert(written);
        }
    } else if (single) {
        double sums[3] = {0, 0, 0};
        // Over the working period: its first day divides the rows, not the next period's.
        CPeriod* period = GetPeriod();
        CPlaceKeeper keep(*d, 2);
        const CValue saved = period->m_start;
        // The current period is already the next one, so its start is exchanged for the source
        // period's during this one call and put back straight after.
        period->m_start = m_sourceStart;
        docs->ClientBalance(sums, client);
        period->m_start = saved;
        // Sums of 100, 50 and 30 give 50 + 100 - 30 = 120.
        balance = sums[1] + sums[0] - sums[2];
    } else {
        CDbTable* statement = GetTableByNumber(kStatement);
        // Reads the statement's current row, so the caller's loop must be standing on this same
        // client.
        balance = statement->GetNumberByName("C_REST");
    }
    // No debt row is made for a zero balance, and one from an earlier run is not marked as
    // written.
    if (CFuzzyNum(balance).Equal(0))
        return true;
    if (!next->MakeOpeningDebtRow(client, name, balance, 0))
        return false;
    // The debt row is sought by its number, "00*1045" for client "1045", only to learn its record
    // number and protect it from the clean-up.
    const std::string number = "00*" + client;
    CPlaceKeeper keep(*t, 1);
    if (t->Seek(number, false) && t->GetTrimmedText(next->m_dnum) == number)
        m_written.insert(t->GetRecNo());
    return true;
}

// ---- the command ----

bool RunCarryOverCommand(int window)
{
    // Rights and period are checked before the question, so a user who cannot run the command is
    // not asked to confirm it.
    if (TradeServices().AccessLevel(window) < kFullAccess) {
        MessageBoxText({}, kViewOnly);
        return false;
    }
    CPeriod* period = GetPeriod();
    if (!period || !period->m_current) {
        MessageBoxText({}, kNoPeriod);
        return false;
    }
    // The same day that Run works out as m_nextStart, here only for the text of the question.
    const CValue next = CValue::FromDate(period->m_end.ToDate().AddDays(1));
    if (!AskYesNo(FillMessage(LoadString(kAskCarry), {next.FormatAsText(false, true)}), kAskCarry))
        return false;
    bool ok = false;
    {
        CRestCarryOver carry(window);
        ok = carry.Run();
    }
    // Run has returned, so its locks are released; the window is reopened because the next period
    // is now the working one.
    if (ok)
        TradeServices().Reopen(window);
    return ok;
}
