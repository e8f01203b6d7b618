// The document's picture and signature items. A picture's image lives in the document itself or is
// taken from a picture node of the metadata tree; a signature is a small icon of the kernel's
// standard image lists. Both store themselves in the body (kinds 3 and 11).
//
// Images are decoded by the runtime library's image room within its bounds; a Windows or enhanced
// metafile is recognised but has no decoder here: its bytes are kept and stored unchanged and the
// picture shows the placeholder "Unknown image format!". Bytes that are no image are kept and
// stored unchanged as well, so a document never loses what it was given.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "modules/pagora/model/dd_intf.h"
#include "modules/pagora/rt/RVData.h"
#include "rtl/gui/images/Images.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/kernel/core_intf.h"

class QObject;

namespace pagora {

class TDocumentText;

enum TImageFmt : int32_t { ifRaster, ifMetafile };

// The sides a picture's record may give; larger ones are shown this large.
inline constexpr int32_t kMaxPictureSide = 2048;
// The placeholder's side.
inline constexpr int32_t kPlaceholderSide = 256;

// The texts of the placeholder.
inline constexpr const char* kUnknownImageFormat = "Unknown image format!";
inline constexpr const char* kMissingImage = "Missing image!";
inline constexpr const char* kMissingImageLink = "Missing image link!";

// What both graphic items share: they store themselves, carry no text and show themselves in the
// object inspector; their interfaces are counted as the item counts it.
class TDocumentGraphicItem : public rt::TRVGraphicItemInfo, public IDocumentItem, public kiv::IInspectable {
public:
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override {
        return TCustomRVItemInfo::QueryInterface(iid, out);
    }
    uint32_t AddRef() noexcept override { return TCustomRVItemInfo::AddRef(); }
    uint32_t Release() noexcept override { return TCustomRVItemInfo::Release(); }

    rt::TCustomRVItemInfo* GetSelf() noexcept override { return this; }
    std::string GetText() noexcept override { return {}; }
    QObject* GetPropObject(const std::string& /*propName*/) override { return nullptr; }

    // The copy the engine draws the item from at width x height: the item's graphic (the
    // placeholder when it shows one) smoothly stretched into 32-bit pixels, kept until the size or
    // the graphic changes. Nil when the item has nothing to draw or making the copy failed.
    const rt::TRVDrawingCopy* DrawingCopy(int32_t width, int32_t height) override;

protected:
    void* GetInterface(const kiv::GUID& iid) noexcept override;
    // The graphic the drawing copy is made of; nil when there is none to draw.
    virtual const kiv::TGraphic* DrawnGraphic() const = 0;
    // The graphic changed: the next drawing makes the copy again.
    void DropDrawingCopy() { drawingCopy_ = {}; }

private:
    rt::TRVDrawingCopy drawingCopy_;
};

class TDocumentPictureItem : public TDocumentGraphicItem,
                             public kiv::IMenuCustomizer,
                             public kiv::IMetatreeNodePropertyReflection {
public:
    explicit TDocumentPictureItem(rt::TCustomRVData& data);
    ~TDocumentPictureItem() override;

    // The kernel (required) and the document; every picture is initialised before it loads or is
    // inserted.
    void Init(kiv::IKivoraKernel* kernel, TDocumentText* document);

    // Recognises the graphic from the bytes and loads it, or shows "Unknown image format!"; a
    // picture still empty takes the image's own size as its shown size.
    void LoadFromBytes(std::span<const uint8_t> content);
    // Takes the image from the picture node: "Missing image!" when it cannot be read or loaded,
    // "Missing image link!" for node 0 or without a kernel.
    void LoadFromNode(double node);
    // Takes over a graphic item of the model, shown at its image's own size (each side at most
    // kMaxPictureSide).
    void LoadFromRVGraphicItemInfo(const rt::TRVGraphicItemInfo& item);

    // The picture node, 0 when the image lives in the document; setting another node loads it.
    double Node() const { return fNodeID; }
    void SetNode(double node);
    int64_t ContentStamp() const { return _contentStamp; }
    // The objects the inspector shows as Document and Style (the designer window sets them).
    QObject* DDocument() const { return fDDocument; }
    void SetDDocument(QObject* document) { fDDocument = document; }
    QObject* Paragraph() const { return fParagraph; }
    void SetParagraph(QObject* paragraph) { fParagraph = paragraph; }

    int32_t IWidth() const;
    int32_t IHeight() const;
    void SetIWidth(int32_t value) { SetExtraIntProperty(rt::rvepImageWidth, value); }
    void SetIHeight(int32_t value) { SetExtraIntProperty(rt::rvepImageHeight, value); }
    // The image's own size (the placeholder's when it shows one).
    int32_t OwnWidth() const;
    int32_t OwnHeight() const;

    // Whether the shown size equals the image's own; writing restores the own size.
    bool ResetSize() const { return IsOrigSize(); }
    void SetResetSize();
    // Keep proportions: the value written is the value taken. Switching on brings the image's
    // proportions back at the same shown area, unless the image is narrower than a tenth of its
    // height (then nothing changes).
    bool SaveProp() const { return fSaveProp; }
    void SetSaveProp(bool value);
    TImageFmt ImageFormat() const { return metafile_ ? ifMetafile : ifRaster; }
    bool IsEmpty() const { return fEmpty; }
    // The image drawn (the placeholder when the picture shows one), nil before the first load. The
    // placeholder is drawn on the first request, so a document loads without a display.
    const kiv::TGraphic* Graphic() const;
    // Whether the picture shows the placeholder instead of an image.
    bool ShowsPlaceholder() const { return !placeholder_.empty(); }

    // An image or the placeholder to show.
    bool HasImage() const { return image_ || !placeholder_.empty(); }
    bool IsOrigSize() const;
    // Not at its own size, not shown larger than its own area, not from a node, no metafile, and an
    // image rather than the placeholder.
    bool CanRescale() const;
    // The image takes the pixels of its drawing at the shown size (its format stays).
    void Rescale();

    // The bytes the image is stored as: a bitmap as PNG (compression level 9), any other image in
    // its own format, bytes that are no image as they came.
    std::vector<uint8_t> StoredBytes() const;

    // The text style the picture goes with: its own when set, else that of the items before it.
    int32_t GetAssociatedTextStyleNo() const;
    int32_t TextStyleNoOwn() const { return FTextStyleNo; }
    void SetTextStyleNoOwn(int32_t style) { FTextStyleNo = style; }

    // The shown sides, tied together while proportions are kept.
    bool SetExtraIntProperty(rt::TRVExtraItemProperty prop, int32_t value) override;
    void Inserted(rt::TCustomRVData& list, size_t index) override;

    // Writes the picture into a new picture node under the node the user picks (or into the picture
    // node picked), and takes that node as its Node once the content is written. A refused write
    // raises, and the picture keeps its own image and its old node.
    void StoreToNode();
    // Writes the image into a file the user picks.
    void StoreToFile();

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override {
        return TDocumentGraphicItem::QueryInterface(iid, out);
    }
    uint32_t AddRef() noexcept override { return TDocumentGraphicItem::AddRef(); }
    uint32_t Release() noexcept override { return TDocumentGraphicItem::Release(); }

    // IDocumentItem
    void Store(const rt::TCustomRVItemInfo& owner, kiv::TTaggedWriter& writer) noexcept override;
    bool Load(rt::TCustomRVItemInfo& owner, kiv::TTaggedReader& reader) noexcept override;

    // IMenuCustomizer: the submenu "Изображение".
    void ModifyDesignerMenu(kiv::IDesignMenuModifier* menu) override;

    // IInspectable
    std::string GetObjectName() override { return "Рисунок"; }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;

    // IMetatreeNodePropertyReflection: picture nodes for every property.
    void GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& filter) override;

protected:
    void* GetInterface(const kiv::GUID& iid) noexcept override;
    const kiv::TGraphic* DrawnGraphic() const override { return HasImage() ? Graphic() : nullptr; }

private:
    void ShowPlaceholder(const char* text);
    // Sets both sides with proportions off.
    void SetShownSize(int32_t width, int32_t height);
    void ReadRecord(kiv::TTaggedReader& reader);
    void StoreRecord(kiv::TTaggedWriter& writer) const;

