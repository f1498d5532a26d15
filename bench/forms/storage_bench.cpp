// A form of 200 rows and 2,000 cells in tables 15 and 16 of a program folder: loaded, and saved
// unchanged.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/msg.h"
#include "forms/blankstore.h"
#include "forms/blankwin.h"
#include "host/testing/scripted_ui.h"
#include "tools/seedgen.h"

namespace {

// Leaves one saved form on disk for the benchmarks to read back: the constructor generates the
// folder, opens tables 15 and 16, writes one header and saves 200 rows of ten cells under it.
// Failures collect in m_ok, which a benchmark checks through Ok().
class CFormFolder {
public:
    CFormFolder() : m_dir(std::filesystem::temp_directory_path() / ("larimos_formbench_" + std::to_string(::getpid())))
    {
        // The path depends only on the process id, so both benchmarks of one run use the same
        // folder and each must start from an empty one.
        std::filesystem::remove_all(m_dir);
        std::string error;
        m_ok = GenerateProgramFolder(SeedSourceDir(), m_dir.string(), error);
        m_eval.SetTableAccess(&GetDbTableAccess());
        m_eval.SetShowErrors(false);
        // The registry needs slots for numbers 15 and 16 before Define dereferences them.
        ResizeTables(30);
        Define(15, "WORK/BLANKS", 2, std::make_unique<CBlankEvents>());
        Define(16, "WORK/BCELLS", 1, std::make_unique<CBlankCellEvents>());
        m_use = std::make_unique<CDbUseSet>(15, 1);
        m_use->Add(16, 1);
        m_ok = m_ok && m_use->Open();
        CDbTable& headers = *GetTableByNumber(15);
        m_ok = m_ok && headers.Append(false, false, nullptr, nullptr);
        headers.PutTextByName("CODE", "500");
        m_ok = m_ok && headers.Flush();
        // Taken after the flush; Load returns to this record however the table has moved since.
        m_header = headers.GetRecNo();
        CBlankWin form;
        Load(form);
        for (int r = 0; r < 200; ++r) {
            CBlankRow& row = form.m_Rows.emplace_back();
            row.m_Owner = &form;
            for (int c = 0; c < 10; ++c) {
                row.InsertCell(nullptr);
                row.m_Cells.back().m_Text = "Ячейка " + std::to_string(c);
            }
            row.EnsureEndCell();
        }
        m_ok = m_ok && GetBlankEvents()->Save(form);
    }
    ~CFormFolder()
    {
        // The use set goes while its tables still exist; then the tables are closed, dropped from
        // the registry, and their files deleted.
        m_use.reset();
        for (auto& t : GetTables())
            if (t && t->IsTableOpen())
                t->Close();
        ResizeTables(0);
        std::filesystem::remove_all(m_dir);
    }
    bool Ok() const { return m_ok; }
    // The header must be table 15's current record before the sink loads the form. Once m_ok is
    // false the load is skipped, so a failure stays visible to Ok().
    void Load(CBlankWin& form)
    {
        GetTableByNumber(15)->GoTo(m_header, false);
        m_ok = m_ok && GetBlankEvents()->Load(form);
    }

private:
    void Define(int number, const std::string& file, int indexes, std::unique_ptr<CDbEvents> sink)
    {
        CDbTable& t = *GetTableByNumber(number);
        CDbTableDef def;
        def.number = number;
        // Drops the five characters of "WORK/": "WORK/BLANKS" gives the alias "BLANKS".
        def.alias = file.substr(5);
        def.indexCount = indexes;
        def.nameBlock = "|n| '" + (m_dir / file).string() + "'";
        m_ok = m_ok && t.Define(def);
        t.SetEvents(std::move(sink));
    }

    std::filesystem::path m_dir;
    CScriptedUi m_ui;
    // Declared after m_ui, which it refers to, so it is destroyed first.
    CHostUiScope m_scope{m_ui};
    CEval m_eval;
    std::unique_ptr<CDbUseSet> m_use;
    uint32_t m_header = 0;
    bool m_ok = false;
};

void BM_LoadForm(benchmark::State& state)
{
    CFormFolder folder;
    for (auto _ : state) {
        // A new form each time, so no load meets rows left by the one before; its construction and
        // destruction are timed too.
        CBlankWin form;
        folder.Load(form);
        benchmark::DoNotOptimize(form.m_Rows.size());
    }
    if (!folder.Ok())
        state.SkipWithError("the form did not load");
}
BENCHMARK(BM_LoadForm)->Unit(benchmark::kMillisecond);

void BM_SaveFormUnchanged(benchmark::State& state)
{
    CFormFolder folder;
    CBlankWin form;
    folder.Load(form);
    for (auto _ : state)
        if (!GetBlankEvents()->Save(form))
            state.SkipWithError("the form was not saved");
    if (!folder.Ok())
        state.SkipWithError("the form did not load");
}
BENCHMARK(BM_SaveFormUnchanged)->Unit(benchmark::kMillisecond);

} // namespace
