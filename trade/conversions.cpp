// Type changes, conversions, date changes and deletion of documents. A transfer "13" has a second
// header row of its number (empty D_NPP, S_CODE empty, C_CODE the target store) that follows the
// first through every change.
#include <memory>
#include <vector>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/fuzzy.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "core/value.h"
#include "shell/period.h"
#include "trade/clients.h"
#include "trade/counters.h"
#include "trade/docevents.h"
#include "trade/doctypes.h"
#include "trade/itemstock.h"
#include "trade/lines.h"
#include "trade/linetree.h"
#include "trade/placekeeper.h"
#include "trade/rowlock.h"
#include "trade/services.h"
#include "trade/taker.h"
#include "trade/tradevars.h"
#include "xbase/codepage.h"

namespace {

constexpr int kLinesTable = 34, kCatalogueTable = 26;
constexpr int kOutOfRange = 780; // "Дата не в диапазоне!"
constexpr int kShortfallWindow = 59;

bool BeginsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }
bool IsService(const std::string& code) { return BeginsWith(code, "U"); }

std::string Trimmed(std::string s)
{
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Makes a key as wide as the field, to compare with the field's full text. Longer text is cut, and
// a negative width counts as 0.
std::string Padded(std::string text, int width)
{
    text.resize(size_t(std::max(width, 0)), ' ');
    return text;
}

std::string UserCode() { return Trimmed(std::string(GetVariable(SysVars().User_Code).TextView())); }

CValue WorkingStart()
{
    CPeriod* period = GetPeriod();
    return period ? period->m_start : CValue::EmptyDate();
}

// The records of a document's lines in order 1, taken before any of them changes.
std::vector<uint32_t> LineRecords(CLineEvents& lines, const std::string& number)
{
    // The whole list is made first because callers change or delete these lines, and a changed key
    // would move a record away from under a running Skip.
    CDbTable* t = lines.Table();
    std::vector<uint32_t> records;
    CLinePlace keep(*t, 1);
    const std::string key = Padded(number, t->GetFieldWidth(lines.m_tvol));
    for (t->Seek(key, false); !t->IsEof() && lines.Text(lines.m_tvol) == key; t->Skip(1, false))
        records.push_back(t->GetRecNo());
    return records;
}

// The lines table (with the catalogue) open with its sink, for one operation.
CLineEvents* OpenLines(CDbUseSet& use, bool catalogue = false)
{
    // The use set belongs to the caller, whose scope sets how long the lines are worked on. Null
    // covers a failed opening, a missing sink and a closed table alike.
    use.Add(kLinesTable, 1);
    if (catalogue)
        use.Add(kCatalogueTable, 1);
    CLineEvents* lines = CLineEvents::Lines();
    return use.Open() && lines && lines->Table() && lines->Table()->IsTableOpen() ? lines : nullptr;
}

} // namespace

// Tests the end of the period and not its start; a date equal to m_end passes. True means that the
// user has been told and the caller must stop. Without a period nothing is refused.
bool CDocEvents::DatedAfterPeriod()
{
    CPeriod* period = GetPeriod();
    if (!period || !m_table->GetFieldValue(m_ddate).IsGreater(period->m_end))
        return false;
    MessageBoxText({}, kOutOfRange);
    return true;
}

// Collects the document's rows in order 1 before writing, so that a write cannot disturb the
// search. A row that cannot be locked is passed over and the others are still written; false then
// tells the caller that some row lacks the change. The table ends on the record it started from.
bool CDocEvents::WriteRows(const std::string& number, const std::function<void(CDbTable&)>& write)
{
    CDbTable* t = m_table;
    const std::string key = Padded(number, t->GetFieldWidth(m_dnum));
    std::vector<uint32_t> rows;
    {
        CPlaceKeeper keep(*t, 1);
        for (t->Seek(key, false); !t->IsEof() && t->GetText(m_dnum) == key; t->Skip(1, false))
            rows.push_back(t->GetRecNo());
    }
    const uint32_t current = t->GetRecNo();
    bool ok = true;
    for (const uint32_t row : rows) {
        t->GoTo(row, false);
        CTradeRowLock lock(*t);
        if (!lock) {
            ok = false;
            continue;
        }
        write(*t);
        if (!t->Flush())
            ok = false;
    }
    t->GoTo(current, false);
    return ok;
}

// The table must stand on the header, whose values are read before WriteRows moves away. Both
// conversions call it last, so that a text or memo set by ChangeType reaches the document's other
// rows too.
bool CDocEvents::CopyDocAndMemo(const std::string& number)
{
    CDbTable* t = m_table;
    const CValue doc = t->GetFieldValue(m_ddoc), memo = t->GetFieldValue(m_dmemo);
    if (WriteRows(number, [&](CDbTable& row) {
            row.PutValueAt(m_ddoc, doc);
            row.PutValueAt(m_dmemo, memo);
        }))
        return true;
    SayNotWritten(number);
    return false;
}

