// Stand-in for the global constants until they are built: no constants. The real object reads the
// constants of a node through the session's node storage and resolves them for the network
// library (the constants resolver the kernel hands to the session).
#pragma once

#include "rtl/intf/core_intf.h"
#include "rtl/tools/ZvSystem.h"

namespace kiv {

class TGlobalConsts final : public TImplements<TInterfacedObject, IGlobalConsts> {
public:
    // Keeps the kernel (without a reference) and the constants' node.
    void Init(IKivoraKernel* kernel, double id) {
        kernel_ = kernel;
        id_ = id;
    }
    void Done() { kernel_ = nullptr; }
    double Id() const { return id_; }

private:
    IKivoraKernel* kernel_ = nullptr;
    double id_ = 0;
};

}  // namespace kiv
