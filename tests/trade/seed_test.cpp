// The trade tables of a fresh program folder: each opens through the table list with all of its
// indexes and the fields of its seed source, and the tables of a sub-period or a year are made from
// their masters when first opened.
#include "tests/trade/trade_fixture.h"

#include "core/dbuse.h"
#include "tools/seed.h"
#include "tools/seedgen.h"

namespace {

class TradeSeedTest : public CTradeFixture {
protected:
    const CSeedTable* Seed(int number)
    {
        if (m_seed.empty()) {
            CSeedError e;
            EXPECT_TRUE(LoadSeedFolder(SeedSourceDir(), m_seed, e)) << e.Text();
        }
        for (const auto& t : m_seed)
            if (t.number == number)
                return &t;
        return nullptr;
    }
    std::vector<CSeedTable> m_seed;
};

// Every trade table with its seed source: the tables that share another's layout name it.
const std::pair<int, int> kTradeTables[] = {
    {25, 25}, {26, 26}, {27, 27}, {28, 28}, {29, 29}, {30, 30}, {31, 31}, {33, 33}, {34, 34}, {35, 35}, {36, 36},
    {37, 37}, {38, 33}, {39, 34}, {40, 40}, {43, 43}, {44, 44}, {47, 47}, {49, 49}, {50, 50}, {51, 51}, {52, 52},
    {53, 53}, {54, 54}, {55, 55}, {56, 56}, {57, 57}, {61, 61}, {63, 63}, {64, 64}, {71, 71},
};

TEST_F(TradeSeedTest, EveryTradeTableOpensWithItsIndexesAndFields)
{
    for (auto [number, source] : kTradeTables) {
        const CSeedTable* seed = Seed(source);
        ASSERT_NE(seed, nullptr) << number;
        CDbUseSet use(number, 1);
        ASSERT_TRUE(use.Open(false, true)) << number;
        CDbTable& t = Table(number);
        EXPECT_EQ(t.GetIndexCount(), int(seed->indexes.size())) << number;
        ASSERT_EQ(t.GetFieldCount(), int(seed->fields.size())) << number;
        for (size_t i = 0; i < seed->fields.size(); ++i) {
            const CDbField& f = t.Fields()[i];
            EXPECT_EQ(f.name, seed->fields[i].name) << number;
            EXPECT_EQ(f.type, seed->fields[i].type) << number << " " << f.name;
            EXPECT_EQ(f.width, seed->fields[i].len) << number << " " << f.name;
            EXPECT_EQ(f.decimals, seed->fields[i].dec) << number << " " << f.name;
        }
        for (int order = 1; order <= t.GetIndexCount(); ++order)
            EXPECT_EQ(t.GetIndexKey(order), seed->indexes[size_t(order) - 1]) << number << " order " << order;
        EXPECT_EQ(int(t.GetRecordCount()), int(seed->rows.size())) << number;
    }
}

TEST_F(TradeSeedTest, SubPeriodAndYearTablesAreMadeFromTheirMasters)
{
    const auto year = m_dir / "WORK" / "2026";
    const std::string code = m_period.m_numberPrefix;
    EXPECT_FALSE(std::filesystem::exists(year / (code + "DOC.DBF")));
    {
        CDbUseSet use(33, 1);
        use.Add(34, 1);
        use.Add(53, 1);
        ASSERT_TRUE(use.Open(false, true));
    }
    for (const char* f : {"DOC.DBF", "DOC.NTX", "DOC___.NTX", "LIN.DBF", "LIN___.NTX"})
        EXPECT_TRUE(std::filesystem::exists(year / (code + f))) << f;
    EXPECT_TRUE(std::filesystem::exists(year / "MONEYDAY.DBF"));
}

TEST_F(TradeSeedTest, SeedRowsOfTheClassifierAndStores)
{
    CDbUseSet use(25, 1);
    use.Add(27, 1);
    ASSERT_TRUE(use.Open());
    CDbTable& cls = Table(25);
    ASSERT_TRUE(cls.Seek("****", false));
    EXPECT_EQ(cls.GetTrimmedTextByName("UP_NODE"), "####");
    EXPECT_TRUE(cls.GetLogical(cls.GetFieldIndex("ROOT")));
    for (const char* node : {"0000", "U000", "T000", "P000"}) {
        ASSERT_TRUE(cls.Seek(node, false)) << node;
        EXPECT_EQ(cls.GetTrimmedTextByName("UP_NODE"), "****") << node;
    }
    CDbTable& stores = Table(27);
    ASSERT_TRUE(stores.Seek("01", false));
    EXPECT_EQ(stores.GetTrimmedTextByName("F_CODE"), "00000");
    EXPECT_EQ(stores.GetIntByName("N_REP"), 1);
}

} // namespace
