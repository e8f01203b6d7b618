// The interfaces of the document module's items.
#pragma once

#include <string>

#include "modules/pagora/rt/RVItem.h"
#include "rtl/intf/ComBase.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {

// An item of a kind that stores itself in a document body: its kind tag and its record.
class IDocumentItem : public kiv::IUnknown {
public:
    static constexpr kiv::GUID IID = kiv::MakeGuid("{00E39EEE-6964-49C4-A010-220C54F5237E}");
    // 1. The implementing item.
    virtual rt::TCustomRVItemInfo* GetSelf() noexcept = 0;
    // 2. The item's text.
    virtual std::string GetText() noexcept = 0;
    // 3. Writes the entry (kind tag, then the record as tag 202) for the owning item.
    virtual void Store(const rt::TCustomRVItemInfo& owner, kiv::TTaggedWriter& writer) noexcept = 0;
    // 4. Reads the record for the owning item from a reader over the record's stream; false when the
    //    record is malformed (nothing is raised across the interface).
    virtual bool Load(rt::TCustomRVItemInfo& owner, kiv::TTaggedReader& reader) noexcept = 0;

protected:
    ~IDocumentItem() = default;
};

}  // namespace pagora
