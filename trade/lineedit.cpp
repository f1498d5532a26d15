// Line edits and group sums: the lines window's quantity, price and tax columns write through here,
// keeping lots and takers consistent and passing what changed on to the takers.
#include <cmath>

#include "core/dbregistry.h"
#include "core/dialogs.h"
#include "core/dbtable.h"
#include "core/value.h"
#include "res/strings.h"
#include "shell/period.h"
#include "trade/catalog.h"
#include "trade/doctypes.h"
#include "trade/lines.h"
#include "trade/linetree.h"
#include "trade/tradevars.h"
#include "xbase/codepage.h"

namespace {

// String shown when a quantity that takers have already drawn on is to be changed.
constexpr int kDistributed = 821;

} // namespace

// Last step of both group sums: turns the quantity, price and rates gathered in m_sums into
// packages, amount and tax parts. With 25 units at 10 per package it gives 2.5 packages, or 2 when
// m_wholePackages is on.
void CLineEvents::FinishGroupSums(bool mst, bool twoC, double perPackage, uint32_t record, bool writePackages)
{
    CLineGroupSums& s = m_sums;
    if (perPackage > 0) {
        s.packages = s.quantity / perPackage;
        if (m_wholePackages)
            s.packages = std::trunc(s.packages);
    }
    // Here mst means that the line's m_tmst held -1, the mark EditDistributedQuantity leaves after
    // a change of quantity. The package count replaces the mark; if the lock is not gained, the
    // mark stays.
    if (writePackages && mst && record != 0) {
        m_table->GoTo(record, false);
        CTradeRowLock lock(*m_table);
        if (lock) {
            m_table->PutDouble(m_tmst, s.packages);
            m_table->Flush();
        }
    }
    // The tax parts are worked out from the rounded amount, so they belong to the figure shown and
    // not to the raw product.
    s.amount = twoC ? 0 : RoundTo(s.quantity * s.price, m_decimals);
    s.parts = CPriceParts::FromAmount(s.amount, s.vatRate, s.salesTaxRate, s.quantity);
}

void CLineEvents::RaiseCataloguePurchase(const CValue& date, const CValue* price)
{
    CDbTable* items = GetTableByNumber(CItemEvents::kTable);
    if (!items || !items->IsTableOpen() || !items->Seek(Text(m_tcode), false))
        return;
    const int inDate = items->GetFieldIndex("IN_DATE");
    // A line older than the catalogue's date changes nothing: with 10 March in the catalogue, 5
    // March is ignored, while 10 March itself still writes.
    if (date.ToDateKey() < items->GetFieldValue(inDate).ToDateKey())
        return;
    // While m_holding is above 0 the lock is taken in Try mode instead of Ask. When it is not
    // gained, the catalogue simply keeps its old values.
    CTradeRowLock lock(*items, m_holding > 0 ? CTradeRowLock::EMode::Try : CTradeRowLock::EMode::Ask);
    if (!lock)
        return;
    CValue d = date;
    items->PutValue(inDate, d);
    // Without a price only the date moves forward.
    if (price)
        items->PutDouble(items->GetFieldIndex("IN_PRICE"), price->ToDouble());
    items->Flush();
}

// Gives 0 when the item cannot be found, which FinishGroupSums takes as "no package count". The
// seek moves the catalogue's current record.
double CLineEvents::PerPackage() const
{
    CDbTable* items = GetTableByNumber(CItemEvents::kTable);
    if (!items || !items->IsTableOpen() || !items->Seek(Text(m_tcode), false))
        return 0;
    return items->GetNumberByName("NUPK");
}

// Price and rates come from the one line that is current at the call, and the group's amount is
// the total quantity times this price.
void CLineEvents::TakeGroupSide(bool purchase)
{
    m_sums.price = Number(purchase ? m_inPrice : m_tprice);
    m_sums.vatRate = Number(purchase ? m_inNds : m_tnds);
    m_sums.salesTaxRate = Number(purchase ? m_inNp : m_tnp);
}

void CLineEvents::AddGroupLine(bool purchase, bool withMoves)
{
    m_sums.quantity += Number(m_tquant);
    if (withMoves) {
        m_sums.moved += MovedQuantity();
        m_sums.hasRDate = m_sums.hasRDate || HasRDate();
    }
    // The difference is per unit, so it is weighted by quantity: 0.5 on 10 units adds 5.
    m_sums.priceDifference += Number(purchase ? m_cinprice : m_cprice) * Number(m_tquant);
}

