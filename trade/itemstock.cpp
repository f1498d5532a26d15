/*
 * Gathers what lots offer into one scratch row per item, store and price, and spreads amounts over
 * store columns in a second table. AddStock builds a fixed-width key, finds or appends the row and
 * adds to its quantities; the working mode changes both the key and what is added.
 * AddToDistribution takes item and price from the current stock row, so it must be called while
 * the wanted row is current.
 */
#include "trade/itemstock.h"

#include <cstdlib>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/fuzzy.h"
#include "core/names.h"
#include "core/value.h"
#include "trade/catalog.h"
#include "trade/lines.h"

namespace {

// Without an evaluator there are no variables to read, and the mode counts as 0.
int WorkMode() { return GetEval() ? GetVariable(SysVars().R_Work).ToInt() : 0; }

} // namespace

CItemStockEvents* CItemStockEvents::Stock()
{
    CDbTable* t = GetTableByNumber(kTable);
    return t ? dynamic_cast<CItemStockEvents*>(t->Events()) : nullptr;
}

void CItemStockEvents::BindFields()
{
    CDbTable* t = m_table;
    m_tcode = t->GetFieldIndex("T_CODE");
    m_scode = t->GetFieldIndex("S_CODE");
    m_tname = t->GetFieldIndex("T_NAME");
    m_price = t->GetFieldIndex("PRICE");
    m_tquant = t->GetFieldIndex("T_QUANT");
    m_tzquant = t->GetFieldIndex("T_ZQUANT");
    m_twquant = t->GetFieldIndex("T_WQUANT");
    m_tprice = t->GetFieldIndex("T_PRICE");
    m_inPrice = t->GetFieldIndex("IN_PRICE");
    m_ytPrice = t->GetFieldIndex("YT_PRICE");
    m_yinPrice = t->GetFieldIndex("YIN_PRICE");
    m_ccode = t->GetFieldIndex("C_CODE");
}

bool CItemStockEvents::AddStock(const std::string& code, const std::string& store, bool byPurchasePrice, double amount,
                                double second, bool priceFromCatalogue, double salePrice, double purchasePrice)
{
    CDbTable* t = m_table;
    if (!t->IsTableOpen())
        return false;
    const int mode = WorkMode();
    // In mode 26 codes beginning with T are passed over, and this counts as success.
    if (mode == 26 && !code.empty() && code[0] == 'T')
        return true;
    CDbTable* items = GetTableByNumber(CItemEvents::kTable);
    // The seek also leaves the catalogue on this item, for the price and name read below.
    const bool haveItem = items && items->IsTableOpen() && items->Seek(code, false);
    if (priceFromCatalogue && haveItem)
        salePrice = items->GetNumberByName("T_PRICE");
    CLineEvents* lines = CLineEvents::Lines();
    std::string priceText;
    // In mode 26 the price part of the key is the current line's m_tkey text, not a number.
    if (mode == 26 && lines && lines->Table()->IsTableOpen()) {
        priceText = lines->Text(lines->m_tkey);
    } else {
        const CDbField& field = t->Fields()[static_cast<size_t>(m_tprice)];
        priceText = FormatDouble(byPurchasePrice ? purchasePrice : salePrice, field.width, field.decimals);
    }
    priceText.resize(static_cast<size_t>(std::max(t->GetFieldWidth(m_price), 0)), ' ');
    std::string storeText = store;
    storeText.resize(static_cast<size_t>(std::max(t->GetFieldWidth(m_scode), 0)), ' ');
    std::string codeText = code;
    codeText.resize(static_cast<size_t>(std::max(t->GetFieldWidth(m_tcode), 0)), ' ');
    const int order = t->SetOrder(1);
    // Each part is padded or cut to its field's width, so a short code cannot run into the store.
    const std::string key = codeText + storeText + priceText;
    if (!t->Seek(key, false) || !t->KeyStartsWith(key)) {
        if (!t->Append(false, false, nullptr, nullptr)) {
            t->SetOrder(order);
            return false;
        }
        t->PutText(m_tcode, code);
        t->PutText(m_scode, store);
        t->PutText(m_price, priceText);
        if (haveItem)
            t->PutText(m_tname, items->GetTrimmedTextByName("T_NAME"));
        // Prices are written only when the row is made; later lots with the same key add
        // quantities alone.
        t->PutDouble(m_tprice, salePrice);
        t->PutDouble(m_inPrice, purchasePrice);
        if (mode == 26 && lines && lines->Table()->IsTableOpen())
            t->PutText(m_ccode, lines->Trimmed(lines->m_dfrom));
    }
    // With amount 5 and second -3, T_WQUANT drops by 5; T_QUANT drops by 5 in mode 1 and by 3 in
    // other modes.
    const double signedAmount = CFuzzyNum(second).Less(0) ? -amount : amount;
    t->AddDouble(m_twquant, signedAmount);
    t->AddDouble(m_tquant, mode == 1 ? signedAmount : second);
    const bool written = t->Flush();
    t->SetOrder(order);
    return written;
}

void CItemStockEvents::AddToDistribution(const std::string& store, double amount)
{
    CDbTable* d = GetTableByNumber(kDistribution);
    CDbTable* t = m_table;
    if (!d || !d->IsTableOpen() || !t->IsTableOpen() || t->IsEof())
        return;
    const std::string key = t->GetText(m_tcode) + t->GetText(m_price);
    if (!d->Seek(key, false) || !d->KeyStartsWith(key)) {
        if (!d->Append(false, false, nullptr, nullptr))
            return;
        d->PutText(0, key);
    }
    // The store's first two characters are the column number: "07" adds to field 7. Field 0 holds
    // the key, so 0, which atoi also gives for text that is no number, is skipped.
    const int column = store.size() >= 2 ? std::atoi(store.substr(0, 2).c_str()) : 0;
    if (column > 0 && column < d->GetFieldCount())
        d->AddDouble(column, amount);
}
