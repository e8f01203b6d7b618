/*
 * Defines the threshold through VersionToNumber, so versions compare as single integers.
 */
#include "kiv/tree/NodePropsFrame.h"

#include "rtl/tools/kivnet.h"

namespace kiv {

const uint32_t MinPropsTag56Version = VersionToNumber(4, 12, 135);

}  // namespace kiv
