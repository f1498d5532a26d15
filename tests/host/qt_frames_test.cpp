// The Qt frames offscreen: idle passes after activity only, nested loops, the key poll's held
// input, Del in a menu, activation after boxes, the background's pixels, the BMP checks and help.
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "host/qt/qt_frames.h"
#include "host/qt/qt_ui.h"
#include "host/testing/scripted_ui.h"
#include "qt_test_support.h"
#include "xbase/codepage.h"

namespace {

// Runs the event loop for a while, blocking as the program's loop does between inputs.
void Spin(int ms = 30)
{
    QEventLoop loop;
    // Armed before exec(), which blocks until something quits the loop.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Records what the main window reports and plays a small part of the program: it closes the window
// on the exit command 57665 and posts a refresh to the active frame when idle begins. Tests hook
// in through onCommand.
class CMainRecorder : public CHostMainEvents {
public:
    explicit CMainRecorder(CQtFrames& frames) : m_frames(frames) {}
    void OnMainCommand(int id) override
    {
        // Noted before the hook runs, because the hook may start a nested loop that delivers
        // further commands; this keeps the list in order of arrival.
        commands.push_back(id);
        if (id == 57665 && !refuseExit)
            m_frames.CloseMainFrame(0);
        if (onCommand)
            onCommand(id);
    }
    void OnMainCloseRequested() override { ++closeRequests; }
    bool OnIdle(bool first) override
    {
        ++passes;
        // As the main frame does: one refresh per transition into idle.
        if (first && m_frames.ActiveFrame())
            m_frames.PostCommand(m_frames.ActiveFrame(), 32891);
        return false;
    }
    void UpdateMenuItem(int, CHostMenuItemState&) override {}
    void OnMenuSelect(int) override {}
    void OnMenuHelp(int) override {}
    void OnMainActivated(bool) override {}

    std::vector<int> commands;
    std::function<void(int)> onCommand;
    int passes = 0;
    int closeRequests = 0;
    bool refuseExit = false;

private:
    CQtFrames& m_frames;
};

// Notes the commands, activations and close requests of one frame. The help context it returns is
// the value the help mode test expects for a click inside the view.
class CFrameRecorder : public CHostFrameEvents {
public:
    void OnFrameCommand(int id) override { commands.push_back(id); }
    void OnFrameActivated() override { ++activations; }
    void OnCloseRequested() override { ++closeRequests; }
    void OnFrameMoved(const CHostRect&) override {}
    int FrameHelpContext() override { return 131210; }
    void OnFrameDestroyed() override {}
    std::vector<int> commands;
    int activations = 0;
    int closeRequests = 0;
};

// Its type matches the 2 under which the fixture registers the maker of CKeyView.
class CClient : public CHostViewClient {
public:
    int Number() const override { return 3; }
    int Type() const override { return 2; }
};

// A view that turns Down into a command of its frame, as the table view does.
class CKeyView : public CQtView, public QWidget {
public:
    explicit CKeyView(CQtFrames& frames, CHostFrame& frame) : m_frames(frames), m_frame(frame)
    {
        // A plain QWidget accepts no focus from clicks or Tab by default.
        setFocusPolicy(Qt::StrongFocus);
    }
    QWidget* Widget() override { return this; }
    void OnViewCommand(int) override {}
    void Focus() override { setFocus(); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The command is posted, not run on the spot, so the key poll test can tell a handled key
        // from a command still waiting. Other keys do nothing, which lets the idle test press A
        // and see the refresh alone.
        if (event->key() == Qt::Key_Down)
            m_frames.PostCommand(&m_frame, 32776);
    }

private:
    CQtFrames& m_frames;
    CHostFrame& m_frame;
};

// Sets up a shown main window with one tool, one menu of two items and a maker for views of type
// 2. The recorders collect what the frames report, and the tests compare those lists and counters.
class QtFramesTest : public testing::Test {
protected:
    QtFramesTest()
    {
        TestApp();
        CHostMainRequest request;
        request.title = "Test";
        request.tools = {{32771, "prompt", "tip"}};
        EXPECT_TRUE(m_frames.CreateMainFrame(request, m_main));
        CHostMenuBar bar;
        bar.popups.resize(1);
        bar.popups[0].built = true;
        bar.popups[0].items = {{33005, 0, "Item", "", false}, {33006, 0, "Other", "", false}};
        bar.bar = {{1, "&Файл"}};
        m_frames.SetMenuBar(bar);
        m_frames.RegisterViewMaker(
            2, [this](CHostFrame& frame, CHostViewClient&) { return std::make_unique<CKeyView>(m_frames, frame); });
        m_frames.ShowMainFrame({false, false, {0, 0, 800, 600}});
        m_frames.MainWindow()->activateWindow();
        // Lets the events of showing and activating the window pass before a test begins.
        Spin();
    }
    // Creates a frame, activates it and lets the loop run, so the activation and the idle refresh
    // that follow from opening may already be recorded on return. Tests therefore clear the list
    // or remember the counter before they act.
    CQtFrame* OpenFrame(CFrameRecorder& events)
    {
        CHostFrameRequest request;
        request.number = 3;
        request.rect = {10, 10, 210, 160};
        auto* frame = static_cast<CQtFrame*>(m_frames.CreateFrame(request, events, m_client));
        frame->Activate();
        Spin();
        return frame;
    }
    QWidget* ViewOf(CQtFrame* frame) { return dynamic_cast<CQtView*>(frame->View())->Widget(); }

    CQtFrames m_frames;
    CMainRecorder m_main{m_frames};
    CClient m_client;
};

TEST_F(QtFramesTest, APopupNoBarEntryReachesIsTrackedAsAContextMenu)
{
    CHostMenuBar bar;
    // Bar entries and TrackPopup number the popups from 1. The bar below names popup 1 alone, so
    // popup 2 can be reached through TrackPopup and nothing else.
    bar.popups.resize(2);
    bar.popups[0].built = bar.popups[1].built = true;
    bar.popups[0].items = {{33005, 0, "Item", "", false}};
    bar.popups[1].items = {{33048, 0, Utf8ToCp1251("Формула входа..."), "", false},
                           {33049, 0, Utf8ToCp1251("Вставить строку"), "", false}};
    bar.bar = {{1, "&Файл"}};
    m_frames.SetMenuBar(bar);
    QStringList shown;
    // TrackPopup blocks while its menu is open, so the timer is armed beforehand and acts from
    // inside that wait: it notes the item texts, highlights the last item and presses Enter.
    QTimer::singleShot(50, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) {
                for (QAction* action : menu->actions())
                    shown << action->text();
                menu->setActiveAction(menu->actions().back());
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                // sendEvent delivers at once and does not take the event over, so an event on the
                // stack will do here; postEvent needs one from the heap.
                QApplication::sendEvent(menu, &press);
            }
    });
    EXPECT_EQ(m_frames.TrackPopup(2, nullptr), 33049);
    EXPECT_EQ(shown, (QStringList{QString::fromUtf8("Формула входа..."), QString::fromUtf8("Вставить строку")}));
}

