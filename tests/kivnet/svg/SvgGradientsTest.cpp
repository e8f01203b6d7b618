/*
 * Parses small SVG texts and checks the shapes that come back: which paint a url(#id) reference
 * resolves to, how gradient stops are ordered and coloured, and how the gradient matrix and the
 * view box place points. Test bodies are mostly assembled from a shared filled rect and a two-stop
 * helper, wrapped by InBox, parsed by ParseSvg and listed with ShapesOf. Gradient tests confirm
 * the paint type before they look at the gradient, since an unresolved reference ends as
 * kSvgPaintNone. The last two tests turn from gradients to the size of the image and the mapping
 * of the view box onto it.
 */
#include "kivnet/svg/SvgGradients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "SvgTestSupport.h"

namespace {

using namespace kivnet;
using kivtest::InBox;
using kivtest::ParseSvg;
using kivtest::ShapesOf;

class SvgGradientsTest : public kivtest::HostHeapTest {};

// The rect refers to id g and may stand before or after the gradient in a body, which lets a case
// choose a forward or a backward reference. In bounding-box units its 10 by 10 size is also the
// length the gradient is stretched over.
const std::string kFilled = "<rect width=\"10\" height=\"10\" fill=\"url(#g)\"/>";

// Gives no stop-opacity, so the stops come out fully opaque. The first colour lands at offset 0,
// which is how a case tells whose stops a shape received.
std::string Stops(const char* first, const char* second) {
    return std::string("<stop offset=\"0\" stop-color=\"") + first + "\"/><stop offset=\"1\" stop-color=\"" + second +
           "\"/>";
}

// A gradient without stops takes them from the one it links to but keeps its own kind: linear g
// pointing at radial h stays linear and starts with h's blue. A reference that finds no stops,
// whether through a cycle, a missing id or an empty one, leaves the shape with no paint at all,
// not with a gradient of zero stops. When an id is repeated, the later gradient wins, so its blue
// is expected first.
TEST_F(SvgGradientsTest, ReferencesResolveAfterTheWholeText) {
    struct Case {
        const char* name;
        std::string body;
        int8_t type;
        // Red sits in the low byte, so "red" is 0x0000FF and "blue" is 0xFF0000. Alpha is in the
        // top byte; the loop masks it off here and checks it separately.
        uint32_t firstStop;  // colour without alpha
    } cases[] = {
        {"forward reference", kFilled + "<linearGradient id=\"g\">" + Stops("red", "blue") + "</linearGradient>",
         kSvgPaintLinearGradient, 0x0000FF},
        {"inside defs", "<defs><radialGradient id=\"g\">" + Stops("blue", "red") + "</radialGradient></defs>" + kFilled,
         kSvgPaintRadialGradient, 0xFF0000},
        {"stops borrowed", "<linearGradient id=\"g\" xlink:href=\"#h\"/><radialGradient id=\"h\">" +
                               Stops("blue", "red") + "</radialGradient>" + kFilled,
         kSvgPaintLinearGradient, 0xFF0000},
        {"two-way cycle", "<linearGradient id=\"g\" xlink:href=\"#h\"/><linearGradient id=\"h\" xlink:href=\"#g\"/>" +
                              kFilled,
         kSvgPaintNone, 0},
        {"self reference", "<linearGradient id=\"g\" xlink:href=\"#g\"/>" + kFilled, kSvgPaintNone, 0},
        {"missing record", "<linearGradient id=\"g\" xlink:href=\"#nothing\"/>" + kFilled, kSvgPaintNone, 0},
        {"empty reference", "<linearGradient id=\"g\" xlink:href=\"\"/>" + kFilled, kSvgPaintNone, 0},
        // Nothing behind the empty value is read: here the attribute name after it would name " id".
        {"empty reference before another attribute", "<linearGradient id=\" id\">" + Stops("red", "blue") +
                                                         "</linearGradient><linearGradient xlink:href=\"\" id=\"g\"/>" +
                                                         kFilled,
         kSvgPaintNone, 0},
        {"no such id", "<linearGradient id=\"other\">" + Stops("red", "blue") + "</linearGradient>" + kFilled,
         kSvgPaintNone, 0},
        {"empty url", "<linearGradient id=\"\">" + Stops("red", "blue") +
                          "</linearGradient><rect width=\"10\" height=\"10\" fill=\"url(#\"/>",
         kSvgPaintNone, 0},
        {"repeated id keeps the newest", "<linearGradient id=\"g\">" + Stops("red", "blue") +
                                             "</linearGradient><linearGradient id=\"g\">" + Stops("blue", "red") +
                                             "</linearGradient>" + kFilled,
         kSvgPaintLinearGradient, 0xFF0000},
        {"stop before any gradient", "<stop offset=\"0\" stop-color=\"red\"/>" + kFilled, kSvgPaintNone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvgImageOwner image(ParseSvg(InBox(c.body)));
        auto shapes = ShapesOf(image.Get());
        ASSERT_EQ(shapes.size(), 1u);
        ASSERT_EQ(shapes[0]->fill.type, c.type);
        // With no paint there are no stops to compare, so the gradient is left alone.
        if (c.type == kSvgPaintNone) continue;
        const SvgGradient* g = shapes[0]->fill.gradient;
        // Both stops must be there before stops[0] is indexed; in the borrowed case they come from
        // the linked gradient.
        ASSERT_EQ(g->nstops, 2);
        EXPECT_EQ(g->stops[0].color & 0xFFFFFF, c.firstStop);
        EXPECT_EQ(kivtest::Alpha(g->stops[0].color), 255u);
    }
}

TEST_F(SvgGradientsTest, ReferenceChainsEndAfter32Steps) {
    // The two counts sit on either side of the limit. With 32 links, g0 to g31 are empty and g32
    // holds the stops, so 32 steps from g0 reach them; with 33 the stops lie in g33, one step too
    // far, and the fill becomes none.
    for (int links : {32, 33}) {
        SCOPED_TRACE(links);
        std::string body;
        for (int i = 0; i < links; ++i) {
            // Each of these gradients has a link and no stops of its own, which forces the lookup
            // to go on to the next.
            body += "<linearGradient id=\"g" + std::to_string(i) + "\" xlink:href=\"#g" + std::to_string(i + 1) + "\"/>";
        }
        body += "<linearGradient id=\"g" + std::to_string(links) + "\">" + Stops("red", "blue") + "</linearGradient>";
        body += "<rect width=\"10\" height=\"10\" fill=\"url(#g0)\"/>";
        SvgImageOwner image(ParseSvg(InBox(body)));
        auto shapes = ShapesOf(image.Get());
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0]->fill.type, links == 32 ? kSvgPaintLinearGradient : kSvgPaintNone);
    }
}

