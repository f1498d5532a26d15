#include "core/utils.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/msg.h"
#include "host/testing/scripted_ui.h"
#include "host/testing/text.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder for one test, removed afterwards.
class CTempFolder {
public:
    CTempFolder()
    {
        char pattern[] = "/tmp/larimos_utils_XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~CTempFolder() { fs::remove_all(m_path); }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    size_t Count() const { return static_cast<size_t>(std::distance(fs::directory_iterator(m_path), {})); }

private:
    fs::path m_path;
};

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(UtilsTextTest, ZeroPadSplitAndNames)
{
    EXPECT_EQ(ZeroPadNumber(7, 4), "0007");
    EXPECT_EQ(ZeroPadNumber(7, 4, ' '), "   7");
    EXPECT_EQ(ZeroPadNumber(0, 2, ' '), "  ");
    EXPECT_EQ(ZeroPadNumber(12345, 2), "12345");
    EXPECT_EQ(ZeroPadNumber(2003, 4), "2003");

    struct Split {
        const char* text;
        const char* separator;
        std::vector<std::string> want;
    } splits[] = {
        {"a,b,c", ",", {"a", "b", "c"}}, {"a,b,", ",", {"a", "b", ""}}, {"", ",", {""}},
        {"a,,b", ",", {"a", "", "b"}},   {"a::b", "::", {"a", "b"}},    {"abc", "", {"abc"}},
    };
    std::vector<std::string> pieces{"stale"};
    for (const Split& s : splits) {
        SplitString(s.text, pieces, s.separator);
        EXPECT_EQ(pieces, s.want) << s.text;
    }

    EXPECT_EQ(JoinBuffers("ab", 2, "c\0d", 3), std::string("abc\0d", 5));
    EXPECT_EQ(JoinBuffers("ab", 2, nullptr, 5), "ab");
    const unsigned char word[] = {0x34, 0x12};
    EXPECT_EQ(ReadUShort(word), 0x1234);

    EXPECT_EQ(Utf8(MonthName(5, true)), "Май     ");
    EXPECT_EQ(Utf8(MonthName(12)), "Декабрь");
    EXPECT_EQ(MonthName(13), "");
    EXPECT_EQ(MonthName(0), "");
    EXPECT_EQ(Utf8(QuarterName(3)), "III квартал");
    EXPECT_EQ(QuarterName(0), "");
    const int quarters[13] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    for (int m = 0; m <= 12; ++m)
        EXPECT_EQ(QuarterOfMonth(m), quarters[m]) << m;
}

TEST(UtilsPathTest, SplitAndMakePaths)
{
    const CPathParts p("C:\\TRADE\\2003\\DOCS.DBF");
    EXPECT_EQ(p.Drive(), "C:");
    EXPECT_EQ(p.Folder(), "\\TRADE\\2003\\");
    EXPECT_EQ(p.Name(), "DOCS");
    EXPECT_EQ(p.Extension(), ".DBF");
    const CPathParts linux("/data/firm/items.dbf");
    EXPECT_EQ(linux.Drive(), "");
    EXPECT_EQ(linux.Folder(), "/data/firm/");
    EXPECT_EQ(linux.Name(), "items");
    EXPECT_EQ(MakePath("C:\\TRADE\\DOCS.DBF", "NTX"), "C:\\TRADE\\DOCS.NTX");
    EXPECT_EQ(MakePath("/data/DOCS.DBF", ".DBT", "LINES"), "/data/LINES.DBT");
    const std::string longName(300, 'A');
    EXPECT_EQ(MakePath("/data/x.dbf", "DBF", longName.c_str()), "/data/" + longName + ".DBF"); // never cut
}

TEST(UtilsFileTest, ExistsWithItsMessage)
{
    CTempFolder dir;
    WriteFile(dir / "A.DBF", "x");
    CScriptedUi ui;
    CHostUiScope scope(ui);
    EXPECT_TRUE(FileExists(dir / "A.DBF", true));
    EXPECT_FALSE(FileExists(dir / "B%s.DBF", true));
    EXPECT_FALSE(FileExists(dir / "C.DBF"));
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].id, 541);
    EXPECT_EQ(Utf8(ui.Messages()[0].text), "Файл не найден!\n" + (dir / "B%s.DBF"));
}

