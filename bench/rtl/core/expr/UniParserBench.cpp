// links: kivrtl platform_ui
// The syntax check of an expression in the editor: TRTFTree::Build over 1,000 to 10,000 items
// (fields, plus, constants, "И" and decorations, a line per ten elements). Beside it the twin:
// the same items walked once by a plain loop that only reads each item's priority.
#include <benchmark/benchmark.h>

#include "../../../../tests/rtl/core/expr/EditorFakes.h"
#include "rtl/core/expr/UniParser.h"

namespace {

using namespace kiv;

void Fill(test::EditorFixture& f, int count) {
    f.AddField(1, "Товар", 3, "Склад.Товар");
    auto& list = f.expression->Elements();
    list.Clear();
    for (int i = 0; i < count; ++i) {
        TBaseExprElement* e = nullptr;
        switch (i % 5) {
            case 0: {
                auto* field = f.NewElement<TFieldExprElement>();
                field->FDatasourceID = 1;
                field->FFieldPath = {1};
                e = field;
                break;
            }
            case 1: e = f.NewElement<TOperationExprElement>(); break;
            case 2: e = f.NewElement<TConstantExprElement>(); break;
            case 3: {
                auto* o = f.NewElement<TOperationExprElement>();
                o->FOperationKind = opAnd;
                e = o;
                break;
            }
            default: {
                auto* d = f.NewElement<TDecorationExprElement>();
                d->FText = " ";
                e = d;
            }
        }
        e->SetSameIsPrev(i % 10 != 0);
        list.Add(e);
    }
    f.control->SetExpression(f.expression.get());
}

void BM_TreeBuild(benchmark::State& state) {
    test::EditorFixture f;
    Fill(f, static_cast<int>(state.range(0)));
    TRTFTree tree;
    for (auto _ : state) benchmark::DoNotOptimize(tree.Build(f.control.get()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TreeBuild)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Complexity()->Unit(benchmark::kMicrosecond);

void BM_ReadPrioritiesTwin(benchmark::State& state) {
    test::EditorFixture f;
    Fill(f, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < f.control->ItemCount(); ++i)
            if (auto* item = dynamic_cast<TProxyRVLabelItemInfo*>(f.control->Item(i))) sum += item->GetPriority();
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadPrioritiesTwin)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
