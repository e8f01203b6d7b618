/*
 * Checks how path data and the basic shapes turn into chains of cubic curves, and how a shape gets
 * its bounds, paints and stroke lengths. Apart from SvgCurveBounds, which is called directly, the
 * tests parse elements wrapped by InBox and read the result through ShapesOf and PathsOf. PointsOf
 * and EndsOf copy the raw coordinates into Points, so that a test can name them by index. In the
 * counts, a path has one start point and three more for each segment.
 */
#include "kivnet/svg/SvgPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "SvgTestSupport.h"

namespace {

using namespace kivnet;
using kivtest::InBox;
using kivtest::ParseSvg;
using kivtest::PathsOf;
using kivtest::ShapesOf;

class SvgPathsTest : public kivtest::HostHeapTest {};

struct Point {
    float x, y;
};

std::vector<Point> PointsOf(const SvgPath* path) {
    std::vector<Point> points;
    for (int i = 0; i < path->npts; ++i) points.push_back({path->pts[i * 2], path->pts[i * 2 + 1]});
    return points;
}

// Ends of the cubic segments of a path (its start included).
std::vector<Point> EndsOf(const SvgPath* path) {
    std::vector<Point> ends;
    // Each segment adds two control points and an end, so the ends are points 0, 3, 6 and so on.
    // The controls are left out because they may lie off the curve.
    for (int i = 0; i < path->npts; i += 3) ends.push_back({path->pts[i * 2], path->pts[i * 2 + 1]});
    return ends;
}

// Lines become cubics with their controls at the thirds. Closing adds a segment back to the start:
// "M0 0 20 0 20 20 z" has 1 + 2 x 3 + 3 = 10 points. Drawing on after z opens a second path, and a
// command before the first M, or one short of numbers at the end, adds nothing.
TEST_F(SvgPathsTest, PathDataMakesCubicChains) {
    struct Case {
        const char* d;
        std::vector<int> npts;  // per path in document order; empty: no shape
        std::vector<bool> closed;
        // For "Q10 0 10 10" from (0, 0) the cubic's controls lie two thirds of the way from each
        // end to (10, 0): (6.667, 0) and (10, 3.333).
        std::vector<Point> firstPathPoints;  // when given, every point of the first path
        Point firstEnd;                      // the last point of the last path
    } cases[] = {
        {"M10 10 L20 10", {4}, {false}, {{10, 10}, {13.333333f, 10}, {16.666666f, 10}, {20, 10}}, {20, 10}},
        {"M0 0 20 0 20 20 z", {10}, {true}, {}, {0, 0}},
        {"L10 10", {}, {}, {}, {}},
        {"Z M0 0 L5 0", {4}, {false}, {}, {5, 0}},
        {"M0 0 H10 V10 h-10 z", {13}, {true}, {}, {0, 0}},
        {"m1 1 2 2", {4}, {false}, {}, {3, 3}},
        {"M0 0 Q10 0 10 10", {4}, {false}, {{0, 0}, {6.666667f, 0}, {10, 3.333333f}, {10, 10}}, {10, 10}},
        {"M0 0 C0 10 10 10 10 0 S20 -10 20 0", {7}, {false}, {}, {20, 0}},
        {"M0 0 L10 0 M20 20 L30 20", {4, 4}, {false, false}, {}, {30, 20}},
        {"M0 0 X 5 5 L10 0", {4}, {false}, {}, {10, 0}},
        {"M0 0 L10 0 z L5 5", {7, 4}, {true, false}, {}, {5, 5}},
        {"M0 0 L10 0 L", {4}, {false}, {}, {10, 0}},
        {"M0,0,10,0,10,10", {7}, {false}, {}, {10, 10}},
        {"M0 0 A0 5 0 0 1 10 0", {4}, {false}, {}, {10, 0}},
        {"M1e1 0 L2e1 0", {4}, {false}, {}, {20, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        SvgImageOwner image(ParseSvg(InBox(std::string("<path d=\"") + c.d + "\"/>")));
        auto shapes = ShapesOf(image.Get());
        if (c.npts.empty()) {
            EXPECT_TRUE(shapes.empty());
            continue;
        }
        ASSERT_EQ(shapes.size(), 1u);
        auto paths = PathsOf(shapes[0]);
        ASSERT_EQ(paths.size(), c.npts.size());
        for (size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(paths[i]->npts, c.npts[i]) << "path " << i;
            EXPECT_EQ(paths[i]->closed != 0, c.closed[i]) << "path " << i;
        }
        auto first = PointsOf(paths[0]);
        for (size_t i = 0; i < c.firstPathPoints.size() && i < first.size(); ++i) {
            EXPECT_NEAR(first[i].x, c.firstPathPoints[i].x, 1e-4) << "point " << i;
            EXPECT_NEAR(first[i].y, c.firstPathPoints[i].y, 1e-4) << "point " << i;
        }
        auto last = PointsOf(paths.back()).back();
        EXPECT_NEAR(last.x, c.firstEnd.x, 1e-4);
        EXPECT_NEAR(last.y, c.firstEnd.y, 1e-4);
    }
}

// The new control is the last one mirrored in the current point: (10, 10) about (10, 0) gives (10,
// -10). After a line there is none to mirror and the current point is used. For T the mirrored
// quadratic control is (15, -5), and the cubic's control lies two thirds of the way to it from
// (10, 0).
TEST_F(SvgPathsTest, SmoothCommandsReflectTheLastControlPoint) {
    struct Case {
        const char* d;
        int point;  // index of the first control point of the smooth segment
        Point control;
    } cases[] = {
        {"M0 0 C0 10 10 10 10 0 S20 -10 20 0", 4, {10, -10}},
        {"M0 0 L10 0 S20 10 20 0", 4, {10, 0}},
        {"M0 0 Q5 5 10 0 T20 0", 4, {10 + 2.0f / 3 * 5, -2.0f / 3 * 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        SvgImageOwner image(ParseSvg(InBox(std::string("<path d=\"") + c.d + "\"/>")));
        auto shapes = ShapesOf(image.Get());
        ASSERT_EQ(shapes.size(), 1u);
        auto points = PointsOf(PathsOf(shapes[0])[0]);
        ASSERT_GT(points.size(), size_t(c.point));
        EXPECT_NEAR(points[c.point].x, c.control.x, 1e-4);
        EXPECT_NEAR(points[c.point].y, c.control.y, 1e-4);
    }
}

// "1010" in the first case is two one-digit flags, 1 and 0, and then the x of 10. A radius of 1
// cannot span a chord of 10, so it grows to half the chord, 5. The sweep flag picks the side: 0
// passes below the chord at y = 5, 1 above it at y = -5.
TEST_F(SvgPathsTest, ArcsFollowTheCircleThroughBothEnds) {
    struct Case {
        const char* d;
        Point centre;
        float radius;
        Point end;
        float farY;  // the y of the arc's point farthest from the chord (y grows downwards)
    } cases[] = {
        {"M0 0 a5 5 0 1010 0", {5, 0}, 5, {10, 0}, 5},
        {"M0 0 A1 1 0 0 1 10 0", {5, 0}, 5, {10, 0}, -5},  // radii too small: enlarged
        {"M0 0 A5 5 0 0 0 10 0", {5, 0}, 5, {10, 0}, 5},
        {"M0 0 A5 5 0 0 1 10 0", {5, 0}, 5, {10, 0}, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        SvgImageOwner image(ParseSvg(InBox(std::string("<path d=\"") + c.d + "\"/>")));
        auto shapes = ShapesOf(image.Get());
        ASSERT_EQ(shapes.size(), 1u);
        auto ends = EndsOf(PathsOf(shapes[0])[0]);
        ASSERT_GE(ends.size(), 3u);
        for (const Point& p : ends) EXPECT_NEAR(std::hypot(p.x - c.centre.x, p.y - c.centre.y), c.radius, 1e-3);
        // The exact bounds of the curves reach the top or the bottom of the circle.
        const float far = c.farY > 0 ? shapes[0]->bounds[3] : shapes[0]->bounds[1];
        EXPECT_NEAR(ends.back().x, c.end.x, 1e-3);
        EXPECT_NEAR(ends.back().y, c.end.y, 1e-3);
        // Looser than the checks on the ends, as cubics only come close to a circle between their
        // ends.
        EXPECT_NEAR(far, c.farY, 0.01);
        EXPECT_NEAR(c.farY > 0 ? shapes[0]->bounds[1] : shapes[0]->bounds[3], 0, 1e-4) << "a half circle";
    }
}

// A closed outline counts its closing segment even where that has no length: a circle is 1 + 4 x 3
// + 3 = 16 points and a rounded rect 1 + 8 x 3 + 3 = 28. A rect's missing rx or ry is taken from
// the other, and a radius stops at half the side, so rx 8 on 10 starts at x = 5. Very small radii
// give sharp corners, with a lower limit for rx than for ry.
TEST_F(SvgPathsTest, BasicShapesBecomeOutlines) {
    struct Case {
        const char* element;
        int npts;  // 0: no shape
        bool closed;
        Point first;
        float bounds[4];
    } cases[] = {
        {"<rect width=\"10\" height=\"10\" rx=\"8\"/>", 28, true, {5, 0}, {0, 0, 10, 10}},
        {"<rect width=\"10\" height=\"10\" rx=\"0.000005\"/>", 13, true, {0, 0}, {0, 0, 10, 10}},
        {"<rect width=\"10\" height=\"10\" rx=\"1\" ry=\"0.00005\"/>", 13, true, {0, 0}, {0, 0, 10, 10}},
        {"<rect width=\"10\" height=\"10\" rx=\"0.00002\" ry=\"0.0002\"/>", 28, true, {0.00002f, 0}, {0, 0, 10, 10}},
        {"<rect x=\"2\" y=\"3\" width=\"4\" height=\"6\" ry=\"1\"/>", 28, true, {3, 3}, {2, 3, 6, 9}},
        {"<rect width=\"0\" height=\"10\"/>", 0, false, {}, {}},
        {"<rect width=\"10\" height=\"10\" rx=\"-3\"/>", 28, true, {3, 0}, {0, 0, 10, 10}},
        {"<circle cx=\"10\" cy=\"10\" r=\"-5\"/>", 16, true, {15, 10}, {5, 5, 15, 15}},
        {"<circle cx=\"10\" cy=\"10\" r=\"0\"/>", 0, false, {}, {}},
        {"<ellipse cx=\"10\" cy=\"10\" rx=\"4\" ry=\"2\"/>", 16, true, {14, 10}, {6, 8, 14, 12}},
        {"<ellipse cx=\"10\" cy=\"10\" rx=\"4\"/>", 0, false, {}, {}},
        {"<line x1=\"1\" y1=\"2\" x2=\"7\" y2=\"8\"/>", 4, false, {1, 2}, {1, 2, 7, 8}},
        {"<polyline points=\"5,5\"/>", 0, false, {}, {}},
        {"<polyline points=\"0,0 10,0 10\"/>", 4, false, {0, 0}, {0, 0, 10, 0}},
        {"<polyline points=\"0,0 a,10\"/>", 4, false, {0, 0}, {0, 0, 0, 10}},
        {"<polygon points=\"0,0 10,0 10,10\"/>", 10, true, {0, 0}, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        SvgImageOwner image(ParseSvg(InBox(c.element)));
        auto shapes = ShapesOf(image.Get());
        if (!c.npts) {
            EXPECT_TRUE(shapes.empty());
            continue;
        }
        ASSERT_EQ(shapes.size(), 1u);
        auto paths = PathsOf(shapes[0]);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0]->npts, c.npts);
        EXPECT_EQ(paths[0]->closed != 0, c.closed);
        // Tight enough to tell the start at x = 0.00002 of the tiny rounded corner from the 0 of a
        // sharp one.
        EXPECT_NEAR(paths[0]->pts[0], c.first.x, 1e-6);
        EXPECT_NEAR(paths[0]->pts[1], c.first.y, 1e-6);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(shapes[0]->bounds[i], c.bounds[i], 1e-4) << "bound " << i;
    }
}

TEST_F(SvgPathsTest, RoundedCornersStopShortOfTheCorner) {
    SvgImageOwner image(ParseSvg(InBox("<rect width=\"10\" height=\"10\" rx=\"2\"/>")));
    auto shapes = ShapesOf(image.Get());
    ASSERT_EQ(shapes.size(), 1u);
    auto points = PointsOf(shapes[0]->paths);
    // After the top edge's line (points 0-3), the top-right corner: controls 0.44771522 r short.
    EXPECT_NEAR(points[4].x, 10 - 2 * 0.44771522f, 1e-5);
    EXPECT_NEAR(points[4].y, 0, 1e-6);
    EXPECT_NEAR(points[5].x, 10, 1e-6);
    EXPECT_NEAR(points[5].y, 2 * 0.44771522f, 1e-5);
    EXPECT_NEAR(points[6].x, 10, 1e-6);
    EXPECT_NEAR(points[6].y, 2, 1e-6);
}

// The control points may lie well outside the curve: the first one has controls at y = 20 and -20
// but stays within about 5.8 of 0. The list also has a curve shrunk to one point and straight
// ones, where the search for extremes has no true quadratic to solve.
TEST_F(SvgPathsTest, CurveBoundsMatchADenseSampling) {
    const float curves[][8] = {
        {0, 0, 10, 20, 20, -20, 30, 0}, {0, 0, -10, 5, 40, 5, 30, 0}, {0, 0, 0, 10, 10, 10, 10, 0},
        {5, 5, 5, 5, 5, 5, 5, 5},       {0, 0, 30, 0, -20, 0, 10, 0}, {0, 0, 1, 1, 2, 2, 3, 3},
        {0, 0, 10, 0, 10, 10, 0, 10},
    };
    for (const auto& c : curves) {
        SCOPED_TRACE(testing::Message() << c[0] << "," << c[1] << " " << c[2] << "," << c[3] << " " << c[4] << ","
                                        << c[5] << " " << c[6] << "," << c[7]);
        float b[4];
        SvgCurveBounds(b, c);
        float lo[2] = {c[0], c[1]}, hi[2] = {c[0], c[1]};
        for (int k = 0; k <= 100000; ++k) {
            // t comes from the whole number k, so no rounding adds up and the last sample is
            // exactly t = 1.
            const double t = k / 100000.0, it = 1 - t;
            for (int i = 0; i < 2; ++i) {
                const double v = it * it * it * c[i] + 3 * it * it * t * c[2 + i] + 3 * it * t * t * c[4 + i] +
                                 t * t * t * c[6 + i];
                lo[i] = std::min(lo[i], float(v));
                hi[i] = std::max(hi[i], float(v));
            }
        }
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(b[i], lo[i], 1e-3);
            EXPECT_NEAR(b[2 + i], hi[i], 1e-3);
        }
    }
}

// The group's scale of 2 applies to lengths as well as points: width 3 becomes 6, dashes 1 and 2
// become 2 and 4, and x = 1 becomes 2 + 5 = 7. Its id and paints reach the path inside.
TEST_F(SvgPathsTest, TheShapeTakesTheStateAndScalesItsLengths) {
    SvgImageOwner image(ParseSvg(InBox(
        "<g transform=\"translate(5 0) scale(2)\" stroke=\"red\" stroke-width=\"3\" stroke-dasharray=\"1,2\" "
        "stroke-dashoffset=\"1\" fill=\"url(#none)\" id=\"s1\"><path d=\"M0 0 L1 0\"/></g>"
        "<path transform=\"scale(1 3)\" stroke-width=\"1\" d=\"M0 0 L1 0\"/>")));
    auto shapes = ShapesOf(image.Get());
    ASSERT_EQ(shapes.size(), 2u);
    const SvgShape* s = shapes[0];
    EXPECT_FLOAT_EQ(s->strokeWidth, 6);
    EXPECT_FLOAT_EQ(s->strokeDashOffset, 2);
    ASSERT_EQ(s->strokeDashCount, 2);
    EXPECT_FLOAT_EQ(s->strokeDashArray[0], 2);
    EXPECT_FLOAT_EQ(s->strokeDashArray[1], 4);
    EXPECT_STREQ(s->id, "s1");
    EXPECT_FLOAT_EQ(s->paths->pts[0], 5) << "points go through the transform in force";
    EXPECT_FLOAT_EQ(s->paths->pts[6], 7);
    EXPECT_EQ(s->fill.type, kSvgPaintNone) << "a reference to no gradient ends as no paint";
    // The name in the reference is kept on the shape even though the paint ends as none.
    EXPECT_STREQ(s->fillGradient, "none");
    EXPECT_EQ(s->stroke.type, kSvgPaintColor);
    EXPECT_EQ(s->stroke.color, SvgRgb(255, 0, 0) | 0xFF000000u);
    // Scales of 1 and 3 give (1 + 3) / 2 = 2 for a width of 1.
    EXPECT_FLOAT_EQ(shapes[1]->strokeWidth, 2) << "the average of the two axes' scales";
}

}  // namespace
