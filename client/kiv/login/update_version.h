// What the login asks of the client's self-update: the version the server offers, read from the
// client-version block the connection was given at login, and the error box of a failed update.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/kivnet_intf.h"

namespace kiv {

// The client's own version (major, minor, release).
inline constexpr TVersionInfo kOwnClientVersion{5, 2, 1205, 0};

// Items 1, 2 and 3 (major, minor, release; the build stays 0) and 9 (the description, compact
// text) of a client-version block; item 6 ends it. True when the block offers a version (item 1)
// or ends early (item 6). description may be nil.
bool ReadNewVersionInfo(const std::vector<uint8_t>& block, TVersionInfo& info, std::string* description);

// "Обновление клиента было прервано в результате ошибки:", a line break and the message in
// double quotes with a full stop, in an error box.
void ShowUpdateError(const std::string& message);

}  // namespace kiv
