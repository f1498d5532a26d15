// Waiting through the scripted progress window: the limit, the condition, the text block, a
// condition that does not compile, failing and numeric blocks, the user's cancel; and the missing
// automation servers.
#include "library_fixture.h"

namespace {

class WaitTest : public LibraryTest {
protected:
    const CProgressRecord& Last() const { return ui.Progresses().back(); }
};

TEST_F(WaitTest, TheLimitEndsTheWaitAtItsTick)
{
    Check({"WAIT(5)", L(true)});
    ASSERT_EQ(ui.Progresses().size(), 1u);
    EXPECT_EQ(Utf8(Last().caption), "Ожидание");
    EXPECT_EQ(Utf8(Last().texts.at(0)), "ЖДЕМ . . .");
    EXPECT_EQ(Last().range, 5);
    EXPECT_EQ(Last().steps, 4); // the fifth tick ends it before its step
    EXPECT_TRUE(Last().closed);
    CheckAll({{"WAIT(5, '.F.')", L(false)}, {"WAIT(0, '.T.')", L(true)}, {"WAIT(-3, READBLOCK('.T.'))", L(true)}});
}

TEST_F(WaitTest, TheConditionEndsTheWait)
{
    CheckAll({
        {"X := 0, WAIT(0, '(X := X + 1) >= 3')", L(true)},
        {"X", N(3)},
        {"X := 0, WAIT(2, '(X := X + 1) >= 3')", L(false)},
        {"X", N(1)},
    });
    EXPECT_EQ(ui.Progresses()[0].range, 30);
    EXPECT_EQ(ui.Progresses()[0].steps, 3);
}

TEST_F(WaitTest, TheTextBlockShowsEachTickWhileItGivesAText)
{
    CheckAll({
        {"X := 0, WAIT(0, READBLOCK('(X := X + 1) >= 3'), READBLOCK('\"шаг \" + STR(X, 1)'), 'Печать')", L(true)},
    });
    ASSERT_EQ(ui.Progresses().size(), 1u);
    EXPECT_EQ(Utf8(Last().caption), "Печать");
    std::vector<std::string> texts;
    for (const std::string& t : Last().texts)
        texts.push_back(Utf8(t));
    EXPECT_EQ(texts, (std::vector<std::string>{"шаг 0", "шаг 1", "шаг 2"}));
    // A block that gives a number shows it once and is not run again.
    CheckAll({{"X := 0, WAIT(3, , READBLOCK('X := X + 1'))", L(true)}, {"X", N(1)}});
    EXPECT_EQ(Utf8(Last().texts.at(0)), "1");
    EXPECT_EQ(Last().texts.size(), 1u);
    Check({"WAIT(2, , 'Готово')", L(true)});
    EXPECT_EQ(Utf8(Last().texts.at(0)), "Готово");
}

TEST_F(WaitTest, BadAndFailingConditions)
{
    const size_t before = ui.Progresses().size();
    Check({"WAIT(3, '1 +')", E(523)});
    EXPECT_EQ(ui.Progresses().size(), before);
    EXPECT_TRUE(ui.Messages().empty());
    // A failing condition is not run again: only the limit ends the wait, with .F.
    CheckAll({{"X := 0, WAIT(4, READBLOCK('X := X + 1, FIELDPUT(1)'))", L(false)}, {"X", N(1)}});
    CheckAll({{"WAIT(3, READBLOCK('5'))", L(false)}});
}

TEST_F(WaitTest, TheUserCancelsWithTheLastResult)
{
    ui.CancelProgressAt(4);
    Check({"WAIT()", L(false)});
    EXPECT_EQ(Last().range, 30);
    EXPECT_EQ(Last().steps, 3);
    EXPECT_TRUE(Last().closed);
}

TEST_F(WaitTest, NoAutomationServerIsFound)
{
    const int phases = ui.BusyPhases();
    CheckAll(
        {{"MSMACRO()", L(false)}, {"MSMACRO('Excel', 'D:\\A.XLS', 'M', .T.)", L(false)}, {"MSMACRO(5)", L(false)}});
    ASSERT_EQ(ui.Messages().size(), 3u);
    EXPECT_EQ(Utf8(ui.Messages()[0].text), "Не найти Word!");
    EXPECT_EQ(Utf8(ui.Messages()[1].text), "Не найти Excel!");
    EXPECT_EQ(Utf8(ui.Messages()[2].text), "Не найти Word!");
    EXPECT_EQ(ui.BusyPhases(), phases + 3);
    EXPECT_EQ(ui.BusyDepth(), 0);
}

} // namespace
