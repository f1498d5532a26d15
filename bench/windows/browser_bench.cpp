// Window 6, the browser of any DBF, opening a shared table of 1,000,000 records and 20 fields: the
// file answered through the scripted file dialog, the columns built, the rows loaded by count and
// the first screen painted offscreen, over the engine of a program folder made by the seed generator.
// Then the grid over a table of ten fields with Cyrillic texts, of 1,000 and of 1,000,000 records:
// the first paint and the moves, each from the key through the drained command queue to the end of
// a synchronous repaint of the view at 1280 x 800 (about 40 rows).
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/utils.h"
#include "tests/shell/desktop.h"
#include "tests/xbase/xbtest.h"
#include "tools/seedgen.h"
#include "windows/qt/qttableview.h"
#include "windows/qt/tblview.h"
#include "windows/syswins.h"
#include "windows/tblwin.h"
#include "windows/windesc.h"
#include "windows/winobjects.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace {

const int kRecords = std::getenv("LARIMOS_BENCH_RECORDS") ? std::atoi(std::getenv("LARIMOS_BENCH_RECORDS")) : 1000000;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_windows";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The folder of the run: the program folder and the browsed file, removed at the end.
const std::filesystem::path& Folder()
{
    static const std::filesystem::path* folder = [] {
        char tmpl[] = "/tmp/browserbenchXXXXXX";
        auto* path = new std::filesystem::path(::mkdtemp(tmpl));
        std::atexit([] { std::filesystem::remove_all(*folder); });
        return path;
    }();
    return *folder;
}

// Eight C(10), six N(10,2), four D and two L fields: 150 bytes a record.
const std::string& BrowsedFile()
{
    static const std::string file = [] {
        const std::string path = (Folder() / "BIG.DBF").string();
        std::vector<CXbField> fields;
        for (int i = 0; i < 20; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "F%02d", i + 1);
            fields.push_back(i < 8    ? XbF(name, 'C', 10)
                             : i < 14 ? XbF(name, 'N', 10, 2)
                             : i < 18 ? XbF(name, 'D', 8)
                                      : XbF(name, 'L', 1));
        }
        CXbTable xb;
        if (xb.Create(path, fields) != XB_OK)
            std::abort();
        std::string image;
        for (int i = 0; i < kRecords; ++i) {
            char part[32];
            image = " ";
            for (int c = 0; c < 8; ++c) {
                std::snprintf(part, sizeof part, "R%09d", (i * 7919 + c) % kRecords);
                image += part;
            }
            for (int c = 0; c < 6; ++c) {
                std::snprintf(part, sizeof part, "%10.2f", (i % 1000) + c * 0.25);
                image += part;
            }
            for (int c = 0; c < 4; ++c)
                image += "20260314";
            image += "TF";
            if (xb.AppendBlank() != XB_OK || xb.WriteRecord(image) != XB_OK || xb.Commit() != XB_OK)
                std::abort();
        }
        if (xb.Close() != XB_OK)
            std::abort();
        return path;
    }();
    return file;
}

// Ten fields of goods: name, unit, group and note in Cyrillic, code, quantity, price, sum, date and
// a logical; 161 bytes a record. One file per record count, made once.
const std::string& CyrillicFile(int records)
{
    static std::map<int, std::string> files;
    if (auto it = files.find(records); it != files.end())
        return it->second;
    const std::string path = (Folder() / ("GOODS" + std::to_string(records) + ".DBF")).string();
    CXbTable xb;
    if (xb.Create(path, {XbF("NAME", 'C', 40), XbF("CODE", 'C', 10), XbF("UNIT", 'C', 10), XbF("GRP", 'C', 20),
                         XbF("NOTE", 'C', 30), XbF("QTY", 'N', 12, 3), XbF("PRICE", 'N', 12, 2), XbF("SUM", 'N', 15, 2),
                         XbF("DAT", 'D', 8), XbF("OK", 'L', 1)})
        != XB_OK)
        std::abort();
    // The file's texts are CP866, as the engine stores them.
    auto text = [](const char* utf8, size_t width) {
        std::string t = Utf8ToCp1251(utf8);
        Cp1251ToCp866(t.data(), t.size());
        t.resize(width, ' ');
        return t;
    };
    const std::string names[] = {text("Гвозди строительные 100 мм", 40), text("Шурупы по дереву 4х40", 40),
                                 text("Дюбель распорный 6х30", 40)};
    const std::string unit = text("шт.", 10), group = text("Крепёж", 20), note = text("Склад № 2, стеллаж 4", 30);
    std::string image;
    for (int i = 0; i < records; ++i) {
        char part[64];
        image = " " + names[i % 3];
        std::snprintf(part, sizeof part, "%010d", i);
        image += part;
        image += unit + group + note;
        std::snprintf(part, sizeof part, "%12.3f%12.2f%15.2f", (i % 500) * 1.5, 10 + (i % 97) * 0.25,
                      (i % 500) * 1.5 * (10 + (i % 97) * 0.25));
        image += part;
        image += "20260314T";
        if (xb.AppendBlank() != XB_OK || xb.WriteRecord(image) != XB_OK || xb.Commit() != XB_OK)
            std::abort();
    }
    if (xb.Close() != XB_OK)
        std::abort();
    return files[records] = path;
}

