// The costs every script expression and every shown cell pays: copying, comparing and printing values.
#include <benchmark/benchmark.h>

#include "core/array.h"
#include "core/fuzzy.h"
#include "core/textform.h"
#include "core/value.h"

static void BM_AssignText(benchmark::State& state)
{
    const CValue source = CValue::FromString("Item name of thirty characters");
    CValue dest;
    for (auto _ : state) {
        dest.Assign(source);
        benchmark::DoNotOptimize(dest);
    }
}
BENCHMARK(BM_AssignText);

static void BM_CompareNumbers(benchmark::State& state)
{
    const CValue a = CValue::FromDouble(1234.5), b = CValue::FromDouble(1234.5000001);
    for (auto _ : state)
        benchmark::DoNotOptimize(a.Compare(b, true));
}
BENCHMARK(BM_CompareNumbers);

static void BM_CompareTextsPartial(benchmark::State& state)
{
    const CValue a = CValue::FromString("ABCDEFGHIJ0123456789"), b = CValue::FromString("ABCDEFGHIJ");
    for (auto _ : state)
        benchmark::DoNotOptimize(a.Compare(b, true));
}
BENCHMARK(BM_CompareTextsPartial);

static void BM_CopyArrayOf100(benchmark::State& state)
{
    CValue a;
    for (int i = 0; i < 100; ++i)
        a.ArrayAppend(i % 2 ? CValue::FromDouble(i) : CValue::FromString("text"));
    for (auto _ : state) {
        CValue copy(a);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyArrayOf100);

static void BM_FormatDouble(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatDouble(1234567.891, 12, 2));
}
BENCHMARK(BM_FormatDouble);

static void BM_GroupedNumber(benchmark::State& state)
{
    SetGroupStyleReader([] { return 1; });
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatGroupedNumber(1234567.891, 12, 2, false, '.'));
    SetGroupStyleReader(nullptr);
}
BENCHMARK(BM_GroupedNumber);

static void BM_DateFromText(benchmark::State& state)
{
    CValue v;
    for (auto _ : state) {
        v.SetFromText("05.03.03", 'D', 0);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_DateFromText);
