// What the data sources' sorting shares with their cursor selection: how two value-getter orders
// are compared, and whether a sort field must be sorted on the client.
#pragma once

#include <cstdint>

#include "kivnet/rowsets/cursors/CachedCursor.h"

namespace kivnet {

class DataSource;

// The same identity and, item by item, the same kinds and directions.
bool SameGetterSort(const CachedCursor::GetterSort& a, const CachedCursor::GetterSort& b) noexcept;

// The holding source's field is one the server cannot sort and the client must: a variant or lookup
// field, one without the client-computable mark, or the source says so.
bool FieldNeedsLocalSort(DataSource& holder, int32_t fieldId);

}  // namespace kivnet
