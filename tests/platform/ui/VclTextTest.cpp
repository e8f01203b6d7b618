/*
 * Tests text drawing and measuring under the Windows DT_ flags. Draw paints black text on a white
 * image and Ink finds the bounds of what was painted, so the tests compare positions, with small
 * tolerances, and do not depend on the exact glyphs. With DT_CALCRECT the rectangle passed in is
 * changed and nothing is painted; MeasureText must give the same result from font metrics alone.
 * The fixture creates the application first, because Qt needs one for fonts.
 */
#include "platform/ui/VclText.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "../../QtTestApp.h"

namespace kiv::platform {
namespace {

// The columns and rows where the text left ink, inside a white image.
QRect Ink(const QImage& img) {
    // Starts as a null rectangle, which adds nothing to a union, so an image without ink returns a
    // null one. The mask leaves the alpha byte out of the comparison.
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) r |= QRect(x, y, 1, 1);
    return r;
}

// The rectangle is taken by value, so any change DrawText makes to it stays in here.
QImage Draw(const QString& text, QRect rect, unsigned flags) {
    QImage img(300, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::black);
    DrawText(p, text, rect, flags);
    return img;
}

class VclText : public ::testing::Test {
protected:
    void SetUp() override { kiv::testing::App(); }
};

TEST_F(VclText, AlignsSingleLinesInTheRectangle) {
    const QRect box(50, 10, 200, 40);
    const QRect left = Ink(Draw("Wgj", box, DT_SINGLELINE | DT_VCENTER));
    const QRect right = Ink(Draw("Wgj", box, DT_SINGLELINE | DT_VCENTER | DT_RIGHT));
    const QRect centre = Ink(Draw("Wgj", box, DT_SINGLELINE | DT_VCENTER | DT_CENTER));
    ASSERT_FALSE(left.isNull());
    // Glyphs may leave a few pixels between the edge of the box and their first ink, so edges and
    // centres are compared with a tolerance.
    EXPECT_LT(left.left() - box.left(), 4);
    EXPECT_LT(box.right() - right.right(), 4);
    EXPECT_LT(std::abs((centre.left() + centre.right()) / 2 - box.center().x()), 3);
    EXPECT_LT(std::abs((left.top() + left.bottom()) / 2 - box.center().y()), 4);
    const QRect top = Ink(Draw("Wgj", box, DT_SINGLELINE));
    const QRect bottom = Ink(Draw("Wgj", box, DT_SINGLELINE | DT_BOTTOM));
    // The left-aligned text is also centred vertically, so it serves as the middle position
    // between top and bottom.
    EXPECT_LT(top.top(), left.top());
    EXPECT_GT(bottom.bottom(), left.bottom());
}

TEST_F(VclText, EllipsisKeepsTheTextInsideItsRectangle) {
    const QString longText = "a rather long caption that cannot fit";
    const QRect box(10, 10, 60, 20);
    // DT_NOCLIP is what makes the overflow visible. With clipping on, the ink would stop at the
    // edge with or without an ellipsis, and the comparison would show nothing.
    EXPECT_GT(Ink(Draw(longText, box, DT_SINGLELINE | DT_NOCLIP)).right(), box.right());
    EXPECT_LE(Ink(Draw(longText, box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP)).right(), box.right());
    // A wrapped word wider than the rectangle is cut with an ellipsis; the others wrap whole.
    const QString word = "a Unbreakablewordthatcannotfit b";
    const QRect wrapped(10, 5, 60, 50);
    EXPECT_GT(Ink(Draw(word, wrapped, DT_WORDBREAK | DT_NOCLIP)).right(), wrapped.right());
    const QRect cut = Ink(Draw(word, wrapped, DT_WORDBREAK | DT_WORD_ELLIPSIS | DT_NOCLIP));
    EXPECT_LE(cut.right(), wrapped.right());
    EXPECT_GT(cut.height(), 2 * QFontMetrics(QApplication::font()).ascent()) << "still three lines";
}

TEST_F(VclText, CalcRectMeasuresWithoutDrawing) {
    QImage img(300, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const QFontMetrics fm(p.font());
    QRect r(5, 5, 100, 0);
    // The rectangle goes in 100 wide and 0 high; its corner stays, its width becomes that of the
    // text, and the line height is returned.
    const int h = DrawText(p, "Wgj", r, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(h, fm.height());
    EXPECT_EQ(r.topLeft(), QPoint(5, 5));
    EXPECT_EQ(r.width(), fm.boundingRect("Wgj").width());
    QRect wrapped(0, 0, 40, 0);
    DrawText(p, "one two three four", wrapped, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_LE(wrapped.width(), 40);
    EXPECT_GE(wrapped.height(), 2 * fm.height()) << "several lines";
    QRect empty(0, 0, 10, 0);
    DrawText(p, "", empty, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(empty.width(), 0);
    // The painter is ended before the pixels are read. A still white image proves that none of the
    // three measuring calls painted.
    p.end();
    EXPECT_TRUE(Ink(img).isNull());
}

// Measuring with a font's metrics gives the rectangle drawing with DT_CALCRECT gives.
TEST_F(VclText, MeasuringWithMetricsAgreesWithCalcRect) {
    QImage img(10, 10, QImage::Format_RGB32);
    QPainter p(&img);
    QFont font = p.font();
    font.setPointSize(13);
    p.setFont(font);
    // With prefixes on, "R&&D &x" measures as "R&D x", because "&&" is one ampersand and a single
    // '&' takes no room; DT_NOPREFIX counts each character. The wide rectangle with its height of
    // 7 also checks that both functions replace the height passed in alike.
    const struct {
        const char* text;
        QRect rect;
        unsigned flags;
    } cases[] = {
        {"Wgj", QRect(5, 5, 100, 0), DT_SINGLELINE},
        {"one two three four", QRect(0, 0, 40, 0), DT_WORDBREAK},
        {"R&&D &x", QRect(3, 4, 200, 7), DT_WORDBREAK},
        {"R&&D &x", QRect(3, 4, 200, 7), DT_WORDBREAK | DT_NOPREFIX},
        {"", QRect(0, 0, 10, 0), DT_SINGLELINE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The rectangle is both input and output, so each function needs its own copy of the
        // case's rectangle.
        QRect drawn = c.rect, measured = c.rect;
        const int h = DrawText(p, c.text, drawn, c.flags | DT_CALCRECT);
        EXPECT_EQ(MeasureText(QFontMetrics(font), c.text, measured, c.flags | DT_CALCRECT), h);
        EXPECT_EQ(measured, drawn);
    }
}

TEST_F(VclText, AmpersandUnderlinesUnlessNoPrefix) {
    const QRect box(10, 10, 200, 30);
    const QRect prefixed = Ink(Draw("&&x", box, DT_SINGLELINE));
    const QRect plain = Ink(Draw("&&x", box, DT_SINGLELINE | DT_NOPREFIX));
    EXPECT_LT(prefixed.width(), plain.width()) << "\"&&\" is one ampersand with prefixes on";
}

}  // namespace
}  // namespace kiv::platform
