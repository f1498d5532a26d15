// The window objects and the window services of the application.
#include "windows/winobjects.h"
#include "windows/tblwin.h"
#include "windows/txtwin.h"

#include <algorithm>
#include <cstdlib>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "res/strings.h"
#include "shell/mainapp.h"
#include "shell/users.h"
#include "windows/datawin.h"
#include "windows/windesc.h"

namespace {

// Builds the window objects from the definition table and offers the services that open, print,
// prompt, edit text and save layouts through them. BuildWindows fills the application's registry
// by window number, leaving empty places for numbers without a usable row. The services look a
// window up there and run it through CDataWin::OpenAndShow, mostly as modal. RebuildWindows moves
// replaced objects to m_retired, where they live until DeleteWindows, so pointers still held
// elsewhere stay valid. InstallWindowEngine must run first, as it registers the classes and the
// services.
constexpr int kPrintWindow = 17;
constexpr int kInputWindow = 19;
constexpr int kTextWindow = 7;
constexpr int kMsgEditorBusy = 761;
constexpr int kStrSearch = 760;
constexpr int kPrintToWindow = 32800;
constexpr int kPrintPreview = 57609;
constexpr int kPrint = 57607;

// The highest included number: from the last row in the order back over rows not included.
int HighestNumber(CDbTable& t, CWinDefEvents& sink)
{
    // If the last rows are 9 and 12 and 12 is not included, the result is 9. An empty table, or
    // one with no included row, gives -1, and BuildWindows then makes a registry of no windows.
    t.GoBottom(false);
    if (t.IsEof())
        return -1;
    for (;;) {
        if (sink.RowIncluded())
            return std::atoi(sink.RowId().c_str());
        t.Skip(-1, false);
        if (t.IsBof())
            return -1;
    }
}

} // namespace

bool CDataWin::TakePromptValue(CValue& value)
{
    value = m_input.value;
    return true;
}

CWindowObjects::CWindowObjects(CMainApp& app) : m_app(app) {}

CWindowObjects::~CWindowObjects()
{
    // Only the object that is still registered clears the globals; one already replaced must not
    // remove its successor.
    if (WindowServices() == this) {
        SetWindowServices(nullptr);
        SetWindowClassLookup(nullptr);
    }
}

std::shared_ptr<CDataWin> CWindowObjects::CreateWindowObject(int n)
{
    CWinDefEvents* sink = GetWinDefEvents();
    CDbTable* t = GetTableByNumber(CWinDefEvents::kTable);
    if (!sink || !t)
        return nullptr;
    const std::string key = WindowKey(n);
    if (!t->Seek(key, false))
        return nullptr;
    // Several rows may share a number, and the first included one describes the window. The seek
    // lands on the first of them, and the walk ends at another key or the end of the table.
    while (!t->IsEof() && sink->RowId() == key && !sink->RowIncluded())
        t->Skip(1, false);
    if (t->IsEof() || sink->RowId() != key)
        return nullptr;
    std::shared_ptr<CDataWin> window = MakeWindowObject(sink->RowType());
    window->m_type = sink->RowType();
    window->m_number = n;
    window->m_start = sink->RowStart();
    return window;
}

bool CWindowObjects::BuildWindows()
{
    CWinDefEvents* sink = GetWinDefEvents();
    if (!sink)
        return false;
    const std::string folder = DbMapPath(std::string(GetVariable(SysVars().Sys_Dir).TextView()));
    // Saved settings are merged before the tables are opened for use, so the windows below are
    // built from the merged rows.
    if (!sink->MergeSavedSettings(folder))
        return false;
    CDbUseSet use(CWinDefEvents::kTable, 1);
    use.Add(CColDefEvents::kTable, 1);
    use.Add(CColDefEvents::kListTable, 1);
    if (!use.Open())
        return false;
    CDbTable* t = GetTableByNumber(CWinDefEvents::kTable);
    // Numbers stop at 255. The registry has one place more than the highest number, because it
    // starts at 0: a highest of 12 gives 13 places.
    const int highest = std::min(HighestNumber(*t, *sink), 255);
    m_app.SetWindowCount(highest + 1);
    for (int n = 0; n <= highest; ++n) {
        std::shared_ptr<CDataWin> window = CreateWindowObject(n);
        // Only windows marked to load at the start read their full description now; the others
        // have just type, number and start flag.
        if (window && window->m_start)
            window->LoadDescription(true);
        // A number without a row stores null, which is why users of GetWindow test its result.
        m_app.SetWindow(n, std::move(window));
    }
    return true;
}

