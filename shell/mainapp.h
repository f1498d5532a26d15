#pragma once
// CMainApp: the application base class. It starts and ends the program (start-up, table list,
// saved variables, firm, login, shutdown), owns the window objects by number, and offers the
// virtual hooks through which the application module (the trade application) plugs in. The
// defaults of the hooks do nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/dbfileops.h"
#include "core/pathmap.h"
#include "shell/menus.h"

class CDataWin; // a window object (windows/)
class CDoc;
class CFrame;
class CHostFrames;
class CHostHelp;
class CMainFrame;
class CBaseRegistry; // the journal of open tables
class CHostInstallState;
class CHostPrinting;
class CHostProfile;
class CHostUi;
class CValue;

// A growable array of ints.
class CIntArray {
public:
    explicit CIntArray(int growBy = 0) : m_growBy(growBy) {}
    // Grows to index + 1 elements when needed (new elements 0), then stores the value.
    void SetAtGrow(int index, int value);
    int GetSize() const { return int(m_items.size()); }
    int GetAt(int index) const { return m_items.at(size_t(index)); }
    int Capacity() const { return int(m_items.capacity()); }

private:
    std::vector<int> m_items;
    int m_growBy;
};

// One popup of the menu bar: its command ids, its menu and its number.
class CWinMenu {
public:
    virtual ~CWinMenu() = default;
    CIntArray m_ids;
    void* m_menu = nullptr;
    int m_number = -1;
};

// One entry of a window's own menu list.
class CWinMenuCmd {
public:
    virtual ~CWinMenuCmd() = default;
    uint32_t m_id = 0;
    uint8_t m_enabled = 0;
    uint8_t m_savedWindow = 0;
    uint8_t m_savedState = 0;
};

// What the application needs of the desktop while it starts and ends. The desktop owns what it
// hands out.
class CAppDesktop {
public:
    virtual ~CAppDesktop() = default;
    virtual CHostUi& Ui() = 0;
    // The profile and the installation state under registry key `key` for the profile name;
    // none when they cannot be had.
    virtual CHostProfile* OpenProfile(const std::string& key, const std::string& profileName) = 0;
    virtual CHostInstallState* OpenInstallState(const std::string& key, const std::string& profileName) = 0;
    // The main frame, the child frames and their command queue.
    virtual CHostFrames& Frames() = 0;
    virtual CHostHelp& Help() = 0;
    // Printers and PDF files; none where the desktop has no printing.
    virtual CHostPrinting* Printing() { return nullptr; }
};

// The "Start" values of the profile.
struct CStartSettings {
    int color = 0;
    std::string picture;
    int max = 1;
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The application is also the table services' hooks (registered while it lives), so that their
// merges reach the application module.
class CMainApp : public CDbAppHooks {
public:
    CMainApp();
    CMainApp(const CMainApp&) = delete;
    CMainApp& operator=(const CMainApp&) = delete;
    ~CMainApp() override;

    // ---- hooks ----
    // The help context of a window with its own topic; false: 131201 + the window's number.
    virtual bool GetHelpId(CDataWin* window, int windowNumber, int& id);
    virtual bool OnAppCommand(CDataWin* window, int commandId);
    // True when the hook stored a handler (or none) into the window and set `made`.
    virtual bool CreateWinHandler(CDataWin* window, int windowNumber, bool& made);
    // First step of the table-merge callback; true: the merge of this table is handled.
    virtual bool OnMergeTable(CDbTable* table, int number, double newVersion, double oldVersion);
    // When no file matches the mask of a table's copies; true: the mask may have changed.
    bool OnUpgradeTable(std::string& mask, int number, double version) override;
    // The table services' merge callback: MergeTableHook below.
    bool MergeTableHook(CDbTable* table, int number, double newVersion, double oldVersion) override;
    virtual void OnFirmOpened();
    virtual void OnLogin();
    // Once per table of the table list before the framework's sinks; true: the table has its sink.
    virtual bool CreateTableEvents(CDbTable& table);
    virtual void SetAppNames();
    virtual void OnFirmUpdated();
    virtual void SetHelpPath();
    // The merge of year folders, run by the update dialog of the table services: every copy of
    // every table BASES marks, year folder by year folder, for the working firm or all firms.
    // False when a merge failed, a firm did not open or the user stopped it (the reason in
    // UpdateFailure()).
    bool MergeYearFolders(CBaseFixDlg* dialog, bool allFirms) override;
    const std::string& UpdateFailure() const { return m_updateFailure; }
    // The login step and the release of the current user, through the users' table (table 8).
    virtual bool LoginUser();
    virtual bool ReleaseUser();

