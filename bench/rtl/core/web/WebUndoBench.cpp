// The web form's undo buffer: 10,000 actions inserted in 100 transactions and undone, one
// transaction at a time, then the buffer cleared; beside the twin, the same number of
// std::unique_ptr entries pushed onto a std::vector and popped. Target: at most 10x the twin.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "rtl/core/web/WebUndoBuffer.h"

namespace {

constexpr int kTransactions = 100;
constexpr int kPerTransaction = 100;

// A band that stays in one context.
class TStillBand : public kiv::TImplements<kiv::TPersistentWithInterface, kiv::IWebBand> {
public:
    int32_t GetContext() override { return 0; }
    void SetContext(int32_t) override {}
    void GetSnapshot(kiv::TByteDynArray&) override {}
    void SetSnapshot(const kiv::TByteDynArray&) override {}
    void GetSelection(kiv::TSelectionDynArray&) override {}
    void SetSelection(const kiv::TSelectionDynArray&) override {}
};

// The least an action does: it counts its undos.
struct TCountingAction : kiv::TUndoAction {
    explicit TCountingAction(int* undone) : undone(undone) {}
    void Undo() override { ++*undone; }
    int* undone;
};

void BM_WebUndoBuffer(benchmark::State& state) {
    TStillBand band;
    int undone = 0;
    for (auto _ : state) {
        kiv::TWebUndoBuffer buffer(&band);
        for (int t = 0; t < kTransactions; ++t) {
            buffer.BeginTransaction();
            for (int i = 0; i < kPerTransaction; ++i) buffer.InsertAction(std::make_unique<TCountingAction>(&undone));
            buffer.EndTransaction();
        }
        for (int t = 0; t < kTransactions; ++t) buffer.Undo();
        buffer.Clear();
    }
    if (undone != kTransactions * kPerTransaction * static_cast<int>(state.iterations()))
        state.SkipWithError("not every action was undone");
}
BENCHMARK(BM_WebUndoBuffer)->Unit(benchmark::kMicrosecond);

void BM_VectorOfUniquePtrTwin(benchmark::State& state) {
    int undone = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<kiv::TUndoAction>> actions;
        for (int i = 0; i < kTransactions * kPerTransaction; ++i)
            actions.push_back(std::make_unique<TCountingAction>(&undone));
        while (!actions.empty()) {
            actions.back()->Undo();
            actions.pop_back();
        }
    }
    benchmark::DoNotOptimize(undone);
}
BENCHMARK(BM_VectorOfUniquePtrTwin)->Unit(benchmark::kMicrosecond);

}  // namespace
