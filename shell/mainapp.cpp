/*
 * Runs the application's life: InitInstance takes the desktop's services, reads the profile, calls
 * StartUp for tables, variables, menus and the firm, then makes the frames and logs the user in.
 * SaveAllModified is the orderly close that stores placement and bars, and ExitInstance then
 * closes tables and drops windows and menus. The "Worked" value in the profile links one run to
 * the next: it is set once the main frame is up and cleared by SaveAllModified. In between sit the
 * window registry, indexed by number, and the virtual hooks, whose defaults mostly answer false so
 * that the framework goes on by itself.
 */
#include "shell/mainapp.h"

#include <algorithm>

#include <filesystem>

#include "core/bsreg.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "host/printing.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "host/frames.h"
#include "host/help.h"
#include "host/profile.h"
#include "host/ui.h"
#include "res/ids.h"
#include "res/strings.h"
#include "shell/frames.h"
#include "shell/winservices.h"
#include "shell/period.h"
#include "shell/setupkey.h"
#include "shell/users.h"
#include "xbase/codepage.h"

namespace {

// Set by the constructor and cleared by the destructor, but only while it still points at the
// object being destroyed.
CMainApp* g_app = nullptr;

const char* const kStart = "Start";

const std::string& FirmNotOpenedText()
{
    // Converted once, on the first call; both places that give up on an unopened firm share the
    // text.
    static const std::string text =
        Utf8ToCp1251("Фирма не открыта: её папки недоступны. Работа программы прекращается.");
    return text;
}

} // namespace

CMainApp* GetApp() { return g_app; }

// ---- small records ----

void CIntArray::SetAtGrow(int index, int value)
{
    // A negative index is ignored; otherwise the cast to size_t would ask for a huge array.
    if (index < 0)
        return;
    const size_t needed = size_t(index) + 1;
    if (needed > m_items.size()) {
        if (needed > m_items.capacity()) {
            const int count = int(m_items.size());
            // Without a fixed step the array grows by an eighth of its size, held between 4 and
            // 1024. With 100 elements at capacity 100, storing at index 100 needs 101; the step is
            // 12, so 112 are reserved.
            const int step = m_growBy > 0 ? m_growBy : std::clamp(count / 8, 4, 1024);
            m_items.reserve(std::max(needed, m_items.capacity() + size_t(step)));
        }
        m_items.resize(needed, 0);
    }
    m_items[size_t(index)] = value;
}

// ---- construction and hooks ----

CMainApp::CMainApp() : m_previousHooks(SetDbAppHooks(this)) { g_app = this; }

CMainApp::~CMainApp()
{
    // The path map is a member of this object, so the table layer must let go of it before it is
    // destroyed. InitInstance registers it only once a profile was opened, hence the test.
    if (m_profile)
        SetDbPathMap(nullptr);
    // Hooks that another object registered later stay in place; only this object's own
    // registration is undone.
    if (&DbAppHooks() == this)
        SetDbAppHooks(m_previousHooks);
    if (g_app == this)
        g_app = nullptr;
}

bool CMainApp::GetHelpId(CDataWin*, int windowNumber, int& id)
{
    // Only window 9 has topics of its own, chosen by the form number in N_FORM. Without an
    // evaluator the form stays 0 and gets 131210, the same id as the general rule gives: 131201 +
    // 9.
    if (windowNumber != 9)
        return false;
    int form = 0;
    if (GetEval())
        form = GetVariable(SysVars().N_FORM).ToInt();
    switch (form) {
    case 5: id = 65800; break;
    case 8: id = 65799; break;
    case 11: id = 65802; break;
    case 13: id = 65801; break;
    case 15: id = 65803; break;
    default: id = 131210; break;
    }
    return true;
}

