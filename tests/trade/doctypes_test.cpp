// The document-type predicates as one table over every named code, the price side, the names from
// the type popups and the small texts built from types.
#include "tests/trade/trade_fixture.h"

#include "core/dbuse.h"
#include "trade/doctypes.h"
#include "trade/tradevars.h"
#include "xbase/codepage.h"

namespace {

using DocTypesTest = CTradeFixture;

// Each row spells out eight answers for one code, and position i of the flags is compared with
// predicates[i]. For 21 the text .xx..xx. means that IsRetType, IsOneType, IsInType and
// IsTinOr15Type hold and the other four do not.
TEST_F(DocTypesTest, PredicatesOverEveryNamedCode)
{
    // Tin Ret One 2C2P Mimo In TinOr15 SalesTax, as letters: x holds, . does not.
    struct {
        const char* type;
        const char* flags;
    } cases[] = {
        {"00", "........"}, {"10", "x.....xx"}, {"11", "x.....xx"}, {"12", "xx....xx"}, {"13", ".....x.."},
        {"14", "x.....x."}, {"15", "....x.xx"}, {"20", ".....x.."}, {"21", ".xx..xx."}, {"22", ".....x.x"},
        {"23", "....x..x"}, {"24", ".....x.."}, {"25", "..x..x.x"}, {"2C", "...xx..."}, {"2P", "...xx..."},
        {"2K", "..x.x..x"}, {"2T", "....x..."}, {"31", ".....xx."}, {"32", ".....x.."}, {"41", ".....xx."},
    };
    bool (*const predicates[])(const std::string&) = {IsTinType,  IsRetType, IsOneType,     IsType2C2P,
                                                      IsMimoType, IsInType,  IsTinOr15Type, HasSalesTaxType};
    for (const auto& c : cases)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(predicates[i](c.type), c.flags[i] == 'x') << c.type << " predicate " << i;
    // The table expects IsOneType to fail for 12, so the loop must run before this setting turns
    // the answer round; it is set back to false at the end.
    CTradeVars::SetOne12(true);
    EXPECT_TRUE(IsOneType("12"));
    CTradeVars::SetOne12(false);
}

TEST_F(DocTypesTest, PriceSide)
{
    // The side decides: 11 is refused on side 0 with message 823 and passes on side 1, while 22
    // does the reverse.
    struct {
        const char* type;
        int side;
        int message; // 0: allowed
    } cases[] = {{"12", 0, 0}, {"11", 0, 823}, {"11", 1, 0},  {"13", 1, 824},
                 {"22", 0, 0}, {"22", 1, 823}, {"2K", 2, 823}};
    for (const auto& c : cases) {
        // Cleared for each case, or the count below would include earlier refusals.
        m_desktop.ui.ClearRecords();
        EXPECT_EQ(CheckPriceSide(c.type, c.side), c.message == 0) << c.type << " " << c.side;
        ASSERT_EQ(m_desktop.ui.Messages().size(), c.message ? 1u : 0u) << c.type;
        if (c.message) {
            EXPECT_EQ(m_desktop.ui.Messages()[0].id, c.message);
        }
    }
}

TEST_F(DocTypesTest, TypeNamesFromPopupTen)
{
    // Before popup 10 is filled the name is empty; afterwards an unknown code such as 99 gives
    // three blanks instead.
    EXPECT_EQ(DocTypeName("22"), "");
    m_services.m_popups[10] = {{Utf8ToCp1251("&22 Продажа"), 33309}, {Utf8ToCp1251("2C Счет"), 33312}};
    bool found = false;
    int id = 0;
    EXPECT_EQ(Cp1251ToUtf8(DocTypeName("22", &found, &id)), "22 Продажа");
    EXPECT_TRUE(found);
    EXPECT_EQ(id, 33309);
    // 5R is not in the popup, yet a name comes back; only the found flag tells the two apart.
    EXPECT_EQ(Cp1251ToUtf8(DocTypeName("5R", &found)), "50 Расчеты");
    EXPECT_FALSE(found);
    EXPECT_EQ(Cp1251ToUtf8(DocTypeName("00")), "00 Остаток начало");
    EXPECT_EQ(DocTypeName("99"), "   ");
}

TEST_F(DocTypesTest, TypeOrderOfPopupEleven)
{
    m_services.m_popups[11] = {{"50", 1}, {"", 0}, {"51", 2}, {"41", 3}};
    std::string text;
    int index = -1;
    ASSERT_TRUE(DocTypeMenuFind("41", &text, &index));
    EXPECT_EQ(text, "41");
    // The blank item is not counted: 41 is fourth in the popup, but 50 is 0, 51 is 1 and 41 is 2.
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(DocTypeMenuFind("80", &text, &index));
}

TEST_F(DocTypesTest, PseudoDocumentNumbersAndTheMonthCheck)
{
    SetDate(2026, 3, 20); // the second sub-period of March
    // The short form is store 01, month 03, two dots and sub-period 02; the other is ## followed
    // by month 03, sub-period 02 and store 01.
    EXPECT_EQ(FormatDocRef("01", false), "0103..02");
    EXPECT_EQ(FormatDocRef("01", true), "##030201");
    EXPECT_FALSE(CheckMonthSet());
    m_period.SetRange(0, 1, 0, true, true);
    EXPECT_TRUE(CheckMonthSet());
    // One message after both calls means that the first, which returned false, showed none.
    ASSERT_EQ(m_desktop.ui.Messages().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Messages()[0].id, 877);
}

TEST_F(DocTypesTest, RangeTextOfSenderAndReceiver)
{
    CDbUseSet use(31, 1);
    use.Add(28, 1);
    use.Add(27, 1);
    ASSERT_TRUE(use.Open());
    AppendRow(Table(31), {{"C_CODE", "10001"}, {"C_NAME", "Поставщик"}, {"L_CODE", "00007"}});
    AppendRow(Table(31), {{"C_CODE", "20001"}, {"C_NAME", "Покупатель"}});
    AppendRow(Table(27), {{"S_CODE", "02"}, {"S_NAME", "Второй склад"}, {"F_CODE", "00000"}});
    m_services.m_popups[10] = {{Utf8ToCp1251("13 Перемещение"), 1}};
    // Store 01 is not added here, yet its name is expected. Party 302 leads to store 02, and the
    // mask 1**** yields no client name, so the text is the store alone.
    const std::string store = "01", supplier = "10001", buyer = "20001", transfer = "302", any = "1****";
    struct {
        const std::string* party;
        const char* type;
        // Mode 1 puts an arrow before the client's name, <= for a supplier and => for a buyer;
        // mode 0 joins the plain names.
        int mode;
        const char* text;
        const char* sender;
        const char* receiver;
    } cases[] = {
        {&supplier, "11", 1, "Основной склад <= Поставщик", "<= Поставщик", "Основной склад"},
        {&buyer, "22", 1, "Основной склад => Покупатель", "Основной склад", "=> Покупатель"},
        {&buyer, "22", 0, "Основной склад Покупатель", "Основной склад", "Покупатель"},
        {&transfer, "13", 0, "Основной склад Второй склад", "Второй склад", "Основной склад"},
        {&any, "11", 0, "Основной склад", "Основной склад", ""},
    };
    for (const auto& c : cases) {
        const std::string type = c.type;
        CValue sender, receiver;
        EXPECT_EQ(Cp1251ToUtf8(DocRangeText(&store, c.party, &type, c.mode, nullptr, nullptr, &sender, &receiver)),
                  c.text)
            << *c.party;
        EXPECT_EQ(Cp1251ToUtf8(std::string(sender.TextView())), c.sender) << *c.party;
        EXPECT_EQ(Cp1251ToUtf8(std::string(receiver.TextView())), c.receiver) << *c.party;
    }
    // The requisites: a supplier sends, so the first array is the supplier's organisation.
    m_services.QueueSelection(28, {CValue::FromString("00000")});
    // Window 28 hands out queued picks in order, so the store's firm must be queued before the
    // supplier's organisation, although the supplier ends up in the first array.
    m_services.QueueSelection(28, {CValue::FromString("00007")});
    CValue first, second;
    const std::string type = "11";
    DocRangeText(&store, &supplier, &type, 1, &first, &second, nullptr, nullptr);
    ASSERT_EQ(first.Count(), 18);
    EXPECT_EQ(first.At(0).TextView(), "00007");
    EXPECT_EQ(second.At(0).TextView(), "00000");
    const auto selections = m_services.Calls("select");
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[0].value.TextView(), "00000"); // the store's firm first, as the own array
    EXPECT_EQ(selections[1].value.TextView(), "00007");
}

} // namespace
