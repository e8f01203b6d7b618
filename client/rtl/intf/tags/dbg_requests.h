// Script debugger requests: their shared types. Declarations only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

struct TDbgInterruptData {
    double Node = 0;
    uint32_t Line = 0;
};
struct TDbgStackFrameInfo {
    std::string FrameName;
    uint32_t Line = 0;
    double Node = 0;
};
using TDbgInterruptDataArray = std::vector<TDbgInterruptData>;

}  // namespace kiv
