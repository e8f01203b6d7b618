/*
 * Draws small SVG texts into pixel buffers and checks exact colours and alphas, and also calls the
 * unpremultiply step and the gradient table builder directly. Render covers the plain cases: it
 * parses the text, draws it with a rasteriser of its own and releases both. Tests that alter the
 * parsed image, draw it more than once or look into the rasteriser afterwards take those steps
 * apart and hold the owners themselves. The allocation tests share the fixture's host, which
 * counts, records and refuses requests; where a refusal is meant for the drawing call alone, it is
 * set only after the image and the rasteriser exist.
 */
#include "kivnet/svg/SvgRasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "SvgRasterTestSupport.h"

namespace {

using namespace kivnet;
using kivtest::Pixels;
using kivtest::Render;

class SvgRasterizerTest : public kivtest::HostHeapTest {};

// The body goes in unescaped, so callers pass complete elements. There is no viewBox, so at scale
// 1 one SVG unit is one pixel in these tests.
std::string Box(int w, int h, const std::string& body) {
    return "<svg width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\">" + body + "</svg>";
}

// The rectangle spans x 0.5 to 2.5: half of pixel 0, all of pixel 1 and half of pixel 2. Half
// coverage is expected as 125 and not 127, so a change in how coverage is summed or rounded shows
// up here.
TEST_F(SvgRasterizerTest, ARectangleFromHalfAPixelCoversItsEdgePixelsByHalf) {
    const Pixels p = Render(Box(4, 2, "<rect x=\"0.5\" y=\"0\" width=\"2\" height=\"2\"/>"), 4, 2);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(p.AlphaRow(y), (std::vector<int>{125, 255, 125, 0})) << "row " << y;
        for (int x = 0; x < 3; ++x) EXPECT_EQ(p.Color(x, y), (std::vector<int>{0, 0, 0, p.Alpha(x, y)}));
    }
}

