// The rowset of a static data source: a frozen list of row ids of its origin's table, with the
// IRelationDataLoader part through which the host fills it from another static rowset (the rows
// of that rowset's current row, or the rows related to it through a relation of the table). Its
// references count on its static source.
#pragma once

#include <cstdint>

#include "kivnet/rowsets/rowset/Rowset.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class StaticDataSource;

class StaticRowset final : public Rowset, public kiv::IRelationDataLoader {
public:
    explicit StaticRowset(StaticDataSource& source);

    // IRelationDataLoader, else the static source's answer.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return Rowset::AddRef(); }
    uint32_t Release() noexcept override { return Rowset::Release(); }

    // Another static rowset of the same origin becomes the master: this one holds the rows that
    // belong to its current row. False (nothing changed) for any other rowset.
    bool AttachStaticRowset(kiv::IDbRowset* rowset) noexcept override;
    // The rows related to the other static rowset's current row through the relation.
    bool LoadRelation(kiv::IDbRowset* rowset, int32_t relationId) noexcept override;

    // The list ordered on the client by the source's sort fields, or by the host's value getter
    // when the source sorts through one, reading the rows cache's records.
    void ResortRows();

    StaticDataSource& Owner() const noexcept { return owner_; }

private:
    StaticDataSource& owner_;
};

}  // namespace kivnet