TEST(UtilsFileTest, CopyReplacesTheTargetWhole)
{
    CTempFolder dir;
    const std::string big(10000, 'q');
    WriteFile(dir / "SRC", big);
    WriteFile(dir / "DST", "old");
    EXPECT_TRUE(CopyFileChunked(dir / "SRC", dir / "DST"));
    EXPECT_EQ(ReadFile(dir / "DST"), big);
    EXPECT_EQ(dir.Count(), 2u);

    EXPECT_FALSE(CopyFileChunked(dir / "MISSING", dir / "DST"));
    EXPECT_FALSE(CopyFileChunked(dir / "SRC", dir / "NOFOLDER/DST"));
    EXPECT_FALSE(CopyFileChunked(dir / "", dir / "DST2")); // a folder is no file to copy
    EXPECT_EQ(ReadFile(dir / "DST"), big);
    EXPECT_EQ(dir.Count(), 2u);
}

TEST(UtilsFileTest, ACopyThatFailsHalfwayLeavesTheOldTarget)
{
    CTempFolder dir;
    WriteFile(dir / "SRC", std::string(100000, 'q'));
    WriteFile(dir / "DST", "old");
    // A full disk: writes beyond 8 KiB fail.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 8192;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool copied = CopyFileChunked(dir / "SRC", dir / "DST");
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(copied);
    EXPECT_EQ(ReadFile(dir / "DST"), "old");
    EXPECT_EQ(dir.Count(), 2u); // no temporary file left
}

TEST(UtilsFileTest, FilesInUseAreNeitherOverwrittenNorMoved)
{
    CTempFolder dir;
    WriteFile(dir / "SRC", "new");
    WriteFile(dir / "DST", "old");
    const std::string busy = dir / "DST";
    SetFileInUseCheck([&busy](const std::string& path) { return path == busy; });
    EXPECT_FALSE(CopyFileChunked(dir / "SRC", dir / "DST"));
    EXPECT_FALSE(MoveFileChecked(dir / "DST", dir / "MOVED"));
    SetFileInUseCheck(nullptr);
    EXPECT_EQ(ReadFile(dir / "DST"), "old");

    EXPECT_FALSE(MoveFileChecked(dir / "SRC", dir / "DST")); // an existing target is kept
    EXPECT_TRUE(MoveFileChecked(dir / "SRC", dir / "MOVED"));
    EXPECT_EQ(ReadFile(dir / "MOVED"), "new");
    EXPECT_FALSE(FileExists(dir / "SRC"));
    EXPECT_FALSE(MoveFileChecked(dir / "SRC", dir / "AGAIN"));
}

TEST(UtilsFileTest, MakeFoldersCreatesEveryLevel)
{
    CTempFolder dir;
    EXPECT_TRUE(MakeFolders(dir / "2003/TMP/"));
    EXPECT_TRUE(fs::is_directory(dir / "2003/TMP"));
    EXPECT_TRUE(MakeFolders(dir / "2003/TMP/")); // existing folders are passed over
    WriteFile(dir / "FILE", "x");
    EXPECT_FALSE(MakeFolders(dir / "FILE/SUB/"));
}

namespace {

// The scripted user, also keeping the last file request to look at what was proposed.
class CFileUi : public CScriptedUi {
public:
    std::string AskFileName(const CHostFileRequest& request) override
    {
        last = request;
        return CScriptedUi::AskFileName(request);
    }
    CHostFileRequest last;
};

} // namespace

TEST(UtilsFileTest, TheFileDialogProposesTheLastFileOfTheSameKind)
{
    CFileUi ui;
    CHostUiScope scope(ui);
    SetLastChosenPath("");
    ui.AnswerFile("/data/ITEMS.DBF").AnswerCancel().AnswerCancel().AnswerCancel();
    EXPECT_EQ(AskFileName("DBF", Cp1251("Файлы DBF (*.dbf) |*.dbf|"), nullptr, false, "/data"), "/data/ITEMS.DBF");
    EXPECT_EQ(ui.last.folder, "/data");
    ASSERT_EQ(ui.last.filters.size(), 1u);
    EXPECT_EQ(ui.last.filters[0].patterns, std::vector<std::string>{"*.dbf"});
    EXPECT_EQ(LastChosenPath(), "/data/ITEMS.DBF");

    EXPECT_EQ(AskFileName("dbf", "", nullptr, true, nullptr), "");
    EXPECT_EQ(ui.last.name, "/data/ITEMS.DBF");
    EXPECT_EQ(ui.last.folder, "/data/");
    EXPECT_TRUE(ui.last.createPrompt);
    EXPECT_EQ(LastChosenPath(), "/data/ITEMS.DBF"); // a cancel keeps it

    AskFileName("TXT", "", nullptr, false, nullptr);
    EXPECT_EQ(ui.last.name, "");
    AskFileName("NTX", "", "ITEMS.NTX", false, nullptr);
    EXPECT_EQ(ui.last.name, "ITEMS.NTX");
    SetLastChosenPath("");
}

