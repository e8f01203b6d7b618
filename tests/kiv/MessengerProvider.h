// The module "kernel" as far as it hands out the messenger: a test gives it the core.
#pragma once

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv::test {

class TMessengerProvider : public TImplements<TInterfacedObject, IMessengerProvider> {
public:
    ComPtr<IMessengerCore> core;
    ComPtr<IMessengerCore> MessengerCore() noexcept override { return core; }
    // The provider as a kernel double holds a module.
    ComPtr<IUnknown> AsModule() { return ComPtr<IUnknown>(static_cast<IMessengerProvider*>(this)); }
};

}  // namespace kiv::test
