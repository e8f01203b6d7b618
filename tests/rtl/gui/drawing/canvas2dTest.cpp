/*
 * Pins down the drawing canvas and its helpers through small in-memory images, checking exact
 * pixels, measured sizes or a stored reference page. The first half covers records, the matrix,
 * pens and fonts, which need no painter. The second half builds a Surface, sends logical
 * coordinates through the canvas transform to device pixels, and reads the image with Shot(),
 * which ends the painter and so comes last. Some tests draw the same thing in two ways and compare
 * the images, which keeps them independent of glyph shapes.
 */
#include "rtl/gui/drawing/canvas2d.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <numbers>
#include <set>

#include "platform/ui/ImageList.h"
#include "rtl/tools/errors/Bugs.h"
#include "../support/Raster.h"

namespace kiv {
namespace {

using test::Canvas;
using test::CountPixels;

// QRgb values run alpha, red, green, blue, while the colour numbers given to the canvas hold red
// in the lowest byte: 0x000000FF on the canvas reads back as 0xFFFF0000.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

// A painter on a white 96-dpi image with its own canvas; text without antialiasing.
struct Surface {
    // The order of these members matters: the painter opens on the image and the canvas takes the
    // painter, and destruction runs the other way round, so neither outlives what it draws on.
    QImage image;
    QPainter painter;
    TCanvas2D canvas;
    explicit Surface(int w = 120, int h = 80) : image(Canvas(w, h)), painter(&image), canvas(&painter) {
        // Antialiased glyph edges would blend into in-between colours, and the tests that count
        // pure black or white pixels would lose them.
        painter.setRenderHint(QPainter::TextAntialiasing, false);
    }
    QImage Shot() {
        // The painter is finished before the image is handed out, so nothing can be drawn on this
        // surface afterwards. A test that must look and then go on drawing reads image directly.
        painter.end();
        return image;
    }
};

// Images of one flat colour, of the given size.
platform::TImageList Icons(int size, std::initializer_list<QRgb> colors) {
    platform::TImageList list(size, size);
    // The position in the list of colours becomes the image index, so the first colour is index 0.
    for (QRgb c : colors) {
        QPixmap p(size, size);
        p.fill(QColor::fromRgb(c));
        list.Add(p);
    }
    return list;
}

class Canvas2D : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::UseFixedFonts(); }
    // GoogleTest builds a new fixture object for each test, so a test may change the size or
    // colour of this font without affecting the next one.
    TFont2D font{QStringLiteral("DejaVu Sans"), 10};
};

// ---------------------------------------------------------------------------------------------
// Records, the matrix and the free functions

TEST_F(Canvas2D, RectangleCornersAndInflateThatShrinks) {
    TRect2D r{0, 0, 10, 10};
    // The amounts are added to left and top and taken from right and bottom: 0 + 1, 0 + 2, 10 - 1,
    // 10 - 2. Positive amounts therefore make the rectangle smaller.
    r.Inflate(1, 2);
    EXPECT_EQ(r, (TRect2D{1, 2, 9, 8}));
    EXPECT_EQ(r.top_left(), (TPoint2D{1, 2}));
    EXPECT_EQ(r.bottom_right(), (TPoint2D{9, 8}));
    EXPECT_EQ(r.top_right(), (TPoint2D{9, 2}));
    EXPECT_EQ(r.bottom_left(), (TPoint2D{1, 8}));
    EXPECT_DOUBLE_EQ(r.width(), 8);
    EXPECT_DOUBLE_EQ(r.height(), 6);
    r.set_bottom_right({20, 30});
    EXPECT_EQ(r, (TRect2D{1, 2, 20, 30}));
}

TEST_F(Canvas2D, PointInRectTakesLeftAndTopEdgesOnly) {
    // With the right and bottom edges left out, a point on the border of two adjoining rectangles
    // belongs to one of them: {10, 5} is outside here but would be inside {10, 0, 20, 10}.
    const TRect2D rc{0, 0, 10, 10};
    const struct {
        TPoint2D pt;
        bool in;
    } cases[] = {{{0, 0}, true},   {{0, 5}, true},   {{5, 0}, true},    {{9.999, 9.999}, true},
                 {{10, 5}, false}, {{5, 10}, false}, {{10, 10}, false}, {{-0.001, 5}, false}};
    for (const auto& c : cases) EXPECT_EQ(PointInRect(c.pt, rc), c.in) << c.pt.x << ", " << c.pt.y;
}

TEST_F(Canvas2D, TruncMMValueAddsTheHalfBeforeTimesTen) {
    // The result is Trunc((x + 0.5) × 10) / 10, which is not a rounding of x: 1.26 gives 17.6, cut
    // to 17, so 1.7. Adding the half after the multiplication would give 1.3.
    const struct { double x, result; } cases[] = {{1.23, 1.7}, {0, 0.5}, {1.26, 1.7}, {2.0, 2.5}, {-0.5, 0}};
    for (const auto& c : cases) EXPECT_NEAR(TruncMMValue(c.x), c.result, 1e-12) << c.x;
}

