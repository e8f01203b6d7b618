// The user's rights and interface settings as the kernel builds them from the server's answer to
// request 115, or for an offline session without asking.
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

inline constexpr uint32_t kUserUiSettingsRequest = 115;

// The settings a network session starts from before the reply is read.
TUserUiSettings NetworkUiDefaults(double userId);
// An offline session may do everything and is the administrator.
TUserUiSettings OfflineUiSettings(double userId);
// Reads a reply of request 115 into settings (which hold the network defaults), then applies the
// role: an administrator (1) gets every right that role implies.
void ReadUserUiSettings(const std::vector<uint8_t>& reply, TUserUiSettings& settings);

}  // namespace kiv
