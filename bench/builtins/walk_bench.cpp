// A form's walk over the active table window: T_SKIP() and four T_VALUE a row over a window of
// 100,000 rows in the focused frame of the scripted desktop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "builtins/library.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "host/testing/scripted_frames.h"
#include "host/testing/scripted_tableview.h"
#include "shell/frames.h"
#include "tests/xbase/xbtest.h"
#include "windows/tblwin.h"
#include "xbase/table.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kTable = 25;

class CWalkWindow {
public:
    CWalkWindow()
    {
        const std::string file = m_dir.Path() + "/ITEMS.DBF";
        CXbTable xb;
        m_ok = xb.Create(file,
                         {XbF("NAME", 'C', 20), XbF("CODE", 'C', 10), XbF("QTY", 'N', 10, 2), XbF("PRICE", 'N', 12, 2)})
               == XB_OK;
        char image[64];
        for (int i = 0; i < kRecords && m_ok; ++i) {
            std::snprintf(image, sizeof image, " N%019d%010d%10.2f%12.2f", i, i, i % 100 + 0.5, i * 0.01);
            m_ok = xb.AppendBlank() == XB_OK && xb.WriteRecord(std::string(image, 53)) == XB_OK && xb.Commit() == XB_OK;
        }
        m_ok = m_ok && xb.Close() == XB_OK;
        RegisterScriptLibrary(m_eval);
        m_eval.SetShowErrors(false);
        m_eval.SetTableAccess(&GetDbTableAccess());
        ResizeTables(kTable + 1);
        CDbTable* table = GetTableByNumber(kTable);
        CDbTableDef def;
        def.number = kTable;
        def.alias = "ITEMS";
        m_ok = m_ok && table->Define(def) && table->Open(file, "ITEMS", /*shared=*/true, /*readOnly=*/false, 0);
        m_window.m_type = 2;
        m_window.m_number = 30;
        m_window.SetTable(table);
        m_window.m_rowsFromTable = true;
        for (const CDbField& f : table->Fields()) {
            CTblCol c;
            c.SetupFromField(&m_window, f);
            m_window.m_columns.push_back(c);
        }
        m_ok = m_ok && m_window.LoadRows(nullptr, false, false) && m_window.GetRowCount() == kRecords;
        RegisterScriptedTableView(m_frames);
        CFrame* frame = m_doc.CreateFrame(m_window);
        m_ok = m_ok && frame;
        if (frame)
            frame->Activate();
        m_ok = m_ok && m_doc.ActiveFrame() == frame;
    }
    ~CWalkWindow()
    {
        for (auto& t : GetTables())
            if (t && t->IsTableOpen())
                t->Close();
        ResizeTables(0);
    }
    bool Ok() const { return m_ok; }
    CEval& Eval() { return m_eval; }

private:
    CTempDir m_dir;
    CEval m_eval;
    CScriptedFrames m_frames;
    CDoc m_doc{m_frames};
    CTblWin m_window;
    bool m_ok = false;
};

void BM_WalkWithFourCellsARow(benchmark::State& state)
{
    CWalkWindow w;
    if (!w.Ok())
        state.SkipWithError("the window was not made");
    w.Eval().EvalText("PUBLICS('N')", nullptr);
    CEvalBlock block;
    w.Eval().Compile("N := 0, T_SKIP(.T.), "
                     "WHILE('!T_END()', 'T_VALUE(0), T_VALUE(1), T_VALUE(2), T_VALUE(3), N++, T_SKIP()'), N",
                     block);
    CValue rows;
    for (auto _ : state) {
        if (!w.Eval().Run(block, &rows) || rows.ToInt() != kRecords) {
            state.SkipWithError("the walk did not reach every row");
            break;
        }
    }
    state.counters["rows"] = rows.ToInt();
}
BENCHMARK(BM_WalkWithFourCellsARow)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
