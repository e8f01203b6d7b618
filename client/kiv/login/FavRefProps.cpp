#include "kiv/login/FavRefProps.h"

#include "kiv/login/LoginConnect.h"

namespace kiv {

std::string ClientVersionText() {
    return VersionInfoToStr({kClientVersionMajor, kClientVersionMinor, kClientVersionRelease, 0});
}

}  // namespace kiv
