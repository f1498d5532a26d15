#include "host/qt/qt_profile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "host/testing/text.h"
#include "tools/progfolder.h"

namespace {

TEST(QtProfile, TheProgramFolderIsTheKeyElseTheDefault)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/larimos/Main.ini";
    {
        CQtProfile profile(path);
        EXPECT_EQ(ChooseProgramFolder(&profile, "/default"), "/default"); // no file yet
        ASSERT_TRUE(profile.SetString("Settings", "Folder", Cp1251("/mnt/общая/larimos")));
        ASSERT_TRUE(profile.Flush());
    }
    CQtProfile written(path);
    EXPECT_EQ(ChooseProgramFolder(&written, "/default"), "/mnt/общая/larimos");

    // A profile that cannot be read (here a folder in its place) gives the default.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/folder.ini"));
    CQtProfile unreadable(dir.path() + "/folder.ini");
    EXPECT_EQ(ChooseProgramFolder(&unreadable, "/default"), "/default");
}

TEST(QtProfile, ValuesSurviveAReopen)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Korvinex for Windows/Vemba.ini";
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    {
        CQtProfile profile(path);
        EXPECT_TRUE(profile.SetInt("Start", "Worked", 1));
        EXPECT_TRUE(profile.SetInt("Start", "Left", -4));
        EXPECT_TRUE(profile.SetString("Start", "Picture", Cp1251("/home/кассир/фон.bmp")));
        EXPECT_TRUE(profile.SetBytes("Start", "Bars", bytes));
        EXPECT_TRUE(profile.SetInt("Start", "Gone", 7));
        EXPECT_TRUE(profile.Remove("Start", "Gone"));
        EXPECT_TRUE(profile.Flush());
    }
    CQtProfile profile(path);
    EXPECT_EQ(profile.GetInt("Start", "Worked", 0), 1);
    EXPECT_EQ(profile.GetInt("Start", "Left", 0), -4);
    EXPECT_EQ(Utf8(profile.GetString("Start", "Picture", "")), "/home/кассир/фон.bmp");
    EXPECT_EQ(profile.GetBytes("Start", "Bars"), bytes);
    EXPECT_EQ(profile.GetInt("Start", "Gone", 99), 99);
    EXPECT_EQ(profile.GetInt("Start", "Picture", 5), 5); // not a number
    EXPECT_EQ(profile.GetString("Start", "Color", "none"), "none");
    EXPECT_EQ(profile.GetBytes("Other", "Bars"), "");

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("[Start]"));
}

TEST(QtProfile, FlushReportsAFileThatCannotBeWritten)
{
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CQtProfile profile(dir.path() + "/file/sub/Vemba.ini"); // its folder would have to be a file
    profile.SetInt("Start", "Worked", 1);
    EXPECT_FALSE(profile.Flush());
}

TEST(QtInstallState, MissingStoreMissingValueAndWrittenState)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Korvinex for Windows/Vemba.ini";
    CQtInstallState state(path);
    int value = 0;
    EXPECT_EQ(state.ReadState(value), EInstallRead::NoStore);
    EXPECT_EQ(value, kSetupUnreadable);

    CQtProfile profile(path); // the profile shares the file
    profile.SetInt("Start", "Worked", 1);
    ASSERT_TRUE(profile.Flush());
    EXPECT_EQ(state.ReadState(value), EInstallRead::NoValue);
    EXPECT_EQ(value, kSetupFirstStart);

    EXPECT_TRUE(state.WriteState(kSetupNormal));
    EXPECT_EQ(state.ReadState(value), EInstallRead::Ok);
    EXPECT_EQ(value, kSetupNormal);
    EXPECT_EQ(CQtProfile(path).GetInt("Start", "Worked", 0), 1);
}

TEST(QtInstallState, WriteCreatesTheStore)
{
    QTemporaryDir dir;
    CQtInstallState state(dir.path() + "/a/b/Vemba.ini");
    EXPECT_TRUE(state.WriteState(kSetupUpgrade));
    int value = 0;
    EXPECT_EQ(state.ReadState(value), EInstallRead::Ok);
    EXPECT_EQ(value, kSetupUpgrade);
}

TEST(QtProfile, DefaultPathIsUnderTheUsersConfigurationFolder)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/larimos-config-test");
    EXPECT_EQ(DefaultProfilePath(Cp1251("Korvinex for Windows"), "Vemba"),
              "/tmp/larimos-config-test/Korvinex for Windows/Vemba.ini");
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

} // namespace
