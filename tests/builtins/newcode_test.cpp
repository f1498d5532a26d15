// Document numbers from the seed's counters table: prefix and width, the full counter with 538,
// and the variable left as it was on failure.
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "library_fixture.h"
#include "shell/counters.h"

namespace {

class NewCodeTest : public LibraryTablesTest {
protected:
    NewCodeTest() : LibraryTablesTest(30, /*seed=*/true)
    {
        m_counters = &Define(17, "COUNTERS", "WORK/COUNTERS", 1, std::make_unique<CDocNumberEvents>());
    }

    CDbTable* m_counters = nullptr;
};

TEST_F(NewCodeTest, NumbersTakeThePrefixAndWidthAndStopWhenFull)
{
    CheckAll({
        {"V := 'x', NEW_CODE('INV', @V), V", T("000001")},
        {"NEW_CODE('INV', @V), V", T("000002")},
        {"NEW_CODE('INV', @V, 'AB12', 5, 'A'), V", T("A00001")},
        {"NEW_CODE('inv', @V, , , 'A'), V", T("A00003")},
        {"NEW_CODE('SML', @V, , , 'B', 0, 2), V", T("B1")},
    });
    for (int i = 2; i <= 9; ++i)
        Run("NEW_CODE('SML', @V, , , 'B', 0, 2)");
    CheckAll({{"V", T("B9")}, {"NEW_CODE('SML', @V, , , 'B', 0, 2)", L(false)}, {"V", T("B9")}});
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].id, 538);
}

TEST_F(NewCodeTest, WithoutTheCountersTableNothingIsNumbered)
{
    m_counters->Close();
    GetTableByNumber(17)->SetEvents(nullptr);
    CheckAll({{"V := 'x', NEW_CODE('INV', @V)", L(false)}, {"V", T("x")}, {"NEW_CODE()", L(false)}});
}

} // namespace
