/*
 * Puts an MDI program's main window, child frames, menus, toolbar and status panes on Qt widgets
 * and runs its commands one at a time. Shortcuts, tool buttons, bar menus and close boxes do not
 * act directly: they go through PostCommand into m_queue, and RunPump takes one command per posted
 * event and hands it to the main events, a frame's events or a frame's view. RunNested loops share
 * that queue, and idle passes run from a zero timer that NoteActivity arms. A destroyed child
 * frame is parked in m_dead until no nested loop runs, so that code further up the stack can still
 * touch it. CreateMainFrame has to come first, since SetMenuBar, ShowMainFrame and CreateFrame do
 * nothing without its widgets; CloseMainFrame sets m_closing, which shuts the queue and ends the
 * loops.
 */
#include "host/qt/qt_frames.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#ifdef LARIMOS_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "host/qt/qt_colors.h"
#include "host/qt/qt_text.h"
#include "res/strings.h"

namespace {

// Whether something on the display maximizes windows: false only under X without a window manager
// (no root window names a supporting window manager check window).
bool WindowManagerRuns()
{
#ifdef LARIMOS_HAVE_XCB
    // The interface is null when Qt does not run on X11, for instance on Wayland; the answer is
    // then true, as on builds without XCB.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return true;
    static const char kCheck[] = "_NET_SUPPORTING_WM_CHECK";
    // The 1 asks for the atom only if it already exists: if no client ever interned the name, the
    // reply holds XCB_ATOM_NONE and no property needs to be read. The length leaves out the
    // literal's terminating zero.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kCheck - 1, kCheck), nullptr);
    const xcb_atom_t check = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    // XCB replies are allocated with malloc and belong to the caller, so both kinds are released
    // with free, which also accepts the null of a failed request.
    std::free(atom);
    if (check == XCB_ATOM_NONE)
        return false;
    bool found = false;
    // One screen with the property is enough; the loop stops at the first.
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem && !found;
         xcb_screen_next(&it)) {
        // Reads at most one 32-bit unit of type WINDOW. A missing property, or one of another
        // type, comes back with a value length of 0 and counts as not found.
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, it.data->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        found = reply && xcb_get_property_value_length(reply) > 0;
        std::free(reply);
    }
    return found;
#else
    return true;
#endif
}

// An empty message shows no pane at all, not an empty frame.
void SetMessageText(QLabel* message, const QString& text)
{
    message->setText(text);
    message->setFrameShape(text.isEmpty() ? QFrame::NoFrame : QFrame::Panel);
}

// The program's icon, drawn: a blue square with a white "Л". The frames and dialogs take it from
// the application, so that none shows the toolkit's own.
QIcon ProgramIcon()
{
    QIcon icon;
    // Each size is drawn on its own instead of being scaled from one picture. The proportions
    // follow the size: at 48 the corner radius is 8 and the letter is 36 pixels high.
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1f, 0x5f, 0xa8));
        const qreal radius = size / 6.0;
        painter.drawRoundedRect(QRectF(0, 0, size, size), radius, radius);
        QFont font = QApplication::font();
        font.setBold(true);
        font.setPixelSize(size * 3 / 4);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Л"));
        // The painter has to let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// An internal id of the queue: the user's close request of a child frame, run in turn.
constexpr int kCloseRequest = -1;
// Posted to the main frame once a menu has closed, both by the bar's popups and by TrackPopup.
constexpr int kIdleMessage = 57345;
// The one command that RunPump does not count as activity, so that a refresh does not start a new
// round of idle passes by itself.
constexpr int kRefresh = 32891;
// A string id, not a command: RunHelpMode loads the text and shows it in the message pane.
constexpr int kHelpModePrompt = 57346;

// The main frame's keys (accelerator table 128): each posts its id.
struct CShortcut {
    QKeySequence keys;
    int id;
};

// Built on first use and then kept. Return and the keypad's Enter are different keys to Qt, so
// Ctrl with either has its own entry with the same id; the minus entry carries the keypad modifier
// for the same reason.
const std::vector<CShortcut>& Shortcuts()
{
    static const std::vector<CShortcut> table = {
        {QKeySequence(Qt::CTRL | Qt::Key_C), 57634},
        {QKeySequence(Qt::CTRL | Qt::Key_O), 32810},
        {QKeySequence(Qt::CTRL | Qt::Key_V), 57637},
        {QKeySequence(Qt::Key_F1), 57670},
        {QKeySequence(Qt::ALT | Qt::Key_F1), 57667},
        {QKeySequence(Qt::SHIFT | Qt::Key_F1), 57669},
        {QKeySequence(Qt::Key_F10), 32896},
        {QKeySequence(Qt::CTRL | Qt::Key_F10), 32897},
        {QKeySequence(Qt::CTRL | Qt::Key_F6), 32793},
        {QKeySequence(Qt::ALT | Qt::Key_PageDown), 32809},
        {QKeySequence(Qt::ALT | Qt::Key_PageUp), 32808},
        {QKeySequence(Qt::CTRL | Qt::Key_Return), 32789},
        {QKeySequence(Qt::CTRL | Qt::Key_Enter), 32789},
        {QKeySequence(Qt::Key_ScrollLock), 32788},
        {QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)), 32786},
    };
    return table;
}

// Stands in for button pictures with the style's standard icons. An id without a case gets the
// list view icon, so a new button still shows something.
QStyle::StandardPixmap ToolIcon(int id)
{
    switch (id) {
    case 32772: return QStyle::SP_ArrowUp;
    case 32771: return QStyle::SP_ArrowDown;
    case 32786: return QStyle::SP_ArrowLeft;
    case 32785: return QStyle::SP_DialogCloseButton;
    case 32795: return QStyle::SP_FileIcon;
    case 32796: return QStyle::SP_FileDialogNewFolder;
    case 32790: return QStyle::SP_TrashIcon;
    case 32789: return QStyle::SP_DialogApplyButton;
    default: return QStyle::SP_FileDialogListView;
    }
}

