// Speed of a filter over a record of a real table file: the decoded fields compared in place, and
// for comparison the same table with every field copied onto the stack.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "tests/xbase/xbtest.h"
#include "xbase/table.h"

namespace {

// The table as the interpreter sees it, minus the decoded fields.
class CCopyingFields : public CTableFields, public CTableAccess {
public:
    explicit CCopyingFields(CDbTable& table) : m_table(table) {}
    bool IsOpen() const override { return m_table.IsOpen(); }
    std::string Alias() const override { return m_table.Alias(); }
    uint64_t LayoutId() const override { return m_table.LayoutId(); }
    int GetFieldIndex(const std::string& name) const override { return m_table.GetFieldIndex(name); }
    bool GetValue(int field, CValue& out) override { return m_table.GetValue(field, out); }
    bool PutValueAt(int field, const CValue& value) override { return m_table.PutValueAt(field, value); }
    CTableFields* GetTableByNumber(int number) override { return number == 1 ? this : nullptr; }
    int FindTableNumber(const std::string&) override { return 1; }

private:
    CDbTable& m_table;
};

// Argument 1: the table's decoded fields; 0: every field copied through GetValue.
void BM_FilterOverADbTableRecord(benchmark::State& state)
{
    char tmpl[] = "/tmp/filterbenchXXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string file = dir + "/DOC.DBF";
    {
        CXbTable xb;
        std::string image;
        if (xb.Create(file, {XbF("D_TYPE", 'C', 2), XbF("D_SUM", 'N', 12, 2), XbF("D_DATE", 'D', 8)}) != XB_OK
            || xb.AppendBlank() != XB_OK) {
            state.SkipWithError("cannot create the table");
            return;
        }
        xb.ReadRecord(&image);
        image.replace(1, 22, "11      150.0020030305");
        if (xb.WriteRecord(image) != XB_OK || xb.Commit() != XB_OK || xb.Close() != XB_OK) {
            state.SkipWithError("cannot write the table");
            return;
        }
    }
    ResizeTables(2);
    CDbTable& table = *GetTableByNumber(1);
    CDbTableDef def;
    def.number = 1;
    def.alias = "DOC";
    table.Define(def);
    if (!table.Open(file, "DOC", true, false, 0)) {
        state.SkipWithError("cannot open the table");
        return;
    }
    table.GoTop(false);

    CCopyingFields copying(table);
    CEval eval{"\\bench\\"};
    if (state.range(0) != 0)
        eval.SetTableAccess(&GetDbTableAccess());
    else
        eval.SetTableAccess(&copying);
    eval.SetCurrentTable(1);
    eval.SetShowErrors(false);
    CEvalBlock block;
    eval.Compile("D_TYPE = \"11\" .AND. D_SUM > 100", block);
    CValue result;
    for (auto _ : state) {
        eval.Run(block, &result);
        benchmark::DoNotOptimize(result);
    }
    if (!result.ToLogical())
        state.SkipWithError("filter does not hold");
    state.SetItemsProcessed(state.iterations());
    table.Close();
    ResizeTables(0);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FilterOverADbTableRecord)->Arg(1)->Arg(0);

} // namespace
