/*
 * Moves goods from lots into the lines of a target document, and back again. Take walks the lots
 * under a key, TakeFromLot checks and locks each one, and WriteTaking writes the target's line
 * before it posts the movement on the lot. Without a document context a take only changes the
 * lot's rest. The methods that handle a single lot work on the record under the cursor, so the
 * cursor must stand on it before they are called. The target's number, type and date, the owner
 * mode and the cache are shared state, to be set before a take.
 */
#include "trade/taker.h"

#include <algorithm>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/fuzzy.h"
#include "core/msg.h"
#include "res/strings.h"
#include "shell/period.h"
#include "trade/catalog.h"
#include "trade/doctypes.h"
#include "trade/itemstock.h"
#include "trade/lines.h"
#include "trade/tradevars.h"

namespace {

constexpr int kShortfall = 834;
constexpr int kCataloguePick = 26, kRestPick = 48;

// An empty prefix matches every text, so an unset lot prefix or an empty store code filters
// nothing out.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool IsService(const std::string& code) { return StartsWith(code, "U"); }

CValue WorkingStart()
{
    CPeriod* period = GetPeriod();
    return period ? period->m_start : CValue::EmptyDate();
}

// Keys are joined from fixed-width fields, so each part has to fill its field exactly: "12" at
// width 4 becomes "12" and two spaces. A longer text is cut, and a negative width gives an empty
// one.
std::string Padded(const std::string& text, int width)
{
    std::string out = text;
    out.resize(size_t(std::max(width, 0)), ' ');
    return out;
}

// Compares the two dates as key texts and returns a key, not a date; callers turn it back with
// FromDateKey.
std::string Later(const CValue& a, const CValue& b) { return std::max(a.ToDateKey(), b.ToDateKey()); }

} // namespace

// Without a source the object keeps its defaults and the target is left to the setters. With one,
// the target is copied and the taker works in document context with owner mode 1, so takes write
// lines.
CItemTaker::CItemTaker(const CItemTakerSource* source)
    : m_lines(CLineEvents::Lines()), m_otherLines(CLineEvents::Lines(true)), m_targetStart(), m_targetDate()
{
    if (!source)
        return;
    m_target = source->targetNumber;
    m_targetType = source->targetType;
    m_targetDate = source->targetDate;
    m_targetStart = source->targetStart;
    m_destination = source->destination;
    m_lotPrefix = source->lotPrefix;
    m_targetOption = source->targetOption;
    m_context = true;
    m_ownerMode = 1;
}

// Take works out m_otherPeriod anew on every call, and the methods it calls must read the same
// table as its walk, so they get the lots through here.
CLineEvents* CItemTaker::LotsSink() const { return m_otherPeriod ? m_otherLines : m_lines; }

// True when a take in a document of type "25" names no key and so means the line under the cursor.
bool CItemTaker::SaleReturnCase(const std::string* key) const { return !key && m_context && m_targetType == "25"; }

// What a lot can give depends on the kind of take: sold goods count what was sold less what has
// already come back, a sale return counts what was sold from a lot that is not outgoing, and the
// rest is used otherwise.
double CItemTaker::Offer(CLineEvents& lots, bool saleReturn) const
{
    if (m_soldItems)
        return lots.SoldQuantity() - lots.Number(lots.m_tret);
    if (saleReturn)
        return lots.IsOutgoing() ? 0 : lots.SoldQuantity();
    return lots.Number(lots.m_trest);
}

// Passed lets the walk go on to the next lot, Stop ends it. The part is above 0 only with Taken,
// so the caller can subtract it whatever the result.
CItemTaker::ELot CItemTaker::TakeFromLot(CLineEvents& lots, double wanted, double& part, bool saleReturn, double price,
                                         double purchasePrice)
{
    part = 0;
    CDbTable* t = lots.Table();
    // A lot that offers nothing is passed over without its lock; one that may offer is read again
    // under its lock, and its rest written before the lock goes.
    if (!IsEligibleLot() || !CFuzzyNum(Offer(lots, saleReturn)).Greater(0))
        return ELot::Passed;
    CLotHold hold(lots, false);
    if (!hold)
        return ELot::Stop;
    // Another user may have changed the lot between the first look and the lock, so both tests are
    // repeated on the locked record.
    if (!IsEligibleLot())
        return ELot::Passed;
    const double offer = Offer(lots, saleReturn);
    if (!CFuzzyNum(offer).Greater(0))
        return ELot::Passed;
    // With 5 wanted and 3 on offer the part is 3; with 2 wanted it is 2. When the two are equal
    // within the fuzzy tolerance the offer itself is used, so no tiny remainder stays on the lot.
    part = CFuzzyNum(wanted).Less(offer) ? wanted : offer;
    // Sold goods and sale returns are measured by the sold quantity, so the rest must not fall for
    // them.
    const bool lowersRest = !m_soldItems && !saleReturn;
    // Without a document no taking line follows, so the rest is lowered and flushed here. A sale
    // return only marks the lot's document as changed and goes on to write its line.
    if (!m_context || saleReturn) {
        if (lowersRest) {
            t->AddDouble(lots.m_trest, -part);
            if (!t->Flush()) {
                part = 0;
                return ELot::Stop;
            }
        }
        lots.MarkDocumentChanged();
        if (!m_context)
            return ELot::Taken;
    }
    // The lot's rest falls with its moved quantity, after the taking line is written.
    m_restToLower = lowersRest ? part : 0;
    // A sale with a price of its own keeps it, even if the target already has lines of the item at
    // another price.
    const bool keepPrice = m_targetType == "25" && !saleReturn && CFuzzyNum(price).NotEqual(0);
    const bool written = WriteTaking(part, m_target, nullptr, keepPrice, false, price, purchasePrice, false);
    // Cleared whether or not the write succeeded: WriteTaking lowers the rest whenever this is
    // above 0, and a later WriteOffLine would otherwise lower it again.
    m_restToLower = 0;
    if (!written) {
        part = 0;
        return ELot::Stop;
    }
    return ELot::Taken;
}

