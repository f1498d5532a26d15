// Whole files, line streams, the printer port, the shell start, the file dialog and the prompt line.
#include "library_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/pathmap.h"
#include "host/testing/capture_port.h"
#include "host/testing/recording_launcher.h"

namespace fs = std::filesystem;

namespace {

// Runs the script functions for files, streams, printing, program starts, dialogs and prompts from
// script text, with recorders in place of the outside world: a launcher that notes starts, a port
// that captures print jobs and a frame that notes prompts. The fixture installs the launcher and
// port as script services, together with a mapping of drive D: to a temporary folder. Tests
// evaluate expressions, in which a variable such as N carries a stream number from one to the
// next, and then compare bytes on disk, captured jobs and messages.
class CPromptRecorder : public CScriptFrame {
public:
    void SetPrompt(const std::string& text) override { prompts.push_back(Utf8(text)); }
    std::vector<std::string> prompts;
};

// Scripts name files on drive D:, which the test maps to a temporary folder.
class FilesTest : public LibraryTest {
protected:
    FilesTest()
        : m_folder(fs::path(::testing::TempDir())
                   / ("builtins_files_" + std::to_string(::getpid()) + "_"
                      + ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        // Starts from an empty set instead of the services in force; the launcher and port are
        // members and are lent by address.
        CScriptServices services;
        services.launcher = &launcher;
        services.rawPort = &port;
        services.mapPath = [this](std::string_view script, std::string& native) {
            // Paths off drive D: are refused, which gives the tests a drive without a folder, such
            // as Q:.
            if (script.size() < 3 || (script.substr(0, 3) != "D:\\" && script.substr(0, 3) != "d:\\"))
                return false;
            native = m_folder.string();
            // Dropping two characters keeps the backslash, so D:\SUB\B.TXT becomes the folder plus
            // /SUB/B.TXT; the script's text is converted to UTF-8 on the way.
            for (char c : Utf8(script.substr(2)))
                native += c == '\\' ? '/' : c;
            return true;
        };
        m_previous = SetScriptServices(services);
    }
    ~FilesTest() override
    {
        // Streams still open end here, while the port they may write to still exists.
        for (std::FILE* f : eval.Files().streams)
            std::fclose(f);
        // Cleared after closing, since the interpreter closes the streams still listed when it
        // ends and would close these twice.
        eval.Files().streams.clear();
        eval.Files().handles.clear();
        eval.Files().marks.clear();
        SetScriptServices(m_previous);
        fs::remove_all(m_folder);
    }

    fs::path Native(const std::string& name) const { return m_folder / name; }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(Native(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(Native(name), std::ios::binary) << bytes;
    }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_folder))
            names.push_back(e.path().filename().string());
        // Directory order is unspecified, so the names are sorted before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    CRecordingLauncher launcher;
    CCaptureRawPort port;
    fs::path m_folder;

private:
    CScriptServices m_previous;
};

TEST_F(FilesTest, WholeFilesAreTestedCreatedWrittenAndRead)
{
    // FCREATE leaves an existing file's content alone unless its second argument is .T., which
    // empties it. FWRITE creates missing folders, and its third argument .F. writes over A.TXT
    // without asking. An unmapped drive counts as no file, while a wrong or missing argument is
    // error 524.
    CheckAll({
        {"FILE('D:\\A.TXT')", L(false)},
        {"FCREATE('D:\\A.TXT')", L(true)},
        {"FTEST('d:\\A.TXT')", L(true)},
        {"FWRITE('D:\\A.TXT', 'Привет', .F.)", L(true)},
        {"FREAD('D:\\A.TXT')", T("Привет")},
        {"FCREATE('D:\\A.TXT')", L(true)},
        {"FREAD('D:\\A.TXT')", T("Привет")},
        {"FCREATE('D:\\A.TXT', .T.)", L(true)},
        {"FREAD('D:\\A.TXT')", T("")},
        {"FWRITE('D:\\SUB\\DIR\\B.TXT', 'x')", L(true)},
        {"FILE(5)", E(524)},
        {"FTEST()", E(524)},
        {"FWRITE('D:\\A.TXT')", E(524)},
        {"FWRITE('D:\\A.TXT', 5)", E(524)},
        {"FREAD(.T.)", E(524)},
        {"FILE('Q:\\A.TXT')", L(false)},
    });
    EXPECT_EQ(Read("SUB/DIR/B.TXT"), "x");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"A.TXT", "SUB"}));
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(FilesTest, WritingOverAFileAsksFirstUnlessToldNotTo)
{
    Write("A.TXT", "old");
    ui.AnswerNo();
    Check({"FWRITE('D:\\A.TXT', 'new')", L(false)});
    EXPECT_EQ(Read("A.TXT"), "old");
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_EQ(ui.Questions()[0].id, 542);
    EXPECT_EQ(Utf8(ui.Questions()[0].text), "Файл\n D:\\A.TXT \nСуществует. Переписать?");
    EXPECT_EQ(ui.Questions()[0].defaultButton, 2); // Нет
    ui.AnswerYes();
    Check({"FWRITE('D:\\A.TXT', 'new')", L(true)});
    EXPECT_EQ(Read("A.TXT"), "new");
    Check({"FWRITE('D:\\A.TXT', 'newer', .F.)", L(true)});
    EXPECT_EQ(Read("A.TXT"), "newer");
    EXPECT_EQ(ui.Questions().size(), 2u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"A.TXT"});
}

