#pragma once
// Window 14: the users. At the login everybody chooses himself in it; the administrator ("00")
// adds users, sets their passwords (from window 1) and their levels for the calling window's class
// (from any other window). A password never passes through the window's rows: the column shows a
// mask and a new one is asked in the value input, typed twice.
#include <string>

#include "windows/handler.h"

class CUserWinHandler : public CWinHandler {
public:
    static constexpr int kPasswordCode = 4; // CM_NDISP and CM_NSET of the password/level column
    static constexpr const char* kMask = "**********";

    bool CanLoad(bool reopen) override;
    // While the login waits, Enter and Ctrl+Enter choose the row (W_BRESET) instead of editing it.
    int TranslateCommand(int code) override;
    bool AddRow(bool duplicate, unsigned& record) override;
    bool OnRowAdded(bool duplicate) override;
    bool CanDeleteRows() override;
    bool CanDeleteRow(bool& goOn) override;
    void GetColumnText(int code, CValue& value) override;
    void AccessColumnValue(int code, CValue& value, const CValue* newValue, bool store) override;
    bool CanEditCell(bool clearing) override;

private:
    // The number of the window that opened window 14; 0 without one.
    int CallerNumber() const;
    std::string RowCode() const;
    void ReadColumn(CValue& value);
};
