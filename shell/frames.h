#pragma once
// The one document, its child frames (one per shown data window) and the main frame. The logic of
// the frames is here; the host (host/frames.h) puts them on the screen and feeds them commands.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/frames.h"
#include "host/views.h"

class CDataWin;
class CDoc;
class CFrame;
class CMainApp;
class CMenuCommand;
class CHostHelp;

// Child-frame commands.
constexpr int kCmdFirstWindowCommand = 32771; // window command codes 1..44 are 32770 + code
constexpr int kCmdLastWindowCommand = 32814;
constexpr int kCmdWindowMenu = 32813;
constexpr int kCmdRefresh = 32891;
constexpr int kCmdReshown = 32894;
constexpr int kCmdFind = 32896;
constexpr int kCmdReplace = 32897;
constexpr int kCmdRunParked = 32998;
constexpr int kCmdCalculator = 32999;
constexpr int kCmdCopy = 57634;
constexpr int kCmdPaste = 57637;
// Main-frame commands.
constexpr int kCmdIdleMessage = 57345;
constexpr int kCmdBackColor = 32899;
constexpr int kCmdBackPicture = 32990; // any id of 32900..32990
constexpr int kCmdBackNone = 32991;
constexpr int kCmdRebuildWindows = 32992;
constexpr int kCmdExit = 57665;
constexpr int kCmdPrintSetup = 57606;
constexpr int kCmdToolBar = 59392;
constexpr int kCmdStatusBar = 59393;
constexpr int kCmdHelp = 57670;
constexpr int kCmdContextHelp = 57669;
constexpr int kCmdHelpIndex = 57667;
constexpr int kCmdDefaultHelp = 57671;
constexpr int kCmdMenuExit = 33010;
// The prompt of help mode.
constexpr int kStrHelpMode = 57346;

// What a frame asks of the window it shows. CDataWin implements it.
class CFrameClient : public CHostViewClient {
public:
    // ---- asked by the frame ----
    virtual CDataWin* Window() = 0;
    int Number() const override = 0;
    int Type() const override = 0;
    virtual bool IsReadOnly() const = 0;
    virtual bool IsEditing() const = 0;
    virtual bool HasCaller() const = 0;
    virtual bool TitleBar() const = 0; // W_TITLE
    virtual bool AutoSize() const = 0; // W_ASIZE
    virtual bool VScroll() const = 0;  // W_VSCROLL
    virtual CHostRect ViewRect() = 0;  // the content rectangle W_ASIZE fits to
    virtual std::string Caption() = 0;
    virtual std::string StatusText() = 0; // the idle text
    virtual int HelpContext() = 0;

    // ---- the window's side ----
    // A command that the frame routes to the window (window commands, table-built ids, ...).
    virtual void OnFrameCommand(int id) = 0;
    // Whether a window command is enabled (the toolbar asks on idle).
    virtual bool CommandEnabled(int id) = 0;
    // The window's part of the activation; `first` on the frame's first.
    virtual void OnActivated(bool first) = 0;
    // The user moved or sized the frame (MDI-client coordinates).
    virtual void OnFrameRect(const CHostRect& rect) = 0;
    // The text of pane 103 or 104.
    virtual std::string PaneText(int pane) = 0;
    // The rectangle the window wants for its frame, before clamping.
    virtual CHostRect WantedRect(const CHostMetrics& metrics) = 0;
    // While the window's own popup is shown, the window may change an item's state.
    virtual void UpdateWindowMenuItem(int /*id*/, bool& /*enabled*/) {}

    // ---- life ----
    // The window's own close, run by the frame's closing.
    virtual void Close() = 0;
    // The user's close of the frame asks first; false keeps the frame and the window open.
    virtual bool CanClose() { return true; }
    // One idle step; true asks for more.
    virtual bool IdleStep() { return false; }
    virtual void OnFrameDestroyed() {}
};

// A dialog that a frame owns (the find dialog).
class CFrameDialog {
public:
    virtual ~CFrameDialog() = default;
    virtual void CloseDialog() = 0;
};

struct CFindSlot {
    std::unique_ptr<CFrameDialog> dialog;
    bool open = false;
};

// A source of pane 104's text: the typed input field that has the focus.
class CStatusTextSource {
public:
    virtual ~CStatusTextSource() = default;
    virtual std::string StatusText() = 0;
};

class CFrame : public CHostFrameEvents {
public:
    CFrame(CDoc& doc, CFrameClient& client);
    ~CFrame() override;
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    CFrameClient& Client() { return m_client; }
    CDataWin* Window() { return m_client.Window(); }
    CHostFrame* Host() { return m_host; }

    void SetTitle(const std::string& title);
    void SetCaptionBar(bool shown);
    CHostRect Rect() const;
    void SetRect(const CHostRect& rect);
    void Activate();
    void SetEnabled(bool enabled);
    // The closing runs now: the find dialog, the closing flag, the window's Close, the frame.
    void RequestClose();
    bool IsClosing() const { return m_closing; }
    bool IsDestroyed() const { return m_host == nullptr; }
    void FitToWindow();
    void SetWindowMenuNumber(int number) { m_windowMenu = number; }
    int WindowMenuNumber() const { return m_windowMenu; }
    CFindSlot& FindSlot() { return m_find; }
    bool FindDialogOpen() const { return m_find.open; }
    void PostCommand(int id);
    void PostViewCommand(int id);
    CHostView* View();
    bool FirstActivation() const { return m_first; }
    // The state of a table-built item for this frame's window.
    void UpdateMenuItem(CMenuCommand& command, CHostMenuItemState& state);

