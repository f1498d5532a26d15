/*
 * Gives C++ code compile-time names for variables that live in the interpreter. A named accessor
 * passes its enum value to one of the generic accessors at the end of the class, which finds the
 * value through the handle and converts it. No copy is kept on the C++ side, so scripts and trade
 * rules see each other's changes at once. RegisterTradeVariables must have run before an accessor
 * is used.
 */
#pragma once
// The trade module's system variables, in their order of registration, and CTradeVars, the typed
// way the trade rules read and write them (the handles are kept when the variables are registered).
// One_Is is registered as a text and used as a logical; FTime and LTime are registered as the
// number 0 and hold dates once the calculation period is set (none: no date).
#include <string>

#include "core/date.h"

// Forward declarations are enough for the references below; code that uses members of CEval or
// CValue has to include core/eval.h.
class CEval;
class CValue;

// The values count up from 0 and serve as array indexes, so they must stay consecutive. A new
// entry needs a row at the same place in kVars.
enum class ETradeVar {
    IS_KKM,
    N_Var,
    IsClk,
    Is_Tar,
    Is_Ag,
    IsClass,
    IsBook,
    B_Dir,
    IsAlfa,
    IsTo,
    T_SCODE,
    IsOpt,
    IsPrv,
    One12,
    Is_T14,
    Is_Inv,
    Is_Fpr,
    Is_All,
    Is_Svod,
    NoNds,
    Cur_Doc,
    Cur_From,
    Cur_Type,
    Cur_Date,
    One_Is,
    Cur_Opt,
    InPrice,
    Dir_Ed,
    Is_Okr,
    Chng_Np,
    Is_Fix,
    Is_Rsl,
    Is_Idx,
    Is_Dat,
    Is_Msg1,
    Is_Msg2,
    Is_Msg3,
    Is_Rest,
    Auto_Opl,
    Is_VVV,
    P_Skid,
    InSkid,
    // DOB1 and DOB2 are registered with a leading underscore, as _DOB1 and _DOB2. TradeVarName
    // gives that form, which is the one scripts must use.
    DOB1,
    DOB2,
    Is_Zak,
    IsTime,
    FTime,
    LTime,
    SumVed,
    SumNac,
    Is_Sells,
    On_Sells,
    Is_VSvod,
    Is_Recalc,
    H_NDS,
    Move_Dopl,
    P_NAC,
    P_DEC,
    A_REPS,
    ONERR23,
    IS_RETTO,
    DIR_KKM,
    R_KKM,
    R_CHANGE,
    DIR_TMP,
    AUTO_FO,
    AUTO_SEL,
    OUT_POS,
    TMP_FILE,
    MST_RND,
    // Not a variable: it gives the number of entries above it, 70, and sizes the handle array. It
    // has to stay last.
    Count
};

// Registers the 70 variables in their order; a name registered before keeps its entry and value.
void RegisterTradeVariables(CEval& eval);
// The variable's handle; -1 before registration.
int TradeVarHandle(ETradeVar var);
// The registered name.
const char* TradeVarName(ETradeVar var);
// The direct way to the value, for code that needs it unconverted, as DispHd does when it formats
// dates. Assigning to the reference can change the type the variable holds.
CValue& TradeVar(ETradeVar var);

