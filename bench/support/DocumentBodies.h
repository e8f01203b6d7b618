// The documents the document module's benchmarks measure, and the twin that walks their bytes: a
// body of paragraphs of about 100 bytes each (5 text styles, a tab in every tenth paragraph, a
// marker before every twentieth, and on request a named checkpoint before every so many), saved
// once per size; and the tagged reader reading every field of every record, building nothing.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/rt/RVItemClasses.h"

namespace kivbench {

inline const std::string kLine = "Каждый абзац документа несёт строку русского текста длиной около восьмидесяти знаков";

// checkpointEvery 0: no checkpoints.
inline void Build(pagora::TDocumentText& doc, int paragraphs, int checkpointEvery = 0) {
    namespace rt = pagora::rt;
    for (int i = 0; i < paragraphs; ++i) {
        if (i % 20 == 0) {
            auto marker = std::make_unique<rt::TRVMarkerItemInfo>(1, 0, 1, i % 100 == 0);
            doc.Items().AddItem(std::move(marker));
            auto text = rt::CreateTextItem(doc.Items());
            text->SameAsPrev = true;
            doc.Items().AddItem(std::move(text));
        }
        if (checkpointEvery > 0 && i % checkpointEvery == 0)
            doc.Items().AddNamedCheckpointExTag("Раздел " + std::to_string(i), false, std::to_string(i));
        auto text = rt::CreateTextItem(doc.Items());
        text->SetText(kLine + " " + std::to_string(i));
        text->StyleNo = i % 5;
        text->SameAsPrev = i % 20 == 0;
        doc.Items().AddItem(std::move(text));
        if (i % 10 == 5) {
            auto tab = std::make_unique<rt::TRVTabItemInfo>();
            tab->SameAsPrev = true;
            doc.Items().AddItem(std::move(tab));
            auto after = rt::CreateTextItem(doc.Items());
            after->SetText("после табуляции");
            after->SameAsPrev = true;
            doc.Items().AddItem(std::move(after));
        }
    }
}

inline std::vector<uint8_t> Saved(pagora::TDocumentText& doc) {
    kiv::TMemoryTaggedWriter writer;
    doc.SaveDocument(writer);
    return writer.ToByteArray();
}

// The saved bytes of that many paragraphs, made once per size and checkpoint spacing.
inline const std::vector<uint8_t>& Bytes(int paragraphs, int checkpointEvery = 0) {
    static std::vector<std::pair<std::pair<int, int>, std::vector<uint8_t>>> made;
    for (const auto& [key, bytes] : made)
        if (key == std::make_pair(paragraphs, checkpointEvery)) return bytes;
    pagora::TDocumentText doc;
    Build(doc, paragraphs, checkpointEvery);
    made.emplace_back(std::make_pair(paragraphs, checkpointEvery), Saved(doc));
    return made.back().second;
}

// Every field of every record read, nothing built: the floor of reading the format.
inline size_t Walk(kiv::TTaggedReader& reader, int depth) {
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

// Milliseconds, with the minimum beside the mean and median of the repetitions.
inline void InMillisecondsWithMinimum(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    });
}

// The bytes a run went through, and the document's size.
inline void Report(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

}  // namespace kivbench
