// links: kivrtl platform_ui
// The data-filter editor showing a filter of 2,000 conditions joined by "И" (LoadExpression: an
// item per element with the begin and end items of each block, the reformat), beside the twin:
// the filter itself read from the same stored bytes (TDataFilterExpression::Load).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../../../../tests/rtl/core/expr/FilterFakes.h"
#include "../../../support/BenchApp.h"
#include "rtl/core/expr/DataFilterEditor.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace {

using namespace kiv;

constexpr int kConditions = 2000;

struct TFilterBytes {
    TFilterBytes() {
        provider = ComPtr<test::TFakeValueProvider>(new test::TFakeValueProvider);
        provider->columns[1] = {"Цена", 2};
        provider->columns[2] = {"Товар", 3};
        TDataFilterExpression filter(nullptr, nullptr);
        test::TFilterBuilder build{filter};
        for (int i = 0; i < kConditions; ++i) {
            if (i > 0) build.Connector(opAnd);
            if (i % 2)
                build.Condition(1, opMore, 2, {double(i)});
            else
                build.Condition(2, opLike, 3, {QString("гвозди")});
        }
        TMemoryTaggedWriter writer;
        filter.Store(writer);
        bytes = writer.ToByteArray();
    }
    ComPtr<test::TFakeValueProvider> provider;
    std::vector<uint8_t> bytes;
};

void BM_EditorLoadExpression(benchmark::State& state) {
    kivbench::App();
    TFilterBytes data;
    TDataFilterEditor editor;
    editor.resize(800, 200);
    editor.Init(nullptr);
    editor.SetValueProvider(data.provider);
    TDataFilterExpression filter(nullptr, nullptr);
    filter.SetDataProvider(ComPtr<IExprDataProvider>(data.provider));
    TMemoryTaggedReader reader(data.bytes);
    filter.Load(reader);
    for (auto _ : state) {
        editor.LoadExpression(&filter);
        benchmark::DoNotOptimize(editor.ItemCount());
    }
}
BENCHMARK(BM_EditorLoadExpression)->Unit(benchmark::kMillisecond);

void BM_FilterLoadTwin(benchmark::State& state) {
    TFilterBytes data;
    TDataFilterExpression filter(nullptr, nullptr);
    for (auto _ : state) {
        TMemoryTaggedReader reader(data.bytes);
        filter.Load(reader);
        benchmark::DoNotOptimize(filter.Elements().Count());
    }
}
BENCHMARK(BM_FilterLoadTwin)->Unit(benchmark::kMillisecond);

}  // namespace
