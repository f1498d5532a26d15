/*
 * Runs the window engine without a real desktop: a test adds window rows, calls Build, opens
 * windows with Open and sends them commands through their scripted frames. Commands wait in the
 * frames' queue until Drain runs them, and modal loops are played by steps queued beforehand. The
 * handlers map is read when a window makes its handler, so it has to be filled before that. The
 * application and the recording handlers it makes write to one log, so the order of its entries is
 * the order of the calls.
 */
#pragma once
// The window engine over the scripted frames: the application with its document and main frame,
// the window objects built from the rows a test adds, and a handler that records what the engine
// asked of it.
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/names.h"
#include "host/testing/scripted_frames.h"
#include "host/testing/scripted_tableview.h"
#include "shell/frames.h"
#include "shell/mainapp.h"
#include "shell/sinks.h"
#include "tests/shell/desktop.h"
#include "tests/windows/window_fixture.h"
#include "windows/datawin.h"
#include "windows/handler.h"
#include "windows/wincmd.h"
#include "windows/winobjects.h"

// A handler that records the engine's calls and answers as the test sets it.
class CRecordingHandler : public CWinHandler {
public:
    explicit CRecordingHandler(std::vector<std::string>& log) : m_log(log) {}

    bool CanLoad(bool reopen) override { return Note(reopen ? "CanLoad(1)" : "CanLoad(0)", canLoad); }
    bool CanReopen() override { return Note("CanReopen", canReopen); }
    // The code is logged before the test's function sees it, so a command dropped with 0 is in the
    // log as well. Without a function the code passes unchanged.
    int TranslateCommand(int code) override
    {
        m_log.push_back("Translate(" + std::to_string(code) + ")");
        return translate ? translate(code) : code;
    }
    bool CanDeleteRows() override { return Note("CanDeleteRows", canDelete); }
    void OnOpened(CValue&) override { m_log.push_back("OnOpened"); }
    // Appends to the text passed in, so the default empty captionPart leaves it as it was.
    bool GetCaption(std::string& part) override
    {
        part += captionPart;
        return Note("GetCaption", captionBlock);
    }
    void OnClose() override { m_log.push_back("OnClose"); }
    // Logs the call but leaves the decision to the base class, so recording does not change
    // whether the window may enter.
    bool CanEnter() override { return Note("CanEnter", CWinHandler::CanEnter()); }
    // Answered without a log entry, unlike most of the other calls, so the log does not show how
    // often it is asked.
    int GetEnterCommand() override { return enterCommand; }
    void OnReshown() override { m_log.push_back("OnReshown"); }
    void OnShown() override { m_log.push_back("OnShown"); }
    void SwitchPanel() override { m_log.push_back("SwitchPanel"); }
    void OnCalledWindowClosed() override { m_log.push_back("OnCalledWindowClosed"); }
    void Refresh() override { m_log.push_back("Refresh"); }
    bool OnMenuCommand(int id) override
    {
        m_log.push_back("Menu(" + std::to_string(id) + ")");
        return false;
    }

    bool canLoad = true, canReopen = true, canDelete = true, captionBlock = true;
    int enterCommand = 0;
    std::string captionPart;
    std::function<int(int)> translate;

private:
    bool Note(const std::string& what, bool answer)
    {
        m_log.push_back(what);
        return answer;
    }
    // A reference to the maker's log, which must outlive the handler.
    std::vector<std::string>& m_log;
};

// The test's application: its handler factory gives the windows the test chose a recording handler.
class CTestWindowApp : public CMainApp {
public:
    // A number missing from the map returns false and leaves made untouched, so the handlers
    // registered by number get their turn. A number mapped to nullptr still gets a recording
    // handler, with its default answers.
    bool CreateWinHandler(CDataWin* window, int number, bool& made) override
    {
        auto it = handlers.find(number);
        if (it == handlers.end())
            return false;
        auto handler = std::make_unique<CRecordingHandler>(log);
        made = true;
        // The set-up runs while the handler is still held here; after the move below the pointer
        // is empty.
        if (it->second)
            it->second(*handler);
        window->SetHandler(std::move(handler));
        return true;
    }
    // The commands of `appCommands` are the application's own: noted in the log and taken.
    bool OnAppCommand(CDataWin* window, int commandId) override
    {
        if (!appCommands.count(commandId))
            return false;
        // A command that comes without a window is logged under number 0.
        log.push_back("App(" + std::to_string(window ? window->m_number : 0) + "," + std::to_string(commandId) + ")");
        return true;
    }
    // Windows that get a recording handler, each with its set-up.
    std::map<int, std::function<void(CRecordingHandler&)>> handlers;
    std::set<int> appCommands;
    std::vector<std::string> log;
};