TEST(UtilsUnitTest, ConversionsWaitForTheFirstPaint)
{
    SetScreenResolution(0, 0);
    EXPECT_EQ(TenthsMmToPixelsX(254), 0);
    EXPECT_EQ(TenthsMmToPixelsY(254), 0);
    EXPECT_EQ(PixelsToTenthsMmX(96), 0);
    EXPECT_EQ(PixelsToTenthsMmY(96), 0);
    SetScreenResolution(96, 120);
    EXPECT_EQ(TenthsMmToPixelsX(254), 96);
    EXPECT_EQ(TenthsMmToPixelsY(254), 120);
    EXPECT_EQ(TenthsMmToPixelsX(100), 38); // 37.8 rounds up
    EXPECT_EQ(PixelsToTenthsMmX(96), 254);
    EXPECT_EQ(PixelsToTenthsMmY(-120), -254);
    SetScreenResolution(0, 0);
    EXPECT_EQ(MulDiv(5, 3, 2), 8);
    EXPECT_EQ(MulDiv(-5, 3, 2), -8);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(UtilsFontTest, FontsAsText)
{
    CHostFont font;
    font.height = 100;
    font.weight = 700;
    font.italic = 1;
    font.charSet = 204;
    font.face = "Arial";
    const std::string text = FontToText(font);
    EXPECT_EQ(text, "100;0;0;0;700;1;0;0;204;0;0;0;0;Arial");
    CHostFont back;
    EXPECT_TRUE(TextToFont(text, back));
    EXPECT_EQ(back, font);

    EXPECT_TRUE(TextToFont("", back));
    EXPECT_EQ(back.face, "System");
    EXPECT_EQ(back.height, 0);
    EXPECT_FALSE(TextToFont("1;2;3;4;5;6;7;8;9;10;11;12;13", back));
    EXPECT_EQ(back, CHostFont());
    EXPECT_TRUE(TextToFont("1;2;3;4;5;6;7;8;9;10;11;12;13;" + std::string(40, 'F'), back));
    EXPECT_EQ(back.face.size(), 31u);

    font.height = -16;
    EXPECT_EQ(FontHeightToTenthPoints(font, 96), 120);
    EXPECT_EQ(font.height, 120);
    font.height = -13;
    EXPECT_EQ(FontHeightToTenthPoints(font, 96), 100); // 9.75 points, to whole points
    font.height = -13;
    EXPECT_EQ(FontHeightToTenthPoints(font, 0), -13); // no resolution yet: left as it is
}

TEST(UtilsFontTest, DialogsAndMeasuring)
{
    CScriptedUi ui;
    CHostUiScope scope(ui);
    CHostFont chosen;
    chosen.height = 140;
    chosen.face = "Courier";
    ui.AnswerFont(chosen).AnswerColor(HostRgb(1, 2, 3)).AnswerCancel();
    CHostFont font;
    int size = 0;
    EXPECT_TRUE(PickFont(font, true, &size));
    EXPECT_EQ(font.face, "Courier");
    EXPECT_EQ(size, 140);
    CHostColor color = 0;
    EXPECT_TRUE(PickColor(color));
    EXPECT_EQ(color, HostRgb(1, 2, 3));
    EXPECT_FALSE(PickColor(color));

    ui.SetCharSize(7, 15);
    CHostSize measured;
    const int length = MeasureSampleText(measured, font);
    EXPECT_EQ(length, 93);
    EXPECT_EQ(measured.width, 7 * 93);
    EXPECT_EQ(measured.height, 15);
}
