/*
 * Answers that Wine is absent, without probing the system.
 */
#include "rtl/tools/WineUtils.h"

namespace kiv {

bool GetWineAvailable() { return false; }

}  // namespace kiv
