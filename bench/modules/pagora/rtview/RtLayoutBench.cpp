// links: pagora_core
// A document of 500 pages (text, numbered lists, 50 tables) laid out from scratch, beside
// QTextLayout laying out the same paragraphs' texts alone (body texts at the page's width, cell
// texts at their cells'); one keystroke in the middle laid out again by FormatTail, beside the full
// layout; and one screen of it painted, beside drawing the same screen's QTextLayout lines alone.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <memory>
#include <string>
#include <vector>

#include "../../../support/BenchApp.h"
#include "../../../support/RtBigDocument.h"
#include "modules/pagora/rt/RVTable.h"
#include "modules/pagora/rtview/RtFonts.h"
#include "modules/pagora/rtview/RtLayout.h"
#include "modules/pagora/rtview/RtPages.h"
#include "modules/pagora/rtview/RtPaint.h"

namespace {

using namespace pagora::rt;
using kivbench::TBigDocument;

constexpr int32_t kWidth = kivbench::kBigDocumentWidth;
constexpr int32_t kPageHeight = 1014;
constexpr int32_t kScreenHeight = 1000;

// One document serves all the benchmarks here, built on first use, so a benchmark that changes it
// must put it back.
TBigDocument& Document() {
    static TBigDocument doc(kivbench::kBigDocumentParagraphs);
    return doc;
}

// The document must come to its 500 pages, or the figures are of another document.
bool CheckPages(benchmark::State& state, const TRtLayout& layout) {
    const size_t pages = CutPages(layout, kPageHeight).size();
    if (pages < 500) {
        // SkipWithError only marks the run as failed and does not leave the function. The false
        // lets a caller return before its loop; BM_FullLayout checks after its loop and can ignore
        // it.
        state.SkipWithError(("the document has " + std::to_string(pages) + " pages, not 500").c_str());
        return false;
    }
    state.counters["pages"] = static_cast<double>(pages);
    return true;
}

void LayTexts(const std::vector<std::pair<QString, int32_t>>& texts, const QFont& font) {
    for (const auto& [text, width] : texts) {
        QTextLayout layout(text, font);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        // The width decides how much text a line takes, so it must be set before the next line is
        // created. createLine gives an invalid line once the text is used up, which ends the loop.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(width);
        layout.endLayout();
        benchmark::DoNotOptimize(layout.lineCount());
    }
}

void BM_FullLayout(benchmark::State& state) {
    kivbench::App();
    TBigDocument& doc = Document();
    TRtLayout layout(doc.data);
    for (auto _ : state) {
        layout.Format(kWidth);
        benchmark::DoNotOptimize(layout.Height());
    }
    CheckPages(state, layout);
}
BENCHMARK(BM_FullLayout)->Unit(benchmark::kMillisecond);

// The texts and their widths are gathered before timing, and all are laid out in the font of text
// style 0.
void BM_FullLayoutTwinQTextLayout(benchmark::State& state) {
    kivbench::App();
    const auto texts = Document().Texts();
    const QFont font = RtTextFont(Document().style.TextStyles[0]);
    for (auto _ : state) LayTexts(texts, font);
}
BENCHMARK(BM_FullLayoutTwinQTextLayout)->Unit(benchmark::kMillisecond);

// Each iteration either adds one letter to the middle paragraph or takes it away again, so the
// text never grows by more than that letter however many iterations run. The full Format comes
// first, untimed, because FormatTail updates an existing layout.
void BM_KeystrokeRelayout(benchmark::State& state) {
    kivbench::App();
    TBigDocument& doc = Document();
    TRtLayout layout(doc.data);
    layout.Format(kWidth);
    if (!CheckPages(state, layout)) return;
    TCustomRVItemInfo& item = doc.data.Item(doc.middle);
    const std::string original = item.Text();
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        item.SetText(longer ? original + "ы" : original);
        layout.FormatTail(doc.middle);
        benchmark::DoNotOptimize(layout.Height());
    }
    // The shared document gets its text back for the benchmarks that follow. The layout is local
    // and is not formatted again, so LastFormatted still tells of the last keystroke.
    item.SetText(original);
    if (layout.LastFormatted() != 1) state.SkipWithError("the keystroke laid out more than its paragraph");
}
BENCHMARK(BM_KeystrokeRelayout)->Unit(benchmark::kMicrosecond);

