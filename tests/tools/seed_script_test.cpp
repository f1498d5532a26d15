// The expressions the seed carries, through our interpreter: they compile, the file-name blocks of
// the table list name the very files the seed writes, and the saved variables evaluate.
#include "tests/tools/seed_fixture.h"

#include "core/eval.h"
#include "core/tableaccess.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <strings.h>

namespace {

const std::string kSys = "C:\\LARIMOS\\";

// The script library arrives later; the seed's calls only need to be known names, and the
// sub-period code a fixed one.
int StubText(CEval&, CEvalArgs&, CValue& result)
{
    result = CValue::FromString("");
    return 0;
}
// LEN as the library defines it, for the kinds the seed passes: 0 for NIL, 1 for a logical.
int StubLen(CEval&, CEvalArgs& args, CValue& result)
{
    int n = 0;
    if (args.count > 0 && !args[0].IsNil())
        n = args[0].IsLogical() ? 1 : int(CValue(args[0]).ToText().size());
    result = CValue::FromInt(n);
    return 0;
}
int StubPeriodCode(CEval&, CEvalArgs&, CValue& result)
{
    result = CValue::FromString("0301");
    return 0;
}

// The seed's firms table as the interpreter sees it: its one record, all character fields.
class CSeedFirms : public CTableFields {
public:
    explicit CSeedFirms(const CSeedTable& t) : m_table(t), m_values(t.rows.at(0).values) {}
    bool IsOpen() const override { return true; }
    std::string Alias() const override { return "FIRMS"; }
    uint64_t LayoutId() const override { return m_layout; }
    int GetFieldIndex(const std::string& name) const override { return m_table.FieldIndex(name); }
    bool GetValue(int field, CValue& out) override
    {
        out = CValue::FromString(m_values.at(field).c_str());
        return true;
    }
    bool PutValueAt(int field, const CValue& value) override
    {
        m_values.at(field) = CValue(value).ToText();
        return true;
    }
    const std::string& Value(const std::string& field) const { return m_values.at(m_table.FieldIndex(field)); }

private:
    const CSeedTable& m_table;
    std::vector<std::string> m_values;
    uint64_t m_layout = NewTableLayoutId();
};

// Aliases from the table list; table 9 is the only one with a record.
class CSeedTables : public CTableAccess {
public:
    CSeedTables(const CSeedTable& bases, const CSeedTable& firms) : m_bases(bases), m_firms(firms) {}
    CTableFields* GetTableByNumber(int number) override { return number == 9 ? &m_firms : nullptr; }
    int FindTableNumber(const std::string& alias) override
    {
        for (const auto& r : m_bases.rows)
            if (strcasecmp(m_bases.Value(r, "BS_ALIAS").c_str(), alias.c_str()) == 0)
                return std::stoi(m_bases.Value(r, "BS_ID"));
        return -1;
    }
    CSeedFirms& Firms() { return m_firms; }

private:
    const CSeedTable& m_bases;
    CSeedFirms m_firms;
};

class SeedScripts : public SeedSourceTest {
protected:
    void SetUp() override
    {
        SeedSourceTest::SetUp();
        m_eval.SetShowErrors(false);
        m_eval.AddFunction("SUBSTR", StubText);
        m_eval.AddFunction("UPPER", StubText);
        m_eval.AddFunction("Fd_Npp", StubPeriodCode);
        m_eval.AddFunction("LEN", StubLen);
        m_eval.AddVariable("Y_DIR", CValue::FromString((kSys + "WORK\\2026\\").c_str()));
        m_access = std::make_unique<CSeedTables>(Table("BASES"), Table("FIRMS"));
        m_eval.SetTableAccess(m_access.get());
    }
    void TearDown() override { m_eval.SetTableAccess(nullptr); }

    std::string FileName(const std::string& block, int mode)
    {
        CValue code, arg = CValue::FromInt(mode), result;
        EXPECT_TRUE(m_eval.Compile(block, code)) << block;
        EXPECT_TRUE(m_eval.Run(code, &result, 1, &arg)) << block;
        return result.ToText();
    }