    // ---- host events ----
    void OnFrameCommand(int id) override;
    void OnFrameActivated() override;
    void OnCloseRequested() override;
    void OnFrameMoved(const CHostRect& rect) override;
    int FrameHelpContext() override;
    void OnFrameDestroyed() override;

private:
    friend class CDoc;
    CDoc& m_doc;
    CFrameClient& m_client;
    CHostFrame* m_host = nullptr;
    CFindSlot m_find;
    int m_windowMenu = 0;
    bool m_closing = false;
    bool m_first = true;
};

// The single document: every frame is reached through it.
class CDoc {
public:
    explicit CDoc(CHostFrames& frames);
    ~CDoc();
    CDoc(const CDoc&) = delete;
    CDoc& operator=(const CDoc&) = delete;

    // A frame for the window, placed as the window wants it; none on failure.
    CFrame* CreateFrame(CFrameClient& client);
    // The active child frame, none when there is none (or it is closing).
    CFrame* ActiveFrame();
    // Every other window's frame enabled or disabled; `out` gets the last such window's number.
    void EnableOtherFrames(int number, bool enable, int* out = nullptr);
    // The frames alive, in creation order.
    std::vector<CFrame*> Frames();
    bool HasFrame(const CFrame* frame) const;
    CFrame* FindFrame(const CHostFrame* host);
    CHostFrames& Host() { return m_frames; }

    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }

private:
    friend class CFrame;
    void Bury(CFrame& frame);

    CHostFrames& m_frames;
    std::vector<std::unique_ptr<CFrame>> m_live;
    std::vector<std::unique_ptr<CFrame>> m_dead; // destroyed frames, freed at the next change
    bool m_modified = false;
};

// The current document; none before one is made.
CDoc* GetDocPtr();
CDoc& GetDoc();

// Clamps a frame rectangle into the MDI client area: left and top at least 0, a wider or taller
// one cut to the client's right or bottom edge and shifted back as far as 0 allows.
CHostRect ClampToClient(const CHostRect& rect, const CHostRect& client);

// FitToWindow's placement of a new frame rectangle in the client area; `grewBy` gets the height
// added for a horizontal scroll bar.
CHostRect FitIntoClient(const CHostRect& rect, const CHostRect& client, int hscrollHeight);

// The frame rectangle that the request of a new frame uses: the window's wanted rectangle with the
// borders added for W_ASIZE table windows, clamped.
CHostRect NewFrameRect(CFrameClient& client, const CHostMetrics& metrics, const CHostRect& mdi);

// The main frame (the placement, background, bars, panes and the routing of commands).
class CMainFrame : public CHostMainEvents {
public:
    CMainFrame(CMainApp& app, CHostFrames& frames, CHostHelp* help);
    ~CMainFrame() override;
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Creates the host main frame with its bars; false fails the start.
    bool Create(const std::string& title);
    // Shows it as the profile says, restores the bars and lets the panes update from now on.
    void Show(const std::string& bars);
    void PostCommand(int id);
    // Opens the menu bar from the keyboard (the window command 42).
    void OpenMenuBar();
    void SetActiveInputField(CStatusTextSource* field) { m_inputField = field; }
    CStatusTextSource* ActiveInputField() const { return m_inputField; }
    CHostFrames& Host() { return m_frames; }

    // Background: colour 0 and an empty path mean none. False when a picture was asked for and
    // cannot be read (its path is kept).
    bool SetBackground(CHostColor color, const std::string& picture);
    CHostColor BackgroundColor() const { return m_color; }
    const std::string& PicturePath() const { return m_picture; }
    // The placement that the profile keeps: maximized flag and normal rectangle.
    void SetPlacement(bool maximized, const CHostRect& rect);
    bool Maximized() const { return m_maximized; }
    const CHostRect& PlacementRect() const { return m_rect; }
    // What the host should show at start: maximized, normal at the rectangle, or the desktop's place.
    CHostPlacement StartPlacement() const;
    bool Starting() const { return m_starting; }
    // Updates panes 101..104 (not while starting).
    void UpdatePanes();
    // Shows help for the context (0 shows nothing).
    void ShowHelp(int context, bool popup);

    // ---- host events ----
    void OnMainCommand(int id) override;
    void OnMainCloseRequested() override;
    bool OnIdle(bool first) override;
    void UpdateMenuItem(int id, CHostMenuItemState& state) override;
    void OnMenuSelect(int id) override;
    void OnMenuHelp(int id) override;
    void OnMainActivated(bool active) override;

private:
    // The main frame's own ids; false: not one of them.
    bool RunOwnCommand(int id);
    void Exit();
    void ChooseColor();
    void ChoosePicture();

    CMainApp& m_app;
    CHostFrames& m_frames;
    CHostHelp* m_help;
    CStatusTextSource* m_inputField = nullptr;
    CHostColor m_color = 0;
    std::string m_picture;
    CHostRect m_rect{100, 100, 100, 100};
    bool m_maximized = true;
    bool m_starting = true;
    bool m_created = false;
};
