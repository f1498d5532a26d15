/*
 * Drives a capturing raw port through open, page, write and close calls and reads the recorded
 * jobs back through Jobs(), covering whole jobs, calls without a job and a write that fails half
 * way.
 */
#include "host/testing/capture_port.h"

#include <gtest/gtest.h>

namespace {

TEST(CapturePort, RawJobArrivesByteForByte)
{
    CCaptureRawPort port({"kassa", "laser"});
    std::string all;
    // The whole byte range, so that a NUL, a line end or a byte above 0x7F altered on the way
    // shows in the comparison below.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // An empty printer name takes the first configured one, here "kassa".
    ASSERT_TRUE(port.Open("", "Korvinex"));
    EXPECT_TRUE(port.StartPage());
    EXPECT_TRUE(port.Write(all.substr(0, 100)));
    EXPECT_TRUE(port.Write(all.substr(100)));
    EXPECT_TRUE(port.EndPage());
    EXPECT_TRUE(port.Close());
    ASSERT_EQ(port.Jobs().size(), 1u);
    const CCapturedJob& job = port.Jobs()[0];
    EXPECT_EQ(job.printer, "kassa");
    EXPECT_EQ(job.document, "Korvinex");
    EXPECT_EQ(job.bytes, all);
    EXPECT_EQ(job.pagesStarted, 1);
    EXPECT_EQ(job.pagesEnded, 1);
    EXPECT_TRUE(job.finished);
}

TEST(CapturePort, NothingGoesOutWithoutAnOpenJob)
{
    CCaptureRawPort port(std::vector<std::string>{});
    EXPECT_FALSE(port.Write("ABC"));
    EXPECT_FALSE(port.StartPage());
    EXPECT_FALSE(port.Open("", "x")); // no printer configured
    EXPECT_TRUE(port.Close());
    EXPECT_TRUE(port.Jobs().empty());
}

TEST(CapturePort, ReopeningEndsTheOpenJobAndFailedWritesAreReported)
{
    CCaptureRawPort port;
    ASSERT_TRUE(port.Open("capture", "a"));
    ASSERT_TRUE(port.Open("capture", "b"));
    // The limit falls inside the three-byte write: "AB" is kept and Write still reports failure.
    port.FailWritesAfter(2);
    EXPECT_FALSE(port.Write("ABC"));
    port.Abort();
    ASSERT_EQ(port.Jobs().size(), 2u);
    EXPECT_TRUE(port.Jobs()[0].finished);
    EXPECT_FALSE(port.Jobs()[1].finished);
    EXPECT_EQ(port.Jobs()[1].bytes, "AB");
    EXPECT_FALSE(port.Open("other", "c"));
}

} // namespace
