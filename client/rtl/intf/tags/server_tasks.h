// Server tasks: their shared types. Declarations only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

enum TServerTaskMode : int32_t { stmDefault, stmInteractive, stmSilent, stmBackground };
enum TSSDatasourceKind : int32_t { ssdkForwardOnly, ssdkScrollable, ssdkVirtual };

}  // namespace kiv
