#pragma once
// The main frame and the child frames as the logic sees them. host/qt builds them over a main
// window with an MDI area, host/testing records them. Every command travels through one FIFO queue
// that the main loop and every nested loop drain: a menu, a key or a toolbar button only posts, so
// nothing is pulled from under running code.
#include <functional>
#include <string>
#include <vector>

#include "host/ui.h"

class CHostView;
class CHostViewClient;

// A rectangle in device-independent pixels, right and bottom exclusive.
struct CHostRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const CHostRect&) const = default;
};

// The desktop's measures that frame sizes are computed with.
struct CHostMetrics {
    int captionHeight = 0;
    int sizeFrameWidth = 0; // the border of a resizable frame
    int sizeFrameHeight = 0;
    int dialogFrameWidth = 0; // the border of a frame without caption bar
    int dialogFrameHeight = 0;
    int vscrollWidth = 0;
    int hscrollHeight = 0;
    int dpiX = 0; // the screen's logical resolution
    int dpiY = 0;
};

// What a child frame is made with.
struct CHostFrameRequest {
    int number = 0;   // the window's number
    int viewKind = 2; // the view maker's kind (host/views.h)
    std::string title;
    bool captionBar = true;
    bool minimizeBox = true;
    // The user may close it (window 1 refuses: its close comes from the engine only).
    bool closeBox = true;
    CHostRect rect; // in MDI-client coordinates
};

// The logic's side of one child frame.
class CHostFrameEvents {
public:
    virtual ~CHostFrameEvents() = default;
    // A command of the queue that was posted to this frame, or routed to it as the active one.
    virtual void OnFrameCommand(int id) = 0;
    // The frame was activated, or the focus came back into it from outside the program's windows.
    virtual void OnFrameActivated() = 0;
    // The user asked to close it (title bar, system menu): the logic decides.
    virtual void OnCloseRequested() = 0;
    // The user moved or sized it; the rectangle in MDI-client coordinates.
    virtual void OnFrameMoved(const CHostRect& rect) = 0;
    virtual int FrameHelpContext() = 0;
    // The host frame is gone; nothing is routed to it any more.
    virtual void OnFrameDestroyed() = 0;
};

class CHostFrame {
public:
    virtual ~CHostFrame() = default;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetCaptionBar(bool shown) = 0;
    // The whole frame in MDI-client coordinates.
    virtual CHostRect Rect() const = 0;
    virtual void SetRect(const CHostRect& rect) = 0;
    // The view's area, at (0, 0).
    virtual CHostRect ClientRect() const = 0;
    // The frame rectangle that holds the given client rectangle (borders and caption added).
    virtual CHostRect FrameForClient(const CHostRect& client) const = 0;
    virtual bool IsMaximized() const = 0;
    virtual bool IsMinimized() const = 0;
    virtual void Activate() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void Invalidate() = 0;
    // Takes the frame off the screen; commands still queued for it are dropped. The object itself
    // is deleted later by the host, after OnFrameDestroyed.
    virtual void Destroy() = 0;
    virtual CHostView* View() = 0;
};

// The menu bar as the logic built it: popups by number, each with its items.
struct CHostMenuItem {
    int id = 0;      // command id; 0 for a submenu item
    int submenu = 0; // the popup number shown as submenu, or 0
    std::string text;
    std::string prompt;
    bool separatorAfter = false;
};

struct CHostMenuPopup {
    bool built = false;
    std::vector<CHostMenuItem> items;
};

struct CHostMenuBar {
    std::vector<CHostMenuPopup> popups; // popup n at index n - 1
    struct CBarEntry {
        int popup = 0;
        std::string caption;
    };
    std::vector<CBarEntry> bar;
};

// The state of a command item when its popup opens.
struct CHostMenuItemState {
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    std::string text; // the label, which the logic may change
};

struct CHostToolButton {
    int id = 0;
    std::string prompt; // the status text
    std::string tip;    // the tool tip
};

// Placement of the main window.
struct CHostPlacement {
    bool maximized = true;
    bool minimized = false;
    CHostRect normal; // the normal (restored) rectangle in screen coordinates
};