bool CMainApp::OnAppCommand(CDataWin*, int) { return false; }
bool CMainApp::CreateWinHandler(CDataWin*, int, bool&) { return false; }
bool CMainApp::OnMergeTable(CDbTable*, int, double, double) { return false; }
bool CMainApp::OnUpgradeTable(std::string&, int, double) { return false; }
bool CMainApp::MergeTableHook(CDbTable* table, int number, double newVersion, double oldVersion)
{
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::MergeTableHook(table, number, newVersion, oldVersion);
}
void CMainApp::OnFirmOpened() {}
void CMainApp::OnLogin() {}
bool CMainApp::CreateTableEvents(CDbTable&) { return false; }
void CMainApp::SetAppNames() {}
void CMainApp::OnFirmUpdated() {}
void CMainApp::SetHelpPath() {}

bool CMainApp::LoginUser()
{
    CUserEvents* users = GetUserEvents();
    // Without a users' object the login fails, while ReleaseUser below succeeds, as there is
    // nobody to release.
    return users && users->Login(0);
}

bool CMainApp::ReleaseUser()
{
    CUserEvents* users = GetUserEvents();
    return !users || users->Release();
}

// ---- window registry ----

CDataWin* CMainApp::GetWindow(int number) const
{
    // Only the low byte counts: 257 finds window 1, and -1 looks up entry 255.
    const size_t n = size_t(uint8_t(number));
    return n < m_windows.size() ? m_windows[n].get() : nullptr;
}

// Shrinking drops the registry's share of the windows beyond the new count; a negative count
// empties it.
void CMainApp::SetWindowCount(int count) { m_windows.resize(size_t(std::max(count, 0))); }

std::shared_ptr<CDataWin> CMainApp::TakeWindow(int number)
{
    if (number < 0 || size_t(number) >= m_windows.size())
        return nullptr;
    // Moving out leaves an empty entry, so the count and the numbers of the other windows stay as
    // they are.
    return std::move(m_windows[size_t(number)]);
}

void CMainApp::SetWindow(int number, std::shared_ptr<CDataWin> window)
{
    // The upper limit matches GetWindow, which could not reach an entry above 255.
    if (number < 0 || number > 255)
        return;
    if (size_t(number) >= m_windows.size())
        m_windows.resize(size_t(number) + 1);
    m_windows[size_t(number)] = std::move(window);
}

bool CMainApp::IsPlainF1(int key, bool repeat, bool shift, bool control, bool alt)
{
    constexpr int kKeyF1 = 0x70;
    return key == kKeyF1 && !repeat && !shift && !control && !alt;
}

// ---- start ----

void CMainApp::ReadInstallState()
{
    CSetupKey key(m_installState);
    int state = kSetupUnreadable;
    // m_setupStored keeps whether a state was found, apart from the state itself, because the
    // fallback value alone could not tell DecideSetupState that nothing was stored.
    m_setupStored = key.Open(&state, false);
    // Without a stored state the data decides once the table list is loaded.
    m_setupState = m_setupStored ? state : kSetupNormal;
}

CHostPrinting* CMainApp::Printing() const { return m_desktop ? m_desktop->Printing() : nullptr; }

