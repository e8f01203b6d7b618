// Search information: their shared types. Declarations only.
#pragma once

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/core_intf.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

using TReturnedFieldContent = std::vector<uint8_t>;

}  // namespace kiv
