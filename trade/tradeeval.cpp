/*
 * Builds the program's interpreter by adding names to the base one, and answers a single SYSVALUE
 * code before the base class sees it.
 */
#include "trade/tradeeval.h"

#include "builtins/library.h"
#include "trade/tradefuncs.h"
#include "trade/tradevars.h"

namespace {

constexpr int kBadArguments = 524; // "Ошибочные аргументы функции!"

} // namespace

CTradeEval::CTradeEval(const std::string& programFolder) : CEval(programFolder)
{
    RegisterScriptLibrary(*this);
    RegisterTradeVariables(*this);
    RegisterTradeFunctions(*this);
}

int CTradeEval::SysValue(CEvalArgs& args, CValue& result)
{
    if (args.count == 0)
        return kBadArguments;
    // IsNumeric comes first, so an argument that is not numeric goes to the base unconverted.
    if (args[0].IsNumeric() && args[0].ToInt() == kReportIndexFlag) {
        result = CValue::FromLogical(false);
        return 0;
    }
    return CEval::SysValue(args, result);
}
