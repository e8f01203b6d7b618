// Parameter bindings: their shared types. Declarations only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

struct TagDataSourceBind {
    int32_t uid = 0;
    int32_t kind = 0;
};

}  // namespace kiv
