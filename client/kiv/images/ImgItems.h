// The images of the image store: the abstract item, the images cut from bitmap strips with the
// strip sections that load them, and the icon images of ICO and SVG pictures, from files or from
// the server's image collections.
//
// An icon the item makes is an image it owns (32-bit premultiplied ARGB), handed out as QPixmap
// copies; a null pixmap is "no icon". Disabled images are drawn as the button-shadow silhouette
// of rtl/gui/images/Images.h.
#pragma once

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kiv/images/ImgContainer.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/kernel/ini_intf.h"

class QPainter;

namespace kiv {

inline constexpr TImageSizes kAllImageSizes = 0x7F;
inline constexpr TImageSizes SizeBit(TImageSize size) { return TImageSizes{1} << size; }

class TImageItem {
public:
    TImageItem() = default;
    TImageItem(const TImageItem&) = delete;
    TImageItem& operator=(const TImageItem&) = delete;
    virtual ~TImageItem() = default;

    int32_t id = 0;
    std::string name;
    std::string tags;
    TIconType iconType = itIni;
    TImageSizes sizes = 0;
    bool loaded = false;
    bool isWeb = false;
    bool isBad = false;

    virtual void Load() = 0;
    virtual void Draw(QPainter& Canvas, int X, int Y, TImageSize Size, bool Enabled) = 0;
    virtual void DrawByWidth(QPainter& Canvas, int X, int Y, int Width) = 0;
    virtual QPixmap GetSmallIcon() = 0;
    virtual QPixmap GetLargeIcon() = 0;
    virtual QPixmap GetIcon(TImageSize Size) = 0;
    virtual bool GetTransparentColor(TImageSize Size, TColor& Color) = 0;
};

// The strips of one image section: each file one horizontal strip of square images 16, 24 or 32
// pixels high, image i of every strip being named object i.
class TBitmapImageSection : public QObject {
public:
    TBitmapImageSection(QObject* owner, TObjectDescriptorDynArray descriptors, std::vector<std::string> files);

    // Reads the strips once; a failure raises "Ошибка загрузки изображения: %s %s" (file name,
    // cause) and is not retried: the strips read before it stay, `sizes` stays empty.
    void Load();

    TObjectDescriptorDynArray descriptors;
    std::vector<std::string> files;
    std::array<std::unique_ptr<TImageContainer>, 7> imageContainers;
    TImageSizes sizes = 0;
    bool loaded = false;

private:
    void LoadStrip(const std::string& fileName);
};

class TBitmapImageItem : public TImageItem {
public:
    TBitmapImageItem(TBitmapImageSection* section, int imageIndex);

    void Load() override;
    void Draw(QPainter& Canvas, int X, int Y, TImageSize Size, bool Enabled) override;
    void DrawByWidth(QPainter& Canvas, int X, int Y, int Width) override;
    QPixmap GetSmallIcon() override;
    QPixmap GetLargeIcon() override;
    QPixmap GetIcon(TImageSize Size) override;
    bool GetTransparentColor(TImageSize Size, TColor& Color) override;

    TBitmapImageSection* section;
    int imageIndex;
    QImage smallIcon;
    QImage largeIcon;
    std::array<QImage, 7> icons;

private:
    QImage StripImage(TImageSize size) const;
};

// The one-icon image list through which an icon is drawn greyed: one image, `mIcon`, whatever
// the index asked.
class TIconImageList {
public:
    int GetCount() const { return 1; }
    // mIcon at (x, y), width × height, whatever the index and the state.
    void Draw(QPainter& painter, int x, int y, int index, bool enabled = true) const;
    bool GetBitmap(int index, QImage& image) const;

    QImage mIcon;
    int width = 16;
    int height = 16;
};

class TIconImageItem : public TImageItem {
public:
    TIconImageItem();

    void Load() override;
    void Draw(QPainter& Canvas, int X, int Y, TImageSize Size, bool Enabled) override;
    void DrawByWidth(QPainter& Canvas, int X, int Y, int Width) override;
    QPixmap GetSmallIcon() override;
    QPixmap GetLargeIcon() override;
    QPixmap GetIcon(TImageSize Size) override;
    bool GetTransparentColor(TImageSize Size, TColor& Color) override;
    // An icon of Width pixels from the ICO picture; null when there is none.
    virtual QImage LoadIconOfWidth(int Width);
    virtual void ReadIconDirectory();
    virtual void DrawDisabled(QPainter& Canvas, int X, int Y, TImageSize Size);

    std::array<QImage, 7> _iconCache;
    std::string fileName;
    std::string svgFileName;
    std::vector<int> FWidthList;
    int FIconsCount = 0;

protected:
    // The directory widths of ICO bytes (a width byte of 0 is 256) into FWidthList; false when
    // the header is not that of an icon file (the caller raises its text, made only then).
    bool ReadDirectoryOf(std::span<const uint8_t> header, std::span<const uint8_t> entries);
    void DrawGreyed(TIconImageList& list, QPainter& Canvas, int X, int Y, TImageSize Size);

private:
    // The icon of Size, made on its first request and kept; drawing uses it without a copy.
    const QImage& Icon(TImageSize Size);
    // The pixmaps GetIcon has handed out, sharing their pixels with _iconCache; one not there
    // yet is made from _iconCache when asked. Optional: a pixmap, even a null one, may only be
    // made in a GUI application, and an item is made and drawn without one too.
    std::array<std::optional<QPixmap>, 7> fHandedIcons;
    QImage MakeIcon(int width);
    QImage RenderSvg(int width);
};

// An ICO entry by its index, decoded at its own size (null when it did not decode).
struct TDecodedIconEntry {
    int index = -1;
    QImage image;
};

class TCollectionIconImageItem : public TIconImageItem {
public:
    TCollectionIconImageItem(int32_t id, TIconType iconType, std::vector<uint8_t> content);
    ~TCollectionIconImageItem() override;

    QImage LoadIconOfWidth(int Width) override;
    void ReadIconDirectory() override;
    void DrawDisabled(QPainter& Canvas, int X, int Y, TImageSize Size) override;

    std::vector<uint8_t> content;

private:
    // The entry decoded last: the sizes that share an entry (the nearest one scaled, the widest
    // one centred on larger squares) decode it once. Dropped once every size is made.
    TDecodedIconEntry fLastEntry;
};

// The icon of Width pixels from the ICO bytes: the entry of that width, else the nearest one,
// scaled to Width × Width; null when no entry fits within the bytes or it does not decode. With
// last, the entry is decoded only when it is not the one last holds, and last then holds it.
QImage IconOfWidthFromIco(std::span<const uint8_t> ico, int Width, TDecodedIconEntry* last = nullptr);
// The index of the entry IconOfWidthFromIco takes, -1 for none.
int ChooseIconEntry(std::span<const uint8_t> ico, int Width);

}  // namespace kiv