TEST_F(Canvas2D, WebAlignmentsMapByPosition) {
    EXPECT_EQ(WebAlignToHorzAlign(whaDefault), haLeft);
    EXPECT_EQ(WebAlignToHorzAlign(whaLeft), haLeft);
    EXPECT_EQ(WebAlignToHorzAlign(whaCenter), haCenter);
    EXPECT_EQ(WebAlignToHorzAlign(whaRight), haRight);
    EXPECT_EQ(WebAlignToHorzAlign(whaWidth), haWidth);
    // wvaHeight ends up as vaDefault, the same as wvaDefault, so the mapping cannot be reversed
    // for these two.
    const std::pair<TWebVertAlign, TVertAlign> vert[] = {{wvaDefault, vaDefault},   {wvaTop, vaTop},
                                                         {wvaBottom, vaBottom},     {wvaMiddle, vaMiddle},
                                                         {wvaBaseline, vaBaseline}, {wvaHeight, vaDefault}};
    for (auto [web, align] : vert) EXPECT_EQ(WebAlignToVertAlign(web), align) << web;
}

TEST_F(Canvas2D, TextItemClearAndImageIndices) {
    TTextItem item;
    EXPECT_FALSE(item.HasImageIndex());
    // 0 is a valid image index and -1 means none, so a test for a nonzero value would miss this
    // one.
    item.image_indeces[5] = 0;
    EXPECT_TRUE(item.HasImageIndex()) << "any of the six";
    item.text = QStringLiteral("x");
    item.image_index = 3;
    platform::TImageList list(4, 4);
    // The list lives on this test's stack: Clear must let go of the pointer without deleting what
    // it points to.
    item.images = &list;
    item.Clear();
    EXPECT_TRUE(item.text.isEmpty());
    EXPECT_EQ(item.image_index, -1);
    EXPECT_EQ(item.images, nullptr);
    for (int i : item.image_indeces) EXPECT_EQ(i, -1);
    EXPECT_FALSE(item.HasImageIndex());
}

TEST_F(Canvas2D, IdentityTruncatesTowardZero) {
    TMatrix m;
    TPoint p;
    // Flooring would give -3 for -2.9. Truncation pulls both signs toward zero, so -0.5 and 0.99
    // below share pixel 0.
    m.TransformPoint(p, {2.9, -2.9});
    EXPECT_EQ(p.X, 2);
    EXPECT_EQ(p.Y, -2);
    TRect r;
    m.TransformRect(r, {-0.5, 0.99, 10.7, -3.2});
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Top, 0);
    EXPECT_EQ(r.Right, 10);
    EXPECT_EQ(r.Bottom, -3);
    // Converting a double beyond the int range is undefined in C++, so the value has to be limited
    // before the cast.
    m.TransformPoint(p, {1e300, -1e300});
    EXPECT_EQ(p.X, INT32_MAX) << "beyond the pixel range: its end";
    EXPECT_EQ(p.Y, INT32_MIN);
}

TEST_F(Canvas2D, OperationsComposeAfterTheCurrentMapping) {
    TMatrix m;
    // Each operation acts on the result of those before it: {1, 1} is scaled to {2, 2}, then moved
    // to {12, 7}. Translating first would give {22, 12}.
    m.Scale(2);
    m.Translate(10, 5);
    std::vector<TPoint2D> pts{{1, 1}, {0, 3}};
    m.TransformPoints(pts);
    EXPECT_EQ(pts[0], (TPoint2D{12, 7}));
    EXPECT_EQ(pts[1], (TPoint2D{10, 11}));

    // A quarter turn after a translation turns the translated point: both results of a pair come
    // from the old values.
    TMatrix r;
    r.Translate(1, 0);
    // {1, 0} has been moved to {2, 0}, and the quarter turn carries it to {0, 2}: a positive angle
    // turns the x axis toward the y axis.
    r.Rotate(std::numbers::pi / 2);
    std::vector<TPoint2D> q{{1, 0}};
    r.TransformPoints(q);
    EXPECT_NEAR(q[0].x, 0, 1e-12);
    EXPECT_NEAR(q[0].y, 2, 1e-12);

    TMatrix at;
    at.RotateAt(std::numbers::pi, 5, 5);
    std::vector<TPoint2D> c{{5, 5}, {6, 5}};
    at.TransformPoints(c);
    EXPECT_NEAR(c[0].x, 5, 1e-12) << "the centre stays";
    EXPECT_NEAR(c[1].x, 4, 1e-12);
    EXPECT_NEAR(c[1].y, 5, 1e-12);

    TMatrix s;
    s.Scale(2, 3);
    s.Translate(1, 1);
    s.Scale(10, 100);
    // This fixes the storage order, two rows of three with the offset last in each: x' = (2x + 1)
    // × 10 = 20x + 10 and y' = (3y + 1) × 100 = 300y + 100.
    EXPECT_EQ(s.m, (TMartixData{20, 0, 10, 0, 300, 100}));
}

TEST_F(Canvas2D, MultiplyIsThisMappingFollowedBySource) {
    TMatrix a, b, sequence;
    a.Scale(2, 3);
    a.Rotate(0.3);
    b.Translate(4, -1);
    b.Rotate(1.1);
    b.Scale(0.5, 2);
    // Multiply changes a in place, so that a point goes through the old a first and then through
    // b. The sequence below repeats all five operations in that order on one matrix; the
    // comparison has a tolerance because the two routes round differently.
    a.Multiply(&b);
    sequence.Scale(2, 3);
    sequence.Rotate(0.3);
    sequence.Translate(4, -1);
    sequence.Rotate(1.1);
    sequence.Scale(0.5, 2);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(a.m[i], sequence.m[i], 1e-12) << i;
    EXPECT_THROW(a.Multiply(nullptr), EAssertionFailed);
}

