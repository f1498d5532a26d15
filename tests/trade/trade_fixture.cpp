/*
 * Runs the trade application for a test on a private folder, and lets forked children act as
 * further users of the same files. Start and Stop bracket each run: the constructor and destructor
 * call them once, while Reset and Restart call them again within a test. Start fills the period
 * table before it sets the date, then clears what the fakes recorded. ForkUser gives a child its
 * own table handles, and UserFinished or KilledAtWrite then waits for that child and judges its
 * exit status.
 */
#include "tests/trade/trade_fixture.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/bsreg.h"
#include "core/dbregistry.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/names.h"
#include "tests/xbase/xbfault.h"
#include "tools/seedgen.h"
#include "trade/clients.h"
#include "xbase/codepage.h"

namespace {

std::string ToScriptPath(std::string native)
{
    for (char& c : native)
        if (c == '/')
            c = '\\';
    return native;
}

// The seed written once per test program; every test copies it.
const std::filesystem::path& SeedCopy()
{
    // The lambda runs on the first call only. It has to return a path, so it reports with
    // ADD_FAILURE; the ASSERT macros return void and would not compile here.
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::path(testing::TempDir()) / ("larimos_trade_seed_" + std::to_string(::getpid()));
        std::filesystem::remove_all(d);
        std::string error;
        if (!GenerateProgramFolder(SeedSourceDir(), d.string(), error))
            ADD_FAILURE() << error;
        return d;
    }();
    return dir;
}

struct CSeedCleanup {
    ~CSeedCleanup() { std::filesystem::remove_all(SeedCopy()); }
};

std::filesystem::path PrepareFolder()
{
    SeedCopy();
    // Constructed after the path inside SeedCopy, so destroyed before it: the destructor can still
    // read that path at program exit. Children that leave through _exit run no static destructors
    // and so leave the seed in place.
    static CSeedCleanup cleanup;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    auto dir = std::filesystem::path(testing::TempDir())
               / ("larimos_trade_" + std::to_string(::getpid()) + "_" + (info ? info->name() : "x"));
    std::filesystem::remove_all(dir);
    std::filesystem::copy(SeedCopy(), dir, std::filesystem::copy_options::recursive);
    return dir;
}

} // namespace

// m_dir is declared before m_eval, so the folder exists by the time its path is handed on. The
// ASSERT macros need a void function, which a constructor is not, hence Start.
CTradeFixture::CTradeFixture() : m_dir(PrepareFolder()), m_eval(ToScriptPath(m_dir.string() + "/")) { Start(); }

CTradeFixture::~CTradeFixture()
{
    Stop();
    std::filesystem::remove_all(m_dir);
}

void CTradeFixture::Start()
{
    ASSERT_TRUE(m_app.InitInstance(m_desktop));
    AddPeriodRows();
    SetDate(kYear, kMonth, kDay);
    m_desktop.ui.ClearRecords();
    m_services.m_calls.clear();
}

void CTradeFixture::Stop()
{
    // Modified data is saved while the tables are still open; the registry is emptied last, after
    // the remaining tables are closed.
    m_app.SaveAllModified();
    m_app.ExitInstance();
    for (auto& t : GetTables())
        if (t && t->IsTableOpen())
            t->Close();
    ResizeTables(0);
}

void CTradeFixture::OpenTablesAsOwnProcess()
{
    std::vector<CDbTable*> open;
    for (auto& t : GetTables())
        if (t && t->IsTableOpen())
            open.push_back(t.get());
    CDbTable* journal = GetJournal();
    // The journal may or may not be in the registry as well; the search keeps it from being closed
    // and reopened twice.
    if (journal && journal->IsTableOpen() && std::find(open.begin(), open.end(), journal) == open.end())
        open.push_back(journal);
    for (CDbTable* t : open) {
        ASSERT_TRUE(t->SaveAndClose(true));
        ASSERT_TRUE(t->Reopen(true)) << t->GetFilePath();
    }
}

