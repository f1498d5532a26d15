// Message boxes, the yes/no question, the choice dialog, value-list texts over a real table 3 and
// the password text.
#include <cstdio>
#include <filesystem>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "library_fixture.h"
#include "xbase/table.h"

namespace {

class MessagesTest : public LibraryTest {};

TEST_F(MessagesTest, MessageBoxesTakeTheirIconAnd500WithoutAText)
{
    // Without a text both functions show the same standard sentence and differ only in their icon.
    // A number is accepted as well and raises no error.
    CheckAll({{"MESS_DENY()", Nil()}, {"MESSAGE()", Nil()}, {"MESS_DENY('Нельзя')", Nil()}, {"MESSAGE(5)", Nil()}});
    const auto& m = ui.Messages();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(Utf8(m[0].text), "Корректировка запрещена");
    EXPECT_EQ(m[0].icon, EHostIcon::Warning);
    EXPECT_EQ(Utf8(m[1].text), "Корректировка запрещена");
    EXPECT_EQ(m[1].icon, EHostIcon::Information);
    EXPECT_EQ(Utf8(m[2].text), "Нельзя");
    EXPECT_EQ(m[2].icon, EHostIcon::Warning);
    EXPECT_EQ(m[3].icon, EHostIcon::Information);
}

TEST_F(MessagesTest, YesNoDefaultsToYesUnlessFalseIsGiven)
{
    // Answers are queued and used up in the order of the questions.
    ui.AnswerYes().AnswerNo().AnswerYes();
    CheckAll(
        {{"YES_NO('Удалить?')", L(true)}, {"YES_NO('Удалить?', .F.)", L(false)}, {"YES_NO('Снова?', 5)", L(true)}});
    const auto& q = ui.Questions();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(Utf8(q[0].text), "Удалить?");
    // Buttons count from 1, so 1 is yes and 2 is no. Only a real .F. moves the default to no; the
    // 5 in the third call leaves it at yes.
    EXPECT_EQ(q[0].defaultButton, 1);
    EXPECT_EQ(q[1].defaultButton, 2);
    EXPECT_EQ(q[2].defaultButton, 1);
}

TEST_F(MessagesTest, AlertOffersFiveTextsWithTheGivenChoicePreselected)
{
    ui.AnswerButton(3).AnswerButton(1).AnswerCancel();
    // The texts after the question become buttons, and a number among them picks the preselected
    // one. So 'А', 2, 'Б', 'В' makes three buttons with the second preselected. In the second call
    // the leading 5 stands where the question should be: the standard question is shown and the
    // first button stays preselected. Of its seven texts five are kept. Cancelling gives 0.
    CheckAll({
        {"ALERT('Куда?', 'А', 2, 'Б', 'В')", N(3)},
        {"ALERT(5, '1', '2', '3', '4', '5', '6', '7')", N(1)},
        {"ALERT('Отказ', 'Да')", N(0)},
    });
    const auto& q = ui.Questions();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(Utf8(q[0].text), "Куда?");
    EXPECT_EQ(q[0].buttons.size(), 3u);
    EXPECT_EQ(q[0].defaultButton, 2);
    EXPECT_EQ(Utf8(q[1].text), "Выбрать");
    ASSERT_EQ(q[1].buttons.size(), 5u);
    EXPECT_EQ(q[1].buttons[4], "5");
    EXPECT_EQ(q[1].defaultButton, 1);
}

TEST_F(MessagesTest, PasswordTextIsNil) { Check({"RDP()", Nil()}); }

// Table 3, the value lists: C_ID (8), C_NUM, C_ITEM (shown), C_CMP (stored).
class ValueListTest : public LibraryTablesTest {
protected:
    ValueListTest() : LibraryTablesTest(5, /*seed=*/false)
    {
        CXbTable xb;
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow.
        EXPECT_EQ(xb.Create(Path("COMBO.DBF"),
                            {XbF("C_ID", 'C', 8), XbF("C_NUM", 'C', 2), XbF("C_ITEM", 'C', 12), XbF("C_CMP", 'C', 4)}),
                  XB_OK);
        xb.SetTranslate(true);
        // PAYX begins with PAY, so a comparison of only the first three letters would mix up the
        // two lists.
        const char* rows[][3] = {{"PAY", "Наличные", "1"}, {"PAY", "Перевод", "2"}, {"PAYX", "Чужой", "3"}};
        for (const auto& r : rows) {
            EXPECT_EQ(xb.AppendBlank(), XB_OK);
            char image[64];
            // The record starts with the blank deletion mark, followed by 8, 2, 12 and 4
            // characters, 27 bytes in all. The item is converted to CP1251 first, because the
            // padding counts bytes and a UTF-8 Cyrillic letter takes two.
            std::snprintf(image, sizeof image, " %-8s  %-12s%-4s", r[0], Cp1251(r[1]).c_str(), r[2]);
            EXPECT_EQ(xb.WriteRecord(image), XB_OK);
            EXPECT_EQ(xb.Commit(), XB_OK);
        }
        EXPECT_EQ(xb.Close(), XB_OK);
        CDbTable& t = Define(3, "COMBO", "COMBO", 1, nullptr, /*open=*/false);
        // Opened by hand only to build the index on C_ID. It is closed again so that GETCOMBO has
        // to open the table itself.
        EXPECT_TRUE(t.Open(Path("COMBO.DBF"), "COMBO", true, false, 0));
        EXPECT_TRUE(t.CreateIndex(Path("COMBO").c_str(), "C_ID", false));
        t.Close();
        Define(3, "COMBO", "COMBO", 1, nullptr, /*open=*/false); // the open above took the index count
    }
};

TEST_F(ValueListTest, TheListCodeIsComparedAtFullWidth)
{
    // The code must be padded to the field's 8 characters: 'PAY' alone finds nothing. The stored
    // value must then match within that list, so PAYX has no '2' although PAY does. A missing pair
    // gives an empty text, while a missing or numeric code argument raises 524.
    CheckAll({
        {"GETCOMBO('PAY     ', '2')", T("Перевод")},
        {"GETCOMBO('PAY     ', '1')", T("Наличные")},
        {"GETCOMBO('PAY', '2')", T("")},
        {"GETCOMBO('PAYX    ', '2')", T("")},
        {"GETCOMBO('PAYX    ', '3')", T("Чужой")},
        {"GETCOMBO('NONE    ', '1')", T("")},
        {"GETCOMBO('PAY     ')", E(524)},
        {"GETCOMBO(1, '1')", E(524)},
    });
    // GETCOMBO must not leave the table open after its lookup.
    EXPECT_FALSE(GetTableByNumber(3)->IsTableOpen());
}

TEST_F(ValueListTest, AMissingTableGivesAnEmptyTextAndNoFile)
{
    // With the file gone, the lookup must neither create an empty table in its place nor ask the
    // user.
    std::filesystem::remove(Path("COMBO.DBF"));
    Check({"GETCOMBO('PAY     ', '2')", T("")});
    EXPECT_FALSE(std::filesystem::exists(Path("COMBO.DBF")));
    EXPECT_TRUE(ui.Questions().empty());
}

} // namespace
