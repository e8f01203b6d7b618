// Icons are outside input: any text, however broken or large, parses without a fault and within
// the parser's bounds, and a refused allocation only leaves out what it was for.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../FailingAllocations.h"
#include "SvgTestSupport.h"
#include "kivnet/svg/SvgParser.h"

namespace {

using namespace kivnet;
using kivtest::ParseSvg;
using kivtest::ShapesOf;

class SvgParseFaultsTest : public kivtest::HostHeapTest {};

// The limit holds for both signs and includes kSvgMaxCoord itself. A NaN or an infinity fails, so
// one call covers every kind of bad number.
bool Bounded(float v) { return std::isfinite(v) && std::fabs(v) <= kSvgMaxCoord; }

// Every number that leaves the parser is finite and within the bound; answers the points in all.
long CheckBounded(const SvgImage* image) {
    long points = 0;
    EXPECT_TRUE(Bounded(image->width) && Bounded(image->height)) << image->width << " x " << image->height;
    for (const SvgShape* s : ShapesOf(image)) {
        for (float v : s->bounds) EXPECT_TRUE(Bounded(v)) << v;
        for (float v : s->xform) EXPECT_TRUE(Bounded(v)) << v;
        EXPECT_TRUE(Bounded(s->strokeWidth) && Bounded(s->strokeDashOffset) && Bounded(s->miterLimit));
        EXPECT_GE(s->strokeDashCount, 0);
        EXPECT_LE(s->strokeDashCount, 8);
        for (int i = 0; i < s->strokeDashCount; ++i) EXPECT_TRUE(Bounded(s->strokeDashArray[i]));
        for (const SvgPaint* paint : {&s->fill, &s->stroke}) {
            EXPECT_GE(paint->type, kSvgPaintNone) << "no paint stays undefined";
            EXPECT_LE(paint->type, kSvgPaintRadialGradient);
            // The test relies on the order of the type values, with the gradients at the top, so
            // the gradient record is read only for a paint that has one. Such a record must have
            // at least one stop.
            if (paint->type >= kSvgPaintLinearGradient) {
                for (float v : paint->gradient->xform) EXPECT_TRUE(Bounded(v)) << v;
                EXPECT_TRUE(Bounded(paint->gradient->fx) && Bounded(paint->gradient->fy));
                EXPECT_GT(paint->gradient->nstops, 0);
            }
        }
        for (const SvgPath* p = s->paths; p; p = p->next) {
            // A path is a start point followed by three points for each cubic segment, so 4, 7, 10
            // and so on are valid counts. The next check also rules out a lone start point, which
            // would pass this one as (1 - 1) % 3 = 0.
            EXPECT_EQ((p->npts - 1) % 3, 0);
            EXPECT_GE(p->npts, 4);
            for (float v : p->bounds) EXPECT_TRUE(Bounded(v)) << v;
            // pts holds x and y in turn, hence two floats for each point. The loop stops at the
            // first bad one, or a path of millions of points could flood the log with the same
            // failure.
            for (int i = 0; i < p->npts * 2; ++i) {
                if (!Bounded(p->pts[i])) {
                    ADD_FAILURE() << "point coordinate " << p->pts[i];
                    break;
                }
            }
            points += p->npts;
        }
    }
    EXPECT_LE(points, kSvgMaxPoints);
    return points;
}

// n must not be negative, because it is cast to size_t for the reserve. Reserving first keeps
// texts of several megabytes from being copied again and again as they grow.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * size_t(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The fixed counts show where broken text still gives a shape. An unterminated width swallows the
// height after it, so that rect is not drawn, while an unterminated fill comes after both sizes
// and leaves the rect in place.
TEST_F(SvgParseFaultsTest, BrokenTextsParseWithinTheBounds) {
    struct Case {
        const char* name;
        std::string text;
        int shapes;  // -1: any
    } cases[] = {
        {"empty", "", 0},
        {"only an opening", "<", 0},
        {"truncated root", "<svg width=\"10\"", 0},
        {"truncated shape", "<svg><rect width=\"10\" height=\"10", 0},
        {"stray signs", "<<>>>< / >< ! ><?><svg/><//>", 0},
        {"unterminated quote", "<svg><rect width=\"10 height='5'/></svg>", 0},
        {"unterminated single quote", "<svg><rect width='10' height='5' fill='red/></svg>", 1},
        {"url(", "<svg><rect width=\"1\" height=\"1\" fill=\"url(\" stroke=\"url(#\"/></svg>", 1},
        {"empty href", "<svg><linearGradient id=\"g\" xlink:href=\"\"/><rect width=\"1\" height=\"1\" fill=\"url(#g)\"/></svg>", 1},
        {"1e999", "<svg width=\"1e999\" height=\"1e999in\" viewBox=\"0 0 1e999 1e-999\"><path stroke-width=\"1e999%\" "
                  "d=\"M1e999 1e999 L-1e999 0 A1e999 1e999 0 1 1 5 5 Q1e38 1e38 -1e38 1e38\"/></svg>", 1},
        {"huge lengths", "<svg viewBox=\"0 0 3e38 3e38\"><g font-size=\"3e38\"><rect width=\"3e38em\" height=\"1e38ex\" "
                         "stroke-dasharray=\"1e38 1e38\" transform=\"scale(1e38) rotate(1e38)\"/></g></svg>", -1},
        {"huge gradient", "<svg><radialGradient id=\"g\" r=\"1e-38\" fx=\"1e38\" fy=\"-1e38\" gradientUnits=\"user\" "
                          "gradientTransform=\"matrix(1e38 0 0 1e38 1e38 1e38)\"><stop offset=\"1e999\"/></radialGradient>"
                          "<rect width=\"1\" height=\"1\" fill=\"url(#g)\"/></svg>", 1},
        {"huge numbers", "<svg><rect width=\"99999999999999999999999999.99999999999999999999999\" height=\"1\" "
                         "fill=\"rgb(99999999999999999999, 1e30%, 0)\"/></svg>", 1},
        {"nested style attribute", "<svg><rect width=\"1\" height=\"1\" style=\"" + Repeat("style:", 100) + "fill:red\"/></svg>", 1},
        {"class rules naming each other", "<svg><style>.a{class:b} .b{class:a}</style><rect width=\"1\" height=\"1\" "
                                          "class=\"a\"/></svg>", 1},
        {"10,000 nested groups", "<svg>" + Repeat("<g fill=\"red\">", 10000) + "<rect width=\"1\" height=\"1\"/></svg>", 1},
        {"10,000 closings", "<svg>" + Repeat("</g></defs></style>", 10000) + "<rect width=\"1\" height=\"1\"/></svg>", 1},
        {"many stops", "<svg><linearGradient id=\"g\">" + Repeat("<stop offset=\"0.5\"/><stop offset=\"0.1\"/>", 2000) +
                       "</linearGradient><rect width=\"1\" height=\"1\" fill=\"url(#g)\"/></svg>", 1},
        {"10 MB path", "<svg><path d=\"M0 0" + Repeat(" l1 1", 2000000) + "\"/></svg>", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvgImageOwner image(ParseSvg(c.text));
        // An ASSERT, because CheckBounded reads the image at once. It ends the whole test, so the
        // cases after a null image are not run.
        ASSERT_NE(image.Get(), nullptr) << "only a refused parser or image record gives no image";
        CheckBounded(image.Get());
        if (c.shapes >= 0) {
            EXPECT_EQ(int(ShapesOf(image.Get()).size()), c.shapes);
        }
    }
}

TEST_F(SvgParseFaultsTest, TheDocumentKeepsAtMostAMillionPoints) {
    // 400 paths of 3,001 points each: 1,200,400 points, of which whole paths fit up to 1,000,000.
    const std::string path = "<path d=\"M0 0" + Repeat(" l1 0", 1000) + "\"/>";
    SvgImageOwner image(ParseSvg("<svg>" + Repeat(path, 400) + "</svg>"));
    ASSERT_NE(image.Get(), nullptr);
    // A path has 1 + 1,000 x 3 = 3,001 points. 333 of them make 999,333 and one more would give
    // 1,002,334, so the exact count also shows that no path is cut in the middle.
    EXPECT_EQ(CheckBounded(image.Get()), 333L * 3001);
    EXPECT_EQ(ShapesOf(image.Get()).size(), 333u) << "the paths beyond the budget are dropped";
}

TEST_F(SvgParseFaultsTest, EachRefusedAllocationLeavesAWholeOrSmallerImage) {
    // The icon mixes class rules, a gradient that gets its stops through a reference, state colour
    // texts and a path with two subpaths, so that refusals strike many kinds of work.
    const std::string icon =
        "<svg width=\"16\" height=\"16\" viewBox=\"0 0 24 24\"><style>.a{fill:blue} .b{stroke:red;stroke-width:2}</style>"
        "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\"/></linearGradient>"
        "<radialGradient id=\"h\" xlink:href=\"#g\"/></defs>"
        "<g _color=\"color\" _hover_color=\"hover_color\"><rect class=\"a\" width=\"10\" height=\"10\" rx=\"2\"/>"
        "<circle class=\"b\" cx=\"12\" cy=\"12\" r=\"4\" fill=\"url(#h)\" _push_color=\"push_color\"/></g>"
        "<path d=\"M0 0 L5 5 M1 1 Q2 2 3 3 z\" stroke=\"url(#g)\" _focus_color=\"focus_color\"/></svg>";
    // The reference parse, made before any refusal is set up. wholeShapes holds pointers into this
    // image, so whole has to live until the last comparison below.
    SvgImageOwner whole(ParseSvg(icon));
    const auto wholeShapes = ShapesOf(whole.Get());
    ASSERT_EQ(wholeShapes.size(), 3u);
    ASSERT_EQ(wholeShapes[1]->fill.type, kSvgPaintRadialGradient);
    ASSERT_EQ(wholeShapes[2]->stroke.type, kSvgPaintLinearGradient);
    for (auto mode : {kivtest::Refusal::kOnce, kivtest::Refusal::kFromThenOn}) {
        const auto run = kivtest::RunFailingEachAllocation(host, mode, [&] {
            SvgImageOwner image(ParseSvg(icon));
            // False stands for a parse that gave no image. An image with parts left out still
            // returns true once its checks are done.
            if (!image.Get()) return false;
            CheckBounded(image.Get());
            const auto shapes = ShapesOf(image.Get());
            EXPECT_LE(shapes.size(), wholeShapes.size());
            // Only a parse without a refusal must equal the reference. After a refusal a shape may
            // be missing, and the same index could then mean a different shape.
            if (host.refused == 0) {
                EXPECT_EQ(shapes.size(), wholeShapes.size());
                for (size_t i = 0; i < shapes.size() && i < wholeShapes.size(); ++i) {
                    EXPECT_EQ(shapes[i]->fill.type, wholeShapes[i]->fill.type);
                    EXPECT_EQ(shapes[i]->stroke.type, wholeShapes[i]->stroke.type);
                    EXPECT_EQ(shapes[i]->paths->npts, wholeShapes[i]->paths->npts);
                }
            }
            return true;
        });
        EXPECT_GT(run.allocations, 20);
        EXPECT_GT(run.recovered, 0) << "most refusals only leave something out";
        EXPECT_EQ(run.cleanFailures, 2)
            << "only the parser and the image records end the parse";
    }
}

}  // namespace