void CWindowObjects::RebuildWindows(int first)
{
    for (int n = std::max(first, 0); n < m_app.WindowCount(); ++n) {
        CDataWin* window = m_app.GetWindow(n);
        if (!window)
            continue;
        // The registry gives the object up; it stays alive, retired, for whoever still holds it.
        std::shared_ptr<CDataWin> held = m_app.TakeWindow(n);
        held->Retire();
        // The plain pointers to the old window are dropped here, so no later command or print
        // reaches a retired object through them.
        if (m_app.m_activeWindow == held.get())
            m_app.m_activeWindow = nullptr;
        if (m_printed == held.get())
            m_printed = nullptr;
        m_retired.push_back(std::move(held));
    }
    const CValue& current = GetVariable(SysVars().CUR_W);
    // CUR_W is a script variable and can hold a window too, so it is emptied when that window has
    // been retired.
    if (current.Window() && current.Window()->IsRetired())
        GetVariable(SysVars().CUR_W) = CValue();
    BuildWindows();
    OpenWindow(1, nullptr, false);
}

bool CWindowObjects::OpenWindow(int number, CDataWin* caller, bool modal)
{
    CDataWin* window = m_app.GetWindow(number);
    return window && CDataWin::OpenAndShow(window, caller, modal, false, nullptr, false);
}

bool CWindowObjects::SelectInWindow(int number, const CValue* parameter, bool autoPick)
{
    // The last pick is cleared first; otherwise a value left from an earlier selection would pass
    // for a new one when nothing is chosen.
    GetVariable(SysVars().Last_S) = CValue();
    CDataWin* window = m_app.GetWindow(number);
    if (!window)
        return false;
    const bool ok = CDataWin::OpenAndShow(window, nullptr, /*modal=*/true, /*pick=*/true, parameter, autoPick);
    return ok && !GetVariable(SysVars().Last_S).IsNil();
}

bool CWindowObjects::SetCargo(int number, const CValue& cargo)
{
    CDataWin* window = m_app.GetWindow(number);
    if (!window || window->IsRetired())
        return false;
    window->m_cargo = cargo;
    return true;
}

void CWindowObjects::PrintWindow(CDataWin* window, bool toWindow, bool value, bool preview, const char* form)
{
    // A non-zero print command means a print is already running, and a second would overwrite its
    // job. The print window itself is never printed.
    if (m_app.m_printCommand != 0 || !window || window->Number() == kPrintWindow)
        return;
    CDataWin* setup = m_app.GetWindow(kPrintWindow);
    if (!setup || !setup->CreateHandler() || !setup->Handler())
        return;
    m_job = CPrintJob{};
    // A window may name another number to print under: window 12 with print number 30 has target
    // 30, and with 0 it has target 12.
    m_job.target = window->m_printNumber != 0 ? window->m_printNumber : window->Number();
    m_printed = window;
    if (toWindow) {
        m_app.m_printCommand = kPrintToWindow;
        m_job.toWindow = true;
        m_job.value = value;
    } else {
        m_job.preview = preview;
        m_job.direct = !preview;
        m_app.m_printCommand = preview ? kPrintPreview : kPrint;
    }
    m_job.form = form ? form : "";
    // Is_Print, the job and m_printed describe the print only during the modal call below. All are
    // reset once it returns, whatever the result.
    GetVariable(SysVars().Is_Print) = CValue::FromLogical(true);
    CDataWin::OpenAndShow(setup, nullptr, /*modal=*/true, false, nullptr, false);
    GetVariable(SysVars().Is_Print) = CValue::FromLogical(false);
    m_app.m_printCommand = 0;
    m_job = CPrintJob{};
    m_printed = nullptr;
}

