// Building the window objects from table 6 and a first open's reading of a window with its columns.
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
#include "host/testing/scripted_ui.h"
#include "shell/mainapp.h"
#include "tools/seedgen.h"
#include "windows/datawin.h"
#include "windows/windesc.h"
#include "windows/winobjects.h"

namespace {

// A program folder with 150 windows (10 read at start-up) of 20 columns each, and window 9 with 40.
class CWindowFolder {
public:
    // The process id in the folder name keeps two runs at once out of each other's files.
    CWindowFolder() : m_dir(std::filesystem::temp_directory_path() / ("larimos_winbench_" + std::to_string(::getpid())))
    {
        // A folder left behind under the same process id would mix old rows with the new ones, so
        // it goes first.
        std::filesystem::remove_all(m_dir);
        std::string error;
        // This sets m_ok outright, while the later steps join it with &&, so the first failure
        // stays and stops the loops below.
        m_ok = GenerateProgramFolder(SeedSourceDir(), m_dir.string(), error);
        m_eval.SetTableAccess(&GetDbTableAccess());
        // The registry must be sized before Define, which dereferences the table it gets by
        // number.
        ResizeTables(30);
        Define(3, "COMBO", nullptr);
        Define(6, "WINDOWS", std::make_unique<CWinDefEvents>());
        Define(7, "COLUMNS", std::make_unique<CColDefEvents>());
        CDbUseSet use(6, 1);
        use.Add(7, 1);
        m_ok = m_ok && use.Open();
        CDbTable& windows = *GetTableByNumber(6);
        CDbTable& columns = *GetTableByNumber(7);
        // Numbers 10 to 159 make 150 windows with 3,000 column rows between them. W_START is T
        // where n divides by 15: 15, 30 and so on to 150, which gives the ten start-up windows.
        for (int n = 10; n < 160 && m_ok; ++n) {
            m_ok = windows.Append(false, false, nullptr, nullptr);
            windows.PutTextByName("W_ID", std::to_string(n));
            windows.PutTextByName("W_HEAD", "Окно " + std::to_string(n));
            windows.PutTextByName("W_INIT", "|r,w| .T.");
            windows.PutTextByName("W_START", n % 15 == 0 ? "T" : "F");
            m_ok = m_ok && windows.Flush();
            for (int c = 0; c < 20 && m_ok; ++c)
                m_ok = AddColumn(columns, std::to_string(n), c);
        }
        // The window of the first-open benchmark, stored as the text "09" and asked for there as
        // number 9. Its 40 columns are what that benchmark checks.
        m_ok = m_ok && windows.Append(false, false, nullptr, nullptr);
        windows.PutTextByName("W_ID", "09");
        m_ok = m_ok && windows.Flush();
        for (int c = 0; c < 40 && m_ok; ++c)
            m_ok = AddColumn(columns, "09", c);
    }
    // Open tables are closed while the registry still holds them, then the registry is emptied,
    // and the files are removed last.
    ~CWindowFolder()
    {
        for (auto& t : GetTables())
            if (t && t->IsTableOpen())
                t->Close();
        ResizeTables(0);
        std::filesystem::remove_all(m_dir);
    }
    bool Ok() const { return m_ok; }

private:
    // Registers a table whose path comes from a code block: COMBO in /tmp/x gives the text |n|
    // '/tmp/x/COMBO'. The sink, when there is one, passes to the table by move.
    void Define(int number, const std::string& file, std::unique_ptr<CDbEvents> sink)
    {
        CDbTable& t = *GetTableByNumber(number);
        CDbTableDef def;
        def.number = number;
        def.alias = file;
        def.indexCount = 1;
        def.nameBlock = "|n| '" + (m_dir / file).string() + "'";
        m_ok = m_ok && t.Define(def);
        if (sink)
            t.SetEvents(std::move(sink));
    }
    // Writes one column row and reports a failed append or flush, which ends the caller's loop.
    static bool AddColumn(CDbTable& columns, const std::string& id, int c)
    {
        if (!columns.Append(false, false, nullptr, nullptr))
            return false;
        columns.PutTextByName("T_ID", id);
        // Counting from 100 gives numbers of one width, 100 to 139 for forty columns, so they sort
        // alike as text and as numbers.
        columns.PutTextByName("T_NPP", std::to_string(100 + c));
        columns.PutTextByName("CM_HEAD", "Колонка " + std::to_string(c));
        columns.PutTextByName("CM_NAME", "F" + std::to_string(c));
        columns.PutTextByName("CM_TYPE", "C");
        columns.PutTextByName("CM_DISP", "|v| v");
        columns.PutTextByName("T_INC", "T");
        return columns.Flush();
    }

    std::filesystem::path m_dir;
    CScriptedUi m_ui;
    // Bound to m_ui, so it must stay declared after it: members are built in this order and
    // destroyed in reverse.
    CHostUiScope m_scope{m_ui};
    CEval m_eval;
    bool m_ok = false;
};

void BM_BuildWindowObjects(benchmark::State& state)
{
    // Declared before the application and the window objects, so the tables and files outlive
    // both.
    CWindowFolder folder;
    if (!folder.Ok()) {
        state.SkipWithError("cannot build the folder");
        return;
    }
    CMainApp app;
    auto objects = InstallWindowEngine(app);
    for (auto _ : state) {
        // Inside the timed loop, so the figure covers the removal of the previous set as well as
        // the build.
        objects->DeleteWindows();
        if (!objects->BuildWindows()) {
            state.SkipWithError("the build failed");
            return;
        }
    }
    objects->DeleteWindows();
}
BENCHMARK(BM_BuildWindowObjects)->Unit(benchmark::kMillisecond);

void BM_FirstOpenReadsTheRowAndFortyColumns(benchmark::State& state)
{
    CWindowFolder folder;
    if (!folder.Ok()) {
        state.SkipWithError("cannot build the folder");
        return;
    }
    for (auto _ : state) {
        // The use set, the description and the window are new in each pass, so opening the set is
        // part of the time.
        CDbUseSet use(6, 1);
        use.Add(7, 1);
        use.Add(3, 1);
        CWindowDesc desc;
        // The column count is checked too, so a short read cannot pass for a fast one.
        if (!use.Open() || !GetWinDefEvents()->ReadTableWindow(9, desc) || desc.columns.size() != 40) {
            state.SkipWithError("the read failed");
            return;
        }
        CDataWin window;
        window.TakeDescription(desc);
        benchmark::DoNotOptimize(window.m_head);
    }
}
BENCHMARK(BM_FirstOpenReadsTheRowAndFortyColumns)->Unit(benchmark::kMillisecond);

} // namespace
