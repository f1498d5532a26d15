#pragma once
// The window objects as the application uses them: windows/ implements this and app/main.cpp
// installs it, so that the start-up, the shutdown and the main frame reach the windows without
// shell depending on windows/.
#include <string>

class CDataWin;
class CValue;

// What PromptValue asks in window 19.
struct CPromptRequest {
    std::string prompt;
    CValue* value = nullptr; // in and out
    char type = 'C';
    int width = 10;
    int decimals = 0;
    const CValue* valid = nullptr;    // a validation block, or none
    const CValue* callback = nullptr; // a block the input window runs, or none
    const CValue* search = nullptr;   // the F10 search block, or none
    bool password = false;            // hidden, and nothing of it kept
};

class CWindowServices {
public:
    virtual ~CWindowServices() = default;
    // Start-up: one object per included window number (the release merge first).
    virtual bool BuildWindows() = 0;
    // Every object from `first` on closed and made anew, then window 1 opened.
    virtual void RebuildWindows(int first) = 0;
    virtual bool OpenWindow(int number, CDataWin* caller, bool modal) = 0;
    // A modal pick; true when Last_S holds a value afterwards.
    virtual bool SelectInWindow(int number, const CValue* parameter, bool autoPick) = 0;
    // The window's free value (CARGO in scripts); false when there is no such window.
    virtual bool SetCargo(int number, const CValue& cargo) = 0;
    virtual void PrintWindow(CDataWin* window, bool toWindow, bool value, bool preview, const char* form) = 0;
    virtual bool PromptValue(const CPromptRequest& request) = 0;
    virtual void EditText(CDataWin* caller, const char* title, bool readOnly) = 0;
    // Shutdown: every open window closed; the changed layouts written back.
    virtual void CloseOpenWindows() = 0;
    virtual void SaveLayouts() = 0;
    // Exit: the objects go, retired ones too.
    virtual void DeleteWindows() = 0;
};

// Not owned; none until installed.
void SetWindowServices(CWindowServices* services);
CWindowServices* WindowServices();
