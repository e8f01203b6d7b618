// links: kivrtl platform_ui
// Expanding a table of 5,000 fields, 500 of them references, in the field multi-selector and in
// the single field selector, and ticking every field of it, beside building the same number of
// plain tree nodes with a caption and an image (the twin).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/ui/ImageList.h"
#include "rtl/gui/fields/fieldmultisel_frame.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace {

using namespace kiv;

// Measures how long a field tree takes to fill from a ready-made field list, against bare grid
// nodes added by hand. One filler serves all iterations of a benchmark, while the root node is new
// in each, so every pass starts from an unexpanded table. The root is local to the loop body,
// which puts its destruction inside the measured time in all three benchmarks.
constexpr int kFields = 5000;
constexpr int kReferenceEvery = 10;  // 500 references
constexpr double kTable = 1000;

class BenchFiller : public TImplements<TInterfacedObject, ITableFieldFiller> {
public:
    // Builds the list once, ahead of the timed loops, so that an iteration pays for handing it
    // over and not for composing names. Field 10 gets type 6 and a reference, field 11 gets type 3
    // and reference 0.
    BenchFiller() {
        for (int i = 1; i <= kFields; ++i) {
            TShotField f;
            f.FieldID = i;
            f.FieldName = "Поле " + std::to_string(i);
            f.FieldType = i % kReferenceEvery == 0 ? 6 : 3;
            // References lead back to the same table id.
            f.FieldRefID = f.FieldType == 6 ? kTable : 0;
            fields.push_back(std::move(f));
        }
    }
    // Gives the full list whatever types or table are asked for.
    void FillFields(const std::vector<int32_t>&, TShotFieldArray& out, double) override { out = fields; }

private:
    TShotFieldArray fields;
};

void BM_MultiSelectorExpandAndTickAll(benchmark::State& state) {
    platform::TImageList images(16, 16);
    ComPtr<BenchFiller> filler(new BenchFiller);
    for (auto _ : state) {
        TFieldChGridNode root;
        root.InitCh(nullptr, nullptr, &images, &images);
        root.SetField(kTable, 0, 0, 0);
        // Must come before the ticking, which needs the child nodes to be there.
        root.SelectChildFields(0, filler.Get());
        root.SetAllCheck(true);
        TTableGroupFieldPath ticked;
        // Collecting the ticked paths is part of the measured work.
        root.GetPathGroup(ticked);
        benchmark::DoNotOptimize(ticked.size());
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}
BENCHMARK(BM_MultiSelectorExpandAndTickAll)->Unit(benchmark::kMillisecond);

void BM_FieldSelectorExpand(benchmark::State& state) {
    platform::TImageList images(16, 16);
    ComPtr<BenchFiller> filler(new BenchFiller);
    for (auto _ : state) {
        TFieldGridNode root;
        root.Init(nullptr, nullptr, &images);
        root.SetField(kTable, 0, 0, 0);
        // The filter is set before the fill and admits all field types, so the filler's whole list
        // is wanted.
        root.SetFieldFilter(AllFieldTypes());
        root.SelectChildFields(0, filler.Get());
        benchmark::DoNotOptimize(root.Count());
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}
BENCHMARK(BM_FieldSelectorExpand)->Unit(benchmark::kMillisecond);

void BM_PlainNodesTwin(benchmark::State& state) {
    platform::TImageList images(16, 16);
    for (auto _ : state) {
        TGridNodeEx root;
        for (int i = 1; i <= kFields; ++i) {
            auto* node = new TGridNodeEx;
            node->Text = QString::fromStdString("Поле " + std::to_string(i));
            node->Images = &images;
            node->SetImageIndex(203);
            // The node is handed over as a raw pointer and is not deleted here.
            root.AddChild(node);
        }
        benchmark::DoNotOptimize(root.Count());
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}
BENCHMARK(BM_PlainNodesTwin)->Unit(benchmark::kMillisecond);

}  // namespace