// Host rectangles have exclusive right and bottom edges, while QRect::right() is one less than
// left plus width; hence the sums. A QRect at (10, 20) of 100 by 50 becomes {10, 20, 110, 70}, and
// ToQRect turns that back into the same QRect.
CHostRect ToHost(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

QRect ToQRect(const CHostRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// The bars' state: a mark, the two status bars' visibility, then the main window's own state.
const QByteArray kBarsMark("LB1");

} // namespace

// ---- widgets ----

// The MDI area paints its own background: a picture stretched with nearest pixels, or a colour.
class CQtMdiArea : public QMdiArea {
public:
    explicit CQtMdiArea(QWidget* parent) : QMdiArea(parent) {}

    void SetColor(CHostColor color)
    {
        // Colour 0 means that no colour is set: paintEvent then leaves the background to QMdiArea,
        // unless there is a picture.
        m_color = color;
        viewport()->update();
    }
    void SetImage(const QImage& image)
    {
        m_image = image;
        // Drops the stretched copy. Without this a new picture would not appear until the viewport
        // changed its size, as paintEvent rebuilds the copy only on a size mismatch.
        m_scaled = QPixmap();
        viewport()->update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (m_image.isNull() && m_color == 0) {
            QMdiArea::paintEvent(event);
            return;
        }
        QPainter painter(viewport());
        if (!m_image.isNull()) {
            const QSize size = viewport()->size();
            // The stretched copy is kept between paints and made again only when the viewport's
            // size differs from it, so that uncovering a part of the area costs no scaling.
            if (m_scaled.size() != size)
                m_scaled = QPixmap::fromImage(m_image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            // Source and target are the same rectangle because the copy is exactly as large as the
            // viewport.
            painter.drawPixmap(event->rect(), m_scaled, event->rect());
        } else {
            painter.fillRect(event->rect(), HostToQColor(m_color));
        }
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QMdiArea::resizeEvent(event);
        // A stretched picture changes everywhere with the size, so the whole viewport is
        // repainted, not just the newly exposed strip.
        viewport()->update();
    }

private:
    CHostColor m_color = 0;
    // Kept at its original size, so that each stretch starts from the full picture and not from an
    // earlier stretch.
    QImage m_image;
    QPixmap m_scaled;
};

class CQtMainWindow : public QMainWindow {
public:
    explicit CQtMainWindow(CQtFrames& owner) : m_owner(owner) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // CloseMainFrame sets m_closing before it calls close(), so its own close gets through
        // here, while a close by the user becomes a command.
        if (m_owner.m_closing) {
            event->accept();
            return;
        }
        // The exit runs in turn, through the queue, and may be refused.
        event->ignore();
        m_owner.PostCommand(nullptr, 57665);
    }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
            const bool active = event->type() == QEvent::WindowActivate;
            // The activation is reported before Qt's own handling of the event, which follows at
            // the end of the method.
            if (m_owner.m_events)
                m_owner.m_events->OnMainActivated(active);
            if (active && m_owner.m_skipNext) {
                // The skip covers the focus return of the box that asked for it, nothing later.
                QTimer::singleShot(0, this, [this] { m_owner.m_skipNext = false; });
            }
            // Deactivation counts as activity as well, so an idle pass follows in both directions.
            m_owner.NoteActivity();
        }
        return QMainWindow::event(event);
    }

private:
    CQtFrames& m_owner;
};

class CQtSubWindow : public QMdiSubWindow {
public:
    explicit CQtSubWindow(CQtFrame* frame) : m_frame(frame) {}
    // The back pointer is not owning. It is cleared when the frame is destroyed, while this window
    // may live on until its deferred delete, so every use tests it.
    CQtFrame* m_frame;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Qt never closes the window by itself. The request is queued for the frame's events,
        // which decide in OnCloseRequested, and the window goes only through CQtFrame::Destroy.
        event->ignore();
        if (m_frame && !m_frame->m_destroyed)
            m_frame->m_owner.PostCommand(m_frame, kCloseRequest);
    }
    void moveEvent(QMoveEvent* event) override
    {
        QMdiSubWindow::moveEvent(event);
        Moved();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QMdiSubWindow::resizeEvent(event);
        Moved();
    }

private:
    void Moved()
    {
        // Reports only changes that did not come from the program: SetRect holds m_placing while
        // it sets the geometry, and CreateFrame holds m_creating while the window is added and
        // first shown. Events of a hidden window are left out too.
        if (m_frame && !m_frame->m_destroyed && !m_frame->m_placing && !m_frame->m_owner.m_creating && isVisible())
            m_frame->m_events->OnFrameMoved(m_frame->Rect());
    }
};

// Runs the queue one command per posted event, so that every loop tests its end in between.
class CQtPump : public QObject {
public:
    explicit CQtPump(CQtFrames& owner) : m_owner(owner) {}
    bool event(QEvent* event) override
    {
        // QEvent::User is the event SchedulePump posts; everything else is ordinary QObject
        // traffic.
        if (event->type() != QEvent::User)
            return QObject::event(event);
        m_owner.RunPump();
        return true;
    }

private:
    CQtFrames& m_owner;
};

// Input counts as activity for the idle passes.
class CQtActivityFilter : public QObject {
public:
    explicit CQtActivityFilter(CQtFrames& owner) : m_owner(owner) {}
    bool eventFilter(QObject* object, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        // The event is only noted and then passed on; this filter consumes nothing.
        case QEvent::Wheel: m_owner.NoteActivity(); break;
        default: break;
        }
        return QObject::eventFilter(object, event);
    }

private:
    CQtFrames& m_owner;
};

// Frames are not cycled from the keyboard: the MDI area's Ctrl+Tab does nothing (the next-window
// command was dropped, as Ctrl+F6 selects all).
class CQtNoCycleFilter : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Ctrl+Shift+Tab arrives as Key_Backtab, so both key codes are tested. Releases are
            // swallowed together with the presses, so that no half of the pair reaches the area.
            if ((key->modifiers() & Qt::ControlModifier)
                && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab))
                return true;
        }
        return QObject::eventFilter(object, event);
    }
};

// Del and F1 in the table-built menus.
class CQtMenuFilter : public QObject {
public:
    explicit CQtMenuFilter(CQtFrames& owner) : m_owner(owner) {}
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(object, event);
        auto* menu = qobject_cast<QMenu*>(object);
        auto* key = static_cast<QKeyEvent*>(event);
        QAction* action = menu ? menu->activeAction() : nullptr;
        // Submenu entries, and a menu without a highlighted entry, give id 0, which neither key
        // below acts on.
        const int id = action && !action->menu() ? action->data().toInt() : 0;
        // Only ids from 33000 up can be deleted. The id is remembered before the menu closes, and
        // the choice then comes through as usual; whoever handles it calls TakeMenuDeleteId to
        // tell a deletion from a plain choice.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier && id > 32999) {
            m_owner.m_deleteId = id;
            // Chosen as Enter would choose it.
            QCoreApplication::postEvent(menu, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            return true;
        }
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && id > 0 && m_owner.m_events) {
            CHostMainEvents* events = m_owner.m_events;
            // Runs from the event loop after this key event is finished, not inside the filter.
            // The menu is the timer's context, so the call is dropped if the menu is deleted
            // first. The events pointer is copied because the lambda does not hold the filter.
            QTimer::singleShot(0, menu, [events, id] { events->OnMenuHelp(id); });
            return true;
        }
        return QObject::eventFilter(object, event);
    }