// The input offsets are 0.5, 20%, 0.5 and 1.5, and the expected order is 0.2, 0.5, 0.5, 1.5. Red
// and blue share 0.5, so red must stay ahead of blue as in the text; a sort that isn't stable
// could swap them.
TEST_F(SvgGradientsTest, StopsSortByOffsetKeepingDocumentOrderOnTies) {
    SvgImageOwner image(ParseSvg(InBox(
        "<linearGradient id=\"g\"><stop offset=\"0.5\" stop-color=\"red\"/><stop offset=\"20%\" stop-color=\"lime\" "
        "stop-opacity=\"0.5\"/><stop style=\"stop-color:blue\" offset=\"0.5\"/><stop offset=\"1.5\"/></linearGradient>" +
        kFilled)));
    auto shapes = ShapesOf(image.Get());
    ASSERT_EQ(shapes.size(), 1u);
    ASSERT_EQ(shapes[0]->fill.type, kSvgPaintLinearGradient);
    const SvgGradient* g = shapes[0]->fill.gradient;
    ASSERT_EQ(g->nstops, 4);
    // An opacity of 0.5 gives 0.5 * 255 = 127.5, cut to 127. The offset 1.5 is kept as written,
    // not clamped to 1, and a stop without a colour is opaque black. Blue arrives through a style
    // attribute and must count the same as stop-color.
    const struct {
        float offset;
        SvgColor color;
    } expected[] = {{0.2f, SvgRgb(0, 255, 0) | 127u << 24},
                    {0.5f, SvgRgb(255, 0, 0) | 255u << 24},
                    {0.5f, SvgRgb(0, 0, 255) | 255u << 24},
                    {1.5f, SvgRgb(0, 0, 0) | 255u << 24}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(g->stops[i].offset, expected[i].offset) << "stop " << i;
        EXPECT_EQ(g->stops[i].color, expected[i].color) << "stop " << i;
    }
}

