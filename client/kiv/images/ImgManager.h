// The image store: every picture the client shows by number, the standard images declared in the
// ini environment (strips and icons) and the collection icons the server keeps, drawn at the seven
// standard sizes; and the image lists over it whose indexes are image ids.
//
// Pictures are read on first use. An id that names no image never raises: queries answer empty
// sets, false, null icons or empty texts, and Draw paints a black 16 × 16 square.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kiv/images/ImgItems.h"
#include "platform/ui/ImageList.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/collections/HashTables.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

struct TStandardImageStatistic {
    int32_t imageId = 0;
    int32_t usageCount = 0;
    friend bool operator==(const TStandardImageStatistic&, const TStandardImageStatistic&) = default;
};

// One icon collection: its name and the ids of its icons in registration order.
class TColIconHashEntry : public TNumberHashEntry {
public:
    TColIconHashEntry(double key, std::string name) : TNumberHashEntry(key), FName(std::move(name)) {}
    std::string FName;
    std::vector<int32_t> FIconIDs;
};
class TColIconHashTable : public TNumberHashTable {};

// The ids of the statistics in order, separated by ", ", a line break after the first ten and
// then after every further eleven.
std::string ImageStatText(const std::vector<TStandardImageStatistic>& statistics);

class TImageManager final : public QObject, public IImageManager {
public:
    explicit TImageManager(QObject* AOwner = nullptr);
    ~TImageManager() override;

    HRESULT QueryInterface(const GUID& iid, void** obj) noexcept override;
    uint32_t AddRef() noexcept override;
    // The last release frees the store.
    uint32_t Release() noexcept override;

    void GetImageSizes(int32_t ImageID, TImageSizes& Sizes) override;
    void Draw(int32_t ImageID, QPainter* Canvas, int32_t X, int32_t Y, TImageSize Size, bool Enabled,
              bool UseCollectionIcons) override;
    void DrawByWidth(int32_t ImageID, QPainter* Canvas, int32_t X, int32_t Y, int32_t Width,
                     bool UseCollectionIcons) override;
    bool HasImageSize(int32_t ImageID, TImageSize Size) override;
    bool FindImageByName(const std::string& Name, int32_t& ImageID) override;
    void GetSmallIcon(int32_t ImageID, QIcon& icon) override;
    void GetLargeIcon(int32_t ImageID, QIcon& icon) override;
    bool GetTransparentColor(int32_t ImageID, TImageSize Size, uint32_t& Color) override;
    bool IsIconImage(int32_t ImageID) override;
    void GetIcon(int32_t ImageID, TImageSize Size, QIcon& icon) override;
    void GetStandardIcon(int32_t ImageID, TImageSize Size, QIcon& icon) override;
    std::string GetImageFileName(int32_t ImageID) override;
    std::string GetImageTags(int32_t ImageID, TImageManagerExtraTagsType Mode) override;
    void InitCollectionIcon(int32_t ImageID, const std::vector<uint8_t>& Content, const std::string& Tags,
                            TIconType IconType) override;
    void ReInitCollectionIcon(int32_t OldID, int32_t NewID) override;
    void SetCollectionIconTags(int32_t ImageID, const std::string& Tags) override;
    std::vector<double> GetCollectionIconIDs() override;
    void GetCollectionIconInfo(double CollectionID, std::string& Name, std::vector<int32_t>& IconIDs) override;

    // A new image picker over this store, offering the web ids or the desktop ids.
    ComPtr<IImageSelector> CreateSelector(bool IsWeb);

    // Declares the standard images of the sections of type "image".
    void InitFromIni(IIniEnvironment* Ini);
    // Records that the icon belongs to the collection; the first name given a collection stays.
    void AddCollectionIconToList(const std::string& CollectionName, int32_t IconID, double CollectionID);

    void BeginImageStat();
    void EndImageStat();
    void ShowImageStat();
    void ClearImageStat();
    const std::vector<TStandardImageStatistic>& ImageState() const { return imageStatistics; }

    // The ids the desktop and the web image pickers offer.
    const std::vector<int32_t>& CliImagesIDs() const { return cliImagesIDs; }
    const std::vector<int32_t>& WebImagesIDs() const { return webImagesIDs; }

