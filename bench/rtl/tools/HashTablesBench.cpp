// links: kivrtl
// The node-id containers against the standard ones: 1,000,000 inserts, then 1,000,000 lookups.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "rtl/tools/collections/HashTables.h"
#include "rtl/tools/collections/ZvCollections.h"

namespace {

// Containers keyed by doubles are timed beside their standard counterparts on one shared list of
// ids. The insert benchmarks build a fresh container in each pass; the lookup benchmarks fill one
// before timing starts and then query it in a second order. kCount is both the number of ids and
// the factor in the item totals, so the reported rates are per insert or per lookup.
constexpr int kCount = 1000000;

// Node ids: distinct whole numbers spread over a wide range, in random order.
const std::vector<double>& NodeIds() {
    // Built on the first call and shared from then on. The benchmarks call this before their timed
    // loops, so generating the ids is not measured, and the fixed seed gives the same ids in each
    // run.
    static const std::vector<double> ids = [] {
        std::mt19937_64 random(42);
        std::vector<double> v;
        v.reserve(kCount);
        std::unordered_set<uint64_t> seen;
        while (v.size() < kCount) {
            // The range is 1 to 50,000,000,000, so zero never occurs. It lies far below 2^53,
            // where doubles hold whole numbers exactly, so distinct ids stay distinct after the
            // cast.
            uint64_t id = random() % 50000000000ull + 1;
            // A repeated draw is dropped and the loop goes on, so the list ends with exactly
            // kCount different ids and each insert adds a new key.
            if (seen.insert(id).second) v.push_back(static_cast<double>(id));
        }
        return v;
    }();
    return ids;
}

// The same ids in another order, for the lookups.
const std::vector<double>& Lookups() {
    static const std::vector<double> ids = [] {
        // A copy is shuffled, which leaves the insertion order of NodeIds untouched. Since the ids
        // are the same, each lookup is a hit and found ends at 1,000,000; misses are not measured.
        std::vector<double> v = NodeIds();
        std::shuffle(v.begin(), v.end(), std::mt19937_64(7));
        return v;
    }();
    return ids;
}

// The key lives in the base entry; payload stands beside it as the int value does in the standard
// map.
struct Node : kiv::TNumberHashEntry {
    explicit Node(double id) : TNumberHashEntry(id) {}
    int payload = 0;
};

void BM_THashTable_Insert(benchmark::State& state) {
    const auto& ids = NodeIds();
    for (auto _ : state) {
        // Declared inside the loop, so a pass also pays for constructing the table, allocating a
        // million nodes, growing and destroying the table.
        kiv::TNumberHashTable table;
        for (double id : ids) table.Add(new Node(id));
        benchmark::DoNotOptimize(table.Count());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_StdUnorderedMap_Insert(benchmark::State& state) {
    const auto& ids = NodeIds();
    for (auto _ : state) {
        // No reserve is made, so rehashing while the map grows is part of the time, as is freeing
        // it at the end of the pass.
        std::unordered_map<double, int> map;
        for (double id : ids) map.emplace(id, 0);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_THashTable_Find(benchmark::State& state) {
    kiv::TNumberHashTable table;
    for (double id : NodeIds()) table.Add(new Node(id));
    const auto& lookups = Lookups();
    for (auto _ : state) {
        int found = 0;
        // Adding the comparison as 0 or 1 makes the result depend on each lookup, so the compiler
        // can't drop the calls.
        for (double id : lookups) found += table.Find(id) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_StdUnorderedMap_Find(benchmark::State& state) {
    std::unordered_map<double, int> map;
    for (double id : NodeIds()) map.emplace(id, 0);
    const auto& lookups = Lookups();
    for (auto _ : state) {
        int found = 0;
        for (double id : lookups) found += map.find(id) != map.end();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Every Find takes the table's lock; here is the standard map paying the same.
void BM_StdUnorderedMapWithMutex_Find(benchmark::State& state) {
    std::unordered_map<double, int> map;
    for (double id : NodeIds()) map.emplace(id, 0);
    std::mutex mutex;
    const auto& lookups = Lookups();
    for (auto _ : state) {
        int found = 0;
        for (double id : lookups) {
            // The guard is scoped to one lookup, so a pass locks and unlocks a million times. One
            // thread runs, so this is the cost of an uncontended mutex.
            std::lock_guard lock(mutex);
            found += map.find(id) != map.end();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Lookups made while the caller holds the lock (BeginFind..EndFind) only re-enter it.
void BM_THashTable_FindInsideBeginFind(benchmark::State& state) {
    kiv::TNumberHashTable table;
    for (double id : NodeIds()) table.Add(new Node(id));
    const auto& lookups = Lookups();
    for (auto _ : state) {
        int found = 0;
        // Taken once per pass around the million lookups, inside the timed part; EndFind must
        // follow in the same pass to keep the pair balanced.
        table.BeginFind();
        for (double id : lookups) found += table.Find(id) != nullptr;
        table.EndFind();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_ZvDoubleSet_Add(benchmark::State& state) {
    const auto& ids = NodeIds();
    for (auto _ : state) {
        // The set takes plain doubles, so unlike the table benchmark no node is allocated here by
        // the caller.
        kiv::ZvDoubleSet set;
        for (double id : ids) set.Add(id);
        benchmark::DoNotOptimize(set.Count());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_StdUnorderedSet_Add(benchmark::State& state) {
    const auto& ids = NodeIds();
    for (auto _ : state) {
        std::unordered_set<double> set;
        for (double id : ids) set.insert(id);
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_ZvDoubleSet_Contains(benchmark::State& state) {
    kiv::ZvDoubleSet set;
    for (double id : NodeIds()) set.Add(id);
    const auto& lookups = Lookups();
    for (auto _ : state) {
        int found = 0;
        for (double id : lookups) found += set.Contains(id);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_StdUnorderedSet_Contains(benchmark::State& state) {
    std::unordered_set<double> set;
    for (double id : NodeIds()) set.insert(id);
    const auto& lookups = Lookups();
    for (auto _ : state) {
        int found = 0;
        for (double id : lookups) found += set.count(id) != 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// A pass is a million operations, so a time of 1 ms reads as 1 ns per insert or lookup.
BENCHMARK(BM_THashTable_Insert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMap_Insert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_THashTable_Find)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMap_Find)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMapWithMutex_Find)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_THashTable_FindInsideBeginFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZvDoubleSet_Add)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedSet_Add)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZvDoubleSet_Contains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedSet_Contains)->Unit(benchmark::kMillisecond);

}  // namespace
