// Paths of field identifiers from a server-script data source through the tables its reference
// fields lead to, as the kernel's "table_metadata" component describes them.
#pragma once

#include <cstdint>
#include <span>

#include "rtl/intf/modules/ss_intf.h"

namespace kiv {

class SSDatasource {
public:
    // An empty path is valid; a longer one must start at a field of the data source and, past its
    // first field, follow reference fields of the tables met on the way.
    static bool IsFieldPathValid(ISSDatasource* datasource, std::span<const int32_t> path);
    // The captions, type, format and images of the path's last field; a step that cannot be
    // followed gives the caption "???".
    static void GetFieldPathInfo(ISSDatasource* datasource, std::span<const int32_t> path, TSSFieldPathInfo& info);
};

}  // namespace kiv
