#pragma once
// CTradeEval: the program's interpreter. Its constructor registers, after the base names, the
// script library and then the trade module's system variables and functions; a name the framework
// has already keeps the framework's entry.
#include "core/eval.h"

class CTradeEval : public CEval {
public:
    static constexpr int kReportIndexFlag = 33182;

    explicit CTradeEval(const std::string& programFolder = ProgramFolderPath());

    // SYSVALUE: 524 without arguments; 33182 the journal's report-index flag (.F. while no journal
    // window answers it); every other code the framework's.
    int SysValue(CEvalArgs& args, CValue& result) override;
};
