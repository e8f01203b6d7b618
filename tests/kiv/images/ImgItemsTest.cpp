/*
 * Checks how image items load their pictures and give an icon or a drawing for each standard size.
 * The first half writes bitmap strips to a temporary folder and loads them through a section that
 * its items share; the second half feeds .ico and SVG content to items from files or from memory.
 * SVG rendering goes through the global kernel's session, so the IconItems fixture puts a
 * recording kernel in place first. Results are read pixel by pixel, or compared with golden images
 * where the disabled look matters.
 */
#include "kiv/images/ImgItems.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "../../QtTestApp.h"
#include "../../rtl/KernelDouble.h"
#include "../../support/ImageBytes.h"
#include "../../support/NullSessionOperations.h"
#include "../../support/TestPaths.h"
#include "rtl/gui/images/Images.h"

namespace kiv {
namespace {

// The alpha byte is FF in each, because the tests compare whole ARGB values and a colour without
// it would not equal an opaque pixel.
constexpr QRgb kMagenta = 0xFFFF00FF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kBlack = 0xFF000000;

// A canvas of a background colour for drawing on.
QImage Canvas(int w, int h, QRgb background = 0xFFFFFFFF) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(background);
    return image;
}

// A pixmap may hand its image back in a premultiplied or other format, so it is converted before
// the value is compared with the constants above.
QRgb Pixel(const QPixmap& pixmap, int x, int y) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

// The drawing compared with a golden PNG of tests/fixtures/images/golden; KIV_WRITE_GOLDEN=1
// writes it instead, to be reviewed before it is committed.
void ExpectGolden(const QImage& drawn, const char* name) {
    const QString path =
        QString::fromStdString(kivtest::FixturesDir() + "/images/golden/") + QString::fromLatin1(name) + ".png";
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    // In write mode the helper returns before comparing, so such a run says nothing about whether
    // the drawing is right.
    if (qEnvironmentVariable("KIV_WRITE_GOLDEN") == "1") {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(image.save(path, "PNG"));
        return;
    }
    const QImage golden = QImage(path).convertToFormat(QImage::Format_ARGB32);
    // QImage gives a null image for a file that is missing or unreadable; stopping here reports
    // the path instead of a size mismatch.
    ASSERT_FALSE(golden.isNull()) << path.toStdString();
    ASSERT_EQ(golden.size(), image.size());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), golden.pixel(x, y)) << name << " at " << x << "," << y;
}

// A temporary folder that is deleted with this object, so the paths it returns are good only while
// it lives. Path names a file without creating it, which is how the tests get a missing one.
class Files {
public:
    std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        return f.fileName().toStdString();
    }
    std::string Path(const char* name) { return dir.filePath(QString::fromLatin1(name)).toStdString(); }

private:
    QTemporaryDir dir;
};

// ---------------------------------------------------------------------------------------------
// Strip sections

TObjectDescriptorDynArray Names(int n) {
    TObjectDescriptorDynArray names;
    for (int i = 0; i < n; ++i) names.push_back({100 + i, "image" + std::to_string(i), ""});
    return names;
}

// A strip of n images side pixels high on magenta; image i holds a square of its colour inset by
// a quarter of the side, with a black pixel at its centre.
QImage Strip(int side, int n, int width = -1) {
    // For side 16 the square covers 4 to 11 and the black pixel is at 8; image 1 therefore has its
    // square at x 20 to 27. A given width replaces side * n and cuts the strip or leaves magenta
    // at its end, so the x checks keep setPixel inside the image.
    static const QRgb colours[] = {kRed, kGreen, kBlue};
    QImage strip(width < 0 ? side * n : width, side, QImage::Format_ARGB32);
    strip.fill(kMagenta);
    for (int i = 0; i < n; ++i)
        for (int y = side / 4; y < side - side / 4; ++y)
            for (int x = side / 4; x < side - side / 4; ++x)
                if (i * side + x < strip.width()) strip.setPixel(i * side + x, y, colours[i % 3]);
    for (int i = 0; i < n; ++i)
        if (i * side + side / 2 < strip.width()) strip.setPixel(i * side + side / 2, side / 2, kBlack);
    return strip;
}

// Declaration order matters: members are destroyed in reverse, so the items go before the section
// they point to, and the section goes before the folder with its files.
struct StripSection {
    Files files;
    std::unique_ptr<TBitmapImageSection> section;
    std::vector<std::unique_ptr<TBitmapImageItem>> items;