// Sums the lines whose document and item text begins with the key, or just the current line. A
// nonzero record is where the table is left standing, and its item gives the package size.
double CLineEvents::SumLinesByKey(const std::string& key, bool purchase, bool currentOnly, uint32_t record)
{
    m_sums = CLineGroupSums();
    CDbTable* t = m_table;
    bool mst = false, twoC = false;
    if (currentOnly || (t->Seek(key, true) && !t->IsEof())) {
        mst = Number(m_tmst) == -1;
        twoC = IsType2C2P(Type());
        TakeGroupSide(purchase);
        if (currentOnly) {
            AddGroupLine(purchase, true);
        } else {
            // The test is on the beginning only, so a key holding just the document part takes in
            // all its items.
            for (; !t->IsEof() && (Text(m_tvol) + Text(m_tcode)).rfind(key, 0) == 0; t->Skip(1, false))
                AddGroupLine(purchase, true);
        }
    }
    double perPackage = 0;
    if (record != 0) {
        t->GoTo(record, true);
        perPackage = PerPackage();
    }
    FinishGroupSums(mst, twoC, perPackage, record, true);
    return m_sums.quantity;
}

// Sums from the current line to the end of its group and returns the record that follows, or 0 at
// the end of the table, so that a caller can go on from group to group. Lines of the group above
// the current one are not counted.
uint32_t CLineEvents::SumCurrentLineGroup(bool purchase, bool currentOnly)
{
    m_sums = CLineGroupSums();
    CDbTable* t = m_table;
    if (t->IsEof())
        return 0;
    const uint32_t record = t->GetRecNo();
    const double perPackage = PerPackage();
    const bool mst = Number(m_tmst) == -1, twoC = IsType2C2P(Type());
    TakeGroupSide(purchase);
    const std::string group = Text(m_tvol) + Text(m_tcode);
    // With a filter on, the walk sees only the filtered lines. Such a sum may be partial, so its
    // package count is not written to the line.
    const bool follow = t->FilterOn();
    uint32_t after = 0;
    if (currentOnly) {
        AddGroupLine(purchase, false);
        t->Skip(1, follow);
    } else {
        for (; !t->IsEof() && Text(m_tvol) + Text(m_tcode) == group; t->Skip(1, follow))
            AddGroupLine(purchase, false);
    }
    // Must be read before the table goes back to the starting line.
    after = t->IsEof() ? 0 : t->GetRecNo();
    t->GoTo(record, false);
    FinishGroupSums(mst, twoC, perPackage, record, !follow);
    t->GoTo(record, false);
    return after;
}

void CLineEvents::RecountFromTakers(bool agreed)
{
    CDbTable* t = m_table;
    double move = 0, pmove = 0;
    // The key is built from the current record, so it has to be taken before the scan moves away.
    const std::string lot = LotKey();
    const uint32_t line = t->GetRecNo();
    {
        // The takers are the lines whose source and item together equal the lot's key. The block
        // ends the kept place before the lot's own record is returned to and locked.
        CLinePlace keep(*t, 2);
        for (t->Seek(lot, false); !t->IsEof() && Text(m_tfrom) + Text(m_tcode) == lot; t->Skip(1, false))
            AddMoved(move, pmove);
    }
    t->GoTo(line, false);
    CLotHold hold(*this, false);
    if (!hold)
        return;
    t->PutDouble(m_tmove, move);
    t->PutDouble(m_tpmove, pmove);
    // Agreeing fits the lot to its takers: with 3 and 4 moved the quantity becomes 7 and the rest
    // 0. A line that has a source of its own keeps its quantity.
    if (agreed && Trimmed(m_tfrom).empty()) {
        t->PutDouble(m_tquant, move + pmove);
        t->PutDouble(m_trest, 0);
    }
    t->Flush();
}

