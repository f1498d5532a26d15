/*
 * Completes new classifier nodes and catalogue items, and carries a node's values and its deletion
 * through to the items filed under it. A new item takes its node and rates from the classifier's
 * current row and its code from a counter. A new node is numbered the same way and takes its rates
 * from its parent, which a one-record walk reads into m_parent. CItemEvents::BindFields hands the
 * tree the item sink, and until it has done so VisitBefore stores no value in modes 1 to 4.
 */
#include "trade/catalog.h"

#include <cmath>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "trade/counters.h"
#include "trade/stores.h"
#include "trade/tradevars.h"
#include "xbase/codepage.h"

namespace {

constexpr const char* kNoGroup = "0000";
constexpr int kPriceTags = 49;

// The next code of a counter, codes present in the table's order 1 passed over.
bool NextCode(const std::string& counter, const std::string& prefix, int table, int width, std::string& code)
{
    CDocNumberEvents* counters = TradeCounters();
    if (!counters)
        return false;
    CDocNumberRequest request;
    request.code = counter;
    request.prefix = prefix;
    request.checkTable = table;
    request.checkOrder = 1;
    request.width = width;
    CValue result;
    if (!counters->NextDocNumber(request, result))
        return false;
    code = std::string(result.TextView());
    return true;
}

// For an all-blank text the search gives npos, and npos + 1 is 0, so the whole text is erased.
std::string Trimmed(std::string s)
{
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

CClassTree* ClassTree()
{
    CDbTable* t = GetTableByNumber(CClassEvents::kTable);
    return t ? dynamic_cast<CClassTree*>(t->Tree()) : nullptr;
}

} // namespace

// ---- classifier ----

void CClassEvents::BindFields()
{
    CDbTable* t = m_table;
    m_upNode = t->GetFieldIndex("UP_NODE");
    m_node = t->GetFieldIndex("NODE");
    m_position = t->GetFieldIndex("N_PP");
    m_vat = t->GetFieldIndex("NDS");
    m_salesTax = t->GetFieldIndex("NP");
    m_pricePer = t->GetFieldIndex("P_PRICE");
    m_size = t->GetFieldIndex("P_SIZE");
    m_ye = t->GetFieldIndex("P_YE");
    m_root = t->GetFieldIndex("ROOT");
    m_name = t->GetFieldIndex("N_NAME");
    if (CDbTree* tree = t->Tree(); tree && !tree->IsBound())
        tree->BindFields();
}

// ---- catalogue ----

void CItemEvents::BindFields()
{
    CDbTable* t = m_table;
    t->SetSinkKeys(true);
    m_new = t->GetFieldIndex("Y_INC");
    m_node = t->GetFieldIndex("NODE");
    m_vat = t->GetFieldIndex("NDS");
    m_salesTax = t->GetFieldIndex("NP");
    m_pricePer = t->GetFieldIndex("P_PRICE");
    m_size = t->GetFieldIndex("C_PRICE");
    m_code = t->GetFieldIndex("T_CODE");
    m_country = t->GetFieldIndex("STRP");
    m_customs = t->GetFieldIndex("NGTD");
    m_price = t->GetFieldIndex("T_PRICE");
    m_yPrice = t->GetFieldIndex("Y_PRICE");
    m_name = t->GetFieldIndex("T_NAME");
    m_perPackage = t->GetFieldIndex("NUPK");
    m_norm = t->GetFieldIndex("T_NRM");
    m_addOn1 = t->GetFieldIndex("T_A1");
    m_addOn2 = t->GetFieldIndex("T_A2");
    m_inPrice = t->GetFieldIndex("IN_PRICE");
    m_inDate = t->GetFieldIndex("IN_DATE");
    m_yInPrice = t->GetFieldIndex("YIN_PRICE");
    m_price2 = t->GetFieldIndex("T_PRICE2");
    m_price3 = t->GetFieldIndex("T_PRICE3");
    m_price4 = t->GetFieldIndex("T_PRICE4");
    m_price5 = t->GetFieldIndex("T_PRICE5");
    m_weight = t->GetFieldIndex("T_VEC");
    if (CClassTree* tree = ClassTree()) {
        tree->m_items = this;
        if (CDbTable* rests = GetTableByNumber(52))
            tree->m_rests = rests->Events();
    }
}

// Order 2 puts NODE first, so one node's items stand together, by name; DeleteRecord and
// MayDeleteLeaf rely on that. Other orders get false and leave out unchanged.
bool CItemEvents::GetKeyText(std::string& out)
{
    CDbTable* t = m_table;
    switch (t->GetOrder()) {
    case 1: out = t->GetText(m_code); return true;
    case 2: out = t->GetText(m_node) + t->GetText(m_name).substr(0, 25); return true;
    case 3: out = t->GetText(m_name).substr(0, 25); return true;
    default: return false;
    }
}

// The caller's array goes in first; NODE and T_CODE are put later and overwrite what it brought.
// Without a copy or an array the rates come from the classifier's row. False means that no code
// could be had.
bool CItemEvents::OnAppend(bool copy, CValue* value, CValue* source)
{
    m_appending = true;
    CDbTable* t = m_table;
    CDbTable* cls = GetTableByNumber(CClassEvents::kTable);
    const bool fromClassifier = CTradeVars::IsClass() && cls && cls->IsTableOpen() && !cls->IsEof();
    if (!copy && source && source->IsArray()) {
        t->RecordToArray(*source, 0, false, 0);
        m_valueSet = true;
    }
    std::string node = kNoGroup;
    if (fromClassifier) {
        node = cls->GetTextByName("NODE");
        if (!copy && !source) {
            CValue v;
            for (const char* field : {"NDS", "NP", "P_PRICE"}) {
                cls->GetValueByName(field, v);
                t->PutValueByName(field, v);
            }
            t->PutText(m_size, cls->GetTextByName("P_SIZE"));
        }
    }
    t->PutText(m_node, node);
    std::string counter = "TOV", prefix;
    // Node "U003" uses counter "USL" and prefix "U", node "P001" uses "-PR" and "-", and node
    // "0012" stays with "TOV" and no prefix. The blank stands in for an empty node, which has no
    // first character.
    switch (node.empty() ? ' ' : node[0]) {
    case 'U': counter = "USL", prefix = "U"; break;
    case 'T': counter = "TAR", prefix = "T"; break;
    case 'P': counter = "-PR", prefix = "-"; break;
    default: break;
    }
    std::string code;
    if (value && !value->IsNil() && !value->IsEmpty()) {
        code = value->IsString() ? std::string(value->TextView()) : value->ToText();
    } else {
        // The number search works on this same table and can move it, so the record is written
        // first and its number kept for the way back, also when no code was found.
        const uint32_t record = t->GetRecNo();
        t->Flush();
        const bool numbered = NextCode(counter, prefix, t->TableNumber(), t->GetFieldWidth(m_code), code);
        t->GoTo(record, false);
        if (!numbered)
            return false;
    }
    t->PutText(m_code, code);
    if (!copy && !source) {
        // Without a Y_INC field the index is negative: there is no flag to set, and m_country and
        // m_customs get their defaults under any counter. With the field, just "-PR" items get
        // them.
        const bool plain = m_new < 0;
        if (!plain) {
            CValue yes = CValue::FromLogical(true);
            t->PutValue(m_new, yes);
        }
        if (plain || counter == "-PR") {
            t->PutText(m_country, Utf8ToCp1251("Россия"));
            t->PutText(m_customs, "-");
        }
    }
    return true;
}

// Both blocks are given the price read before either runs. A failing second block returns before
// the flush, with T_A1 already put in the record.
bool CItemEvents::AddOnPrices(int which, CValue& block1, CValue& block2)
{
    CDbTable* t = m_table;
    const CValue price = t->GetFieldValue(m_price);
    CValue result;
    if (which == 1 || which == 3) {
        if (!EvalCodeBlock(block1, &result, 1, &price))
            return false;
        t->PutValue(m_addOn1, result);
    }
    if (which == 2 || which == 3) {
        if (!EvalCodeBlock(block2, &result, 1, &price))
            return false;
        t->PutValue(m_addOn2, result);
    }
    return t->Flush();
}

bool CItemEvents::AddSizePrice(const CValue* price)
{
    CDbTable* t = m_table;
    CDbUseSet use(kPriceTags, 1);
    CDbTable* tags = GetTableByNumber(kPriceTags);
    if (!tags || !use.Open())
        return false;
    const std::string size = t->GetText(m_size), code = t->GetText(m_code);
    // The key is size, then code. A tag that exists is left as it is, even when a price is passed
    // in.
    if (tags->Seek(size + code, false))
        return true;
    if (!tags->Append(false, false, nullptr, nullptr))
        return false;
    tags->PutTextByName("T_SIZE", size);
    tags->PutTextByName("T_CODE", code);
    CValue value = price && !price->IsNil() ? *price : t->GetFieldValue(m_price);
    tags->PutValue(tags->GetFieldIndex("T_PRICE"), value);
    return tags->Flush();
}

// IN_PRICE 10.37 with factor 1.25 and 2 decimals gives 12.9625, then 1296.25, rounded to 1296, so
// 12.96. A zero IN_PRICE leaves T_PRICE alone and counts as success. The record is not flushed
// here; that is left to the caller.
bool CItemEvents::MarkupPrice(double factor)
{
    CDbTable* t = m_table;
    const double in = t->GetNumber(m_inPrice);
    if (in == 0)
        return true;
    const int decimals = TradeVarHandle(ETradeVar::P_DEC) >= 0 ? int(CTradeVars::P_DEC()) : 2;
    const double scale = std::pow(10.0, decimals);
    t->PutDouble(m_price, std::round(in * factor * scale) / scale);
    return true;
}

// ---- classifier tree ----

bool CClassTree::VisitChild(CValue*, CValue*, CValue*)
{
    m_table->GetValueByName("NDS", m_parent.vat);
    m_table->GetValueByName("NP", m_parent.salesTax);
    m_table->GetValueByName("P_SIZE", m_parent.size);
    m_table->GetValueByName("P_PRICE", m_parent.pricePer);
    m_parent.read = true;
    return false; // the parent alone
}

bool CClassTree::OnNodeAdded()
{
    CDbTable* t = m_table;
    const std::string parent = t->GetTextByName("UP_NODE");
    const char first = parent.empty() ? ' ' : parent[0];
    // Compared as unsigned, so letters with codes above 127 count as groups too. Parent "U003"
    // gives counter "U00" and prefix "U"; parents "0012" and "****" use "CLS" with no prefix.
    const bool group = static_cast<unsigned char>(first) > '9';
    const std::string counter = group ? std::string(1, first) + "00" : "CLS";
    const std::string prefix = group ? std::string(1, first) : "";
    const int width = t->GetFieldWidth(t->GetFieldIndex("NODE"));
    const uint32_t record = t->GetRecNo();
    t->Flush();
    std::string code;
    const bool numbered = NextCode(counter, prefix, t->TableNumber(), width, code);
    t->GoTo(record, false);
    if (!numbered)
        return false;
    t->PutTextByName("NODE", code);
    CValue no = CValue::FromLogical(false);
    t->PutValueByName("ROOT", no);
    // A node directly under "****" has no rates to take. For others m_parent is cleared first, as
    // it may hold an earlier node's values, and the record is flushed before the walk moves the
    // table.
    if (first != '*') {
        m_parent = {};
        t->Flush();
        WalkChildren(parent, 1, nullptr, nullptr, nullptr);
        t->GoTo(record, false);
        if (m_parent.read) {
            t->PutValueByName("NDS", m_parent.vat);
            t->PutValueByName("NP", m_parent.salesTax);
            t->PutValueByName("P_SIZE", m_parent.size);
            t->PutValueByName("P_PRICE", m_parent.pricePer);
        }
    }
    return CDbTree::OnNodeAdded();
}

bool CClassTree::DeleteRecord(bool deleteFlag)
{
    CDbTable* t = m_table;
    if (!t)
        return false;
    const std::string code = Trimmed(t->GetTextByName("NODE"));
    const std::string up = t->GetTextByName("UP_NODE");
    // Code "U000" under "****" meets both tests and is refused; "U003" under "U000" may be
    // deleted, and so may a digit code under "****" other than "0000".
    const bool topGroup = !code.empty() && static_cast<unsigned char>(code[0]) > '9' && !up.empty() && up[0] == '*';
    if (code == kNoGroup || topGroup)
        return false;
    {
        CDbUseSet use(CItemEvents::kTable, 2);
        CDbTable* items = GetTableByNumber(CItemEvents::kTable);
        if (items && use.Open()) {
            CValue none = CValue::FromString(kNoGroup);
            items->ReplaceWhileKeyByName("NODE", t->GetTextByName("NODE"), none);
        }
    }
    // With a false flag the items are moved but the node's own record stays.
    return deleteFlag ? t->Delete() : true;
}

bool CClassTree::MayDeleteLeaf()
{
    CDbUseSet use(CItemEvents::kTable, 2);
    CDbTable* items = GetTableByNumber(CItemEvents::kTable);
    if (!items || !use.Open())
        return true;
    const std::string code = m_table->GetTextByName("NODE");
    return !(items->Seek(code, false) && items->KeyStartsWith(code));
}

bool CClassTree::VisitBefore(bool& skip, CValue* a1, CValue* a2, CValue* a3)
{
    if (m_mode < kVat || m_mode > kPricePer)
        return CDbTree::VisitBefore(skip, a1, a2, a3);
    if (!a1 || a1->IsNil() || !m_items)
        return true;
    // Indexed by m_mode, so the entries must follow EMode 1 to 4. Size is the one mode whose field
    // differs: P_SIZE in the node, C_PRICE in the item.
    static const char* const kNodeFields[] = {nullptr, "NDS", "NP", "P_SIZE", "P_PRICE"};
    static const char* const kItemFields[] = {nullptr, "NDS", "NP", "C_PRICE", "P_PRICE"};
    CDbTable* t = m_table;
    CValue value = *a1;
    t->PutValueByName(kNodeFields[m_mode], value);
    t->Flush();
    if (IsRoot())
        return true;
    CDbTable* items = m_items->Table();
    if (!items || !items->IsTableOpen())
        return true;
    const std::string code = t->GetTextByName("NODE");
    const int node = items->GetFieldIndex("NODE");
    // No order is set here: the items must already stand in one that begins with NODE, such as
    // order 2, or the loop misses some. The fields written are not part of that key, so Skip goes
    // on correctly after a flush.
    for (items->Seek(code, false); !items->IsEof() && items->GetText(node) == code; items->Skip(1, false)) {
        items->PutValueByName(kItemFields[m_mode], value);
        items->Flush();
    }
    return true;
}