// The panes and bars of the main frame.
constexpr int kPaneMessage = 0; // the standard bar's message
constexpr int kPaneFirm = 101;
constexpr int kPanePeriod = 102;
constexpr int kPaneCaption = 103;
constexpr int kPaneType = 104;
constexpr int kBarTools = 0xE800;
constexpr int kBarStatus = 0xE801;
constexpr int kBarPanes = 0xE810;

struct CHostMainRequest {
    std::string title;
    std::vector<CHostToolButton> tools; // 0 is a separator
};

// The logic's side of the main frame.
class CHostMainEvents {
public:
    virtual ~CHostMainEvents() = default;
    // A command of the queue: the main frame's own ids, and the ids that menus, the toolbar and the
    // shortcuts post, which the main frame routes to the active child frame.
    virtual void OnMainCommand(int id) = 0;
    // The title bar's close.
    virtual void OnMainCloseRequested() = 0;
    // One idle pass; `first` after activity. True asks for another pass.
    virtual bool OnIdle(bool first) = 0;
    // The state of a command item, asked when its popup opens.
    virtual void UpdateMenuItem(int id, CHostMenuItemState& state) = 0;
    // The highlighted menu item (0 when none); the main frame shows its prompt.
    virtual void OnMenuSelect(int id) = 0;
    // F1 over the highlighted menu item.
    virtual void OnMenuHelp(int id) = 0;
    // The main window was activated or deactivated.
    virtual void OnMainActivated(bool active) = 0;
};

class CHostFrames {
public:
    virtual ~CHostFrames() = default;

    // ---- main frame ----
    virtual bool CreateMainFrame(const CHostMainRequest& request, CHostMainEvents& events) = 0;
    virtual void ShowMainFrame(const CHostPlacement& placement) = 0;
    virtual CHostPlacement MainPlacement() const = 0;
    // Closes the main frame; the main loop ends with the code.
    virtual void CloseMainFrame(int code) = 0;
    virtual void SetMenuBar(const CHostMenuBar& bar) = 0;
    // Shows popup `number` at the frame's centre and waits; the chosen id or 0. It posts nothing.
    virtual int TrackPopup(int number, CHostFrame* frame) = 0;
    // Opens the menu bar's first popup, as Alt and Down would.
    virtual void OpenMenuBar() = 0;
    // The id chosen with Del in a menu, once; 0 when none.
    virtual int TakeMenuDeleteId() = 0;
    virtual void SetPaneText(int pane, const std::string& text) = 0;
    virtual void SetToolEnabled(int id, bool enabled) = 0;
    virtual void ShowBar(int bar, bool shown) = 0;
    virtual bool BarShown(int bar) const = 0;
    // The bars' state as profile bytes; a damaged state gives the default bars and false.
    virtual std::string SaveBars() const = 0;
    virtual bool RestoreBars(const std::string& state) = 0;
    // The MDI area's background: a colour (0: none), else the picture; false when a picture was
    // asked for and cannot be read (then there is none).
    virtual bool SetBackground(CHostColor color, const std::string& picture) = 0;

    // ---- child frames ----
    // The frame with its view (made by the maker registered for the kind), shown but not yet
    // active: the caller activates it once it holds the frame. None on failure.
    virtual CHostFrame* CreateFrame(const CHostFrameRequest& request, CHostFrameEvents& events,
                                    CHostViewClient& client) = 0;
    virtual CHostFrame* ActiveFrame() = 0;
    virtual CHostRect MdiClientRect() = 0;
    virtual CHostMetrics Metrics() = 0;

    // ---- queue and loops ----
    // Into the one FIFO queue: to a frame, or to the main frame when none.
    virtual void PostCommand(CHostFrame* target, int id) = 0;
    virtual void PostViewCommand(CHostFrame* target, int id) = 0;
    // A nested loop that runs until `running` gives false, tested after every command.
    virtual void RunNested(const std::function<bool()>& running) = 0;
    // The next activation of a child frame caused by a closing box is not reported.
    virtual void SkipNextActivation() = 0;
    // The help mode (Shift+F1): the context the user pointed at, -1 when nothing answered, 0 when
    // the mode was left without help.
    virtual int RunHelpMode() = 0;
};
