// links: pagora_core
// Typing 1,000 characters one by one into the middle of a document of 500 pages in the editing
// view, each keystroke followed by the relayout of its paragraph and the live spelling of the
// edited text, beside the same characters inserted through the model's editor alone (no layout,
// no spelling: the twin); and the same typing into a document of 5 pages, for how the cost of a
// keystroke grows with the document.
#include <benchmark/benchmark.h>

#include <QString>
#include <set>
#include <string>

#include "../../../support/BenchApp.h"
#include "../../../support/RtBigDocument.h"
#include "modules/pagora/rtview/RtEditView.h"

namespace {

using namespace pagora::rt;
using kivbench::TBigDocument;

constexpr int kKeys = 1000;
const QString kTyped = QStringLiteral("набор текста в середине документа ");

// A spell check that judges every word by a small set (the checker's own cost is not measured).
bool Misspelled(const std::string& word) {
    static const std::set<std::string> wrong{"дакумент", "таблеца"};
    return wrong.count(word) > 0;
}

size_t Paragraphs(int64_t pages) { return static_cast<size_t>(pages) * kivbench::kBigDocumentParagraphs / 500; }

void BM_TypeInView(benchmark::State& state) {
    kivbench::App();
    TBigDocument doc(Paragraphs(state.range(0)));
    RtEditView view;
    view.resize(kivbench::kBigDocumentWidth + 2 * RtView::kMargin + 20, 1000);
    view.SetDocument(&doc.data);
    view.LiveSpelling().SetCheck(Misspelled);
    view.LiveSpelling().Start();
    while (!view.LiveSpelling().Done()) view.LiveSpelling().RunSlice();
    TRtEditor& editor = *view.Editor();
    const TRtPos start{&doc.data, doc.middle, 10};
    const std::string before = doc.data.Item(doc.middle).Text();
    for (auto _ : state) {
        editor.SetCaret(start);
        for (int i = 0; i < kKeys; ++i) {
            view.InsertText(kTyped.mid(i % kTyped.size(), 1));
            while (!view.LiveSpelling().Done()) view.LiveSpelling().RunSlice();
        }
        state.PauseTiming();
        const bool typed = doc.data.Item(doc.middle).Text().size() > before.size();
        while (editor.CanUndo()) editor.Undo();
        view.Reformat();
        const bool back = doc.data.Item(doc.middle).Text() == before;
        state.ResumeTiming();
        if (!typed || !back) {
            state.SkipWithError("the typed text did not land in the paragraph, or undo did not take it back");
            return;
        }
    }
    state.counters["keystroke_us"] =
        benchmark::Counter(static_cast<double>(kKeys), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TypeInView)->Arg(500)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TypeInModelTwin(benchmark::State& state) {
    TBigDocument doc(Paragraphs(state.range(0)));
    TRtEditor editor(doc.data);
    const TRtPos start{&doc.data, doc.middle, 10};
    const std::string before = doc.data.Item(doc.middle).Text();
    for (auto _ : state) {
        editor.SetCaret(start);
        for (int i = 0; i < kKeys; ++i) {
            const QChar ch = kTyped.at(i % kTyped.size());
            editor.InsertText(std::u16string(1, ch.unicode()));
        }
        state.PauseTiming();
        const bool typed = doc.data.Item(doc.middle).Text().size() > before.size();
        while (editor.CanUndo()) editor.Undo();
        const bool back = doc.data.Item(doc.middle).Text() == before;
        state.ResumeTiming();
        if (!typed || !back) {
            state.SkipWithError("the typed text did not land in the paragraph, or undo did not take it back");
            return;
        }
    }
}
BENCHMARK(BM_TypeInModelTwin)->Arg(500)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
