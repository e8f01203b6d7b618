/*
 * Passes the inspector's questions on to a model item for as long as that item lives. Each answer
 * first tests Item(), then asks ItemInspectable() for the interface to forward to; the order
 * matters, because ItemInspectable() uses the raw pointer without a check of its own.
 */
#include "modules/pagora/inspect/dd_inspected.h"

#include "modules/pagora/inspect/dd_oi_cell.h"

namespace pagora {

// The life token is taken together with the pointer, so its expiry tells when item_ may no longer
// be touched. The cell proxy gets this object as its Qt parent, which deletes it.
TInspectedItem::TInspectedItem(rt::TCustomRVItemInfo& item, QObject* owner)
    : TImplements(owner), item_(&item), life_(item.LifeToken()), cell_(new TOICell(this)) {}

TInspectedItem::~TInspectedItem() = default;

QObject* TInspectedItem::GetCell() const { return Item() ? CellProxy() : nullptr; }

kiv::ComPtr<kiv::IInspectable> TInspectedItem::ItemInspectable() const {
    void* found = nullptr;
    if (item_->QueryInterface(kiv::IInspectable::IID, &found) != kiv::S_OK) return {};
    // Attach takes over the reference that QueryInterface counted, without adding another.
    return kiv::ComPtr<kiv::IInspectable>::Attach(static_cast<kiv::IInspectable*>(found));
}

std::string TInspectedItem::GetObjectName() {
    auto inspectable = Item() ? ItemInspectable() : nullptr;
    return inspectable ? inspectable->GetObjectName() : std::string();
}

void TInspectedItem::GetTranslations(kiv::TTranslationArray& translations) {
    if (!Item()) return;
    if (auto inspectable = ItemInspectable()) inspectable->GetTranslations(translations);
}

void TInspectedItem::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (!Item()) {
        options.flags |= kPropHidden;
        return;
    }
    if (auto inspectable = ItemInspectable()) inspectable->GetPropOptions(propName, options);
}

QObject* TInspectedItem::GetPropObject(const std::string& propName) {
    auto inspectable = Item() ? ItemInspectable() : nullptr;
    return inspectable ? inspectable->GetPropObject(propName) : nullptr;
}

}  // namespace pagora
