// The node launcher of forms (type 601): a non-visual component that refers to one node of the
// metadata tree. Every action of the node's type becomes a form action (its id is the action's
// index in the type's list, so the ini order decides what a stored button runs); action 200
// ("Запустить синхронно") launches the node through the module of its type with the form's
// parameters and data sources handed over by the parameter manager's synchronisation object.
// Scripts call execute (an action by command name, or the launch) and activate (a script function
// with parameters, given to the activator of the node type's module).
#pragma once

#include <QObject>
#include <cstdint>
#include <string>
#include <vector>

#include "kiv/tree/nodes/TreeTypes.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/core/nodes/NodeTypeLists.h"
#include "rtl/intf/design/DesignTypes.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/design/reflection_intf.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/script/velmora_intf.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

inline constexpr int32_t kNodeLauncherType = 601;
inline constexpr int32_t kRunSynchronouslyAction = 200;

// The node reference, its type's actions and the synchronisation object.
class TFcNodeLauncher : public TComponentWithInterface {
    Q_OBJECT
public:
    TFcNodeLauncher() : TComponentWithInterface(nullptr) {}

    // The kernel and the parameter manager's synchronisation object (made when there is none).
    void Init(IKivoraKernel* kernel);
    // Reads the node reference (tags 1 + 151) and the synchronisation (tag 3) up to the end; other
    // tags go to ReadTag.
    void Load(TTaggedReader& reader);
    // The synchronisation items under tag 3: the object's, else those kept as stored.
    void StoreSync(TTaggedWriter& writer);

    double NodeID() const { return node_info.NodeID; }
    // The node's record through the node service; a node that cannot be read leaves none.
    void SetNodeID(double id);

    int32_t m_id = 0;
    TKivNodeInfo node_info;
    PIntfRec intf_rec = nullptr;
    ComPtr<ITreeManipulator> tree;
    std::vector<TNodeAction*> actions;
    ComPtr<IKivoraKernel> m_kernel;
    ComPtr<IDatasourceSynchronizer> datasources_sync;

protected:
    // After the node changed.
    virtual void NodeChanged() {}
    virtual void ReadTag(TBinTag tag, TTaggedReader& reader);
    // The actions of the node's type in list order; none without a node or for an unknown type.
    void FillActions();

private:
    // Without a synchronisation object its items are kept byte for byte.
    std::vector<std::vector<uint8_t>> syncItems;
};

// An action of the node: the launcher's node is read at each use.
class TNodeLauncherAction : public TCustomActionWithInterface {
    Q_OBJECT
public:
    TNodeLauncherAction(QObject* owner, IKivoraKernel* kernel, PIntfRec intfRec, const TKivNodeInfo* nodeInfo,
                        const TNodeAction* nodeAction, int32_t actionId, int32_t componentId);
    // Runs the action; false when it could not.
    virtual bool Execute() { return false; }
    int32_t ActionID() const { return action_id; }

protected:
    ComPtr<IKivoraKernel> kernel;
    PIntfRec intf_rec;
    const TKivNodeInfo* node_info;
    const TNodeAction* node_action;
    int32_t action_id;
    int32_t component_id;
};

class TDtNodeLauncherAction : public TImplements<TNodeLauncherAction, IInspectable, IDesignAction> {
    Q_OBJECT
public:
    TDtNodeLauncherAction(QObject* owner, PIntfRec intfRec, const TKivNodeInfo* nodeInfo, const TNodeAction* nodeAction,
                          int32_t actionId, int32_t componentId, QObject* images);
    virtual TagAction FillTag();
    virtual std::string Caption();
    // IInspectable
    std::string GetObjectName() override { return Caption(); }
    void GetTranslations(TTranslationArray&) override {}
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }
    // IDesignAction
    TagAction GetActionTag() override { return FillTag(); }

protected:
    QObject* images;
};

class TDtNodeLauncherActionlRunEx : public TDtNodeLauncherAction {
    Q_OBJECT
public:
    using TDtNodeLauncherAction::TDtNodeLauncherAction;
    TagAction FillTag() override;
    std::string Caption() override;
};

// Invokes the action's command through the module the action names.
class TRtNodeLauncherAction : public TNodeLauncherAction {
    Q_OBJECT
public:
    using TNodeLauncherAction::TNodeLauncherAction;
    bool Execute() override;
};

