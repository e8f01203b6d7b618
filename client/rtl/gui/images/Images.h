// Image bytes: their format told by signature, the graphic made of them, conversions to a scalable
// bitmap and to PNG, scaled drawing, image lists cut from a picture strip, image files and the
// images kept inside form blob packages.
//
// Decoding is Qt's image readers' (BMP, PNG, GIF, ICO; JPEG over libjpeg); the signatures are our
// own and decide the reader. Windows and enhanced metafiles are told apart but nothing decodes
// them: no graphic is made of their bytes. Bytes come from outside: an image that declares more
// than kMaxImagePixels pixels is not decoded and counts as an unrecognised format.
//
// Greyed drawing (DrawIconShadow) is one rule for strips and icons alike: every pixel of the
// image whose alpha is at least 128 is painted in the button-shadow system colour, fully opaque;
// every other pixel is left as the canvas has it.
#pragma once

#include <QImage>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rtl/core/colors/ColorUtils.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/Streams.h"

class QObject;
class QPainter;
class QWidget;

namespace kiv {

namespace platform {
class TImageList;
}

using TByteDynArray = std::vector<uint8_t>;

enum TImageFormat { ifUnknown, ifBmp, ifIcon, ifWmf, ifEmf, ifGif, ifJpeg, ifPNG };

// The graphic classes a format's bytes are made into.
enum class TGraphicClass { None, Bitmap, Icon, Metafile, GIFImage, JPEGImage, PngImage };

struct TImageFormatDescriptor {
    TGraphicClass graphicClass = TGraphicClass::None;
    std::string extension;
    std::string filter;
};

// The 6-byte header of an icon file and its 16-byte directory entries, as the file holds them.
#pragma pack(push, 1)
struct TIconHeader {
    uint16_t idReserved;
    uint16_t idType;
    uint16_t idCount;
};
struct TIconDirEntry {
    uint8_t bWidth;
    uint8_t bHeight;
    uint8_t bColorCount;
    uint8_t bReserved;
    uint16_t wPlanes;
    uint16_t wBitCount;
    int32_t dwBytesInRes;
    int32_t dwImageOffset;
};
#pragma pack(pop)
static_assert(sizeof(TIconHeader) == 6 && sizeof(TIconDirEntry) == 16);

// The most pixels (width × height) an image may declare and still be decoded.
inline constexpr int64_t kMaxImagePixels = 4096LL * 4096LL;

// Pixels that are not a picture of a known format, or a picture that cannot be decoded.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EInvalidGraphic"; }
};

// A picture of one graphic class: its first frame as 32-bit premultiplied ARGB.
class TGraphic {
public:
    explicit TGraphic(TGraphicClass graphicClass) : class_(graphicClass) {}

    TGraphicClass Class() const { return class_; }
    int Width() const { return image.width(); }
    int Height() const { return image.height(); }
    bool Empty() const { return image.isNull(); }

    // Decodes the bytes as this class's format; raises EInvalidGraphic when they are not one, or
    // declare more than kMaxImagePixels pixels.
    void LoadFromBytes(std::span<const uint8_t> bytes);
    // The picture in this class's format (a bitmap as BMP, an icon as ICO, a PNG as PNG).
    TByteDynArray SaveToBytes() const;
    // Drawn stretched into the rectangle with smooth filtering.
    void Draw(QPainter& canvas, const QRect& rect) const;

    QImage image;
    bool transparent = false;
    // A GIF: whether it plays and whether it starts again at its end.
    bool animate = false;
    bool loop = false;

private:
    TGraphicClass class_;
};

TImageFormat DetermineImageFormat(const void* data, size_t size);
TImageFormatDescriptor GetImageFormatDescriptor(const void* data, size_t size);
TImageFormatDescriptor ImageFormatDescriptorByFormat(TImageFormat format);
TGraphicClass DetermineGraphicClass(const void* data, size_t size);
TGraphicClass DetermineGraphicClassFromBytes(const TByteDynArray& bytes);

