// Window 6, the browser of any DBF, opening a shared table of 1,000,000 records and 20 fields: the
// file answered through the scripted file dialog, the columns built, the rows loaded by count and
// the first screen painted offscreen, over the engine of a program folder made by the seed generator.
#include <QApplication>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/utils.h"
#include "tests/shell/desktop.h"
#include "tools/seedgen.h"
#include "windows/qt/qttableview.h"
#include "windows/syswins.h"
#include "windows/tblwin.h"
#include "windows/windesc.h"
#include "windows/winobjects.h"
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

CXbField Field(std::string name, char type, uint16_t len, uint8_t dec = 0)
{
    CXbField f;
    f.name = std::move(name);
    f.type = type;
    f.len = len;
    f.dec = dec;
    return f;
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
            fields.push_back(i < 8    ? Field(name, 'C', 10)
                             : i < 14 ? Field(name, 'N', 10, 2)
                             : i < 18 ? Field(name, 'D', 8)
                                      : Field(name, 'L', 1));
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
        m_desktop.ui.AnswerFile(file);
        if (!m_objects->OpenWindow(6, nullptr, false))
            return false;
        m_desktop.frames.Drain();
        CScriptedFrame* frame = m_desktop.frames.Frame(6);
        auto* view = frame ? dynamic_cast<CQtTableView*>(frame->View()) : nullptr;
        if (!view || !view->View())
            return false;
        QWidget& widget = *view->View();
        widget.resize(1280, 800);
        widget.show();
        for (int i = 0; i < 100 && !(widget.windowHandle() && widget.windowHandle()->isExposed()); ++i)
            QApplication::processEvents();
        widget.repaint();
        return true;
    }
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

} // namespace
