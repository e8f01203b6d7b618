#include "kiv/FavRefProps.h"

namespace kiv {

std::string ClientVersionText() {
    return VersionInfoToStr({kClientVersionMajor, kClientVersionMinor, kClientVersionRelease, 0});
}

std::string VersionInfoToStr(const TVersionInfo& v) {
    std::string text = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release);
    if (v.build != 0) text += " build " + std::to_string(v.build);
    return text;
}

}  // namespace kiv
