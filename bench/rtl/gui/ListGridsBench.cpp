// links: kivrtl
// The filtered tree and the list grids: one filter pass over a loaded tree of 100,000 nodes beside
// a plain walk that only tests the captions (the twin); sorting 1,000,000 rows on two keys beside
// std::sort of the same indices with the same comparison (the twin); toggling a Shift range of
// 100,000 rows into a selection.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <functional>
#include <random>

#include "../../support/BenchApp.h"
#include "rtl/gui/find/FilterPanel.h"
#include "rtl/gui/grids/SmartGridModel.h"
#include "rtl/gui/trees/TreeGridSmartModel.h"
#include "rtl/gui/grids/ZvGridModel.h"

namespace {

using namespace kiv;

// Sets up grid models without a window and times their bulk operations: filtering a tree, sorting
// rows and toggling a range. The grid supplies a fixed client size and text height in place of a
// real widget. The tree passes its visibility questions to the filter, which in turn is built on
// the tree, so the two are joined after both exist. Test data is built before the timed loops, and
// the filter and sort twins use the same data as the code they are compared with.
class Grid : public TGridModel {
public:
    QSize ClientSize() const override { return {800, 600}; }
    int32_t MeasureTextHeight() const override { return 16; }
};

class Tree : public TTreeGridModel {
public:
    using TTreeGridModel::TTreeGridModel;
    // Both overrides dereference this unchecked, so it must be set before the tree is given nodes.
    TSmartTreeFilter* filter = nullptr;
    bool IsNodeHidden(TGridNode* node) override { return filter->IsNodeHidden(node); }
    void BeforeValidateNodes() override { filter->BeforeValidateNodes(); }
};

class WordFilter : public TSmartTreeFilter {
public:
    using TSmartTreeFilter::TSmartTreeFilter;
    TFilterTerms terms;
    // Active even when the terms are empty.
    bool FilterActive() const override { return true; }
    bool Accept(const QString& caption) const override { return terms.Accept(caption); }
    // Leaves hiding to the filter terms alone.
    bool BaseIsNodeHidden(TGridNode*) override { return false; }
};

class Node : public TSmartGridNode {
public:
    explicit Node(QString text) : text_(std::move(text)) {}
    QString GetCaption() override { return text_; }

private:
    QString text_;
};

// 100 folders of 999 nodes each under the root: 100,000 nodes with the root.
struct LoadedTree {
    // Declaration order matters: the tree refers to the grid and the filter to the tree, and the
    // root, declared last, is destroyed first.
    Grid grid;
    Tree tree{grid};
    WordFilter filter{tree};
    std::unique_ptr<Node> root = std::make_unique<Node>(QStringLiteral("Метадерево"));
    LoadedTree() {
        tree.filter = &filter;
        for (int f = 0; f < 100; ++f) {
            auto* folder = new Node(QStringLiteral("Папка %1").arg(f));
            for (int n = 0; n < 999; ++n) folder->AddChild(new Node(QStringLiteral("Таблица %1.%2").arg(f).arg(n)));
            root->AddChild(folder);
        }
        root->SetExpanded(true);
        tree.SetRootNode(root.get());
        filter.terms.SetText(QStringLiteral("таблица 7.77"));
    }
    // Detaches the root before the members go, since the tree holds only a raw pointer to nodes
    // that the unique_ptr frees.
    ~LoadedTree() { tree.SetRootNode(nullptr); }
};

using kivbench::App;

void BM_FilterPass(benchmark::State& state) {
    App();
    LoadedTree t;
    for (auto _ : state) {
        t.filter.DoFilterChanged();
        benchmark::DoNotOptimize(t.filter.Matches().size());
    }
}
BENCHMARK(BM_FilterPass)->Unit(benchmark::kMillisecond);

void BM_FilterPassTwin_CaptionWalk(benchmark::State& state) {
    App();
    LoadedTree t;
    for (auto _ : state) {
        size_t matches = 0;
        // A std::function, because the lambda has to call itself by name. It descends into
        // collapsed folders too and tests 100 folders and 99,900 leaves, but not the root's own
        // caption.
        std::function<void(TGridNode*)> walk = [&](TGridNode* n) {
            for (int i = 0; i < n->Count(); ++i) {
                TGridNode* c = n->Items(i);
                if (t.filter.terms.Accept(c->GetCaption())) ++matches;
                walk(c);
            }
        };
        walk(t.root.get());
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(BM_FilterPassTwin_CaptionWalk)->Unit(benchmark::kMillisecond);

constexpr int32_t kRows = 1000000;

struct Columns {
    std::vector<int32_t> a, b;
    // One extra element lets row numbers from 1 to kRows index the columns directly.
    Columns() : a(kRows + 1), b(kRows + 1) {
        std::mt19937 rng(7);
        // The fixed seed gives both sort benchmarks the same data. The first column has only 1,000
        // distinct values, about 1,000 rows to each, so the second key decides many comparisons.
        for (int32_t r = 0; r <= kRows; ++r)
            a[r] = static_cast<int32_t>(rng() % 1000), b[r] = static_cast<int32_t>(rng());
    }
    int Compare(int32_t col, int32_t x, int32_t y) const {
        const auto& v = col == 0 ? a : b;
        // Compares instead of subtracting: the second column spans the whole int32_t range, where
        // a difference could overflow.
        return v[x] < v[y] ? -1 : v[x] > v[y] ? 1 : 0;
    }
};

void BM_Resort(benchmark::State& state) {
    const Columns cols;
    const TSortKeys keys{{0, false}, {1, true}};
    for (auto _ : state) {
        auto map =
            SortMap(kRows + 1, keys, [&](int32_t col, int32_t x, int32_t y, bool) { return cols.Compare(col, x, y); });
        benchmark::DoNotOptimize(map.data());
    }
}
BENCHMARK(BM_Resort)->Unit(benchmark::kMillisecond);

void BM_ResortTwin_StdSort(benchmark::State& state) {
    const Columns cols;
    for (auto _ : state) {
        std::vector<int32_t> map(kRows);
        for (int32_t r = 0; r < kRows; ++r) map[r] = r + 1;
        // Mirrors the keys of BM_Resort, first column ascending and second descending: of rows (5,
        // 10) and (5, 20), the latter comes first.
        std::sort(map.begin(), map.end(), [&](int32_t x, int32_t y) {
            if (int c = cols.Compare(0, x, y)) return c < 0;
            if (int c = cols.Compare(1, x, y)) return c > 0;
            // Rows equal in both columns must yield false, as std::sort requires a strict weak
            // ordering.
            return false;
        });
        benchmark::DoNotOptimize(map.data());
    }
}
BENCHMARK(BM_ResortTwin_StdSort)->Unit(benchmark::kMillisecond);

struct AllRows : TZvRowSource {
    int32_t ColumnCount() override { return 1; }
    // Reverses the order: for rows 3 and 8 the result is 5, which puts 8 first. Row numbers here
    // stay below 200,001, so the subtraction cannot overflow.
    int CompareRows(int32_t, int32_t a, int32_t b) override { return b - a; }
    bool CanFilterRow(int32_t) override { return false; }
    bool FilterRow(int32_t, int32_t) override { return true; }
};

void BM_ShiftRangeToggle(benchmark::State& state) {
    AllRows source;
    TZvGridRows rows;
    rows.Reset(200000);
    rows.Refilter(source);
    rows.Resort(source, {{0, false}});  // shown in reverse, so the range is not in model order
    // Starts from a scattered selection, 66,667 single toggles, so the range meets both selected
    // and unselected rows.
    for (int32_t r = 0; r < 200000; r += 3) rows.ToggleRow(r);
    for (auto _ : state) {
        // Both ends count, which makes 100,000 rows. The selection carries over from one iteration
        // to the next.
        rows.ToggleRange(50000, 149999);
        benchmark::DoNotOptimize(rows.Selection().data());
    }
}
BENCHMARK(BM_ShiftRangeToggle)->Unit(benchmark::kMillisecond);

}  // namespace