TEST_F(FilesTest, AFailedWriteLeavesNoCutFileAndSaysSo)
{
    Write("F.TXT", "keep");
    // F.TXT is a file used as a folder, so the write fails whatever the user's rights are.
    Check({"FWRITE('D:\\F.TXT\\X.TXT', 'x')", L(false)});
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].id, 787);
    EXPECT_EQ(Utf8(ui.Messages()[0].text), "Запись в файл.\nВ доступе отказано!\nD:\\F.TXT\\X.TXT");
    EXPECT_EQ(Read("F.TXT"), "keep");
    EXPECT_EQ(Entries(), std::vector<std::string>{"F.TXT"});
}

TEST_F(FilesTest, ErasingMissingHeldAndFreeFiles)
{
    // A file that is not there counts as erased, without a message.
    Check({"FERASE('D:\\NONE.TXT')", L(true)});
    EXPECT_TRUE(ui.Messages().empty());
    Write("A.TXT", "a");
    const int held = ::open(Native("A.TXT").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the opened descriptor, so this one conflicts with a lock tried
    // through another descriptor, even in the same process; a shared lock is enough to stop the
    // erase.
    ASSERT_EQ(::flock(held, LOCK_SH), 0);
    Check({"FERASE('D:\\A.TXT')", L(false)});
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(Utf8(ui.Messages()[0].text), "Удаление файла.\nВ доступе отказано!\nD:\\A.TXT");
    EXPECT_TRUE(fs::exists(Native("A.TXT")));
    ::close(held);
    Check({"FERASE('D:\\A.TXT')", L(true)});
    EXPECT_FALSE(fs::exists(Native("A.TXT")));
}

TEST_F(FilesTest, ReadingAMissingFileSaysSo)
{
    // The empty text alone would look like an empty file; the message tells the two apart.
    Check({"FREAD('D:\\NONE.TXT')", T("")});
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].id, 541);
    EXPECT_EQ(ui.Messages()[0].icon, EHostIcon::Information);
    EXPECT_EQ(Utf8(ui.Messages()[0].text), "Файл не найден!\nD:\\NONE.TXT");
}