void CDocEvents::ReleaseUserLock()
{
    CDbTable* t = m_table;
    if (t->IsEof() || t->IsDeleted())
        return;
    CTradeRowLock lock(*t);
    if (lock && t->GetTrimmedText(m_ucode) == UserCode()) {
        t->PutText(m_ucode, "");
        t->Flush();
    }
}

// The second row of a transfer: the row of the number with an empty D_NPP other than the header. A
// settlement row of the number (a payable document changed to or from "13") is never taken for it.
uint32_t CDocEvents::SecondTransferRow(uint32_t header)
{
    // The number is read from the current row, so the table must already stand on the document.
    // Returns 0 for none, and keep puts the place back.
    CDbTable* t = m_table;
    const std::string key = t->GetText(m_dnum);
    CPlaceKeeper keep(*t, 1);
    uint32_t found = 0;
    for (t->Seek(key, false); !t->IsEof() && t->GetText(m_dnum) == key; t->Skip(1, false))
        if (t->GetRecNo() != header && t->GetTrimmedText(m_dnpp).empty()) {
            found = t->GetRecNo();
            break;
        }
    return found;
}

// Changes the header's type and what hangs on it: option, payable flag, memo or m_mcode, register
// number, and the second row of a "13". Asking for the type it already has just rewrites the
// option, except for "13", which goes on to bring its second row into line.
bool CDocEvents::ChangeType(const std::string& newType, bool window)
{
    CDbTable* t = m_table;
    if (t->IsEof())
        return false;
    const uint32_t header = t->GetRecNo();
    const std::string oldType = t->GetText(m_dtype);
    const int width = std::max(t->GetFieldWidth(m_dtype), 0);
    // Cut or padded to the field's width, since the old type is compared as the full field;
    // otherwise an equal type could look changed.
    std::string type = newType.substr(0, size_t(width));
    type.resize(size_t(width), ' ');
    const bool changed = type != oldType;
    const bool transfer = type == "13";

    // Leaving "13": the second row goes first, so that a stop leaves a "13" without its second
    // row, which a second change finishes.
    if (changed && oldType == "13") {
        if (const uint32_t second = SecondTransferRow(header)) {
            t->GoTo(second, false);
            const bool deleted = t->Delete();
            t->GoTo(header, false);
            if (!deleted)
                return false;
        }
    }
    CTradeRowLock lock(*t);
    if (!lock)
        return false;
    t->PutInt(m_dopt, CTradeVars::IsOpt() ? 2 : 0);
    if (!changed && !transfer)
        return t->Flush();

    t->PutText(m_dtype, type);
    const std::string party = t->GetText(m_dfrom);
    // A buyer's party "2…" with type "22" makes the document payable; a transfer's party "30102"
    // does not, and types "14" and "2K" do not whatever the party.
    bool payable = (BeginsWith(party, "1") || BeginsWith(party, "2")) && type != "14";
    if (type == "2K")
        payable = false;
    t->PutValueAt(m_isopl, CValue::FromLogical(payable));
    // A refusal here ends the change before this method flushes the header or makes a second row.
    if (!payable && !ResetSettlement())
        return false;
    const std::string number = t->GetText(m_dnum);
    if (!window) {
        t->PutText(m_mcode, type == "22" || type == "23" ? number : std::string());
    } else if (transfer) {
        const std::string kind = "13";
        t->PutText(m_dmemo, DocRangeText(&number, &party, &kind, 0, nullptr, nullptr, nullptr, nullptr));
    } else if (type == "22" || type == "11") {
        // Starts from the header's own organisation, which NameByCode replaces when the client is
        // found, blanks when it is not, and leaves alone when the clients table is closed.
        CValue organisation = t->GetFieldValue(m_lcode);
        const std::string name = CClientEvents::NameByCode(party, &organisation);
        t->GoTo(header, false);
        t->PutText(m_dmemo, name);
        t->PutValueAt(m_lcode, organisation);
    }
    // With window set, the register number is renewed only if the old text begins with the old
    // type: going from "15" to "11" renews "15/27" but keeps "A-27".
    if (changed && (!window || BeginsWith(t->GetText(m_ddoc), (oldType + "/").c_str())))
        AssignRegisterNumber(&type);
    if (!t->Flush())
        return false;
    if (!transfer)
        return true;

    // Becoming or staying "13": the header is written, then its second row copied or appended.
    const std::string text = t->GetRecordBuffer();
    // The party without its first character: "30102" gives "0102". The record text is taken after
    // the header's flush, so the second row repeats the header but for m_scode and m_ccode.
    const std::string target = party.size() > 1 ? party.substr(1) : std::string();
    lock.Release();
    uint32_t second = SecondTransferRow(header);
    bool ok = true;
    if (second == 0) {
        if (!t->Lock(false))
            return false;
        // Looked for again under the file lock, as another user may have appended the row since
        // the first search. A row found now is overwritten below; after an append here second
        // stays 0, which keeps that branch from running.
        second = SecondTransferRow(header);
        if (second == 0) {
            ok = t->Append(false, false, nullptr, nullptr);
            if (ok) {
                t->SetRecordText(text);
                t->PutText(m_scode, "");
                t->PutText(m_ccode, target);
                ok = t->Flush();
            }
        }
        t->Unlock(false);
    }
    if (ok && second != 0) {
        t->GoTo(second, false);
        CTradeRowLock rowLock(*t);
        ok = rowLock.Held();
        if (ok) {
            t->SetRecordText(text);
            t->PutText(m_scode, "");
            t->PutText(m_ccode, target);
            ok = t->Flush();
        }
    }
    t->GoTo(header, false);
    return ok;
}

