#pragma once
// The list of constants (table 18): named formulas grouped by a code, whose values are computed
// once and kept as text in a cache table (table 19) shared by the users of the data folder.
#include <string>
#include <vector>

#include "core/dbevents.h"

class CValue;

class CConstEvents : public CDbEvents {
public:
    static constexpr int kTable = 18;
    static constexpr int kCacheTable = 19;

    // The sink of table 18 of the registry; table 19 is its cache.
    CConstEvents();

    void BindFields() override;
    // The value of the current record of table 18 into `out` (when given); false when table 18 is
    // not open. Without `evaluate` a constant not yet computed gives NIL.
    bool Value(bool evaluate, CValue* out);
    // The cached value of the current record forgotten, so that the next evaluating read computes
    // it anew: window 23 refreshes its rows so where the cache, shared, cannot be emptied.
    void Forget();
    // The constant of the key CODE + SCODE (both at full width); "#ОШИБКА" and false when none.
    bool ValueByKey(CValue& out, const std::string& key);
    // Duplicates every constant of the group `oldCode` under `newCode`.
    void CopyCode(const std::string& oldCode, const std::string& newCode);

    int CodeWidth() const;
    int SubCodeWidth() const;

    // The group the constant being computed belongs to, so that its formula can name the others
    // of its group by sub-code alone; window 23 sets it while it shows a group.
    std::string m_group;
    int m_code = -1, m_scode = -1, m_fml = -1;

private:
    // Keys whose formulas are being computed: a constant that reads itself (or a cycle) is refused.
    std::vector<std::string> m_computing;
    int m_cycles = 0; // cycles met so far
};

// The text a constant that cannot be read gives.
const std::string& ConstErrorText();
