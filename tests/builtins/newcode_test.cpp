// Document numbers from the seed's counters table: prefix and width, the full counter with 538,
// and the variable left as it was on failure.
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "library_fixture.h"
#include "shell/counters.h"
#include "xbase/table.h"

namespace {

// The registry has 30 tables, enough for the counters at 17 and the check table at 20.
class NewCodeTest : public LibraryTablesTest {
protected:
    NewCodeTest() : LibraryTablesTest(30, /*seed=*/true)
    {
        // The counters table is held open with its event sink for the whole test. The pointer does
        // not own the table, which belongs to the registry.
        m_counters = &Define(17, "COUNTERS", "WORK/COUNTERS", 1, std::make_unique<CDocNumberEvents>());
    }

    CDbTable* m_counters = nullptr;
};

TEST_F(NewCodeTest, NumbersTakeThePrefixAndWidthAndStopWhenFull)
{
    // The call with 'AB12' and 5 counts from 1 on its own. The next one goes on from INV's 2 to 3,
    // which also shows that the case of the name does not matter. The prefix takes up part of the
    // width: with width 2 and prefix B one digit is left, B1 to B9.
    CheckAll({
        {"V := 'x', NEW_CODE('INV', @V), V", T("000001")},
        {"NEW_CODE('INV', @V), V", T("000002")},
        {"NEW_CODE('INV', @V, 'AB12', 5, 'A'), V", T("A00001")},
        {"NEW_CODE('inv', @V, , , 'A'), V", T("A00003")},
        {"NEW_CODE('SML', @V, , , 'B', 0, 2), V", T("B1")},
    });
    // Eight more calls bring the counter from B1 to B9, its last number. The call after that fails
    // with 538 and must leave V at B9.
    for (int i = 2; i <= 9; ++i)
        Run("NEW_CODE('SML', @V, , , 'B', 0, 2)");
    CheckAll({{"V", T("B9")}, {"NEW_CODE('SML', @V, , , 'B', 0, 2)", L(false)}, {"V", T("B9")}});
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].id, 538);
}

TEST_F(NewCodeTest, ANumberTheCheckTableHoldsIsSkipped)
{
    // Table 20 holds the documents numbered 000001, 000002 and 000004 (index on NUM).
    CXbTable xb;
    ASSERT_EQ(xb.Create(Path("CHK.DBF"), {XbF("NUM", 'C', 6)}), XB_OK);
    for (const char* n : {"000001", "000002", "000004"}) {
        ASSERT_EQ(xb.AppendBlank(), XB_OK);
        // The leading blank is the record's deletion mark and not part of NUM.
        ASSERT_EQ(xb.WriteRecord(std::string(" ") + n), XB_OK);
        ASSERT_EQ(xb.Commit(), XB_OK);
    }
    ASSERT_EQ(xb.Close(), XB_OK);
    CDbTable& check = Define(20, "CHK", "CHK", 1, nullptr, /*open=*/false);
    ASSERT_TRUE(check.Open(Path("CHK.DBF"), "CHK", true, false, 0));
    ASSERT_TRUE(check.CreateIndex(Path("CHK").c_str(), "NUM", false));
    check.Close();
    Define(20, "CHK", "CHK", 1, nullptr, /*open=*/false);
    // Numbers 1 and 2 are taken, so the first call gives 3; 4 is taken as well, so the second
    // gives 5. The counter itself has moved past the skipped numbers, and the last call goes on
    // with 6.
    CheckAll({
        {"NEW_CODE('CHK', @V, , , '', 20), V", T("000003")},
        {"NEW_CODE('CHK', @V, , , '', 20), V", T("000005")},
        {"NEW_CODE('CHK', @V), V", T("000006")}, // without the check table nothing is skipped
    });
    EXPECT_FALSE(check.IsTableOpen());
}

TEST_F(NewCodeTest, WithoutTheCountersTableNothingIsNumbered)
{
    // The sink is taken off as well, so the table is left neither open nor with its numbering
    // events. A failure gives .F. instead of a script error, and V keeps 'x'.
    m_counters->Close();
    GetTableByNumber(17)->SetEvents(nullptr);
    CheckAll({{"V := 'x', NEW_CODE('INV', @V)", L(false)}, {"V", T("x")}, {"NEW_CODE()", L(false)}});
}

} // namespace
