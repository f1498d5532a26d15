#pragma once
// Window 14 as far as the login needs it, for tests without the window engine: each choice takes
// the next queued code, else the first user of table 8; an empty code is Esc. Every other window
// opens as asked. Installed for as long as it lives unless other window objects already are.
#include <deque>
#include <string>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/names.h"
#include "shell/winservices.h"

class CLoginWindows : public CWindowServices {
public:
    CLoginWindows()
    {
        if (!WindowServices())
            SetWindowServices(this);
    }
    ~CLoginWindows() override
    {
        if (WindowServices() == this)
            SetWindowServices(nullptr);
    }

    bool BuildWindows() override { return true; }
    void RebuildWindows(int) override {}
    bool OpenWindow(int number, CDataWin*, bool modal) override
    {
        if (number == kUsers && modal)
            Choose();
        return true;
    }
    bool SelectInWindow(int number, const CValue*, bool) override { return number == kUsers && Choose(); }
    bool SetCargo(int number, const CValue& value) override
    {
        if (number != kUsers || !usersWindow)
            return false;
        cargo = value.ToInt();
        return true;
    }
    void PrintWindow(CDataWin*, bool, bool, bool, const char*) override {}
    bool PromptValue(const CPromptRequest&) override { return false; }
    void EditText(CDataWin*, const char*, bool) override {}
    void CloseOpenWindows() override {}
    void SaveLayouts() override {}
    void DeleteWindows() override {}

    // The user chosen at the next login; "" is Esc.
    CLoginWindows& Pick(const std::string& code)
    {
        picks.push_back(code);
        return *this;
    }

    static constexpr int kUsers = 14;
    std::deque<std::string> picks;
    bool usersWindow = true; // false: there is no window 14
    int cargo = -1, choices = 0;

private:
    bool Choose()
    {
        ++choices;
        CValue& lastS = GetVariable(SysVars().Last_S);
        lastS = CValue();
        std::string code;
        if (!picks.empty()) {
            code = picks.front();
            picks.pop_front();
        } else if (CDbTable* users = GetTableByNumber(kUsersTable); users && users->IsTableOpen()) {
            users->GoTop(false);
            if (!users->IsEof())
                code = users->GetTrimmedTextByName("R_CODE");
        }
        if (code.empty())
            return false;
        lastS = CValue::FromString(code.c_str());
        return true;
    }
    static constexpr int kUsersTable = 8;
};
