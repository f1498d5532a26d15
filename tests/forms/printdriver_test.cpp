// The print driver over the recording printing: copies as jobs without a dialog (and never
// without end), a cancel that ends the request, a job that does not start, To_File into RTF on
// pages that only measure, and a PDF file chosen by the user.
#include <gtest/gtest.h>

#include <filesystem>

#include "form_fixture.h"
#include "forms/blankrender.h"
#include "forms/printdriver.h"
#include "host/testing/recording_printing.h"

namespace {

using Kind = CPrintJobRecord;

class PrintDriverTest : public FormTest {
protected:
    PrintDriverTest() : FormTest(60)
    {
        // Title, heading, a one-row block that steps the source, its end, a foot: two A4 pages.
        Build({{' ', 1, 1}, {' '}, {'*', 0}, {' ', 2, 0, 0, "", 500, "SRC_NO()", "SRC_SKIP()"}, {'@', 0}, {' '}});
        m_request.title = Utf8ToCp1251("Накладная");
    }

    EFormPrint Print()
    {
        m_form.BeginPrint(true);
        CBlankRenderer renderer(m_form);
        return PrintForm(m_form, renderer, m_printing, m_request);
    }

    CRecordingPrinting m_printing;
    CFormPrintRequest m_request;
};

TEST_F(PrintDriverTest, CopiesAreJobsAndNeverWithoutEnd)
{
    const struct {
        double copies;
        int jobs;
    } cases[] = {{3, 3}, {1, 1}, {0, 1}, {-2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copies);
        m_printing = CRecordingPrinting();
        Set("Copy_Print", CValue::FromDouble(c.copies));
        EXPECT_EQ(Print(), EFormPrint::Printed);
        ASSERT_EQ(m_printing.JobsOf(Kind::Printer), c.jobs);
        for (const auto& job : m_printing.Jobs()) {
            EXPECT_EQ(job->name, "Office");
            EXPECT_EQ(job->title, m_request.title);
            EXPECT_EQ(job->pages, 2);
            EXPECT_TRUE(job->ended);
        }
    }
    EXPECT_TRUE(m_ui.Questions().empty()); // no print dialog
}

TEST_F(PrintDriverTest, ACancelledJobEndsTheRequest)
{
    Set("Copy_Print", CValue::FromDouble(3));
    m_ui.CancelProgressAt(1);
    EXPECT_EQ(Print(), EFormPrint::Cancelled);
    ASSERT_EQ(m_printing.Jobs().size(), 1u);
    EXPECT_TRUE(m_printing.Jobs()[0]->aborted);
}

TEST_F(PrintDriverTest, AJobThatDoesNotStartOrFails)
{
    m_printing.m_refuseJobs = true;
    EXPECT_EQ(Print(), EFormPrint::Failed);
    EXPECT_TRUE(m_printing.Jobs().empty());
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].text, Utf8ToCp1251("Печать не выполнена:\nOffice"));

    m_ui.ClearRecords();
    m_printing.m_refuseJobs = false;
    m_printing.m_failEndDocument = true;
    Set("Copy_Print", CValue::FromDouble(2));
    EXPECT_EQ(Print(), EFormPrint::Failed);
    EXPECT_EQ(m_printing.Jobs().size(), 1u); // no further copy
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].text, Utf8ToCp1251("Печать не выполнена:\nOffice"));
}

TEST_F(PrintDriverTest, ToFileWritesTheRtfAndPrintsNothing)
{
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "driver_to_file.rtf";
    std::filesystem::remove(path);
    SetFlag("To_File", true);
    m_ui.AnswerFile(path.string());
    EXPECT_EQ(Print(), EFormPrint::Printed);
    SetFlag("To_File", false);
    EXPECT_EQ(m_printing.JobsOf(Kind::Printer), 0);
    ASSERT_EQ(m_printing.JobsOf(Kind::Measuring), 1);
    EXPECT_TRUE(std::filesystem::exists(path));

    // No file chosen: nothing at all.
    SetFlag("To_File", true);
    m_ui.AnswerFile("");
    EXPECT_EQ(Print(), EFormPrint::NothingChosen);
    SetFlag("To_File", false);
    EXPECT_EQ(m_printing.Jobs().size(), 1u);
}

TEST_F(PrintDriverTest, APdfFileIsAskedForAndWrittenOnce)
{
    m_request.toPdf = true;
    Set("Copy_Print", CValue::FromDouble(3));
    m_ui.AnswerFile("/tmp/out.pdf");
    EXPECT_EQ(Print(), EFormPrint::Printed);
    EXPECT_TRUE(m_ui.LastFileRequest().save);
    ASSERT_EQ(m_printing.Jobs().size(), 1u);
    EXPECT_EQ(m_printing.Jobs()[0]->kind, Kind::Pdf);
    EXPECT_EQ(m_printing.Jobs()[0]->name, "/tmp/out.pdf");
    EXPECT_EQ(m_printing.Jobs()[0]->pages, 2);
    m_ui.AnswerFile("");
    EXPECT_EQ(Print(), EFormPrint::NothingChosen);
    EXPECT_EQ(m_printing.Jobs().size(), 1u);
}

} // namespace