private:
    CQtFrames& m_owner;
};

// ---- child frame ----

CQtFrame::CQtFrame(CQtFrames& owner, const CHostFrameRequest& request, CHostFrameEvents& events)
    : m_owner(owner), m_request(request), m_events(&events), m_captionBar(request.captionBar)
{
}

// The view goes first, then the widget that FrameDestroyed detached, if any, then a window that is
// still there. The window's back pointer is cleared before the delete, so that events it gets
// while going down find no frame.
CQtFrame::~CQtFrame()
{
    m_view.reset();
    delete m_orphan.data();
    if (m_sub) {
        m_sub->m_frame = nullptr;
        delete m_sub.data();
    }
}

QMdiSubWindow* CQtFrame::SubWindow() const { return m_sub.data(); }

// Works out the whole flag set anew from m_captionBar and the request. With a caption, the system
// menu and the maximize box are always there, while the minimize and close boxes depend on the
// request; without one the window is frameless and the boxes do not matter.
void CQtFrame::ApplyFlags()
{
    if (!m_sub)
        return;
    Qt::WindowFlags flags = Qt::SubWindow;
    if (m_captionBar) {
        flags |=
            Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint;
        if (m_request.minimizeBox)
            flags |= Qt::WindowMinimizeButtonHint;
        if (m_request.closeBox)
            flags |= Qt::WindowCloseButtonHint;
    } else {
        flags |= Qt::FramelessWindowHint;
    }
    m_sub->setWindowFlags(flags);
}

void CQtFrame::SetTitle(const std::string& title)
{
    if (m_sub)
        m_sub->setWindowTitle(ToQt(title));
}

void CQtFrame::SetCaptionBar(bool shown)
{
    if (m_captionBar == shown)
        return;
    m_captionBar = shown;
    // Visibility is read before the flags change and restored after, so that a shown window stays
    // shown and a hidden one is not brought up by a caption change.
    const bool visible = m_sub && m_sub->isVisible();
    ApplyFlags();
    if (visible)
        m_sub->show();
}

// In the coordinates of the MDI area's viewport, the window's parent; empty once the window is
// gone.
CHostRect CQtFrame::Rect() const { return m_sub ? ToHost(m_sub->geometry()) : CHostRect{}; }

void CQtFrame::SetRect(const CHostRect& rect)
{
    if (!m_sub)
        return;
    // Keeps CQtSubWindow::Moved quiet during the call, so that a placement by the program does not
    // come back as OnFrameMoved.
    m_placing = true;
    m_sub->setGeometry(ToQRect(rect));
    m_placing = false;
}

CHostRect CQtFrame::ClientRect() const
{
    if (!m_sub || !m_sub->widget())
        return {};
    return {0, 0, m_sub->widget()->width(), m_sub->widget()->height()};
}

// Grows a client rectangle by the borders the window has now, measured from where its widget sits.
// With a 400 by 300 window whose widget lies at (4, 24) and measures 392 by 272, the borders are
// 4, 24, 4 and 4, and {0, 0, 200, 100} becomes {-4, -24, 204, 104}. Without a window the rectangle
// comes back unchanged.
CHostRect CQtFrame::FrameForClient(const CHostRect& client) const
{
    if (!m_sub || !m_sub->widget())
        return client;
    const QRect inner = m_sub->widget()->geometry();
    const int left = inner.x();
    const int top = inner.y();
    const int right = m_sub->width() - inner.x() - inner.width();
    const int bottom = m_sub->height() - inner.y() - inner.height();
    return {client.left - left, client.top - top, client.right + right, client.bottom + bottom};
}

bool CQtFrame::IsMaximized() const { return m_sub && m_sub->isMaximized(); }

bool CQtFrame::IsMinimized() const { return m_sub && m_sub->isMinimized(); }

// Ends in FrameActivated by one of two ways: directly, when the frame is current but its
// activation is still unreported, or through the area's subWindowActivated signal, when another
// frame is current. A current frame with nothing pending gets no second report.
void CQtFrame::Activate()
{
    if (!m_sub || m_destroyed)
        return;
    if (m_owner.m_mdi->currentSubWindow() == m_sub) {
        // Already current (a new frame is made current as it is shown): the activation is due.
        if (m_owner.m_activationPending == this) {
            m_owner.m_activationPending = nullptr;
            m_owner.FrameActivated(this);
        }
        return;
    }
    // Another frame may still be pending from its creation; its report is given up, as this
    // activation overtakes it.
    m_owner.m_activationPending = nullptr;
    m_owner.m_mdi->setActiveSubWindow(m_sub);
}

void CQtFrame::SetEnabled(bool enabled)
{
    if (m_sub)
        m_sub->setEnabled(enabled);
}

bool CQtFrame::IsEnabled() const { return m_sub && m_sub->isEnabled(); }

void CQtFrame::Invalidate()
{
    if (!m_sub)
        return;
    // Repainting is only requested here, for the window's border and its widget separately; the
    // painting itself comes later from the event loop.
    m_sub->update();
    if (m_sub->widget())
        m_sub->widget()->update();
}

void CQtFrame::Destroy()
{
    if (m_destroyed)
        return;
    // Set before the owner is called, so that a second Destroy from within the callbacks returns
    // at once and FrameOf no longer finds this frame. The object itself stays alive in the owner's
    // m_dead.
    m_destroyed = true;
    m_owner.FrameDestroyed(this);
}

// ---- frames ----

