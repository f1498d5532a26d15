// Opening, showing, entering, calling and closing windows, with their blocks, handlers and rights.
#include <gtest/gtest.h>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "shell/users.h"
#include "tests/windows/engine_fixture.h"
#include "xbase/codepage.h"

namespace {

// SETNEXT(w): the window passes straight into its enter window (what the script method IsNext does).
int SetNext(CEval&, CEvalArgs& args, CValue& result)
{
    if (args.count > 0 && args[0].Window())
        args[0].Window()->m_next = true;
    // W_INIT lets the open go on only for a logical true, so this is returned whatever the
    // argument was.
    result = CValue::FromLogical(true);
    return 0;
}

// CLOSEW(w): the window closes itself.
int CloseWindow(CEval&, CEvalArgs& args, CValue& result)
{
    // The call comes from a block of the window itself, so Close can be entered while the same
    // window is already closing.
    if (args.count > 0 && args[0].Window())
        args[0].Window()->Close();
    result = CValue::FromLogical(true);
    return 0;
}

// ADDED(text): the text marked as an addition to the caption (byte 255 first).
int Added(CEval&, CEvalArgs& args, CValue& result)
{
    result = CValue::FromCString("\xFF" + std::string(args.count > 0 ? args[0].TextView() : ""));
    return 0;
}

// FAILFN(): a run that fails.
int FailingFunction(CEval&, CEvalArgs&, CValue&) { return 525; }

class EngineOpenTest : public EngineTest {
protected:
    EngineOpenTest()
    {
        m_eval.AddFunction("FAILFN", FailingFunction);
        m_eval.AddFunction("ADDED", Added);
        m_eval.AddFunction("SETNEXT", SetNext);
        m_eval.AddFunction("CLOSEW", CloseWindow);
    }
};

TEST_F(EngineOpenTest, OpeningAnOpenWindowFails)
{
    AddWindow(40, {{"W_HEAD", "Сорок"}});
    Build();
    ASSERT_TRUE(Open(40));
    EXPECT_TRUE(Win(40)->m_open);
    ASSERT_NE(FrameOf(40), nullptr);
    EXPECT_EQ(FrameOf(40)->Title(), "Сорок");
    EXPECT_FALSE(Open(40));
    EXPECT_EQ(m_desktop.frames.AllFrames().size(), 1u);
}

TEST_F(EngineOpenTest, AFailingStepOfTheOpenLeavesNothingOpen)
{
    // Each case breaks one step of the open and leaves the others in order, so that the step at
    // fault is the one under test.
    struct CCase {
        const char* init;
        const char* key;
        bool handlerLoads;
        const char* bases;
    } cases[] = {
        {"|r,w| .F.", "", true, "6"},
        {"|r,w| 1", "", true, "6"},        // a result that is not a logical true
        {"", "|r,w| FAILFN()", true, "6"}, // W_KEY fails
        {"", "", false, "6"},              // the handler refuses
        {"", "", true, "6;77"},            // a table the registry lacks
    };
    for (const CCase& c : cases) {
        m_ui.ClearRecords();
        const uint32_t rec =
            AddWindow(41, {{"W_INIT", c.init}, {"W_KEY", c.key}, {"W_BASES", c.bases}, {"W_BOUT", "|w| CLOSEW(w)"}});
        // The set-up refers to the case of the current turn and is replaced on the next one; the
        // handler is made within the same turn, when the window is opened.
        m_app.handlers[41] = [&](CRecordingHandler& h) { h.canLoad = c.handlerLoads; };
        Build();
        // The failing block is expected, so its error is not shown. The former setting is kept and
        // put back after the open.
        const bool shown = m_eval.SetShowErrors(false);
        EXPECT_FALSE(Open(41)) << c.init << c.key << c.bases;
        m_eval.SetShowErrors(shown);
        EXPECT_FALSE(Win(41)->m_open);
        EXPECT_EQ(FrameOf(41), nullptr);
        // Holds for the last case too, where table 6 stands in the list before the missing 77: a
        // table opened on the way must not stay open.
        EXPECT_FALSE(Table(6).IsTableOpen());
        if (std::string(c.bases) == "6;77") {
            ASSERT_EQ(m_ui.Messages().size(), 1u);
            EXPECT_EQ(m_ui.Messages()[0].id, 529);
        }
        // Moves the row to number 99, so that the row added on the next turn is the only one for
        // window 41. The objects are dropped because the next Build makes them anew.
        Update(6, rec, {{"W_ID", "99"}});
        m_objects->DeleteWindows();
    }
}

TEST_F(EngineOpenTest, TablesOfTheWindowWithOrderAndATrailingSeparator)
{
    // Parts are split by semicolons, each a table number with an optional order after a comma. "
    // 7,1;3;" gives table 7 in order 1 and table 3 in order 0; the leading space and the empty
    // part at the end add nothing. The first table is the main one.
    AddWindow(40, {{"W_BASES", " 7,1;3;"}});
    Build();
    ASSERT_TRUE(Open(40));
    CDataWin* w = Win(40);
    ASSERT_EQ(w->Tables().Count(), 2);
    EXPECT_EQ(w->MainTable(), GetTableByNumber(7));
    EXPECT_TRUE(Table(7).IsTableOpen());
    EXPECT_EQ(Table(7).GetOrder(), 1);
    EXPECT_TRUE(Table(3).IsTableOpen());
    EXPECT_EQ(Table(3).GetOrder(), 0);
    w->Close();
    EXPECT_FALSE(Table(7).IsTableOpen());
    EXPECT_EQ(FrameOf(40), nullptr);
}

TEST_F(EngineOpenTest, AutoPickPicksAndClosesWithoutShowing)
{
    AddWindow(40, {{"W_BRESET", "|w| 0"}});
    Build();
    CValue parameter = CValue::FromString("x");
    // The window is asked for as modal, yet the pick succeeds with no frame made and no modal loop
    // run.
    EXPECT_TRUE(CDataWin::OpenAndShow(Win(40), nullptr, true, /*pick=*/true, &parameter, /*autoPick=*/true));
    EXPECT_FALSE(Win(40)->m_open);
    EXPECT_TRUE(m_desktop.frames.AllFrames().empty());
    EXPECT_EQ(m_desktop.frames.ModalRuns(), 0);
}

TEST_F(EngineOpenTest, NextPassesIntoTheEnterWindowAndClosesWithIt)
{
    // SETNEXT sets m_next while window 40 is still loading, so the open goes on into 41, its
    // W_INWIND, instead of making a frame for 40.
    AddWindow(40, {{"W_INIT", "|r,w| SETNEXT(w)"}, {"W_INWIND", "41"}});
    AddWindow(41, {{"W_HEAD", "Вложенное"}});
    Build();
    ASSERT_TRUE(Open(40));
    EXPECT_TRUE(Win(40)->m_open);
    EXPECT_TRUE(Win(41)->m_open);
    EXPECT_EQ(Win(40)->CalledWindow(), Win(41));
    EXPECT_EQ(FrameOf(40), nullptr); // never shown
    ASSERT_NE(FrameOf(41), nullptr);
    // Window 40 has no frame that a user could close, so it would stay open unseen if it did not
    // go with 41.
    Win(41)->Close();
    EXPECT_FALSE(Win(40)->m_open);
}

TEST_F(EngineOpenTest, CloseBlockClosingItsOwnWindowAndASecondClose)
{
    AddWindow(40, {{"W_BOUT", "|w| CLOSEW(w)"}});
    // Gives the window a recording handler, whose log shows how many times the close steps ran.
    m_app.handlers[40] = nullptr;
    Build();
    ASSERT_TRUE(Open(40));
    // The block calls Close again inside this call. The inner call must not repeat the steps, so
    // OnClose is logged once.
    Win(40)->Close();
    EXPECT_FALSE(Win(40)->m_open);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "OnClose"), 1);
    EXPECT_EQ(FrameOf(40), nullptr);
    ASSERT_TRUE(Open(40)); // it opens again
}

