#include "kiv/FavRefProps.h"

#include "kiv/LoginConnect.h"

namespace kiv {

std::string ClientVersionText() {
    return VersionInfoToStr({kClientVersionMajor, kClientVersionMinor, kClientVersionRelease, 0});
}

}  // namespace kiv
