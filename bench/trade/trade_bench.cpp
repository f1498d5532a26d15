// The trade documents table under load: headers appended in one store and month (counter under its
// lock, used-number check), and key comparisons of a sink-built order.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/msg.h"
#include "tests/shell/desktop.h"
#include "tools/seedgen.h"
#include "trade/tradeapp.h"
#include "trade/tradeeval.h"

namespace {

std::string ScriptFolder(std::string native)
{
    for (char& c : native)
        if (c == '/')
            c = '\\';
    return native + "\\";
}

// A program folder with the trade application started on it, for one benchmark.
class CTradeProgram {
public:
    CTradeProgram()
        : m_dir(std::filesystem::temp_directory_path() / ("larimos_trade_bench_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(m_dir);
        std::string error;
        m_ok = GenerateProgramFolder(SeedSourceDir(), m_dir.string(), error);
        m_eval = std::make_unique<CTradeEval>(ScriptFolder(m_dir.string()));
        m_app = std::make_unique<CTradeApp>();
        m_period = std::make_unique<CTradePeriod>(&m_today);
        m_ok = m_ok && m_app->InitInstance(m_desktop);
        m_period->SetFromDate(CValue::FromDate(m_today), true);
    }
    ~CTradeProgram()
    {
        m_app->SaveAllModified();
        m_app->ExitInstance();
        m_period.reset();
        m_app.reset();
        m_eval.reset();
        ResizeTables(0);
        std::filesystem::remove_all(m_dir);
    }
    bool Ok() const { return m_ok; }

private:
    std::filesystem::path m_dir;
    CDate m_today = CDate::Make(2026, 3, 14);
    CTestDesktop m_desktop;
    CHostUiScope m_ui{m_desktop.ui};
    std::unique_ptr<CTradeEval> m_eval;
    std::unique_ptr<CTradeApp> m_app;
    std::unique_ptr<CTradePeriod> m_period;
    bool m_ok = false;
};

// 9,999 headers of store 01 in March, each numbered by its counter on the shared table.
void BM_AppendDocumentHeaders(benchmark::State& state)
{
    CTradeProgram program;
    // The journal keeps the documents and the counters open while documents are made.
    CDbUseSet use(33, 1);
    use.Add(17, 1);
    if (!program.Ok() || !use.Open(false, true)) {
        state.SkipWithError("no program folder");
        return;
    }
    CDbTable* docs = GetTableByNumber(33);
    for (auto _ : state) {
        // The sequence has four digits: the counter's whole range of one store and month.
        for (int i = 0; i < 9999; ++i) {
            CValue key = CValue::FromString("01");
            if (!docs->Append(false, false, &key, nullptr) || !docs->Flush()) {
                state.SkipWithError("append refused");
                return;
            }
        }
    }
}
BENCHMARK(BM_AppendDocumentHeaders)->Iterations(1)->Unit(benchmark::kMillisecond);

// KeyStartsWith on order 2 (D_FROM + D_DATE + D_NUM), the key built by the documents sink.
void BM_DocumentKeyStartsWith(benchmark::State& state)
{
    CTradeProgram program;
    CDbUseSet use(33, 2);
    if (!program.Ok() || !use.Open(false, true)) {
        state.SkipWithError("no program folder");
        return;
    }
    CDbTable* docs = GetTableByNumber(33);
    CValue key = CValue::FromString("01030001");
    docs->Append(false, false, nullptr, nullptr);
    docs->PutTextByName("D_NUM", "01030001");
    docs->PutTextByName("D_FROM", "20001");
    docs->Flush();
    docs->GoTop(false);
    const std::string prefix = "20001";
    for (auto _ : state)
        for (int i = 0; i < 1000000; ++i)
            benchmark::DoNotOptimize(docs->KeyStartsWith(prefix));
}
BENCHMARK(BM_DocumentKeyStartsWith)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
