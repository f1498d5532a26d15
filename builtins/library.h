#pragma once
// The framework's script library: the built-in functions and the system variables that the
// interpreter does not register itself. The application's interpreter calls RegisterScriptLibrary
// once, after the base registration and before a module registers its own names, so that a module
// can never replace a framework built-in (a second registration of a name is refused).
#include <functional>
#include <string>
#include <string_view>

class CEval;
class CPathMap;
class CHostLauncher;
class CHostRawPort;

void RegisterScriptLibrary(CEval& eval);

// Removes the temporary index files that ADD_WIDX built for this process (also done when it ends).
void RemoveScriptTempIndexes();

// Handles of the system variables registered here (the interpreter keeps the rest, see SysVars()).
struct CLibVarHandles {
    int TMP_DIR = -1, U_COUNT = -1, Pg_Count = -1, Save_Vars = -1, To_File = -1, Stop = -1;
    int Repit = -1, OnPlace = -1, BSize = -1, IsLast = -1, SkipStr = -1, PFrame = -1;
    int KeepFoot = -1, StopBlock = -1, NAME_DIR = -1, NAME_BUX = -1, NAME_KAS = -1, NAME_KLAD = -1;
    int B_KPP = -1, Inc_Ye = -1, FixBlanks = -1, LASTRTF = -1;
};
const CLibVarHandles& LibVars();

// The main window as the prompt-line built-in sees it; the shell installs its frame.
class CScriptFrame {
public:
    virtual ~CScriptFrame() = default;
    virtual void SetPrompt(const std::string& text) = 0; // CP1251
};

// What the library reaches outside the interpreter. Nothing is owned; a missing service makes the
// built-ins that need it take their failure path (no window, no printer, nothing started).
struct CScriptServices {
    CHostLauncher* launcher = nullptr;
    CHostRawPort* rawPort = nullptr;
    CScriptFrame* frame = nullptr;
    // A script path (Windows style, CP1251) to a native path; false when it cannot be mapped.
    // Without one, the table layer's path mapper maps it (SetDbPathMap), so one mapper serves all.
    std::function<bool(std::string_view scriptPath, std::string& native)> mapPath;
};
// A mapPath that asks the given path mapper (which must outlive the services).
std::function<bool(std::string_view, std::string&)> MapThrough(const CPathMap& map);
// Installs the services; returns the ones installed before.
CScriptServices SetScriptServices(CScriptServices services);
const CScriptServices& ScriptServices();

// Installs services for one scope (a test) and restores the previous ones.
class CScriptServicesScope {
public:
    explicit CScriptServicesScope(CScriptServices services) : m_previous(SetScriptServices(std::move(services))) {}
    ~CScriptServicesScope() { SetScriptServices(std::move(m_previous)); }
    CScriptServicesScope(const CScriptServicesScope&) = delete;
    CScriptServicesScope& operator=(const CScriptServicesScope&) = delete;

private:
    CScriptServices m_previous;
};
