/*
 * Checks stroke outlines by drawing 16 x 16 icons and comparing rows and columns of alpha. The
 * lines lie on whole units and the strokes have even widths, so straight sides and butt or square
 * ends fall on pixel borders and give exactly 0 or 255. Covered turns a list of spans into such a
 * row; slanted or round parts are checked by alpha ranges or against a second drawing. One test
 * calls the cap division count directly, and two pass the image through by hand to read the edge
 * count or change the cap.
 */
#include "kivnet/svg/SvgStroke.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "SvgRasterTestSupport.h"

namespace {

using namespace kivnet;
using kivtest::Pixels;
using kivtest::Render;

class SvgStrokeTest : public kivtest::HostHeapTest {};

std::string Box16(const std::string& body) { return "<svg width=\"16\" height=\"16\">" + body + "</svg>"; }

// 255 where a column of the row is covered, 0 where it is not.
std::vector<int> Covered(const std::vector<int>& dashes) {
    std::vector<int> row(16, 0);
    // The numbers are pairs of first column and end column, the end not included: {3, 5, 11, 13}
    // sets columns 3, 4, 11 and 12. Ends must not exceed 16, the length of the row.
    for (size_t i = 0; i + 1 < dashes.size(); i += 2)
        for (int x = dashes[i]; x < dashes[i + 1]; ++x) row[size_t(x)] = 255;
    return row;
}

// The first argument is the radius, half the width. Even width 0 gets 2 divisions. At 1e30 the
// float radius plus 0.25 is the radius again, so the tolerance has no effect, and the upper bound
// has to limit the count.
TEST_F(SvgStrokeTest, HalfCircleDivisionsFollowTheWidth) {
    struct Case {
        float width;
        int ncap;
    } cases[] = {{10, 6}, {2, 3}, {1, 2}, {0, 2}, {1e30f, kSvgMaxCapDivisions},
                 {std::numeric_limits<float>::infinity(), kSvgMaxCapDivisions}};
    for (const Case& c : cases) EXPECT_EQ(SvgCapDivisions(c.width * 0.5f, 0.25f), c.ncap) << "width " << c.width;
}

// A width of 2 reaches 1 to each side of the path: the outer square spans 3 to 13 and the hole 5
// to 11. Rows 3 and 4 therefore cross the whole top side, and row 8 crosses only the two upright
// ones.
TEST_F(SvgStrokeTest, AClosedSquareRingHasSharpOuterCornersOneUnitOutside) {
    const Pixels p = Render(Box16("<rect x=\"4\" y=\"4\" width=\"8\" height=\"8\" fill=\"none\" stroke=\"black\" stroke-width=\"2\"/>"), 16, 16);
    EXPECT_EQ(p.AlphaRow(3), Covered({3, 13}));
    EXPECT_EQ(p.AlphaRow(4), Covered({3, 13}));
    EXPECT_EQ(p.AlphaRow(8), Covered({3, 5, 11, 13}));
    EXPECT_EQ(p.AlphaColumn(3), Covered({3, 13}));
    EXPECT_EQ(p.Alpha(2, 2), 0);
}

TEST_F(SvgStrokeTest, JoinsAndMiterLimitsShapeTheOuterCorner) {
    // The outer corner pixel of the top left corner: whole for a miter, cut across for a bevel.
    struct Case {
        const char* attributes;
        int minAlpha, maxAlpha;
    } cases[] = {
        {"", 255, 255},
        {" stroke-miterlimit=\"1.5\"", 255, 255},
        {" stroke-miterlimit=\"1.4\"", 100, 160},
        {" stroke-miterlimit=\"1\"", 100, 160},
        {" stroke-linejoin=\"bevel\"", 100, 160},
        {" stroke-linejoin=\"round\"", 100, 220},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        const Pixels p = Render(Box16(std::string("<rect x=\"4\" y=\"4\" width=\"8\" height=\"8\" fill=\"none\" "
                                                  "stroke=\"black\" stroke-width=\"2\"") + c.attributes + "/>"),
                                16, 16);
        EXPECT_GE(p.Alpha(3, 3), c.minAlpha);
        EXPECT_LE(p.Alpha(3, 3), c.maxAlpha);
        EXPECT_EQ(p.Alpha(4, 3), 255) << "beside the corner the side is whole";
    }
}

// The second path comes back to (4, 4) without Z and must match the closed one byte for byte,
// corner join included. The third stops one unit short, so its ends stay apart and pixel (3, 3) is
// left empty.
TEST_F(SvgStrokeTest, APathEndingAtItsStartIsStrokedAsClosed) {
    const std::string style = " fill=\"none\" stroke=\"black\" stroke-width=\"2\"/>";
    const Pixels closed = Render(Box16("<path d=\"M4 4 H12 V12 H4 Z\"" + style), 16, 16);
    const Pixels returning = Render(Box16("<path d=\"M4 4 H12 V12 H4 V4\"" + style), 16, 16);
    const Pixels open = Render(Box16("<path d=\"M4 4 H12 V12 H4 V5\"" + style), 16, 16);
    EXPECT_EQ(returning.rgba, closed.rgba);
    EXPECT_EQ(closed.Alpha(3, 3), 255);
    EXPECT_EQ(open.Alpha(3, 3), 0) << "an open path has butt ends there";
}

// The offset is taken modulo the pattern's length, here 6: 17 acts as 5 and -5 as 1. With 5 the
// path starts in the gap with 1 unit left, so dashes begin at 1, 7 and 13. An odd list is repeated
// to make it even: 1 1 2 becomes 1 1 2 1 1 2, with dashes at 0 to 1, 2 to 4 and 5 to 6, then again
// from 8. A pattern as fine as 0.1 0.1 is drawn as a solid line.
TEST_F(SvgStrokeTest, DashesFollowTheirPatternAndOffset) {
    struct Case {
        const char* dash;
        std::vector<int> covered;
    } cases[] = {
        {"stroke-dasharray=\"4 2\" stroke-dashoffset=\"5\"", {1, 5, 7, 11, 13, 16}},
        {"stroke-dasharray=\"4 2\" stroke-dashoffset=\"-5\"", {0, 3, 5, 9, 11, 15}},
        {"stroke-dasharray=\"4 2\" stroke-dashoffset=\"1\"", {0, 3, 5, 9, 11, 15}},
        {"stroke-dasharray=\"4 2\" stroke-dashoffset=\"17\"", {1, 5, 7, 11, 13, 16}},
        {"stroke-dasharray=\"3\"", {0, 3, 6, 9, 12, 15}},
        {"stroke-dasharray=\"3 3\"", {0, 3, 6, 9, 12, 15}},
        {"stroke-dasharray=\"1 1 2\"", {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}},
        {"stroke-dasharray=\"0.1 0.1\"", {0, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dash);
        const Pixels p =
            Render(Box16(std::string("<path d=\"M0 8 H16\" stroke=\"black\" stroke-width=\"2\" ") + c.dash + "/>"), 16, 16);
        EXPECT_EQ(p.AlphaRow(8), Covered(c.covered));
        EXPECT_EQ(p.AlphaRow(7), Covered(c.covered));
        EXPECT_EQ(p.AlphaRow(9), Covered({}));
    }
}

// The path is 15 long, so the second dash ends exactly where the path ends. Its square cap must
// still be drawn and fill column 15; the first dash reaches from 5 to 6.
TEST_F(SvgStrokeTest, EveryDashHasCapsTheLastOneToo) {
    struct Case {
        const char* cap;
        std::vector<int> covered;
    } cases[] = {
        {"butt", {0, 5, 10, 15}},
        {"square", {0, 6, 9, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        const Pixels p = Render(Box16(std::string("<path d=\"M0 8 H15\" stroke=\"black\" stroke-width=\"2\" "
                                                  "stroke-dasharray=\"5 5\" stroke-linecap=\"") + c.cap + "\"/>"),
                                16, 16);
        EXPECT_EQ(p.AlphaRow(8), Covered(c.covered));
    }
}

TEST_F(SvgStrokeTest, ADashedClosedPathIsWalkedBackToItsStart) {
    // Perimeter 32 from (4, 4): dashes on the top from x 4 to 8, the right side from y 4 to 8, the
    // bottom from x 12 to 8 and the left side from y 12 to 8; square caps reach 1 beyond each end.
    const std::string rect = "<rect x=\"4\" y=\"4\" width=\"8\" height=\"8\" fill=\"none\" stroke=\"black\" "
                             "stroke-width=\"2\" stroke-dasharray=\"4 4\" stroke-linecap=\"";
    const Pixels butt = Render(Box16(rect + "butt\"/>"), 16, 16);
    const Pixels square = Render(Box16(rect + "square\"/>"), 16, 16);
    EXPECT_EQ(butt.AlphaRow(3), Covered({4, 8}));
    // Columns 3 to 8 are the top dash with its caps. Columns 11 and 12 belong to the dash on the
    // right side, whose cap reaches up into this row.
    EXPECT_EQ(square.AlphaRow(3), Covered({3, 9, 11, 13}));
    EXPECT_EQ(butt.AlphaColumn(3), Covered({8, 12}));
    EXPECT_EQ(square.AlphaColumn(3), Covered({3, 5, 7, 13}));
    EXPECT_EQ(butt.AlphaRow(12), Covered({8, 12}));
}

TEST_F(SvgStrokeTest, ADashedPathFarOutOfThePictureCutsOnlyTheDashesThatCanShow) {
    // Each far path draws what its near twin draws: the twins start a whole number of 6-pixel
    // patterns closer, or end just outside. Only the dashes near the picture become edges (the
    // plain walk made hundreds of thousands of dashes here, seconds of work for a 16-pixel icon).
    struct Case {
        // The first pair starts 999996 apart, which is 166666 patterns of 6. The slanted pair is
        // 600030 and 30 long, a difference of 100000 patterns, so the dashes fall on the same
        // places inside the picture.
        const char* far;
        const char* near;
    } cases[] = {
        {"M-999998 8 H16", "M-2 8 H16"},
        {"M0 8 H999999", "M0 8 H40"},
        {"M-999998 8 H999999", "M-2 8 H40"},
        {"M8 -999998 V999999", "M8 -2 V40"},
        {"M-360006 -480008 L12 16", "M-6 -8 L12 16"},
        {"M4 4 H999999 V12 H-2", "M4 4 H30 V12 H-2"},
    };
    for (const Case& c : cases) {
        for (const char* cap : {"butt", "square", "round"}) {
            SCOPED_TRACE(std::string(c.far) + " " + cap);
            const auto icon = [cap](const char* d) {
                return Box16(std::string("<path d=\"") + d + "\" fill=\"none\" stroke=\"black\" stroke-width=\"2\" " +
                             "stroke-dasharray=\"4 2\" stroke-linecap=\"" + cap + "\"/>");
            };
            // Passed in by hand so that its edge count can be read after the drawing.
            kivnet::SvgRasterizerPtr rasterizer(kivtest::NewRasterizer());
            ASSERT_NE(rasterizer.Get(), nullptr);
            kivnet::SvgImageOwner far(kivtest::ParseSvg(icon(c.far)));
            const Pixels farPixels = kivtest::Rasterize(far.Get(), 16, 16, 1, nullptr, rasterizer.Get());
            EXPECT_LT(rasterizer.Get()->nedges, 2000);
            EXPECT_EQ(farPixels.rgba, Render(icon(c.near), 16, 16).rgba);
        }
    }
}

// Half the width is 3, so the caps reach from x = 1 to x = 15. Pixel (1, 5) is the corner that a
// square cap would fill; the circle around (4, 8) barely touches it.
TEST_F(SvgStrokeTest, RoundCapsReachHalfTheWidthBeyondTheEnds) {
    const Pixels p = Render(Box16("<path d=\"M4 8 H12\" stroke=\"black\" stroke-width=\"6\" stroke-linecap=\"round\"/>"), 16, 16);
    EXPECT_EQ(p.Alpha(8, 5), 255);
    EXPECT_GT(p.Alpha(1, 8), 0) << "the cap reaches x = 1";
    EXPECT_EQ(p.Alpha(0, 8), 0);
    EXPECT_LT(p.Alpha(1, 5), 128) << "round, not square";
    EXPECT_GT(p.Alpha(14, 8), 0);
}

TEST_F(SvgStrokeTest, AnUnknownCapDrawsNoCap) {
    kivnet::SvgImageOwner image(kivtest::ParseSvg(Box16("<path d=\"M4 8 H12\" stroke=\"black\" stroke-width=\"4\"/>")));
    const Pixels butt = kivtest::Rasterize(image.Get(), 16, 16, 1);
    // The value is written into the parsed image after a first drawing with the default butt cap,
    // so the cap is the only difference between the two pictures.
    image.Get()->shapes->strokeLineCap = 3;
    const Pixels none = kivtest::Rasterize(image.Get(), 16, 16, 1);
    EXPECT_EQ(butt.AlphaRow(7), Covered({4, 12}));
    EXPECT_EQ(none.AlphaRow(7), Covered({})) << "the sides alone cancel out";
}

}  // namespace