bool CMainApp::InitInstance(CAppDesktop& desktop)
{
    m_desktop = &desktop;
    SetHostUi(&desktop.Ui());
    SetAppNames();
    m_profile = desktop.OpenProfile(LoadString(kStrProfileKey), m_profileName);
    m_installState = desktop.OpenInstallState(LoadString(kStrInstallKey), m_profileName);
    if (!m_profile)
        return false;
    // Drive letters in the tables are each user's own folders (the work folder of a shared firm).
    m_pathMap.LoadDrives(*m_profile);
    SetDbPathMap(&m_pathMap);
    ReadInstallState();

    // A non-zero value means that another copy is running or that the last one never reached
    // SaveAllModified. The two cannot be told apart here, so the user is asked, and a yes ends
    // this start before any table is loaded.
    if (m_profile->GetInt(kStart, "Worked", 0) != 0 && AskYesNo({}, kMsgSecondCopy, true))
        return false;

    m_start.color = m_profile->GetInt(kStart, "Color", 0);
    m_start.picture = m_profile->GetString(kStart, "Picture", "");
    m_start.max = m_profile->GetInt(kStart, "Max", 1);
    m_start.left = m_profile->GetInt(kStart, "Left", 0);
    m_start.top = m_profile->GetInt(kStart, "Top", 0);
    m_start.right = m_profile->GetInt(kStart, "Right", 0);
    m_start.bottom = m_profile->GetInt(kStart, "Bottom", 0);

    if (!StartUp())
        return false;
    // Without a printer of the desktop, forms print into PDF files: they always have a device.
    CHostPrinting* printing = desktop.Printing();
    m_noPrinter = !printing || printing->DefaultPrinter().empty();
    if (m_noPrinter)
        m_printToPdf = true;

    if (!OpenFrames(desktop))
        return false;
    // A missing or unreadable picture leaves none, silently.
    if (m_start.color != 0)
        m_mainFrame->SetBackground(CHostColor(m_start.color), {});
    else if (m_start.picture.empty() || !std::filesystem::is_regular_file(m_start.picture)
             || !m_mainFrame->SetBackground(0, m_start.picture))
        GetVariable(SysVars().NoPic).SetLogical(true);
    // Must come before Show, which uses the placement. With no stored values Max is 1, so the
    // frame starts maximized.
    m_mainFrame->SetPlacement(m_start.max != 0, {m_start.left, m_start.top, m_start.right, m_start.bottom});
    CHostFrames& frames = desktop.Frames();
    frames.SetMenuBar(HostMenuBar());
    m_mainFrame->Show(m_profile->GetBytes(kStart, "Bars"));
    // Read back from the host after Show has restored the bars, so the variables tell what is
    // really on the screen.
    GetVariable(SysVars().ISTOOLS).SetLogical(frames.BarShown(kBarTools));
    GetVariable(SysVars().ISSTATUS).SetLogical(frames.BarShown(kBarStatus));
    if (CWindowServices* windows = WindowServices())
        windows->OpenWindow(1, nullptr, /*modal=*/false);
    // Set once the main frame is up, so that a later start meets it after an abnormal end.
    m_profile->SetInt(kStart, "Worked", 1);
    m_profile->Flush();

    // For a first start this is the first opening of the firm, since StartUp skipped it; for an
    // upgrade the firm is opened a second time, after the tables were updated.
    if (m_setupState == kSetupFirstStart || m_setupState == kSetupUpgrade) {
        FirstStart(/*allFirms=*/true);
        if (!ReopenFirm(/*noLogin=*/true)) {
            // A first start is done only once its firm opens: the next start shows window 9 again.
            MessageBoxText(FirmNotOpenedText());
            return false;
        }
        if (m_firstStartDone)
            WriteSetupState(kSetupNormal);
    }

    m_loggedIn = LoginUser();
    // A failed login still returns true: the exit is posted as a command and ends the program by
    // the usual route, and ExitInstance then reports 1.
    if (!m_loggedIn)
        m_mainFrame->PostCommand(kCmdExit);
    return true;
}

bool CMainApp::OpenFrames(CAppDesktop& desktop)
{
    // Set here as well as in InitInstance, because this method may be called without a start.
    m_desktop = &desktop;
    desktop.Help().SetHelpPath(m_helpPath.empty() ? std::string() : DbMapPath(m_helpPath));
    m_doc = std::make_unique<CDoc>(desktop.Frames());
    m_mainFrame = std::make_unique<CMainFrame>(*this, desktop.Frames(), &desktop.Help());
    return m_mainFrame->Create(m_title);
}