// Has no state and only static members. The named accessors fix the C++ type of each variable, so
// a caller cannot read one as the wrong type by mistake; the generic ones leave that choice to the
// caller.
class CTradeVars {
public:
    static bool IS_KKM() { return Logical(ETradeVar::IS_KKM); }
    static void SetIS_KKM(bool v) { SetLogical(ETradeVar::IS_KKM, v); }
    // Starts at 1. This and the other starting values hold only if the framework had not
    // registered the name before.
    static double N_Var() { return Number(ETradeVar::N_Var); }
    static void SetN_Var(double v) { SetNumber(ETradeVar::N_Var, v); }
    static bool IsClk() { return Logical(ETradeVar::IsClk); }
    static void SetIsClk(bool v) { SetLogical(ETradeVar::IsClk, v); }
    static bool Is_Tar() { return Logical(ETradeVar::Is_Tar); }
    static void SetIs_Tar(bool v) { SetLogical(ETradeVar::Is_Tar, v); }
    static bool Is_Ag() { return Logical(ETradeVar::Is_Ag); }
    static void SetIs_Ag(bool v) { SetLogical(ETradeVar::Is_Ag, v); }
    // One of the logicals that start as true; most of them start as false.
    static bool IsClass() { return Logical(ETradeVar::IsClass); }
    static void SetIsClass(bool v) { SetLogical(ETradeVar::IsClass, v); }
    static bool IsBook() { return Logical(ETradeVar::IsBook); }
    static void SetIsBook(bool v) { SetLogical(ETradeVar::IsBook, v); }
    static std::string B_Dir() { return Text(ETradeVar::B_Dir); }
    static void SetB_Dir(const std::string& v) { SetText(ETradeVar::B_Dir, v); }
    static bool IsAlfa() { return Logical(ETradeVar::IsAlfa); }
    static void SetIsAlfa(bool v) { SetLogical(ETradeVar::IsAlfa, v); }
    static bool IsTo() { return Logical(ETradeVar::IsTo); }
    static void SetIsTo(bool v) { SetLogical(ETradeVar::IsTo, v); }
    // GetFcode falls back to this store code when the script passes none.
    static std::string T_SCODE() { return Text(ETradeVar::T_SCODE); }
    static void SetT_SCODE(const std::string& v) { SetText(ETradeVar::T_SCODE, v); }
    static bool IsOpt() { return Logical(ETradeVar::IsOpt); }
    static void SetIsOpt(bool v) { SetLogical(ETradeVar::IsOpt, v); }
    static bool IsPrv() { return Logical(ETradeVar::IsPrv); }
    static void SetIsPrv(bool v) { SetLogical(ETradeVar::IsPrv, v); }
    static bool One12() { return Logical(ETradeVar::One12); }
    static void SetOne12(bool v) { SetLogical(ETradeVar::One12, v); }
    static bool Is_T14() { return Logical(ETradeVar::Is_T14); }
    static void SetIs_T14(bool v) { SetLogical(ETradeVar::Is_T14, v); }
    static bool Is_Inv() { return Logical(ETradeVar::Is_Inv); }
    static void SetIs_Inv(bool v) { SetLogical(ETradeVar::Is_Inv, v); }
    static bool Is_Fpr() { return Logical(ETradeVar::Is_Fpr); }
    static void SetIs_Fpr(bool v) { SetLogical(ETradeVar::Is_Fpr, v); }
    static bool Is_All() { return Logical(ETradeVar::Is_All); }
    static void SetIs_All(bool v) { SetLogical(ETradeVar::Is_All, v); }
    // Starts as true, unlike Is_VSvod, which starts as false.
    static bool Is_Svod() { return Logical(ETradeVar::Is_Svod); }
    static void SetIs_Svod(bool v) { SetLogical(ETradeVar::Is_Svod, v); }
    // Tggl flips this with code 41, but only while InPrice is 1. YeH reads it to decide whether to
    // show its note.
    static bool NoNds() { return Logical(ETradeVar::NoNds); }
    static void SetNoNds(bool v) { SetLogical(ETradeVar::NoNds, v); }
    static std::string Cur_Doc() { return Text(ETradeVar::Cur_Doc); }
    static void SetCur_Doc(const std::string& v) { SetText(ETradeVar::Cur_Doc, v); }
    static std::string Cur_From() { return Text(ETradeVar::Cur_From); }
    static void SetCur_From(const std::string& v) { SetText(ETradeVar::Cur_From, v); }
    // Tggl reads this type to decide whether the price mode may change in window 34.
    static std::string Cur_Type() { return Text(ETradeVar::Cur_Type); }
    static void SetCur_Type(const std::string& v) { SetText(ETradeVar::Cur_Type, v); }
    // Held and returned as text, so it goes through Text and not through Date as FTime and LTime
    // do.
    static std::string Cur_Date() { return Text(ETradeVar::Cur_Date); }
    static void SetCur_Date(const std::string& v) { SetText(ETradeVar::Cur_Date, v); }
    // Goes through the logical conversion although the variable is registered with type C, so this
    // accessor and the registration disagree on purpose of use.
    static bool One_Is() { return Logical(ETradeVar::One_Is); }
    static void SetOne_Is(bool v) { SetLogical(ETradeVar::One_Is, v); }
    // A number, although the other variables with the Cur_ prefix are texts.
    static double Cur_Opt() { return Number(ETradeVar::Cur_Opt); }
    static void SetCur_Opt(double v) { SetNumber(ETradeVar::Cur_Opt, v); }
    // A double that carries a whole number: Tggl casts it to int before comparing or stepping it.
    // The price mode runs from 0 up to the count the script gives, which is 2 by default.
    static double InPrice() { return Number(ETradeVar::InPrice); }
    static void SetInPrice(double v) { SetNumber(ETradeVar::InPrice, v); }
    static bool Dir_Ed() { return Logical(ETradeVar::Dir_Ed); }
    static void SetDir_Ed(bool v) { SetLogical(ETradeVar::Dir_Ed, v); }
    // Starts as true, as do Is_Fix and Is_Dat below.
    static bool Is_Okr() { return Logical(ETradeVar::Is_Okr); }
    static void SetIs_Okr(bool v) { SetLogical(ETradeVar::Is_Okr, v); }
    static bool Chng_Np() { return Logical(ETradeVar::Chng_Np); }
    static void SetChng_Np(bool v) { SetLogical(ETradeVar::Chng_Np, v); }
    static bool Is_Fix() { return Logical(ETradeVar::Is_Fix); }
    static void SetIs_Fix(bool v) { SetLogical(ETradeVar::Is_Fix, v); }
    static bool Is_Rsl() { return Logical(ETradeVar::Is_Rsl); }
    static void SetIs_Rsl(bool v) { SetLogical(ETradeVar::Is_Rsl, v); }
    static bool Is_Idx() { return Logical(ETradeVar::Is_Idx); }
    static void SetIs_Idx(bool v) { SetLogical(ETradeVar::Is_Idx, v); }
    static bool Is_Dat() { return Logical(ETradeVar::Is_Dat); }
    static void SetIs_Dat(bool v) { SetLogical(ETradeVar::Is_Dat, v); }
    // The three Is_Msg flags are separate variables and all start as true, so switching one off
    // leaves the others on.
    static bool Is_Msg1() { return Logical(ETradeVar::Is_Msg1); }
    static void SetIs_Msg1(bool v) { SetLogical(ETradeVar::Is_Msg1, v); }
    static bool Is_Msg2() { return Logical(ETradeVar::Is_Msg2); }
    static void SetIs_Msg2(bool v) { SetLogical(ETradeVar::Is_Msg2, v); }
    static bool Is_Msg3() { return Logical(ETradeVar::Is_Msg3); }
    static void SetIs_Msg3(bool v) { SetLogical(ETradeVar::Is_Msg3, v); }
    static bool Is_Rest() { return Logical(ETradeVar::Is_Rest); }
    static void SetIs_Rest(bool v) { SetLogical(ETradeVar::Is_Rest, v); }
    static bool Auto_Opl() { return Logical(ETradeVar::Auto_Opl); }
    static void SetAuto_Opl(bool v) { SetLogical(ETradeVar::Auto_Opl, v); }
    static bool Is_VVV() { return Logical(ETradeVar::Is_VVV); }
    static void SetIs_VVV(bool v) { SetLogical(ETradeVar::Is_VVV, v); }
    // Starts at 5, while InSkid next to it is a separate logical that starts as false.
    static double P_Skid() { return Number(ETradeVar::P_Skid); }
    static void SetP_Skid(double v) { SetNumber(ETradeVar::P_Skid, v); }
    static bool InSkid() { return Logical(ETradeVar::InSkid); }
    static void SetInSkid(bool v) { SetLogical(ETradeVar::InSkid, v); }
    static std::string DOB1() { return Text(ETradeVar::DOB1); }
    static void SetDOB1(const std::string& v) { SetText(ETradeVar::DOB1, v); }
    static std::string DOB2() { return Text(ETradeVar::DOB2); }
    static void SetDOB2(const std::string& v) { SetText(ETradeVar::DOB2, v); }
    static bool Is_Zak() { return Logical(ETradeVar::Is_Zak); }
    static void SetIs_Zak(bool v) { SetLogical(ETradeVar::Is_Zak, v); }
    static bool IsTime() { return Logical(ETradeVar::IsTime); }
    static void SetIsTime(bool v) { SetLogical(ETradeVar::IsTime, v); }
    // Gives the null date until a date has been stored, so callers should test valid before using
    // it.
    static CDate FTime() { return Date(ETradeVar::FTime); }
    // Passing the null date clears the variable to an empty date and not back to the number 0;
    // FTime reads both as the null date.
    static void SetFTime(const CDate& v) { SetDate(ETradeVar::FTime, v); }
    // The second bound of the range DispHd prints after FTime. The two are stored separately, and
    // nothing here checks their order.
    static CDate LTime() { return Date(ETradeVar::LTime); }
    static void SetLTime(const CDate& v) { SetDate(ETradeVar::LTime, v); }
    static double SumVed() { return Number(ETradeVar::SumVed); }
    static void SetSumVed(double v) { SetNumber(ETradeVar::SumVed, v); }
    static double SumNac() { return Number(ETradeVar::SumNac); }
    static void SetSumNac(double v) { SetNumber(ETradeVar::SumNac, v); }
    // Starts as true, and so does On_Sells below.
    static bool Is_Sells() { return Logical(ETradeVar::Is_Sells); }
    static void SetIs_Sells(bool v) { SetLogical(ETradeVar::Is_Sells, v); }
    static bool On_Sells() { return Logical(ETradeVar::On_Sells); }
    static void SetOn_Sells(bool v) { SetLogical(ETradeVar::On_Sells, v); }
    static bool Is_VSvod() { return Logical(ETradeVar::Is_VSvod); }
    static void SetIs_VSvod(bool v) { SetLogical(ETradeVar::Is_VSvod, v); }
    static bool Is_Recalc() { return Logical(ETradeVar::Is_Recalc); }
    static void SetIs_Recalc(bool v) { SetLogical(ETradeVar::Is_Recalc, v); }
    static bool H_NDS() { return Logical(ETradeVar::H_NDS); }
    static void SetH_NDS(bool v) { SetLogical(ETradeVar::H_NDS, v); }
    static bool Move_Dopl() { return Logical(ETradeVar::Move_Dopl); }
    static void SetMove_Dopl(bool v) { SetLogical(ETradeVar::Move_Dopl, v); }
    // Starts at 20, and P_DEC below starts at 2.
    static double P_NAC() { return Number(ETradeVar::P_NAC); }
    static void SetP_NAC(double v) { SetNumber(ETradeVar::P_NAC, v); }
    static double P_DEC() { return Number(ETradeVar::P_DEC); }
    static void SetP_DEC(double v) { SetNumber(ETradeVar::P_DEC, v); }
    static bool A_REPS() { return Logical(ETradeVar::A_REPS); }
    static void SetA_REPS(bool v) { SetLogical(ETradeVar::A_REPS, v); }
    static bool ONERR23() { return Logical(ETradeVar::ONERR23); }
    static void SetONERR23(bool v) { SetLogical(ETradeVar::ONERR23, v); }
    static bool IS_RETTO() { return Logical(ETradeVar::IS_RETTO); }
    static void SetIS_RETTO(bool v) { SetLogical(ETradeVar::IS_RETTO, v); }
    static std::string DIR_KKM() { return Text(ETradeVar::DIR_KKM); }
    static void SetDIR_KKM(const std::string& v) { SetText(ETradeVar::DIR_KKM, v); }
    // A number, whereas R_CHANGE below is a logical despite the same prefix.
    static double R_KKM() { return Number(ETradeVar::R_KKM); }
    static void SetR_KKM(double v) { SetNumber(ETradeVar::R_KKM, v); }
    static bool R_CHANGE() { return Logical(ETradeVar::R_CHANGE); }
    static void SetR_CHANGE(bool v) { SetLogical(ETradeVar::R_CHANGE, v); }
    static std::string DIR_TMP() { return Text(ETradeVar::DIR_TMP); }
    static void SetDIR_TMP(const std::string& v) { SetText(ETradeVar::DIR_TMP, v); }
    // This and AUTO_SEL start as true, unlike Auto_Opl, which starts as false.
    static bool AUTO_FO() { return Logical(ETradeVar::AUTO_FO); }
    static void SetAUTO_FO(bool v) { SetLogical(ETradeVar::AUTO_FO, v); }
    static bool AUTO_SEL() { return Logical(ETradeVar::AUTO_SEL); }
    static void SetAUTO_SEL(bool v) { SetLogical(ETradeVar::AUTO_SEL, v); }
    // Starts at 2 and is returned as a double, so a caller that needs a whole number has to
    // convert it.
    static double OUT_POS() { return Number(ETradeVar::OUT_POS); }
    static void SetOUT_POS(double v) { SetNumber(ETradeVar::OUT_POS, v); }
    // The only text variable with a starting value that is not empty: "DBOUT".
    static std::string TMP_FILE() { return Text(ETradeVar::TMP_FILE); }
    static void SetTMP_FILE(const std::string& v) { SetText(ETradeVar::TMP_FILE, v); }
    // The last variable before Count. One added after it needs an enum entry, a kVars row and its
    // pair of accessors here.
    static double MST_RND() { return Number(ETradeVar::MST_RND); }
    static void SetMST_RND(double v) { SetNumber(ETradeVar::MST_RND, v); }

    // Converts whatever the variable holds at the moment, which may differ from its registered
    // type because scripts and TradeVar can store other types.
    static bool Logical(ETradeVar var);
    static double Number(ETradeVar var);
    // Returns a copy, so changing the string does not change the variable; SetText is needed for
    // that.
    static std::string Text(ETradeVar var);
    // A date, or the null date when the variable holds no date.
    static CDate Date(ETradeVar var);
    // The setters write straight to the interpreter's value and mark no window for reload; a
    // caller that wants one refreshed has to ask for it, as Tggl does.
    static void SetLogical(ETradeVar var, bool v);
    static void SetNumber(ETradeVar var, double v);
    static void SetText(ETradeVar var, const std::string& v);
    // The null date stores an empty date.
    static void SetDate(ETradeVar var, const CDate& v);
};
