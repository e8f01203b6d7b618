// The client's own version as text (the text of any version record is
// VersionInfoToStr of LoginConnect).
#pragma once

#include <string>

#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {

// "5.2.1205": OwnClientVersion as text.
std::string ClientVersionText();

}  // namespace kiv