// Where a point of the image lands in the gradient's unit space.
void ToUnit(const SvgGradient* g, float x, float y, float* u, float* v) { SvgXformPoint(u, v, x, y, g->xform); }

TEST_F(SvgGradientsTest, GeometryMapsPixelsIntoTheUnitSpace) {
    struct Case {
        const char* name;
        std::string body;
        // The point (x, y) is in image pixels. For a linear gradient v runs along it, 0 at the
        // start and 1 at the end, while u runs across it in the same unit with the sign turned:
        // over a box from 10 to 30, the point (30, 20) gives v = (30 - 10) / 20 = 1 and u = -(20 -
        // 10) / 20 = -0.5. For a radial one both are distances from the centre in radii: (1 - 0.5)
        // / 0.5 = 1.
        float x, y, u, v;
    } cases[] = {
        {"linear over the bounding box", "<linearGradient id=\"g\">" + Stops("red", "blue") + "</linearGradient>" +
                                             "<rect x=\"10\" y=\"10\" width=\"20\" height=\"20\" fill=\"url(#g)\"/>",
         30, 20, -0.5f, 1},
        {"linear start", "<linearGradient id=\"g\">" + Stops("red", "blue") + "</linearGradient>" +
                             "<rect x=\"10\" y=\"10\" width=\"20\" height=\"20\" fill=\"url(#g)\"/>",
         10, 10, 0, 0},
        {"linear in user space", "<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" x2=\"50\">" +
                                     Stops("red", "blue") + "</linearGradient>" + kFilled,
         50, 0, 0, 1},
        {"radial", "<radialGradient id=\"g\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\" gradientUnits=\"userSpaceOnUse\">" +
                       Stops("red", "blue") + "</radialGradient>" + kFilled,
         1, 0.5f, 1, 0},
        {"gradient transform", "<linearGradient id=\"g\" gradientTransform=\"translate(10)\">" + Stops("red", "blue") +
                                   "</linearGradient>" + kFilled,
         20, 0, 0, 1},
        {"shape transform", "<linearGradient id=\"g\">" + Stops("red", "blue") + "</linearGradient>" +
                                "<rect transform=\"translate(10 0)\" width=\"10\" height=\"10\" fill=\"url(#g)\"/>",
         20, 0, 0, 1},
        {"view-box scale", "<linearGradient id=\"g\">" + Stops("red", "blue") + "</linearGradient>" + kFilled, 10, 0,
         0, 1},
    };
    // The gradient transform case shows that translate(10) shifts by ten user units, not ten box
    // widths: (20 - 10) / 10 = 1. Moving the shape by the same amount gives the same result,
    // because the gradient follows its shape.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvgImageOwner image(ParseSvg(InBox(c.body)));
        auto shapes = ShapesOf(image.Get());
        ASSERT_EQ(shapes.size(), 1u);
        // The comparison lets linear and radial paints through alike, as the table holds both.
        ASSERT_GE(shapes[0]->fill.type, kSvgPaintLinearGradient);
        float u, v;
        ToUnit(shapes[0]->fill.gradient, c.x, c.y, &u, &v);
        EXPECT_NEAR(u, c.u, 1e-4);
        EXPECT_NEAR(v, c.v, 1e-4);
    }
    // Drawn at twice the view box, a pixel twice as far lands on the same place.
    SvgImageOwner image(ParseSvg("<svg width=\"20\" height=\"20\" viewBox=\"0 0 10 10\"><linearGradient id=\"g\">" +
                                 Stops("red", "blue") + "</linearGradient>" + kFilled + "</svg>"));
    auto shapes = ShapesOf(image.Get());
    ASSERT_EQ(shapes.size(), 1u);
    float u, v;
    // The scale is 20 / 10 = 2, so pixel 20 is user coordinate 10, the right edge of the rect and
    // the end of the gradient.
    ToUnit(shapes[0]->fill.gradient, 20, 0, &u, &v);
    EXPECT_NEAR(v, 1, 1e-4);
}

