// Build-up field descriptions: their shared types. Declarations only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

KIV_DISTINCT_TYPE(TDesignBuildUpNodeID, double);
KIV_DISTINCT_TYPE(TDesignBuildUpFormID, int32_t);
struct TFieldDescription {
    int32_t FType = 0;
    std::string FName;
    std::string FIdentifier;
    int32_t FSize = 0;
    int32_t FFormat = 0;
};

}  // namespace kiv