    StripSection(int names, const std::vector<std::pair<const char*, QImage>>& strips) {
        std::vector<std::string> paths;
        for (const auto& [name, image] : strips) {
            // The name's extension picks the encoding, so a test chooses BMP or PNG by the file
            // name it gives.
            const bool bmp = QString::fromLatin1(name).endsWith(".bmp");
            paths.push_back(files.Write(name, bmp ? test::BmpBytes(image) : test::PngBytes(image)));
        }
        section = std::make_unique<TBitmapImageSection>(nullptr, Names(names), paths);
        for (int i = 0; i < names; ++i) items.push_back(std::make_unique<TBitmapImageItem>(section.get(), i));
    }
    // Loads through item 0, which makes the shared section read its files, and returns the
    // exception's text, or an empty string if nothing was thrown.
    std::string LoadError() {
        try {
            items[0]->Load();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
};

TEST(BitmapImageSection, AStripOfThreeNamesGivesThreeImages) {
    testing::App();
    StripSection s(3, {{"s16.bmp", Strip(16, 3)}});
    EXPECT_EQ(s.LoadError(), "");
    EXPECT_TRUE(s.items[0]->loaded);
    EXPECT_EQ(s.items[0]->sizes, SizeBit(size16x16));
    ASSERT_TRUE(s.section->imageContainers[size16x16]);
    EXPECT_EQ(s.section->imageContainers[size16x16]->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        s.items[static_cast<size_t>(i)]->Load();
        const QPixmap icon = s.items[static_cast<size_t>(i)]->GetIcon(size16x16);
        static const QRgb colours[] = {kRed, kGreen, kBlue};
        // (5, 5) lies in the square at 4 to 11 but off its black centre at (8, 8); (1, 1) lies in
        // the magenta margin.
        EXPECT_EQ(Pixel(icon, 5, 5), colours[i]);
        EXPECT_EQ(qAlpha(Pixel(icon, 1, 1)), 0);  // the transparent colour
    }
    TColor colour = 0;
    EXPECT_TRUE(s.items[0]->GetTransparentColor(size16x16, colour));
    EXPECT_EQ(colour, 0x00FF00FFu);
    EXPECT_FALSE(s.items[0]->GetTransparentColor(size32x32, colour));
}

TEST(BitmapImageSection, EachStripErrorIsWrappedWithTheFileName) {
    testing::App();
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, QImage>> strips;
        const char* failing;
        std::string message;
    };
    // Each case breaks one rule. Three names at height 16 need 3 * 16 = 48 pixels, so 47 is
    // refused; 20 has the right width of 60 but is not a standard height; the last pair repeats a
    // height the section already holds, and the second file gets the blame.
    const std::vector<Case> cases = {
        {"47 wide", {{"w47.bmp", Strip(16, 3, 47)}}, "w47.bmp", "Неверная ширина изображения 47 необходимо 48"},
        {"20 high", {{"h20.png", Strip(20, 3)}}, "h20.png", "Нестандартные размеры изображения 20"},
        {"two of 16",
         {{"a16.bmp", Strip(16, 3)}, {"b16.png", Strip(16, 3)}},
         "b16.png",
         "Изображение с размером 16 уже существует в этой секции"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StripSection s(3, c.strips);
        EXPECT_EQ(s.LoadError(), "Ошибка загрузки изображения: " + s.files.Path(c.failing) + " " + c.message);
        // The section counts as loaded even after a failure, which is why the second LoadError
        // below returns an empty string. Its sizes are 0 also in the third case, where the first
        // strip had been read without error.
        EXPECT_TRUE(s.section->loaded);
        EXPECT_EQ(s.section->sizes, 0u);
        // No retry: the next use raises nothing and the sizes stay empty.
        EXPECT_EQ(s.LoadError(), "");
        EXPECT_EQ(s.items[0]->sizes, 0u);
    }
}

TEST(BitmapImageSection, StripsReadBeforeTheFailingFileStay) {
    testing::App();
    StripSection s(3, {{"a16.bmp", Strip(16, 3)}, {"bad.png", QImage()}});
    EXPECT_NE(s.LoadError(), "");
    EXPECT_TRUE(s.section->imageContainers[size16x16]);
    QImage canvas = Canvas(24, 24);
    {
        QPainter painter(&canvas);
        s.items[0]->Draw(painter, 0, 0, size24x24, true);
    }
    // The 16 strip is centred in 24, a shift of (24 - 16) / 2 = 4, and pixel 5 of the image is in
    // its red square. The drawing works although the load threw.
    EXPECT_EQ(canvas.pixel(4 + 5, 4 + 5), kRed);
    StripSection missing(3, {});
    // The constructor reads no files, so exchanging the list before the first load is enough. Only
    // the start of the message is checked, as the text after the file name comes from the failed
    // open.
    missing.section->files = {missing.files.Path("nowhere.bmp")};
    EXPECT_NE(missing.LoadError().find("Ошибка загрузки изображения: " + missing.files.Path("nowhere.bmp")),
              std::string::npos);
}

TEST(BitmapImageItem, SmallerStripsStandCentredAndLargerAreNeverScaledDown) {
    testing::App();
    StripSection s(3, {{"s16.bmp", Strip(16, 3)}, {"s32.bmp", Strip(32, 3)}});
    TBitmapImageItem& item = *s.items[0];
    item.Load();
    EXPECT_EQ(item.sizes, SizeBit(size16x16) | SizeBit(size32x32));
    struct Case {
        TImageSize size;
        int shift;
        int strip;
    };
    // The largest strip that fits is used unscaled, shifted by half the difference: 24 takes the
    // 16 strip at (24 - 16) / 2 = 4, 48 takes the 32 strip at (48 - 32) / 2 = 8.
    for (const Case c :
         {Case{size16x16, 0, 16}, Case{size24x24, 4, 16}, Case{size32x32, 0, 32}, Case{size48x48, 8, 32}}) {
        SCOPED_TRACE(c.size);
        QImage canvas = Canvas(64, 64);
        {
            QPainter painter(&canvas);
            item.Draw(painter, 3, 3, c.size, true);
        }
        // For size24x24 this is 3 + 4 + 16 / 4 = 11, so pixel 10 must still be white, and the
        // black centre is at 3 + 4 + 8 = 15.
        const int first = 3 + c.shift + c.strip / 4;  // the first red pixel
        EXPECT_EQ(canvas.pixel(first, first), kRed);
        EXPECT_EQ(canvas.pixel(first - 1, first - 1), 0xFFFFFFFFu);
        EXPECT_EQ(canvas.pixel(3 + c.shift + c.strip / 2, 3 + c.shift + c.strip / 2), kBlack);
    }
}

// With nothing of 24 or less to fall back on, the small sizes stay blank rather than showing a
// shrunken 32 image. DrawByWidth also draws nothing here, even at the strip's own width, while the
// icons of size 32 are there.
TEST(BitmapImageItem, OnlyA32StripDrawsNothingSmaller) {
    testing::App();
    StripSection s(3, {{"s32.bmp", Strip(32, 3)}});
    TBitmapImageItem& item = *s.items[1];
    item.Load();
    for (TImageSize size : {size16x16, size24x24}) {
        QImage canvas = Canvas(32, 32);
        {
            QPainter painter(&canvas);
            item.Draw(painter, 0, 0, size, true);
            item.DrawByWidth(painter, 0, 0, 32);
        }
        EXPECT_EQ(canvas, Canvas(32, 32));
    }
    EXPECT_TRUE(item.GetSmallIcon().isNull());
    const QPixmap large = item.GetLargeIcon();
    ASSERT_EQ(large.size(), QSize(32, 32));
    EXPECT_EQ(Pixel(large, 8, 8), kGreen);
    EXPECT_EQ(Pixel(item.GetIcon(size32x32), 8, 8), kGreen);
    EXPECT_TRUE(item.GetIcon(size24x24).isNull());
}

TEST(BitmapImageItem, TheLargeIconOfA16StripStandsAt7AndKeepsItsBlack) {
    testing::App();
    StripSection s(3, {{"s16.bmp", Strip(16, 3)}});
    TBitmapImageItem& item = *s.items[0];
    item.Load();
    // The image starts at 7, not at the exact centre (32 - 16) / 2 = 8. So its margin pixel 3 is
    // at 10, the red square begins at 11 and the black centre is at 15.
    const QPixmap large = item.GetLargeIcon();
    ASSERT_EQ(large.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(Pixel(large, 7 + 3, 7 + 3)), 0);
    EXPECT_EQ(Pixel(large, 7 + 4, 7 + 4), kRed);
    EXPECT_EQ(Pixel(large, 7 + 8, 7 + 8), kBlack);  // black inside the image stays
    EXPECT_EQ(Pixel(item.GetSmallIcon(), 4, 4), kRed);
    // A section without any strip loads without an exception and simply has no icon to give.
    StripSection none(3, {});
    none.items[0]->Load();
    EXPECT_TRUE(none.items[0]->GetLargeIcon().isNull());
}

TEST(BitmapImageItem, EnabledAndDisabledDrawingsMatchTheirGoldens) {
    testing::App();
    StripSection s(3, {{"s16.bmp", Strip(16, 3)}, {"s24.png", Strip(24, 3)}});
    QImage canvas = Canvas(100, 30, 0xFFD4D0C8);
    {
        QPainter painter(&canvas);
        for (size_t i = 0; i < 3; ++i) {
            s.items[i]->Load();
            // The pairs start at x 2, 36 and 70, the disabled twin 18 further on. The last twin
            // spans 88 to 103 on a canvas of 100, which cuts off just its transparent margin: its
            // square ends at 99.
            s.items[i]->Draw(painter, 2 + 34 * static_cast<int>(i), 2, size16x16, true);
            s.items[i]->Draw(painter, 2 + 34 * static_cast<int>(i) + 18, 2, size16x16, false);
        }
    }
    ExpectGolden(canvas, "strip-16");
}

// ---------------------------------------------------------------------------------------------
// Icon images

// A session whose SVG rendering paints a square of the asked width in one colour, or fails,
// keeping what it was asked.
class SvgSession : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    bool fails = false;
    std::vector<std::pair<std::string, int>> asked;
    bool RenderSvgIcon(const std::string& svgText, int32_t width, int32_t height,
                       std::vector<uint8_t>& rgba) noexcept override {
        // Recorded before the failure check, so the tests can count failed attempts as well.
        asked.emplace_back(svgText, width);
        if (fails) return false;
        rgba.clear();
        // Four bytes per pixel in the order red, green, blue, alpha, which is why the tests expect
        // qRgb(0x10, 0x20, 0xF0).
        for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {0x10, 0x20, 0xF0, 0xFF});
        return true;
    }
};

