#include "rtl/gui/images/Images.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>

#include "../../../QtTestApp.h"
#include "../../KernelDouble.h"
#include "../../../support/ImageBytes.h"
#include "../../../support/TestPaths.h"
#include "platform/ui/ImageList.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/zip/ZipLib.h"

namespace kiv {
namespace {

using test::Bytes;
using test::PngBytes;

std::vector<uint8_t> Fixture(const char* name) {
    QFile file(QString::fromStdString(kivtest::FixturesDir() + "/images/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QByteArray data = file.readAll();
    return std::vector<uint8_t>(data.begin(), data.end());
}

// n zero bytes, then the given ones written at their offsets.
std::vector<uint8_t> Buffer(size_t n, std::initializer_list<std::pair<size_t, std::string>> parts) {
    std::vector<uint8_t> out(n, 0);
    for (const auto& [offset, text] : parts) std::memcpy(out.data() + offset, text.data(), text.size());
    return out;
}

// A placeable metafile header of n bytes whose checksum word holds or misses the XOR of the first ten.
std::vector<uint8_t> Wmf(size_t n, bool goodSum) {
    std::vector<uint8_t> out(n, 0);
    const uint32_t key = 0x9AC6CDD7;
    std::memcpy(out.data(), &key, 4);
    out[8] = 0x34;
    uint16_t sum = 0;
    for (size_t i = 0; i < 10; ++i) {
        uint16_t w;
        std::memcpy(&w, out.data() + 2 * i, 2);
        sum ^= w;
    }
    if (!goodSum) sum ^= 1;
    std::memcpy(out.data() + 20, &sum, 2);
    return out;
}

struct FormatCase {
    const char* name;
    std::vector<uint8_t> bytes;
    TImageFormat format;
};

TEST(Images, EveryRuleIsMetAtItsBoundary) {
    const std::string png = "\x89PNG\r\n\x1a\n";
    const std::string emf = " EMF";
    const std::vector<FormatCase> cases = {
        {"GIF89a, 7 bytes", Buffer(7, {{0, "GIF89a"}}), ifGif},
        {"gif89a lower case", Buffer(7, {{0, "gif89a"}}), ifGif},
        {"GIF87a", Buffer(7, {{0, "GIF87a"}}), ifGif},
        {"GIF89a, 6 bytes", Buffer(6, {{0, "GIF89a"}}), ifUnknown},
        {"GIF90a", Buffer(7, {{0, "GIF90a"}}), ifUnknown},
        {"gif89A", Buffer(7, {{0, "GIF89A"}}), ifUnknown},
        {"PNG, 9 bytes", Buffer(9, {{0, png}}), ifPNG},
        {"PNG, 8 bytes", Buffer(8, {{0, png}}), ifUnknown},
        {"WMF, good sum", Wmf(23, true), ifWmf},
        {"WMF, bad sum", Wmf(23, false), ifUnknown},
        {"WMF, 22 bytes", Wmf(22, true), ifUnknown},
        {"JFIF", Buffer(12, {{6, std::string("JFIF\0", 5)}}), ifJpeg},
        {"Exif", Buffer(12, {{6, std::string("Exif\0", 5)}}), ifJpeg},
        {"JFIF, 11 bytes", Buffer(11, {{0, "\x01"}, {6, std::string("JFIF\0", 5)}}), ifUnknown},
        {"JFIF without the zero", Buffer(12, {{0, "\x01"}, {6, "JFIFx"}}), ifUnknown},
        {"FF D8 FF, 4 bytes", Buffer(4, {{0, "\xFF\xD8\xFF"}}), ifJpeg},
        {"FF D8 FF, 3 bytes", Buffer(3, {{0, "\xFF\xD8\xFF"}}), ifUnknown},
        {"EMF, 108 bytes", Buffer(108, {{0, "\x01"}, {40, emf}}), ifEmf},
        {"EMF, 107 bytes", Buffer(107, {{0, "\x01"}, {40, emf}}), ifUnknown},
        {"BM, 15 bytes", Buffer(15, {{0, "BM"}}), ifBmp},
        {"BM, 14 bytes", Buffer(14, {{0, "BM"}}), ifUnknown},
        {"icon type 1", Buffer(7, {{2, "\x01"}}), ifIcon},
        {"icon type 0", Buffer(7, {}), ifIcon},
        {"icon type 2", Buffer(7, {{2, "\x02"}}), ifUnknown},
        {"icon, reserved 1", Buffer(7, {{0, "\x01"}, {2, "\x01"}}), ifUnknown},
        {"icon, 6 bytes", Buffer(6, {{2, "\x01"}}), ifUnknown},
        {"nothing", {}, ifUnknown},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetermineImageFormat(c.bytes.data(), c.bytes.size()), c.format);
    }
    EXPECT_EQ(DetermineImageFormat(nullptr, 100), ifUnknown);
}

TEST(Images, FormatTableStandsAsGiven) {
    struct Row {
        TImageFormat format;
        TGraphicClass graphicClass;
        const char* extension;
        const char* filter;
    };
    const Row rows[] = {
        {ifUnknown, TGraphicClass::None, "", ""},
        {ifBmp, TGraphicClass::Bitmap, ".bmp", "Bitmap (*.bmp)|*.bmp"},
        {ifIcon, TGraphicClass::Icon, ".ico", "Icon (*.ico)|*.ico"},
        {ifWmf, TGraphicClass::Metafile, ".wmf", "Windows Metafile (*.wmf)|*.wmf"},
        {ifEmf, TGraphicClass::Metafile, ".emf", "Windows Metafile (*.emf)|*.emf"},
        {ifGif, TGraphicClass::GIFImage, ".gif", "Gif (*.gif)|*.gif"},
        {ifJpeg, TGraphicClass::JPEGImage, ".jpg", "Jpeg (*.jpg; *.jpeg)|*.jpg; *.jpeg"},
        {ifPNG, TGraphicClass::PngImage, ".png", "PNG (*.png)|*.png"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extension);
        const TImageFormatDescriptor d = ImageFormatDescriptorByFormat(row.format);
        EXPECT_EQ(d.graphicClass, row.graphicClass);
        EXPECT_EQ(d.extension, row.extension);
        EXPECT_EQ(d.filter, row.filter);
    }
    const auto gif = Fixture("pixel.gif");
    EXPECT_EQ(GetImageFormatDescriptor(gif.data(), gif.size()).extension, ".gif");
    EXPECT_EQ(DetermineGraphicClassFromBytes(gif), TGraphicClass::GIFImage);
}

TEST(Images, GraphicsAreMadeOfEachDecodedFormat) {
    testing::App();
    const QImage red = test::Square(5, qRgb(255, 0, 0));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        TGraphicClass graphicClass;
        int side;
    };
    const std::vector<Case> cases = {
        {"png", PngBytes(red), TGraphicClass::PngImage, 5},
        {"bmp", test::BmpBytes(red), TGraphicClass::Bitmap, 5},
        {"jpeg", test::EncodedImage(red, "JPEG"), TGraphicClass::JPEGImage, 5},
        {"ico", test::IcoBytes({test::Square(16, qRgb(255, 0, 0))}, true), TGraphicClass::Icon, 16},
        {"gif", Fixture("pixel.gif"), TGraphicClass::GIFImage, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TGraphic> graphic = CreateGraphicFromBuffer(c.bytes);
        ASSERT_TRUE(graphic);
        EXPECT_EQ(graphic->Class(), c.graphicClass);
        EXPECT_EQ(graphic->Width(), c.side);
        EXPECT_EQ(graphic->Height(), c.side);
        EXPECT_EQ(graphic->animate, c.graphicClass == TGraphicClass::GIFImage);
        EXPECT_EQ(graphic->loop, c.graphicClass == TGraphicClass::GIFImage);
    }
    EXPECT_EQ(QColor(CreateGraphicFromBuffer(PngBytes(red))->image.pixel(2, 2)), QColor(255, 0, 0));
}

TEST(Images, NoGraphicForNothingUnknownMetafilesAndTheLone256PixelIcon) {
    testing::App();
    EXPECT_FALSE(CreateGraphicFromBuffer({}));
    EXPECT_FALSE(CreateGraphicFromBufferEx(nullptr, 10));
    EXPECT_FALSE(CreateGraphicFromBuffer(Bytes("plain text, not a picture")));
    EXPECT_FALSE(CreateGraphicFromBuffer(Wmf(64, true)));
    EXPECT_FALSE(CreateGraphicFromBuffer(Buffer(200, {{0, "\x01"}, {40, " EMF"}})));
    // A header of one entry whose width and height bytes are 0, more than 18 bytes.
    std::vector<uint8_t> big = test::IcoBytes({test::Square(256, qRgb(0, 0, 255))});
    EXPECT_EQ(big[6], 0);
    EXPECT_FALSE(CreateGraphicFromBuffer(big));
    // Two entries of which the first is 256 pixels do make a graphic.
    EXPECT_TRUE(CreateGraphicFromBuffer(test::IcoBytes({test::Square(256, 0xFF0000FF), test::Square(16, 0xFF0000FF)})));
}

TEST(Images, APictureDeclaringTooManyPixelsIsNotDecoded) {
    testing::App();
    std::vector<uint8_t> png = PngBytes(test::Square(4, qRgb(1, 2, 3)));
    // IHDR's width and height (offsets 16 and 20, big-endian), then its CRC over type and data.
    auto putBE = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    putBE(16, 4097);
    putBE(20, 4096);
    putBE(29, crc32(0, png.data() + 12, 17));
    EXPECT_EQ(DetermineImageFormat(png.data(), png.size()), ifPNG);
    EXPECT_FALSE(CreateGraphicFromBuffer(png));
    EXPECT_TRUE(GraphicToPNG(Bytes("BM")).empty());
}

TEST(Images, BytesOfAKnownFormatThatDoNotDecodeRaise) {
    testing::App();
    std::vector<uint8_t> png = Buffer(40, {{0, "\x89PNG\r\n\x1a\n"}, {8, "garbage"}});
    EXPECT_THROW(CreateGraphicFromBuffer(png), EInvalidGraphic);
}

TEST(Images, PicturesAndBitmapsTakeTheBytesPicture) {
    testing::App();
    const auto gif = Fixture("pixel.gif");
    std::unique_ptr<TGraphic> picture;
    LoadPictureFromBuffer(picture, gif);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Class(), TGraphicClass::GIFImage);
    LoadPictureFromBuffer(picture, Bytes("not a picture"));
    EXPECT_FALSE(picture);

    QImage bitmap(3, 3, QImage::Format_ARGB32);
    bitmap.fill(Qt::black);
    LoadBitmapFromBuffer(bitmap, {});
    LoadBitmapFromBuffer(bitmap, Bytes("not a picture either"));
    EXPECT_EQ(bitmap.size(), QSize(3, 3));
    LoadBitmapFromBuffer(bitmap, PngBytes(test::Square(7, qRgb(0, 255, 0))));
    EXPECT_EQ(bitmap.size(), QSize(7, 7));
    EXPECT_EQ(QColor(bitmap.pixel(3, 3)), QColor(0, 255, 0));

    auto stream = CreateStreamFromBytes(gif);
    EXPECT_EQ(stream->Position(), 0);
    EXPECT_EQ(stream->Bytes(), gif);
}

TEST(Images, AStripBecomesSquareImagesMaskedByItsTopLeftColour) {
    testing::App();
    const QRgb magenta = qRgb(255, 0, 255);
    QImage strip(48, 16, QImage::Format_ARGB32);
    strip.fill(magenta);
    strip.setPixel(5, 5, qRgb(10, 20, 30));
    strip.setPixel(16 + 6, 6, qRgb(40, 50, 60));
    std::unique_ptr<platform::TImageList> list = CreateImageListFromBuffer(test::BmpBytes(strip));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Width(), 16);
    EXPECT_EQ(list->Height(), 16);
    ASSERT_EQ(list->Count(), 3);
    const QImage first = list->Image(0).toImage();
    EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
    EXPECT_EQ(QColor(first.pixel(5, 5)), QColor(10, 20, 30));
    EXPECT_EQ(QColor(list->Image(1).toImage().pixel(6, 6)), QColor(40, 50, 60));
    EXPECT_FALSE(CreateImageListFromBuffer({}));
    EXPECT_FALSE(CreateImageListFromBuffer(Bytes("no picture at all")));
}

TEST(Images, ConversionsToBitmapAndPng) {
    testing::App();
    std::unique_ptr<TGraphic> graphic = CreateGraphicFromBuffer(test::IcoBytes({test::Square(16, qRgb(0, 0, 255))}));
    ConvertToScalableBMP(graphic, -1, 8);
    ASSERT_EQ(graphic->Class(), TGraphicClass::Bitmap);
    EXPECT_EQ(graphic->image.size(), QSize(16, 8));
    EXPECT_EQ(QColor(graphic->image.pixel(8, 4)), QColor(0, 0, 255));

    ConvertToPNG(graphic);
    ASSERT_EQ(graphic->Class(), TGraphicClass::PngImage);
    EXPECT_EQ(graphic->image.dotsPerMeterX(), 3779);
    EXPECT_EQ(graphic->image.dotsPerMeterY(), 3779);
    const TGraphic* same = graphic.get();
    ConvertToPNG(graphic);
    EXPECT_EQ(graphic.get(), same);

    std::unique_ptr<TGraphic> none;
    ConvertToPNG(none);
    ConvertToScalableBMP(none, 4, 4);
    EXPECT_FALSE(none);
}

TEST(Images, GraphicToPngKeepsPngBytesAndConvertsOthers) {
    testing::App();
    const std::vector<uint8_t> png = PngBytes(test::Square(6, qRgb(9, 8, 7)));
    EXPECT_EQ(GraphicToPNG(png), png);
    for (const auto& bytes : {test::BmpBytes(test::Square(6, qRgb(9, 8, 7))), Fixture("pixel.gif"),
                              test::IcoBytes({test::Square(16, qRgb(9, 8, 7))}, true)}) {
        const std::vector<uint8_t> out = GraphicToPNG(bytes);
        ASSERT_EQ(DetermineImageFormat(out.data(), out.size()), ifPNG);
        const QImage image = QImage::fromData(out.data(), static_cast<int>(out.size()), "PNG");
        EXPECT_EQ(image.size(), CreateGraphicFromBuffer(bytes)->image.size());
        EXPECT_EQ(image.dotsPerMeterX(), 3779);
    }
    EXPECT_TRUE(GraphicToPNG(Bytes("nothing we know")).empty());
}

TEST(Images, ScaledDrawingFillsTheRectangle) {
    testing::App();
    auto graphic = CreateGraphicFromBuffer(PngBytes(test::Square(4, qRgb(0, 128, 0))));
    QImage canvas(20, 20, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        DrawScalableBMPBlt(&painter, graphic.get(), QRect(2, 2, 12, 12));
        DrawScalableBMPBlt(&painter, nullptr, QRect(0, 0, 20, 20));
    }
    DrawScalableBMPBlt(nullptr, graphic.get(), QRect(0, 0, 20, 20));
    EXPECT_EQ(QColor(canvas.pixel(8, 8)), QColor(0, 128, 0));
    EXPECT_EQ(QColor(canvas.pixel(1, 1)), QColor(Qt::white));
    EXPECT_EQ(QColor(canvas.pixel(15, 15)), QColor(Qt::white));
}

TEST(Images, FilesLoadByExtensionAndContent) {
    testing::App();
    QTemporaryDir dir;
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        return f.fileName().toStdString();
    };
    EXPECT_EQ(LoadImageFromFile(write("upper.BMP", test::BmpBytes(test::Square(3, qRgb(1, 2, 3))))).size(),
              QSize(3, 3));
    EXPECT_EQ(LoadImageFromFile(write("a.png", PngBytes(test::Square(5, qRgb(1, 2, 3))))).size(), QSize(5, 5));
    // A bitmap whose name says otherwise is still read through its content.
    EXPECT_EQ(LoadImageFromFile(write("b.dat", test::BmpBytes(test::Square(4, qRgb(1, 2, 3))))).size(), QSize(4, 4));
    EXPECT_TRUE(LoadImageFromFile(write("c.png", Bytes("no picture"))).isNull());
    EXPECT_TRUE(LoadImageFromFile(dir.filePath("missing.png").toStdString()).isNull());
}

