// links: kivnet_core
// A full local sort of a 5,000-row cursor through DataSource::ApplyLocalSort (kind 2): the order
// checks, the source's order copied into the cursor, the sort and the rowset following the new
// order; once by an integer sort field (each row's value read once through the row) and once by
// the host's value getter (one value per row), beside the twin: std::stable_sort of the same
// integer keys held in memory; and what reading each row's value once costs alone. The rows live
// in memory, so the figures are the source's and the sort's own work, without a rows cache's
// loads; the cursor starts each round in the same shuffled order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../../support/BenchCursors.h"
#include "../../support/SortBenchTable.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/sort/LocalSort.h"
#include "kivnet/rowsets/records/RecordStore.h"
#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "kivnet/rowsets/sort/SortSources.h"

namespace {

using namespace kivnet;

constexpr int kRows = 5000;
constexpr int32_t kUid = kivbench::SortBenchTable::kUid;
constexpr int32_t kField = 1;

// 5,000 rows of a number out of 1,000 (many equal), in a fixed shuffled order.
class Table final : public kivbench::SortBenchTable {
public:
    Table() {
        std::mt19937 random(20261219);
        FieldDescriptor& number = metadata->AppendField();
        number.id = kField;
        number.type = 1;
        metadata->EndFilling();
        for (int r = 0; r < kRows; ++r) {
            const double id = r + 1;
            const auto value = static_cast<int32_t>(random() % 1000);
            numbers[size_t(id)] = value;
            auto store = std::make_unique<RecordStore>();
            store->Init(id, *metadata, 2);
            ColumnEntry& n = store->columns[0];
            n.flags |= kColumnHasValue;
            store->ints[size_t(n.slot)] = value;
            Row* row = new Row(std::move(store));
            row->SetMetadata(metadata);
            rows.emplace(id, RowRef::Adopt(row));
            order.push_back(id);
        }
        std::shuffle(order.begin(), order.end(), random);
    }

    std::vector<int32_t> numbers = std::vector<int32_t>(kRows + 1);  // by row id
};

Table& Data() {
    static Table table;
    return table;
}

// The host's values: each row's number.
struct NumberGetter final : kiv::ISortValueGetter {
    kiv::HRESULT QueryInterface(const kiv::GUID&, void**) noexcept override { return kiv::E_NOINTERFACE; }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    bool IsLengthFirst(int32_t) noexcept override { return false; }
    void GetValue(double rowId, int32_t, double& number, std::u16string& text, bool& isNull) noexcept override {
        number = Data().numbers[size_t(rowId)];
        text.clear();
        isNull = false;
    }
    void Prepare() noexcept override {}
};

// A rowset that follows the cursor by taking its ids, and sorts it over the table in memory.
class MemoryRowset final : public SourceRowset {
public:
    explicit MemoryRowset(CachedCursor& cursor) : cursor_(cursor) {}
    kiv::IDbRowset* RowsetInterface() noexcept override { return nullptr; }
    double CurrentRowId() override { return 0; }
    bool SetCurrentRowById(double) override { return false; }
    void GetRowIds(std::vector<double>& ids) override { ids = ids_; }
    int32_t CursorId() override { return cursor_.id; }
    void InvalidateRows() override {}
    void AdvanceListStamp() override {}
    void AppendDebugText(adt::StringBuilder&, int32_t) override {}
    // The benchmark only sorts.
    void DeleteRows(kiv::IRowList*, kiv::IError**) noexcept override {}
    bool SyncWithCursor(CachedCursor& cursor) override {
        cursor.GetCursorRows(ids_);
        return true;
    }
    void SortCursorLocally(CachedCursor& cursor) override {
        LocalSort::SortCursor(cursor, kUid, Data(), Data(), DefaultNullSortOrder(), false);
    }
    void SortCursorByGetter(CachedCursor& cursor, kiv::ISortValueGetter* getter) override {
        LocalSort::SortCursorByGetter(Data(), kUid, cursor, cursor.getter_sort, getter, DefaultNullSortOrder(), false);
    }

private:
    CachedCursor& cursor_;
    std::vector<double> ids_;
};

class BenchSource final : public DataSource {
public:
    BenchSource(Datamodel& datamodel, CachedCursorList& list, CachedCursor& cursor) : DataSource(datamodel) {
        SetUid(kUid);
        cursorList_ = &list;
        SetRowset(std::make_unique<MemoryRowset>(cursor));
    }
    int32_t GetSourceType() override { return 2; }
    bool CanShareCursor(CachedCursor*) override { return true; }  // the 5,120-row limit holds
    void SortByField() { sortFields_ = {{kUid, kField, true}}; }
};

struct Manager final : CursorListManager {};

void ApplyLocalSort(benchmark::State& state, bool byGetter) {
    adt::StartStaticObjects();
    Table& t = Data();
    auto* datamodel = new Datamodel(0, nullptr, "bench", nullptr, 0, nullptr, nullptr);
    Manager manager;
    {
        CachedCursorList list(&manager, 0);
        CachedCursor& cursor = kivbench::FilledCursor(list, t.order);
        BenchSource source(*datamodel, list, cursor);
        NumberGetter getter;
        if (byGetter)
            source.AddValueGetterSort(1, true, &getter, nullptr);
        else
            source.SortByField();
        for (auto _ : state) {
            cursor.rows = t.order;
            source.ApplyLocalSort(2, -1);
            benchmark::DoNotOptimize(cursor.rows.data());
        }
        state.SetItemsProcessed(state.iterations() * kRows);
    }
    datamodel->Release();
}

void BM_ApplyLocalSortByField(benchmark::State& state) { ApplyLocalSort(state, false); }
BENCHMARK(BM_ApplyLocalSortByField)->Unit(benchmark::kMillisecond);

void BM_ApplyLocalSortByGetter(benchmark::State& state) { ApplyLocalSort(state, true); }
BENCHMARK(BM_ApplyLocalSortByGetter)->Unit(benchmark::kMillisecond);

void BM_TwinStableSortOfTheKeys(benchmark::State& state) {
    Table& t = Data();
    std::vector<std::pair<int32_t, double>> keys;
    for (const double id : t.order) keys.emplace_back(t.numbers[size_t(id)], id);
    for (auto _ : state) {
        std::vector<std::pair<int32_t, double>> sorted = keys;
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_TwinStableSortOfTheKeys)->Unit(benchmark::kMillisecond);

// What any sort by the field pays before comparing: each row found by its id and its value read
// once through the row, in the cursor's order.
void BM_ReadEachRowsValueOnce(benchmark::State& state) {
    Table& t = Data();
    const int32_t column = 0;
    for (auto _ : state) {
        int64_t sum = 0;
        for (const double id : t.order) {
            RowRef row = t.GetSortRow(id);
            int32_t value = 0;
            bool isNull = true;
            row->GetInt(column, value, isNull);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadEachRowsValueOnce)->Unit(benchmark::kMillisecond);

}  // namespace
