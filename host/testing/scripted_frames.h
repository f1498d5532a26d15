#pragma once
// The frames of the tests: one FIFO command queue that the test drains, idle passes on demand,
// nested (modal) loops that run scripts queued in advance, answers for tracked popups, and records
// of the menu bar, panes, frames and help. A modal run with no script left fails the test, and so
// does one that its script leaves running.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/frames.h"
#include "host/help.h"
#include "host/views.h"

class CScriptedFrames;

class CScriptedFrame : public CHostFrame {
public:
    CScriptedFrame(CScriptedFrames& owner, const CHostFrameRequest& request, CHostFrameEvents& events);

    void SetTitle(const std::string& title) override { m_title = title; }
    void SetCaptionBar(bool shown) override { m_captionBar = shown; }
    CHostRect Rect() const override { return m_rect; }
    void SetRect(const CHostRect& rect) override;
    CHostRect ClientRect() const override;
    CHostRect FrameForClient(const CHostRect& client) const override;
    bool IsMaximized() const override { return m_maximized; }
    bool IsMinimized() const override { return m_minimized; }
    void Activate() override;
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool IsEnabled() const override { return m_enabled; }
    void Invalidate() override { ++m_invalidations; }
    void Destroy() override;
    CHostView* View() override { return m_view.get(); }

    // The user's actions.
    void UserClose() { m_events->OnCloseRequested(); }
    void UserMove(const CHostRect& rect);

    const CHostFrameRequest& Request() const { return m_request; }
    const std::string& Title() const { return m_title; }
    bool CaptionBar() const { return m_captionBar; }
    bool IsDestroyed() const { return m_destroyed; }
    int Invalidations() const { return m_invalidations; }
    int SetRects() const { return m_setRects; }
    CHostFrameEvents& Events() { return *m_events; }
    void SetMaximized(bool maximized) { m_maximized = maximized; }
    void SetMinimized(bool minimized) { m_minimized = minimized; }

private:
    friend class CScriptedFrames;
    CScriptedFrames& m_owner;
    CHostFrameRequest m_request;
    CHostFrameEvents* m_events;
    std::unique_ptr<CHostView> m_view;
    std::string m_title;
    CHostRect m_rect;
    bool m_captionBar = true;
    bool m_maximized = false;
    bool m_minimized = false;
    bool m_enabled = true;
    bool m_destroyed = false;
    int m_invalidations = 0;
    int m_setRects = 0;
};

struct CPostedCommand {
    CHostFrame* target = nullptr; // none: the main frame
    int id = 0;
    bool view = false;
};

class CScriptedFrames : public CHostFrames {
public:
    using CModalScript = std::function<void(CScriptedFrames& frames)>;

    CScriptedFrames();
    ~CScriptedFrames() override;
    CScriptedFrames(const CScriptedFrames&) = delete;
    CScriptedFrames& operator=(const CScriptedFrames&) = delete;

    // ---- what the test drives ----
    // Runs queued commands in order, with those they post, until the queue is empty; the number run.
    int Drain();
    // Idle passes as the main loop would run them after activity: the first, then while the last
    // asked for more (at most `limit`); the number of passes.
    int RunIdle(int limit = 1000);
    // A script for the next nested loop: it runs when the loop starts, then the loop drains the
    // queue and must have ended.
    void QueueModal(CModalScript script);
    size_t PendingModals() const { return m_modals.size(); }
    int ModalRuns() const { return m_modalRuns; }
    int NestingDepth() const { return m_depth; }
    // The id that the next TrackPopup chooses (0: none chosen).
    void AnswerPopup(int id) { m_popupAnswers.push_back(id); }
    void RegisterViewMaker(int kind, CHostViewMaker maker) { m_makers[kind] = std::move(maker); }
    // The user's actions on the main frame.
    void ChooseMenuItem(int id) { PostCommand(nullptr, id); }
    void PressDelInMenu(int id);
    void UserCloseMain();
    // The states of the items of popup `number` as the menu would show them on opening.
    std::vector<CHostMenuItemState> OpenPopup(int number);
    // Makes a frame fail: the next CreateFrame gives none.
    void FailNextFrame() { m_failNextFrame = true; }
    void SetMdiClientRect(const CHostRect& rect) { m_mdi = rect; }
    void SetMetrics(const CHostMetrics& metrics) { m_metrics = metrics; }

    // ---- records ----
    bool MainCreated() const { return m_mainEvents != nullptr; }
    const CHostMainRequest& MainRequest() const { return m_mainRequest; }
    bool MainShown() const { return m_mainShown; }
    bool MainClosed() const { return m_mainClosed; }
    int ExitCode() const { return m_exitCode; }
    const CHostPlacement& ShownPlacement() const { return m_shownPlacement; }
    void SetPlacement(const CHostPlacement& placement) { m_placement = placement; }
    const CHostMenuBar& MenuBar() const { return m_menuBar; }
    int MenuBarSets() const { return m_menuBarSets; }
    std::string Pane(int pane) const;
    bool ToolEnabled(int id) const;
    CHostColor BackgroundColor() const { return m_color; }
    const std::string& BackgroundPicture() const { return m_picture; }
    // Every frame made, destroyed ones too, in creation order.
    const std::vector<std::unique_ptr<CScriptedFrame>>& AllFrames() const { return m_frames; }
    CScriptedFrame* Frame(int number) const; // the last live frame of the window
    // Commands posted to the main frame while it did not exist.
    const std::vector<int>& Unrouted() const { return m_unrouted; }
    const std::deque<CPostedCommand>& Queue() const { return m_queue; }
    int SkipRequests() const { return m_skipRequests; }
    int MenuBarOpens() const { return m_menuBarOpens; }
    // Whether a skip of the next activation is pending (it lasts until the end of the command that
    // asked for it).
    bool SkipPending() const { return m_skipNext; }
    // Whether a picture path loads: the test decides, every path loads by default.
    void SetPictureReadable(std::function<bool(const std::string&)> readable) { m_readable = std::move(readable); }

