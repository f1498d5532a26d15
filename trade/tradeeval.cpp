#include "trade/tradeeval.h"

#include "builtins/library.h"
#include "shell/period.h"
#include "trade/tradefuncs.h"
#include "trade/tradevars.h"

namespace {

constexpr int kBadArguments = 524; // "Ошибочные аргументы функции!"

// The sub-period code of the working period, for the file names of the table list, while the
// script library does not give it (its own registration comes first and wins).
int PeriodCode(CEval&, CEvalArgs&, CValue& result)
{
    result = CValue::FromString(GetPeriod() ? GetPeriod()->m_numberPrefix.c_str() : "");
    return 0;
}

// SYSVALUE through the interpreter's own body, while the script library does not register it.
int SysValueBuiltin(CEval& eval, CEvalArgs& args, CValue& result) { return eval.SysValue(args, result); }

} // namespace

CTradeEval::CTradeEval(const std::string& programFolder) : CEval(programFolder)
{
    RegisterScriptLibrary(*this);
    RegisterTradeVariables(*this);
    RegisterTradeFunctions(*this);
    if (!FindName("Fd_Npp"))
        AddFunction("Fd_Npp", PeriodCode);
    if (!FindName("SYSVALUE"))
        AddFunction("SYSVALUE", SysValueBuiltin);
}

int CTradeEval::SysValue(CEvalArgs& args, CValue& result)
{
    if (args.count == 0)
        return kBadArguments;
    if (args[0].IsNumeric() && args[0].ToInt() == kReportIndexFlag) {
        result = CValue::FromLogical(false);
        return 0;
    }
    return CEval::SysValue(args, result);
}
