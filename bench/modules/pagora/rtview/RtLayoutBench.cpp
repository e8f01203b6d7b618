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
#include "modules/pagora/rt/RVTable.h"
#include "modules/pagora/rtview/RtFonts.h"
#include "modules/pagora/rtview/RtLayout.h"
#include "modules/pagora/rtview/RtPages.h"
#include "modules/pagora/rtview/RtPaint.h"

namespace {

using namespace pagora::rt;

constexpr int32_t kWidth = 683;  // A4 less 20 and 10 mm margins
constexpr int32_t kPageHeight = 1014;
constexpr int32_t kScreenHeight = 1000;

const std::string kWords[] = {"документ", "раздел", "пункт", "таблица", "согласно", "положению", "о", "порядке",
                              "работы", "с", "данными", "и", "их", "хранении", "в", "системе"};

std::string Sentence(size_t seed, size_t words) {
    std::string out;
    for (size_t i = 0; i < words; ++i) {
        if (i) out += ' ';
        out += kWords[(seed * 7 + i * 3) % std::size(kWords)];
    }
    return out + ".";
}

struct TBigDocument {
    TRVStyle style;
    TCustomRVData data{&style};
    size_t middle = 0;

    TBigDocument() {
        TFontInfo text;
        text.FontName = "Times New Roman";
        text.Size = 12;
        style.TextStyles.push_back(text);
        TParaInfo para;
        para.Alignment = rvaJustify;
        para.SpaceAfter = 4;
        style.ParaStyles.push_back(para);
        TRVListInfo list;
        TRVListLevel level;
        level.ListType = rvlstDecimal;
        level.FormatString = "%s.";
        level.MarkerIndent = 10;
        level.LeftIndent = 40;
        list.Levels.push_back(level);
        style.ListStyles.push_back(list);
        for (size_t p = 0; p < 8400; ++p) {
            if (p % 168 == 167) {
                auto table = std::make_unique<TRVTableItemInfo>(4, 3, &style);
                for (size_t r = 0; r < 4; ++r)
                    for (size_t c = 0; c < 3; ++c) {
                        auto cell = std::make_unique<TRVTextItemInfo>();
                        cell->SetText(Sentence(p + r * 3 + c, 6));
                        table->Cell(r, c)->AddItem(std::move(cell));
                    }
                data.AddItem(std::move(table));
                continue;
            }
            if (p % 10 < 3) {
                auto marker = std::make_unique<TRVMarkerItemInfo>(0, 0, 1, p % 10 == 0);
                data.AddItem(std::move(marker));
            }
            auto item = std::make_unique<TRVTextItemInfo>();
            item->SameAsPrev = p % 10 < 3;
            item->SetText(Sentence(p, p % 10 < 3 ? 12 : 45));
            data.AddItem(std::move(item));
            if (p == 4200) middle = data.ItemCount() - 1;
        }
        data.Markers().Recount(style);
    }

    // The texts of the paragraphs and cells, each with the width it is laid out at.
    std::vector<std::pair<QString, int32_t>> Texts() const {
        std::vector<std::pair<QString, int32_t>> texts;
        for (size_t i = 0; i < data.ItemCount(); ++i) {
            const TCustomRVItemInfo& item = data.Item(i);
            if (auto* table = dynamic_cast<const TRVTableItemInfo*>(&item)) {
                for (size_t r = 0; r < table->RowCount(); ++r)
                    for (size_t c = 0; c < table->ColCount(); ++c)
                        texts.emplace_back(QString::fromStdString(table->Cell(r, c)->Item(0).Text()), kWidth / 3 - 8);
            } else if (item.IsTextLike()) {
                texts.emplace_back(QString::fromStdString(item.Text()), item.SameAsPrev ? kWidth - 40 : kWidth);
            }
        }
        return texts;
    }
};

TBigDocument& Document() {
    static TBigDocument doc;
    return doc;
}

// The document must come to its 500 pages, or the figures are of another document.
bool CheckPages(benchmark::State& state, const TRtLayout& layout) {
    const size_t pages = CutPages(layout, kPageHeight).size();
    if (pages < 500) {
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

void BM_FullLayoutTwinQTextLayout(benchmark::State& state) {
    kivbench::App();
    const auto texts = Document().Texts();
    const QFont font = RtTextFont(Document().style.TextStyles[0]);
    for (auto _ : state) LayTexts(texts, font);
}
BENCHMARK(BM_FullLayoutTwinQTextLayout)->Unit(benchmark::kMillisecond);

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
    QImage image(kWidth + 10, kScreenHeight, QImage::Format_ARGB32_Premultiplied);
    const int32_t top = ScreenTop(layout);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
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
    layout.ParasIn(top, top + kScreenHeight, first, end);
    const QFont font = RtTextFont(doc.style.TextStyles[0]);
    std::vector<std::unique_ptr<QTextLayout>> shown;
    std::vector<QPointF> at;
    for (size_t i = first; i < end; ++i) {
        const TRtPara& para = layout.Paras()[i];
        for (size_t item = para.firstItem; item < para.endItem; ++item) {
            if (!doc.data.Item(item).IsTextLike()) continue;
            auto text = std::make_unique<QTextLayout>(QString::fromStdString(doc.data.Item(item).Text()), font);
            text->setCacheEnabled(true);
            text->beginLayout();
            qreal y = 0;
            for (QTextLine line = text->createLine(); line.isValid(); line = text->createLine()) {
                line.setLineWidth(kWidth);
                line.setPosition(QPointF(0, y));
                y += line.height();
            }
            text->endLayout();
            shown.push_back(std::move(text));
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