// The document's lines given back to the lots they took from and deleted; true when none is left.
bool CDocEvents::ReturnLines(const std::string& number)
{
    CDbUseSet use;
    CLineEvents* lines = OpenLines(use);
    if (!lines)
        return false;
    CDbTable* t = lines->Table();
    std::string key = number;
    key.resize(size_t(std::max(t->GetFieldWidth(lines->m_tvol), 0)), ' ');
    {
        CPlaceKeeper keep(*t, 1);
        if (!t->Seek(key, false) || t->GetText(lines->m_tvol) != key)
            return true;
    }
    return lines->ReturnFromCirculation(key, true);
}

// Goes through checks, confirmations, lines and rows in that order, so that an early refusal
// leaves the document whole. A document whose number contains '.' gives back its lines but keeps
// its rows, and the answer is then false.
bool CDocEvents::DeleteDocument()
{
    CDbTable* t = m_table;
    if (t->IsEof() || CheckClosed(true, nullptr, nullptr) || CheckUserLock(false))
        return false;
    const uint32_t header = t->GetRecNo();
    const std::string number = t->GetText(m_dnum);
    const bool pseudo = number.find('.') != std::string::npos;
    const std::string type = t->GetText(m_dtype);
    const std::string store = t->GetText(m_scode);
    bool deleted = false;
    {
        CPlaceKeeper keep(*t, 1);
        // A payable document with a nonzero m_drall is confirmed row by row; the first refusal
        // leaves before any line is given back.
        if (t->GetLogical(m_isopl) && t->GetNumber(m_drall) != 0) {
            for (t->Seek(number, false); !t->IsEof() && t->GetText(m_dnum) == number; t->Skip(1, false))
                if (!ConfirmAccountingMark())
                    return false;
        }
        t->GoTo(header, false);
        if (ReturnLines(number)) {
            if (type == "00")
                ClearCarriedRest(store);
            if (!pseudo) {
                deleted = true;
                // Settlement rows first, the header last: a stop leaves a document that a second
                // deletion removes.
                std::vector<uint32_t> rows;
                for (t->Seek(number, false); !t->IsEof() && t->GetText(m_dnum) == number; t->Skip(1, false))
                    if (t->GetRecNo() != header)
                        rows.push_back(t->GetRecNo());
                rows.push_back(header);
                for (const uint32_t row : rows) {
                    t->GoTo(row, false);
                    if (!t->Delete()) {
                        deleted = false;
                        break;
                    }
                }
            }
        }
    }
    // Done after keep has gone, when the table is back on the record it started from, since
    // ReleaseUserLock works on the current one.
    if (pseudo && t->IsOpenedShared())
        ReleaseUserLock();
    return deleted;
}

// The carry-over marks the sub-period it carried out of: the one holding the day before the working
// period, on that month's row of the store.
void CDocEvents::ClearCarriedRest(const std::string& store)
{
    CPeriod* period = GetPeriod();
    CDocNumberEvents* counters = TradeCounters();
    if (!period || !counters || !period->m_start.IsDate())
        return;
    // A period that starts on the first of a month leads to the last day of the month before, so
    // the keys below carry that earlier month and not the working one.
    const CDate day = period->m_start.ToDate().AddDays(-1);
    if (!day.valid)
        return;
    CDbUseSet use(CDocNumberEvents::kTable, 1);
    if (!use.Open())
        return;
    CDbTable* t = counters->Table();
    const std::string month = ZeroPadNumber(unsigned(day.year), 4) + ZeroPadNumber(unsigned(day.month), 2);
    int npp = 0;
    const std::string key = "CRD" + month;
    // Both ends belong to the sub-period: day 30 matches D_FIRST 16 and D_LAST 31. If none
    // matches, npp stays 0 and no mark is touched.
    for (t->Seek(key, false); !t->IsEof() && t->KeyStartsWith(key); t->Skip(1, false))
        if (t->GetIntByName("D_FIRST") <= day.day && day.day <= t->GetIntByName("D_LAST"))
            npp = t->GetIntByName("D_NPP");
    if (npp == 0)
        return;
    // The row made when missing; its own seek, as the counter's use set gives the place back.
    const std::string row = "S" + store + month;
    if (!counters->OpenCounter("S" + store, month, nullptr, nullptr) || !t->Seek(row, false)
        || t->GetConcatText(counters->m_code, counters->m_date) != row)
        return;
    // SubPeriodFlag is called through the derived class, so a counter sink of another class ends
    // here with the flag untouched.
    auto* trade = dynamic_cast<CDocNumberTradeEvents*>(counters);
    CTradeRowLock lock(*t);
    if (!trade || !lock)
        return;
    const bool clear = false;
    trade->SubPeriodFlag(npp, nullptr, &clear);
    t->Flush();
}

