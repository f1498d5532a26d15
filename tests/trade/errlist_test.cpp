// The check-error list: one row per number, flags only added, emptied at the first add of a run
// when asked and not kept.
#include "tests/trade/trade_fixture.h"

#include "core/dbuse.h"
#include "trade/errlist.h"

namespace {

class ErrListTest : public CTradeFixture {
protected:
    ErrListTest() { EXPECT_TRUE(m_use.Open()); }

    CErrListEvents& List()
    {
        CErrListEvents* list = CErrListEvents::List();
        EXPECT_NE(list, nullptr);
        static CErrListEvents none;
        return list ? *list : none;
    }
    // The rows as "number tp date flags", flags as four 0/1, in record order.
    std::string Rows()
    {
        CDbTable& t = Table(40);
        const int order = t.SetOrder(0);
        std::string out;
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false)) {
            if (t.IsDeleted())
                continue;
            out += (out.empty() ? "" : ";") + t.GetTrimmedTextByName("D_NUM") + " " + t.GetTrimmedTextByName("TP") + " "
                   + t.GetTrimmedTextByName("D_DATE") + " ";
            for (const char* flag : {"ERR1", "ERR2", "ERR3", "ERR4"})
                out += t.GetTextByName(flag) == "T" ? "1" : "0";
        }
        t.SetOrder(order);
        return out;
    }

    CDbUseSet m_use{40, 1};
};

TEST_F(ErrListTest, ASecondErrorOfANumberOnlyAddsFlags)
{
    CErrListEvents& list = List();
    ASSERT_TRUE(list.AddError("01030001", CErrListEvents::kDocumentError, Date(2026, 3, 2), true, false, false, false));
    ASSERT_TRUE(list.AddError("A12", CErrListEvents::kLineError, CValue(), false, true, false, false));
    // Another type and date for the same number change neither; flag 1 stays set.
    ASSERT_TRUE(list.AddError("01030001", CErrListEvents::kLineError, Date(2026, 3, 9), false, false, true, false));
    // A number that only begins like a recorded one is a row of its own.
    ASSERT_TRUE(list.AddError("0103", CErrListEvents::kDocumentError, Date(2026, 3, 5), false, false, false, true));
    EXPECT_EQ(Rows(), "01030001 1 20260302 1010;A12 2  0100;0103 1 20260305 0001");
}

TEST_F(ErrListTest, EmptiedAtTheFirstAddOfARunWhenAskedAndNotKept)
{
    CErrListEvents& list = List();
    ASSERT_TRUE(list.AddError("01030001", CErrListEvents::kDocumentError, Date(2026, 3, 2), true, false, false, false));

    // Kept (the journal reopening after a rebuild): nothing emptied, the request stays.
    list.m_emptyOnFirstAdd = true;
    list.m_keep = true;
    ASSERT_TRUE(list.AddError("01030002", CErrListEvents::kDocumentError, Date(2026, 3, 3), false, true, false, false));
    EXPECT_TRUE(list.m_emptyOnFirstAdd);
    EXPECT_EQ(Rows(), "01030001 1 20260302 1000;01030002 1 20260303 0100");

    // Not kept: the first add of the run empties the list, the later ones add to it.
    list.m_keep = false;
    ASSERT_TRUE(list.AddError("B7", CErrListEvents::kLineError, CValue(), false, false, false, true));
    EXPECT_FALSE(list.m_emptyOnFirstAdd);
    ASSERT_TRUE(list.AddError("01030001", CErrListEvents::kDocumentError, Date(2026, 3, 2), false, false, true, false));
    EXPECT_EQ(Rows(), "B7 2  0001;01030001 1 20260302 0010");
}

TEST_F(ErrListTest, AListNotOpenRecordsNothing)
{
    CErrListEvents& list = List();
    m_use.Close();
    EXPECT_FALSE(
        list.AddError("01030001", CErrListEvents::kDocumentError, Date(2026, 3, 2), true, false, false, false));
}

} // namespace