// The main window's client area the views open in, as in the program: one window and one
// backing store for all of them.
QWidget& Host()
{
    static QWidget* host = [] {
        auto* widget = new QWidget;
        widget->resize(1280, 800);
        widget->show();
        for (int i = 0; i < 100 && !(widget->windowHandle() && widget->windowHandle()->isExposed()); ++i)
            QApplication::processEvents();
        return widget;
    }();
    return *host;
}

// Notes that a widget got its paint event (the paint follows at once).
class CPaintSeen : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// The engine over the seed's program folder: tables 3, 6 and 7 under their sinks, table 10 with no
// file name (each open asks for the file), the scripted frames with the Qt table view.
class CBrowserEngine {
public:
    CBrowserEngine() : m_scope(m_desktop.ui)
    {
        App();
        const std::string sys = (Folder() / "SYS").string();
        std::string error;
        if (!std::filesystem::exists(sys) && !GenerateProgramFolder(SeedSourceDir(), sys, error))
            std::abort();
        m_eval.SetTableAccess(&GetDbTableAccess());
        ResizeTables(30);
        SetScreenResolution(96, 96);
        Define(3, "COMBO", sys + "/COMBO", 1, nullptr);
        Define(6, "WINDOWS", sys + "/WINDOWS", 1, std::make_unique<CWinDefEvents>());
        Define(7, "COLUMNS", sys + "/COLUMNS", 1, std::make_unique<CColDefEvents>());
        CDbTableDef any;
        any.number = 10;
        any.alias = "ANYFILE";
        any.description = "ANYFILE";
        GetTableByNumber(10)->Define(any);
        m_desktop.frames.RegisterViewMaker(kViewTable, QtTableViewMaker(MakeTblViewWindow));
        m_desktop.frames.SetMdiClientRect({0, 0, 1280, 800});
        if (!m_app.OpenFrames(m_desktop))
            std::abort();
        m_objects = InstallWindowEngine(m_app);
        RegisterSystemWindows();
        if (!m_objects->BuildWindows())
            std::abort();
    }
    ~CBrowserEngine()
    {
        m_objects->DeleteWindows();
        m_objects.reset();
        for (auto& t : GetTables())
            if (t && t->IsTableOpen())
                t->Close();
        ResizeTables(0);
    }

    // Opens window 6 on the file and paints its first screen; false when it did not open.
    bool OpenAndPaint(const std::string& file)
    {
        if (!OpenShown(file))
            return false;
        Grid()->viewport()->repaint();
        return true;
    }
    // Opens window 6 on the file with its view laid out at its size in the host, not shown yet.
    bool Open(const std::string& file)
    {
        m_desktop.ui.AnswerFile(file);
        if (!m_objects->OpenWindow(6, nullptr, false))
            return false;
        m_desktop.frames.Drain();
        CTblView* grid = Grid();
        if (!grid)
            return false;
        grid->setParent(&Host());
        grid->setGeometry(0, 0, 1280, 800);
        return true;
    }
    // Shows the view and waits for its first paint.
    bool ShowAndExpose()
    {
        CTblView* grid = Grid();
        CPaintSeen seen;
        grid->viewport()->installEventFilter(&seen);
        grid->show();
        for (int i = 0; i < 100 && !seen.painted; ++i)
            QApplication::processEvents();
        grid->viewport()->removeEventFilter(&seen);
        return seen.painted;
    }
    bool OpenShown(const std::string& file) { return Open(file) && ShowAndExpose(); }
    CTblView* Grid()
    {
        CScriptedFrame* frame = m_desktop.frames.Frame(6);
        auto* view = frame ? dynamic_cast<CQtTableView*>(frame->View()) : nullptr;
        return view ? view->View() : nullptr;
    }
    // A key pressed in the grid, the commands it posted run, the grid repainted.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        CTblView* grid = Grid();
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(grid, &press);
        m_desktop.frames.Drain();
        grid->viewport()->repaint();
    }
    void Drain() { m_desktop.frames.Drain(); }
    CTblWin* Browser() { return dynamic_cast<CTblWin*>(m_app.GetWindow(6)); }
    void Close()
    {
        if (CDataWin* w = m_app.GetWindow(6))
            w->Close();
        m_desktop.frames.Drain();
    }