// Hands out the same session each time, so a test can set its failure flag and read its record
// through the kernel.
class SvgKernel : public test::TKernelDouble {
public:
    ComPtr<SvgSession> session{new SvgSession};
    ComPtr<IKivoraSession> GetKivoraSession() override { return ComPtr<IKivoraSession>(session.Get()); }
};

// Replaces the global kernel for the length of one test and puts the former one back in TearDown,
// so that the recording session does not reach other tests.
class IconItems : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        saved = QuorvelKernel;
        QuorvelKernel = ComPtr<IKivoraKernel>(kernel.Get());
    }
    void TearDown() override { QuorvelKernel = saved; }

    ComPtr<SvgKernel> kernel{new SvgKernel};
    ComPtr<IKivoraKernel> saved;
    Files files;
};

// A square of side pixels in one colour with a black pixel at (2, 2).
QImage Entry(int side, QRgb colour) { return test::Square(side, colour, 2, 2, kBlack); }

TEST_F(IconItems, A16And32IcoFileAtEverySize) {
    TIconImageItem item;
    item.fileName = files.Write("a.ico", test::IcoBytes({Entry(16, kRed), Entry(32, kGreen)}, true));
    item.Load();
    EXPECT_EQ(item.sizes, kAllImageSizes);
    const QPixmap small = item.GetIcon(size16x16);
    ASSERT_EQ(small.size(), QSize(16, 16));
    EXPECT_EQ(Pixel(small, 8, 8), kRed);
    EXPECT_EQ(Pixel(small, 2, 2), kBlack);
    EXPECT_EQ(Pixel(item.GetIcon(size32x32), 8, 8), kGreen);
    EXPECT_EQ(item.GetIcon(size24x24).size(), QSize(24, 24));
    const QPixmap large = item.GetIcon(size48x48);
    ASSERT_EQ(large.size(), QSize(48, 48));
    // The widest entry, 32, is placed unscaled at 7 in the 48 square and covers 7 to 38; pixels 6
    // and 39 are therefore transparent. The exact centre would have been 8.
    EXPECT_EQ(qAlpha(Pixel(large, 6, 6)), 0);
    EXPECT_EQ(Pixel(large, 7, 7), kGreen);
    EXPECT_EQ(Pixel(large, 7 + 2, 7 + 2), kBlack);  // black inside the image stays
    EXPECT_EQ(Pixel(large, 38, 38), kGreen);
    EXPECT_EQ(qAlpha(Pixel(large, 39, 39)), 0);
    EXPECT_EQ(item.GetSmallIcon().toImage(), small.toImage());
    EXPECT_EQ(Pixel(item.GetLargeIcon(), 8, 8), kGreen);
    TColor colour;
    EXPECT_FALSE(item.GetTransparentColor(size16x16, colour));
    EXPECT_TRUE(kernel->session->asked.empty());
}

