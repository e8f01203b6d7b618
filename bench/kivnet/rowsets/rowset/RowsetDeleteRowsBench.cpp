// links: kivnet_core agent_core sqlite3
// Deleting 10,000 of the 100,000 rows of a rowset through a row list (Rowset::DeleteRows: each id
// found through the rowset's id map, the entries removed in one pass, each deletion recorded in the
// table's rows cache, the source given the deletions at once: one pass over its cursor, one notice
// per row to the table's listeners, one open),
// beside the twin: std::sort of the 10,000 ids and one std::remove_if over the 100,000 entries
// with a binary search per entry. The rows cache is kva's "Заказы" on loopback; the rowset is bound
// to a cursor in memory and its metadata asks no server check, so no request is timed. The cursor
// list stands in the datamodel's notifications as a tree's cursor manager enters it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../../support/BenchCursors.h"
#include "../../../support/CacheFolder.h"
#include "../../../support/KvaConnection.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/DataNotificationList.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/DatamodelTree.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/rowset/DbRowList.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace {

using namespace kivnet;

constexpr int kRows = 100000, kDeleted = 10000;
constexpr double kDatabase = 400, kOrders = 101;

// The rowset's ids in shuffled order, and every tenth of them in another order to delete.
struct Ids {
    std::vector<double> all, deleted;
    Ids() {
        for (int i = 0; i < kRows; ++i) all.push_back(i + 1);
        std::mt19937 random(20261219);
        std::shuffle(all.begin(), all.end(), random);
        for (size_t i = 0; i < all.size(); i += kRows / kDeleted) deleted.push_back(all[i]);
        std::shuffle(deleted.begin(), deleted.end(), random);
    }
};

class BenchSource final : public DataSource {
public:
    BenchSource(Datamodel& datamodel, CachedCursorList& list, RowsCache& cache) : DataSource(datamodel) {
        SetUid(5);
        SetBasedTableId(kOrders);
        cursorList_ = &list;
        rowsCache_ = &cache;
        auto rowset = std::make_unique<kivnet::Rowset>(*this);
        rows = rowset.get();
        SetRowset(std::move(rowset));
    }
    int32_t GetSourceType() override { return 2; }
    // The bound cursor is the one of the source's key, as a table source's open finds it again.
    CachedCursor* GetCursor() override { return cursor; }
    void Bind(CachedCursor& to) {
        cursor = &to;
        rows->AssignCursor(to, true);
    }
    kivnet::Rowset* rows = nullptr;
    CachedCursor* cursor = nullptr;
};

struct Manager final : CursorListManager {};

void BM_DeleteRows10000Of100000(benchmark::State& state) {
    adt::StartStaticObjects();
    const kivbench::CacheFolder cacheFolder;
    const Ids ids;
    {
        kva::test::KvaProcess kva;
        std::unique_ptr<ServerConnection> connection = kivbench::ConnectAsUser(kva.Port());
        DataNotificationList listeners;
        auto provider = std::make_unique<RowCacheProvider>(listeners);
        RowsCacheSettings settings;
        settings.tableId = kOrders;
        settings.databaseId = kDatabase;
        RowsCache* cache = provider->GetRowsCache(settings);
        auto* datamodel = new Datamodel(0, nullptr, "bench", nullptr, 0, nullptr, nullptr);
        Manager manager;
        {
            CachedCursorList list(&manager, 0);
            // As a tree's cursor manager enters it: the list hears every deletion of the table.
            DataNotificationList& told = datamodel->GetRootSharedData().notifications;
            told.AddCursorList(kOrders, &list);
            BenchSource source(*datamodel, list, *cache);
            int32_t left = 0, before = 0;
            for (auto _ : state) {
                state.PauseTiming();
                datamodel->Rollback(nullptr);
                datamodel->StartTransaction(nullptr);
                source.Bind(kivbench::FilledCursor(list, ids.all));
                kiv::IRowList* made = nullptr;
                source.rows->CreateRowList(&made);
                for (const double id : ids.deleted) made->Add(id);
                before = source.rows->Rows().Count();
                state.ResumeTiming();
                source.rows->DeleteRows(made, nullptr);
                state.PauseTiming();
                left = source.rows->Rows().Count();
                made->Release();
                state.ResumeTiming();
            }
            datamodel->Rollback(nullptr);
            told.RemoveCursorList(&list);
            state.counters["left"] = left;
            if (left != kRows - kDeleted)
                state.SkipWithError(("the rows were not deleted: " + std::to_string(left) + " of " +
                                     std::to_string(before) + (cache ? " cache" : " none"))
                                        .c_str());
        }
        datamodel->Release();
        provider.reset();
        connection->StopIoThreads();
    }
}

// The twin: the deleted ids sorted, and the entries that stay kept in one pass.
void BM_TwinSortRemoveIf10000Of100000(benchmark::State& state) {
    const Ids ids;
    for (auto _ : state) {
        std::vector<double> entries = ids.all;
        std::vector<double> sorted = ids.deleted;
        std::sort(sorted.begin(), sorted.end());
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](double id) { return std::binary_search(sorted.begin(), sorted.end(), id); }),
                      entries.end());
        benchmark::DoNotOptimize(entries.data());
    }
}

BENCHMARK(BM_DeleteRows10000Of100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwinSortRemoveIf10000Of100000)->Unit(benchmark::kMillisecond);

}  // namespace
