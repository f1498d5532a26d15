// The window's side of its frame: routing, enable states, panes, activation and the wanted rectangle.
#include <gtest/gtest.h>

#include "core/dbtable.h"
#include "tests/windows/engine_fixture.h"
#include "windows/wincmd.h"
#include "xbase/codepage.h"

namespace {

// A window whose operations note that the frame's command reached them.
class CNotingWin : public CDataWin {
public:
    // Ids without an operation of their own end here, so the noted number tells which id went on
    // to the menu path.
    void OnMenuCommand(int id, bool) override { calls.push_back("Menu(" + std::to_string(id) + ")"); }
    bool Find(bool replace) override
    {
        calls.push_back(replace ? "Replace" : "Find");
        return true;
    }
    // The fixed text lets one string be followed from here to the clipboard and into PasteText's
    // note.
    void CopySelection(std::string& text) override
    {
        calls.push_back("Copy");
        text = "abc";
    }
    void PasteText(const std::string& text) override { calls.push_back("Paste(" + text + ")"); }
    bool GoRight() override
    {
        calls.push_back("Right");
        return true;
    }
    bool GoNextRow() override
    {
        calls.push_back("Down");
        return true;
    }
    void GoLastColumn() override { calls.push_back("LastColumn"); }
    // The view's size is whatever a test has put in viewRect, so a fitted rectangle can be worked
    // out by hand.
    void GetViewRect(CHostRect& rect) override { rect = viewRect; }
    std::vector<std::string> calls;
    CHostRect viewRect;
};

class WinFrameTest : public EngineTest {
protected:
    // Windows with W_TTYPE 8 become CNotingWin objects. The factory has to be in place before a
    // test calls Build(), as Noting() finds the object right after it.
    WinFrameTest()
    {
        RegisterWindowClass(8, [] { return std::make_unique<CNotingWin>(); });
    }
    // The registration is made through a free function and is not held by this fixture, so it is
    // taken back here before the next test runs.
    ~WinFrameTest() override { RegisterWindowClass(8, nullptr); }
    // Gives nullptr when the window is missing or was built as another class, for instance without
    // W_TTYPE 8.
    CNotingWin* Noting(int number) { return dynamic_cast<CNotingWin*>(Win(number)); }
    // Enters where a real frame would report a command, then drains the queue, so that posted work
    // is done before the caller looks at the notes.
    void Send(int number, int id)
    {
        FrameOf(number)->Events().OnFrameCommand(id);
        Drain();
    }
};

// Each id is sent through the frame's events and must end in one noted operation. The ids with a
// line of their own call it directly; 33005 and 34000 arrive as menu commands with their number
// unchanged.
TEST_F(WinFrameTest, TheFramesIdsReachTheirOperations)
{
    AddWindow(40, {{"W_TTYPE", "8"}});
    // The entry gives window 40 the recording handler, whose calls Log() returns further down.
    m_app.handlers[40] = nullptr;
    Build();
    ASSERT_TRUE(Open(40));
    CNotingWin* w = Noting(40);
    // The order matters for one pair: 57634 copies "abc" to the clipboard, and 57637 after it
    // expects to paste that text.
    struct CCase {
        int id;
        const char* call;
    } cases[] = {
        {32773, "Right"}, {32776, "Down"},       {32778, "LastColumn"},  {32896, "Find"},        {32897, "Replace"},
        {57634, "Copy"},  {57637, "Paste(abc)"}, {33005, "Menu(33005)"}, {34000, "Menu(34000)"},
    };
    for (const CCase& c : cases) {
        w->calls.clear();
        m_app.log.clear();
        Send(40, c.id);
        // The count is checked before the name: it guards calls[0], and it catches an id that
        // reached two operations or ran twice.
        ASSERT_EQ(w->calls.size(), 1u) << c.id;
        EXPECT_EQ(w->calls[0], c.call);
    }
    EXPECT_EQ(m_ui.Clipboard(), "abc"); // the copy went to the clipboard, and the paste took it
    // 32894: the handler's OnReshown; 32891: its idle refresh; 32998 runs a parked command.
    m_app.log.clear();
    Send(40, 32894);
    Send(40, 32891);
    EXPECT_EQ(Log(), (std::vector<std::string>{"OnReshown", "Refresh"}));
    w->calls.clear();
    // 32998 names no operation itself. What runs is taken from m_pendingCommand, here kWcRight, so
    // the note is the same as for 32773.
    w->m_pendingCommand = kWcRight;
    w->m_commandFiltered = true;
    Send(40, 32998);
    EXPECT_EQ(w->calls, (std::vector<std::string>{"Right"}));
    // An id that no window takes (the About command) goes on to the application.
    m_app.appCommands = {57664};
    m_app.log.clear();
    Send(40, 57664);
    EXPECT_EQ(Log(), (std::vector<std::string>{"App(40,57664)"}));
}

TEST_F(WinFrameTest, AfterCloseTheFrameRoutesNothing)
{
    AddWindow(40, {{"W_TTYPE", "8"}});
    Build();
    ASSERT_TRUE(Open(40));
    // Both pointers are taken while the window is open, because the window lets go of its frame on
    // closing. The window object itself stays in the registry and can still be asked for its
    // notes.
    CScriptedFrame* frame = FrameOf(40);
    CNotingWin* w = Noting(40);
    w->Close();
    EXPECT_TRUE(frame->IsDestroyed());
    EXPECT_EQ(Win(40)->Frame(), nullptr);
    // The command is posted to the destroyed frame's own object. 32773 would note "Right" on an
    // open window, so an empty list means the command was dropped on the way.
    m_desktop.frames.PostCommand(frame, 32773);
    Drain();
    EXPECT_TRUE(w->calls.empty());
}

// Rows for the same id differ in the window number or in a flag, which shows what decides the
// state. 32772, for instance, is enabled in window 40 at rest, disabled while editing and disabled
// in window 1; 32788 needs several panels and no editing.
TEST_F(WinFrameTest, EnableStatesOfTheWindowCommands)
{
    struct CCase {
        int number;
        bool editing, panels, pick, anywhere, contextMenu;
        int id;
        bool enabled;
    } cases[] = {
        {40, false, false, false, false, false, 32772, true},  {1, false, false, false, false, false, 32772, false},
        {40, true, false, false, false, false, 32772, false},  {40, false, false, false, false, false, 32771, true},
        {40, true, false, false, false, false, 32771, false},  {40, true, false, false, false, false, 32784, false},
        {40, true, false, false, false, false, 32785, true},   {40, false, true, false, false, false, 32788, true},
        {40, false, false, false, false, false, 32788, false}, {40, true, true, false, false, false, 32788, false},
        {40, false, false, true, false, false, 32789, true},   {40, false, false, false, true, false, 32789, true},
        {40, false, false, false, false, false, 32789, false}, {40, true, false, true, false, false, 32789, false},
        {40, false, false, false, false, true, 32813, true},   {40, false, false, false, false, false, 32813, false},
        {40, true, false, false, false, true, 32813, false},   {40, true, false, false, false, false, 32814, true},
        {40, false, false, false, false, false, 32897, true},  {40, true, false, false, false, false, 32897, false},
        {1, false, false, false, false, false, 32897, false},  {40, false, false, false, false, false, 32896, true},
    };
    AddWindow(40, {});
    Build();
    // The windows are built but not opened: the state is asked of the object alone. Each pass sets
    // all five members, since the same object serves many rows and would keep the flags of the row
    // before.
    for (const CCase& c : cases) {
        CDataWin* w = Win(c.number);
        ASSERT_NE(w, nullptr);
        w->m_editing = c.editing;
        w->m_severalPanels = c.panels;
        w->m_mode = c.pick ? kModePick : 0;
        w->m_pickAnywhere = c.anywhere;
        w->m_contextMenu = c.contextMenu ? 10 : 0;
        EXPECT_EQ(w->CommandEnabled(c.id), c.enabled) << c.number << " " << c.id << " editing " << c.editing;
    }
}

// The word depends on the type, and for type 2 also on a filter; types 2 and 3 share the table's
// word, and type 4 shows nothing.
TEST_F(WinFrameTest, PaneTextsByType)
{
    struct CCase {
        int type;
        bool filter;
        const char* text;
    } cases[] = {
        {1, false, "Текст: 1 / 1"},   {2, false, "Таблица: 1 / 1"}, {2, true, "Фильтр: 1 / 1"},
        {3, false, "Таблица: 1 / 1"}, {5, false, "Бланк: 1 / 1"},   {4, false, ""},
    };
    // The window's table is table 7, the one whose filter the loop sets. The filter has to keep
    // the current row, as the filtered text also ends in "1 / 1".
    AddWindow(40, {{"W_BASES", "7"}});
    Build();
    ASSERT_TRUE(Open(40));
    CDataWin* w = Win(40);
    for (const CCase& c : cases) {
        // Changing the type on the open window lets a single open serve all the cases.
        w->m_type = c.type;
        ASSERT_TRUE(Table(7).SetFilter(c.filter ? "T_ID = '01'" : ""));
        EXPECT_EQ(w->PaneText(kPaneType), Utf8ToCp1251(c.text)) << c.type;
    }
    std::string caption;
    // The caption pane is compared with BuildCaption's result, so this checks that the two agree
    // and not what the caption says.
    w->BuildCaption(caption, true);
    EXPECT_EQ(w->PaneText(kPaneCaption), caption);
}

TEST_F(WinFrameTest, ActivationClosesTheCalledWindowAndShowsAgainOnlyAfterTheFirst)
{
    // W_INWIND makes 41 the window that Enter opens from window 40, which is how it becomes the
    // called window.
    AddWindow(40, {{"W_INWIND", "41"}});
    AddWindow(41, {});
    m_app.handlers[40] = nullptr;
    Build();
    ASSERT_TRUE(Open(1));
    EXPECT_EQ(Var(SysVars().CUR_W).Window(), Win(1));
    EXPECT_EQ(m_app.m_activeWindow, Win(1));
    ASSERT_TRUE(Open(40));
    EXPECT_EQ(Var(SysVars().CUR_W).Window(), Win(40));
    // The first activation belongs to the opening and must not count as showing the window again.
    EXPECT_FALSE(Logged("OnReshown"));
    FrameOf(40)->Events().OnFrameCommand(CommandId(kWcEnter));
    Drain();
    ASSERT_TRUE(Win(41)->m_open);
    EXPECT_EQ(m_app.m_activeWindow, Win(41));
    // Back in window 40: its called window closes and it is shown again.
    Var(SysVars().R_Work) = CValue::FromInt(5);
    m_app.log.clear();
    FrameOf(40)->Activate();
    Drain();
    EXPECT_FALSE(Win(41)->m_open);
    EXPECT_EQ(m_app.m_activeWindow, Win(40));
    EXPECT_TRUE(Logged("OnReshown"));
    // The 5 is a marker planted before the return: coming back from the called window keeps
    // R_Work.
    EXPECT_EQ(Var(SysVars().R_Work).ToInt(), 5);
    // Going to window 1, which is not part of that call, clears the marker to 0.
    FrameOf(1)->Activate();
    EXPECT_EQ(Var(SysVars().R_Work).ToInt(), 0);
}

// The stored numbers fit tenths of a millimetre at 96 dots per inch: 100 * 96 / 254 = 37.8,
// rounded to 38, and 1000 gives 378. The fitted cases start from a view of 200 by 100: the caption
// and borders add 8 and 28, the dialog frame adds 6 and 6, and the scroll bar adds 16 to the
// width, 208 + 16 = 224.
TEST_F(WinFrameTest, WantedRectangle)
{
    struct CCase {
        bool title, vscroll, autoSize;
        CHostRect wanted;
    } cases[] = {
        {true, false, false, {38, 76, 378, 302}}, // the stored rectangle, in pixels
        {true, false, true, {0, 0, 208, 128}},    // the fit: caption and sizing borders
        {false, false, true, {0, 0, 206, 106}},   // no caption bar: the dialog frame
        {true, true, true, {0, 0, 224, 128}},     // the scroll bar's width
    };
    AddWindow(40, {{"W_TTYPE", "8"}, {"W_LEFT", "100"}, {"W_TOP", "200"}, {"W_RIGHT", "1000"}, {"W_BOTTOM", "800"}});
    Build();
    // Loading the description is enough to have the stored rectangle; no frame is opened.
    ASSERT_TRUE(Win(40)->LoadDescription(false));
    for (const CCase& c : cases) {
        CNotingWin* w = Noting(40);
        w->m_title = c.title;
        w->m_vScroll = c.vscroll;
        w->m_autoSize = c.autoSize;
        // Only the type number changes. The object stays a CNotingWin, so its GetViewRect still
        // answers with viewRect in the fitted cases.
        w->m_type = c.autoSize ? 2 : 8;
        w->viewRect = {0, 0, 200, 100};
        EXPECT_EQ(w->WantedRect(m_desktop.frames.Metrics()), c.wanted) << c.title << c.vscroll << c.autoSize;
    }
}

} // namespace
