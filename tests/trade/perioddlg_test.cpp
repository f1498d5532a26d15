// The period dialogs as models: every control change and its effect on the working period, Cancel,
// the closing of the last sub-period (also by two processes at once, with a third walking the
// rows), the calculation period and the period command.
#include "tests/trade/trade_fixture.h"

#include <unistd.h>

#include "core/dbuse.h"
#include "trade/perioddlg.h"
#include "trade/tradevars.h"
#include "xbase/codepage.h"

namespace {

using M = CPeriodDlgModel;

// The fixture starts on 14 March 2026, in sub-period 01 (1-15). Models act on m_period as soon as
// a control changes, not at OK, which is why Cancel has something to undo.
class PeriodDialogTest : public CTradeFixture {
protected:
    std::string Range() const { return m_period.m_start.ToDateKey() + "-" + m_period.m_end.ToDateKey(); }
    // Documents of the second sub-period of March.
    void AddMarchDocuments()
    {
        // The date comes first because the period decides which file table 33 opens: day 20 leads
        // to the one of 0302.
        SetDate(2026, 3, 20);
        CDbUseSet use(33, 1);
        ASSERT_TRUE(use.Open(false, true));
        AppendRow(Table(33), {{"D_NUM", "01030001"}, {"D_DATE", "20260325"}, {"D_TYPE", "22"}});
        AppendRow(Table(33), {{"D_NUM", "01030002"}, {"D_DATE", "20260328"}, {"D_TYPE", "23"}});
        AppendRow(Table(33), {{"D_NUM", "01030003"}, {"D_DATE", "20260329"}, {"D_TYPE", "15"}});
    }
    // Captions and list entries are held in code page 1251, the expected texts here in UTF-8.
    static std::vector<std::string> Utf8(const std::vector<std::string>& items)
    {
        std::vector<std::string> out;
        for (const auto& i : items)
            out.push_back(Cp1251ToUtf8(i));
        return out;
    }
};

TEST_F(PeriodDialogTest, TheListsOfTheDialog)
{
    M dialog;
    EXPECT_EQ(Utf8(dialog.Find(M::kQuarter)->items),
              (std::vector<std::string>{"", "I квартал", "II квартал", "III квартал", "IV квартал"}));
    // A blank entry and twelve months, so the index of an entry equals the month number and 0
    // means no month.
    EXPECT_EQ(dialog.Find(M::kMonth)->items.size(), 13u);
    EXPECT_EQ(Utf8(dialog.Find(M::kSubPeriod)->items),
              (std::vector<std::string>{"", "01.03.26 : 15.03.26", "16.03.26 : 31.03.26"}));
    EXPECT_EQ(dialog.Find(M::kSubPeriod)->selected, 1);
    EXPECT_EQ(dialog.Find(M::kYear)->value, "2026");
    EXPECT_EQ(dialog.Find(M::kMonth)->selected, 3);
    EXPECT_EQ(dialog.Find(M::kDay)->value, "14.03.26");
    EXPECT_EQ(dialog.focus, M::kDay);
    EXPECT_FALSE(dialog.Find(M::kClose)->enabled); // the first of two sub-periods
    EXPECT_EQ(Cp1251ToUtf8(dialog.caption), "Установка Периода");
}

TEST_F(PeriodDialogTest, ControlChangesAndTheirEffect)
{
    struct CStep {
        int id;
        int index;        // list entry, or -1 for a typed text
        const char* text; // the typed text
    };
    // Closing is enabled when the sub-period flag is on and the chosen sub-period is the month's
    // last: April's single one qualifies, 1-15 March does not. A month set to 0 also disables the
    // sub-period list.
    struct {
        std::vector<CStep> steps;
        int month, quarter, year;
        bool current;
        const char* range;
        const char* code;
        size_t entries; // of the sub-period list, the blank one included
        bool listEnabled, closeEnabled;
    } cases[] = {
        {{{M::kMonth, 4, ""}}, 4, 2, 2026, true, "20260401-20260430", "0401", 2, true, true},
        {{{M::kQuarter, 2, ""}}, 0, 2, 2026, false, "20260401-20260430", "0401", 0, false, false},
        // The whole year keeps the day until the range is set: its sub-period stays the file's.
        {{{M::kQuarter, 0, ""}}, 0, 0, 2026, false, "20260301-20260315", "0301", 0, false, false},
        {{{M::kYear, -1, "2027"}, {M::kMonth, 1, ""}}, 1, 1, 2027, false, "20270101-20270131", "0101", 2, true, false},
        {{{M::kDay, -1, "20.03.26"}}, 3, 1, 2026, true, "20260316-20260331", "0302", 3, true, true},
        {{{M::kSubPeriod, 1, ""}}, 3, 1, 2026, true, "20260301-20260315", "0301", 3, true, false},
        {{{M::kSubPeriod, 0, ""}}, 3, 1, 2026, false, "20260301-20260315", "0301", 3, true, false},
        {{{M::kMonth, 0, ""}}, 0, 1, 2026, false, "20260101-20260131", "0101", 0, false, false},
    };
    for (const auto& c : cases) {
        // Each case starts again from 14 March. The model is built afterwards because it fills its
        // controls from the period at that moment.
        Reset();
        M dialog;
        for (const CStep& s : c.steps) {
            if (s.index < 0)
                dialog.Find(s.id)->value = s.text;
            else
                dialog.Find(s.id)->selected = s.index;
            // Setting a value or an index merely changes the model's data; OnChange carries it
            // into the period and refreshes the other controls. With two steps the order counts:
            // the year 2027 and then January end without the sub-period flag, while April chosen
            // alone keeps it.
            dialog.OnChange(s.id);
        }
        const std::string label = std::to_string(c.steps[0].id) + "/" + std::to_string(c.steps[0].index);
        EXPECT_EQ(m_period.m_month, c.month) << label;
        EXPECT_EQ(m_period.m_quarter, c.quarter) << label;
        EXPECT_EQ(m_period.m_year, c.year) << label;
        EXPECT_EQ(m_period.m_current, c.current) << label;
        EXPECT_EQ(Range(), c.range) << label;
        EXPECT_EQ(m_period.m_numberPrefix, c.code) << label;
        EXPECT_EQ(dialog.Find(M::kSubPeriod)->enabled, c.listEnabled) << label;
        // The entry count is compared for an enabled list alone; the zeros in the table stand for
        // cases where it is not looked at.
        if (c.listEnabled) {
            EXPECT_EQ(dialog.Find(M::kSubPeriod)->items.size(), c.entries) << label;
        }
        EXPECT_EQ(dialog.Find(M::kClose)->enabled, c.closeEnabled) << label;
        EXPECT_EQ(dialog.Find(M::kMonth)->selected, c.month) << label;
    }
}

TEST_F(PeriodDialogTest, CancelRestoresThePeriod)
{
    const std::string caption = m_period.m_caption;
    // The scripted user picks April, which already moves the working period, and then cancels. The
    // range, code, flag, working date, caption and folder must all come back.
    m_desktop.ui.AnswerForm({CFormStep::Choose(M::kMonth, 4), CFormStep::Abort()});
    M dialog;
    EXPECT_FALSE(m_desktop.ui.RunForm(dialog));
    EXPECT_EQ(Range(), "20260301-20260315");
    EXPECT_EQ(m_period.m_month, 3);
    EXPECT_EQ(m_period.m_numberPrefix, "0301");
    EXPECT_TRUE(m_period.m_current);
    EXPECT_EQ(m_period.m_workingDate.ToDateKey(), "20260314");
    EXPECT_EQ(m_period.m_caption, caption);
    EXPECT_EQ(GetVariable(SysVars().Y_DIR).TextView(), ScriptFolder() + "WORK\\2026\\");
}

TEST_F(PeriodDialogTest, OkWithABadDayStaysOnTheDay)
{
    // The first confirmation meets day 32, shows 779 and leaves the form open. The second meets
    // day 17, which lies in 16-31 and gives code 0302.
    m_desktop.ui.AnswerForm({CFormStep::Type(M::kDay, "32.03.26"), CFormStep::Confirm(),
                             CFormStep::Type(M::kDay, "17.03.26"), CFormStep::Confirm()});
    M dialog;
    ASSERT_TRUE(m_desktop.ui.RunForm(dialog));
    ASSERT_EQ(m_desktop.ui.Messages().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Messages()[0].id, 779);
    EXPECT_EQ(m_period.m_numberPrefix, "0302");
}

TEST_F(PeriodDialogTest, AFixedStartLocksQuarterAndDay)
{
    const CValue start = Date(2026, 3, 1);
    // With a start date handed in, the quarter and the day are locked and the day is blank, so the
    // focus goes to the month instead of the day.
    M dialog(&start);
    EXPECT_FALSE(dialog.Find(M::kQuarter)->enabled);
    EXPECT_FALSE(dialog.Find(M::kDay)->enabled);
    EXPECT_EQ(dialog.Find(M::kDay)->value, "");
    EXPECT_EQ(dialog.focus, M::kMonth);
}

TEST_F(PeriodDialogTest, ClosingTheLastSubPeriod)
{
    AddMarchDocuments();
    // AddMarchDocuments left the period in 16-31, the last sub-period of March, so a model built
    // now has its close button enabled.
    M dialog;
    ASSERT_TRUE(dialog.Find(M::kClose)->enabled);
    // The last document counted is of the 25th (the 23 and 15 later ones are not): 25..30 allowed.
    m_desktop.ui.AnswerText("24.03.26").AnswerText("26.03.26");
    // The 24th is before the last counted document, so it brings 780 and the question again; the
    // 26th is accepted. That makes two questions and one message. The upper limit is the 30th
    // because a new sub-period needs at least the 31st.
    dialog.OnButton(M::kClose);
    ASSERT_EQ(m_desktop.ui.Questions().size(), 2u);
    // A question with an id other than 0 is compared as an empty text, so it fails the check.
    EXPECT_EQ(m_desktop.ui.Questions()[0].id == 0 ? Cp1251ToUtf8(m_desktop.ui.Questions()[0].text) : "",
              "Дата закрытия (дата последней накладной)");
    EXPECT_EQ(m_desktop.ui.LastInputRequest().text, "25.03.26");
    ASSERT_EQ(m_desktop.ui.Messages().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Messages()[0].id, 780);
    // The row 16-31 is cut at the 26th: it keeps number 02, and the rest of the month becomes
    // 27-31 with number 03, to which the working period moves.
    EXPECT_EQ(MonthRows("202603"), "1-15/01 16-26/02 27-31/03");
    EXPECT_EQ(m_period.m_numberPrefix, "0303");
    EXPECT_EQ(Range(), "20260327-20260331");
    EXPECT_EQ(dialog.Find(M::kSubPeriod)->items.size(), 4u);
    EXPECT_EQ(dialog.Find(M::kSubPeriod)->selected, 3);
    {
        CDbUseSet use(17, 1);
        ASSERT_TRUE(use.Open());
        ASSERT_TRUE(Table(17).Seek("CRD202603", false));
        Table(17).GoBottom(false);
        EXPECT_EQ(Table(17).GetIntByName("D_FILE"), 0);
    }
    // A one-day last sub-period cannot be closed.
    {
        CDbUseSet use(17, 1);
        ASSERT_TRUE(use.Open());
        AppendRow(Table(17),
                  {{"D_CODE", "CRD"}, {"D_DATE", "202605"}, {"D_FIRST", "1"}, {"D_LAST", "30"}, {"D_NPP", "01"}});
        AppendRow(Table(17),
                  {{"D_CODE", "CRD"}, {"D_DATE", "202605"}, {"D_FIRST", "31"}, {"D_LAST", "31"}, {"D_NPP", "02"}});
    }
    SetDate(2026, 5, 31);
    {
        CDbUseSet docs(33, 1);
        // The documents file has to exist here, otherwise the closing would end for that reason
        // and not because of the one-day sub-period.
        ASSERT_TRUE(docs.Open(false, true));
    }
    m_desktop.ui.ClearRecords();
    M may;
    may.CloseSubPeriod();
    ASSERT_EQ(m_desktop.ui.Messages().size(), 1u);
    // The sub-period 31-31 has no day left over for a following one, so it is refused with 884 and
    // both rows stay.
    EXPECT_EQ(m_desktop.ui.Messages()[0].id, 884);
    EXPECT_EQ(MonthRows("202605"), "1-30/01 31-31/02");
    // Without the documents' file nothing is closed.
    SetDate(2026, 4, 10);
    m_desktop.ui.ClearRecords();
    // Setting the date made April's row but no documents file, so the closing ends before it asks
    // for a date.
    M april;
    april.CloseSubPeriod();
    EXPECT_EQ(MonthRows("202604"), "1-30/01");
    EXPECT_TRUE(m_desktop.ui.Questions().empty());
}

TEST_F(PeriodDialogTest, TwoProcessesClosingAtOnceAndAWalkerNeverWithoutARow)
{
    AddMarchDocuments();
    // The pipe is a starting gate: each child blocks in read until the parent, having forked all
    // three, writes one byte for each.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t children[3];
    for (int i = 0; i < 3; ++i) {
        children[i] = ForkUser();
        ASSERT_GE(children[i], 0);
        // The parent goes on forking; a child falls through to its own part and leaves through
        // _exit, so it never returns to the loop or the test framework.
        if (children[i] != 0)
            continue;
        char go = 0;
        if (::read(ready[0], &go, 1) != 1)
            ::_exit(2);
        if (i < 2) {
            // Each closer answers the closing date once; a second try is cancelled.
            m_desktop.ui.AnswerText("26.03.26").AnswerCancel();
            M dialog;
            dialog.CloseSubPeriod();
            ::_exit(0);
        }
        // The walker keeps the counters open, as a report does while it steps.
        CDbUseSet counters(17, 1);
        if (!counters.Open())
            ::_exit(3);
        for (int round = 0; round < 20; ++round)
            for (int day = 16; day <= 31; ++day) {
                // A date that no row holds would keep the previous code, so the code is emptied
                // first and an empty one afterwards means that no row was found.
                m_period.m_numberPrefix.clear();
                // A moment in which 16-31 was already shortened to 16-26 and 27-31 not yet present
                // would show here as days 27 to 31 without a row.
                if (!m_period.FindMonthRow(Date(2026, 3, day), false) || m_period.m_numberPrefix.empty())
                    ::_exit(1);
            }
        ::_exit(0);
    }
    ASSERT_EQ(::write(ready[1], "ggg", 3), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(UserFinished(children[i])) << (i < 2 ? "closer " : "walker ") << i;
    // Whichever closer comes first, March is split once: a second split would add a fourth row.
    EXPECT_EQ(MonthRows("202603"), "1-15/01 16-26/02 27-31/03");
}

TEST_F(PeriodDialogTest, TheCalculationPeriod)
{
    EXPECT_TRUE(ShowCalcPeriodDialog()); // IsTime off: nothing asked
    EXPECT_TRUE(m_desktop.ui.Forms().empty());
    CTradeVars::SetIsTime(true);
    // The first confirmation meets an empty start and shows 779, the second an end of 1 February
    // before the start of 1 March and shows 874. The third, with 31 March, is accepted and stored
    // in FTime and LTime.
    m_desktop.ui.AnswerForm({CFormStep::Type(CCalcPeriodModel::kStart, ""), CFormStep::Confirm(),
                             CFormStep::Type(CCalcPeriodModel::kStart, "01.03.26"),
                             CFormStep::Type(CCalcPeriodModel::kEnd, "01.02.26"), CFormStep::Confirm(),
                             CFormStep::Type(CCalcPeriodModel::kEnd, "31.03.26"), CFormStep::Confirm()});
    ASSERT_TRUE(ShowCalcPeriodDialog());
    const CShownForm& shown = m_desktop.ui.Forms().back();
    EXPECT_EQ(Cp1251ToUtf8(shown.caption), "Период Расчета");
    EXPECT_EQ(shown.controls[0].value, "01.03.26"); // the saved start while FTime is empty
    EXPECT_EQ(shown.controls[1].value, "15.03.26");
    ASSERT_EQ(m_desktop.ui.Messages().size(), 2u);
    EXPECT_EQ(m_desktop.ui.Messages()[0].id, 779);
    EXPECT_EQ(m_desktop.ui.Messages()[1].id, 874);
    EXPECT_EQ(Cp1251ToUtf8(CValue::FromDate(CTradeVars::FTime()).FormatAsText(false, true)), "01.03.26");
    EXPECT_EQ(Cp1251ToUtf8(CValue::FromDate(CTradeVars::LTime()).FormatAsText(false, true)), "31.03.26");
    // Cancel is reported as false, so a caller can tell it from the true returned when the dialog
    // is not needed.
    m_desktop.ui.AnswerForm({CFormStep::Abort()});
    EXPECT_FALSE(ShowCalcPeriodDialog());
}

TEST_F(PeriodDialogTest, ThePeriodCommand)
{
    m_desktop.ui.AnswerForm({CFormStep::Choose(M::kMonth, 4), CFormStep::Confirm()});
    EXPECT_TRUE(m_app.RunCommand(33, 33108));
    EXPECT_EQ(m_period.m_month, 4);
    // The window that gave the command is reopened once, since its tables belong to the period
    // just left.
    ASSERT_EQ(m_services.Calls("reopen").size(), 1u);
    EXPECT_EQ(m_services.Calls("reopen")[0].window, 33);
    // Refused where the mode forbids it: no dialog.
    GetVariable(SysVars().R_Work).SetNumber(3, 0, 0);
    // The command returns true although the period change is refused, so the result says nothing
    // about whether the period moved.
    EXPECT_TRUE(m_app.RunCommand(50, 33108));
    ASSERT_EQ(m_desktop.ui.Messages().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Messages()[0].id, 801);
    GetVariable(SysVars().R_Work).SetNumber(0, 0, 0);
    // From the pick list while window 34 takes back sold items: the period stays at the document's.
    SetDate(2026, 3, 5);
    // Sold items without a rest statement pass the first check, so the dialog does open. April is
    // then refused on OK, being later than the document's 1 March, and the period stays in March.
    m_services.m_openers = {{39, 26}, {26, 34}};
    m_services.m_taker = {true, true, false, Date(2026, 3, 1)};
    m_desktop.ui.AnswerForm({CFormStep::Choose(M::kMonth, 4), CFormStep::Confirm()});
    EXPECT_TRUE(m_app.RunCommand(39, 33108));
    EXPECT_FALSE(m_desktop.ui.Forms().back().controls[1].enabled); // the quarter
    EXPECT_EQ(m_desktop.ui.Messages().back().id, 803);
    EXPECT_EQ(m_period.m_month, 3);
    EXPECT_EQ(m_period.m_start.ToDateKey(), "20260301");
}

TEST_F(PeriodDialogTest, HelpOnAControlIsAPopUp)
{
    m_desktop.ui.AnswerForm({CFormStep::F1(M::kMonth), CFormStep::Abort()});
    M dialog;
    m_desktop.ui.RunForm(dialog);
    ASSERT_EQ(m_services.Calls("help").size(), 1u);
    // The help call carries the control's id added to 0x50000, which ties the help to the month
    // control and not to the dialog as a whole.
    EXPECT_EQ(m_services.Calls("help")[0].other, 0x50000 + M::kMonth);
}

} // namespace