TEST_F(Canvas2D, AssignCopiesTheSixValuesAndLengthsUseTheDiagonal) {
    TMatrix m;
    // Six different values, so that a swapped index shows up. Lengths use m[0] = 4 and m[4] = 5
    // alone: 2 × 4 = 8 and 2 × 5 = 10, without the offsets 2 and 6.
    const TMartixData data{4, 1, 2, 3, 5, 6};
    m.Assign(data);
    EXPECT_EQ(m.m, data);
    TMatrix copy;
    copy.Assign(m);
    EXPECT_EQ(copy.m, data);
    EXPECT_DOUBLE_EQ(m.ScaleX(2), 8);
    EXPECT_DOUBLE_EQ(m.ScaleY(2), 10);
    EXPECT_DOUBLE_EQ(m.InvertScaleX(8), 2) << "m[1] plays no part";
    EXPECT_DOUBLE_EQ(m.InvertScaleY(10), 2) << "m[3] plays no part";
    m.Reset();
    EXPECT_EQ(m.m, (TMartixData{1, 0, 0, 0, 1, 0}));
}

TEST_F(Canvas2D, DevicePointArraysMustMatch) {
    TMatrix m;
    // This overload writes into an array the caller has already sized. One slot for two points
    // trips the assertion instead of writing past the end.
    std::vector<TPoint> dest(1);
    EXPECT_THROW(m.TransformPoints(dest, {{1, 1}, {2, 2}}), EAssertionFailed);
}

TEST_F(Canvas2D, PenAndFontHandlesChangeWithTheirState) {
    TPen2D pen;
    // A handle stands for a state of the pen. The canvas tests below rely on the same idea: a
    // changed width makes the canvas rebuild its device pen.
    const uint64_t first = pen.Handle();
    pen.SetWidth(0);
    EXPECT_EQ(pen.Handle(), first) << "the same width is no change";
    pen.SetWidth(0.5);
    EXPECT_NE(pen.Handle(), first);
    TPen2D copy;
    copy.Assign(pen);
    EXPECT_DOUBLE_EQ(copy.Width(), 0.5);

    TFont2D f(QStringLiteral("DejaVu Sans"), 10);
    EXPECT_EQ(f.Color(), 0u) << "black";
    EXPECT_EQ(f.Height(), -13) << "-MulDiv(10, 96, 72)";
    f.SetStyle(fs2Italic);
    const auto clone = f.Clone();
    EXPECT_EQ(clone->Name(), f.Name());
    EXPECT_EQ(clone->Size(), 10);
    EXPECT_EQ(clone->Style(), fs2Italic);
    // Equal name, size and style do not make equal handles, so a handle identifies one font object
    // in one state and cannot be used to compare fonts by value.
    EXPECT_NE(clone->Handle(), f.Handle());
}

TEST_F(Canvas2D, ScriptFontStyleProperties) {
    TScriptFont f(QStringLiteral("DejaVu Sans"), 10);
    // The boolean properties are views of single style flags: bold and underline, then underline
    // alone, then italic and underline, and italic alone at the end.
    f.SetStyle(fs2Bold | fs2Underline);
    EXPECT_TRUE(f.Bold());
    f.SetBold(false);
    EXPECT_FALSE(f.Bold());
    EXPECT_EQ(f.Style(), fs2Underline) << "only the bold flag goes";
    EXPECT_FALSE(f.ToQFont().bold());
    f.SetItalic(true);
    EXPECT_TRUE(f.Italic());
    f.SetUnderline(false);
    EXPECT_FALSE(f.Underline());
    EXPECT_EQ(f.Style(), fs2Italic);
}

TEST_F(Canvas2D, FaceNamesOfTheClassicDesktop) {
    EXPECT_EQ(MapFontFace(QStringLiteral("Small Font")), QApplication::font().family());
    // Only a change of name is required here, not a particular substitute.
    EXPECT_NE(MapFontFace(QStringLiteral("Courier New")), QStringLiteral("Courier New"));
    EXPECT_EQ(MapFontFace(QStringLiteral("DejaVu Sans")), QStringLiteral("DejaVu Sans"));
}

// ---------------------------------------------------------------------------------------------
// The canvas

TEST_F(Canvas2D, ContextAndLockAssertions) {
    EXPECT_THROW(TCanvas2D(nullptr), EAssertionFailed);
    Surface s;
    // After detaching, calls that have nothing to draw, an empty text or clNone, must return
    // before they ask for the context; a call with real work must assert.
    s.canvas.DetachDC();
    EXPECT_EQ(s.canvas.DC(), nullptr);
    EXPECT_NO_THROW(s.canvas.DrawString(QString(), font, {0, 0})) << "an empty text needs no context";
    EXPECT_NO_THROW(s.canvas.DrawText(QString(), font, {0, 0, 10, 10}, haLeft, false, false));
    EXPECT_NO_THROW(s.canvas.FillRectangle(clNone, {0, 0, 10, 10}));
    EXPECT_THROW(s.canvas.DrawString(QStringLiteral("x"), font, {0, 0}), EAssertionFailed);
    EXPECT_THROW(s.canvas.FillRectangle(0, {0, 0, 10, 10}), EAssertionFailed);
    EXPECT_THROW(s.canvas.CanvasLock(), EAssertionFailed);

    s.canvas.AttachDC(&s.painter);
    s.canvas.CanvasLock();
    EXPECT_TRUE(s.canvas.Locked());
    // Written as try and catch instead of EXPECT_THROW because the message is examined too.
    // ADD_FAILURE reports the case where nothing is thrown.
    try {
        s.canvas.CanvasLock();
        ADD_FAILURE() << "a second lock";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("Canvas locked."), std::string::npos) << e.what();
    }
    // One unlock is enough after the refused second lock, so the failed attempt must leave the
    // lock state as it was.
    s.canvas.CanvasUnlock();
    EXPECT_FALSE(s.canvas.Locked());
    EXPECT_NO_THROW(s.canvas.CanvasLock());
    s.canvas.CanvasUnlock();
}

