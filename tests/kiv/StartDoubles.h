// The start's neighbours for tests: a tree that knows the nodes a test gives it, and a module that
// records the node actions and activations it is asked for, and the kernel that hands them out
// with the ini environment a test writes (the module's sections under "[module] name = testmod").
#pragma once

#include <map>
#include <string>
#include <vector>

#include "../rtl/KernelDouble.h"
#include "../rtl/TreeDouble.h"
#include "kiv/startup/cvar.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/tools/settings/IniLoader.h"

namespace kiv::test {

class TKnownNodes : public TTreeDouble {
public:
    std::map<double, int32_t> types;
    std::vector<double> asked;
    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions) override {
        asked.push_back(id);
        const auto it = types.find(id);
        if (it == types.end()) return false;
        info.NodeID = id;
        info.NodeTypeID = it->second;
        info.Text = "node " + std::to_string(static_cast<long long>(id));
        return true;
    }
};

// The tree with its window: records what the start showed.
class TKnownTree : public TImplements<TKnownNodes, ITreeBrowser> {
public:
    int shownTree = 0, shownIfNotShown = 0;
    std::vector<std::pair<double, bool>> shownNodes;
    void ShowTree() override { ++shownTree; }
    void ShowIfNotShown() override { ++shownIfNotShown; }
    bool ShowNode(double id, bool dontUpdateProps) override {
        shownNodes.emplace_back(id, dontUpdateProps);
        return true;
    }
    uintptr_t ActivateHandle() override { return 0; }
    ComPtr<INodeSelector> GetNodeSelector() override { return nullptr; }
    void RefreshSelectedNode() override {}
    void RefreshNode(double) override {}
    bool IsTreeBrowserEnabled() override { return true; }
    void SetTreeBrowserEnabled(bool) override {}
    QWidget* GetUserEditorPanel() override { return nullptr; }
    bool IsTreeBrowserActive() override { return false; }
    void SetTreeBrowserActive(bool) override {}
};

struct TInvoked {
    int32_t command;
    double node;
    int32_t type;
    std::string param;
    int32_t options;
    bool operator==(const TInvoked&) const = default;
};

class TRecordingModule : public TImplements<TInterfacedObject, INodeAction, IObjectActivator> {
public:
    std::vector<TInvoked> invoked;
    std::vector<double> activated;
    ComPtr<IError> Invoke(int32_t command, const TNodeDescriptor& d, const std::string& param,
                          int32_t options) noexcept override {
        invoked.push_back({command, d.NodeID, d.NodeType, param, options});
        return nullptr;
    }
    void Activate(TActivationDesc& desc) override { activated.push_back(desc.nodeId); }
};

// A kernel with the tree as "metabase", the module as "testmod" and the module's ini text.
inline void FitStartNeighbours(TKernelDouble& kernel, TKnownNodes* tree, TRecordingModule* module,
                               const std::string& ini) {
    kernel.components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree));
    kernel.modules["testmod"] = ComPtr<IUnknown>(static_cast<INodeAction*>(module));
    ComPtr<TIniLoader> loader(new TIniLoader());
    loader->LoadIniBuffer(ini);
    kernel.iniEnvironment = ComPtr<IIniEnvironment>(loader.Get());
}

// The process arguments a test gives, taken as the program takes its own.
inline void TakeArguments(std::vector<std::string> args) {
    args.insert(args.begin(), "kiv");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    TakeCommandLine(static_cast<int>(args.size()), argv.data());
}

}  // namespace kiv::test
