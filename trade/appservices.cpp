/*
 * Answers the trade code's questions about windows, menus and help by looking the object up by its
 * number on each call and keeping no pointer between calls. Selections, opens and value prompts
 * are passed on to the installed window services and answer false when there are none. A number
 * that finds nothing becomes false, 0, an empty list or a null pointer, so callers need no check
 * of their own before asking.
 */
#include "trade/appservices.h"

#include "builtins/winaccess.h"
#include "host/help.h"
#include "shell/mainapp.h"
#include "shell/menus.h"
#include "shell/winservices.h"
#include "windows/datawin.h"
#include "windows/tblwin.h"

namespace {

// Numbers start at 1; a retired window counts as absent even while the application still returns
// it.
CDataWin* Window(int number)
{
    CMainApp* app = GetApp();
    CDataWin* window = app && number > 0 ? app->GetWindow(number) : nullptr;
    return window && !window->IsRetired() ? window : nullptr;
}

// Stricter than Window: the window must also be open. AccessLevel uses the looser lookup, so it
// can answer for a window that is not open.
CDataWin* OpenWindowObject(int number)
{
    CDataWin* window = Window(number);
    return window && window->m_open ? window : nullptr;
}

// Popup numbers start at 1 and the vector at 0, so popup 3 is m_popups[2].
const CMenuPopup* Popup(int number)
{
    CMainApp* app = GetApp();
    if (!app || number < 1 || number > int(app->m_popups.size()))
        return nullptr;
    return app->m_popups[size_t(number) - 1].get();
}

// A NIL initial value gives the window no parameter, so that it loads with its own key.
const CValue* Parameter(const CValue& initial) { return initial.IsNil() ? nullptr : &initial; }

} // namespace

bool CAppTradeServices::SelectInWindow(int window, const CValue& initial)
{
    CWindowServices* windows = WindowServices();
    return windows && windows->SelectInWindow(window, Parameter(initial), false);
}

// When `from` is not an open window, the call becomes a plain selection without a caller.
bool CAppTradeServices::CallWindow(int from, int window, const CValue& initial)
{
    if (CDataWin* caller = OpenWindowObject(from))
        return caller->CallWindow(window, Parameter(initial), false);
    return SelectInWindow(window, initial);
}

bool CAppTradeServices::OpenWindow(int window, int parent)
{
    CWindowServices* windows = WindowServices();
    return windows && windows->OpenWindow(window, OpenWindowObject(parent), false);
}

bool CAppTradeServices::Reopen(int window)
{
    CDataWin* w = OpenWindowObject(window);
    return w && w->Reopen();
}

// Only sets flags. A later call with `reopen` false leaves an earlier pending reopen in place.
void CAppTradeServices::MarkReload(int window, bool reopen)
{
    if (CDataWin* w = OpenWindowObject(window)) {
        w->m_reloadPending = true;
        if (reopen)
            w->m_reopenPending = true;
    }
}

// The tag is tested before Deref, so a value of another type gives 0.
int CAppTradeServices::WindowNumber(const CValue& object)
{
    CDataWin* w = object.Type() == ValueTag::Window ? object.Deref().Window() : nullptr;
    return w ? w->Number() : 0;
}

bool CAppTradeServices::IsWindowOpen(int window) { return OpenWindowObject(window) != nullptr; }

int CAppTradeServices::ActiveTableWindow()
{
    CTblWin* window = ActiveTableView();
    return window ? window->Number() : 0;
}

int CAppTradeServices::OpenerOf(int window)
{
    CDataWin* w = OpenWindowObject(window);
    return w && w->Caller() ? w->Caller()->Number() : 0;
}

int CAppTradeServices::AccessLevel(int window)
{
    CDataWin* w = Window(window);
    return w ? w->m_accessLevel : 0;
}

bool CAppTradeServices::PromptValue(const std::string& prompt, CValue& value, int width, int decimals)
{
    CWindowServices* windows = WindowServices();
    if (!windows)
        return false;
    CPromptRequest request;
    request.prompt = prompt;
    // The request points at the caller's own value, which must outlive the prompt.
    request.value = &value;
    request.type = value.IsDate() ? 'D' : value.IsNumeric() ? 'N' : 'C';
    request.width = width;
    request.decimals = decimals;
    return windows->PromptValue(request);
}

void CAppTradeServices::RebuildMenus()
{
    if (CMainApp* app = GetApp())
        app->RebuildMenus();
}

std::vector<CTradeMenuItem> CAppTradeServices::PopupItems(int popup)
{
    std::vector<CTradeMenuItem> items;
    if (const CMenuPopup* p = Popup(popup))
        for (const CHostMenuItem& item : p->m_items)
            items.push_back({item.text, item.id});
    return items;
}

bool CAppTradeServices::HasPopup(int popup) { return Popup(popup) != nullptr; }

CTradeTakerState CAppTradeServices::ItemTaker() { return {}; }

void CAppTradeServices::HelpPopup(int contextId)
{
    if (CMainApp* app = GetApp(); app && app->Help())
        app->Help()->ShowTopic(contextId, /*popup=*/true);
}

// The returned object owns the lock, which therefore lasts until the caller destroys it. A window
// that is not open gives null.
std::unique_ptr<CTradeBusyPhase> CAppTradeServices::BeginBusy(int window)
{
    class CPhase : public CTradeBusyPhase {
    public:
        explicit CPhase(std::unique_ptr<CBusyLock> lock) : m_lock(std::move(lock)) {}

    private:
        std::unique_ptr<CBusyLock> m_lock;
    };
    CDataWin* w = OpenWindowObject(window);
    return w ? std::make_unique<CPhase>(w->BeginBusy(true)) : nullptr;
}
