// Topology calculations. Declarations only: the code that implements an interface declares its
// operations in slot order (the comment gives their number and, where fixed, their names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class INet;

using TDinArrOfDbl = std::vector<double>;
using TArrOfArrOfDbl = std::vector<double>;
struct TRecIDName {
    double ID = 0;
    std::string Name;
};
using TDinArrOfRecIDName = std::vector<TRecIDName>;
KIV_INTERFACE(INet, IUnknown, "{757D2646-F5DC-498D-AC13-98564A4CC0B0}");  // 59

}  // namespace kiv
