/*
 * Checks that an image list numbers images from 0 in the order they are added, brings them to the
 * list's size, and answers an index outside the list with a null pixmap or by drawing nothing.
 */
#include "platform/ui/ImageList.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "../../QtTestApp.h"

namespace kiv::platform {
namespace {

QPixmap Filled(int w, int h, QColor c) {
    QPixmap p(w, h);
    p.fill(c);
    return p;
}

TEST(ImageList, ImagesAreKeptByIndexAtTheListsSize) {
    kiv::testing::App();
    TImageList list(16, 16);
    EXPECT_EQ(list.Add(Filled(16, 16, Qt::red)), 0);
    EXPECT_EQ(list.Add(Filled(32, 8, Qt::blue)), 1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Image(1).size(), QSize(16, 16));
    EXPECT_TRUE(list.Image(2).isNull());
    EXPECT_TRUE(list.Image(-1).isNull());

    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&img);
        list.Draw(p, 2, 2, 1);
        list.Draw(p, 20, 2, 0, false);
        list.Draw(p, 20, 2, 5);  // outside the list: nothing
    }
    EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFF, 0x0000FFu);
    // Drawn at (2, 2), the image leaves (1, 1) white.
    EXPECT_EQ(img.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
    const QRgb greyed = img.pixel(25, 5);
    EXPECT_NE(greyed & 0xFFFFFF, 0xFF0000u) << "a disabled image is not drawn as it is";
    EXPECT_NE(greyed & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
}  // namespace kiv::platform
