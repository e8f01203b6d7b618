// How a data source selects, binds and loads the cached cursor its rowset shows: the source
// states, the cursor key of the base and what the selection reads of a cursor that the receiving
// thread fills at the same time.
#pragma once

#include <cstdint>

namespace kivnet {

class CachedCursor;
struct CursorKey;
class RowsCache;

// The source's state.
enum DataSourceState : int32_t {
    DSS_BOUND = 0,           // the rowset is bound to the current cursor
    DSS_SELECT = 1,          // the current cursor must be selected again or is loading
    DSS_WAITING_PARENT = 2,  // no data can be shown: the master has no current row, or disabled
};

// The cursor's loading state, read under the cursor mutex.
int32_t CursorStateOf(CachedCursor& cursor);
// The number of rows, read under the lock "CachedCursor::IsEmpty".
int32_t CursorRowCount(CachedCursor& cursor);

// What the data sources ask of the rows caches, which lie above them: the rows caches answer
// (nil: no cache answers, as in a process without them).
struct RowsCacheQueries {
    bool (*hasContent)(RowsCache& cache, double rowId) = nullptr;
    bool (*isVirtual)(RowsCache& cache) = nullptr;
    // The row's content copied between the caches; false when the source cache lacks it.
    bool (*copyRow)(RowsCache& to, RowsCache& from, double rowId) = nullptr;
};
RowsCacheQueries& TheRowsCacheQueries() noexcept;

// The marker a source under the root keys its cursor with.
void AddRootMarker(CursorKey& key);

}  // namespace kivnet
