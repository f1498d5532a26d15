// XVAL of a cached constant over the seed's tables 18 and 19 holding 1,000 constants: with both held
// open by a table-use set, as window 23 or a form's window holds them, and with both closed, so that
// each read opens and closes them.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "builtins/library.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/msg.h"
#include "host/testing/scripted_ui.h"
#include "shell/consts.h"
#include "tools/seedgen.h"

namespace {

constexpr int kConstants = 1000;

class CConstFolder {
public:
    CConstFolder()
        : m_dir(std::filesystem::temp_directory_path() / ("larimos_constbench_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(m_dir);
        std::string error;
        m_ok = GenerateProgramFolder(SeedSourceDir(), m_dir.string(), error);
        RegisterScriptLibrary(m_eval);
        m_eval.SetTableAccess(&GetDbTableAccess());
        m_eval.SetShowErrors(false);
        ResizeTables(30);
        Define(18, "CONSTS", "WORK/CONSTS", std::make_unique<CConstEvents>());
        Define(19, "CONSTVAL", "WORK/CONSTVAL", nullptr);
        CDbUseSet use(18, 1);
        m_ok = m_ok && use.Open();
        CDbTable& consts = *GetTableByNumber(18);
        for (int i = 1; i <= kConstants && m_ok; ++i) {
            char code[8];
            std::snprintf(code, sizeof code, "%04d", i);
            m_ok = consts.Append(false, false, nullptr, nullptr);
            consts.PutTextByName("CODE", "000001");
            consts.PutTextByName("SCODE", code);
            consts.PutTextByName("FML", std::to_string(i) + " * 2");
            m_ok = m_ok && consts.Flush();
        }
        use.Close();
        // The constant read in the loop is in the cache before it starts.
        CValue value;
        m_ok = m_ok && m_eval.EvalText("XVAL(500, 1)", &value) && value.ToInt() == 1000;
    }
    ~CConstFolder()
    {
        for (auto& t : GetTables())
            if (t && t->IsTableOpen())
                t->Close();
        ResizeTables(0);
        std::filesystem::remove_all(m_dir);
    }
    bool Ok() const { return m_ok; }
    CEval& Eval() { return m_eval; }

private:
    void Define(int number, const std::string& alias, const std::string& file, std::unique_ptr<CDbEvents> sink)
    {
        CDbTable& t = *GetTableByNumber(number);
        CDbTableDef def;
        def.number = number;
        def.alias = alias;
        def.indexCount = 1;
        def.nameBlock = "|n| '" + (m_dir / file).string() + "'";
        m_ok = m_ok && t.Define(def);
        if (sink)
            t.SetEvents(std::move(sink));
    }

    std::filesystem::path m_dir;
    CScriptedUi m_ui;
    CHostUiScope m_uiScope{m_ui};
    CEval m_eval;
    bool m_ok = false;
};

void ReadCached(benchmark::State& state, bool held)
{
    CConstFolder folder;
    std::unique_ptr<CDbUseSet> use;
    if (held) {
        use = std::make_unique<CDbUseSet>(18, 1);
        use->Add(19, 1);
        if (!use->Open())
            state.SkipWithError("tables 18 and 19 do not open");
    }
    if (!folder.Ok())
        state.SkipWithError("the constants were not made");
    CEvalBlock block;
    folder.Eval().Compile("XVAL(500, 1)", block);
    CValue result;
    for (auto _ : state) {
        if (!folder.Eval().Run(block, &result) || result.ToInt() != 1000) {
            state.SkipWithError("a wrong value");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_XvalCachedTablesHeld(benchmark::State& state) { ReadCached(state, true); }
BENCHMARK(BM_XvalCachedTablesHeld);

void BM_XvalCachedTablesClosed(benchmark::State& state) { ReadCached(state, false); }
BENCHMARK(BM_XvalCachedTablesClosed);

} // namespace
