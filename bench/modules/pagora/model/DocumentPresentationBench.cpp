// links: pagora_core
// The presenter of stored documents on 200,000 paragraphs (20 MB, a named checkpoint before every
// hundredth): the plain text without a limit and with a limit of 1,000 characters, and the anchors,
// beside the twin, the tagged reader walking the same bytes; and the limited text again on 2,000
// paragraphs (200 KB), whose cost the limited text on 20 MB must not exceed by much: the walk stops
// at the bound.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../../../support/DocumentBodies.h"
#include "modules/pagora/model/dd_presentation.h"

namespace {

using namespace kivbench;

constexpr int kCheckpointEvery = 100;
constexpr int32_t kNoLimit = 0x7FFFFFFF;

void BM_SimplePresentation(benchmark::State& state) {
    const int paragraphs = static_cast<int>(state.range(0));
    const int32_t limit = static_cast<int32_t>(state.range(1));
    const std::vector<uint8_t>& bytes = Bytes(paragraphs, kCheckpointEvery);
    std::string text;
    for (auto _ : state) {
        text = pagora::StoredDocumentText(bytes, limit);
        benchmark::DoNotOptimize(text.data());
    }
    // Every paragraph's text is there without a limit; with one the text ends with "..." soon after it.
    const bool whole =
        limit == kNoLimit && text.find(kLine + " " + std::to_string(paragraphs - 1)) != std::string::npos;
    const bool cut = limit != kNoLimit && text.size() < static_cast<size_t>(limit) * 4 && text.ends_with("...");
    if (!whole && !cut) state.SkipWithError("not the document's text");
    state.counters["chars"] = static_cast<double>(text.size());
    Report(state, bytes);
}

void BM_EnumAnchors(benchmark::State& state) {
    const int paragraphs = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& bytes = Bytes(paragraphs, kCheckpointEvery);
    size_t anchors = 0;
    for (auto _ : state) {
        anchors = 0;
        pagora::EnumStoredAnchors(
            bytes, [&](const kiv::TAnchor& anchor, bool&) { anchors += anchor.description.empty() ? 0 : 1; });
        benchmark::DoNotOptimize(anchors);
    }
    if (anchors != static_cast<size_t>(paragraphs / kCheckpointEvery)) state.SkipWithError("not every anchor");
    Report(state, bytes);
}

void BM_WalkTwin(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Bytes(static_cast<int>(state.range(0)), kCheckpointEvery);
    size_t fields = 0;
    for (auto _ : state) {
        kiv::TMemoryTaggedReader reader(bytes.data(), bytes.size());
        fields = Walk(reader, 0);
        benchmark::DoNotOptimize(fields);
    }
    if (fields == 0) state.SkipWithError("nothing walked");
    Report(state, bytes);
}

BENCHMARK(BM_SimplePresentation)
    ->Args({200000, kNoLimit})
    ->Args({200000, 1000})
    ->Args({2000, 1000})
    ->Apply(InMillisecondsWithMinimum);
BENCHMARK(BM_EnumAnchors)->Arg(200000)->Apply(InMillisecondsWithMinimum);
BENCHMARK(BM_WalkTwin)->Arg(200000)->Apply(InMillisecondsWithMinimum);

}  // namespace