TEST_F(EngineOpenTest, CallWindowIsFalseWithoutAStoredRow)
{
    AddWindow(40, {});
    AddWindow(41, {});
    Build();
    ASSERT_TRUE(Open(40));
    // The called window closes without storing a row.
    m_desktop.frames.QueueModal([&](CScriptedFrames&) { Win(41)->Close(); });
    EXPECT_FALSE(Win(40)->CallWindow(41, nullptr, false));
    EXPECT_TRUE(Var(SysVars().Last_S).IsNil());
    // One that stores a row gives true.
    m_desktop.frames.QueueModal([&](CScriptedFrames&) {
        // The answer of CallWindow goes by Last_S: nil after a plain close gives false, and the 7
        // stored here before the close gives true.
        Var(SysVars().Last_S) = CValue::FromInt(7);
        Win(41)->Close();
    });
    EXPECT_TRUE(Win(40)->CallWindow(41, nullptr, false));
}

TEST_F(EngineOpenTest, CaptionCases)
{
    // Text from ADDED joins the head after a space, without its marker byte, while plain text
    // replaces the head. An empty or failing block leaves the head as it is, trailing spaces are
    // cut, and the handler's part takes the place of the head.
    struct CCase {
        const char* head;
        const char* block;
        const char* part;
        const char* caption;
    } cases[] = {
        {"Окно", "", "", "Окно"},
        {"Окно", "|w| ADDED('март')", "", "Окно март"},
        {"Окно", "|w| 'Другое'", "", "Другое"},
        {"Окно", "|w| ''", "", "Окно"},
        {"Окно   ", "", "", "Окно"},
        {"Окно", "|w| FAILFN()", "", "Окно"},
        {"Окно", "", "Часть", "Часть"},
    };
    // Windows are numbered from 40 in the order of the cases, so the sixth case, whose block
    // fails, is window 45.
    int n = 40;
    for (const CCase& c : cases) {
        AddWindow(n, {{"W_HEAD", c.head}, {"W_BHEAD", c.block}});
        // Only a case with a part gets a recording handler; the others run without one. The part
        // is copied into the set-up, which runs when CreateHandler is called in the second loop.
        if (*c.part)
            m_app.handlers[n] = [p = std::string(c.part)](CRecordingHandler& h) { h.captionPart = p; };
        ++n;
    }
    Build();
    const bool shown = m_eval.SetShowErrors(false);
    n = 40;
    for (const CCase& c : cases) {
        std::string text;
        // The caption is built here without opening the window, so the handler it asks has to be
        // made first.
        ASSERT_TRUE(Win(n)->CreateHandler());
        Win(n)->BuildCaption(text, true);
        EXPECT_EQ(text, c.caption) << c.block;
        ++n;
    }
    m_eval.SetShowErrors(shown);
    // A failed caption block is not tried again.
    EXPECT_FALSE(Win(45)->BlockIsSet(kBlockHead));
}

