// The generator: the program folder it writes holds the seed source's structures and rows, read
// back through our engine and through Debian's python3-dbf.
#include "tests/tools/seed_fixture.h"
#include "tools/seedgen.h"

#include "xbase/codepage.h"
#include "xbase/table.h"
#include "tests/xbase/xbok.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class CTempDir {
public:
    CTempDir()
    {
        char tmpl[] = "/tmp/larimos-seed-XXXXXX";
        m_path = mkdtemp(tmpl);
    }
    ~CTempDir()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string Json(const std::string& s)
{
    std::string r = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\')
            r += '\\', r += char(c);
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            r += buf;
        } else
            r += char(c);
    }
    return r + "\"";
}

// What python3-dbf must find in the files of the tables, in the checker's form.
std::string Expectation(const std::vector<CSeedTable>& tables, const std::string& dir)
{
    std::string j = "[";
    for (const auto& t : tables)
        for (const auto& file : t.files) {
            if (j.size() > 1)
                j += ",\n";
            j += "{\"path\": " + Json(SeedFilePath(dir, file, ".DBF")) + ", \"fields\": [";
            for (size_t i = 0; i < t.fields.size(); ++i) {
                const auto& f = t.fields[i];
                j += std::string(i ? ", " : "") + "[" + Json(f.name) + ", \"" + f.type + "\", " + std::to_string(f.len)
                     + ", " + std::to_string(f.dec) + "]";
            }
            j += "], \"rows\": [";
            for (size_t r = 0; r < t.rows.size(); ++r) {
                j += r ? ", [" : "[";
                for (size_t i = 0; i < t.rows[r].values.size(); ++i)
                    j += (i ? ", " : "") + Json(Cp1251ToUtf8(t.rows[r].values[i]));
                j += "]";
            }
            j += "], \"indexes\": [";
            for (size_t n = 0; n < t.indexes.size(); ++n)
                j += std::string(n ? ", " : "") + "[" + Json(SeedIndexPath(dir, file, int(n))) + ", "
                     + Json(Cp1251ToUtf8(t.indexes[n])) + "]";
            j += "]}";
        }
    return j + "]\n";
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the independent reader over the tables' files in dir; its report on failure.
bool PythonAgrees(const std::vector<CSeedTable>& tables, const std::string& dir, std::string& report)
{
    std::string expected = dir + "/expected.json", out = dir + "/dbfcheck.out";
    std::ofstream(expected) << Expectation(tables, dir);
    std::string cmd = "/usr/bin/python3 '" + std::string(LARIMOS_SOURCE_DIR) + "/tests/tools/dbfcheck.py' '" + expected
                      + "' >'" + out + "' 2>&1";
    int rc = std::system(cmd.c_str());
    report = ReadFile(out);
    return rc == 0;
}

// The stored text of a field of the current record as the seed source gives it.
std::string StoredValue(CXbTable& table, const CSeedField& f, int index)
{
    const char* rec = table.RecordData();
    std::string v(rec + table.Fields()[index].offset, f.len);
    if (f.type == 'M') {
        EXPECT_EQ(table.ReadMemo(index, &v), XB_OK);
    } else if (f.type == 'N') {
        v.erase(0, v.find_first_not_of(' '));
    }
    if (f.type != 'M')
        v.erase(v.find_last_not_of(' ') + 1);
    if (!f.raw)
        Cp866ToCp1251(v.data(), v.size());
    return v;
}

void ExpectEngineReadsTable(const CSeedTable& t, const std::string& dir)
{
    for (const auto& file : t.files) {
        CXbTable table;
        ASSERT_EQ(table.Open(SeedFilePath(dir, file, ".DBF"), XbOpenMode::ReadOnly), XB_OK) << file;
        ASSERT_EQ(table.Fields().size(), t.fields.size()) << file;
        ASSERT_EQ(table.RecordCount(), t.rows.size()) << file;
        for (size_t r = 0; r < t.rows.size(); ++r) {
            ASSERT_EQ(table.GoTo(uint32_t(r + 1)), XB_OK);
            for (size_t i = 0; i < t.fields.size(); ++i)
                EXPECT_EQ(StoredValue(table, t.fields[i], int(i)), t.rows[r].values[i])
                    << file << " record " << r + 1 << " " << t.fields[i].name;
        }
        // Every index covers every record.
        for (size_t n = 0; n < t.indexes.size(); ++n) {
            ASSERT_EQ(table.OpenIndex(SeedIndexPath(dir, file, int(n))), XB_OK) << file << " index " << n;
            std::string key = t.indexes[n];
            Cp1251ToCp866(key.data(), key.size());
            EXPECT_EQ(table.KeyExpression(), key) << file << " index " << n;
            uint32_t seen = 0;
            for (bool ok = XbOk(table.GoTop()); ok && !table.Eof(); ok = XbOk(table.Skip(1)))
                ++seen;
            EXPECT_EQ(seen, t.rows.size()) << file << " index " << n;
        }
    }
}

class SeedGen : public SeedSourceTest {
protected:
    CTempDir m_dir;
};

TEST_F(SeedGen, ProgramFolderHoldsTheSeedAsOurEngineReadsIt)
{
    std::string error;
    ASSERT_TRUE(WriteSeedFolder(m_tables, m_dir.Path(), error)) << error;
    for (const char* f :
         {"BASES.DBF", "BASES.NTX", "BSREG.DBF", "BSREG.NTX", "USERS.DBF", "TEMPL/EMPTY.DBF", "TEMPL/BLANKS.DBF",
          "TEMPL/BLANKS_.NTX", "WORK/BCELLS.DBT", "WORK/BSUPD.DBF", "WORK/BSUPD.NTX"})
        EXPECT_TRUE(fs::exists(m_dir.Path() + "/" + f)) << f;
    for (const auto& t : m_tables) {
        SCOPED_TRACE(t.source);
        ExpectEngineReadsTable(t, m_dir.Path());
    }
}

TEST_F(SeedGen, PythonDbfReadsTheStructuresAndRows)
{
    std::string error, report;
    ASSERT_TRUE(WriteSeedFolder(m_tables, m_dir.Path(), error)) << error;
    EXPECT_TRUE(PythonAgrees(m_tables, m_dir.Path(), report)) << report;
}

TEST_F(SeedGen, TableListIndexRunsByNumber)
{
    std::string error;
    ASSERT_TRUE(WriteSeedFolder(m_tables, m_dir.Path(), error)) << error;
    CXbTable bases;
    ASSERT_EQ(bases.Open(m_dir.Path() + "/BASES.DBF", XbOpenMode::ReadOnly), XB_OK);
    ASSERT_EQ(bases.OpenIndex(m_dir.Path() + "/BASES.NTX"), XB_OK);
    int field = bases.FieldIndex("BS_ID"), last = 0;
    ASSERT_GE(field, 0);
    for (bool ok = XbOk(bases.GoTop()); ok && !bases.Eof(); ok = XbOk(bases.Skip(1))) {
        int id = std::atoi(std::string(bases.RecordData() + bases.Fields()[field].offset, 3).c_str());
        EXPECT_GT(id, last);
        last = id;
    }
    EXPECT_EQ(last, 71);
}

// Values the format must carry to the file byte for byte: Cyrillic converted to CP866, raw fields
// left alone, blocks with leading blanks and line breaks, memo texts, every field type.
const char* kEdgeTable = R"(table  EDGE
number 0
file   SUB\DIR\EDGE
index  UPPER(NAME)
index  STR(QTY,7,2)+DTOS(DAY)
field  NAME  C 12
field  QTY   N 7 2
field  DAY   D
field  OK    L
field  PASS  C 10 raw
field  NOTE  M

row
NAME = Ёлка-Пп
QTY  = -12.5
DAY  = 20000229
OK   = F
PASS = $x|"'\
NOTE <<END
  строка 1
строка 2 "в кавычках" |a,b|
END

row
NAME <<.
  отступ
.

row
)";

