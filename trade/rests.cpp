// Rests and availability: the read side of the lines, the item stock rows and the 44 rest sums.
#include <cmath>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/msg.h"
#include "core/value.h"
#include "host/ui.h"
#include "shell/period.h"
#include "trade/catalog.h"
#include "trade/doctypes.h"
#include "trade/itemstock.h"
#include "trade/lines.h"
#include "trade/tradevars.h"

namespace {

// Sums lines into the rest columns and fills the item stock table. SumRestColumns starts at the
// current line and goes on while a condition such as the Match methods holds, so the caller must
// first set the order and position. It chooses columns by document type, and AddToRestColumn
// spreads each quantity over four parallel blocks. BuildItemStock makes its own walk and adds to
// stock rows. All of them read the current record of m_table, which the walks move.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

// Column k (3 to 11) has its quantity at k, sale amount at k + 9, purchase amount at k + 18 and
// purchase VAT at k + 27. With k = 4, quantity 5 and a price of 10, sums[4] grows by 5 and
// sums[13] by 50. Places 39 to 43 hold separate totals.
void CLineEvents::AddToRestColumn(std::vector<double>& sums, int k, double quantity, const std::string& type,
                                  bool round)
{
    if (CFuzzyNum(quantity).Equal(0))
        return;
    double sale = Number(m_tprice) * quantity, purchase = Number(m_inPrice) * quantity;
    // Rounding is per line, before the VAT is split off, so the VAT agrees with the rounded
    // amount.
    if (round && (type == "10" || type == "11" || type == "14" || IsOneType(type))) {
        sale = RoundTo(sale, 2);
        purchase = RoundTo(purchase, 2);
    }
    const size_t i = size_t(k);
    sums[i] += quantity;
    sums[i + 9] += sale;
    sums[i + 18] += purchase;
    sums[i + 27] += CPriceParts::FromAmount(purchase, Number(m_inNds), Number(m_inNp), quantity).vat;
    // Taxes contained in the sale amount: types "22" and "25" add them, column 5 takes them off.
    if (type == "22" || type == "25" || k == 5) {
        const CPriceParts parts = CPriceParts::FromAmount(sale, Number(m_tnds), Number(m_tnp), quantity);
        const double sign = k == 5 ? -1 : 1;
        sums[39] += sign * parts.vat;
        sums[40] += sign * parts.salesTax;
    }
}

// False means that no line counted or that the user cancelled; *cancelled tells the two apart.
// Lines skipped by type or by a "#" number do not count.
bool CLineEvents::SumRestColumns(std::vector<double>& sums, CRestCondition condition, bool opening, bool rest,
                                 bool transfersAsDifferences, bool* cancelled, CValue* a1, CValue* a2, CValue* a3)
{
    sums.assign(kRestSums, 0.0);
    if (cancelled)
        *cancelled = false;
    CDbTable* t = m_table;
    if (!t->IsTableOpen())
        return false;
    const bool round = CTradeVars::Is_Okr(), isTime = CTradeVars::IsTime();
    CPeriod* period = GetPeriod();
    const CValue from = CValue::FromDate(CTradeVars::FTime());
    // True when the calculation period starts on the first day of the working period; type "32"
    // lines of that day then belong to the opening column.
    const bool openingDay = isTime && period && from.ToDateKey() == period->m_firstDate.ToDateKey();
    bool counted = false;
    int polled = 0;
    while (!t->IsEof() && (this->*condition)(a1, a2, a3)) {
        const std::string type = Type(), vol = Trimmed(m_tvol), code = Trimmed(m_tcode);
        if (!IsMimoType(type) && !StartsWith(vol, "#")) {
            counted = true;
            const double q = Number(m_tquant);
            const bool service = StartsWith(code, "U");
            const bool outgoing = IsOutgoing();
            bool inOpening = false;
            // Types compare as text, so "00" and "10" pass and "11" does not.
            if (opening
                && (type <= "10"
                    || (openingDay && type == "32"
                        && t->GetFieldValue(m_ddate).ToDateKey() == period->m_firstDate.ToDateKey()))) {
                AddToRestColumn(sums, 3, q, type, round);
                inOpening = true;
            }
            // Item codes starting with "U" are services: they give an amount and taxes but no
            // movement columns. Types "20" and "21" are left out.
            if (service) {
                if (type != "20" && type != "21") {
                    const double amount = Number(m_tprice) * q;
                    sums[43] += amount;
                    const CPriceParts parts = CPriceParts::FromAmount(amount, Number(m_tnds), Number(m_tnp), q);
                    const double sign = type == "12" ? -1 : 1;
                    sums[39] += sign * parts.vat;
                    sums[40] += sign * parts.salesTax;
                }
            } else {
                if (type == "11" || type == "14")
                    AddToRestColumn(sums, 4, q, type, round);
                else if (type == "12")
                    AddToRestColumn(sums, 5, q, type, round);
                else if (type == "13" && !transfersAsDifferences)
                    AddToRestColumn(sums, 6, q, type, round);
                // Separate from the chain above, so a line may enter two columns: an incoming type
                // "11" line of 10 with 4 sold adds 10 to column 4 and 4 to column 7.
                if (type == "20")
                    AddToRestColumn(sums, 8, q, type, round);
                else if (type == "21")
                    AddToRestColumn(sums, 9, q, type, round);
                else
                    AddToRestColumn(sums, 7, outgoing ? q : SoldQuantity(), type, round);
                if (!outgoing && !transfersAsDifferences)
                    AddToRestColumn(sums, 10, Number(m_tpmove), type, round);
                // The stored rest serves only without a calculation period; with one, column 11 is
                // worked out after the loop.
                if (rest && !isTime && !outgoing)
                    AddToRestColumn(sums, 11, Number(m_trest), type, round);
            }
            // Collects price changes: m_cprice times quantity for lines outside the opening whose
            // type does not start with "1", and for transfers shown as differences. The sale
            // block's closing needs it.
            if ((!inOpening && !StartsWith(type, "1")) || (type == "13" && transfersAsDifferences))
                sums[41] += Number(m_cprice) * q;
            if (type == "31")
                sums[42] += Number(m_cinprice) * q;
        }
        t->Skip(1, false);
        // Esc is polled once per 100 lines, and only if the caller passed cancelled. After a
        // cancel the sums are partial.
        if (cancelled && ++polled % 100 == 0 && PollKey(kKeyEsc)) {
            *cancelled = true;
            return false;
        }
    }
    if (counted && isTime) {
        // The closing place of every block from its movements.
        for (int block = 0; block < 4; ++block) {
            // Closing is columns 3 to 6 less columns 7 to 10, stored in column 11. Opening 10,
            // column 4 at 5 and column 7 at 4 give 11. The sale and purchase blocks also add their
            // price changes.
            const size_t b = size_t(3 + 9 * block);
            double closing = sums[b] + sums[b + 1] + sums[b + 2] + sums[b + 3];
            for (size_t i = 4; i < 8; ++i)
                closing -= sums[b + i];
            if (block == 1)
                closing += sums[41];
            else if (block == 2)
                closing += sums[42];
            sums[b + 8] = closing;
        }
    }
    return counted;
}

// True only for types "22" and "25" with m_dctrl set, even if the quantity is 0. Sold 7 with 5
// moved gives 2; sold 5 with 7 moved gives 0, not -2.
bool CLineEvents::CarryQuantity(double& quantity)
{
    const std::string type = Type();
    quantity = 0;
    if ((type != "22" && type != "25") || !m_table->GetLogical(m_dctrl))
        return false;
    quantity = std::max(0.0, SoldQuantity() - Number(m_trmove));
    return true;
}

// A null prefix accepts every document. The item is compared only when withItem is true, and a
// null code then matches nothing.
bool CLineEvents::MatchDocPrefixItem(CValue* withItem, CValue* prefix, CValue* code)
{
    return StartsWith(Trimmed(m_tvol), std::string(prefix ? prefix->TextView() : ""))
           && (!withItem || !withItem->ToLogical() || (code && Trimmed(m_tcode) == std::string(code->TextView())));
}

bool CLineEvents::MatchItem(CValue* code, CValue*, CValue*)
{
    return code && Trimmed(m_tcode) == std::string(code->TextView());
}

// The code is required here: null matches nothing, while a null prefix accepts every document.
bool CLineEvents::MatchDocPrefixAndItem(CValue* prefix, CValue* code, CValue*)
{
    return StartsWith(Trimmed(m_tvol), std::string(prefix ? prefix->TextView() : "")) && code
           && Trimmed(m_tcode) == std::string(code->TextView());
}

// Quantities are added to the rows present, so a second run over the same lines would double them
// unless the stock table is emptied first.
void CLineEvents::BuildItemStock(const std::string* code)
{
    CDbTable* t = m_table;
    CItemStockEvents* stock = CItemStockEvents::Stock();
    CDbTable* items = GetTableByNumber(CItemEvents::kTable);
    if (!t->IsTableOpen() || !stock || !stock->Table()->IsTableOpen())
        return;
    CDbTable* s = stock->Table();
    if (code) {
        if (!t->Seek(*code, true))
            return;
    } else {
        t->GoTop(true);
    }
    s->SetOrder(1);
    for (; !t->IsEof(); t->Skip(1, true)) {
        const std::string item = Trimmed(m_tcode);
        // Stops at the first other item, which requires the lines table to be in item order
        // already; no order is set here.
        if (code && !StartsWith(Text(m_tcode), *code))
            break;
        const std::string type = Type(), vol = Text(m_tvol);
        // Leaves out numbers whose first character is '#' or sorts below it, such as a blank.
        if (IsMimoType(type) || vol.empty() || vol[0] <= '#')
            continue;
        std::string key = Text(m_tcode);
        // Seek may stop at another item, so the code is checked before the row is reused. A new
        // row takes name and price from the catalogue if the item is there.
        if (!s->Seek(key, false) || s->GetText(stock->m_tcode) != key) {
            if (!s->Append(false, false, nullptr, nullptr))
                continue;
            s->PutText(stock->m_tcode, item);
            if (items && items->IsTableOpen() && items->Seek(key, false)) {
                s->PutText(stock->m_tname, items->GetTrimmedTextByName("T_NAME"));
                s->PutDouble(stock->m_tprice, items->GetNumberByName("T_PRICE"));
            }
        }
        // Each such line overwrites the price, so the last one in the walk decides.
        if (type == "11" || type == "00" || type == "10" || type == "14")
            s->PutDouble(stock->m_inPrice, Number(m_inPrice));
        if (type != "20" && type != "21")
            s->AddDouble(stock->m_tzquant, SoldQuantity());
        const double rest = Number(m_trest);
        // Only positive rests enter the stock, shared out by store, the first two characters of
        // the document number.
        if (CFuzzyNum(rest).Greater(0)) {
            s->AddDouble(stock->m_tquant, rest);
            stock->AddToDistribution(vol.substr(0, 2), rest);
        }
        s->Flush();
    }
}