TEST_F(Canvas2D, FillsCoverLeftAndTopButNotRightAndBottom) {
    Surface s(20, 20);
    s.canvas.FillRectangle(clNone, {0, 0, 20, 20});
    // Covers x from 2 to 4 and y from 3 to 6. Column 5 and row 7 stay white, so adjoining fills
    // meet without overlapping.
    s.canvas.FillRectangle(0x000000FF, {2, 3, 5, 7});  // red
    const QImage shot = s.Shot();
    EXPECT_EQ(CountPixels(shot, 0xFFFF0000), 3 * 4) << "clNone drew nothing, the fill 3 × 4";
    EXPECT_EQ(shot.pixel(2, 3), 0xFFFF0000u);
    EXPECT_EQ(shot.pixel(5, 3), kWhite);
    EXPECT_EQ(shot.pixel(2, 7), kWhite);
}

TEST_F(Canvas2D, HotboxesStayFourteenOrFifteenApart) {
    Surface s;
    const struct {
        double width;
        int apart;
    } cases[] = {{10, 14}, {13, 15}, {14, 16}, {40, 42}, {0, 14}};
    // One pixel is added on each side: 13, 14 and 40 become 15, 16 and 42. For 10 and 0 that
    // leaves 12 and 2, and both are widened to 14. At 14, the corner handles of 6 pixels leave 8
    // between them, room for the middle handle.
    for (const auto& c : cases) {
        const TRect r = s.canvas.HotboxRectangle({20, 20, 20 + c.width, 20 + c.width});
        EXPECT_EQ(r.Right - r.Left, c.apart) << c.width;
        EXPECT_EQ(r.Bottom - r.Top, c.apart) << c.width;
    }
    // Corner and middle handles reach 3 pixels each way from their centre. The odd size tests the
    // middle: (10 + 31) / 2 is cut to 20, giving 17 to 23. The four side places are strips along
    // the whole side, such as 20 to 41 for hbpLeft.
    const TRect dev{10, 20, 31, 41};
    const struct {
        THotboxPlace place;
        TRect rect;
    } places[] = {
        {hbpTopLeft, {7, 17, 13, 23}},       {hbpTopMiddle, {17, 17, 23, 23}},   {hbpTopRight, {28, 17, 34, 23}},
        {hbpMiddleLeft, {7, 27, 13, 33}},    {hbpMiddleRight, {28, 27, 34, 33}}, {hbpBottomLeft, {7, 38, 13, 44}},
        {hbpBottomMiddle, {17, 38, 23, 44}}, {hbpBottomRight, {28, 38, 34, 44}}, {hbpLeft, {7, 20, 13, 41}},
        {hbpRigh, {28, 20, 34, 41}},         {hbpTop, {10, 17, 31, 23}},         {hbpBottom, {10, 38, 31, 44}}};
    for (const auto& p : places) {
        const TRect r = TCanvas2D::HotboxPlace(p.place, dev);
        EXPECT_EQ(r.Left, p.rect.Left) << p.place;
        EXPECT_EQ(r.Top, p.rect.Top) << p.place;
        EXPECT_EQ(r.Right, p.rect.Right) << p.place;
        EXPECT_EQ(r.Bottom, p.rect.Bottom) << p.place;
    }
    // -11 / 2 is cut to -5, so the handle begins at -8; flooring to -6 would shift it to -9.
    EXPECT_EQ(TCanvas2D::HotboxPlace(hbpTopMiddle, {-11, -5, 0, 0}).Left, -5 - 3) << "the middle truncates toward zero";
}

