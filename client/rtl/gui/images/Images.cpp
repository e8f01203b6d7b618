#include "rtl/gui/images/Images.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <QObject>
#include <QPainter>
#include <QPen>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "platform/ui/ImageList.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kJpegSignature[3] = {0xFF, 0xD8, 0xFF};
constexpr uint32_t kPlaceableMetafileKey = 0x9AC6CDD7;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr int kPngPixelsPerMetre = 3779;        // 96 dots per inch
// The button-shadow system colour.
constexpr TColor clBtnShadow = clSystemColor | 16;

// A signature at an offset counts only when it ends before the last byte.
bool HasSignature(const uint8_t* data, size_t size, size_t offset, const void* signature, size_t length) {
    return offset + length < size && std::memcmp(data + offset, signature, length) == 0;
}

uint16_t Word(const uint8_t* data, size_t offset) {
    uint16_t v;
    std::memcpy(&v, data + offset, sizeof v);
    return v;
}

uint32_t DWord(const uint8_t* data, size_t offset) {
    uint32_t v;
    std::memcpy(&v, data + offset, sizeof v);
    return v;
}

bool IsGif(const uint8_t* d, size_t size) {
    if (size <= 6) return false;
    char head[3];
    for (int i = 0; i < 3; ++i) head[i] = static_cast<char>(std::toupper(d[i]));
    return std::memcmp(head, "GIF", 3) == 0 &&
           (HasSignature(d, size, 3, "87a", 3) || HasSignature(d, size, 3, "89a", 3));
}

bool IsWmf(const uint8_t* d, size_t size) {
    if (size <= 22 || DWord(d, 0) != kPlaceableMetafileKey) return false;
    uint16_t sum = 0;
    for (size_t i = 0; i < 10; ++i) sum ^= Word(d, 2 * i);
    return sum == Word(d, 20);
}

bool IsJpeg(const uint8_t* d, size_t size) {
    return HasSignature(d, size, 6, "JFIF\0", 5) || HasSignature(d, size, 6, "Exif\0", 5) ||
           (size > 2 && HasSignature(d, size, 0, kJpegSignature, sizeof kJpegSignature));
}

const char* ReaderFormat(TGraphicClass graphicClass) {
    switch (graphicClass) {
        case TGraphicClass::Bitmap: return "bmp";
        case TGraphicClass::Icon: return "ico";
        case TGraphicClass::GIFImage: return "gif";
        case TGraphicClass::JPEGImage: return "jpeg";
        case TGraphicClass::PngImage: return "png";
        case TGraphicClass::None:
        case TGraphicClass::Metafile: break;
    }
    return nullptr;
}

enum class TDecodeResult { Decoded, TooLarge, Failed };

TDecodeResult Decode(std::span<const uint8_t> bytes, const char* format, QImage& image) {
    static std::once_flag limitSet;
    std::call_once(limitSet,
                   [] { QImageReader::setAllocationLimit(static_cast<int>(kMaxImagePixels * 4 / (1024 * 1024))); });
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    const QSize declared = reader.size();
    if (declared.isValid() && static_cast<int64_t>(declared.width()) * declared.height() > kMaxImagePixels)
        return TDecodeResult::TooLarge;
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) return TDecodeResult::Failed;
    image = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return TDecodeResult::Decoded;
}

// The format's graphic of the bytes, nil when it declares too many pixels.
std::unique_ptr<TGraphic> MakeGraphic(TGraphicClass graphicClass, std::span<const uint8_t> bytes) {
    auto graphic = std::make_unique<TGraphic>(graphicClass);
    const TDecodeResult result = Decode(bytes, ReaderFormat(graphicClass), graphic->image);
    if (result == TDecodeResult::TooLarge) return nullptr;
    if (result == TDecodeResult::Failed) throw EInvalidGraphic("Invalid graphic format");
    graphic->transparent = graphic->image.hasAlphaChannel();
    if (graphicClass == TGraphicClass::GIFImage) {
        graphic->animate = true;
        graphic->loop = true;
    }
    return graphic;
}

// A non-bitmap graphic drawn onto a bitmap of its size; a bitmap as it is.
QImage AsBitmap(const TGraphic& graphic) {
    if (graphic.Class() == TGraphicClass::Bitmap) return graphic.image;
    QImage bitmap(graphic.Width(), graphic.Height(), QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.drawImage(0, 0, graphic.image);
    return bitmap;
}

// "desc|patterns|desc|patterns" as Qt's name filters "desc (patterns)".
QStringList NameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1].trimmed();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result << parts[i].trimmed() + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
    }
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Graphics

void TGraphic::LoadFromBytes(std::span<const uint8_t> bytes) {
    const TDecodeResult result = Decode(bytes, ReaderFormat(class_), image);
    if (result != TDecodeResult::Decoded) throw EInvalidGraphic("Invalid graphic format");
}