TEST_F(IconItems, A16EntryWithAnSvgTwinRendersTheOtherSizes) {
    TIconImageItem item;
    item.fileName = files.Write("b.ico", test::IcoBytes({Entry(16, kRed)}));
    item.svgFileName = files.Write("b.svg", test::Bytes("<svg>b</svg>"));
    // An entry of exactly the asked width wins over the SVG twin, so the session has not been
    // asked yet.
    EXPECT_EQ(Pixel(item.GetIcon(size16x16), 8, 8), kRed);
    EXPECT_TRUE(kernel->session->asked.empty());
    for (TImageSize size : {size24x24, size32x32, size48x48, size64x64, size128x128, size256x256}) {
        const QPixmap icon = item.GetIcon(size);
        ASSERT_EQ(icon.width(), StdSizeToWidth[size]);
        EXPECT_EQ(Pixel(icon, 3, 3), qRgb(0x10, 0x20, 0xF0));
    }
    // One rendering for each of the six sizes, at that size's own width, so none is a scaled copy
    // of another.
    ASSERT_EQ(kernel->session->asked.size(), 6u);
    EXPECT_EQ(kernel->session->asked[0], (std::pair<std::string, int>("<svg>b</svg>", 24)));
    EXPECT_EQ(kernel->session->asked[5].second, 256);
    // A second request for a size is answered from the item's cache and must not render again.
    item.GetIcon(size24x24);  // kept
    EXPECT_EQ(kernel->session->asked.size(), 6u);
}

