// How a data source selects, binds and loads the cached cursor its rowset shows: the source
// states, the cursor key of the base and what the selection reads of a cursor that the receiving
// thread fills at the same time.
#pragma once

#include <cstdint>

namespace kivnet {

class CachedCursor;
struct CursorKey;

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

// The marker a source under the root keys its cursor with.
void AddRootMarker(CursorKey& key);

}  // namespace kivnet