CQtFrames::CQtFrames()
{
    m_pump = new CQtPump(*this);
    m_activityFilter = new CQtActivityFilter(*this);
    m_menuFilter = new CQtMenuFilter(*this);
    m_noCycleFilter = new CQtNoCycleFilter();
    m_idleTimer = new QTimer();
    // A single shot with interval 0 fires once the events already waiting have been handled;
    // RunIdlePass arms it again while there is more to do.
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(0);
    QObject::connect(m_idleTimer, &QTimer::timeout, [this] { RunIdlePass(); });
    qApp->installEventFilter(m_activityFilter);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, m_pump, [this] {
            // While m_polling is set, RunPump and RunIdlePass do no work and only leave m_deferred
            // behind. This takes the work up again when the loop is about to sleep after polling
            // is over; otherwise queued commands would wait until something else was posted.
            if (!m_deferred || m_polling)
                return;
            m_deferred = false;
            SchedulePump();
            ArmIdle();
        });
}

CQtFrames::~CQtFrames()
{
    // The order matters. The activity filter goes first, so that no input calls back during the
    // teardown; frames go before the main window that holds the MDI area; the idle timer outlives
    // the main window, whose activation events still reach it through NoteActivity; the menu
    // filter outlives the menus it is installed on.
    qApp->removeEventFilter(m_activityFilter);
    m_queue.clear();
    m_frames.clear();
    m_dead.clear();
    m_ownedMenus.clear();
    m_main.reset();
    delete m_idleTimer;
    qApp->removeEventFilter(m_noCycleFilter);
    delete m_noCycleFilter;
    delete m_menuFilter;
    delete m_activityFilter;
    delete m_pump;
}

QMdiArea* CQtFrames::MdiArea() const { return m_mdi; }

bool CQtFrames::CreateMainFrame(const CHostMainRequest& request, CHostMainEvents& events)
{
    // Only the address is kept, so the events object has to stay alive as long as this one calls
    // it.
    m_events = &events;
    // An icon the application already has takes precedence over the drawn one.
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(ProgramIcon());
    auto main = std::make_unique<CQtMainWindow>(*this);
    main->setWindowTitle(ToQt(request.title));
    main->resize(1024, 700);

    m_tools = new QToolBar(main.get());
    // QMainWindow's saveState and restoreState recognize a toolbar by its object name, so a
    // changed name would lose the position stored by SaveBars.
    m_tools->setObjectName("tools");
    m_tools->setFloatable(true);
    for (const CHostToolButton& button : request.tools) {
        // Id 0 stands for a separator in the list of tools.
        if (button.id == 0) {
            m_tools->addSeparator();
            continue;
        }
        QAction* action = m_tools->addAction(main->style()->standardIcon(ToolIcon(button.id)), ToQt(button.tip));
        action->setToolTip(ToQt(button.tip));
        action->setStatusTip(ToQt(button.prompt));
        // HelpContextAt reads the id back from here when a button is picked in help mode.
        action->setData(button.id);
        // Buttons start disabled and wait for SetToolEnabled.
        action->setEnabled(false);
        const int id = button.id;
        QObject::connect(action, &QAction::triggered, [this, id] { PostCommand(nullptr, id); });
        m_toolActions[id] = action;
    }
    main->addToolBar(Qt::TopToolBarArea, m_tools);

    auto* central = new QWidget(main.get());
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_mdi = new CQtMdiArea(central);
    m_mdi->setObjectName("mdi");
    m_mdi->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    layout->addWidget(m_mdi, 1);
    // One row under the MDI area: the message first, then the four panes. A row of its own would
    // stand empty between the windows and the panes whenever there is no message.
    m_panes = new QStatusBar(central);
    m_panes->setObjectName("panes");
    m_panes->setSizeGripEnabled(false);
    // The message is as wide as its text, so that the caption pane keeps the room while there is none.
    m_message = new QLabel(m_panes);
    m_message->setObjectName("pane0");
    m_message->setFrameShadow(QFrame::Sunken);
    SetMessageText(m_message, QString());
    m_panes->addWidget(m_message);
    for (int pane : {kPaneFirm, kPanePeriod, kPaneCaption, kPaneType}) {
        auto* label = new QLabel(m_panes);
        label->setObjectName(QStringLiteral("pane%1").arg(pane));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        // The caption pane takes all the spare width by its stretch factor of 1 and may shrink to
        // nothing; the other three keep at least 120 pixels.
        label->setMinimumWidth(pane == kPaneCaption ? 0 : 120);
        m_panes->addWidget(label, pane == kPaneCaption ? 1 : 0);
        m_paneLabels[pane] = label;
    }
    layout->addWidget(m_panes);
    main->setCentralWidget(central);

    // Status tips of the toolbar go to the message pane.
    QObject::connect(m_tools, &QToolBar::actionTriggered, [](QAction*) {});
    // Qt sends a null window when none is active, and that is not reported. Neither is the frame
    // reported last, so coming back to the same one through this signal stays silent; during
    // CreateFrame the report is left to Activate.
    QObject::connect(m_mdi, &QMdiArea::subWindowActivated, [this](QMdiSubWindow* sub) {
        if (!sub || m_creating)
            return;
        if (CQtFrame* frame = FrameOf(sub); frame && frame != m_reported)
            FrameActivated(frame);
    });
    // The focus coming back into a frame from outside the main window (a dialog closed, another
    // program left) is an activation too; moving inside the main window is not.
    QObject::connect(qApp, &QApplication::focusChanged, m_pump, [this](QWidget* old, QWidget* now) {
        // No report when the focus goes nowhere, while a frame is being created, before m_main is
        // set at the end of this method, or when the focus was already inside the main window.
        if (!now || m_creating || !m_main || (old && old->window() == m_main.get()))
            return;
        // The focus usually sits in a widget deep inside a frame, while FrameOf knows only the
        // sub-windows themselves; hence the climb through the parents.
        for (QWidget* w = now; w; w = w->parentWidget())
            if (CQtFrame* frame = FrameOf(w)) {
                FrameActivated(frame);
                return;
            }
    });
    for (const CShortcut& key : Shortcuts()) {
        auto* shortcut = new QShortcut(key.keys, main.get());
        // The keys work while the main window is the active one, not in separate dialogs.
        shortcut->setContext(Qt::WindowShortcut);
        const int id = key.id;
        QObject::connect(shortcut, &QShortcut::activated, [this, id] { PostCommand(nullptr, id); });
    }
    // Handed over last: until now the focus handler sees no main window and stays out.
    m_main = std::move(main);
    return true;
}

