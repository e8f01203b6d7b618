#include "kivnet/caches/records/RowsCacheSortRows.h"

#include "kivnet/caches/records/RowsCache.h"

namespace kivnet {

RowRef RowsCacheSortRows::GetSortRow(double rowId) { return cache_.GetRow(rowId); }

void RowsCacheSortRows::LoadMissingRecords(const std::vector<double>& ids) {
    // Loads only ids neither loaded nor absent; a virtual or private cache loads nothing.
    cache_.LoadRows(ids, requester_);
}

}  // namespace kivnet
