// Field definitions give each parameter row its type, width and decimals; value lists give the
// shown text of a stored value.
#include <gtest/gtest.h>

#include "shell/fielddefs.h"
#include "tests/shell/systable_fixture.h"

namespace {

class FieldDefsTest : public SysTableTest {
protected:
    FieldDefsTest()
    {
        auto sink = std::make_unique<CFieldDefEvents>();
        m_sink = sink.get();
        m_fields = &Define(2, "FIELDS", "FIELDS", 1, std::move(sink));
        m_combo = &Define(3, "COMBO", "COMBO", 1, nullptr);
    }

    CFieldDefEvents* m_sink = nullptr;
    CDbTable* m_fields = nullptr;
    CDbTable* m_combo = nullptr;
};

TEST_F(FieldDefsTest, FormatFromTypeWidthExpressionAndDecimals)
{
    struct Case {
        const char* type;
        const char* len;
        const char* blen;
        const char* dec;
        char wantType;
        int wantWidth;
        int wantDec;
    } cases[] = {
        {"N", "8", "", "2", 'N', 8, 2},
        {"C", "8", "10+2", "", 'C', 12, 0},
        {"D", "8", "NOSUCHNAME+", "", 'D', 8, 0}, // an expression that fails falls back to F_LEN
        {"", "20", "", "", 'C', 20, 0},
        {"L", "1", "'x'", "", 'L', 1, 0}, // a width that is no number falls back too
    };
    for (const Case& c : cases) {
        AppendRow(*m_fields,
                  {{"F_FORM", "99"}, {"F_TYPE", c.type}, {"F_LEN", c.len}, {"F_BLEN", c.blen}, {"F_DEC", c.dec}});
        char type = '?';
        int width = -1, dec = -1;
        m_sink->FieldFormat(&type, &width, &dec);
        EXPECT_EQ(type, c.wantType) << c.blen;
        EXPECT_EQ(width, c.wantWidth) << c.blen;
        EXPECT_EQ(dec, c.wantDec) << c.blen;
        m_sink->FieldFormat(nullptr, nullptr, nullptr);
    }
    EXPECT_TRUE(m_ui.Messages().empty());
}

TEST_F(FieldDefsTest, ValueListInTableOrderAndShownTexts)
{
    AppendRow(*m_combo, {{"C_ID", "NDS"}, {"C_NPP", "002"}, {"C_ITEM", Cp1251(" Двадцать ")}, {"C_CMP", "20"}});
    AppendRow(*m_combo, {{"C_ID", "NDS"}, {"C_NPP", "001"}, {"C_ITEM", Cp1251("Без НДС")}, {"C_CMP", "0"}});
    AppendRow(*m_combo, {{"C_ID", "NDSX"}, {"C_NPP", "001"}, {"C_ITEM", "other"}, {"C_CMP", "5"}});
    AppendRow(*m_combo, {{"C_ID", "KIND"}, {"C_NPP", "001"}, {"C_ITEM", Cp1251("Пять")}, {"C_CMP", "5"}});

    CValueList nds;
    ASSERT_TRUE(LoadValueList("NDS", nds));
    EXPECT_EQ(nds.stored, (std::vector<std::string>{"0", "20"}));
    EXPECT_EQ(nds.shown, (std::vector<std::string>{Cp1251("Без НДС"), Cp1251("Двадцать")}));

    CValueList kind;
    ASSERT_TRUE(LoadValueList("KIND", kind));
    EXPECT_EQ(ValueListText(kind, CValue::FromInt(5)), Cp1251("Пять"));
    EXPECT_EQ(ValueListText(kind, CValue::FromString("5")), Cp1251("Пять"));
    EXPECT_EQ(ValueListText(kind, CValue::FromString("7")), "7");

    CValueList none;
    ASSERT_TRUE(LoadValueList("NOPE", none));
    EXPECT_TRUE(none.stored.empty());
}

} // namespace
