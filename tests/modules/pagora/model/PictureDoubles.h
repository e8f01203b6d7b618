// The tree window a picture's commands ask for ("metabase" as ITreeBrowser): a node picker that
// answers as the user would, the nodes it was asked to show, and the tree service it stands beside
// (asked for ITreeManipulator, it hands out that object's).
#pragma once

#include <string>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace pagora::test {

class TPickerDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::INodeSelector> {
public:
    bool confirm = true;
    double chosen = 0;
    std::string typed;
    std::vector<int32_t> filter;
    bool Init(const std::vector<int32_t>& f, double, bool) override {
        filter = f;
        return true;
    }
    bool Execute() override { return confirm; }
    double NodeID() override { return chosen; }
    std::string NodePath() override { return {}; }
    void GetNodeInfo(kiv::TKivNodeInfo&) override {}
    std::string NodeName() override { return {}; }
    void SetRootNode(double) override {}
    std::string UserTypedNodeName() override { return typed; }
    void SetHomeNode(double) override {}
};

class TTreeWindowDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::ITreeBrowser> {
public:
    explicit TTreeWindowDouble(kiv::IUnknown* tree) : tree_(tree) {}

    kiv::ComPtr<TPickerDouble> picker{new TPickerDouble};
    std::vector<double> shown;
    bool enabled = true;

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override {
        if (iid == kiv::ITreeManipulator::IID) return tree_->QueryInterface(iid, out);
        return TImplements::QueryInterface(iid, out);
    }
    void ShowTree() override {}
    uintptr_t ActivateHandle() override { return 0; }
    kiv::ComPtr<kiv::INodeSelector> GetNodeSelector() override { return kiv::ComPtr<kiv::INodeSelector>(picker.Get()); }
    bool ShowNode(double node, bool) override {
        shown.push_back(node);
        return true;
    }
    void RefreshSelectedNode() override {}
    void RefreshNode(double) override {}
    bool IsTreeBrowserEnabled() override { return enabled; }
    void SetTreeBrowserEnabled(bool) override {}
    QWidget* GetUserEditorPanel() override { return nullptr; }
    bool IsTreeBrowserActive() override { return true; }
    void SetTreeBrowserActive(bool) override {}
    void ShowIfNotShown() override {}

private:
    kiv::ComPtr<kiv::IUnknown> tree_;
};

}  // namespace pagora::test
