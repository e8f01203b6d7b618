// The version texts the user sees: the client's own, fixed in the program, and that of any version
// record (the server's, the network library's).
#pragma once

#include <string>

#include "rtl/intf/kivnet_intf.h"

namespace kiv {

inline constexpr int32_t kClientVersionMajor = 5;
inline constexpr int32_t kClientVersionMinor = 2;
inline constexpr int32_t kClientVersionRelease = 1205;

// "5.2.1205".
std::string ClientVersionText();
// "major.minor.release", and " build N" when the build is not 0; fields as signed decimals.
std::string VersionInfoToStr(const TVersionInfo& v);

}  // namespace kiv
