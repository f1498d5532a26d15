#pragma once
// The frames on Qt: a main window with toolbar, the MDI area and two status bars; child frames
// as MDI subwindows; one FIFO command queue drained one command per turn by the main loop and the
// nested loops; idle passes after activity.
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/frames.h"
#include "host/help.h"
#include "host/views.h"

class QEventLoop;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QStatusBar;
class QTimer;
class QToolBar;
class QAction;
class CHostUi;
class CQtFrames;
class CQtMdiArea;
class CQtSubWindow;

// A view on Qt: the widget that the frame shows. The frame takes the widget over.
class CQtView : public CHostView {
public:
    virtual QWidget* Widget() = 0;
};

class CQtFrame : public CHostFrame {
public:
    CQtFrame(CQtFrames& owner, const CHostFrameRequest& request, CHostFrameEvents& events);
    ~CQtFrame() override;

    void SetTitle(const std::string& title) override;
    void SetCaptionBar(bool shown) override;
    CHostRect Rect() const override;
    void SetRect(const CHostRect& rect) override;
    CHostRect ClientRect() const override;
    CHostRect FrameForClient(const CHostRect& client) const override;
    bool IsMaximized() const override;
    bool IsMinimized() const override;
    void Activate() override;
    void SetEnabled(bool enabled) override;
    bool IsEnabled() const override;
    void Invalidate() override;
    void Destroy() override;
    CHostView* View() override { return m_view.get(); }

    QMdiSubWindow* SubWindow() const;
    CHostFrameEvents* Events() { return m_destroyed ? nullptr : m_events; }
    bool IsDestroyed() const { return m_destroyed; }
    int Number() const { return m_request.number; }

private:
    friend class CQtFrames;
    friend class CQtSubWindow;
    void ApplyFlags();

    CQtFrames& m_owner;
    CHostFrameRequest m_request;
    CHostFrameEvents* m_events;
    std::unique_ptr<CHostView> m_view;
    QPointer<CQtSubWindow> m_sub;
    QPointer<QWidget> m_orphan; // the view's widget once the frame is gone
    bool m_captionBar = true;
    bool m_destroyed = false;
    bool m_placing = false; // SetRect is moving it: not the user
};

// Reads a BMP for a background or a form cell: the file header's checks ("BM", no core header),
// then Qt's reader with a size cap. False (and a null image) for a refused file.
bool LoadPicture(const std::string& path, QImage& image);
// The cap on a picture's pixels.
constexpr long long kPictureMaxPixels = 64LL * 1024 * 1024;

class CQtFrames : public CHostFrames {
public:
    CQtFrames();
    ~CQtFrames() override;
    CQtFrames(const CQtFrames&) = delete;
    CQtFrames& operator=(const CQtFrames&) = delete;

    void RegisterViewMaker(int kind, CHostViewMaker maker) { m_makers[kind] = std::move(maker); }
    QMainWindow* MainWindow() const { return m_main.get(); }
    QMdiArea* MdiArea() const;
    // Messages and questions of the user interface call it around their box.
    void NoteBoxClosing() { SkipNextActivation(); }
    // The main loop: it runs until the main frame closes, with the code given then.
    int RunMainLoop();
    // The main loop's end code once the main frame closed.
    int ExitCode() const { return m_exitCode; }
    // Counts of idle passes and commands run, for tests.
    int IdlePasses() const { return m_idlePasses; }
    int CommandsRun() const { return m_commandsRun; }
    // Input arrived (the application's event filter calls it).
    void NoteActivity();
    // While a long loop polls for a key, neither commands nor idle passes run: they wait until the
    // program waits for input again.
    void SetPolling(bool polling) { m_polling = polling; }

