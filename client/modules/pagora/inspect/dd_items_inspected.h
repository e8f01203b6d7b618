// What the object inspector shows of the document's pictures and signatures: a TInspectedItem over
// the model's item, so it lets go of it when the item leaves the document. A picture's object also
// tells the inspector's node picker which node types its Node takes.
#pragma once

#include <QObject>
#include <memory>

#include "modules/pagora/inspect/dd_inspected.h"
#include "modules/pagora/model/dd_items.h"
#include "rtl/intf/design/DesignTypes.h"

namespace pagora {

class TInspectedPicture : public TInspectedItem, public kiv::IMetatreeNodePropertyReflection {
    Q_OBJECT
    Q_PROPERTY(QObject* Document READ GetDocument WRITE SetDocument)
    Q_PROPERTY(QObject* Style READ GetStyle WRITE SetStyle)
    Q_PROPERTY(int IWidth READ GetIWidth WRITE SetIWidth)
    Q_PROPERTY(int IHeight READ GetIHeight WRITE SetIHeight)
    Q_PROPERTY(double MMWidth READ GetMMWidth WRITE SetMMWidth)
    Q_PROPERTY(double MMHeight READ GetMMHeight WRITE SetMMHeight)
    Q_PROPERTY(kiv::TDesignMetatreeNodeID Node READ GetNode WRITE SetNode)
    Q_PROPERTY(bool ResetSize READ GetResetSize WRITE SetResetSize)
    Q_PROPERTY(bool SaveProp READ GetSaveProp WRITE SetSaveProp)
    Q_PROPERTY(TImageFmt ImageFormat READ GetImageFormat)
    Q_PROPERTY(QObject* Cell READ GetCell)
public:
    // The model's formats under the names the inspector translates.
    enum TImageFmt { ifRaster = pagora::ifRaster, ifMetafile = pagora::ifMetafile };
    Q_ENUM(TImageFmt)

    explicit TInspectedPicture(TDocumentPictureItem& item, QObject* owner = nullptr);

    QObject* GetDocument() const;
    void SetDocument(QObject* document);
    QObject* GetStyle() const;
    void SetStyle(QObject* style);
    int GetIWidth() const;
    void SetIWidth(int width);
    int GetIHeight() const;
    void SetIHeight(int height);
    double GetMMWidth() const;
    void SetMMWidth(double millimetres);
    double GetMMHeight() const;
    void SetMMHeight(double millimetres);
    kiv::TDesignMetatreeNodeID GetNode() const;
    void SetNode(kiv::TDesignMetatreeNodeID node);
    bool GetResetSize() const;
    // Any value written restores the image's own size.
    void SetResetSize(bool value);
    bool GetSaveProp() const;
    void SetSaveProp(bool value);
    TImageFmt GetImageFormat() const;

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return TInspectedItem::AddRef(); }
    uint32_t Release() noexcept override { return TInspectedItem::Release(); }
    // The picture's filter while it lives; none after.
    void GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& filter) override;

private:
    TDocumentPictureItem* Picture() const { return ItemAs<TDocumentPictureItem>(); }
};

class TInspectedSign : public TInspectedItem {
    Q_OBJECT
    Q_PROPERTY(QObject* Document READ GetDocument WRITE SetDocument)
    Q_PROPERTY(QObject* Style READ GetStyle WRITE SetStyle)
    Q_PROPERTY(kiv::TDesignStdImageIndex ImageID READ GetImageID WRITE SetImageID)
    Q_PROPERTY(int ImageSize READ GetImageSize WRITE SetImageSize)
    Q_PROPERTY(QObject* Cell READ GetCell)
public:
    explicit TInspectedSign(TDocumentSignItem& item, QObject* owner = nullptr);

    QObject* GetDocument() const;
    void SetDocument(QObject* document);
    QObject* GetStyle() const;
    void SetStyle(QObject* style);
    kiv::TDesignStdImageIndex GetImageID() const;
    void SetImageID(kiv::TDesignStdImageIndex id);
    int GetImageSize() const;
    void SetImageSize(int size);

private:
    TDocumentSignItem* Sign() const { return ItemAs<TDocumentSignItem>(); }
};

// The inspector's object of a picture or signature; nil for an item of another kind.
std::unique_ptr<TInspectedItem> MakeInspectedGraphicItem(rt::TCustomRVItemInfo& item);

}  // namespace pagora
