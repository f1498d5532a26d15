// The working period of the trade module: period rows, sub-periods, the refusals of the period keys
// and the saver that steps through periods and puts the period back.
#include "tests/trade/trade_fixture.h"

#include <unistd.h>

#include "core/dbuse.h"
#include "core/names.h"
#include "trade/tradevars.h"
#include "xbase/codepage.h"

namespace {

// The tests share the fixture's m_period and read results back from its fields, so the order of
// calls matters: a date that no row holds leaves an older code in place.
class TradePeriodTest : public CTradeFixture {
protected:
    // m_start and m_end bound the sub-period in force, while m_lastDate ends the chosen period:
    // for a second quarter this gives 20260401-20260430 although m_lastDate is 30 June.
    std::string Range() const { return m_period.m_start.ToDateKey() + "-" + m_period.m_end.ToDateKey(); }
    void SetMode(int mode) { GetVariable(SysVars().R_Work).SetNumber(mode, 0, 0); }
};

TEST_F(TradePeriodTest, AMonthGetsItsFirstRowWhenADateOfItIsFirstSet)
{
    // February of a leap year, February of a common year and a two-digit month: the new row has to
    // end on the real last day of each.
    struct {
        int year, month;
        const char* rows;
        const char* range;
    } cases[] = {
        {2028, 2, "1-29/01", "20280201-20280229"},
        {2027, 2, "1-28/01", "20270201-20270228"},
        {2026, 12, "1-31/01", "20261201-20261231"},
    };
    for (const auto& c : cases) {
        SetDate(c.year, c.month, 10);
        // The month is padded so that the key has six characters: 2028 and 2 give 202802. Its last
        // two, 02, followed by sub-period 01 make the expected code 0201.
        const std::string yearMonth = std::to_string(c.year) + (c.month < 10 ? "0" : "") + std::to_string(c.month);
        EXPECT_EQ(MonthRows(yearMonth), c.rows) << yearMonth;
        EXPECT_EQ(Range(), c.range) << yearMonth;
        EXPECT_EQ(m_period.m_numberPrefix, yearMonth.substr(4) + "01");
        EXPECT_TRUE(m_period.m_current);
    }
    // Setting it again makes no second row.
    SetDate(2028, 2, 11);
    EXPECT_EQ(MonthRows("202802"), "1-29/01");
}

TEST_F(TradePeriodTest, ADayInTheSecondSubPeriod)
{
    // March has two rows, 1-15/01 and 16-31/02. Day 20 falls in the second, hence the code 0302.
    SetDate(2026, 3, 20);
    EXPECT_EQ(Range(), "20260316-20260331");
    EXPECT_EQ(m_period.m_numberPrefix, "0302");
    EXPECT_EQ(m_period.m_firstDate.ToDateKey(), "20260316");
    EXPECT_EQ(m_period.m_lastDate.ToDateKey(), "20260331");
    EXPECT_EQ(Cp1251ToUtf8(m_period.m_caption), "16.03.26 : 31.03.26");
    EXPECT_EQ(GetVariable(SysVars().Y_DIR).TextView(), ScriptFolder() + "WORK\\2026\\");
    // The last day of a row belongs to it: the 15th still gives sub-period 01.
    SetDate(2026, 3, 15);
    EXPECT_EQ(Range(), "20260301-20260315");
    EXPECT_EQ(m_period.m_numberPrefix, "0301");
}

TEST_F(TradePeriodTest, ADayNoRowHoldsKeepsRangeAndCode)
{
    {
        // May gets a row for days 1 to 10 before any date of May is set, so the month is not empty
        // and no full-month row is made for it.
        CDbUseSet use(17, 1);
        ASSERT_TRUE(use.Open());
        AppendRow(Table(17),
                  {{"D_CODE", "CRD"}, {"D_DATE", "202605"}, {"D_FIRST", "1"}, {"D_LAST", "10"}, {"D_NPP", "01"}});
    }
    SetDate(2026, 3, 20);
    // Day 20 lies past the row's last day, 10. The range falls back to the whole of May, but the
    // code stays 0302 from the March date set just before.
    SetDate(2026, 5, 20);
    EXPECT_EQ(Range(), "20260501-20260531");
    EXPECT_EQ(m_period.m_numberPrefix, "0302");
}

TEST_F(TradePeriodTest, SubPeriodModesForceAMonth)
{
    SetMode(1);
    // No month is given, so mode 1 takes the first of the quarter, (2 - 1) * 3 + 1 = 4, and
    // April's single row supplies the range and the code.
    m_period.SetRange(0, 2, 0, true, true); // the second quarter
    EXPECT_EQ(m_period.m_month, 4);
    EXPECT_TRUE(m_period.m_current);
    EXPECT_EQ(Range(), "20260401-20260430");
    EXPECT_EQ(m_period.m_numberPrefix, "0401");
    // Outside those modes a quarter stays one, without the sub-period flag.
    SetMode(0);
    m_period.SetRange(0, 2, 0, true, true);
    EXPECT_EQ(m_period.m_month, 0);
    EXPECT_FALSE(m_period.m_current);
    EXPECT_EQ(m_period.m_lastDate.ToDateKey(), "20260630");
}

TEST_F(TradePeriodTest, SetCurrentSwitchesBetweenMonthAndSubPeriod)
{
    SetDate(2026, 3, 20);
    ASSERT_TRUE(m_period.SetCurrent(false));
    EXPECT_FALSE(m_period.m_current);
    EXPECT_EQ(Cp1251ToUtf8(m_period.m_caption), "Март 2026 г.");
    EXPECT_EQ(m_period.m_lastDate.ToDateKey(), "20260331");
    // Turning the sub-period back on does not return to the one left: the test began on day 20,
    // yet the result is 1-15.
    ASSERT_TRUE(m_period.SetCurrent(true));
    EXPECT_TRUE(m_period.m_current);
    EXPECT_EQ(Range(), "20260301-20260315");
}

TEST_F(TradePeriodTest, RefusalsOfThePeriodKeys)
{
    // Mode 3 refuses window 50 and mode 4 refuses window 49, both with 801. Message 802 needs
    // window 39, open document lines and a taking document, and is lifted when sold items are
    // taken without a rest statement.
    struct {
        int mode, window;
        bool docLinesOpen, taking, soldItems, restStatement;
        int message; // 0: allowed
    } cases[] = {
        {3, 49, false, false, false, false, 0},   {3, 50, false, false, false, false, 801},
        {4, 50, false, false, false, false, 0},   {4, 49, false, false, false, false, 801},
        {9, 33, false, false, false, false, 801}, {0, 50, false, false, false, false, 0},
        {1, 39, true, true, false, false, 802},   {1, 39, true, true, true, true, 802},
        {1, 39, true, true, true, false, 0},      {1, 39, false, true, false, false, 0},
        {1, 39, true, false, false, false, 0},    {1, 34, true, true, false, false, 0},
    };
    for (const auto& c : cases) {
        SetMode(c.mode);
        // The set of open windows outlives a case, so it is emptied before window 34, the document
        // lines, is put in where the case asks for it.
        m_services.m_open.clear();
        if (c.docLinesOpen)
            m_services.m_open.insert(34);
        m_services.m_taker = {c.taking, c.soldItems, c.restStatement, Date(2026, 3, 1)};
        m_desktop.ui.ClearRecords();
        EXPECT_EQ(m_period.CanChange(c.window, true), c.message == 0) << c.mode << " " << c.window;
        // An assertion that stops the test, since the next step reads element 0 of the messages.
        ASSERT_EQ(m_desktop.ui.Messages().size(), c.message ? 1u : 0u) << c.mode << " " << c.window;
        if (c.message) {
            EXPECT_EQ(m_desktop.ui.Messages()[0].id, c.message);
        }
        // Without show the answer is the same and nothing is shown.
        m_desktop.ui.ClearRecords();
        EXPECT_EQ(m_period.CanChange(c.window, false), c.message == 0);
        EXPECT_TRUE(m_desktop.ui.Messages().empty());
    }
}

TEST_F(TradePeriodTest, NoReturnFromTheFuture)
{
    // Window 39 was opened from 26, and 26 from 34. The refusal depends on this chain leading to
    // 34, where sold items are taken back by a document of 1 March.
    m_services.m_openers = {{39, 26}, {26, 34}};
    m_services.m_taker = {true, true, false, Date(2026, 3, 1)};
    EXPECT_FALSE(m_period.AcceptNewDate(Date(2026, 4, 1), 39, true));
    ASSERT_EQ(m_desktop.ui.Messages().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Messages()[0].id, 803);
    EXPECT_TRUE(m_period.AcceptNewDate(Date(2026, 2, 1), 39, true));
    // The same April date passes when asked from window 26, when no sold items are taken, and when
    // the chain ends at 33 instead of 34.
    EXPECT_TRUE(m_period.AcceptNewDate(Date(2026, 4, 1), 26, true));
    m_services.m_taker.soldItems = false;
    EXPECT_TRUE(m_period.AcceptNewDate(Date(2026, 4, 1), 39, true));
    m_services.m_taker.soldItems = true;
    m_services.m_openers = {{39, 26}, {26, 33}};
    EXPECT_TRUE(m_period.AcceptNewDate(Date(2026, 4, 1), 39, true));
    // The records were not cleared in between, so one message in all proves that the accepted
    // dates showed nothing.
    EXPECT_EQ(m_desktop.ui.Messages().size(), 1u);
}

TEST_F(TradePeriodTest, ASaverSteppedAcrossMonthsAndAYearRestoresEverything)
{
    SetDate(2026, 3, 20);
    const std::string caption = m_period.m_caption;
    CDbUseSet docs(33, 1);
    // The journal keeps its documents open meanwhile.
    CDbUseSet outer(33, 1);
    ASSERT_TRUE(outer.Open(false, true));
    {
        // The saver lives in this block alone: its destructor puts the period back, and the checks
        // after the block depend on that.
        CPeriodSaver saver(docs, nullptr);
        ASSERT_TRUE(saver.IsOpen());
        EXPECT_NE(Table(33).GetFilePath().find("0302DOC"), std::string::npos);
        ASSERT_TRUE(saver.StepPeriod(1, true, nullptr)); // April
        EXPECT_NE(Table(33).GetFilePath().find("2026/0401DOC"), std::string::npos);
        // The step fits days counted from the end of the period: 30 April plus 300 days is 24
        // February 2027, whereas 1 April plus 300 would still be in January.
        ASSERT_TRUE(saver.StepPeriod(300, true, nullptr)); // February 2027
        EXPECT_EQ(m_period.m_year, 2027);
        EXPECT_EQ(m_period.m_month, 2);
        EXPECT_NE(Table(33).GetFilePath().find("2027/0201DOC"), std::string::npos);
    }
    EXPECT_EQ(Range(), "20260316-20260331");
    EXPECT_EQ(m_period.m_numberPrefix, "0302");
    EXPECT_TRUE(m_period.m_current);
    EXPECT_EQ(m_period.m_caption, caption);
    EXPECT_EQ(GetVariable(SysVars().Y_DIR).TextView(), ScriptFolder() + "WORK\\2026\\");
    // The set's tables follow the restored period again.
    EXPECT_NE(Table(33).GetFilePath().find("2026/0302DOC"), std::string::npos);
}

TEST_F(TradePeriodTest, RunOverPeriodStepsThroughTheSubPeriods)
{
    CDbUseSet docs(33, 1);
    std::vector<std::string> seen;
    // Records the code together with the last 11 characters of the path, the length of
    // 0302DOC.DBF, so a table left on another sub-period's file would show.
    auto step = [&] {
        seen.push_back(m_period.m_numberPrefix + ":"
                       + Table(33).GetFilePath().substr(Table(33).GetFilePath().size() - 11));
        return true;
    };
    // Inside one sub-period: once.
    SetDate(2026, 3, 20);
    {
        CPeriodSaver saver;
        // Opened and closed once beforehand so that the documents file of 0302 exists when the run
        // reaches it.
        CDbUseSet create(33, 1);
        ASSERT_TRUE(create.Open(false, true));
        create.Close();
        EXPECT_TRUE(saver.RunOverPeriod(docs, step, false));
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "0302:0302DOC.DBF");
    // The whole month: both sub-periods, and the period comes back as the month.
    ASSERT_TRUE(m_period.SetCurrent(false));
    seen.clear();
    {
        // Days 1 and 20 lie in different sub-periods, so both document files exist before the run.
        for (int day : {1, 20}) {
            SetDate(2026, 3, day);
            CDbUseSet create(33, 1);
            ASSERT_TRUE(create.Open(false, true));
        }
        // Needed again because SetDate turned the sub-period flag back on; with it the run would
        // visit one sub-period.
        ASSERT_TRUE(m_period.SetCurrent(false));
        CPeriodSaver saver;
        EXPECT_TRUE(saver.RunOverPeriod(docs, step, false));
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "0301:0301DOC.DBF");
    EXPECT_EQ(seen[1], "0302:0302DOC.DBF");
    EXPECT_FALSE(m_period.m_current);
    EXPECT_EQ(Cp1251ToUtf8(m_period.m_caption), "Март 2026 г.");
}

TEST_F(TradePeriodTest, RunOverPeriodWithoutTheCountersTableCallsNothing)
{
    const auto counters = m_dir / "WORK" / "COUNTERS.DBF";
    std::filesystem::rename(counters, m_dir / "WORK" / "C.DBF");
    CPeriodSaver saver;
    int calls = 0;
    // Answers No to every question, so that a question about the table that cannot be opened does
    // not stop the test.
    m_desktop.ui.Keep([](const CAskedQuestion&) -> std::optional<CScriptedAnswer> {
        CScriptedAnswer a;
        a.kind = CScriptedAnswer::No;
        return a;
    });
    EXPECT_FALSE(saver.RunOverPeriod(
        CDbUseSet(33, 1), [&] { return ++calls, true; }, false));
    EXPECT_EQ(calls, 0);
    // The checks above do not leave the test on failure, so the table gets its name back in either
    // case.
    std::filesystem::rename(m_dir / "WORK" / "C.DBF", counters);
}

TEST_F(TradePeriodTest, TwoProcessesMakingOneMonthsFirstRowLeaveOne)
{
    pid_t children[2];
    for (pid_t& child : children) {
        // The other's lock on the counters asks the busy question: the child tries again.
        child = ForkUser();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool ok = true;
            // Both children walk the same twelve months of 2030, which have no rows yet. The
            // lookup stands before && ok, so it is made for each month even after one has failed.
            for (int month = 1; month <= 12; ++month)
                ok = m_period.FindMonthRow(Date(2030, month, 3), false) && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children)
        EXPECT_TRUE(UserFinished(child));
    // MonthRows separates rows by a blank, so a key without a blank in its result has no second
    // row.
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(MonthRows("2030" + std::string(month < 10 ? "0" : "") + std::to_string(month)).find(' '),
                  std::string::npos)
            << month;
}

} // namespace
