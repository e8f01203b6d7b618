/*
 * Gives the kernel a small module whose one component answers queries about a single tree node.
 * Once the kernel has called Init, GetComponent hands out a manipulator built on the kernel
 * pointer; before Init and after Done it hands out nothing. GetNodeInfo sends one request through
 * the kernel's session, waits for the reply and copies its tagged items into the caller's record.
 * Nothing is cached, so a repeated call is a repeated request.
 */
#include "kiv/stubs/MetatreeModule.h"

#include <QString>

#include "kiv/SessionRequests.h"
#include "rtl/core/rtl.h"
#include "rtl/tools/Bugs.h"
#include "rtl/tools/StringConversions.h"
#include "rtl/tools/TaggedIO.h"
#include "rtl/tools/ZvSystem.h"

namespace kiv {

namespace {

constexpr uint32_t kNodeRecordRequest = 1;

// Being noreturn, it lets the methods below that have a result type consist of this call alone,
// with no return statement.
[[noreturn]] void NotAvailable(const char* operation) {
    throw Exception(std::string("TMetatreeModule.") + operation + ": not available in this build");
}

class TTreeManipulator final : public TImplements<TInterfacedObject, ITreeManipulator> {
public:
    // The pointer is plain and adds no reference, so the kernel has to outlive the manipulators
    // handed out.
    explicit TTreeManipulator(IKivoraKernel* kernel) : kernel_(kernel) {}

    // True only when the reply held tag 1, the node's id; an empty reply gives false. A field
    // whose tag is absent keeps the value the caller passed in. The options are ignored.
    bool GetNodeInfo(double NodeID, TKivNodeInfo& NodeInfo, tmOptions) override {
        TMemoryTaggedReader reader(ExecuteSyncRequest(kernel_->GetKivoraSession().Get(), kNodeRecordRequest, NodeID));
        bool found = false;
        while (TBinTag tag = reader.NextTag()) {
            switch (tag) {
                case 1:
                    NodeInfo.NodeID = reader.GetDouble();
                    found = true;
                    break;
                case 2: NodeInfo.NodeTypeID = reader.GetInt(); break;
                case 3: NodeInfo.ParentID = reader.GetDouble(); break;
                case 4: NodeInfo.Text = AnsiToString(reader.GetAnsi()); break;
                // An unknown item still has to be consumed, or the next NextTag would start inside
                // its payload.
                default: reader.Skip();
            }
        }
        return found;
    }

    ComPtr<ITreeFolder> CreateFolder(double, const std::string&) override { NotAvailable("CreateFolder"); }
    double CreateNode(double, int32_t, const std::string&, const TCreateNodeParams*) override {
        NotAvailable("CreateNode");
    }
    void OpenNode(double, int64_t&, std::vector<uint8_t>&) override { NotAvailable("OpenNode"); }
    ComPtr<ITreeFolder> OpenFolder(double) override { NotAvailable("OpenFolder"); }
    double CreateSymLink(double, double, const std::string&) override { NotAvailable("CreateSymLink"); }
    void CreateIdentifiedNode(double, double, int32_t, const std::string&, const TCreateNodeParams*) override {
        NotAvailable("CreateIdentifiedNode");
    }
    ComPtr<IAssyncNodeInfo> GetNodeInfoAssync(double, tmOptions) override { NotAvailable("GetNodeInfoAssync"); }
    ComPtr<IError> ModifyNode(double, const TModifyNodeParams&) override { NotAvailable("ModifyNode"); }
    void LockNode(double) override { NotAvailable("LockNode"); }
    TLockNodeResult TryLockNode(double) override { NotAvailable("TryLockNode"); }
    void UnlockNode(double) override { NotAvailable("UnlockNode"); }
    void LockRecord(double, double) override { NotAvailable("LockRecord"); }
    TLockNodeResult TryLockRecord(double, double, const std::string&) override { NotAvailable("TryLockRecord"); }
    void UnlockRecord(double, double) override { NotAvailable("UnlockRecord"); }
    void UnlockAsync(double, double) override { NotAvailable("UnlockAsync"); }
    void RunNode(double) override { NotAvailable("RunNode"); }
    TKivNodeActionArray GetNodeActions(double) override { NotAvailable("GetNodeActions"); }
    TKivNodeDrawInfo GetNodeDrawInfo(double) override { NotAvailable("GetNodeDrawInfo"); }
    TAuditEvent RegistrateAuditEvent(double, int32_t, int32_t, const std::string&, double) override {
        NotAvailable("RegistrateAuditEvent");
    }
    void UpdateCompleteAuditEvent(const TAuditEvent&) override { NotAvailable("UpdateCompleteAuditEvent"); }
    void FindNodesByType(const TNodeVisitor&, int32_t, double) override { NotAvailable("FindNodesByType"); }
    // This getter and GetFindInTree answer null instead of raising, so a caller has to test the
    // result.
    ComPtr<INodeInfoCache> GetNodeInfoCache() override { return nullptr; }
    void TrackExternalFile(IExFileModifier*) override { NotAvailable("TrackExternalFile"); }
    ComPtr<IFindInTree> GetFindInTree() override { return nullptr; }

private:
    IKivoraKernel* kernel_;
};

class TMetatreeModule final : public TImplements<TInterfacedObject, IModule> {
public:
    void Init(IKivoraKernel* kernel) noexcept override { kernel_ = kernel; }
    void Done() noexcept override { kernel_ = nullptr; }
    std::string InternalName() noexcept override { return "metabase"; }
    TVersionInformation GetVersionInformation() noexcept override { return RtlVersionInformation(); }
    // Each successful call makes a new manipulator. The name is compared without regard to case,
    // so "MetaBase" fits too. The method is noexcept, so a failed allocation has to become null
    // here; escaping, it would end the program.
    ComPtr<IUnknown> GetComponent(const std::string& name) noexcept override {
        if (!kernel_ || QString::fromStdString(name).compare("metabase", Qt::CaseInsensitive) != 0) return nullptr;
        try {
            return ComPtr<IUnknown>(static_cast<ITreeManipulator*>(new TTreeManipulator(kernel_)));
        } catch (...) {
            return nullptr;
        }
    }

private:
    IKivoraKernel* kernel_ = nullptr;
};

}  // namespace

// The result is set to null first, so each early exit leaves a defined value. On success the
// caller owns the reference that AddRef takes.
void CreateMetatreeModule(IUnknown** module, const TVersionInformation& versionPair) noexcept {
    *module = nullptr;
    if (!CheckVersion(RtlVersionInformation(), versionPair)) return;
    try {
        *module = static_cast<IModule*>(new TMetatreeModule);
        (*module)->AddRef();
    } catch (...) {
        *module = nullptr;
    }
}

}  // namespace kiv
