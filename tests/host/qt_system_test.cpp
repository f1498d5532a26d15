#include <QDir>
#include <memory>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <cups/cups.h>
#include <gtest/gtest.h>

#include "host/qt/cups_port.h"
#include "host/qt/qt_launcher.h"
#include "fake_ipp_server.h"
#include "host/testing/text.h"

namespace {

// Waits for a file that a detached program makes; the deadline only keeps a broken start from
// hanging the test.
bool AppearsSoon(const QString& path)
{
    for (int i = 0; i < 1000 && !QFileInfo::exists(path); ++i)
        QThread::msleep(10);
    return QFileInfo::exists(path);
}

TEST(QtLauncher, ArgumentsReachTheProgramAsTheyStand)
{
    QTemporaryDir dir;
    const QString odd = dir.path() + "/a; touch injected $(id) 'q' ёлка";
    CQtLauncher launcher;
    ASSERT_TRUE(launcher.Run("/usr/bin/touch", {Cp1251(odd.toStdString())}));
    EXPECT_TRUE(AppearsSoon(odd));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(odd).fileName()});
}

TEST(QtLauncher, AProgramThatCannotStartIsReported)
{
    CQtLauncher launcher;
    EXPECT_FALSE(launcher.Run("/nonexistent/program", {}));
    EXPECT_FALSE(launcher.Run("", {"x"}));
}

TEST(CupsRawPort, WithoutASchedulerNothingOpensAndNothingIsWritten)
{
    QTemporaryDir dir;
    // A socket that does not exist: the port must fail at once, never reach for the network.
    cupsSetServer((dir.path() + "/no-cups.sock").toLocal8Bit().constData());
    CCupsRawPort port;
    EXPECT_FALSE(port.Open("kassa", "Korvinex"));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Write("ABC\r\n"));
    EXPECT_FALSE(port.StartPage());
    EXPECT_TRUE(port.Close());
    port.Abort();
    cupsSetServer(nullptr);
}

// The port against a scheduler on a local socket, so the real client library does the talking.
class CupsRawPortJob : public testing::Test {
protected:
    void SetUp() override
    {
        socket = dir.path().toStdString() + "/cups.sock";
        server = std::make_unique<CFakeIppServer>(socket);
        ASSERT_TRUE(server->Listening());
        cupsSetServer(socket.c_str());
    }
    void TearDown() override { cupsSetServer(nullptr); }

    QTemporaryDir dir;
    std::string socket;
    std::unique_ptr<CFakeIppServer> server;
};

TEST_F(CupsRawPortJob, RawJobReachesThePrinterByteForByte)
{
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        for (int b = 0; b < 256; ++b)
            bytes += static_cast<char>(b);
    CCupsRawPort port;
    ASSERT_TRUE(port.Open(Cp1251("kassa"), Cp1251("Накладная")));
    EXPECT_TRUE(port.StartPage());
    EXPECT_TRUE(port.Write(bytes.substr(0, 1000)));
    EXPECT_TRUE(port.Write(""));
    EXPECT_TRUE(port.Write(bytes.substr(1000)));
    EXPECT_TRUE(port.EndPage());
    ASSERT_TRUE(port.Close());
    EXPECT_FALSE(port.IsOpen());

    const auto jobs = server->Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].printer, "kassa");
    EXPECT_EQ(jobs[0].name, "Накладная");
    EXPECT_EQ(jobs[0].format, "application/vnd.cups-raw");
    EXPECT_TRUE(jobs[0].documentDone);
    EXPECT_EQ(jobs[0].data.size(), bytes.size());
    EXPECT_TRUE(jobs[0].data == bytes);
}

TEST_F(CupsRawPortJob, AbortCancelsTheJobAndReopeningEndsTheOpenOne)
{
    CCupsRawPort port;
    ASSERT_TRUE(port.Open("kassa", "first"));
    ASSERT_TRUE(port.Write("AB"));
    ASSERT_TRUE(port.Open("kassa", "second")); // the first job is ended, not left open
    ASSERT_TRUE(port.Write("CD"));
    port.Abort();
    EXPECT_FALSE(port.Write("EF"));
    const auto jobs = server->Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].data, "AB");
    EXPECT_TRUE(jobs[0].documentDone);
    EXPECT_FALSE(jobs[0].cancelled);
    EXPECT_FALSE(jobs[1].documentDone);
    EXPECT_TRUE(jobs[1].cancelled);
}

} // namespace
