/*
 * Formats OwnClientVersion with VersionInfoToStr on each call, caching nothing.
 */
#include "kiv/login/FavRefProps.h"

#include "kiv/login/ClientVersion.h"
#include "kiv/login/LoginConnect.h"

namespace kiv {

std::string ClientVersionText() { return VersionInfoToStr(OwnClientVersion()); }

}  // namespace kiv
