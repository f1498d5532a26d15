// The RTF read back by an office suite: LibreOffice turns a run's file into a PDF (read by
// poppler's pdfinfo and pdftotext) and a row of every border kind into a DOCX. The tests are off in
// the ordinary run (they take seconds and need the suite); their own CTest entry runs them, with a
// scratch HOME, and counts them skipped where soffice or poppler is missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "form_fixture.h"
#include "forms/blankrender.h"
#include "forms/printrun.h"
#include "forms/rtfwriter.h"
#include "host/testing/measuring_device.h"

namespace fs = std::filesystem;

namespace {

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// The first tag `<name ...>` of an XML text, or "" (the readers' output is plain enough not to need
// a parser).
std::string FirstTag(const std::string& xml, const std::string& name)
{
    const size_t at = xml.find("<" + name + " ");
    return at == std::string::npos ? std::string() : xml.substr(at, xml.find('>', at) - at);
}

// The value of a tag's attribute, or "".
std::string Attribute(const std::string& tag, const std::string& name)
{
    const std::string key = " " + name + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos)
        return {};
    const size_t from = at + key.size();
    return tag.substr(from, tag.find('"', from) - from);
}

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

class OfficeTest : public FormTest {
protected:
    OfficeTest() : FormTest(0)
    {
        m_dir = fs::temp_directory_path() / ("office_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "home");
    }
    ~OfficeTest() override { fs::remove_all(m_dir); }

    // The suite's conversion of a file in the scratch folder into `format`; the new file's path.
    fs::path Convert(const fs::path& file, const std::string& format)
    {
        const std::string command = "HOME='" + (m_dir / "home").string()
                                    + "' soffice --headless --norestore --convert-to " + format + " --outdir '"
                                    + m_dir.string() + "' '" + file.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return m_dir / (file.stem().string() + "." + format);
    }

    fs::path m_dir;
};

} // namespace

TEST_F(OfficeTest, DISABLED_ThreePagesFilledToTheFreeMillimetreAreThreePdfPages)
{
    if (!Have("soffice") || !Have("pdfinfo") || !Have("pdftotext"))
        GTEST_SKIP() << "LibreOffice or poppler-utils not installed";
    // An invoice on A4 with 10 mm margins: 52 rows under the title of page 1, then 53 a page, each
    // page ending 1 mm above the bottom margin.
    m_source = CFakeSource(52 + 53 + 53);
    Build({{' ', 1, 1},
           {' '},
           {'*', 0},
           {' ', 2, 0, 0, "", 500, Utf8ToCp1251("\"Строка \" + SRC_NO()"), "SRC_SKIP()"},
           {'@', 0},
           {' '}});
    m_form.m_Rows[0].m_Cells[0].m_Text = Utf8ToCp1251("Счёт-фактура");
    m_form.m_Rows[1].m_Cells[0].m_Text = Utf8ToCp1251("Наименование");
    m_form.m_Rows[5].m_Cells[0].m_Text = Utf8ToCp1251("Подпись");
    m_form.m_Rows[3].m_Cells[0].m_Text.clear();
    for (CBlankRow& row : m_form.m_Rows)
        for (CBlankCell& cell : row.m_Cells)
            if (cell.m_Type != kCellEndOfRow)
                cell.m_Width = 6000; // 60 mm: no text wraps
    const fs::path rtf = m_dir / "invoice.rtf";
    ASSERT_TRUE(m_form.m_Rtf.Open(rtf.string()));
    CMeasuringDevice device(2540);
    m_form.BeginPrint(true);
    CBlankRenderer renderer(m_form);
    CBlankPrintRun run(m_form, renderer);
    run.Prepare();
    ASSERT_TRUE(run.Run(device, "t"));
    const fs::path pdf = Convert(rtf, "pdf");
    ASSERT_TRUE(fs::exists(pdf));
    const std::string info = Output("pdfinfo '" + pdf.string() + "'");
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 3);
    const int firstRow[] = {1, 53, 106}, lastRow[] = {52, 105, 158};
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const std::string range =
            " -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf.string() + "'";
        const std::string text = Output("pdftotext -layout" + range + " -");
        EXPECT_EQ(text.find("Счёт-фактура") != std::string::npos, page == 1);
        for (const std::string& words :
             {std::string("Наименование"), std::string("Подпись"), "Строка " + std::to_string(firstRow[page - 1]),
              "Строка " + std::to_string(lastRow[page - 1])})
            EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
        EXPECT_EQ(text.find("Строка " + std::to_string(lastRow[page - 1] + 1) + "\n"), std::string::npos);
        // The first word of the page stands in the page's first row, at the 10 mm top margin
        // (28.35 pt; its box starts at the font's ascent).
        const std::string boxes = Output("pdftotext -bbox" + range + " -");
        const std::string word = FirstTag(boxes, "word");
        const std::string top = Attribute(word, "yMin"), bottom = Attribute(word, "yMax");
        ASSERT_FALSE(top.empty() || bottom.empty()) << boxes;
        EXPECT_NEAR(std::stod(top), 28.35, 1.5);
        EXPECT_LT(std::stod(top), std::stod(bottom));
    }
}

