/*
 * Carries document items through the tagged record they are stored with: an item writes its
 * record, and the body reader rebuilds it in a temporary list from which the single result is
 * taken. Clone does both halves in memory, while Store and Load each do one half for the clip
 * format.
 */
#include "modules/pagora/rtview/RtDocumentClip.h"

#include "modules/pagora/model/dd_intf.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/model/dd_utils.h"
#include "modules/pagora/rt/RVTable.h"

namespace pagora::rt {

namespace {

// The item's record as the body stores it; false for an item the body does not store by a record.
bool StoreRecord(const TCustomRVItemInfo& item, kiv::TTaggedWriter& writer) {
    if (auto* param = dynamic_cast<const TDocumentTextParamItem*>(&item)) {
        param->Store(writer);
        return true;
    }
    // The reference that QueryInterface hands out is given back by Release once the record is
    // written.
    IDocumentItem* stored = nullptr;
    if (const_cast<TCustomRVItemInfo&>(item).QueryInterface(IDocumentItem::IID, reinterpret_cast<void**>(&stored)) != kiv::S_OK ||
        !stored)
        return false;
    stored->Store(item, writer);
    stored->Release();
    return true;
}

}  // namespace

bool TRtDocumentClipCodec::Store(const TCustomRVItemInfo& item, kiv::TTaggedWriter& writer) const {
    // Full-width items are refused here but not in Clone, which calls StoreRecord directly.
    return !item.FullWidth() && StoreRecord(item, writer);
}

std::unique_ptr<TCustomRVItemInfo> TRtDocumentClipCodec::Load(TCustomRVData& list, kiv::TTaggedReader& reader) const {
    // The temporary list takes the target's sheet and cell state, so the item is read as it would
    // be there.
    TCustomRVData items(list.Style(), list.IsCell());
    LoadDocumentBody(owner_, reader, items, true, kernel_);
    // One entry, one item: anything else is not a record of ours.
    if (items.ItemCount() != 1 || items.Item(0).FullWidth()) return nullptr;
    std::unique_ptr<TCustomRVItemInfo> item = items.TakeItemAt(0);
    items.Clear();
    return item;
}

std::unique_ptr<TCustomRVItemInfo> TRtDocumentClipCodec::Clone(const TCustomRVItemInfo& item, TCustomRVData& list) const {
    kiv::TMemoryTaggedWriter record;
    if (!StoreRecord(item, record)) return nullptr;
    kiv::TMemoryTaggedReader reader(record.ToByteArray());
    TCustomRVData items(list.Style(), list.IsCell());
    try {
        LoadDocumentBody(owner_, reader, items, true, kernel_);
    } catch (const std::exception&) {
        // An unreadable record gives null here, whereas Load lets the exception through to its
        // caller.
        return nullptr;
    }
    if (items.ItemCount() != 1) return nullptr;
    std::unique_ptr<TCustomRVItemInfo> copy = items.TakeItemAt(0);
    // The copy was read alone in its list, so its link to the preceding item has to come from the
    // source.
    copy->SameAsPrev = item.SameAsPrev;
    return copy;
}

}  // namespace pagora::rt
