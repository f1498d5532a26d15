// The frames' logic on the scripted frames with a recording window: routing, the item rule,
// placement, activation, closing, panes and idle passes.
#include <gtest/gtest.h>

#include "core/dbregistry.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "shell/frames.h"
#include "shell/mainapp.h"
#include "shell/menus.h"
#include "shell/period.h"
#include "tests/shell/desktop.h"
#include "xbase/codepage.h"

namespace {

// Drives the frame code without real windows and checks what it does from the outside. A recording
// client plays the window inside a frame: its public fields set the answers the frame gets, and
// calls back into it leave entries in a log. The fixture opens an application on a scripted
// desktop, whose frames object plays the user, the command queue and the idle loop. Commands are
// only queued when posted, so a test posts, then drains, then looks at the log, the panes or the
// scripted frame. Exit requests and the exit handler outlive a single test and have to be reset.
class CRecordingClient : public CFrameClient {
public:
    CDataWin* Window() override { return nullptr; }
    int Number() const override { return number; }
    int Type() const override { return type; }
    bool IsReadOnly() const override { return readOnly; }
    bool IsEditing() const override { return editing; }
    bool HasCaller() const override { return caller; }
    bool TitleBar() const override { return title; }
    bool AutoSize() const override { return autoSize; }
    bool VScroll() const override { return vscroll; }
    CHostRect ViewRect() override { return view; }
    std::string Caption() override { return "W" + std::to_string(number); }
    std::string StatusText() override { return "idle " + std::to_string(number); }
    int HelpContext() override { return 131201 + number; }
    void OnFrameCommand(int id) override { log.push_back("cmd " + std::to_string(id)); }
    // One refused id is enough to tell a disabled tool button from an enabled one in the idle
    // test.
    bool CommandEnabled(int id) override { return id != 32790; }
    void OnActivated(bool first) override { log.push_back(first ? "activated first" : "activated"); }
    void OnFrameRect(const CHostRect& r) override { log.push_back("rect " + std::to_string(r.left)); }
    std::string PaneText(int pane) override { return pane == kPaneCaption ? "Окно" : "Таблица: 1 / 2"; }
    CHostRect WantedRect(const CHostMetrics&) override { return wanted; }
    // Can only turn an item off, never on, and acts on the one id a test has put in
    // windowMenuDisables; 0 leaves the items alone.
    void UpdateWindowMenuItem(int id, bool& enabled) override
    {
        if (id == windowMenuDisables)
            enabled = false;
    }
    // The closing flag is read before anything else runs, so the log proves the frame had set it
    // by the time it called its window. The onClose hook comes next, which lets a test act in the
    // middle of a close.
    void Close() override
    {
        log.push_back(std::string("close closing=") + (frame && frame->IsClosing() ? "1" : "0"));
        if (onClose)
            onClose();
        if (frame)
            frame->RequestClose(); // the window's own close asks again: it returns at once
    }
    // True means another step is wanted. With idleSteps at 5 it returns true four times and false
    // on the fifth call; at 0 the first test fails, so the counter never goes below zero.
    bool IdleStep() override { return idleSteps > 0 && --idleSteps > 0; }
    void OnFrameDestroyed() override { log.push_back("destroyed"); }

    int number = 3;
    int type = 2;
    bool readOnly = false, editing = false, caller = false, title = true, autoSize = false, vscroll = false;
    CHostRect view{0, 0, 200, 100};
    CHostRect wanted{10, 10, 310, 210};
    int windowMenuDisables = 0;
    int idleSteps = 0;
    std::function<void()> onClose;
    std::vector<std::string> log;
    // Null until Open has its result, so callbacks made while the frame is being created find no
    // frame here; Close checks for that.
    CFrame* frame = nullptr;
};

// Writes into the log of the client it is given, so one list shows the order of calls across two
// objects. It holds a reference, so that log must outlive the dialog.
class CRecordingDialog : public CFrameDialog {
public:
    explicit CRecordingDialog(std::vector<std::string>& log) : m_log(log) {}
    void CloseDialog() override { m_log.push_back("find closed"); }

private:
    std::vector<std::string>& m_log;
};

class FramesTest : public testing::Test {
protected:
    // The body runs after the members below are built, so the evaluator that holds the variables
    // is there when the user code is set. Without a user code the item rule disables even commands
    // that need no child frame. An exit request left by an earlier test would end modal loops at
    // once, so it is cleared here and again in the destructor.
    FramesTest()
    {
        EXPECT_TRUE(m_app.OpenFrames(m_desktop));
        GetVariable(SysVars().User_Code) = CValue::FromString("00");
        ClearExitRequest();
    }
    ~FramesTest() override { ClearExitRequest(); }

