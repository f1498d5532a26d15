/*
 * Works on the current record of a lines table through the field positions that BindFields stores,
 * and gives the larger line operations their lot keys, quantity formulas, scoped cursor and lot
 * hold. BindFields has to run before a helper reads, since the positions start at -1. Keys tie the
 * lines together: a taker finds its lot by TakerKey, a lot finds its takers by LotKey. Marks for
 * changed documents go to the header sink at once, or are queued while a lot is held and delivered
 * when the last hold ends.
 */
#include "trade/lines.h"

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/value.h"
#include "trade/catalog.h"
#include "trade/docevents.h"
#include "trade/linetree.h"
#include "trade/taker.h"
#include "trade/tradevars.h"
#include "xbase/codepage.h"

// Order and record are read before anything is changed. m_filterOff becomes true only when a
// filter was really on, so the destructor never sets one that was not there; order 0 keeps the
// current order.
CLinePlace::CLinePlace(CDbTable& table, int order, bool filterOff)
    : m_table(table), m_record(table.GetRecNo()), m_order(table.GetOrder()), m_filterOff(filterOff && table.FilterOn())
{
    if (m_filterOff) {
        m_filter = table.GetFilterText();
        table.SetFilter("");
    }
    if (order > 0)
        table.SetOrder(order);
}

CLinePlace::~CLinePlace()
{
    if (!m_table.IsTableOpen())
        return;
    // Pending edits are written before the cursor leaves the record. The record is restored last,
    // so that setting the order or filter cannot move the cursor off it again.
    m_table.Flush();
    m_table.SetOrder(m_order);
    if (m_filterOff)
        m_table.SetFilter(m_filter);
    if (m_record != 0)
        m_table.GoTo(m_record, false);
}

CLineEvents* CLineEvents::Lines(bool other)
{
    CDbTable* t = GetTableByNumber(other ? kOtherLines : kLines);
    return t ? dynamic_cast<CLineEvents*>(t->Events()) : nullptr;
}

void CLineEvents::BindFields()
{
    CDbTable* t = m_table;
    const bool basket = t->TableNumber() == kBasket;
    t->SetSinkKeys(!basket);
    // Paired by position with the indexes below. The static_assert catches a differing count but
    // not a different order, so a new field goes to the same place in both.
    static const char* const kNames[] = {
        "T_VOL",    "D_TYPE", "D_OPT",   "D_FROM",  "D_OUT", "D_DATE", "T_KEY",   "T_FROM",    "N_PP",    "T_CODE",
        "IN_PRICE", "IN_NDS", "IN_NP",   "T_PRICE", "T_NDS", "T_NP",   "C_PRICE", "C_INPRICE", "T_QUANT", "T_MOVE",
        "T_PMOVE",  "T_REST", "T_RMOVE", "T_MST",   "T_ISV", "T_RET",  "F_DATE",  "R_DATE",    "D_CTRL",  "T_CTRL"};
    int* const indexes[] = {&m_tvol,   &m_dtype,    &m_dopt,    &m_dfrom, &m_dout,   &m_ddate,  &m_tkey,   &m_tfrom,
                            &m_npp,    &m_tcode,    &m_inPrice, &m_inNds, &m_inNp,   &m_tprice, &m_tnds,   &m_tnp,
                            &m_cprice, &m_cinprice, &m_tquant,  &m_tmove, &m_tpmove, &m_trest,  &m_trmove, &m_tmst,
                            &m_tisv,   &m_tret,     &m_fdate,   &m_rdate, &m_dctrl,  &m_tctrl};
    static_assert(std::size(kNames) == std::size(indexes));
    for (size_t i = 0; i < std::size(kNames); ++i)
        *indexes[i] = t->GetFieldIndex(kNames[i]);
}

void CLineEvents::OnOpened() { m_wholePackages = TradeVar(ETradeVar::MST_RND).ToDouble() == 0; }

bool CLineEvents::GetKeyText(std::string& out)
{
    CDbTable* t = m_table;
    if (t->TableNumber() == kBasket)
        return false;
    switch (t->GetOrder()) {
    case 1: out = t->GetText(m_tvol) + t->GetText(m_tcode); return true;
    case 2: out = t->GetText(m_tfrom) + t->GetText(m_tcode); return true;
    case 3: out = t->GetText(m_tcode) + t->GetText(m_tvol) + t->GetText(m_npp); return true;
    default: return false;
    }
}

