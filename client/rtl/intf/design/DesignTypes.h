// Distinct property types by which the object inspector chooses property editors: their shared
// types. Declarations only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

KIV_DISTINCT_TYPE(TDesignScriptSource, std::string);
KIV_DISTINCT_TYPE(TDesignServerScriptSource, std::string);
KIV_DISTINCT_TYPE(TDesignFormatID, int32_t);
KIV_DISTINCT_TYPE(TDesignFieldID, int32_t);
KIV_DISTINCT_TYPE(TDesignDataType, int32_t);
KIV_DISTINCT_TYPE(TDesignDataLink, int32_t);
KIV_DISTINCT_TYPE(TDesignMetatreeNodeID, double);
KIV_DISTINCT_TYPE(TDesignFileName, std::string);
KIV_DISTINCT_TYPE(TDesignStdImageIndex, int32_t);
KIV_DISTINCT_TYPE(TDesignWebImageIndex, int32_t);
KIV_DISTINCT_TYPE(TDesignOrigStdImageIndex, int32_t);
KIV_DISTINCT_TYPE(TDesignRecordID, double);
KIV_DISTINCT_TYPE(TDesignConstID, int32_t);
KIV_DISTINCT_TYPE(TDesignFileAction, std::string);
KIV_DISTINCT_TYPE(TDesignInteger, int32_t);
KIV_DISTINCT_TYPE(TDesignFloat, double);
KIV_DISTINCT_TYPE(TDesignDateTime, double);
KIV_DISTINCT_TYPE(TDesignInterval, double);
KIV_DISTINCT_TYPE(TDesignParamID, int32_t);
KIV_DISTINCT_TYPE(TDesignControlID, int32_t);
KIV_DISTINCT_TYPE(TDesignStyleID, double);
KIV_DISTINCT_TYPE(TDesignTableFieldID, int32_t);
KIV_DISTINCT_TYPE(TDesignMetadataFieldID, int32_t);
KIV_DISTINCT_TYPE(TDesignFilterNodeParamID, int32_t);
KIV_DISTINCT_TYPE(TDesignHelpAnchorID, int32_t);
KIV_DISTINCT_TYPE(TDesignNumberPrecision, int32_t);
KIV_DISTINCT_TYPE(TDesignParamConstID, int32_t);
KIV_DISTINCT_TYPE(TDesignSizeMM, double);
KIV_DISTINCT_TYPE(TDesignCardinal, int32_t);
KIV_DISTINCT_TYPE(TDesignIconContentFakeID, int32_t);
// A style's font name (UTF-8) and size in points, which the font pick lists edit.
KIV_DISTINCT_TYPE(TDesignFontName, std::string);
KIV_DISTINCT_TYPE(TDesignFontSize, int32_t);
// The command (TKivNodeAction::Command) a link runs on its node, picked from the node's commands.
KIV_DISTINCT_TYPE(THelpNodeAction, int32_t);

}  // namespace kiv
