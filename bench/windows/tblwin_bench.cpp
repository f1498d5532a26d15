// The table window over a shared table of 1,000,000 records of about 90 bytes with an index on a
// C(20) key, six columns without sums and 40 rows on the screen: the open with every row loaded
// and the first screen formatted, a page of texts, the open by count in natural order with
// deleted records shown, and one cell commit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "tests/xbase/xbtest.h"
#include "windows/tblwin.h"
#include "xbase/table.h"

namespace {

// LARIMOS_BENCH_RECORDS gives a smaller table for a quick look.
const int kRecords = std::getenv("LARIMOS_BENCH_RECORDS") ? std::atoi(std::getenv("LARIMOS_BENCH_RECORDS")) : 1000000;
constexpr int kScreenRows = 40;
constexpr int kTable = 25;

// The table file, made once for the program and removed at its end.
const std::string& TableFile()
{
    static const std::string* file = [] {
        char tmpl[] = "/tmp/tblwinbenchXXXXXX";
        auto* path = new std::string(std::string(::mkdtemp(tmpl)) + "/ITEMS.DBF");
        CXbTable xb;
        if (xb.Create(*path, {XbF("NAME", 'C', 20), XbF("CODE", 'C', 10), XbF("QTY", 'N', 10, 2),
                              XbF("PRICE", 'N', 12, 2), XbF("DAT", 'D', 8), XbF("NOTE", 'C', 30)})
            != XB_OK)
            std::abort();
        char image[128];
        for (int i = 0; i < kRecords; ++i) {
            std::snprintf(image, sizeof image, " N%019d%010d%10.2f%12.2f20260314%-30s", (i * 7919) % kRecords, i,
                          i % 100 + 0.5, i * 0.01, "note");
            if (xb.AppendBlank() != XB_OK || xb.WriteRecord(std::string(image, 91)) != XB_OK || xb.Commit() != XB_OK)
                std::abort();
        }
        if (xb.Commit() != XB_OK || xb.CreateIndex(path->substr(0, path->size() - 4) + ".NTX", "NAME") != XB_OK
            || xb.Close() != XB_OK)
            std::abort();
        std::atexit([] { std::filesystem::remove_all(std::filesystem::path(*file).parent_path()); });
        return path;
    }();
    return *file;
}

// The interpreter, the registry with the table open shared in its index order, and the window.
class CBenchWindow {
public:
    CBenchWindow()
    {
        m_eval.SetTableAccess(&GetDbTableAccess());
        ResizeTables(kTable + 1);
        m_table = GetTableByNumber(kTable);
        CDbTableDef def;
        def.number = kTable;
        def.alias = "ITEMS";
        def.indexCount = 1;
        m_table->Define(def);
        if (!m_table->Open(TableFile(), "ITEMS", /*shared=*/true, /*readOnly=*/false, 1))
            std::abort();
        m_table->SetOrder(1);
        m_window.m_type = 2;
        m_window.SetTable(m_table);
        m_window.m_rowsFromTable = true;
        for (const CDbField& f : m_table->Fields()) {
            CTblCol c;
            c.SetupFromField(&m_window, f);
            c.m_editable = true;
            m_window.m_columns.push_back(c);
        }
        m_window.TextCache().SetRowCount(kScreenRows + 1);
    }
    ~CBenchWindow()
    {
        m_table->Close();
        ResizeTables(0);
    }
    CTblWin& Window() { return m_window; }
    CDbTable& Table() { return *m_table; }

private:
    CEval m_eval;
    CDbTable* m_table = nullptr;
    CTblWin m_window;
};

void BM_OpenIndexedWithTheFirstScreen(benchmark::State& state)
{
    CBenchWindow b;
    for (auto _ : state) {
        b.Window().LoadRows(nullptr, false, false);
        b.Window().TextCache().InvalidateFrom(0);
        b.Window().TextCache().FillFrom(0);
    }
    state.counters["rows"] = b.Window().GetRowCount();
    state.counters["bytes/row"] = double(b.Window().m_rows.capacity() * sizeof(CRowRef)) / b.Window().GetRowCount();
}
BENCHMARK(BM_OpenIndexedWithTheFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PageDownTexts(benchmark::State& state)
{
    CBenchWindow b;
    b.Window().LoadRows(nullptr, false, false);
    int first = 0;
    for (auto _ : state) {
        first = (first + kScreenRows) % (kRecords - kScreenRows);
        b.Window().GoToRow(first);
        b.Window().TextCache().FillFrom(first);
    }
}
BENCHMARK(BM_PageDownTexts)->Unit(benchmark::kMicrosecond);

void BM_OpenByCountDeletedShown(benchmark::State& state)
{
    CBenchWindow b;
    b.Table().SetOrder(0);
    b.Window().m_deletedShown = true;
    for (auto _ : state)
        b.Window().LoadRows(nullptr, false, false);
    state.counters["rows"] = b.Window().GetRowCount();
}
BENCHMARK(BM_OpenByCountDeletedShown)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OneCellCommit(benchmark::State& state)
{
    CBenchWindow b;
    b.Window().LoadRows(nullptr, false, false);
    b.Window().GoToRow(kRecords / 2);
    double qty = 1;
    for (auto _ : state) {
        qty += 1;
        b.Window().PutCell(2, CValue::FromNumber(qty, 10, 2), false, false);
    }
}
BENCHMARK(BM_OneCellCommit)->Unit(benchmark::kMicrosecond);

} // namespace
