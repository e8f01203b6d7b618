/*
 * Carries the inspector's properties of pictures and signatures to the model's items and back.
 * Nothing is cached here: each getter and setter fetches the item through Picture() or Sign(),
 * which give nil once it is gone, and then reads a default or does nothing. The picture's object
 * also answers a second interface, for node pickers, under the same reference count.
 * MakeInspectedGraphicItem chooses which of the two classes wraps a given item.
 */
#include "modules/pagora/inspect/dd_items_inspected.h"

#include "modules/pagora/inspect/dd_oi_cell.h"
#include "modules/pagora/model/dd_style.h"

namespace pagora {

// ---------------------------------------------------------------------------------------------
// TInspectedPicture

TInspectedPicture::TInspectedPicture(TDocumentPictureItem& item, QObject* owner) : TInspectedItem(item, owner) {}

QObject* TInspectedPicture::GetDocument() const { return Picture() ? Picture()->DDocument() : nullptr; }

void TInspectedPicture::SetDocument(QObject* document) {
    if (auto* picture = Picture()) picture->SetDDocument(document);
}

QObject* TInspectedPicture::GetStyle() const { return Picture() ? Picture()->Paragraph() : nullptr; }

void TInspectedPicture::SetStyle(QObject* style) {
    if (auto* picture = Picture()) picture->SetParagraph(style);
}

int TInspectedPicture::GetIWidth() const { return Picture() ? Picture()->IWidth() : 0; }

void TInspectedPicture::SetIWidth(int width) {
    if (auto* picture = Picture()) picture->SetIWidth(width);
}

int TInspectedPicture::GetIHeight() const { return Picture() ? Picture()->IHeight() : 0; }

void TInspectedPicture::SetIHeight(int height) {
    if (auto* picture = Picture()) picture->SetIHeight(height);
}

// The millimetres are worked out from the pixel width at each read. MMWidth and IWidth are thus
// two views of one number, and writing either changes what both show; the height works the same
// way.
double TInspectedPicture::GetMMWidth() const { return Picture() ? PixelsToMillimetres(Picture()->IWidth()) : 0; }

void TInspectedPicture::SetMMWidth(double millimetres) {
    if (auto* picture = Picture()) picture->SetIWidth(MillimetresToPixels(millimetres));
}

double TInspectedPicture::GetMMHeight() const { return Picture() ? PixelsToMillimetres(Picture()->IHeight()) : 0; }

void TInspectedPicture::SetMMHeight(double millimetres) {
    if (auto* picture = Picture()) picture->SetIHeight(MillimetresToPixels(millimetres));
}

// A picture that is gone reads as node 0.
kiv::TDesignMetatreeNodeID TInspectedPicture::GetNode() const {
    return kiv::TDesignMetatreeNodeID{Picture() ? Picture()->Node() : 0};
}

void TInspectedPicture::SetNode(kiv::TDesignMetatreeNodeID node) {
    if (auto* picture = Picture()) picture->SetNode(node.value);
}

bool TInspectedPicture::GetResetSize() const { return Picture() && Picture()->ResetSize(); }

// The value is ignored, so writing false resets the size just as true does. What the property
// reads afterwards is the picture's own answer, not the value written.
void TInspectedPicture::SetResetSize(bool /*value*/) {
    if (auto* picture = Picture()) picture->SetResetSize();
}

bool TInspectedPicture::GetSaveProp() const { return Picture() && Picture()->SaveProp(); }

void TInspectedPicture::SetSaveProp(bool value) {
    if (auto* picture = Picture()) picture->SetSaveProp(value);
}

TInspectedPicture::TImageFmt TInspectedPicture::GetImageFormat() const {
    // The pagora:: prefix is needed, since inside the class the plain name means the enumerator of
    // TImageFmt. Any format other than metafile reads as ifRaster, and so does a picture that is
    // gone.
    return Picture() && Picture()->ImageFormat() == pagora::ifMetafile ? ifMetafile : ifRaster;
}

// Answers the node filter interface here and leaves every other one to TInspectedItem. The cast
// matters: the interface is a second base, so its address within the object differs from that of
// the first, and a bare this would hand out the wrong pointer. AddRef counts the reference the
// caller receives and must release.
kiv::HRESULT TInspectedPicture::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (out && iid == kiv::IMetatreeNodePropertyReflection::IID) {
        *out = static_cast<kiv::IMetatreeNodePropertyReflection*>(this);
        AddRef();
        return kiv::S_OK;
    }
    return TInspectedItem::QueryInterface(iid, out);
}

void TInspectedPicture::GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& filter) {
    // Once the picture is gone, filter stays as the caller passed it.
    if (auto* picture = Picture()) picture->GetNodeTypeFilter(propName, filter);
}

// ---------------------------------------------------------------------------------------------
// TInspectedSign

TInspectedSign::TInspectedSign(TDocumentSignItem& item, QObject* owner) : TInspectedItem(item, owner) {}

QObject* TInspectedSign::GetDocument() const { return Sign() ? Sign()->DDocument() : nullptr; }

void TInspectedSign::SetDocument(QObject* document) {
    if (auto* sign = Sign()) sign->SetDDocument(document);
}

QObject* TInspectedSign::GetStyle() const { return Sign() ? Sign()->Paragraph() : nullptr; }

void TInspectedSign::SetStyle(QObject* style) {
    if (auto* sign = Sign()) sign->SetParagraph(style);
}

kiv::TDesignStdImageIndex TInspectedSign::GetImageID() const {
    return kiv::TDesignStdImageIndex{Sign() ? Sign()->ImageID() : 0};
}

void TInspectedSign::SetImageID(kiv::TDesignStdImageIndex id) {
    if (auto* sign = Sign()) sign->SetImageID(id.value);
}

int TInspectedSign::GetImageSize() const { return Sign() ? Sign()->ImageSize() : 0; }

void TInspectedSign::SetImageSize(int size) {
    // The inspector can hand in any int, so the range is checked before the cast to the
    // enumeration. Both bounds are accepted; a value outside them leaves the size as it was.
    if (size < kiv::size16x16 || size > kiv::size256x256) return;
    if (auto* sign = Sign()) sign->SetImageSize(static_cast<kiv::TImageSize>(size));
}

std::unique_ptr<TInspectedItem> MakeInspectedGraphicItem(rt::TCustomRVItemInfo& item) {
    // The item's dynamic type decides, not a stored kind. The object is made without a Qt owner,
    // so the returned unique_ptr is what keeps it.
    if (auto* picture = dynamic_cast<TDocumentPictureItem*>(&item))
        return std::make_unique<TInspectedPicture>(*picture);
    if (auto* sign = dynamic_cast<TDocumentSignItem*>(&item)) return std::make_unique<TInspectedSign>(*sign);
    return nullptr;
}

}  // namespace pagora
