// The client's own sort of a cached cursor or of a static rowset's id list, when the server cannot
// sort as asked or one row's values changed: by the source's sort fields, reading the rows of its
// rows cache, or through the host's value getter. The whole-list sorts show a task in the host's
// wait window, which the user may cancel (the list then stays as it was); the sorts that collect
// rows refuse to go on above the memory limit. All run on the caller's thread; a cursor is
// rewritten under the cursor mutex, so readers see the old order or the new one.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/ids/RowEntry.h"
#include "kivnet/rowsets/sort/SortSupport.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class SortDatamodel;
class SortRows;
class SortSource;

// A sort of a static rowset through the value getter.
struct GetterSortContext {
    CachedCursor::GetterSort sort;
    kiv::ISortValueGetter* getter = nullptr;  // not owned
    NullSortOrder null_order;
};

class LocalSort {
public:
    LocalSort() = delete;

    // By the cursor's sort_fields; rows hidden by the local filter go after the visible ones,
    // unless all rows are sorted. Ids whose rows the cache lacks leave the cursor.
    static void SortCursor(CachedCursor& cursor, int32_t uid, SortDatamodel& datamodel, SortRows& rows,
                           const NullSortOrder& nullOrder, bool allRows);
    // Every id stays; hidden rows have NULL keys unless all rows are sorted.
    static void SortCursorByGetter(SortDatamodel& datamodel, int32_t uid, CachedCursor& cursor,
                                   const CachedCursor::GetterSort& items, kiv::ISortValueGetter* getter,
                                   const NullSortOrder& nullOrder, bool allRows);
    // The row at the index moves to its place among the others after its values changed.
    static void PlaceRow(int32_t rowIndex, CachedCursor& cursor, SortSource& source, SortRows& rows,
                         const NullSortOrder& nullOrder);
    static void PlaceRowByGetter(int32_t rowIndex, CachedCursor& cursor, const CachedCursor::GetterSort& items,
                                 kiv::ISortValueGetter* getter, const NullSortOrder& nullOrder);
    // A static rowset's entries, rebuilt in the new order with requested set and pending clear.
    static void SortByFields(std::vector<RowEntry>& entries, const CachedCursor::SortFields& sortFields,
                             SortDatamodel& datamodel, int32_t uid, SortRows& rows, const NullSortOrder& nullOrder);
    static void SortByProvider(std::vector<RowEntry>& entries, const GetterSortContext& getter,
                               SortDatamodel& datamodel, int32_t uid);
};

}  // namespace kivnet