TEST_F(EngineOpenTest, TwentySavesKeepTheStoredSizes)
{
    // These sizes do not convert evenly. Going by the figures further down, 254 units are 96
    // pixels, so 253 would become 96 pixels and come back as 254. A save must therefore write the
    // stored numbers when the user has not moved the window, or they would drift.
    const uint32_t rec =
        AddWindow(40, {{"W_LEFT", "253"}, {"W_TOP", "117"}, {"W_RIGHT", "1999"}, {"W_BOTTOM", "1501"}});
    for (int i = 0; i < 20; ++i) {
        Build();
        CDataWin* w = Win(40);
        ASSERT_TRUE(w->LoadDescription(false));
        w->WantedRect(m_desktop.frames.Metrics()); // the frame's conversion to pixels
        w->m_layoutChanged = true;                 // a colour changed, say
        ASSERT_TRUE(w->SaveDescription(false));
        EXPECT_FALSE(w->m_layoutChanged);
        // The next turn has to read the sizes from the row again, not from objects still in
        // memory.
        m_objects->DeleteWindows();
    }
    EXPECT_EQ(Field(6, rec, "W_LEFT"), "253");
    EXPECT_EQ(Field(6, rec, "W_TOP"), "117");
    EXPECT_EQ(Field(6, rec, "W_RIGHT"), "1999");
    EXPECT_EQ(Field(6, rec, "W_BOTTOM"), "1501");
    // A size the user changed is converted back.
    Build();
    ASSERT_TRUE(Open(40));
    // In stored units 378 * 254 / 96 is 1000.1 and 302 * 254 / 96 is 799.04, written as 1000 and
    // 799.
    FrameOf(40)->UserMove({0, 0, 378, 302});
    Win(40)->Close();
    ASSERT_TRUE(Win(40)->SaveDescription(false));
    EXPECT_EQ(Field(6, rec, "W_LEFT"), "0");
    EXPECT_EQ(Field(6, rec, "W_RIGHT"), "1000");
    EXPECT_EQ(Field(6, rec, "W_BOTTOM"), "799");
}

