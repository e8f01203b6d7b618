// links: kivrtl platform_ui
// The drawing surface and the mini-HTML render beside what Qt does alone: 10,000 text items with
// their cell borders on a 2,000 x 2,000 canvas, beside the same texts (clipped) and lines drawn
// with QPainter directly; and the extent of a 2 KiB mini-HTML text by one render measuring it again
// and again and by a new render each time, beside QFontMetrics::boundingRect of its plain text.
#include <benchmark/benchmark.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <memory>

#include "../../support/BenchApp.h"
#include "rtl/gui/drawing/canvas2d.h"
#include "rtl/gui/drawing/html_render.h"

namespace {

using namespace kiv;

constexpr int kCells = 10000;  // 100 x 100 cells of 20 x 20 pixels
constexpr int kColumns = 100, kCell = 20;

QString CellText(int i) { return QStringLiteral("Ячейка ") + QString::number(i); }

void BM_Canvas2DTextItemsAndBorders(benchmark::State& state) {
    kivbench::App();
    QImage image(2000, 2000, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    TCanvas2D canvas(&painter);
    const TFont2D font(QStringLiteral("DejaVu Sans"), 8);
    std::vector<TTextItem> items(kCells);
    for (int i = 0; i < kCells; ++i) items[i].text = CellText(i);
    for (auto _ : state) {
        for (int i = 0; i < kCells; ++i) {
            const double x = (i % kColumns) * kCell, y = (i / kColumns) * kCell;
            const TRect2D rc{x, y, x + kCell, y + kCell};
            canvas.DrawTextItem(items[i], font, rc);
            canvas.DrawBorderRect(rbsThin, 0x00808080, rc);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_Canvas2DTextItemsAndBorders)->Unit(benchmark::kMillisecond);

void BM_QPainterTextsAndLines(benchmark::State& state) {
    kivbench::App();
    QImage image(2000, 2000, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(MulDiv(8, 96, 72));
    painter.setFont(font);
    const int ascent = QFontMetrics(font, &image).ascent();
    std::vector<QString> texts(kCells);
    for (int i = 0; i < kCells; ++i) texts[i] = CellText(i);
    for (auto _ : state) {
        for (int i = 0; i < kCells; ++i) {
            const int x = (i % kColumns) * kCell, y = (i / kColumns) * kCell;
            painter.save();
            painter.setClipRect(QRect(x, y, kCell, kCell));
            painter.setPen(Qt::black);
            painter.drawText(x, y + ascent, texts[i]);
            painter.restore();
            painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
            painter.drawLine(x, y, x + kCell, y);
            painter.drawLine(x, y + kCell, x + kCell, y + kCell);
            painter.drawLine(x, y, x, y + kCell);
            painter.drawLine(x + kCell, y, x + kCell, y + kCell);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_QPainterTextsAndLines)->Unit(benchmark::kMillisecond);

// About 2 KiB of the designers' markup: styled words, colours, links and line breaks; with
// distinct, every word is one the text has not had before.
QString Markup(bool distinct) {
    QString html;
    for (int i = 0; html.toUtf8().size() < 2048; ++i)
        html += QStringLiteral(
                    "<b>Итог%2</b> за%2 <i>период%2</i> <font color=\"#C00000\">%1</font> <a href=\"n%1\">узел%2</a> "
                    "&amp; <u>ещё%2</u><br>")
                    .arg(i)
                    .arg(distinct ? QString::number(i) : QString());
    return html;
}

// The extent of the markup, by one render measuring it again and again, or (fresh) by a new
// render for every extent: then nothing is kept from an earlier text, only the words repeated
// within this one are measured once. With distinct, no word comes twice: every word is shaped,
// the render's own floor.
void HtmlCalcExtent(benchmark::State& state, bool fresh, bool distinct) {
    kivbench::App();
    QImage image(200, 200, QImage::Format_ARGB32);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    painter.setFont(font);
    const QString html = Markup(distinct);
    auto render = std::make_unique<THTMLRender>();
    for (auto _ : state) {
        if (fresh) render = std::make_unique<THTMLRender>();
        render->SetWordWrap(true);
        TRect rect{0, 0, 400, 100000};
        render->CalcExtent(&painter, html, rect);
        benchmark::DoNotOptimize(rect.Bottom);
    }
}

void QFontMetricsBoundingRect(benchmark::State& state, bool distinct) {
    kivbench::App();
    QImage image(200, 200, QImage::Format_ARGB32);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    const QString text = THTMLRender::htmlToString(Markup(distinct));
    for (auto _ : state) {
        const QFontMetrics fm(font, &image);
        const QRect r = fm.boundingRect(QRect(0, 0, 400, 100000), Qt::TextWordWrap, text);
        benchmark::DoNotOptimize(r);
    }
}

void BM_HtmlCalcExtent(benchmark::State& state) { HtmlCalcExtent(state, false, false); }
BENCHMARK(BM_HtmlCalcExtent)->Unit(benchmark::kMicrosecond);
void BM_HtmlCalcExtentFreshRender(benchmark::State& state) { HtmlCalcExtent(state, true, false); }
BENCHMARK(BM_HtmlCalcExtentFreshRender)->Unit(benchmark::kMicrosecond);
void BM_QFontMetricsBoundingRect(benchmark::State& state) { QFontMetricsBoundingRect(state, false); }
BENCHMARK(BM_QFontMetricsBoundingRect)->Unit(benchmark::kMicrosecond);

void BM_HtmlCalcExtentFreshRenderDistinctWords(benchmark::State& state) { HtmlCalcExtent(state, true, true); }
BENCHMARK(BM_HtmlCalcExtentFreshRenderDistinctWords)->Unit(benchmark::kMicrosecond);
void BM_QFontMetricsBoundingRectDistinctWords(benchmark::State& state) { QFontMetricsBoundingRect(state, true); }
BENCHMARK(BM_QFontMetricsBoundingRectDistinctWords)->Unit(benchmark::kMicrosecond);

}  // namespace
