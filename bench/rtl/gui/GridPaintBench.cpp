// links: kivrtl
// One screen (1,600 x 1,000 pixels) of a grid of 20 columns painted offscreen, scrolled to the
// middle, with 1,000 rows and with 1,000,000 rows: the cost of a frame must not grow with the
// row count.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "../../support/BenchApp.h"
#include "rtl/gui/grids/GridsKx.h"

namespace {

using kivbench::App;

// Every cell shows its coordinates, as a list view shows its values.
class TextGrid : public kiv::TGenericGrid {
public:
    explicit TextGrid(int rows) {
        SetScrollBars(kiv::TGridModel::TScrollStyle::ssNone);
        SetColCount(20);
        SetRowCount(rows);
        SetDefaultColWidth(80);
        resize(1602, 1002);
        SetTopRow(rows / 2);
    }

protected:
    void DrawCell(int32_t c, int32_t r, const QRect& rect, kiv::TGridDrawState) override {
        kiv::DrawGridCellText(*Canvas(), rect, QString::number(r) + QLatin1Char(':') + QString::number(c), 0);
    }
};

void BM_PaintScreen(benchmark::State& state) {
    App();
    TextGrid grid(static_cast<int>(state.range(0)));
    grid.show();
    QApplication::processEvents();
    QImage frame(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        grid.viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PaintScreen)
    ->Arg(1000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
