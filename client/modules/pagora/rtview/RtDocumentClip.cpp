#include "modules/pagora/rtview/RtDocumentClip.h"

#include "modules/pagora/model/dd_intf.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/model/dd_utils.h"
#include "modules/pagora/rt/RVTable.h"

namespace pagora::rt {

bool TRtDocumentClipCodec::Store(const TCustomRVItemInfo& item, kiv::TTaggedWriter& writer) const {
    if (item.FullWidth()) return false;
    if (auto* param = dynamic_cast<const TDocumentTextParamItem*>(&item)) {
        param->Store(writer);
        return true;
    }
    IDocumentItem* stored = nullptr;
    if (const_cast<TCustomRVItemInfo&>(item).QueryInterface(IDocumentItem::IID, reinterpret_cast<void**>(&stored)) != kiv::S_OK ||
        !stored)
        return false;
    stored->Store(item, writer);
    stored->Release();
    return true;
}

std::unique_ptr<TCustomRVItemInfo> TRtDocumentClipCodec::Load(TCustomRVData& list, kiv::TTaggedReader& reader) const {
    TCustomRVData items(list.Style(), list.IsCell());
    LoadDocumentBody(owner_, reader, items, true, kernel_);
    // One entry, one item: anything else is not a record of ours.
    if (items.ItemCount() != 1 || items.Item(0).FullWidth()) return nullptr;
    std::unique_ptr<TCustomRVItemInfo> item = items.TakeItemAt(0);
    items.Clear();
    return item;
}

}  // namespace pagora::rt
