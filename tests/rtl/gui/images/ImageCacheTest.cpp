#include "rtl/gui/images/ImageCache.h"

#include <gtest/gtest.h>

#include <QPixmap>

#include "../../../QtTestApp.h"
#include "../../KernelDouble.h"
#include "../../../support/ImageBytes.h"

namespace kiv {
namespace {

std::vector<uint8_t> Distinct(int i, size_t size = 16) {
    std::vector<uint8_t> bytes(size, 0x5A);
    std::memcpy(bytes.data(), &i, sizeof i);
    return bytes;
}

TEST(ImageCache, EmptyContentIsNoImageAndEqualContentOneId) {
    TImageCache cache;
    int32_t id = -1;
    cache.PutImage({}, id);
    EXPECT_EQ(id, 0);
    int32_t a = 0, b = 0, c = 0;
    cache.PutImage(Distinct(1), a);
    cache.PutImage(Distinct(2), b);
    cache.PutImage(Distinct(1), c);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 1);
    // Same length, other bytes; and a prefix of a stored image.
    std::vector<uint8_t> shorter = Distinct(1);
    shorter.pop_back();
    cache.PutImage(shorter, c);
    EXPECT_EQ(c, 3);
}

TEST(ImageCache, OnlyTheFirst1025EntriesAreSearched) {
    TImageCache cache;
    int32_t id = 0;
    // Entry 0 is the placeholder: ids 1 to 1024 lie within the first 1,025 entries, 1025 beyond.
    for (int i = 1; i <= 1025; ++i) {
        cache.PutImage(Distinct(i), id);
        ASSERT_EQ(id, i);
    }
    cache.PutImage(Distinct(1024), id);
    EXPECT_EQ(id, 1024);
    cache.PutImage(Distinct(1025), id);
    EXPECT_EQ(id, 1026);
    cache.PutImage(Distinct(1025), id);
    EXPECT_EQ(id, 1027);
    cache.PutImage(Distinct(1), id);
    EXPECT_EQ(id, 1);
}

// The kernel's image list: the icon of an index, counted.
class TStandardList : public QObject {
    Q_OBJECT
public:
    int asked = 0;
    Q_INVOKABLE QPixmap GetIcon(int index) {
        ++asked;
        if (index < 0) return {};
        return QPixmap::fromImage(test::Square(16, qRgb(index, 0, 0)));
    }
};

class TListKernel : public test::TKernelDouble {
public:
    TStandardList lists[7];
    int listsAsked = 0;
    void GetImageList(QObject*& imageList, TImageSize size) override {
        ++listsAsked;
        imageList = &lists[size];
    }
};

TEST(ImageCache, StandardImagesAreConvertedOncePerSizeAndIndex) {
    testing::App();
    ComPtr<TListKernel> kernel(new TListKernel);
    ComPtr<IKivoraKernel> saved = QuorvelKernel;
    QuorvelKernel = ComPtr<IKivoraKernel>(kernel.Get());
    {
        TImageCache cache;
        int32_t first = 0, again = 0, other = 0, larger = 0, none = -1;
        const std::vector<uint8_t> png = cache.PutImageIndex(size16x16, 7, first);
        EXPECT_EQ(first, 1);
        ASSERT_EQ(DetermineImageFormat(png.data(), png.size()), ifPNG);
        const QImage image = QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG");
        EXPECT_EQ(QColor(image.pixel(3, 3)), QColor(7, 0, 0));
        EXPECT_EQ(image.dotsPerMeterX(), 3779);

        EXPECT_EQ(cache.PutImageIndex(size16x16, 7, again), png);
        EXPECT_EQ(again, first);
        cache.PutImageIndex(size16x16, 8, other);
        EXPECT_EQ(other, 2);
        // The same picture at another size is stored once.
        cache.PutImageIndex(size32x32, 7, larger);
        EXPECT_EQ(larger, first);
        EXPECT_TRUE(cache.PutImageIndex(size32x32, -1, none).empty());
        EXPECT_EQ(none, 0);
        EXPECT_EQ(kernel->listsAsked, 2);
        EXPECT_EQ(kernel->lists[size16x16].asked, 2);
    }
    QuorvelKernel = saved;
}

}  // namespace
}  // namespace kiv

#include "ImageCacheTest.moc"