void CQtFrames::ShowMainFrame(const CHostPlacement& placement)
{
    if (!m_main)
        return;
    if (placement.maximized) {
        // Nobody maximizes it on a bare X display: it covers the screen itself.
        if (QScreen* screen = m_main->screen(); screen && !WindowManagerRuns())
            m_main->setGeometry(screen->availableGeometry());
        m_main->showMaximized();
        return;
    }
    const QRect normal = ToQRect(placement.normal);
    // A stored rectangle is used only if it is not empty and some screen still shows part of it.
    // With a single screen of 1920 by 1080, one starting at x = 3000 is dropped and the window
    // keeps the 1024 by 700 it was created with.
    bool onScreen = false;
    for (QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(normal);
    if (!placement.normal.IsEmpty() && onScreen)
        m_main->setGeometry(normal);
    m_main->showNormal();
}

CHostPlacement CQtFrames::MainPlacement() const
{
    CHostPlacement placement;
    if (!m_main)
        return placement;
    placement.maximized = m_main->isMaximized();
    placement.minimized = m_main->isMinimized();
    // The geometry for the restored state is what gets stored, so that a maximized window does not
    // save the whole screen as its normal size; the current geometry serves when Qt has no normal
    // one.
    placement.normal = ToHost(m_main->normalGeometry().isValid() ? m_main->normalGeometry() : m_main->geometry());
    return placement;
}

void CQtFrames::CloseMainFrame(int code)
{
    m_exitCode = code;
    // Has to be set before close(), or closeEvent would refuse and post the exit command again. It
    // also makes PostCommand drop new commands and ends the loops of RunNested and RunHelpMode.
    m_closing = true;
    m_queue.clear();
    if (m_main)
        m_main->close();
    if (m_mainLoop)
        m_mainLoop->exit(code);
}

int CQtFrames::RunMainLoop()
{
    QEventLoop loop;
    m_mainLoop = &loop;
    // If the close came before the loop was started, the stored code is returned at once; exit()
    // would have had no loop to act on.
    const int code = m_closing ? m_exitCode : loop.exec();
    m_mainLoop = nullptr;
    return code;
}

// ---- menus ----

QMenu* CQtFrames::BuildPopup(int number)
{
    // Popup numbers count from 1: popup 3 is at index 2. Numbers out of range and popups not
    // marked as built give null, and callers leave the entry out.
    if (number < 1 || number > int(m_bar.popups.size()) || !m_bar.popups[size_t(number - 1)].built)
        return nullptr;
    if (QMenu* made = m_menus[size_t(number - 1)])
        return made;
    auto owned = std::make_unique<QMenu>();
    QMenu* menu = owned.get();
    // The menus have no Qt parent; m_ownedMenus owns them, while m_menus only finds them by
    // number.
    m_ownedMenus.push_back(std::move(owned));
    // Entered before the items are made, so that a popup that reaches itself through its submenus
    // gets this menu back instead of recursing without end.
    m_menus[size_t(number - 1)] = menu;
    menu->setObjectName(QStringLiteral("popup%1").arg(number));
    menu->installEventFilter(m_menuFilter);
    for (const CHostMenuItem& item : m_bar.popups[size_t(number - 1)].items) {
        if (item.submenu) {
            QMenu* sub = BuildPopup(item.submenu);
            // An entry whose submenu cannot be made is left out altogether, but a separator after
            // it is still added.
            if (sub) {
                auto* action = new QAction(ToQt(item.text), menu);
                action->setMenu(sub);
                action->setStatusTip(ToQt(item.prompt));
                menu->addAction(action);
            }
        } else {
            QAction* action = menu->addAction(ToQt(item.text));
            action->setData(item.id);
            action->setStatusTip(ToQt(item.prompt));
            const int id = item.id;
            QObject::connect(action, &QAction::triggered, [this, id] {
                // During TrackPopup the id is returned to the caller; posting it as well would run
                // the command twice.
                if (!m_tracking)
                    PostCommand(nullptr, id);
            });
            QObject::connect(action, &QAction::hovered, [this, id] {
                if (m_events)
                    m_events->OnMenuSelect(id);
            });
        }
        if (item.separatorAfter)
            menu->addSeparator();
    }
    // States are asked for each time the menu opens, not kept up to date in between.
    QObject::connect(menu, &QMenu::aboutToShow, [this, menu] { UpdatePopup(menu); });
    QObject::connect(menu, &QMenu::aboutToHide, [this] {
        if (!m_tracking)
            PostCommand(nullptr, kIdleMessage);
    });
    return menu;
}

void CQtFrames::UpdatePopup(QMenu* menu)
{
    NoteActivity();
    if (!m_events)
        return;
    for (QAction* action : menu->actions()) {
        // Submenu entries and separators count as 0 and are skipped; they have no command whose
        // state could be asked for.
        const int id = action->menu() || action->isSeparator() ? 0 : action->data().toInt();
        if (id <= 0)
            continue;
        CHostMenuItemState state;
        // The state starts out with the current text, so that a handler that leaves the text alone
        // leaves the entry as it is.
        state.text = FromQt(action->text());
        m_events->UpdateMenuItem(id, state);
        action->setEnabled(state.enabled);
        action->setCheckable(state.checkable);
        if (state.checkable)
            action->setChecked(state.checked);
        if (ToQt(state.text) != action->text())
            action->setText(ToQt(state.text));
    }
}

void CQtFrames::SetMenuBar(const CHostMenuBar& bar)
{
    if (!m_main)
        return;
    m_main->menuBar()->clear();
    // The bare pointers go before the menus they point to. Context popups made by TrackPopup are
    // discarded too and are built again from the new description.
    m_menus.clear();
    m_ownedMenus.clear();
    m_bar = bar;
    // One empty slot per popup; BuildPopup fills them and relies on this vector being as long as
    // m_bar.popups.
    m_menus.assign(m_bar.popups.size(), nullptr);
    for (const CHostMenuBar::CBarEntry& entry : m_bar.bar) {
        QMenu* menu = BuildPopup(entry.popup);
        if (!menu)
            continue;
        auto* action = new QAction(ToQt(entry.caption), m_main->menuBar());
        action->setMenu(menu);
        m_main->menuBar()->addAction(action);
    }
}

int CQtFrames::TrackPopup(int number, CHostFrame* frame)
{
    // Context popups that no bar entry reaches are made the first time they are tracked.
    QMenu* menu = number >= 1 && number <= int(m_menus.size()) ? BuildPopup(number) : nullptr;
    if (!menu)
        return 0;
    // The popup opens at the centre of the given frame, else at the centre of the MDI area, and at
    // the mouse only when there is no area.
    QPoint at = m_mdi ? m_mdi->mapToGlobal(m_mdi->rect().center()) : QCursor::pos();
    if (auto* qtFrame = static_cast<CQtFrame*>(frame); qtFrame && qtFrame->SubWindow())
        at = qtFrame->SubWindow()->mapToGlobal(qtFrame->SubWindow()->rect().center());
    // Keeps the menu's own handlers from posting the chosen command or the idle message while exec
    // runs; the idle message is posted once below.
    m_tracking = true;
    NoteActivity();
    QAction* chosen = menu->exec(at);
    m_tracking = false;
    // As after a bar's menu: the idle message gives the status line back to the window.
    PostCommand(nullptr, kIdleMessage);
    NoteActivity();
    return chosen && !chosen->menu() ? chosen->data().toInt() : 0;
}

void CQtFrames::OpenMenuBar()
{
    if (!m_main)
        return;
    QMenuBar* bar = m_main->menuBar();
    // Waits for the current event to finish before the bar takes the keyboard. The bar is the
    // timer's context, so nothing happens if it is deleted meanwhile.
    QTimer::singleShot(0, bar, [bar] {
        if (!bar->actions().isEmpty()) {
            bar->setActiveAction(bar->actions().first());
        }
    });
}

int CQtFrames::TakeMenuDeleteId()
{
    const int id = m_deleteId;
    // Read once: a second call gives 0, so that a later plain choice is not taken for a deletion.
    m_deleteId = 0;
    return id;
}

// ---- bars and panes ----

void CQtFrames::SetPaneText(int pane, const std::string& text)
{
    if (pane == kPaneMessage) {
        if (m_message)
            SetMessageText(m_message, ToQt(text));
        return;
    }
    const auto it = m_paneLabels.find(pane);
    if (it == m_paneLabels.end())
        return;
    const QString shown = ToQt(text);
    // Panes may be set again and again with the same text; the comparison spares the repainting
    // and layout.
    if (it->second->text() != shown)
        it->second->setText(shown);
}

void CQtFrames::SetToolEnabled(int id, bool enabled)
{
    // Ids without a button are ignored, so callers may pass any command id.
    const auto it = m_toolActions.find(id);
    if (it != m_toolActions.end() && it->second->isEnabled() != enabled)
        it->second->setEnabled(enabled);
}

void CQtFrames::ShowBar(int bar, bool shown)
{
    // An unknown bar gives null and is ignored. kBarStatus is the message label alone, which
    // shares its row with the panes; hiding kBarPanes therefore hides the message too.
    QWidget* widget = bar == kBarTools    ? static_cast<QWidget*>(m_tools)
                      : bar == kBarStatus ? static_cast<QWidget*>(m_message)
                      : bar == kBarPanes  ? m_panes
                                          : nullptr;
    if (widget)
        widget->setVisible(shown);
}

bool CQtFrames::BarShown(int bar) const
{
    const QWidget* widget = bar == kBarTools    ? static_cast<QWidget*>(m_tools)
                            : bar == kBarStatus ? static_cast<QWidget*>(m_message)
                            : bar == kBarPanes  ? m_panes
                                                : nullptr;
    // isHidden tells whether the bar itself was hidden. isVisible would also be false whenever the
    // main window is not on screen, and SaveBars would then store the bars as switched off.
    return widget && !widget->isHidden();
}

std::string CQtFrames::SaveBars() const
{
    if (!m_main)
        return {};
    QByteArray state = kBarsMark;
    // The two flags are kept by hand because these bars sit inside the central widget, which
    // QMainWindow's state does not cover. With the message shown and the panes hidden the string
    // starts with LB110, followed by Qt's own bytes.
    state.append(BarShown(kBarStatus) ? '1' : '0');
    state.append(BarShown(kBarPanes) ? '1' : '0');
    state.append(m_main->saveState());
    return state.toStdString();
}

bool CQtFrames::RestoreBars(const std::string& state)
{
    if (!m_main)
        return false;
    const QByteArray bytes = QByteArray::fromStdString(state);
    // Needs the mark, both flags and at least one byte of window state, so more than 5 bytes in
    // all; this also keeps the two index reads below within range.
    const bool marked = bytes.size() > kBarsMark.size() + 2 && bytes.startsWith(kBarsMark);
    if (marked && m_main->restoreState(bytes.mid(kBarsMark.size() + 2))) {
        ShowBar(kBarStatus, bytes[kBarsMark.size()] == '1');
        ShowBar(kBarPanes, bytes[kBarsMark.size() + 1] == '1');
        return true;
    }
    // Reached for an empty, unmarked or refused state: the toolbar goes back to the top and all
    // bars are shown, so that a bad string cannot leave a bar out of reach.
    m_main->addToolBar(Qt::TopToolBarArea, m_tools);
    ShowBar(kBarTools, true);
    ShowBar(kBarStatus, true);
    ShowBar(kBarPanes, true);
    return false;
}

bool CQtFrames::SetBackground(CHostColor color, const std::string& picture)
{
    if (!m_mdi)
        return false;
    m_mdi->SetColor(color);
    // A colour other than 0 wins over the picture. With colour 0 and no picture name both are
    // cleared, and the area paints its usual background.
    if (color != 0 || picture.empty()) {
        m_mdi->SetImage(QImage());
        return true;
    }
    QImage image;
    // On failure the caller gets false; the colour is 0 by now.
    const bool loaded = LoadPicture(picture, image);
    m_mdi->SetImage(image);
    return loaded;
}

// ---- child frames ----

CHostFrame* CQtFrames::CreateFrame(const CHostFrameRequest& request, CHostFrameEvents& events, CHostViewClient& client)
{
    if (!m_mdi)
        return nullptr;
    // Frames in m_dead are freed only when no nested loop runs, since a method of such a frame or
    // its view may still be waiting below that loop.
    if (m_loops.empty())
        m_dead.clear();
    auto frame = std::make_unique<CQtFrame>(*this, request, events);
    QWidget* widget = nullptr;
    const auto maker = m_makers.find(request.viewKind);
    if (maker != m_makers.end()) {
        frame->m_view = maker->second(*frame, client);
        auto* view = dynamic_cast<CQtView*>(frame->m_view.get());
        // A view that is no CQtView or has no widget cannot be shown; the half-made frame is
        // released on return and nothing has been added to the area yet.
        if (!view || !view->Widget())
            return nullptr;
        widget = view->Widget();
    } else {
        // An unknown view kind gets a blank widget, so the frame works but has no view, which is
        // why RunPump tests m_view.
        widget = new QWidget();
    }
    auto* sub = new CQtSubWindow(frame.get());
    // The frame decides when its window is deleted; a delete by Qt on close would get in the way
    // of that.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->setObjectName(QStringLiteral("frame%1").arg(request.number));
    sub->setWidget(widget);
    frame->m_sub = sub;
    frame->ApplyFlags();
    sub->setWindowTitle(ToQt(request.title));
    // From here to the reset, the activation, focus, move and resize reports are held back,
    // because the frame is not yet in m_frames and the caller does not have its pointer.
    m_creating = true;
    m_mdi->addSubWindow(sub, sub->windowFlags());
    // Installed again after the area's own filter, so that it comes first.
    qApp->removeEventFilter(m_noCycleFilter);
    qApp->installEventFilter(m_noCycleFilter);
    frame->SetRect(request.rect);
    sub->show();
    m_creating = false;
    m_frames.push_back(std::move(frame));
    // Qt has made the window current while reports were off. The activation stays due until the
    // caller uses Activate, which then reports it.
    m_activationPending = m_frames.back().get();
    NoteActivity();
    return m_frames.back().get();
}

CQtFrame* CQtFrames::FrameOf(const QWidget* widget) const
{
    // Matches a sub-window itself, not the widgets inside it, and passes over destroyed frames; a
    // null widget matches nothing.
    for (const auto& frame : m_frames)
        if (!frame->m_destroyed && frame->m_sub && frame->m_sub.data() == widget)
            return frame.get();
    return nullptr;
}

// Asks for the current window rather than the active one, so that there is still an answer while
// another program or a dialog has the focus.
CHostFrame* CQtFrames::ActiveFrame() { return m_mdi ? FrameOf(m_mdi->currentSubWindow()) : nullptr; }

CHostRect CQtFrames::MdiClientRect()
{
    if (!m_mdi)
        return {};
    return {0, 0, m_mdi->viewport()->width(), m_mdi->viewport()->height()};
}

CHostMetrics CQtFrames::Metrics()
{
    CHostMetrics metrics;
    QWidget* widget = m_mdi ? static_cast<QWidget*>(m_mdi) : nullptr;
    QStyle* style = widget ? widget->style() : QApplication::style();
    metrics.captionHeight = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, widget);
    // Qt's styles give one frame width, so it serves for both directions and for dialog frames as
    // well.
    metrics.sizeFrameWidth = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, widget);
    metrics.sizeFrameHeight = metrics.sizeFrameWidth;
    metrics.dialogFrameWidth = metrics.sizeFrameWidth;
    metrics.dialogFrameHeight = metrics.sizeFrameWidth;
    metrics.vscrollWidth = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget);
    metrics.hscrollHeight = metrics.vscrollWidth;
    QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // Adding 0.5 rounds to the nearest whole number: 95.6 gives 96, where plain truncation
        // would give 95.
        metrics.dpiX = int(screen->logicalDotsPerInchX() + 0.5);
        metrics.dpiY = int(screen->logicalDotsPerInchY() + 0.5);
    }
    return metrics;
}

