// The icon renderer beside a well-kept one: every icon of tests/fixtures/svg/reference drawn by
// the session at 16, 24, 32 and 48 pixels and by librsvg into a cairo surface of the same size,
// both as premultiplied RGBA; alpha compared everywhere, colour where either alpha is not 0.
// Ours, the reference and their difference are written as PNG into the test's artefact folder.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../../support/TestPaths.h"
#include "../../SessionTestSupport.h"
#include "../SvgRasterTestSupport.h"
#include "kivnet/session/Session.h"

// librsvg's text layout keeps fontconfig's caches for the life of the process, and pango loads
// them on a thread of its own whose locks the thread sanitizer does not see (the libraries are not
// built with it).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so\nrace:libpango-1.0.so\nrace:libpangoft2-1.0.so\nrace:libglib-2.0.so\n";
}

namespace {

namespace fs = std::filesystem;

// Upper bounds for the three values in Figures; Pass counts a value equal to its bound as kept.
struct Gate {
    double mean;  // levels, per channel
    int alphaP99;
    // A fraction, not a percentage: 0.005 of the 256 pixels at size 16 is 1.28, so one pixel may
    // differ by more than 64 and two may not.
    double shareAlphaOver64;
};

// The gates every in-scope icon keeps at every size.
constexpr Gate kGate{2.0, 48, 0.005};

// Icons whose difference comes from how this renderer is meant to draw, each with its cause.
struct Loosened {
    std::vector<std::string> icons;
    Gate gate;
    const char* cause;
};
const Loosened kLoosened[] = {
    {{"10-linear-gradient-bbox", "11-linear-gradient-user", "12-radial-gradient-bbox", "13-radial-gradient-user",
      "14-gradient-href", "mixed-02", "mixed-05", "mixed-06", "mixed-08"},
     {11.0, 48, 0.005},
     "gradients are looked up at each pixel's top left corner, not its centre, in a table of 256 colours"},
    {{"02-path-arcs", "05-rect-rounded", "16-opacities", "17-class-rules", "mixed-00", "mixed-03"},
     {5.0, 48, 0.005},
     "curves are flattened within a tolerance of 0.25, so at 16 pixels a curve's polygon lies inside it"},
    {{"20-stroke-caps", "22-dashes", "mixed-04"},
     {10.0, 110, 0.05},
     "five sub-scanlines a row: the horizontal edges of thin strokes, dashes and caps cover in steps of a fifth"},
};

// Looks an icon up by its file stem without the size, so one gate serves all sizes. The cause is
// written on both ways out, null meaning that the strict gate applies.
const Gate& GateOf(const std::string& icon, const char** cause) {
    for (const Loosened& l : kLoosened) {
        if (std::find(l.icons.begin(), l.icons.end(), icon) == l.icons.end()) continue;
        *cause = l.cause;
        // The reference points into a table that lives as long as the process, so callers may keep
        // it.
        return l.gate;
    }
    *cause = nullptr;
    return kGate;
}

const int kSizes[] = {16, 24, 32, 48};

using Rgba = std::vector<uint8_t>;  // premultiplied, 4 bytes a pixel

struct Figures {
    double mean[4] = {0, 0, 0, 0};  // R, G, B, A over the image (colour counts where there is alpha)
    int alphaP99 = 0;
    double shareAlphaOver64 = 0;