bool CDocEvents::ConvertToReceipt()
{
    CDbTable* t = m_table;
    if (t->IsEof() || DatedAfterPeriod())
        return false;
    const uint32_t header = t->GetRecNo();
    const std::string number = t->GetText(m_dnum);
    // The lines first: a stop leaves a "15" with some receipt lines, which a second run finishes.
    bool ok = true;
    {
        CDbUseSet use;
        CLineEvents* lines = OpenLines(use, true);
        if (!lines)
            return false;
        CDbTable* l = lines->Table();
        for (const uint32_t record : LineRecords(*lines, number)) {
            l->GoTo(record, false);
            // Lines that an earlier run has turned are passed over, which is what lets a second
            // run finish the work.
            if (lines->Type() == "11")
                continue;
            lines->MakeReceiptLine();
            // The type now on the line tells whether MakeReceiptLine worked. A failed line does
            // not stop the others, but it keeps the header from changing its type.
            if (lines->Type() != "11")
                ok = false;
        }
    }
    t->GoTo(header, false);
    if (!ok || !ChangeType("11", true)) {
        t->GoTo(header, false);
        SayNotWritten(number);
        return false;
    }
    t->GoTo(header, false);
    return CopyDocAndMemo(number);
}

// Goes over the same records twice: a check that changes no line and stops on a shortage, then the
// taking from the lots, line by line. The header becomes "22" only when nothing remained on order;
// otherwise it stays "23" and the method answers false.
bool CDocEvents::ConvertOrderToSale()
{
    CDbTable* t = m_table;
    if (t->IsEof() || DatedAfterPeriod())
        return false;
    const uint32_t header = t->GetRecNo();
    const std::string number = t->GetText(m_dnum), store = number.substr(0, 2);
    CDbUseSet use;
    CLineEvents* lines = OpenLines(use, true);
    if (!lines)
        return false;
    CDbTable* l = lines->Table();
    const std::vector<uint32_t> records = LineRecords(*lines, number);
    const std::string key = Padded(number, l->GetFieldWidth(lines->m_tvol));

    // The check: what the store's lots of each item hold against what the order lines still ask
    // (only "23" lines: the sale lines of an earlier run have taken theirs).
    {
        struct CWanted {
            std::string code;
            double ordered, price;
        };
        std::vector<CWanted> wanted;
        for (const uint32_t record : records) {
            l->GoTo(record, false);
            const std::string code = lines->Text(lines->m_tcode);
            if (IsService(code) || lines->Type() != "23")
                continue;
            // Merges neighbouring lines of one item: quantities 3 and 4 give one entry of 7, with
            // the first line's price. This rests on the records' order keeping such lines
            // together.
            if (wanted.empty() || wanted.back().code != code)
                wanted.push_back({code, 0, lines->Number(lines->m_tprice)});
            wanted.back().ordered += lines->Number(lines->m_tquant);
        }
        CDbUseSet stockUse(CItemStockEvents::kTable, 1);
        CItemStockEvents* stock = CItemStockEvents::Stock();
        // The shortage table is emptied first, so that it shows this run alone. If it cannot be
        // opened or emptied, shortStock starts as true and the conversion stops with no line
        // touched.
        const bool stockOpen = stockUse.Open() && stock && stock->Table() && EmptyTable(*stock->Table());
        bool shortStock = !stockOpen;
        for (const CWanted& w : wanted) {
            if (!stockOpen)
                break;
            const double available = lines->RestByKey(w.code + store);
            // A fuzzy comparison, so that a rounding residue does not count as a shortage. With 10
            // ordered and 7 held the row gets m_tzquant 10, m_tquant 7 and m_twquant -3.
            if (!CFuzzyNum(available).Less(w.ordered))
                continue;
            shortStock = true;
            CDbTable* s = stock->Table();
            if (s->Append(false, false, nullptr, nullptr)) {
                s->PutText(stock->m_tcode, Trimmed(w.code));
                s->PutDouble(stock->m_tprice, w.price);
                s->PutDouble(stock->m_tzquant, w.ordered);
                s->PutDouble(stock->m_tquant, available);
                s->PutDouble(stock->m_twquant, available - w.ordered);
                s->Flush();
            }
        }
        if (shortStock) {
            CTradeVars::SetONERR23(true);
            TradeServices().OpenWindow(kShortfallWindow, kDocs);
            t->GoTo(header, false);
            return false;
        }
    }

    CItemTakerSource source;
    source.targetNumber = number;
    source.targetType = "22";
    source.destination = t->GetText(m_dfrom);
    source.lotPrefix = store;
    source.targetDate = t->GetFieldValue(m_ddate);
    source.targetStart = WorkingStart();
    source.targetOption = t->GetInt(m_dopt);
    CItemTaker taker(&source);
    bool ok = true, remainder = false;
    for (const uint32_t record : records) {
        // Set again for each record because a line taken from the lots leaves the table in order
        // 3.
        l->SetOrder(1);
        l->GoTo(record, false);
        // The list was made earlier, so a line deleted or given another number since then is
        // passed over.
        if (l->IsDeleted() || lines->Text(lines->m_tvol) != key)
            continue;
        const std::string code = lines->Text(lines->m_tcode);
        CTradeRowLock lock(*l);
        if (!lock) {
            ok = false;
            continue;
        }
        if (IsService(code)) {
            if (lines->Type() != "22") {
                l->PutText(lines->m_dtype, "22");
                ok = l->Flush() && ok;
            }
            continue;
        }
        if (lines->Type() != "23")
            continue;
        // The order line is copied aside and deleted; what the lots cannot give is written back
        // from the copy as an order line of that quantity.
        const std::string copy = l->GetRecordBuffer();
        const double quantity = lines->Number(lines->m_tquant), price = lines->Number(lines->m_tprice);
        taker.SetSalesTaxRate(lines->Number(lines->m_tnp));
        // The row lock is let go before Delete; the copy, quantity, price and tax rate were read
        // while it was held.
        lock.Release();
        if (!l->Delete()) {
            ok = false;
            continue;
        }
        l->SetOrder(3);
        const std::string lotKey = code + store;
        // Take returns what the lots could not give. For an order of 10 with 7 found, left is 3:
        // the shortfall is reported with 7, and an order line of 3 is written back.
        const double left = taker.Take(-quantity, &lotKey, price, 0);
        if (!CFuzzyNum(left).Greater(0))
            continue;
        remainder = true;
        CItemTaker::ReportShortfall(quantity - left, Trimmed(code));
        // The copied text still carries the old line's number, so a fresh one is found here to
        // replace it.
        const std::string npp = lines->NextLineNumber(code + key);
        CLinePlace keep(*l, 0);
        bool written = l->Append(false, false, nullptr, nullptr);
        if (written) {
            l->SetRecordText(copy);
            l->PutText(lines->m_npp, npp);
            l->PutDouble(lines->m_tquant, left);
            written = l->Flush();
        }
        ok = written && ok;
    }
    l->SetOrder(1);
    t->GoTo(header, false);
    if (!ok)
        SayNotWritten(number);
    // A remainder leaves the header an order, with the sale lines already made standing beside the
    // remaining order lines; a later run passes over those sale lines.
    if (!ok || remainder) {
        CTradeVars::SetONERR23(true);
        return false;
    }
    if (!ChangeType("22", true)) {
        t->GoTo(header, false);
        SayNotWritten(number);
        return false;
    }
    t->GoTo(header, false);
    return CopyDocAndMemo(number);
}