// A matrix with radius 0 has no inverse, so the forward one stays: its scale entries are 0 and its
// offset is the centre, half of the 10 wide box, which is 5. Dividing the focal point by that
// radius is impossible too, so fx and fy become 0 despite the 3 and 4 in the text.
TEST_F(SvgGradientsTest, ARadiusOfZeroStaysUninvertedWithNoFocalRatio) {
    SvgImageOwner image(ParseSvg(InBox("<radialGradient id=\"g\" r=\"0\" fx=\"3\" fy=\"4\">" + Stops("red", "blue") +
                                       "</radialGradient>" + kFilled +
                                       "<radialGradient id=\"h\" r=\"0.5\" fx=\"0.25\" fy=\"0.5\" "
                                       "gradientUnits=\"userSpaceOnUse\">" +
                                       Stops("red", "blue") +
                                       "</radialGradient><rect width=\"10\" height=\"10\" stroke=\"url(#h)\"/>")));
    auto shapes = ShapesOf(image.Get());
    ASSERT_EQ(shapes.size(), 2u);
    ASSERT_EQ(shapes[0]->fill.type, kSvgPaintRadialGradient);
    const SvgGradient* g = shapes[0]->fill.gradient;
    EXPECT_FLOAT_EQ(g->xform[0], 0);
    EXPECT_FLOAT_EQ(g->xform[3], 0);
    EXPECT_FLOAT_EQ(g->xform[4], 5) << "the centre stays where the composition put it";
    EXPECT_FLOAT_EQ(g->fx, 0);
    EXPECT_FLOAT_EQ(g->fy, 0);
    ASSERT_EQ(shapes[1]->stroke.type, kSvgPaintRadialGradient);
    // The focal point is stored divided by the radius: 0.25 / 0.5 = 0.5 and 0.5 / 0.5 = 1.
    EXPECT_FLOAT_EQ(shapes[1]->stroke.gradient->fx, 0.5f);
    EXPECT_FLOAT_EQ(shapes[1]->stroke.gradient->fy, 1);
    // A rect that names no fill keeps a plain colour; the gradient on its stroke must not spread
    // to the fill.
    EXPECT_EQ(shapes[1]->fill.type, kSvgPaintColor);
}

// scale(0) can't be inverted, yet the fill must still resolve to a gradient. The expected spread
// of 1 stands for reflect.
TEST_F(SvgGradientsTest, SpreadAndASingularShapeTransform) {
    SvgImageOwner image(ParseSvg(InBox("<linearGradient id=\"g\" spreadMethod=\"reflect\">" + Stops("red", "blue") +
                                       "</linearGradient><rect transform=\"scale(0)\" width=\"10\" height=\"10\" "
                                       "fill=\"url(#g)\"/>")));
    auto shapes = ShapesOf(image.Get());
    ASSERT_EQ(shapes.size(), 1u);
    ASSERT_EQ(shapes[0]->fill.type, kSvgPaintLinearGradient);
    EXPECT_EQ(shapes[0]->fill.gradient->spread, 1);
    EXPECT_FLOAT_EQ(shapes[0]->xform[0], 1) << "a singular shape transform becomes the identity";
    EXPECT_FLOAT_EQ(shapes[0]->xform[3], 1);
}