void CQtFrames::FrameActivated(CQtFrame* frame)
{
    NoteActivity();
    // Recorded even if the report is skipped below, so that the area's signal does not bring up
    // the same frame again.
    m_reported = frame;
    if (m_activationPending == frame)
        m_activationPending = nullptr;
    // The skip is good for one activation; the main window's event handler clears it as well if no
    // frame uses it up.
    if (m_skipNext) {
        m_skipNext = false;
        return;
    }
    if (CHostFrameEvents* events = frame->Events())
        events->OnFrameActivated();
}

void CQtFrames::FrameDestroyed(CQtFrame* frame)
{
    NoteActivity();
    // Waiting commands hold bare frame pointers, so those for this frame have to go before it can
    // be freed.
    std::erase_if(m_queue, [frame](const CCommand& c) { return c.target == frame; });
    if (m_activationPending == frame)
        m_activationPending = nullptr;
    if (m_reported == frame)
        m_reported = nullptr;
    CHostFrameEvents* events = frame->m_events;
    if (CQtSubWindow* sub = frame->m_sub.data()) {
        // The view's widget lives on with the frame object, so that a view up the stack stays valid.
        if (QWidget* widget = sub->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            frame->m_orphan = widget;
        }
        // Cuts the window loose in both directions, so that late events find no frame and the
        // frame no window. The delete is deferred because Destroy may have been called from one of
        // the window's own events.
        sub->m_frame = nullptr;
        frame->m_sub = nullptr;
        m_mdi->removeSubWindow(sub);
        sub->deleteLater();
    }
    for (auto it = m_frames.begin(); it != m_frames.end(); ++it)
        if (it->get() == frame) {
            // Moved, not freed: the caller may be a method of this very frame. RunIdlePass or
            // CreateFrame frees it later.
            m_dead.push_back(std::move(*it));
            m_frames.erase(it);
            break;
        }
    events->OnFrameDestroyed();
    // The MDI area makes the next frame current; its activation is reported as the user's would be.
    if (m_mdi && !m_closing)
        if (QMdiSubWindow* next = m_mdi->currentSubWindow(); next && m_mdi->activeSubWindow() == nullptr)
            m_mdi->setActiveSubWindow(next);
}

