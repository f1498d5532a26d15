// Stock counts ("2C") settled into a surplus receipt and a shortage write-off, cash-register reports
// ("2K") posted as returns and a sale. The copies of the lines are kept in memory: the cash-register
// basket (table 64) belongs to the register exchange and is never touched here.
//
// Results first, the source last: the result headers are found again by their party, type, date,
// memo and holder before one is appended, and what is still missing is worked out from the rests the
// results left, so a stop anywhere is finished by running the operation again.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/fuzzy.h"
#include "core/msg.h"
#include "core/names.h"
#include "host/ui.h"
#include "res/strings.h"
#include "shell/period.h"
#include "trade/docevents.h"
#include "trade/lines.h"
#include "trade/placekeeper.h"
#include "trade/rowlock.h"
#include "trade/taker.h"
#include "xbase/codepage.h"

namespace {

constexpr int kCatalogue = 26;
constexpr int kShortfall = 834;

std::string Padded(const std::string& text, int width)
{
    std::string out = text;
    out.resize(size_t(std::max(width, 0)), ' ');
    return out;
}

std::string UserCode()
{
    if (!GetEval() || SysVars().User_Code < 0)
        return std::string();
    std::string code(GetVariable(SysVars().User_Code).TextView());
    while (!code.empty() && code.back() == ' ')
        code.pop_back();
    return code;
}

std::string NumberText(double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

// One line of the source document as it was read: its record and image, and what the operation
// decided for it.
struct CLineCopy {
    uint32_t record = 0;
    std::string image, code;
    double quantity = 0, available = 0, price = 0;
    std::string kind; // "11", "20", "12", "25", or empty: nothing to make
    bool done = false;
};

// The catalogue's purchase price and VAT rate of an item.
void CataloguePrices(const std::string& code, double& price, double& vat)
{
    price = vat = 0;
    CDbTable* t = GetTableByNumber(kCatalogue);
    if (!t || !t->IsTableOpen())
        return;
    CPlaceKeeper keep(*t, 1);
    if (t->Seek(code, false) && t->GetTrimmedTextByName("T_CODE") == code) {
        price = t->GetNumberByName("IN_PRICE");
        vat = t->GetNumberByName("NDS");
    }
}

} // namespace

// The header of a result document: the row of this user with the party, type, date and memo,
// else a new one numbered from the store's counter. Its U_CODE goes with its first write, so no
// other user's re-post takes it up; then the type through ChangeType, then its own fields.
uint32_t CDocEvents::FindResultHeader(const CResultHeader& wanted, bool& typed)
{
    CDbTable* t = m_table;
    const std::string me = UserCode();
    const std::string date = wanted.date.ToDateKey();
    CPlaceKeeper keep(*t, 2);
    const std::string key = Padded(wanted.party, t->GetFieldWidth(m_dfrom)) + date;
    uint32_t untyped = 0;
    for (t->Seek(key, false);
         !t->IsEof() && t->GetTrimmedText(m_dfrom) == wanted.party && t->GetFieldValue(m_ddate).ToDateKey() == date;
         t->Skip(1, false))
        if (t->GetTrimmedText(m_dmemo) == wanted.memo && t->GetTrimmedText(m_ucode) == me
            && t->GetTrimmedText(m_dnpp).empty()) {
            // One without a type: a run stopped before it typed it.
            const std::string type = t->GetTrimmedText(m_dtype);
            if (type == wanted.type)
                return typed = true, t->GetRecNo();
            if (type.empty())
                untyped = t->GetRecNo();
        }
    typed = false;
    return untyped;
}

// A run stopped inside a take leaves the taking line beside a lot that still shows its old rest,
// which the lot's next posting recounts from its takers: the lots the result found again takes
// from are posted before any rest is read.
void CDocEvents::PostTakenLots(const CResultHeader& wanted)
{
    CLineEvents* lines = CLineEvents::Lines();
    bool typed = false;
    const uint32_t header = FindResultHeader(wanted, typed);
    if (!lines || header == 0)
        return;
    std::string number;
    {
        CPlaceKeeper keep(*m_table, 0);
        m_table->GoTo(header, false);
        number = m_table->GetTrimmedText(m_dnum);
    }
    CDbTable* l = lines->Table();
    std::vector<std::string> lots;
    {
        CLinePlace keep(*l, 1, /*filterOff=*/true);
        const std::string key = Padded(number, l->GetFieldWidth(lines->m_tvol));
        for (l->Seek(key, false); !l->IsEof() && lines->Text(lines->m_tvol) == key; l->Skip(1, false)) {
            const std::string lot = lines->Trimmed(lines->m_tfrom).substr(0, 8);
            if (!lot.empty() && std::find(lots.begin(), lots.end(), lot) == lots.end())
                lots.push_back(lot);
        }
    }
    for (const std::string& lot : lots)
        lines->PostLines(&lot, false, -1, false);
}

bool CDocEvents::ResultHeader(const CResultHeader& wanted, uint32_t& header)
{
    CDbTable* t = m_table;
    const std::string me = UserCode();
    bool typed = false;
    header = FindResultHeader(wanted, typed);
    if (typed)
        return true;
    CValue day = wanted.date;
    if (header == 0) {
        DropBlankHeaders();
        CValue key = CValue::FromString(wanted.store.c_str());
        if (!t->Append(false, false, &key, nullptr))
            return false;
        header = t->GetRecNo();
        t->PutText(m_ucode, me);
        t->PutText(m_dfrom, wanted.party);
        t->PutValue(m_ddate, day);
        t->PutText(m_dmemo, wanted.memo);
        if (!t->Flush())
            return false;
    }
    t->GoTo(header, false);
    if (!ChangeType(wanted.type, false))
        return false;
    t->GoTo(header, false);
    CTradeRowLock lock(*t);
    if (!lock)
        return false;
    t->PutValue(m_ddate, day);
    t->PutText(m_dmemo, wanted.memo);
    if (wanted.paid) {
        t->PutValueAt(m_yesopl, CValue::FromLogical(true));
        t->PutValue(m_dopl, day);
    }
    if (wanted.isr)
        t->PutValueAt(m_disr, CValue::FromLogical(true));
    if (!wanted.account.empty())
        t->PutText(m_dbcnt, wanted.account);
    CValue yes = CValue::FromLogical(true);
    t->PutValue(m_dnew, yes);
    return t->Flush();
}

// A header without a number is an append whose process ended before the sink numbered it: the
// engine's append writes the blank record first. While its process appends it holds the record's
// lock; one nobody holds is deleted, so that no header is left that no document number reaches.
void CDocEvents::DropBlankHeaders()
{
    CDbTable* t = m_table;
    CPlaceKeeper keep(*t, 1);
    std::vector<uint32_t> blank;
    for (t->Seek(std::string(size_t(t->GetFieldWidth(m_dnum)), ' '), false);
         !t->IsEof() && t->GetTrimmedText(m_dnum).empty(); t->Skip(1, false))
        blank.push_back(t->GetRecNo());
    for (const uint32_t record : blank) {
        t->GoTo(record, false);
        CTradeRowLock lock(*t, CTradeRowLock::EMode::Try);
        if (lock && !t->IsDeleted() && t->GetTrimmedText(m_dnum).empty())
            t->Delete();
    }
}

namespace {

// The source document of a settle or a post: its header held for the user while it runs, its lines
// read once into memory.
class CSourceDocument {
public:
    CSourceDocument(CDocEvents& docs, CLineEvents& lines) : m_docs(docs), m_lines(lines) {}
    ~CSourceDocument()
    {
        // Taken by this operation and still there: given back.
        CDbTable* t = m_docs.Table();
        if (!m_took || m_gone)
            return;
        CPlaceKeeper keep(*t, 0);
        t->GoTo(m_header, false);
        CTradeRowLock lock(*t);
        if (lock && !t->IsDeleted()) {
            t->PutText(m_docs.m_ucode, "");
            t->Flush();
        }
    }
    CSourceDocument(const CSourceDocument&) = delete;
    CSourceDocument& operator=(const CSourceDocument&) = delete;

