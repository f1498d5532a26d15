// The window menu's dialog models (114, 112, 111) as case tables, and the menu commands that run
// them through the desktop's forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "tests/windows/engine_fixture.h"
#include "windows/tblwin.h"
#include "windows/windialogs.h"
#include "xbase/codepage.h"

namespace {

// Drives the models behind the print, window and colour dialogs in two ways: by setting their
// members directly, and by playing scripted steps into the form that shows them. Load copies the
// current state into a model, the user's changes stay in the model, and Apply writes them to the
// window or, for printing, to the system variables. Cancelling therefore means not calling Apply.
// The print settings are shared system variables, so tests set them before Load and read them
// again after Apply.
class WinDialogsTest : public EngineTest {
protected:
    // Sets all seven variables at once so that nothing left by an earlier step leaks into a Load.
    // The economy and Print_Nxt flags start off in every case.
    void SetPrintVars(int first, int last, int copies, bool withoutForm = false, bool tree = false)
    {
        const CSysVarHandles& v = SysVars();
        Var(v.Pg_Start) = CValue::FromInt(first);
        Var(v.Pg_Finish) = CValue::FromInt(last);
        Var(v.Copy_Print) = CValue::FromInt(copies);
        Var(v.Min_Page) = CValue::FromLogical(false);
        Var(v.Print_Nxt) = CValue::FromLogical(false);
        Var(v.No_Blank) = CValue::FromLogical(withoutForm);
        Var(v.Is_Tree) = CValue::FromLogical(tree);
    }
};

TEST_F(WinDialogsTest, PrintParametersOpenWithAllPagesAndCheckTheirLimits)
{
    CDataWin window;
    // All pages is not stored as such: Load derives it from the range being exactly 1 to 9999, and
    // the range 3 to 8 further down gives it unchecked.
    SetPrintVars(1, 9999, 2);
    CPrintParamsModel m;
    m.Load(&window, nullptr);
    EXPECT_TRUE(m.allPages);
    EXPECT_FALSE(m.pagesEnabled);
    EXPECT_EQ(m.copies, 2);
    // Unchecking keeps the numbers; the edits come back.
    m.SetAllPages(false);
    EXPECT_TRUE(m.pagesEnabled);
    EXPECT_EQ(m.firstPage, 1);
    EXPECT_EQ(m.lastPage, 9999);

    SetPrintVars(3, 8, 1);
    m.Load(&window, nullptr);
    EXPECT_FALSE(m.allPages);
    EXPECT_TRUE(m.pagesEnabled);
    // Checking the box overwrites the 3 and 8 with 1 and 9999, whereas unchecking it above left
    // the numbers alone.
    m.SetAllPages(true);
    EXPECT_EQ(m.firstPage, 1);
    EXPECT_EQ(m.lastPage, 9999);
    EXPECT_FALSE(m.pagesEnabled);

    struct CCase {
        int first, last, copies;
        int control; // 0: accepted
        const char* message;
    };
    // The lower limit of the last page is the first page, so 7 to 5 is refused with "от 7 до
    // 9999", and 2 to 10000 with "от 2 до 9999". The first page stops at 999, which is why 1000 to
    // 1000 is reported on the first page. The row 999, 999, 100 sits on the limits and passes.
    const CCase cases[] = {
        {1, 9999, 1, 0, ""},
        {7, 5, 1, CPrintParamsModel::kLastPage, "Введите целое число от 7 до 9999."},
        {0, 5, 1, CPrintParamsModel::kFirstPage, "Введите целое число от 1 до 999."},
        {1000, 1000, 1, CPrintParamsModel::kFirstPage, "Введите целое число от 1 до 999."},
        {2, 10000, 1, CPrintParamsModel::kLastPage, "Введите целое число от 2 до 9999."},
        {2, 3, 0, CPrintParamsModel::kCopies, "Введите целое число от 1 до 100."},
        {2, 3, 101, CPrintParamsModel::kCopies, "Введите целое число от 1 до 100."},
        {999, 999, 100, 0, ""},
    };
    for (const CCase& c : cases) {
        m.firstPage = c.first;
        m.lastPage = c.last;
        m.copies = c.copies;
        std::string message;
        EXPECT_EQ(m.Check(message), c.control) << c.first << " " << c.last << " " << c.copies;
        // The model builds its messages in code page 1251 while this source is UTF-8, so they are
        // converted before they are compared.
        EXPECT_EQ(Cp1251ToUtf8(message), c.message);
    }
}

TEST_F(WinDialogsTest, PrintParametersWithoutFormAndSubLevelsOutsideAndInsideAPrint)
{
    CDataWin plain;
    CDataWin form;
    form.m_number = 18;
    form.m_key = CValue::FromString("0000012");
    CTblWin tree;
    tree.m_type = 2;
    tree.m_tree = true;
    CTblWin flat;
    flat.m_type = 2;
    struct CCase {
        const char* what;
        CDataWin* window;
        CDataWin* printed;
        bool varWithoutForm, varTree;
        bool withoutForm, withoutFormEnabled, subLevels, subLevelsEnabled;
        bool checkWithoutForm, checkTree; // what the user leaves checked
        bool afterWithoutForm, afterTree; // the variables after OK
    };
    // During a print both boxes can be locked, with different results. A locked "without form"
    // leaves its variable as it was: in the third case it stays true although the box showed
    // false. Locked sub-levels are stored as false, as in the second case, where the variable was
    // true. Printing a tree leaves sub-levels open to change and locks only the other box.
    const CCase cases[] = {
        {"outside a print", &plain, nullptr, false, true, false, true, true, true, true, false, true, false},
        {"form window keyed 00000", &form, &flat, false, true, true, false, false, false, false, true, false, false},
        {"a print of another window", &plain, &flat, true, false, false, false, false, false, true, true, true, false},
        {"a print of a tree", &plain, &tree, false, true, false, false, true, true, true, true, false, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetPrintVars(1, 9999, 1, c.varWithoutForm, c.varTree);
        CPrintParamsModel m;
        m.Load(c.window, c.printed);
        EXPECT_EQ(m.withoutForm, c.withoutForm);
        EXPECT_EQ(m.withoutFormEnabled, c.withoutFormEnabled);
        EXPECT_EQ(m.subLevels, c.subLevels);
        EXPECT_EQ(m.subLevelsEnabled, c.subLevelsEnabled);
        // The members are set even where the control is disabled, which a user could not do, to
        // show that Apply itself respects the lock and does not count on the form.
        m.withoutForm = c.checkWithoutForm;
        m.subLevels = c.checkTree;
        m.economy = true;
        m.Apply();
        EXPECT_EQ(Var(SysVars().No_Blank).ToLogical(), c.afterWithoutForm);
        EXPECT_EQ(Var(SysVars().Is_Tree).ToLogical(), c.afterTree);
        EXPECT_TRUE(Var(SysVars().Min_Page).ToLogical());
    }
}

TEST_F(WinDialogsTest, WindowParametersOfATextWindowLeaveTitlesAndFooters)
{
    CDataWin text;
    text.m_type = 1;
    text.m_title = true;
    CTblWin table;
    table.m_type = 3;
    table.m_headShown = true;
    struct CCase {
        CDataWin* window;
        bool tableWindow;
        bool heads, foots; // after OK with every box unchecked but the footers
    };
    const CCase cases[] = {{&text, false, false, false}, {&table, true, false, true}};
    for (const CCase& c : cases) {
        CWinParamsModel m;
        m.Load(*c.window);
        EXPECT_EQ(m.tableWindow, c.tableWindow);
        EXPECT_TRUE(m.title);
        // The title starts on and auto size is turned on, so both windows must show a change. The
        // heads and footers matter only for the table window, where heads go from shown to hidden
        // and footers come on.
        m.title = false;
        m.autoSize = true;
        m.heads = false;
        m.foots = true;
        m.Apply();
        EXPECT_FALSE(c.window->m_title);
        EXPECT_TRUE(c.window->m_autoSize);
        EXPECT_TRUE(c.window->m_layoutChanged);
    }
    EXPECT_FALSE(table.m_headShown);
    EXPECT_TRUE(table.m_footShown);
}

TEST_F(WinDialogsTest, ColourEntriesPerWindowType)
{
    CDataWin text;
    text.m_type = 1;
    CTblWin browser;
    browser.m_type = 2;
    browser.m_deletedShown = true;
    CTblWin array;
    array.m_type = 3;
    CDataWin form;
    form.m_type = 5;
    struct CCase {
        CDataWin* window;
        std::vector<int> names;
    };
    const CCase cases[] = {
        {&text, {734}},
        {&browser, {734, 735, 738, 757, 736}},
        {&array, {734, 735, 738, 757}},
        {&form, {734, 735, 737, 738, 757}},
    };
    for (const CCase& c : cases) {
        CColorDlgModel m;
        m.Load(*c.window);
        std::vector<int> names;
        for (const auto& e : m.entries)
            names.push_back(e.nameId);
        EXPECT_EQ(names, c.names) << c.window->m_type;
        EXPECT_EQ(m.line, 0);
        EXPECT_EQ(m.textCombo.colors.size(), 16u);
    }
    EXPECT_EQ(Cp1251ToUtf8(CColorDlgModel::CEntry{757}.Name()), "-----|---|---Сетка---|---|------");
}

TEST_F(WinDialogsTest, ColoursChosenOtherAddedTheGridFollowsTheWorkAreaAndCancelWritesNothing)
{
    CTblWin w;
    w.m_type = 3;
    // Entry 0 combines two window colours: its background is kColorBack and its text kColorPanel.
    // The grid entry has only its text colour to store, in kColorGrid.
    w.m_colors[kColorBack] = StandardColor(15);
    w.m_colors[kColorPanel] = StandardColor(0);
    w.m_colors[kColorGrid] = StandardColor(7);
    CColorDlgModel m;
    m.Load(w);
    // The work area: background blue from the list, text from "Другой", a colour not among the 16.
    m.ChooseItem(false, 9);
    m_ui.AnswerColor(0x123456);
    ASSERT_TRUE(m.PickOther(true));
    // The list starts with 16 colours, so the one picked is appended as the 17th and selected by
    // index 16.
    EXPECT_EQ(m.textCombo.colors.size(), 17u);
    EXPECT_EQ(m.textCombo.selected, 16);
    EXPECT_EQ(m.entries[0].text, 0x123456u);
    // The grid line: its background is the work area's as chosen, and cannot be changed.
    m.SelectLine(3);
    ASSERT_EQ(m.entries[3].nameId, 757);
    EXPECT_FALSE(m.backCombo.enabled);
    EXPECT_TRUE(m.textCombo.enabled);
    EXPECT_EQ(m.backCombo.colors[size_t(m.backCombo.selected)], StandardColor(9));
    // An attempt on the disabled combo: colour 4 must be ignored, leaving the grid's background at
    // the 9 chosen for the work area. The text colour 12 chosen after it is accepted.
    m.ChooseItem(false, 4);
    EXPECT_EQ(m.entries[3].back, StandardColor(9));
    m.ChooseItem(true, 12);
    // Cancel: nothing written.
    EXPECT_EQ(w.m_colors[kColorBack], StandardColor(15));
    EXPECT_FALSE(w.m_layoutChanged);
    m.Apply();
    EXPECT_EQ(w.m_colors[kColorBack], StandardColor(9));
    EXPECT_EQ(w.m_colors[kColorPanel], 0x123456u);
    EXPECT_EQ(w.m_colors[kColorGrid], StandardColor(12));
    EXPECT_TRUE(w.m_layoutChanged);
}

TEST_F(WinDialogsTest, MenuCommandsRunTheDialogsAndCancelChangesNothing)
{
    AddWindow(40, {{"W_TTYPE", "3"}, {"W_ISHEAD", "T"}});
    Build();
    ASSERT_TRUE(Open(40));
    CDataWin* w = Win(40);
    using S = CFormStep;
    // Queues one scripted form for each dialog. The order must match the order in which the
    // commands are sent below, window, colours, print, because the answers are taken one after
    // another.
    const auto answer = [&](const S& last) {
        m_ui.AnswerForm({S::Type(CWinParamsModel::kHeads, "0"), last});
        m_ui.AnswerForm({S::Choose(CColorDlgModel::kBack, 12), last});
        m_ui.AnswerForm({S::Type(CPrintParamsModel::kCopies, "3"), last});
    };
    Var(SysVars().Copy_Print) = CValue::FromInt(1);
    const uint32_t back = w->m_colors[kColorBack];
    // First round: every form receives a change and is then abandoned, so the heads, the
    // background colour and the copy count must all keep the values they had before.
    answer(S::Abort());
    for (int id : {33029, 33028, 33042})
        w->OnMenuCommand(id, false);
    ASSERT_EQ(m_ui.Forms().size(), 3u);
    const char* captions[] = {"Параметры Окна", "Настройка Цвета", "Параметры печати"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Cp1251ToUtf8(m_ui.Forms()[i].caption), captions[i]);
    EXPECT_TRUE(dynamic_cast<CTblWin*>(w)->m_headShown);
    EXPECT_EQ(w->m_colors[kColorBack], back);
    EXPECT_EQ(Var(SysVars().Copy_Print).ToInt(), 1);
    // The same changes again, now confirmed. Only the last step differs between the rounds, so the
    // new values come from the confirmation alone.
    answer(S::Confirm());
    for (int id : {33029, 33028, 33042})
        w->OnMenuCommand(id, false);
    EXPECT_FALSE(dynamic_cast<CTblWin*>(w)->m_headShown);
    EXPECT_EQ(w->m_colors[kColorBack], StandardColor(12));
    EXPECT_EQ(Var(SysVars().Copy_Print).ToInt(), 3);
    EXPECT_TRUE(w->m_layoutChanged);
}

TEST_F(WinDialogsTest, PrintParametersThroughTheFormRefuseWhatIsOutOfRangeAndKeepTheFocus)
{
    CDataWin window;
    SetPrintVars(1, 9999, 1);
    using S = CFormStep;
    using M = CPrintParamsModel;
    // All pages on: the page edits cannot be typed into; off: they can, and OK checks them.
    m_ui.AnswerForm({S::Type(M::kAllPages, "0"), S::Type(M::kFirstPage, "7"), S::Type(M::kLastPage, "5"), S::Confirm(),
                     S::Type(M::kLastPage, "x"), S::Confirm(), S::Type(M::kLastPage, "12"), S::Type(M::kEconomy, "1"),
                     S::Confirm()});
    // One form stays open through three confirmations. Pages 7 to 5 are refused, then "x" as the
    // last page is refused with the same message, and 7 to 12 is accepted. Hence two messages but
    // a single form.
    ASSERT_TRUE(EditPrintParams(&window, nullptr));
    ASSERT_EQ(m_ui.Forms().size(), 1u);
    const CShownForm& shown = m_ui.Forms()[0];
    // The recorded form shows the controls as they were when it opened. The range was then 1 to
    // 9999, so both page edits were still disabled.
    for (const CHostControl& c : shown.controls) {
        if (c.id == M::kFirstPage || c.id == M::kLastPage) {
            EXPECT_FALSE(c.enabled) << c.id;
        }
    }
    ASSERT_EQ(m_ui.Messages().size(), 2u);
    EXPECT_EQ(Cp1251ToUtf8(m_ui.Messages()[0].text), "Введите целое число от 7 до 9999.");
    EXPECT_EQ(Cp1251ToUtf8(m_ui.Messages()[1].text), "Введите целое число от 7 до 9999.");
    EXPECT_EQ(Var(SysVars().Pg_Start).ToInt(), 7);
    EXPECT_EQ(Var(SysVars().Pg_Finish).ToInt(), 12);
    EXPECT_TRUE(Var(SysVars().Min_Page).ToLogical());

    // Checking all pages again puts the whole range back; Cancel writes nothing.
    m_ui.AnswerForm({S::Type(M::kAllPages, "1"), S::Abort()});
    CPrintParamsModel m;
    m.Load(&window, nullptr);
    EXPECT_FALSE(HostUi()->RunForm(m));
    // The variables hold 7 and 12 at this point, so the 1 and 9999 in the edits come from checking
    // the box. After the cancel Pg_Start is still 7.
    EXPECT_EQ(m.Find(M::kFirstPage)->value, "1");
    EXPECT_EQ(m.Find(M::kLastPage)->value, "9999");
    EXPECT_FALSE(m.Find(M::kFirstPage)->enabled);
    EXPECT_EQ(Var(SysVars().Pg_Start).ToInt(), 7);
}

TEST_F(WinDialogsTest, ColoursThroughTheFormFollowTheLineAndOther)
{
    CTblWin w;
    w.m_type = 3;
    using S = CFormStep;
    using M = CColorDlgModel;
    m_ui.AnswerColor(0x123456);
    // The grid line: no background of its own, so neither its combo nor its "Другой".
    m_ui.AnswerForm({S::Button(M::kOtherText), S::Choose(M::kList, 3), S::Choose(M::kText, 12), S::Confirm()});
    CColorDlgModel m;
    m.Load(w);
    EXPECT_EQ(m.Find(M::kList)->items.size(), 4u);
    ASSERT_TRUE(HostUi()->RunForm(m));
    EXPECT_EQ(m.Find(M::kList)->selected, 3);
    EXPECT_FALSE(m.Find(M::kBack)->enabled);
    EXPECT_FALSE(m.Find(M::kOtherBack)->enabled);
    // The sample follows the selected line: it takes that line's name as its label and its text
    // colour as its ink, here the 12 chosen last.
    EXPECT_EQ(m.Find(M::kSample)->ink, StandardColor(12));
    EXPECT_EQ(Cp1251ToUtf8(m.Find(M::kSample)->label), "-----|---|---Сетка---|---|------");
    EXPECT_EQ(m.entries[0].text, 0x123456u);
    EXPECT_EQ(m.Find(M::kText)->colours.size(), 17u);
    // Running the form has only changed the model; the window receives the colours with this call.
    m.Apply();
    EXPECT_EQ(w.m_colors[kColorPanel], 0x123456u);
    EXPECT_EQ(w.m_colors[kColorGrid], StandardColor(12));
}

TEST_F(WinDialogsTest, F1InADialogAsksItsOwnTopic)
{
    using S = CFormStep;
    CDataWin text;
    text.m_type = 1;
    // F1 is pressed on the title box, yet the topic requested is built from the dialog's number,
    // 112, and not from the control. The heads box is disabled because a text window has no titles
    // to show.
    m_ui.AnswerForm({S::F1(CWinParamsModel::kTitle), S::Abort()});
    CWinParamsModel m;
    m.Load(text);
    EXPECT_FALSE(HostUi()->RunForm(m));
    EXPECT_FALSE(m.Find(CWinParamsModel::kHeads)->enabled);
    ASSERT_EQ(m_desktop.help.Requests().size(), 1u);
    EXPECT_EQ(m_desktop.help.Requests()[0].context, 131072 + 112);
}

} // namespace
