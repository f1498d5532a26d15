// Offscreen: the preview of 10,000 source rows (about 190 A4 pages at 600 dpi) showing its first
// page, its last page and a page laid out already; the same run printed into a 600-dpi PDF; the
// form view of an A4 form of 60 rows of 8 cells repainted and scrolled one step.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "bench/forms/form_fixture.h"
#include "forms/printdriver.h"
#include "forms/qt/blankpreview.h"
#include "forms/qt/blankview.h"
#include "host/qt/qt_printing.h"

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_forms_qt";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

CHostPageCaps A4Caps() { return PdfCaps(CHostPrintTarget{}); }

// The preview made over a fresh walk: its constructor lays out and shows page 1.
std::unique_ptr<CBlankPreview> NewPreview(CFormBenchFixture& f, CBlankRenderer& renderer)
{
    f.source = CFakeSource(10000);
    f.form.BeginPrint(true);
    auto preview = std::make_unique<CBlankPreview>(f.form, renderer, A4Caps());
    preview->resize(1000, 800);
    return preview;
}

void BM_PreviewFirstPage(benchmark::State& state)
{
    App();
    CFormBenchFixture f;
    CBlankRenderer renderer(f.form);
    for (auto _ : state) {
        auto preview = NewPreview(f, renderer);
        benchmark::DoNotOptimize(preview->grab());
    }
}
BENCHMARK(BM_PreviewFirstPage)->Unit(benchmark::kMillisecond);

void BM_PreviewLastPage(benchmark::State& state)
{
    App();
    CFormBenchFixture f;
    CBlankRenderer renderer(f.form);
    int last = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto preview = NewPreview(f, renderer);
        state.ResumeTiming();
        preview->GoToPage(100000);
        benchmark::DoNotOptimize(preview->grab());
        last = preview->Page();
    }
    state.counters["page"] = last;
}
BENCHMARK(BM_PreviewLastPage)->Unit(benchmark::kMillisecond);

void BM_PreviewPageAgain(benchmark::State& state)
{
    App();
    CFormBenchFixture f;
    CBlankRenderer renderer(f.form);
    auto preview = NewPreview(f, renderer);
    preview->GoToPage(150);
    preview->GoToPage(149);
    int page = 150;
    for (auto _ : state) {
        preview->GoToPage(page);
        benchmark::DoNotOptimize(preview->grab());
        page = page == 150 ? 149 : 150;
    }
}
BENCHMARK(BM_PreviewPageAgain)->Unit(benchmark::kMillisecond);

void BM_PrintToPdf(benchmark::State& state)
{
    App();
    CFormBenchFixture f;
    CBlankRenderer renderer(f.form);
    CQtPrinting printing;
    const std::string path =
        std::filesystem::temp_directory_path() / ("larimos_bench_" + std::to_string(getpid()) + ".pdf");
    for (auto _ : state) {
        f.source = CFakeSource(10000);
        f.form.BeginPrint(true);
        f.ui.AnswerFile(path);
        CFormPrintRequest request;
        request.toPdf = true;
        request.title = "bench";
        PrintForm(f.form, renderer, printing, request);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_PrintToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// An A4 form of 60 rows of 8 texts shown in an 800 x 600 view.
struct CViewFixture {
    CViewFixture()
    {
        App();
        form.m_IsSystem = false;
        for (int r = 0; r < 60; ++r) {
            CBlankRow& row = form.m_Rows.emplace_back();
            row.m_Owner = &form;
            row.m_Height = 450;
            for (int c = 0; c < 8; ++c) {
                row.InsertCell(nullptr);
                row.m_Cells.back().m_Text = "Строка " + std::to_string(r) + " " + std::to_string(c);
                row.m_Cells.back().m_Width = 2300;
            }
            row.EnsureEndCell();
        }
        view = std::make_unique<CBlankViewWidget>(form);
        view->resize(800, 600);
        view->show();
        view->UpdateScrollSizes();
        QApplication::processEvents();
    }
    CEval eval;
    CScriptedUi ui;
    CHostUiScope scope{ui};
    CBlankWin form;
    std::unique_ptr<CBlankViewWidget> view;
};

void BM_ViewRepaint(benchmark::State& state)
{
    CViewFixture f;
    for (auto _ : state)
        f.view->viewport()->repaint();
}
BENCHMARK(BM_ViewRepaint)->Unit(benchmark::kMillisecond);

void BM_ViewScrollStep(benchmark::State& state)
{
    CViewFixture f;
    QScrollBar* bar = f.view->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() + bar->singleStep() >= bar->maximum() ? 0 : bar->value() + bar->singleStep());
        f.view->viewport()->repaint();
    }
}
BENCHMARK(BM_ViewScrollStep)->Unit(benchmark::kMillisecond);

} // namespace