// A negative quantity takes and a positive one gives back; the result is what could not be met.
// Taking -5 from lots with rests 3 and 4 uses 3 and 2 and returns 0; with the first lot alone it
// returns 2. Without a key the quantity passed in is ignored and the whole offer of the current
// line is used.
double CItemTaker::Take(double quantity, const std::string* key, double price, double purchasePrice)
{
    const bool saleReturn = SaleReturnCase(key);
    CPeriod* period = GetPeriod();
    // Has to be settled before LotsSink is asked, because it decides which table is walked. An
    // empty target start counts as the current period.
    m_otherPeriod =
        m_context && period && m_targetStart.ToDateKey() != period->m_start.ToDateKey() && !m_targetStart.IsEmpty();
    CLineEvents* lots = LotsSink();
    if (!lots || !lots->Table()->IsTableOpen())
        return std::max(0.0, -quantity);
    CDbTable* t = lots->Table();
    CLinePlace keep(*t, 0, true);
    std::string lotKey;
    if (!key) {
        const double offer = Offer(*lots, saleReturn);
        // A positive offer turns into a take. A negative one, say -2, becomes a quantity of 2 and
        // goes to GiveBack below.
        quantity = -offer;
        if (CFuzzyNum(offer).Equal(0)) {
            t->Skip(1, true);
            return 0;
        }
        // Item, document and line number together name this one lot. Order 3 is the order in which
        // such a key is sought.
        lotKey = lots->Text(lots->m_tcode) + lots->Text(lots->m_tvol) + lots->Text(lots->m_npp);
        t->SetOrder(3);
    } else {
        lotKey = *key;
        // The seek also puts the cursor on the first lot of the key, which is where GiveBack and
        // the loop below start.
        if (CFuzzyNum(quantity).Equal(0) || !t->Seek(lotKey, true))
            return std::max(0.0, -quantity);
    }
    if (CFuzzyNum(quantity).Greater(0))
        return GiveBack(*lots, lotKey, quantity);
    double q = -quantity;
    CCacheScope cacheScope(m_cache);
    if (!key && !t->Seek(lotKey, true))
        return q;
    while (CFuzzyNum(q).Greater(0) && !t->IsEof() && t->KeyStartsWith(lotKey)) {
        double part = 0;
        // Writing the taking line may append to the very table being walked, so the lot's record
        // is remembered and returned to before the step to the next one.
        const uint32_t record = t->GetRecNo();
        const ELot result = TakeFromLot(*lots, q, part, saleReturn, price, purchasePrice);
        q -= part;
        if (result == ELot::Stop)
            break;
        t->GoTo(record, true);
        // A keyless take ends after its one lot; the step to the following line is made in order
        // 1, not in the order used for the seek.
        if (!key)
            t->SetOrder(1);
        t->Skip(1, true);
        if (!key)
            break;
    }
    return std::max(0.0, q);
}

// Undoes takes from the last lot of the group backwards. Giving back 5 when the last lot has sold
// 2 and the one before it 4 returns 2 and then 3, and the result is 0. What no lot can accept is
// returned to the caller.
double CItemTaker::GiveBack(CLineEvents& lots, const std::string& key, double quantity)
{
    CDbTable* t = lots.Table();
    // The group is the item and document part of the key, without a line number. A shorter key,
    // such as an item with a store prefix, is used whole.
    const std::string group = key.substr(
        0, std::min(key.size(), size_t(t->GetFieldWidth(lots.m_tcode)) + size_t(t->GetFieldWidth(lots.m_tvol))));
    // Runs past the group to find its end. At the end of the table there is no record to step back
    // from, hence GoBottom.
    while (!t->IsEof() && t->KeyStartsWith(group))
        t->Skip(1, true);
    if (t->IsEof())
        t->GoBottom(true);
    else
        t->Skip(-1, true);
    while (CFuzzyNum(quantity).Greater(0) && !t->IsBof() && t->KeyStartsWith(group)) {
        {
            // The hold lives in this inner block so that it is released before the cursor moves to
            // the previous lot.
            CLotHold hold(lots, false);
            if (!hold)
                break;
            if (IsEligibleLot() && !lots.IsOutgoing()) {
                const double sold = lots.SoldQuantity();
                if (CFuzzyNum(sold).Greater(0)) {
                    // A lot takes back no more than it has sold.
                    const double back = std::min(quantity, sold);
                    t->AddDouble(lots.m_trest, back);
                    // The quantity falls only once the lot is stored; after a failed flush the
                    // amount is still offered to the earlier lots.
                    if (t->Flush()) {
                        quantity -= back;
                        if (!m_context)
                            lots.MarkDocumentChanged();
                    }
                }
            }
        }
        t->Skip(-1, true);
    }
    return std::max(0.0, quantity);
}

