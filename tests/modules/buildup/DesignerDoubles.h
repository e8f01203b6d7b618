// The designer the module's property editors tell of their changes, counting them, and the node
// picker of the tree window, which records how it was set up and confirms the node it is given,
// with a browser that has only that picker.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../../support/NullDesignerOperations.h"
#include "../../support/NullTreeBrowserOperations.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/design/design_intf.h"

namespace buildup::test {

class CountingDesigner
    : public kivtest::NullDesignerOperations<kiv::TImplements<kiv::TInterfacedObject, kiv::ICommonDesigner>> {
public:
    int modified = 0;
    void SetModified() override { ++modified; }
    int32_t GenerateID() override { return 0; }
};

class PickerDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::INodeSelector> {
public:
    std::vector<std::pair<std::vector<int32_t>, double>> inits;
    std::vector<double> homes;
    bool confirm = true;
    double chosen = 0;
    bool Init(const std::vector<int32_t>& filter, double node, bool) override {
        inits.emplace_back(filter, node);
        return true;
    }
    bool Execute() override { return confirm; }
    double NodeID() override { return chosen; }
    std::string NodePath() override { return "Проекты\\Наработка"; }
    void GetNodeInfo(kiv::TKivNodeInfo&) override {}
    std::string NodeName() override { return "Насосы"; }
    void SetRootNode(double) override {}
    std::string UserTypedNodeName() override { return {}; }
    void SetHomeNode(double node) override { homes.push_back(node); }
};

// A tree browser without window that has only its picker; it shows no node.
class PickingBrowser
    : public kivtest::NullTreeBrowserOperations<kiv::TImplements<kiv::TInterfacedObject, kiv::ITreeBrowser>> {
public:
    kiv::ComPtr<PickerDouble> picker{new PickerDouble};
    kiv::ComPtr<kiv::INodeSelector> GetNodeSelector() override { return kiv::ComPtr<kiv::INodeSelector>(picker.Get()); }
    bool ShowNode(double, bool) override { return false; }
};

}  // namespace buildup::test