void CLineEvents::EditDistributedQuantity(const CValue& value, bool askAlways)
{
    CDbTable* t = m_table;
    if (t->IsEof())
        return;
    const bool direct = CTradeVars::Dir_Ed();
    // Under direct editing a NIL value asks for a recount of the takers instead of a new quantity.
    if (value.IsNil() && direct) {
        RecountFromTakers(false);
        return;
    }
    CValue wanted = value;
    const double moved = MovedQuantity();
    // With 8 already moved, a wanted 5 brings up the question and a wanted 9 does not, unless
    // askAlways is set. Direct editing never asks.
    if (!direct && CFuzzyNum(moved).Greater(0) && (askAlways || CFuzzyNum(wanted.ToDouble()).Less(moved))) {
        std::vector<std::string> buttons = {Utf8ToCp1251("Отменить"), Utf8ToCp1251("Вернуть")};
        // The third button is offered only when the m_tvol text has no "..", so choice 3 cannot
        // come back for such lines.
        if (Trimmed(m_tvol).find("..") == std::string::npos)
            buttons.push_back(Utf8ToCp1251("Согласовать"));
        const int choice = ChooseValue(LoadString(kDistributed), 0, buttons);
        if (choice == 2) {
            if (CLineTree* tree = Tree())
                tree->ResetClosedAnswer();
            const uint32_t line = t->GetRecNo();
            const bool returned =
                ReturnFromCirculation(LotKey().substr(0, 0) + Text(m_tvol) + Text(m_tcode) + Text(m_npp), false);
            // With askAlways the return itself was the purpose, so no quantity is written
            // afterwards.
            if (askAlways || !returned)
                return;
            // The return walks other records and may delete this line, so the place is restored
            // and checked before writing.
            t->GoTo(line, false);
            if (t->IsDeleted())
                return;
            // What is still moved after the return is the lower limit: with 6 left in circulation,
            // a wanted 5 becomes 6.
            if (wanted.IsNumeric() && CFuzzyNum(wanted.ToDouble()).Less(MovedQuantity()))
                wanted = CValue::FromDouble(MovedQuantity());
        } else if (choice == 3) {
            if (m_window)
                m_window->SetPostOnClose();
            RecountFromTakers(true);
            return;
        } else {
            return;
        }
    }
    // The write, under the lot's lock: its rest follows the quantity but never falls below 0.
    CLotHold hold(*this, false);
    if (!hold)
        return;
    // The old quantity is read before it is overwritten, because the rest shifts by the
    // difference: from 10 to 7, a rest of 5 becomes 2, and a rest of 2 would be -1 and is set to
    // 0.
    const double old = Number(m_tquant);
    if (wanted.IsNumeric())
        t->PutDouble(m_tquant, wanted.ToDouble());
    if (m_window && !direct) {
        // Marks the package count as outdated; the next group sum that may write replaces the
        // mark.
        t->PutDouble(m_tmst, -1);
        if (IsOutgoing())
            t->PutDouble(m_trest, 0);
        else if (wanted.IsNumeric())
            t->PutDouble(m_trest, std::max(0.0, Number(m_trest) + wanted.ToDouble() - old));
    }
    t->Flush();
}

// Takes lines back from their takers through the line tree. Without checkGone the answer is the
// walk's own; with it, the answer is whether the lines of the key are gone, whatever the walk
// said.
bool CLineEvents::ReturnFromCirculation(const std::string& key, bool checkGone)
{
    CDbTable* t = m_table;
    CLineTree* tree = Tree();
    if (!tree)
        return false;
    const uint32_t record = t->GetRecNo();
    CPeriod* period = GetPeriod();
    const CValue start = period ? period->m_start : CValue::EmptyDate();
    CValue date = start;
    const bool walked =
        tree->Walk(key, checkGone ? CLineTree::kReturnAll : CLineTree::kReturnBelow, &date, nullptr, nullptr);
    // The document part is the key's first m_tvol width characters; a shorter key is used whole.
    if (walked)
        MarkDocumentChanged(key.substr(0, std::min(key.size(), size_t(t->GetFieldWidth(m_tvol)))));
    if (!checkGone)
        return walked;
    const size_t groupWidth = size_t(t->GetFieldWidth(m_tvol) + t->GetFieldWidth(m_tcode));
    t->GoTo(record, false);
    // A key longer than document and item names a single line, and the record that was current at
    // the call is tested for it. So the caller must stand on that line.
    if (key.size() > groupWidth)
        return t->IsDeleted();
    CLinePlace keep(*t, 1);
    return !t->Seek(key, false);
}