TByteDynArray TGraphic::SaveToBytes() const {
    KIV_ASSERT(class_ == TGraphicClass::PngImage);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return TByteDynArray(data.begin(), data.end());
}

void TGraphic::Draw(QPainter& canvas, const QRect& rect) const {
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    canvas.drawImage(rect, image);
    canvas.restore();
}

// ---------------------------------------------------------------------------------------------
// Formats

TImageFormat DetermineImageFormat(const void* data, size_t size) {
    if (!data) return ifUnknown;
    const auto* d = static_cast<const uint8_t*>(data);
    if (IsGif(d, size)) return ifGif;
    if (HasSignature(d, size, 0, kPngSignature, sizeof kPngSignature)) return ifPNG;
    if (IsWmf(d, size)) return ifWmf;
    if (IsJpeg(d, size)) return ifJpeg;
    if (size >= 108 && DWord(d, 40) == kEmfSignature) return ifEmf;
    if (size > 14 && HasSignature(d, size, 0, "BM", 2)) return ifBmp;
    if (size > 6 && (Word(d, 2) == 0 || Word(d, 2) == 1) && Word(d, 0) == 0) return ifIcon;
    return ifUnknown;
}

TImageFormatDescriptor ImageFormatDescriptorByFormat(TImageFormat format) {
    switch (format) {
        case ifUnknown: break;
        case ifBmp: return {TGraphicClass::Bitmap, ".bmp", "Bitmap (*.bmp)|*.bmp"};
        case ifIcon: return {TGraphicClass::Icon, ".ico", "Icon (*.ico)|*.ico"};
        case ifWmf: return {TGraphicClass::Metafile, ".wmf", "Windows Metafile (*.wmf)|*.wmf"};
        case ifEmf: return {TGraphicClass::Metafile, ".emf", "Windows Metafile (*.emf)|*.emf"};
        case ifGif: return {TGraphicClass::GIFImage, ".gif", "Gif (*.gif)|*.gif"};
        case ifJpeg: return {TGraphicClass::JPEGImage, ".jpg", "Jpeg (*.jpg; *.jpeg)|*.jpg; *.jpeg"};
        case ifPNG: return {TGraphicClass::PngImage, ".png", "PNG (*.png)|*.png"};
    }
    return {};
}

TImageFormatDescriptor GetImageFormatDescriptor(const void* data, size_t size) {
    return ImageFormatDescriptorByFormat(DetermineImageFormat(data, size));
}

TGraphicClass DetermineGraphicClass(const void* data, size_t size) {
    return GetImageFormatDescriptor(data, size).graphicClass;
}

TGraphicClass DetermineGraphicClassFromBytes(const TByteDynArray& bytes) {
    return DetermineGraphicClass(bytes.data(), bytes.size());
}

// ---------------------------------------------------------------------------------------------
// Graphics from bytes

std::unique_ptr<TGraphic> CreateGraphicFromBufferEx(const void* data, size_t size) {
    if (!data || size == 0) return nullptr;
    const TGraphicClass graphicClass = DetermineGraphicClass(data, size);
    if (graphicClass == TGraphicClass::None || graphicClass == TGraphicClass::Metafile) return nullptr;
    const auto* d = static_cast<const uint8_t*>(data);
    // A single 256-pixel icon entry gives no graphic.
    if (graphicClass == TGraphicClass::Icon && size > 18 && Word(d, 4) == 1 && d[6] == 0 && d[7] == 0) return nullptr;
    return MakeGraphic(graphicClass, {d, size});
}

std::unique_ptr<TGraphic> CreateGraphicFromBuffer(const TByteDynArray& bytes) {
    return CreateGraphicFromBufferEx(bytes.data(), bytes.size());
}

void LoadPictureFromBuffer(std::unique_ptr<TGraphic>& picture, const TByteDynArray& bytes) {
    std::unique_ptr<TGraphic> graphic = CreateGraphicFromBuffer(bytes);
    picture = graphic ? std::make_unique<TGraphic>(*graphic) : nullptr;
}

void LoadBitmapFromBuffer(QImage& bitmap, const TByteDynArray& bytes) {
    if (bytes.empty()) return;
    std::unique_ptr<TGraphic> graphic = CreateGraphicFromBuffer(bytes);
    if (graphic) bitmap = AsBitmap(*graphic);
}

std::unique_ptr<platform::TImageList> CreateImageListFromBuffer(const TByteDynArray& bytes) {
    if (bytes.empty()) return nullptr;
    std::unique_ptr<TGraphic> graphic = CreateGraphicFromBuffer(bytes);
    if (!graphic) return nullptr;
    const QImage bitmap = AsBitmap(*graphic);
    const int side = bitmap.height();
    auto list = std::make_unique<platform::TImageList>(side, side);
    if (side <= 0) return list;
    const QRgb mask = bitmap.pixel(0, 0);
    for (int x = 0; x + side <= bitmap.width(); x += side) {
        QImage image = bitmap.copy(x, 0, side, side).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < side; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int i = 0; i < side; ++i)
                if (line[i] == mask) line[i] = 0;
        }
        list->Add(QPixmap::fromImage(image));
    }
    return list;
}