    // The worst of the four channels is held against the mean bound, so a good alpha cannot hide a
    // bad colour. The three bounds must hold together.
    bool Pass(const Gate& gate = kGate) const {
        return *std::max_element(mean, mean + 4) <= gate.mean && alphaP99 <= gate.alphaP99 &&
               shareAlphaOver64 <= gate.shareAlphaOver64;
    }
    std::string Text() const {
        char s[160];
        std::snprintf(s, sizeof s, "mean R %.2f G %.2f B %.2f A %.2f, alpha p99 %d, alpha > 64 on %.2f%%", mean[0],
                      mean[1], mean[2], mean[3], alphaP99, shareAlphaOver64 * 100);
        return s;
    }
};

// Takes two premultiplied images of the same size; the pixel count comes from the first, and the
// second is indexed by it without a check. An empty image would leave nothing to take the
// percentile from.
Figures Compare(const Rgba& ours, const Rgba& theirs) {
    Figures f;
    const size_t pixels = ours.size() / 4;
    std::vector<int> alpha;
    double sum[4] = {0, 0, 0, 0};
    size_t over64 = 0;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* a = &ours[i * 4];
        const uint8_t* b = &theirs[i * 4];
        const int da = std::abs(int(a[3]) - int(b[3]));
        alpha.push_back(da);
        sum[3] += da;
        over64 += da > 64;
        // Alpha is already counted above, so a pixel clear in both images adds its zero there and
        // skips the colour.
        if (a[3] == 0 && b[3] == 0) continue;
        for (int c = 0; c < 3; ++c) sum[c] += std::abs(int(a[c]) - int(b[c]));
    }
    // The divisor is the whole image, clear pixels included. At 32 pixels, 8 pixels off by 255 in
    // one channel give 2040 / 1024 = 1.99 and keep a mean of 2.0, while 9 give 2.24 and do not.
    for (int c = 0; c < 4; ++c) f.mean[c] = sum[c] / double(pixels);
    std::sort(alpha.begin(), alpha.end());
    // Nearest-rank percentile. For 256 pixels, ceil(253.44) - 1 = 253, so the two largest
    // differences lie above the value taken.
    f.alphaP99 = alpha[std::min(alpha.size() - 1, size_t(std::ceil(0.99 * double(alpha.size()))) - 1)];
    f.shareAlphaOver64 = double(over64) / double(pixels);
    return f;
}

// librsvg draws the document fitted into the square; dx shifts it (the gates' own check).
Rgba Reference(const std::string& text, int size, double dx = 0) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
    EXPECT_NE(handle, nullptr) << (error ? error->message : "");
    if (error) g_error_free(error);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    // Applied before the viewport is mapped, while one unit is still one pixel, so dx = 1 moves
    // the drawing by exactly a pixel at any size.
    cairo_translate(cr, dx, 0);
    const RsvgRectangle viewport{0, 0, double(size), double(size)};
    if (handle) {
        // GLib wants the error pointer null on entry, and g_error_free does not clear it.
        error = nullptr;
        EXPECT_TRUE(rsvg_handle_render_document(handle, cr, &viewport, &error)) << (error ? error->message : "");
        if (error) g_error_free(error);
        g_object_unref(handle);
    }
    // Without a handle nothing was drawn and the surface stays transparent; the expectation above
    // has already failed by then. The flush must come before the pixels are read directly.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    Rgba out(size_t(size) * size_t(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint32_t v;
            // An ARGB32 pixel is one word in the machine's byte order with alpha on top, so it is
            // read as a word and taken apart by shifts. That puts red first in the result on any
            // machine.
            std::memcpy(&v, data + y * stride + x * 4, 4);
            uint8_t* p = &out[(size_t(y) * size_t(size) + size_t(x)) * 4];
            p[0] = uint8_t(v >> 16);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v);
            p[3] = uint8_t(v >> 24);
        }
    }
    cairo_surface_destroy(surface);
    return out;
}

// Brings the session's straight alpha to the form cairo keeps, so that Compare sees like with
// like.
Rgba Premultiplied(const std::vector<uint8_t>& straight) {
    Rgba out(straight.size());
    for (size_t i = 0; i < straight.size(); i += 4) {
        const int a = straight[i + 3];
        // Adding 127 rounds to the nearest level: colour 255 at alpha 128 gives 32767 / 255 = 128.
        // At alpha 0 the colour becomes 0.
        for (int c = 0; c < 3; ++c) out[i + c] = uint8_t((straight[i + c] * a + 127) / 255);
        out[i + 3] = uint8_t(a);
    }
    return out;
}

// Expects premultiplied pixels, as cairo's surface does; cairo turns them back to straight alpha
// when it writes the PNG.
void WritePng(const fs::path& file, const Rgba& rgba, int size) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
            const uint32_t v = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            std::memcpy(data + y * stride + x * 4, &v, 4);
        }
    }
    // Cairo has to be told that the pixels were changed behind its back before it uses the surface
    // again.
    cairo_surface_mark_dirty(surface);
    cairo_surface_write_to_png(surface, file.c_str());
    cairo_surface_destroy(surface);
}

// Opaque: each channel's difference, four times brighter.
Rgba Difference(const Rgba& a, const Rgba& b) {
    Rgba out(a.size());
    for (size_t i = 0; i < a.size(); i += 4) {
        const int da = std::abs(int(a[i + 3]) - int(b[i + 3]));
        // The alpha difference is a floor for each channel, since a black edge that differs in
        // alpha alone has no colour to show. A difference of 20 gives 80, and from 64 on the
        // result stays at 255.
        for (int c = 0; c < 3; ++c) out[i + c] = uint8_t(std::min(255, 4 * std::max(da, std::abs(int(a[i + c]) - int(b[i + c])))));
        out[i + 3] = 255;
    }
    return out;
}