// Launches the node through the module of its type with the form's parameters.
class TRtNodeLauncherActionRunEx : public TNodeLauncherAction {
    Q_OBJECT
public:
    TRtNodeLauncherActionRunEx(QObject* owner, IKivoraKernel* kernel, const TKivNodeInfo* nodeInfo,
                               const TNodeAction* nodeAction, int32_t componentId, IDatasourceSynchronizer* sync);
    bool Execute() override;

private:
    ComPtr<IDatasourceSynchronizer> sync;
};

// What the inspector edits and what writes the stored form.
class TDtNodeLauncher : public TImplements<TFcNodeLauncher, IMetatreeNodeHolderComponent, IReflectionProvider,
                                           IDescribable, IDesignActionProvider, IDesignComponent, IInspectable> {
    Q_OBJECT
    Q_PROPERTY(kiv::TDesignMetatreeNodeID NodeID READ NodeRef WRITE SetNodeRef)
    Q_PROPERTY(QObject* DatasourcesSync READ DatasourcesSync)
    Q_PROPERTY(QObject* ParamsSync READ ParamsSync)

public:
    TDesignMetatreeNodeID NodeRef() const { return {NodeID()}; }
    void SetNodeRef(TDesignMetatreeNodeID id) { SetNodeID(id.value); }
    QObject* DatasourcesSync() const { return datasources_sync ? datasources_sync->GetDatasourcesSync() : nullptr; }
    QObject* ParamsSync() const { return datasources_sync ? datasources_sync->GetParamsSync() : nullptr; }

    // Called once by the designer after every component of the form is loaded: the
    // synchronisation object is bound to the designed datamodel, so that the inspector offers the
    // form's data sources and parameters. Nothing is bound when the owner is no designer or its
    // datamodel has no design side.
    void Loaded();

    // IMetatreeNodeHolderComponent
    double GetMetatreeNodeID() override { return NodeID(); }
    // IReflectionProvider: the script type "NodeLauncher".
    void GetName(std::string& name) override { name = "NodeLauncher"; }
    void GetFields(IReflectionConsumer* consumer) override;
    // IDescribable: the description, else the node's text, else "Запуск узла".
    std::string GetDescription() override;
    void SetDescription(const std::string& text) override { description = text; }
    // IDesignActionProvider: none without a node, else the type's actions and action 200.
    int32_t GetActionCount() override;
    void GetActionInfo(int32_t index, TActionInfo& info) override;
    void GetActionInfoByID(int32_t id, TActionInfo& info) override;
    QObject* GetAction(int32_t index) override;
    QObject* GetActionByID(int32_t id) override;
    // IDesignComponent
    int32_t GetID() override { return m_id; }
    void StoreComponent(TagComponentHeader& header, TTaggedWriter& writer) override;
    // IInspectable
    std::string GetObjectName() override { return GetDescription(); }
    void GetTranslations(TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }

    std::string description;
    std::vector<TDtNodeLauncherAction*> dt_actions;
    TDtNodeLauncherActionlRunEx* action_run_ex = nullptr;
    QObject* images = nullptr;

protected:
    void NodeChanged() override;
    void ReadTag(TBinTag tag, TTaggedReader& reader) override;
};

// What runs on the form.
class TRtNodeLauncher : public TImplements<TFcNodeLauncher, IActionProvider> {
    Q_OBJECT
    Q_PROPERTY(double NodeID READ NodeID WRITE SetNodeID)

public:
    // IActionProvider: action 200 or the type's action of that index; made on the first request.
    QObject* GetAction(int32_t id) override;
    // execute([command name]).
    Q_INVOKABLE void __Execute(kiv::IArguments* args);
    // activate([function, params]).
    Q_INVOKABLE void __Activate(kiv::IArguments* args);

    std::vector<TRtNodeLauncherAction*> rt_actions;
    TRtNodeLauncherActionRunEx* action_run_ex = nullptr;

protected:
    void NodeChanged() override;

private:
    void Execute(kiv::IArguments* args);
    void Activate(kiv::IArguments* args);
};

// The factory the metabase module hands out for type 601.
class TNodeLauncherClassFactory : public TComponentFactory {
public:
    TNodeLauncherClassFactory(IKivoraKernel* kernel, ITreeManipulator* tree, PIntfRec intfRec);

    QObject* LoadRuntimeComponent(TCreationEnv& env) override;
    QObject* LoadDesignComponent(TCreationEnv& env) override;
    QObject* CreateDesignComponent(TCreationEnv& env) override;

private:
    PIntfRec intf_rec;
    ComPtr<ITreeManipulator> tree;
    QObject* images = nullptr;
};

}  // namespace kiv