TEST_F(IconItems, AnSvgOnlyImageWhoseRenderingFailsDrawsNothingAt16) {
    kernel->session->fails = true;
    TIconImageItem item;
    item.svgFileName = files.Write("c.svg", test::Bytes("<svg/>"));
    // Without an .ico entry, size 16 yields a null icon, while a larger size yields a transparent
    // square of the full size. Callers have to be ready for both.
    EXPECT_TRUE(item.GetIcon(size16x16).isNull());
    const QPixmap empty = item.GetIcon(size32x32);
    ASSERT_EQ(empty.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(Pixel(empty, 16, 16)), 0);
    QImage canvas = Canvas(20, 20);
    {
        QPainter painter(&canvas);
        item.Draw(painter, 2, 2, size16x16, true);
        item.Draw(painter, 2, 2, size16x16, false);
    }
    EXPECT_EQ(canvas, Canvas(20, 20));
    // One request for size 16, one for 32 and one for each of the two draws make 4.
    EXPECT_EQ(kernel->session->asked.size(), 4u);  // 16 asked at each draw: nothing was kept
}

TEST_F(IconItems, AMissingSvgFileIsLoggedAndTheIcoEntryServes) {
    TIconImageItem item;
    item.fileName = files.Write("d.ico", test::IcoBytes({Entry(16, kRed)}));
    item.svgFileName = files.Path("missing.svg");
    const QPixmap icon = item.GetIcon(size32x32);
    ASSERT_EQ(icon.size(), QSize(32, 32));
    // The 16 entry stands at 7 in the 32 square, so (15, 15) is its pixel (8, 8) and (6, 6) is
    // just outside it. With no SVG text to render, the session is never asked.
    EXPECT_EQ(Pixel(icon, 7 + 8, 7 + 8), kRed);
    EXPECT_EQ(qAlpha(Pixel(icon, 6, 6)), 0);
    EXPECT_TRUE(kernel->session->asked.empty());
}

TEST_F(IconItems, HeaderFailuresRaiseAgainForEachNewSize) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // An .ico header is three little-endian 16-bit fields: reserved, which must be 0, type, which
    // is 1 for icons, and the entry count. Byte 0 and byte 4 are the low bytes of the first and
    // the last, so each case spoils one field.
    std::vector<uint8_t> reserved = test::IcoBytes({Entry(16, kRed)});
    reserved[0] = 1;
    std::vector<uint8_t> noEntry = test::IcoBytes({Entry(16, kRed)});
    noEntry[4] = 0;
    for (const Case& c : {Case{"type 2", test::IcoBytes({Entry(16, kRed)}, false, 2)}, Case{"reserved 1", reserved},
                          Case{"count 0", noEntry}}) {
        SCOPED_TRACE(c.name);
        TIconImageItem item;
        item.fileName = files.Write("bad.ico", c.bytes);
        // Size 16 is asked twice on purpose: a failed load must not be remembered as an empty
        // icon, so the second request raises the same error.
        for (TImageSize size : {size16x16, size16x16, size32x32}) {
            try {
                item.GetIcon(size);
                // Reached only if GetIcon returned normally; without it a missing exception would
                // pass unnoticed.
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), item.fileName + " - not a valid .ICO file!");
            }
        }
    }
    TIconImageItem missing;
    missing.fileName = files.Path("missing.ico");
    EXPECT_THROW(missing.GetIcon(size16x16), EFOpenError);
    // Content from memory has no file name, so the message carries the item's number instead.
    TCollectionIconImageItem collection(5, itIco, test::IcoBytes({Entry(16, kRed)}, false, 2));
    try {
        collection.GetIcon(size24x24);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Collection icon 5 - not a valid .ICO content!");
    }
}