// Writes a line from the lot under the cursor without testing whether the lot is eligible or has
// enough. Its rest is not lowered here, since m_restToLower is 0 outside TakeFromLot.
void CItemTaker::WriteOffLine(double quantity, const std::string& target, bool carry, std::string* lotReference,
                              bool keepPrice, bool withoutRest, double price, double purchasePrice)
{
    CCacheScope cacheScope(m_cache);
    WriteTaking(quantity, target, lotReference, keepPrice, withoutRest, price, purchasePrice, carry);
}

// Finds the line an earlier carry-over made from the same lot, so that a repeated run updates it
// instead of adding a second. Reference and item are not enough: the target, the kLeave state and
// the carried key must agree too. 0 means there is none.
uint32_t CItemTaker::CarriedLine(CLineEvents& lines, const std::string& reference, const std::string& key,
                                 const std::string& carriedKey)
{
    CDbTable* t = lines.Table();
    CLinePlace keep(*t, 2);
    const size_t codeWidth = size_t(t->GetFieldWidth(lines.m_tcode));
    // The key is the item code followed by the target number, so cutting off the code's width
    // leaves the padded target.
    const std::string target = key.substr(codeWidth);
    const std::string from = Padded(reference, t->GetFieldWidth(lines.m_tfrom)) + key.substr(0, codeWidth);
    for (t->Seek(from, false); !t->IsEof() && lines.Text(lines.m_tfrom) + lines.Text(lines.m_tcode) == from;
         t->Skip(1, false))
        if (lines.Text(lines.m_tvol) == target && t->GetInt(lines.m_tctrl) == CLineEvents::kLeave
            && lines.Text(lines.m_tkey) == carriedKey)
            return t->GetRecNo();
    return 0;
}

bool CItemTaker::UpdateCarriedLine(CLineEvents& lines, uint32_t record, double quantity, bool withoutRest, double price,
                                   double carriedPrice, const CValue& carriedDate, const double carriedIn[3])
{
    CDbTable* t = lines.Table();
    CLinePlace keep(*t, 0);
    t->GoTo(record, false);
    CTradeRowLock lock(*t, CTradeRowLock::EMode::Try);
    if (!lock)
        return false;
    const double old = lines.Number(lines.m_tquant);
    t->PutDouble(lines.m_tquant, quantity);
    if (withoutRest) {
        t->PutDouble(lines.m_cprice, 0);
        t->PutDouble(lines.m_tprice, carriedPrice);
        t->PutDouble(lines.m_trest, 0);
    } else {
        // The rest moves by the difference, which preserves what was already taken from the line.
        // An old quantity of 10 with rest 6 becomes rest 8 when the new quantity is 12; with a new
        // quantity of 3 it would be -1, which is set to 0 below.
        t->AddDouble(lines.m_trest, quantity - old);
        t->PutDouble(lines.m_tprice, price);
        t->PutDouble(lines.m_cprice, price - carriedPrice);
    }
    CValue date = carriedDate;
    t->PutValue(lines.m_fdate, date);
    const int fields[3] = {lines.m_inPrice, lines.m_inNds, lines.m_inNp};
    bool changed = false;
    for (int i = 0; i < 3; ++i)
        if (lines.SetNumber(fields[i], carriedIn[i]))
            changed = true;
    // The later assignments win: a changed purchase figure asks for kPassSource, but a line that
    // no longer covers what was taken from it ends as kKeepFitting.
    int state = changed ? CLineEvents::kPassSource : CLineEvents::kNoRelink;
    if (CFuzzyNum(lines.Number(lines.m_trest)).Less(0)) {
        t->PutDouble(lines.m_trest, 0);
        state = CLineEvents::kKeepFitting;
    }
    if (!withoutRest && CFuzzyNum(lines.SoldQuantity()).Less(0))
        state = CLineEvents::kKeepFitting;
    t->PutInt(lines.m_tctrl, state);
    return t->Flush();
}

// Turns a sold quantity into a transfer from the same lot. The cursor must stand on the lot.
bool CItemTaker::TransferFromLot(double quantity, std::string* lotReference)
{
    CLineEvents* lots = LotsSink();
    if (!lots || !lots->Table()->IsTableOpen() || lots->Table()->IsEof())
        return false;
    // The sale's quantity goes back to its lot and on into the transfer in one step under the lot's lock.
    CLotHold hold(*lots, false);
    if (!hold)
        return false;
    CCacheScope cacheScope(m_cache);
    // WriteTaking takes this off the lot's moved quantity and then posts the new movement. With 5
    // moved and a transfer of 2 to type "13" within the same period, m_tmove drops to 3 and
    // m_tpmove grows by 2.
    m_moveToLower = quantity;
    const bool written = WriteTaking(quantity, m_target, lotReference, false, false, 0, 0, false);
    // Reset on failure as well, so that the next write from this object does not lower the moved
    // quantity again.
    m_moveToLower = 0;
    return written;
}