pid_t CTradeFixture::ForkUser(CScriptedUi::CStanding answer)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    ::alarm(kUserSeconds); // its default action ends the process
    OpenTablesAsOwnProcess();
    // An ASSERT leaves only the function it stands in, so its failure must be checked here. The
    // parent then sees exit code 90. _exit also skips the fixture's destructor, which would delete
    // the folder the parent is using.
    if (HasFatalFailure())
        ::_exit(90);
    if (answer)
        m_desktop.ui.Keep(std::move(answer));
    else
        m_desktop.ui.KeepAnswering(Utf8ToCp1251("Повторить"));
    return 0;
}

namespace {

testing::AssertionResult HowItEnded(pid_t child, int status)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return testing::AssertionSuccess();
    if (WIFEXITED(status))
        return testing::AssertionFailure() << "child " << child << " exited with " << WEXITSTATUS(status);
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return testing::AssertionFailure() << "child " << child << " killed by " << ::strsignal(signal)
                                       << (signal == SIGALRM ? " (its time limit: a live-lock?)" : "");
}

} // namespace

testing::AssertionResult CTradeFixture::UserFinished(pid_t child)
{
    int status = 0;
    // Zero and negative ids are refused before waitpid, which would take them as a process group
    // or as any child.
    if (child <= 0 || ::waitpid(child, &status, 0) != child)
        return testing::AssertionFailure() << "no child " << child;
    return HowItEnded(child, status);
}

