// Document numbers from the seed's counters table: prefix and width, the full counter with 538,
// and the variable left as it was on failure.
#include <unistd.h>

#include <filesystem>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "library_fixture.h"
#include "shell/counters.h"
#include "tools/seedgen.h"

namespace {

class NewCodeTest : public LibraryTest {
protected:
    NewCodeTest()
        : m_dir(std::filesystem::path(testing::TempDir())
                / ("builtins_newcode_" + std::to_string(::getpid()) + "_"
                   + testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        std::filesystem::remove_all(m_dir);
        std::string error;
        EXPECT_TRUE(GenerateProgramFolder(SeedSourceDir(), m_dir.string(), error)) << error;
        eval.SetTableAccess(&GetDbTableAccess());
        ResizeTables(30);
        m_counters = Define(17, "COUNTERS", "WORK/COUNTERS", std::make_unique<CDocNumberEvents>());
    }
    ~NewCodeTest() override
    {
        eval.CloseTables();
        for (auto& t : GetTables())
            if (t && t->IsTableOpen())
                t->Close();
        ResizeTables(0);
        std::filesystem::remove_all(m_dir);
    }
    CDbTable* Define(int number, const std::string& alias, const std::string& relative, std::unique_ptr<CDbEvents> sink)
    {
        CDbTable& t = *GetTableByNumber(number);
        CDbTableDef def;
        def.number = number;
        def.alias = alias;
        def.description = alias;
        def.indexCount = 1;
        def.nameBlock = "|n| '" + (m_dir / relative).string() + "'";
        EXPECT_TRUE(t.Define(def));
        if (sink)
            t.SetEvents(std::move(sink));
        EXPECT_TRUE(t.Open(DbMakePath(t.FileName(0), "DBF"), t.GetAlias(), true, false, t.GetDefinedIndexCount()));
        t.UseCount() = 1;
        return &t;
    }

    std::filesystem::path m_dir;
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