    // ---- window registry ----
    // The number is taken as a byte; none beyond the registry or without a description.
    CDataWin* GetWindow(int number) const;
    void SetWindowCount(int count);
    void SetWindow(int number, std::shared_ptr<CDataWin> window);
    // The registry gives the object up (its entry becomes empty); none when there is none.
    std::shared_ptr<CDataWin> TakeWindow(int number);
    int WindowCount() const { return int(m_windows.size()); }
    // F1 pressed, not repeated, and neither Shift, Ctrl nor Alt held.
    static bool IsPlainF1(int key, bool repeat, bool shift, bool control, bool alt);

    // ---- life ----
    // The whole start: names, profile, installation state, second-copy guard, start-up proper,
    // main frame, login. False ends the program.
    bool InitInstance(CAppDesktop& desktop);
    bool StartUp();
    // The document and the main frame on the desktop's frames; false when the main frame cannot
    // be made. The start calls it; tests of windows call it without a start.
    bool OpenFrames(CAppDesktop& desktop);
    // Fills the table registry from BASES, each table with its sink; false when BASES does not open.
    bool LoadBases();
    // Defines the saved variables of table 12 (program) or table 14 (firm).
    bool LoadVariables(bool program);
    // Writes the marked variables of table 12 back.
    bool SaveVariables();
    // Opens the firm of the current record of table 9 again and loads its variables.
    bool ReopenFirm(bool noLogin);
    // State 1000: the first firm's folders in window 9 (FirstStartDone() then, normal work to be
    // written once that firm opens), or the upgrade when its data folder is a working one. State
    // 2000: the upgrade question and the update; normal work is written after a complete one.
    void FirstStart(bool allFirms);
    bool FirstStartDone() const { return m_firstStartDone; }
    // The manual upgrade (menu command 33080) of the working firm's tables; the caller closed every
    // window but the main menu. The firm is reopened with a login; false when that failed.
    bool UpgradeBases();
    // Writes the installation state; false when the store cannot be written.
    bool WriteSetupState(int state);
    // The orderly close before the exit; false refuses it.
    bool SaveAllModified();
    // The program's exit status: 0 after a start that ended with a user logged in, else 1 (a failed
    // step, an answer that ended the start, a refused or cancelled login).
    int ExitInstance();

    // ---- frames and loops ----
    CMainFrame* MainFrame() const { return m_mainFrame.get(); }
    CDoc* Doc() const { return m_doc.get(); }
    CHostFrames* Frames() const;
    CHostHelp* Help() const;
    // A nested loop while `run` holds, the frame lives and no exit was requested; tested after every
    // command. An exit request clears `run`.
    void ModalLoop(CFrame* frame, bool& run);
    // The program is shutting down: the exit was accepted.
    bool IsQuitting() const { return m_quitting; }
    void SetQuitting() { m_quitting = true; }
    // The next activation of a child frame caused by a closing box is not reported.
    void SkipNextActivation();
    // Every window object rebuilt from its description (the main frame's 32992).
    void RebuildWindows(int number);
    using CCalculatorHandler = std::function<void(CFrame& frame)>;
    void SetCalculatorHandler(CCalculatorHandler handler) { m_calculator = std::move(handler); }
    const CCalculatorHandler& CalculatorHandler() const { return m_calculator; }

