/*
 * Writes the INFO line by which the templates record an absent service.
 */
#include "rtl/core/modules/OfferedServices.h"

#include "rtl/tools/errors/SysLog.h"

namespace kiv {

void LogAbsentService(const EKernelError& e) noexcept {
    Put(TLogLevel::INFO, std::string("нет в этой установке: ") + e.what());
}

}  // namespace kiv
