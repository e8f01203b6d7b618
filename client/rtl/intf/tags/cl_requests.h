// Client requests and blob value references: their shared types. Declarations only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

struct TagFieldHeader {
    int32_t data_type = 0;
    int32_t size = 0;
    int32_t not_null = 0;
    int32_t flags = 0;
};
struct TagConstHeader {
    int32_t const_id = 0;
    int32_t const_datatype = 0;
};
struct TSchemeLocation {
    double TableID = 0;
    double RecordID = 0;
    int32_t FieldID = 0;
};

}  // namespace kiv