TEST_F(QtFramesTest, OneKeyPressGivesOneRefreshAndRestIsRest)
{
    CFrameRecorder events;
    CQtFrame* frame = OpenFrame(events);
    Spin();
    // Drops what opening the frame has recorded, so the lists below hold the effect of the key
    // press alone.
    events.commands.clear();
    const int passes = m_main.passes;
    QCoreApplication::postEvent(ViewOf(frame), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
    Spin();
    EXPECT_EQ(events.commands, std::vector<int>{32891});
    EXPECT_GE(m_main.passes, passes + 1);
    const int after = m_main.passes;
    // Emptying an empty queue is no activity: even a thousand rounds must add neither an idle pass
    // nor a refresh.
    for (int i = 0; i < 1000; ++i)
        QCoreApplication::processEvents();
    Spin(50);
    EXPECT_EQ(m_main.passes, after);
    EXPECT_EQ(events.commands, std::vector<int>{32891});
}

TEST_F(QtFramesTest, NestedLoopsEndInOrderAndAllAtAnExitRequest)
{
    std::vector<std::string> order;
    bool outer = true, inner = true, exitRequested = false;
    m_main.onCommand = [&](int id) {
        if (id == 1) {
            // The handler of command 1 stays on the stack while this loop runs. Command 2 is
            // delivered inside it and ends it, and the outer loop cannot return before the handler
            // has.
            m_frames.RunNested([&] { return inner && !exitRequested; });
            order.push_back("inner ended");
        }
        if (id == 2)
            inner = false;
        if (id == 3)
            outer = false;
        if (id == 4) {
            exitRequested = true;
            m_frames.PostCommand(nullptr, 57665);
        }
    };
    m_frames.PostCommand(nullptr, 1);
    m_frames.PostCommand(nullptr, 2);
    m_frames.PostCommand(nullptr, 3);
    // The three commands are already queued when the outer loop starts. Command 1 enters the inner
    // loop, 2 clears inner, and 3 clears outer.
    m_frames.RunNested([&] { return outer && !exitRequested; });
    order.push_back("outer ended");
    EXPECT_EQ(order, (std::vector<std::string>{"inner ended", "outer ended"}));
    EXPECT_EQ(m_main.commands, (std::vector<int>{1, 2, 3}));

    // An exit request ends both nested loops; its exit runs once they have ended.
    outer = inner = true;
    m_main.commands.clear();
    order.clear();
    m_main.onCommand = [&](int id) {
        if (id == 1) {
            m_frames.RunNested([&] { return inner && !exitRequested; });
            order.push_back("inner ended");
        }
        if (id == 4) {
            // One flag stops both loops, since each condition tests it. The exit command itself is
            // just queued here.
            exitRequested = true;
            m_frames.PostCommand(nullptr, 57665);
        }
    };
    m_frames.PostCommand(nullptr, 1);
    m_frames.PostCommand(nullptr, 4);
    m_frames.RunNested([&] { return outer && !exitRequested; });
    EXPECT_EQ(order, std::vector<std::string>{"inner ended"});
    // 57665 is still missing although it was posted during command 4: it has to wait until both
    // loops are left.
    EXPECT_EQ(m_main.commands, (std::vector<int>{1, 4}));
    // Back in an ordinary loop the exit is delivered, and the recorder closes the main window.
    Spin();
    EXPECT_EQ(m_main.commands, (std::vector<int>{1, 4, 57665}));
    EXPECT_FALSE(m_frames.MainWindow()->isVisible());
}

TEST_F(QtFramesTest, ACloseRequestDuringAModalRunOnlyPostsTheExit)
{
    // With the exit refused, a window that is still visible at the end shows that the close
    // request did not close it by itself.
    m_main.refuseExit = true;
    bool running = true;
    m_main.onCommand = [&](int id) {
        // Command 2 is already in the queue when this closes the window, so the exit posted by the
        // close request comes after it: 1, 2, 57665.
        if (id == 1)
            m_frames.MainWindow()->close();
        if (id == 2)
            running = false;
    };
    m_frames.PostCommand(nullptr, 1);
    m_frames.PostCommand(nullptr, 2);
    m_frames.RunNested([&] { return running; });
    Spin();
    EXPECT_EQ(m_main.commands, (std::vector<int>{1, 2, 57665}));
    EXPECT_TRUE(m_frames.MainWindow()->isVisible());
}

TEST_F(QtFramesTest, PollKeyTakesEscAndHoldsTheRestUntilTheLoopEnds)
{
    CQtUi ui;
    ui.SetFrames(&m_frames);
    ui.SetMainWindow(m_frames.MainWindow());
    CFrameRecorder events;
    CQtFrame* frame = OpenFrame(events);
    events.commands.clear();
    QWidget* view = ViewOf(frame);
    view->setFocus();
    QMenuBar* bar = m_frames.MainWindow()->menuBar();
    // The middle of the first menu title in the bar's own coordinates; the mouse events also need
    // it in screen coordinates.
    const QPoint title = bar->actionGeometry(bar->actions().first()).center();
    // The order matters: Down and the click stand before Esc in the queue, so PollKey has to get
    // past them to find its key, and must neither act on them nor lose them.
    QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    QCoreApplication::postEvent(bar, new QMouseEvent(QEvent::MouseButtonPress, title, bar->mapToGlobal(title),
                                                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(bar, new QMouseEvent(QEvent::MouseButtonRelease, title, bar->mapToGlobal(title),
                                                     Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    int polls = 0;
    // The cap turns an Esc that is not found into a failed check instead of an endless loop.
    while (!ui.PollKey(kKeyEsc) && polls < 10)
        ++polls;
    EXPECT_LT(polls, 10);
    EXPECT_TRUE(events.commands.empty()); // Down's command waits in the queue
    // No open menu yet: the click is held back like the Down key.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    Spin();
    ASSERT_FALSE(events.commands.empty());
    EXPECT_EQ(events.commands.front(), 32776);             // then the idle refresh
    EXPECT_NE(QApplication::activePopupWidget(), nullptr); // the click opened the menu
    // An open popup takes the mouse and keyboard input, so it is closed before the fixture is torn
    // down.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    Spin();
}

TEST_F(QtFramesTest, DelChoosesTheHighlightedItemAndNotesItOnce)
{
    QMenuBar* bar = m_frames.MainWindow()->menuBar();
    QMenu* menu = bar->actions().first()->menu();
    ASSERT_NE(menu, nullptr);
    menu->popup(m_frames.MainWindow()->mapToGlobal(QPoint(20, 40)));
    Spin();
    // The second item, whose id is 33006; the first one would not show that the highlight decides.
    menu->setActiveAction(menu->actions().at(1));
    QCoreApplication::postEvent(menu, new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier));
    Spin();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_NE(std::find(m_main.commands.begin(), m_main.commands.end(), 33006), m_main.commands.end());
    EXPECT_EQ(m_frames.TakeMenuDeleteId(), 33006);
    // Taking the id clears it, so the second call gives 0.
    EXPECT_EQ(m_frames.TakeMenuDeleteId(), 0);
}

TEST_F(QtFramesTest, AMessageBoxDoesNotReactivateItsFrameACancelledFileDialogDoes)
{
    CQtUi ui;
    ui.SetFrames(&m_frames);
    ui.SetMainWindow(m_frames.MainWindow());
    CFrameRecorder events;
    OpenFrame(events);
    // Opening the frame has already activated it, so the checks compare with this count and not
    // with 0.
    const int activations = events.activations;
    // Set up before the call, because ShowMessage does not return until its box is closed.
    WhenModal([](QWidget* box) { box->close(); });
    ui.ShowMessage(0, "text", EHostIcon::Information);
    Spin();
    EXPECT_EQ(events.activations, activations);
    WhenModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    // A cancelled dialog gives an empty name.
    EXPECT_EQ(ui.AskFileName({}), "");
    Spin();
    // Exactly one more activation, and it comes from the file dialog; the message box before it
    // added none.
    EXPECT_EQ(events.activations, activations + 1);
}

TEST_F(QtFramesTest, CtrlTabDoesNotCycleTheFrames)
{
    CFrameRecorder first, second;
    OpenFrame(first);
    CQtFrame* last = OpenFrame(second);
    ASSERT_EQ(m_frames.ActiveFrame(), last);
    QWidget* view = ViewOf(last);
    // The whole gesture is played, including the release of Control, because a window switcher may
    // wait for that release before it changes the window.
    QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier));
    QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Tab, Qt::ControlModifier));
    QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier));
    // A longer wait than usual gives a late switch time to show.
    Spin(300);
    EXPECT_EQ(m_frames.ActiveFrame(), last);
}

