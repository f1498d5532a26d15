// The RTF writer: its bytes from explicit calls, the document put together over the target, and the
// failures that leave the target and LASTRTF as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/eval.h"
#include "core/msg.h"
#include "core/utils.h"
#include "core/value.h"
#include "forms/blankrow.h"
#include "forms/blankwin.h"
#include "forms/rtfwriter.h"
#include "host/testing/scripted_ui.h"
#include "xbase/codepage.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exactly as written, as the tests compare whole files. A file that
// cannot be opened gives an empty string.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A positive height is in tenths of a point and a negative one in pixels. RTF counts half points,
// so 100 becomes \fs20 and 120 becomes \fs24, while -16 at 96 dpi is 12 points and also \fs24.
CHostFont Font(const char* face, int height, int weight = 0)
{
    CHostFont f;
    f.face = face;
    f.height = height;
    f.weight = weight;
    return f;
}

// Each test gets an empty folder of its own and a plain form in Arial. LASTRTF starts as "before",
// so a failed or abandoned document can be told from a finished one, which stores its path there.
class RtfTest : public ::testing::Test {
protected:
    RtfTest() : m_eval("\\prog\\"), m_scope(m_ui)
    {
        m_dir = fs::temp_directory_path()
                / ("rtf_" + std::to_string(::getpid()) + "_"
                   + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left over from an earlier run with the same process number would spoil the file
        // lists.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_lastRtf = m_eval.AddVariable("LASTRTF", CValue::FromString("before"));
        m_form.m_IsSystem = false;
        m_form.m_Font = Font("Arial", 100);
        m_form.m_Scale = 96;
    }
    ~RtfTest() override
    {
        // The limit is static and so shared by the writers of the whole program. It is lifted here
        // as well because a failed assertion can leave a test before its own reset.
        CRtfWriter::SetWriteLimit(-1);
        fs::remove_all(m_dir);
    }
    std::string LastRtf() { return GetVariable(m_lastRtf).FormatAsText(); }
    // Every file in the folder.
    std::vector<std::string> Files()
    {
        // The names are sorted because a directory iterator promises no order. Comparing the whole
        // list also shows that no temporary file was left behind.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The codes can be read from the expected output: borders 15 draws four sides and 9 just top
    // and bottom; alignment 0, 1 and 2 give left, right and centred; style 3 is a double line.
    CBlankCell Cell(const char* text, int width, uint8_t borders, uint8_t style, uint8_t align, const CHostFont& font)
    {
        CBlankCell c;
        c.m_Owner = &m_form;
        c.m_Text = text;
        c.m_Width = static_cast<uint16_t>(width);
        c.m_Borders = borders;
        c.m_BorderStyle = style;
        c.m_HAlign = align;
        c.m_Font = font;
        return c;
    }
    // One form row of the cells, written into the writer's body.
    void WriteRow(CRtfWriter& w, std::vector<CBlankCell> cells, int height = 500)
    {
        // The loop also passes the end-of-row cell to the writer, yet the expected output has no
        // column for it. One edge variable serves the whole row, since column boundaries in RTF
        // are measured from the start of the row and not from the previous cell.
        CBlankRow row;
        row.m_Owner = &m_form;
        row.m_Height = static_cast<uint16_t>(height);
        row.m_Cells = std::move(cells);
        row.EnsureEndCell();
        w.BeginFormRow(row);
        int edge = 0;
        for (const CBlankCell& c : row.m_Cells)
            w.FormCell(c.m_Text, c, edge, -1);
        w.EndTableRow();
    }

    CEval m_eval;
    CScriptedUi m_ui;
    CHostUiScope m_scope;
    CBlankWin m_form;
    fs::path m_dir;
    int m_lastRtf = -1;
};

} // namespace

TEST(RtfEscape, Cases)
{
    // A carriage return followed by a newline has to be taken as one break: handled singly, the
    // return would be left in front of \par. A lone return passes unchanged, and bytes from 0x80
    // up become two lower-case hex digits.
    const struct {
        std::string in, out;
    } cases[] = {
        {"a{b}\\c", "a\\{b\\}\\\\c"}, {"x\r\ny", "x\\par\\sb0 y"}, {"x\ny", "x\\par y"},       {"x\ry", "x\ry"},
        {"a\tb", "a\\tab b"},         {"\xE9", "\\'e9"},           {"\x80\xFF", "\\'80\\'ff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRtfWriter::EscapeText(c.in), c.out) << c.in;
}

TEST_F(RtfTest, FormRowOfTwoCells)
{
    const std::string target = (m_dir / "a.rtf").string();
    CRtfWriter w;
    ASSERT_TRUE(w.Open(target));
    // The order of calls is the same throughout these tests: open, set the resolution if needed,
    // reset, begin the document, write the rows, finish.
    w.SetResolution(600, 600);
    w.Reset();
    w.BeginDocument(m_form);
    CHostFont underlined = Font("Times New Roman", 120, 700);
    underlined.underline = 1;
    // The low digit 2 is a variable pitch and gives \fprq2; the high digit 1 is the roman family
    // and gives \froman.
    underlined.pitchAndFamily = 0x12;
    WriteRow(w, {Cell("\xC8\xF2\xEE\xE3", 2540, 15, 3, 1, Font("Arial", 100)), Cell("b", 1270, 9, 2, 2, underlined)});
    ASSERT_TRUE(w.Finish());
    // Lengths go from hundredths of a millimetre to twips, 1440 to the inch: the page width 21000
    // gives 11906, a margin of 1000 gives 567 and the row height 500 gives 283, negative because
    // RTF marks an exact height so. The cell edges add up: 2540 is 1440, and 2540 + 1270 = 3810 is
    // 2160.
    EXPECT_EQ(ReadAll(target), "{\\rtf1\\ansi \\deff0\\deflang1049{\\fonttbl{\\f0\\fcharset204\\fprq0 Arial;}"
                               "{\\f1\\froman\\fcharset204\\fprq2 Times New Roman;}}"
                               "{\\colortbl\\red0\\green0\\blue0;}"
                               "\\paperw11906\\paperh16838\\margl567\\margr567\\margt567\\margb567 "
                               "{\\trowd\\trgaph24\\trrh-283\\trleft-24"
                               "\\clbrdrt\\brdrdb\\clbrdrl\\brdrdb\\clbrdrb\\brdrdb\\clbrdrr\\brdrdb\\cellx1440"
                               "\\clbrdrt\\brdrs\\brdrw30\\clbrdrb\\brdrs\\brdrw30\\cellx2160"
                               "\\intbl \\f0\\fs20\\qr \\'c8\\'f2\\'ee\\'e3\\cell"
                               "\\f1\\fs24\\qc\\b\\ul b\\b0\\ul0\\cell\\row\\pard }"
                               "{\\pard\\fs2\\sl-20\\slmult0\\par }}");
    EXPECT_EQ(LastRtf(), target);
    EXPECT_EQ(Files(), std::vector<std::string>{"a.rtf"});
}

TEST_F(RtfTest, LandscapeDocumentOfThreePages)
{
    m_form.m_PageWidth = 29700;
    m_form.m_PageHeight = 21000;
    const std::string target = (m_dir / "l.rtf").string();
    CRtfWriter w;
    ASSERT_TRUE(w.Open(target));
    w.Reset();
    w.BeginDocument(m_form);
    for (int page = 0; page < 3; ++page) {
        // Breaks go between pages, so three pages have two of them.
        if (page)
            w.PageBreak();
        // Courier first appears on the second page, yet it stands in the font table at the head of
        // the file, so the body cannot be put in place until the rows are known. The third page
        // uses Arial again and gets \f0, not a new entry.
        CBlankCell c = Cell("p", 2540, 0, 0, 0, page == 1 ? Font("Courier", 100) : Font("Arial", 100));
        // For a picture cell the text is dropped: the last row expected below has its alignment
        // and an empty cell.
        c.m_Type = page == 2 ? kCellPicture : kCellText;
        WriteRow(w, {c});
    }
    ASSERT_TRUE(w.Finish());
    const std::string row = "{\\trowd\\trgaph24\\trrh-283\\trleft-24\\cellx1440\\intbl ";
    const std::string brk = "{\\pard\\fs2\\sl-20\\slmult0\\page\\par }";
    EXPECT_EQ(ReadAll(target), "{\\rtf1\\ansi \\deff0\\deflang1049{\\fonttbl{\\f0\\fcharset204\\fprq0 Arial;}"
                               "{\\f1\\fcharset204\\fprq0 Courier;}}{\\colortbl\\red0\\green0\\blue0;}"
                               "\\paperw16838\\paperh11906\\margl567\\margr567\\margt567\\margb567\\landscape "
                                   + row + "\\f0\\fs20\\ql p\\cell\\row\\pard }" + brk + row
                                   + "\\f1\\fs20\\ql p\\cell\\row\\pard }" + brk + row
                                   + "\\f0\\fs20\\ql \\cell\\row\\pard }{\\pard\\fs2\\sl-20\\slmult0\\par }}");
}

TEST_F(RtfTest, TableWindowRowAndSystemForm)
{
    // The font given in pixels is converted by the screen resolution, so the test sets it and does
    // not depend on the machine.
    SetScreenResolution(96, 96);
    m_form.m_IsSystem = true;
    // At 600 dots per inch, 100 dots are a sixth of an inch, or 240 twips. The system form's row
    // takes its height from here; its own 500 would have given 283.
    m_form.m_SystemRowHeight = 100;
    CRtfWriter w;
    ASSERT_TRUE(w.Open((m_dir / "t.rtf").string()));
    w.SetResolution(600, 600);
    w.Reset();
    w.BeginDocument(m_form);
    CHostRect rect;
    rect.top = 10;
    rect.bottom = 110;
    w.BeginTableRow(rect);
    // The first number is the cell's right edge, not its width: 600 and 1200 dots give 1440 and
    // 2880 twips. The alignment codes differ from those of form cells: here 2 is right and 1 is
    // centred.
    w.TableCell(600, 2, true, "1", Font("Arial", -16));
    w.TableCell(1200, 1, false, "{", Font("Arial", 100));
    w.EndTableRow();
    // A system form's row: its height from the source rows, every text in the form font.
    WriteRow(w, {Cell("x", 2540, 0, 0, 0, Font("Courier", 200))});
    ASSERT_TRUE(w.Finish());
    const std::string text = ReadAll(m_dir / "t.rtf");
    EXPECT_NE(
        text.find("{\\trowd\\trgaph5\\trrh-240\\trleft-5"
                  "\\clbrdrt\\brdrs\\brdrw12\\clbrdrl\\brdrs\\brdrw12\\clbrdrb\\brdrs\\brdrw12"
                  "\\clbrdrr\\brdrs\\brdrw12\\cellx1440\\cellx2880"
                  "\\intbl \\f0\\fs24\\qr 1\\cell\\f0\\fs20\\qc \\{\\cell\\row\\pard }"
                  "{\\trowd\\trgaph24\\trrh-240\\trleft-24\\cellx1440\\intbl \\f0\\fs20\\ql x\\cell\\row\\pard }"),
        std::string::npos)
        << text;
    // In a system form the cell's own Courier is ignored, so it must not even reach the font
    // table.
    EXPECT_EQ(text.find("Courier"), std::string::npos);
}

TEST_F(RtfTest, OpenFileAsksAndCreatesNothingOnRefusal)
{
    const fs::path target = m_dir / "x.rtf";
    std::ofstream(target) << "old";
    CRtfWriter w;
    // An empty answer stands for a cancelled file choice; the second try picks an existing file
    // and says no to replacing it.
    m_ui.AnswerFile("");
    EXPECT_FALSE(w.OpenFile());
    m_ui.AnswerFile(target.string()).AnswerNo();
    EXPECT_FALSE(w.OpenFile());
    ASSERT_FALSE(m_ui.Questions().empty());
    EXPECT_EQ(m_ui.Questions().back().id, 542);
    EXPECT_NE(m_ui.Questions().back().text.find(target.string()), std::string::npos);
    // The file dialog's own overwrite prompt is off because the writer asks question 542 itself;
    // otherwise the user would be asked twice.
    EXPECT_FALSE(m_ui.LastFileRequest().overwritePrompt);
    EXPECT_TRUE(m_ui.LastFileRequest().save);
    EXPECT_EQ(Files(), std::vector<std::string>{"x.rtf"});
    m_ui.AnswerFile(target.string()).AnswerYes();
    ASSERT_TRUE(w.OpenFile());
    EXPECT_EQ(Files().size(), 3u); // the target and the two temporaries beside it
    // Discard has to remove both temporaries and leave the old target and LASTRTF alone, as if
    // nothing had been opened.
    w.Discard();
    EXPECT_EQ(Files(), std::vector<std::string>{"x.rtf"});
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(LastRtf(), "before");
}

TEST_F(RtfTest, NoTemporaryPossibleGives530)
{
    // A plain file stands where the path needs a folder, so nothing can be created beside the
    // target.
    std::ofstream(m_dir / "file") << "x";
    const std::string target = (m_dir / "file" / "x.rtf").string();
    CRtfWriter w;
    EXPECT_FALSE(w.Open(target));
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].id, 530);
    EXPECT_NE(m_ui.Messages()[0].text.find(target), std::string::npos);
    EXPECT_EQ(Files(), std::vector<std::string>{"file"});
}

TEST_F(RtfTest, AWriteFailingAfterKBytesLeavesTheTarget)
{
    const fs::path target = m_dir / "w.rtf";
    // The limits make the writing break off at different depths, from the first byte on. The rows
    // report nothing themselves; the failure shows when Finish returns false.
    for (long long k : {0LL, 10LL, 100LL, 250LL}) {
        std::ofstream(target, std::ios::trunc) << "old";
        // Messages are counted for each round, and one failed document must give exactly one
        // message however many writes it lost.
        m_ui.ClearRecords();
        CRtfWriter w;
        ASSERT_TRUE(w.Open(target.string()));
        // The limit is set after Open, so the temporaries exist and it is the writing that fails.
        // It is lifted again before the next round.
        CRtfWriter::SetWriteLimit(k);
        w.Reset();
        w.BeginDocument(m_form);
        WriteRow(w, {Cell("abc", 2540, 0, 0, 0, Font("Arial", 100))});
        WriteRow(w, {Cell("def", 2540, 0, 0, 0, Font("Arial", 100))});
        EXPECT_FALSE(w.Finish()) << k;
        CRtfWriter::SetWriteLimit(-1);
        EXPECT_EQ(ReadAll(target), "old") << k;
        EXPECT_EQ(Files(), std::vector<std::string>{"w.rtf"}) << k;
        EXPECT_EQ(LastRtf(), "before");
        ASSERT_EQ(m_ui.Messages().size(), 1u);
        EXPECT_EQ(m_ui.Messages()[0].text, Utf8ToCp1251("Файл RTF не записан:\n") + target.string());
    }
}
