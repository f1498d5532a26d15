// The trade counters sink: one carried-rest flag per sub-period in S_REST, and its raw-field list.
#include "tests/trade/trade_fixture.h"

#include "core/dbuse.h"
#include "trade/counters.h"

namespace {

using TradeCountersTest = CTradeFixture;

// OpenCounter's third argument receives the flag and its fourth supplies a value to store; a null
// skips that half. RestFlag takes the same pair for the row the table stands on.
TEST_F(TradeCountersTest, TheFlagOfTheWorkingSubPeriod)
{
    CDocNumberTradeEvents* sink = dynamic_cast<CDocNumberTradeEvents*>(TradeCounters());
    ASSERT_NE(sink, nullptr);
    CDbUseSet use(17, 1);
    ASSERT_TRUE(use.Open());
    // Three sub-periods of April; the period in the third.
    AppendRow(Table(17),
              {{"D_CODE", "CRD"}, {"D_DATE", "202605"}, {"D_FIRST", "1"}, {"D_LAST", "10"}, {"D_NPP", "01"}});
    AppendRow(Table(17),
              {{"D_CODE", "CRD"}, {"D_DATE", "202605"}, {"D_FIRST", "11"}, {"D_LAST", "20"}, {"D_NPP", "02"}});
    AppendRow(Table(17),
              {{"D_CODE", "CRD"}, {"D_DATE", "202605"}, {"D_FIRST", "21"}, {"D_LAST", "31"}, {"D_NPP", "03"}});
    // Day 25 falls in the row 21 to 31, whose D_NPP is 03, so the prefix is month 05 plus 03.
    SetDate(2026, 5, 25);
    ASSERT_EQ(m_period.m_numberPrefix, "0503");
    const bool on = true, off = false;
    // Starts as true so that the false read from a new counter is seen to be written.
    bool flag = true;
    ASSERT_TRUE(sink->OpenCounter("S01", "202605", &flag, nullptr));
    EXPECT_FALSE(flag);
    ASSERT_TRUE(sink->OpenCounter("S01", "202605", nullptr, &on));
    ASSERT_TRUE(Table(17).Seek("S01202605", false));
    CValue bits = CValue::FromBitSet(70);
    ASSERT_TRUE(Table(17).GetValue(Table(17).GetFieldIndex("S_REST"), bits));
    // The last two digits of the prefix 0503 choose bit 3.
    EXPECT_TRUE(bits.TestBit(3));
    EXPECT_FALSE(bits.TestBit(34));
    ASSERT_TRUE(sink->OpenCounter("S01", "202605", &flag, nullptr));
    EXPECT_TRUE(flag);
    // Report mode keeps flags of its own: bit 3 + 31.
    ASSERT_TRUE(Table(17).Seek("S01202605", false));
    GetVariable(SysVars().IsRep).SetLogical(true);
    ASSERT_TRUE(sink->RestFlag(&flag, nullptr));
    EXPECT_FALSE(flag);
    ASSERT_TRUE(sink->RestFlag(nullptr, &on));
    ASSERT_TRUE(Table(17).Flush());
    bits = CValue::FromBitSet(70);
    Table(17).GetValue(Table(17).GetFieldIndex("S_REST"), bits);
    EXPECT_TRUE(bits.TestBit(34));
    GetVariable(SysVars().IsRep).SetLogical(false);
    // Clearing outside report mode goes to bit 3; the read gives false although bit 34 was set
    // just before.
    ASSERT_TRUE(sink->RestFlag(nullptr, &off));
    ASSERT_TRUE(sink->RestFlag(&flag, nullptr));
    EXPECT_FALSE(flag);
    // Without a sub-period code the flag is neither read nor set.
    m_period.m_numberPrefix.clear();
    // The stored bit is clear, so a read would have turned this true into false.
    flag = true;
    EXPECT_FALSE(sink->RestFlag(&flag, &on));
    EXPECT_TRUE(flag);
}

TEST_F(TradeCountersTest, RawFieldsAreSRestAlone)
{
    // The caller's list is replaced, not extended: both names go and S_REST is left.
    std::vector<std::string> names = {"D_REST", "X"};
    ASSERT_TRUE(TradeCounters()->GetRawFields(names));
    EXPECT_EQ(names, std::vector<std::string>{"S_REST"});
}

} // namespace
