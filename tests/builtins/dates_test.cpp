// Dates with the year window pinned, and the working period through a recording period object.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "core/date.h"
#include "core/names.h"
#include "core/pathmap.h"
#include "library_fixture.h"
#include "shell/period.h"

namespace fs = std::filesystem;

namespace {

// The year window as it stands until 2028: 1930 .. 2030.
class DatesTest : public LibraryTest {
protected:
    // Two-digit years would shift with the calendar if the window were not pinned. The setting
    // lies outside the object, so the destructor has to reset it.
    DatesTest() { SetDateWindowYear(2026); }
    ~DatesTest() override { SetDateWindowYear(0); }
};

TEST_F(DatesTest, TextsAreReadThroughTheYearWindow)
{
    // The edges of the window: 29 reads as 2029 and 30 as 1930, yet 2030 written in full is
    // accepted, while 1929 and 2031 give an empty date. An empty date prints as eight blanks and
    // counts 0 for its parts; 2003 + 7 + 15 makes 2025.
    CheckAll({
        {"DTOS(CTOD('01.02.29'))", T("20290201")},
        {"DTOS(CTOD('01.02.30'))", T("19300201")},
        {"DTOS(CTOD('01.02.2031'))", T("        ")},
        {"DTOS(CTOD('01.02.1929'))", T("        ")},
        {"DTOS(CTOD('20300101'))", T("20300101")},
        {"DTOS(CTOD(5))", T("        ")},
        {"DTOS(5)", T("        ")},
        {"DTOS()", T("        ")},
        {"YEAR(CTOD('15.07.03')) + MONTH(CTOD('15.07.03')) + DAY(CTOD('15.07.03'))", N(2025)},
        {"YEAR(CTOD('')) + MONTH(5) + DAY()", N(0)},
        {"DTOS(DATE(31, 12, 2004))", T("20041231")},
        {"DTOS(DATE(31, 2, 2004))", T("        ")},
        {"DTOS(DATE('x', 3, 2004))", T("20040301")},
        {"LEN(TIME())", N(8)},
        {"SUBSTR(TIME(), 3, 1) + SUBSTR(TIME(), 6, 1)", T("::")},
    });
}

TEST_F(DatesTest, LongFormsAndEveryGenitive)
{
    // The second argument picks the form; 7 gives the same text as 3. A date given as text is
    // accepted, a number gives an empty text.
    CheckAll({
        {"DTOSTR(CTOD('01.03.03'))", T("01 Марта 2003г.")},
        {"DTOSTR('01.03.03', 1)", T("01.03.2003г.")},
        {"DTOSTR(CTOD('01.03.03'), 2)", T("01.03.03г.")},
        {"DTOSTR(CTOD('01.03.03'), 3)", T("01.03.03")},
        {"DTOSTR(CTOD('01.03.03'), 7)", T("01.03.03")},
        {"DTOSTR(CTOD(''))", T("")},
        {"DTOSTR(5)", T("")},
        {"DTOSTR() == DTOSTR(DATE())", L(true)},
    });
}

TEST_F(DatesTest, MonthAndQuarterNames)
{
    const char* genitives[] = {"Января", "Февраля", "Марта",    "Апреля",  "Мая",    "Июня",
                               "Июля",   "Августа", "Сентября", "Октября", "Ноября", "Декабря"};
    for (int m = 1; m <= 12; ++m) {
        const std::string mm = (m < 10 ? "0" : "") + std::to_string(m);
        Check({"DTOSTR(CTOD('05." + mm + ".04'))", T("05 " + std::string(genitives[m - 1]) + " 2004г.")});
    }
    // With .T. the name is padded to eight characters, the length of the longest month name,
    // Сентябрь. For a date the quarter comes from its month: August gives III.
    CheckAll({
        {"DISP_MONTH(13)", T("")},
        {"DISP_MONTH(0)", T("")},
        {"DISP_MONTH(5, .T.)", T("Май     ")},
        {"DISP_MONTH('11')", T("Ноябрь")},
        {"DISP_MONTH(CTOD('01.02.04'))", T("Февраль")},
        {"DISP_MONTH(.T.)", T("")},
        {"DISP_KV(4)", T("IV квартал")},
        {"DISP_KV('2')", T("II квартал")},
        {"DISP_KV(CTOD('01.08.04'))", T("III квартал")},
        {"DISP_KV(5)", T("")},
        {"DISP_MONTH() == DISP_MONTH(DATE())", L(true)},
        {"DISP_KV() == DISP_KV(DATE())", L(true)},
    });
}

// Records what the library asks of the period.
class CRecordingPeriod : public CPeriod {
public:
    explicit CRecordingPeriod(const CDate& today) : CPeriod(&today) {}
    // Replaces the base version without calling it: the call is noted, the flag kept and the
    // caption refreshed. The list later proves that IS_CUR changed the state once.
    bool SetCurrent(bool flag) override
    {
        calls.push_back(flag ? "SetCurrent(.T.)" : "SetCurrent(.F.)");
        m_current = flag;
        UpdateCaption();
        return true;
    }
    std::vector<std::string> calls;
};

class PeriodTest : public DatesTest {
protected:
    // The process number and test name keep parallel runs out of each other's folders. The period
    // member is already built when this body runs, so Net_Dir is set first and DataFolder called
    // after it.
    PeriodTest()
        : m_folder(fs::path(::testing::TempDir())
                   / ("builtins_period_" + std::to_string(::getpid()) + "_"
                      + ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        GetVariable(SysVars().Net_Dir).SetText(m_folder.string() + "/");
        period.DataFolder(false);
        period.m_commandsEnabled = true;
    }
    ~PeriodTest() override { fs::remove_all(m_folder); }

    fs::path m_folder;
    // Fixes today at 15 March 2003, so the tests start from the range 1 to 31 March, month 3 and
    // quarter 1.
    CRecordingPeriod period{CDate::Make(2003, 3, 15)};
};

TEST_F(PeriodTest, SettersMoveTheRangeAndGiveTheOldValue)
{
    // The steps build on one another, and a setter returns the value it replaced. Cur_Year(2004)
    // widens the range to the whole year and clears day, month and quarter, so Cur_Month(2) then
    // returns 0. February 2004 ends on the 29th and lies in quarter 1; Cur_Kv(3) gives July to
    // September and clears the month again.
    CheckAll({
        {"Cur_Year() + Cur_Month() + Cur_Kv()", N(2003 + 3 + 1)},
        {"DTOS(F_Day()) + DTOS(L_Day())", T("2003030120030331")},
        {"Cur_Day(CTOD('15.06.03'))", Shown("15.03.03")},
        {"DTOS(Cur_Day()) + DTOS(F_Day()) + DTOS(Last_P())", T("200306152003060120030630")},
        {"Cur_Year(2004)", N(2003)},
        {"DTOS(F_Day()) + DTOS(L_Day()) + DTOS(First_P()) + DTOS(Last_P())", T("20040101200412312004010120041231")},
        {"Cur_Month() + Cur_Kv()", N(0)},
        {"DTOS(Cur_Day())", T("        ")},
        {"Cur_Month(2)", N(0)},
        {"DTOS(F_Day()) + DTOS(L_Day()) + STR(Cur_Kv(), 1)", T("20040201200402291")},
        {"Cur_Kv(3)", N(1)},
        {"DTOS(F_Day()) + DTOS(L_Day()) + STR(Cur_Month(), 1)", T("20040701200409300")},
    });
    EXPECT_EQ(std::string(GetVariable(SysVars().Y_DIR).TextView()), m_folder.string() + "/2004\\");
    EXPECT_TRUE(fs::is_directory(m_folder / "2004"));
}

TEST_F(PeriodTest, ValuesOutsideTheirRangesChangeNothing)
{
    // Numbers outside the limits, and arguments to Cur_Day that are not dates; text is refused
    // here although DTOSTR accepts it.
    for (const char* call : {"Cur_Month(13)", "Cur_Month(0)", "Cur_Kv(5)", "Cur_Kv(0)", "Cur_Year(2031)",
                             "Cur_Year(1929)", "Cur_Year(-1)", "Cur_Day('15.06.03')", "Cur_Day(5)"}) {
        SCOPED_TRACE(call);
        Run(call);
        Check(
            {"DTOS(F_Day()) + DTOS(L_Day()) + STR(Cur_Year(), 4) + STR(Cur_Month(), 2)", T("20030301200303312003 3")});
    }
    // A refused year must not leave a folder behind.
    EXPECT_FALSE(fs::exists(m_folder / "2031"));
    // An empty date is a valid argument: it clears the day and leaves the range alone.
    CheckAll({{"Cur_Day(CTOD(''))", Shown("15.03.03")},
              {"DTOS(Cur_Day())", T("        ")},
              {"DTOS(F_Day())", T("20030301")}});
    // Month 0 and 31 February give an empty date instead of a corrected one. Without arguments the
    // result is the first day of the range.
    CheckAll({{"DTOS(SETDATE(5, 0, 2004))", T("        ")},
              {"DTOS(SETDATE(31, 2))", T("        ")},
              {"DTOS(SETDATE())", T("20030301")},
              {"DTOS(SETDATE(9, 12, 2004))", T("20041209")}});
}

TEST_F(PeriodTest, CaptionsAndTheDay)
{
    GetVariable(SysVars().IsRep).SetLogical(false);
    // Order matters, since the expressions share one period. With .T. the caption shows the day if
    // one is set. IS_CUR(.T.) returns the old false and then switches, which turns the caption
    // into two dates; IS_CUR('x') merely reads.
    CheckAll({
        {"Disp_Curdate()", T("Март 2003 г.")},
        {"Cur_Kv(2), Disp_Curdate()", T("II квартал 2003 г.")},
        {"Cur_Year(2003), Disp_Curdate()", T("2003 г.")},
        {"Disp_Curdate(.T.)", T("2003 г.")},
        {"Cur_Day(CTOD('05.04.03')), Disp_Curdate(.T.)", T("05.04.03")},
        {"Disp_Curdate()", T("Апрель 2003 г.")},
        {"IS_CUR()", L(false)},
        {"IS_CUR(.T.)", L(false)},
        {"IS_CUR()", L(true)},
        {"Disp_Curdate()", T("01.04.03 : 30.04.03")},
        {"IS_CUR('x')", L(true)},
    });
    EXPECT_EQ(period.calls, std::vector<std::string>{"SetCurrent(.T.)"});
    GetVariable(SysVars().IsRep).SetLogical(true);
    CheckAll({{"Disp_Curdate(.T.)", T("*05.04.03*")}, {"Disp_Curdate()", T("*01.04.03 : 30.04.03*")}});
    GetVariable(SysVars().IsRep).SetLogical(false);
}

TEST_F(PeriodTest, TodayTestsTheRangeAndOpenEnd)
{
    // .F. as second argument silences the message, and .T. as third leaves the range open at its
    // end, which lets 1 April pass.
    CheckAll({
        {"Is_Today(CTOD('31.03.03'))", L(true)},
        {"Is_Today(CTOD('28.02.03'), .F.)", L(false)},
        {"Is_Today(CTOD('01.04.03'), .F.)", L(false)},
        {"Is_Today(CTOD('01.04.03'), .F., .T.)", L(true)},
        {"Is_Today(5)", L(true)}, // today, 15 March
    });
    EXPECT_TRUE(ui.Messages().empty());
    Check({"Is_Today(CTOD('01.04.03'))", L(false)});
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(Utf8(ui.Messages()[0].text), "Дата не в диапазоне!");
}

TEST_F(PeriodTest, PeriodCodeAndPreviousYearCopy)
{
    period.m_numberPrefix = "0301";
    Check({"Fd_Npp()", T("0301")});
    fs::create_directories(m_folder / "2002.TMP");
    std::ofstream(m_folder / "2002.TMP" / "GOODS.DBF") << "x";
    const std::string plain = m_folder.string() + "/2002\\GOODS.DBF";
    // The year looked in is the one before the period's, 2002. The path is put into V even when
    // the file is missing, as here, where just 2002.TMP exists; with IsRep set the .TMP folder is
    // searched.
    CheckAll({
        {"CPY('GOODS', @V), V", T(plain)},
        {"CPY('GOODS')", L(false)},
        {"CPY()", E(524)},
        {"CPY(5)", E(524)},
    });
    GetVariable(SysVars().IsRep).SetLogical(true);
    CheckAll({{"CPY('GOODS', @V)", L(true)}, {"V", T(m_folder.string() + "/2002.TMP\\GOODS.DBF")}});
    GetVariable(SysVars().IsRep).SetLogical(false);
}

TEST_F(PeriodTest, ThePreviousYearsCopyIsFoundThroughTheDriveMap)
{
    fs::create_directories(m_folder / "FIRM" / "2002");
    std::ofstream(m_folder / "FIRM" / "2002" / "goods.dbf") << "x";
    CPathMap map;
    map.SetDrive('F', Cp1251(m_folder.string()));
    CScriptServices services = ScriptServices();
    services.mapPath = MapThrough(map);
    CScriptServicesScope scope(services);
    GetVariable(SysVars().Net_Dir).SetText("F:\\FIRM\\");
    // The lower-case goods.dbf on disk is found, yet V receives the path in its script form, drive
    // letter included.
    CheckAll({{"CPY('GOODS', @V)", L(true)}, {"V", T("F:\\FIRM\\2002\\GOODS.DBF")}, {"CPY('OTHER')", L(false)}});
    GetVariable(SysVars().Net_Dir).SetText("Q:\\FIRM\\");
    Check({"CPY('GOODS')", L(false)}); // a drive with no folder
}

} // namespace
