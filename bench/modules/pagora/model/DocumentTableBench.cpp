// links: pagora_core
// The save and the load of a document holding one table of 2,000 rows × 10 columns, a text in every
// cell, beside its twin: the same 20,000 texts as flat paragraphs of the document's body.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/rt/RVItemClasses.h"

namespace {

using pagora::TDocumentText;
namespace rt = pagora::rt;

// Their product, 20,000, is also the number of texts that Load expects to find again.
constexpr size_t kRows = 2000, kCols = 10;

// The item is made for the list that will hold it, a cell or the body. Row and column make every
// text different and none empty, which Texts relies on when counting.
std::unique_ptr<rt::TCustomRVItemInfo> Text(rt::TCustomRVData& list, size_t r, size_t c) {
    auto text = rt::CreateTextItem(list);
    text->SetText("Ячейка " + std::to_string(r) + "-" + std::to_string(c) + ": строка русского текста");
    return text;
}

// The table is filled while still owned here. After the move into the document the pointer is
// null, so cells must be filled before it.
void BuildTable(TDocumentText& doc) {
    auto table = std::make_unique<pagora::TDocumentTable>(&doc.Items());
    table->InitCustomTable(nullptr, &doc, true);
    table->SetRowCount(kRows);
    table->SetColCount(kCols);
    for (size_t r = 0; r < kRows; ++r)
        for (size_t c = 0; c < kCols; ++c) table->Cell(r, c)->AddItem(Text(*table->Cell(r, c), r, c));
    doc.Items().AddItem(std::move(table));
}

// Goes row by row like BuildTable, so both documents hold the same texts in the same order.
void BuildFlat(TDocumentText& doc) {
    for (size_t r = 0; r < kRows; ++r)
        for (size_t c = 0; c < kCols; ++c) doc.Items().AddItem(Text(doc.Items(), r, c));
}

using TBuild = void (*)(TDocumentText&);

std::vector<uint8_t> Saved(TDocumentText& doc) {
    kiv::TMemoryTaggedWriter writer;
    doc.SaveDocument(writer);
    return writer.ToByteArray();
}

// Saved bytes are kept per builder, compared by function address, so each document is built and
// saved once. A returned reference holds until a call with a new builder grows the vector.
const std::vector<uint8_t>& Bytes(TBuild build) {
    static std::vector<std::pair<TBuild, std::vector<uint8_t>>> made;
    for (const auto& [b, bytes] : made)
        if (b == build) return bytes;
    TDocumentText doc;
    build(doc);
    made.emplace_back(build, Saved(doc));
    return made.back().second;
}

// The texts a document holds, its cells' included.
size_t Texts(TDocumentText& doc) {
    size_t n = 0;
    doc.Items().EnumItems([&](rt::TCustomRVItemInfo& item, rt::TCustomRVData&, size_t) {
        n += static_cast<size_t>(!item.Text().empty());
    });
    return n;
}

void Report(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

// The document is built once, outside the timed loop. The check compares it with the save of a
// second document from the same builder, so saving must give the same bytes each time.
void Save(benchmark::State& state, TBuild build) {
    TDocumentText doc;
    build(doc);
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        bytes = Saved(doc);
        benchmark::DoNotOptimize(bytes.data());
    }
    if (bytes != Bytes(build)) state.SkipWithError("the document saved other bytes");
    Report(state, bytes);
}

void Load(benchmark::State& state, TBuild build) {
    const std::vector<uint8_t>& bytes = Bytes(build);
    size_t texts = 0;
    for (auto _ : state) {
        TDocumentText doc;
        doc.LoadRawData(bytes, pagora::TDocumentCodePage::UTF8, true);
        // Counting the texts is kept out of the time, but the document's destruction is in it: it
        // happens at the end of the iteration, after ResumeTiming.
        state.PauseTiming();
        texts = Texts(doc);
        state.ResumeTiming();
    }
    if (texts != kRows * kCols) state.SkipWithError("not every text loaded");
    Report(state, bytes);
}

void BM_TableSave(benchmark::State& state) { Save(state, BuildTable); }
void BM_TableLoad(benchmark::State& state) { Load(state, BuildTable); }
void BM_FlatSaveTwin(benchmark::State& state) { Save(state, BuildFlat); }
void BM_FlatLoadTwin(benchmark::State& state) { Load(state, BuildFlat); }

// Adds the minimum to the library's own statistics, the median among them. They are reported only
// when the benchmark is run with repetitions.
void MinAndMedian(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    });
}

BENCHMARK(BM_TableSave)->Apply(MinAndMedian);
BENCHMARK(BM_FlatSaveTwin)->Apply(MinAndMedian);
BENCHMARK(BM_TableLoad)->Apply(MinAndMedian);
BENCHMARK(BM_FlatLoadTwin)->Apply(MinAndMedian);

}  // namespace
