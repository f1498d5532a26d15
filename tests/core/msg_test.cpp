#include "core/msg.h"

#include <gtest/gtest.h>

#include "host/testing/scripted_ui.h"
#include "host/testing/text.h"

TEST(MessageTest, TextsIdsAndIcons)
{
    CScriptedUi ui;
    CHostUiScope scope(ui);
    MessageBoxText({}, 0);
    MessageBoxText(Cp1251("Готово"), 0, true);
    MessageBoxInfo({}, 538);
    ASSERT_EQ(ui.Messages().size(), 3u);
    EXPECT_EQ(ui.Messages()[0].id, 500);
    EXPECT_EQ(Utf8(ui.Messages()[0].text), "Корректировка запрещена");
    EXPECT_EQ(ui.Messages()[0].icon, EHostIcon::Warning);
    EXPECT_EQ(Utf8(ui.Messages()[1].text), "Готово");
    EXPECT_EQ(ui.Messages()[1].icon, EHostIcon::Information);
    EXPECT_EQ(ui.Messages()[2].id, 538);
    EXPECT_EQ(ui.Messages()[2].icon, EHostIcon::Information);
}

TEST(MessageTest, YesNoQuestions)
{
    CScriptedUi ui;
    CHostUiScope scope(ui);
    ui.AnswerYes().AnswerNo().AnswerYes();
    EXPECT_TRUE(AskYesNo({}));
    EXPECT_FALSE(AskYesNo({}, 544, false));
    EXPECT_TRUE(AskYesNo(Cp1251("Удалить?")));
    ASSERT_EQ(ui.Questions().size(), 3u);
    EXPECT_EQ(Utf8(ui.Questions()[0].text), "Да или Нет?");
    EXPECT_EQ(ui.Questions()[1].id, 544);
    EXPECT_EQ(Utf8(ui.Questions()[2].text), "Удалить?");
}

TEST(MessageTest, WithoutADesktopNothingIsShownAndQuestionsAreRefused)
{
    ASSERT_EQ(HostUi(), nullptr);
    MessageBoxText("x");
    EXPECT_FALSE(AskYesNo("x"));
    EXPECT_FALSE(PollKey(kKeyEsc));
}

TEST(MessageTest, FillMessageTakesArgumentsAsPlainText)
{
    EXPECT_EQ(FillMessage("File %s \n'%s'", {"A%s%d", "B"}), "File A%s%d \n'B'");
    EXPECT_EQ(FillMessage("%s and %s", {"one"}), "one and ");
    EXPECT_EQ(FillMessage("100%", {}), "100%");
}

TEST(MessageTest, PollKeyReachesTheDesktop)
{
    CScriptedUi ui;
    CHostUiScope scope(ui);
    ui.PressEsc(1);
    EXPECT_FALSE(PollKey(kKeyEsc));
    EXPECT_TRUE(PollKey(kKeyEsc));
}
