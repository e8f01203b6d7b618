// links: kivrtl platform_ui
// Checking and unchecking the root of a tree of checkable nodes: a root over one parent with n
// checkable leaves, beside setting n booleans in a vector (the twin). The parent's state is
// recounted once after its leaves are set, so the cost grows linearly with n.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/ui/ImageList.h"
#include "rtl/gui/trees/CommonClasses.h"

namespace {

using namespace kiv;

void BM_CheckRootOverLeaves(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    platform::TImageList images(16, 16);
    auto root = std::make_unique<TGridNodeCheck>(nullptr, &images);
    auto* parent = new TGridNodeCheck(nullptr, &images);
    root->AddChild(parent);
    {
        const TGridNodeCheck::TChildrenBatch filling(parent);
        for (int i = 0; i < n; ++i) parent->AddChild(new TGridNodeCheck(nullptr, &images));
    }
    bool value = true;
    for (auto _ : state) {
        root->SetChecked(value);
        value = !value;
        benchmark::DoNotOptimize(root->Checked3());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CheckRootOverLeaves)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_SetBooleansTwin(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<bool> flags(static_cast<size_t>(n));
    bool value = true;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) flags[static_cast<size_t>(i)] = value;
        value = !value;
        benchmark::DoNotOptimize(flags);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SetBooleansTwin)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