    // ---- menus ----
    bool BuildMainMenu();
    bool FillMenuBar();
    // Builds the menus anew, keeping the windows' claims; the bar redraws itself.
    void RebuildMenus();
    bool DestroyPopup(int index);
    void IndexMenuCommands();
    CMenuCommand* FindMenuCommand(int id) const;
    CWinMenu* FindWindowMenu(int number);
    // A table-built command's help id (command + 0x10000) into its popup's; false leaves it.
    bool MapMenuHelpId(int& id) const;
    // Shows popup `number` at the frame and waits: the chosen id or 0; nothing is posted.
    int TrackPopup(int number, CFrame* frame);
    // The id chosen with Del in a menu, once.
    int TakeMenuDeleteId();
    // What the host shows of the menus.
    CHostMenuBar HostMenuBar() const;

    CHostPrinting* Printing() const;

    // ---- members others read ----
    std::string m_profileName = "Main";
    std::string m_title = "Tirn System+";
    std::string m_helpPath;
    int m_setupState = 1958;
    int m_printCommand = 0;
    bool m_printing = false;
    int m_modalDepth = 0;
    int m_menuItem = 0; // the highlighted menu item
    CDataWin* m_activeWindow = nullptr;
    bool m_oleReady = false;
    bool m_noPrinter = false;
    std::string m_printer;        // the scripts' printer by name; empty: the desktop's default
    int m_printerPaper = 9;       // 8 A3, 9 A4, 11 A5
    int m_printerOrientation = 1; // 1 portrait, 2 landscape
    // Forms print into a PDF file instead of m_printer; set too when the desktop has no printer.
    bool m_printToPdf = false;
    bool m_multiUser = true;
    bool m_merging = false;
    bool m_statusIdle = false;
    bool m_f1Pressed = false;
    bool m_contextHelp = false;
    // The find dialog's last texts and match case, its starting values the next time.
    std::string m_lastFindText;
    std::string m_lastReplaceText;
    bool m_findMatchCase = false;
    CStartSettings m_start;
    CHostProfile* m_profile = nullptr;
    CHostInstallState* m_installState = nullptr;

protected:
    // Reads the installation state into m_setupState; a missing one is decided by the data.
    void ReadInstallState();
    // Once the table list is loaded: a first firm never opened (empty F_PATH) is a first start,
    // whatever the store holds; else a missing state is normal work. The decision is written.
    void DecideSetupState();
    // F_PATH of the current record of table 9, trimmed; empty when the table is not open.
    std::string FirmFolderOfFirstStart() const;
    bool m_setupStored = false; // the store held a state
    bool m_firstStartDone = false;
    std::string m_updateFailure;

    CAppDesktop* m_desktop = nullptr;
    bool m_loggedIn = false; // the start's own login succeeded
    CPathMap m_pathMap;      // the table layer's, with this user's drive map
    std::unique_ptr<CBaseRegistry> m_journal;
    CDbAppHooks* m_previousHooks = nullptr;
    std::vector<std::shared_ptr<CDataWin>> m_windows;
    std::unique_ptr<CDoc> m_doc;
    std::unique_ptr<CMainFrame> m_mainFrame;
    CCalculatorHandler m_calculator;
    bool m_quitting = false;

public:
    CMenuPopups m_popups;
    CMenuCommands m_menuCommands;
    std::vector<CWinMenu> m_winMenus;
    CMenuBarEntries m_menuBar;
};

// The expression text a saved variable stores for a value, such that evaluating it gives the value
// back with its kind: a text in quotes (pieces joined when it holds quotes), a logical between dots,
// a date through CTOD with a four-digit year, anything else as its text.
std::string SavedValueText(const CValue& value);

// The application object; none before one is made.
CMainApp* GetApp();

// The callback of the table layer's merge of a table's file: the application's hook first, then the
// framework's own fixes of tables whose meaning changed between versions (14, 15 and 16 below 12, 17).
// The table is the fresh file, open; false when it is not open and no hook took it.
bool MergeTableHook(CDbTable* table, int number, double newVersion, double oldVersion);