TEST_F(OfficeTest, DISABLED_TheDocxKeepsTheFourBorderKindsAndTheUnderlineOfItsOwnCell)
{
    if (!Have("soffice") || !Have("python3"))
        GTEST_SKIP() << "LibreOffice not installed";
    // One row: cells framed solid, dotted, thick and double, then an underlined one without a frame.
    const fs::path rtf = m_dir / "borders.rtf";
    CRtfWriter w;
    ASSERT_TRUE(w.Open(rtf.string()));
    w.SetResolution(600, 600);
    w.Reset();
    m_form.m_Font.face = "Arial";
    m_form.m_Font.height = 100;
    w.BeginDocument(m_form);
    CBlankRow row;
    row.m_Owner = &m_form;
    row.m_Height = 500;
    const char* texts[] = {"solid", "dotted", "thick", "double", "under"};
    for (int i = 0; i < 5; ++i) {
        CBlankCell& c = row.m_Cells.emplace_back();
        c.m_Owner = &m_form;
        c.m_Text = texts[i];
        c.m_Width = 2540;
        c.m_Borders = i < 4 ? 15 : 0;
        c.m_BorderStyle = static_cast<uint8_t>(i == 1 ? 1 : i == 2 ? 2 : i == 3 ? 3 : 0);
        c.m_Font = m_form.m_Font;
        c.m_Font.underline = i == 4 ? 1 : 0;
    }
    row.EnsureEndCell();
    w.BeginFormRow(row);
    int edge = 0;
    for (const CBlankCell& c : row.m_Cells)
        w.FormCell(c.m_Text, c, edge, -1);
    w.EndTableRow();
    ASSERT_TRUE(w.Finish());
    const fs::path docx = Convert(rtf, "docx");
    ASSERT_TRUE(fs::exists(docx));
    const std::string xml =
        Output("python3 -c \"import sys,zipfile; "
               "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('word/document.xml').decode())\" '"
               + docx.string() + "'");
    // The cells in order, each with its borders and runs.
    std::vector<std::string> cells;
    for (size_t at = xml.find("<w:tc>"); at != std::string::npos; at = xml.find("<w:tc>", at + 1))
        cells.push_back(xml.substr(at, xml.find("</w:tc>", at) - at));
    ASSERT_EQ(cells.size(), 5u) << xml;
    // A side's kind and width; left and right are written as start and end.
    auto border = [](const std::string& cell, const std::string& sides) {
        for (size_t from = 0; from <= sides.size();) {
            const size_t bar = std::min(sides.find('|', from), sides.size());
            const std::string tag = FirstTag(cell, "w:" + sides.substr(from, bar - from));
            const std::string kind = Attribute(tag, "w:val"), width = Attribute(tag, "w:sz");
            if (!kind.empty() && !width.empty())
                return kind + " " + width;
            from = bar + 1;
        }
        return std::string("none");
    };
    for (const char* side : {"top", "left|start", "bottom", "right|end"}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(border(cells[0], side).substr(0, 6), "single") << cells[0];
        EXPECT_EQ(border(cells[1], side).substr(0, 6), "dotted");
        EXPECT_EQ(border(cells[2], side), "single 12");
        EXPECT_EQ(border(cells[3], side).substr(0, 6), "double");
    }
    for (size_t i = 0; i < cells.size(); ++i)
        EXPECT_EQ(cells[i].find("<w:u ") != std::string::npos, i == 4) << i << ": " << cells[i];
}
