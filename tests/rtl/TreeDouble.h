// A metabase tree for tests: it answers the draw information it is given and starts requests of
// node information that stay under way; any other operation fails the test that calls it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "../support/NullTreeBrowserOperations.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv::test {

// A request that stays under way.
class TNodeInfoRequestDouble : public TImplements<TInterfacedObject, IAssyncNodeInfo> {
public:
    // Keeps the node id and options only to hand them back; nothing is ever loaded.
    TNodeInfoRequestDouble(double id, tmOptions options) : id_(id), options_(options) {}
    double NodeID() override { return id_; }
    // The state never changes, so code that waits for this request to finish would wait forever. A
    // test can look only at what happens while the answer is outstanding.
    TNodeInfoAssyncState GetState() override { return NIS_RECIVING; }
    // Null matches the state above: there is no node information to read yet.
    PKivNodeInfo GetNodeInfo() override { return nullptr; }
    std::string GetError() override { return {}; }
    tmOptions GetOptions() override { return options_; }

private:
    double id_;
    tmOptions options_;
};

class TTreeDouble : public TImplements<TInterfacedObject, ITreeManipulator> {
public:
    // Filled by the test before the code under test asks; a node without an entry gets default
    // draw information.
    std::map<double, TKivNodeDrawInfo> drawInfo;
    // One entry per call, in call order with repeats, so a test can tell a cached answer from a
    // second question.
    std::vector<double> askedDrawInfo;
    std::vector<double> startedRequests;

    // The lookup uses find, not the index operator, so asking for an unknown node does not add an
    // entry to drawInfo.
    TKivNodeDrawInfo GetNodeDrawInfo(double nodeId) override {
        askedDrawInfo.push_back(nodeId);
        auto it = drawInfo.find(nodeId);
        return it != drawInfo.end() ? it->second : TKivNodeDrawInfo{};
    }
    // Each call creates a new request, even for a node that already has one under way. Asking
    // twice for node 5 therefore leaves 5 twice in startedRequests, which shows whether the caller
    // reuses its pending request.
    ComPtr<IAssyncNodeInfo> GetNodeInfoAssync(double node_id, tmOptions options) override {
        startedRequests.push_back(node_id);
        return ComPtr<IAssyncNodeInfo>(new TNodeInfoRequestDouble(node_id, options));
    }

    // From here on each operation reports a test failure through Unexpected and then returns an
    // empty value of its type. To let a test use one of them, give it a real answer here as the
    // two operations above have.
    ComPtr<ITreeFolder> CreateFolder(double, const std::string&) override { return Unexpected<ComPtr<ITreeFolder>>(); }
    double CreateNode(double, int32_t, const std::string&, const TCreateNodeParams*) override {
        return Unexpected<double>();
    }
    void OpenNode(double, int64_t&, std::vector<uint8_t>&) override { Unexpected<void>(); }
    ComPtr<ITreeFolder> OpenFolder(double) override { return Unexpected<ComPtr<ITreeFolder>>(); }
    bool GetNodeInfo(double, TKivNodeInfo&, tmOptions) override { return Unexpected<bool>(); }
    double CreateSymLink(double, double, const std::string&) override { return Unexpected<double>(); }
    void CreateIdentifiedNode(double, double, int32_t, const std::string&, const TCreateNodeParams*) override {
        Unexpected<void>();
    }
    ComPtr<IError> ModifyNode(double, const TModifyNodeParams&) override { return Unexpected<ComPtr<IError>>(); }
    void LockNode(double) override { Unexpected<void>(); }
    TLockNodeResult TryLockNode(double) override { return Unexpected<TLockNodeResult>(); }
    void UnlockNode(double) override { Unexpected<void>(); }
    void LockRecord(double, double) override { Unexpected<void>(); }
    TLockNodeResult TryLockRecord(double, double, const std::string&) override { return Unexpected<TLockNodeResult>(); }
    void UnlockRecord(double, double) override { Unexpected<void>(); }
    void UnlockAsync(double, double) override { Unexpected<void>(); }
    void RunNode(double) override { Unexpected<void>(); }
    TKivNodeActionArray GetNodeActions(double) override { return Unexpected<TKivNodeActionArray>(); }
    TAuditEvent RegistrateAuditEvent(double, int32_t, int32_t, const std::string&, double) override {
        return Unexpected<TAuditEvent>();
    }
    void UpdateCompleteAuditEvent(const TAuditEvent&) override { Unexpected<void>(); }
    void FindNodesByType(const TNodeVisitor&, int32_t, double) override { Unexpected<void>(); }
    ComPtr<INodeInfoCache> GetNodeInfoCache() override { return Unexpected<ComPtr<INodeInfoCache>>(); }
    void TrackExternalFile(IExFileModifier*) override { Unexpected<void>(); }
    ComPtr<IFindInTree> GetFindInTree() override { return Unexpected<ComPtr<IFindInTree>>(); }

private:
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller still needs a value
    // to go on with. That value is R{}: 0 for a double, false for a bool, null for a ComPtr. A new
    // operation's return type must therefore be default-constructible.
    template <class R>
    R Unexpected() {
        ADD_FAILURE() << "a tree operation the double does not have";
        // The branch is chosen at compile time because R{} cannot be returned when R is void; a
        // plain if would not compile for the void operations.
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

// A node picker that answers the node chosen, or is declined.
class TNodeSelectorDouble : public TImplements<TInterfacedObject, INodeSelector> {
public:
    // The -1 stays until Init stores the node it was given, so a test can see whether the picker
    // was opened at all. The node to answer goes into chosen before the code under test runs.
    double startedOn = -1, chosen = 0;
    // Set to false, this makes Execute answer as if the user had declined.
    bool confirm = true;
    std::vector<int32_t> filter;  // the node types of the latest Init
    // A later Init replaces both records, so they describe the latest opening. The last argument
    // is ignored and the call always succeeds.
    bool Init(const std::vector<int32_t>& types, double node, bool) override {
        filter = types;
        startedOn = node;
        return true;
    }
    bool Execute() override { return confirm; }
    // Gives the chosen node even when Execute returned false, so code that forgets to look at
    // Execute's result will take a node that was declined, and the test can notice.
    double NodeID() override { return chosen; }
    std::string NodePath() override { return {}; }
    // Leaves the caller's structure as it was; a test cannot get node details from this picker.
    void GetNodeInfo(TKivNodeInfo&) override {}
    std::string NodeName() override { return {}; }
    void SetRootNode(double) override {}
    std::string UserTypedNodeName() override { return {}; }
    void SetHomeNode(double) override {}
};

// A tree browser without window: the node picker it is given (none by default) and the nodes it
// was asked to show.
class TTreeBrowserDouble : public kivtest::NullTreeBrowserOperations<TImplements<TInterfacedObject, ITreeBrowser>> {
public:
    // Has to be set before the code under test asks for a picker; otherwise GetNodeSelector
    // returns null.
    ComPtr<INodeSelector> selector;
    std::vector<double> shown;
    ComPtr<INodeSelector> GetNodeSelector() override { return selector; }
    // The id is recorded for the test, yet the result is always false. The flag passed along is
    // dropped.
    bool ShowNode(double id, bool) override {
        shown.push_back(id);
        return false;
    }
};

}  // namespace kiv::test
