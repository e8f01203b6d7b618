/*
 * Opens a module library with dlopen, has its "CreateModule" make the module, and hands that
 * module the kernel in a second step, once its version has been checked.
 */
#include "rtl/core/modules/ModuleLibrary.h"

#include <dlfcn.h>

#include "rtl/core/CommonExceptions.h"

namespace kiv {

ComPtr<IModule> LoadModuleLibrary(const std::string& path, const std::string& name,
                                  const TVersionInformation& versionPair) {
    // Only a full path: a bare name would let the loader search folders the user does not choose.
    void* library = !path.empty() && path[0] == '/' ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    // An empty or relative path gets here without any dlopen. RTLD_NOW makes unresolved symbols
    // fail at this point instead of at the first call into the module.
    if (!library) throw EKernelError("Невозможно загрузить модуль " + path);
    auto create = reinterpret_cast<TCreateModuleProcedure>(dlsym(library, "CreateModule"));
    if (!create) throw EKernelError("Невозможно вызвать функцию CreateModule для модуля " + path);
    // Taken as IUnknown first, so that an object without IModule ends in the error below.
    ComPtr<IUnknown> made;
    create(made.Put(), versionPair);
    ComPtr<IModule> module = made.As<IModule>();
    if (!module) throw EKernelError("Модуль " + name + " не поддерживает интерфейс загрузки");
    return module;
}

void AcceptModule(IModule* module, const TVersionInformation& versionPair, IKivoraKernel* kernel) {
    if (!CheckVersion(module->GetVersionInformation(), versionPair))
        throw EKernelError("Неправильная версия модуля " + module->InternalName());
    module->Init(kernel);
}

}  // namespace kiv
