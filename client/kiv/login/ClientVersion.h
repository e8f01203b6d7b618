// The client's own version (major, minor, release). It is defined in a unit of its own, outside the
// program's code library, so that a build of the program with another version links the same code.
#pragma once

#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {

// The build stays 0.
const TVersionInfo& OwnClientVersion();

}  // namespace kiv
