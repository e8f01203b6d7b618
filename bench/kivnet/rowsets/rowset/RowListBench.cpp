// links: kivnet_core
// Selecting all 100,000 rows of a rowset into a row list (DbRowList SelectAll: the ids copied in
// rowset order, sorted once for the membership test, repeated ids dropped) and inverting a
// selection of every tenth row, beside the twin: std::sort of a copy of the same ids and one
// std::unique over them. The rowset is bound to a cursor in memory; no rows are read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "../../../support/BenchCursors.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/rowset/DbRowList.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace {

using namespace kivnet;

constexpr int kRows = 100000;

std::vector<double> ShuffledIds() {
    std::vector<double> ids(kRows);
    for (int i = 0; i < kRows; ++i) ids[size_t(i)] = i + 1;
    std::shuffle(ids.begin(), ids.end(), std::mt19937(20261219));
    return ids;
}

class BenchSource final : public DataSource {
public:
    BenchSource(Datamodel& datamodel, CachedCursorList& list) : DataSource(datamodel) {
        SetUid(5);
        cursorList_ = &list;
        auto rowset = std::make_unique<kivnet::Rowset>(*this);
        rows = rowset.get();
        SetRowset(std::move(rowset));
    }
    int32_t GetSourceType() override { return 2; }
    kivnet::Rowset* rows = nullptr;
};

struct Manager final : CursorListManager {};

void RunOverRowset(benchmark::State& state, bool invert) {
    adt::StartStaticObjects();
    const std::vector<double> ids = ShuffledIds();
    auto* datamodel = new Datamodel(0, nullptr, "bench", nullptr, 0, nullptr, nullptr);
    Manager manager;
    {
        CachedCursorList list(&manager, 0);
        CachedCursor& cursor = kivbench::FilledCursor(list, ids);
        BenchSource source(*datamodel, list);
        source.rows->AssignCursor(cursor, true);
        kiv::IRowList* made = nullptr;
        source.rows->CreateRowList(&made);
        DbRowList& rowList = *DbRowList::Of(made);
        for (auto _ : state) {
            if (invert) {
                state.PauseTiming();
                rowList.Clear();
                for (size_t i = 0; i < ids.size(); i += 10) rowList.Add(ids[i]);
                state.ResumeTiming();
                rowList.InvertSelection();
            } else {
                rowList.SelectAll();
            }
            benchmark::DoNotOptimize(rowList.SortedIds().data());
        }
        state.counters["ids"] = static_cast<double>(rowList.GetCount());
        made->Release();
    }
    datamodel->Release();
}

void BM_SelectAll100000(benchmark::State& state) { RunOverRowset(state, false); }
void BM_InvertEveryTenth100000(benchmark::State& state) { RunOverRowset(state, true); }

// The twin: the ids copied, sorted and made unique, as SelectAll's sorted vector is.
void BM_TwinSortUnique100000(benchmark::State& state) {
    const std::vector<double> ids = ShuffledIds();
    for (auto _ : state) {
        std::vector<double> ordered = ids;
        std::vector<double> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        benchmark::DoNotOptimize(ordered.data());
        benchmark::DoNotOptimize(sorted.data());
    }
}

BENCHMARK(BM_SelectAll100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvertEveryTenth100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwinSortUnique100000)->Unit(benchmark::kMillisecond);

}  // namespace
