// Client forms: the types with which their stored content is read and written. Declarations only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

struct TagLayout {
    int32_t align = 0;
    uint32_t anchors = 0;
};
struct TagConstraints {
    TPoint max_size;
    TPoint min_size;
};
enum TKivFormStyle : int32_t { fsDataBrowser, fsModalDialod, fsMDIContainerForm };
enum TKivFormPosition : int32_t { posDesigned, posMaximized, posCentered, posResizeable };
enum TButtonKind : int32_t { btEditState, btSave, btUndo, btRefresh };
using TButtonSet = uint32_t;  // SetOf<TButtonKind>

}  // namespace kiv