// Both squares run the same way round, so a point in the inner one has winding number 2. That is
// not zero, so nonzero fills it; it is even, so evenodd leaves a hole. Pixels (0, 0) and (1, 4)
// lie in the ring between the squares, where the winding is 1 and both rules fill.
TEST_F(SvgRasterizerTest, FillRulesDecideTheInnerOfTwoSquaresOfOneWinding) {
    struct Case {
        const char* rule;
        int inner;
    } cases[] = {{"nonzero", 255}, {"evenodd", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const Pixels p = Render(Box(8, 8, std::string("<path fill-rule=\"") + c.rule +
                                              "\" d=\"M0 0 H8 V8 H0 Z M2 2 H6 V6 H2 Z\"/>"),
                                8, 8);
        EXPECT_EQ(p.Alpha(0, 0), 255);
        EXPECT_EQ(p.Alpha(1, 4), 255);
        EXPECT_EQ(p.Alpha(3, 3), c.inner);
        EXPECT_EQ(p.Alpha(4, 4), c.inner);
    }
}

// Straightening divides by alpha and rounds down: 64 * 255 / 128 = 127.5 gives 127. A pixel of
// alpha 0 takes the average colour of its neighbours that are not transparent and keeps alpha 0,
// so red beside blue gives 127, 0, 127. In the 2 x 2 case each empty corner averages 100, 0, 0 and
// 0, 50, 0 to 50, 25, 0. The two-pixel cases place the empty pixel at the bitmap's edge, where
// only one neighbour exists.
TEST_F(SvgRasterizerTest, UnpremultiplyStraightensAndFillsTransparentPixelsFromTheirNeighbours) {
    struct Case {
        const char* name;
        int width, height;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    } cases[] = {
        {"a half-transparent red", 1, 1, {64, 0, 0, 128}, {127, 0, 0, 128}},
        {"between red and blue", 3, 1, {255, 0, 0, 255, 9, 9, 9, 0, 0, 0, 255, 255},
         {255, 0, 0, 255, 127, 0, 127, 0, 0, 0, 255, 255}},
        {"in column 1 takes column 0 alone", 2, 1, {0, 255, 0, 255, 1, 2, 3, 0}, {0, 255, 0, 255, 0, 255, 0, 0}},
        {"in row 1 takes row 0 alone", 1, 2, {0, 0, 200, 255, 1, 2, 3, 0}, {0, 0, 200, 255, 0, 0, 200, 0}},
        {"with no opaque neighbour stays", 2, 1, {5, 6, 7, 0, 1, 2, 3, 0}, {5, 6, 7, 0, 1, 2, 3, 0}},
        {"corner of a 2 x 2 with two neighbours", 2, 2, {7, 7, 7, 0, 100, 0, 0, 255, 0, 50, 0, 255, 9, 9, 9, 0},
         {50, 25, 0, 0, 100, 0, 0, 255, 0, 50, 0, 255, 50, 25, 0, 0}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call works in place, which is why the loop takes each case by non-const reference
        // and then compares its input array with the expected output.
        SvgUnpremultiply(c.in.data(), c.width, c.height, c.width * 4);
        EXPECT_EQ(c.in, c.out);
    }
}

// Rasterize fills the buffer with 0xAB first, so 48 zero bytes can only come from the drawing call
// itself.
TEST_F(SvgRasterizerTest, AnEmptyImageClearsTheBitmap) {
    const Pixels p = Render("", 4, 3);
    EXPECT_EQ(p.rgba, std::vector<uint8_t>(4 * 3 * 4, 0));
}

TEST_F(SvgRasterizerTest, DeletingNullGivesNothingBack) {
    const int frees = host.FreeCount();
    SvgDeleteRasterizer(nullptr);
    SvgDeleteImage(nullptr);
    EXPECT_EQ(host.FreeCount(), frees);
}

// The limit for a stroke applies to its width after scaling: 0.02 at scale 0.5 is 0.01 pixel and
// is skipped, 0.03 is 0.015 pixel and still makes edges. The visible rectangle is the counterpart
// of the hidden one, so display alone decides between them.
TEST_F(SvgRasterizerTest, HiddenShapesAndHairlineStrokesDrawNothing) {
    struct Case {
        const char* body;
        float scale;
        bool draws;
    } cases[] = {
        {"<rect width=\"8\" height=\"8\" display=\"none\"/>", 1, false},
        {"<rect width=\"8\" height=\"8\"/>", 1, true},
        {"<line x1=\"0\" y1=\"4\" x2=\"8\" y2=\"4\" stroke=\"red\" stroke-width=\"0.02\"/>", 0.5f, false},
        {"<line x1=\"0\" y1=\"4\" x2=\"8\" y2=\"4\" stroke=\"red\" stroke-width=\"0.03\"/>", 0.5f, true},
        {"<line x1=\"0\" y1=\"4\" x2=\"8\" y2=\"4\" stroke=\"red\" stroke-width=\"4\"/>", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Each case has its own rasteriser, so edges left by an earlier case cannot be counted
        // here.
        kivnet::SvgImageOwner image(kivtest::ParseSvg(Box(8, 8, c.body)));
        SvgRasterizerPtr r(kivtest::NewRasterizer());
        const Pixels p = kivtest::Rasterize(image.Get(), 8, 8, c.scale, nullptr, r.Get());
        // The edges of the last part drawn stay in the rasteriser until the next shape.
        EXPECT_EQ(r.Get()->nedges > 0, c.draws);
        EXPECT_EQ(r.Get()->bitmap, nullptr) << "the target is cleared on return";
        // Cases that draw are judged by their edges alone, because a stroke 0.015 pixel wide need
        // not leave a visible alpha.
        if (!c.draws) {
            EXPECT_EQ(p.rgba, std::vector<uint8_t>(8 * 8 * 4, 0));
        }
    }
}

// A palette colour is used only if the shape has an attribute for the current state, the attribute
// holds a known name and the mask has that entry's bit. If one of these fails, the shape keeps its
// own paint; hover does not fall back to the attribute of the normal state. A replaced paint loses
// its fill-opacity, but the shape's opacity still applies: 255 * 0.5 gives 127.
TEST_F(SvgRasterizerTest, ColourStatesReplaceSolidPaintsOfShapesThatNameThem) {
    // Palette entries hold red in the top byte, then green, then blue. The low byte is 0 here and
    // the pixels still come out with alpha 255, so it does not act as alpha. SvgColor is laid out
    // the other way, with red in the low byte.
    const uint32_t paletteRed = 0xFF000000u;
    const uint32_t paletteGreen = 0x00FF0000u;
    // The shape's own blue is half transparent, so alpha 127 tells it from the palette's blue of
    // the focused case, which has alpha 255.
    const std::string blue = " fill=\"blue\" fill-opacity=\"0.5\"";
    struct Case {
        const char* name;
        std::string attributes;
        uint8_t code;
        // Bit i stands for colors[i]: 1 for color, 2 for hover_color and 8 for focus_color.
        uint8_t mask;
        std::vector<int> color;
    } cases[] = {
        {"normal state names color", " _color=\"color\"" + blue, kSvgStateNormal, 1, {255, 0, 0, 255}},
        {"no palette entry present", " _color=\"color\"" + blue, kSvgStateNormal, 0, {0, 0, 255, 127}},
        {"hover names hover_color", " _hover_color=\"hover_color\"" + blue, kSvgStateHover, 2, {0, 255, 0, 255}},
        {"pushed names color", " _push_color=\"color\"" + blue, kSvgStatePushed, 1, {255, 0, 0, 255}},
        {"focused names focus_color", " _focus_color=\"focus_color\"" + blue, kSvgStateFocused, 8, {0, 0, 255, 255}},
        {"the state has no text", " _color=\"color\"" + blue, kSvgStateHover, 3, {0, 0, 255, 127}},
        {"an unknown name", " _color=\"colour\"" + blue, kSvgStateNormal, 15, {0, 0, 255, 127}},
        {"an unknown state code draws the own colour", " _color=\"color\"" + blue, 77, 15, {0, 0, 255, 127}},
        {"still times the shape's opacity", " _color=\"color\" opacity=\"0.5\"" + blue, kSvgStateNormal, 1,
         {255, 0, 0, 127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvgColorStates states{};
        states.colors[0] = paletteRed;
        states.colors[1] = paletteGreen;
        states.colors[2] = 0x00FF0000u;
        states.colors[3] = 0x0000FF00u;
        states.stateCode = c.code;
        states.presentMask = c.mask;
        const Pixels p = Render(Box(4, 4, "<rect width=\"4\" height=\"4\"" + c.attributes + "/>"), 4, 4, 1, &states);
        EXPECT_EQ(p.Color(1, 1), c.color);
    }
}

// The state, mask and palette entry are those that turn a solid fill red in the test above. The
// gradient has a single lime stop, so its colour is the same at each pixel and a replacement would
// show at once.
TEST_F(SvgRasterizerTest, ColourStatesNeverReplaceAGradient) {
    SvgColorStates states{};
    states.colors[0] = 0xFF000000u;
    states.stateCode = kSvgStateNormal;
    states.presentMask = 1;
    const Pixels p = Render(Box(4, 4,
                                "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"lime\"/></linearGradient>"
                                "<rect width=\"4\" height=\"4\" fill=\"url(#g)\" _color=\"color\"/>"),
                            4, 4, 1, &states);
    EXPECT_EQ(p.Color(1, 1), (std::vector<int>{0, 255, 0, 255}));
}

// keepStops < 0 keeps them all.
std::vector<SvgColor> GradientTable(const std::string& stops, int keepStops = -1) {
    // The table is built straight from the parsed paint, with no drawing, at opacity 1 and without
    // colour states.
    kivnet::SvgImageOwner image(kivtest::ParseSvg(
        Box(4, 4, "<linearGradient id=\"g\">" + stops + "</linearGradient><rect width=\"4\" height=\"4\" fill=\"url(#g)\"/>")));
    const SvgShape* shape = image.Get()->shapes;
    EXPECT_EQ(shape->fill.type, kSvgPaintLinearGradient);
    // EXPECT only records a failure and goes on, so this return keeps the lines below from using a
    // gradient the paint does not have.
    if (shape->fill.type != kSvgPaintLinearGradient) return {};
    // Only the count is lowered; the parsed stops stay allocated and are released with the image.
    if (keepStops >= 0) shape->fill.gradient->nstops = keepStops;
    SvgCachedPaint cache;
    SvgInitPaint(&cache, &shape->fill, 1.0f, nullptr, shape);
    return std::vector<SvgColor>(cache.colors, cache.colors + 256);
}

TEST_F(SvgRasterizerTest, GradientTablesFollowTheirStops) {
    // SvgColor has alpha in the top byte, then blue, green and red, so opaque red is 0xFF0000FF.
    const SvgColor red = 0xFF0000FFu, blue = 0xFFFF0000u;
    std::vector<SvgColor> table =
        GradientTable("<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/>");
    EXPECT_EQ(table[0], red);
    EXPECT_EQ(table[128], SvgRgb(127, 0, 127) | 0xFF000000u);
    EXPECT_EQ(table[255], blue);
    // Three stops share one offset: 0.5 * 255 = 127.5 rounds down to 127, so entries 0 to 126 keep
    // the first colour and the rest take the last. The lime between them gets no entry.
    table = GradientTable("<stop offset=\"0.5\" stop-color=\"red\"/><stop offset=\"0.5\" stop-color=\"lime\"/>"
                          "<stop offset=\"0.5\" stop-color=\"blue\"/>");
    for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], i < 127 ? red : blue) << "entry " << i;
    // A single stop fills the table whatever its offset; its opacity of 0.5 becomes alpha 0x7F,
    // which is 127.
    table = GradientTable("<stop offset=\"0.3\" stop-color=\"red\" stop-opacity=\"0.5\"/>");
    for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], 0x7F0000FFu) << "one stop everywhere, entry " << i;
    table = GradientTable("<stop offset=\"0.3\" stop-color=\"red\"/>", 0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], 0u) << "no stops, entry " << i;
}

