// Index figures: bulk build over 1,000,000 records on a 10-character key (key evaluation, sort and
// bottom-up write), warm random seeks, and inserts per second exclusive and shared.
#include "xbase/keyexpr.h"
#include "xbase/ntx.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Record numbers run from 1, one above the zero-based position of a record in the Records() block.
constexpr uint32_t kRecords = 1000000;
// One leading byte and the field widths of Fields(): 1 + 10 + 6 + 8 + 12 + 10 + 1 + 30 + 12 = 90.
// A change of the layout must change this number too.
constexpr uint32_t kRecLen = 90;

// Eight fields, about 90 bytes a record; NAME (C10) at offset 1 is the key.
std::vector<CXbField> Fields()
{
    const struct {
        const char* name;
        char type;
        uint16_t len;
        uint8_t dec;
    } layout[] = {{"NAME", 'C', 10, 0}, {"CODE", 'C', 6, 0}, {"D_DATE", 'D', 8, 0}, {"PRICE", 'N', 12, 2},
                  {"QTY", 'N', 10, 3},  {"FLAG", 'L', 1, 0}, {"NOTE", 'C', 30, 0},  {"STORE", 'C', 12, 0}};
    std::vector<CXbField> f;
    // Byte 0 of a record is the deletion mark, so fields start at 1. The running sum puts NAME at
    // 1, CODE at 11, D_DATE at 17 and PRICE at 25, and ends at 90 after STORE.
    uint32_t off = 1;
    for (const auto& s : layout) {
        CXbField x;
        x.name = s.name;
        x.type = s.type;
        x.len = s.len;
        x.dec = s.dec;
        x.offset = off;
        off += s.len;
        f.push_back(x);
    }
    return f;
}

// One block of 90,000,000 bytes, made at the first call and kept to the end of the program. The
// fixed seed gives the same keys in each run. Just the ten NAME bytes are filled; the other fields
// stay blank.
const std::vector<char>& Records()
{
    static std::vector<char> recs = [] {
        std::vector<char> r(size_t(kRecords) * kRecLen, ' ');
        std::mt19937 rng(42);
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (uint32_t i = 0; i < kRecords; ++i) {
            char* p = r.data() + size_t(i) * kRecLen;
            for (int j = 0; j < 10; ++j)
                p[1 + j] = alphabet[rng() % 36];
        }
        return r;
    }();
    return recs;
}

// mkstemp creates the file and writes the final name into the string, so the returned path already
// exists. The caller unlinks it.
std::string TempPath()
{
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir ? dir : "/tmp") + "/ntxbenchXXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd >= 0)
        close(fd);
    return tmpl;
}

// Opens without O_CREAT, so the path must come from TempPath. The descriptor goes back to the
// caller, who closes it when done with the index.
int CreateIndex(CNtxIndex& idx, const std::string& path, bool shared)
{
    int fd = open(path.c_str(), O_RDWR);
    CXbKeyExpr key;
    if (key.Compile("NAME", Fields()) != XB_OK || idx.Create(fd, std::move(key), false, shared) != XB_OK)
        std::abort(); // the fixture itself is broken: no figure would mean anything
    return fd;
}

// Evaluates the key expression record by record instead of copying the NAME bytes, so that the
// build figure includes the evaluation. Keys are paired with record numbers from 1, and the list
// is reserved up front so that its growth does not enter the time.
void BuildFull(CNtxIndex& idx)
{
    const std::vector<char>& recs = Records();
    const CXbKeyExpr& key = idx.Key();
    CNtxKeyList keys(key.Length());
    keys.Reserve(kRecords);
    char k[kXbMaxKeyLen];
    for (uint32_t i = 0; i < kRecords; ++i) {
        key.Eval(recs.data() + size_t(i) * kRecLen, k);
        keys.Add(k, i + 1);
    }
    if (idx.Build(keys) != XB_OK)
        std::abort(); // as CreateIndex
}

