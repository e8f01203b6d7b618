// links: pagora_core
// The 500-page document (bench/support/RtBigDocument.h) written as RTF and imported from it (the
// reader with the paste normaliser, as the document's import runs them), beside its twin: the same
// document saved in the module's stored format and loaded from it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../../../support/DocumentBodies.h"
#include "../../../support/RtBigDocument.h"
#include "modules/pagora/rt/RtRtfWriter.h"

namespace {

using pagora::TDocumentText;
using namespace kivbench;

// The document as its import makes it (tables become the document's own), its RTF and its
// stored bytes.
struct TRtfFixture {
    TDocumentText doc;
    std::string rtf;
    std::vector<uint8_t> stored;
    size_t storedItems = 0;  // loading puts an empty text after each marker
    int error = 0;

    TRtfFixture() {
        const TBigDocument big(kBigDocumentParagraphs);
        error = doc.LoadTextData(WriteRtf(big.data, big.style));
        rtf = WriteRtf(doc.Items(), doc.Style());
        stored = Saved(doc);
        TDocumentText loaded;
        loaded.LoadRawData(stored, pagora::TDocumentCodePage::UTF8, true);
        storedItems = loaded.Items().ItemCount();
    }
};

TRtfFixture& Fixture() {
    static TRtfFixture fixture;
    return fixture;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

void BM_RtfWrite(benchmark::State& state) {
    const TRtfFixture& f = Fixture();
    std::string rtf;
    for (auto _ : state) {
        rtf = WriteRtf(f.doc.Items(), f.doc.Style());
        benchmark::DoNotOptimize(rtf.data());
    }
    if (f.error != 0 || rtf != f.rtf) state.SkipWithError("the document wrote other RTF");
    Report(state, Bytes(rtf));
}

void BM_RtfRead(benchmark::State& state) {
    const TRtfFixture& f = Fixture();
    size_t items = 0;
    int error = 0;
    for (auto _ : state) {
        TDocumentText doc;
        error = doc.LoadTextData(f.rtf);
        items = doc.Items().ItemCount();
        benchmark::DoNotOptimize(items);
    }
    if (error != 0 || items != f.doc.Items().ItemCount()) state.SkipWithError("the RTF read as another document");
    Report(state, Bytes(f.rtf));
}

void BM_StoredSaveTwin(benchmark::State& state) {
    TRtfFixture& f = Fixture();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        bytes = Saved(f.doc);
        benchmark::DoNotOptimize(bytes.data());
    }
    if (bytes != f.stored) state.SkipWithError("the document saved other bytes");
    Report(state, bytes);
}

void BM_StoredLoadTwin(benchmark::State& state) {
    const TRtfFixture& f = Fixture();
    size_t items = 0;
    for (auto _ : state) {
        TDocumentText doc;
        doc.LoadRawData(f.stored, pagora::TDocumentCodePage::UTF8, true);
        items = doc.Items().ItemCount();
        benchmark::DoNotOptimize(items);
    }
    if (items == 0 || items != f.storedItems) state.SkipWithError("the stored bytes loaded another document");
    Report(state, f.stored);
}

BENCHMARK(BM_RtfWrite)->Apply(InMillisecondsWithMinimum);
BENCHMARK(BM_StoredSaveTwin)->Apply(InMillisecondsWithMinimum);
BENCHMARK(BM_RtfRead)->Apply(InMillisecondsWithMinimum);
BENCHMARK(BM_StoredLoadTwin)->Apply(InMillisecondsWithMinimum);

}  // namespace
