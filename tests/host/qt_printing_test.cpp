// Printers and PDF files as page devices: the caps of a PDF page, a document of two pages with a
// Cyrillic text in a file, an unknown printer, and pages that only measure.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/qt/qt_printing.h"
#include "qt_test_support.h"
#include "xbase/codepage.h"

namespace {

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

TEST(QtPrinting, PdfCapsAreTheWholePaperAt600Dpi)
{
    TestApp();
    CQtPrinting printing;
    CHostPrintTarget target;
    target.printer = kPdfPrinterName;
    CHostPageCaps caps;
    ASSERT_TRUE(printing.Caps(target, caps));
    EXPECT_EQ(caps.dpiX, 600);
    EXPECT_EQ(caps.physicalWidth, 4961);
    EXPECT_EQ(caps.physicalHeight, 7016);
    EXPECT_EQ(caps.offsetX, 0);
    EXPECT_EQ(caps.printableWidth, 4961);
    target.paper = 8;
    target.orientation = 2;
    ASSERT_TRUE(printing.Caps(target, caps));
    EXPECT_EQ(caps.physicalWidth, 9921); // A3 across
    EXPECT_EQ(caps.physicalHeight, 7016);
}

TEST(QtPrinting, AnUnknownPrinterStartsNoJob)
{
    TestApp();
    CQtPrinting printing;
    CHostPrintTarget target;
    target.printer = "no-such-printer-here";
    CHostPageCaps caps;
    EXPECT_FALSE(printing.Caps(target, caps));
    std::string error;
    EXPECT_EQ(printing.OpenPrinter(target, error), nullptr);
    EXPECT_EQ(error, "no-such-printer-here");
    // Measuring falls back to the PDF's page.
    const std::unique_ptr<CHostPageDevice> measuring = printing.OpenMeasuring(target);
    ASSERT_NE(measuring, nullptr);
    EXPECT_EQ(measuring->DpiY(), 600);
    EXPECT_TRUE(measuring->IsPrinting());
}

TEST(QtPrinting, APdfOfTwoPages)
{
    TestApp();
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "qt_printing_two.pdf";
    std::filesystem::remove(path);
    CQtPrinting printing;
    CHostPrintTarget target;
    std::string error;
    std::unique_ptr<CHostPageDevice> pdf = printing.OpenPdf(path.string(), target, error);
    ASSERT_NE(pdf, nullptr);
    CHostFont font;
    font.face = "System";
    // Measuring before the document starts gives the printed size already.
    const CHostSize size = pdf->MeasureText(font, Utf8ToCp1251("Накладная"), 0, 0);
    EXPECT_GT(size.height, 80); // 12 pt at 600 dpi is 100 pixels
    ASSERT_TRUE(pdf->StartDocument(Utf8ToCp1251("Бланк")));
    for (const char* text : {"Накладная 1", "Итого 2"}) {
        ASSERT_TRUE(pdf->StartPage());
        pdf->DrawText({600, 600, 4000, 800}, font, Utf8ToCp1251(text), 0, 0, 0);
        pdf->Line(600, 900, 4000, 900, 6, false, 0);
        ASSERT_TRUE(pdf->EndPage());
    }
    ASSERT_TRUE(pdf->EndDocument());
    pdf.reset();
    ASSERT_TRUE(std::filesystem::exists(path));
    if (!Have("pdfinfo") || !Have("pdftotext"))
        GTEST_SKIP() << "poppler-utils not installed";
    const std::string info = Output("pdfinfo " + path.string());
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 2);
    EXPECT_NE(info.find("A4"), std::string::npos);
    const std::string text = Output("pdftotext " + path.string() + " -");
    const size_t first = text.find("Накладная 1"), second = text.find("Итого 2");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second);
}

} // namespace
