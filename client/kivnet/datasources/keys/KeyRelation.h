// One entry of a data source's key relation list: a field of the source's own table and where its
// value comes from, either a field (or the row id) of the current row of a master source, or a
// constant the entry carries itself. The detail rows of many master rows arrive in one load and are
// told apart by the key these entries make of each record.
#pragma once

#include <cstdint>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/core/WideString.h"

namespace kivnet {

class DataSource;

struct KeyRelation {
    int32_t own_field = 0;
    // The column of own_field in the source's metadata; -2 while not found.
    int32_t own_index = -2;
    // The column's field type; -1 when own_field is -1 (the row id).
    int32_t own_type = 0;
    // -2 names the second source of the datamodel's source list.
    int32_t master_uid = 0;
    // Resolved from master_uid; not counted.
    DataSource* master = nullptr;
    // -1: the master row's id.
    int32_t master_field = 0;
    int32_t master_index = -2;
    bool is_null = false;
    // 0: the value comes from the master row; otherwise a constant of this field type.
    int32_t fixed_type = 0;
    // A 4-byte integer in its low bytes (types 1 and 7) or a double.
    uint8_t value[8] = {};
    adt::String text;
    adt::WideString wide_text;
};

}  // namespace kivnet
