// The DBF export: its structure, its rows read back by an independent reader, and every way it
// can fail leaving the window as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/windows/windows_fixture.h"
#include "windows/dbfexport.h"

namespace {

// Rows as an array of arrays, one column per element.
class CArraySource : public CExportSource {
public:
    const std::vector<CTblCol>& ExportColumns() override { return columns; }
    // Begin and end move depth in opposite directions, so a depth of 0 after an export shows that
    // the two calls were paired, whichever way the export ended.
    void BeginExport() override { ++depth, ++phases; }
    void EndExport() override { --depth; }
    bool ExportFirstRow() override
    {
        row = 0;
        return row < rows;
    }
    // Steps before it compares. With rows = 3 the first row is 0, two calls give 1 and 2, and the
    // next returns false.
    bool ExportNextRow() override { return ++row < rows; }
    void ExportCellValue(int column, CValue& value) override { value = values(row, column); }
    // Gives a mark such as t1.0 for row 1, column 0, which differs from the r1 that the value
    // function gives, so text written in place of a value would show in the file.
    void ExportCellText(int column, std::string& out) override
    {
        out = "t" + std::to_string(row) + "." + std::to_string(column);
    }

    std::vector<CTblCol> columns;
    std::function<CValue(int, int)> values;
    int rows = 0;
    int row = 0;
    int depth = 0;
    int phases = 0;
};

// With shown false the column is left out of the structure but still takes up a number in the
// field names.
CTblCol Col(char type, int width, int decimals, bool shown = true)
{
    CTblCol c;
    c.Setup(nullptr, "t", "", type, width, decimals, {}, -1);
    c.m_included = shown;
    return c;
}

// Joins the name, type, width and decimals of one field into a string such as "F1 N 4 2", so that
// a single comparison checks all four.
std::string Field(const CValue& structure, int i)
{
    const CValue& f = structure.At(i);
    return std::string(f.At(0).TextView()) + " " + std::string(f.At(1).TextView()) + " "
           + std::to_string(f.At(2).ToInt()) + " " + std::to_string(f.At(3).ToInt());
}

} // namespace

TEST(DbfExportStructure, WidthsStayInsideTheEngineLimits)
{
    // Widths are pulled into range: C from 0 to 1 and from 300 to 255, N from 25 to 20. N 3.2
    // grows to 4, room for one digit, the point and two decimals, and 18 decimals are cut to 15. U
    // and X are written as C, and D, L and M take 8, 1 and 10 in place of the widths given.
    struct Case {
        char type;
        int width, decimals;
        const char* want;
    } cases[] = {
        {'C', 0, 0, "F1 C 1 0"}, {'C', 300, 0, "F1 C 255 0"}, {'U', 12, 3, "F1 C 12 0"},   {'X', 0, 0, "F1 C 2 0"},
        {'N', 3, 2, "F1 N 4 2"}, {'N', 25, 2, "F1 N 20 2"},   {'N', 20, 18, "F1 N 20 15"}, {'N', 0, 0, "F1 N 1 0"},
        {'D', 3, 0, "F1 D 8 0"}, {'L', 5, 0, "F1 L 1 0"},     {'M', 40, 0, "F1 M 10 0"},
    };
    for (const Case& c : cases) {
        const CValue s = BuildExportStructure({Col(c.type, c.width, c.decimals)});
        ASSERT_EQ(s.Count(), 1);
        EXPECT_EQ(Field(s, 0), c.want) << c.type << c.width << "." << c.decimals;
    }
    // Hidden columns leave gaps in the names.
    const CValue s = BuildExportStructure({Col('C', 5, 0), Col('C', 5, 0, false), Col('D', 8, 0), Col('N', 3, 2)});
    ASSERT_EQ(s.Count(), 3);
    EXPECT_EQ(Field(s, 0), "F1 C 5 0");
    EXPECT_EQ(Field(s, 1), "F3 D 8 0");
    EXPECT_EQ(Field(s, 2), "F4 N 4 2");
}