private:
    void Define(int number, const std::string& alias, const std::string& path, int indexCount,
                std::unique_ptr<CDbEvents> sink)
    {
        CDbTable& t = *GetTableByNumber(number);
        CDbTableDef def;
        def.number = number;
        def.alias = alias;
        def.description = alias;
        def.indexCount = indexCount;
        def.nameBlock = "|n| '" + path + "'";
        if (!t.Define(def))
            std::abort();
        if (sink)
            t.SetEvents(std::move(sink));
    }

    CTestDesktop m_desktop;
    CHostUiScope m_scope;
    CEval m_eval;
    CMainApp m_app;
    std::unique_ptr<CWindowObjects> m_objects;
};

void BM_BrowserOpensAMillionRecords(benchmark::State& state)
{
    const std::string& file = BrowsedFile();
    CBrowserEngine engine;
    for (auto _ : state) {
        if (!engine.OpenAndPaint(file)) {
            state.SkipWithError("window 6 did not open");
            break;
        }
        state.PauseTiming();
        CTblWin* w = engine.Browser();
        state.counters["rows"] = w ? w->GetRowCount() : 0;
        state.counters["columns"] = w ? w->ColumnCount() : 0;
        engine.Close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BrowserOpensAMillionRecords)->Unit(benchmark::kMillisecond)->Iterations(5);

// The grid over the goods of state.range(0) records, loaded by count.
class CGoodsGrid {
public:
    explicit CGoodsGrid(benchmark::State& state)
    {
        const std::string& file = CyrillicFile(static_cast<int>(state.range(0)));
        if (!engine.OpenAndPaint(file) || !engine.Browser())
            state.SkipWithError("window 6 did not open");
    }
    ~CGoodsGrid() { engine.Close(); }
    CTblWin& Window() { return *engine.Browser(); }
    int Rows() { return Window().GetRowCount(); }
    CBrowserEngine engine;
};

// From showing the view to the end of its first paint (the picture made anew).
void BM_GridFirstPaint(benchmark::State& state)
{
    const std::string& file = CyrillicFile(static_cast<int>(state.range(0)));
    CBrowserEngine engine;
    for (auto _ : state) {
        state.PauseTiming();
        if (!engine.Open(file)) {
            state.SkipWithError("window 6 did not open");
            break;
        }
        state.ResumeTiming();
        if (!engine.ShowAndExpose()) {
            state.SkipWithError("the view was not exposed");
            break;
        }
        state.PauseTiming();
        engine.Close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GridFirstPaint)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_GridPageDown(benchmark::State& state)
{
    CGoodsGrid g(state);
    for (auto _ : state) {
        if (g.Window().m_row + 100 >= g.Rows()) {
            state.PauseTiming();
            g.engine.Key(Qt::Key_Home, Qt::ControlModifier);
            state.ResumeTiming();
        }
        g.engine.Key(Qt::Key_PageDown);
    }
    // LARIMOS_SCREENSHOT_DIR keeps the last page for a look.
    if (const char* dir = std::getenv("LARIMOS_SCREENSHOT_DIR"))
        g.engine.Grid()->window()->grab().save(QString::fromLocal8Bit(dir) + "/pagedown-"
                                               + QString::number(state.range(0)) + ".png");
}
BENCHMARK(BM_GridPageDown)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_GridDown(benchmark::State& state)
{
    CGoodsGrid g(state);
    for (auto _ : state) {
        if (g.Window().m_row + 2 >= g.Rows()) {
            state.PauseTiming();
            g.engine.Key(Qt::Key_Home, Qt::ControlModifier);
            state.ResumeTiming();
        }
        g.engine.Key(Qt::Key_Down);
    }
}
BENCHMARK(BM_GridDown)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_GridCtrlEnd(benchmark::State& state)
{
    CGoodsGrid g(state);
    for (auto _ : state) {
        state.PauseTiming();
        g.engine.Key(Qt::Key_Home, Qt::ControlModifier);
        state.ResumeTiming();
        g.engine.Key(Qt::Key_End, Qt::ControlModifier);
    }
}
BENCHMARK(BM_GridCtrlEnd)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_GridThumbToMiddle(benchmark::State& state)
{
    CGoodsGrid g(state);
    CTblView* grid = g.engine.Grid();
    QScrollBar* bar = grid ? grid->verticalScrollBar() : nullptr;
    if (!bar)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        bar->setSliderPosition(0);
        bar->triggerAction(QAbstractSlider::SliderMove);
        g.engine.Drain();
        grid->viewport()->repaint();
        state.ResumeTiming();
        bar->setSliderPosition(bar->maximum() / 2);
        bar->triggerAction(QAbstractSlider::SliderMove);
        g.engine.Drain();
        grid->viewport()->repaint();
    }
}
BENCHMARK(BM_GridThumbToMiddle)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