    CFrame* Open(CRecordingClient& client)
    {
        client.frame = m_app.Doc()->CreateFrame(client);
        return client.frame;
    }
    CScriptedFrames& Frames() { return m_desktop.frames; }
    // Creates a command with all its permission flags set, so a test can clear one and know that
    // the result comes from it. The command lives on the heap, so the returned reference stays
    // good when the list grows.
    CMenuCommand& AddCommand(int id)
    {
        auto command = std::make_unique<CMenuCommand>();
        command->m_id = id;
        command->m_allow = command->m_tabAllow = command->m_txtAllow = command->m_getAllow = command->m_safAllow =
            command->m_blkAllow = true;
        m_app.m_menuCommands.push_back(std::move(command));
        return *m_app.m_menuCommands.back();
    }
    // Each call starts from a fresh state, so nothing carries over from an earlier question except
    // what the command itself keeps, such as its last result and its claims.
    CHostMenuItemState State(int id, const std::string& text = "Пункт")
    {
        CHostMenuItemState state;
        state.text = text;
        m_app.MainFrame()->UpdateMenuItem(id, state);
        return state;
    }

    // Members are built in this order and destroyed in reverse: the application goes first, while
    // the evaluator, the user interface scope and the desktop it was opened on still exist.
    CTestDesktop m_desktop;
    CHostUiScope m_ui{m_desktop.ui};
    CEval m_eval;
    CPeriod m_period;
    CMainApp m_app;
};

TEST_F(FramesTest, ChildIdsReachTheWindowInOrderAndMainFrameIdsNever)
{
    CRecordingClient client;
    CFrame* frame = Open(client);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(client.log, std::vector<std::string>{"activated first"});
    client.log.clear();
    frame->PostCommand(32771);
    Frames().ChooseMenuItem(33005); // from the menu, routed to the active frame
    frame->PostCommand(kCmdToolBar);
    frame->PostCommand(kCmdIdleMessage);
    frame->PostCommand(32998);
    // All five queued commands run, but three reach the window. The tool bar command and the idle
    // message are handled by the main frame, which shows in the hidden bar and in the message pane
    // below.
    EXPECT_EQ(Frames().Drain(), 5);
    EXPECT_EQ(client.log, (std::vector<std::string>{"cmd 32771", "cmd 33005", "cmd 32998"}));
    EXPECT_FALSE(Frames().BarShown(kBarTools));
    EXPECT_EQ(Frames().Pane(kPaneMessage), "idle 3");

    // While the frame closes, the idle refresh is held back; afterwards nothing is routed to it.
    client.log.clear();
    // Calls the command handler directly instead of posting, so the refresh arrives while Close is
    // still running. If it were let through, the log would hold a command entry between the two
    // expected ones.
    client.onClose = [&] { frame->OnFrameCommand(kCmdRefresh); };
    // Still in the queue when the frame goes. The later Drain has to drop it, as no active frame
    // is left to take it.
    frame->PostCommand(32771);
    frame->RequestClose();
    Frames().Drain();
    EXPECT_EQ(client.log, (std::vector<std::string>{"close closing=1", "destroyed"}));
    EXPECT_EQ(m_app.Doc()->ActiveFrame(), nullptr);
}

TEST_F(FramesTest, ClosingRunsFindDialogFlagWindowThenFrame)
{
    CRecordingClient client;
    CFrame* frame = Open(client);
    // The slot owns the dialog. It is filled after Open and before the log is cleared, so what
    // follows in the log comes from the close alone.
    frame->FindSlot().dialog = std::make_unique<CRecordingDialog>(client.log);
    frame->FindSlot().open = true;
    client.log.clear();
    CScriptedFrame* host = Frames().Frame(3);
    host->UserClose();
    EXPECT_EQ(client.log, (std::vector<std::string>{"find closed", "close closing=1", "destroyed"}));
    EXPECT_TRUE(host->IsDestroyed());

    // Window 1 refuses the user's close; the engine's request closes it.
    CRecordingClient first;
    first.number = 1;
    CFrame* one = Open(first);
    // Number 1 is what makes the difference: the frame is requested without a close box, and a
    // user close that comes anyway is ignored without asking the window.
    EXPECT_FALSE(Frames().Frame(1)->Request().closeBox);
    first.log.clear();
    Frames().Frame(1)->UserClose();
    EXPECT_TRUE(first.log.empty());
    one->RequestClose();
    // No Drain is needed before this check: RequestClose runs the whole close before it returns.
    EXPECT_EQ(first.log, (std::vector<std::string>{"close closing=1", "destroyed"}));
}

TEST_F(FramesTest, ActivationReportsTheFirstOnceAndSkipsOnceAfterABox)
{
    CRecordingClient a, b;
    b.number = 4;
    Open(a);
    Open(b);
    EXPECT_EQ(a.log, std::vector<std::string>{"activated first"});
    EXPECT_EQ(b.log, std::vector<std::string>{"activated first"});
    a.frame->Activate();
    EXPECT_EQ(a.log.back(), "activated");
    // The skip is used up by the next activation, here that of b, whose log therefore stays at its
    // one entry from the opening.
    m_app.SkipNextActivation();
    b.frame->Activate(); // the focus coming back after a box
    EXPECT_EQ(b.log.size(), 1u);
    a.frame->Activate(); // the next real one runs
    // Its entries are the first activation, the one before the skip and this one; b has swallowed
    // the skip in between.
    EXPECT_EQ(a.log.size(), 3u);

    // A box with no frame taking the focus back: its skip ends with its command.
    m_app.MainFrame()->PostCommand(kCmdIdleMessage);
    m_app.SkipNextActivation();
    Frames().Drain();
    EXPECT_FALSE(Frames().SkipPending());
    b.frame->Activate();
    EXPECT_EQ(b.log.back(), "activated");
}

TEST_F(FramesTest, NewFramesAreClampedAndFitToTheirWindow)
{
    Frames().SetMdiClientRect({0, 0, 500, 400});
    CRecordingClient client;
    // The rectangle is 200 by 100 and keeps that size while it moves: left goes from -20 to 0, and
    // the bottom, 50 below the area's 400, pulls the top from 350 up to 300.
    client.wanted = {-20, 350, 180, 450}; // left of the area and below it
    Open(client);
    CScriptedFrame* host = Frames().Frame(3);
    EXPECT_EQ(host->Request().rect, (CHostRect{0, 300, 200, 400}));
    EXPECT_TRUE(host->Request().minimizeBox);

    // W_ASIZE: the view rectangle with the frame's borders and the scroll bar.
    client.autoSize = true;
    client.vscroll = true;
    client.view = {0, 0, 100, 50};
    // Starts at the bare size of the view, 100 by 50, so the fit has to change it. The top left
    // corner stays; the width becomes 100 + 8 + 16 = 124 and the height 50 + 28 = 78.
    host->SetRect({10, 20, 110, 70});
    client.frame->FitToWindow();
    EXPECT_EQ(host->Rect(), (CHostRect{10, 20, 10 + 100 + 8 + 16, 20 + 50 + 28}));
    // The same again: only invalidated.
    const int sets = host->SetRects();
    const int invalidations = host->Invalidations();
    client.frame->FitToWindow();
    EXPECT_EQ(host->SetRects(), sets);
    EXPECT_EQ(host->Invalidations(), invalidations + 1);
    // Maximized: nothing.
    host->SetMaximized(true);
    // A view of 300 by 300 would need a new size in a normal frame, so an unchanged count shows
    // that being maximized stopped it.
    client.view = {0, 0, 300, 300};
    client.frame->FitToWindow();
    EXPECT_EQ(host->SetRects(), sets);
}

TEST(FramePlacement, ClampingAndTheFourFitSteps)
{
    const CHostRect client{0, 0, 500, 400};
    // Each row holds one input and the results of both functions. They differ in two places. A
    // frame cut in width, 600 down to 500, gets 16 more in height from FitIntoClient for a
    // horizontal bar, so its bottom goes from 60 to 76. One given with its corners swapped is put
    // in order by ClampToClient and left as it is by FitIntoClient.
    struct {
        CHostRect in, clamped, fitted;
    } const cases[] = {
        {{10, 10, 110, 60}, {10, 10, 110, 60}, {10, 10, 110, 60}},       // inside
        {{-30, -5, 70, 45}, {0, 0, 100, 50}, {0, 0, 100, 50}},           // negative left and top
        {{450, 10, 550, 60}, {400, 10, 500, 60}, {400, 10, 500, 60}},    // shifted back left
        {{100, 10, 700, 60}, {0, 10, 500, 60}, {0, 10, 500, 76}},        // wider: cut, a scroll bar
        {{10, 380, 110, 480}, {10, 300, 110, 400}, {10, 300, 110, 400}}, // shifted up
        {{10, 100, 110, 700}, {10, 0, 110, 400}, {10, 0, 110, 400}},     // taller: cut
        {{110, 60, 10, 10}, {10, 10, 110, 60}, {110, 60, 10, 10}},       // normalised when made
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClampToClient(c.in, client), c.clamped) << c.in.left << "," << c.in.top;
        EXPECT_EQ(FitIntoClient(c.in, client, 16), c.fitted) << c.in.left << "," << c.in.top;
    }
}

