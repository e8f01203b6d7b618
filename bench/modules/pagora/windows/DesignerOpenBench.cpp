// links: pagora_core kiv_core gtest
// Opening a document node in the designer window up to its first paint (the window made on the
// node, its content read from the tree and loaded into the editor, the window drawn once at
// 1200 x 900), for the demo's "Справка" and for a document of 500 pages, beside the twin: the same
// bytes loaded into the document model and laid out at the page's width, without a window.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "../../../../tests/modules/pagora/windows/DesignerWindowFixture.h"
#include "../../../../tests/support/TestPaths.h"
#include "../../../support/BenchApp.h"
#include "../../../support/DocumentBodies.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/rtview/RtLayout.h"
#include "modules/pagora/rtview/RtPages.h"

namespace {

using pagora::TDocumentDesignerForm;
using pagora::test::TDocumentTree;
using pagora::test::TWindowKernel;

constexpr double kNode = 501;
constexpr int32_t kPageWidth = 683;  // A4 less 20 and 10 mm margins
constexpr int32_t kPageHeight = 1014;
// Paragraphs of the document bodies that come to 500 pages and more.
constexpr int kBigParagraphs = 16000;

// Argument 0: the demo's "Справка"; 1: the document of 500 pages.
const std::vector<uint8_t>& Content(int64_t which) {
    static const std::vector<uint8_t> demo = [] {
        QFile file(QString::fromStdString(kivtest::SourceDir() + "/agent/documents/help.bin"));
        if (!file.open(QIODevice::ReadOnly)) return std::vector<uint8_t>();
        const QByteArray bytes = file.readAll();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }();
    return which == 0 ? demo : kivbench::Bytes(kBigParagraphs);
}

void Documents(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);
}

// The items of the document loaded into the model alone.
size_t ModelItems(const std::vector<uint8_t>& bytes) {
    pagora::TDocumentText doc;
    doc.LoadRawData(bytes, pagora::TDocumentCodePage::CP1251, true);
    return doc.Items().ItemCount();
}

void BM_OpenInWindow(benchmark::State& state) {
    kivbench::App();
    const std::vector<uint8_t>& bytes = Content(state.range(0));
    if (bytes.empty()) return state.SkipWithError("the demo document cannot be read");
    kiv::ComPtr<TWindowKernel> kernel{new TWindowKernel};
    kiv::ComPtr<TDocumentTree> tree{new TDocumentTree(*kernel->session->storage)};
    kernel->components["metabase"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeManipulator*>(tree.Get()));
    tree->AddNode(kNode, '*', "Справка", bytes);
    kiv::QuorvelKernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel.Get());
    size_t items = 0;
    bool painted = true;
    for (auto _ : state) {
        auto form = std::make_unique<TDocumentDesignerForm>(nullptr, TDocumentDesignerForm::TDescriptor{kNode, 0, 0});
        form->resize(1200, 900);
        const QImage shot = form->grab().toImage();
        painted = painted && !shot.isNull();
        items = form->Workspace() ? form->Workspace()->Editor().Document().Items().ItemCount() : 0;
        benchmark::DoNotOptimize(shot.constBits());
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
    kiv::QuorvelKernel = nullptr;
    if (!painted) return state.SkipWithError("the window was not drawn");
    if (items == 0 || items != ModelItems(bytes)) return state.SkipWithError("the window loaded other items");
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_OpenInWindow)->Apply(Documents);

void BM_OpenInWindowTwinModelLayout(benchmark::State& state) {
    kivbench::App();
    const std::vector<uint8_t>& bytes = Content(state.range(0));
    if (bytes.empty()) return state.SkipWithError("the demo document cannot be read");
    size_t pages = 0, items = 0;
    for (auto _ : state) {
        pagora::TDocumentText doc;
        doc.LoadRawData(bytes, pagora::TDocumentCodePage::CP1251, true);
        pagora::rt::TRtLayout layout(doc.Items());
        layout.Format(kPageWidth);
        benchmark::DoNotOptimize(layout.Height());
        state.PauseTiming();
        pages = pagora::rt::CutPages(layout, kPageHeight).size();
        items = doc.Items().ItemCount();
        state.ResumeTiming();
    }
    if (items == 0) return state.SkipWithError("nothing loaded");
    if (state.range(0) == 1 && pages < 500)
        return state.SkipWithError(("the big document has " + std::to_string(pages) + " pages, not 500").c_str());
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_OpenInWindowTwinModelLayout)->Apply(Documents);

}  // namespace
