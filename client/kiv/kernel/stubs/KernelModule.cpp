/*
 * Reports the runtime library's own version as the module's version.
 */
#include "kiv/kernel/stubs/KernelModule.h"

#include "rtl/core/rtl.h"

namespace kiv {

TVersionInformation TKernelModule::GetVersionInformation() noexcept { return RtlVersionInformation(); }

}  // namespace kiv
