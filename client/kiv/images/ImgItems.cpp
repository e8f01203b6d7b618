/*
 * Supplies the icons of two kinds of image item: pictures cut from bitmap strips that a section
 * shares, and icons made from ICO entries or SVG text. A strip section reads its files once, and
 * its items draw from the containers it holds. An icon item makes each size on first request
 * through Icon, which reads the directory, lets MakeIcon choose a source and keeps the result in
 * _iconCache. GetIcon turns that image into a pixmap for handing out, while drawing works on the
 * image itself. Disabled icons go through a shared one-icon list that feeds the shadow drawing.
 */
#include "kiv/images/ImgItems.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "rtl/gui/images/Images.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

int SizeWidth(TImageSize size) { return StdSizeToWidth[size]; }

std::string Fmt(const char* format, int a) {
    char text[256];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

std::string Fmt(const char* format, int a, int b) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

QImage TransparentSquare(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The smaller image on a transparent square of side pixels at max(0, (side − its width) div 2 − 1).
// Its rows are copied: drawn over transparent pixels a premultiplied image stays as it is, and a
// painter would cost more than the copy on every icon made.
QImage Centred(const QImage& image, int side) {
    QImage square = TransparentSquare(side);
    if (image.isNull()) return square;
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A 16-pixel image on a side of 32 lands at (32 − 16) / 2 − 1 = 7; one as wide as the square
    // would give −1 and is held at 0.
    const int at = std::max(0, (side - source.width()) / 2 - 1);
    // Width and height are cut to what fits from the offset on, so the row copies below stay
    // inside the square.
    const int width = std::min(source.width(), side - at);
    const int height = std::min(source.height(), side - at);
    for (int y = 0; y < height; ++y)
        std::memcpy(square.scanLine(at + y) + static_cast<size_t>(at) * 4, source.constScanLine(y),
                    static_cast<size_t>(width) * 4);
    return square;
}

QPixmap Handed(const QImage& image) { return image.isNull() ? QPixmap() : QPixmap::fromImage(image); }

// An icon of the exact size is drawn pixel for pixel; another size is stretched smoothly, with
// save and restore keeping the render hint out of the caller's painter.
void DrawIcon(QPainter& canvas, int x, int y, int side, const QImage& icon) {
    if (icon.isNull()) return;
    if (icon.width() == side && icon.height() == side) {
        canvas.drawImage(x, y, icon);
        return;
    }
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    canvas.drawImage(QRect(x, y, side, side), icon);
    canvas.restore();
}

// One-icon lists reused for greyed drawing, made on first use: one for icon items in general, one
// for collection icons.
TIconImageList* iconList = nullptr;
TIconImageList* collectionList = nullptr;

TIconImageList& SharedList(TIconImageList*& list) {
    if (!list) list = new TIconImageList;
    return *list;
}

void DropCollectionList() {
    delete collectionList;
    collectionList = nullptr;
}

// Copied rather than cast, since the offset need not be aligned; the caller has to make sure that
// two bytes exist there.
uint16_t Word(std::span<const uint8_t> bytes, size_t offset) {
    uint16_t v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// Does no range check: index must lie in a directory already found to fit into the bytes.
TIconDirEntry Entry(std::span<const uint8_t> ico, int index) {
    TIconDirEntry entry;
    std::memcpy(&entry, ico.data() + sizeof(TIconHeader) + sizeof(TIconDirEntry) * static_cast<size_t>(index),
                sizeof entry);
    return entry;
}

// One byte cannot hold 256, so the ICO format writes that width as 0.
int EntryWidth(uint8_t widthByte) { return widthByte == 0 ? 256 : widthByte; }

// A file that cannot be opened gives no bytes, which ChooseIconEntry then answers with −1.
std::vector<uint8_t> ReadWholeFile(const std::string& fileName) {
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    return std::vector<uint8_t>(data.begin(), data.end());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Strip sections

TBitmapImageSection::TBitmapImageSection(QObject* owner, TObjectDescriptorDynArray descriptors_,
                                         std::vector<std::string> files_)
    : QObject(owner), descriptors(std::move(descriptors_)), files(std::move(files_)) {}

void TBitmapImageSection::Load() {
    if (loaded) return;
    // Set before the reading, so the files are gone through at most once, even when one of them
    // raises.
    loaded = true;
    for (const std::string& file : files) {
        try {
            LoadStrip(file);
        } catch (const std::exception& e) {
            // Adds the file's name to the message and passes the caught exception along as the
            // cause.
            throw Exception("Ошибка загрузки изображения: " + file + " " + e.what(), std::current_exception());
        }
    }
    // The size bits follow from the containers that exist, so they are gathered only after every
    // strip is in.
    for (int s = size16x16; s <= size256x256; ++s)
        if (imageContainers[s]) sizes |= SizeBit(static_cast<TImageSize>(s));
}

// A strip is one row of square images: its height selects the size and its width has to match the
// number of descriptors.
void TBitmapImageSection::LoadStrip(const std::string& fileName) {
    TFileStream file(fileName, TFileMode::fmOpenRead);
    std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
    file.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    QImage strip;
    // Only the extension bmp selects the bitmap decoder; other files are recognised from their
    // bytes and painted onto a transparent image, which keeps their alpha.
    if (QFileInfo(QString::fromStdString(fileName)).suffix().toLower() == QLatin1String("bmp")) {
        strip = DecodeImageBytes(bytes, "bmp");
        if (strip.isNull()) throw EInvalidGraphic("Bitmap image is not valid");
    } else {
        std::unique_ptr<TGraphic> picture = CreateGraphicFromBuffer(bytes);
        if (!picture) throw EInvalidGraphic("Unknown picture file format");
        strip = QImage(picture->Width(), picture->Height(), QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::transparent);
        QPainter painter(&strip);
        painter.drawImage(0, 0, picture->image);
    }
    const int height = strip.height();
    TImageSize size;
    switch (height) {
        case 16: size = size16x16; break;
        case 24: size = size24x24; break;
        case 32: size = size32x32; break;
        default: throw Exception(Fmt("Нестандартные размеры изображения %d", height));
    }
    // Five descriptors and a strip 24 high need a width of exactly 24 * 5 = 120.
    const int expected = height * static_cast<int>(descriptors.size());
    if (strip.width() != expected)
        throw Exception(Fmt("Неверная ширина изображения %d необходимо %d", strip.width(), expected));
    // A section holds one strip for each size; a second one of the same height is refused instead
    // of replacing the first.
    if (imageContainers[size]) throw Exception(Fmt("Изображение с размером %d уже существует в этой секции", height));
    // The top left pixel defines the mask colour for the whole strip, so it must be background and
    // not part of the first image.
    const TColor transparent = PixelToColor(strip.pixel(0, 0));
    auto container = std::make_unique<TImageContainer>(height, height);
    container->AddMasked(strip, transparent);
    imageContainers[size] = std::move(container);
}

// ---------------------------------------------------------------------------------------------
// Strip images

TBitmapImageItem::TBitmapImageItem(TBitmapImageSection* section_, int imageIndex_)
    : section(section_), imageIndex(imageIndex_) {}

void TBitmapImageItem::Load() {
    loaded = true;
    // Items of one section share its strips: the first item loaded reads the files, the others
    // only copy the sizes found.
    section->Load();
    sizes = section->sizes;
}

void TBitmapImageItem::Draw(QPainter& Canvas, int X, int Y, TImageSize Size, bool Enabled) {
    // Takes the strip of the wanted size or else the next smaller one, centred and not enlarged: a
    // 16-pixel image asked for at 32 is shifted by (32 − 16) / 2 = 8. Larger strips are not
    // considered, so without a strip up to Size nothing is drawn.
    for (int s = Size; s >= size16x16; --s) {
        const TImageContainer* strip = section->imageContainers[s].get();
        if (!strip) continue;
        const int shift = (SizeWidth(Size) - SizeWidth(static_cast<TImageSize>(s))) / 2;
        strip->Draw(Canvas, X + shift, Y + shift, imageIndex, Enabled);
        return;
    }
}

// Strip images ignore drawing at a free width.
void TBitmapImageItem::DrawByWidth(QPainter&, int, int, int) {}

QImage TBitmapImageItem::StripImage(TImageSize size) const {
    const TImageContainer* strip = section->imageContainers[size].get();
    // The null image tells the getters that this size has no strip. They keep no other mark of it,
    // so they ask again on the next call.
    if (!strip) return {};
    return strip->Image(imageIndex).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QPixmap TBitmapImageItem::GetSmallIcon() {
    if (smallIcon.isNull()) smallIcon = StripImage(size16x16);
    return Handed(smallIcon);
}

QPixmap TBitmapImageItem::GetLargeIcon() {
    if (largeIcon.isNull()) {
        largeIcon = StripImage(size32x32);
        if (largeIcon.isNull()) {
            // Without a 32-pixel strip the 24-pixel image is preferred to the 16-pixel one;
            // Centred puts them at 3 and 7, one pixel nearer the corner than Draw would.
            QImage smaller = StripImage(size24x24);
            if (smaller.isNull()) smaller = StripImage(size16x16);
            // On a transparent square, so that black inside the image stays.
            if (!smaller.isNull()) largeIcon = Centred(smaller, 32);
        }
    }
    return Handed(largeIcon);
}

// Answers the exact size only: unlike GetLargeIcon it does not fall back to a smaller strip and
// returns a null pixmap.
QPixmap TBitmapImageItem::GetIcon(TImageSize Size) {
    if (icons[Size].isNull()) icons[Size] = StripImage(Size);
    return Handed(icons[Size]);
}

// Color is left untouched when the answer is false.
bool TBitmapImageItem::GetTransparentColor(TImageSize Size, TColor& Color) {
    const TImageContainer* strip = section->imageContainers[Size].get();
    if (!strip) return false;
    Color = strip->TransparentColor;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The one-icon list

void TIconImageList::Draw(QPainter& painter, int x, int y, int, bool) const { DrawIcon(painter, x, y, width, mIcon); }

bool TIconImageList::GetBitmap(int, QImage&) const { return false; }

// ---------------------------------------------------------------------------------------------
// ICO entries

int ChooseIconEntry(std::span<const uint8_t> ico, int Width) {
    if (ico.size() <= sizeof(TIconHeader)) return -1;
    const int count = Word(ico, 4);
    // The directory must end before the last byte, so that Entry can read every index below count
    // and at least one byte of image data follows.
    if (count == 0 || sizeof(TIconHeader) + sizeof(TIconDirEntry) * static_cast<size_t>(count) >= ico.size()) return -1;
    int chosen = 0;
    int chosenWidth = EntryWidth(Entry(ico, 0).bWidth);
    // An exact width wins at once. Otherwise the first entry decides the side: if it is narrower
    // than Width, the widest narrower entry is taken, if wider, the narrowest wider one. For Width
    // 32, widths 16, 48, 24 give 24, while 64, 48, 16 give 48.
    for (int i = 0; i < count; ++i) {
        const int w = EntryWidth(Entry(ico, i).bWidth);
        if (w == Width) {
            chosen = i;
            break;
        }
        if ((w < Width && w > chosenWidth) || (w > Width && w < chosenWidth)) {
            chosen = i;
            chosenWidth = w;
        }
    }
    const TIconDirEntry entry = Entry(ico, chosen);
    // The sum is formed in 64 bits so that it cannot wrap around. An entry whose data leaves the
    // bytes gives −1; no other entry is tried instead.
    if (entry.dwImageOffset < 0 || entry.dwBytesInRes < 0 ||
        static_cast<uint64_t>(entry.dwImageOffset) + static_cast<uint64_t>(entry.dwBytesInRes) > ico.size())
        return -1;
    return chosen;
}

namespace {

// Entry chosen of the ICO bytes, decoded at its own size; null when it does not decode.
QImage DecodeIconEntry(std::span<const uint8_t> ico, int chosen) {
    // The entry's data as a one-entry icon file for the icon reader.
    TIconDirEntry entry = Entry(ico, chosen);
    // Reserved 0, type 1 for an icon, and a count of one entry.
    const TIconHeader header{0, 1, 1};
    const auto* data = ico.data() + entry.dwImageOffset;
    const size_t size = static_cast<size_t>(entry.dwBytesInRes);
    // The data now follows directly behind the header and the single entry, at 6 + 16 = 22,
    // wherever it stood in the full file.
    entry.dwImageOffset = sizeof(TIconHeader) + sizeof(TIconDirEntry);
    std::vector<uint8_t> single(sizeof header + sizeof entry + size);
    std::memcpy(single.data(), &header, sizeof header);
    std::memcpy(single.data() + sizeof header, &entry, sizeof entry);
    std::memcpy(single.data() + sizeof header + sizeof entry, data, size);
    return DecodeImageBytes(single, "ico");
}

}  // namespace

// The optional last remembers one decoded entry, so sizes scaled from the same entry decode it
// once. It is matched by index alone and therefore must be used with the same bytes each time.
QImage IconOfWidthFromIco(std::span<const uint8_t> ico, int Width, TDecodedIconEntry* last) {
    const int chosen = ChooseIconEntry(ico, Width);
    if (chosen < 0) return {};
    QImage image;
    if (last && last->index == chosen) {
        image = last->image;
    } else {
        image = DecodeIconEntry(ico, chosen);
        // A failed decode is remembered too, as a null image, and is not repeated for the same
        // entry.
        if (last) *last = {chosen, image};
    }
    if (image.isNull()) return {};
    // Stretched to a square whatever the entry's proportions.
    if (image.size() != QSize(Width, Width))
        image = image.scaled(Width, Width, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// ---------------------------------------------------------------------------------------------
// Icon images

TIconImageItem::TIconImageItem() { sizes = kAllImageSizes; }

// Nothing is read here: each size is made when Icon is first asked for it.
void TIconImageItem::Load() { loaded = true; }

// Returns false only for bytes that are not an icon directory. A directory cut short still answers
// true but leaves the width list empty, so MakeIcon finds no exact width.
bool TIconImageItem::ReadDirectoryOf(std::span<const uint8_t> header, std::span<const uint8_t> entries) {
    FWidthList.clear();
    FIconsCount = 0;
    if (header.size() < sizeof(TIconHeader)) return false;
    TIconHeader h;
    std::memcpy(&h, header.data(), sizeof h);
    if (h.idReserved != 0 || h.idType != 1 || h.idCount == 0) return false;
    // A count that reaches beyond the bytes is no entry at all.
    if (entries.size() < sizeof(TIconDirEntry) * h.idCount) return true;
    // The width is the first byte of each entry.
    for (int i = 0; i < h.idCount; ++i)
        FWidthList.push_back(EntryWidth(entries[sizeof(TIconDirEntry) * static_cast<size_t>(i)]));
    FIconsCount = h.idCount;
    return true;
}

void TIconImageItem::ReadIconDirectory() {
    // Without an ICO file the width list is empty, which is no error: the picture may come from
    // SVG.
    if (fileName.empty()) {
        FWidthList.clear();
        FIconsCount = 0;
        return;
    }
    TFileStream file(fileName, TFileMode::fmOpenRead);
    uint8_t header[sizeof(TIconHeader)];
    file.ReadBuffer(header, sizeof header);
    const int count = Word(header, 4);
    const int64_t available = std::max<int64_t>(0, file.Size() - static_cast<int64_t>(sizeof header));
    // Only the directory is read, cut to what the file still holds: three entries want 48 bytes,
    // and in a shorter file ReadDirectoryOf sees the shortage, not the stream.
    std::vector<uint8_t> entries(
        static_cast<size_t>(std::min<int64_t>(available, static_cast<int64_t>(sizeof(TIconDirEntry)) * count)));
    file.ReadBuffer(entries.data(), static_cast<int64_t>(entries.size()));
    if (!ReadDirectoryOf(header, entries)) throw Exception(fileName + " - not a valid .ICO file!");
}

QImage TIconImageItem::LoadIconOfWidth(int Width) {
    if (fileName.empty()) return {};
    return IconOfWidthFromIco(ReadWholeFile(fileName), Width);
}

// The SVG text comes from the named file or, failing a name, from the content of a collection
// icon. Every failure ends as a null image, which lets MakeIcon go on with the ICO entries.
QImage TIconImageItem::RenderSvg(int width) {
    try {
        std::string text;
        if (!svgFileName.empty()) {
            TFileStream file(svgFileName, TFileMode::fmOpenRead);
            text.resize(static_cast<size_t>(file.Size()));
            file.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
        } else if (iconType == itSvg) {
            // The content belongs to the derived class, so this base method has to ask whether it
            // is running on one.
            if (const auto* collection = dynamic_cast<const TCollectionIconImageItem*>(this))
                text.assign(collection->content.begin(), collection->content.end());
        }
        if (text.empty()) return {};
        ComPtr<IKivoraSession> session = QuorvelKernel ? QuorvelKernel->GetKivoraSession() : nullptr;
        std::vector<uint8_t> rgba;
        // The length is checked because the QImage below reads the buffer directly, four bytes for
        // each pixel.
        if (!session || !session->RenderSvgIcon(text, width, width, rgba) ||
            rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(width) * 4) {
            PutFmt(TLogLevel::WARN, "image %d: the SVG picture was not rendered at %d pixels", id, width);
            return {};
        }
        // Red, green, blue, alpha bytes become the blue-green-red-alpha pixels of the icon.
        return QImage(rgba.data(), width, width, width * 4, QImage::Format_RGBA8888)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } catch (const std::exception& e) {
        PutException(e);
        return {};
    }
}

// Tries the sources from best to worst: an entry of the exact width, the rendered SVG, then
// another entry. With widths 16 and 32 and no SVG, a request for 48 centres the 32-pixel icon at
// (48 − 32) / 2 − 1 = 7.
QImage TIconImageItem::MakeIcon(int width) {
    int widest = 16;
    for (int entryWidth : FWidthList) {
        if (entryWidth == width) return LoadIconOfWidth(width);
        widest = std::max(widest, entryWidth);
    }
    QImage rendered = RenderSvg(width);
    if (!rendered.isNull()) return rendered;
    // Entries that are all too small are centred, not enlarged; once a wider one exists,
    // LoadIconOfWidth picks an entry and scales it.
    if (widest < width) return Centred(LoadIconOfWidth(widest), width);
    return LoadIconOfWidth(width);
}

const QImage& TIconImageItem::Icon(TImageSize Size) {
    // A null slot means not made yet, so a size that could not be made is tried again on every
    // call.
    if (_iconCache[Size].isNull()) {
        ReadIconDirectory();
        _iconCache[Size] = MakeIcon(SizeWidth(Size));
        // The pixmap belonged to the former image and must not outlive it.
        fHandedIcons[Size].reset();
    }
    return _iconCache[Size];
}

QPixmap TIconImageItem::GetIcon(TImageSize Size) {
    // Called to fill the slot; the result is read from _iconCache because the slot itself is moved
    // from and refilled below.
    Icon(Size);
    if (_iconCache[Size].isNull()) return QPixmap();
    if (!fHandedIcons[Size]) {
        // The kept image moves into the pixmap and is then the pixmap's own image: both share
        // one pixel buffer, so handing the icon out again copies no pixels. It stays premultiplied
        // ARGB even when every pixel is opaque. Made only here: drawing needs no GUI application.
        fHandedIcons[Size] = QPixmap::fromImage(std::move(_iconCache[Size]), Qt::NoOpaqueDetection);
        _iconCache[Size] = fHandedIcons[Size]->toImage();
    }
    return *fHandedIcons[Size];
}

QPixmap TIconImageItem::GetSmallIcon() { return GetIcon(size16x16); }
QPixmap TIconImageItem::GetLargeIcon() { return GetIcon(size32x32); }
bool TIconImageItem::GetTransparentColor(TImageSize, TColor&) { return false; }

void TIconImageItem::Draw(QPainter& Canvas, int X, int Y, TImageSize Size, bool Enabled) {
    if (!Enabled) {
        DrawDisabled(Canvas, X, Y, Size);
        return;
    }
    // Uses the kept image instead of GetIcon, so no pixmap is made for drawing.
    DrawIcon(Canvas, X, Y, SizeWidth(Size), Icon(Size));
}

void TIconImageItem::DrawGreyed(TIconImageList& list, QPainter& Canvas, int X, int Y, TImageSize Size) {
    const int side = SizeWidth(Size);
    // The list is shared, so icon and size are set anew before each drawing; with width equal to
    // side the icon goes into the shadow's canvas unscaled.
    list.mIcon = Icon(Size);
    list.width = list.height = side;
    DrawIconShadow(Canvas, QRect(X, Y, side, side), [&](QPainter& canvas) { list.Draw(canvas, 0, 0, 0); });
}

void TIconImageItem::DrawDisabled(QPainter& Canvas, int X, int Y, TImageSize Size) {
    DrawGreyed(SharedList(iconList), Canvas, X, Y, Size);
}

void TIconImageItem::DrawByWidth(QPainter& Canvas, int X, int Y, int Width) {
    static constexpr TImageSize kOrder[] = {size32x32, size24x24, size16x16};
    const QImage* icon = nullptr;
    // First looks for an icon already made, largest first, so that nothing is loaded just for
    // drawing: if only the 16-pixel icon is there, it is stretched to Width.
    for (TImageSize size : kOrder)
        if (!icon && !_iconCache[size].isNull()) icon = &_iconCache[size];
    // Reached without an icon only if none of the three was made; now they are made in the same
    // order until one succeeds.
    for (TImageSize size : kOrder)
        if (!icon && !GetIcon(size).isNull()) icon = &_iconCache[size];
    if (icon) DrawIcon(Canvas, X, Y, Width, *icon);
}

// ---------------------------------------------------------------------------------------------
// Collection icons

TCollectionIconImageItem::TCollectionIconImageItem(int32_t id_, TIconType iconType_, std::vector<uint8_t> content_)
    : content(std::move(content_)) {
    id = id_;
    iconType = iconType_;
    // The list still holds the last greyed collection icon. It is freed whenever a collection item
    // is made or destroyed, and the next disabled drawing builds a new one.
    DropCollectionList();
}

TCollectionIconImageItem::~TCollectionIconImageItem() { DropCollectionList(); }

void TCollectionIconImageItem::ReadIconDirectory() {
    FWidthList.clear();
    FIconsCount = 0;
    // SVG content has no directory; the empty width list leads MakeIcon to RenderSvg.
    if (iconType == itSvg) return;
    const std::span<const uint8_t> bytes(content);
    // Content shorter than a header gives a short span, which ReadDirectoryOf refuses, so the
    // exception below is raised instead of reading past the end.
    const std::span<const uint8_t> header = bytes.first(std::min(bytes.size(), sizeof(TIconHeader)));
    if (!ReadDirectoryOf(header, bytes.subspan(header.size())))
        throw Exception(Fmt("Collection icon %d - not a valid .ICO content!", id));
}

QImage TCollectionIconImageItem::LoadIconOfWidth(int Width) {
    QImage icon = IconOfWidthFromIco(content, Width, &fLastEntry);
    // The size being made is the last one missing: no later icon needs the entry.
    const auto missing =
        std::count_if(_iconCache.begin(), _iconCache.end(), [](const QImage& i) { return i.isNull(); });
    // The slot being made is still null here and counts itself, hence 1 and not 0.
    if (missing <= 1) fLastEntry = {};
    return icon;
}

void TCollectionIconImageItem::DrawDisabled(QPainter& Canvas, int X, int Y, TImageSize Size) {
    DrawGreyed(SharedList(collectionList), Canvas, X, Y, Size);
}

}  // namespace kiv
