/*
 * Answers interface queries for rich-text items, hands out their life tokens and stores the shown
 * size of a picture. A successful query adds a reference that the caller must release before the
 * item's owner destroys the item.
 */
#include "modules/pagora/rt/RVItem.h"

#include "rtl/tools/objects/ZvSystem.h"

namespace pagora::rt {

// A destructor cannot raise: the assertion's error goes to the log.
TCustomRVItemInfo::~TCustomRVItemInfo() { kiv::ReportLiveReferences(static_cast<int>(RefCount()), "rich-text item"); }

kiv::HRESULT TCustomRVItemInfo::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (!out) return kiv::E_POINTER;
    // IUnknown is settled before GetInterface is asked, so an item has one identity pointer
    // whatever its kind. A failed query still writes null to *out.
    void* found = iid == kiv::IUnknown::IID ? static_cast<kiv::IUnknown*>(this) : GetInterface(iid);
    *out = found;
    if (!found) return kiv::E_NOINTERFACE;
    AddRef();
    return kiv::S_OK;
}

std::weak_ptr<const void> TCustomRVItemInfo::LifeToken() const {
    // The item holds the strong reference and callers get weak ones, which expire when life_ is
    // destroyed with the item.
    if (!life_) life_ = std::make_shared<const char>('\0');
    return life_;
}

void* TCustomRVItemInfo::GetInterface(const kiv::GUID& /*iid*/) noexcept { return nullptr; }

bool TRVGraphicItemInfo::GetExtraIntProperty(TRVExtraItemProperty prop, int32_t& value) const {
    switch (prop) {
        case rvepImageWidth: value = width_; return true;
        case rvepImageHeight: value = height_; return true;
        default: return false;
    }
}

bool TRVGraphicItemInfo::SetExtraIntProperty(TRVExtraItemProperty prop, int32_t value) {
    switch (prop) {
        case rvepImageWidth: width_ = value; return true;
        case rvepImageHeight: height_ = value; return true;
        default: return false;
    }
}

}  // namespace pagora::rt