TEST(Images, TheImageFileDialogOffersPicturesFirst) {
    testing::App();
    QTemporaryDir dir;
    const QString chosen = dir.filePath("x.png");
    QFile(chosen).open(QIODevice::WriteOnly);
    QStringList filters;
    QString selectedFilter;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        filters = dialog->nameFilters();
        selectedFilter = dialog->selectedNameFilter();
        dialog->selectFile(chosen);
        static_cast<QDialog*>(dialog)->accept();
    });
    std::string fileName = dir.filePath("start.png").toStdString();
    EXPECT_TRUE(OpenImageFileDialog(fileName));
    EXPECT_EQ(fileName, chosen.toStdString());
    EXPECT_EQ(filters, QStringList({QString::fromUtf8("Графика (*.bmp *.gif *.jpg *.ico *.wmf *.png)"),
                                    QString::fromUtf8("Все файлы (*.*)")}));
    EXPECT_EQ(selectedFilter, filters.value(0));

    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    std::string kept = "kept";
    EXPECT_FALSE(OpenImageFileDialog(kept));
    EXPECT_EQ(kept, "kept");
}

// Pictures with a few bytes changed and cut short: a graphic within the pixel bound, the graphic's
// own exception, or nothing; never a read outside the bytes (the sanitizers watch).
TEST(Images, MutatedPicturesDecodeWithinTheirBytes) {
    testing::App();
    const QImage image = test::Square(12, qRgb(200, 100, 50), 3, 3, qRgb(0, 0, 0));
    const std::vector<std::vector<uint8_t>> pictures = {
        PngBytes(image),
        test::BmpBytes(image),
        test::EncodedImage(image, "JPEG"),
        Fixture("pixel.gif"),
        test::IcoBytes({test::Square(16, qRgb(1, 2, 3)), test::Square(32, qRgb(4, 5, 6))}, true),
        test::IcoBytes({test::Square(16, qRgb(1, 2, 3))})};
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    int decoded = 0;
    for (const auto& picture : pictures) {
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> bytes = picture;
            for (int n = next() % 4 + 1; n > 0; --n) bytes[next() % bytes.size()] = static_cast<uint8_t>(next() >> 24);
            if (round % 3 == 0) bytes.resize(next() % bytes.size() + 1);
            try {
                std::unique_ptr<TGraphic> graphic = CreateGraphicFromBufferEx(bytes.data(), bytes.size());
                if (graphic) {
                    ++decoded;
                    ASSERT_LE(static_cast<int64_t>(graphic->Width()) * graphic->Height(), kMaxImagePixels);
                }
                GraphicToPNG(bytes);
            } catch (const EInvalidGraphic&) {
            }
        }
    }
    EXPECT_GT(decoded, 0);
}