CDocEvents* CLineEvents::Header() const
{
    CDbTable* t = GetTableByNumber(m_table && m_table->TableNumber() == kOtherLines ? CDocEvents::kOtherPeriod
                                                                                    : CDocEvents::kDocs);
    return t ? dynamic_cast<CDocEvents*>(t->Events()) : nullptr;
}

CItemEvents* CLineEvents::Catalogue() const
{
    CDbTable* t = GetTableByNumber(CItemEvents::kTable);
    return t ? dynamic_cast<CItemEvents*>(t->Events()) : nullptr;
}

CLineTree* CLineEvents::Tree() const { return m_table ? dynamic_cast<CLineTree*>(m_table->Tree()) : nullptr; }

std::string CLineEvents::Text(int index) const { return m_table->GetText(index); }
std::string CLineEvents::Trimmed(int index) const { return m_table->GetTrimmedText(index); }
double CLineEvents::Number(int index) const { return m_table->GetNumber(index); }
// With T_VOL "A1", N_PP "01" and T_CODE "X" the key is "A101X", equal to a taker's T_FROM "A101"
// plus T_CODE "X", which is how order 2 finds the takers.
std::string CLineEvents::LotKey() const { return Text(m_tvol) + Text(m_npp) + Text(m_tcode); }
std::string CLineEvents::TakerKey() const { return Text(m_tcode) + Text(m_tfrom); }

// "21" and "25" are outgoing by their first digit and "15" by name; "12" and an empty type are
// not.
bool CLineEvents::IsOutgoingType(const std::string& type) { return (!type.empty() && type[0] == '2') || type == "15"; }

bool CLineEvents::IsOutgoing() const { return IsOutgoingType(Type()); }

// What left the lot without a taker line to show for it: quantity 10, moved 3 and 1, rest 4 gives
// 2.
double CLineEvents::SoldQuantity() const
{
    return Number(m_tquant) - Number(m_tmove) - Number(m_tpmove) - Number(m_trest);
}

double CLineEvents::MovedQuantity() const { return Number(m_tmove) + Number(m_tpmove); }

double CLineEvents::QuantityNotMoved() const { return Number(m_tquant) - MovedQuantity(); }

// On an outgoing line T_MOVE counts as returned too: T_RET 1 and T_MOVE 2 give 3 on a "21" line
// but 1 on an "11". T_PMOVE is never counted.
double CLineEvents::ReturnedQuantity() const { return Number(m_tret) + (IsOutgoing() ? Number(m_tmove) : 0); }

bool CLineEvents::HasRDate() const { return !m_table->GetFieldValue(m_rdate).IsEmpty(); }

bool CLineEvents::SetNumber(int index, double value)
{
    if (CFuzzyNum(Number(index)).Equal(value))
        return false;
    m_table->PutDouble(index, value);
    return true;
}

bool CLineEvents::SetText(int index, const std::string& text)
{
    if (Text(index) == text)
        return false;
    m_table->PutText(index, text);
    return true;
}

void CLineEvents::EnsureCatalogueItem()
{
    CItemEvents* items = Catalogue();
    CDbTable* c = items ? items->Table() : nullptr;
    if (!c || !c->IsTableOpen())
        return;
    const std::string code = Trimmed(m_tcode);
    if (c->Seek(code, true))
        return;
    CValue arg = CValue::FromString(code.c_str());
    if (!c->Append(false, true, &arg, nullptr))
        return;
    c->PutTextByName("NODE", "0000");
    // The name records the document number and date the item was met in. The literals are
    // converted because they are joined to text in the tables' code page.
    const std::string name = Utf8ToCp1251("Неизвестный товар из ") + CDocEvents::DisplayNumber(Trimmed(m_tvol))
                             + Utf8ToCp1251(" от ") + m_table->GetFieldValue(m_ddate).FormatAsText(false, true);
    c->PutTextByName("T_NAME", name);
    c->Flush();
}

void CLineEvents::MarkDocumentChanged(const std::string& number)
{
    // Queued in order of arrival and without a check for duplicates, so one document may be marked
    // several times.
    if (m_holding > 0) {
        m_marks.push_back(number);
        return;
    }
    if (CDocEvents* docs = Header(); docs && docs->Table()->IsTableOpen())
        docs->MarkChanged(&number);
}