TEST_F(QtFramesTest, HelpModeGivesTheContextOfTheClickedWidget)
{
    CFrameRecorder events;
    CQtFrame* frame = OpenFrame(events);
    // The press is queued before RunHelpMode is called, since that call blocks until an input
    // decides its result.
    auto pressOn = [](QWidget* widget) {
        const QPointF at(widget->rect().center());
        QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, at, widget->mapToGlobal(at),
                                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    };
    QCoreApplication::postEvent(m_frames.MainWindow(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_EQ(m_frames.RunHelpMode(), 0); // Esc leaves without help
    auto* pane = m_frames.MainWindow()->findChild<QWidget*>("pane101");
    ASSERT_NE(pane, nullptr);
    pressOn(pane);
    // A pane's context is 0x10000 plus its number: pane 101 gives 65637.
    EXPECT_EQ(m_frames.RunHelpMode(), 0x10000 + 101);
    pressOn(ViewOf(frame));
    // A click inside a view gives the help context of its frame, here the one from CFrameRecorder.
    EXPECT_EQ(m_frames.RunHelpMode(), 131210);
    // A right click is swallowed; the left one after it decides.
    const QPointF at(ViewOf(frame)->rect().center());
    QCoreApplication::postEvent(ViewOf(frame), new QMouseEvent(QEvent::MouseButtonPress, at, at, Qt::RightButton,
                                                               Qt::RightButton, Qt::NoModifier));
    pressOn(pane);
    EXPECT_EQ(m_frames.RunHelpMode(), 0x10000 + 101);
}

TEST_F(QtFramesTest, FramesShowTheProgramsIconAndTheMessageSharesThePanesRow)
{
    CFrameRecorder events;
    OpenFrame(events);
    ASSERT_EQ(m_frames.MdiArea()->subWindowList().size(), 1);
    QMdiSubWindow* sub = m_frames.MdiArea()->subWindowList().front();
    ASSERT_FALSE(QApplication::windowIcon().isNull());
    // Equal cache keys mean the same icon data, which is stricter than two icons that look alike.
    EXPECT_EQ(sub->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    EXPECT_EQ(m_frames.MainWindow()->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());

    // No row of the message alone between the windows and the panes.
    const auto bars = m_frames.MainWindow()->findChildren<QStatusBar*>();
    ASSERT_EQ(bars.size(), 1);
    auto* message = bars.front()->findChild<QLabel*>("pane0");
    ASSERT_NE(message, nullptr);
    // QRect's bottom() is the last row inside it, so adding 1 gives the row on which the status
    // bar must start for the two to touch.
    EXPECT_EQ(m_frames.MdiArea()->geometry().bottom() + 1, bars.front()->geometry().top());
    // Without a message the caption pane has the room; a message takes as much as its text needs.
    auto* caption = bars.front()->findChild<QLabel*>(QStringLiteral("pane%1").arg(kPaneCaption));
    ASSERT_NE(caption, nullptr);
    m_frames.SetPaneText(kPaneCaption, "Caption");
    Spin();
    EXPECT_LT(message->width(), 10);
    EXPECT_GT(caption->width(), bars.front()->width() / 3);
    const QString text = QString::fromUtf8("РЕЖИМ КОРРЕКТИРОВКИ: <Enter> закончить, <Esc> отменить.");
    // Pane texts go in as code page 1251 and come back from the label as Unicode.
    m_frames.SetPaneText(kPaneMessage, Utf8ToCp1251(text.toStdString()));
    Spin();
    EXPECT_EQ(message->text(), text);
    // contentsRect() leaves out the label's frame and margins, so this shows that the text is not
    // cut off.
    EXPECT_GE(message->contentsRect().width(), message->fontMetrics().horizontalAdvance(text));
    EXPECT_GT(caption->width(), 0);
    // "Строка состояния" hides the message alone.
    m_frames.ShowBar(kBarStatus, false);
    EXPECT_FALSE(m_frames.BarShown(kBarStatus));
    EXPECT_TRUE(message->isHidden());
    // The bar stays, because the other panes share it with the message.
    EXPECT_FALSE(bars.front()->isHidden());
    m_frames.ShowBar(kBarStatus, true);
    EXPECT_TRUE(m_frames.BarShown(kBarStatus));
}

// A bottom-up 24-bit BMP of width × height with the given pixels (row 0 at the top).
std::string Bmp(int width, int height, const std::vector<uint32_t>& rgb)
{
    // Rows are padded to four bytes: a width of 2 has 48 bits, (48 + 31) / 32 = 2 words, so 8
    // bytes, of which 6 are pixels.
    const int row = ((24 * width + 31) / 32) * 4;
    std::string bits(size_t(row * height), '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = rgb[size_t(y * width + x)];
            // The bottom row comes first in the file: with a height of 2, the given row 0 starts
            // at offset 8 and row 1 at 0.
            char* p = &bits[size_t((height - 1 - y) * row + x * 3)];
            p[0] = char(c & 0xFF);         // blue
            p[1] = char((c >> 8) & 0xFF);  // green
            p[2] = char((c >> 16) & 0xFF); // red
        }
    // 14 bytes of file header and 40 of info header. Fields not set below stay 0, among them the
    // compression and the colours used.
    std::string file(54, '\0');
    // Copies the value in the machine's byte order, which is the file's order on a little-endian
    // machine.
    auto put32 = [&](int at, uint32_t v) { std::memcpy(&file[size_t(at)], &v, 4); };
    auto put16 = [&](int at, uint16_t v) { std::memcpy(&file[size_t(at)], &v, 2); };
    file[0] = 'B';
    file[1] = 'M';
    // In turn the file size, the offset of the pixels, the size of the info header, the width, the
    // height, the number of planes and the bits per pixel. The header tests patch these same
    // offsets.
    put32(2, uint32_t(54 + bits.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    put16(26, 1);
    put16(28, 24);
    return file + bits;
}

std::string WriteFile(const std::string& name, const std::string& bytes)
{
    // The process id keeps test runs in parallel apart. Within one run the same name overwrites
    // the earlier file.
    const std::string path = testing::TempDir() + "/larimos_qt_" + std::to_string(::getpid()) + "_" + name;
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// grab() renders the widget afresh, so a changed background can be read without waiting for a
// repaint.
QColor PixelAt(QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at); }

TEST_F(QtFramesTest, BackgroundColourNoneAndPictureOnTheViewport)
{
    QWidget* viewport = m_frames.MdiArea()->viewport();
    const QPoint middle = viewport->rect().center();
    // The default colour depends on the style and palette, so it is read before anything is set
    // and not written down here.
    const QColor standard = PixelAt(viewport, middle);
    EXPECT_TRUE(m_frames.SetBackground(HostRgb(0, 0, 255), ""));
    EXPECT_EQ(PixelAt(viewport, middle), QColor(0, 0, 255));
    EXPECT_TRUE(m_frames.SetBackground(0, ""));
    EXPECT_EQ(PixelAt(viewport, middle), standard);
    EXPECT_TRUE(m_frames.SetBackground(HostRgb(0, 0, 0), "")); // black is no colour
    EXPECT_EQ(PixelAt(viewport, middle), standard);

    // The four colours run from top left to bottom right, row by row, so a mirrored or upside-down
    // picture would be noticed.
    const std::string path = WriteFile("four.bmp", Bmp(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00}));
    ASSERT_TRUE(m_frames.SetBackground(0, path));
    const QImage shot = viewport->grab().toImage();
    const int w = shot.width(), h = shot.height();
    // The picture is stretched over the viewport, so each of its pixels covers a quarter. The
    // samples lie in the middle of the quarters, away from the borders where colours could blend.
    EXPECT_EQ(shot.pixelColor(w / 4, h / 4), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(3 * w / 4, h / 4), QColor(0, 255, 0));
    EXPECT_EQ(shot.pixelColor(w / 4, 3 * h / 4), QColor(0, 0, 255));
    EXPECT_EQ(shot.pixelColor(3 * w / 4, 3 * h / 4), QColor(255, 255, 0));
    // A picture that cannot be read leaves none.
    EXPECT_FALSE(m_frames.SetBackground(0, WriteFile("bad.bmp", "BMnonsense")));
    EXPECT_EQ(PixelAt(viewport, middle), standard);
    std::filesystem::remove(path);
}

TEST(QtPicture, TheHeaderChecksRefuseWhatTheFileDoesNotHold)
{
    TestApp();
    // Patches a copy, so the good file stays intact for the next case. A size of 1 or 2 writes the
    // low bytes of the value on a little-endian machine and leaves the neighbouring fields alone.
    auto with = [](std::string file, int at, uint32_t value, int size = 4) {
        std::memcpy(&file[size_t(at)], &value, size_t(size));
        return file;
    };
    // 70 bytes: 54 of headers and two rows of 8.
    const std::string good = Bmp(2, 2, {1, 2, 3, 4});
    // The cases that load still find their data in those 16 bytes: a height of -2 means two rows
    // stored from the top down, and at 32 bits two pixels fill a row of 8 without padding. The
    // refused ones break the signature or the header size, or ask for more than the file holds;
    // 30000 x 30000 at 24 bits would need 2.7 billion bytes.
    struct {
        const char* name;
        std::string bytes;
        bool loads;
    } const cases[] = {
        {"good", good, true},
        {"top-down", with(good, 22, uint32_t(-2)), true},
        {"no BM", with(good, 0, 'X', 1), false},
        {"OS/2 core header", with(good, 14, 12), false},
        {"32 bits, colours-used 0", with(with(good, 28, 32, 2), 46, 0), true},
        {"width x height overflow", with(with(good, 18, 0x7FFFFFFF), 22, 0x7FFFFFFF), false},
        {"negative height beyond the data", with(good, 22, uint32_t(-1000)), false},
        {"truncated bits", good.substr(0, good.size() - 3), false},
        {"30000 x 30000 by the cap", with(with(good, 18, 30000), 22, 30000), false},
        {"header only", good.substr(0, 20), false},
    };
    for (const auto& c : cases) {
        QImage image;
        EXPECT_EQ(LoadPicture(WriteFile("case.bmp", c.bytes), image), c.loads) << c.name;
        // A refused file must leave the image null, so a caller does not get a half-read picture.
        EXPECT_EQ(image.isNull(), !c.loads) << c.name;
    }
    QImage image;
    EXPECT_FALSE(LoadPicture("/nonexistent/picture.bmp", image));
}

TEST(QtHelp, ShowsTheTopicOfTheContextOrSaysThereIsNone)
{
    TestApp();
    const std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / ("larimos_help_" + std::to_string(::getpid()));
    // The topics lie in a directory named like the help file without its extension: VEMBA.HLP
    // leads to VEMBA/131210.html. The .HLP file itself is not created here.
    std::filesystem::create_directories(dir / "VEMBA");
    std::ofstream(dir / "VEMBA" / "131210.html") << "<html><body>Topic</body></html>";
    std::ofstream(dir / "VEMBA" / "index.html") << "<html><body>Contents</body></html>";
    // Collects messages in a list, so the missing help can be checked without a box waiting for an
    // answer.
    CScriptedUi ui;
    CQtHelp help(ui);
    help.SetHelpPath((dir / "VEMBA.HLP").string());
    help.ShowTopic(131210, false);
    EXPECT_EQ(help.ShownFile(), (dir / "VEMBA" / "131210.html").string());
    help.ShowTopic(5, false); // a missing topic: the contents
    EXPECT_EQ(help.ShownFile(), (dir / "VEMBA" / "index.html").string());
    EXPECT_TRUE(ui.Messages().empty());

    // There is no NONE directory, so neither the topic nor the contents can be found and a message
    // takes their place.
    help.SetHelpPath((dir / "NONE.HLP").string());
    help.ShowTopic(131210, false);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(Cp1251ToUtf8(ui.Messages()[0].text), "Справка не установлена.");
    std::filesystem::remove_all(dir);
}

} // namespace
