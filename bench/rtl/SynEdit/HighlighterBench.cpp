// Highlighting 100,000 lines: the log highlighter over log lines and the query highlighter over
// SQL lines, each beside splitting the same lines into runs of ASCII letters and digits with a
// plain loop (the twin); one log line of 1 MiB; and opening a 100,000-line log in the code editor with the log
// highlighter beside the same QPlainTextEdit without one (the twin).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QStringList>

#include "../../support/BenchApp.h"
#include "platform/codeedit/CodeEditor.h"
#include "rtl/SynEdit/SynHighlighterKvaLog.h"
#include "rtl/SynEdit/SynHighlighterSqlKivQuery.h"

namespace {

constexpr int kLines = 100000;

const QStringList& LogLines() {
    static const QStringList lines = [] {
        QStringList list;
        for (int i = 0; i < kLines; ++i)
            list << QStringLiteral(
                        "2026/12/18 03:%1:%2:%3 [4321, 987] [f:%4 u:2 d:3] select name, price from orders "
                        "where id = %4")
                        .arg(i / 60 % 60, 2, 10, QChar('0'))
                        .arg(i % 60, 2, 10, QChar('0'))
                        .arg(i % 1000, 3, 10, QChar('0'))
                        .arg(i);
        return list;
    }();
    return lines;
}

const QStringList& SqlLines() {
    static const QStringList lines = [] {
        QStringList list;
        for (int i = 0; i < kLines; ++i)
            list << QStringLiteral(
                        "  SELECT t.ID, to_char(t.fName) AS result.fName FROM #alias(table%1) t "
                        "WHERE t.F_LINK <> %1 AND t.f_Str LIKE '%test%' -- row")
                        .arg(i);
        return list;
    }();
    return lines;
}

void Highlight(benchmark::State& state, kiv::TSynCustomHighlighter& hl, const QStringList& lines) {
    for (auto _ : state) {
        hl.ResetRange();
        int64_t tokens = 0;
        int number = 0;
        for (const QString& line : lines) {
            hl.SetLine(line, ++number);
            while (!hl.GetEol()) {
                benchmark::DoNotOptimize(hl.GetTokenAttribute());
                ++tokens;
                hl.Next();
            }
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}

// Runs of ASCII letters and digits, each other character a run of its own.
void Split(benchmark::State& state, const QStringList& lines) {
    auto alnum = [](char16_t u) { return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'); };
    for (auto _ : state) {
        int64_t runs = 0;
        for (const QString& line : lines) {
            const char16_t* p = reinterpret_cast<const char16_t*>(line.utf16());
            const qsizetype n = line.size();
            for (qsizetype i = 0; i < n;) {
                if (alnum(p[i]))
                    while (i < n && alnum(p[i])) ++i;
                else
                    ++i;
                ++runs;
            }
        }
        benchmark::DoNotOptimize(runs);
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}

void BM_KvaLogHighlighter(benchmark::State& state) {
    kiv::TSynKvaLogSyn hl;
    Highlight(state, hl, LogLines());
}
BENCHMARK(BM_KvaLogHighlighter)->Unit(benchmark::kMillisecond);

void BM_TwinLogSplit(benchmark::State& state) { Split(state, LogLines()); }
BENCHMARK(BM_TwinLogSplit)->Unit(benchmark::kMillisecond);

void BM_KivQueryHighlighter(benchmark::State& state) {
    kiv::TSynSQLKivQuery hl;
    Highlight(state, hl, SqlLines());
}
BENCHMARK(BM_KivQueryHighlighter)->Unit(benchmark::kMillisecond);

void BM_TwinSqlSplit(benchmark::State& state) { Split(state, SqlLines()); }
BENCHMARK(BM_TwinSqlSplit)->Unit(benchmark::kMillisecond);

// One log line of 1 MiB of message text: the tokenizer stays linear in the line.
void BM_KvaLogOneMegabyteLine(benchmark::State& state) {
    kiv::TSynKvaLogSyn hl;
    QString line = QStringLiteral("2026/12/18 03:50:19:123 [4321, 987] ");
    while (line.size() < (1 << 19)) line += QStringLiteral("word, [x] 12:34 ");
    Highlight(state, hl, QStringList{line});
    state.SetBytesProcessed(state.iterations() * line.size() * 2);
}
BENCHMARK(BM_KvaLogOneMegabyteLine)->Unit(benchmark::kMillisecond);

using kivbench::App;

// Open the text and paint the first screen.
void Open(benchmark::State& state, bool withEditor) {
    App();
    const QString text = LogLines().join('\n');
    for (auto _ : state) {
        kiv::TSynKvaLogSyn hl;
        std::unique_ptr<QPlainTextEdit> edit;
        if (withEditor) {
            auto editor = std::make_unique<kiv::TCustomSynEdit>();
            editor->SetText(text);
            editor->SetHighlighter(&hl);
            edit = std::move(editor);
        } else {
            edit = std::make_unique<QPlainTextEdit>();
            edit->setPlainText(text);
        }
        edit->resize(800, 600);
        edit->viewport()->grab();
        benchmark::DoNotOptimize(edit->document()->blockCount());
    }
}

void BM_OpenLogInEditor(benchmark::State& state) { Open(state, true); }
BENCHMARK(BM_OpenLogInEditor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TwinOpenLogInPlainTextEdit(benchmark::State& state) { Open(state, false); }
BENCHMARK(BM_TwinOpenLogInPlainTextEdit)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
