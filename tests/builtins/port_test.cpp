// The raw printer port of the scripts: bytes and pages of a document, one job at a time with the
// LPT1 streams, the end of the document with the interpreter, and the application's printer.
#include "host/testing/capture_port.h"
#include "library_fixture.h"
#include "shell/mainapp.h"

namespace {

class PortTest : public LibraryTest {
protected:
    explicit PortTest(std::vector<std::string> printers = {"capture"}) : port(std::move(printers))
    {
        CScriptServices services;
        // The services get a plain pointer, so the port must outlive their use. The previous
        // services are kept and put back by the destructor.
        services.rawPort = &port;
        m_previous = SetScriptServices(services);
    }
    ~PortTest() override
    {
        // The interpreter belongs to the base class and is destroyed after the port. A document
        // still open then would be ended on a port that no longer exists, so it is closed here,
        // while the services still point to the port.
        Run("CLOSEPORT()");
        SetScriptServices(std::move(m_previous));
    }

    CCaptureRawPort port;
    CMainApp app;
    CScriptServices m_previous;
};

TEST_F(PortTest, BytesGoOutUnchangedWithTheLineEndUnlessFalse)
{
    // Before OPENPORT and after CLOSEPORT nothing can be written, yet closing twice is still .T.
    // Only .F. leaves out the line end; a 1 does not. PAGE(.F.) ends a page, and any other call of
    // PAGE on the open document starts one.
    CheckAll({
        {"WRITEPORT('ABC')", L(false)},
        {"PAGE()", L(false)},
        {"OPENPORT()", L(true)},
        {"WRITEPORT('ABC')", L(true)},
        {"WRITEPORT('ABC', .F.)", L(true)},
        {"WRITEPORT('ABC', 1)", L(true)},
        {"WRITEPORT(5)", L(false)},
        {"WRITEPORT()", L(false)},
        {"PAGE()", L(true)},
        {"PAGE(.T.)", L(true)},
        {"PAGE(.F.)", L(true)},
        {"PAGE('x')", L(true)},
        {"CLOSEPORT()", L(true)},
        {"CLOSEPORT()", L(true)},
        {"WRITEPORT('ABC')", L(false)},
    });
    ASSERT_EQ(port.Jobs().size(), 1u);
    const CCapturedJob& job = port.Jobs()[0];
    // The three accepted texts in order: with a line end, without one, and with one again.
    EXPECT_EQ(job.bytes, "ABC\r\nABCABC\r\n");
    EXPECT_EQ(job.document, "Korvinex");
    EXPECT_EQ(job.pagesStarted, 3);
    EXPECT_EQ(job.pagesEnded, 1);
    EXPECT_TRUE(job.finished);
}

TEST_F(PortTest, ASecondOpenEndsTheScriptsOwnDocumentFirst)
{
    // The second OPENPORT is not refused, because the open document is the script's own. That one
    // is finished first, and the new one stays open.
    CheckAll({{"OPENPORT('Счёт'), WRITEPORT('1')", L(true)}, {"OPENPORT('Акт'), WRITEPORT('2')", L(true)}});
    ASSERT_EQ(port.Jobs().size(), 2u);
    EXPECT_EQ(Utf8(port.Jobs()[0].document), "Счёт");
    EXPECT_TRUE(port.Jobs()[0].finished);
    EXPECT_EQ(port.Jobs()[0].bytes, "1\r\n");
    EXPECT_FALSE(port.Jobs()[1].finished);
    EXPECT_EQ(port.Jobs()[1].bytes, "2\r\n");
}

TEST_F(PortTest, OneJobAtATimeWithTheLpt1Streams)
{
    // The port and the LPT1 stream shut each other out, whichever opens first. Refused attempts
    // leave no job behind, so there are three: the first document, the stream with 'x', and the
    // last document.
    CheckAll({
        {"OPENPORT()", L(true)},
        {"FSOPEN('LPT1')", N(-1)},
        {"CLOSEPORT()", L(true)},
        {"N := FSOPEN('LPT1'), N >= 0", L(true)},
        {"OPENPORT()", L(false)},
        {"FSOPEN('LPT1')", N(-1)},
        {"FSWRITES(N, 'x')", L(true)},
        {"FSCLOSE(N)", L(true)},
        {"OPENPORT()", L(true)},
    });
    ASSERT_EQ(port.Jobs().size(), 3u);
    EXPECT_TRUE(port.Jobs()[0].finished);
    EXPECT_EQ(port.Jobs()[1].bytes, "x\r\n");
    EXPECT_TRUE(port.Jobs()[1].finished);
}

TEST_F(PortTest, AFailedWriteDropsTheDocument)
{
    // The failed write also closes the port, so the second WRITEPORT fails for want of an open
    // document. The job stays unfinished, and a new document can be opened afterwards.
    port.FailWritesAfter(2);
    CheckAll({{"OPENPORT()", L(true)}, {"WRITEPORT('ABC')", L(false)}, {"WRITEPORT('x')", L(false)}});
    ASSERT_EQ(port.Jobs().size(), 1u);
    EXPECT_FALSE(port.Jobs()[0].finished);
    EXPECT_FALSE(port.IsOpen());
    Check({"OPENPORT()", L(true)});
}

TEST_F(PortTest, TheInterpreterEndsAnOpenDocument)
{
    {
        // The services are shared by all interpreters, so the document of this inner one goes to
        // the same port. The block ends its life before the last checks.
        CEval inner("\\opt\\larimos\\");
        RegisterScriptLibrary(inner);
        ASSERT_TRUE(inner.EvalText("OPENPORT(), WRITEPORT('x')", nullptr));
        EXPECT_FALSE(port.Jobs().at(0).finished);
    }
    EXPECT_TRUE(port.Jobs().at(0).finished);
    EXPECT_EQ(port.Jobs()[0].bytes, "x\r\n");
}

class PrinterTest : public PortTest {
protected:
    PrinterTest() : PortTest({"P1", "P2"}) {}
};

TEST_F(PrinterTest, TheChosenPrinterIsTheOneTheDocumentGoesTo)
{
    // PRINTER gives the name in use before the call, so PRINTER('P2') still gives P1. A name that
    // is not in the port's list, an empty text or a number leaves the choice at P2.
    CheckAll({
        {"PRINTER()", T("P1")},
        {"PRINTER('P2')", T("P1")},
        {"PRINTER()", T("P2")},
        {"PRINTER('P3')", T("P2")},
        {"PRINTER('')", T("P2")},
        {"PRINTER(5)", T("P2")},
        {"OPENPORT()", L(true)},
    });
    EXPECT_EQ(app.m_printer, "P2");
    ASSERT_EQ(port.Jobs().size(), 1u);
    EXPECT_EQ(port.Jobs()[0].printer, "P2");
}

class NoPrinterTest : public PortTest {
protected:
    NoPrinterTest() : PortTest({}) {}
};

TEST_F(NoPrinterTest, NothingOpensWithoutAPrinter)
{
    // Without a printer the functions give .F. or an empty text and raise no error, and no job may
    // have been started.
    CheckAll({{"OPENPORT()", L(false)}, {"WRITEPORT('x')", L(false)}, {"PRINTER()", T("")}});
    EXPECT_TRUE(port.Jobs().empty());
}

} // namespace