TEST_F(IconItems, ASixByteCollectionContentDrawsNothing) {
    // A correct header that announces one entry, with the content ending before the 16 bytes of
    // that entry. Unlike a bad header this raises nothing: size 16 is null and the larger sizes
    // are transparent squares.
    TCollectionIconImageItem item(7, itIco, {0, 0, 1, 0, 1, 0});
    EXPECT_TRUE(item.GetIcon(size16x16).isNull());
    for (TImageSize size : {size24x24, size32x32, size256x256}) {
        const QPixmap icon = item.GetIcon(size);
        ASSERT_EQ(icon.width(), StdSizeToWidth[size]);
        EXPECT_EQ(qAlpha(Pixel(icon, icon.width() / 2, icon.width() / 2)), 0);
    }
    EXPECT_TRUE(item.FWidthList.empty());
}

TEST_F(IconItems, TheCollectionEntryIsChosenByItsWidth) {
    const std::vector<uint8_t> ico = test::IcoBytes({Entry(16, kRed), Entry(48, kGreen), Entry(24, kBlue)});
    struct Case {
        int width;
        int entry;
    };
    // In each case the choice is the widest entry that is not wider than asked, and not the
    // nearest: 40 takes 24 (entry 2) although 48 is closer, 20 takes 16, and 64 takes 48. The
    // result is the entry's position in the file, not its rank by width.
    for (const Case c : {Case{32, 2}, Case{48, 1}, Case{16, 0}, Case{20, 0}, Case{64, 1}, Case{40, 2}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(ChooseIconEntry(ico, c.width), c.entry);
    }
    TCollectionIconImageItem item(9, itIco, ico);
    const QPixmap icon = item.GetIcon(size32x32);
    ASSERT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(Pixel(icon, 16, 16), kBlue);
    item.ReadIconDirectory();
    // The widths are kept in file order, so a position in this list is also the entry's index.
    EXPECT_EQ(item.FWidthList, (std::vector<int>{16, 48, 24}));
    EXPECT_EQ(item.FIconsCount, 3);
}

TEST_F(IconItems, EntriesBeyondTheContentAreNoEntry) {
    const std::vector<uint8_t> ico = test::IcoBytes({Entry(16, kRed), test::Square(256, kGreen)});
    EXPECT_EQ(ChooseIconEntry(ico, 256), 1);
    std::vector<uint8_t> cut = ico;
    // The last entry's offset plus size now reaches one byte past the end, so the entry must be
    // refused rather than read in part.
    cut.resize(cut.size() - 1);  // the last entry's data one byte short
    EXPECT_EQ(ChooseIconEntry(cut, 256), -1);
    std::vector<uint8_t> counted = ico;
    counted[4] = 0xFF;
    // Such a directory would take 6 + 65,535 * 16 = 1,048,566 bytes, far more than these two
    // images fill. The whole content is refused, though its first entry is intact.
    counted[5] = 0xFF;  // 65,535 entries
    EXPECT_EQ(ChooseIconEntry(counted, 16), -1);
    TCollectionIconImageItem item(3, itIco, counted);
    EXPECT_TRUE(item.GetIcon(size16x16).isNull());
    EXPECT_TRUE(item.FWidthList.empty());
    std::vector<uint8_t> negative = ico;
    // The offset is the last field of a 16-byte entry, at byte 12, and its highest byte is the
    // fourth. Setting the top bit there makes the value negative when read as a signed 32-bit
    // number.
    negative[6 + 12 + 3] = 0x80;  // the first entry's offset negative
    EXPECT_EQ(ChooseIconEntry(negative, 16), -1);
    EXPECT_EQ(ChooseIconEntry(std::vector<uint8_t>(6 + 16, 0), 16), -1);
    // The 256-pixel entry counts as 256 wherever widths are compared.
    TCollectionIconImageItem large(4, itIco, ico);
    EXPECT_EQ(Pixel(large.GetIcon(size256x256), 100, 100), kGreen);
    // The directory stores a width in one byte, where 256 does not fit and is written as 0; the
    // list has to hold the real width.
    EXPECT_EQ(large.FWidthList, (std::vector<int>{16, 256}));
}

// Collection content with a few bytes changed and cut short: an entry within the content or none,
// an icon of the asked width or none, the item's own exception; never a read outside the content.
TEST_F(IconItems, MutatedCollectionContentStaysWithinItsBytes) {
    const std::vector<uint8_t> ico = test::IcoBytes({Entry(16, kRed), Entry(24, kGreen), Entry(32, kBlue)}, true);
    // A fixed seed makes the same 400 rounds on each run, so a failing round can be repeated. The
    // generator relies on unsigned arithmetic wrapping at 32 bits.
    uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    int made = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = ico;
        // Mostly the header and the directory.
        for (int n = next() % 3 + 1; n > 0; --n) {
            // 54 is the header and three directory entries, 6 + 3 * 16. Odd rounds change bytes
            // just there; even rounds pick from the whole content.
            const size_t at = round % 2 ? next() % 54 : next() % bytes.size();
            // The top byte is taken because the low bits of such a generator repeat after a short
            // period.
            bytes[at] = static_cast<uint8_t>(next() >> 24);
        }
        // Every fourth round keeps between 1 byte and the full length, so the content is never
        // empty.
        if (round % 4 == 0) bytes.resize(next() % bytes.size() + 1);
        TCollectionIconImageItem item(round, itIco, bytes);
        for (int width : {16, 24, 48}) {
            const int chosen = ChooseIconEntry(bytes, width);
            // Bytes 4 and 5 are the entry count, low byte first, and the chosen index must be
            // below it. Content of 6 bytes or fewer has no directory, so there the index may not
            // exceed 0, and the count bytes are not read, as they may not exist.
            ASSERT_LT(chosen, bytes.size() > 6 ? bytes[4] + 256 * bytes[5] : 1);
            const QImage icon = item.LoadIconOfWidth(width);
            if (!icon.isNull()) {
                ++made;
                ASSERT_EQ(icon.size(), QSize(width, width));
            }
        }
        try {
            item.ReadIconDirectory();
            ASSERT_LE(item.FWidthList.size(), (bytes.size() - 6) / 16);
        } catch (const Exception&) {
        }
    }
    // Guards the test itself: if each mutation were simply refused, the checks on the icons would
    // never run.
    EXPECT_GT(made, 0);
}