class EngineTest : public WindowTest {
protected:
    EngineTest()
    {
        RegisterScriptedTableView(m_desktop.frames);
        m_desktop.frames.SetMdiClientRect({0, 0, 1200, 900});
        // Fixed metrics, set before the frames are opened, make the expected sizes independent of
        // the machine. Conversions between stored units and pixels in the tests rely on the 96
        // dpi.
        CHostMetrics metrics;
        metrics.captionHeight = 20;
        metrics.sizeFrameWidth = metrics.sizeFrameHeight = 4;
        metrics.dialogFrameWidth = metrics.dialogFrameHeight = 3;
        metrics.vscrollWidth = 16;
        metrics.hscrollHeight = 16;
        metrics.dpiX = metrics.dpiY = 96;
        m_desktop.frames.SetMetrics(metrics);
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_TRUE(m_app.OpenFrames(m_desktop));
        m_objects = InstallWindowEngine(m_app);
    }
    ~EngineTest() override
    {
        // The windows go first, while the application, its log and the desktop they may still
        // reach are alive.
        if (m_objects)
            m_objects->DeleteWindows();
        m_objects.reset();
        // Table events are registered outside the fixture, so those of tables 6 and 7 are taken
        // back for the next test.
        RegisterTableEvents(6, nullptr);
        RegisterTableEvents(7, nullptr);
    }

    // The objects built from the rows added so far.
    void Build() { ASSERT_TRUE(m_objects->BuildWindows()); }
    CDataWin* Win(int number) { return m_app.GetWindow(number); }
    CScriptedFrame* FrameOf(int number) { return m_desktop.frames.Frame(number); }
    int Drain() { return m_desktop.frames.Drain(); }
    std::string UserCode() const { return std::string(GetVariable(SysVars().User_Code).TextView()); }
    void SetUser(const std::string& code) { GetVariable(SysVars().User_Code).SetText(code); }
    CValue& Var(int handle) { return GetVariable(handle); }
    bool Open(int number, CDataWin* caller = nullptr, bool modal = false)
    {
        return m_objects->OpenWindow(number, caller, modal);
    }
    // The login's choice in window 14: the row of `code` picked with Ctrl+Enter; "" is Esc.
    void PickUser(const std::string& code)
    {
        // This only queues the choice, so it is called before window 14 opens. The step runs after
        // PickUser has returned, hence the copy of code.
        m_desktop.frames.QueueModal([this, code](CScriptedFrames&) {
            CDataWin* users = Win(14);
            ASSERT_TRUE(users && FrameOf(14));
            // The value -1 stands for Esc and keeps the loop from starting. Otherwise the loop
            // moves the window row by row, reading table 8 at each, and stops with row at the
            // match, so the code must be among the rows.
            int row = code.empty() ? -1 : 0;
            for (const int count = users->GetRowCount(); row >= 0 && row < count; ++row) {
                users->GoToRow(row);
                if (GetTableByNumber(8)->GetTrimmedTextByName("R_CODE") == code)
                    break;
            }
            users->m_row = row;
            FrameOf(14)->Events().OnFrameCommand(CommandId(row < 0 ? kWcClose : kWcChoose));
        });
    }
    const std::vector<std::string>& Log() const { return m_app.log; }
    bool Logged(const std::string& what) const
    {
        return std::find(m_app.log.begin(), m_app.log.end(), what) != m_app.log.end();
    }

    // Members are destroyed in reverse order, so the desktop, declared first, outlives the
    // application and the window objects that use it.
    CTestDesktop m_desktop;
    CTestWindowApp m_app;
    std::unique_ptr<CWindowObjects> m_objects;
};
