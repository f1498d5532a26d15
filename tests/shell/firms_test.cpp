// Where a firm's folders are: the default stored relative to the program folder, a copied folder
// working on its own, drive letters through each user's drive map, and two users with different
// maps on one program folder at the same time.
#include "tests/shell/program_folder.h"

#include "core/dbuse.h"
#include "shell/firms.h"
#include "shell/mainapp.h"
#include "xbase/codepage.h"

#include <fstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

class FirmFolderTest : public ProgramFolderTest {
protected:
    std::string Message(size_t n) const
    {
        return n < m_desktop.ui.Messages().size() ? Cp1251ToUtf8(m_desktop.ui.Messages()[n].text) : std::string();
    }
    std::string Var(int handle) { return std::string(GetVariable(handle).TextView()); }

    CPeriod m_period{&m_today};
    CMainApp m_app;
};

TEST_F(FirmFolderTest, TheFirstOpenStoresWorkAndTheVariablesGetTheFolder)
{
    ASSERT_TRUE(m_app.InitInstance(m_desktop)) << Message(0);
    EXPECT_EQ(Var(SysVars().Net_Dir), ScriptPath(m_dir.string() + "/WORK/"));
    EXPECT_EQ(Var(SysVars().Work_Dir), ScriptPath(m_dir.string() + "/WORK/"));
    const CValue& firm = GetVariable(SysVars().A_Firm);
    ASSERT_EQ(firm.Count(), 8);
    EXPECT_EQ(firm.At(0).TextView(), "WORK"); // the texts as stored
    EXPECT_EQ(firm.At(1).TextView(), "WORK");
    EXPECT_EQ(ResolveFirmFolder(DefaultFirmFolder()), ScriptPath(m_dir.string() + "/WORK"));
    m_app.ExitInstance();
}

TEST_F(FirmFolderTest, ACopiedProgramFolderWorksOnItsOwnWork)
{
    // The fixture's folder is the copy; the original started there once and keeps its own WORK.
    SetFirmFolders("WORK", "WORK");
    const fs::path original = m_dir.string() + "_original";
    fs::remove_all(original);
    fs::copy(m_dir, original, fs::copy_options::recursive);
    const auto stamp = fs::last_write_time(original / "WORK" / "FIRMVARS.DBF");
    fs::remove(m_dir / "WORK" / "FIRMVARS.DBF"); // the copy's own is made again from the master

    ASSERT_TRUE(m_app.InitInstance(m_desktop)) << Message(0);
    EXPECT_EQ(Var(SysVars().Net_Dir), ScriptPath(m_dir.string() + "/WORK/"));
    EXPECT_TRUE(fs::exists(m_dir / "WORK" / "FIRMVARS.DBF"));
    EXPECT_EQ(fs::last_write_time(original / "WORK" / "FIRMVARS.DBF"), stamp);
    m_app.ExitInstance();
    fs::remove_all(original);
}

TEST_F(FirmFolderTest, DriveLettersGoThroughTheUsersDriveMap)
{
    const fs::path drive = m_dir / "drive_d";
    fs::create_directories(drive);
    m_desktop.profile.SetString("Drives", "D", drive.string());
    SetFirmFolders("D:\\FIRM2", "");
    ASSERT_TRUE(m_app.InitInstance(m_desktop)) << Message(0);
    EXPECT_EQ(Var(SysVars().Net_Dir), "D:\\FIRM2\\");
    EXPECT_EQ(Var(SysVars().Work_Dir), "D:\\FIRM2\\");
    EXPECT_TRUE(fs::exists(drive / "FIRM2" / "FIRMVARS.DBF")); // made from the master copy
    m_app.ExitInstance();
}

TEST_F(FirmFolderTest, ADriveWithoutAFolderStopsTheOpen)
{
    SetFirmFolders("WORK", "C:\\LARIMOS\\WORK");
    const fs::path cwd = fs::current_path();
    fs::current_path(m_dir);
    EXPECT_FALSE(m_app.InitInstance(m_desktop));
    fs::current_path(cwd);
    EXPECT_EQ(Message(0), "Диск C: не назначен (раздел Drives)");
    EXPECT_NE(Message(1).find("Фирма не открыта"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_dir / "C:"));
    EXPECT_EQ(m_app.ExitInstance(), 1);
}

// Two users of one program folder, each with "C:" mapped to a folder of their own, hold the work
// table 35 (opened exclusive) at the same time, in two processes. They log in one after the
// other, so that only the table shows whether they meet.
TEST_F(FirmFolderTest, TwoUsersWithTheirOwnDriveMapsShareOneProgramFolder)
{
    SetFirmFolders("WORK", "C:\\LARIMOS\\WORK");
    int ready[2], go[2], start[2][2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    pid_t children[2];
    for (int n = 0; n < 2; ++n) {
        ASSERT_EQ(::pipe(start[n]), 0);
        children[n] = ::fork();
        ASSERT_GE(children[n], 0);
        if (children[n] != 0)
            continue;
        ::close(go[1]); // so that the parent's close ends the wait below
        char byte = 0;
        (void)!::read(start[n][0], &byte, 1);
        const fs::path own = m_dir / ("user" + std::to_string(n));
        m_desktop.profile.SetString("Drives", "C", own.string());
        // Both log in and out of the shared users table at once: a moment's busy record is retried.
        m_desktop.ui.KeepAnswering(Utf8ToCp1251("Повторить"));
        bool held = m_app.InitInstance(m_desktop);
        CDbUseSet stock(35, 1);
        held = held && stock.Open(false, /*create=*/true)
               && GetTableByNumber(35)->GetFilePath().rfind(own.string() + "/", 0) == 0;
        byte = held ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(go[0], &byte, 1); // until both hold the table
        stock.Close();
        m_app.SaveAllModified();
        m_app.ExitInstance();
        size_t busy = 0;
        for (const CAskedQuestion& q : m_desktop.ui.Questions())
            busy += q.text.find(Utf8ToCp1251("занят в сети")) != std::string::npos;
        ::_exit(held && m_desktop.OtherQuestions() == busy ? 0 : 1);
    }
    std::string answers;
    for (int n = 0; n < 2; ++n) {
        char byte = 's';
        ASSERT_EQ(::write(start[n][1], &byte, 1), 1);
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        answers += byte;
    }
    ::close(go[1]);
    EXPECT_EQ(answers, "yy");
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int fd : {ready[0], ready[1], go[0], start[0][0], start[0][1], start[1][0], start[1][1]})
        ::close(fd);
    for (int n = 0; n < 2; ++n)
        EXPECT_TRUE(fs::exists(m_dir / ("user" + std::to_string(n)) / "LARIMOS" / "WORK" / "STOCK.DBF"));
}

} // namespace
