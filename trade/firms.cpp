/*
 * Fills arrays of firm requisites by choosing rows through selection windows, and keeps the
 * organisation table supplied with the own firm's row. GetFirmRequisites sizes and blanks the
 * arrays, decides which code goes into which, opens the tables and calls FillOne for each. FillOne
 * goes from organisation to account to bank, and each window hands its choice over in the shared
 * variable Last_S, so it must be read before the next window opens.
 */
#include "trade/firms.h"

#include <vector>

#include "builtins/library.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/names.h"
#include "core/value.h"
#include "trade/services.h"

namespace {

// Strips blanks only. For text that is all blanks the first search finds nothing, npos + 1 wraps
// to 0 and the whole string is erased.
std::string Trimmed(std::string s)
{
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

// Null and NIL give an empty string. A string keeps its blanks, while other values become trimmed
// text.
std::string ValueText(const CValue* v)
{
    if (!v || v->IsNil())
        return {};
    return v->IsString() ? std::string(v->TextView()) : std::string(v->MakeTrimmedText().TextView());
}

// Element i of Last_S as a value, NIL beyond it.
CValue Selected(int i)
{
    const CValue& last = GetVariable(SysVars().Last_S);
    return last.IsArray() && i < last.Count() ? last.At(i) : CValue();
}

// The requisites of one organisation into one array; false when a window gives no row.
bool FillOne(CFirmReqBase& tables, CValue& out, const std::string& code, bool withAccount)
{
    CTradeServices& services = TradeServices();
    if (!services.SelectInWindow(tables.m_orgWindow, CValue::FromString(code.c_str())))
        return false;
    out.At(0) = Selected(0);
    const std::string org = ValueText(&out.At(0));
    CDbTable* t = GetTableByNumber(tables.m_orgTable);
    if (t && t->Seek(org, false)) {
        // The index is the element number in the requisites array; 0 and 1 are null because they
        // are filled separately above.
        static const char* const kPlain[] = {nullptr, nullptr, "C_INN", "C_TEL", "C_ADDR", "C_OKONX", "C_OKPO"};
        COrgEvents* sink = dynamic_cast<COrgEvents*>(t->Events());
        out.At(1) = CValue::FromString(sink ? sink->FullName().c_str() : t->GetTrimmedTextByName("C_NAME").c_str());
        for (int i = 2; i <= 6; ++i)
            out.At(i) = CValue::FromString(t->GetTrimmedTextByName(kPlain[i]).c_str());
        // F_DIR stands for all four person fields: without it elements 13 to 16 are left for the
        // fallback below.
        if (t->GetFieldIndex("F_DIR") >= 0) {
            const char* persons[] = {"F_DIR", "F_BUX", "F_KAS", "F_KLAD"};
            for (int i = 0; i < 4; ++i)
                out.At(13 + i) = CValue::FromString(t->GetTrimmedTextByName(persons[i]).c_str());
        }
        if (t->GetFieldIndex("C_KPP") >= 0)
            out.At(17) = CValue::FromString(t->GetTrimmedTextByName("C_KPP").c_str());
    }
    // Only a code beginning with the own firm's gets this fallback, and only elements 13 to 17
    // still empty are taken from the library variables, so values from the table win.
    if (org.rfind(COrgEvents::kOwnFirm, 0) == 0) {
        const CLibVarHandles& lib = LibVars();
        const int fallbacks[] = {lib.NAME_DIR, lib.NAME_BUX, lib.NAME_KAS, lib.NAME_KLAD, lib.B_KPP};
        for (int i = 0; i < 5; ++i)
            if (out.At(13 + i).IsEmpty())
                out.At(13 + i) = GetVariable(fallbacks[i]);
    }
    if (!withAccount)
        return true;
    if (!services.SelectInWindow(tables.m_accountWindow, CValue::FromString(tables.AccountCode(org).c_str())))
        return false;
    out.At(7) = Selected(1);
    out.At(12) = Selected(2);
    // Element 3 of the chosen account row is the key for the bank window. After this call Last_S
    // holds the bank's row, so the account's values had to be copied first.
    if (!services.SelectInWindow(tables.m_bankWindow, Selected(3)))
        return false;
    out.At(8) = Selected(2);
    out.At(9) = Selected(3);
    out.At(10) = Selected(4);
    // A bank row may have only five values; element 11 then keeps its empty string instead of
    // turning NIL.
    const CValue& last = GetVariable(SysVars().Last_S);
    if (last.IsArray() && last.Count() > 5)
        out.At(11) = Selected(5);
    return true;
}

} // namespace

void COrgEvents::BindFields()
{
    CDbTable* t = m_table;
    t->SetSinkKeys(true);
    m_code = t->GetFieldIndex("CODE");
    m_type = t->GetFieldIndex("C_TYPE");
    m_name = t->GetFieldIndex("C_NAME");
    m_inn = t->GetFieldIndex("C_INN");
    m_okonx = t->GetFieldIndex("C_OKONX");
    m_okpo = t->GetFieldIndex("C_OKPO");
    m_tel = t->GetFieldIndex("C_TEL");
    m_addr = t->GetFieldIndex("C_ADDR");
    m_dir = t->GetFieldIndex("F_DIR");
    m_bux = t->GetFieldIndex("F_BUX");
    m_kas = t->GetFieldIndex("F_KAS");
    m_klad = t->GetFieldIndex("F_KLAD");
    m_kpp = t->GetFieldIndex("C_KPP");
    m_account = t->GetFieldIndex("A_CODE");
    m_count = t->GetFieldIndex("C_COUNT");
}

// The untrimmed field text keeps its full width, so in order 3 the name starts at the same place
// in every key.
bool COrgEvents::GetKeyText(std::string& out)
{
    CDbTable* t = m_table;
    switch (t->GetOrder()) {
    case 1: out = t->GetText(m_code); return true;
    case 2: out = t->GetText(m_name).substr(0, 25); return true;
    case 3: out = t->GetText(m_count) + t->GetText(m_name).substr(0, 20); return true;
    case 4: out = t->GetText(m_account); return true;
    default: return false;
    }
}

std::string COrgEvents::FullName() const
{
    const std::string type = m_table->GetTrimmedText(m_type), name = m_table->GetTrimmedText(m_name);
    return type.empty() ? name : type + " " + name;
}

void COrgEvents::OnOpened()
{
    CDbTable* t = m_table;
    // Order and record are put back at the end, so that opening the table leaves it where it was.
    const int order = t->SetOrder(1);
    const uint32_t record = t->GetRecNo();
    // Two processes opening the table at once: the second seek under the file lock sees the row the
    // other made, so the own firm is made once.
    if (!t->Seek(kOwnFirm, false) && !t->IsReadOnly() && t->Lock(false)) {
        if (!t->Seek(kOwnFirm, false) && t->Append(false, false, nullptr, nullptr)) {
            const CValue& firm = GetVariable(SysVars().A_Firm);
            // An element the working firm's array lacks is read as an empty string.
            auto element = [&](int i) { return firm.IsArray() && i < firm.Count() ? ValueText(&firm.At(i)) : ""; };
            t->PutText(m_code, kOwnFirm);
            const std::string name = Trimmed(element(2));
            std::vector<std::string> words;
            // Splits the name at blanks. Runs of blanks give empty words, which are dropped, and
            // the last word ends at npos.
            for (size_t i = 0; i < name.size();) {
                const size_t end = name.find(' ', i);
                const std::string word = name.substr(i, end == std::string::npos ? std::string::npos : end - i);
                if (!word.empty())
                    words.push_back(word);
                if (end == std::string::npos)
                    break;
                i = end + 1;
            }
            // A short first word is taken as the organisation's type: "ABC Sample" gives type
            // "ABC" and name "Sample", while "Sample Trade" goes whole into C_NAME, its first word
            // being longer than four characters.
            if (words.size() >= 2 && words[0].size() <= 4) {
                t->PutText(m_type, words[0]);
                t->PutText(m_name, words[1]);
            } else {
                t->PutText(m_name, name);
            }
            t->PutText(m_tel, element(4));
            t->PutText(m_addr, element(6));
            t->PutText(m_dir, element(3));
            t->Flush();
        }
        t->Unlock(false);
    }
    t->SetOrder(order);
    if (record != 0)
        t->GoTo(record, false);
}

CFirmTables::CFirmTables()
{
    m_orgTable = COrgEvents::kTable;
    m_accountTable = 30;
    m_bankTable = 29;
    m_orgWindow = 28;
    m_accountWindow = 29;
    m_bankWindow = 30;
}

bool GetFirmRequisites(CFirmReqBase& tables, const CValue* code, CValue* own, CValue* party, int kind,
                       const CValue* defaultCode)
{
    // This early answer leaves both arrays and Stop untouched.
    if ((!own && !party) || !tables.m_orgTable || !tables.m_accountTable || !tables.m_bankTable)
        return false;
    std::string fallback = ValueText(defaultCode);
    if (fallback.empty())
        fallback = COrgEvents::kOwnFirm;
    // Only a missing or NIL code falls back to the default; an empty string is used as given.
    const std::string used = code && !code->IsNil() ? ValueText(code) : fallback;
    for (CValue* array : {own, party})
        if (array) {
            // A script's array is filled in place, so that the caller's variable sees it.
            if (array->IsArray())
                array->ArrayResize(kFirmRequisites);
            else
                array->MakeArray(kFirmRequisites);
            // Elements that no later step reaches stay empty strings, so the caller never sees
            // values from an earlier call.
            for (int i = 0; i < kFirmRequisites; ++i)
                array->At(i) = CValue::FromString("");
        }
    struct CFill {
        CValue* array;
        std::string code;
        bool own;
    };
    std::vector<CFill> walk;
    // With both arrays and code "00012", own gets "00000" and party "00012"; with code "00000"
    // party stays blank. A single array gets the code itself, whichever of the two it is.
    if (own && party) {
        walk.push_back({own, used == fallback ? used : fallback, true});
        if (used != fallback)
            walk.push_back({party, used, false});
    } else {
        walk.push_back({own ? own : party, used, own != nullptr});
    }
    CDbUseSet use(tables.m_orgTable, 1);
    // Kinds up to 1 never open the account and bank windows, so their tables are not needed.
    if (kind > 1) {
        use.Add(tables.m_accountTable, 1);
        use.Add(tables.m_bankTable, 1);
    }
    bool answer = use.Open();
    for (size_t i = 0; answer && i < walk.size(); ++i) {
        // Kind 3 asks for the account only in the own firm's array and kind 4 only in the party's.
        const bool account = kind == 2 || (kind == 3 && walk[i].own) || (kind == 4 && !walk[i].own);
        answer = FillOne(tables, *walk[i].array, walk[i].code, account);
    }
    GetVariable(LibVars().Stop).SetLogical(!answer);
    return answer;
}