    // ---- CHostFrames ----
    bool CreateMainFrame(const CHostMainRequest& request, CHostMainEvents& events) override;
    void ShowMainFrame(const CHostPlacement& placement) override;
    CHostPlacement MainPlacement() const override { return m_placement; }
    void CloseMainFrame(int code) override;
    void SetMenuBar(const CHostMenuBar& bar) override;
    int TrackPopup(int number, CHostFrame* frame) override;
    void OpenMenuBar() override { ++m_menuBarOpens; }
    int TakeMenuDeleteId() override;
    void SetPaneText(int pane, const std::string& text) override { m_panes[pane] = text; }
    void SetToolEnabled(int id, bool enabled) override { m_tools[id] = enabled; }
    void ShowBar(int bar, bool shown) override { m_bars[bar] = shown; }
    bool BarShown(int bar) const override;
    std::string SaveBars() const override;
    bool RestoreBars(const std::string& state) override;
    bool SetBackground(CHostColor color, const std::string& picture) override;
    CHostFrame* CreateFrame(const CHostFrameRequest& request, CHostFrameEvents& events,
                            CHostViewClient& client) override;
    CHostFrame* ActiveFrame() override { return m_active; }
    CHostRect MdiClientRect() override { return m_mdi; }
    CHostMetrics Metrics() override { return m_metrics; }
    void PostCommand(CHostFrame* target, int id) override;
    void PostViewCommand(CHostFrame* target, int id) override;
    void RunNested(const std::function<bool()>& running) override;
    void SkipNextActivation() override;
    int RunHelpMode() override;
    // The context that the next help mode gives.
    void AnswerHelpMode(int context) { m_helpModeAnswers.push_back(context); }

private:
    friend class CScriptedFrame;
    void Activated(CScriptedFrame& frame);
    void Destroyed(CScriptedFrame& frame);
    // Runs the first queued command; false when the queue is empty.
    bool RunOne();

    std::deque<CPostedCommand> m_queue;
    std::deque<CModalScript> m_modals;
    std::deque<int> m_popupAnswers;
    std::deque<int> m_helpModeAnswers;
    std::map<int, CHostViewMaker> m_makers;
    std::vector<std::unique_ptr<CScriptedFrame>> m_frames;
    CScriptedFrame* m_active = nullptr;
    CHostMainEvents* m_mainEvents = nullptr;
    CHostMainRequest m_mainRequest;
    CHostPlacement m_placement;
    CHostPlacement m_shownPlacement;
    CHostMenuBar m_menuBar;
    std::map<int, std::string> m_panes;
    std::map<int, bool> m_tools;
    std::map<int, bool> m_bars;
    std::vector<int> m_unrouted;
    std::function<bool(const std::string&)> m_readable;
    CHostRect m_mdi{0, 0, 1000, 700};
    CHostMetrics m_metrics;
    CHostColor m_color = 0;
    std::string m_picture;
    int m_deleteId = 0;
    int m_menuBarSets = 0;
    int m_menuBarOpens = 0;
    int m_modalRuns = 0;
    int m_depth = 0;
    int m_skipRequests = 0;
    int m_exitCode = 0;
    bool m_skipNext = false;
    bool m_activity = true;
    bool m_mainShown = false;
    bool m_mainClosed = false;
    bool m_failNextFrame = false;
};

// The help of the tests: what was asked is recorded.
class CScriptedHelp : public CHostHelp {
public:
    struct CRequest {
        int context = 0; // -1: the contents
        bool popup = false;
    };
    void SetHelpPath(const std::string& path) override { m_path = path; }
    void ShowTopic(int context, bool popup) override { m_requests.push_back({context, popup}); }
    void ShowContents() override { m_requests.push_back({-1, false}); }

    const std::string& HelpPath() const { return m_path; }
    const std::vector<CRequest>& Requests() const { return m_requests; }

private:
    std::string m_path;
    std::vector<CRequest> m_requests;
};

// The headless text view: a text with a caret and a selection.
class CScriptedTextView : public CHostTextView {
public:
    void OnViewCommand(int id) override { m_commands.push_back(id); }
    void Focus() override { ++m_focuses; }
    std::string Text() const override { return m_text; }
    void SetText(const std::string& text) override;
    bool IsModified() const override { return m_modified; }
    void SetModified(bool modified) override { m_modified = modified; }
    void ReplaceSelection(const std::string& text) override;
    bool Find(const std::string& what, bool matchCase, bool down) override;
    void Caret(int& line, int& column) const override;
    void SetReadOnly(bool readOnly) override { m_readOnly = readOnly; }

    // The caret as a byte offset, and the selection [start, end).
    void SetCaret(size_t offset) { m_selStart = m_selEnd = offset; }
    void Select(size_t start, size_t end) { m_selStart = start, m_selEnd = end; }
    size_t SelectionStart() const { return m_selStart; }
    size_t SelectionEnd() const { return m_selEnd; }
    bool IsReadOnly() const { return m_readOnly; }
    const std::vector<int>& Commands() const { return m_commands; }
    int Focuses() const { return m_focuses; }

private:
    std::string m_text;
    size_t m_selStart = 0;
    size_t m_selEnd = 0;
    bool m_modified = false;
    bool m_readOnly = false;
    std::vector<int> m_commands;
    int m_focuses = 0;
};