// Reads all it needs from the lot, finds the target's lines of the item, updates or appends one,
// and posts the movement on the lot last. If the line cannot be written it returns false before
// the lot's quantities are touched.
bool CItemTaker::WriteTaking(double quantity, const std::string& target, std::string* lotReference, bool keepPrice,
                             bool withoutRest, double price, double purchasePrice, bool carry)
{
    CLineEvents* lots = LotsSink();
    // The carry-over writes the next period's opening lines into table 39.
    CLineEvents* lines = carry && !m_otherPeriod ? m_otherLines : m_lines;
    if (!lots || !lines || !lines->Table()->IsTableOpen())
        return false;
    CDbTable* L = lots->Table();
    CDbTable* t = lines->Table();
    // Unless the carry-over or another period is involved, lots and lines are the same table, so
    // an append moves the lot's cursor. The lot's values are therefore read first and its record
    // is kept for the return.
    const uint32_t lotRecord = L->GetRecNo();
    const CValue u = WorkingStart();
    // A carry-over with rest moves the lot's whole rest; the caller's quantity is replaced.
    if (carry && !withoutRest)
        quantity = lots->Number(lots->m_trest);
    const std::string carriedKey = lots->Text(lots->m_tkey);
    const CValue carriedDate = L->GetFieldValue(lots->m_ddate);
    const double carriedPrice = lots->Number(lots->m_tprice);
    const double carriedIn[3] = {lots->Number(lots->m_inPrice), lots->Number(lots->m_inNds),
                                 lots->Number(lots->m_inNp)};
    // The lot's document number and line number, which the taking line stores in m_tfrom as its
    // link back to the lot.
    const std::string reference = lots->Text(lots->m_tvol) + lots->Text(lots->m_npp);
    if (lotReference)
        *lotReference = reference;
    const std::string copy = L->GetRecordBuffer();
    const double lotPrice = lots->Number(lots->m_tprice), lotInPrice = lots->Number(lots->m_inPrice);
    const CValue lotDate = L->GetFieldValue(lots->m_ddate);
    const bool one = IsOneType(m_targetType);
    // Item and target number, the start of the key in order 3 for all lines of this item in the
    // target.
    const std::string key = lots->Text(lots->m_tcode) + Padded(target, t->GetFieldWidth(lines->m_tvol));
    // The target's lines of the item are read once per take: what later lots of the take need of
    // them is kept in the cache, with the number of each line this take writes.
    CTargetCache& c = carry ? m_carryTargets[key] : m_cache;
    // The carry-over keeps one cache entry per item and target, while its last rest price is
    // looked up afresh for each lot.
    if (carry)
        c.lastRestPriceRead = false;
    // An entry made for another item or target is thrown away here, so a price or line number
    // never leaks from one item to the next.
    if (!c.valid || c.key != key) {
        c = CTargetCache();
        c.valid = true;
        c.key = key;
        CLinePlace keep(*t, 3);
        if (t->Seek(key, true) && t->KeyStartsWith(key)) {
            c.hasLines = true;
            if (!one) {
                // The first of several lines carries -1 in m_tmst and those after it 0, so the
                // existing first line is brought to -1 before another is added. For one-line types
                // each new line gets -1.
                CTradeRowLock first(*t, CTradeRowLock::EMode::Try);
                if (first) {
                    t->PutDouble(lines->m_tmst, -1);
                    t->Flush();
                }
            }
            c.price = lines->Number(lines->m_tprice);
            c.purchasePrice = lines->Number(lines->m_inPrice);
            c.firstState = t->GetInt(lines->m_tctrl);
            c.first = t->GetRecNo();
            // Order 3 ends with the line number, so the last row passed holds the number from
            // which new lines go on.
            for (; !t->IsEof() && t->KeyStartsWith(key); t->Skip(1, true))
                c.last = lines->Text(lines->m_npp);
        }
    }
    const uint32_t carried = carry && c.hasLines ? CarriedLine(*lines, reference, key, carriedKey) : 0;
    const double mst = c.hasLines && !one ? 0 : -1;
    if (c.hasLines) {
        // Later lines of an item follow the price of the target's first line, so one document does
        // not show the item at several prices; keepPrice exempts the caller's own price.
        if (!keepPrice)
            price = c.price;
        purchasePrice = c.purchasePrice;
    }
    if (carry && c.hasLines && c.firstState == CLineEvents::kLeave && CFuzzyNum(price).NotEqual(carriedPrice))
        lines->LastRestPrice(key.substr(0, 8), price);
    const std::string last = c.last;
    if (carried != 0) {
        // The carried line of an earlier carry-over is brought up to date instead of a new one.
        if (CFuzzyNum(quantity).Greater(0)) {
            if (!UpdateCarriedLine(*lines, carried, quantity, withoutRest, price, carriedPrice, carriedDate, carriedIn))
                return false;
            if (carried == c.first) {
                // What the next lots of the item read of the first line.
                CLinePlace keep(*t, 0);
                t->GoTo(carried, false);
                c.price = lines->Number(lines->m_tprice);
                c.purchasePrice = lines->Number(lines->m_inPrice);
                c.firstState = t->GetInt(lines->m_tctrl);
            }
        }
    } else if (withoutRest ? CFuzzyNum(quantity).NotEqual(0) : CFuzzyNum(quantity).Greater(0)) {
        // A line that would get a zero price takes the item's last rest price instead. The cached
        // answer serves the other lots of the same take.
        if (!one && !withoutRest && !m_priceEvenIfZero && CFuzzyNum(price).Equal(0)) {
            if (!c.lastRestPriceRead) {
                lines->LastRestPrice(key.substr(0, 8), c.lastRestPrice);
                c.lastRestPriceRead = true;
            }
            price = c.lastRestPrice;
        }
        CLinePlace keep(*t, 0);
        if (!t->Append(false, true, nullptr, nullptr))
            return false;
        // The new line starts as an image of the lot. Fields not written below, such as the item
        // code and m_tkey, keep the lot's values, and CarriedLine later relies on that m_tkey.
        t->SetRecordText(copy);
        if (!withoutRest)
            t->PutText(lines->m_dtype, m_targetType);
        if (m_targetType == "22" || m_targetType == "25" || m_targetType == "12")
            t->PutText(lines->m_dout, m_destination);
        t->PutText(lines->m_tfrom, reference);
        t->PutText(lines->m_tvol, target);
        // The number follows the last one known and goes back into the cache, so the next lot of
        // the take continues from it without reading the lines again.
        CValue npp = CValue::FromString(last.c_str());
        c.last = npp.MakeNext().ToText();
        t->PutText(lines->m_npp, c.last);
        t->PutDouble(lines->m_tquant, quantity);
        // Without rest the line keeps its own type (a sale carried on): its kind decides, as on an update.
        const bool outgoing = CLineEvents::IsOutgoingType(withoutRest ? lines->Type() : m_targetType);
        // An outgoing line has no rest, so nothing can be taken from it in turn.
        t->PutDouble(lines->m_trest, outgoing ? 0 : quantity);
        // The copied image brought the lot's own movements along; the new line has none yet.
        for (int index : {lines->m_tmove, lines->m_tpmove, lines->m_trmove, lines->m_tret})
            t->PutDouble(index, 0);
        t->PutInt(lines->m_tctrl, 0);
        CValue empty = CValue::EmptyDate();
        t->PutValue(lines->m_rdate, empty);
        if (!m_soldItems)
            t->PutDouble(lines->m_tnp, m_salesTax > 0 ? m_salesTax : 0);
        CValue from = lotDate.IsEmpty() ? u : lotDate;
        t->PutValue(lines->m_fdate, from);
        // A line without rest has no document date, a carried one opens the working period, and
        // any other bears the target's date.
        CValue date = withoutRest ? CValue::EmptyDate() : carry ? u : m_targetDate;
        t->PutValue(lines->m_ddate, date);
        if (keepPrice) {
            // m_cprice holds the change against the lot's price: a lot at 100 sold at 120 stores
            // 20 here and 120 as the price. Where the branches below store 0 without a price, the
            // lot's copied price stands.
            t->PutDouble(lines->m_cprice, price - lotPrice);
            t->PutDouble(lines->m_tprice, price);
        } else if (one || withoutRest) {
            t->PutDouble(lines->m_cprice, 0);
        } else if (CFuzzyNum(price).NotEqual(0) || m_priceEvenIfZero) {
            t->PutDouble(lines->m_cprice, m_soldItems ? 0 : price - lotPrice);
            t->PutDouble(lines->m_tprice, price);
        } else {
            t->PutDouble(lines->m_cprice, 0);
        }
        // Only type "31" changes the purchase price: from 80 to 75 it stores -5 as the difference
        // and 75 as the price.
        if (m_targetType == "31") {
            t->PutDouble(lines->m_cinprice, purchasePrice - lotInPrice);
            t->PutDouble(lines->m_inPrice, purchasePrice);
        } else {
            t->PutDouble(lines->m_cinprice, 0);
        }
        t->PutDouble(lines->m_tmst, mst);
        t->PutInt(lines->m_dopt, m_targetOption);
        t->PutDouble(lines->m_tisv, 0);
        if (m_transfer && m_targetType == "13") {
            // A transfer's own rest moves on at once: no one sees it as a lot.
            t->AddDouble(lines->m_tmove, quantity);
            t->AddDouble(lines->m_trest, -quantity);
            // The caller gets the transfer line's reference in place of the lot's, since the goods
            // now come from that line.
            if (lotReference)
                *lotReference = lines->Text(lines->m_tvol) + lines->Text(lines->m_npp);
        }
        // The line just written becomes the item's first line in the target, so later lots take
        // their price from it.
        if (!c.hasLines) {
            c.hasLines = true;
            c.price = lines->Number(lines->m_tprice);
            c.purchasePrice = lines->Number(lines->m_inPrice);
            c.firstState = 0;
            c.first = t->GetRecNo();
        }
        // The taking line is committed before its lot is written and let go.
        if (!t->Flush())
            return false;
    }
    L->GoTo(lotRecord, true);
    // A take of 4 from a rest of 10 leaves 6, and the same flush stores the 4 as moved, so rest
    // and movement change together.
    if (m_restToLower > 0)
        L->AddDouble(lots->m_trest, -m_restToLower);
    if (m_moveToLower > 0)
        L->AddDouble(lots->m_tmove, -m_moveToLower);
    if (carry) {
        if (!withoutRest) {
            // The carried quantity is set, not added, so repeating the carry-over does not count
            // it twice.
            L->PutDouble(lots->m_trmove, quantity);
            const CValue rdate = L->GetFieldValue(lots->m_rdate);
            // Nothing carried and no m_rdate beyond the working start empties the date; otherwise
            // it becomes the later of the two and so never moves back.
            CValue next = CFuzzyNum(quantity).Equal(0) && rdate.ToDateKey() <= u.ToDateKey()
                              ? CValue::EmptyDate()
                              : CValue::FromDateKey(Later(rdate, u));
            L->PutValue(lots->m_rdate, next);
        }
    } else if (m_otherPeriod) {
        // A take into a document of another period is counted in m_tret instead of the moved
        // quantities, and m_rdate is advanced to that period's start if it was earlier.
        L->AddDouble(lots->m_tret, quantity);
        CValue later = CValue::FromDateKey(Later(L->GetFieldValue(lots->m_rdate), m_targetStart));
        L->PutValue(lots->m_rdate, later);
    } else {
        L->AddDouble(m_targetType == "13" ? lots->m_tpmove : lots->m_tmove, quantity);
    }
    return L->Flush();
}