std::unique_ptr<TMemoryStream> CreateStreamFromBytes(const TByteDynArray& bytes) {
    return std::make_unique<TMemoryStream>(bytes.data(), bytes.size());
}

// ---------------------------------------------------------------------------------------------
// Conversions and drawing

void ConvertToScalableBMP(std::unique_ptr<TGraphic>& graphic, int width, int height) {
    if (!graphic) return;
    if (width < 0) width = graphic->Width();
    if (height < 0) height = graphic->Height();
    auto bitmap = std::make_unique<TGraphic>(TGraphicClass::Bitmap);
    bitmap->transparent = graphic->transparent;
    bitmap->image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    bitmap->image.fill(Qt::transparent);
    {
        QPainter painter(&bitmap->image);
        graphic->Draw(painter, QRect(0, 0, width, height));
    }
    graphic = std::move(bitmap);
}

void ConvertToPNG(std::unique_ptr<TGraphic>& graphic) {
    if (!graphic || graphic->Class() == TGraphicClass::PngImage) return;
    if (graphic->Class() != TGraphicClass::Bitmap) ConvertToScalableBMP(graphic, -1, -1);
    auto png = std::make_unique<TGraphic>(TGraphicClass::PngImage);
    png->transparent = graphic->transparent;
    png->image = graphic->image;
    png->image.setDotsPerMeterX(kPngPixelsPerMetre);
    png->image.setDotsPerMeterY(kPngPixelsPerMetre);
    graphic = std::move(png);
}

TByteDynArray GraphicToPNG(const TByteDynArray& bytes) {
    const TImageFormat format = DetermineImageFormat(bytes.data(), bytes.size());
    if (format == ifPNG) return bytes;
    std::unique_ptr<TGraphic> graphic = CreateGraphicFromBuffer(bytes);
    if (!graphic) return {};
    if (format != ifIcon && format != ifBmp) ConvertToScalableBMP(graphic, -1, -1);
    ConvertToPNG(graphic);
    return graphic->SaveToBytes();
}

void DrawScalableBMPBlt(QPainter* canvas, const TGraphic* graphic, const QRect& rect) {
    if (!canvas || !graphic) return;
    graphic->Draw(*canvas, rect);
}

std::unique_ptr<TGraphic> CreateStretchedCopy(const TGraphic& graphic, int width, int height) {
    auto copy = std::make_unique<TGraphic>(TGraphicClass::Bitmap);
    if (width < 1 || height < 1 || graphic.Empty()) return copy;
    copy->transparent = graphic.transparent;
    copy->image = graphic.image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return copy;
}

std::vector<uint32_t> StretchedPixels(const TGraphic& graphic, int width, int height) {
    const std::unique_ptr<TGraphic> copy = CreateStretchedCopy(graphic, width, height);
    if (copy->Empty()) return {};
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(copy->image.constScanLine(y));
        pixels.insert(pixels.end(), row, row + width);
    }
    return pixels;
}

TByteDynArray GraphicToStoredBytes(const TGraphic& graphic) {
    const char* format = "PNG";
    int quality = 0;  // PNG: compression level 9
    if (graphic.Class() == TGraphicClass::JPEGImage) {
        format = "JPEG";
        quality = -1;
    } else if (graphic.Class() == TGraphicClass::Icon) {
        format = "ICO";
        quality = -1;
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!graphic.image.save(&buffer, format, quality)) return {};
    return TByteDynArray(data.begin(), data.end());
}

