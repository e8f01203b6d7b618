// Stand-in for the built-in module "kernel" until it is built: a module with no components. The
// real one is made with the kernel's global constants, answers IMessengerProvider and serves the
// access-rights history command.
#pragma once

#include "rtl/intf/core_intf.h"
#include "rtl/tools/ZvSystem.h"

namespace kiv {

class TKernelModule final : public TImplements<TInterfacedObject, IModule> {
public:
    explicit TKernelModule(ComPtr<IGlobalConsts> consts) : consts_(std::move(consts)) {}
    void Init(IKivoraKernel*) noexcept override {}
    void Done() noexcept override { consts_.Reset(); }
    std::string InternalName() noexcept override { return "kernel"; }
    TVersionInformation GetVersionInformation() noexcept override;
    ComPtr<IUnknown> GetComponent(const std::string&) noexcept override { return nullptr; }

private:
    ComPtr<IGlobalConsts> consts_;
};

}  // namespace kiv