// Compares with the stock row under the cursor. With no such row the answer is false, so a lot
// that depends on it is refused.
bool CItemTaker::HasStockRow(const char* field, double value) const
{
    CDbTable* stock = GetTableByNumber(CItemStockEvents::kTable);
    if (!stock || !stock->IsTableOpen() || stock->IsEof())
        return false;
    return CFuzzyNum(stock->GetNumberByName(field)).Equal(value);
}

std::string CItemTaker::StockRowText(const char* field) const
{
    CDbTable* stock = GetTableByNumber(CItemStockEvents::kTable);
    if (!stock || !stock->IsTableOpen() || stock->IsEof())
        return std::string();
    return stock->GetTrimmedTextByName(field);
}

// Judges the lot under the cursor by owner mode and client key. Mode 4 is decided first, then a
// client key, and modes 26 and 24 count only without one. TakeFromLot calls it before and after
// locking, so it must not move the cursor or write.
bool CItemTaker::IsEligibleLot()
{
    CLineEvents* lots = LotsSink();
    if (!lots)
        return false;
    const std::string vol = lots->Trimmed(lots->m_tvol), type = lots->Type(), code = lots->Trimmed(lots->m_tcode);
    const bool supplierKey = StartsWith(m_clientKey, "1");
    const bool mimo = IsMimoType(type);
    // A document does not take from its own lines unless the whole stock is being viewed.
    const bool ownDocument = !m_wholeStock && vol == m_target;
    bool ok;
    if (m_ownerMode == 4) {
        ok = !mimo && !StartsWith(vol, "#");
        if (ok && CTradeVars::IsTime()) {
            // Both ends of the time range are included, compared by date key.
            const std::string date = lots->Table()->GetFieldValue(lots->m_ddate).ToDateKey();
            ok = date >= CValue::FromDate(CTradeVars::FTime()).ToDateKey()
                 && date <= CValue::FromDate(CTradeVars::LTime()).ToDateKey();
        }
        ok = ok && (m_lotPrefix.empty() || StartsWith(vol, m_lotPrefix));
        ok = ok && (m_clientKey.empty() || lots->Trimmed(lots->m_dfrom) == m_clientKey);
        return ok;
    }
    if (!m_clientKey.empty()) {
        // A client key starting with "1" is matched against the lot's m_dfrom, other keys against
        // m_dout. The purchase price and store must also fit the current stock row.
        if (supplierKey)
            ok = lots->Trimmed(lots->m_dfrom) == m_clientKey && type != "15"
                 && HasStockRow("IN_PRICE", lots->Number(lots->m_inPrice)) && StartsWith(vol, StockRowText("S_CODE"))
                 && !ownDocument;
        else if (m_ownerMode == 10)
            ok = lots->Trimmed(lots->m_dout) == m_clientKey && StartsWith(vol, StockRowText("S_CODE"))
                 && !IsService(code);
        else
            ok = lots->Trimmed(lots->m_dout) == m_clientKey && !mimo && type != "12" && !IsService(code)
                 && vol != m_target;
    } else if (m_ownerMode == 26) {
        // Mode 26 compares m_tkey with the stock row's PRICE and returns at once, so the price
        // match below does not apply to it.
        return !mimo && lots->Trimmed(lots->m_tkey) == StockRowText("PRICE")
               && (CTradeVars::Is_Svod() || StartsWith(vol, CTradeVars::T_SCODE()));
    } else if (m_ownerMode == 24) {
        ok = type == "23" && (CTradeVars::Is_Svod() || StartsWith(vol, StockRowText("S_CODE")));
    } else {
        ok = !StartsWith(vol, "#") && !mimo && !ownDocument;
    }
    // Narrows the choice to lots at the stock row's price: the purchase price for a supplier key,
    // the selling price otherwise.
    if (ok && m_priceMatch)
        ok = supplierKey ? HasStockRow("IN_PRICE", lots->Number(lots->m_inPrice))
                         : HasStockRow("T_PRICE", lots->Number(lots->m_tprice));
    return ok;
}

