// The program folder of a start: the setting and its default, the first start's generation under
// its lock and marker, a generation killed midway, a folder of foreign files, and the failures.
#include "tools/progfolder.h"

#include "host/testing/memory_profile.h"
#include "host/testing/scripted_ui.h"
#include "tests/tools/seed_fixture.h"
#include "tools/seedgen.h"
#include "xbase/codepage.h"
#include "xbase/xbfile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ProgramFolderPrepare : public testing::Test {
protected:
    ProgramFolderPrepare()
    {
        char tmpl[] = "/tmp/larimos-folder-XXXXXX";
        m_root = mkdtemp(tmpl);
    }
    ~ProgramFolderPrepare() override
    {
        std::error_code ec;
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_root, ec);
    }

    // Every file of a tree with its size, by relative path.
    static std::map<std::string, uintmax_t> Listing(const fs::path& dir)
    {
        std::map<std::string, uintmax_t> files;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            files[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? e.file_size() : 0;
        return files;
    }
    // What a generation writes, made once into a folder of its own.
    std::map<std::string, uintmax_t> Expected()
    {
        const fs::path reference = m_root / "reference";
        std::string error;
        EXPECT_TRUE(GenerateProgramFolder(kSeedDir, reference.string(), error)) << error;
        auto files = Listing(reference);
        fs::remove_all(reference);
        return files;
    }
    static std::map<std::string, uintmax_t> WithoutLock(std::map<std::string, uintmax_t> files)
    {
        files.erase(kProgramFolderLock);
        return files;
    }

    fs::path m_root;
};

TEST(ProgramFolderChoice, TheKeyElseTheDefault)
{
    CMemoryProfile profile;
    EXPECT_EQ(ChooseProgramFolder(&profile, "/home/u/.local/share/larimos"), "/home/u/.local/share/larimos");
    EXPECT_EQ(ChooseProgramFolder(nullptr, "/d"), "/d");
    profile.SetString("Settings", "Folder", "   ");
    EXPECT_EQ(ChooseProgramFolder(&profile, "/d"), "/d");
    profile.SetString("Settings", "Folder", Utf8ToCp1251(" /mnt/общая/larimos "));
    EXPECT_EQ(ChooseProgramFolder(&profile, "/d"), "/mnt/общая/larimos");
}

TEST_F(ProgramFolderPrepare, FirstStartGeneratesAndLaterStartsOpenWhatItMade)
{
    const fs::path folder = m_root / "data" / "larimos"; // its parent is made too
    std::string message;
    ASSERT_TRUE(PrepareProgramFolder(folder.string(), kSeedDir, message)) << message;
    EXPECT_FALSE(fs::exists(folder / kProgramFolderMarker));
    EXPECT_EQ(WithoutLock(Listing(folder)), Expected());

    const auto written = fs::last_write_time(folder / "BASES.DBF");
    ASSERT_TRUE(PrepareProgramFolder(folder.string(), kSeedDir, message)) << message;
    EXPECT_EQ(fs::last_write_time(folder / "BASES.DBF"), written);
}

TEST_F(ProgramFolderPrepare, FolderOfForeignFilesIsRefusedAndLeftUnchanged)
{
    const fs::path folder = m_root / "home";
    fs::create_directories(folder / "Documents");
    std::ofstream(folder / "notes.txt") << "mine";
    const auto before = Listing(folder);
    std::string message;
    EXPECT_FALSE(PrepareProgramFolder(folder.string(), kSeedDir, message));
    EXPECT_EQ(message, "В папке " + folder.string() + " нет таблиц программы");
    EXPECT_EQ(Listing(folder), before);
}

TEST_F(ProgramFolderPrepare, EmptyFolderIsGenerated)
{
    const fs::path folder = m_root / "empty";
    fs::create_directories(folder);
    std::string message;
    ASSERT_TRUE(PrepareProgramFolder(folder.string(), kSeedDir, message)) << message;
    EXPECT_TRUE(fs::exists(folder / "FIRMS.DBF"));
}

