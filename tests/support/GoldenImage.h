// A drawing compared with a golden PNG under tests/fixtures; KIV_WRITE_GOLDEN=1 writes it instead,
// to be reviewed before it is committed.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>

#include "TestPaths.h"

namespace kiv::test {

// The number of pixels that differ from the golden image at the path below the fixtures; -1 when
// the golden image is missing or of another size.
inline int GoldenImageDifference(const QImage& drawn, const QString& fixture) {
    const QString path = QString::fromStdString(kivtest::FixturesDir() + "/") + fixture;
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    if (qEnvironmentVariable("KIV_WRITE_GOLDEN") == "1") {
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
        return 0;
    }
    const QImage golden = QImage(path).convertToFormat(QImage::Format_ARGB32);
    if (golden.isNull() || golden.size() != image.size()) return -1;
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != golden.pixel(x, y)) ++differing;
    return differing;
}

}  // namespace kiv::test
