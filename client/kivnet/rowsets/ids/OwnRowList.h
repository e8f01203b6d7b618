// What the library's own row lists show the library's other parts beside the host's IRowList: the
// ids they hold, in the list's order. A list the host made itself is not one of them.
#pragma once

#include <vector>

#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class OwnRowList {
public:
    virtual const std::vector<double>& ListedRowIds() const noexcept = 0;
    // The rowset the ids are rows of; nil for a list without one.
    virtual kiv::IDbRowset* ListedRowset() const noexcept { return nullptr; }
    // The table of the rowset the ids are rows of (0 when that rowset's source has none).
    virtual double ListedTableId() const noexcept = 0;

protected:
    ~OwnRowList() = default;
};

// Nil for a list that is not the library's own.
inline const OwnRowList* AsOwnRowList(kiv::IRowList* list) noexcept { return dynamic_cast<const OwnRowList*>(list); }

}  // namespace kivnet
