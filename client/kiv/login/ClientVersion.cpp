#include "kiv/login/ClientVersion.h"

// A build may name another release; the program's own is this one.
#ifndef KIV_CLIENT_VERSION_RELEASE
#define KIV_CLIENT_VERSION_RELEASE 1205
#endif

namespace kiv {

const TVersionInfo& OwnClientVersion() {
    static const TVersionInfo version{5, 2, KIV_CLIENT_VERSION_RELEASE, 0};
    return version;
}

}  // namespace kiv