    // Fields, in the Part's order (the reference count is the item's own).
    kiv::ComPtr<kiv::IKivoraKernel> fkernel;
    kiv::ComPtr<kiv::ITreeManipulator> fTreeManipulator;
    double fNodeID = 0;
    rt::TCustomRVData* fdata;
    bool fSaveProp = false;
    bool fEmpty = true;
    TDocumentText* fDocument = nullptr;
    int64_t _contentStamp = 0;
    QObject* fDDocument = nullptr;
    QObject* fParagraph = nullptr;
    int32_t hack_old_width = 0;
    int32_t hack_old_height = 0;
    int32_t FTextStyleNo = -1;

    // The image, or the placeholder once drawn; the placeholder's text while it shows one.
    mutable std::unique_ptr<kiv::TGraphic> image_;
    bool metafile_ = false;
    std::string placeholder_;
};

class TDocumentSignItem : public TDocumentGraphicItem {
public:
    explicit TDocumentSignItem(rt::TCustomRVData& data);
    ~TDocumentSignItem() override;

    void Init(kiv::IKivoraKernel* kernel, TDocumentText* document);

    int32_t ImageID() const { return FImageID; }
    void SetImageID(int32_t id);
    QObject* DDocument() const { return fDDocument; }
    void SetDDocument(QObject* document) { fDDocument = document; }
    QObject* Paragraph() const { return FParagraph; }
    void SetParagraph(QObject* paragraph) { FParagraph = paragraph; }
    kiv::TImageSize ImageSize() const { return FImageSize; }
    void SetImageSize(kiv::TImageSize size);
    bool IsEmpty() const { return FEmpty; }
    // The icon, or the placeholder (drawn on the first request).
    const kiv::TGraphic* Graphic() const;
    bool ShowsPlaceholder() const { return placeholder_; }

    // The side the item is shown at: 16, 24 or 32 pixels for the three small sizes, else 16.
    static int32_t ShownSide(kiv::TImageSize size);

    void Store(const rt::TCustomRVItemInfo& owner, kiv::TTaggedWriter& writer) noexcept override;
    bool Load(rt::TCustomRVItemInfo& owner, kiv::TTaggedReader& reader) noexcept override;
    void Inserted(rt::TCustomRVData& list, size_t index) override;

    std::string GetObjectName() override { return "Иконка"; }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;

protected:
    const kiv::TGraphic* DrawnGraphic() const override { return Graphic(); }

private:
    void RefreshIcon();

    kiv::ComPtr<kiv::IKivoraKernel> FKernel;
    bool FEmpty = true;
    TDocumentText* FDocument = nullptr;
    rt::TCustomRVData* FRVdata;
    int32_t FImageID = 0;
    kiv::TImageSize FImageSize = kiv::size16x16;
    QObject* fDDocument = nullptr;
    QObject* FParagraph = nullptr;

    mutable std::unique_ptr<kiv::TGraphic> image_;
    bool placeholder_ = false;
};

}  // namespace pagora
