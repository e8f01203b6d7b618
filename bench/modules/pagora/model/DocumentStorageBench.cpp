// links: pagora_core
// A document's save and load beside its twin, the same bytes walked with the tagged reader alone
// (no item built), from 20,000 to 200,000 paragraphs (2 MB to 20 MB: 5 text styles, a tab in every
// tenth paragraph, a marker before every twentieth); and the import of a 100,000-line text (a
// paragraph style for every line) beside its twin, the same lines appended as a paragraph each in
// the existing style.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../support/DocumentBodies.h"

namespace {

using pagora::TDocumentText;
using namespace kivbench;
namespace rt = pagora::rt;

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : {20000, 50000, 100000, 200000}) b->Arg(n);
    InMillisecondsWithMinimum(b);
}

void BM_Save(benchmark::State& state) {
    TDocumentText doc;
    Build(doc, static_cast<int>(state.range(0)));
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        bytes = Saved(doc);
        benchmark::DoNotOptimize(bytes.data());
    }
    if (bytes != Bytes(static_cast<int>(state.range(0)))) state.SkipWithError("the document saved other bytes");
    Report(state, bytes);
}

void BM_Load(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Bytes(static_cast<int>(state.range(0)));
    size_t items = 0;
    for (auto _ : state) {
        TDocumentText doc;
        doc.LoadRawData(bytes, pagora::TDocumentCodePage::UTF8, true);
        items = doc.Items().ItemCount();
        benchmark::DoNotOptimize(items);
    }
    if (items == 0) state.SkipWithError("nothing loaded");
    Report(state, bytes);
}

void BM_WalkTwin(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Bytes(static_cast<int>(state.range(0)));
    size_t fields = 0;
    for (auto _ : state) {
        kiv::TMemoryTaggedReader reader(bytes.data(), bytes.size());
        fields = Walk(reader, 0);
        benchmark::DoNotOptimize(fields);
    }
    Report(state, bytes);
}

BENCHMARK(BM_Save)->Apply(Sizes);
BENCHMARK(BM_Load)->Apply(Sizes);
BENCHMARK(BM_WalkTwin)->Apply(Sizes);

const std::string& Lines() {
    static const std::string text = [] {
        std::string t;
        for (int i = 0; i < 100000; ++i) t += kLine + (i % 3 == 0 ? "\tтабуляция" : "") + "\r\n";
        return t;
    }();
    return text;
}

void BM_ImportLines(benchmark::State& state) {
    size_t styles = 0;
    for (auto _ : state) {
        TDocumentText doc;
        doc.LoadTextData(Lines());
        styles = doc.Style().ParaStyles.size();
        benchmark::DoNotOptimize(styles);
    }
    // 100,000 lines ended by a break: one more, empty, line and its paragraph.
    if (styles != 100001) state.SkipWithError("not a paragraph style per line");
}

// The same lines and tabs, each line a paragraph in the existing style 0.
void BM_ImportLinesTwin(benchmark::State& state) {
    const std::string& text = Lines();
    size_t items = 0;
    for (auto _ : state) {
        TDocumentText doc;
        for (size_t pos = 0; pos < text.size();) {
            const size_t end = text.find('\r', pos);
            const std::string_view line(text.data() + pos, end - pos);
            size_t piece = 0;
            bool first = true;
            for (;;) {
                const size_t tab = line.find('\t', piece);
                auto item = rt::CreateTextItem(doc.Items());
                item->SetText(std::string(line.substr(piece, tab == std::string_view::npos ? tab : tab - piece)));
                item->SameAsPrev = !first;
                first = false;
                doc.Items().AddItem(std::move(item));
                if (tab == std::string_view::npos) break;
                auto t = std::make_unique<rt::TRVTabItemInfo>();
                t->SameAsPrev = true;
                doc.Items().AddItem(std::move(t));
                piece = tab + 1;
            }
            pos = end + 2;
        }
        items = doc.Items().ItemCount();
        benchmark::DoNotOptimize(items);
    }
}

BENCHMARK(BM_ImportLines)->Apply(InMillisecondsWithMinimum);
BENCHMARK(BM_ImportLinesTwin)->Apply(InMillisecondsWithMinimum);

}  // namespace