TEST_F(Canvas2D, APointHitsAHotboxWhenItsDevicePointLiesInOneOfThePlacesHandles) {
    Surface s;
    // {20, 20, 40, 30}: the hot-box rectangle {19, 18, 41, 32}, its corner handle {38, 29, 44, 35}.
    const TRect2D rc{20, 20, 40, 30};
    // The point is cut to a device pixel first, so 37.9 becomes 37 and misses the handle that
    // begins at 38, while 44 falls on its excluded right edge. {40, 25} hits hbpRigh because that
    // strip covers the side from 18 to 32. One matching place is enough, and an empty list never
    // hits.
    const struct {
        TPoint2D pt;
        std::initializer_list<THotboxPlace> places;
        bool hit;
    } cases[] = {
        {{41, 32}, {hbpBottomRight}, true},
        {{38, 29}, {hbpBottomRight}, true},
        {{44, 32}, {hbpBottomRight}, false},
        {{37.9, 29}, {hbpBottomRight}, false},
        {{40, 25}, {hbpRigh}, true},
        {{40, 25}, {hbpBottomRight}, false},
        {{19, 18}, {hbpBottomRight, hbpTopLeft}, true},
        {{30, 25}, {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(s.canvas.HotboxHit(rc, c.pt, c.places), c.hit) << c.pt.x << ", " << c.pt.y;
}

TEST_F(Canvas2D, HotboxIsBlackYellowAndBrown) {
    Surface s(40, 40);
    s.canvas.DrawHotboxRectangle({10, 10, 30, 30});
    const QImage shot = s.Shot();
    // The top-left handle around (9, 9): rings of 6, 4 and 2 pixels.
    EXPECT_EQ(shot.pixel(6, 6), kBlack);
    // The black square covers pixels 6 to 11, the yellow one 7 to 10 and the brown one 8 and 9,
    // which makes 4 brown pixels for each handle.
    EXPECT_EQ(shot.pixel(7, 7), 0xFFFFCC00u);
    EXPECT_EQ(shot.pixel(8, 8), 0xFF996666u);
    EXPECT_EQ(shot.pixel(11, 11), kBlack);
    EXPECT_EQ(shot.pixel(12, 12), kWhite);
    EXPECT_EQ(CountPixels(shot, 0xFF996666u), 8 * 4) << "eight handles";
}

// Rows (or columns) of the image that hold a black pixel.
std::set<int> BlackLines(const QImage& image, bool columns) {
    // A set records a line once however many black pixels it holds, so dotted and solid borders
    // compare alike.
    std::set<int> lines;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == kBlack) lines.insert(columns ? x : y);
    return lines;
}

TEST_F(Canvas2D, BordersHaveFixedDeviceWidths) {
    const struct {
        TBorderStyle2D border;
        std::set<int> lines;
    } cases[] = {
        {rbsThin, {10}}, {rbsDotted, {10}}, {rbsMedium, {9, 10}}, {rbsThick, {9, 10, 11}}, {rbsDouble, {9, 11}}};
    for (const auto& c : cases) {
        for (bool vertical : {false, true}) {
            Surface s(30, 30);
            // A zoom must not change the widths.
            s.canvas.Transform().Scale(4);
            // 2.5 × 4 puts the line at device position 10, and its ends at 4 and 24 stay inside
            // the 30 pixels. The expected sets are the rows or columns around 10; the double
            // border leaves 10 itself empty.
            const std::vector<TPoint2D> pts =
                vertical ? std::vector<TPoint2D>{{2.5, 1}, {2.5, 6}} : std::vector<TPoint2D>{{1, 2.5}, {6, 2.5}};
            s.canvas.DrawBorder(c.border, 0, vertical, pts);
            EXPECT_EQ(BlackLines(s.Shot(), vertical), c.lines) << c.border << (vertical ? " vertical" : " horizontal");
        }
    }
    Surface s(30, 30);
    // The colour passed is black, yet rbsNone is drawn in its own silver.
    s.canvas.DrawBorder(rbsNone, 0, false, {{1, 10}, {20, 10}});
    EXPECT_GT(CountPixels(s.Shot(), 0xFFC0C0C0), 15) << "no border is drawn silver";
}

TEST_F(Canvas2D, FontIsRescaledOnlyWhenTheCallersFontChanges) {
    Surface s;
    s.canvas.Transform().Scale(2);
    s.canvas.SetFontScale(1.5);
    s.canvas.DrawString(QStringLiteral("a"), font, {1, 1});
    EXPECT_EQ(s.canvas.Font().PixelsPerInch(), 288) << "Trunc(2 × 96 × 1.5)";
    EXPECT_EQ(s.canvas.Font().Height(), -MulDiv(10, 288, 72));
    // At scale 1 the font would now come out at 1 × 96 × 1.5 = 144, but the canvas keeps the 288
    // it worked out for this font. Whoever changes the transform and keeps the font gets the old
    // size until the font changes or the context is detached.
    s.canvas.Transform().Reset();
    s.canvas.DrawString(QStringLiteral("a"), font, {1, 1});
    EXPECT_EQ(s.canvas.Font().PixelsPerInch(), 288) << "a new transform clears no cache";
    font.SetColor(0x0000FF);
    s.canvas.DrawString(QStringLiteral("a"), font, {1, 1});
    EXPECT_EQ(s.canvas.Font().PixelsPerInch(), 288) << "a colour is no new font";
    font.SetSize(11);
    s.canvas.DrawString(QStringLiteral("a"), font, {1, 1});
    EXPECT_EQ(s.canvas.Font().PixelsPerInch(), 144);
    EXPECT_EQ(s.canvas.Font().Size(), 11);
    s.canvas.DetachDC();
    s.canvas.AttachDC(&s.painter);
    // 3 × 96 × 1.5 = 432 also shows that the font scale set at the top survives detaching.
    s.canvas.Transform().Scale(3);
    s.canvas.DrawString(QStringLiteral("a"), font, {1, 1});
    EXPECT_EQ(s.canvas.Font().PixelsPerInch(), 432) << "detaching cleared the cache";
}

TEST_F(Canvas2D, PenIsRebuiltOnlyOnANewPenOrWidth) {
    Surface s;
    s.canvas.Transform().Scale(2.9);
    TPen2D pen;
    pen.SetWidth(1);
    s.canvas.DrawPolygon(pen, {{1, 1}, {10, 1}});
    EXPECT_EQ(s.canvas.PenDeviceWidth(), 2) << "Trunc(2.9 × 1)";
    // Reset is needed before the new scale because operations accumulate: without it the factor
    // would be 2.9 × 5 = 14.5.
    s.canvas.Transform().Reset();
    s.canvas.Transform().Scale(5);
    s.canvas.DrawPolygon(pen, {{1, 1}, {10, 1}});
    EXPECT_EQ(s.canvas.PenDeviceWidth(), 2) << "a new transform clears no cache";
    pen.SetWidth(1.5);
    s.canvas.DrawPolygon(pen, {{1, 1}, {10, 1}});
    // 5 × 1.5 = 7.5, cut to 7: the new width brings in the scale that the previous draw ignored.
    EXPECT_EQ(s.canvas.PenDeviceWidth(), 7);
}

TEST_F(Canvas2D, MeasuringIsInLogicalUnits) {
    Surface s;
    s.canvas.Transform().Scale(2);
    QFont q(QStringLiteral("DejaVu Sans"));
    // The reference font has the device size: 10 points at 2 × 96 = 192 dots per inch are 26.67,
    // so 27 pixels. Everything Qt measures with it is then divided by the scale 2 to get logical
    // units.
    q.setPixelSize(MulDiv(10, 192, 72));
    const QFontMetrics fm(q, &s.image);
    TFontMetrics m;
    s.canvas.MeasureFont(m, font);
    EXPECT_DOUBLE_EQ(m.height, fm.height() / 2.0);
    EXPECT_DOUBLE_EQ(m.ascent, fm.ascent() / 2.0);
    EXPECT_DOUBLE_EQ(m.descent, fm.descent() / 2.0);
    EXPECT_DOUBLE_EQ(m.avgWidth, (fm.averageCharWidth() + 1) / 2.0) << "one pixel wider than the font says";
    EXPECT_DOUBLE_EQ(s.canvas.FontHeight(font), m.height);
    TPoint2D size;
    s.canvas.MeasureString(size, QStringLiteral("Отчёт"), font);
    EXPECT_DOUBLE_EQ(size.x, fm.horizontalAdvance(QStringLiteral("Отчёт")) / 2.0);
    EXPECT_DOUBLE_EQ(s.canvas.StringWidth(QStringLiteral("Отчёт"), font), size.x);
    TPoint2D one, wrapped;
    s.canvas.MeasureText(one, QStringLiteral("один два три"), font, 1000, haLeft);
    // A width of 1 is too narrow for any word, so the text breaks at both spaces and takes three
    // lines.
    s.canvas.MeasureText(wrapped, QStringLiteral("один два три"), font, 1, haLeft);
    EXPECT_GE(one.y, m.height);
    EXPECT_LT(one.y, 2 * m.height) << "one line";
    EXPECT_GE(wrapped.y, 3 * m.height) << "one word a line";
    EXPECT_DOUBLE_EQ(s.canvas.DevWidthToLog(10), 5);
    const platform::TImageList icons = Icons(16, {0xFF00FF00});
    s.canvas.MeasureIcon(size, &icons);
    EXPECT_EQ(size, (TPoint2D{8, 8}));
    // Without a list argument the default images are measured; none are set, so the size is zero
    // and not an error.
    s.canvas.MeasureIcon(size);
    EXPECT_EQ(size, (TPoint2D{0, 0})) << "no default images";
}

TEST_F(Canvas2D, AlignedRectanglesMoveTheirTop) {
    Surface s;
    const double h = s.canvas.FontHeight(font);
    TTextItem item;
    item.text = QStringLiteral("x");
    const TRect2D layout{0, 10, 50, 50};
    EXPECT_EQ(s.canvas.AlignedItemRect(item, font, layout, vaTop), layout);
    EXPECT_EQ(s.canvas.AlignedItemRect(item, font, layout, vaDefault), layout);
    EXPECT_EQ(s.canvas.AlignedItemRect(item, font, layout, vaBaseline), layout);
    // The text is placed by moving the top edge down: the layout is 40 high, so bottom alignment
    // starts at 50 - h and middle alignment at 10 + (40 - h) / 2.
    EXPECT_DOUBLE_EQ(s.canvas.AlignedItemRect(item, font, layout, vaBottom).top, 50 - h);
    EXPECT_DOUBLE_EQ(s.canvas.AlignedItemRect(item, font, layout, vaMiddle).top, 10 + (40 - h) / 2);
    platform::TImageList tall = Icons(30, {0xFF00FF00});
    s.canvas.SetDefaultImages(&tall);
    item.image_index = 0;
    // The higher of text and icon decides, so the 30 pixel icon gives 50 - 30 = 20. The item has
    // no list of its own and uses the default images.
    EXPECT_DOUBLE_EQ(s.canvas.AlignedItemRect(item, font, layout, vaBottom).top, 20) << "the icon is higher";
    TPoint2D text;
    s.canvas.MeasureText(text, QStringLiteral("x"), font, 50, haLeft);
    EXPECT_DOUBLE_EQ(s.canvas.AlignedTextRect(QStringLiteral("x"), font, layout, vaBottom).top, 50 - text.y);
}

TEST_F(Canvas2D, LabelsTakeTheOriginAsTheCornerTheAlignmentNames) {
    TPoint2D size;
    {
        Surface probe;
        probe.canvas.MeasureString(size, QStringLiteral("Метка"), font);
    }
    // With alTop the label ends at the origin's y, with alLeft at its x; the other two start at
    // the origin. Each label must match, pixel for pixel, a plain string drawn at the corner
    // worked out here.
    const struct {
        TAlign align;
        TPoint2D corner;
    } cases[] = {{alTop, {40, 40 - size.y}}, {alLeft, {40 - size.x, 40}}, {alNone, {40, 40}}, {alBottom, {40, 40}}};
    for (const auto& c : cases) {
        Surface label, string;
        label.canvas.DrawLabel(QStringLiteral("Метка"), font, {40, 40}, c.align);
        string.canvas.DrawString(QStringLiteral("Метка"), font, c.corner);
        EXPECT_TRUE(label.Shot() == string.Shot()) << c.align;
    }
}

TEST_F(Canvas2D, DisabledTextIsEmbossed) {
    Surface enabled(80, 30), disabled(80, 30);
    // A dark background that is neither black, grey 0x808080 nor white, so that all three text
    // colours can be counted. On the usual white canvas the upper layer would vanish.
    enabled.image.fill(0xFF202020);
    disabled.image.fill(0xFF202020);
    disabled.canvas.SetEnabledMode(false);
    enabled.canvas.DrawText(QStringLiteral("Нет"), font, {5, 5, 75, 25}, haLeft, false, false);
    disabled.canvas.DrawText(QStringLiteral("Нет"), font, {5, 5, 75, 25}, haLeft, false, false);
    const QImage e = enabled.Shot(), d = disabled.Shot();
    EXPECT_GT(CountPixels(e, kBlack), 10);
    EXPECT_EQ(CountPixels(d, kBlack), 0);
    EXPECT_GT(CountPixels(d, 0xFF808080), 5) << "grey shows at the top left";
    EXPECT_GT(CountPixels(d, kWhite), 10) << "the window colour on top";
}

TEST_F(Canvas2D, IconsDrawOnlyWithAnIndexAndAList) {
    platform::TImageList icons = Icons(8, {0xFF00FF00});
    Surface s(20, 20);
    s.canvas.DrawIcon({2, 2}, &icons, -1);
    s.canvas.DrawIcon({2, 2}, 0);
    // Reads the image directly because Shot() would end the painter that the next icon still
    // needs.
    EXPECT_EQ(CountPixels(s.image, kWhite), 400) << "-1 and no default images draw nothing";
    s.canvas.SetDefaultImages(&icons);
    // The position is cut to {2, 2}, so the icon covers exactly 8 × 8 = 64 pixels instead of being
    // smeared over its neighbours.
    s.canvas.DrawIcon({2.7, 2.2}, 0);
    const QImage shot = s.Shot();
    EXPECT_EQ(CountPixels(shot, 0xFF00FF00), 64);
    EXPECT_EQ(shot.pixel(2, 2), 0xFF00FF00u);
}

TEST_F(Canvas2D, TextItemsShiftTheirTextPastTheIcons) {
    platform::TImageList small = Icons(8, {0xFF00FF00, 0xFF0000FF});
    platform::TImageList tall = Icons(20, {0xFF00FF00});
    const TRect2D layout{10, 10, 110, 25};  // 15 pixels high
    auto draw = [&](platform::TImageList* list, int index, int extra, double left) {
        Surface s;
        TTextItem item;
        item.text = QStringLiteral("Пункт");
        item.images = list;
        item.image_index = index;
        // The extra index goes into the third of the six slots while the first two stay -1. The
        // second icon still lands at x = 18, right after the first, so unused slots take no room.
        item.image_indeces[2] = extra;
        s.canvas.DrawTextItem(item, font, {left, layout.top, layout.right, layout.bottom});
        return s.Shot();
    };
    EXPECT_TRUE(draw(&tall, 0, -1, 10) == draw(nullptr, -1, -1, 12)) << "a list 20 high for 15 + 4: no icon, 2 pixels";
    const QImage both = draw(&small, 0, 1, 10);
    EXPECT_EQ(CountPixels(both, 0xFF00FF00), 64);
    EXPECT_EQ(CountPixels(both, 0xFF0000FF), 64);
    EXPECT_EQ(both.pixel(10, 10), 0xFF00FF00u);
    EXPECT_EQ(both.pixel(18, 10), 0xFF0000FFu);
    // Two icons of 8 pixels and the gap of 2 move the text from 10 to 28.
    const QImage text = draw(nullptr, -1, -1, 28);
    QImage cut = both.copy();
    // Wipes the 16 × 8 pixels of the icons, so that what remains can be compared with the text
    // alone. The temporary painter ends with this statement, before cut is read.
    QPainter(&cut).fillRect(10, 10, 16, 8, Qt::white);
    EXPECT_TRUE(cut == text) << "the text follows the two icons and the 2 pixels";

    Surface clipped;
    TTextItem item;
    item.text = QStringLiteral("Пункт");
    // The rectangle is 4 × 3 pixels, far smaller than the text: whatever is drawn must stay inside
    // it.
    clipped.canvas.DrawTextItem(item, font, {10, 10, 14, 13});
    const QImage shot = clipped.Shot();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != kWhite) {
                EXPECT_TRUE(x >= 10 && x < 14 && y >= 10 && y < 13) << x << ", " << y;
            }
}

TEST_F(Canvas2D, OffscreenAreaLandsWhereTheParentWouldDrawIt) {
    auto page = [&](bool buffered) {
        Surface s(100, 80);
        s.canvas.Transform().Scale(2);
        s.canvas.Transform().Translate(5, 3);
        // Repeats the scale and offset of the two transform calls, so both descriptions of the
        // mapping agree: 10 × 2 + 5 = 25 is the left edge of DevRect.
        s.canvas.SetScaleOffset(2, 5, 3);
        const TRect2D area{10, 10, 30, 25};
        if (!buffered) {
            // The direct version has to paint this background itself to match the buffered one,
            // which gets no such call.
            s.canvas.FillRectangle(clSystemColor | 5, area);
            s.canvas.FillRectangle(0x000000FF, {12, 12, 20, 20});
            s.canvas.DrawRectangle(0, area);
        } else {
            TOffscreen2D buffer(&s.canvas, area);
            EXPECT_EQ(buffer.DevRect().Left, 25);
            // The area ends at 30 × 2 + 5 = 65; one more pixel makes room for the outline drawn
            // along that edge.
            EXPECT_EQ(buffer.DevRect().Right, 66);
            buffer.Canvas().FillRectangle(0x000000FF, {12, 12, 20, 20});
            buffer.Canvas().DrawRectangle(0, area);
            buffer.Apply();
        }
        return s.Shot();
    };
    EXPECT_TRUE(page(true) == page(false));

    Surface s(100, 80);
    s.canvas.SetScaleOffset(1, 0, 0);
    TOffscreen2D buffer(&s.canvas, {20, 20, 60, 60});
    // Moves the inner origin to {30, 40} on the parent instead of the area's own corner {20, 20},
    // so the 5 × 5 fill covers x from 30 to 34 and y from 40 to 44.
    buffer.SetOffset({30, 40});
    buffer.Canvas().FillRectangle(0x00FF0000, {0, 0, 5, 5});  // blue at the inner origin
    buffer.Apply();
    const QImage shot = s.Shot();
    EXPECT_EQ(shot.pixel(30, 40), 0xFF0000FFu);
    EXPECT_EQ(shot.pixel(29, 40), kWhite);
    EXPECT_EQ(CountPixels(shot, 0xFF0000FF), 25);
}

// A page of what the designers draw: text items with icons, enabled and disabled, wrapped and
// aligned text, every border, a highlight, handles and a buffered area applied at an offset.
TEST_F(Canvas2D, GoldenPage) {
    platform::TImageList icons = Icons(8, {0xFF3060C0, 0xFFC06030});
    Surface s(240, 200);
    TCanvas2D& c = s.canvas;
    // Set before the first text, since the canvas keeps the font size it derives at first use. At
    // this scale the 240 × 200 image is a page of 120 × 100 units.
    c.Transform().Scale(2);
    c.SetScaleOffset(2, 0, 0);
    c.SetDefaultImages(&icons);
    TTextItem item;
    item.text = QStringLiteral("Заказ №1");
    item.image_index = 0;
    item.image_indeces[0] = 1;
    TFont2D small(QStringLiteral("DejaVu Sans"), 5);
    c.DrawTextItem(item, small, {2, 2, 60, 10});
    c.SetEnabledMode(false);
    c.DrawTextItem(item, small, {62, 2, 118, 10});
    // Enabled mode lasts until it is changed, so without this line the rest of the page would be
    // drawn embossed.
    c.SetEnabledMode(true);
    TFont2D bold(QStringLiteral("DejaVu Sans"), 8);
    bold.SetStyle(fs2Bold);
    bold.SetColor(0x00800000);
    c.DrawText(QStringLiteral("Итого по разделу"), bold, {2, 12, 40, 30}, haCenter, true, false);
    // This text has no space to break at and is wider than its column.
    c.DrawText(QStringLiteral("Длинноесловобезпробелов"), small, {42, 12, 70, 20}, haLeft, true, true);
    c.DrawText(QStringLiteral("справа"), small, {72, 12, 118, 20}, haRight, false, false);
    const TBorderStyle2D borders[] = {rbsNone, rbsDotted, rbsThin, rbsMedium, rbsThick, rbsDouble};
    // Six boxes, each 15 wide and 19 apart, so the last one runs from 97 to 112 and stays on the
    // page.
    for (int i = 0; i < 6; ++i) c.DrawBorderRect(borders[i], 0x00004080, {2.0 + 19 * i, 34, 17.0 + 19 * i, 46});
    c.DrawHighlightRectangle({2, 50, 40, 60});
    c.DrawRectangle(c.DesignBorderPen(), {44, 50, 80, 60});
    c.DrawPolygon(c.SelectedBorderPen(), {{84, 50}, {100, 60}, {116, 50}});
    c.DrawHotboxRectangle({10, 68, 30, 80});
    // Only 6 × 4 device pixels, so this one exercises the widening of small hot-boxes.
    c.DrawHotboxRectangle({40, 70, 43, 72});
    {
        TOffscreen2D buffer(&c, {60, 64, 116, 96});
        // Inner {0, 0} lands at {62, 66}, so the border box below, {0, 10, 40, 20}, appears at
        // {62, 76, 102, 86}, within the buffered area. The block ends the buffer's life before
        // Shot() ends the painter under it.
        buffer.SetOffset({62, 66});
        buffer.Canvas().DrawTextItem(item, small, {0, 0, 50, 8});
        buffer.Canvas().DrawBorderRect(rbsThin, 0x000000C0, {0, 10, 40, 20});
        buffer.Apply();
    }
    test::ExpectGolden(s.Shot(), "canvas2d-page.png");
}

}  // namespace
}  // namespace kiv
