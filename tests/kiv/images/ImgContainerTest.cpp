/*
 * Checks what TImageContainer does with a strip added under a mask colour: how the strip is cut
 * into images, how the first image's left column is made transparent, and how an image looks when
 * drawn disabled. Each test builds a plain strip in memory, passes it to AddMasked, and reads
 * pixels back through Image or from a canvas.
 */
#include "kiv/images/ImgContainer.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "../../QtTestApp.h"
#include "rtl/gui/images/Images.h"

namespace kiv {
namespace {

constexpr QRgb kMask = 0xFFFF00FF;  // magenta, 0x00FF00FF as a colour
constexpr TColor kMaskColor = 0x00FF00FF;
constexpr QRgb kInk = 0xFF102030;

QImage Strip(int side, int count, QRgb fill) {
    QImage strip(side * count, side, QImage::Format_ARGB32);
    strip.fill(fill);
    return strip;
}

// Row y of the first image's left column is transparent (painted in the mask colour first).
bool ColumnMasked(const TImageContainer& list, int y) { return qAlpha(list.Image(0).toImage().pixel(0, y)) == 0; }

// All ink but for a mask pixel at row 20. Painting starts at row 1 and ends on that pixel, so rows
// 1 to 20 turn transparent while row 0, row 21 and the next column keep their ink.
TEST(ImgContainer, TheLeftColumnIsMaskedDownToTheFirstMaskPixel) {
    testing::App();
    QImage strip = Strip(40, 1, kInk);
    strip.setPixel(0, 20, kMask);
    TImageContainer list(40, 40);
    EXPECT_EQ(list.AddMasked(strip, kMaskColor), 0);
    EXPECT_EQ(list.TransparentColor, kMaskColor);
    EXPECT_FALSE(ColumnMasked(list, 0));
    EXPECT_TRUE(ColumnMasked(list, 1));
    EXPECT_TRUE(ColumnMasked(list, 19));
    EXPECT_TRUE(ColumnMasked(list, 20));  // the mask pixel itself
    EXPECT_FALSE(ColumnMasked(list, 21));
    EXPECT_FALSE(qAlpha(list.Image(0).toImage().pixel(1, 5)) == 0);
}

TEST(ImgContainer, AtMost32PixelsOrTheHeightLessOneArePainted) {
    testing::App();
    struct Case {
        int side;
        int lastPainted;
    };
    // The last painted row is the smaller of 32 and side - 1: 40 gives 32, 16 gives 15. For 16
    // that is the bottom row, so there is no row below it to read.
    for (const Case c : {Case{40, 32}, Case{16, 15}}) {
        SCOPED_TRACE(c.side);
        TImageContainer list(c.side, c.side);
        list.AddMasked(Strip(c.side, 2, kInk), kMaskColor);
        ASSERT_EQ(list.Count(), 2);
        EXPECT_TRUE(ColumnMasked(list, c.lastPainted));
        if (c.lastPainted + 1 < c.side) {
            EXPECT_FALSE(ColumnMasked(list, c.lastPainted + 1));
        }
        // The column of the second image is untouched.
        EXPECT_EQ(qAlpha(list.Image(1).toImage().pixel(0, 5)), 255);
    }
}

TEST(ImgContainer, OnlyTheFirstStripOfTheListIsPainted) {
    testing::App();
    TImageContainer list(16, 16);
    list.AddMasked(Strip(16, 1, kInk), kMaskColor);
    // The result is the index of the first image added: 1, as one image is already there.
    EXPECT_EQ(list.AddMasked(Strip(16, 2, kInk), 0x00000000), 1);
    EXPECT_EQ(list.TransparentColor, 0u);
    EXPECT_EQ(qAlpha(list.Image(1).toImage().pixel(0, 5)), 255);
    EXPECT_EQ(list.Count(), 3);
}

TEST(ImgContainer, DisabledImagesAreTheShadowSilhouette) {
    testing::App();
    QImage strip = Strip(16, 1, kMask);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) strip.setPixel(x, y, kInk);
    TImageContainer list(16, 16);
    list.AddMasked(strip, kMaskColor);
    QImage canvas(20, 20, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        const platform::TImageList& base = list;
        base.Draw(painter, 2, 2, 0, false);
    }
    EXPECT_FALSE(list.painting);
    const QColor shadow(ColorToPixel(ColorToRGB(clSystemColor | 16)));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // The ink at 4 to 11 in the strip, drawn at (2, 2), lands on 6 to 13.
            const bool inside = x >= 6 && x < 14 && y >= 6 && y < 14;
            ASSERT_EQ(QColor(canvas.pixel(x, y)), inside ? shadow : QColor(Qt::white)) << x << "," << y;
        }
}

}  // namespace
}  // namespace kiv
