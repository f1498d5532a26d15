#include "trade/tradeeval.h"

#include "builtins/library.h"
#include "shell/period.h"
#include "trade/tradevars.h"

namespace {

// The sub-period code of the working period, for the file names of the table list, while the
// script library does not give it (its own registration comes first and wins).
int PeriodCode(CEval&, CEvalArgs&, CValue& result)
{
    result = CValue::FromString(GetPeriod() ? GetPeriod()->m_numberPrefix.c_str() : "");
    return 0;
}

} // namespace

CTradeEval::CTradeEval(const std::string& programFolder) : CEval(programFolder)
{
    RegisterScriptLibrary(*this);
    RegisterTradeVariables(*this);
    if (!FindName("Fd_Npp"))
        AddFunction("Fd_Npp", PeriodCode);
}
