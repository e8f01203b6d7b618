// links: kivrtl
// The developers' windows under a long run. The message window: 100,000 lines written with
// WriteLog (each with the new-line flag) into a shown window, beside its twin, a plain editor of
// the same kind taking the same lines with appendPlainText: target at most 1.5×. The profiler's
// viewer: a refresh merging statistics of 100,000 nodes (ten threads, each a tree of fan-out 10
// and depth 4) into the viewer's call tree, with its sorting, beside its twin, a plain recursive
// walk of the same statistics trees summing their calls and times: target at most 3× (the
// refresh into a tree that holds the nodes already, as every refresh after the first; a first
// refresh, which makes the nodes, is measured beside it).
#include <benchmark/benchmark.h>

#include <QPlainTextEdit>
#include <QTextDocument>
#include <string>
#include <vector>

#include "../../support/BenchApp.h"
#include "rtl/gui/debug/LogViewer.h"
#include "rtl/inspect/ProfilerForm.h"
#include "rtl/tools/debug/Profiler.h"

namespace {

using namespace kiv;

constexpr int kLines = 100000;
constexpr int kThreads = 10;
constexpr int kFanout = 10;
constexpr int kDepth = 4;  // 10 + 100 + 1,000 + 10,000 nodes below each thread's root

const std::vector<std::string>& Lines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> v;
        v.reserve(kLines);
        for (int i = 0; i < kLines; ++i) v.push_back("script line " + std::to_string(i) + ": value = " + std::to_string(i * 7));
        return v;
    }();
    return lines;
}

void BM_WriteLog(benchmark::State& state) {
    kivbench::App();
    TFormShowLog form(nullptr);
    form.show();
    for (auto _ : state) {
        form.ClearLog();
        for (const std::string& line : Lines()) form.WriteLog(line, true, false);
        if (form.GetMemo()->document()->blockCount() != kLines + 1) {
            state.SkipWithError("the window does not hold every line");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_WriteLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WriteLogTwin(benchmark::State& state) {
    kivbench::App();
    QPlainTextEdit editor;
    editor.setReadOnly(true);
    editor.setUndoRedoEnabled(false);
    editor.setLineWrapMode(QPlainTextEdit::NoWrap);
    editor.show();
    for (auto _ : state) {
        editor.clear();
        for (const std::string& line : Lines()) editor.appendPlainText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        if (editor.document()->blockCount() != kLines) {
            state.SkipWithError("the editor does not hold every line");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_WriteLogTwin)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A statistics tree of that fan-out and depth below node; keys are small distinct numbers.
void Grow(kiv::TNode* node, int depth, uintptr_t& nextKey) {
    if (depth == 0) return;
    for (int i = 0; i < kFanout; ++i) {
        kiv::TNode* child = kiv::TNode::Create(node, kFanout);
        child->Calls = static_cast<uint32_t>(i + 1);
        child->Time = 1000 * (i + 1);
        node->Keys()[i] = reinterpret_cast<const void*>(nextKey++);
        node->Nodes()[i] = child;
        Grow(child, depth - 1, nextKey);
    }
}

std::vector<TThreadStat>& Statistics() {
    static std::vector<TThreadStat> stats = [] {
        std::vector<TThreadStat> v;
        uintptr_t key = 1;
        for (int t = 0; t < kThreads; ++t) {
            TThreadStat stat;
            stat.ThreadID = static_cast<uint32_t>(1000 + t);
            stat.Root.reset(kiv::TNode::Create(nullptr, kFanout));
            Grow(stat.Root.get(), kDepth, key);
            v.push_back(std::move(stat));
        }
        return v;
    }();
    return stats;
}

int CountNodes(const TProfilerForm::TNode& node) {
    int n = 1;
    for (int i = 0; i < node.Count(); ++i) n += CountNodes(*node.Child(i));
    return n;
}

// The viewer's root, a node per thread and the nodes of the threads' trees below their roots.
constexpr int kMergedNodes = 1 + kThreads * (1 + kFanout + 100 + 1000 + 10000);

void BM_ProfilerRefresh(benchmark::State& state) {
    std::vector<TThreadStat>& stats = Statistics();
    TProfilerForm::TNode root(0, nullptr);
    TProfilerForm::AddStatistics(root, stats);  // the nodes exist, as after the first refresh
    for (auto _ : state) {
        TProfilerForm::AddStatistics(root, stats);  // the merge, with the sorting
        benchmark::DoNotOptimize(root.Child(0)->TotalTime());
    }
    if (CountNodes(root) != kMergedNodes) state.SkipWithError("the tree does not hold every node");
    state.SetItemsProcessed(state.iterations() * (kMergedNodes - 1));
}
BENCHMARK(BM_ProfilerRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProfilerFirstRefresh(benchmark::State& state) {
    std::vector<TThreadStat>& stats = Statistics();
    for (auto _ : state) {
        TProfilerForm::TNode root(0, nullptr);
        TProfilerForm::AddStatistics(root, stats);
        state.PauseTiming();
        if (CountNodes(root) != kMergedNodes) {
            state.SkipWithError("the tree does not hold every node");
            return;
        }
        state.ResumeTiming();
        // The tree's freeing is timed too: a first refresh follows a clearing.
    }
    state.SetItemsProcessed(state.iterations() * (kMergedNodes - 1));
}
BENCHMARK(BM_ProfilerFirstRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain walk: every node's calls and time summed through the same child lists.
void Walk(const kiv::TNode& node, uint64_t& calls, int64_t& time, int& nodes) {
    calls += node.Calls;
    time += node.Time;
    ++nodes;
    for (const TNodeWithKey& child : node.GetChildren()) Walk(*child.Node, calls, time, nodes);
}

void BM_ProfilerRefreshTwin(benchmark::State& state) {
    std::vector<TThreadStat>& stats = Statistics();
    for (auto _ : state) {
        uint64_t calls = 0;
        int64_t time = 0;
        int nodes = 0;
        for (const TThreadStat& stat : stats) Walk(*stat.Root, calls, time, nodes);
        benchmark::DoNotOptimize(calls);
        benchmark::DoNotOptimize(time);
        if (nodes != kMergedNodes - 1) {
            state.SkipWithError("the walk missed nodes");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * (kMergedNodes - 1));
}
BENCHMARK(BM_ProfilerRefreshTwin)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
