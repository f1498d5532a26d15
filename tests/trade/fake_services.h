#pragma once
// The windows and menus as the trade tests see them: every call is recorded, and the test sets
// beforehand what a selection gives, which windows are open and what the popups hold. A selection
// with nothing queued for its window is cancelled.
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/eval.h"
#include "core/names.h"
#include "trade/services.h"

class CFakeTradeServices : public CTradeServices {
public:
    struct CCall {
        std::string what; // "select", "call", "open", "reopen", "reload", "prompt", "menus", "help", "busy", "idle"
        int window = 0;
        int other = 0; // the calling or parent window; for reload 1 when reopen; the help id
        CValue value;  // the initial value, or the prompted value
    };

    // The next selection in window n gives these values (Last_S := the array of them).
    void QueueSelection(int window, std::vector<CValue> values) { m_selections[window].push_back(std::move(values)); }
    // The next selection in window n is cancelled.
    void QueueCancel(int window) { m_selections[window].push_back({}); }
    size_t PendingSelections() const
    {
        size_t n = 0;
        for (const auto& [w, q] : m_selections)
            n += q.size();
        return n;
    }

    bool SelectInWindow(int window, const CValue& initial) override
    {
        m_calls.push_back({"select", window, 0, initial});
        return TakeSelection(window);
    }
    bool CallWindow(int from, int window, const CValue& initial) override
    {
        m_calls.push_back({"call", window, from, initial});
        return TakeSelection(window);
    }
    bool OpenWindow(int window, int parent) override
    {
        m_calls.push_back({"open", window, parent, {}});
        return true;
    }
    bool Reopen(int window) override
    {
        m_calls.push_back({"reopen", window, 0, {}});
        return true;
    }
    void MarkReload(int window, bool reopen) override { m_calls.push_back({"reload", window, reopen ? 1 : 0, {}}); }
    int WindowNumber(const CValue& object) override
    {
        // Window objects of the tests are numbers standing for their window.
        return object.IsNumeric() ? object.ToInt() : 0;
    }
    bool IsWindowOpen(int window) override { return m_open.count(window) != 0; }
    int ActiveTableWindow() override { return m_activeTable; }
    int OpenerOf(int window) override
    {
        auto it = m_openers.find(window);
        return it == m_openers.end() ? 0 : it->second;
    }
    int AccessLevel(int window) override
    {
        auto it = m_access.find(window);
        return it == m_access.end() ? 3 : it->second;
    }
    bool PromptValue(const std::string& prompt, CValue& value, int, int) override
    {
        m_calls.push_back({"prompt", 19, 0, value});
        m_prompts.push_back(prompt);
        if (m_promptAnswers.empty())
            return false;
        value = m_promptAnswers.front();
        m_promptAnswers.pop_front();
        return true;
    }
    void RebuildMenus() override { m_calls.push_back({"menus", 0, 0, {}}); }
    std::vector<CTradeMenuItem> PopupItems(int popup) override
    {
        auto it = m_popups.find(popup);
        return it == m_popups.end() ? std::vector<CTradeMenuItem>{} : it->second;
    }
    bool HasPopup(int popup) override { return m_popups.count(popup) != 0; }
    CTradeTakerState ItemTaker() override { return m_taker; }
    void HelpPopup(int contextId) override { m_calls.push_back({"help", 0, contextId, {}}); }
    // A busy phase: "busy" when it begins, "idle" when it ends.
    std::unique_ptr<CTradeBusyPhase> BeginBusy(int window) override
    {
        class CPhase : public CTradeBusyPhase {
        public:
            CPhase(CFakeTradeServices& owner, int window) : m_owner(owner), m_window(window) {}
            ~CPhase() override { m_owner.m_calls.push_back({"idle", m_window, 0, {}}); }

        private:
            CFakeTradeServices& m_owner;
            int m_window;
        };
        m_calls.push_back({"busy", window, 0, {}});
        return std::make_unique<CPhase>(*this, window);
    }

    // The calls of one kind, in order.
    std::vector<CCall> Calls(const std::string& what) const
    {
        std::vector<CCall> out;
        for (const CCall& c : m_calls)
            if (c.what == what)
                out.push_back(c);
        return out;
    }

    std::vector<CCall> m_calls;
    std::set<int> m_open;
    int m_activeTable = 0;
    std::map<int, int> m_openers;
    std::map<int, int> m_access;
    std::map<int, std::vector<CTradeMenuItem>> m_popups;
    std::deque<CValue> m_promptAnswers;
    std::vector<std::string> m_prompts;
    CTradeTakerState m_taker;

private:
    bool TakeSelection(int window)
    {
        auto it = m_selections.find(window);
        if (it == m_selections.end() || it->second.empty())
            return false;
        std::vector<CValue> values = std::move(it->second.front());
        it->second.pop_front();
        if (values.empty())
            return false;
        CValue array;
        array.MakeArray(int(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            array.At(int(i)) = values[i];
        GetVariable(SysVars().Last_S) = array;
        return true;
    }

    std::map<int, std::deque<std::vector<CValue>>> m_selections;
};
