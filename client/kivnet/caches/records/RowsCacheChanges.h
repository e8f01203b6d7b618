// What a data source gives the rows cache with a new row: its place under a parent row, and the
// source of a cloned or pasted row's elements.
#pragma once

#include <cstdint>

#include "kivnet/adt/core/AdtString.h"

namespace kivnet {

struct RowLinkData {
    double parentTableId = 0;
    double parentRowId = 0;
    int32_t parentLinkKind = 0;  // 0 none, 1-4
    // Not 0: the parent is itself a row appended in this transaction.
    int32_t parentAppended = 0;
};

struct RowCloneData {
    // Clone records are made only for a count above 0.
    int32_t count = 0;
    double sourceTableId = 0;
    double sourceRowId = 0;
    adt::String text;
};

}  // namespace kivnet
