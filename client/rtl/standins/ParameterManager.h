// The "parameter_manager" component while no module of the installation provides one: its map
// readers answer which parameters a form's stored parameter map takes (client/rtl/standins/
// README.md). The kernel serves it only when no ini file names a module for "parameter_manager".
#pragma once

#include "rtl/intf/script/runtime_intf.h"

namespace kiv {

// A new stand-in factory.
ComPtr<IParametersFactory> CreateStandInParametersFactory();

}  // namespace kiv