bool CWindowObjects::PromptValue(const CPromptRequest& r)
{
    CDataWin* window = m_app.GetWindow(kInputWindow);
    if (!window || !r.value || !window->CreateHandler())
        return false;
    if (window->Handler())
        window->Handler()->CanLoad(false);
    window->m_input.callback = r.callback ? *r.callback : CValue();
    window->m_input.password = r.password;
    CPromptSetup& setup = window->m_input.setup;
    setup.type = r.type;
    // A date has a fixed width of 8 and no decimals, whatever the request says.
    setup.width = r.type == 'D' ? 8 : r.width;
    setup.decimals = r.type == 'D' ? 0 : r.decimals;
    setup.valid = r.valid ? *r.valid : CValue();
    setup.search = r.search ? *r.search : CValue();
    setup.title = r.prompt;
    setup.footer = r.search ? LoadString(kStrSearch) : std::string();
    window->SetUpPrompt(*r.value);
    const bool ok = CDataWin::OpenAndShow(window, nullptr, /*modal=*/true, false, nullptr, false);
    setup.valid = CValue();
    setup.search = CValue();
    bool taken = false;
    // The caller's value is written only when the window was accepted and its contents changed.
    // Otherwise it stays as it was and the result is false. This has to come before the wipe,
    // which clears the input it reads.
    if (ok && window->m_changed)
        taken = window->TakePromptValue(*r.value);
    if (r.password) {
        // The password was handed back: no copy of it stays with the window.
        window->WipePrompt();
        window->m_input.password = false;
    }
    window->m_input.callback = CValue();
    return taken;
}

void CWindowObjects::EditText(CDataWin* caller, const char* title, bool readOnly)
{
    CDataWin* window = m_app.GetWindow(kTextWindow);
    if (!window || !window->CreateHandler())
        return;
    // There is a single editor window, so this test comes before its caption and read-only flag
    // are set; a second call must not alter the text being edited.
    if (window->m_open) {
        MessageBoxText({}, kMsgEditorBusy);
        return;
    }
    // The title is shown as it stands: it is added to the caption, never compiled.
    window->m_captionAddition = title ? title : "";
    window->m_readOnly = readOnly;
    CDataWin::OpenAndShow(window, caller, /*modal=*/true, false, nullptr, false);
}

void CWindowObjects::CloseOpenWindows()
{
    for (int n = 0; n < m_app.WindowCount(); ++n)
        if (CDataWin* window = m_app.GetWindow(n); window && window->m_open)
            window->Close();
}

void CWindowObjects::SaveLayouts()
{
    bool any = false, table = false;
    for (int n = 0; n < m_app.WindowCount(); ++n)
        if (CDataWin* window = m_app.GetWindow(n); window && window->m_layoutChanged) {
            any = true;
            // The column table is needed only when a changed window is of type 2 or 3, so it is
            // opened for no other case.
            table = table || window->Type() == 2 || window->Type() == 3;
        }
    if (!any)
        return;
    CDbUseSet use(CWinDefEvents::kTable, 1);
    if (table)
        use.Add(CColDefEvents::kTable, 1);
    if (!use.Open())
        return;
    for (int n = 0; n < m_app.WindowCount(); ++n)
        if (CDataWin* window = m_app.GetWindow(n); window && window->m_layoutChanged)
            window->SaveDescription(true);
}

void CWindowObjects::DeleteWindows()
{
    // These plain pointers do not own their windows and are cleared before the objects they refer
    // to can go.
    m_app.m_activeWindow = nullptr;
    m_printed = nullptr;
    m_app.SetWindowCount(0);
    m_retired.clear();
}

std::unique_ptr<CWindowObjects> InstallWindowEngine(CMainApp& app)
{
    RegisterWindowSinks();
    RegisterTableWindowClass();
    RegisterTextWindowClass();
    auto objects = std::make_unique<CWindowObjects>(app);
    // The global keeps a bare pointer, so the caller must hold the returned object for as long as
    // the services are used; its destructor unregisters them.
    SetWindowServices(objects.get());
    // The lookup keeps a reference to the application, which must outlive it. A window whose
    // description cannot be loaded answers with its own number as the class.
    SetWindowClassLookup([&app](int number, int& windowClass) {
        CDataWin* window = app.GetWindow(number);
        if (!window || window->IsRetired())
            return false;
        windowClass = number;
        if (window->LoadDescription(false))
            windowClass = window->m_rightsClass;
        return true;
    });
    return objects;
}