// A silhouette: opaque where the image's alpha is at least 128, in the button-shadow colour.
TEST(Images, TheShadowPaintsEveryPixelOfHalfAlphaOrMore) {
    testing::App();
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 127));
    image.setPixel(1, 0, qRgba(255, 0, 0, 128));
    image.setPixel(2, 0, qRgba(0, 0, 0, 255));
    image.setPixel(3, 0, qRgba(0, 0, 0, 0));
    QImage canvas(6, 3, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        DrawIconShadow(painter, QRect(1, 1, 4, 1), [&](QPainter& p) { p.drawImage(0, 0, image); });
    }
    const QColor shadow = QColor(ColorToPixel(ColorToRGB(clSystemColor | 16)));
    ASSERT_NE(shadow, QColor(Qt::white));
    EXPECT_EQ(QColor(canvas.pixel(1, 1)), QColor(Qt::white));
    EXPECT_EQ(QColor(canvas.pixel(2, 1)), shadow);
    EXPECT_EQ(QColor(canvas.pixel(3, 1)), shadow);
    EXPECT_EQ(QColor(canvas.pixel(4, 1)), QColor(Qt::white));
    EXPECT_EQ(QColor(canvas.pixel(0, 0)), QColor(Qt::white));
}

// ---------------------------------------------------------------------------------------------
// Images inside form blobs

