// The kernel's services that an installation may lack: a component or module that no ini file of
// the installation describes is an expected absence, not a failure. The kernel raises EKernelError
// for it; here that gives nil and an INFO line, and any other failure (a module that cannot be
// loaded, a broken one) is still the caller's.
#pragma once

#include <string>

#include "rtl/core/CommonExceptions.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

// The INFO line of an absent service: "нет в этой установке: " and the kernel's text.
void LogAbsentService(const EKernelError& e) noexcept;

template <class T>
ComPtr<T> OfferedComponent(IKivoraKernel* kernel, const std::string& name) {
    try {
        return GetKernelComponent<T>(kernel, name);
    } catch (const EKernelError& e) {
        LogAbsentService(e);
        return nullptr;
    }
}

template <class T>
ComPtr<T> OfferedModule(IKivoraKernel* kernel, const std::string& name) {
    try {
        return GetKernelModule<T>(kernel, name);
    } catch (const EKernelError& e) {
        LogAbsentService(e);
        return nullptr;
    }
}

}  // namespace kiv
