// links: kiv_core
// Lookups of the draw-information hash and of the node-info cache with 100 and with 100,000
// young entries, beside a plain hash-map lookup of the same record (the twin): the cost of a call
// must not grow with the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

#include "kiv/tree/nodes/NodeDrawInfoHash.h"
#include "kiv/tree/nodes/NodeInfoCache.h"

namespace {

bool Fetch(double id, kiv::TKivNodeInfo& info, std::vector<uint8_t>&, kiv::tmOptions) {
    info.NodeID = id;
    info.NodeTypeID = 9;
    info.ImageID = 5;
    info.Text = "Узел для отрисовки";
    return true;
}

// The keys of a run: the table's ids in random order.
std::vector<double> Keys(int64_t n) {
    std::vector<double> keys;
    for (int64_t i = 1; i <= n; ++i) keys.push_back(static_cast<double>(i * 1000 + 7));
    std::shuffle(keys.begin(), keys.end(), std::mt19937_64(42));
    return keys;
}

void BM_DrawHashGet(benchmark::State& state) {
    double now = 45000;
    kiv::TKivNodeDrawInfoHash hash(Fetch, [&] { return now; });
    const std::vector<double> keys = Keys(state.range(0));
    kiv::TKivNodeDrawInfo info;
    for (double k : keys) hash.Get(k, info);
    size_t i = 0;
    for (auto _ : state) {
        hash.Get(keys[i], info);
        benchmark::DoNotOptimize(info);
        if (++i == keys.size()) i = 0;
    }
}
BENCHMARK(BM_DrawHashGet)->Arg(100)->Arg(100000);

void BM_NodeInfoCacheGet(benchmark::State& state) {
    uint32_t tick = 1000;
    kiv::TNodeInfoCachedProxy cache(nullptr, nullptr, 0, nullptr, Fetch, nullptr, 30000, [&] { return tick; });
    const std::vector<double> keys = Keys(state.range(0));
    kiv::TKivNodeInfo info;
    for (double k : keys) cache.Get(k, info, 0);
    size_t i = 0;
    for (auto _ : state) {
        cache.Get(keys[i], info, 0);
        benchmark::DoNotOptimize(info);
        if (++i == keys.size()) i = 0;
    }
}
BENCHMARK(BM_NodeInfoCacheGet)->Arg(100)->Arg(100000);

// The twin: a plain hash map from id to the draw record, looked up and copied out.
void BM_PlainHashMapGet(benchmark::State& state) {
    std::unordered_map<double, kiv::TKivNodeDrawInfo> map;
    const std::vector<double> keys = Keys(state.range(0));
    for (double k : keys) map[k] = {k, 9, 5, "Узел для отрисовки", ""};
    kiv::TKivNodeDrawInfo info;
    size_t i = 0;
    for (auto _ : state) {
        info = map.find(keys[i])->second;
        benchmark::DoNotOptimize(info);
        if (++i == keys.size()) i = 0;
    }
}
BENCHMARK(BM_PlainHashMapGet)->Arg(100)->Arg(100000);

}  // namespace
