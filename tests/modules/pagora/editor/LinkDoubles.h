// What the link suites share: a link whose target a case sets, a kernel that records the modules
// asked of it, and a module's node commands that record what they were asked to run.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../../../rtl/KernelDouble.h"
#include "modules/pagora/model/dd_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace pagora::test {

// A link whose target a case sets.
class TLinkDouble : public kiv::TImplements<kiv::TInterfacedObject, IDocumentHyperLinkItem> {
public:
    TLinkDouble(double node, int32_t command, std::string module, int32_t anchor)
        : node_(node), action_{command, std::move(module), "Заголовок"}, anchor_(anchor) {}
    double GetHelpNode() noexcept override { return node_; }
    kiv::TKivNodeAction GetNodeAction() noexcept override { return action_; }
    int32_t GetAnchor() noexcept override { return anchor_; }

private:
    double node_;
    kiv::TKivNodeAction action_;
    int32_t anchor_;
};

class TRecordingKernel : public kiv::test::TKernelDouble {
public:
    std::vector<std::string> askedModules;
    void GetModule(const std::string& name, const kiv::GUID& iid, void** module) override {
        askedModules.push_back(name);
        TKernelDouble::GetModule(name, iid, module);
    }
};

class TCommandsDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::INodeAction> {
public:
    std::vector<std::pair<int32_t, kiv::TNodeDescriptor>> invoked;
    kiv::ComPtr<kiv::IError> Invoke(int32_t command, const kiv::TNodeDescriptor& node, const std::string&,
                                    int32_t) noexcept override {
        invoked.emplace_back(command, node);
        return nullptr;
    }
};

}  // namespace pagora::test
