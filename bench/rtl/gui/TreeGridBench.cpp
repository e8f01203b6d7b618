// links: kivrtl
// The tree grid's visible-row index and painting: expanding and collapsing a node with 100,000
// children; one expand deep in a tree of 1,000,000 visible lines, incremental against a full
// rebuild of the index; one screen of a 1,000,000-node tree scrolled to the middle.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <memory>

#include "../../support/BenchApp.h"
#include "rtl/gui/trees/TreeGrid.h"

namespace {

using namespace kiv;

class FixedGridModel : public TGridModel {
public:
    QSize ClientSize() const override { return {800, 600}; }
    int32_t MeasureTextHeight() const override { return 16; }
};

TGridNodeEx* Node(const QString& text) {
    auto* n = new TGridNodeEx;
    n->Text = text;
    return n;
}

// A root with `fanout` children, each expanded with `fanout` children: fanout² + fanout + 1 lines.
std::unique_ptr<TGridNode> WideTree(int fanout) {
    std::unique_ptr<TGridNode> root(Node("root"));
    for (int i = 0; i < fanout; ++i) {
        TGridNodeEx* child = Node("n" + QString::number(i));
        root->AddChild(child);
        for (int j = 0; j < fanout; ++j) child->AddChild(Node("n" + QString::number(i) + "." + QString::number(j)));
        child->SetExpanded(true);
    }
    root->SetExpanded(true);
    return root;
}

void BM_ExpandCollapse100000Children(benchmark::State& state) {
    FixedGridModel grid;
    TTreeGridModel tree(grid);
    std::unique_ptr<TGridNode> root(Node("root"));
    TGridNodeEx* parent = Node("parent");
    root->AddChild(parent);
    for (int i = 0; i < 100000; ++i) parent->AddChild(Node("c" + QString::number(i)));
    root->SetExpanded(true);
    tree.SetRootNode(root.get());
    for (auto _ : state) {
        parent->SetExpanded(true);
        tree.LinesChanged();
        parent->SetExpanded(false);
        tree.LinesChanged();
    }
    state.counters["lines"] = tree.TreeLinesCount();
    tree.SetRootNode(nullptr);
}
BENCHMARK(BM_ExpandCollapse100000Children)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// One node in the middle of 1,001,001 visible lines with ten children of its own.
struct DeepTree {
    FixedGridModel grid;
    TTreeGridModel tree{grid};
    std::unique_ptr<TGridNode> root = WideTree(1000);
    TGridNode* target = nullptr;
    DeepTree() {
        target = root->Items(500)->Items(500);
        for (int i = 0; i < 10; ++i) target->AddChild(Node("leaf" + QString::number(i)));
        tree.SetRootNode(root.get());
    }
    ~DeepTree() { tree.SetRootNode(nullptr); }
};

void BM_DeepExpandIncremental(benchmark::State& state) {
    DeepTree t;
    for (auto _ : state) {
        t.target->SetExpanded(true);
        state.PauseTiming();
        t.target->SetExpanded(false);
        state.ResumeTiming();
    }
    state.counters["lines"] = t.tree.TreeLinesCount() + 10;
}
BENCHMARK(BM_DeepExpandIncremental)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The twin: the same expand applied by rebuilding the whole index.
void BM_DeepExpandFullRebuild(benchmark::State& state) {
    DeepTree t;
    for (auto _ : state) {
        t.tree.BeginUpdate();
        t.target->SetExpanded(true);
        t.tree.EndUpdate();
        state.PauseTiming();
        t.target->SetExpanded(false);
        state.ResumeTiming();
    }
    state.counters["lines"] = t.tree.TreeLinesCount() + 10;
}
BENCHMARK(BM_DeepExpandFullRebuild)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_PaintScreenOfMillionNodeTree(benchmark::State& state) {
    kivbench::App();
    TTreeGrid grid;
    grid.resize(1602, 1002);
    std::unique_ptr<TGridNode> root = WideTree(1000);
    grid.SetRootNode(root.get());
    grid.Model().SetColWidths(0, 1600);  // the tree column across the screen
    grid.show();
    QApplication::processEvents();
    grid.SetSelectedNode(root->Items(500)->Items(1));
    grid.Model().SetTopRow(grid.Model().RowCount() / 2);
    QApplication::processEvents();
    QImage frame(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        grid.viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["lines"] = grid.TreeLinesCount();
    grid.SetRootNode(nullptr);
}
BENCHMARK(BM_PaintScreenOfMillionNodeTree)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
