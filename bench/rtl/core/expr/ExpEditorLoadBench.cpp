// links: kivrtl platform_ui
// The expression editor loading an expression: SetExpression (an item per element inserted into
// the surface, lines, the history cleared) and the reformat into lines, for 500 to 5,000
// elements. Beside it the twin: the same items made and given their elements, kept in a plain
// list without the surface, its history or a layout.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../../../../tests/rtl/core/expr/EditorFakes.h"

namespace {

using namespace kiv;

// Operands, operations, brackets and decorations in the proportions of a long filter, a line per
// ten elements.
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
            case 2: {
                auto* c = f.NewElement<TConstantExprElement>();
                c->SetTextValue("гвозди");
                e = c;
                break;
            }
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
}

void BM_SetExpressionAndReformat(benchmark::State& state) {
    test::EditorFixture f;
    Fill(f, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        f.control->SetExpression(f.expression.get());
        benchmark::DoNotOptimize(f.control->ItemCount());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SetExpressionAndReformat)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

void BM_BuildItemsTwin(benchmark::State& state) {
    test::EditorFixture f;
    Fill(f, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::unique_ptr<TSurfaceItem>> items;
        items.reserve(f.expression->Elements().Items().size());
        for (TBaseExprElement* element : f.expression->Elements().Items()) {
            std::unique_ptr<TSurfaceItem> item = f.control->CreateItemForKind(element->Kind());
            dynamic_cast<IExpEditorItem*>(item.get())->SetElement(element);
            items.push_back(std::move(item));
        }
        benchmark::DoNotOptimize(items.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildItemsTwin)->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
