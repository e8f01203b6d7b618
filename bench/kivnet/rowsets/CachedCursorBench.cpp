// links: kivnet_core
// A cached cursor taking 1,000,000 rows: AddRow of each id and one GetCursorRows copy of them all,
// beside the twin: the same appends into a std::vector<double> and one copy; and AddRelatedRow of
// 1,000,000 ids spread over 10,000 parts by 4-byte key records, beside the twin: the same appends
// into one vector and into a std::unordered_map from the part number to a vector of ids. Every
// cursor operation enters the process-wide cursor mutex, as the receiving thread does per row.
#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"

namespace {

constexpr int kRows = 1000000;
constexpr uint32_t kParts = 10000;

kivnet::KeyRecord PartKey(uint32_t part) {
    kivnet::KeyRecord key;
    key.bytes.resize(4);
    std::memcpy(key.bytes.data(), &part, 4);
    return key;
}

void BM_CursorAddRowAndGetRows(benchmark::State& state) {
    adt::StartStaticObjects();
    for (auto _ : state) {
        kivnet::CachedCursor cursor(0, nullptr, 0, 0);
        for (int i = 1; i <= kRows; ++i) cursor.AddRow(i);
        std::vector<double> rows;
        cursor.GetCursorRows(rows);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_CursorAddRowAndGetRows)->Unit(benchmark::kMillisecond);

void BM_TwinVectorAppendAndCopy(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> ids;
        for (int i = 1; i <= kRows; ++i) ids.push_back(i);
        std::vector<double> rows = ids;
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_TwinVectorAppendAndCopy)->Unit(benchmark::kMillisecond);

void BM_CursorAddRelatedRowIntoParts(benchmark::State& state) {
    adt::StartStaticObjects();
    std::vector<kivnet::KeyRecord> keys;
    for (uint32_t p = 0; p < kParts; ++p) keys.push_back(PartKey(p));
    for (auto _ : state) {
        kivnet::CachedCursor cursor(0, nullptr, 0, 0);
        for (int i = 0; i < kRows; ++i) cursor.AddRelatedRow(i + 1, keys[uint32_t(i) % kParts]);
        benchmark::DoNotOptimize(cursor.parts.data());
    }
}
BENCHMARK(BM_CursorAddRelatedRowIntoParts)->Unit(benchmark::kMillisecond);

void BM_TwinUnorderedMapOfVectors(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> all;
        std::unordered_map<uint32_t, std::vector<double>> parts;
        for (int i = 0; i < kRows; ++i) {
            all.push_back(i + 1);
            parts[uint32_t(i) % kParts].push_back(i + 1);
        }
        benchmark::DoNotOptimize(parts.size());
    }
}
BENCHMARK(BM_TwinUnorderedMapOfVectors)->Unit(benchmark::kMillisecond);

}  // namespace
