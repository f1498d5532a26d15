/*
 * Keeps one process-wide pointer to the services the trade rules call. While it is null,
 * TradeServices hands out g_none, so callers need no null check and see their selections and
 * prompts as cancelled. SetTradeServices returns the pointer it replaces, which lets nested
 * CTradeServicesScope objects unwind in reverse order.
 */
#include "trade/services.h"

namespace {

// No window is open and none can be run: every selection is cancelled.
class CNoServices : public CTradeServices {
public:
    bool SelectInWindow(int, const CValue&) override { return false; }
    bool CallWindow(int, int, const CValue&) override { return false; }
    bool OpenWindow(int, int) override { return false; }
    bool Reopen(int) override { return false; }
    void MarkReload(int, bool) override {}
    int WindowNumber(const CValue&) override { return 0; }
    bool IsWindowOpen(int) override { return false; }
    int ActiveTableWindow() override { return 0; }
    int OpenerOf(int) override { return 0; }
    int AccessLevel(int) override { return 0; }
    bool PromptValue(const std::string&, CValue&, int, int) override { return false; }
    void RebuildMenus() override {}
    std::vector<CTradeMenuItem> PopupItems(int) override { return {}; }
    bool HasPopup(int) override { return false; }
    CTradeTakerState ItemTaker() override { return {}; }
    void HelpPopup(int) override {}
};

CNoServices g_none;
CTradeServices* g_services = nullptr;

} // namespace

CTradeServices& TradeServices() { return g_services ? *g_services : g_none; }

CTradeServices* SetTradeServices(CTradeServices* services)
{
    CTradeServices* previous = g_services;
    // Not owned, so the object must outlive its installation; null puts g_none back in use.
    g_services = services;
    return previous;
}
