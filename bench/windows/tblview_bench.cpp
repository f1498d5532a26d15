// The grid view's paint and moves, offscreen at 1280 x 800 (about 40 rows), over a window of 1,000
// and of 1,000,000 rows whose texts are formatted on demand: each figure runs from the key through
// the drained command queue to the end of a synchronous repaint.
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <deque>
#include <memory>

#include "windows/qt/tblview.h"
#include "windows/tblcol.h"
#include "windows/textcache.h"
#include "windows/tblviewwindow.h"
#include "windows/wincmd.h"
#include "xbase/codepage.h"

namespace {

// Drives a real CTblView over rows that exist only as a count, so no table or file takes part in
// the figures. A key event goes to the view, the commands posted for it wait in the window's
// queue, Drain runs them to move the current row and scroll, and repaint() then draws. Cell texts
// reach the view by way of a CTextCache that reads them from the same window object. App() has to
// run before a view is built, and the view has to be attached to its window before commands are
// drained.
QApplication& App()
{
    // QApplication keeps references to argc and argv for its whole life, so they are static and
    // not locals of the call.
    static int argc = 1;
    static char name[] = "bench_windows";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // The last argument 0 leaves a platform already set in the environment alone. The call
        // must come before the constructor, which reads the variable.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Shows the view and waits until the platform exposes it, so that repaint() really paints.
void ShowExposed(QWidget& widget)
{
    widget.show();
    // windowHandle() is null until the native window exists, hence the double test. The limit of
    // 100 rounds keeps a platform that never exposes the window from hanging the run.
    for (int i = 0; i < 100 && !(widget.windowHandle() && widget.windowHandle()->isExposed()); ++i)
        QApplication::processEvents();
    QApplication::processEvents();
}

// Ten columns of Cyrillic text and numbers, made for the row being formatted.
class CBenchWindow : public CTblViewWindow, public CTextCacheSource {
public:
    explicit CBenchWindow(int rows) : m_rowCount(rows), m_cache(this)
    {
        // Column 0 is the fixed one, narrow and untitled; 1 to 10 carry the data. The widths add
        // up to 20 + 10 * 120 = 1220, under the 1280 given to the view.
        for (int c = 0; c < 11; ++c) {
            m_columns.emplace_back();
            CTblCol& col = m_columns.back();
            col.m_title = Utf8ToCp1251(c == 0 ? "" : "Наименование");
            col.m_displayWidth = static_cast<int16_t>(c == 0 ? 20 : 120);
            col.m_dataWidth = 20;
        }
        // Converted once here, so that formatting a cell costs a copy and no code page conversion.
        m_text = Utf8ToCp1251("Гвозди строительные 100 мм");
    }
    void Attach(CTblView* view) { m_view = view; }
    void Drain()
    {
        while (!m_posted.empty()) {
            // The entry is copied out before the pop, since running a command may post more; those
            // are run by this same loop.
            const auto [toView, id] = m_posted.front();
            m_posted.pop_front();
            toView ? m_view->OnViewCommand(id) : Run(id);
        }
    }
    // Moves are clamped to the last row, and a page keeps one row of overlap: with 40 visible
    // rows, row 100 goes to 139, and row 980 of 1,000 stops at 999. An id not listed leaves the
    // row where it is but still brings it into view.
    void Run(int id)
    {
        m_prev = m_row;
        const int page = m_view->VisibleRows();
        if (id == CommandId(kWcDown))
            m_row = std::min(m_row + 1, m_rowCount - 1);
        else if (id == CommandId(kWcPageDown))
            m_row = std::min(m_row + page - 1, m_rowCount - 1);
        else if (id == CommandId(kWcBottom))
            m_row = m_rowCount - 1;
        else if (id == CommandId(kWcTop))
            m_row = 0;
        m_view->ShowCell(m_row, 1);
    }
    void SetRow(int row) { m_row = m_prev = row; }

    int Number() const override { return 30; }
    bool RowsLoaded() const override { return true; }
    int RowCount() const override { return m_rowCount; }
    int ColumnCount() const override { return static_cast<int>(m_columns.size()); }
    CTblCol& Column(int index) override { return m_columns[static_cast<size_t>(index)]; }
    int FixedCount() const override { return 1; }
    int ShownCount() const override { return ColumnCount(); }
    int FirstEnterableColumn() const override { return 1; }
    bool HasHeader() const override { return true; }
    bool HasFooter() const override { return true; }
    bool AlwaysVScroll() const override { return false; }
    std::string FontText() const override { return {}; }
    CTblViewColors Colors() const override
    {
        return {0xFFFFFF, 0, 0xFFFF, 0x800000, 0xFF0000, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x8000};
    }
    CGridHeights Heights() const override { return m_heights; }
    void SetHeights(const CGridHeights& h) override { m_heights = h; }
    void SetLayoutChanged() override {}
    bool WholeRowMode() const override { return false; }
    int CurrentRow() const override { return m_row; }
    int CurrentColumn() const override { return 1; }
    void SetCurrentColumn(int) override {}
    int PreviousRow() const override { return m_prev; }
    int PreviousColumn() const override { return 1; }
    void SetPreviousToCurrent() override { m_prev = m_row; }
    void GoToRow(int row) override { m_row = row; }
    bool IsRowSelected(int) override { return false; }
    void SelectRow(int, bool) override {}
    bool HasSelection() override { return false; }
    bool ShowsDeleted() override { return false; }
    bool IsEditing() const override { return false; }
    void EndEdit() override {}
    bool IsClosing() const override { return false; }
    CTextCache& TextCache() override { return m_cache; }
    // The count lets a benchmark prove that painting took place; the cache is refreshed before the
    // view draws from it.
    void PreparePaint() override
    {
        ++paints;
        m_cache.Refresh();
    }
    int paints = 0;
    int KeyToCommand(int key, bool ctrl, bool shift) override { return MapWindowKey(key, ctrl, shift, {}); }
    // Both kinds of command share one queue, so they run in the order they were posted; the flag
    // tells Drain who handles the id.
    void PostCommand(int id) override { m_posted.push_back({false, id}); }
    void PostViewCommand(int id) override { m_posted.push_back({true, id}); }
    void OnTypedChar(char) override {}
    std::string SearchText() const override { return {}; }
    void SetSearchText(const std::string&) override {}
    bool TypeAheadSearch(char) override { return false; }
    void SetSearchBarOpen(bool) override {}
    void OnEditorAccepted(const std::string&) override {}
    void OnListAccepted(int) override {}
    void OnEditorCancelled() override {}
    bool EditColumnParams(int) override { return false; }
    void EditorSetup(CTblEditorRequest&) override {}

    int CacheRowCount() override { return m_rowCount; }
    int CacheColumnCount() override { return ColumnCount(); }
    // Answers 0 until a view is attached.
    int CacheFirstVisibleRow() override { return m_view ? m_view->FirstVisibleRow() : 0; }
    // The cache moves its own row, m_format, so filling it leaves the grid's current row
    // untouched.
    int CacheCurrentRow() override { return m_format; }
    void CacheGoToRow(int row) override { m_format = row; }
    bool CacheColumnShown(int) override { return true; }
    void CacheCellText(int column, std::string& out) override
    {
        // Odd columns give the fixed text, even ones a number that differs by row: row 7, column 2
        // gives 72.00.
        out = column % 2 ? m_text : std::to_string(m_format * 10 + column) + ".00";
    }
    bool CacheShowsDeleted() override { return false; }
    bool CacheRowDeleted(int) override { return false; }
    void CacheEndFill(int saved, bool) override { m_format = saved; }

private:
    int m_rowCount;
    // A deque keeps references from Column() valid while columns are appended.
    std::deque<CTblCol> m_columns;
    std::deque<std::pair<bool, int>> m_posted;
    CTextCache m_cache;
    CGridHeights m_heights;
    CTblView* m_view = nullptr;
    std::string m_text;
    int m_row = 0;
    int m_prev = 0;
    int m_format = 0;
};

// The view holds on to the window, so window is declared first and destroyed last. The constructor
// already paints once, which keeps the first paint out of the figures for moves.
struct CBench {
    explicit CBench(int rows) : window(rows)
    {
        App();
        view = std::make_unique<CTblView>(window);
        window.Attach(view.get());
        view->resize(1280, 800);
        ShowExposed(*view);
        view->InitialUpdate();
        view->viewport()->repaint();
        paints = &window.paints;
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(view.get(), &press);
        window.Drain();
        view->viewport()->repaint();
    }
    CBenchWindow window;
    std::unique_ptr<CTblView> view;
    int* paints = nullptr;
};

// Each pass builds a new window and view, so no cached text carries over; building and exposing
// them is not timed.
void BM_FirstPaint(benchmark::State& state)
{
    App();
    for (auto _ : state) {
        state.PauseTiming();
        CBenchWindow window(static_cast<int>(state.range(0)));
        CTblView view(window);
        window.Attach(&view);
        view.resize(1280, 800);
        ShowExposed(view);
        state.ResumeTiming();
        view.InitialUpdate();
        view.viewport()->repaint();
        if (window.paints == 0)
            state.SkipWithError("nothing painted");
    }
}

void BM_PageDown(benchmark::State& state)
{
    CBench b(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Going back two pages early keeps a timed move from being cut short at the end. With 40
        // visible rows of 1,000, the moves of 39 reach row 936, where 936 + 80 passes 1,000 and
        // the grid returns to the top untimed.
        if (b.window.CurrentRow() + 2 * b.view->VisibleRows() >= b.window.RowCount()) {
            state.PauseTiming();
            b.Key(Qt::Key_Home, Qt::ControlModifier);
            state.ResumeTiming();
        }
        b.Key(Qt::Key_PageDown);
    }
    // A lower bound only, as the first paint and the returns to the top are counted too.
    if (*b.paints < static_cast<int>(state.iterations()))
        state.SkipWithError("a move did not repaint");
}

void BM_Down(benchmark::State& state)
{
    CBench b(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Of 1,000 rows, the last one reached is 998; the next pass starts again from 0.
        if (b.window.CurrentRow() + 2 >= b.window.RowCount()) {
            state.PauseTiming();
            b.Key(Qt::Key_Home, Qt::ControlModifier);
            state.ResumeTiming();
        }
        b.Key(Qt::Key_Down);
    }
}

void BM_CtrlEnd(benchmark::State& state)
{
    CBench b(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Without this untimed return, each pass after the first would start on the last row and
        // move nowhere.
        b.Key(Qt::Key_Home, Qt::ControlModifier);
        state.ResumeTiming();
        b.Key(Qt::Key_End, Qt::ControlModifier);
    }
}

void BM_ThumbToMiddle(benchmark::State& state)
{
    CBench b(static_cast<int>(state.range(0)));
    QScrollBar* bar = b.view->verticalScrollBar();
    for (auto _ : state) {
        state.PauseTiming();
        bar->setSliderPosition(0);
        // Raises the scroll bar's action signal as a dragged thumb does, with no mouse events
        // needed.
        bar->triggerAction(QAbstractSlider::SliderMove);
        b.view->viewport()->repaint();
        state.ResumeTiming();
        bar->setSliderPosition(bar->maximum() / 2);
        bar->triggerAction(QAbstractSlider::SliderMove);
        b.window.Drain();
        b.view->viewport()->repaint();
    }
}

} // namespace

// The argument is the row count read by state.range(0); the two sizes show whether a cost grows
// with the table.
BENCHMARK(BM_FirstPaint)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDown)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Down)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CtrlEnd)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbToMiddle)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
