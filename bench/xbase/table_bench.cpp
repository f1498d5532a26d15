// The engine on a table of 1,000,000 records of eight fields (90 bytes a record), built once in a
// temporary folder: sequential reads shared and exclusive, an index build on a 10-character key,
// warm random seeks, and shared appends and updates with index upkeep and a record lock each, by
// one process and by four at once.
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/xbase/xbtest.h"
#include "xbase/table.h"

namespace {

// Also the number of appends in one pass of BM_AppendExclusive, which keeps that many record
// images in memory.
constexpr uint32_t kRecords = 1000000;

// Gives a ten-byte code that exactly fills the CODE field. The product wraps at 32 bits, which is
// defined for unsigned numbers. For i = 1 it is 2654435761, the remainder is 4438146 and the code
// is K004438146.
std::string CodeOf(uint32_t i)
{
    // A scrambled order, so that the index build sorts for real.
    uint32_t k = (i * 2654435761u) % 9999991u;
    char buf[16];
    std::snprintf(buf, sizeof buf, "K%09u", k);
    return buf;
}

// The one large table that the read, index and seek benchmarks share. The first Get() builds it,
// and the static instance removes its folder at the normal end of the program, together with any
// index built beside it.
class CBenchTable {
public:
    static CBenchTable& Get()
    {
        static CBenchTable instance;
        return instance;
    }
    const std::string& Path() const { return m_path; }
    const std::string& Dir() const { return m_dir; }
    const std::vector<CXbField>& Fields() const { return m_fields; }

    ~CBenchTable() { std::filesystem::remove_all(m_dir); }

private:
    CBenchTable()
    {
        char tmpl[] = "/tmp/xbbenchXXXXXX";
        // mkdtemp replaces the X characters in the buffer, so the template has to be a writable
        // array.
        m_dir = ::mkdtemp(tmpl);
        m_path = m_dir + "/BIG.DBF";
        // With the deletion byte the record is 1 + 10 + 30 + 10 + 12 + 8 + 1 + 10 + 8 = 90 bytes.
        // The format string below repeats these widths in the same order, and SequentialRead takes
        // QTY by its position, 2.
        m_fields = {XbF("CODE", 'C', 10), XbF("NAME", 'C', 30), XbF("QTY", 'N', 10, 2), XbF("PRICE", 'N', 12, 2),
                    XbF("DT", 'D', 8),    XbF("OK", 'L', 1),    XbF("GRP", 'C', 10),    XbF("SUM", 'N', 8)};
        CXbTable t;
        if (t.Create(m_path, m_fields) != XB_OK)
            std::abort();
        std::string image(t.RecordLength(), ' ');
        for (uint32_t i = 1; i <= kRecords; ++i) {
            char rec[128];
            // The leading blank is the deletion mark of a live record. Padding counts bytes, not
            // letters, so the Cyrillic name still fills 30 bytes.
            std::snprintf(rec, sizeof rec, " %-10s%-30s%10.2f%12.2f%s%c%-10s%8u", CodeOf(i).c_str(), "Товар номер",
                          (i % 1000) / 4.0, i / 100.0, "20241231", i % 2 ? 'T' : 'F', "GROUP", i % 100000);
            image.assign(rec, t.RecordLength());
            if (t.AppendBlank() != XB_OK || t.WriteRecord(image) != XB_OK)
                std::abort();
        }
        // Closed here, so that the benchmarks can open the file in a mode of their own.
        if (t.Close() != XB_OK)
            std::abort();
    }

