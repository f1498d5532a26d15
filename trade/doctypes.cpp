/*
 * Classifies two-character document types by text comparison and builds the short texts shown for
 * a document: its type name, number, store and party. The predicates lean on one another, so a
 * code added to one of them can change the answer of the others. Names come from the popup items
 * of the trade services, pseudo numbers from the working period, store and party texts from the
 * sinks of their tables. DocRangeText joins these sources: it looks up both sides, decides which
 * one sends, then fetches the firm requisites in that order.
 */
#include "trade/doctypes.h"

#include <algorithm>

#include "core/msg.h"
#include "core/value.h"
#include "res/strings.h"
#include "shell/period.h"
#include "trade/clients.h"
#include "trade/docevents.h"
#include "trade/firms.h"
#include "trade/services.h"
#include "trade/stores.h"
#include "trade/tradevars.h"
#include "xbase/codepage.h"

namespace {

constexpr int kTypeNames = 10, kTypeOrder = 11;
constexpr int kNoSalesTax = 824; // "Для этой накладной Налог с продаж не предусмотрен!"
constexpr int kOtherPrices = 823; // "Переключитесь на другие цены!"
constexpr int kNoMonth = 877;     // "Не установлен месяц!"
constexpr int kInvoiceHeading = 804;

// Both ends belong to the range. The comparison is by text, so "10".."12" also admits a longer
// code such as "110", while an empty type falls below it.
bool InRange(const std::string& type, const char* from, const char* to) { return type >= from && type <= to; }

std::string WithoutAmpersands(std::string text)
{
    std::erase(text, '&');
    return text;
}

} // namespace

bool IsTinType(const std::string& t) { return InRange(t, "10", "12") || t == "14"; }
bool IsRetType(const std::string& t) { return t == "12" || t == "21"; }
bool IsOneType(const std::string& t)
{
    return t == "21" || t == "25" || t == "2K" || (t == "12" && CTradeVars::One12());
}
bool IsType2C2P(const std::string& t) { return t == "2C" || t == "2P"; }
bool IsMimoType(const std::string& t)
{
    return t == "23" || t == "15" || t == "2T" || t == "2K" || t == "2C" || t == "2P";
}
// "00" and the empty type fail the first test. A code added to IsMimoType or IsTinType drops out
// here by itself.
bool IsInType(const std::string& t) { return t > "00" && !IsMimoType(t) && !IsTinType(t); }
bool IsTinOr15Type(const std::string& t) { return IsTinType(t) || t == "15" || (t.size() >= 2 && t[1] == '1'); }
bool HasSalesTaxType(const std::string& t)
{
    return t == "22" || t == "23" || t == "25" || t == "15" || t == "2K" || InRange(t, "10", "12");
}

bool CheckPriceSide(const std::string& type, int side)
{
    if (!HasSalesTaxType(type)) {
        MessageBoxText({}, kNoSalesTax);
        return false;
    }
    // A "2" in either place means the sale side, so the return "12" passes with side 0, while "11"
    // passes only with another side.
    const bool sale = (!type.empty() && type[0] == '2') || (type.size() >= 2 && type[1] == '2');
    if (sale == (side == 0))
        return true;
    MessageBoxText({}, kOtherPrices);
    return false;
}

// `menuId` is written only when an item matches; the fallback texts leave it as it was and `found`
// false.
std::string DocTypeName(const std::string& type, bool* found, int* menuId)
{
    if (found)
        *found = false;
    CTradeServices& services = TradeServices();
    if (!services.HasPopup(kTypeNames))
        return {};
    if (!type.empty())
        for (const CTradeMenuItem& item : services.PopupItems(kTypeNames)) {
            // The search runs on the raw text, so an item with "&" between the two characters of
            // its code is not matched.
            if (item.text.find(type) == std::string::npos)
                continue;
            if (found)
                *found = true;
            if (menuId)
                *menuId = item.id;
            return WithoutAmpersands(item.text);
        }
    if (!type.empty() && type[0] == '5')
        return Utf8ToCp1251("50 Расчеты");
    if (type == "00")
        return Utf8ToCp1251("00 Остаток начало");
    return "   ";
}

bool DocTypeMenuFind(const std::string& type, std::string* text, int* index)
{
    int position = 0;
    for (const CTradeMenuItem& item : TradeServices().PopupItems(kTypeOrder)) {
        // Items without a text are skipped before the count, so the index can be lower than the
        // item's place in the popup.
        if (item.text.empty())
            continue;
        if (!type.empty() && item.text.find(type) != std::string::npos) {
            if (text)
                *text = item.text;
            if (index)
                *index = position;
            return true;
        }
        ++position;
    }
    return false;
}

