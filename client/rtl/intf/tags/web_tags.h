// Web form controls: the types with which their stored content is read and written. Declarations
// only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class TTaggedWriter;

struct TWebControlHeader {
    int32_t type_id = 0;
    int32_t id = 0;
    int32_t options = 0;
};
struct TWebStoreEnv {
    TWebControlHeader header;
    TTaggedWriter* stream = nullptr;
};
enum TWebFormLauncherMode : int32_t { wflmReplace, wflmNewDoc, wflmModal };

}  // namespace kiv