bool CDocEvents::ChangeDate(const CValue& date)
{
    CDbTable* t = m_table;
    if (t->IsEof() || !date.IsDate())
        return false;
    const uint32_t header = t->GetRecNo();
    const std::string number = t->GetText(m_dnum), type = t->GetText(m_dtype);
    if (type == "50") {
        CTradeRowLock lock(*t);
        if (lock) {
            t->PutValueAt(m_ddate, date);
            if (t->Flush())
                return true;
        }
        SayNotWritten(number);
        return false;
    }
    // Every row, then every line and the walk: a stop leaves some lines dated, and a second run
    // sets the rest.
    const std::string text = date.FormatAsText(false, true);
    if (!WriteRows(number, [&](CDbTable& row) {
            row.PutValueAt(m_ddate, date);
            // The header of a "32" gets its memo rebuilt with the new date. The literal is UTF-8
            // and the stored text cp1251, so it is converted before the date is added.
            if (type == "32" && row.GetRecNo() == header)
                row.PutText(m_dmemo, Utf8ToCp1251("Остатки на ") + text);
        })) {
        SayNotWritten(number);
        return false;
    }
    CDbUseSet use;
    CLineEvents* lines = OpenLines(use);
    if (!lines)
        return false;
    CDbTable* l = lines->Table();
    // The number followed by the date's text. Lines of a "15" get it in m_tkey, and for types that
    // IsTinType accepts the tree walk spreads it.
    const std::string lotKey = number + text;
    bool ok = true;
    for (const uint32_t record : LineRecords(*lines, number)) {
        l->GoTo(record, false);
        if (!lines->SetLineDate(date, nullptr, nullptr))
            ok = false;
        if (type == "15") {
            l->GoTo(record, false);
            CTradeRowLock lock(*l);
            if (lock)
                l->PutText(lines->m_tkey, lotKey);
            ok = lock && l->Flush() && ok;
        }
    }
    if (IsTinType(type)) {
        CValue value = CValue::FromString(lotKey.c_str());
        CLineTree* tree = lines->Tree();
        // Walk stands before ok in the chain, so it runs even when some line failed, and its part
        // of the change is still made.
        ok = tree
             && tree->Walk(Padded(number, l->GetFieldWidth(lines->m_tvol)), CLineTree::kKey, &value, nullptr, nullptr)
             && ok;
    }
    t->GoTo(header, false);
    if (!ok)
        SayNotWritten(number);
    return ok;
}

