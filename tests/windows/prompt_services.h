#pragma once
// The window services of the engine with a prompt that answers as the test sets it and a print
// that only notes the window; everything else goes to the real services.
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/value.h"
#include "shell/winservices.h"
#include "windows/datawin.h"

class CPromptServices : public CWindowServices {
public:
    explicit CPromptServices(CWindowServices& real) : m_real(real) {}
    bool BuildWindows() override { return m_real.BuildWindows(); }
    void RebuildWindows(int first) override { m_real.RebuildWindows(first); }
    bool OpenWindow(int number, CDataWin* caller, bool modal) override
    {
        return m_real.OpenWindow(number, caller, modal);
    }
    bool SelectInWindow(int number, const CValue* parameter, bool autoPick) override
    {
        return m_real.SelectInWindow(number, parameter, autoPick);
    }
    bool SetCargo(int number, const CValue& cargo) override { return m_real.SetCargo(number, cargo); }
    void PrintWindow(CDataWin* window, bool toWindow, bool value, bool preview, const char* form) override
    {
        printed.emplace_back(window ? window->Number() : 0, preview);
        (void)toWindow, (void)value, (void)form;
    }
    // The queued texts first (an empty queue: the number `value`, or cancel without `answer`).
    bool PromptValue(const CPromptRequest& request) override
    {
        prompts.push_back(request.prompt);
        starts.push_back(request.value ? std::string(request.value->TextView()) : std::string());
        startValues.push_back(request.value ? *request.value : CValue());
        if (!texts.empty()) {
            const std::pair<bool, std::string> next = texts.front();
            texts.pop_front();
            if (next.first)
                *request.value = CValue::FromString(next.second.c_str());
            return next.first;
        }
        if (!answer)
            return false;
        *request.value = CValue::FromInt(value);
        return true;
    }
    void EditText(CDataWin* caller, const char* title, bool readOnly) override
    {
        m_real.EditText(caller, title, readOnly);
    }
    void CloseOpenWindows() override { m_real.CloseOpenWindows(); }
    void SaveLayouts() override { m_real.SaveLayouts(); }
    void DeleteWindows() override { m_real.DeleteWindows(); }

    void AnswerText(const std::string& text) { texts.emplace_back(true, text); }
    void AnswerCancel() { texts.emplace_back(false, std::string()); }

    bool answer = true;
    int value = 0;
    std::deque<std::pair<bool, std::string>> texts; // CP1251
    std::vector<std::string> prompts;
    std::vector<std::string> starts; // the value each prompt started from, as text
    std::vector<CValue> startValues;
    std::vector<std::pair<int, bool>> printed;

private:
    CWindowServices& m_real;
};