TEST_F(FilesTest, TextStreamsWriteCrLfAndBinaryStreamsLf)
{
    // FSOPEN does not create files, even in mode w, so they must exist first.
    Write("W.TXT", "");
    Write("WB.TXT", "");
    // As third argument .F. leaves the line end out and 1 does not. A second FSCLOSE on the same
    // number gives false.
    CheckAll({
        {"N := FSOPEN('D:\\W.TXT', 'w'), FSWRITES(N, 'A'), FSWRITES(N, 'Б', .F.), FSWRITES(N, 'C', 1), FSCLOSE(N)",
         L(true)},
        {"N := FSOPEN('D:\\WB.TXT', 'WB'), FSWRITES(N, 'A'), FSGETPOS(N)", N(2)},
        {"FSLEN(N)", N(2)},
        {"FSCLOSE(N)", L(true)},
        {"FSCLOSE(N)", L(false)},
    });
    // The literal is split because C is a hexadecimal digit and would be read as part of \xC1, the
    // code of Б.
    EXPECT_EQ(Read("W.TXT"), "A\r\n\xC1"
                             "C\r\n");
    EXPECT_EQ(Read("WB.TXT"), "A\n");
}

TEST_F(FilesTest, TextStreamsWriteEveryLineFeedAsCrLf)
{
    // A CR LF already in the text gains a second CR in text mode, because the LF is expanded
    // whatever precedes it. With mode w and .T. the ten bytes are a CR LF, b CR CR LF, c CR LF;
    // with wb and .T. there are seven.
    const char* text = "'a' + CHRS(10) + 'b' + CHRS(13) + CHRS(10) + 'c'";
    struct {
        const char* mode;
        const char* lineEnd;
        std::string bytes;
    } cases[] = {
        {"w", ".T.", "a\r\nb\r\r\nc\r\n"},
        {"w", ".F.", "a\r\nb\r\r\nc"},
        {"wb", ".T.", "a\nb\r\nc\n"},
        {"wb", ".F.", "a\nb\r\nc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.lineEnd);
        Write("S.TXT", "");
        const CValue pos = Run(std::string("N := FSOPEN('D:\\S.TXT', '") + c.mode + "'), FSWRITES(N, " + text + ", "
                               + c.lineEnd + "), FSGETPOS(N)");
        EXPECT_EQ(pos.ToInt(), int(c.bytes.size())); // the position counts the CRs written
        EXPECT_TRUE(Run("FSCLOSE(N)").ToLogical());
        EXPECT_EQ(Read("S.TXT"), c.bytes);
    }
    // Read in text mode, a line comes without its CR LF; "b" keeps the CR.
    CheckAll({
        {"N := FSOPEN('D:\\S.TXT', 'r'), FSREADS(N)", T("a")},
        {"FSREADS(N)", T("b")},
        {"FSREADS(N)", T("c")},
        {"FSCLOSE(N), N := FSOPEN('D:\\S.TXT', 'rb'), FSREADS(N), FSREADS(N)", T("b\r")},
        {"FSCLOSE(N)", L(true)},
    });
}

TEST_F(FilesTest, LineStreamsReadPositionAndEnd)
{
    Write("R.TXT", "one\r\ntwo\nthree");
    // The lines take 5, 4 and 5 bytes, 14 together. The end is reached once the last line, which
    // has no line end, is read. Position 3 is the CR after one, so reading from there gives an
    // empty line.
    CheckAll({
        {"N := FSOPEN('D:\\R.TXT'), FSREADS(N)", T("one")},
        {"FSGETPOS(N)", N(5)},
        {"FSREADS(N)", T("two")},
        {"FSEOF(N)", L(false)},
        {"FSREADS(N)", T("three")},
        {"FSEOF(N)", L(true)},
        {"FSREADS(N)", T("")},
        {"FSLEN(N)", N(14)},
        {"FSSETPOS(N, 3)", L(true)},
        {"FSGETPOS(N)", N(3)},
        {"FSREADS(N)", T("")},
        {"FSSETPOS(N, -1)", L(false)},
        {"FSCLOSE(N)", L(true)},
        {"N := FSOPEN('D:\\R.TXT', 'rb'), FSREADS(N)", T("one\r")},
        {"FSCLOSE(N)", L(true)},
    });
}

TEST_F(FilesTest, StreamFunctionsOnNumbersThatAreNotOpen)
{
    // A number that is not open is answered quietly, with FSEOF true so that a loop waiting for
    // the end stops; a wrong or missing argument is error 523.
    CheckAll({
        {"FSWRITES(99, 'x')", L(false)},
        {"FSREADS(99)", T("")},
        {"FSEOF(99)", L(true)},
        {"FSGETPOS(99)", N(-1)},
        {"FSSETPOS(99, 0)", L(false)},
        {"FSLEN(99)", N(-1)},
        {"FSCLOSE(99)", L(false)},
        {"FSOPEN(5)", E(523)},
        {"FSCLOSE('1')", E(523)},
        {"FSWRITES(1)", E(523)},
        {"FSWRITES('1', 'x')", E(523)},
        {"FSREADS()", E(523)},
        {"FSEOF('x')", E(523)},
        {"FSGETPOS()", E(523)},
        {"FSSETPOS(1)", E(523)},
        {"FSLEN(.T.)", E(523)},
    });
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(FilesTest, StreamOpensNeedAnExistingFileAValidModeAndTheirShare)
{
    Write("A.TXT", "a");
    // The third argument .F. asks for the file alone: it fails while another stream has the file
    // open, and keeps later opens out. An open stream also blocks FERASE. The last two shared
    // opens get different numbers and stay open for the fixture's destructor to close.
    CheckAll({
        {"FSOPEN('D:\\NONE.TXT', 'w')", N(-1)},
        {"FSOPEN('D:\\A.TXT', 'q')", N(-1)},
        {"FSOPEN('D:\\A.TXT', 'rw')", N(-1)},
        {"FSOPEN('D:\\A.TXT', 'r++')", N(-1)},
        {"FSOPEN('D:\\A.TXT', 'wbt')", N(-1)},
        {"FSOPEN('D:\\A.TXT', '')", N(-1)},
        {"N := FSOPEN('D:\\A.TXT', 'r+b'), N > 0", L(true)},
        {"FSOPEN('D:\\A.TXT', 'r', .F.)", N(-1)},
        {"FERASE('D:\\A.TXT')", L(false)},
        {"FSCLOSE(N)", L(true)},
        {"N := FSOPEN('D:\\A.TXT', 'r', .F.), N > 0", L(true)},
        {"FSOPEN('D:\\A.TXT')", N(-1)},
        {"FSCLOSE(N)", L(true)},
        {"X := FSOPEN('D:\\A.TXT'), N := FSOPEN('D:\\A.TXT', 'r'), X != N", L(true)},
    });
    // Bad modes and refused sharing give -1 without a message; the two here come from the missing
    // file and the blocked erase.
    ASSERT_EQ(ui.Messages().size(), 2u);
    EXPECT_EQ(ui.Messages()[0].id, 541);
    EXPECT_EQ(Utf8(ui.Messages()[0].text), "Файл не найден!\nD:\\NONE.TXT");
    EXPECT_EQ(ui.Messages()[1].id, 787);
}

TEST_F(FilesTest, Lpt1WritesToThePrinterPort)
{
    // Mode r does not stop writing to the port. Seven characters at one byte each, CR LF and the
    // form feed make position 10.
    CheckAll({
        {"N := FSOPEN('lpt1', 'r'), FSWRITES(N, 'Счёт №1'), FSWRITES(N, CHRS(12), .F.)", L(true)},
        {"FSGETPOS(N)", N(10)},
        {"FSCLOSE(N)", L(true)},
    });
    ASSERT_EQ(port.Jobs().size(), 1u);
    EXPECT_TRUE(port.Jobs()[0].finished);
    EXPECT_EQ(port.Jobs()[0].bytes, Cp1251("Счёт №1\r\n\f"));
    // The port is a text stream: a line feed inside the text goes out as CR LF too.
    CheckAll({
        {"N := FSOPEN('LPT1'), FSWRITES(N, 'x' + CHRS(10) + 'y'), FSGETPOS(N)", N(6)},
        {"FSCLOSE(N)", L(true)},
    });
    ASSERT_EQ(port.Jobs().size(), 2u);
    EXPECT_EQ(port.Jobs()[1].bytes, "x\r\ny\r\n");
}

TEST_F(FilesTest, AFailedPortWriteDropsTheJob)
{
    port.FailWritesAfter(2);
    // The failure shows twice, at the write and again at the close, and the job stays unfinished.
    CheckAll({
        {"N := FSOPEN('LPT1'), FSWRITES(N, 'ABC')", L(false)},
        {"FSCLOSE(N)", L(false)},
    });
    ASSERT_EQ(port.Jobs().size(), 1u);
    EXPECT_FALSE(port.Jobs()[0].finished);
}

TEST_F(FilesTest, TheInterpreterClosesItsStreamsAtTheEnd)
{
    {
        // This interpreter lives until the closing brace and no FSCLOSE is called, so its
        // destructor is what finishes the job.
        CEval inner("\\opt\\larimos\\");
        RegisterScriptLibrary(inner);
        CValue n;
        ASSERT_TRUE(inner.EvalText("FSOPEN('LPT1')", &n));
        ASSERT_TRUE(inner.EvalText("FSWRITES(" + std::to_string(n.ToInt()) + ", 'x')", nullptr));
        EXPECT_FALSE(port.Jobs().at(0).finished);
    }
    EXPECT_TRUE(port.Jobs().at(0).finished);
    EXPECT_EQ(port.Jobs()[0].bytes, "x\r\n");
}

TEST_F(FilesTest, WithoutAPrinterPortLpt1DoesNotOpen)
{
    CScriptServices none;
    CScriptServicesScope scope(none);
    Check({"FSOPEN('LPT1')", N(-1)});
}

TEST_F(FilesTest, ShellStartsProgramsWithAnArgumentVectorAndNoShell)
{
    Write("DOC.TXT", "d");
    Write("RUN.SH", "#!/bin/sh\n");
    // The execute permission makes SHELL start this file itself; DOC.TXT, without it, is handed to
    // xdg-open.
    fs::permissions(Native("RUN.SH"), fs::perms::owner_all);
    fs::create_directories(Native("DIR"));
    const std::string doc = Native("DOC.TXT").string();
    CheckAll({
        {"SHELL('prog', 'a \"b c\" d;rm -rf / $HOME `x` \"\"')", L(true)},
        {"SHELL()", L(true)},
        {"SHELL(NIL, '-e top')", L(true)},
        {"SHELL('D:\\DOC.TXT')", L(true)},
        {"SHELL('D:\\DIR')", L(true)},
        {"SHELL('D:\\RUN.SH', 'Счёт 1')", L(true)},
        {"SHELL('D:\\DOC.TXT', 'ignored', 'PRINT')", L(true)},
        {"SHELL('http://example.org/a?b=1;c')", L(true)},
    });
    const std::vector<CLaunch>& l = launcher.Launches();
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0].program, "prog");
    // Double quotes group words and can give an empty argument; the semicolon, $HOME and the
    // backquotes pass through as plain text because no shell reads them.
    EXPECT_EQ(l[0].arguments, (std::vector<std::string>{"a", "b c", "d;rm", "-rf", "/", "$HOME", "`x`", ""}));
    EXPECT_EQ(l[1].program, "x-terminal-emulator");
    EXPECT_TRUE(l[1].arguments.empty());
    EXPECT_EQ(l[2].program, "x-terminal-emulator");
    EXPECT_EQ(l[2].arguments, (std::vector<std::string>{"-e", "top"}));
    EXPECT_EQ(l[3].program, "xdg-open");
    EXPECT_EQ(l[3].arguments, std::vector<std::string>{doc});
    EXPECT_EQ(l[4].arguments, std::vector<std::string>{Native("DIR").string()});
    EXPECT_EQ(l[5].program, Native("RUN.SH").string());
    EXPECT_EQ(l[5].arguments, (std::vector<std::string>{"Счёт", "1"}));
    EXPECT_EQ(l[6].program, "lp");
    // With PRINT the arguments text is dropped. The -- ends lp's options, so a file name starting
    // with a dash is not read as one.
    EXPECT_EQ(l[6].arguments, (std::vector<std::string>{"--", doc}));
    EXPECT_EQ(l[7].arguments, std::vector<std::string>{"http://example.org/a?b=1;c"});
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(FilesTest, AShellStartThatFailsSaysSo)
{
    launcher.FailStarts(true);
    Check({"SHELL('prog', '-x 1')", L(false)});
    // A missing file fails before the launcher is asked, which is why one launch is recorded
    // below.
    Check({"SHELL('D:\\MISSING\\X.EXE')", L(false)});
    ASSERT_EQ(ui.Messages().size(), 2u);
    EXPECT_EQ(Utf8(ui.Messages()[0].text), "Ошибка выполнения\nprog -x 1");
    // The message joins program, blank and arguments, hence the trailing blank when there are
    // none.
    EXPECT_EQ(Utf8(ui.Messages()[1].text), "Ошибка выполнения\nD:\\MISSING\\X.EXE ");
    EXPECT_EQ(launcher.Launches().size(), 1u);
}

TEST_F(FilesTest, TheFileDialogFillsTheVariable)
{
    // An empty answer stands for a cancelled dialog: the call returns false and X keeps its text.
    // Without @ the argument is error 524 and no dialog opens, so the count stays at two
    // questions.
    ui.AnswerFile("/data/ITEMS.DBF").AnswerFile("");
    CheckAll({
        {"X := 'old', INPUTFNAME(@X, 'DBF', 'D:\\')", L(true)},
        {"X", T("/data/ITEMS.DBF")},
        {"INPUTFNAME(@X)", L(false)},
        {"X", T("/data/ITEMS.DBF")},
        {"INPUTFNAME(X)", E(524)},
    });
    ASSERT_EQ(ui.Questions().size(), 2u);
    EXPECT_EQ(ui.Questions()[0].kind, EQuestionKind::File);
}

TEST_F(FilesTest, PromptLineAndEscTest)
{
    Check({"SETPROMPT('Готово')", L(false)});
    CPromptRecorder frame;
    // Copies the services in force and adds the frame, so the rest stay in use. The frame is
    // declared before the scope and therefore outlives it.
    CScriptServices services = ScriptServices();
    services.frame = &frame;
    CScriptServicesScope scope(services);
    CheckAll({{"SETPROMPT('Готово')", L(true)}, {"SETPROMPT()", L(true)}});
    EXPECT_EQ(frame.prompts, (std::vector<std::string>{"Готово", ""}));
    // One press answers one TESTBREAK: the first call uses it up.
    ui.PressEsc();
    CheckAll({{"TESTBREAK()", L(true)}, {"TESTBREAK()", L(false)}});
}

} // namespace

namespace {

TEST_F(FilesTest, ThePathMapperFindsFilesWithoutRegardToCase)
{
    Write("Note.txt", "n");
    CPathMap map;
    map.SetDrive('E', Cp1251(m_folder.string()));
    CScriptServices services = ScriptServices();
    services.mapPath = MapThrough(map);
    CScriptServicesScope scope(services);
    // Note.txt answers to either spelling, and the drive letter may be in lower case too; NEW.TXT
    // matches no file and is created as written.
    CheckAll({
        {"FILE('E:\\NOTE.TXT')", L(true)},
        {"FREAD('e:\\note.TXT')", T("n")},
        {"FILE('Q:\\NOTE.TXT')", L(false)},
        {"FWRITE('E:\\NEW.TXT', 'x')", L(true)},
    });
    EXPECT_EQ(Read("NEW.TXT"), "x");
}

} // namespace
