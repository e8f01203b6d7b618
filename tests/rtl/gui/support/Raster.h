// What the raster tests of the drawing surface, the mini-HTML render and the rulers share: fixed
// fonts (the DejaVu faces of support/GoldenFonts.h whatever else the machine has, at pixel sizes,
// without antialiasing so the machine's text filtering cannot change a pixel), a 32-bit canvas at
// 96 dots per inch, and the comparison with a golden picture (KIV_WRITE_GOLDEN=1 writes it to
// review).
#pragma once

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QString>

#include "../../../QtTestApp.h"
#include "../../../support/GoldenFonts.h"
#include "../../../support/TestPaths.h"

namespace kiv::test {

inline void UseFixedFonts() {
    UseGoldenFonts();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoAntialias);
    QApplication::setFont(font);
}

// White, 96 dots per inch.
inline QImage Canvas(int width, int height, QRgb fill = 0xFFFFFFFF) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(fill);
    return image;
}

inline int CountPixels(const QImage& image, QRgb color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == color) ++n;
    return n;
}

inline void ExpectGolden(const QImage& shot, const char* name) {
    const QString path = QString::fromStdString(kivtest::FixturesDir() + "/images/golden/") + QLatin1String(name);
    if (qEnvironmentVariable("KIV_WRITE_GOLDEN") == "1") {
        ASSERT_TRUE(shot.save(path, "PNG"));
        return;
    }
    const QImage golden = QImage(path).convertToFormat(QImage::Format_ARGB32);
    const QImage image = shot.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(golden.size(), image.size()) << path.toStdString();
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != golden.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << path.toStdString() << ": KIV_WRITE_GOLDEN=1 writes the golden image to review";
}

}  // namespace kiv::test
