// Search nodes: their shared types. Declarations only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

// The kinds and small record headers that describe search nodes. The enumerators number themselves
// from zero in the order written, so one inserted in the middle shifts the value of those after
// it; the records hold 32-bit integers that start at zero.
enum TFindNodeKind : int32_t { FNK_TABLE, FNK_QUERY, FNK_DIRECTORY, FNK_PROBLEM, FNK_NONE, FNK_FIND };
enum TFindKind : int32_t { findStandart, findAdvanced, findStoredProcedure };
enum TFindGenerationType : int32_t { fgtDefault, fgtCpp, fgtJava };
struct TagFsEntryHeader {
    int32_t id = 0;
    int32_t kind = 0;
};
struct TagOperandField {
    int32_t table_entry_id = 0;
    int32_t field_id = 0;
};
struct TagRefField {
    int32_t ref_table_entry_id = 0;
    int32_t ref_field_id = 0;
};
struct TagExpressionHeader {
    int32_t brace_count = 0;
    int32_t condition = 0;
    int32_t union_operator = 0;
};
struct TagParamHeader {
    int32_t param_id = 0;
    int32_t param_datatype = 0;
};

}  // namespace kiv
