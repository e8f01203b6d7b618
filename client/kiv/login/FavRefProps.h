// The client's own version text, fixed in the program (the text of any version record is
// VersionInfoToStr of LoginConnect).
#pragma once

#include <string>

#include "rtl/intf/kivnet_intf.h"

namespace kiv {

inline constexpr int32_t kClientVersionMajor = 5;
inline constexpr int32_t kClientVersionMinor = 2;
inline constexpr int32_t kClientVersionRelease = 1205;

// "5.2.1205".
std::string ClientVersionText();

}  // namespace kiv
