// Loading a module library: the library is opened by its full path, its export "CreateModule"
// makes the module, whose version must fit the kernel's before the module gets the kernel. A
// loaded library is never unloaded.
#pragma once

#include <string>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

// Opens the library and makes its module with the version pair. Raises EKernelError when the
// library cannot be opened (or the path is not absolute), has no "CreateModule", or gives no
// IModule.
ComPtr<IModule> LoadModuleLibrary(const std::string& path, const std::string& name,
                                  const TVersionInformation& versionPair);
// Raises EKernelError when the module's version does not fit the pair, else hands it the kernel.
void AcceptModule(IModule* module, const TVersionInformation& versionPair, IKivoraKernel* kernel);

}  // namespace kiv