void CLineEvents::ChangePrice(const CValue& value, const std::string& key, bool distributed, int kind,
                              const CValue* extra)
{
    CDbTable* t = m_table;
    const std::string type = Type();
    // Only types 11 and 14 pass a purchase price on to the catalogue. An empty value goes as null,
    // which moves the date alone.
    if (kind == 1 && (type == "11" || type == "14"))
        RaiseCataloguePurchase(t->GetFieldValue(m_ddate), value.IsEmpty() ? nullptr : &value);
    CValue v = value;
    CValue e = extra ? *extra : CValue();
    if (distributed) {
        if (CLineTree* tree = Tree())
            tree->Walk(key,
                       kind == 1   ? CLineTree::kPurchasePrice
                       : kind == 2 ? CLineTree::kVat
                                   : CLineTree::kSalesTax,
                       &v, &e, nullptr);
        return;
    }
    const size_t groupWidth = size_t(t->GetFieldWidth(m_tvol) + t->GetFieldWidth(m_tcode));
    // Works on the current record, so the code below only has to position the table. Any kind
    // other than 1 and 2 sets the sales tax.
    auto apply = [&] {
        if (kind == 1)
            ChangePurchasePrice(value.ToDouble(), extra, nullptr);
        else
            SetTaxes(value.ToDouble(), kind == 2, false);
    };
    // A key with more than document and item means the current line alone; a shorter one covers
    // each line that begins with it.
    if (key.size() > groupWidth) {
        apply();
        return;
    }
    const uint32_t record = t->GetRecNo();
    for (t->Seek(key, false); !t->IsEof() && (Text(m_tvol) + Text(m_tcode)).rfind(key, 0) == 0; t->Skip(1, false))
        apply();
    t->GoTo(record, false);
}

bool CLineEvents::ChangePurchasePrice(double price, const CValue* extra, const bool* keepPrice)
{
    (void)extra;
    CDbTable* t = m_table;
    CTradeRowLock lock(*t);
    if (!lock)
        return false;
    const bool revaluation = Type() == "31";
    // With keepPrice given as false, a type 31 line keeps its purchase price and only the
    // difference is set anew: 100 in the line and 80 passed give 20.
    if (revaluation && keepPrice && !*keepPrice) {
        t->PutDouble(m_cinprice, Number(m_inPrice) - price);
        return t->Flush();
    }
    // Must come before the price is overwritten: going from 100 to 120 adds 20 to the difference.
    if (revaluation)
        t->AddDouble(m_cinprice, price - Number(m_inPrice));
    t->PutDouble(m_inPrice, price);
    return t->Flush();
}

bool CLineEvents::SetTaxes(double rate, bool vat, bool saleSide)
{
    CDbTable* t = m_table;
    CTradeRowLock lock(*t);
    if (!lock)
        return false;
    // The two switches pick one of four fields: VAT or sales tax, on the sale or the purchase
    // side.
    t->PutDouble(vat ? (saleSide ? m_tnds : m_inNds) : (saleSide ? m_tnp : m_inNp), rate);
    return t->Flush();
}

bool CLineEvents::SetSalePrice(double price, CValue* a, CValue* b)
{
    CDbTable* t = m_table;
    {
        // The block releases the row before the tree goes on to the takers.
        CTradeRowLock lock(*t);
        if (!lock)
            return false;
        // A line drawn from a lot carries the change in its price difference too: from 50 to 55
        // adds 5. The old price is needed, so this precedes the write.
        if (!Trimmed(m_tfrom).empty() && !IsTinType(Type()))
            t->AddDouble(m_cprice, price - Number(m_tprice));
        t->PutDouble(m_tprice, price);
        if (!t->Flush())
            return false;
    }
    CLineTree* tree = Tree();
    if (!tree)
        return true;
    CValue value = CValue::FromDouble(price);
    // The tree is shared and this method can also be reached as a scan callback, so the mode is
    // put back afterwards for whoever set it.
    const int mode = tree->m_mode;
    tree->m_mode = CLineTree::kSalePrice;
    const bool result = tree->Traverse(LotKey(), &value, a, b);
    tree->m_mode = mode;
    return result;
}

// Writes the date to the line, then sends it on to the lot's takers in the same way as
// SetSalePrice, with the tree's mode switched for the walk and restored.
bool CLineEvents::SetLineDate(const CValue& date, CValue* a, CValue* b)
{
    CDbTable* t = m_table;
    {
        CTradeRowLock lock(*t);
        if (!lock)
            return false;
        CValue d = date;
        t->PutValue(m_ddate, d);
        t->Flush();
    }
    CLineTree* tree = Tree();
    if (!tree)
        return true;
    CValue value = date;
    const int mode = tree->m_mode;
    tree->m_mode = CLineTree::kDate;
    const bool result = tree->Traverse(LotKey(), &value, a, b);
    tree->m_mode = mode;
    return result;
}

bool CLineEvents::SetLotsSource(const std::string& key, const std::string& source)
{
    CLineTree* tree = Tree();
    if (!tree)
        return false;
    CValue value = CValue::FromString(source.c_str());
    return tree->Walk(key, CLineTree::kLotsSource, &value, nullptr, nullptr);
}