// ---- transfers ----

uint32_t CDocEvents::FindTransfer(const std::string& party, const CValue& date)
{
    // Order 2 runs by party and date. A header is told from its second row by its filled m_scode,
    // and from a settlement row by its empty m_dnpp. The record number is read before keep's
    // destructor puts the place back.
    CDbTable* t = m_table;
    CPlaceKeeper keep(*t, 2);
    const std::string key = Padded(party, t->GetFieldWidth(m_dfrom)) + date.ToDateKey();
    for (t->Seek(key, false); !t->IsEof() && t->KeyStartsWith(key); t->Skip(1, false))
        if (t->GetText(m_dtype) == "13" && !t->GetTrimmedText(m_scode).empty() && t->GetTrimmedText(m_dnpp).empty())
            return t->GetRecNo();
    return 0;
}

// Returns the header's record number, or 0 when none was found and none could be made. One
// transfer serves a party and date, so a second sale between the same stores on that day joins the
// first.
uint32_t CDocEvents::TransferFor(const std::string& party, const CValue& date, const std::string& store)
{
    CDbTable* t = m_table;
    if (const uint32_t found = FindTransfer(party, date))
        return found;
    // The second seek under the file lock sees a transfer another user made meanwhile.
    if (!t->Lock(false))
        return 0;
    uint32_t found = FindTransfer(party, date);
    bool made = false;
    if (found == 0) {
        CValue key = CValue::FromString(store.c_str());
        if (t->Append(false, false, &key, nullptr)) {
            t->PutValueAt(m_ddate, date);
            t->PutText(m_dfrom, party);
            t->PutText(m_dtype, "13");
            const uint32_t appended = t->GetRecNo();
            if (t->Flush()) {
                found = appended;
                made = true;
            } else {
                t->GoTo(appended, false);
                t->Delete();
            }
        }
    }
    // Unlocked before ChangeType is called, because that method takes the file lock itself to
    // append the second row.
    t->Unlock(false);
    if (made) {
        // A stop here leaves a "13" without its second row, which any later type change makes.
        t->GoTo(found, false);
        ChangeType("13", true);
    }
    return found;
}

