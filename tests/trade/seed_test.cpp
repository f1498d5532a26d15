// The trade tables of a fresh program folder: each opens through the table list with all of its
// indexes and the fields of its seed source, and the tables of a sub-period or a year are made from
// their masters when first opened.
#include "tests/trade/trade_fixture.h"

#include "core/dbuse.h"
#include "tools/seed.h"
#include "tools/seedgen.h"

namespace {

// Compares the tables that the program creates with the seed sources they come from. Seed() parses
// the seed folder into m_seed, and the tests hold pointers into that vector while they open tables
// by number through a CDbUseSet and reach them with Table(). The set stays in scope for as long as
// its tables are used. Structure, created files, seeded rows and index keys are checked on open
// tables, while the popup test reads the parsed sources alone.
class TradeSeedTest : public CTradeFixture {
protected:
    const CSeedTable* Seed(int number)
    {
        // An empty vector means not loaded yet, so the folder is parsed once per test object. A
        // failed load is only recorded here; the caller then gets nullptr for a number that is not
        // in the vector.
        if (m_seed.empty()) {
            CSeedError e;
            EXPECT_TRUE(LoadSeedFolder(SeedSourceDir(), m_seed, e)) << e.Text();
        }
        for (const auto& t : m_seed)
            if (t.number == number)
                return &t;
        return nullptr;
    }
    // Filled by the first Seed() call, so a test that walks it directly must call Seed() before
    // that.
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
    // The first number is the table opened, the second the source compared with it: {38, 33} opens
    // table 38 and expects the fields and indexes of seed 33.
    for (auto [number, source] : kTradeTables) {
        const CSeedTable* seed = Seed(source);
        ASSERT_NE(seed, nullptr) << number;
        CDbUseSet use(number, 1);
        ASSERT_TRUE(use.Open(false, true)) << number;
        CDbTable& t = Table(number);
        EXPECT_EQ(t.GetIndexCount(), int(seed->indexes.size())) << number;
        // Fatal on a mismatch, because the loop below uses the seed's field count to index the
        // table's fields.
        ASSERT_EQ(t.GetFieldCount(), int(seed->fields.size())) << number;
        for (size_t i = 0; i < seed->fields.size(); ++i) {
            const CDbField& f = t.Fields()[i];
            EXPECT_EQ(f.name, seed->fields[i].name) << number;
            EXPECT_EQ(f.type, seed->fields[i].type) << number << " " << f.name;
            EXPECT_EQ(f.width, seed->fields[i].len) << number << " " << f.name;
            EXPECT_EQ(f.decimals, seed->fields[i].dec) << number << " " << f.name;
        }
        // Orders count from 1 and the seed's vector from 0, so order 1 is compared with
        // indexes[0].
        for (int order = 1; order <= t.GetIndexCount(); ++order)
            EXPECT_EQ(t.GetIndexKey(order), seed->indexes[size_t(order) - 1]) << number << " order " << order;
        // The organisations get the own firm at their first opening.
        EXPECT_EQ(int(t.GetRecordCount()), int(seed->rows.size()) + (number == 28)) << number;
    }
}

TEST_F(TradeSeedTest, SubPeriodAndYearTablesAreMadeFromTheirMasters)
{
    const auto year = m_dir / "WORK" / "2026";
    const std::string code = m_period.m_numberPrefix;
    // Must come before the opening below: it shows that the files found afterwards were made by
    // it.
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
    // The reads after a seek take the current record, so a failed seek has to end the test.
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

// Each record's key, as the engine stores it and as the sink builds it, for every order.
void ExpectSinkKeysMatchTheEngine(CDbTable& t)
{
    // A fatal check here leaves only this helper; the calling test goes on to its next table.
    ASSERT_NE(t.Events(), nullptr);
    int records = 0;
    for (int order = 1; order <= t.GetIndexCount(); ++order) {
        t.SetOrder(order);
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false)) {
            std::string engine, sink;
            // The engine's key is read with sink keys switched off, so that the sink's key is not
            // compared with itself.
            t.SetSinkKeys(false);
            t.GetCurrentKey(engine);
            t.SetSinkKeys(true);
            ASSERT_TRUE(t.Events()->GetKeyText(sink)) << t.TableNumber() << " order " << order;
            EXPECT_EQ(sink, engine) << t.TableNumber() << " order " << order;
            ++records;
        }
    }
    // An empty table would pass without a single comparison. The count grows once per record and
    // order: two records seen in three orders give 6.
    EXPECT_GT(records, 0) << t.TableNumber();
    t.SetOrder(1);
}