class TRecordingLoader : public TImplements<TInterfacedObject, IExFilesLoader> {
public:
    std::vector<std::vector<uint8_t>> asked;
    TExFilesArr answer;
    bool fails = false;

    bool LoadFiles(TTaggedReader& reader, IUnknown* options, TExFilesArr& files) noexcept override {
        EXPECT_EQ(options, nullptr);
        std::vector<uint8_t> data;
        uint8_t chunk[64];
        for (size_t n; (n = reader.Read(chunk, sizeof chunk)) > 0;) data.insert(data.end(), chunk, chunk + n);
        asked.push_back(data);
        if (fails) return false;
        files = answer;
        return true;
    }
};

class ImageFormBlob : public ::testing::Test {
protected:
    void SetUp() override {
        kernel = test::MakeKernelDouble();
        loader = ComPtr<TRecordingLoader>(new TRecordingLoader);
        kernel->components["ex_file_loader"] = ComPtr<IUnknown>(static_cast<IExFilesLoader*>(loader.Get()));
        saved = QuorvelKernel;
        QuorvelKernel = ComPtr<IKivoraKernel>(kernel.Get());
    }
    void TearDown() override { QuorvelKernel = saved; }

    static std::vector<uint8_t> Stream(std::initializer_list<std::pair<uint8_t, std::string>> items) {
        TMemoryTaggedWriter writer;
        for (const auto& [tag, data] : items) writer.PutRaw(tag, data.data(), data.size());
        return writer.ToByteArray();
    }

