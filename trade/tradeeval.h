#pragma once
// CTradeEval: the program's interpreter. Its constructor registers, after the base names, the
// script library and then the trade module's system variables and functions; a name the framework
// has already keeps the framework's entry.
#include "core/eval.h"

class CTradeEval : public CEval {
public:
    explicit CTradeEval(const std::string& programFolder = ProgramFolderPath());
};
