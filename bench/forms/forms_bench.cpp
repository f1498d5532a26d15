// A print run of 10,000 source rows at 600 dpi on the measuring device (about 190 A4 pages), the same
// run into RTF, and page 150 laid out again.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "builtins/library.h"
#include "core/eval.h"
#include "core/msg.h"
#include "forms/blankrender.h"
#include "forms/blankwin.h"
#include "forms/printrun.h"
#include "host/testing/measuring_device.h"
#include "host/testing/scripted_ui.h"
#include "tests/forms/fake_source.h"

namespace {

struct Fixture {
    Fixture()
    {
        RegisterScriptLibrary(eval);
        CFakeSource::Register(eval);
        CFakeSource::Current() = &source;
        eval.SetShowErrors(false);
        form.m_Source = &source;
        form.m_IsSystem = false;
        auto row = [&](char kind, int cells) -> CBlankRow& {
            CBlankRow& r = form.m_Rows.emplace_back();
            r.m_Owner = &form;
            r.m_Kind = kind;
            for (int i = 0; i < cells; ++i) {
                r.InsertCell(nullptr);
                r.m_Cells.back().m_Text = "Текст";
            }
            r.EnsureEndCell();
            return r;
        };
        row(' ', 3).m_PrintOn = 1;
        row(' ', 6);
        row('*', 0);
        CBlankRow& data = row(' ', 6);
        for (size_t i = 0; i < 6; ++i) {
            data.m_Cells[i].m_Type = kCellResult;
            data.m_Cells[i].m_Formula = i == 5 ? "SRC_SKIP()" : "SRC_ROW() * 2";
            data.m_Cells[i].m_Width = 1500;
        }
        row('@', 0);
        row(' ', 2);
        row(' ', 2);
    }
    ~Fixture() { CFakeSource::Current() = nullptr; }

    int Print(CMeasuringDevice& device)
    {
        source = CFakeSource(10000);
        form.BeginPrint(true);
        CBlankRenderer renderer(form);
        CBlankPrintRun run(form, renderer);
        run.Prepare();
        run.Run(device, "bench");
        return device.m_pages;
    }

    CEval eval;
    CScriptedUi ui;
    CHostUiScope scope{ui};
    CFakeSource source{10000};
    CBlankWin form;
};

void BM_PrintRun(benchmark::State& state)
{
    Fixture f;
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
    Fixture f;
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
    Fixture f;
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