TEST_F(SeedGen, EdgeValuesReachTheFileExactly)
{
    CSeedTable t;
    CSeedError e;
    ASSERT_TRUE(ParseSeed(kEdgeTable, "edge.txt", t, e)) << e.Text();
    std::string error, report;
    ASSERT_TRUE(WriteSeedTable(t, m_dir.Path(), error)) << error;
    ExpectEngineReadsTable(t, m_dir.Path());
    EXPECT_TRUE(PythonAgrees({t}, m_dir.Path(), report)) << report;
    // 'Ё' is 0xF0 in CP866 (0xA8 in CP1251): the file holds the DOS code page.
    std::string dbf = ReadFile(m_dir.Path() + "/SUB/DIR/EDGE.DBF");
    EXPECT_NE(dbf.find("\xF0\xAB\xAA\xA0-\x8F\xAF"), std::string::npos);
}

TEST_F(SeedGen, RewritingReplacesStaleFiles)
{
    CSeedTable t;
    CSeedError e;
    ASSERT_TRUE(ParseSeed(kEdgeTable, "edge.txt", t, e)) << e.Text();
    std::string error;
    ASSERT_TRUE(WriteSeedTable(t, m_dir.Path(), error)) << error;
    std::ofstream(m_dir.Path() + "/SUB/DIR/EDGE__.NTX") << "stale";
    t.indexes.pop_back();
    t.rows.pop_back();
    ASSERT_TRUE(WriteSeedTable(t, m_dir.Path(), error)) << error;
    EXPECT_FALSE(fs::exists(m_dir.Path() + "/SUB/DIR/EDGE_.NTX"));
    EXPECT_FALSE(fs::exists(m_dir.Path() + "/SUB/DIR/EDGE__.NTX"));
    ExpectEngineReadsTable(t, m_dir.Path());
}

TEST_F(SeedGen, FailuresNameTheFile)
{
    CSeedTable t;
    CSeedError e;
    ASSERT_TRUE(ParseSeed(kEdgeTable, "edge.txt", t, e)) << e.Text();
    std::ofstream(m_dir.Path() + "/SUB") << "a file where the folder should be";
    std::string error;
    EXPECT_FALSE(WriteSeedTable(t, m_dir.Path(), error));
    EXPECT_NE(error.find("SUB"), std::string::npos) << error;

    ASSERT_TRUE(ParseSeed(kEdgeTable, "edge.txt", t, e)) << e.Text();
    t.files = {"BAD"};
    t.indexes = {"NO_SUCH_FIELD"};
    EXPECT_FALSE(WriteSeedTable(t, m_dir.Path(), error));
    EXPECT_NE(error.find("BAD.NTX"), std::string::npos) << error;
}

} // namespace