    CEval m_eval{kSys};
    std::unique_ptr<CSeedTables> m_access;
};

TEST_F(SeedScripts, EveryExpressionCompiles)
{
    const std::map<std::string, std::vector<std::string>> code = {
        {"FIELDS", {"F_BLEN", "F_DISP", "F_INC", "F_BSRCH", "F_VALID"}},
        {"BASES", {"BS_INC", "BS_NAME", "BS_VALID", "BAPP", "BDEL", "BS_UP", "BS_OLD"}},
        {"MLEVEL", {"M_INC", "R_INC"}},
        {"MITEM", {"M_INC", "R_INC", "S_BDISP", "S_BALLOW", "S_BPOST", "S_BNEXT", "S_BDEL"}},
        {"SYSVARS", {"VAR_VALUE"}},
        {"FIRMVARS", {"VAR_VALUE"}},
    };
    for (const auto& [table, fields] : code) {
        const CSeedTable& t = Table(table);
        for (const auto& row : t.rows)
            for (const auto& f : fields) {
                CValue block;
                const std::string& text = t.Value(row, f);
                EXPECT_TRUE(m_eval.Compile(text, block))
                    << t.source << ":" << row.line << " " << f << ": " << text << " (" << m_eval.LastError() << ")";
            }
    }
}

TEST_F(SeedScripts, FileNameBlocksNameTheSeededFiles)
{
    const CSeedTable& bases = Table("BASES");
    std::map<int, const CSeedRow*> rows;
    for (const auto& r : bases.rows)
        rows[std::stoi(bases.Value(r, "BS_ID"))] = &r;
    for (const auto& t : m_tables) {
        if (t.number == 0 || t.number >= 248)
            continue;
        std::string own, master;
        for (const auto& f : t.files)
            (f.rfind("TEMPL\\", 0) == 0 ? master : own) = kSys + f;
        const std::string& block = bases.Value(*rows.at(t.number), "BS_NAME");
        EXPECT_EQ(FileName(block, 1), master) << t.source;
        // Tables of a year or sub-period folder are seeded as their master alone.
        if (own.empty() && block.find("Y_DIR") != std::string::npos) {
            EXPECT_EQ(FileName(block, 0).rfind(kSys + "WORK\\2026\\", 0), 0u) << t.source;
            continue;
        }
        EXPECT_EQ(FileName(block, 0), own) << t.source;
        // The copies an upgrade brings up to date: the firm's own file, none for the program's.
        EXPECT_EQ(FileName(block, 2), t.number >= 14 ? own : "") << t.source;
    }
    // Tables still without seed files: their files follow the firm, their master copies the template folder.
    for (const auto& [n, r] : rows) {
        if (n < 25)
            continue;
        const std::string& block = bases.Value(*r, "BS_NAME");
        EXPECT_EQ(FileName(block, 1).rfind(kSys + "TEMPL\\", 0), 0u) << n;
        EXPECT_EQ(FileName(block, 0).rfind(kSys + "WORK\\", 0), 0u) << n;
    }
}

TEST_F(SeedScripts, SubPeriodFilesAndTheirUpgradeMask)
{
    const CSeedTable& bases = Table("BASES");
    for (const auto& r : bases.rows) {
        if (bases.Value(r, "BS_ALIAS") != "DOCS")
            continue;
        const std::string& block = bases.Value(r, "BS_NAME");
        EXPECT_EQ(FileName(block, 0), kSys + "WORK\\2026\\0301DOC");
        EXPECT_EQ(FileName(block, 1), kSys + "TEMPL\\DOCS");
        EXPECT_EQ(FileName(block, 2), kSys + "WORK\\2026\\????DOC");
        return;
    }
    FAIL() << "no DOCS row";
}

// The first start's firm parameters: each row reads its field of the firm with no argument and
// stores a new value when it is given one with the store flag.
TEST_F(SeedScripts, FirmParameterRowsReadAndStoreTheirField)
{
    const CSeedTable& defs = Table("FIELDS");
    int rows = 0;
    for (const auto& row : defs.rows) {
        if (defs.Value(row, "F_FORM") != "15")
            continue;
        ++rows;
        const std::string& text = defs.Value(row, "F_DISP");
        std::string field = text.substr(text.rfind("FIRMS->") + 7);
        field.erase(field.find(':'));
        CValue block, value;
        ASSERT_TRUE(m_eval.Compile(text, block)) << text;
        ASSERT_TRUE(m_eval.Run(block, &value)) << text;
        EXPECT_EQ(value.ToText(), m_access->Firms().Value(field)) << text;
        CValue fresh = CValue::FromString("Новое"), flag = CValue::FromLogical(true);
        ASSERT_TRUE(m_eval.Run(block, nullptr, 2, &fresh, &flag)) << text;
        EXPECT_EQ(m_access->Firms().Value(field), "Новое") << text;
    }
    EXPECT_EQ(rows, 8);
}

TEST_F(SeedScripts, SavedVariablesEvaluate)
{
    const CSeedTable& vars = Table("SYSVARS");
    for (const auto& row : vars.rows) {
        CValue value;
        EXPECT_TRUE(m_eval.EvalText(vars.Value(row, "VAR_VALUE"), &value)) << vars.Value(row, "VAR_NAME");
        EXPECT_FALSE(value.IsNil()) << vars.Value(row, "VAR_NAME");
    }
}

} // namespace
