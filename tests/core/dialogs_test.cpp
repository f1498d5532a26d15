#include "core/dialogs.h"

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/msg.h"
#include "host/testing/scripted_ui.h"
#include "host/testing/text.h"

namespace {

// The scripted user, also keeping the last input request.
class CInputUi : public CScriptedUi {
public:
    bool InputValue(const CHostInputRequest& request, std::string& text) override
    {
        last = request;
        return CScriptedUi::InputValue(request, text);
    }
    CHostInputRequest last;
};

} // namespace

TEST(ChooseValueTest, ButtonsAndAnswers)
{
    CScriptedUi ui;
    CHostUiScope scope(ui);
    ui.AnswerButton(2).AnswerCancel().AnswerButton(5);
    TakeSkipNextActivation();
    EXPECT_EQ(ChooseValue(Cp1251("Заменить?"), 1, {Cp1251("Да"), Cp1251("Пропустить")}), 2);
    EXPECT_TRUE(TakeSkipNextActivation());
    EXPECT_FALSE(TakeSkipNextActivation());
    EXPECT_EQ(ChooseValue({}, 0, {Cp1251("Все Базы"), Cp1251("Локальные Базы"), Cp1251("Отменить")}), 0);
    EXPECT_EQ(ChooseValue("?", 0, {"1", "2", "3", "4", "5", "6", "7"}), 5);

    ASSERT_EQ(ui.Questions().size(), 3u);
    EXPECT_EQ(ui.Questions()[0].buttons.size(), 2u);
    EXPECT_EQ(ui.Questions()[0].defaultButton, 2);
    EXPECT_EQ(Utf8(ui.Questions()[1].text), "Выберите значение");
    EXPECT_EQ(ui.Questions()[1].defaultButton, 1);
    EXPECT_EQ(ui.Questions()[2].buttons, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST(InputDialogTest, ADateKeepsItsValueAndTakesTheInput)
{
    SetDateWindowYear(2026);
    CInputUi ui;
    CHostUiScope scope(ui);
    CValue date;
    date.SetDate(2003, 3, 5);
    ui.AnswerText("31.02.03").AnswerText("06.03.03"); // the rejected date keeps the dialog open
    EXPECT_TRUE(RunInputDialog(Cp1251("Дата"), date, 'D', 10, 2));
    EXPECT_EQ(ui.last.text, "05.03.03");
    EXPECT_EQ(ui.last.width, 8);
    EXPECT_EQ(ui.last.decimals, 0);
    EXPECT_EQ(date.ToDateKey(), "20030306");

    ui.AnswerCancel();
    EXPECT_FALSE(RunInputDialog("", date, 'D', 8, 0));
    EXPECT_EQ(date.ToDateKey(), "20030306");

    // An edit keeps the stored century unless the user types the whole year.
    CValue old = CValue::FromDateKey("19250305");
    ui.AnswerText("06.03.25");
    EXPECT_TRUE(RunInputDialog("", old, 'D', 8, 0));
    EXPECT_EQ(old.ToDateKey(), "19250306");
    ui.AnswerText("06.03.1999");
    EXPECT_TRUE(RunInputDialog("", old, 'D', 8, 0));
    EXPECT_EQ(old.ToDateKey(), "19990306");
    CValue none;
    ui.AnswerText("06.03.25");
    EXPECT_TRUE(RunInputDialog("", none, 'D', 8, 0));
    EXPECT_EQ(none.ToDateKey(), "20250306");
    SetDateWindowYear(0);
}

TEST(InputDialogTest, ANumberKeepsTheGivenWidthAndDecimals)
{
    CInputUi ui;
    CHostUiScope scope(ui);
    CValue n;
    ui.AnswerText("12.5");
    EXPECT_TRUE(RunInputDialog(Cp1251("Сумма"), n, 'N', 10, 2));
    EXPECT_EQ(ui.last.text, "0");
    EXPECT_EQ(ui.last.kind, 'N');
    EXPECT_DOUBLE_EQ(n.ToDouble(), 12.5);
    EXPECT_EQ(n.Width(), 10);
    EXPECT_EQ(n.Decimals(), 2);

    CValue given = CValue::FromNumber(3.25, 4, 1);
    ui.AnswerText("-1").AnswerText("7");
    EXPECT_TRUE(RunInputDialog("", given, 'N', 8, 3, nullptr, [](const CValue& v) { return v.ToDouble() > 0; }));
    EXPECT_EQ(ui.last.text, "3.25");
    EXPECT_EQ(given.ToDouble(), 7);
    EXPECT_EQ(given.Width(), 8);
    EXPECT_EQ(given.Decimals(), 3);
}

TEST(InputDialogTest, TextFromAList)
{
    CInputUi ui;
    CHostUiScope scope(ui);
    CValue list;
    list.ArrayAppend(CValue::FromString("AB"));
    list.ArrayAppend(CValue::FromString("CD"));
    CValue text = CValue::FromString("AB");
    ui.AnswerText("CD");
    EXPECT_TRUE(RunInputDialog("", text, 'C', 4, 0, &list));
    EXPECT_EQ(ui.last.choices, (std::vector<std::string>{"AB", "CD"}));
    EXPECT_EQ(ui.last.text, "AB");
    EXPECT_EQ(text.TextView(), "CD  ");
}