class DbfExportTest : public WindowsTest {
protected:
    DbfExportTest()
    {
        src.columns = {Col('C', 6, 0), Col('C', 5, 0, false), Col('D', 8, 0), Col('N', 3, 2)};
        // Column 1 is hidden and has no case of its own. The date's last digit is row % 10, which
        // keeps the day between 10 and 19, so the key stays a valid date with 250 rows too.
        src.values = [](int row, int column) {
            switch (column) {
            case 0: return CValue::FromString(("r" + std::to_string(row)).c_str());
            case 2: return CValue::FromDateKey("2026031" + std::to_string(row % 10));
            default: return CValue::FromNumber(row + 0.25, 4, 2);
            }
        };
    }
    std::string Out() const { return File("OUT.DBF"); }

    CArraySource src;
};

TEST_F(DbfExportTest, RowsAreReadBackByAnIndependentReader)
{
    src.rows = 3;
    // The export is called without a path, so it asks for one, and this is the answer.
    ui.AnswerFile(Out());
    ASSERT_TRUE(ExportRowsToDbf(src));
    EXPECT_EQ(src.depth, 0);
    // The stream is a temporary that closes at the end of the statement, so the whole description
    // is on disk before the checker starts. The rows list three values each, as the hidden column
    // is not exported.
    std::ofstream(File("expected.json")) << R"([{"path": ")" << Out() << R"(", "fields": [["F1", "C", 6, 0],
        ["F3", "D", 8, 0], ["F4", "N", 4, 2]], "rows": [["r0", "20260310", "0.25"], ["r1", "20260311", "1.25"],
        ["r2", "20260312", "2.25"]], "indexes": []}])";
    // The paths are quoted for the shell, and the error output goes into the same report, which is
    // printed if the checker returns anything but 0.
    const std::string cmd = "/usr/bin/python3 '" + std::string(LARIMOS_SOURCE_DIR) + "/tests/tools/dbfcheck.py' '"
                            + File("expected.json") + "' >'" + File("check.out") + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream in(File("check.out"));
    std::stringstream report;
    report << in.rdbuf();
    EXPECT_EQ(rc, 0) << report.str();
    EXPECT_FALSE(GetTableByNumber(10)->IsTableOpen());
}

TEST_F(DbfExportTest, EscAfterAHundredRowsKeepsThem)
{
    src.rows = 250;
    // The key is waiting before the export starts, yet 100 of the 250 rows are written: it first
    // takes effect after the hundredth row, and the stop counts as a success.
    ui.PressEsc();
    ASSERT_TRUE(ExportRowsToDbf(src, Out()));
    CDbTable t;
    ASSERT_TRUE(t.Open(Out(), "T", false, true, 0));
    EXPECT_EQ(t.GetRecordCount(), 100u);
}

TEST_F(DbfExportTest, EveryFailureLeavesTheWindowUnlocked)
{
    src.rows = 2;
    // Cancelled dialog.
    ui.AnswerFile("");
    EXPECT_FALSE(ExportRowsToDbf(src));
    // Table 10 busy.
    CDbTable& busy = *GetTableByNumber(10);
    MakeTable(kItems, "ITEMS", {{"NAME", 'C', 5, 0}});
    ASSERT_TRUE(busy.Open(File("ITEMS.DBF"), "ANYFILE", true, true, 0));
    EXPECT_FALSE(ExportRowsToDbf(src, Out()));
    // The export needs table 10 for itself. Left open here, it would make the cases below fail for
    // this reason instead of their own.
    busy.Close();
    // A file not replaced: it stays as it was.
    std::ofstream(Out()) << "keep";
    // The file exists, so the export asks before replacing it. The text read back afterwards shows
    // that it was not emptied ahead of the answer.
    ui.AnswerNo();
    EXPECT_FALSE(ExportRowsToDbf(src, Out()));
    std::ifstream kept(Out());
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");
    // A folder that does not exist.
    EXPECT_FALSE(ExportRowsToDbf(src, File("none/OUT.DBF")));
    // Checked once for all the failures: a missing EndExport or a busy state left on in one of
    // them would still show here, and so would a prepared answer that was not asked for.
    EXPECT_EQ(src.depth, 0);
    EXPECT_EQ(ui.BusyDepth(), 0);
    EXPECT_EQ(ui.PendingAnswers(), 0u);
}
