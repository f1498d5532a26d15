#pragma once
// CTradeServices: what the trade rules need of the windows and menus. The rules never reach a window
// object themselves: the application forwards these to its window registry and menus, and the tests
// give a recording fake. Window numbers are the numbers of the window descriptions; 0 means none.
#include <memory>
#include <string>
#include <vector>

#include "core/value.h"

// One item of a popup menu as the menu tables give it (CP1251 text with its '&' marks).
struct CTradeMenuItem {
    std::string text;
    int id = 0;
};

// Window 34's item taker as the period rules see it.
struct CTradeTakerState {
    bool active = false;        // an item taking is at work
    bool soldItems = false;     // it takes back from sales
    bool restStatement = false; // it works for the rest statement
    CValue targetStart;         // period start of the document that receives the items
};

// A window's busy phase (its painting held, the wait cursor and the status text), until it goes.
class CTradeBusyPhase {
public:
    virtual ~CTradeBusyPhase() = default;
};

class CTradeServices {
public:
    virtual ~CTradeServices() = default;

    // Window n run for a selection, starting on `initial`; true when a row was chosen, whose values
    // Last_S then holds.
    virtual bool SelectInWindow(int window, const CValue& initial) = 0;
    // The same run as a call from the open window `from`.
    virtual bool CallWindow(int from, int window, const CValue& initial) = 0;
    virtual bool OpenWindow(int window, int parent) = 0;
    virtual bool Reopen(int window) = 0;
    // The window redoes its rows at its next idle pass; with reopen, it is reopened then.
    virtual void MarkReload(int window, bool reopen) = 0;
    // The number of the window a window object names; 0 when the value is no window object.
    virtual int WindowNumber(const CValue& object) = 0;
    virtual bool IsWindowOpen(int window) = 0;
    // The number of the active table window; 0 when none is active.
    virtual int ActiveTableWindow() = 0;
    // The window that opened window n; 0 when none or n is not open.
    virtual int OpenerOf(int window) = 0;
    // The user's rights on the window: 0 none, 1 and 2 view, 3 full.
    virtual int AccessLevel(int window) = 0;
    // The value input of window 19; true when confirmed (the value then holds the input).
    virtual bool PromptValue(const std::string& prompt, CValue& value, int width, int decimals) = 0;
    virtual void RebuildMenus() = 0;
    // The items of popup n in their order; none when the popup does not exist.
    virtual std::vector<CTradeMenuItem> PopupItems(int popup) = 0;
    virtual bool HasPopup(int popup) = 0;
    // The item taker of window 34 while that window is open.
    virtual CTradeTakerState ItemTaker() = 0;
    // Shows a help context as a pop-up of the help file.
    virtual void HelpPopup(int contextId) = 0;
    // Begins the busy phase of the open window n; none when it has none.
    virtual std::unique_ptr<CTradeBusyPhase> BeginBusy(int window)
    {
        (void)window;
        return nullptr;
    }
};

// The services the rules use: the ones installed, else a set that finds no window and no menu.
CTradeServices& TradeServices();
// Installs services (not owned; none: the empty set again); returns the ones installed before.
CTradeServices* SetTradeServices(CTradeServices* services);

// Installs services for one scope (a test) and restores the previous ones.
class CTradeServicesScope {
public:
    explicit CTradeServicesScope(CTradeServices& services) : m_previous(SetTradeServices(&services)) {}
    ~CTradeServicesScope() { SetTradeServices(m_previous); }
    CTradeServicesScope(const CTradeServicesScope&) = delete;
    CTradeServicesScope& operator=(const CTradeServicesScope&) = delete;

private:
    CTradeServices* m_previous;
};