// ---- queue and loops ----

void CQtFrames::PostCommand(CHostFrame* target, int id)
{
    if (m_closing)
        return;
    // A null target addresses the main frame. The last field marks commands for the view, as
    // PostViewCommand sets it.
    m_queue.push_back({static_cast<CQtFrame*>(target), id, false});
    SchedulePump();
}

void CQtFrames::PostViewCommand(CHostFrame* target, int id)
{
    if (m_closing || !target)
        return;
    m_queue.push_back({static_cast<CQtFrame*>(target), id, true});
    SchedulePump();
}

void CQtFrames::SchedulePump()
{
    // At most one event is on its way at a time, however many commands wait; RunPump posts the
    // next one as long as the queue is not empty.
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QCoreApplication::postEvent(m_pump, new QEvent(QEvent::User));
}

void CQtFrames::RunPump()
{
    // Cleared first, so that commands posted from here on can schedule their own event, also those
    // from a nested loop inside the command below.
    m_pumpScheduled = false;
    if (m_queue.empty())
        return;
    if (m_polling) {
        m_deferred = true;
        return;
    }
    // A nested loop that has ended takes no more commands: they run in the loop around it.
    if (!m_loops.empty() && (m_loops.back()->ended || !(*m_loops.back()->running)())) {
        // The end is remembered, so the loop stays finished even if its condition should turn true
        // again. The commands stay queued and RunNested schedules the pump once the loop is off
        // the stack.
        m_loops.back()->ended = true;
        return;
    }
    // Copied and taken off before it runs: the command may open a nested loop that comes back
    // here, or destroy a frame, which erases entries from the queue.
    const CCommand command = m_queue.front();
    m_queue.pop_front();
    ++m_commandsRun;
    if (command.id != kRefresh)
        NoteActivity();
    if (!command.target) {
        if (m_events)
            m_events->OnMainCommand(command.id);
    } else if (CHostFrameEvents* events = command.target->Events()) {
        if (command.view) {
            if (command.target->m_view)
                command.target->m_view->OnViewCommand(command.id);
        } else if (command.id == kCloseRequest) {
            events->OnCloseRequested();
        } else {
            events->OnFrameCommand(command.id);
        }
    }
    // One command per call, even with more waiting: three queued commands take three events, with
    // the loops testing their conditions between them.
    if (!m_queue.empty())
        SchedulePump();
}

