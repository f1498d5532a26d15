// The row lock of a shared row: held across writes, the record reread under it, refused while
// another open holds the row (asking or not), released at the end of its scope.
#include "tests/trade/trade_fixture.h"

#include "core/dbuse.h"
#include "res/strings.h"
#include "trade/rowlock.h"

namespace {

class RowLockTest : public CTradeFixture {
protected:
    RowLockTest()
    {
        EXPECT_TRUE(m_use.Open());
        EXPECT_TRUE(Table(27).Seek("01", false));
        // A second open of the same file stands for another user.
        EXPECT_TRUE(m_other.Open(Table(27).GetFilePath(), "OTHER", true, false, 1));
        m_other.GoTop(false);
    }
    ~RowLockTest() override { m_other.Close(); }

    CDbUseSet m_use{27, 1};
    CDbTable m_other;
};

TEST_F(RowLockTest, HeldAcrossWritesAndReleasedAtTheEnd)
{
    CDbTable& t = Table(27);
    {
        CTradeRowLock lock(t);
        ASSERT_TRUE(lock.Held());
        t.PutTextByName("S_NAME", "Первый");
        ASSERT_TRUE(t.Flush());
        EXPECT_TRUE(t.HoldsRecordLock(lock.RecordNumber()));
        CTradeRowLock other(m_other, CTradeRowLock::EMode::Try);
        EXPECT_FALSE(other.Held());
    }
    EXPECT_FALSE(t.HoldsRecordLock(1));
    CTradeRowLock other(m_other, CTradeRowLock::EMode::Try);
    ASSERT_TRUE(other.Held());
    // The record was read again under the lock: the other open sees the write.
    EXPECT_EQ(m_other.GetTrimmedTextByName("S_NAME"), "Первый");
}

TEST_F(RowLockTest, AskingFormRetriesUntilDeclined)
{
    CTradeRowLock mine(Table(27));
    ASSERT_TRUE(mine.Held());
    m_desktop.ui.AnswerYes().AnswerNo();
    CTradeRowLock other(m_other);
    EXPECT_FALSE(other.Held());
    ASSERT_EQ(m_desktop.ui.Questions().size(), 2u);
    EXPECT_NE(m_desktop.ui.Questions()[0].text.find(LoadString(535)), std::string::npos);
}

TEST_F(RowLockTest, ALockHeldBeforeTheScopeStaysHeld)
{
    CDbTable& t = Table(27);
    ASSERT_TRUE(t.HoldRecordLock(t.GetRecNo()));
    {
        CTradeRowLock lock(t);
        EXPECT_TRUE(lock.Held());
    }
    EXPECT_TRUE(t.HoldsRecordLock(t.GetRecNo()));
    t.ReleaseRecordLock(t.GetRecNo());
}

} // namespace
