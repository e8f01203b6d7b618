// The build-up calculation. Declarations only: the code that implements an interface declares its
// operations in slot order (the comment gives their number and, where fixed, their names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class IBuildUpFactory;

KIV_INTERFACE(IBuildUpFactory, IUnknown, "{F910E67D-3353-4A37-80B5-CF73CF513E11}");  // 6

}  // namespace kiv
