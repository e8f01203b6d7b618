// Stand-ins for the start-up's neighbours until they are built; each does nothing and logs that it
// was passed over. Their contracts:
// - RunBackup: the component "exchange_manager"'s backup of a file, the with-data flag and node ids.
#pragma once

#include <string>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

void RunBackup(IKivoraKernel* kernel, const std::string& file, bool withData, const std::vector<double>& nodeIds);

}  // namespace kiv