// Directory order is unspecified, so sorting keeps the report the same from run to run. Subfolders
// are not entered, which keeps the known-different icons out of the main set.
std::vector<fs::path> Icons(const fs::path& folder) {
    std::vector<fs::path> icons;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".svg") icons.push_back(entry.path());
    std::sort(icons.begin(), icons.end());
    return icons;
}

class SvgReferenceTest : public kivtest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        session = &Make(kivnet::Session::kOffline);
        artefacts = fs::path(kivtest::BuildDir()) / "tests" / "artefacts" / "svg-reference";
        fs::create_directories(artefacts);
    }

    Rgba Ours(const std::string& text, int size) {
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(session->RenderSvgIcon(text, size, size, rgba));
        EXPECT_EQ(rgba.size(), size_t(size) * size_t(size) * 4);
        // A failed expectation does not end the test. The resize gives later steps, which index by
        // size, a full buffer even then, with zeros for what is missing.
        rgba.resize(size_t(size) * size_t(size) * 4);
        return Premultiplied(rgba);
    }

    // Draws every icon of the folder at every size; the figures of each, and the failures.
    std::vector<std::string> Run(const fs::path& folder, std::vector<std::string>* report) {
        std::vector<std::string> failures;
        for (const fs::path& icon : Icons(folder)) {
            const std::string text = kivtest::ReadFileText(icon);
            for (int size : kSizes) {
                const Rgba ours = Ours(text, size);
                const Rgba theirs = Reference(text, size);
                const Figures f = Compare(ours, theirs);
                const std::string stem = icon.stem().string() + "-" + std::to_string(size);
                // Written before the gates are looked at, so the pictures are there for icons that
                // pass as well.
                WritePng(artefacts / (stem + "-ours.png"), ours, size);
                WritePng(artefacts / (stem + "-reference.png"), theirs, size);
                WritePng(artefacts / (stem + "-difference.png"), Difference(ours, theirs), size);
                const char* cause = nullptr;
                const Gate& gate = GateOf(icon.stem().string(), &cause);
                const std::string line = stem + ": " + f.Text() + (cause ? std::string(" (loosened: ") + cause + ")" : "");
                report->push_back(line);
                if (!f.Pass(gate)) failures.push_back(line);
            }
        }
        return failures;
    }

    kivnet::Session* session = nullptr;
    fs::path artefacts;
};

const fs::path kReference = fs::path(kivtest::FixturesDir()) / "svg" / "reference";

TEST_F(SvgReferenceTest, EveryInScopeIconKeepsTheGatesAtEverySize) {
    std::vector<std::string> report;
    const std::vector<std::string> failures = Run(kReference, &report);
    // Guards against passing on an empty or partly missing folder: 30 icons at 4 sizes make at
    // least 120 lines.
    EXPECT_GE(report.size(), 30u * std::size(kSizes)) << "the set is all there";
    for (const std::string& line : report) std::printf("%s\n", line.c_str());
    std::string all;
    for (const std::string& line : failures) all += line + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " beyond the gates:\n" << all;
}

TEST_F(SvgReferenceTest, KnownDifferentIconsAreDrawnAndReported) {
    std::vector<std::string> report;
    // The list of failures is dropped on purpose, so going beyond the gates does not fail here. A
    // drawing error on either side still does, through the expectations inside Ours and Reference.
    Run(kReference / "known-different", &report);
    EXPECT_EQ(report.size(), 12u * std::size(kSizes));
    for (const std::string& line : report) std::printf("known different: %s\n", line.c_str());
}

TEST_F(SvgReferenceTest, TheGatesNoticeAnIconMovedByAPixel) {
    for (const char* name : {"04-rect.svg", "06-circle-ellipse.svg", "19-stroke-joins.svg"}) {
        SCOPED_TRACE(name);
        const std::string text = kivtest::ReadFileText(kReference / name);
        // Pass without an argument uses the strict gate. The unmoved icon must keep it first,
        // otherwise the failure expected below would prove nothing about the shift.
        EXPECT_TRUE(Compare(Ours(text, 32), Reference(text, 32)).Pass());
        EXPECT_FALSE(Compare(Ours(text, 32), Reference(text, 32, 1.0)).Pass());
    }
}

}  // namespace
