// links: kivnet_core
// Drawing the 1,000 generated icons of tests/fixtures/svg/icons at 32 x 32 as the session's icon
// renderer does (the text copied into the buffer the parser cuts, parsed, rasterised, all freed),
// beside the twin: librsvg drawing the same icons into cairo image surfaces of the same size in
// the same process.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <string>
#include <vector>

#include "../../support/SvgIcons.h"
#include "kivnet/svg/SvgRender.h"

namespace {

constexpr int kSide = 32;

void BM_SvgRenderIcon(benchmark::State& state) {
    if (!kivbench::SvgIconsLoaded(state)) return;
    const auto& icons = kivbench::SvgIcons();
    std::vector<char> text;
    // 32 * 32 * 4 = 4096 bytes, allocated once outside the timed loop and drawn over by each icon
    // in turn.
    std::vector<unsigned char> pixels(size_t(kSide) * kSide * 4);
    for (auto _ : state) {
        size_t covered = 0;
        for (const std::string& icon : icons) {
            text.assign(icon.begin(), icon.end());
            text.push_back(0);
            if (!kivnet::SvgRenderIcon(text.data(), kSide, kSide, pixels.data())) {
                state.SkipWithError("an icon was not drawn");
                return;
            }
            // Row 16 starts at byte 16 * 128 = 2048, column 16 lies 64 bytes further, and + 3
            // picks the pixel's fourth byte, at index 2115. The sum makes the result depend on the
            // pixels drawn.
            covered += pixels[size_t(kSide / 2) * kSide * 4 + kSide * 2 + 3] != 0;
        }
        benchmark::DoNotOptimize(covered);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(icons.size()));
}

void BM_LibrsvgTwin(benchmark::State& state) {
    if (!kivbench::SvgIconsLoaded(state)) return;
    const auto& icons = kivbench::SvgIcons();
    const RsvgRectangle viewport{0, 0, double(kSide), double(kSide)};
    for (auto _ : state) {
        size_t covered = 0;
        for (const std::string& icon : icons) {
            RsvgHandle* handle =
                rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(icon.data()), icon.size(), nullptr);
            if (!handle) {
                state.SkipWithError("librsvg read no icon");
                return;
            }
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
            cairo_t* cr = cairo_create(surface);
            // The outcome is kept and tested only after the context, the surface and the handle
            // are released, so the failing path leaves nothing behind.
            const gboolean drawn = rsvg_handle_render_document(handle, cr, &viewport, nullptr);
            cairo_destroy(cr);
            // cairo wants a flush before the pixels are read directly, as drawing may still be
            // pending.
            cairo_surface_flush(surface);
            // The same pixel as in the other benchmark, but the row length comes from cairo, which
            // chooses its own stride. ARGB32 pixels are native-endian 32-bit words with alpha in
            // the top bits, so on a little-endian machine byte 3 is the alpha.
            covered += cairo_image_surface_get_data(surface)[size_t(kSide / 2) * size_t(
                                                                 cairo_image_surface_get_stride(surface)) +
                                                             kSide * 2 + 3] != 0;
            cairo_surface_destroy(surface);
            g_object_unref(handle);
            if (!drawn) {
                state.SkipWithError("librsvg drew no icon");
                return;
            }
        }
        benchmark::DoNotOptimize(covered);
    }
    // Items are icons, as in the other benchmark, so the two rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(icons.size()));
}

BENCHMARK(BM_SvgRenderIcon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibrsvgTwin)->Unit(benchmark::kMillisecond);

}  // namespace
