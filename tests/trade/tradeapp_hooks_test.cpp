// The plug-in points of the trade application on a running program: commands, the classifier's
// merge, the organisations' upgrade name, and what a firm change and a login refresh.
#include "tests/trade/trade_fixture.h"

#include "core/dbuse.h"
#include "trade/tradevars.h"
#include "xbase/codepage.h"

namespace {

using TradeHooksTest = CTradeFixture;

TEST_F(TradeHooksTest, TradeCommandsAreAnsweredInEveryWindow)
{
    m_desktop.ui.AnswerForm({CFormStep::Abort()});   // the period dialog of 33108
    m_desktop.ui.AnswerNo();                         // the carry-over's question of 33135
    m_desktop.ui.AnswerForm({CFormStep::Confirm()}); // the About box
    for (int id : {33108, 33135, 33136, 33137, 33140, 33147, 33150, 33158, 33161, 33162, 33167, 33182, 33189, 33221,
                   33222, 33225, 33230, 57664})
        EXPECT_TRUE(m_app.OnAppCommand(nullptr, id)) << id;
    for (int id : {33107, 33109, 33138, 33141, 33148, 33152, 33155, 33168, 33190, 33220, 33231, 33000, 34000})
        EXPECT_FALSE(m_app.OnAppCommand(nullptr, id)) << id;
    ASSERT_EQ(m_desktop.ui.Forms().size(), 2u);
    EXPECT_EQ(Cp1251ToUtf8(m_desktop.ui.Forms()[0].caption), "Установка Периода");
    const CShownForm& about = m_desktop.ui.Forms()[1];
    EXPECT_EQ(Cp1251ToUtf8(about.caption), "О программе");
    ASSERT_EQ(about.controls.size(), 1u);
    EXPECT_EQ(Cp1251ToUtf8(about.controls[0].label), "Ларимос Version 3.0");
}

TEST_F(TradeHooksTest, MergeOfTheClassifierSetsTheRootsOfTheTopNodes)
{
    CDbUseSet use(25, 1);
    ASSERT_TRUE(use.Open());
    CDbTable& t = Table(25);
    // "0000" gets a child; "U000" keeps none but claims to have some; "0001" below the top keeps its flag.
    AppendRow(t, {{"UP_NODE", "0000"}, {"NODE", "0001"}, {"N_PP", "001"}, {"ROOT", "T"}, {"N_NAME", "Дочерний"}});
    ASSERT_TRUE(t.Seek("U000", false));
    t.PutTextByName("ROOT", "T");
    ASSERT_TRUE(t.Flush());
    EXPECT_TRUE(m_app.OnMergeTable(&t, 25, 12, 11));
    EXPECT_FALSE(m_app.OnMergeTable(&t, 26, 12, 11));
    t.SetOrder(1);
    for (auto [node, root] :
         {std::pair{"0000", true}, {"U000", false}, {"T000", false}, {"0001", true}, {"****", true}}) {
        ASSERT_TRUE(t.Seek(node, false)) << node;
        EXPECT_EQ(t.GetLogical(t.GetFieldIndex("ROOT")), root) << node;
    }
}

TEST_F(TradeHooksTest, UpgradeNameOfTheOrganisationsFromBsOld)
{
    CDbUseSet use(1, 1);
    ASSERT_TRUE(use.Open());
    CDbTable& bases = Table(1);
    ASSERT_TRUE(bases.Seek(" 28", false));
    ASSERT_EQ(bases.GetIntByName("BS_ID"), 28);
    std::string mask = "keep";
    // The seed keeps no old name: the hook gives none.
    EXPECT_FALSE(m_app.OnUpgradeTable(mask, 28, 12));
    EXPECT_EQ(mask, "keep");
    bases.PutTextByName("BS_OLD", "Net_Dir+\"FIRMS\"");
    EXPECT_TRUE(m_app.OnUpgradeTable(mask, 28, 12));
    EXPECT_EQ(mask, std::string(GetVariable(SysVars().Net_Dir).TextView()) + "FIRMS");
    EXPECT_FALSE(m_app.OnUpgradeTable(mask, 27, 12));
    bases.ReadRecord(false);
}

TEST_F(TradeHooksTest, FirmChangeAndLoginRefreshTheMainMenu)
{
    m_app.OnFirmOpened();
    m_app.OnLogin();
    EXPECT_TRUE(m_services.m_calls.empty());
    m_services.m_open.insert(1);
    GetVariable(SysVars().IsTwo).SetLogical(true);
    GetVariable(SysVars().Two_Dir).SetText("\\two\\");
    m_app.OnFirmOpened();
    EXPECT_TRUE(CTradeVars::IsBook());
    EXPECT_EQ(CTradeVars::B_Dir(), "\\two\\");
    ASSERT_EQ(m_services.Calls("reload").size(), 1u);
    EXPECT_EQ(m_services.Calls("reload")[0].window, 1);
    EXPECT_EQ(m_services.Calls("reload")[0].other, 1);
    m_app.OnLogin();
    EXPECT_EQ(m_services.Calls("menus").size(), 1u);
    GetVariable(SysVars().IsTwo).SetLogical(false);
    m_app.OnFirmOpened();
    EXPECT_FALSE(CTradeVars::IsBook());
    EXPECT_EQ(CTradeVars::B_Dir(), "");
}

} // namespace