void BM_NtxBuild1M(benchmark::State& state)
{
    // Makes the data before the clock starts; otherwise the first pass would pay for it.
    Records();
    std::string path = TempPath();
    CNtxIndex idx;
    int fd = CreateIndex(idx, path, false);
    for (auto _ : state)
        BuildFull(idx);
    state.SetItemsProcessed(state.iterations() * kRecords);
    close(fd);
    unlink(path.c_str());
}
BENCHMARK(BM_NtxBuild1M)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NtxSeekWarm(benchmark::State& state)
{
    std::string path = TempPath();
    CNtxIndex idx;
    int fd = CreateIndex(idx, path, false);
    BuildFull(idx);
    const std::vector<char>& recs = Records();
    std::mt19937 rng(5);
    // Every seventh record makes 142,858 seeks spread over the whole key range, since the keys are
    // random.
    for (uint32_t i = 0; i < kRecords; i += 7) { // warm the page cache
        bool found;
        if (idx.Seek(recs.data() + size_t(i) * kRecLen + 1, 10, found) != XB_OK)
            state.SkipWithError("a seek failed");
    }
    // Every key sought was taken from a record in the index, so the hits must equal the
    // iterations. The check waits until after the loop to stay out of the time.
    size_t hits = 0;
    for (auto _ : state) {
        bool found = false;
        hits += idx.Seek(recs.data() + size_t(rng() % kRecords) * kRecLen + 1, 10, found) == XB_OK && found;
    }
    if (hits != size_t(state.iterations()))
        state.SkipWithError("a seek missed");
    state.SetItemsProcessed(state.iterations());
    close(fd);
    unlink(path.c_str());
}
BENCHMARK(BM_NtxSeekWarm)->Unit(benchmark::kNanosecond);

// Random keys into an index that already holds 100,000; shared mode re-reads the header first
// and marks the change in progress, as the engine does under its append lock.
void BM_NtxInsert(benchmark::State& state)
{
    const bool shared = state.range(0) != 0;
    std::string path = TempPath();
    CNtxIndex idx;
    int fd = CreateIndex(idx, path, shared);
    const std::vector<char>& recs = Records();
    // The width of NAME. Here the key bytes are copied straight from the records, as the
    // expression is that one field.
    CNtxKeyList keys(10);
    for (uint32_t i = 0; i < 100000; ++i)
        keys.Add(recs.data() + size_t(i) * kRecLen + 1, i + 1);
    if (idx.Build(keys) != XB_OK)
        state.SkipWithError("build");
    // The first timed insert is record 100,001. Past 1,000,000 the key bytes repeat from the start
    // of the block, while the record number goes on growing, so a long run adds duplicate keys
    // under new record numbers.
    uint32_t next = 100000;
    size_t failed = 0;
    for (auto _ : state) {
        // The re-read is timed together with the insert, since a shared writer pays for both.
        if (shared)
            failed += idx.Sync() != XB_OK;
        failed += idx.Insert(recs.data() + size_t(next % kRecords) * kRecLen + 1, next + 1) != XB_OK;
        ++next;
    }
    if (failed)
        state.SkipWithError("an insert failed");
    state.SetItemsProcessed(state.iterations());
    close(fd);
    unlink(path.c_str());
}
BENCHMARK(BM_NtxInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A step through the order in shared mode, with the counter check before it as the engine makes
// at each navigation.
void BM_NtxSharedStep(benchmark::State& state)
{
    std::string path = TempPath();
    CNtxIndex idx;
    int fd = CreateIndex(idx, path, true);
    BuildFull(idx);
    // The index needs a position before the first Next.
    size_t failed = idx.GoTop() != XB_OK;
    for (auto _ : state) {
        failed += idx.Sync() != XB_OK;
        failed += idx.Next() != XB_OK;
        // Going back to the top at the end lets the loop run for more steps than there are keys.
        if (idx.Eof())
            failed += idx.GoTop() != XB_OK;
    }
    if (failed)
        state.SkipWithError("a step failed");
    state.SetItemsProcessed(state.iterations());
    close(fd);
    unlink(path.c_str());
}
BENCHMARK(BM_NtxSharedStep)->Unit(benchmark::kNanosecond);

void BM_KeyEvalTwoFields(benchmark::State& state)
{
    CXbKeyExpr key;
    // Joins three fields into a key of 6 + 8 + 12 = 26 bytes, through three different functions.
    if (key.Compile("UPPER(CODE)+DTOS(D_DATE)+STR(PRICE,12,2)", Fields()) != XB_OK) {
        state.SkipWithError("compile");
        return;
    }
    const std::vector<char>& recs = Records();
    char k[kXbMaxKeyLen];
    uint32_t i = 0;
    for (auto _ : state) {
        // Records() fills NAME alone, so the fields read here are blank and the figure is for
        // blank input.
        key.Eval(recs.data() + size_t(i++ % kRecords) * kRecLen, k);
        benchmark::DoNotOptimize(k);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyEvalTwoFields);

} // namespace
