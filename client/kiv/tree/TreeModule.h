// The built-in module "metabase": it reads the node types, commands, permissions, node actions,
// module actions, node constructors and the constructor-page order from the ini environment into
// its lists, and it is the node service of the metadata tree (ITreeManipulator) over the request
// executor, the node-info cache and the session. It also runs its own node commands and its module
// action, starts other instances of the program, reads data-source check sums and gives the debug
// menu its metadata-cache items.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kiv/tree/paths/GroupPaths.h"
#include "kiv/tree/nodes/NodeDrawInfoHash.h"
#include "kiv/tree/nodes/NodeInfoCache.h"
#include "kiv/tree/nodes/RqExecutor.h"
#include "kiv/tree/window/TreeBrowser.h"
#include "kiv/tree/nodes/TreeTypes.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/script/runtime_intf.h"

namespace kiv {

// The entry of the built-in module, called by the kernel like a library's CreateModule: nil in
// *module when the version pair does not fit this runtime library.
void CreateMetatreeModule(IUnknown** module, const TVersionInformation& versionPair) noexcept;
// Registers the module with the kernel as the built-in "metabase" (made by CreateMetatreeModule;
// once the kernel has started, the process's bookmarks are made), and the access-rights history
// window as what the kernel module's node command 133 shows. Called before the kernel is made.
void RegisterMetatreeModule();

// The texts of the locked-node dialog.
struct TLockedNodeQuestion {
    std::string instruction;
    std::string content;
    std::string expanded;
};
// The dialog's texts for a node of that type's genitive name and text, and its holder (may be empty).
TLockedNodeQuestion LockedNodeQuestion(const std::string& typeName, const std::string& nodeText,
                                       const std::string& holder);

// The request to the holder of a node's lock that "Уведомить" puts into the messenger's editor.
std::string LockReleaseRequestText(double nodeId, const std::string& nodePath, const std::string& nodeText);

class TMetatreeModule final
    : public TImplements<TInterfacedObject, ISettingUpGroupPaths, ICheckSumViewer, IDebugMenuItemProvider,
                         IIniInfoProvider, IKivoraClientLauncher, IDesignComponentProvider, IFormControlProvider,
                         IIntfRecProvider, IModuleAction, INodeAction, ITreeManipulator, TTreeBrowser, IModule> {
public:
    TMetatreeModule();
    ~TMetatreeModule();

    // Init with its failure raised: a "bits" value of a "permission" section that is no integer.
    void InitModule(IKivoraKernel* kernel);

    // IModule
    void Init(IKivoraKernel* kernel) noexcept override;
    void Done() noexcept override;
    std::string InternalName() noexcept override { return "Метадерево Kivora"; }
    TVersionInformation GetVersionInformation() noexcept override;
    ComPtr<IUnknown> GetComponent(const std::string& component_name) noexcept override;

    // IIniInfoProvider
    TNodeTypeList* GetNodeTypes() override { return &fNodeTypes; }
    TConstrPageList* GetConstrPages() override { return &fConstrPages; }
    TNodeConstructorList* GetConstructors() override { return &fConstructors; }

    // ISettingUpGroupPaths: the scheme library and template folders.
    void ConfigureGoupPaths() override;
    bool ExecuteSettingUpGroupPathsDialog() override;

    // IDesignComponentProvider: 601 the node launcher and 603 the external application component
    // (not built yet), 602 the message component, made with the module's kernel; other types have
    // none.
    ComPtr<IComponentFactory> GetComponentFactory(int32_t type_id) override;
    // IFormControlProvider: 17 the metadata tree control, made with the module's kernel and node
    // service; other types raise.
    ComPtr<IControlFactory> GetControlFactory(int32_t type_id) override;
    // Both providers register no property editors.
    void RegisterPropertyEditors() override {}
    void RegisterPropertyEditors(IPropertyEditorRegistrator*) override {}

    // IIntfRecProvider
    PIntfRec GetIntfRecPointer() override { return &IntfRec; }

    // IModuleAction: 1 shows the tree window as the secondary client's.
    void Invoke(int32_t Action) noexcept override;
    // INodeAction: the module's own commands; a failure goes to the system log and comes back.
    ComPtr<IError> Invoke(int32_t action, const TNodeDescriptor& params, const std::string& sap,
                          int32_t options) noexcept override;
    // The node commands with their failure raised.
    void RunAction(int32_t action, const TNodeDescriptor& params);

    // ICheckSumViewer
    void ViewDatasourceCheckSum(double nodeId, int32_t uid, const std::vector<uint8_t>& checkSumContent) override;

    // IKivoraClientLauncher: the new instance logs in to this connection as this user.
    void LaunchRunNodeInNewClient(double runNodeID) override;
    void LaunchNewClient(const std::vector<std::string>& args) override;

    // IDebugMenuItemProvider
    QObject* CreateDebugMenuItem(const std::string& name, QObject* owner) override;

    // ITreeManipulator
    ComPtr<ITreeFolder> CreateFolder(double parent_id, const std::string& name) override;
    double CreateNode(double parent_id, int32_t node_type, const std::string& name,
                      const TCreateNodeParams* cnp) override;
    void OpenNode(double node_id, int64_t& cntStamp, std::vector<uint8_t>& content) override;
    ComPtr<ITreeFolder> OpenFolder(double node_id) override;
    bool GetNodeInfo(double NodeID, TKivNodeInfo& NodeInfo, tmOptions Options) override;
    double CreateSymLink(double parent_id, double LinkedNodeID, const std::string& SymLinkName) override;
    void CreateIdentifiedNode(double node_id, double parent_id, int32_t node_type, const std::string& name,
                              const TCreateNodeParams* cnp) override;
    ComPtr<IAssyncNodeInfo> GetNodeInfoAssync(double node_id, tmOptions Options) override;
    ComPtr<IError> ModifyNode(double node_id, const TModifyNodeParams& params) override;
    void LockNode(double node_id) override { LockRecord(node_id, 0); }
    TLockNodeResult TryLockNode(double node_id) override { return TryLockRecord(node_id, 0, {}); }
    void UnlockNode(double node_id) override;
    void LockRecord(double node_id, double record_id) override;
    TLockNodeResult TryLockRecord(double node_id, double record_id, const std::string& nodeTypeName) override;
    void UnlockRecord(double node_id, double record_id) override;
    void UnlockAsync(double node_id, double record_id) override;
    void RunNode(double node_id) override;
    TKivNodeActionArray GetNodeActions(double node_id) override;
    TKivNodeDrawInfo GetNodeDrawInfo(double nodeId) override;
    TAuditEvent RegistrateAuditEvent(double nodeId, int32_t code, int32_t kind, const std::string& remark,
                                     double recId) override;
    void UpdateCompleteAuditEvent(const TAuditEvent& audit) override;
    void FindNodesByType(const TNodeVisitor& visitor, int32_t node_type, double start_from) override;
    ComPtr<INodeInfoCache> GetNodeInfoCache() override { return ComPtr<INodeInfoCache>(_nodeInfoCache.get()); }
    void TrackExternalFile(IExFileModifier* efm) override;
    // The tree window's search results; nil while there is no tree window.
    ComPtr<IFindInTree> GetFindInTree() override;

    // The module's direct fetch of a node's record (the cache's fetcher).
    bool GetNodeInfoEx(double NodeID, TKivNodeInfo& NodeInfo, std::vector<uint8_t>& nodeInfoContent, tmOptions Options);
    // The server version the module chose its roads by, packed.
    uint32_t ServerVersion() const noexcept { return serverVersion_; }

private:
    TGroupPaths fGroupPaths;
    struct TPermission {
        std::string name;
        int32_t bit = 0;
    };

    void ReadNodeTypes(IIniEnvironment& ini);
    void ReadCommands(IIniEnvironment& ini);
    void ReadPermissions(IIniEnvironment& ini);
    void ReadNodeActions(IIniEnvironment& ini);
    void ReadModuleActions(IIniEnvironment& ini);
    void ReadConstructors(IIniEnvironment& ini);
    void ReadTreeBrowser(IIniEnvironment& ini);
    int32_t Image(const std::string& text);
    TNodeTypeRec* NodeTypeRef(const std::string& text) const;
    TCommand* CommandRef(const std::string& text) const;
    // Request 2 with the body: the new id.
    double AddNode(const TMemoryTaggedWriter& body);
    ComPtr<ISyncExecutor> SyncExecutor();
    // The session that holds the module's locks: its lock queue takes them again after a
    // reconnect.
    IKivoraSession& LockingSession() const;
    void PostRequest(uint32_t code, double node_id, const TMemoryTaggedWriter& body, const std::string& note);
    double NewEventId();
    // Waits until every posted request is over.
    void WaitForPosted() noexcept;
    void ToggleSelectedNodeState(const TNodeDescriptor& params);
    void Require() const;

    ComPtr<IKivoraKernel> fKernel;
    ComPtr<IKivoraSession> fSession;
    TNodeTypeList fNodeTypes;
    TCommandList fCommands;
    TModuleActionList fModuleActions;
    TNodeConstructorList fConstructors;
    TConstrPageList fConstrPages;
    std::unique_ptr<TRequestExecutor> fRqExecutor;
    ComPtr<INodesStorage> fNodesStorage;
    std::unique_ptr<TKivNodeDrawInfoHash> drawNodeInfo;
    std::unique_ptr<TNodeInfoCachedProxy> _nodeInfoCache;
    bool _newAudit = false;
    TIntfRec IntfRec;

    uint32_t serverVersion_ = 0;
    std::vector<TPermission> permissions_;
    std::vector<ComPtr<IAsyncExecutor>> posted_;  // requests posted without waiting, until they end
    double idBase_ = 0;                           // the event ids of the id block from request 118
    int32_t idsLeft_ = 0;
};

}  // namespace kiv
