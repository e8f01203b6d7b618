// Replication: the types with which their stored content is read and written. Declarations only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

enum TTransferKind : int32_t { tkNone, tkNetworkExport, tkFile, tkFilePex, tkNetworkImport };
enum TReplNodeVersion : int32_t { rnv4xx, rnv5xx };
struct TagMtdNodeHeader {
    double id = 0;
    double parent_id = 0;
    int32_t node_type = 0;
    uint32_t flags = 0;
};

}  // namespace kiv
