// Scrolling a 10,000-line script page by page with both underliners (a spell checker over a word
// list and the look-alike marks): the first pass, which examines every line, and a second pass
// that paints from the underliners' caches, beside the same scrolling in the same editor without
// plug-ins (the twin).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QStringList>
#include <memory>
#include <set>
#include <string>

#include "../../support/BenchApp.h"
#include "platform/codeedit/JsHighlighter.h"
#include "rtl/SynEdit/SynEditSpellChecker.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace {

constexpr int kLines = 10000;

using kivbench::App;

QString Script() {
    QStringList lines;
    for (int i = 0; i < kLines; ++i)
        lines << QStringLiteral("var сумма%1 = request.parameters.param%1 + Сopy(x%1); // проверка суммы и ошибкаа %1")
                     .arg(i);
    return lines.join('\n');
}

// A word list: what it holds is right, the rest is not.
class WordListChecker : public kiv::TImplements<kiv::TInterfacedObject, kiv::ISpellChecker> {
public:
    bool CheckWord(const std::string& word) override { return words_.count(word) != 0; }
    std::vector<std::string> GetSuggestions(const std::string&) override { return {}; }
    kiv::ComPtr<kiv::ISpellUserDictionary> GetUserDictionary() override { return nullptr; }
    bool IsReady(bool) override { return true; }

private:
    std::set<std::string> words_{"проверка", "суммы", "сумма"};
};

struct Page {
    // The application before the first widget.
    struct TApp {
        TApp() { App(); }
    } app;
    kiv::TCustomSynEdit editor;
    kiv::TSynJScriptSyn highlighter;
    std::unique_ptr<kiv::TSynEditSpellChecker> spell;
    std::unique_ptr<kiv::TSynEditConfusingCharsUnderliner> confusing;

    explicit Page(bool underlined) {
        editor.resize(900, 700);
        editor.SetText(Script());
        editor.SetHighlighter(&highlighter);
        if (underlined) {
            spell = std::make_unique<kiv::TSynEditSpellChecker>(&editor,
                                                                kiv::ComPtr<kiv::ISpellChecker>(new WordListChecker));
            confusing = std::make_unique<kiv::TSynEditConfusingCharsUnderliner>(&editor);
        }
        editor.show();
    }
    void Invalidate() {
        if (spell) spell->Invalidate();
        if (confusing) confusing->Invalidate();
    }
    // From the top to the end, a page at a time, each page painted.
    void Scroll() {
        QScrollBar* bar = editor.verticalScrollBar();
        const int step = std::max(1, bar->pageStep());
        for (int value = 0; value <= bar->maximum(); value += step) {
            bar->setValue(value);
            // Painted into a picture: an offscreen window may not be exposed to repaint.
            benchmark::DoNotOptimize(editor.viewport()->grab());
        }
    }
};

void BM_ScrollFirstPass(benchmark::State& state) {
    Page page(true);
    for (auto _ : state) {
        page.Invalidate();
        page.Scroll();
    }
}
BENCHMARK(BM_ScrollFirstPass)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScrollFromTheCache(benchmark::State& state) {
    Page page(true);
    page.Scroll();
    for (auto _ : state) page.Scroll();
}
BENCHMARK(BM_ScrollFromTheCache)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TwinScrollWithoutPlugins(benchmark::State& state) {
    Page page(false);
    page.Scroll();
    for (auto _ : state) page.Scroll();
}
BENCHMARK(BM_TwinScrollWithoutPlugins)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