    // Picture files are read only inside these folders: the program's folder (where the "icons"
    // override folder is looked for) and the Modules folder. Both default to the running program's.
    std::string programFolder;
    std::string modulesFolder;

private:
    // The collection icon first, then the standard image; nil for neither.
    TImageItem* Lookup(int32_t id) const;
    TImageItem* Standard(int32_t id) const;
    TCollectionIconImageItem* CollectionIcon(int32_t id) const;
    // The item loaded when it is not yet; with sizesOnly, only while its size set is empty.
    static void Loaded(TImageItem* item, bool sizesOnly = false);

    void AddSection(ISection* section);
    // The section's picture files inside the allowed folders; derived is set when the one icon
    // beside the ini file was taken for want of a "file" parameter.
    std::vector<std::string> GetFileNames(ISection* section, size_t namedObjects, bool& derived);
    bool Allowed(const std::string& path) const;
    std::string IconFile(const std::string& declared);
    void AddImage(std::unique_ptr<TImageItem> item);
    void RemoveCliId(int32_t id);

    std::atomic<int32_t> refCount{0};
    std::vector<int32_t> cliImagesIDs;
    std::vector<int32_t> webImagesIDs;
    std::vector<std::unique_ptr<TImageItem>> imageItems;
    int32_t imageItemCount = 0;
    TIntegerHashMap imageIDsMap;
    TStringHashMap imageNamesMap;
    std::unordered_map<int32_t, std::unique_ptr<TCollectionIconImageItem>> colIconsIDsMap;
    bool iconsFolderChecked = false;
    bool hasIconsFolder = false;
    std::string iconsFolder;
    std::unique_ptr<std::unordered_map<int32_t, int32_t>> imageStatisticMap;
    std::vector<TStandardImageStatistic> imageStatistics;
    TColIconHashTable colIconHash;
    std::vector<double> FTmpCollectionIds;
};

class TSelectImageForm;

// The picker handed out through IImageSelector: its form lives as long as it, made over the
// screen's active form.
class TImageSelector final : public TImplements<TInterfacedObject, IImageSelector> {
public:
    TImageSelector();
    bool Execute(int32_t& ImageID, TImageSize& Size) override;
    void SetSelection(int32_t ImageID, int32_t Unused, bool StandardOnly, int32_t TabIndex) override;
    void SetStdSize(TImageSizes Sizes) override;
    void SetWindowPosition(int32_t Left, int32_t Top, int32_t Width, int32_t Height) override;
    // Nil once its owner form has taken it along.
    TSelectImageForm* Form() const;

protected:
    ~TImageSelector() override;

private:
    QPointer<TSelectImageForm> frm;
};

// An image list whose indexes are image ids, drawn through the store at one size. Its count is the
// largest integer so that every id is a valid index; it holds no picture and must not be walked.
class TVirtualImageList final : public QObject, public platform::TImageList, public IVirtualImageList {
    Q_OBJECT
public:
    TVirtualImageList(ComPtr<IImageManager> ImageManager, TImageSize Size);

    HRESULT QueryInterface(const GUID& iid, void** obj) noexcept override;
    // The kernel owns the list for the run; references taken through the interface do not free it.
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }

    int Count() const override { return 2147483647; }
    void Draw(QPainter& painter, int x, int y, int index, bool enabled = true) const override;
    // False without a bitmap; else the image drawn enabled at 0, 0 over what the bitmap held,
    // the bitmap sized to the list first.
    bool GetBitmap(int Index, QImage* Image) const;
    // The store's icon of the list's size into Image; Image unchanged when the store has none.
    void GetIcon(int Index, QIcon* Image) const;
    // The icon as a pixmap, for callers that ask the list by name (the image cache).
    Q_INVOKABLE QPixmap GetIcon(int Index) const;

    void DisableCollectionIcons() override { collectionIconsOff = true; }
    void EnableCollectionIcons() override { collectionIconsOff = false; }
    bool GetPngImage(int32_t ImageID, QImage& Png) override;

    TImageSize ImageSize() const { return mImageSize; }

private:
    ComPtr<IImageManager> mImageManager;
    TImageSize mImageSize;
    bool collectionIconsOff = false;
};

}  // namespace kiv