// Pixel 8 at scale 2 has its left corner at x = 4, half way along: 0.5 * 255 rounds down to entry
// 127. Looking up the centre, x = 4.25, would give entry 135 and a bluer pixel. From pixel 16 on,
// x is 8 or more and the last entry is used.
TEST_F(SvgRasterizerTest, GradientsAreLookedUpAtThePixelCornerWithoutSpread) {
    // Red at x = 0 to blue at x = 8, padded beyond: drawn at scale 2 into 16 pixels and beyond.
    const Pixels p = Render(Box(8, 2,
                                "<linearGradient id=\"g\" x1=\"0\" x2=\"8\" gradientUnits=\"userSpaceOnUse\">"
                                "<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/>"
                                "</linearGradient><rect width=\"12\" height=\"2\" fill=\"url(#g)\"/>"),
                            24, 4, 2);
    EXPECT_EQ(p.Color(0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(p.Color(8, 1), (std::vector<int>{128, 0, 126, 255})) << "entry 127 at x = 4";
    EXPECT_EQ(p.Color(16, 0), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(p.Color(23, 3), (std::vector<int>{0, 0, 255, 255})) << "pad: the end colour";
}

// Converting NaN to an integer is undefined in C++, so the lookup has to settle on an entry before
// it converts. Lime is the first entry and blue the last, which shows which one was taken. Only
// the gradient's matrix is broken, so the square itself still covers the pixel.
TEST_F(SvgRasterizerTest, ABrokenGradientMatrixTakesTheFirstEntry) {
    kivnet::SvgImageOwner image(kivtest::ParseSvg(Box(
        4, 4, "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"lime\"/><stop offset=\"1\" stop-color=\"blue\"/>"
              "</linearGradient><rect width=\"4\" height=\"4\" fill=\"url(#g)\"/>")));
    SvgShape* shape = image.Get()->shapes;
    // ASSERT ends the test here, because the next line writes through the gradient pointer.
    ASSERT_EQ(shape->fill.type, kSvgPaintLinearGradient);
    for (float& t : shape->fill.gradient->xform) t = std::numeric_limits<float>::quiet_NaN();
    const Pixels p = kivtest::Rasterize(image.Get(), 4, 4, 1);
    EXPECT_EQ(p.Color(3, 3), (std::vector<int>{0, 255, 0, 255}));
}

TEST_F(SvgRasterizerTest, ScalesThatAreNotFiniteAndPositiveDrawNothing) {
    // The second square would land in the bitmap at scale -1.
    kivnet::SvgImageOwner image(
        kivtest::ParseSvg(Box(4, 4, "<rect width=\"4\" height=\"4\"/><rect x=\"-4\" y=\"-4\" width=\"4\" height=\"4\"/>")));
    for (float scale : {std::numeric_limits<float>::infinity(), 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(scale);
        // All 64 bytes must be zero and not 0xAB: a refused scale still clears the bitmap.
        EXPECT_EQ(kivtest::Rasterize(image.Get(), 4, 4, scale).rgba, std::vector<uint8_t>(64, 0));
    }
    // The same image at scale 1 shows that the blank results above came from the scale.
    EXPECT_EQ(kivtest::Rasterize(image.Get(), 4, 4, 1).Alpha(3, 3), 255);
}

TEST_F(SvgRasterizerTest, EdgesBeyondTheFixedPointsRangeAreDropped) {
    // 3e5 × 8 is beyond 2^20 pixels: that square is dropped, the small one still drawn.
    kivnet::SvgImageOwner image(kivtest::ParseSvg(
        Box(4, 4, "<path d=\"M-300000 -300000 H300000 V300000 H-300000 Z\" fill=\"red\"/><rect width=\"1\" height=\"1\"/>")));
    const Pixels p = kivtest::Rasterize(image.Get(), 32, 32, 8);
    // At scale 8 the small square covers pixels 0 to 7 and is drawn last, so (0, 0) is black
    // either way. Pixel (20, 20) lies outside it and shows only whether the large square was
    // drawn.
    EXPECT_EQ(p.Color(0, 0), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(p.Alpha(20, 20), 0);
    EXPECT_EQ(kivtest::Rasterize(image.Get(), 32, 32, 1).Color(20, 20), (std::vector<int>{255, 0, 0, 255}))
        << "within range the large square is drawn";
}

// The rasteriser keeps its buffers between calls, so an equal picture needs no new memory.
// Gradient, dashes, round joins and round caps are all in the image so that many kinds of buffer
// have grown during the first call.
TEST_F(SvgRasterizerTest, ASecondRenderingWithTheSameRasterizerAllocatesNothing) {
    kivnet::SvgImageOwner image(kivtest::ParseSvg(Box(
        16, 16,
        "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/>"
        "</linearGradient><circle cx=\"8\" cy=\"8\" r=\"6\" fill=\"url(#g)\" stroke=\"black\" stroke-width=\"1.5\""
        " stroke-dasharray=\"2 1\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>"
        "<path d=\"M1 1 L15 3 L2 14\" fill=\"none\" stroke=\"green\" stroke-width=\"2\"/>")));
    SvgRasterizerPtr r(kivtest::NewRasterizer());
    const Pixels first = kivtest::Rasterize(image.Get(), 32, 32, 2, nullptr, r.Get());
    const size_t asked = host.requests.size();
    const Pixels second = kivtest::Rasterize(image.Get(), 32, 32, 2, nullptr, r.Get());
    EXPECT_EQ(host.requests.size(), asked);
    EXPECT_EQ(first.rgba, second.rgba);
    // Pixel (16, 16) is the circle's centre at scale 2; without this check two blank pictures
    // would also pass as equal.
    EXPECT_GT(first.Alpha(16, 16), 0);
}

TEST_F(SvgRasterizerTest, NoScanlineEndsTheCallBeforeTheBitmapIsCleared) {
    kivnet::SvgImageOwner image(kivtest::ParseSvg(Box(4, 4, "<rect width=\"4\" height=\"4\"/>")));
    SvgRasterizerPtr r(kivtest::NewRasterizer());
    // Set after the parse and the creation of the rasteriser, so that the refusal falls on the
    // first request of the drawing call.
    host.RefuseNth(1, false);
    const Pixels p = kivtest::Rasterize(image.Get(), 4, 4, 1, nullptr, r.Get());
    EXPECT_EQ(p.rgba, std::vector<uint8_t>(64, 0xAB));
    EXPECT_EQ(r.Get()->bitmap, nullptr);
}

// Refuses request 1, then request 2 and so on, once alone and once with all later ones, until a
// run needs fewer than n requests. Rasterize makes a new rasteriser each time, so its own creation
// is among the requests that fail. Pictures of the refused runs are not compared; what counts is
// that they return and leave nothing allocated.
TEST_F(SvgRasterizerTest, RefusedAllocationsDrawLessButNeverFault) {
    kivnet::SvgImageOwner image(kivtest::ParseSvg(
        Box(16, 16, "<circle cx=\"8\" cy=\"8\" r=\"6\" fill=\"red\" stroke=\"blue\" stroke-dasharray=\"3 1\"/>")));
    const Pixels whole = kivtest::Rasterize(image.Get(), 16, 16, 1);
    for (bool persistent : {false, true}) {
        for (int n = 1; n < 64; ++n) {
            SCOPED_TRACE(testing::Message() << "allocation " << n << (persistent ? " and later" : " alone"));
            const size_t live = host.LiveCount();
            host.refused = 0;
            host.RefuseNth(n, persistent);
            const Pixels p = kivtest::Rasterize(image.Get(), 16, 16, 1);
            const int refused = host.refused;
            // The refusal is lifted before the checks, and its count is read first, so that it
            // stays that of the drawing alone.
            host.RefuseAfter(-1);
            EXPECT_EQ(host.LiveCount(), live);
            // Nothing was refused, so n is past the last request: the picture must be whole and
            // larger values of n would add nothing.
            if (refused == 0) {
                EXPECT_EQ(p.rgba, whole.rgba);
                break;
            }
        }
    }
}

}  // namespace