void CLineEvents::FlushMarks()
{
    // With nested holds an inner release leaves the queue alone; the outermost one delivers it.
    if (m_holding > 0)
        return;
    std::vector<std::string> marks;
    // Swapped out first, so a mark queued again during delivery lands in the emptied m_marks and
    // not in the vector being iterated.
    marks.swap(m_marks);
    for (const std::string& number : marks)
        MarkDocumentChanged(number);
}

CLotHold::CLotHold(CLineEvents& lines, bool tryOnly)
    : m_lines(lines), m_lock(std::make_unique<CTradeRowLock>(*lines.Table(), tryOnly ? CTradeRowLock::EMode::Try
                                                                                     : CTradeRowLock::EMode::Ask))
{
    // Counted even when the lock was not obtained, which keeps the destructor's decrement in
    // balance; the caller has to test Held() before relying on the lot.
    ++m_lines.m_holding;
}

CLotHold::~CLotHold()
{
    // The order matters: the lock goes first so that headers are marked with this lot free, and
    // the count drops before FlushMarks, which otherwise returns at once.
    m_lock.reset();
    --m_lines.m_holding;
    m_lines.FlushMarks();
}

bool CLotHold::Held() const { return m_lock->Held(); }

void CLineEvents::MarkDocumentChanged()
{
    if (!m_table->IsEof())
        MarkDocumentChanged(Trimmed(m_tvol));
}

bool CLineEvents::AddSizePrice()
{
    CItemEvents* items = Catalogue();
    if (!items)
        return false;
    const CValue price = m_table->GetFieldValue(m_tprice);
    return items->AddSizePrice(&price);
}

bool CLineEvents::CopyToArea64()
{
    CDbTable* basket = GetTableByNumber(kBasket);
    if (!basket || !basket->IsTableOpen() || m_table->IsEof())
        return false;
    m_table->Flush();
    const std::string copy = m_table->GetRecordBuffer();
    if (!basket->Append(false, true, nullptr, nullptr))
        return false;
    basket->SetRecordText(copy);
    // Replaces the copied line's own quantity, so a summing call for this group must have filled
    // m_sums beforehand.
    basket->PutDouble(basket->GetFieldIndex("T_QUANT"), m_sums.quantity);
    return basket->Flush();
}

void CLineEvents::TakeArea64Lines(CItemTaker& taker)
{
    CDbTable* basket = GetTableByNumber(kBasket);
    if (!basket || !basket->IsTableOpen())
        return;
    for (basket->GoTop(true); !basket->IsEof();) {
        // The taker may move the basket's cursor, so the record is kept and gone back to before
        // the step to the next one.
        const uint32_t record = basket->GetRecNo();
        if (!taker.MakeLotFromLine())
            return;
        basket->GoTo(record, true);
        basket->Skip(1, true);
    }
}

double CLineEvents::RestByKey(const std::string& key)
{
    CDbTable* t = m_table;
    if (!t->IsTableOpen())
        return 0;
    CLinePlace keep(*t, 3);
    double rest = 0;
    t->Seek(key, false);
    // Adds the rests of incoming lines only: rests 5 and 2 on receipts and 3 on an outgoing line
    // give 7. The callback returns true to keep the scan going.
    if (!t->IsEof())
        t->ScanRecords(&key, false, [&] {
            if (!IsOutgoing())
                rest += Number(m_trest);
            return true;
        });
    return rest;
}

void CLineEvents::LastRestPrice(const std::string& key, double& price)
{
    price = 0;
    CDbTable* t = m_table;
    if (!t->IsTableOpen())
        return;
    CLinePlace keep(*t, 3);
    // Order 3 runs by T_VOL and N_PP within an item, and each match overwrites the last, so the
    // highest document and line with a rest wins: prices 10 (rest 5) and then 12 (rest 0) give 10.
    // Without a match the price stays 0.
    for (t->Seek(key, false); !t->IsEof() && t->KeyStartsWith(key); t->Skip(1, false)) {
        if (CFuzzyNum(Number(m_trest)).Greater(0) && Type() != "12")
            price = Number(m_tprice);
    }
}
