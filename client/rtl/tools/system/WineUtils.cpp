/*
 * A constant answer: no state or environment check takes part.
 */
#include "rtl/tools/system/WineUtils.h"

namespace kiv {

bool GetWineAvailable() { return false; }

}  // namespace kiv