    // ---- CHostFrames ----
    bool CreateMainFrame(const CHostMainRequest& request, CHostMainEvents& events) override;
    void ShowMainFrame(const CHostPlacement& placement) override;
    CHostPlacement MainPlacement() const override;
    void CloseMainFrame(int code) override;
    void SetMenuBar(const CHostMenuBar& bar) override;
    int TrackPopup(int number, CHostFrame* frame) override;
    void OpenMenuBar() override;
    int TakeMenuDeleteId() override;
    void SetPaneText(int pane, const std::string& text) override;
    void SetToolEnabled(int id, bool enabled) override;
    void ShowBar(int bar, bool shown) override;
    bool BarShown(int bar) const override;
    std::string SaveBars() const override;
    bool RestoreBars(const std::string& state) override;
    bool SetBackground(CHostColor color, const std::string& picture) override;
    CHostFrame* CreateFrame(const CHostFrameRequest& request, CHostFrameEvents& events,
                            CHostViewClient& client) override;
    CHostFrame* ActiveFrame() override;
    CHostRect MdiClientRect() override;
    CHostMetrics Metrics() override;
    void PostCommand(CHostFrame* target, int id) override;
    void PostViewCommand(CHostFrame* target, int id) override;
    void RunNested(const std::function<bool()>& running) override;
    void SkipNextActivation() override { m_skipNext = true; }
    int RunHelpMode() override;

private:
    friend class CQtFrame;
    friend class CQtSubWindow;
    friend class CQtMainWindow;
    friend class CQtMenuFilter;
    friend class CQtPump;
    struct CCommand {
        CQtFrame* target = nullptr;
        int id = 0;
        bool view = false;
    };
    struct CLoop {
        const std::function<bool()>* running = nullptr;
        bool ended = false;
    };

    void SchedulePump();
    void RunPump();
    void ArmIdle();
    void RunIdlePass();
    void FrameActivated(CQtFrame* frame);
    void FrameDestroyed(CQtFrame* frame);
    CQtFrame* FrameOf(const QWidget* widget) const;
    QMenu* BuildPopup(int number);
    void UpdatePopup(QMenu* menu);
    void FocusChanged(QWidget* old, QWidget* now);
    int HelpContextAt(QWidget* widget, const QPoint& global);

    std::unique_ptr<QMainWindow> m_main;
    CQtMdiArea* m_mdi = nullptr;
    QToolBar* m_tools = nullptr;
    QStatusBar* m_panes = nullptr;
    QLabel* m_message = nullptr;
    std::map<int, QLabel*> m_paneLabels;
    std::map<int, QAction*> m_toolActions;
    QObject* m_pump = nullptr;
    QObject* m_activityFilter = nullptr;
    QObject* m_menuFilter = nullptr;
    QObject* m_noCycleFilter = nullptr;
    QTimer* m_idleTimer = nullptr;
    QEventLoop* m_mainLoop = nullptr;
    CHostMainEvents* m_events = nullptr;
    std::map<int, CHostViewMaker> m_makers;
    std::vector<std::unique_ptr<CQtFrame>> m_frames;
    std::vector<std::unique_ptr<CQtFrame>> m_dead;
    std::deque<CCommand> m_queue;
    std::vector<CLoop*> m_loops;
    CHostMenuBar m_bar;
    std::vector<QMenu*> m_menus; // popup n at n - 1, none when not built
    std::vector<std::unique_ptr<QMenu>> m_ownedMenus;
    bool m_pumpScheduled = false;
    bool m_activity = true;
    bool m_firstPass = true;
    bool m_more = false;
    bool m_skipNext = false;
    bool m_closing = false;
    bool m_creating = false;
    bool m_inHelpMode = false;
    bool m_tracking = false;
    bool m_polling = false;
    bool m_deferred = false; // the pump or an idle pass waits for the poll's end
    CQtFrame* m_activationPending = nullptr;
    CQtFrame* m_reported = nullptr; // the frame whose activation was reported last
    int m_deleteId = 0;
    int m_exitCode = 0;
    int m_idlePasses = 0;
    int m_commandsRun = 0;
};

// The help viewer: the topics of a help folder in a window of the program.
class CQtHelp : public CHostHelp {
public:
    explicit CQtHelp(CHostUi& ui) : m_ui(ui) {}
    ~CQtHelp() override;
    void SetHelpPath(const std::string& path) override { m_path = path; }
    void ShowTopic(int context, bool popup) override;
    void ShowContents() override;
    // The file shown last, for tests; empty when the message was shown instead.
    const std::string& ShownFile() const { return m_shown; }
    QWidget* Viewer() const;

private:
    void Show(const std::string& file);

    CHostUi& m_ui;
    std::string m_path;
    std::string m_shown;
    std::unique_ptr<QWidget> m_viewer;
};