std::unique_ptr<TGraphic> CreatePlaceholderBitmap(const std::string& text) {
    constexpr int kSide = 256;
    auto bitmap = std::make_unique<TGraphic>(TGraphicClass::Bitmap);
    bitmap->image = QImage(kSide, kSide, QImage::Format_RGB32);
    bitmap->image.setDotsPerMeterX(kPngPixelsPerMetre);
    bitmap->image.setDotsPerMeterY(kPngPixelsPerMetre);
    const QColor background(255, 225, 225);
    const QColor silver(0xC0, 0xC0, 0xC0);
    bitmap->image.fill(background);
    QPainter painter(&bitmap->image);
    // The frame lies inside the bitmap: its three outer rows and columns.
    painter.setPen(QPen(silver, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(1.5, 1.5, kSide - 3, kSide - 3));
    painter.setPen(QPen(silver, 1));
    painter.drawLine(0, 0, kSide - 1, kSide - 1);
    painter.drawLine(kSide - 1, 0, 0, kSide - 1);
    QFont font = painter.font();
    font.setPointSize(14);
    font.setItalic(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QString caption = QString::fromStdString(text);
    const QFontMetrics metrics(font, &bitmap->image);
    const int x = (kSide - metrics.horizontalAdvance(caption)) / 2;
    const int y = (kSide - metrics.height()) / 2;
    // The text is written on the brush's colour, as a canvas writes it, so the diagonals stop at it.
    painter.fillRect(QRect(x, y, metrics.horizontalAdvance(caption), metrics.height()), background);
    painter.drawText(x, y + metrics.ascent(), caption);
    return bitmap;
}

std::unique_ptr<TGraphic> GraphicFromImageList(const QObject* list, int index) {
    const auto* images = dynamic_cast<const platform::TImageList*>(list);
    if (!images || index < 0 || index >= images->Count()) return nullptr;
    auto icon = std::make_unique<TGraphic>(TGraphicClass::Icon);
    icon->image = QImage(images->Width(), images->Height(), QImage::Format_ARGB32_Premultiplied);
    icon->image.fill(Qt::transparent);
    icon->transparent = true;
    QPainter painter(&icon->image);
    images->Draw(painter, 0, 0, index);
    return icon;
}

// ---------------------------------------------------------------------------------------------
// Files and dialog

QImage LoadImageFromFile(const std::string& fileName) {
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.constData()),
                                         static_cast<size_t>(data.size()));
    std::string extension = QFileInfo(file).suffix().toLower().toStdString();
    QImage image;
    if (extension != "bmp") {
        try {
            std::unique_ptr<TGraphic> graphic = CreateGraphicFromBufferEx(bytes.data(), bytes.size());
            if (graphic) return AsBitmap(*graphic);
        } catch (const std::exception&) {
            // tried again as a bitmap below
        }
    }
    Decode(bytes, "bmp", image);
    return image;
}

bool OpenImageFileDialog(std::string& fileName, QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ImageFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setSizeGripEnabled(true);
    const QStringList filters = NameFilters(QString::fromUtf8(kImageFileDialogFilter));
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
    if (!fileName.empty()) dialog.selectFile(QString::fromStdString(fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName = dialog.selectedFiles().first().toStdString();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Images inside form blobs

void ImageFormBlobData(TByteDynArray& bytes) {
    if (!TTaggedReader::VerifyTags(bytes.data(), bytes.size())) return;
    try {
        TMemoryTaggedReader reader(bytes.data(), bytes.size());
        TBinTag tag = reader.NextTag();
        if (tag != 2 && tag != 3) return;
        ComPtr<IExFilesLoader> loader = GetKernelComponent<IExFilesLoader>(QuorvelKernel.Get(), "ex_file_loader");
        if (!loader) throw EInvalidGraphic("ex_file_loader");
        static constexpr char kPrefix[] = "exec:";
        TByteDynArray result;
        bool found = false;
        for (; tag != 0; tag = reader.NextTag()) {
            if (tag != 2 && tag != 3) continue;
            TByteDynArray package(kPrefix, kPrefix + sizeof kPrefix - 1);
            const TByteDynArray data = reader.GetBytes();
            package.insert(package.end(), data.begin(), data.end());
            TMemoryTaggedReader packageReader(std::move(package));
            TExFilesArr files;
            if (!loader->LoadFiles(packageReader, nullptr, files)) throw EInvalidGraphic("ex_file_loader");
            if (!files.empty()) {
                result = std::move(files.front().Content);
                found = true;
            }
        }
        if (found) bytes = std::move(result);
    } catch (const std::exception&) {
        bytes.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Greyed drawing

QImage IconShadow(const QImage& image) {
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage shadow(source.size(), QImage::Format_ARGB32);
    const QRgb paint = ColorToPixel(ColorToRGB(clBtnShadow));
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < source.width(); ++x) out[x] = qAlpha(in[x]) >= 128 ? paint : 0;
    }
    return shadow;
}

void DrawIconShadow(QPainter& canvas, const QRect& rect, const std::function<void(QPainter&)>& drawImage) {
    if (rect.width() <= 0 || rect.height() <= 0) return;
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        drawImage(painter);
    }
    canvas.drawImage(rect.topLeft(), IconShadow(image));
}

QImage DecodeImageBytes(std::span<const uint8_t> bytes, const char* format) {
    QImage image;
    Decode(bytes, format, image);
    return image;
}

TColor PixelToColor(QRgb pixel) {
    return static_cast<TColor>(qRed(pixel)) | static_cast<TColor>(qGreen(pixel)) << 8 |
           static_cast<TColor>(qBlue(pixel)) << 16;
}

QRgb ColorToPixel(TColor color) {
    return qRgb(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

}  // namespace kiv