// Without preserveAspectRatio the axes scale apart: 24 by 24 into 48 by 24 gives 2 and 1. Meet
// takes the smaller scale, 1, and centres the spare width: 24 + (48 - 24) / 2 = 36. Slice takes
// the larger, 2, so the picture is 48 wide in 24 and shifts by -12: 48 - 12 = 36. With neither
// size nor view box, the shape's own bounds set both, so the rect at (5, 5) moves to the origin. A
// nested svg overwrites the outer size.
TEST_F(SvgGradientsTest, TheViewBoxMapsOntoTheImage) {
    struct Case {
        const char* name;
        std::string text;
        float width, height;
        float x, y;  // where the view box's point (24, 24) lands, or the rect's first point
        // A stroke of the default width 1 scales by the mean of the two axis scales: the stretched
        // case gives (2 + 1) / 2 = 1.5.
        float strokeWidth;
    } cases[] = {
        {"stretched", "<svg viewBox=\"0 0 24 24\" width=\"48\" height=\"24\"><path d=\"M24 24 L0 0\"/></svg>", 48, 24,
         48, 24, 1.5f},
        {"meet, centred", "<svg viewBox=\"0 0 24 24\" width=\"48\" height=\"24\" preserveAspectRatio=\"xMidYMid meet\">"
                          "<path d=\"M24 24 L0 0\"/></svg>",
         48, 24, 36, 24, 1},
        {"slice", "<svg viewBox=\"0 0 24 12\" width=\"24\" height=\"24\" preserveAspectRatio=\"xMidYMid slice\">"
                  "<path d=\"M24 24 L0 0\"/></svg>",
         24, 24, 36, 48, 2},
        {"no size and no view box", "<svg><rect x=\"5\" y=\"5\" width=\"10\" height=\"20\"/></svg>", 10, 20, 0, 0, 1},
        {"a size and no view box", "<svg width=\"10\" height=\"10\"><path d=\"M24 24 L0 0\"/></svg>", 10, 10, 24, 24,
         1},
        {"view box and no size", "<svg viewBox=\"0 0 24 24\"><path d=\"M24 24 L0 0\"/></svg>", 24, 24, 24, 24, 1},
        {"nested svg sets again", "<svg viewBox=\"0 0 24 24\" width=\"48\" height=\"48\"><svg width=\"24\" height=\"24\"/>"
                                  "<path d=\"M24 24 L0 0\"/></svg>",
         24, 24, 24, 24, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvgImageOwner image(ParseSvg(c.text));
        ASSERT_NE(image.Get(), nullptr);
        EXPECT_FLOAT_EQ(image.Get()->width, c.width);
        EXPECT_FLOAT_EQ(image.Get()->height, c.height);
        auto shapes = ShapesOf(image.Get());
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_FLOAT_EQ(shapes[0]->paths->pts[0], c.x);
        EXPECT_FLOAT_EQ(shapes[0]->paths->pts[1], c.y);
        EXPECT_FLOAT_EQ(shapes[0]->strokeWidth, c.strokeWidth);
        // The bounds must be scaled together with the points. In the stretched case the first
        // point moves to x = 48, so a right bound left at 24 would fail here.
        EXPECT_LE(shapes[0]->bounds[0], shapes[0]->paths->pts[0]);
        EXPECT_GE(shapes[0]->bounds[2], shapes[0]->paths->pts[0]);
    }
}

// Empty text is no parse failure: an image still comes back, and with no shape to take bounds
// from, its size is 0 by 0.
TEST_F(SvgGradientsTest, AnImageWithoutShapesIsEmpty) {
    SvgImageOwner image(ParseSvg(""));
    ASSERT_NE(image.Get(), nullptr);
    EXPECT_FLOAT_EQ(image.Get()->width, 0);
    EXPECT_FLOAT_EQ(image.Get()->height, 0);
    EXPECT_EQ(image.Get()->shapes, nullptr);
}

}  // namespace