// A child that dies, killed, at the n-th write of the engine, inside the generation.
int g_writesLeft = 0;
ssize_t DieAtWrite(int fd, const void* data, size_t len, off_t offset)
{
    if (--g_writesLeft == 0)
        ::raise(SIGKILL);
    return ::pwrite(fd, data, len, offset);
}

TEST_F(ProgramFolderPrepare, GenerationKilledMidwayIsGeneratedAgain)
{
    const fs::path folder = m_root / "killed";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        g_writesLeft = 400; // past the first tables, far before the last
        XbSetWriteFunction(DieAtWrite);
        std::string message;
        PrepareProgramFolder(folder.string(), kSeedDir, message);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the generation ended before the write that kills it";
    EXPECT_TRUE(fs::exists(folder / "BASES.DBF"));
    EXPECT_TRUE(fs::exists(folder / kProgramFolderMarker));
    const auto expected = Expected();
    EXPECT_LT(WithoutLock(Listing(folder)).size(), expected.size());

    std::string message;
    ASSERT_TRUE(PrepareProgramFolder(folder.string(), kSeedDir, message)) << message;
    EXPECT_FALSE(fs::exists(folder / kProgramFolderMarker));
    EXPECT_EQ(WithoutLock(Listing(folder)), expected);
}

ssize_t FailingWrite(int, const void*, size_t, off_t)
{
    errno = ENOSPC;
    return -1;
}

TEST_F(ProgramFolderPrepare, FailuresSayWhatHappened)
{
    std::ofstream(m_root / "file") << "x";
    std::string message;
    EXPECT_FALSE(PrepareProgramFolder((m_root / "file" / "larimos").string(), kSeedDir, message));
    EXPECT_EQ(message, "Папка программы не создаётся: " + (m_root / "file" / "larimos").string()
                           + ": на пути стоит файл, а не папка");

    // A generation that fails keeps its marker, so that the next start does it again.
    const fs::path folder = m_root / "full";
    XbSetWriteFunction(FailingWrite);
    EXPECT_FALSE(PrepareProgramFolder(folder.string(), kSeedDir, message));
    XbSetWriteFunction(nullptr);
    EXPECT_EQ(message, "Папка программы не создаётся: " + (folder / "TEMPL" / "EMPTY.DBF").string()
                           + ": таблица не создается (код 6300)");
    EXPECT_TRUE(fs::exists(folder / kProgramFolderMarker));
    ASSERT_TRUE(PrepareProgramFolder(folder.string(), kSeedDir, message)) << message;
    EXPECT_FALSE(fs::exists(folder / kProgramFolderMarker));

    EXPECT_FALSE(PrepareProgramFolder((m_root / "bad").string(), m_root.string() + "/no-seed", message));
    EXPECT_EQ(message.rfind("Папка программы не создаётся: ", 0), 0u) << message;
}

TEST_F(ProgramFolderPrepare, TheStartShowsTheFailureInABox)
{
    std::ofstream(m_root / "file") << "x";
    CMemoryProfile profile;
    profile.SetString("Settings", "Folder", (m_root / "file" / "larimos").string());
    CScriptedUi ui;
    std::string folder;
    EXPECT_FALSE(OpenProgramFolder(ui, &profile, "/unused", folder));
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(Cp1251ToUtf8(ui.Messages()[0].text),
              "Папка программы не создаётся: " + (m_root / "file" / "larimos").string()
                  + ": на пути стоит файл, а не папка");
    EXPECT_EQ(ui.Messages()[0].icon, EHostIcon::Error);

    profile.SetString("Settings", "Folder", (m_root / "ok").string());
    ASSERT_TRUE(OpenProgramFolder(ui, &profile, "/unused", folder));
    EXPECT_EQ(folder, (m_root / "ok").string());
    EXPECT_EQ(ui.Messages().size(), 1u);
}

} // namespace
