#pragma once
// CAppTradeServices: the trade services of the running program, over the application's window
// objects (selections, calls, opens and window 19's value prompt go to the installed window
// services), menus and help. Window 34's item taker answers "none at work" until that window exists.
#include "trade/services.h"

class CAppTradeServices : public CTradeServices {
public:
    bool SelectInWindow(int window, const CValue& initial) override;
    bool CallWindow(int from, int window, const CValue& initial) override;
    bool OpenWindow(int window, int parent) override;
    bool Reopen(int window) override;
    void MarkReload(int window, bool reopen) override;
    int WindowNumber(const CValue& object) override;
    bool IsWindowOpen(int window) override;
    int ActiveTableWindow() override;
    int OpenerOf(int window) override;
    int AccessLevel(int window) override;
    bool PromptValue(const std::string& prompt, CValue& value, int width, int decimals) override;
    void RebuildMenus() override;
    std::vector<CTradeMenuItem> PopupItems(int popup) override;
    bool HasPopup(int popup) override;
    CTradeTakerState ItemTaker() override;
    void HelpPopup(int contextId) override;
    std::unique_ptr<CTradeBusyPhase> BeginBusy(int window) override;
};