// Leaves the cursor on the target's line of the item, found or newly appended. A new one has only
// its item code, so the caller must fill in the document number, date and type before flushing.
bool CItemTaker::TargetLineWithoutLot(CLineEvents& lines, const std::string& code)
{
    CDbTable* t = lines.Table();
    const std::string key =
        Padded(code, t->GetFieldWidth(lines.m_tcode)) + Padded(m_target, t->GetFieldWidth(lines.m_tvol));
    if (t->Seek(key, true) && t->KeyStartsWith(key))
        return true;
    if (!t->Append(false, true, nullptr, nullptr))
        return false;
    t->PutText(lines.m_tcode, code);
    return true;
}

// Completes the line under the cursor but does not flush it; the caller holds the lock and
// flushes.
void CItemTaker::FillLineWithoutLot(CLineEvents& lines, const std::string& code, double quantity)
{
    CDbTable* t = lines.Table();
    t->PutText(lines.m_npp, "01");
    const bool noSource = m_targetType == "12" || m_targetType == "10";
    t->PutText(lines.m_dfrom, noSource ? std::string("10000") : m_destination);
    if (m_targetType == "23")
        t->PutText(lines.m_dout, m_destination);
    t->PutText(lines.m_tkey, m_target + m_targetDate.FormatAsText(false, true));
    t->PutInt(lines.m_dopt, m_targetOption);
    t->PutDouble(lines.m_tmst, -1);
    if (m_targetType == "14") {
        CValue yes = CValue::FromLogical(true);
        t->PutValue(lines.m_dctrl, yes);
    }
    // The quantity is added, so picking 2 and then 3 of an item makes one line of 5. A service's
    // quantity is left alone.
    if (!IsService(code))
        t->AddDouble(lines.m_tquant, quantity);
    // Must follow the quantity, because the rest of a line that is not outgoing is its full
    // quantity.
    t->PutDouble(lines.m_trest, CLineEvents::IsOutgoingType(m_targetType) ? 0 : lines.Number(lines.m_tquant));
}

