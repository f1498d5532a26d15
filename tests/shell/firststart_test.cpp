// Two first starts at the same moment, in two processes, on one program folder that does not exist
// yet: one generates it while the other waits, and both come to the login.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/names.h"
#include "shell/period.h"
#include "tests/shell/program_folder.h"
#include "tools/progfolder.h"
#include "tools/seedgen.h"

namespace fs = std::filesystem;

namespace {

// One start in a child process, up to its login; the exit status says how far it came.
[[noreturn]] void StartToTheLogin(const fs::path& folder, int startFd, int preparedFd, int loginFd)
{
    char byte = 0;
    (void)!::read(startFd, &byte, 1); // both begin together
    std::string message;
    const bool prepared = PrepareProgramFolder(folder.string(), SeedSourceDir(), message);
    byte = prepared ? 'p' : 'f';
    (void)!::write(preparedFd, &byte, 1);
    if (!prepared)
        ::_exit(2);
    (void)!::read(loginFd, &byte, 1); // one login after the other: the table of users is not the point
    CTestDesktop desktop;
    CHostUiScope scope(desktop.ui);
    CEval eval(ScriptFolderPath(folder.string()));
    eval.AddFunction("Fd_Npp", StubPeriodCode);
    eval.AddFunction("CTOD", StubCtod);
    const CDate today = CDate::Make(2026, 3, 14);
    CPeriod period(&today);
    CMainApp app;
    const bool started = app.InitInstance(desktop);
    const bool loggedIn = started && GetVariable(SysVars().User_Code).TextView() == "00";
    app.SaveAllModified();
    app.ExitInstance();
    ::_exit(loggedIn && desktop.OtherQuestions() == 0 && desktop.ui.Messages().empty() ? 0 : 3);
}

TEST(FirstStart, TwoAtOnceMakeOneFolderAndBothLogIn)
{
    const fs::path root = fs::path(testing::TempDir()) / ("larimos_first_" + std::to_string(::getpid()));
    const fs::path folder = root / "larimos";
    fs::remove_all(root);
    int start[2], prepared[2], login[2][2];
    ASSERT_EQ(::pipe(start), 0);
    ASSERT_EQ(::pipe(prepared), 0);
    pid_t children[2];
    for (int n = 0; n < 2; ++n) {
        ASSERT_EQ(::pipe(login[n]), 0);
        children[n] = ::fork();
        ASSERT_GE(children[n], 0);
        if (children[n] == 0) {
            ::close(start[1]); // the parent's close is the start
            StartToTheLogin(folder, start[0], prepared[1], login[n][0]);
        }
    }
    ::close(start[1]);
    std::string reports;
    char byte = 0;
    while (reports.size() < 2 && ::read(prepared[0], &byte, 1) == 1)
        reports += byte;
    EXPECT_EQ(reports, "pp");
    for (int n = 0; n < 2; ++n) {
        ASSERT_EQ(::write(login[n][1], "l", 1), 1);
        int status = 0;
        ASSERT_EQ(::waitpid(children[n], &status, 0), children[n]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "start " << n << ": " << status;
    }
    for (int fd : {start[0], prepared[0], prepared[1], login[0][0], login[0][1], login[1][0], login[1][1]})
        ::close(fd);

    EXPECT_FALSE(fs::exists(folder / kProgramFolderMarker));
    const fs::path reference = root / "reference";
    std::string error;
    ASSERT_TRUE(GenerateProgramFolder(SeedSourceDir(), reference.string(), error)) << error;
    for (const auto& e : fs::recursive_directory_iterator(reference))
        EXPECT_TRUE(fs::exists(folder / fs::relative(e.path(), reference))) << e.path();
    fs::remove_all(root);
}

} // namespace
