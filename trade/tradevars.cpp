/*
 * Defines the starting values of the trade variables, registers them with the interpreter and
 * implements typed access to them. RegisterTradeVariables stores a handle for each definition;
 * TradeVar later turns an enum value into that handle and then into the interpreter's value. The
 * enum, kVars and g_handles are tied together by position alone. Registration has to come before
 * any read or write.
 */
#include "trade/tradevars.h"

#include <array>

#include "core/eval.h"

namespace {

// The type letter decides which of number, logical and text is the starting value; the other two
// are ignored.
struct CVarDef {
    const char* name;
    char type; // L, N, C
    int number;
    bool logical;
    const char* text;
};

// Rows must follow the order of ETradeVar. N_Var, for example, has index 1 in both and starts at
// 1.
constexpr CVarDef kVars[] = {
    {"IS_KKM", 'L', 0, false, ""},   {"N_Var", 'N', 1, false, ""},     {"IsClk", 'L', 0, false, ""},
    {"Is_Tar", 'L', 0, false, ""},   {"Is_Ag", 'L', 0, false, ""},     {"IsClass", 'L', 0, true, ""},
    {"IsBook", 'L', 0, false, ""},   {"B_Dir", 'C', 0, false, ""},     {"IsAlfa", 'L', 0, false, ""},
    {"IsTo", 'L', 0, false, ""},     {"T_SCODE", 'C', 0, false, ""},   {"IsOpt", 'L', 0, false, ""},
    {"IsPrv", 'L', 0, false, ""},    {"One12", 'L', 0, false, ""},     {"Is_T14", 'L', 0, false, ""},
    {"Is_Inv", 'L', 0, false, ""},   {"Is_Fpr", 'L', 0, false, ""},    {"Is_All", 'L', 0, false, ""},
    {"Is_Svod", 'L', 0, true, ""},   {"NoNds", 'L', 0, false, ""},     {"Cur_Doc", 'C', 0, false, ""},
    {"Cur_From", 'C', 0, false, ""}, {"Cur_Type", 'C', 0, false, ""},  {"Cur_Date", 'C', 0, false, ""},
    {"One_Is", 'C', 0, false, ""},   {"Cur_Opt", 'N', 0, false, ""},   {"InPrice", 'N', 0, false, ""},
    {"Dir_Ed", 'L', 0, false, ""},   {"Is_Okr", 'L', 0, true, ""},     {"Chng_Np", 'L', 0, false, ""},
    {"Is_Fix", 'L', 0, true, ""},    {"Is_Rsl", 'L', 0, false, ""},    {"Is_Idx", 'L', 0, false, ""},
    {"Is_Dat", 'L', 0, true, ""},    {"Is_Msg1", 'L', 0, true, ""},    {"Is_Msg2", 'L', 0, true, ""},
    {"Is_Msg3", 'L', 0, true, ""},   {"Is_Rest", 'L', 0, false, ""},   {"Auto_Opl", 'L', 0, false, ""},
    {"Is_VVV", 'L', 0, false, ""},   {"P_Skid", 'N', 5, false, ""},    {"InSkid", 'L', 0, false, ""},
    {"_DOB1", 'C', 0, false, ""},    {"_DOB2", 'C', 0, false, ""},     {"Is_Zak", 'L', 0, false, ""},
    {"IsTime", 'L', 0, false, ""},   {"FTime", 'N', 0, false, ""},     {"LTime", 'N', 0, false, ""},
    {"SumVed", 'N', 0, false, ""},   {"SumNac", 'N', 0, false, ""},    {"Is_Sells", 'L', 0, true, ""},
    {"On_Sells", 'L', 0, true, ""},  {"Is_VSvod", 'L', 0, false, ""},  {"Is_Recalc", 'L', 0, false, ""},
    {"H_NDS", 'L', 0, false, ""},    {"Move_Dopl", 'L', 0, false, ""}, {"P_NAC", 'N', 20, false, ""},
    {"P_DEC", 'N', 2, false, ""},    {"A_REPS", 'L', 0, false, ""},    {"ONERR23", 'L', 0, false, ""},
    {"IS_RETTO", 'L', 0, false, ""}, {"DIR_KKM", 'C', 0, false, ""},   {"R_KKM", 'N', 0, false, ""},
    {"R_CHANGE", 'L', 0, false, ""}, {"DIR_TMP", 'C', 0, false, ""},   {"AUTO_FO", 'L', 0, true, ""},
    {"AUTO_SEL", 'L', 0, true, ""},  {"OUT_POS", 'N', 2, false, ""},   {"TMP_FILE", 'C', 0, false, "DBOUT"},
    {"MST_RND", 'N', 0, false, ""},
};
// Compares the counts only, so the order of the rows has to be kept by hand.
static_assert(std::size(kVars) == size_t(ETradeVar::Count));

// Filled with -1 because zero-filled entries could not be told from a handle 0.
std::array<int, size_t(ETradeVar::Count)> g_handles = [] {
    std::array<int, size_t(ETradeVar::Count)> a{};
    a.fill(-1);
    return a;
}();

} // namespace

void RegisterTradeVariables(CEval& eval)
{
    for (size_t i = 0; i < std::size(kVars); ++i) {
        const CVarDef& v = kVars[i];
        // AddVariable would reset a variable the framework registered already.
        if (const CEvalName* name = eval.FindName(v.name)) {
            // If the name belongs to something other than a variable, there is no value to point
            // at and the handle stays -1.
            g_handles[i] = name->kind == kNameVariable ? eval.Names().Find(v.name) : -1;
            continue;
        }
        switch (v.type) {
        case 'L': g_handles[i] = eval.AddLogicalVar(v.name, v.logical); break;
        case 'N': g_handles[i] = eval.AddNumericVar(v.name, v.number); break;
        default: g_handles[i] = eval.AddStringVar(v.name, v.text); break;
        }
    }
}

int TradeVarHandle(ETradeVar var) { return g_handles[size_t(var)]; }
const char* TradeVarName(ETradeVar var) { return kVars[size_t(var)].name; }
// Returns the stored value itself, so a change made through the reference is what scripts see
// next.
CValue& TradeVar(ETradeVar var) { return GetVariable(g_handles[size_t(var)]); }

bool CTradeVars::Logical(ETradeVar var) { return TradeVar(var).ToLogical(); }
double CTradeVars::Number(ETradeVar var) { return TradeVar(var).ToDouble(); }
// Copies the view into a string, so the result stays valid when the variable changes later.
std::string CTradeVars::Text(ETradeVar var) { return std::string(TradeVar(var).TextView()); }

CDate CTradeVars::Date(ETradeVar var)
{
    const CValue& v = TradeVar(var);
    // FTime and LTime start as the number 0, which fails IsDate and so gives the null date; a
    // stored empty date does the same.
    return v.IsDate() && !v.IsEmpty() ? v.ToDate() : CDate{};
}

void CTradeVars::SetLogical(ETradeVar var, bool v) { TradeVar(var).SetLogical(v); }
void CTradeVars::SetNumber(ETradeVar var, double v) { TradeVar(var).SetDouble(v); }
void CTradeVars::SetText(ETradeVar var, const std::string& v) { TradeVar(var).SetText(v); }

void CTradeVars::SetDate(ETradeVar var, const CDate& v)
{
    // Assigns a whole new value, so a variable registered as a number becomes a date.
    TradeVar(var) = v.valid ? CValue::FromDate(v) : CValue::EmptyDate();
}
