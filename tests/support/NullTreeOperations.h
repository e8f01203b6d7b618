// The operations of a stand-in metadata tree of which only a few matter: each answers as a tree
// without nodes would (false, 0, nil, empty records, nothing done). Base supplies QueryInterface,
// AddRef and Release; a stand-in overrides the operations its caller reaches.
#pragma once

#include <string>

#include "rtl/intf/kernel/core_intf.h"

namespace kivtest {

template <class Base>
class NullTreeOperations : public Base {
public:
    kiv::ComPtr<kiv::ITreeFolder> CreateFolder(double, const std::string&) override { return nullptr; }
    double CreateNode(double, int32_t, const std::string&, const kiv::TCreateNodeParams*) override { return 0; }
    void OpenNode(double, int64_t&, std::vector<uint8_t>&) override {}
    kiv::ComPtr<kiv::ITreeFolder> OpenFolder(double) override { return nullptr; }
    bool GetNodeInfo(double, kiv::TKivNodeInfo&, kiv::tmOptions) override { return false; }
    double CreateSymLink(double, double, const std::string&) override { return 0; }
    void CreateIdentifiedNode(double, double, int32_t, const std::string&, const kiv::TCreateNodeParams*) override {}
    kiv::ComPtr<kiv::IAssyncNodeInfo> GetNodeInfoAssync(double, kiv::tmOptions) override { return nullptr; }
    kiv::ComPtr<kiv::IError> ModifyNode(double, const kiv::TModifyNodeParams&) override { return nullptr; }
    void LockNode(double) override {}
    kiv::TLockNodeResult TryLockNode(double) override { return {}; }
    void UnlockNode(double) override {}
    void LockRecord(double, double) override {}
    kiv::TLockNodeResult TryLockRecord(double, double, const std::string&) override { return {}; }
    void UnlockRecord(double, double) override {}
    void UnlockAsync(double, double) override {}
    void RunNode(double) override {}
    kiv::TKivNodeActionArray GetNodeActions(double) override { return {}; }
    kiv::TKivNodeDrawInfo GetNodeDrawInfo(double) override { return {}; }
    kiv::TAuditEvent RegistrateAuditEvent(double, int32_t, int32_t, const std::string&, double) override { return {}; }
    void UpdateCompleteAuditEvent(const kiv::TAuditEvent&) override {}
    void FindNodesByType(const kiv::ITreeManipulator::TNodeVisitor&, int32_t, double) override {}
    kiv::ComPtr<kiv::INodeInfoCache> GetNodeInfoCache() override { return nullptr; }
    void TrackExternalFile(kiv::IExFileModifier*) override {}
    kiv::ComPtr<kiv::IFindInTree> GetFindInTree() override { return nullptr; }
};

}  // namespace kivtest