// A new graphic of the bytes, or nil for no bytes, an unrecognised or undecodable-by-us format
// (metafiles) and the one-entry 256-pixel icon. Bytes of a known format that do not decode raise.
std::unique_ptr<TGraphic> CreateGraphicFromBuffer(const TByteDynArray& bytes);
std::unique_ptr<TGraphic> CreateGraphicFromBufferEx(const void* data, size_t size);
// The picture holds a copy of the bytes' graphic (nothing when they make none).
void LoadPictureFromBuffer(std::unique_ptr<TGraphic>& picture, const TByteDynArray& bytes);
// The bitmap takes the bytes' picture; unchanged for empty bytes or an unrecognised format.
void LoadBitmapFromBuffer(QImage& bitmap, const TByteDynArray& bytes);
// Square images as wide as the picture is high, masked by the colour of its top-left pixel; nil
// for empty bytes or an unrecognised format.
std::unique_ptr<platform::TImageList> CreateImageListFromBuffer(const TByteDynArray& bytes);
std::unique_ptr<TMemoryStream> CreateStreamFromBytes(const TByteDynArray& bytes);

// The graphic smoothly stretched to width x height as 32-bit premultiplied ARGB pixels, row after
// row (what a drawing copy keeps); empty for a side below 1 or an empty graphic.
std::vector<uint32_t> StretchedPixels(const TGraphic& graphic, int width, int height);

// A negative width or height is the graphic's own; the graphic becomes a bitmap of that size.
void ConvertToScalableBMP(std::unique_ptr<TGraphic>& graphic, int width, int height);
// A PNG stays the same object; anything else becomes a PNG of 3,779 pixels per metre.
void ConvertToPNG(std::unique_ptr<TGraphic>& graphic);
// PNG bytes of the picture; PNG bytes as they are, nothing for an unrecognised format.
TByteDynArray GraphicToPNG(const TByteDynArray& bytes);
void DrawScalableBMPBlt(QPainter* canvas, const TGraphic* graphic, const QRect& rect);
// A 32-bit bitmap of width × height with the graphic stretched over it, smoothly filtered; a
// width or height below 1 gives an empty bitmap.
std::unique_ptr<TGraphic> CreateStretchedCopy(const TGraphic& graphic, int width, int height);
// The bytes a graphic is kept as: a bitmap and a PNG as PNG at compression level 9, a JPEG as JPEG,
// an icon as ICO; a GIF, which Qt does not write, as PNG.
TByteDynArray GraphicToStoredBytes(const TGraphic& graphic);
// The picture shown in place of an image that cannot be shown: a bitmap of 256 × 256 pixels in
// RGB(255, 225, 225) framed 3 pixels wide in silver, its two diagonals drawn 1 pixel wide, and the
// text in the default face at 14 points, italic, centred both ways.
std::unique_ptr<TGraphic> CreatePlaceholderBitmap(const std::string& text);
// The image at the index of an image list (a platform::TImageList) as an icon of the list's size;
// nil for no list or an index outside it.
std::unique_ptr<TGraphic> GraphicFromImageList(const QObject* list, int index);

// The file's picture (null when it is none); a ".bmp" file is read as a bitmap, any other as
// whatever picture it holds, and then, failing that, as a bitmap.
QImage LoadImageFromFile(const std::string& fileName);
// Asks for a picture file starting at fileName; true and the chosen file when one was chosen.
bool OpenImageFileDialog(std::string& fileName, QWidget* parent = nullptr);
// The filter and options the picture dialog is opened with.
inline constexpr const char* kImageFileDialogFilter = "Графика | *.bmp;*.gif;*.jpg;*.ico;*.wmf;*.png| Все файлы | *.*";

// Unwraps an image kept inside a form blob package through the outside-files loader; the bytes
// stay when they are no such package, and are emptied when unwrapping fails.
void ImageFormBlobData(TByteDynArray& bytes);

// The button-shadow silhouette (see above): drawImage paints the image at (0, 0) onto a
// transparent image of the rectangle's size, whose silhouette is then drawn into the rectangle.
void DrawIconShadow(QPainter& canvas, const QRect& rect, const std::function<void(QPainter&)>& drawImage);
// The silhouette of one image, of its size.
QImage IconShadow(const QImage& image);

// Decodes bytes of a format hint ("bmp", "png", "ico", ...) within kMaxImagePixels; a null image
// when they do not decode. The readers' allocation limit is set on first use.
QImage DecodeImageBytes(std::span<const uint8_t> bytes, const char* format);
// The TColor (0x00BBGGRR) of a pixel, and the opaque pixel of a TColor.
TColor PixelToColor(QRgb pixel);
QRgb ColorToPixel(TColor color);

}  // namespace kiv
