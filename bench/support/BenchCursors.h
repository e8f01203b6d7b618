// A complete cursor of a list holding the ids given, for the benchmarks that bind sources to a
// cursor in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"

namespace kivbench {

inline kivnet::CachedCursor& FilledCursor(kivnet::CachedCursorList& list, const std::vector<double>& ids) {
    uint32_t number = 0;
    kivnet::CachedCursor& cursor = *list.GetUniqueCursor(number);
    cursor.Clear(1, false);
    for (const double id : ids) cursor.AddRow(id);
    cursor.SetComplete();
    return cursor;
}

}  // namespace kivbench
