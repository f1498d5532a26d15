// The carry-over of a period's item rests: 100,000 lines of two stores (5,000 items, 50,000 lots of
// which half keep a rest, 50,000 sale lines), and the same carry-over run again, replacing every
// opening line it wrote the first time. The same lines over 50 items (500 opening lines an item)
// show that an opening line is found by its lot, not among its item's lines.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/trade/trade_program.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/utils.h"
#include "trade/carryover.h"

namespace {

constexpr int kLots = 50000, kItems = 5000, kFewItems = 50, kLotsPerDocument = 50;

bool PutLine(CDbTable& t, const std::string& vol, int npp, const std::string& code, const char* type, double quantity,
             double rest, const std::string& from)
{
    if (!t.Append(false, false, nullptr, nullptr))
        return false;
    t.PutTextByName("T_VOL", vol);
    t.PutTextByName("D_TYPE", type);
    t.PutTextByName("N_PP", ZeroPadNumber(unsigned(npp), 2));
    t.PutTextByName("T_CODE", code);
    t.PutTextByName("T_FROM", from);
    t.PutTextByName("T_KEY", vol + "02.03.26");
    t.PutValueByName("D_DATE", CValue::FromDate(CDate::Make(2026, 3, 2)));
    t.PutValueByName("T_QUANT", CValue::FromDouble(quantity));
    t.PutValueByName("T_REST", CValue::FromDouble(rest));
    t.PutValueByName("T_MOVE", CValue::FromDouble(quantity - rest));
    t.PutValueByName("T_PRICE", CValue::FromDouble(10));
    return t.Flush();
}

// The working period's lines: lot i of store (i % 2) and item (i % items); an odd lot is sold out
// by one sale line, an even one keeps its whole rest.
bool FillPeriod(int items)
{
    CDbTable* stores = GetTableByNumber(27);
    if (!stores->Append(false, false, nullptr, nullptr))
        return false;
    stores->PutTextByName("S_CODE", "02");
    if (!stores->Flush())
        return false;
    CDbTable* lines = GetTableByNumber(34);
    for (int i = 0; i < kLots; ++i) {
        const std::string store = i % 2 ? "02" : "01";
        const int n = i / 2;
        const std::string vol = store + "03" + ZeroPadNumber(unsigned(n / kLotsPerDocument + 1), 4);
        const int npp = n % kLotsPerDocument + 1;
        const std::string code = ZeroPadNumber(unsigned(i % items + 1), 6);
        const bool sold = n % 2 == 1;
        if (!PutLine(*lines, vol, npp, code, "11", 10, sold ? 0 : 10, ""))
            return false;
        const std::string sale = store + "03" + ZeroPadNumber(unsigned(5000 + n / kLotsPerDocument), 4);
        if (!PutLine(*lines, sale, npp, code, "22", sold ? 10 : 0, 0, vol + ZeroPadNumber(unsigned(npp), 2)))
            return false;
    }
    return true;
}

// The carry-over as the stores window runs it (the command's rights and question left out), then
// back into March for the next run.
bool CarryFromTheStoresWindow(CTradeProgram& program)
{
    CRestCarryOver carry(27);
    const bool ok = carry.Run();
    program.SetDate(CDate::Make(2026, 3, 14));
    return ok;
}

// Every lot with rest has its opening line in the next period, and no other line is there.
bool EveryRestCarried(CTradeProgram& program)
{
    program.SetDate(CDate::Make(2026, 4, 1));
    CDbUseSet next(39, 1);
    const bool ok = next.Open() && GetTableByNumber(39)->GetRecordCount() == uint32_t(kLots / 2);
    program.SetDate(CDate::Make(2026, 3, 14));
    return ok;
}

// The carry-over of the filled period; again: after a first one, timing only the second.
void RunCarryOver(benchmark::State& state, bool again, int items = kItems)
{
    CTradeProgram program;
    CDbUseSet use(34, 1);
    use.Add(33, 1);
    use.Add(27, 1);
    use.Add(17, 1);
    if (!program.Ok() || !use.Open(false, true, true) || !FillPeriod(items)
        || (again && (!CarryFromTheStoresWindow(program) || !use.Open(false, true, true)))) {
        state.SkipWithError("no program folder or no first carry-over");
        return;
    }
    for (auto _ : state)
        if (!CarryFromTheStoresWindow(program))
            state.SkipWithError("carry-over failed");
    if (!EveryRestCarried(program))
        state.SkipWithError("rests not carried");
}

void BM_CarryOverItemRests(benchmark::State& state) { RunCarryOver(state, false); }
BENCHMARK(BM_CarryOverItemRests)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CarryOverItemRestsAgain(benchmark::State& state) { RunCarryOver(state, true); }
BENCHMARK(BM_CarryOverItemRestsAgain)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CarryOverFewItems(benchmark::State& state) { RunCarryOver(state, false, kFewItems); }
BENCHMARK(BM_CarryOverFewItems)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CarryOverFewItemsAgain(benchmark::State& state) { RunCarryOver(state, true, kFewItems); }
BENCHMARK(BM_CarryOverFewItemsAgain)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