namespace {

// A refused write of a sale line takes the step back: the transfer's new line goes and the lot,
// still held, has the quantity on the sale's side again.
void UndoTransferLine(CLineEvents& lines, uint32_t lot, const std::string& code, const std::string& reference,
                      double quantity)
{
    CDbTable* l = lines.Table();
    {
        CLinePlace keep(*l, 3);
        const std::string key = code + reference;
        // The whole key is compared as well, so that a near hit does not delete another line.
        if (l->Seek(key, false)
            && lines.Text(lines.m_tcode) + lines.Text(lines.m_tvol) + lines.Text(lines.m_npp) == key)
            l->Delete();
    }
    l->GoTo(lot, false);
    // For a quantity of 5, m_tmove rises by 5 and m_tpmove falls by 5. The caller must still hold
    // the lot.
    l->AddDouble(lines.m_tmove, quantity);
    l->AddDouble(lines.m_tpmove, -quantity);
    l->Flush();
}

// One sale line onto the transfer. Its lot gives the quantity back and passes it to a new "13"
// line in one step under the lot's lock, kept until the sale line names that line.
bool MoveSaleLine(CLineEvents& lines, uint32_t record, const std::string& newKey, CItemTaker& taker, int option)
{
    CDbTable* l = lines.Table();
    const std::string code = lines.Text(lines.m_tcode), from = lines.Text(lines.m_tfrom);
    const std::string npp = lines.Text(lines.m_npp), oldReference = lines.Text(lines.m_tvol) + npp;
    const double quantity = lines.Number(lines.m_tquant);
    const bool hasTakers = CFuzzyNum(lines.MovedQuantity()).Greater(0);
    // Stays the old source when the line names none or its lot is not found; otherwise
    // TransferFromLot puts the key of the new "13" line here.
    std::string reference = from;
    // Declared outside the block below so that the hold outlives it; an early return lets it go
    // through the destructor.
    std::unique_ptr<CLotHold> hold;
    uint32_t lot = 0;
    if (!Trimmed(from).empty()) {
        l->SetOrder(3);
        const std::string key = code + from;
        if (l->Seek(key, false)
            && lines.Text(lines.m_tcode) + lines.Text(lines.m_tvol) + lines.Text(lines.m_npp) == key) {
            lot = l->GetRecNo();
            hold = std::make_unique<CLotHold>(lines, false);
            if (!*hold || !taker.TransferFromLot(quantity, &reference))
                return false;
        }
    }
    l->SetOrder(1);
    l->GoTo(record, false);
    bool written = false;
    {
        CTradeRowLock lock(*l, CTradeRowLock::EMode::Try);
        if (lock) {
            l->PutText(lines.m_tfrom, reference);
            l->PutText(lines.m_tvol, newKey);
            l->PutInt(lines.m_dopt, option);
            written = l->Flush();
        }
    }
    // Here a nonzero lot means that a transfer line was made, so a sale line without a lot has
    // nothing to undo.
    if (!written) {
        if (lot != 0)
            UndoTransferLine(lines, lot, code, reference, quantity);
        l->GoTo(record, false);
        return false;
    }
    hold.reset();
    if (!hasTakers)
        return true;
    // The lines that take from the sale line follow it to its new number.
    std::vector<uint32_t> takers;
    {
        // Order 2 of the lines runs by source, then item. m_tfrom is part of that key and is about
        // to change, hence the list first.
        CLinePlace keep(*l, 2);
        const std::string key = oldReference + code;
        for (l->Seek(key, false); !l->IsEof() && lines.Text(lines.m_tfrom) + lines.Text(lines.m_tcode) == key;
             l->Skip(1, false))
            takers.push_back(l->GetRecNo());
    }
    bool ok = true;
    for (const uint32_t taker : takers) {
        l->GoTo(taker, false);
        CTradeRowLock lock(*l);
        // The sale line keeps its own line number, so a source of the old number plus "001"
        // becomes the new number plus "001". A taker that cannot be locked does not stop the
        // others, but the result is false although the sale line itself has moved.
        if (lock)
            l->PutText(lines.m_tfrom, newKey + npp);
        ok = lock && l->Flush() && ok;
    }
    return ok;
}

} // namespace

bool CDocEvents::MoveSaleLines(const std::string& from, const std::string& to, CItemTaker& taker, int option)
{
    CDbUseSet use;
    CLineEvents* lines = OpenLines(use);
    if (!lines)
        return false;
    CDbTable* l = lines->Table();
    const int width = l->GetFieldWidth(lines->m_tvol);
    const std::string oldKey = Padded(from, width), newKey = Padded(to, width);
    for (const uint32_t record : LineRecords(*lines, from)) {
        l->SetOrder(1);
        l->GoTo(record, false);
        if (l->IsDeleted() || lines->Text(lines->m_tvol) != oldKey)
            continue;
        if (!MoveSaleLine(*lines, record, newKey, taker, option))
            return false;
    }
    l->SetOrder(1);
    return true;
}

// Each settlement row is copied under the new number, after its new header, and then deleted; a
// refused deletion takes the copy back. A stop leaves every row once, under one number or the other.
bool CDocEvents::MoveSettlementRows(const std::string& from, const std::string& to, uint32_t header)
{
    CDbTable* t = m_table;
    const std::string key = Padded(from, t->GetFieldWidth(m_dnum));
    std::vector<uint32_t> rows;
    {
        CPlaceKeeper keep(*t, 1);
        for (t->Seek(key, false); !t->IsEof() && t->GetText(m_dnum) == key; t->Skip(1, false))
            if (t->GetRecNo() != header)
                rows.push_back(t->GetRecNo());
    }
    for (const uint32_t row : rows) {
        t->GoTo(row, false);
        if (t->IsDeleted())
            continue;
        const std::string text = t->GetRecordBuffer();
        if (!t->Append(false, false, nullptr, nullptr))
            return false;
        const uint32_t copy = t->GetRecNo();
        t->SetRecordText(text);
        t->PutText(m_dnum, to);
        bool moved = t->Flush();
        if (moved) {
            t->GoTo(row, false);
            moved = t->Delete();
        }
        if (!moved) {
            t->GoTo(copy, false);
            t->Delete();
            return false;
        }
    }
    return true;
}

