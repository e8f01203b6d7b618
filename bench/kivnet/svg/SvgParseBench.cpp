// links: kivnet_core Qt6::Core
// Parsing the 1,000 generated icons of tests/fixtures/svg/icons (each copied into the buffer the
// parser cuts in place, parsed into an image and deleted), beside the twin: Qt's QXmlStreamReader
// reading the same icons with every attribute's value, and the floor: a pass that only counts
// the "<" and ">" of the same bytes.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QXmlStreamReader>
#include <cstring>
#include <string>
#include <vector>

#include "../../support/SvgIcons.h"
#include "kivnet/svg/SvgParser.h"

namespace {

const std::vector<std::string>& Icons() { return kivbench::SvgIcons(); }
bool Loaded(benchmark::State& state) { return kivbench::SvgIconsLoaded(state); }

void BM_SvgParse(benchmark::State& state) {
    if (!Loaded(state)) return;
    const auto& icons = Icons();
    std::vector<char> buffer;
    for (auto _ : state) {
        size_t shapes = 0;
        for (const std::string& icon : icons) {
            // Each pass starts from a fresh copy, since cutting the shared string itself would
            // leave the next pass and the twin with damaged text. The vector keeps its capacity
            // from icon to icon, so the copy rarely allocates.
            buffer.assign(icon.begin(), icon.end());
            // The parser gets a bare pointer with no length, and assign copied only the
            // characters, so the closing zero has to be added by hand.
            buffer.push_back(0);
            kivnet::SvgImage* image = kivnet::SvgParse(buffer.data(), 96);
            if (!image) {
                state.SkipWithError("no image");
                return;
            }
            // The shapes are counted before the image is deleted, as the list is reached through
            // it.
            for (const kivnet::SvgShape* s = image->shapes; s; s = s->next) ++shapes;
            kivnet::SvgDeleteImage(image);
        }
        // The count covers the whole pass: one icon without shapes goes unnoticed, a pass with
        // none at all ends the benchmark.
        if (shapes == 0) {
            state.SkipWithError("no shapes");
            return;
        }
        benchmark::DoNotOptimize(shapes);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(icons.size()));
}

void BM_QXmlStreamReaderTwin(benchmark::State& state) {
    if (!Loaded(state)) return;
    const auto& icons = Icons();
    for (auto _ : state) {
        qsizetype values = 0;
        for (const std::string& icon : icons) {
            // fromRawData borrows the icon's bytes without copying them, which holds because the
            // shared strings outlive the reader.
            QXmlStreamReader reader(QByteArray::fromRawData(icon.data(), qsizetype(icon.size())));
            while (!reader.atEnd()) {
                if (reader.readNext() != QXmlStreamReader::StartElement) continue;
                for (const QXmlStreamAttribute& a : reader.attributes()) values += a.value().size();
            }
            // atEnd also turns true after a parse error, so only this check tells a full read from
            // one that broke off.
            if (reader.hasError()) {
                state.SkipWithError("an icon is not well-formed");
                return;
            }
        }
        benchmark::DoNotOptimize(values);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(icons.size()));
}

void BM_CountTagsFloor(benchmark::State& state) {
    if (!Loaded(state)) return;
    const auto& icons = Icons();
    for (auto _ : state) {
        size_t marks = 0;
        for (const std::string& icon : icons) {
            // Each comparison adds 0 or 1, so "<g/>" adds 2.
            for (char c : icon) marks += (c == '<') + (c == '>');
        }
        benchmark::DoNotOptimize(marks);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(icons.size()));
}

BENCHMARK(BM_SvgParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QXmlStreamReaderTwin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountTagsFloor)->Unit(benchmark::kMillisecond);

}  // namespace
