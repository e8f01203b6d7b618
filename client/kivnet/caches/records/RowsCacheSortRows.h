// A data source's rows cache as a local sort reads it: rows by id, and the records the cache lacks
// loaded for the source before a row is placed.
#pragma once

#include <vector>

#include "kivnet/caches/records/RecordContentStorage.h"
#include "kivnet/rowsets/sort/SortSources.h"

namespace kivnet {

class RowsCache;

class RowsCacheSortRows final : public SortRows {
public:
    // Neither is owned.
    RowsCacheSortRows(RowsCache& cache, const RecordRequester& requester) noexcept
        : cache_(cache), requester_(requester) {}

    RowRef GetSortRow(double rowId) override;
    // A failed load leaves the rows out; the sort goes on with the rows the cache has.
    void LoadMissingRecords(const std::vector<double>& ids) override;

private:
    RowsCache& cache_;
    RecordRequester requester_;
};

}  // namespace kivnet