TEST_F(FramesTest, TheItemRule)
{
    // Three commands with the same flags, so the differences below come from their ids: with no
    // child frame 33005 is disabled, while 33010 and 33024 stay available.
    CMenuCommand& plain = AddCommand(33005);
    CMenuCommand& exit = AddCommand(33010);
    CMenuCommand& background = AddCommand(33024);
    (void)plain;
    (void)exit;
    (void)background;

    // No child frame: only table-built frame commands.
    EXPECT_FALSE(State(33005).enabled);
    EXPECT_TRUE(State(33024).enabled);
    EXPECT_TRUE(State(33010).enabled);
    // A modal window takes exit away even though it needs no child frame.
    m_app.m_modalDepth = 1;
    EXPECT_FALSE(State(33010).enabled);
    m_app.m_modalDepth = 0;

    CRecordingClient client;
    Open(client);
    EXPECT_TRUE(State(33005).enabled);
    // An empty user code outranks the rest: it disables 33024 too, which was available with no
    // child open.
    GetVariable(SysVars().User_Code) = CValue::FromString("");
    EXPECT_FALSE(State(33005).enabled);
    EXPECT_FALSE(State(33024).enabled);
    GetVariable(SysVars().User_Code) = CValue::FromString("00");

    // Each row clears a single flag and gives the window it is tried on. When a window is both
    // read-only and being edited, read-only decides, so a cleared GET_ALLOW has no effect there.
    // Types 3, 1 and 5 each obey a flag of their own, while type 4 ignores TAB_ALLOW.
    struct {
        const char* name;
        int number, type;
        bool readOnly, editing;
        const char* cleared; // the flag cleared for the case
        bool enabled;
    } const kinds[] = {
        {"window 1 without S_ALLOW", 1, 2, false, false, "S", false},
        {"window 1 is no table window for TAB_ALLOW", 1, 2, false, false, "TAB", true},
        {"read-only without SAF_ALLOW", 3, 2, true, false, "SAF", false},
        {"read-only ignores GET_ALLOW", 3, 2, true, true, "GET", true},
        {"editing without GET_ALLOW", 3, 2, false, true, "GET", false},
        {"table window without TAB_ALLOW", 3, 3, false, false, "TAB", false},
        {"text window without TXT_ALLOW", 3, 1, false, false, "TXT", false},
        {"form window without BLK_ALLOW", 3, 5, false, false, "BLK", false},
        {"type 4 takes no type flag", 3, 4, false, false, "TAB", true},
    };
    for (const auto& k : kinds) {
        CMenuCommand& c = *m_app.FindMenuCommand(33005);
        // The rows share one command, so the flag cleared by the row before must be set again
        // first.
        c.m_allow = c.m_tabAllow = c.m_txtAllow = c.m_getAllow = c.m_safAllow = c.m_blkAllow = true;
        // Made a string so that the comparisons below look at the text and not at pointers. A name
        // that matches none of them clears m_blkAllow.
        const std::string flag = k.cleared;
        (flag == "S"     ? c.m_allow
         : flag == "TAB" ? c.m_tabAllow
         : flag == "SAF" ? c.m_safAllow
         : flag == "GET" ? c.m_getAllow
         : flag == "TXT" ? c.m_txtAllow
                         : c.m_blkAllow) = false;
        client.number = k.number;
        client.type = k.type;
        client.readOnly = k.readOnly;
        client.editing = k.editing;
        EXPECT_EQ(State(33005).enabled, k.enabled) << k.name;
        // The update also stores its result in the command, and the two must agree.
        EXPECT_EQ(c.m_lastEnabled, k.enabled) << k.name;
    }
    client.number = 3;
    client.type = 2;
    client.readOnly = client.editing = false;

    CMenuCommand& c = *m_app.FindMenuCommand(33005);
    // The last row left m_tabAllow cleared. With the flags set again, the results below depend on
    // the claim and the block.
    c.m_allow = c.m_tabAllow = c.m_getAllow = c.m_safAllow = true;
    // A claim's state, then S_BALLOW over it (a failing block changes nothing).
    c.Claim(7, false);
    EXPECT_FALSE(State(33005).enabled);
    ASSERT_TRUE(CompileExpr("|w| .T.", c.m_allowBlock));
    EXPECT_TRUE(State(33005).enabled);
    // This compiles but fails when it is evaluated. The result then falls back to the claim, which
    // is false, and not to the true of the block before it.
    ASSERT_TRUE(CompileExpr("|w| NOFIELDX", c.m_allowBlock));
    EXPECT_FALSE(State(33005).enabled);
    c.Release(7);
    // The failing block is still in place; with the claim gone, the flags decide again.
    EXPECT_TRUE(State(33005).enabled);
    EXPECT_TRUE(m_desktop.ui.Messages().empty()); // errors of item blocks are not shown

    // The window's own menu may change the result.
    client.windowMenuDisables = 33005;
    // The window's own say is asked for while a menu number is set. After it goes back to 0 the
    // item is enabled, although windowMenuDisables still names it.
    client.frame->SetWindowMenuNumber(10);
    EXPECT_FALSE(State(33005).enabled);
    client.frame->SetWindowMenuNumber(0);
    EXPECT_TRUE(State(33005).enabled);

    // S_BDISP: a logical checks, anything else relabels.
    ASSERT_TRUE(CompileExpr("|w| .T.", c.m_display));
    // A logical result leaves the text alone, including the shortcut after the tab.
    CHostMenuItemState state = State(33005, "Итог\tCtrl+T");
    EXPECT_TRUE(state.checkable);
    EXPECT_TRUE(state.checked);
    EXPECT_EQ(state.text, "Итог\tCtrl+T");
    ASSERT_TRUE(CompileExpr("|w| 1234", c.m_display));
    // The display text follows the user's grouping, none by default.
    EXPECT_EQ(State(33005, "Итог\tCtrl+T").text, "Итог\t{1234}");
    EXPECT_EQ(State(33005, "Итог {1}").text, "Итог {1234}");
    EXPECT_EQ(State(33005, "Итог").text, "Итог");
}

