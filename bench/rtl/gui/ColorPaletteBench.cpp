// links: kivrtl
// The colour drop-down's palette image for 16 colours (17 swatches in the first row and 16 columns of
// six tints, 113 outlined swatches), beside the twin: filling the same 113 rectangles with
// QPainter::fillRect in the same colours, without outlines or tints worked out.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <vector>

#include "../../support/BenchApp.h"
#include "rtl/gui/style/KivStyle.h"
#include "rtl/gui/colors/Kivcolorpicker.h"

namespace {

using kivbench::App;

std::vector<kiv::TColor> Palette() {
    std::vector<kiv::TColor> p;
    for (int i = 0; i < 16; ++i) p.push_back(static_cast<kiv::TColor>(i * 0x0F0A05 + 0x102030));
    return p;
}

void BM_InternalSetPalette16(benchmark::State& state) {
    App();
    kiv::TKIVColorPickerForm form(nullptr, 96);
    const auto palette = Palette();
    form.defaultColor = palette[3];
    for (auto _ : state) {
        form.InternalSetPalette(palette);
        benchmark::DoNotOptimize(form.PaletteImage().constBits());
    }
}
BENCHMARK(BM_InternalSetPalette16);

void BM_FillRectTwin16(benchmark::State& state) {
    App();
    QImage image(200, 122, QImage::Format_RGB32);
    const auto palette = Palette();
    std::vector<QColor> colors;
    for (kiv::TColor c : palette) colors.push_back(kiv::ColorOfTColor(c));
    for (auto _ : state) {
        QPainter p(&image);
        const int n = 16;
        for (int i = 0; i <= n; ++i) {
            const int x = static_cast<int>(std::nearbyint(200.0 / (n + 2) * (i + 1)));
            p.fillRect(x - 6, 104, 12, 13, i == n ? QColor(Qt::white) : colors[static_cast<size_t>(i)]);
        }
        for (int j = 0; j < n; ++j) {
            const int x = static_cast<int>(std::nearbyint(200.0 / (n + 1) * (j + 1)));
            for (int k = 1; k <= 6; ++k) {
                const int y = static_cast<int>(std::nearbyint((7 - k) * 99.0 / 7));
                p.fillRect(x - 6, y - 6, 12, 12, colors[static_cast<size_t>(j)]);
            }
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FillRectTwin16);

}  // namespace
