#pragma once
// The window objects: one per included window number, made from table 6 at start-up and kept in
// the application's window registry, and the services that open windows by number (a plain open,
// a modal pick, printing through window 17, one value asked in window 19, a text in window 7).
// A rebuild retires the objects instead of deleting them: script values, CUR_W and the active
// window may still hold them, so they stay, closed and answering as no window, until exit.
#include <memory>
#include <string>
#include <vector>

#include "core/value.h"
#include "shell/winservices.h"

class CDataWin;
class CMainApp;

// What window 17's handler prints, set by PrintWindow for the run of window 17.
struct CPrintJob {
    int target = 0;        // the print number of the window printed
    bool toWindow = false; // F12: the window's forms listed in window 17
    bool value = false;    // Ctrl+F12: every form of the window
    bool preview = false;
    bool direct = false;
    std::string form;
};

class CWindowObjects : public CWindowServices {
public:
    explicit CWindowObjects(CMainApp& app);
    ~CWindowObjects() override;
    CWindowObjects(const CWindowObjects&) = delete;
    CWindowObjects& operator=(const CWindowObjects&) = delete;

    bool BuildWindows() override;
    // A new object for window n from its included row, none without one.
    std::shared_ptr<CDataWin> CreateWindowObject(int n);
    void RebuildWindows(int first) override;
    bool OpenWindow(int number, CDataWin* caller, bool modal) override;
    bool SelectInWindow(int number, const CValue* parameter, bool autoPick) override;
    bool SetCargo(int number, const CValue& cargo) override;
    void PrintWindow(CDataWin* window, bool toWindow, bool value, bool preview, const char* form) override;
    bool PromptValue(const CPromptRequest& request) override;
    void EditText(CDataWin* caller, const char* title, bool readOnly) override;
    void CloseOpenWindows() override;
    void SaveLayouts() override;
    void DeleteWindows() override;

    // The window being printed, none while no print runs.
    CDataWin* PrintedWindow() const { return m_printed; }
    const CPrintJob& PrintJob() const { return m_job; }
    int RetiredCount() const { return int(m_retired.size()); }

private:
    CMainApp& m_app;
    std::vector<std::shared_ptr<CDataWin>> m_retired;
    CDataWin* m_printed = nullptr;
    CPrintJob m_job;
};

// The engine's registrations: the sinks of tables 6 and 7, and the window objects as the
// application's window services (and the rights' class lookup). app/main.cpp calls it once the
// application exists; the objects live until the returned pointer goes.
std::unique_ptr<CWindowObjects> InstallWindowEngine(CMainApp& app);
