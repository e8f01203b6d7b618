// links: kivnet_core
// A change event sent through a datamodel tree's notification list to one of 200 tables with 20
// listeners each, beside the direct call of those 20 listeners (the twin): the list walks the
// listeners of the event's table only.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "kivnet/datasources/datamodel/DataNotificationList.h"

namespace {

constexpr int kTables = 200;
constexpr int kListeners = 20;

struct Counter final : kivnet::SourceChangeListener {
    void OnSourceChange(const kivnet::SourceChange& event) override { sum += event.rowId; }
    double sum = 0;
};

struct Tree {
    Tree() {
        for (int t = 0; t < kTables; ++t)
            for (int l = 0; l < kListeners; ++l) {
                listeners.push_back(std::make_unique<Counter>());
                list.Add(1000.0 + t, listeners.back().get());
            }
    }
    std::vector<std::unique_ptr<Counter>> listeners;
    kivnet::DataNotificationList list;
};

void BM_EventToOneTableOf200(benchmark::State& state) {
    Tree tree;
    kivnet::SourceChange event;
    event.tableId = 1000.0 + kTables / 2;
    event.rowId = 1;
    for (auto _ : state) tree.list.Send(event, tree.listeners.front().get());
    benchmark::DoNotOptimize(tree.listeners[kTables / 2 * kListeners]->sum);
}
BENCHMARK(BM_EventToOneTableOf200);

void BM_TwinDirectCallOf20(benchmark::State& state) {
    Tree tree;
    std::vector<kivnet::SourceChangeListener*> targets;
    for (int l = 0; l < kListeners; ++l) targets.push_back(tree.listeners[kTables / 2 * kListeners + l].get());
    benchmark::DoNotOptimize(targets.data());
    kivnet::SourceChange event;
    event.tableId = 1000.0 + kTables / 2;
    event.rowId = 1;
    for (auto _ : state) {
        for (kivnet::SourceChangeListener* listener : targets) listener->OnSourceChange(event);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(tree.listeners[kTables / 2 * kListeners]->sum);
}
BENCHMARK(BM_TwinDirectCallOf20);

}  // namespace