TEST_F(IconItems, ASvgCollectionIconRendersItsContent) {
    // For this type the content is the SVG text itself and reaches the renderer unchanged.
    TCollectionIconImageItem item(11, itSvg, test::Bytes("<svg>c</svg>"));
    EXPECT_EQ(Pixel(item.GetIcon(size16x16), 1, 1), qRgb(0x10, 0x20, 0xF0));
    ASSERT_EQ(kernel->session->asked.size(), 1u);
    EXPECT_EQ(kernel->session->asked[0].first, "<svg>c</svg>");
}

// Sizes that share an entry (the nearest one scaled, the widest one centred) decode it once per
// item: asked in any order, every size is the icon a fresh item makes of it alone.
TEST_F(IconItems, EverySizeInAnyOrderIsTheIconAFreshItemMakes) {
    const auto ico = test::IcoBytes({Entry(16, kRed), Entry(32, kGreen), Entry(48, kBlue)});
    const std::vector<std::vector<TImageSize>> orders = {
        {size16x16, size24x24, size32x32, size48x48, size64x64, size128x128, size256x256},
        {size256x256, size24x24, size48x48, size16x16, size128x128, size32x32, size64x64},
        {size64x64, size32x32, size24x24, size256x256, size16x16, size48x48, size128x128},
    };
    for (const auto& order : orders) {
        TCollectionIconImageItem item(20, itIco, ico);
        for (TImageSize size : order) {
            // A new item has nothing cached, so its icon is the reference. A difference would mean
            // that an earlier size in the order had altered the decoded entry that later sizes
            // use.
            TCollectionIconImageItem fresh(21, itIco, ico);
            const QImage alone = fresh.GetIcon(size).toImage();
            ASSERT_FALSE(alone.isNull()) << size;
            EXPECT_EQ(item.GetIcon(size).toImage(), alone) << "size " << size << " after " << order[0];
        }
    }
}