    // With a wait cursor and the catalogue open; false when it does not open or another user holds
    // the document (819 shown).
    bool Take()
    {
        CDbTable* t = m_docs.Table();
        if (HostUi())
            m_busy = std::make_unique<CHostBusy>(*HostUi());
        if (t->IsEof() || !m_catalogue.Open())
            return false;
        m_header = t->GetRecNo();
        m_number = t->GetTrimmedText(m_docs.m_dnum);
        m_store = m_number.substr(0, 2);
        m_date = t->GetFieldValue(m_docs.m_ddate);
        m_memo = t->GetTrimmedText(m_docs.m_dmemo);
        m_option = t->GetInt(m_docs.m_dopt);
        m_took = t->GetTrimmedText(m_docs.m_ucode).empty();
        if (m_docs.CheckUserLock(false))
            return false;
        CDbTable* l = m_lines.Table();
        CLinePlace keep(*l, 1, /*filterOff=*/true);
        const std::string key = Padded(m_number, l->GetFieldWidth(m_lines.m_tvol));
        for (l->Seek(key, false); !l->IsEof() && m_lines.Text(m_lines.m_tvol) == key; l->Skip(1, false)) {
            CLineCopy copy;
            copy.record = l->GetRecNo();
            copy.image = l->GetRecordBuffer();
            copy.code = m_lines.Trimmed(m_lines.m_tcode);
            copy.quantity = m_lines.Number(m_lines.m_tquant);
            copy.price = m_lines.Number(m_lines.m_tprice);
            m_copies.push_back(copy);
        }
        return true;
    }
    // The item's quantity available in the store.
    double Available(const std::string& code)
    {
        const std::string key = Padded(code, m_lines.Table()->GetFieldWidth(m_lines.m_tcode)) + m_store;
        return m_lines.RestByKey(key);
    }
    // A line of a result document from a copy.
    bool AddResultLine(const CLineCopy& copy, const std::string& number, const std::string& type,
                       const std::string& party, double quantity, bool withVat)
    {
        CDbTable* l = m_lines.Table();
        CLinePlace keep(*l, 0);
        const std::string vol = Padded(number, l->GetFieldWidth(m_lines.m_tvol));
        const std::string npp = m_lines.NextLineNumber(Padded(copy.code, l->GetFieldWidth(m_lines.m_tcode)) + vol);
        double price = 0, vat = 0;
        CataloguePrices(copy.code, price, vat);
        if (!l->Append(false, false, nullptr, nullptr))
            return false;
        l->SetRecordText(copy.image);
        l->PutText(m_lines.m_tvol, number);
        l->PutText(m_lines.m_npp, npp);
        l->PutText(m_lines.m_dtype, type);
        l->PutInt(m_lines.m_dopt, m_option);
        l->PutText(m_lines.m_dfrom, party);
        CValue date = m_date;
        l->PutValue(m_lines.m_ddate, date);
        l->PutText(m_lines.m_tkey, number + m_date.FormatAsText(false, true));
        l->PutText(m_lines.m_tfrom, "");
        l->PutDouble(m_lines.m_tquant, quantity);
        l->PutDouble(m_lines.m_trest, quantity);
        for (int index : {m_lines.m_tmove, m_lines.m_tpmove, m_lines.m_trmove, m_lines.m_tret})
            l->PutDouble(index, 0);
        l->PutDouble(m_lines.m_tmst, -1);
        l->PutDouble(m_lines.m_inPrice, price);
        if (withVat)
            l->PutDouble(m_lines.m_inNds, vat);
        return l->Flush();
    }
    // A taker into a result document.
    CItemTaker Taker(const std::string& number, const std::string& type, const std::string& destination)
    {
        CItemTaker taker;
        taker.SetTargetNumber(number);
        taker.SetTargetType(type);
        taker.SetTargetDate(m_date);
        taker.SetTargetStart(GetPeriod() ? GetPeriod()->m_start : CValue::EmptyDate());
        taker.SetTargetOption(m_option);
        taker.SetLotPrefix(m_store);
        taker.SetDestination(destination);
        taker.SetDocumentContext(true);
        return taker;
    }
    // What the take gave of `quantity`; 834 when it fell short of what was there before.
    double TakeFrom(CItemTaker& taker, const CLineCopy& copy, double quantity, double available)
    {
        CDbTable* l = m_lines.Table();
        CLinePlace keep(*l, 3);
        const std::string key = Padded(copy.code, l->GetFieldWidth(m_lines.m_tcode)) + m_store;
        const double left = taker.Take(-quantity, &key, copy.price, 0);
        const double taken = quantity - left;
        if (CFuzzyNum(taken).Less(std::min(quantity, available)))
            MessageBoxText(FillMessage(LoadString(kShortfall), {NumberText(taken), copy.code}), kShortfall);
        return taken;
    }
    bool DeleteLine(const CLineCopy& copy)
    {
        CDbTable* l = m_lines.Table();
        CLinePlace keep(*l, 0);
        l->GoTo(copy.record, false);
        return l->IsDeleted() || l->Delete();
    }
    bool LowerLine(const CLineCopy& copy, double quantity)
    {
        CDbTable* l = m_lines.Table();
        CLinePlace keep(*l, 0);
        l->GoTo(copy.record, false);
        CTradeRowLock lock(*l);
        if (!lock)
            return false;
        l->PutDouble(m_lines.m_tquant, quantity);
        return l->Flush();
    }
    // The header, last of all.
    bool DeleteHeader()
    {
        CDbTable* t = m_docs.Table();
        t->GoTo(m_header, false);
        m_gone = t->Delete();
        return m_gone;
    }
    bool Recompute(uint32_t header)
    {
        m_docs.Table()->GoTo(header, false);
        m_docs.Recompute(false);
        return true;
    }

