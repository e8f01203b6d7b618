// links: pagora_core
// A document's save and load beside its twin, the same bytes walked with the tagged reader alone
// (no item built), from 20,000 to 200,000 paragraphs (2 MB to 20 MB: 5 text styles, a tab in every
// tenth paragraph, a marker before every twentieth); and the import of a 100,000-line text (a
// paragraph style for every line) beside its twin, the same lines appended as a paragraph each in
// the existing style.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/rt/RVItemClasses.h"

namespace {

using pagora::TDocumentText;
namespace rt = pagora::rt;

const std::string kLine = "Каждый абзац документа несёт строку русского текста длиной около восьмидесяти знаков";

void Build(TDocumentText& doc, int paragraphs) {
    for (int i = 0; i < paragraphs; ++i) {
        if (i % 20 == 0) {
            auto marker = std::make_unique<rt::TRVMarkerItemInfo>(1, 0, 1, i % 100 == 0);
            doc.Items().AddItem(std::move(marker));
            auto text = rt::CreateTextItem();
            text->SameAsPrev = true;
            doc.Items().AddItem(std::move(text));
        }
        auto text = rt::CreateTextItem();
        text->SetText(kLine + " " + std::to_string(i));
        text->StyleNo = i % 5;
        text->SameAsPrev = i % 20 == 0;
        doc.Items().AddItem(std::move(text));
        if (i % 10 == 5) {
            auto tab = std::make_unique<rt::TRVTabItemInfo>();
            tab->SameAsPrev = true;
            doc.Items().AddItem(std::move(tab));
            auto after = rt::CreateTextItem();
            after->SetText("после табуляции");
            after->SameAsPrev = true;
            doc.Items().AddItem(std::move(after));
        }
    }
}

std::vector<uint8_t> Saved(TDocumentText& doc) {
    kiv::TMemoryTaggedWriter writer;
    doc.SaveDocument(writer);
    return writer.ToByteArray();
}

const std::vector<uint8_t>& Bytes(int paragraphs) {
    static std::vector<std::pair<int, std::vector<uint8_t>>> made;
    for (const auto& [n, bytes] : made)
        if (n == paragraphs) return bytes;
    TDocumentText doc;
    Build(doc, paragraphs);
    made.emplace_back(paragraphs, Saved(doc));
    return made.back().second;
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : {20000, 50000, 100000, 200000}) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    });
}

void Report(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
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

// Every field of every record read, nothing built: the floor of reading the format.
size_t Walk(kiv::TTaggedReader& reader, int depth) {
    size_t fields = 0;
    for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == kiv::TagStream || (depth == 1 && tag <= 3)) {
            std::unique_ptr<kiv::TMemoryTaggedReader> nested;
            reader.GetStream(nested);
            fields += Walk(*nested, depth + 1);
        } else if (reader.CurrentTagSize() == 4) {
            fields += static_cast<size_t>(reader.GetInt() != 0);
        } else if (reader.CurrentTagSize() > 0 && tag == 1) {
            fields += reader.GetString().size();
        } else {
            reader.Skip();
            ++fields;
        }
    }
    return fields;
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
                auto item = rt::CreateTextItem();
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

void MinAndMedian(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    });
}

BENCHMARK(BM_ImportLines)->Apply(MinAndMedian);
BENCHMARK(BM_ImportLinesTwin)->Apply(MinAndMedian);

}  // namespace