    ComPtr<test::TKernelDouble> kernel;
    ComPtr<TRecordingLoader> loader;
    ComPtr<IKivoraKernel> saved;
};

TEST_F(ImageFormBlob, PackagesReachTheLoaderPrefixedByteForByte) {
    const std::string plain = std::string("\x01\x02\x00\xFFplain", 8);
    const std::string deflated = "\x78\x9C deflated";
    loader->answer = {{"a.png", Bytes("first"), "a.png"}, {"b.png", Bytes("second"), "b.png"}};
    std::vector<uint8_t> bytes = Stream({{2, plain}, {5, "other"}, {3, deflated}});
    ImageFormBlobData(bytes);
    ASSERT_EQ(loader->asked.size(), 2u);
    EXPECT_EQ(loader->asked[0], Bytes("exec:" + plain));
    EXPECT_EQ(loader->asked[1], Bytes("exec:" + deflated));
    EXPECT_EQ(bytes, Bytes("first"));
}

TEST_F(ImageFormBlob, OtherBytesStayAndTheLoaderIsNotAsked) {
    std::vector<uint8_t> first1 = Stream({{1, "x"}, {2, "package"}});
    std::vector<uint8_t> truncated = Stream({{2, "package of some length"}});
    truncated.pop_back();
    const std::vector<uint8_t> png = PngBytes(QImage(2, 2, QImage::Format_ARGB32));
    for (const auto& original : {first1, truncated, png, std::vector<uint8_t>{}}) {
        std::vector<uint8_t> bytes = original;
        ImageFormBlobData(bytes);
        EXPECT_EQ(bytes, original);
    }
    EXPECT_TRUE(loader->asked.empty());
}

