#include "host/testing/scripted_ui.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "host/testing/text.h"
#include "res/strings.h"

namespace {

TEST(ScriptedUi, UnexpectedQuestionFailsTheTestAndIsRefused)
{
    bool yes = true;
    int button = -1;
    EXPECT_NONFATAL_FAILURE(
        {
            CScriptedUi ui;
            yes = ui.AskYesNo(Cp1251("Удалить строку?"));
        },
        "unexpected yes/no question \"Удалить строку?\"");
    EXPECT_NONFATAL_FAILURE(
        {
            CScriptedUi ui;
            button = ui.Choose(Cp1251("Что делать?"), {Cp1251("Все"), Cp1251("Одну")}, 1);
        },
        "unexpected choice");
    EXPECT_FALSE(yes);
    EXPECT_EQ(button, 0);
}

TEST(ScriptedUi, AnswerOfTheWrongKindFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(
        {
            CScriptedUi ui;
            ui.AnswerButton(2);
            EXPECT_FALSE(ui.AskYesNo(Cp1251("Записать?")));
        },
        "does not fit");
}

TEST(ScriptedUi, AnswersLeftUnusedFailTheTest)
{
    EXPECT_NONFATAL_FAILURE(
        {
            CScriptedUi ui;
            ui.AnswerYes().AnswerNo();
            ui.AskYesNo(Cp1251("Первый?"));
        },
        "1 scripted answer(s) left unused");
}

TEST(ScriptedUi, QueuedAnswersAreTakenInOrderAndQuestionsRecorded)
{
    CScriptedUi ui;
    ui.AnswerYes().AnswerButton(3).AnswerText("12.5").AnswerFile("/tmp/X.DBF").AnswerCancel();
    EXPECT_TRUE(ui.AskYesNo(542, false));
    const std::vector<std::string> seven = {"1", "2", "3", "4", "5", "6", "7"};
    EXPECT_EQ(ui.Choose("", seven, 9), 3);
    std::string value = "0";
    CHostInputRequest input;
    input.prompt = Cp1251("Укажите % скидки");
    input.kind = 'N';
    EXPECT_TRUE(ui.InputValue(input, value));
    EXPECT_EQ(value, "12.5");
    EXPECT_EQ(ui.LastInputRequest().kind, 'N');
    CHostFileRequest file;
    file.defaultExtension = "DBF";
    EXPECT_EQ(ui.AskFileName(file), "/tmp/X.DBF");
    EXPECT_EQ(ui.LastFileRequest().defaultExtension, "DBF");
    CHostColor color = 5;
    EXPECT_FALSE(ui.PickColor(color));
    EXPECT_EQ(color, 5u);

    const auto& q = ui.Questions();
    ASSERT_EQ(q.size(), 5u);
    EXPECT_EQ(q[0].id, 542);
    EXPECT_EQ(q[0].text, LoadString(542));
    EXPECT_EQ(q[0].defaultButton, 2);   // Нет preselected
    EXPECT_EQ(q[1].buttons.size(), 5u); // choices beyond the fifth are not offered
    EXPECT_EQ(q[1].defaultButton, 1);
    EXPECT_EQ(q[2].kind, EQuestionKind::Input);
    EXPECT_EQ(q[4].kind, EQuestionKind::Color);
}

TEST(ScriptedUi, RejectedInputKeepsTheDialogOpenForTheNextAnswer)
{
    CScriptedUi ui;
    ui.AnswerText("abc").AnswerText("42");
    CHostInputRequest input;
    input.valid = [](const std::string& t) { return t.find_first_not_of("0123456789") == std::string::npos; };
    std::string value;
    EXPECT_TRUE(ui.InputValue(input, value));
    EXPECT_EQ(value, "42");
    EXPECT_EQ(ui.Questions().size(), 2u);
}

TEST(ScriptedUi, StandingAnswerKeepsAnsweringRetryQuestions)
{
    CScriptedUi ui;
    ui.KeepAnswering(Cp1251("Повторить"), 3);
    ui.AnswerNo();
    const std::vector<std::string> retry = {Cp1251("Повторить"), Cp1251("Отменить")};
    EXPECT_EQ(ui.Choose(LoadString(537), retry, 1), 1);
    EXPECT_TRUE(ui.AskYesNo(Cp1251("Файл занят в сети!\nПовторить?")));
    EXPECT_EQ(ui.Choose(LoadString(537), retry, 1), 1);
    // The standing answer is used up; the queue answers the fourth.
    EXPECT_FALSE(ui.AskYesNo(Cp1251("Файл занят в сети!\nПовторить?")));
    EXPECT_EQ(ui.Questions().size(), 4u);
}

TEST(ScriptedUi, StandingAnswerLeavesOtherQuestionsToTheQueue)
{
    CScriptedUi ui;
    ui.KeepAnswering(Cp1251("Повторить"));
    ui.AnswerYes();
    EXPECT_TRUE(ui.AskYesNo(Cp1251("Записать?")));
    EXPECT_EQ(ui.Choose("x", {Cp1251("Повторить"), Cp1251("Отменить")}, 1), 1);
    EXPECT_EQ(ui.PendingAnswers(), 0u);
}

TEST(ScriptedUi, MessagesAreRecordedWithTheirTexts)
{
    CScriptedUi ui;
    ui.Message(500);
    ui.ShowMessage(541, Cp1251("Файл не найден!\nA.DBF"), EHostIcon::Information);
    ui.Message(Cp1251("Готово"), EHostIcon::Information);
    const auto& m = ui.Messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(Utf8(m[0].text), "Корректировка запрещена");
    EXPECT_EQ(m[0].icon, EHostIcon::Warning);
    EXPECT_EQ(m[1].id, 541);
    EXPECT_EQ(Utf8(m[1].text), "Файл не найден!\nA.DBF");
    EXPECT_EQ(m[2].id, 0);
}

TEST(ScriptedUi, PollKeyTakesThePressesInOrder)
{
    CScriptedUi ui;
    ui.PressKey('A');
    ui.PressEsc(2);
    EXPECT_FALSE(ui.PollEsc()); // 'A' is handled as usual, the Esc behind it waits
    EXPECT_FALSE(ui.PollEsc());
    EXPECT_FALSE(ui.PollEsc());
    EXPECT_TRUE(ui.PollEsc());
    EXPECT_FALSE(ui.PollEsc());
    ui.PressKey('S');
    ui.HoldModifier(kKeyControl);
    EXPECT_TRUE(ui.PollKey('S', kKeyControl));
}

TEST(ScriptedUi, ProgressAndBusyAreRecorded)
{
    CScriptedUi ui;
    ui.CancelProgressAt(2);
    {
        CHostBusy busy(ui);
        auto progress = ui.OpenProgress("t", "a", 30);
        progress->Step();
        EXPECT_TRUE(progress->Wait(0));
        progress->SetText("b");
        EXPECT_FALSE(progress->Wait(0));
        EXPECT_TRUE(progress->Cancelled());
        EXPECT_EQ(ui.BusyDepth(), 1);
    }
    EXPECT_EQ(ui.BusyDepth(), 0);
    ASSERT_EQ(ui.Progresses().size(), 1u);
    const CProgressRecord& p = ui.Progresses()[0];
    EXPECT_EQ(p.texts, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(p.range, 30);
    EXPECT_EQ(p.steps, 1);
    EXPECT_TRUE(p.closed);
}

TEST(ScriptedUi, AverageCharWidthMeasuresTheSampleLine)
{
    CScriptedUi ui;
    ui.SetCharSize(7, 15);
    EXPECT_EQ(HostSampleText().size(), 93u);
    EXPECT_EQ(ui.AverageCharWidth({}), 7);
}

TEST(FileFilter, SplitsDescriptionsAndPatterns)
{
    const auto f = ParseFileFilter(Cp1251("Файлы DBF (*.dbf) |*.dbf|Все (*.*)|*.dbt; *.ntx||"));
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(Utf8(f[0].description), "Файлы DBF (*.dbf)");
    EXPECT_EQ(f[0].patterns, (std::vector<std::string>{"*.dbf"}));
    EXPECT_EQ(f[1].patterns, (std::vector<std::string>{"*.dbt", "*.ntx"}));
    EXPECT_TRUE(ParseFileFilter("").empty());
}

} // namespace