bool CTradeFixture::KilledAtWrite(int n, const std::function<void()>& open, const std::function<void()>& work,
                                  CScriptedUi::CStanding answer)
{
    const pid_t child = ForkUser(std::move(answer));
    if (child == 0) {
        if (open)
            open();
        // Armed after `open`, so that writes made while opening do not count towards n.
        CXbKillAtWrite::Arm(n);
        work();
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "no child " << child;
        return false;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return true;
    // Work that ends before its n-th write exits with 0, which gives false without a failure. A
    // caller can therefore try n = 1, 2, 3 and so on until the result is false.
    EXPECT_TRUE(HowItEnded(child, status));
    return false;
}

std::string CTradeFixture::ReadUserResults(int pipe[2], int count)
{
    ::close(pipe[1]);
    std::string out;
    char c = 0;
    // Stops at `count` bytes or at end of file, which comes once the last write end is closed; a
    // short result is then reported below.
    while (int(out.size()) < count && ::read(pipe[0], &c, 1) == 1)
        out += c;
    ::close(pipe[0]);
    EXPECT_EQ(int(out.size()), count) << "a user ended without its result";
    return out;
}

void CTradeFixture::Reset()
{
    // The tables are closed before their files are removed. The folder must be gone before the
    // copy, which without an overwrite option fails on existing files.
    Stop();
    std::filesystem::remove_all(m_dir);
    std::filesystem::copy(SeedCopy(), m_dir, std::filesystem::copy_options::recursive);
    m_desktop.profile = CMemoryProfile();
    GetVariable(SysVars().R_Work).SetNumber(0, 0, 0);
    m_period.m_current = false;
    m_period.m_numberPrefix.clear();
    Start();
}

void CTradeFixture::Restart()
{
    // Unlike Reset, this keeps the folder, the profile and the variables, so changes the test has
    // made on disk are still there.
    Stop();
    m_period.m_current = false;
    m_period.m_numberPrefix.clear();
    Start();
}

std::string CTradeFixture::ScriptFolder() const { return ToScriptPath(m_dir.string() + "/"); }

CDbTable& CTradeFixture::Table(int number)
{
    CDbTable* t = GetTableByNumber(number);
    EXPECT_NE(t, nullptr) << number;
    // A reference must be returned even for an unknown number. The test is marked failed but goes
    // on with this shared table.
    static CDbTable none;
    return t ? *t : none;
}

void CTradeFixture::SetDate(int year, int month, int day) { m_period.SetFromDate(Date(year, month, day), true); }

void CTradeFixture::AppendRow(CDbTable& t, std::initializer_list<std::pair<const char*, std::string>> values)
{
    // A client appended so stands for one already made: its organisation pick is answered.
    if (t.TableNumber() == CClientEvents::kTable)
        m_services.QueueSelection(CClientEvents::kOrganisations,
                                  {CValue::FromString(""), CValue::FromString(""), CValue::FromString("")});
    ASSERT_TRUE(t.Append(false, false, nullptr, nullptr));
    // Drops the selection call that the append itself caused, so a test checking m_calls does not
    // find it. The append may have recorded nothing, hence the checks.
    if (t.TableNumber() == CClientEvents::kTable && !m_services.m_calls.empty()
        && m_services.m_calls.back().what == "select")
        m_services.m_calls.pop_back();
    for (const auto& [name, value] : values)
        t.PutTextByName(name, Utf8ToCp1251(value));
    ASSERT_TRUE(t.Flush());
}

std::string CTradeFixture::MonthRows(const std::string& yearMonth)
{
    CDbUseSet use(17, 1);
    EXPECT_TRUE(use.Open());
    CDbTable& t = Table(17);
    std::string out;
    // With the rows from AddPeriodRows, "202603" gives "1-15/01 16-31/02". A month without rows
    // gives an empty string.
    const std::string key = "CRD" + yearMonth;
    for (t.Seek(key, false); !t.IsEof() && t.KeyStartsWith(key); t.Skip(1, false))
        out += (out.empty() ? "" : " ") + std::to_string(t.GetIntByName("D_FIRST")) + "-"
               + std::to_string(t.GetIntByName("D_LAST")) + "/" + t.GetTrimmedTextByName("D_NPP");
    return out;
}

void CTradeFixture::AddPeriodRows()
{
    CDbUseSet use(17, 1);
    ASSERT_TRUE(use.Open());
    CDbTable& t = Table(17);
    struct CRow {
        const char* month;
        int first, last;
        const char* npp;
    };
    static const CRow rows[] = {
        {"202603", 1, 15, "01"}, {"202603", 16, 31, "02"}, {"202604", 1, 30, "01"}, {"202701", 1, 31, "01"}};
    // The rows a month already has (the start makes the working month's whole-month row, a restart
    // finds these) are written over, so that the month has these rows only.
    std::map<std::string, std::vector<uint32_t>> existing;
    // Record numbers are gathered before anything is written, so that edits and appends cannot
    // disturb the walk. March is listed twice in `rows`; the count check keeps its records from
    // being collected twice.
    for (const CRow& r : rows) {
        const std::string key = std::string("CRD") + r.month;
        if (existing.count(r.month) == 0)
            for (t.Seek(key, false); !t.IsEof() && t.KeyStartsWith(key); t.Skip(1, false))
                existing[r.month].push_back(t.GetRecNo());
    }
    std::map<std::string, size_t> used;
    for (const CRow& r : rows) {
        const std::vector<uint32_t>& records = existing[r.month];
        // Counts the rows placed for this month. If March has one record, 1-15 overwrites it and
        // 16-31 is appended; on a restart both are found and rewritten.
        size_t& n = used[r.month];
        if (n < records.size()) {
            t.GoTo(records[n], false);
        } else {
            ASSERT_TRUE(t.Append(false, false, nullptr, nullptr));
            t.PutTextByName("D_CODE", "CRD");
            t.PutTextByName("D_DATE", r.month);
        }
        ++n;
        t.PutInt(t.GetFieldIndex("D_FIRST"), r.first);
        t.PutInt(t.GetFieldIndex("D_LAST"), r.last);
        t.PutTextByName("D_NPP", r.npp);
        ASSERT_TRUE(t.Flush());
    }
    // Deletes what is left over: with three March records and two rows, used is 2 and records[2]
    // goes.
    for (const auto& [month, records] : existing)
        for (size_t i = used[month]; i < records.size(); ++i) {
            t.GoTo(records[i], false);
            ASSERT_TRUE(t.Delete());
        }
}
