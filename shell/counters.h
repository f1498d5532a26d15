#pragma once
// The numbering counters (table 17): one record per counter, found by its code and a six-character
// sub-key, holding the last number given. The same table holds the accounting period's rows.
#include <string>
#include <vector>

#include "core/dbevents.h"

class CValue;

// What NextDocNumber is asked for; the defaults are a plain counter of six digits.
struct CDocNumberRequest {
    std::string code;
    const CValue* subCode = nullptr; // four characters, or none / empty: four blanks
    const CValue* number = nullptr;  // two digits, or none / empty: two blanks
    std::string prefix;              // counts against the width
    int checkTable = 0;              // numbers whose text (with the suffix) it holds are skipped
    int checkOrder = 0;              // 0: order 1
    int width = 6;
    bool stop = false; // at the end of the range: 538 and false instead of 1 again
    std::string suffix;
};

class CDocNumberEvents : public CDbEvents {
public:
    static constexpr int kTable = 17;

    // The sink of table 17 of the registry.
    CDocNumberEvents();

    void BindFields() override;
    // The next number of the counter as text into `result`: the prefix and the number zero-padded.
    bool NextDocNumber(const CDocNumberRequest& request, CValue& result);
    // The same with the arguments one by one (none: a null pointer, no check table: 0).
    bool NextDocNumber(const std::string& code, CValue& result, const CValue* subCode, const CValue* number,
                       const char* prefix, int checkTable, int width, int checkOrder, bool stop, const char* suffix);
    // The period row of the code and sub-key, created when missing; then RestFlag on it.
    virtual bool OpenCounter(const std::string& code, const std::string& subKey, bool* flagOut, const bool* newFlag);
    virtual bool RestFlag(bool* flagOut, const bool* newFlag);

    int m_code = -1, m_date = -1, m_last = -1, m_rest = -1, m_first = -1, m_npp = -1, m_srest = -1;
    int m_file = -1, m_rfile = -1;

private:
    bool FindOrCreate(const std::string& key, const std::string& code, const std::string& subKey, bool periodRow);
};

// The six-character sub-key of a counter: the sub-code or four blanks, then the number as two
// digits or two blanks.
std::string CounterSubKey(const CValue* subCode, const CValue* number);