bool CLineEvents::SetLineSource(const CValue& value, bool isSource)
{
    CDbTable* t = m_table;
    CTradeRowLock lock(*t);
    // A line whose lock is not gained stays as it was, and the answer is still true.
    if (!lock)
        return true;
    const std::string text(value.TextView());
    // Type 23 lines take the text in m_dfrom whatever isSource says.
    t->PutText(isSource || Type() == "23" ? m_dfrom : m_dout, text);
    t->Flush();
    return true;
}

bool CLineEvents::MakeReceiptLine()
{
    CDbTable* t = m_table;
    {
        CTradeRowLock lock(*t);
        if (!lock)
            return true;
        t->PutText(m_dtype, "11");
        // As a receipt, the line has its whole quantity available again.
        t->PutDouble(m_trest, Number(m_tquant));
        t->Flush();
    }
    const CValue price = t->GetFieldValue(m_inPrice);
    // A zero price is passed as null, so the catalogue keeps its price and only its date can move.
    // The line's lock has been released by now.
    RaiseCataloguePurchase(t->GetFieldValue(m_ddate), CFuzzyNum(price.ToDouble()).Equal(0) ? nullptr : &price);
    return true;
}

bool CLineEvents::AddTakerQuantity(double& move, double& pmove)
{
    AddMoved(move, pmove);
    return true;
}

// ---- scan callbacks ----

namespace {

// The cast is unchecked; it holds because LineMethod binds these entries to a CLineEvents.
CLineEvents& Lines(CDbEvents& sink) { return static_cast<CLineEvents&>(sink); }
double ToNumber(const CValue* v) { return v ? v->Deref().ToDouble() : 0; }
// Adds to a number passed by reference.
void AddTo(CValue* accumulator, double amount)
{
    // A missing accumulator is skipped. Deref writes through the reference, so the total grows in
    // the caller's own variable.
    if (accumulator)
        accumulator->Deref() = CValue::FromDouble(accumulator->Deref().ToDouble() + amount);
}

// Indexed by ELineMethod, so the entries must stay in the order of that enum.
const CDbSinkMethod kLineMethods[] = {
    {[](CDbEvents& s, CValue* a1, CValue* a2, CValue* a3) {
        return Lines(s).SetLineDate(a1 ? a1->Deref() : CValue::EmptyDate(), a2, a3);
    }},
    {[](CDbEvents& s, CValue* a1, CValue* a2, CValue*) {
        return Lines(s).SetLineSource(a1 ? a1->Deref() : CValue(), a2 && a2->Deref().ToLogical());
    }},
    {[](CDbEvents& s, CValue*, CValue*, CValue*) { return Lines(s).MakeReceiptLine(); }},
    {[](CDbEvents& s, CValue* a1, CValue* a2, CValue*) {
        // The counters start at 0 for each line, since the method adds to them and their result is
        // then added to the caller's totals.
        double move = 0, pmove = 0;
        Lines(s).AddTakerQuantity(move, pmove);
        AddTo(a1, move);
        AddTo(a2, pmove);
        return true;
    }},
    {[](CDbEvents& s, CValue* a1, CValue* a2, CValue* a3) {
        const bool keep = a3 && a3->Deref().ToLogical();
        // The third argument has three states: true, false, or not logical at all, which is passed
        // on as null.
        const bool given = a3 && a3->Deref().IsLogical();
        return Lines(s).ChangePurchasePrice(ToNumber(a1), a2, given ? &keep : nullptr);
    }},
    {[](CDbEvents& s, CValue* a1, CValue* a2, CValue* a3) {
        return Lines(s).SetTaxes(ToNumber(a1), a2 && a2->Deref().ToLogical(), a3 && a3->Deref().ToLogical());
    }},
    {[](CDbEvents& s, CValue* a1, CValue* a2, CValue* a3) { return Lines(s).SetSalePrice(ToNumber(a1), a2, a3); }},
    {[](CDbEvents& s, CValue* a1, CValue*, CValue*) {
        AddTo(a1, Lines(s).Number(Lines(s).m_tquant));
        return true;
    }},
};

} // namespace

void CLineEvents::LineMethod(ELineMethod method, CValue& out)
{
    // The value carries the address of a table entry as an integer, which stays valid because the
    // table lives as long as the program.
    out.BindMethod(nullptr, reinterpret_cast<std::intptr_t>(&kLineMethods[static_cast<int>(method)]), this);
}
