// A print run of 10,000 source rows at 600 dpi on the measuring device (about 190 A4 pages), the same
// run into RTF, and page 150 laid out again.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "bench/forms/form_fixture.h"
#include "forms/blankrender.h"
#include "forms/printrun.h"
#include "host/testing/measuring_device.h"

namespace {

void BM_PrintRun(benchmark::State& state)
{
    CFormBenchFixture f;
    int pages = 0;
    for (auto _ : state) {
        CMeasuringDevice device(600);
        pages = f.Print(device);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PrintRun)->Unit(benchmark::kMillisecond);

void BM_PrintRunToRtf(benchmark::State& state)
{
    CFormBenchFixture f;
    const std::string dir = std::filesystem::temp_directory_path() / ("larimos_bench_rtf_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (auto _ : state) {
        f.form.m_Rtf.Open(dir + "/out.rtf");
        CMeasuringDevice device(600);
        f.Print(device);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(dir + "/out.rtf"));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PrintRunToRtf)->Unit(benchmark::kMillisecond);

void BM_Page150Again(benchmark::State& state)
{
    CFormBenchFixture f;
    f.source = CFakeSource(10000);
    f.form.BeginPrint(true);
    CBlankRenderer renderer(f.form);
    CBlankPrintRun run(f.form, renderer);
    run.Prepare();
    CMeasuringDevice device(600);
    run.Begin(device, false);
    for (int page = 1; page <= 150 && run.ContinuePrinting(false);) {
        device.StartPage();
        const bool more = run.PrintPage(device, page, false);
        device.EndPage();
        if (!more)
            break;
        ++page;
    }
    for (auto _ : state) {
        int page = 150;
        device.m_texts.clear();
        device.m_lines.clear();
        device.m_fills.clear();
        run.PrintPage(device, page, false);
    }
}
BENCHMARK(BM_Page150Again)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
