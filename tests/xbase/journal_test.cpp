// Record writes cut by the death of the process: the next open finds the old image or the new one,
// never a mix.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/xbase/xbtest.h"
#include "xbase/journal.h"
#include "xbase/table.h"

namespace {

// Sixteen fields of 250 characters: the first record (from byte 545 to 4545) crosses a page.
class XbJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.File("J.DBF");
        std::vector<CXbField> fields;
        for (int i = 0; i < 16; ++i)
            fields.push_back(XbF(("F" + std::to_string(i)).c_str(), 'C', 250));
        CXbTable t;
        ASSERT_EQ(t.Create(m_path, fields), XB_OK);
        m_len = t.RecordLength();
        ASSERT_EQ(t.AppendBlank(), XB_OK);
        ASSERT_EQ(t.WriteRecord(Image('A')), XB_OK);
        ASSERT_EQ(t.Close(), XB_OK);
    }
    std::string Image(char c) const { return " " + std::string(m_len - 1, c); }
    // The first record as the next open of the table sees it.
    std::string Record(XbOpenMode mode = XbOpenMode::Shared)
    {
        CXbTable t;
        EXPECT_EQ(t.Open(m_path, mode), XB_OK);
        EXPECT_EQ(t.GoTo(1), XB_OK);
        return std::string(t.RecordData(), m_len);
    }
    // Writes bytes of the first record with plain writes, as a cut write leaves them.
    void Put(const std::string& image)
    {
        std::string file = ReadFileBytes(m_path);
        const size_t at = 545;
        file.replace(at, image.size(), image);
        std::ofstream(m_path, std::ios::binary) << file;
    }

    CTempDir m_dir;
    std::string m_path;
    uint32_t m_len = 0;
};

TEST_F(XbJournalTest, AKilledRewriteOfARecordAcrossAPageLeavesAWholeImage)
{
    std::mt19937 random(14);
    for (int kill = 0; kill < 120; ++kill) {
        SCOPED_TRACE(kill);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CXbTable t;
            if (t.Open(m_path, XbOpenMode::Shared) != XB_OK || t.LockRecord(1) != XB_OK || t.GoTo(1) != XB_OK)
                ::_exit(1);
            (void)!::write(ready[1], "r", 1);
            for (long n = 0;; ++n) {
                if (t.WriteRecord(Image(n % 2 ? 'A' : 'B')) != XB_OK || t.Commit() != XB_OK)
                    ::_exit(2);
            }
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        ::usleep(std::uniform_int_distribution<unsigned>(0, 3000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string record = Record();
        ASSERT_TRUE(record == Image('A') || record == Image('B')) << "a mix of two images";
    }
}

// The journal entry of an ended open, and what the file holds: whether the record is put back.
TEST_F(XbJournalTest, OnlyARecordCutBetweenTheImagesOfAnEndedOpenIsPutBack)
{
    const std::string a = Image('A'), b = Image('B'), c = Image('C');
    const std::string mix = b.substr(0, 4096 - 545) + a.substr(4096 - 545);
    struct Case {
        const char* what;
        std::string onFile;
        bool ownerAlive;
        std::string expected;
    } cases[] = {
        {"cut write", mix, false, a},
        {"whole new image", b, false, b},
        {"written since by another open", c, false, c},
        {"owner still writing", mix, true, mix},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CXbJournal owner;
        owner.Attach(m_path, m_len);
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CXbJournal j;
            j.Attach(m_path, m_len);
            (void)!::write(done[1], j.Record(1, a.data(), b.data()) == XB_OK ? "y" : "n", 1);
            ::_exit(0);
        }
        char got = 0;
        ASSERT_EQ(::read(done[0], &got, 1), 1);
        ::close(done[0]);
        ::close(done[1]);
        ASSERT_EQ(got, 'y');
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        if (k.ownerAlive) { // this open takes the slot the child let go of, as about to write
            ASSERT_EQ(owner.Record(1, a.data(), b.data()), XB_OK);
        }
        Put(k.onFile);
        EXPECT_EQ(Record(), k.expected);
        owner.Close();
        Put(a);
    }
}

TEST_F(XbJournalTest, AnExclusiveOpenRemovesTheJournal)
{
    {
        CXbTable t;
        ASSERT_EQ(t.Open(m_path, XbOpenMode::Shared), XB_OK);
        ASSERT_EQ(t.LockRecord(1), XB_OK);
        ASSERT_EQ(t.GoTo(1), XB_OK);
        ASSERT_EQ(t.WriteRecord(Image('B')), XB_OK);
        ASSERT_EQ(t.Commit(), XB_OK);
        EXPECT_TRUE(std::filesystem::exists(m_dir.File("J.JN$")));
    }
    EXPECT_EQ(Record(XbOpenMode::Exclusive), Image('B'));
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("J.JN$")));
}

} // namespace