TEST_F(FramesTest, PanesAndTheInputFieldBeforePane104)
{
    GetVariable(SysVars().Firm) = CValue::FromString("Firm A");
    m_period.m_caption = "March";
    // Showing the main frame fills the firm and period panes, so both values are set before it.
    // With no child frame the type pane is empty.
    m_app.MainFrame()->Show({});
    EXPECT_EQ(Frames().Pane(kPaneFirm), "Firm A");
    EXPECT_EQ(Frames().Pane(kPanePeriod), "March");
    EXPECT_EQ(Frames().Pane(kPaneType), "");
    CRecordingClient client;
    Open(client);
    Frames().RunIdle();
    EXPECT_EQ(Frames().Pane(kPaneCaption), "Окно");
    EXPECT_EQ(Frames().Pane(kPaneType), "Таблица: 1 / 2");
    struct CField : CStatusTextSource {
        std::string StatusText() override { return "field"; }
    } field;
    // From here the field's text takes the pane that the window's own text filled before.
    m_app.MainFrame()->SetActiveInputField(&field);
    // Gives the idle loop some activity, without which it would have nothing to refresh.
    client.frame->PostCommand(32771);
    Frames().Drain();
    Frames().RunIdle();
    EXPECT_EQ(Frames().Pane(kPaneType), "field");
}