TEST_F(TradeSeedTest, SinkKeysAreTheEnginesKeys)
{
    CDbUseSet use(28, 1);
    use.Add(31, 1);
    use.Add(33, 1);
    use.Add(26, 1);
    ASSERT_TRUE(use.Open(false, true));
    AppendRow(Table(26),
              {{"T_CODE", "000001"}, {"NODE", "0000"}, {"T_NAME", "Гвозди строительные оцинкованные, 100 мм"}});
    AppendRow(Table(26), {{"T_CODE", "U00001"}, {"NODE", "U000"}, {"T_NAME", "Доставка"}});
    AppendRow(Table(28),
              {{"CODE", "00012"}, {"C_NAME", "Торговый дом Север и компания"}, {"C_COUNT", "ОПТ"}, {"A_CODE", "A-17"}});
    // Ё lies outside the run from А to Я in code page 1251, which tests keys that depend on letter
    // case or ranges.
    AppendRow(Table(28), {{"CODE", "00003"}, {"C_NAME", "Ёж"}});
    AppendRow(Table(31), {{"C_CODE", "20001"}, {"C_NAME", "Покупатель первый"}});
    // The lower code is appended second, so key order differs from record order.
    AppendRow(Table(31), {{"C_CODE", "10002"}, {"C_NAME", "Поставщик"}});
    CDbTable& docs = Table(33);
    AppendRow(docs,
              {{"D_NUM", "01030001"}, {"D_FROM", "20001"}, {"D_DATE", "20260305"}, {"S_CODE", "01"}, {"C_CODE", "01"}});
    // D_DATE and C_CODE stay unset, so keys over blank fields are compared too.
    AppendRow(docs, {{"D_NUM", "01030002"}, {"D_FROM", "10002"}, {"S_CODE", "01"}});
    for (int n : {26, 28, 31, 33})
        ExpectSinkKeysMatchTheEngine(Table(n));
}

TEST_F(TradeSeedTest, PopupTenNamesEachTypeWithoutAnotherTypesCode)
{
    const CSeedTable* items = nullptr;
    const CSeedTable* levels = nullptr;
    // Called only to fill m_seed; the two tables are then found by name.
    Seed(1);
    for (const auto& t : m_seed) {
        if (t.name == "MITEM")
            items = &t;
        if (t.name == "MLEVEL")
            levels = &t;
    }
    ASSERT_NE(items, nullptr);
    ASSERT_NE(levels, nullptr);
    bool popup = false;
    for (const auto& r : levels->rows)
        popup = popup || (levels->Value(r, "M_ID") == "10" && levels->Value(r, "M_LEVEL") == "0");
    EXPECT_TRUE(popup);
    const std::vector<std::string> codes = {"00", "10", "11", "12", "13", "14", "15", "20", "21",
                                            "22", "23", "25", "2C", "2K", "2P", "31", "32"};
    std::vector<std::string> texts;
    for (const auto& r : items->rows)
        if (items->Value(r, "M_ID") == "10")
            texts.push_back(items->Value(r, "S_NAME"));
    // The loop pairs texts and codes by position, so the counts must agree and the source rows
    // must stand in the order of the list.
    ASSERT_EQ(texts.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(texts[i].substr(0, 3), codes[i] + " ");
        // The list also holds "24" and "2T", which no entry has as its own code, so they are
        // barred from every text. The search covers the whole text: an entry "10" that mentioned
        // 2026 would fail on "20".
        for (const char* other : {"00", "10", "11", "12", "13", "14", "15", "20", "21", "22", "23", "24", "25", "2C",
                                  "2K", "2P", "2T", "31", "32"})
            if (codes[i] != other) {
                EXPECT_EQ(texts[i].find(other), std::string::npos) << texts[i] << " holds " << other;
            }
    }
}

} // namespace