// A handed icon shares the item's pixels; painting on it copies them first, so the item's own
// icon stays as it was made.
TEST_F(IconItems, PaintingOnAHandedIconLeavesTheItemsIcon) {
    TCollectionIconImageItem item(22, itIco, test::IcoBytes({Entry(16, kRed)}));
    QPixmap handed = item.GetIcon(size16x16);
    // Equal cache keys mean that both pixmaps share the same data, so handing out an icon copies
    // no pixels.
    EXPECT_EQ(handed.cacheKey(), item.GetIcon(size16x16).cacheKey());
    {
        QPainter painter(&handed);
        painter.fillRect(0, 0, 16, 16, Qt::yellow);
    }
    EXPECT_EQ(Pixel(handed, 8, 8), qRgb(0xFF, 0xFF, 0x00));
    EXPECT_EQ(Pixel(item.GetIcon(size16x16), 8, 8), kRed);
    EXPECT_EQ(item._iconCache[size16x16].pixel(8, 8), kRed);
}

TEST_F(IconItems, DrawByWidthStretchesTheFirstIconMade) {
    TCollectionIconImageItem item(12, itIco, test::IcoBytes({Entry(16, kRed), Entry(32, kGreen)}));
    item.GetIcon(size32x32);
    QImage canvas = Canvas(70, 70);
    {
        QPainter painter(&canvas);
        item.DrawByWidth(painter, 3, 3, 64);
    }
    // The 32 icon is stretched to 64 and covers 3 to 66. The corners are checked on both sides of
    // that edge, and the empty caches below show that no other size was made for the drawing.
    EXPECT_EQ(canvas.pixel(3, 3 + 63), kGreen);
    EXPECT_EQ(canvas.pixel(3 + 63, 3 + 63), kGreen);
    EXPECT_EQ(canvas.pixel(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.pixel(3 + 64, 3 + 64), 0xFFFFFFFFu);
    EXPECT_TRUE(item._iconCache[size16x16].isNull());
    EXPECT_TRUE(item._iconCache[size24x24].isNull());

    TCollectionIconImageItem fresh(13, itIco, test::IcoBytes({Entry(16, kRed)}));
    QImage other = Canvas(40, 40);
    {
        QPainter painter(&other);
        fresh.DrawByWidth(painter, 0, 0, 40);
    }
    // Asked for 32 first, which is the 16 entry centred on a transparent square.
    EXPECT_FALSE(fresh._iconCache[size32x32].isNull());
    // The 16 entry covers 7 to 22 of the 32 icon, and stretching to 40 multiplies that by 1.25, to
    // about 9 to 28. So (20, 20) is red, while (1, 1) falls in the transparent border and stays
    // white.
    EXPECT_EQ(other.pixel(20, 20), kRed);
    EXPECT_EQ(other.pixel(1, 1), 0xFFFFFFFFu);
}

TEST_F(IconItems, EnabledAndDisabledIconsMatchTheirGoldens) {
    TCollectionIconImageItem collection(14, itIco, test::IcoBytes({Entry(16, kRed), Entry(32, kGreen)}));
    TIconImageItem item;
    item.fileName = files.Write("g.ico", test::IcoBytes({Entry(16, kBlue)}, true));
    QImage canvas = Canvas(110, 36, 0xFFD4D0C8);
    {
        QPainter painter(&canvas);
        collection.Draw(painter, 2, 2, size16x16, true);
        collection.Draw(painter, 20, 2, size16x16, false);
        collection.Draw(painter, 38, 2, size32x32, false);
        item.Draw(painter, 72, 2, size16x16, true);
        // Starts at 90 and would end at 113, so the canvas of 110 leaves out its last four
        // columns. The golden holds the same cut; a wider canvas would need a new one.
        item.Draw(painter, 90, 2, size24x24, false);
    }
    ExpectGolden(canvas, "icons");
}

TEST(IconImageList, OneIconWhateverTheIndex) {
    testing::App();
    TIconImageList list;
    list.mIcon = test::Square(8, kRed);
    list.width = list.height = 8;
    EXPECT_EQ(list.GetCount(), 1);
    QImage image;
    EXPECT_FALSE(list.GetBitmap(0, image));
    QImage canvas = Canvas(10, 10);
    {
        QPainter painter(&canvas);
        // Index 5 is beyond the count of 1 and the image is asked for as disabled, yet the plain
        // icon is drawn, on pixels 1 to 8.
        list.Draw(painter, 1, 1, 5, false);
    }
    EXPECT_EQ(canvas.pixel(1, 1), kRed);
    EXPECT_EQ(canvas.pixel(8, 8), kRed);
    EXPECT_EQ(canvas.pixel(9, 9), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kiv