std::string InvoiceHeading(const std::string& number)
{
    return LoadString(kInvoiceHeading) + " " + CDocEvents::DisplayNumber(number);
}

std::string StoreText(const std::string& code)
{
    std::string name;
    CStoreEvents::Lookup(code, name, nullptr);
    return name;
}

// With prefix "01" and period code "0302" the flag gives "##030201", otherwise "0103..02". Without
// a period these shrink to "##01" and "01..".
std::string FormatDocRef(const std::string& prefix, bool flag)
{
    const std::string code = GetPeriod() ? GetPeriod()->m_numberPrefix : std::string();
    const std::string head = prefix.substr(0, std::min<size_t>(2, prefix.size()));
    if (flag)
        return "##" + code + head;
    return head + code.substr(0, std::min<size_t>(2, code.size())) + ".." + (code.size() > 2 ? code.substr(2, 2) : "");
}

bool CheckMonthSet()
{
    // No period at all counts as no month; true tells the caller to stop.
    if (GetPeriod() && GetPeriod()->m_month != 0)
        return false;
    MessageBoxText({}, kNoMonth);
    return true;
}

std::string DocRangeText(const std::string* store, const std::string* party, const std::string* type, int mode,
                         CValue* first, CValue* second, CValue* senderName, CValue* receiverName)
{
    std::string storeText, storeFirm;
    if (store && !store->empty())
        CStoreEvents::Lookup(*store, storeText, &storeFirm);
    std::string partyText, partyFirm;
    const bool hasParty = party && !party->empty() && (*party)[0] != '0';
    const std::string kind = type ? *type : std::string();
    if (hasParty) {
        // A party starting with "3" is a store, its code being the rest of the text; other parties
        // are looked up as clients.
        if ((*party)[0] == '3') {
            CStoreEvents::Lookup(party->substr(1), partyText, &partyFirm);
        } else {
            CValue organisation = CValue::FromString("");
            partyText = CClientEvents::NameByCode(*party, &organisation);
            partyFirm = organisation.IsString() ? std::string(organisation.TextView()) : std::string();
        }
        // The arrow becomes part of the party text, so it also reaches the sender or receiver name
        // and the returned text.
        if (mode == 1 && !partyText.empty())
            partyText = (!kind.empty() && kind[0] == '2' ? "=> " : "<= ") + partyText;
    } else {
        partyFirm = storeFirm;
    }
    // Who sends: a supplier other than the collective "1****", or either side of a transfer.
    const bool partySends =
        party && !party->empty() && (((*party)[0] == '1' && party->substr(0, 5) != "1****") || kind == "13");
    if (first && second && party && !party->empty() && type) {
        // A "25" uses the store's firm for both sides.
        if (kind == "25")
            partyFirm = storeFirm;
        auto trimmed = [](std::string s) {
            // For an all-blank text the search gives npos, and adding 1 wraps to 0, so the whole
            // text is erased.
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        };
        // Codes are compared without trailing blanks. A blank party firm beside a filled store
        // firm becomes "*****".
        if (trimmed(partyFirm) != trimmed(storeFirm) && trimmed(partyFirm).empty() && kind != "25")
            partyFirm = "*****";
        int kindOfCall = mode;
        if (mode == 3 && partySends)
            kindOfCall = 4;
        CFirmTables tables;
        const CValue code = CValue::FromString(partyFirm.c_str());
        const CValue defaultCode = CValue::FromString(storeFirm.c_str());
        // The party's code stays the main one and the store's the default; only the two arrays
        // change places when the party sends.
        if (partySends)
            GetFirmRequisites(tables, &code, second, first, kindOfCall, &defaultCode);
        else
            GetFirmRequisites(tables, &code, first, second, kindOfCall, &defaultCode);
    }
    if (senderName)
        senderName->SetText(partySends ? partyText : storeText);
    if (receiverName) {
        std::string receiver = storeText;
        if (!partySends) {
            // A party starting with "0" was not looked up above and has no text, so the type's
            // name stands in for the receiver.
            const bool named = (party && !party->empty() && (*party)[0] == '0') || (!kind.empty() && kind[0] == '3');
            receiver = named ? DocTypeName(kind) : partyText;
        }
        receiverName->SetText(receiver);
    }
    // An empty first element is filled from the other array; when both are empty, they stay so.
    if (first && second && first->IsArray() && second->IsArray() && first->Count() > 0 && second->Count() > 0) {
        if (first->At(0).IsEmpty())
            first->At(0) = second->At(0);
        else if (second->At(0).IsEmpty())
            second->At(0) = first->At(0);
    }
    return partyText.empty() ? storeText : storeText + " " + partyText;
}