TEST_F(FramesTest, IdleRefreshesOnceAfterActivityAndRunsRowStepsWhileAsked)
{
    m_app.MainFrame()->Show({});
    CRecordingClient client;
    Open(client);
    m_app.m_statusIdle = true;
    // Empties the queue of what the opening left, so the idle pass starts from a known point.
    Frames().Drain();
    EXPECT_EQ(Frames().RunIdle(), 1);
    // Cleared after the idle pass and before the drain: the entry below then shows that the
    // refresh was posted and not called directly.
    client.log.clear();
    Frames().Drain();
    EXPECT_EQ(client.log, std::vector<std::string>{"cmd 32891"});
    // If the refresh counted as activity, each idle pass would bring on the next and the loop
    // would never rest.
    EXPECT_EQ(Frames().RunIdle(), 0); // the refresh is no activity
    EXPECT_FALSE(Frames().ToolEnabled(32790));
    EXPECT_TRUE(Frames().ToolEnabled(32771));

    client.idleSteps = 5;
    client.frame->PostCommand(32771);
    Frames().Drain();
    // The window asks to go on four times and the fifth step declines, which makes five passes.
    EXPECT_EQ(Frames().RunIdle(), 5);
}

TEST_F(FramesTest, HelpOfTheActiveFrameTheHighlightedItemAndTheContents)
{
    EXPECT_EQ(ScreenResolutionX(), 96); // from the desktop when the main frame was made
    m_app.MainFrame()->PostCommand(kCmdHelp);
    // Help is worked out when the command runs, not when it is posted, so each request is drained
    // before the state changes for the next one.
    Frames().Drain();
    CRecordingClient client;
    CFrame* frame = Open(client);
    frame->PostCommand(kCmdHelp); // F1 in the frame: the window's context
    Frames().Drain();
    frame->SetWindowMenuNumber(10); // while its own popup is shown: that popup's
    m_app.MainFrame()->PostCommand(kCmdHelp);
    Frames().Drain();
    frame->SetWindowMenuNumber(0);
    // The answer has to be in place before the drain, because help mode asks for it while the
    // command runs.
    Frames().AnswerHelpMode(-1); // help mode where nothing answers: the contents
    m_app.MainFrame()->PostCommand(kCmdContextHelp);
    Frames().Drain();
    const auto& asked = m_desktop.help.Requests();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].context, -1);
    // The window's own context, 131201 plus its number 3.
    EXPECT_EQ(asked[1].context, 131204);
    EXPECT_EQ(asked[2].context, 99546);
    EXPECT_EQ(asked[3].context, -1);
}

