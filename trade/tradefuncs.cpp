/*
 * Holds the handlers behind the trade script functions and the table that registers them. A
 * handler reads its optional arguments through the args helpers, which supply defaults, then asks
 * the document sink, the lines sink, the trade variables or the window services and puts the
 * answer into result. Where the table or row it needs is not there, it gives a plain default or
 * leaves result as it came in. Tggl, OplSet and DupOpl also change shared state: the trade
 * variables, the framework's OnlySet or the document rows.
 */
#include "trade/tradefuncs.h"

#include "builtins/args.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/names.h"
#include "res/strings.h"
#include "shell/period.h"
#include "trade/docevents.h"
#include "trade/doctypes.h"
#include "trade/firms.h"
#include "trade/lines.h"
#include "trade/services.h"
#include "trade/stores.h"
#include "trade/tradevars.h"

namespace {

constexpr int kVatSubtracted = 814; // " /НДС закупа вычтен"
// String resource numbers of the three captions PrH chooses from.
constexpr int kPurchasePrices = 853, kSalePrices = 854, kMarkup = 875;
// kDocLines serves both as a table number in GetNds and as a window number in Tggl.
constexpr int kDocLines = 34, kMoneyDays = 55;

// Leaves result as the caller passed it, unlike Zero, which stores a number.
int NoResult(CEval&, CEvalArgs&, CValue&) { return 0; }
int Zero(CEval&, CEvalArgs&, CValue& result)
{
    result = CValue::FromInt(0);
    return 0;
}

// The lines sink of table 34 while that table is open.
CLineEvents* OpenLines()
{
    CLineEvents* lines = CLineEvents::Lines();
    // The sink can exist while its table is closed, so both are tested; callers get null in either
    // case.
    return lines && lines->Table()->IsTableOpen() ? lines : nullptr;
}

// Past the last row there is no line to measure, so the answer is 0, as it is with the table
// closed.
int TSell(CEval&, CEvalArgs&, CValue& result)
{
    CLineEvents* lines = OpenLines();
    result = CValue::FromDouble(lines && !lines->Table()->IsEof() ? lines->SoldQuantity() : 0);
    return 0;
}

// The key comes from the argument and not from the current row, so there is no end-of-table test
// as in TSell. An argument that is not a string gives 0.
int GetRest(CEval&, CEvalArgs& a, CValue& result)
{
    CLineEvents* lines = OpenLines();
    result = CValue::FromDouble(lines && args::IsString(a, 0) ? lines->RestByKey(args::Text(a, 0)) : 0);
    return 0;
}

void SetText(CValue& result, const std::string& text) { result.SetText(text); }

// The note appears only when the first argument is true and NoNds is on; a missing argument counts
// as false and gives an empty text.
int YeH(CEval&, CEvalArgs& a, CValue& result)
{
    SetText(result, args::Logical(a, 0, false) && CTradeVars::NoNds() ? LoadString(kVatSubtracted) : std::string());
    return 0;
}

int DispDnum(CEval&, CEvalArgs& a, CValue& result)
{
    SetText(result,
            CDocEvents::DisplayNumber(args::Text(a, 0), args::Logical(a, 1, false), args::Logical(a, 2, false)));
    return 0;
}

int NoKas(CEval&, CEvalArgs&, CValue& result)
{
    CDocEvents* docs = CDocEvents::Docs();
    // The tests run left to right, so the confirmation is asked for only with the table open. With
    // no sink or a closed table the answer is true at once.
    const bool go = !docs || !docs->Table()->IsTableOpen() || docs->ConfirmAccountingMark();
    result = CValue::FromLogical(go);
    return 0;
}

int DocName(CEval&, CEvalArgs& a, CValue& result)
{
    std::string texts[3];
    // A null pointer tells Title that a part was not given, which keeps it apart from a part given
    // as an empty string. The pointers refer to texts, which therefore has to outlive the call.
    const std::string* given[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i)
        if (args::IsString(a, i)) {
            texts[i] = args::Text(a, i);
            given[i] = &texts[i];
        }
    const bool shortForm = args::Logical(a, 3, false);
    // Stands in when table 33 has no sink, so Title can be called in both cases.
    CDocEvents none;
    CDocEvents* docs = CDocEvents::Docs();
    SetText(result, (docs ? docs : &none)->Title(given[0], given[1], given[2], shortForm));
    return 0;
}

int GetFirm(CEval&, CEvalArgs& a, CValue& result)
{
    CFirmTables tables;
    // A nil argument counts as missing, so a script can skip the code and still pass the arguments
    // after it.
    const CValue* code = args::Has(a, 0) && !a[0].IsNil() ? &a[0] : nullptr;
    // Only an array is accepted here and for the next argument; anything else becomes null. The
    // pointers are writable, unlike those for the code and the fallback.
    CValue* own = args::Has(a, 1) && a[1].IsArray() ? &a[1].Deref() : nullptr;
    CValue* party = args::Has(a, 2) && a[2].IsArray() ? &a[2].Deref() : nullptr;
    const int kind = args::Int(a, 3, 1);
    const CValue* fallback = args::Has(a, 4) && !a[4].IsNil() ? &a[4] : nullptr;
    result = CValue::FromLogical(GetFirmRequisites(tables, code, own, party, kind, fallback));
    return 0;
}

// The command code passes through as the result unless 18 or 41 takes it, in which case 0 replaces
// it, even if the conditions inside left everything unchanged. Without a window the code comes
// back as it was.
int Tggl(CEval&, CEvalArgs& a, CValue& result)
{
    const int code = args::Int(a, 1);
    result = CValue::FromInt(code);
    CTradeServices& services = TradeServices();
    const int window = args::Has(a, 0) ? services.WindowNumber(a[0]) : 0;
    if (window == 0)
        return 0;
    const int count = args::Int(a, 2, 2);
    // The fourth argument can switch off code 18 and the fifth code 41; both default to true. A
    // code switched off this way is returned unchanged.
    if (code == 18 && args::Logical(a, 3, true)) {
        // In window 34 the price mode turns only for the document types IsTinOr15Type accepts; in
        // other windows the type does not matter.
        if (window != kDocLines || IsTinOr15Type(CTradeVars::Cur_Type())) {
            const int next = int(CTradeVars::InPrice()) + 1;
            // Steps through 0 to count and wraps. With the default count of 2, mode 0 goes to 1, 1
            // to 2, and 2 gives 3, which is above 2 and so becomes 0.
            CTradeVars::SetInPrice(next > count ? 0 : next);
            services.MarkReload(window, /*reopen=*/false);
        }
        result = CValue::FromInt(0);
    } else if (code == 41 && args::Logical(a, 4, true)) {
        // NoNds can be flipped only while InPrice is 1; in other modes the command is still
        // answered with 0.
        if (int(CTradeVars::InPrice()) == 1) {
            CTradeVars::SetNoNds(!CTradeVars::NoNds());
            services.MarkReload(window, /*reopen=*/false);
            // Table 55 is marked for reopening as well, whichever window the command came from.
            services.MarkReload(kMoneyDays, /*reopen=*/true);
        }
        result = CValue::FromInt(0);
    }
    return 0;
}

// The sink of table 33 on a current row; none otherwise (the settlement functions then do nothing).
CDocEvents* CurrentDocument()
{
    CDocEvents* docs = CDocEvents::Docs();
    CDbTable* t = docs ? docs->Table() : nullptr;
    // IsEof is asked only once the table is known to be open.
    return t && t->IsTableOpen() && !t->IsEof() ? docs : nullptr;
}

// A first argument that is not a string is passed on as an empty type. The result is left alone.
int Vtype(CEval&, CEvalArgs& a, CValue&)
{
    if (CDocEvents* docs = CurrentDocument())
        docs->ChangeType(args::IsString(a, 0) ? args::Text(a, 0) : std::string(), args::Logical(a, 1, false));
    return 0;
}

// A current row is needed even when the document number is passed, because the sink is taken from
// CurrentDocument. Without a string argument the number comes from that row.
int SetOpl(CEval&, CEvalArgs& a, CValue&)
{
    CDocEvents* docs = CurrentDocument();
    if (!docs)
        return 0;
    const std::string number = args::IsString(a, 0) ? args::Text(a, 0) : docs->Table()->GetText(docs->m_dnum);
    docs->SetSettlementTotals(number, args::Logical(a, 1, true));
    return 0;
}

int SetAv(CEval&, CEvalArgs&, CValue& result)
{
    CDocEvents* docs = CurrentDocument();
    // Without a current document the call is skipped and the answer is false.
    result = CValue::FromLogical(docs && docs->SetPrepaymentDate());
    return 0;
}

int RestOpl(CEval&, CEvalArgs& a, CValue&)
{
    if (CDocEvents* docs = CurrentDocument()) {
        // A missing or nil amount becomes 0, so the sink still gets a value to work with.
        const CValue amount = args::Has(a, 0) && !a[0].IsNil() ? a[0].Deref() : CValue::FromInt(0);
        docs->SetRowAmount(amount, args::Logical(a, 1, false), args::Logical(a, 2, false), args::Int(a, 3, 1));
    }
    return 0;
}

int NoOrst(CEval&, CEvalArgs&, CValue& result)
{
    CDocEvents* docs = CurrentDocument();
    result = CValue::FromLogical(docs && docs->CheckOpeningDebt());
    return 0;
}

// Sets the framework's OnlySet variable, which OplSet and DupOpl refresh whenever they are called
// to read a value.
void SetOnlySet(bool on) { GetVariable(SysVars().OnlySet) = CValue::FromLogical(on); }

// Works in two ways. With an amount it changes the paid state of the row and leaves result alone;
// with a missing or nil amount it sets OnlySet and returns the figure to show.
int OplSet(CEval&, CEvalArgs& a, CValue& result)
{
    CDocEvents* docs = CurrentDocument();
    if (!docs)
        return 0;
    CDbTable& t = *docs->Table();
    if (args::Has(a, 0) && !a[0].IsNil()) {
        // The mark is checked before the change, so a refusal leaves the row as it was.
        if (docs->CheckAccountingMark())
            docs->TogglePaid(a[0].Deref().ToDouble(), args::Int(a, 1, 1));
        return 0;
    }
    const bool payable = t.GetLogical(docs->m_isopl);
    // OnlySet goes on if any one of these holds: the row is payable, it has a bcode, or its ddate
    // is empty.
    SetOnlySet(payable || !t.GetTrimmedText(docs->m_bcode).empty() || t.GetFieldValue(docs->m_ddate).IsEmpty());
    // Rows of account kind 1 show 0 unless the third argument is true; without yesopl the figure
    // is 0 in either case.
    const bool shown = t.GetLogical(docs->m_yesopl) && (args::Logical(a, 2, false) || !docs->IsAccountKind(1));
    result = CValue::FromDouble(shown ? t.GetNumber(docs->m_drsum) : 0);
    return 0;
}

int DupOpl(CEval&, CEvalArgs& a, CValue& result)
{
    CTradeServices& services = TradeServices();
    const int window = services.ActiveTableWindow();
    CDocEvents* docs = CurrentDocument();
    // Unlike OplSet, a call without arguments does nothing here; an explicit nil is what selects
    // reading.
    if (window == 0 || a.count == 0 || !docs)
        return 0;
    CDbTable& t = *docs->Table();
    if (!a[0].IsNil()) {
        const double amount = args::IsNumber(a, 0) ? a[0].Deref().ToDouble() : 0;
        // The window is marked for reload only if the check passes and the split succeeds. An
        // amount that is not a number has already become 0.
        if (docs->CheckAccountingMark() && docs->SplitPayment(amount, args::Int(a, 1, 1), args::Logical(a, 2, false)))
            services.MarkReload(window, /*reopen=*/false);
        return 0;
    }
    const bool payable = t.GetLogical(docs->m_isopl);
    bool onlySet = true;
    // Matters only for payable rows without a bcode; others keep OnlySet on. rfind with position 0
    // tests just the first character, so type "51" gives false, while type "21" gives true if
    // dsall is 0 and false if it is 100.
    if (payable && t.GetTrimmedText(docs->m_bcode).empty())
        onlySet = t.GetText(docs->m_dtype).rfind('5', 0) == 0 ? false : t.GetNumber(docs->m_dsall) == 0;
    SetOnlySet(onlySet);
    result = CValue::FromDouble(payable ? t.GetNumber(docs->m_drsum) : 0);
    return 0;
}

int GetNds(CEval&, CEvalArgs& a, CValue& result)
{
    CDocEvents* docs = CDocEvents::Docs();
    CDbTable* t = docs ? docs->Table() : nullptr;
    CDbTable* lines = GetTableByNumber(kDocLines);
    if (!t || !t->IsTableOpen() || !lines || !lines->IsTableOpen() || !args::IsString(a, 0))
        return 0;
    const std::string number = args::Text(a, 0);
    // The type read below belongs to the row this seek lands on; an unknown number leaves result
    // alone.
    if (!t->Seek(number, false))
        return 0;
    const int mode = args::Int(a, 1, 0);
    const std::string type = t->GetText(docs->m_dtype);
    // Type "21" is negated in both modes, type "12" only when mode is not 0. So "12" with mode 0
    // keeps its sign and with mode 1 turns it.
    const bool negate = type == "21" || (type == "12" && mode != 0);
    docs->Totals(result, number, negate, mode != 0, IsOneType(type), true);
    return 0;
}

// With the predicate as a template argument, one body yields a separate handler for each type
// test. An argument that is not a string answers false without calling the predicate.
template <bool (*Predicate)(const std::string&)>
int TypePredicate(CEval&, CEvalArgs& a, CValue& result)
{
    result = CValue::FromLogical(args::IsString(a, 0) && Predicate(args::Text(a, 0)));
    return 0;
}

std::string DateText(const CValue& v) { return v.FormatAsText(false, true); }

int DispHd(CEval& eval, CEvalArgs& a, CValue& result)
{
    CPeriod* period = GetPeriod();
    if (a.count == 0) {
        // The framework's caption of the period, as the script library gives it.
        if (const CEvalName* name = eval.FindName("Disp_Curdate"); name && name->native.function)
            return name->native.function(eval, a, result);
        SetText(result, period ? period->m_caption : std::string());
        return 0;
    }
    std::string text;
    // The second argument wins over the first: with both true the text shows FTime and LTime, not
    // the bounds of the period.
    if (args::Logical(a, 1, false))
        text = DateText(TradeVar(ETradeVar::FTime)) + " : " + DateText(TradeVar(ETradeVar::LTime));
    else if (args::Logical(a, 0, false) && period)
        text = DateText(period->m_start) + " : " + DateText(period->m_end);
    else {
        SetText(result, period ? period->m_caption : std::string());
        return 0;
    }
    // Only the two date ranges reach this point, so a caption never gets the asterisks. A range
    // then reads "*start : end*".
    if (GetVariable(SysVars().IsRep).ToLogical())
        text = "*" + text + "*";
    SetText(result, text);
    return 0;
}

// A missing argument counts as 0 and gives the sale price caption; numbers outside 0 to 2 give an
// empty text.
int PrH(CEval&, CEvalArgs& a, CValue& result)
{
    switch (args::Int(a, 0, 0)) {
    case 0: SetText(result, LoadString(kSalePrices)); break;
    case 1: SetText(result, LoadString(kPurchasePrices)); break;
    case 2: SetText(result, LoadString(kMarkup)); break;
    default: SetText(result, ""); break;
    }
    return 0;
}

int GetVname(CEval&, CEvalArgs& a, CValue& result)
{
    SetText(result, args::IsString(a, 0) ? DocTypeName(args::Text(a, 0)) : std::string());
    return 0;
}

int GetFcode(CEval&, CEvalArgs& a, CValue& result)
{
    std::string store = args::Text(a, 0);
    // Without a store code the current one from T_SCODE is used.
    if (store.empty())
        store = CTradeVars::T_SCODE();
    // Lookup leaves the firm code untouched only when the stores cannot be opened.
    const std::string untouched(1, '\x01');
    std::string name, firm = untouched;
    CStoreEvents::Lookup(store, name, &firm);
    // If the marker is still there, result is left alone; a store whose firm code is empty still
    // sets an empty text.
    if (firm != untouched)
        SetText(result, firm);
    return 0;
}

int ShopName(CEval&, CEvalArgs& a, CValue& result)
{
    std::string texts[3];
    const std::string* given[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i)
        if (args::IsString(a, i)) {
            texts[i] = args::Text(a, i);
            given[i] = &texts[i];
        }
    // The two range values must be arrays, whereas sender and receiver below take any value that
    // was passed. Null tells DocRangeText that one is absent.
    CValue* first = args::Has(a, 4) && a[4].IsArray() ? &a[4].Deref() : nullptr;
    CValue* second = args::Has(a, 5) && a[5].IsArray() ? &a[5].Deref() : nullptr;
    CValue* sender = args::Has(a, 6) ? &a[6].Deref() : nullptr;
    CValue* receiver = args::Has(a, 7) ? &a[7].Deref() : nullptr;
    SetText(result, DocRangeText(given[0], given[1], given[2], args::Int(a, 3, 0), first, second, sender, receiver));
    return 0;
}

// One row of the registration table: the name scripts call and the handler that answers it.
struct CTradeFunction {
    const char* name;
    CEvalHandler handler;
};

// In the order of registration. The posting's, the lines' and the trade windows' bodies are their
// defaults here.
const CTradeFunction kFunctions[] = {
    {"YE_H", YeH},
    {"DISP_DNUM", DispDnum},
    {"VTYPE", Vtype},
    {"NO_KAS", NoKas},
    {"SET_OPL", SetOpl},
    {"SET_AV", SetAv},
    {"REST_OPL", RestOpl},
    {"OPL_SET", OplSet},
    {"DOC_NAME", DocName},
    {"GET_FIRM", GetFirm},
    {"TGGL", Tggl},
    {"NO_ORST", NoOrst},
    {"DUP_OPL", DupOpl},
    {"IS_RET", TypePredicate<IsRetType>},
    {"IS_ONE", TypePredicate<IsOneType>},
    {"IS_TIN", TypePredicate<IsTinType>},
    {"DISP_HD", DispHd},
    {"PR_H", PrH},
    {"VDOL", Zero},
    {"RNC", Zero},
    {"KOB", Zero},
    {"SRP", Zero},
    {"IS_MIMO", TypePredicate<IsMimoType>},
    {"SET_HSUM", NoResult},
    {"GET_VNAME", GetVname},
    {"T_SELL", TSell},
    {"GET_FCODE", GetFcode},
    {"SHOP_NAME", ShopName},
    {"GET_NDS", GetNds},
    {"GET_REST", GetRest},
};
// Adding or removing a row stops the build until this count is changed with it.
static_assert(std::size(kFunctions) == 30);

} // namespace

void RegisterTradeFunctions(CEval& eval)
{
    for (const CTradeFunction& f : kFunctions)
        eval.AddFunction(f.name, f.handler); // refused, and so kept, when the framework has the name
}