bool CMainApp::StartUp()
{
    CPeriod* period = GetPeriod();
    // Checked first, so that a missing base date stops the start before any table is touched.
    if (!period || period->m_baseDate.IsEmpty()) {
        MessageBoxText({}, kMsgSetNormalDate);
        return false;
    }
    SetHelpPath();
    CEval* eval = GetEval();
    if (!eval)
        return false;
    // An access object installed earlier is kept; the default one only fills a gap.
    if (!eval->TableAccess())
        eval->SetTableAccess(&GetDbTableAccess());
    if (!LoadBases())
        return false;
    // Has to follow LoadBases, since the decision looks at the firm's record in table 9.
    DecideSetupState();
    // Tables that a copy which ended abnormally left open get their indexes rebuilt.
    m_journal = std::make_unique<CBaseRegistry>();
    bool leftOpen = false;
    if (!m_journal->Open(&leftOpen))
        return false;
    if (leftOpen) {
        CBaseFixDlg reindex;
        // The dialog works from the journal just opened, which therefore has to exist before it
        // runs.
        reindex.m_reindex = m_journal.get();
        reindex.Run();
    }
    if (!LoadVariables(true))
        return false;
    if (!BuildMainMenu())
        return false;
    if (CWindowServices* windows = WindowServices(); windows && !windows->BuildWindows())
        return false;
    GetVariable(SysVars().IsStart).SetLogical(false);
    // In a first start no firm has its folders yet, so InitInstance opens it after FirstStart has
    // run.
    if (m_setupState != kSetupFirstStart && !ReopenFirm(true)) {
        // Working on in the program's own folder as if the firm had opened would put the firm's
        // documents where nobody looks for them.
        MessageBoxText(FirmNotOpenedText());
        return false;
    }
    SetLastChosenPath(DbMapPath(std::string(GetVariable(SysVars().Sys_Dir).TextView())));
    period->Reload();
    return true;
}

// ---- end ----

bool CMainApp::SaveAllModified()
{
    // Refused while a print command, printing or a modal loop is active. The test stands before
    // every change, so a refusal leaves the session as it was.
    if (m_printCommand != 0 || m_printing || m_modalDepth > 0)
        return false;
    CHostUi* ui = HostUi();
    if (ui)
        ui->BeginBusy();
    // Marks an orderly end; the next start then does not ask about a second copy.
    if (m_profile)
        m_profile->SetInt(kStart, "Worked", 0);
    CWindowServices* windows = WindowServices();
    if (windows)
        windows->CloseOpenWindows();
    ReleaseUser();
    if (m_mainFrame) {
        const CHostPlacement placement = m_mainFrame->Host().MainPlacement();
        // A maximized frame stores a zero rectangle. A minimized one changes nothing in m_start,
        // so the placement known from the start is written again and the program does not come
        // back minimized.
        if (placement.maximized) {
            m_start.max = 1;
            m_start.left = m_start.top = m_start.right = m_start.bottom = 0;
        } else if (!placement.minimized) {
            m_start.max = 0;
            m_start.left = placement.normal.left;
            m_start.top = placement.normal.top;
            m_start.right = placement.normal.right;
            m_start.bottom = placement.normal.bottom;
        }
        m_start.color = int(m_mainFrame->BackgroundColor());
        m_start.picture = m_mainFrame->PicturePath();
    }
    if (m_profile) {
        m_profile->SetInt(kStart, "Color", m_start.color);
        m_profile->SetString(kStart, "Picture", m_start.picture);
        m_profile->SetInt(kStart, "Max", m_start.max);
        m_profile->SetInt(kStart, "Left", m_start.left);
        m_profile->SetInt(kStart, "Top", m_start.top);
        m_profile->SetInt(kStart, "Right", m_start.right);
        m_profile->SetInt(kStart, "Bottom", m_start.bottom);
        if (m_mainFrame)
            m_profile->SetBytes(kStart, "Bars", m_mainFrame->Host().SaveBars());
        m_profile->Flush();
    }
    if (windows)
        windows->SaveLayouts();
    if (ui)
        ui->EndBusy();
    return true;
}

int CMainApp::ExitInstance()
{
    if (GetEval())
        GetEval()->CloseTables();
    // Catches tables that are still open after the evaluator closed its own; entries of the list
    // may be empty.
    for (auto& table : GetTables())
        if (table && table->IsTableOpen())
            table->Close();
    // Closed only after the tables, as it is the journal of open tables.
    if (m_journal)
        m_journal->Close();
    // The window services delete their windows while the registry still holds its entries;
    // clearing it comes afterwards.
    if (CWindowServices* windows = WindowServices())
        windows->DeleteWindows();
    m_windows.clear();
    m_popups.clear();
    m_menuCommands.clear();
    m_winMenus.clear();
    m_menuBar.clear();
    return m_loggedIn ? 0 : 1;
}