TEST_F(EngineOpenTest, WindowOneClosesOnlyForARebuild)
{
    Build();
    ASSERT_TRUE(Open(1));
    // Without a rebuild request this close has no effect: the frame and the open state both stay.
    Win(1)->Close();
    EXPECT_NE(FrameOf(1), nullptr);
    EXPECT_TRUE(Win(1)->m_open);
    // Its handler asked for a rebuild: showing it posts the rebuild, which makes it anew.
    CDataWin* old = Win(1);
    old->m_rebuildRequested = true;
    EXPECT_TRUE(old->Show(true, false));
    Drain();
    // The replaced window is still asked here, so it has to outlive the rebuild as a retired
    // object.
    EXPECT_TRUE(old->IsRetired());
    ASSERT_NE(Win(1), old);
    EXPECT_TRUE(Win(1)->m_open);
    ASSERT_NE(FrameOf(1), nullptr);
    // The new frame must report to the new window's frame object; one still tied to the retired
    // window would send it the user's commands.
    EXPECT_EQ(&FrameOf(1)->Events(), static_cast<CHostFrameEvents*>(Win(1)->Frame()));
}

TEST_F(EngineOpenTest, TheApplicationsHandlerFirstThenTheFrameworksByNumber)
{
    // A log apart from the application's, so that a call to a registered handler cannot be taken
    // for one to the application's.
    std::vector<std::string> registeredLog;
    RegisterWinHandler(40, [&] { return std::make_unique<CRecordingHandler>(registeredLog); });
    RegisterWinHandler(41, [&] { return std::make_unique<CRecordingHandler>(registeredLog); });
    RegisterWinHandler(42, [] { return std::unique_ptr<CWinHandler>(); }); // a failed making
    AddWindow(40, {});
    AddWindow(41, {});
    AddWindow(42, {});
    AddWindow(43, {});
    // Window 41 now has both an entry with the application and a registered maker, which shows
    // which of them comes first.
    m_app.handlers[41] = nullptr;
    Build();
    ASSERT_TRUE(Win(40)->CreateHandler());
    ASSERT_TRUE(Win(41)->CreateHandler());
    // A registered maker that gives nothing is a failure, while window 43, with no maker at all,
    // succeeds and simply has no handler.
    EXPECT_FALSE(Win(42)->CreateHandler());
    ASSERT_TRUE(Win(43)->CreateHandler());
    EXPECT_NE(Win(40)->Handler(), nullptr);
    EXPECT_EQ(Win(40)->Handler()->m_owner, Win(40));
    ASSERT_TRUE(Open(41));
    EXPECT_TRUE(Logged("OnOpened")); // the application's handler, not the registered one
    // Window 40 has a registered handler but was not opened, so an entry here could come only from
    // the maker registered for 41.
    EXPECT_TRUE(registeredLog.empty());
    EXPECT_EQ(Win(43)->Handler(), nullptr);
    // The registrations would outlive the test, and two of the makers hold a reference to
    // registeredLog, which ends with it.
    for (int n : {40, 41, 42})
        RegisterWinHandler(n, nullptr);
}

} // namespace
