// The trade application's names, help and firm-change follow-up.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "host/testing/scripted_ui.h"
#include "trade/tradeapp.h"
#include "trade/tradeeval.h"
#include "xbase/codepage.h"

namespace {

// Each test drives the application object directly, with no windows and a scripted user interface
// standing in for the host's. Results are read from the application's members, from the named
// variables the evaluator serves, and from the disk. Member order matters: the interface and its
// scope exist before the evaluator and the application, and are destroyed after them.
class TradeAppTest : public testing::Test {
protected:
    CScriptedUi m_ui;
    CHostUiScope m_scope{m_ui};
    CTradeEval m_eval{"\\prog\\"};
    CTradeApp m_app;
};

TEST_F(TradeAppTest, NamesAndHelpFile)
{
    m_app.SetAppNames();
    EXPECT_EQ(m_app.m_profileName, "Vemba");
    EXPECT_EQ(Cp1251ToUtf8(m_app.m_title), "Ларимос");
    m_app.SetHelpPath();
    EXPECT_EQ(m_app.m_helpPath, "\\prog\\VEMBA.HLP");
}

// The answer for window 9 depends on N_FORM: "8" gives 65799, empty text gives 131210. Window 33
// gets false.
TEST_F(TradeAppTest, HelpOnlyForTheParameterWindow)
{
    int id = 0;
    GetVariable(SysVars().N_FORM).SetText("8");
    EXPECT_TRUE(m_app.GetHelpId(nullptr, 9, id));
    EXPECT_EQ(id, 65799);
    GetVariable(SysVars().N_FORM).SetText("");
    EXPECT_TRUE(m_app.GetHelpId(nullptr, 9, id));
    EXPECT_EQ(id, 131210);
    EXPECT_FALSE(m_app.GetHelpId(nullptr, 33, id));
}

// Both lists hold close neighbours, such as 28 against 29 and 57 against 58, so a range check in
// place of the exact set would fail here.
TEST_F(TradeAppTest, TradeTableNumbers)
{
    for (int n : {17, 25, 28, 33, 39, 40, 49, 51, 57, 61, 63, 64, 71})
        EXPECT_TRUE(CTradeApp::IsTradeTable(n)) << n;
    for (int n : {1, 9, 14, 29, 30, 32, 41, 47, 50, 58, 62, 70})
        EXPECT_FALSE(CTradeApp::IsTradeTable(n)) << n;
}

TEST_F(TradeAppTest, FirmOpeningMakesTheFirstYearFolder)
{
    const auto dir = std::filesystem::path(testing::TempDir()) / ("trade_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string net = dir.string() + "/";
    // The program's paths use backslashes, so Net_Dir gets them, while the folder check below uses
    // the host's own form of the same path.
    for (char& c : net)
        if (c == '/')
            c = '\\';
    const CDate today = CDate::Make(2007, 8, 9);
    // The period must exist before the firm opens: OnFirmOpened is not handed it, yet clears its
    // pending flag and sets its caption.
    CTradePeriod period(&today);
    EXPECT_TRUE(period.m_commandsEnabled);
    EXPECT_TRUE(period.m_folderPending);
    GetVariable(SysVars().Net_Dir).SetText(net);
    GetVariable(SysVars().IsTwo).SetLogical(true);
    GetVariable(SysVars().Two_Dir).SetText("\\two\\");
    m_app.OnFirmOpened();
    EXPECT_FALSE(period.m_folderPending);
    EXPECT_EQ(GetVariable(SysVars().Y_DIR).TextView(), net + "2007\\");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "2007"));
    EXPECT_EQ(Cp1251ToUtf8(period.m_caption), "Август 2007 г.");
    EXPECT_TRUE(GetVariable(FindVariable("IsBook")).ToLogical());
    EXPECT_EQ(GetVariable(FindVariable("B_Dir")).TextView(), "\\two\\");

    // Two_Dir still holds its text here, so the empty B_Dir comes from the IsTwo flag alone.
    GetVariable(SysVars().IsTwo).SetLogical(false);
    m_app.OnFirmOpened();
    EXPECT_FALSE(GetVariable(FindVariable("IsBook")).ToLogical());
    EXPECT_EQ(GetVariable(FindVariable("B_Dir")).TextView(), "");
    std::filesystem::remove_all(dir);
}

} // namespace