    std::string m_dir, m_path;
    std::vector<CXbField> m_fields;
};

// The field's number as the table layer reads it: blanks, a sign, digits and a point.
double DecodeNumber(const char* p, size_t len)
{
    const char* end = p + len;
    while (p < end && *p == ' ')
        ++p;
    bool negative = p < end && *p == '-';
    p += negative;
    // The digits gather into one integer and the point just sets the scale, so there is a single
    // division at the end. For "  -12.50" whole is 1250 and scale 100, which gives -12.5. A blank
    // field gives 0 / 1 = 0. The integer has room for 18 digits, well above the ten bytes of QTY.
    int64_t whole = 0, scale = 1;
    bool fraction = false;
    for (; p < end; ++p) {
        if (*p == '.')
            fraction = true;
        else if (*p >= '0' && *p <= '9') {
            whole = whole * 10 + (*p - '0');
            if (fraction)
                scale *= 10;
        } else
            break;
    }
    double v = double(whole) / double(scale);
    return negative ? -v : v;
}

void SequentialRead(benchmark::State& state, XbOpenMode mode)
{
    // The first call builds the table, which must happen before the timed loop.
    CBenchTable& b = CBenchTable::Get();
    CXbTable t;
    if (t.Open(b.Path(), mode) != XB_OK) {
        state.SkipWithError("open");
        return;
    }
    const CXbField& qty = t.Fields()[2];
    double sum = 0;
    uint64_t records = 0;
    for (auto _ : state) {
        // One full pass per iteration, from the top to the end of the file. Decoding a field of
        // each record makes the loop touch the data as a real reader would.
        for (bool ok = t.GoTop() == XB_OK; ok && !t.Eof(); ok = t.Skip(1) == XB_OK) {
            sum += DecodeNumber(t.RecordData() + qty.offset, qty.len);
            ++records;
        }
    }
    benchmark::DoNotOptimize(sum);
    // Counts the records actually read, not kRecords times the iterations.
    state.SetItemsProcessed(static_cast<int64_t>(records));
}

void BM_SequentialReadShared(benchmark::State& state) { SequentialRead(state, XbOpenMode::Shared); }
void BM_SequentialReadExclusive(benchmark::State& state) { SequentialRead(state, XbOpenMode::Exclusive); }
BENCHMARK(BM_SequentialReadShared)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SequentialReadExclusive)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_IndexBuild(benchmark::State& state)
{
    CBenchTable& b = CBenchTable::Get();
    CXbTable t;
    if (t.Open(b.Path(), XbOpenMode::Exclusive) != XB_OK) {
        state.SkipWithError("open");
        return;
    }
    for (auto _ : state) {
        // Each pass builds under the same name, so the index of the previous pass has to be closed
        // first. The last file stays in the folder, where BM_SeekWarm can pick it up.
        XbError err = t.CreateIndex(b.Dir() + "/BIG.NTX", "CODE");
        if (err != XB_OK) {
            state.SkipWithError("index build");
            return;
        }
        // Closing is not part of the build figure.
        state.PauseTiming();
        if (t.CloseAllIndexes() != XB_OK)
            state.SkipWithError("close");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SeekWarm(benchmark::State& state)
{
    CBenchTable& b = CBenchTable::Get();
    const std::string index = b.Dir() + "/BIG.NTX";
    CXbTable t;
    if (t.Open(b.Path(), XbOpenMode::Exclusive) != XB_OK) {
        state.SkipWithError("open");
        return;
    }
    // Opens the index when BM_IndexBuild has left one and builds it when this benchmark runs
    // without it.
    if (!std::filesystem::exists(index) ? t.CreateIndex(index, "CODE") != XB_OK : t.OpenIndex(index) != XB_OK) {
        state.SkipWithError("index");
        return;
    }
    // The codes are made beforehand, so that formatting them is not timed. Record numbers 1 to
    // 1,000,000 are drawn, the same range the table was filled from, so each key must be found.
    std::vector<std::string> keys;
    std::mt19937 rng(42);
    for (int i = 0; i < 4096; ++i)
        keys.push_back(CodeOf(rng() % kRecords + 1));
    size_t i = 0, misses = 0;
    for (auto _ : state) {
        bool found = false;
        // The mask works because 4,096 is a power of two: position 4096 goes back to 0.
        misses += t.Seek(keys[i++ & 4095], &found) != XB_OK || !found;
    }
    if (misses)
        state.SkipWithError("a key was not found");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SeekWarm)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_AppendShared(benchmark::State& state)
{
    char tmpl[] = "/tmp/xbappendXXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    CXbTable t;
    // A table of its own, since appending to the shared one would change what the other benchmarks
    // read.
    if (t.Create(dir + "/APP.DBF", CBenchTable::Get().Fields(), XbOpenMode::Shared) != XB_OK
        || t.CreateIndex(dir + "/APP.NTX", "CODE") != XB_OK) {
        state.SkipWithError("create");
        std::filesystem::remove_all(dir);
        return;
    }
    std::string image(t.RecordLength(), ' ');
    uint32_t n = 0;
    for (auto _ : state) {
        std::string code = CodeOf(++n);
        // Position 1 skips the deletion mark. The code is ten bytes, so the replacement keeps the
        // image at the record length.
        image.replace(1, code.size(), code);
        if (t.AppendBlank() != XB_OK || t.WriteRecord(image) != XB_OK || t.Unlock() != XB_OK) {
            state.SkipWithError("append");
            // Leaves the loop instead of returning, so the table is still closed and the folder
            // removed.
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    if (t.Close() != XB_OK)
        state.SkipWithError("close");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AppendShared)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Rewrites of existing records of a shared table with an index: lock, go to, write, unlock, over
// 10,000 records in turn, a changed key every time.
void BM_UpdateShared(benchmark::State& state)
{
    constexpr uint32_t kRows = 10000;
    char tmpl[] = "/tmp/xbupdateXXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    CXbTable t;
    bool ok = t.Create(dir + "/UPD.DBF", CBenchTable::Get().Fields(), XbOpenMode::Shared) == XB_OK
              && t.CreateIndex(dir + "/UPD.NTX", "CODE") == XB_OK;
    std::string image(t.RecordLength(), ' ');
    // Fills the rows with the codes of 1 to 10,000; the updates then take theirs from 10,001 on.
    for (uint32_t i = 1; ok && i <= kRows; ++i) {
        std::string code = CodeOf(i);
        image.replace(1, code.size(), code);
        ok = t.AppendBlank() == XB_OK && t.WriteRecord(image) == XB_OK && t.Unlock() == XB_OK;
    }
    if (!ok) {
        state.SkipWithError("create");
        std::filesystem::remove_all(dir);
        return;
    }
    uint32_t n = 0;
    for (auto _ : state) {
        // Walks records 1 to 10,000 and starts over. n grows after this line, so record 1 first
        // gets the code of 10,001 and, on its next turn, that of 20,001.
        const uint32_t recno = n % kRows + 1;
        std::string code = CodeOf(kRows + ++n);
        image.replace(1, code.size(), code);
        // The lock comes first, so the move to the record and the write both happen under it.
        // WriteRecord takes no record number and works on the current record, so GoTo must come
        // before it.
        if (t.LockRecord(recno) != XB_OK || t.GoTo(recno) != XB_OK || t.WriteRecord(image) != XB_OK
            || t.Unlock() != XB_OK) {
            state.SkipWithError("update");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    if (t.Close() != XB_OK)
        state.SkipWithError("close");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_UpdateShared)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// 1,000,000 appends to an exclusive table without an index, the images made before the clock
// starts, timed up to the Commit that hands the last record over; the Close with its flush to the
// disk is reported apart (close_ms). Arg 0: one commit at the end; 1: a commit after every record.
void BM_AppendExclusive(benchmark::State& state)
{
    const bool commitEach = state.range(0) != 0;
    std::vector<std::string> images(kRecords, std::string());
    double closeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        char tmpl[] = "/tmp/xbexclXXXXXX";
        std::string dir = ::mkdtemp(tmpl);
        CXbTable t;
        if (t.Create(dir + "/EXC.DBF", CBenchTable::Get().Fields(), XbOpenMode::Exclusive) != XB_OK) {
            state.SkipWithError("create");
            std::filesystem::remove_all(dir);
            return;
        }
        // Filled in the first pass, once a table exists to give the record length; later passes
        // find the first image set and reuse them. The clock is stopped here.
        if (images.front().empty())
            for (uint32_t i = 0; i < kRecords; ++i) {
                images[i].assign(t.RecordLength(), ' ');
                std::string code = CodeOf(i + 1);
                images[i].replace(1, code.size(), code);
            }
        state.ResumeTiming();
        bool ok = true;
        for (uint32_t i = 0; i < kRecords && ok; ++i)
            ok = t.AppendBlank() == XB_OK && t.WriteRecord(images[i]) == XB_OK && (!commitEach || t.Commit() == XB_OK);
        // With a commit per record this is one more call, so both variants end their timed part at
        // the same point.
        ok = ok && t.Commit() == XB_OK;
        state.PauseTiming();
        // The benchmark's own clock is stopped, so the close is measured by a separate one.
        const auto start = std::chrono::steady_clock::now();
        // Close stands first in the condition so that it runs even after a failed append.
        ok = t.Close() == XB_OK && ok;
        closeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!ok)
            state.SkipWithError("append");
        std::filesystem::remove_all(dir);
        // The clock must be running again when the pass ends, as the next one starts by pausing
        // it.
        state.ResumeTiming();
    }
    // The sum over the passes is divided by their number, so the counter shows the close time of
    // one pass.
    state.counters["close_ms"] = benchmark::Counter(closeMs, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_AppendExclusive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Shared appends under contention: Arg(0) processes append 100,000 records in all to one shared
// table with an index, each append under its record lock (append, write, unlock), released at
// once; timed from the release to the last one's end. It checks its own result: every record
// counted, each code once in the index.
void BM_WritersShared(benchmark::State& state)
{
    constexpr uint32_t kTotal = 100000;
    const int writers = static_cast<int>(state.range(0));
    // Both registered writer counts divide the total: 100,000 records for one process, 25,000
    // apiece for four. The checks below use each times writers.
    const uint32_t each = kTotal / uint32_t(writers);
    for (auto _ : state) {
        char tmpl[] = "/tmp/xbwritersXXXXXX";
        std::string dir = ::mkdtemp(tmpl);
        {
            // Created and closed before the forks, so that each writer opens the table itself and
            // inherits no open handle or lock.
            CXbTable t;
            if (t.Create(dir + "/W.DBF", CBenchTable::Get().Fields(), XbOpenMode::Exclusive) != XB_OK
                || t.CreateIndex(dir + "/W.NTX", "CODE") != XB_OK || t.Close() != XB_OK) {
                state.SkipWithError("create");
                std::filesystem::remove_all(dir);
                return;
            }
        }
        // The pipe is the starting signal. Nothing is written to it: the writers block in read
        // until the last write end is closed and then see the end of the file together.
        int go[2];
        if (::pipe(go) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        std::vector<pid_t> kids;
        for (int w = 0; w < writers; ++w) {
            const pid_t pid = ::fork();
            // The child closes its own copy of the write end, or its read would wait forever. It
            // leaves through _exit, so the static CBenchTable is not destroyed there and the
            // parent's folder survives.
            if (pid == 0) {
                ::close(go[1]);
                CXbTable t;
                // The exit code tells the stage that failed: 1 for the open or the starting
                // signal, 2 for an append, 3 for the close.
                int code = t.Open(dir + "/W.DBF", XbOpenMode::Shared) != XB_OK || t.OpenIndex(dir + "/W.NTX") != XB_OK;
                std::string image(t.RecordLength(), ' ');
                char c;
                code = code || ::read(go[0], &c, 1) != 0;
                for (uint32_t i = 0; i < each && code == 0; ++i) {
                    // Gives the writers separate ranges: with 25,000 records apiece, writer 1
                    // starts at the code of 25,001.
                    std::string key = CodeOf(uint32_t(w) * each + i + 1);
                    image.replace(1, key.size(), key);
                    code = t.AppendBlank() != XB_OK || t.WriteRecord(image) != XB_OK || t.Unlock() != XB_OK ? 2 : 0;
                }
                ::_exit(t.Close() != XB_OK && code == 0 ? 3 : code);
            }
            kids.push_back(pid);
        }
        ::close(go[0]);
        ::usleep(200 * 1000); // every writer open and waiting
        // Taken just before the parent closes its write end, so forking, opening and the wait
        // above stay out of the time.
        const auto start = std::chrono::steady_clock::now();
        ::close(go[1]);
        bool ok = true;
        for (pid_t kid : kids) {
            int status = 0;
            // waitpid stands first, so each child is waited for even after another has failed. A
            // child killed by a signal counts as a failure too.
            ok = ::waitpid(kid, &status, 0) == kid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
        }
        // The registration asks for manual time, so this value alone is the result; the setup
        // before it and the check after it do not count.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        CXbTable t;
        // The exclusive open comes after the writers have ended.
        ok = ok && t.Open(dir + "/W.DBF", XbOpenMode::Exclusive) == XB_OK && t.RecordCount() == each * uint32_t(writers)
             && t.OpenIndex(dir + "/W.NTX") == XB_OK && t.GoTop() == XB_OK;
        uint32_t entries = 0;
        std::string prev;
        while (ok && !t.Eof()) {
            std::string key(t.RecordData() + 1, 10);
            // The codes must rise strictly along the index, so an equal neighbour stops the walk
            // and the entry count falls short. This needs CodeOf to give distinct codes for 1 to
            // 100,000, which a change of its constants must preserve. The key was copied above,
            // before Skip moves on.
            ok = prev < key && t.Skip() == XB_OK;
            prev = key;
            ++entries;
        }
        if (!ok || entries != each * uint32_t(writers))
            state.SkipWithError("lost, torn or duplicated records");
        (void)t.Close();
        std::filesystem::remove_all(dir);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTotal);
}
BENCHMARK(BM_WritersShared)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