TEST_F(FramesTest, StartPlacementFromTheProfile)
{
    CMainFrame& main = *m_app.MainFrame();
    main.SetPlacement(true, {0, 0, 0, 0});
    EXPECT_TRUE(main.StartPlacement().maximized);
    main.SetPlacement(false, {10, 20, 610, 420});
    EXPECT_FALSE(main.StartPlacement().maximized);
    EXPECT_EQ(main.StartPlacement().normal, (CHostRect{10, 20, 610, 420}));
    main.SetPlacement(false, {10, 20, 610, 0}); // bottom 0: the desktop's place
    EXPECT_FALSE(main.StartPlacement().maximized);
    EXPECT_TRUE(main.StartPlacement().normal.IsEmpty());

    // What the exit keeps: maximized forgets the rectangle, a minimized window keeps the values.
    m_app.m_start = {};
    m_app.m_start.max = 0;
    // Values that occur in none of the placements below, so it shows whether an exit overwrote
    // them.
    m_app.m_start.left = 5;
    m_app.m_start.bottom = 50;
    // The two flags are maximized and minimized, in that order. Minimized, the kept left stays 5
    // and does not become 1.
    Frames().SetPlacement({false, true, {1, 2, 3, 4}});
    EXPECT_TRUE(m_app.SaveAllModified());
    EXPECT_EQ(m_app.m_start.left, 5);
    EXPECT_EQ(m_app.m_start.bottom, 50);
    Frames().SetPlacement({false, false, {1, 2, 3, 4}});
    EXPECT_TRUE(m_app.SaveAllModified());
    EXPECT_EQ(m_app.m_start.max, 0);
    EXPECT_EQ(m_app.m_start.right, 3);
    Frames().SetPlacement({true, false, {1, 2, 3, 4}});
    EXPECT_TRUE(m_app.SaveAllModified());
    EXPECT_EQ(m_app.m_start.max, 1);
    // The right edge was 3 after the normal placement before this one, so 0 shows that it was
    // wiped and not just left unset.
    EXPECT_EQ(m_app.m_start.right, 0);
}

