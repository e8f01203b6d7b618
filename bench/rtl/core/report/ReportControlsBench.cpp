// The report model's stored form: storing and loading a report of 10,000 cells in 100 bags,
// beside the twin, the bare tagged writer and reader writing and reading the same items; and the
// designer's selection list adding and testing 10,000 controls, beside std::unordered_set of the
// same pointers; and the floor of the load, the registered components alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_set>

#include "../../../../tests/rtl/core/report/ReportDoubles.h"

namespace {

using namespace kiv;
using namespace kiv::test;

constexpr int kBags = 100, kCellsPerBag = 100;

struct Report {
    TTestRoot root;
    Report() {
        for (int b = 0; b < kBags; ++b) {
            auto* bag = new TTestBag(&root);
            root.AddItem(bag);
            for (int c = 0; c < kCellsPerBag; ++c) bag->AddItem(new TTestCell(&root));
        }
    }
};

void PutStyles(TTaggedWriter& w) {
    for (int i = 0; i < 4; ++i) w.PutInt(static_cast<TBinTag>(120 + i), 0);
    for (int i = 0; i < 4; ++i) w.PutColor(static_cast<TBinTag>(124 + i), 0);
}

void PutChild(TTaggedWriter& w, int32_t type, int32_t id, TMemoryTaggedWriter& items) {
    TReportControlHeader h{type, id, 0};
    w.PutRaw(6, &h, sizeof h);
    w.PutStream(items);
}

// The same items as the model writes, by hand.
std::vector<uint8_t> TwinStore() {
    TMemoryTaggedWriter root;
    PutStyles(root);
    int32_t id = 1;
    for (int b = 0; b < kBags; ++b) {
        TMemoryTaggedWriter bag;
        PutStyles(bag);
        for (int c = 0; c < kCellsPerBag; ++c) {
            TMemoryTaggedWriter cell;
            PutStyles(cell);
            PutChild(bag, kCellType, ++id, cell);
        }
        PutChild(root, kBagType, ++id, bag);
    }
    return root.ToByteArray();
}

int64_t TwinRead(TTaggedReader& r, int depth) {
    int64_t sum = 0;
    while (TBinTag tag = r.NextTag()) {
        if (tag == 6) {
            TReportControlHeader h;
            r.GetRaw(&h, sizeof h);
            std::unique_ptr<TMemoryTaggedReader> sub;
            r.GetStream(TagStream, sub);
            sum += h.id + TwinRead(*sub, depth + 1);
        } else {
            sum += r.GetInt();
        }
    }
    return sum;
}

void BM_ReportStore(benchmark::State& state) {
    Report report;
    for (auto _ : state) {
        TReportControlHeader h;
        benchmark::DoNotOptimize(StoreReportControl(report.root, h));
    }
}
BENCHMARK(BM_ReportStore)->Unit(benchmark::kMillisecond);

void BM_ReportStoreTwin(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(TwinStore());
}
BENCHMARK(BM_ReportStoreTwin)->Unit(benchmark::kMillisecond);

void BM_ReportLoad(benchmark::State& state) {
    Report report;
    TReportControlHeader h;
    const std::vector<uint8_t> bytes = StoreReportControl(report.root, h);
    TTestRoot root;
    for (auto _ : state) {
        TMemoryTaggedReader reader(bytes.data(), bytes.size());
        TCreatingEnv env;
        env.header = h;
        env.stream = &reader;
        // Freeing the previous load is measured apart (BM_ReportFree).
        state.PauseTiming();
        root.ResetStoredState();
        state.ResumeTiming();
        root.Load(env);
        benchmark::DoNotOptimize(root.Count());
    }
}
BENCHMARK(BM_ReportLoad)->Unit(benchmark::kMillisecond);

void BM_ReportFree(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto report = std::make_unique<Report>();
        state.ResumeTiming();
        report.reset();
    }
}
BENCHMARK(BM_ReportFree)->Unit(benchmark::kMillisecond);

void BM_ReportLoadTwin(benchmark::State& state) {
    const std::vector<uint8_t> bytes = TwinStore();
    for (auto _ : state) {
        TMemoryTaggedReader reader(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(TwinRead(reader, 0));
    }
}
BENCHMARK(BM_ReportLoadTwin)->Unit(benchmark::kMillisecond);

// The floor the load is held to: every control is a component registered as a live object, owned
// by the report's root. The same 10,100 components made, and nothing else; freeing them is left
// out as it is from BM_ReportLoad.
void BM_ReportLoadFloor(benchmark::State& state) {
    for (auto _ : state) {
        auto root = std::make_unique<TComponentWithInterface>();
        for (int i = 0; i < kBags * (kCellsPerBag + 1); ++i) new TComponentWithInterface(root.get());
        benchmark::DoNotOptimize(root->children().size());
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReportLoadFloor)->Unit(benchmark::kMillisecond);

constexpr int kSelected = 10000;

std::vector<std::unique_ptr<QObject>> Objects() {
    std::vector<std::unique_ptr<QObject>> objects;
    for (int i = 0; i < kSelected; ++i) objects.push_back(std::make_unique<QObject>());
    return objects;
}

void BM_SelectedListAddContains(benchmark::State& state) {
    const auto objects = Objects();
    for (auto _ : state) {
        TSelectedList sel;
        for (const auto& o : objects) sel.Add(o.get());
        int found = 0;
        for (const auto& o : objects) found += sel.Contains(o.get());
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SelectedListAddContains)->Unit(benchmark::kMillisecond);

void BM_SelectedListAddContainsTwin(benchmark::State& state) {
    const auto objects = Objects();
    for (auto _ : state) {
        std::vector<QObject*> order;
        std::unordered_set<QObject*> set;
        for (const auto& o : objects)
            if (set.insert(o.get()).second) order.push_back(o.get());
        int found = 0;
        for (const auto& o : objects) found += set.count(o.get()) != 0;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SelectedListAddContainsTwin)->Unit(benchmark::kMillisecond);

}  // namespace