TEST_F(ImageFormBlob, AFailingOrMissingLoaderEmptiesTheBytesAndNoFileLeavesThem) {
    const std::vector<uint8_t> original = Stream({{2, "package"}});
    std::vector<uint8_t> bytes = original;
    ImageFormBlobData(bytes);  // answers no file
    EXPECT_EQ(bytes, original);

    loader->fails = true;
    ImageFormBlobData(bytes);
    EXPECT_TRUE(bytes.empty());

    kernel->components.clear();
    bytes = original;
    ImageFormBlobData(bytes);
    EXPECT_TRUE(bytes.empty());
}

TEST_F(ImageFormBlob, EveryCutOfAPackageStreamIsKeptOrUnwrapped) {
    loader->answer = {{"a.png", Bytes("image"), "a.png"}};
    const std::vector<uint8_t> whole = Stream({{2, std::string(300, 'p')}, {3, "deflated"}});
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> original(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        std::vector<uint8_t> bytes = original;
        const size_t asked = loader->asked.size();
        ImageFormBlobData(bytes);
        if (loader->asked.size() == asked) {
            EXPECT_EQ(bytes, original);
        } else {
            EXPECT_EQ(bytes, Bytes("image"));
        }
    }
    EXPECT_FALSE(loader->asked.empty());
}

TEST(StretchedPixels, AreTheSmoothlyStretchedGraphicRowAfterRowOrNoneForNothingToDraw) {
    // Left half red, right half half-transparent blue.
    TGraphic graphic(TGraphicClass::PngImage);
    graphic.image = QImage(8, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) graphic.image.setPixel(x, y, x < 4 ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 255, 128));
    struct Case {
        int width, height;
        size_t count;
    };
    for (const Case& c : {Case{8, 4, 32}, Case{16, 2, 32}, Case{4, 8, 32}, Case{0, 4, 0}, Case{8, -1, 0}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::vector<uint32_t> pixels = StretchedPixels(graphic, c.width, c.height);
        ASSERT_EQ(pixels.size(), c.count);
        if (pixels.empty()) continue;
        // The first pixel of the last row is red and opaque; the last one premultiplied blue.
        const uint32_t first = pixels[static_cast<size_t>((c.height - 1) * c.width)], last = pixels.back();
        EXPECT_EQ(first, 0xFFFF0000u);
        EXPECT_EQ(qAlpha(last), 128);
        EXPECT_EQ(qBlue(last), 128);  // 255 premultiplied by half
        EXPECT_EQ(qRed(last), 0);
    }
    EXPECT_TRUE(StretchedPixels(TGraphic(TGraphicClass::Bitmap), 4, 4).empty());
}

}  // namespace
}  // namespace kiv