void CQtFrames::RunNested(const std::function<bool()>& running)
{
    // A condition that is already false means no loop at all.
    if (!running())
        return;
    CLoop loop;
    loop.running = &running;
    // The list holds the address of a local, so it has to be taken out again before this method
    // returns. The innermost loop is at the back, where RunPump looks.
    m_loops.push_back(&loop);
    NoteActivity();
    // If this was called from a command, the outer RunPump has not yet reached its own scheduling,
    // and commands already waiting would get no event in this loop.
    if (!m_queue.empty())
        SchedulePump();
    // Sleeps until something arrives, then tests again, so a change of the condition is noticed
    // only after some event has been handled.
    while (!loop.ended && running() && !m_closing)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    m_loops.pop_back();
    NoteActivity();
    if (!m_queue.empty()) {
        // Forces a new event even if one counts as pending. One too many does no harm, as RunPump
        // returns on an empty queue.
        m_pumpScheduled = false;
        SchedulePump();
    }
}

void CQtFrames::NoteActivity()
{
    // Makes the next idle pass a first one, as RunIdlePass hands this flag to OnIdle.
    m_activity = true;
    ArmIdle();
}

void CQtFrames::ArmIdle()
{
    // A timer already running is left alone, so a burst of activity leads to one pass.
    if (m_idleTimer && !m_idleTimer->isActive())
        m_idleTimer->start();
}

void CQtFrames::RunIdlePass()
{
    // Nothing is armed again here during help mode; RunHelpMode notes activity when it leaves,
    // which brings the passes back.
    if (!m_events || m_closing || m_inHelpMode)
        return;
    if (m_polling) {
        m_deferred = true;
        return;
    }
    if (m_loops.empty())
        m_dead.clear();
    // Read and cleared before the call, so that activity during OnIdle counts for the next pass.
    // After a key press the calls are OnIdle(true), then OnIdle(false) for as long as the result
    // asks for more.
    const bool first = m_activity;
    m_activity = false;
    ++m_idlePasses;
    m_more = m_events->OnIdle(first);
    if (m_more)
        ArmIdle();
}

// ---- help mode ----

namespace {

// Help mode's filter: Esc leaves, a left click chooses, a click on the menu bar opens it, other
// mouse input is swallowed.
class CQtHelpModeFilter : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                // Leaves without a target, which RunHelpMode turns into 0. Other keys are passed
                // on.
                done = true;
                return true;
            }
            return false;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            auto* widget = qobject_cast<QWidget*>(object);
            if (qobject_cast<QMenuBar*>(widget) || qobject_cast<QMenu*>(widget))
                return false;
            if (mouse->button() == Qt::LeftButton && widget) {
                target = widget;
                point = mouse->globalPosition().toPoint();
                done = true;
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel: {
            auto* widget = qobject_cast<QWidget*>(object);
            return !(qobject_cast<QMenuBar*>(widget) || qobject_cast<QMenu*>(widget));
        }
        default: return false;
        }
    }
    // Tested by RunHelpMode after each round of events.
    bool done = false;
    // Turns null by itself if the widget is deleted before RunHelpMode looks at it; the result is
    // then 0, as for Esc.
    QPointer<QWidget> target;
    QPoint point;
};

} // namespace

int CQtFrames::HelpContextAt(QWidget* widget, const QPoint& global)
{
    // Climbs from the widget to its parents, and the first match wins; a pane is therefore found
    // before the row that contains it. Tool buttons and panes give 0x10000 plus their id, the bars
    // 0x50000 plus theirs: button 32771 (0x8003) gives 0x18003. A frame whose context is 0 does
    // not stop the climb, and -1 means that nothing matched.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* button = qobject_cast<QToolButton*>(w))
            if (QAction* action = button->defaultAction(); action && action->data().toInt() > 0)
                return 0x10000 + action->data().toInt();
        for (const auto& [pane, label] : m_paneLabels)
            if (label == w)
                return 0x10000 + pane;
        if (w == m_message)
            return 0x50000 + kBarStatus;
        if (w == m_panes)
            return 0x50000 + kBarPanes;
        if (CQtFrame* frame = FrameOf(w))
            if (CHostFrameEvents* events = frame->Events())
                if (const int context = events->FrameHelpContext())
                    return context;
    }
    (void)global;
    return -1;
}

int CQtFrames::RunHelpMode()
{
    // Help mode does not nest: a second request while it waits for input returns 0.
    if (m_inHelpMode || !m_main)
        return 0;
    m_inHelpMode = true;
    // Kept to put the message back afterwards, as the prompt replaces it.
    const QString before = m_message ? m_message->text() : QString();
    if (m_message)
        SetMessageText(m_message, ToQt(LoadString(kHelpModePrompt)));
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    CQtHelpModeFilter filter;
    qApp->installEventFilter(&filter);
    // Ends on the filter's done or when the main frame closes; in the latter case there may be no
    // target.
    while (!filter.done && !m_closing)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The filter is a local, so it has to be removed before the method returns.
    qApp->removeEventFilter(&filter);
    QApplication::restoreOverrideCursor();
    if (m_message)
        SetMessageText(m_message, before);
    // Cleared before NoteActivity, whose idle pass would otherwise be turned away.
    m_inHelpMode = false;
    NoteActivity();
    if (!filter.target)
        return 0;
    return HelpContextAt(filter.target, filter.point);
}
