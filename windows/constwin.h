#pragma once
// Window 23: the constants of one group (`_UD`), their values through the cache (table 19),
// blank with `D_Empty`; opening evaluates every loaded constant anew, and a new constant is
// numbered 10 past the group's last.
#include "windows/handler.h"

class CConstEvents;

class CConstWinHandler : public CWinHandler {
public:
    static constexpr int kValueCode = 1; // CM_NDISP and CM_NSET of the value column
    static constexpr int kStep = 10;

    bool CanLoad(bool reopen) override;
    bool OnRowsLoaded() override;
    void OnShown() override;
    void GetColumnText(int code, CValue& value) override;
    void AccessColumnValue(int code, CValue& value, const CValue* newValue, bool store) override;
    bool OnRowAdded(bool duplicate) override;
    // A formula typed here shows its own value, not the one cached before it.
    void OnCellEdited() override;

private:
    static CConstEvents* Constants();
    // The cache emptied and every loaded constant evaluated anew.
    void EvaluateRows();
    bool m_blank = false;
};