bool CDocEvents::MakeTransfer(bool convertOrder)
{
    CDbTable* t = m_table;
    // The user lock is asked for last, so a refusal by the other checks leaves no lock behind.
    if (t->IsEof() || CheckClosed(true, nullptr, nullptr) || !CheckAccountingMark() || CheckUserLock(true))
        return false;
    const uint32_t sale = t->GetRecNo();
    // The user locks taken here are let go in every case; the table is left on `current`.
    struct CHeld {
        CDocEvents& docs;
        std::vector<uint32_t> rows;
        uint32_t current;
        // Runs on every return below, after the destructors of locals declared later.
        // ReleaseUserLock passes over a deleted row, which the old sale header is after success.
        ~CHeld()
        {
            for (const uint32_t row : rows) {
                docs.m_table->GoTo(row, false);
                docs.ReleaseUserLock();
            }
            docs.m_table->GoTo(current, false);
        }
    } held{*this, {sale}, sale};

    const std::string type = t->GetText(m_dtype);
    if (type != "22") {
        // Only an order becomes a sale on the way.
        if (!convertOrder || type != "23" || !ConvertOrderToSale())
            return false;
        t->GoTo(sale, false);
    }
    const std::string target = Trimmed(CTradeVars::T_SCODE());
    const std::string number = t->GetText(m_dnum), source = number.substr(0, 2);
    // The target must be as long as the two-character source store and differ from it. Source "01"
    // and target "02" make the party "30102".
    if (target.size() != source.size() || target == source)
        return false;
    const std::string party = "3" + source + target;
    const CValue date = t->GetFieldValue(m_ddate);
    const uint32_t transfer = TransferFor(party, date, target);
    if (transfer == 0) {
        SayNotWritten(number);
        return false;
    }
    t->GoTo(transfer, false);
    if (CheckUserLock(true))
        return false;
    // Noted only after CheckUserLock has let it pass, so that a transfer held by another user is
    // not released here.
    held.rows.push_back(transfer);
    MarkChanged(nullptr);
    CItemTakerSource bookkeeping;
    bookkeeping.targetNumber = t->GetText(m_dnum);
    bookkeeping.targetType = "13";
    bookkeeping.destination = party;
    bookkeeping.lotPrefix = source;
    bookkeeping.targetDate = date;
    bookkeeping.targetStart = WorkingStart();
    bookkeeping.targetOption = t->GetInt(m_dopt);
    CItemTaker taker(&bookkeeping);
    taker.SetTransferBookkeeping(true);

    // The sale's header copied under a new number of the target store, as a copy is made when it
    // is appended: numbers zero, but the amount a split settlement keeps goes with it.
    t->GoTo(sale, false);
    const std::string text = t->GetRecordBuffer();
    const bool split = t->GetLogical(m_disr);
    const double amount = t->GetNumber(m_drsum);
    if (!t->Append(false, false, nullptr, nullptr)) {
        SayNotWritten(number);
        return false;
    }
    const uint32_t copy = t->GetRecNo();
    t->SetRecordText(text);
    CValue key = CValue::FromString(target.c_str());
    // Called after SetRecordText, which brought in the sale's own number; the new number has to
    // overwrite it.
    bool ok = OnAppend(true, &key, nullptr);
    t->GoTo(copy, false);
    if (ok && split)
        t->PutDouble(m_drsum, amount);
    ok = ok && t->Flush();
    const std::string newNumber = t->GetText(m_dnum);
    if (ok && split) {
        t->GoTo(sale, false);
        CTradeRowLock lock(*t);
        // The amount moves over: with 500 on the sale, the copy now has 500 and the sale gets 0.
        // If the sale cannot be written, the copy is deleted.
        if (lock)
            t->PutDouble(m_drsum, 0);
        ok = lock && t->Flush();
    }
    if (!ok) {
        t->GoTo(copy, false);
        t->Delete();
        SayNotWritten(number);
        return false;
    }
    held.rows.push_back(copy);
    // From here the table is to end on the new sale's header; a failure below sets this back to
    // the old one.
    held.current = copy;

    // The lines, then the settlement rows; the old header goes last. A stop leaves both headers
    // with their own lines and rows, both to be recomputed.
    ok = MoveSaleLines(number, newNumber, taker, bookkeeping.targetOption);
    // A step runs only if the one before it succeeded, so the old header is deleted once its lines
    // and rows have gone over.
    ok = ok && MoveSettlementRows(number, newNumber, sale);
    if (ok) {
        t->GoTo(sale, false);
        ok = t->Delete();
    }
    if (!ok) {
        t->GoTo(sale, false);
        MarkChanged(nullptr);
        SayNotWritten(Trimmed(number) + ", " + Trimmed(newNumber));
        held.current = sale;
    }
    return ok;
}
