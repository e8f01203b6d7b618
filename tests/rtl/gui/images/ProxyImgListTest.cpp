#include "rtl/gui/images/ProxyImgList.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "../../../QtTestApp.h"
#include "rtl/gui/images/ImageAdapters.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {
namespace {

// A source of six 8-pixel images, image i of grey level 10 × i + 10.
struct Source {
    platform::TImageList list{8, 8};
    Source() {
        for (int i = 0; i < 6; ++i) {
            QPixmap p(8, 8);
            p.fill(QColor(10 * i + 10, 10 * i + 10, 10 * i + 10));
            list.Add(p);
        }
    }
};

int Level(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)); }

int DrawnLevel(const platform::TImageList& list, int index) {
    QImage canvas(8, 8, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    list.Draw(p, 0, 0, index, true);
    p.end();
    return Level(canvas, 4, 4);
}

TEST(ProxyImageList, ShowsTheChosenSourceImagesRenumbered) {
    testing::App();
    Source source;
    TProxyImageList proxy;
    proxy.AddIndex(5);
    proxy.AddIndex(2);
    EXPECT_EQ(proxy.Count(), 0) << "no source, indices or not";
    EXPECT_EQ(DrawnLevel(proxy, 1), 255);
    QImage bitmap;
    EXPECT_FALSE(proxy.GetBitmap(0, bitmap));

    proxy.SetImages(&source.list);
    EXPECT_EQ(proxy.Count(), 2);
    EXPECT_EQ(proxy.Width(), 8);
    EXPECT_EQ(DrawnLevel(proxy, 1), 30) << "source image 2 at proxy index 1";
    EXPECT_EQ(DrawnLevel(proxy, 0), 60);
    EXPECT_EQ(DrawnLevel(proxy, 2), 255) << "out of range: nothing";
    EXPECT_EQ(DrawnLevel(proxy, -1), 255);
    ASSERT_TRUE(proxy.GetBitmap(1, bitmap));
    EXPECT_EQ(bitmap.size(), QSize(8, 8));
    EXPECT_EQ(Level(bitmap, 3, 3), 30);
    EXPECT_FALSE(proxy.GetBitmap(2, bitmap));
}

TEST(IconPainters, DrawImagesOfTheirListsAtTheListsSize) {
    testing::App();
    Source source;
    ComPtr<TIconPainter> painter(new TIconPainter(&source.list));
    EXPECT_EQ(painter->IconSize(), QPoint(8, 8));
    QImage canvas(8, 8, QImage::Format_ARGB32);
    QPainter p(&canvas);
    painter->Draw(p, 0, 0, 3, true);
    p.end();
    EXPECT_EQ(Level(canvas, 4, 4), 40);

    TImageListIconPainter own(24, 24);
    QPixmap pixmap(24, 24);
    pixmap.fill(QColor(70, 70, 70));
    own.Add(pixmap);
    IIconPainter* intf = nullptr;
    ASSERT_EQ(own.QueryInterface(IIconPainter::IID, reinterpret_cast<void**>(&intf)), S_OK);
    EXPECT_EQ(intf->IconSize(), QPoint(24, 24));
    QImage big(24, 24, QImage::Format_ARGB32);
    QPainter q(&big);
    intf->Draw(q, 0, 0, 0, true);
    q.end();
    EXPECT_EQ(Level(big, 12, 12), 70);
}

TEST(IconPainters, APainterWithoutAListIsAnAssertion) { EXPECT_ANY_THROW(TIconPainter painter(nullptr)); }

}  // namespace
}  // namespace kiv
