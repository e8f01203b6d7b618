// The master row of a detail record through a relation of the master table, found on the client:
// the relation's link field read in the detail record. One rows cache per detail table is kept
// until the lookup goes (never refreshed by it). Used on one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kivnet/adt/host/InterfacedObject.h"
#include "kivnet/caches/records/RowsCache.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class DataLinksLookup final : public adt::InterfacedObject, public kiv::IDataLinksLookup {
public:
    // One reference, the caller's; route: the session's, for the metadata of the master tables.
    explicit DataLinksLookup(uint32_t route) noexcept : route_(route) { AddRef(); }
    ~DataLinksLookup() override;

    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)
    bool GetMasterRowId(double detailTableId, double detailRowId, int32_t relationId, double masterTableId,
                        double& masterRowId) noexcept override;

    // The rows caches made so far (one per detail table).
    size_t CacheCount() const noexcept { return caches_.size(); }

private:
    struct Entry {
        double tableId;
        std::unique_ptr<RowsCache> cache;
    };
    RowsCache& CacheOf(double detailTableId);

    uint32_t route_;
    std::vector<Entry> caches_;
};

}  // namespace kivnet