// The middle screen's band of the document.
int32_t ScreenTop(const TRtLayout& layout) { return layout.Height() / 2; }

void BM_PaintScreen(benchmark::State& state) {
    kivbench::App();
    TBigDocument& doc = Document();
    TRtLayout layout(doc.data);
    layout.Format(kWidth);
    TRtPainter painter(layout);
    // The 10 extra pixels, with the shift by 5 below, leave a margin of 5 on each side of the
    // text.
    QImage image(kWidth + 10, kScreenHeight, QImage::Format_ARGB32_Premultiplied);
    const int32_t top = ScreenTop(layout);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        // Moves the screen's top row to row 0 of the image: with top at 250,000, document rows
        // 250,000 to 251,000 land on rows 0 to 1,000.
        p.translate(5, -top);
        painter.Paint(p, top, top + kScreenHeight);
    }
    if (painter.LinesPainted() == 0) state.SkipWithError("nothing was painted");
    state.counters["lines"] = static_cast<double>(painter.LinesPainted());
}
BENCHMARK(BM_PaintScreen)->Unit(benchmark::kMicrosecond);

void BM_PaintScreenTwinQTextLayout(benchmark::State& state) {
    kivbench::App();
    TBigDocument& doc = Document();
    TRtLayout layout(doc.data);
    layout.Format(kWidth);
    const int32_t top = ScreenTop(layout);
    // The same screen's paragraphs as QTextLayouts laid out beforehand, at their positions.
    size_t first = 0, end = 0;
    // Gives a half-open range: first is on the screen, end is one past the last.
    layout.ParasIn(top, top + kScreenHeight, first, end);
    const QFont font = RtTextFont(doc.style.TextStyles[0]);
    // QTextLayout cannot be copied or moved, so the vector holds pointers. Entry i of at is the
    // position of entry i of shown.
    std::vector<std::unique_ptr<QTextLayout>> shown;
    std::vector<QPointF> at;
    for (size_t i = first; i < end; ++i) {
        const TRtPara& para = layout.Paras()[i];
        for (size_t item = para.firstItem; item < para.endItem; ++item) {
            // Items that are not text are left out, so the twin draws text lines alone.
            if (!doc.data.Item(item).IsTextLike()) continue;
            auto text = std::make_unique<QTextLayout>(QString::fromStdString(doc.data.Item(item).Text()), font);
            // Keeps the layout data after endLayout, since the same lines are drawn in every
            // iteration.
            text->setCacheEnabled(true);
            text->beginLayout();
            qreal y = 0;
            for (QTextLine line = text->createLine(); line.isValid(); line = text->createLine()) {
                line.setLineWidth(kWidth);
                // Lines are placed one under another from the text's own origin: heights of 20
                // give 0, 20, 40.
                line.setPosition(QPointF(0, y));
                y += line.height();
            }
            text->endLayout();
            shown.push_back(std::move(text));
            // Already relative to the screen, so the painter below is shifted only sideways. A
            // paragraph that begins 30 above the screen gets -30, and the image cuts off its upper
            // part.
            at.emplace_back(0, para.top - top);
        }
    }
    QImage image(kWidth + 10, kScreenHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.translate(5, 0);
        for (size_t i = 0; i < shown.size(); ++i) shown[i]->draw(&p, at[i]);
    }
    if (shown.empty()) state.SkipWithError("no paragraph on the screen");
}
BENCHMARK(BM_PaintScreenTwinQTextLayout)->Unit(benchmark::kMicrosecond);

}  // namespace
