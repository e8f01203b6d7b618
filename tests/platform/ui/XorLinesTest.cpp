/*
 * Crosses two white lines over a white widget through one overlay and reads the grabbed pixels
 * back. Toggle works by value: a line not in the list is added, and an equal one is taken out,
 * leaving the other line in place.
 */
#include "platform/ui/XorLines.h"

#include <gtest/gtest.h>

#include <QImage>

#include "../../QtTestApp.h"

namespace kiv::platform {
namespace {

TEST(XorLines, DrawingALineTwiceTakesItAway) {
    kiv::testing::App();
    QWidget host;
    host.resize(100, 60);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, Qt::white);
    host.setPalette(pal);
    host.setAutoFillBackground(true);
    TXorLineOverlay overlay(&host);
    host.show();
    const TXorLine vertical{QLine(40, 0, 40, 59), 1, Qt::SolidLine, Qt::white};
    // Width 3 around y = 30 covers rows 29 to 31, so row 27 must stay white.
    const TXorLine horizontal{QLine(0, 30, 99, 30), 3, Qt::SolidLine, Qt::white};
    overlay.Toggle(vertical);
    overlay.Toggle(horizontal);
    EXPECT_EQ(overlay.Lines().size(), 2u);
    QImage shot = host.grab().toImage();
    // Sampled at y = 10, clear of the horizontal line's rows, so the vertical line alone decides
    // this pixel.
    EXPECT_EQ(shot.pixel(40, 10) & 0xFFFFFF, 0u) << "white over white inverts to black";
    EXPECT_EQ(shot.pixel(10, 29) & 0xFFFFFF, 0u) << "three pixels wide";
    EXPECT_EQ(shot.pixel(10, 31) & 0xFFFFFF, 0u);
    EXPECT_EQ(shot.pixel(10, 27) & 0xFFFFFF, 0xFFFFFFu);
    overlay.Toggle(vertical);
    EXPECT_EQ(overlay.Lines(), std::vector<TXorLine>{horizontal});
    shot = host.grab().toImage();
    EXPECT_EQ(shot.pixel(40, 10) & 0xFFFFFF, 0xFFFFFFu);
    host.resize(200, 80);
    EXPECT_EQ(overlay.size(), QSize(200, 80)) << "the overlay follows its widget";
}

}  // namespace
}  // namespace kiv::platform