    std::vector<CLineCopy> m_copies;
    std::string m_number, m_store, m_memo;
    CValue m_date;
    int m_option = 0;
    uint32_t m_header = 0;

private:
    CDocEvents& m_docs;
    CLineEvents& m_lines;
    std::unique_ptr<CHostBusy> m_busy;
    CDbUseSet m_catalogue{kCatalogue, 1};
    bool m_took = false;
    bool m_gone = false;
};

} // namespace

bool CDocEvents::SettleStockCount()
{
    CLineEvents* lines = CLineEvents::Lines();
    CDbTable* t = m_table;
    if (!lines || !t || t->IsEof())
        return false;
    CSourceDocument count(*this, *lines);
    if (!count.Take())
        return false;
    PostTakenLots({count.m_store, "0", "20", count.m_memo, count.m_date, false, false, ""});
    bool surplus = false, shortage = false;
    for (CLineCopy& copy : count.m_copies) {
        copy.available = count.Available(copy.code);
        const double difference = copy.quantity - copy.available;
        copy.kind = CFuzzyNum(difference).Greater(0) ? "11" : CFuzzyNum(difference).Less(0) ? "20" : "";
        surplus = surplus || copy.kind == "11";
        shortage = shortage || copy.kind == "20";
        copy.done = copy.kind.empty();
    }
    if (surplus) {
        CResultHeader wanted{count.m_store, "10000", "11", count.m_memo, count.m_date, true, true, "41"};
        uint32_t header = 0;
        if (!ResultHeader(wanted, header))
            return false;
        const std::string number = (t->GoTo(header, false), t->GetTrimmedText(m_dnum));
        for (CLineCopy& copy : count.m_copies) {
            if (copy.kind != "11")
                continue;
            if (!count.AddResultLine(copy, number, "11", "10000", copy.quantity - copy.available, false))
                return false;
            copy.done = true;
        }
        count.Recompute(header);
    }
    if (shortage) {
        CResultHeader wanted{count.m_store, "0", "20", count.m_memo, count.m_date, false, false, ""};
        uint32_t header = 0;
        if (!ResultHeader(wanted, header))
            return false;
        const std::string number = (t->GoTo(header, false), t->GetTrimmedText(m_dnum));
        CItemTaker taker = count.Taker(number, "20", "");
        for (CLineCopy& copy : count.m_copies) {
            if (copy.kind != "20")
                continue;
            const double missing = copy.available - copy.quantity;
            const double taken = count.TakeFrom(taker, copy, missing, copy.available);
            copy.done = CFuzzyNum(taken).Equal(missing);
        }
        count.Recompute(header);
    }
    bool whole = true;
    for (const CLineCopy& copy : count.m_copies) {
        if (!copy.done) {
            whole = false;
            continue;
        }
        if (!count.DeleteLine(copy))
            return false;
    }
    return !whole || count.DeleteHeader();
}

bool CDocEvents::PostCashReport()
{
    CLineEvents* lines = CLineEvents::Lines();
    CDbTable* t = m_table;
    if (!lines || !t || t->IsEof())
        return false;
    CSourceDocument report(*this, *lines);
    if (!report.Take())
        return false;
    bool returns = false;
    for (CLineCopy& copy : report.m_copies)
        if (CFuzzyNum(copy.quantity).Less(0)) {
            copy.kind = "12";
            returns = true;
        }
    if (returns) {
        CResultHeader wanted{report.m_store, "20000",       "12",  Utf8ToCp1251("ВОЗВРАТЫ ЧЕРЕЗ ККМ"),
                             report.m_date,  /*paid=*/true, false, "50"};
        uint32_t header = 0;
        if (!ResultHeader(wanted, header))
            return false;
        const std::string number = (t->GoTo(header, false), t->GetTrimmedText(m_dnum));
        // Per line the result first, then its source: a stop between the two counts it twice,
        // the other order would lose it.
        for (CLineCopy& copy : report.m_copies) {
            if (copy.kind != "12")
                continue;
            if (!report.AddResultLine(copy, number, "12", "20000", -copy.quantity, true) || !report.DeleteLine(copy))
                return false;
            copy.done = true;
        }
        report.Recompute(header);
    }
    const std::string saleMemo = report.m_memo.find(Utf8ToCp1251("НЕ ХВАТИЛО")) != std::string::npos
                                     ? Utf8ToCp1251("ПРОДАЖИ через ККМ")
                                     : report.m_memo;
    const CResultHeader sale{report.m_store, "2****", "25", saleMemo, report.m_date, /*paid=*/true, false, "50"};
    PostTakenLots(sale);
    bool sales = false, short_ = false;
    for (CLineCopy& copy : report.m_copies) {
        if (copy.done)
            continue;
        if (CFuzzyNum(copy.quantity).Equal(0)) {
            if (!report.DeleteLine(copy))
                return false;
            copy.done = true;
            continue;
        }
        copy.available = report.Available(copy.code);
        if (CFuzzyNum(copy.available).Greater(0)) {
            copy.kind = "25";
            sales = true;
        } else {
            short_ = true;
        }
    }
    if (sales) {
        uint32_t header = 0;
        if (!ResultHeader(sale, header))
            return false;
        const std::string number = (t->GoTo(header, false), t->GetTrimmedText(m_dnum));
        CItemTaker taker = report.Taker(number, "25", "2****");
        for (CLineCopy& copy : report.m_copies) {
            if (copy.kind != "25")
                continue;
            const double taken = report.TakeFrom(taker, copy, copy.quantity, copy.available);
            const double left = copy.quantity - taken;
            if (CFuzzyNum(left).Greater(0)) {
                short_ = true;
                if (!report.LowerLine(copy, left))
                    return false;
            } else if (!report.DeleteLine(copy)) {
                return false;
            }
        }
        report.Recompute(header);
    }
    if (!short_)
        return report.DeleteHeader();
    t->GoTo(report.m_header, false);
    {
        CTradeRowLock lock(*t);
        if (!lock)
            return false;
        t->PutText(m_dmemo, Utf8ToCp1251("НЕ ХВАТИЛО ЭТОГО ТОВАРА!"));
        CValue yes = CValue::FromLogical(true);
        t->PutValue(m_dnew, yes);
        if (!t->Flush())
            return false;
    }
    report.Recompute(report.m_header);
    return true;
}
