// The services of the running program: the menus built from the seed give the document types'
// names; a window that is not open answers as none.
#include "tests/trade/trade_fixture.h"

#include "trade/appservices.h"
#include "trade/doctypes.h"
#include "xbase/codepage.h"

namespace {

using AppServicesTest = CTradeFixture;

TEST_F(AppServicesTest, TypeNamesComeFromTheSeedsPopupTen)
{
    CAppTradeServices services;
    CTradeServicesScope scope(services);
    ASSERT_TRUE(services.HasPopup(10));
    const auto items = services.PopupItems(10);
    ASSERT_EQ(items.size(), 17u);
    EXPECT_EQ(items.front().id, 33300);
    bool found = false;
    EXPECT_EQ(Cp1251ToUtf8(DocTypeName("22", &found)), "22 Продажа");
    EXPECT_TRUE(found);
    EXPECT_EQ(Cp1251ToUtf8(DocTypeName("2K")), "2K Отчет кассы");
    EXPECT_FALSE(services.HasPopup(99));
    EXPECT_FALSE(services.IsWindowOpen(34));
    EXPECT_EQ(services.OpenerOf(39), 0);
    EXPECT_EQ(services.WindowNumber(CValue::FromInt(5)), 0);
    EXPECT_FALSE(services.SelectInWindow(28, CValue::FromString("00000")));
}

} // namespace
