#pragma once
// The script library over the window engine: the table window 30 on ITEMS of the windows' fixture
// (rows by name: Вишня 7, Груша 12.5, Слива 1, Яблоко 5), the scripted frames, and the variable W
// holding window 30's object.
#include <initializer_list>
#include <string_view>

#include "builtins/library.h"
#include "library_fixture.h"
#include "tests/windows/tblwin_fixture.h"

class WindowScriptTest : public TblWinTest {
protected:
    WindowScriptTest()
    {
        RegisterScriptLibrary(m_eval);
        m_eval.SetShowErrors(false);
        RunScript(m_eval, "PUBLICS('W', 'A', 'X', 'N')");
        SetUser("1");
    }
    // Window 30 built and opened, W its object.
    CTblWin* OpenItems()
    {
        MakeItems({{"Яблоко", 5}, {"Груша", 12.5}, {"Вишня", 7}, {"Слива", 1}});
        MakeWindow();
        CTblWin* w = Open30();
        if (w)
            RunScript(m_eval, "W := GETFRAME(30)");
        return w;
    }
    CValue Run(std::string_view utf8) { return RunScript(m_eval, utf8); }
    void Check(const Case& c) { CheckScript(m_eval, c); }
    void CheckAll(std::initializer_list<Case> cases)
    {
        for (const Case& c : cases)
            CheckScript(m_eval, c);
    }
};
