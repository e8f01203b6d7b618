// Search information: their shared types. Declarations only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/core_intf.h"

namespace kiv {

using TReturnedFieldContent = std::vector<uint8_t>;

}  // namespace kiv
