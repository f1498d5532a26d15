// The menus of a large program: 40 popups of 25 items, each item with a display and an allow
// block; building them, rebuilding them with claimed commands, and the states of one popup's items.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "host/testing/scripted_frames.h"
#include "host/testing/scripted_ui.h"
#include "host/testing/memory_profile.h"
#include "shell/frames.h"
#include "shell/mainapp.h"
#include "shell/menus.h"
#include "tools/seedgen.h"

namespace {

// Together 1,000 item rows, numbered from 1 in both loops of the fixture.
constexpr int kPopups = 40;
constexpr int kItems = 25;

// Hands the application scripted and in-memory host objects. The pointers and references returned
// are to its own members, so it must outlive the application using them; the profile and the
// install state are one and the same object.
class CBenchDesktop : public CAppDesktop {
public:
    CHostUi& Ui() override { return ui; }
    CHostProfile* OpenProfile(const std::string&, const std::string&) override { return &profile; }
    CHostInstallState* OpenInstallState(const std::string&, const std::string&) override { return &profile; }
    CHostFrames& Frames() override { return frames; }
    CHostHelp& Help() override { return help; }
    CScriptedUi ui;
    CScriptedFrames frames;
    CScriptedHelp help;
    CMemoryProfile profile;
};

// A frame client with fixed answers, there so that a frame can exist while menu states are asked
// for. It reports each command as enabled and has no data window behind it.
class CBigWindow : public CFrameClient {
public:
    CDataWin* Window() override { return nullptr; }
    int Number() const override { return 3; }
    int Type() const override { return 2; }
    bool IsReadOnly() const override { return false; }
    bool IsEditing() const override { return false; }
    bool HasCaller() const override { return false; }
    bool TitleBar() const override { return true; }
    bool AutoSize() const override { return false; }
    bool VScroll() const override { return false; }
    CHostRect ViewRect() override { return {0, 0, 100, 100}; }
    std::string Caption() override { return "W"; }
    std::string StatusText() override { return {}; }
    int HelpContext() override { return 0; }
    void OnFrameCommand(int) override {}
    bool CommandEnabled(int) override { return true; }
    void OnActivated(bool) override {}
    void OnFrameRect(const CHostRect&) override {}
    std::string PaneText(int) override { return {}; }
    CHostRect WantedRect(const CHostMetrics&) override { return {0, 0, 300, 200}; }
    void Close() override {}
};

// Builds the two menu tables from generated seed text, registers them and opens the application's
// frames over a scripted desktop. The main menu itself is left to the benchmarks, which build it
// inside or outside their timed loops.
struct CMenuFixture {
    CMenuFixture() : dir(std::filesystem::temp_directory_path() / ("larimos_menus_bench_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(dir);
        std::string error;
        GenerateProgramFolder(SeedSourceDir(), dir.string(), error);
        eval.SetTableAccess(&GetDbTableAccess());
        eval.SetShowErrors(false);
        ResizeTables(30);
        std::string levels, items;
        for (int p = 1; p <= kPopups; ++p) {
            char row[160];
            // M_LEVEL is the comparison's result: 1 for popups 1 to 10, 0 for the other 30.
            std::snprintf(row, sizeof row, "row\nM_ID = %02d\nM_LEVEL = %d\nM_NAME = Menu %d\n", p, p <= 10, p);
            levels += row;
            for (int i = 1; i <= kItems; ++i) {
                // M_ID ties the item to its popup. S_ID runs on without gaps or repeats because i
                // covers 1 to 25: popup 1 has 33026 to 33050, popup 2 starts at 33051, and the
                // last is 34025. The doubled backslash puts a backslash and a t into the seed
                // text, not a tab.
                std::snprintf(
                    row, sizeof row,
                    "row\nM_ID = %02d\nM_NPP = %03d\nS_ID = %d\nS_NAME = Item %d\\t{0}\nS_ALLOW = T\nTAB_ALLOW = T\n",
                    p, i, 33000 + p * kItems + i, i);
                // Item 7 gets the blocks "|w| 7 * 2" and "|w| 7 > 3". The allow block is false for
                // items 1 to 3 and true for the other 22 of a popup.
                items += std::string(row) + "S_BDISP = |w| " + std::to_string(i) + " * 2\nS_BALLOW = |w| "
                         + std::to_string(i) + " > 3\n";
            }
        }
        Write("004_menulev.txt", levels, 4, "MLEVEL", "MENULEV", 1, std::make_unique<CMenuLevelEvents>());
        Write("005_menuitem.txt", items, 5, "MITEM", "MENUITEM", 2, std::make_unique<CMenuItemEvents>());
        // The user code and both menu tables are in place before the frames open.
        GetVariable(SysVars().User_Code) = CValue::FromString("00");
        app.OpenFrames(desktop);
    }
    // The members are still alive here: app is destroyed after this body, when the tables are
    // already closed and the folder is gone.
    ~CMenuFixture()
    {
        for (auto& t : GetTables())
            if (t && t->IsTableOpen())
                t->Close();
        ResizeTables(0);
        std::filesystem::remove_all(dir);
    }
    // Puts the generated rows under the header of the seed source named by file, parses the text
    // and writes the table into dir. It then registers that table under number, which must be
    // below the 30 slots made earlier, and passes the sink's ownership to it.
    void Write(const std::string& file, const std::string& rows, int number, const char* alias, const char* name,
               int indexes, std::unique_ptr<CDbEvents> sink)
    {
        CSeedTable table;
        CSeedError error;
        ParseSeed(SeedSourceHeader(file) + rows, file, table, error);
        std::string message;
        WriteSeedTable(table, dir.string(), message);
        CDbTable& t = *GetTableByNumber(number);
        CDbTableDef def;
        def.number = number;
        def.alias = alias;
        def.description = alias;
        def.indexCount = indexes;
        // A code block with the path as a quoted string; it must lead to the table just written.
        def.nameBlock = std::string("|n| '") + (dir / name).string() + "'";
        t.Define(def);
        t.SetEvents(std::move(sink));
    }

    std::filesystem::path dir;
    // Declared before scope and app, which use it, and so destroyed after them.
    CBenchDesktop desktop;
    CHostUiScope scope{desktop.ui};
    CEval eval;
    CMainApp app;
};

void BM_BuildMainMenu(benchmark::State& state)
{
    CMenuFixture f;
    for (auto _ : state) {
        // Emptied on each pass so that every build starts from nothing and the counter below shows
        // the commands of one build. The clearing is part of the time measured.
        f.app.m_popups.clear();
        f.app.m_menuCommands.clear();
        f.app.m_winMenus.clear();
        benchmark::DoNotOptimize(f.app.BuildMainMenu());
    }
    state.counters["commands"] = double(f.app.m_menuCommands.size());
}
BENCHMARK(BM_BuildMainMenu)->Unit(benchmark::kMillisecond);

void BM_RebuildMenusWithClaims(benchmark::State& state)
{
    CMenuFixture f;
    f.app.BuildMainMenu();
    // Claims ten commands spread over the list, at positions 0, 37, 74 and so on to 333, so the
    // menu must have at least 334.
    for (int i = 0; i < 10; ++i)
        f.app.m_menuCommands[size_t(i * 37)]->Claim(5, false);
    for (auto _ : state)
        f.app.RebuildMenus();
}
BENCHMARK(BM_RebuildMenusWithClaims)->Unit(benchmark::kMillisecond);

void BM_StatesOfOnePopup(benchmark::State& state)
{
    CMenuFixture f;
    f.app.BuildMainMenu();
    // The scripted frames need the menu bar before a popup can be opened from it; building the
    // menu and making the frame stay outside the timing.
    f.desktop.frames.SetMenuBar(f.app.HostMenuBar());
    CBigWindow window;
    f.app.Doc()->CreateFrame(window);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.desktop.frames.OpenPopup(7));
}
BENCHMARK(BM_StatesOfOnePopup)->Unit(benchmark::kMicrosecond);

} // namespace