// Adds a picked item to the target document, either as a line of its own without a lot or by
// taking from lots. A shortfall is shown to the user and still returns true; false means there is
// no target or no open lines table.
bool CItemTaker::TakeReport(const std::string& code, double quantity, double price, double vat, double purchasePrice)
{
    if (m_target.empty() || !m_lines || !m_lines->Table()->IsTableOpen())
        return false;
    CLineEvents& lines = *m_lines;
    CDbTable* t = lines.Table();
    CLinePlace keep(*t, 3);
    const bool order = m_targetType == "23";
    // Orders, services and picks from the catalogue or rest window have no lot to draw on, so they
    // fill a line directly.
    if (order || IsService(code) || m_pickWindow == kCataloguePick || m_pickWindow == kRestPick) {
        if (!TargetLineWithoutLot(lines, code))
            return true;
        CTradeRowLock lock(*t);
        t->PutText(lines.m_tvol, m_target);
        CValue date = m_targetDate;
        t->PutValue(lines.m_ddate, date);
        t->PutText(lines.m_dtype, m_targetType);
        t->PutDouble(lines.m_tprice, price);
        if (CFuzzyNum(purchasePrice).NotEqual(0))
            t->PutDouble(lines.m_inPrice, purchasePrice);
        t->PutDouble(lines.m_inNds, order || IsService(code) ? 0 : vat);
        t->PutDouble(lines.m_tnds, vat);
        FillLineWithoutLot(lines, code, quantity);
        // For a pick from the rest window the stock row's purchase price replaces the one passed
        // in.
        if (m_pickWindow == kRestPick) {
            const std::string inPrice = StockRowText("IN_PRICE");
            CDbTable* stock = GetTableByNumber(CItemStockEvents::kTable);
            if (stock && stock->IsTableOpen() && !stock->IsEof())
                t->PutDouble(lines.m_inPrice, stock->GetNumberByName("IN_PRICE"));
        }
        t->Flush();
        return true;
    }
    std::string key = Padded(code, t->GetFieldWidth(lines.m_tcode));
    // Sold goods are sought in all documents of the item; other takes stay within lots whose
    // number starts with the lot prefix.
    if (!m_soldItems)
        key += m_lotPrefix;
    const double left = Take(-quantity, &key, price, purchasePrice);
    // The message names what was obtained: with 5 asked for and 2 left over it says 3.
    if (CFuzzyNum(left).NotEqual(0))
        ReportShortfall(quantity - left, code);
    return true;
}

void CItemTaker::ReportShortfall(double taken, const std::string& code)
{
    std::string text = FormatDouble(taken, 19, 3);
    text.erase(0, text.find_first_not_of(' '));
    MessageBoxText(FillMessage(LoadString(kShortfall), {text, code}), kShortfall);
}

