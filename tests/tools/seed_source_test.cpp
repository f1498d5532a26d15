// The seed source itself: every file parses, survives a round trip through the formatter, and the
// tables agree with each other (the table list, the files, the version rows).
#include "tests/tools/seed_fixture.h"

#include "xbase/codepage.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

class SeedSource : public SeedSourceTest {
protected:
    void SetUp() override
    {
        SeedSourceTest::SetUp();
        m_bases = &Table("BASES");
    }

    const CSeedRow* BasesRow(int number) const
    {
        for (const auto& r : m_bases->rows)
            if (std::stoi(m_bases->Value(r, "BS_ID")) == number)
                return &r;
        return nullptr;
    }

    const CSeedTable* m_bases = nullptr;
};

TEST_F(SeedSource, EveryTableSurvivesTheFormatter)
{
    for (const auto& t : m_tables) {
        std::string text;
        CSeedError e;
        ASSERT_TRUE(FormatSeed(t, text, e)) << e.Text();
        CSeedTable back;
        ASSERT_TRUE(ParseSeed(text, t.source, back, e)) << e.Text();
        EXPECT_EQ(back.name, t.name);
        EXPECT_EQ(back.number, t.number);
        EXPECT_EQ(back.files, t.files);
        EXPECT_EQ(back.indexes, t.indexes);
        ASSERT_EQ(back.fields.size(), t.fields.size()) << t.source;
        for (size_t i = 0; i < t.fields.size(); ++i) {
            EXPECT_EQ(back.fields[i].name, t.fields[i].name);
            EXPECT_EQ(back.fields[i].type, t.fields[i].type);
            EXPECT_EQ(back.fields[i].len, t.fields[i].len);
            EXPECT_EQ(back.fields[i].dec, t.fields[i].dec);
            EXPECT_EQ(back.fields[i].raw, t.fields[i].raw);
        }
        ASSERT_EQ(back.rows.size(), t.rows.size()) << t.source;
        for (size_t i = 0; i < t.rows.size(); ++i)
            EXPECT_EQ(back.rows[i].values, t.rows[i].values) << t.source << " row " << i;
    }
}

TEST_F(SeedSource, TableListIsAscendingWithUniqueAliases)
{
    int last = 0;
    std::set<std::string> aliases;
    for (const auto& r : m_bases->rows) {
        int id = std::stoi(m_bases->Value(r, "BS_ID"));
        EXPECT_GT(id, last) << "line " << r.line;
        EXPECT_LT(id, 248) << "line " << r.line;
        last = id;
        const std::string& alias = m_bases->Value(r, "BS_ALIAS");
        EXPECT_FALSE(alias.empty()) << "line " << r.line;
        EXPECT_TRUE(aliases.insert(alias).second) << alias;
        // A table without a file-name block asks for its file: only the any-file table does.
        EXPECT_EQ(m_bases->Value(r, "BS_NAME").empty(), id == 10) << "line " << r.line;
    }
    EXPECT_EQ(m_bases->rows.size(), 52u);
}

TEST_F(SeedSource, EverySeededTableHasItsRowAndFiles)
{
    for (const auto& t : m_tables) {
        if (t.number == 0 || t.number >= 248)
            continue;
        const CSeedRow* r = BasesRow(t.number);
        ASSERT_NE(r, nullptr) << t.source;
        EXPECT_EQ(std::stoi(m_bases->Value(*r, "BS_IDX")), int(t.indexes.size())) << t.source;
        const std::string& block = m_bases->Value(*r, "BS_NAME");
        for (const auto& f : t.files) {
            std::string base = f.substr(f.rfind('\\') + 1);
            EXPECT_NE(block.find("\"" + base + "\""), std::string::npos) << t.source << ": " << f;
            if (f.rfind("TEMPL\\", 0) == 0) {
                EXPECT_NE(block.find("Tmpl_Dir"), std::string::npos) << t.source;
            }
        }
        // Tables 14 and up follow the firm: one copy in the first firm's folder, one master copy;
        // tables of a year or sub-period folder only the master, from which their files are made.
        bool firm = t.number >= 14;
        bool byPeriod = block.find("Y_DIR") != std::string::npos;
        EXPECT_EQ(t.files.size(), firm && !byPeriod ? 2u : 1u) << t.source;
        if (byPeriod) {
            EXPECT_EQ(t.files[0].rfind("TEMPL\\", 0), 0u) << t.source;
        }
    }
}

TEST_F(SeedSource, FirmFilesHaveTheirVersionRows)
{
    const CSeedTable* upd = &Table("BSUPD");
    std::map<std::string, const CSeedRow*> rows;
    for (const auto& r : upd->rows)
        rows[upd->Value(r, "BS_NAME")] = &r;
    size_t expected = 0;
    for (const auto& t : m_tables)
        for (const auto& f : t.files) {
            if (f.rfind("WORK\\", 0) != 0 || t.number == 0 || t.number >= 248)
                continue;
            ++expected;
            std::string rel = f.substr(5) + ".dbf";
            for (char& c : rel)
                c = char(LowerCp1251((unsigned char)c));
            ASSERT_TRUE(rows.count(rel)) << rel;
            const CSeedRow& v = *rows[rel];
            char id[3];
            snprintf(id, sizeof id, "%02d", t.number);
            EXPECT_EQ(upd->Value(v, "BS_ID"), id) << rel;
            EXPECT_EQ(upd->Value(v, "LAST_VER"), m_bases->Value(*BasesRow(t.number), "BS_VER")) << rel;
            EXPECT_EQ(upd->Value(v, "OK"), "T") << rel;
        }
    EXPECT_EQ(upd->rows.size(), expected);
}

// Selected rows are filled with W_BKSLT and written in W_TXTSLT, neither with a default for 0: a
// window of rows that left both at 0 showed its selected rows black on black.
TEST_F(SeedSource, EveryWindowOfRowsShowsItsSelectedRows)
{
    const CSeedTable& windows = Table("WINDOWS");
    const auto colour = [&](const CSeedRow& r, const char* field) {
        const std::string text = windows.Value(r, field);
        return text.empty() ? 0L : std::stol(text);
    };
    int checked = 0;
    for (const auto& r : windows.rows) {
        const std::string type = windows.Value(r, "W_TTYPE");
        if (type != "2" && type != "3" && type != "5")
            continue;
        ++checked;
        EXPECT_NE(colour(r, "W_BKSLT"), colour(r, "W_TXTSLT")) << "window " << windows.Value(r, "W_ID");
    }
    EXPECT_GT(checked, 10);
}

TEST_F(SeedSource, AdministratorStartsWithTheNoPasswordMarker)
{
    const CSeedTable* users = &Table("USERS");
    ASSERT_EQ(users->rows.size(), 1u);
    EXPECT_EQ(users->Value(users->rows[0], "R_CODE"), "00");
    EXPECT_EQ(users->Value(users->rows[0], "UPASS"), "$none$");
    EXPECT_EQ(users->Value(users->rows[0], "U_FRW"), "");
    // A libsodium hash string (crypto_pwhash_STRBYTES = 128 with its terminating zero) must fit.
    EXPECT_GE(users->fields[users->FieldIndex("UPASS")].len, 127);
}

} // namespace