TEST_F(FramesTest, ExitIsRefusedWhileModalOrPrintingAndClosesTheMainFrameOtherwise)
{
    m_app.m_modalDepth = 1;
    // Closing by hand and the exit command are separate ways out; the first is tried against a
    // modal window, the second against printing.
    Frames().UserCloseMain();
    EXPECT_FALSE(Frames().MainClosed());
    m_app.m_modalDepth = 0;
    m_app.m_printing = true;
    m_app.MainFrame()->PostCommand(kCmdExit);
    Frames().Drain();
    EXPECT_FALSE(Frames().MainClosed());
    m_app.m_printing = false;
    Frames().ChooseMenuItem(33010); // Файл → Выход before any child frame
    Frames().Drain();
    EXPECT_TRUE(Frames().MainClosed());
    EXPECT_TRUE(m_app.IsQuitting());
}

TEST_F(FramesTest, ModalLoopsEndInOrderAndAllAtAnExitRequest)
{
    CRecordingClient client;
    CFrame* frame = Open(client);
    bool outer = true;
    bool inner = true;
    std::vector<std::string> order;
    // Queued steps run inside the next modal loop. This one queues the inner step, enters a second
    // loop that ends when that step clears inner, and only then clears outer, so the inner loop is
    // the first to finish.
    Frames().QueueModal([&](CScriptedFrames&) {
        Frames().QueueModal([&](CScriptedFrames&) { inner = false; });
        m_app.ModalLoop(frame, inner);
        order.push_back("inner ended");
        outer = false;
    });
    m_app.ModalLoop(frame, outer);
    order.push_back("outer ended");
    EXPECT_EQ(order, (std::vector<std::string>{"inner ended", "outer ended"}));

    // An exit request ends both; the exit it posted runs in the main loop afterwards.
    SetExitHandler([&] { m_app.MainFrame()->PostCommand(kCmdExit); });
    // A loop whose flag is already false would have nothing to wait for, so both are set again.
    outer = inner = true;
    Frames().QueueModal([&](CScriptedFrames&) {
        Frames().QueueModal([&](CScriptedFrames&) { RequestExit(); });
        m_app.ModalLoop(frame, inner);
    });
    m_app.ModalLoop(frame, outer);
    // Neither step clears the flags this time: the loops do it themselves when they see the exit
    // request.
    EXPECT_FALSE(outer);
    EXPECT_FALSE(inner);
    Frames().Drain();
    EXPECT_TRUE(Frames().MainClosed());
    // The handler captures this fixture, so it must be gone before the fixture is.
    SetExitHandler({});
}

} // namespace
