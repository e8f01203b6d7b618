/*
 * Checks the top and left rulers without a window around them: the tests set an origin, a scale
 * and a marker position, then read back the computed steps and pixels or grab the painted widget.
 * SetupMetrics derives the steps from the current scale and origin and a label width, so the
 * setters come before it. Pixel then maps a ruler value to a distance from the origin.
 */
#include "rtl/gui/drawing/Rulers.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "../support/Raster.h"

namespace kiv {
namespace {

class Rulers : public ::testing::Test {
protected:
    // Runs before the first ruler is built, since the expected font and sizes are those of the
    // test fonts.
    static void SetUpTestSuite() { test::UseFixedFonts(); }
};

TEST_F(Rulers, ConstructionAtNinetySixDotsPerInch) {
    TTopRuler top;
    TLeftRuler left;
    EXPECT_EQ(top.Align(), alTop);
    EXPECT_EQ(left.Align(), alLeft);
    // 8 × 480 / 288 = 13.33 rounds to 13; the font below is 8 × 96 / 72 = 10.67, so 11 pixels.
    EXPECT_EQ(top.CornerSize(), 13) << "MulDiv(8, 96 × 5, 288)";
    EXPECT_EQ(top.height(), 13);
    EXPECT_EQ(left.width(), 13);
    EXPECT_EQ(left.CornerSize(), 0);
    EXPECT_DOUBLE_EQ(top.ScaleFactor(), 1.0);
    EXPECT_EQ(top.font().pixelSize(), 11) << "8 points";
    EXPECT_EQ(top.font().family(), QApplication::font().family()) << "the small font";
    EXPECT_TRUE(top.testAttribute(Qt::WA_OpaquePaintEvent)) << "no background erase";
}

TEST_F(Rulers, StepsGrowByTensUntilTwoLabelsFit) {
    TTopRuler ruler;
    // The text step is the first multiple of 10 whose rounded pixel length exceeds twice the label
    // width; the step is half of it and the small step a tenth. One ruler serves all cases, so a
    // coarse step must not linger: 140 is followed by 20.
    const struct {
        double scale;
        int labelWidth;
        double textStep, step, smallStep;
    } cases[] = {
        {1, 20, 50, 25, 5},                       // "-493" 20 pixels wide
        {1, 0, 10, 5, 0},                         // a small step of 1 pixel is left out
        {0.3, 20, 140, 70, 14},                   // Round(140 × 0.3) = 42 > 40
        {4, 20, 20, 10, 2},                       // Round(20 × 4) = 80
        {0.25, 5, 50, 25, 0},                     // Round(40 × 0.25) = 10 is not above 10; 5 × 0.25 is under 2
        {1e-6, 20, 40500010, 20250005, 4050001},  // Round(40.5) = 40 is not above 40
    };
    for (const auto& c : cases) {
        ruler.SetScaleFactor(c.scale);
        ruler.SetupMetrics(c.labelWidth);
        EXPECT_DOUBLE_EQ(ruler.TextStep(), c.textStep) << c.scale;
        EXPECT_DOUBLE_EQ(ruler.Step(), c.step) << c.scale;
        EXPECT_DOUBLE_EQ(ruler.SmallStep(), c.smallStep) << c.scale;
    }
}

TEST_F(Rulers, FirstMarkerAndPixelsFromTheOrigin) {
    TTopRuler ruler;
    ruler.SetOrigin(37);
    ruler.SetupMetrics(20);
    // Markers begin at 25, the multiple of the step 25 just below 37, while labels begin at 50,
    // the next multiple of the text step.
    EXPECT_DOUBLE_EQ(ruler.FirstMarker(), 25);
    EXPECT_EQ(ruler.Pixel(25), -12) << "before the ruler's start: skipped on the top ruler";
    EXPECT_DOUBLE_EQ(ruler.TextStart(), 50);
    ruler.SetOrigin(50);
    ruler.SetupMetrics(20);
    EXPECT_DOUBLE_EQ(ruler.FirstMarker(), 50) << "a multiple of the step";
    ruler.SetOrigin(0);
    ruler.SetScaleFactor(0.5);
    EXPECT_EQ(ruler.Pixel(5), 2) << "2.5 rounds to even";
    EXPECT_EQ(ruler.Pixel(7), 4) << "3.5 rounds to even";
}

TEST_F(Rulers, ScaleZeroPaintsOnlyTheBackground) {
    TTopRuler top;
    TLeftRuler left;
    top.resize(200, top.height());
    left.resize(left.width(), 200);
    for (TRuler* ruler : {static_cast<TRuler*>(&top), static_cast<TRuler*>(&left)}) {
        ruler->SetColor(QColor(0x40, 0x80, 0xC0));
        // A marker position is set so that the pixel count also proves the marker is not painted.
        ruler->SetPosition(20);
        ruler->SetScaleFactor(0);
        const QImage shot = ruler->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(test::CountPixels(shot, 0xFF4080C0), shot.width() * shot.height());
        ruler->SetScaleFactor(-1);
        EXPECT_TRUE(ruler->grab().toImage().convertToFormat(QImage::Format_ARGB32) == shot);
    }
}

// Both rulers scrolled to 37 at 1.5 pixels a unit with the marker at 100.
TEST_F(Rulers, Golden) {
    TTopRuler top;
    TLeftRuler left;
    top.resize(300, top.height());
    left.resize(left.width(), 200);
    QImage shot = test::Canvas(300, 200, 0xFF808080);
    QPainter p(&shot);
    for (TRuler* ruler : {static_cast<TRuler*>(&top), static_cast<TRuler*>(&left)}) {
        ruler->SetOrigin(37);
        ruler->SetScaleFactor(1.5);
        ruler->SetPosition(100);
    }
    p.drawImage(0, 0, top.grab().toImage());
    // Drawn at y = 20, clear of the 13 pixels of the top ruler; the last 20 of its 200 rows fall
    // off the canvas.
    p.drawImage(0, 20, left.grab().toImage());
    p.end();
    test::ExpectGolden(shot, "rulers.png");
}

}  // namespace
}  // namespace kiv
