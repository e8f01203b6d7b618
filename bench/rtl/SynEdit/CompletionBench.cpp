// links: kivrtl pcre2-8
// One completion at the end of a 10,000-line script of 50,000 identifier uses (mostly repeats),
// stage by stage: comment removal, the script words, the synonyms of the token, the popup's sort
// and dedupe of the words, and the whole completion in the editor (a single candidate, inserted
// without a popup). Twins: std::sort + std::unique of the same words, and PCRE2 matching the word
// pattern over the same text directly.
#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../support/BenchApp.h"
#include "platform/codeedit/CodeEditor.h"
#include "rtl/SynEdit/SynAutoComplete.h"
#include "rtl/SynEdit/SynAutoCompleteHelpers.h"

namespace {

constexpr int kLines = 10000;

// Five identifiers a line, from 500 names; a block comment every 50 lines and a line comment on
// every tenth. The last line types the start of a name used once.
const std::string& Script() {
    static const std::string text = [] {
        std::string s;
        for (int i = 0; i < kLines - 1; ++i) {
            const std::string n = std::to_string(i % 100);
            if (i % 50 == 0) s += "/* block\n";
            if (i % 50 == 1) s += "   end */ ";
            s += "a" + n + " = b" + n + ".c" + n + " + d" + n + " + e" + n + " + f" + n + ";";
            if (i % 10 == 0) s += " // note " + n;
            s += "\n";
        }
        s += "uniqueWordOnce = 1; x = uniqueW";
        return s;
    }();
    return text;
}

const std::vector<std::string>& Words() {
    static const std::vector<std::string> words = kiv::TokenizeScript(kiv::Text2Code(Script()));
    return words;
}

void BM_CommentRemoval(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kiv::Text2Code(Script()));
}
BENCHMARK(BM_CommentRemoval)->Unit(benchmark::kMillisecond);

void BM_ScriptWords(benchmark::State& state) {
    const std::vector<std::string> lines = kiv::Text2Code(Script());
    for (auto _ : state) benchmark::DoNotOptimize(kiv::TokenizeScript(lines));
    state.counters["words"] = static_cast<double>(Words().size());
}
BENCHMARK(BM_ScriptWords)->Unit(benchmark::kMillisecond);

void BM_Synonyms(benchmark::State& state) {
    std::vector<std::string> lines = kiv::Text2Code(Script());
    lines.pop_back();
    // A member of a name the script assigns on every hundredth line: the scan reads every line
    // above and tries the three patterns on each "a7" line; none is a plain path, so the passes
    // stop after the first.
    const std::string last = "x = a7.uniqueW";
    for (auto _ : state) benchmark::DoNotOptimize(kiv::TSynAutoComplete::GetJSCompletionSynonym(lines, last, false));
}
BENCHMARK(BM_Synonyms)->Unit(benchmark::kMillisecond);

// A 20,000-character identifier followed by ")" before the caret, the same line repeated above it:
// the token in both modes and the synonym scan end empty under the match limits (target 50 ms).
void BM_HugeIdentifier(benchmark::State& state) {
    const std::string line = std::string(20000, 'a') + ")";
    const std::vector<std::string> above(100, line);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kiv::TSynAutoComplete::GetJSCompletionSynonym(above, line, false));
        benchmark::DoNotOptimize(kiv::TSynAutoComplete::GetJSCompletionSynonym(above, line, true));
        benchmark::DoNotOptimize(kiv::MatchSynonyms(std::string(20000, 'a'), above));
    }
}
BENCHMARK(BM_HugeIdentifier)->Unit(benchmark::kMillisecond);

void BM_SortAndDedupe(benchmark::State& state) {
    kivbench::App();
    kiv::TSynAutoComplete completer(nullptr, kiv::csNone);
    kiv::TAutoCompletePopup& popup = *completer.CompletionsPopup();
    for (auto _ : state) {
        state.PauseTiming();
        popup.Clear();
        for (const std::string& w : Words()) popup.AddKeyword(w);
        state.ResumeTiming();
        popup.Sort();
    }
    state.counters["kept"] = static_cast<double>(popup.GetCompletionsCount());
}
BENCHMARK(BM_SortAndDedupe)->Unit(benchmark::kMillisecond);

void BM_SortAndDedupeTwin(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> words = Words();
        state.ResumeTiming();
        std::sort(words.begin(), words.end());
        words.erase(std::unique(words.begin(), words.end()), words.end());
        benchmark::DoNotOptimize(words.data());
    }
}
BENCHMARK(BM_SortAndDedupeTwin)->Unit(benchmark::kMillisecond);

// The word pattern straight over the whole text, every match in turn.
void BM_WordPatternTwin(benchmark::State& state) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    const char pattern[] = "[a-z|A-Z][\\w|_]*";
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, PCRE2_UTF, &error,
                                     &offset, nullptr);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const std::string& text = Script();
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        PCRE2_SIZE at = 0;
        // The text is checked as UTF-8 once, not again at every match.
        uint32_t options = PCRE2_NOTEMPTY;
        while (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), at, options, data, nullptr) >
               0) {
            options = PCRE2_NOTEMPTY | PCRE2_NO_UTF_CHECK;
            at = pcre2_get_ovector_pointer(data)[1];
            ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = static_cast<double>(found);
    pcre2_match_data_free(data);
    pcre2_code_free(code);
}
BENCHMARK(BM_WordPatternTwin)->Unit(benchmark::kMillisecond);

void BM_WholeCompletion(benchmark::State& state) {
    kivbench::App();
    kiv::TCustomSynEdit editor;
    kiv::TSynAutoComplete completer(nullptr, kiv::csNone);
    completer.AddEditor(&editor);
    const QString script = QString::fromStdString(Script());
    for (auto _ : state) {
        state.PauseTiming();
        editor.SetText(script);
        const int line = editor.LineCount();
        editor.SetCaretXY({static_cast<int>(editor.LineText(line).size()) + 1, line});
        state.ResumeTiming();
        completer.Execute(&editor);
    }
    if (!editor.LineText(editor.LineCount()).endsWith(QLatin1String("uniqueWordOnce")))
        state.SkipWithError("not inserted");
}
BENCHMARK(BM_WholeCompletion)->Unit(benchmark::kMillisecond);

}  // namespace