// Adds up what the lots under the key offer and, with fill, also passes each shown lot to the
// stock table. The price and reserve flags it sets stay on the object, and IsEligibleLot reads the
// price flag in later takes.
double CItemTaker::Available(const std::string& key, bool fill)
{
    CLineEvents* lots = LotsSink();
    if (!lots || !lots->Table()->IsTableOpen())
        return 0;
    CDbTable* t = lots->Table();
    m_priceMatch = CTradeVars::Is_Fpr();
    m_reserve = fill && (m_targetType == "22" || m_targetType == "23") && CTradeVars::Is_Zak();
    bool showAll = false;
    const bool supplierKey = StartsWith(m_clientKey, "1");
    if (!m_clientKey.empty()) {
        m_reserve = false;
        if (m_ownerMode == 10)
            m_priceMatch = true;
        // Comes after mode 10 on purpose of order: for a supplier key this assignment decides,
        // whatever the mode set.
        if (supplierKey)
            m_priceMatch = !m_restStatement;
    }
    if (m_ownerMode == 26) {
        m_priceMatch = false;
        m_reserve = false;
        showAll = CTradeVars::Is_All();
    }
    // Placed after the other choices so that an order never matches by price.
    if (m_targetType == "23")
        m_priceMatch = false;
    CItemStockEvents* stock = CItemStockEvents::Stock();
    CLinePlace keep(*t, 0, true);
    double total = 0;
    if (!t->Seek(key, true))
        return 0;
    // One walk of the engine over the item's lots: the rows are read, never written here.
    t->ScanRecords(&key, true, [&] {
        const std::string vol = lots->Trimmed(lots->m_tvol), type = lots->Type();
        const bool reservedOrder = m_reserve && type == "23";
        if (vol == m_target && !m_wholeStock && !reservedOrder)
            return true;
        double offer, second = 0;
        // A reserved order passes its full quantity with a second figure of -1 and is left out of
        // the total, since it is no stock on hand.
        if (reservedOrder) {
            offer = lots->Number(lots->m_tquant);
            second = -1;
        } else {
            offer = m_soldItems ? lots->SoldQuantity() - lots->Number(lots->m_tret) : lots->Number(lots->m_trest);
            total += offer;
        }
        if (!fill)
            return true;
        bool shown = CFuzzyNum(offer).Greater(0);
        // For the whole stock a second figure goes along with the offer. With a client key
        // starting with "2", type "12" replaces the offer by its quantity and other types give
        // theirs as the second figure.
        if (m_wholeStock && !IsMimoType(type) && !reservedOrder) {
            if (StartsWith(m_clientKey, "2")) {
                if (type == "12")
                    offer = lots->Number(lots->m_tquant);
                else
                    second = lots->Number(lots->m_tquant);
            } else {
                second = lots->QuantityNotMoved();
            }
            // A lot with no offer is still shown if both figures together are above 0, but not in
            // mode 27, and in mode 26 only when everything is asked for.
            if (!shown && CFuzzyNum(offer + second).Greater(0) && m_ownerMode != 27 && (m_ownerMode != 26 || showAll))
                shown = true;
        }
        if (!shown || !stock)
            return true;
        if (!m_clientKey.empty())
            lots->EnsureCatalogueItem();
        // The first two characters of a document number are its store. Modes from 26 up and rest
        // statements without a supplier key pass two blanks, so those rows are not told apart by
        // store.
        const std::string storeText =
            m_ownerMode >= 26 || (m_restStatement && !supplierKey) ? std::string("  ") : vol.substr(0, 2);
        const bool prices = m_priceMatch || m_ownerMode == 26;
        stock->AddStock(lots->Trimmed(lots->m_tcode), storeText, supplierKey, offer, second, !prices,
                        prices ? lots->Number(lots->m_tprice) : 0, prices ? lots->Number(lots->m_inPrice) : 0);
        if (m_ownerMode == 27)
            stock->AddToDistribution(vol.substr(0, 2), offer);
        return true;
    });
    return total;
}

// Turns the current basket row into lines of the target document and then removes it, or lowers it
// to what could not be taken.
bool CItemTaker::MakeLotFromLine()
{
    CDbTable* basket = GetTableByNumber(CLineEvents::kBasket);
    if (m_target.empty() || !basket || !basket->IsTableOpen() || !m_lines || !m_lines->Table()->IsTableOpen())
        return false;
    CLineEvents& lines = *m_lines;
    CDbTable* t = lines.Table();
    CLinePlace keep(*t, 3);
    const std::string code = basket->GetTrimmedTextByName("T_CODE");
    const double quantity = basket->GetNumberByName("T_QUANT");
    const double price = basket->GetNumberByName("T_PRICE"), inPrice = basket->GetNumberByName("IN_PRICE");
    const std::string& type = m_targetType;
    // These types and services need no lot: the line is made from the basket's own figures.
    if (IsTinType(type) || type == "23" || type == "15" || type == "2K" || IsService(code)) {
        if (!TargetLineWithoutLot(lines, code))
            return false;
        CTradeRowLock lock(*t);
        t->PutText(lines.m_tvol, m_target);
        CValue date = m_targetDate;
        t->PutValue(lines.m_ddate, date);
        t->PutText(lines.m_dtype, type);
        t->PutDouble(lines.m_tprice, price);
        if (IsTinType(type) || type == "15") {
            double purchase = inPrice;
            CDbTable* items = GetTableByNumber(CItemEvents::kTable);
            // A basket row without a purchase price gets the catalogue's, if the item is found
            // there.
            if (CFuzzyNum(purchase).Equal(0) && items && items->IsTableOpen() && items->Seek(code, false))
                purchase = items->GetNumberByName("IN_PRICE");
            t->PutDouble(lines.m_inPrice, purchase);
        }
        const bool order = type == "23";
        t->PutDouble(lines.m_inNds, order || IsService(code) ? 0 : basket->GetNumberByName("IN_NDS"));
        t->PutDouble(lines.m_tnds, basket->GetNumberByName("T_NDS"));
        FillLineWithoutLot(lines, code, quantity);
        // The basket row goes only after the line is stored, so a failed write leaves it to be
        // tried again.
        if (!t->Flush())
            return false;
        basket->Delete();
        return true;
    }
    const std::string key = Padded(code, t->GetFieldWidth(lines.m_tcode)) + m_lotPrefix;
    const double left = Take(-quantity, &key, price, inPrice);
    const int quantityField = basket->GetFieldIndex("T_QUANT");
    // A row of 5 of which 3 were taken stays in the basket with 2; one taken in full is deleted.
    if (CFuzzyNum(left).Greater(0)) {
        basket->PutDouble(quantityField, left);
        basket->Flush();
    } else {
        basket->Delete();
    }
    return true;
}
