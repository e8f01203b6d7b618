// Report expressions: the types with which their stored content is read and written. Declarations
// only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

struct TagTermHeader {
    int32_t brace_count = 0;
    uint8_t kind = 0;
    uint8_t _operator = 0;
    uint8_t unused1 = 0;
    uint8_t unused2 = 0;
};
struct TagFieldRef {
    int32_t datasource_id = 0;
    int32_t field_id = 0;
};

}  // namespace kiv
