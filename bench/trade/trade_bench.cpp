// The trade documents table under load: headers appended in one store and month (counter under its
// lock, used-number check), and key comparisons of a sink-built order; takes from many lots and the
// posting of a lot with many takers; a 100-line recompute with its posting and rebuilds of receipts
// and of a month of trade; GET_REST and the availability over 100,000 lots of one item.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/msg.h"
#include "bench/trade/trade_program.h"
#include "shell/period.h"
#include "trade/docevents.h"
#include "trade/lines.h"
#include "trade/taker.h"
#include "trade/tradeapp.h"
#include "trade/tradeeval.h"
#include "trade/tradevars.h"

namespace {

// The program folder up and the tables of `use` open; else the benchmark is skipped.
bool Ready(benchmark::State& state, const CTradeProgram& program, CDbUseSet& use)
{
    if (program.Ok() && use.Open(false, true))
        return true;
    state.SkipWithError("no program folder");
    return false;
}

// A line of item 000123 appended (not yet written): T_VOL the month's `month` document of
// sequence 1 + i / 100, N_PP i % 100.
bool AppendItemLine(CDbTable& lines, const char* month, int i, const char* type, double quantity)
{
    if (!lines.Append(false, false, nullptr, nullptr))
        return false;
    char vol[16], npp[4];
    std::snprintf(vol, sizeof vol, "%s%04d", month, 1 + i / 100);
    std::snprintf(npp, sizeof npp, "%02d", i % 100);
    lines.PutTextByName("T_VOL", vol);
    lines.PutTextByName("N_PP", npp);
    lines.PutTextByName("T_CODE", "000123");
    lines.PutTextByName("D_TYPE", type);
    lines.PutValueByName("T_QUANT", CValue::FromDouble(quantity));
    return true;
}

// 9,999 headers of store 01 in March, each numbered by its counter on the shared table.
void BM_AppendDocumentHeaders(benchmark::State& state)
{
    CTradeProgram program;
    // The journal keeps the documents and the counters open while documents are made.
    CDbUseSet use(33, 1);
    use.Add(17, 1);
    if (!Ready(state, program, use))
        return;
    CDbTable* docs = GetTableByNumber(33);
    for (auto _ : state) {
        // The sequence has four digits: the counter's whole range of one store and month.
        for (int i = 0; i < 9999; ++i) {
            CValue key = CValue::FromString("01");
            if (!docs->Append(false, false, &key, nullptr) || !docs->Flush()) {
                state.SkipWithError("append refused");
                return;
            }
        }
    }
}
BENCHMARK(BM_AppendDocumentHeaders)->Iterations(1)->Unit(benchmark::kMillisecond);

// KeyStartsWith on order 2 (D_FROM + D_DATE + D_NUM), the key built by the documents sink.
void BM_DocumentKeyStartsWith(benchmark::State& state)
{
    CTradeProgram program;
    CDbUseSet use(33, 2);
    if (!Ready(state, program, use))
        return;
    CDbTable* docs = GetTableByNumber(33);
    CValue key = CValue::FromString("01030001");
    docs->Append(false, false, nullptr, nullptr);
    docs->PutTextByName("D_NUM", "01030001");
    docs->PutTextByName("D_FROM", "20001");
    docs->Flush();
    docs->GoTop(false);
    const std::string prefix = "20001";
    for (auto _ : state)
        for (int i = 0; i < 1000000; ++i)
            benchmark::DoNotOptimize(docs->KeyStartsWith(prefix));
}
BENCHMARK(BM_DocumentKeyStartsWith)->Iterations(1)->Unit(benchmark::kMillisecond);

// Lots of item 000123 in store 01: `count` lines of 100 receipts, the oldest `used` with no rest.
bool AddLots(CDbTable& lines, int count, int used, double rest)
{
    for (int i = 0; i < count; ++i) {
        if (!AppendItemLine(lines, "0103", i, "11", rest))
            return false;
        lines.PutValueByName("T_REST", CValue::FromDouble(i < used ? 0 : rest));
        lines.PutValueByName("T_MOVE", CValue::FromDouble(i < used ? rest : 0));
        if (!lines.Flush())
            return false;
    }
    return true;
}

// A take of 5 from 10,000 lots whose oldest 9,995 are used up (then given back, not timed).
void BM_TakeAfterUsedLots(benchmark::State& state)
{
    CTradeProgram program;
    CDbUseSet use(34, 3);
    use.Add(33, 1);
    if (!Ready(state, program, use))
        return;
    CDbTable* lines = GetTableByNumber(34);
    if (!AddLots(*lines, 10000, 9995, 1)) {
        state.SkipWithError("append refused");
        return;
    }
    const std::string key = "00012301";
    CItemTaker taker;
    for (auto _ : state) {
        lines->SetOrder(3);
        if (taker.Take(-5, &key, 0, 0) != 0)
            state.SkipWithError("short");
        state.PauseTiming();
        lines->SetOrder(3);
        taker.Take(5, &key, 0, 0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TakeAfterUsedLots)->Iterations(20)->Unit(benchmark::kMillisecond);

// A take of 100 from 100 lots of 1 into a sale: 100 taking lines.
void BM_TakeOverAHundredLots(benchmark::State& state)
{
    CTradeProgram program;
    CDbUseSet use(34, 3);
    use.Add(33, 1);
    if (!Ready(state, program, use))
        return;
    CDbTable* lines = GetTableByNumber(34);
    if (!AddLots(*lines, 2000, 0, 1)) {
        state.SkipWithError("append refused");
        return;
    }
    int target = 0;
    for (auto _ : state) {
        CItemTakerSource source;
        char number[16];
        std::snprintf(number, sizeof number, "0103%04d", 9000 + ++target);
        source.targetNumber = number;
        source.targetType = "22";
        source.targetDate = CValue::FromDate(CDate::Make(2026, 3, 14));
        source.targetStart = GetPeriod()->m_start;
        source.lotPrefix = "01";
        CItemTaker taker(&source);
        const std::string key = "00012301";
        lines->SetOrder(3);
        if (taker.Take(-100, &key, 0, 0) != 0)
            state.SkipWithError("short");
    }
}
BENCHMARK(BM_TakeOverAHundredLots)->Iterations(10)->Unit(benchmark::kMillisecond);

// Posting a receipt whose lot has 10,000 takers.
void BM_PostALotWithTenThousandTakers(benchmark::State& state)
{
    CTradeProgram program;
    CDbUseSet use(34, 1);
    use.Add(33, 1);
    if (!Ready(state, program, use))
        return;
    CDbTable* lines = GetTableByNumber(34);
    AppendItemLine(*lines, "0103", 1, "11", 20000);
    lines->Flush();
    for (int i = 0; i < 10000; ++i) {
        AppendItemLine(*lines, "0203", i, "22", 1);
        lines->PutTextByName("T_FROM", "0103000101");
        lines->Flush();
    }
    CLineEvents* sink = CLineEvents::Lines();
    const std::string number = "01030001";
    for (auto _ : state)
        sink->PostLines(&number, false, -1, false);
}
BENCHMARK(BM_PostALotWithTenThousandTakers)->Iterations(5)->Unit(benchmark::kMillisecond);

// A header of 5 March appended (not yet written): the document `number` of its store (the
// number's first two digits), of `type`, from `party`, paid.
bool AppendHeader(CDbTable& docs, const std::string& number, const char* type, const char* party)
{
    if (!docs.Append(false, false, nullptr, nullptr))
        return false;
    docs.PutTextByName("D_NUM", number);
    docs.PutTextByName("S_CODE", number.substr(0, 2));
    docs.PutTextByName("C_CODE", number.substr(0, 2));
    docs.PutTextByName("D_TYPE", type);
    docs.PutTextByName("D_FROM", party);
    docs.PutValueByName("D_DATE", CValue::FromDateKey("20260305"));
    docs.PutValueByName("IS_OPL", CValue::FromLogical(true));
    return true;
}

// A line of 5 March appended (not yet written) to document `number`: a receipt's (type 11) from
// supplier 10001, a sale's to buyer 20001; the prices with 20% VAT.
bool AppendLine(CDbTable& lines, const std::string& number, const char* type, const std::string& code, double inPrice,
                double price, double quantity)
{
    if (!lines.Append(false, false, nullptr, nullptr))
        return false;
    const bool receipt = std::string_view(type) == "11";
    lines.PutTextByName("T_VOL", number);
    lines.PutTextByName("D_TYPE", type);
    lines.PutTextByName(receipt ? "D_FROM" : "D_OUT", receipt ? "10001" : "20001");
    lines.PutValueByName("D_DATE", CValue::FromDateKey("20260305"));
    lines.PutTextByName("T_CODE", code);
    lines.PutTextByName("N_PP", "01");
    lines.PutDouble(lines.GetFieldIndex("IN_PRICE"), inPrice);
    lines.PutDouble(lines.GetFieldIndex("IN_NDS"), 20);
    lines.PutDouble(lines.GetFieldIndex("T_PRICE"), price);
    lines.PutDouble(lines.GetFieldIndex("T_NDS"), 20);
    lines.PutDouble(lines.GetFieldIndex("T_QUANT"), quantity);
    return true;
}

// Writes the receipt `number` of store 01 with `count` lines of distinct items.
bool AddReceipt(CDbTable& docs, CDbTable& lines, const std::string& number, int count)
{
    if (!AppendHeader(docs, number, "11", "10001"))
        return false;
    docs.PutValueByName("D_NEW", CValue::FromLogical(true));
    if (!docs.Flush())
        return false;
    const uint32_t header = docs.GetRecNo();
    for (int i = 0; i < count; ++i) {
        char item[8];
        std::snprintf(item, sizeof item, "B%04d", i);
        if (!AppendLine(lines, number, "11", item, 10 + i % 7, 15 + i % 5, 3))
            return false;
        lines.PutDouble(lines.GetFieldIndex("T_REST"), 3);
        if (!lines.Flush())
            return false;
    }
    docs.GoTo(header, false);
    return true;
}

// The program with the documents and their lines open beside the tables `more` (order 1 each);
// Open is false, the benchmark skipped, when they cannot be.
struct CDocumentTables {
    CTradeProgram program;
    CDbUseSet use{33, 1};
    CDbTable* docs = nullptr;
    CDbTable* lines = nullptr;
    CDocEvents* sink = nullptr;

    bool Open(benchmark::State& state, std::initializer_list<int> more)
    {
        use.Add(34, 1);
        for (int n : more)
            use.Add(n, 1);
        if (!Ready(state, program, use))
            return false;
        docs = GetTableByNumber(33);
        lines = GetTableByNumber(34);
        sink = dynamic_cast<CDocEvents*>(docs->Events());
        if (sink)
            return true;
        state.SkipWithError("no documents sink");
        return false;
    }
};

// One receipt of 100 lines recomputed with its posting.
void BM_RecomputeWithPosting(benchmark::State& state)
{
    CDocumentTables tables;
    if (!tables.Open(state, {26, 40}))
        return;
    CDbTable* docs = tables.docs;
    CDocEvents* sink = tables.sink;
    if (!AddReceipt(*docs, *tables.lines, "01030001", 100)) {
        state.SkipWithError("no receipt");
        return;
    }
    const uint32_t header = docs->GetRecNo();
    for (auto _ : state) {
        docs->GoTo(header, false);
        docs->PutValueByName("D_NEW", CValue::FromLogical(true));
        docs->Flush();
        benchmark::DoNotOptimize(sink->Recompute(true));
    }
}
BENCHMARK(BM_RecomputeWithPosting)->Unit(benchmark::kMillisecond);

// The journal's rebuild without reindex over receipts of store 01 (argument: documents, 10 lines
// each).
void BM_RebuildReceipts(benchmark::State& state)
{
    CDocumentTables tables;
    if (!tables.Open(state, {}))
        return;
    CDocEvents* sink = tables.sink;
    for (int i = 0; i < state.range(0); ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "0103%04d", i + 1);
        if (!AddReceipt(*tables.docs, *tables.lines, number, 10)) {
            state.SkipWithError("no receipts");
            return;
        }
    }
    CTradeVars::SetIs_Idx(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(sink->Rebuild());
}
BENCHMARK(BM_RebuildReceipts)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A month of trade in two stores: a fifth of the documents receipts of 10 lots of 40, the rest
// sales of 10 lines of 8 taking from the oldest lots of their store first, as the taker leaves
// them; 1,000 items, 10 lines a document.
bool AddTradingMonth(CDbTable& docs, CDbTable& lines, int documents)
{
    constexpr int kItems = 1000, kLinesPerDocument = 10;
    constexpr double kLot = 40, kTake = 8;
    auto header = [&](const std::string& number, const char* type, const char* party) {
        return AppendHeader(docs, number, type, party) && docs.Flush();
    };
    auto item = [](int n) {
        char code[8];
        std::snprintf(code, sizeof code, "B%04d", n % kItems);
        return std::string(code);
    };
    struct CLot {
        std::string reference;
        double price, taken;
    };
    struct CTaking {
        std::string number, code;
        size_t lot;
    };
    // The lots of each store and item in the order of their receipts, and what each sale line takes.
    std::vector<CLot> lots;
    std::vector<std::vector<size_t>> byItem(2 * kItems);
    std::vector<size_t> next(2 * kItems, 0);
    std::vector<std::pair<std::string, int>> receipts, sales;
    int sequence[2] = {0, 0}, counts[2][2] = {{0, 0}, {0, 0}};
    for (int d = 0; d < documents; ++d) {
        const int store = d % 2, receipt = d % 5 == 0 ? 1 : 0;
        char number[16];
        std::snprintf(number, sizeof number, "0%d03%04d", store + 1, ++sequence[store]);
        (receipt ? receipts : sales).push_back({number, counts[receipt][store]++});
    }
    std::vector<CTaking> takings;
    for (const auto& [number, n] : receipts) {
        const int store = number[1] - '1';
        for (int k = 0; k < kLinesPerDocument; ++k) {
            const int i = (n * kLinesPerDocument + k) % kItems;
            byItem[size_t(store * kItems + i)].push_back(lots.size());
            lots.push_back({number + "01", 10.0 + i % 7, 0});
        }
    }
    for (const auto& [number, n] : sales) {
        const int store = number[1] - '1';
        for (int k = 0; k < kLinesPerDocument; ++k) {
            const size_t slot = size_t(store * kItems + (n * kLinesPerDocument + k) % kItems);
            while (next[slot] < byItem[slot].size() && lots[byItem[slot][next[slot]]].taken + kTake > kLot)
                ++next[slot];
            if (next[slot] == byItem[slot].size())
                return false;
            const size_t lot = byItem[slot][next[slot]];
            lots[lot].taken += kTake;
            takings.push_back({number, item((n * kLinesPerDocument + k)), lot});
        }
    }
    auto line = [&](const std::string& number, const char* type, const std::string& code, const CLot& lot,
                    double quantity, const std::string& from) {
        if (!AppendLine(lines, number, type, code, lot.price, lot.price + 5, quantity))
            return false;
        lines.PutValueByName("F_DATE", CValue::FromDateKey("20260305"));
        lines.PutTextByName("T_FROM", from);
        if (from.empty()) {
            lines.PutDouble(lines.GetFieldIndex("T_MOVE"), lot.taken);
            lines.PutDouble(lines.GetFieldIndex("T_REST"), quantity - lot.taken);
        }
        return lines.Flush();
    };
    size_t lot = 0;
    for (const auto& [number, n] : receipts) {
        if (!header(number, "11", "10001"))
            return false;
        for (int k = 0; k < kLinesPerDocument; ++k, ++lot)
            if (!line(number, "11", item(n * kLinesPerDocument + k), lots[lot], kLot, ""))
                return false;
    }
    size_t taking = 0;
    for (const auto& [number, n] : sales) {
        if (!header(number, "22", "20001"))
            return false;
        for (int k = 0; k < kLinesPerDocument; ++k, ++taking) {
            const CTaking& t = takings[taking];
            if (!line(number, "22", t.code, lots[t.lot], kTake, lots[t.lot].reference))
                return false;
        }
    }
    return true;
}

// The journal's rebuild without reindex over a month of receipts and sales of two stores
// (argument: documents, 10 lines each).
void BM_RebuildTradingMonth(benchmark::State& state)
{
    CDocumentTables tables;
    if (!tables.Open(state, {27}))
        return;
    CDbTable* docs = tables.docs;
    CDocEvents* sink = tables.sink;
    CDbTable* stores = GetTableByNumber(27);
    if (!stores->Append(false, false, nullptr, nullptr)) {
        state.SkipWithError("no store");
        return;
    }
    stores->PutTextByName("S_CODE", "02");
    stores->Flush();
    if (!AddTradingMonth(*docs, *tables.lines, int(state.range(0)))) {
        state.SkipWithError("no documents");
        return;
    }
    CTradeVars::SetIs_Idx(false);
    CTradeVars::SetIs_Rsl(false);
    CRepostResult result;
    for (auto _ : state)
        result = sink->Rebuild();
    state.counters["clean"] = result.state == CRepostResult::EState::Clean ? 1 : 0;
    // Every header summed from its lines.
    int summed = 0;
    for (docs->GoTop(false); !docs->IsEof(); docs->Skip(1, false))
        summed += docs->GetNumberByName("D_SUM") > 0 && !docs->GetTrimmedTextByName("S_CODE").empty();
    state.counters["summed"] = summed;
}
BENCHMARK(BM_RebuildTradingMonth)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One item with 100,000 lot rows in store 01, the lines (order 3), the catalogue and the stock rows
// open; false when they cannot be made.
bool HundredThousandLots(CDbUseSet& use)
{
    use.Add(33, 1);
    use.Add(26, 1);
    use.Add(35, 1);
    return use.Open(false, true) && AddLots(*GetTableByNumber(34), 100000, 0, 2);
}

// GET_REST over them.
void BM_GetRestOverAHundredThousandLots(benchmark::State& state)
{
    CTradeProgram program;
    CDbUseSet use(34, 3);
    CEvalBlock block;
    if (!program.Ok() || !HundredThousandLots(use) || !GetEval()->CompileText("GET_REST('00012301')", block)) {
        state.SkipWithError("no lots");
        return;
    }
    for (auto _ : state) {
        CValue rest;
        if (!GetEval()->Run(block, &rest) || rest.ToDouble() != 200000)
            state.SkipWithError("wrong rest");
    }
}
BENCHMARK(BM_GetRestOverAHundredThousandLots)->Iterations(5)->Unit(benchmark::kMillisecond);

// The availability over them, without the stock rows (argument 0) and with them filled at one price (1).
void BM_AvailableOverAHundredThousandLots(benchmark::State& state)
{
    CTradeProgram program;
    CDbUseSet use(34, 3);
    if (!program.Ok() || !HundredThousandLots(use)) {
        state.SkipWithError("no lots");
        return;
    }
    CDbTable* lines = GetTableByNumber(34);
    CDbTable* stock = GetTableByNumber(35);
    const bool fill = state.range(0) != 0;
    CItemTaker taker;
    for (auto _ : state) {
        state.PauseTiming();
        stock->Zap();
        lines->SetOrder(3);
        state.ResumeTiming();
        if (taker.Available("00012301", fill) != 200000)
            state.SkipWithError("wrong total");
    }
    if (fill && stock->GetRecordCount() != 1)
        state.SkipWithError("not one stock row");
}
BENCHMARK(BM_AvailableOverAHundredThousandLots)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
