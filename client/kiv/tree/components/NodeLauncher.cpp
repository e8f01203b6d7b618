/*
 * Keeps a reference to one tree node and turns the actions of that node's type into form actions,
 * in a design and a runtime variant. The factory creates a launcher, gives it the kernel, tables
 * and tree service, and only then loads the stored stream, because setting the node looks it up at
 * once and rebuilds the action list. Action objects are made on first request and point into the
 * launcher's node record, so they must not outlive it. Running one goes either to the module its
 * action names or, for action 200, to the launcher module of the node's type. Script calls end in
 * the same action objects, apart from activation, which asks the type's module directly.
 */
#include "kiv/tree/components/NodeLauncher.h"

#include "kiv/tree/components/FormComponents.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/intf/script/JavaScriptVar.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/kernel/ini_intf.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

namespace {

// Tags of the stored component: Load and StoreComponent must agree on them, and changing a value
// makes forms already stored unreadable.
constexpr TBinTag kTagNodeRef = 1, kTagDescription = 2, kTagSync = 3;
constexpr int32_t kLauncherIcon = 19;
// The first two types make a script's execute() without arguments run the command "run" instead of
// launching. The third is a node that stands for another: a launch replaces its id and type with
// those of the node it refers to.
constexpr int32_t kFormulaType = 19, kQueryType = 49, kRunNodeType = 20;
constexpr const char* kRunSynchronously = "Запустить синхронно";
constexpr const char* kDefaultDescription = "Запуск узла";
constexpr const char* kNoActionName = "Ошибка запуска узла: не задано имя действия";
constexpr const char* kNoSuchAction = "Не найдено действия с таким именем у запускаемого узла";

// Null when the tables or the command list are absent, so callers test only the result.
const TCommand* CommandOf(PIntfRec rec, int32_t id) {
    return rec && rec->Commands ? rec->Commands->GetByID(id) : nullptr;
}

ComPtr<IParametersFactory> ParameterManager(IKivoraKernel* kernel) {
    return GetKernelComponent<IParametersFactory>(kernel, "parameter_manager");
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void TFcNodeLauncher::Init(IKivoraKernel* kernel) {
    m_kernel = ComPtr<IKivoraKernel>(kernel);
    ComPtr<IParametersFactory> factory = ParameterManager(kernel);
    // A second Init keeps the existing synchronisation object. Without a factory it stays null,
    // and Load then falls back to keeping raw items.
    if (factory && !datasources_sync) factory->CreateDatasourcesSync(datasources_sync);
}

void TFcNodeLauncher::SetNodeID(double id) {
    TKivNodeInfo info;
    bool found = false;
    try {
        // A missing tree service, a failed lookup and an exception all end the same way, so a form
        // whose node is gone still loads.
        found = tree && tree->GetNodeInfo(id, info, 0);
    } catch (const std::exception&) {
        found = false;
    }
    // A failed lookup stores an empty record, not whatever GetNodeInfo had filled in before
    // failing. NodeID() then no longer returns the requested id.
    node_info = found ? info : TKivNodeInfo{};
    // Called after a failed lookup too, so that the subclass can react to losing its node.
    NodeChanged();
}

void TFcNodeLauncher::FillActions() {
    // Cleared before the checks, so a node without a known type leaves an empty list and not the
    // previous node's actions.
    actions.clear();
    if (NodeID() == 0 || !intf_rec || !intf_rec->NodeTypes) return;
    const TNodeTypeRec* type = intf_rec->NodeTypes->GetByID(node_info.NodeTypeID);
    if (!type || !type->Actions) return;
    // The pointers belong to the type's list; the launcher neither copies nor deletes them. The
    // position here is the action id: the third action of the type gets id 2.
    for (int i = 0; i < type->Actions->Count(); ++i) actions.push_back(type->Actions->Get(i));
}

void TFcNodeLauncher::Load(TTaggedReader& reader) {
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case kTagNodeRef:
                // The reference is nested: tag 1 is only an empty marker, and the node reference
                // follows under its own tag. This call steps onto that second tag before the value
                // is read.
                reader.NextTag();
                SetNodeID(reader.GetDouble(TagNodeRef));
                break;
            case kTagSync:
                // The object exists by now only because the factory calls Init before Load.
                if (datasources_sync)
                    datasources_sync->LoadSync(kTagSync, reader);
                else
                    syncItems.push_back(reader.GetBytes());
                break;
            default: ReadTag(tag, reader);
        }
    }
}

// The runtime launcher does not override this, so a stored description is ignored on a running
// form.
void TFcNodeLauncher::ReadTag(TBinTag, TTaggedReader&) {}

void TFcNodeLauncher::StoreSync(TTaggedWriter& writer) {
    if (datasources_sync) {
        datasources_sync->StoreSync(kTagSync, writer);
        return;
    }
    // Puts back each kept item under its own tag in the order read, so storing a form where no
    // synchronisation object could be made does not lose its settings.
    for (const std::vector<uint8_t>& item : syncItems) writer.PutBytes(kTagSync, item);
}

// ---------------------------------------------------------------------------------------------

TNodeLauncherAction::TNodeLauncherAction(QObject* owner, IKivoraKernel* aKernel, PIntfRec intfRec,
                                         const TKivNodeInfo* nodeInfo, const TNodeAction* nodeAction, int32_t actionId,
                                         int32_t componentId)
    : TCustomActionWithInterface(owner),
      kernel(aKernel),
      intf_rec(intfRec),
      node_info(nodeInfo),
      node_action(nodeAction),
      action_id(actionId),
      component_id(componentId) {}

// The kernel is null because a design action is never run: Execute stays the base version, which
// returns false.
TDtNodeLauncherAction::TDtNodeLauncherAction(QObject* owner, PIntfRec intfRec, const TKivNodeInfo* nodeInfo,
                                             const TNodeAction* nodeAction, int32_t actionId, int32_t componentId,
                                             QObject* aImages)
    : TImplements(owner, nullptr, intfRec, nodeInfo, nodeAction, actionId, componentId), images(aImages) {}

TagAction TDtNodeLauncherAction::FillTag() {
    TagAction tag;
    tag.component_id = component_id;
    tag.namespace_ = 2;
    tag.action_id = static_cast<uint8_t>(action_id);
    return tag;
}

std::string TDtNodeLauncherAction::Caption() {
    const TCommand* command = node_action ? CommandOf(intf_rec, node_action->Command) : nullptr;
    return command ? command->Title : std::string();
}

void TDtNodeLauncherAction::GetPropOptions(const std::string& propName, TPropOptions& options) {
    if (propName == "Category" || propName == "Name") options.flags |= 1;
}

TagAction TDtNodeLauncherActionlRunEx::FillTag() {
    // Takes the component id and namespace from the base and sets the id to 200 whatever index the
    // object was made with.
    TagAction tag = TDtNodeLauncherAction::FillTag();
    tag.action_id = kRunSynchronouslyAction;
    return tag;
}

std::string TDtNodeLauncherActionlRunEx::Caption() { return kRunSynchronously; }

bool TRtNodeLauncherAction::Execute() {
    TNodeDescriptor descriptor;
    // The descriptor is built at each run from the launcher's current record, so a node changed
    // after this object was made is the one passed on.
    descriptor.NodeID = node_info->NodeID;
    descriptor.NodeType = node_info->NodeTypeID;
    descriptor.Name = node_info->Text;
    descriptor.Path = node_info->NodePath;
    descriptor.AccessMask = node_info->accessMask;
    ComPtr<INodeAction> module = GetKernelModule<INodeAction>(kernel.Get(), node_action->Module);
    // Two kinds of failure: a module that is not available gives false, while a command that ran
    // and returned an error object throws its message.
    if (!module) return false;
    if (ComPtr<IError> error = module->Invoke(node_action->Command, descriptor, {}, 0))
        throw Exception(error->GetMessage());
    return true;
}

// No tables are passed, and nodeAction may be null: the launch finds its module through the ini
// sections and reads neither.
TRtNodeLauncherActionRunEx::TRtNodeLauncherActionRunEx(QObject* owner, IKivoraKernel* aKernel,
                                                       const TKivNodeInfo* nodeInfo, const TNodeAction* nodeAction,
                                                       int32_t componentId, IDatasourceSynchronizer* aSync)
    : TNodeLauncherAction(owner, aKernel, nullptr, nodeInfo, nodeAction, kRunSynchronouslyAction, componentId),
      sync(aSync) {}

bool TRtNodeLauncherActionRunEx::Execute() {
    ComPtr<IIniEnvironment> ini = kernel->GetIniEnvironment();
    KIV_ASSERT_MSG(ini, "the kernel has no ini environment");
    ComPtr<ISectionList> sections = ini->GetTypedSections("node_type");
    ComPtr<IParameters> parameters;
    // Without a parameter manager, parameters stays null and the launch still goes ahead, handing
    // that null to the launcher.
    if (ComPtr<IParametersFactory> factory = ParameterManager(kernel.Get())) factory->CreateParameters(parameters);
    // The form's datamodel: its data-access manager's, else its holder's.
    QObject* form = parent() ? parent()->parent() : nullptr;
    IUnknown* datamodel = nullptr;
    if (ComPtr<IDataAccessManager> manager = QueryObject<IDataAccessManager>(form))
        datamodel = manager->GetDatamodel();
    else if (ComPtr<IDatamodelHolder> holder = QueryObject<IDatamodelHolder>(form))
        datamodel = holder->GetDatamodel();
    if (datamodel && parameters) parameters->BindDatamodel(datamodel);
    double id = node_info->NodeID;
    int32_t type = node_info->NodeTypeID;
    if (type == kRunNodeType) {
        ComPtr<IRunNodeFactory> runNodes = GetKernelComponent<IRunNodeFactory>(kernel.Get(), "datamodel");
        if (!runNodes) throw Exception("Компонент datamodel не поддерживает указанный интерфейс");
        TRunNodeInfo info;
        runNodes->GetRunNodeInfo(id, info);
        // From here on id and type describe the node to be run, so the section search below picks
        // that node's module. The text given to LaunchObject remains that of the launcher's own
        // node.
        id = info.executedNodeId;
        type = info.executedNodeType;
        if (!info.initParamValues.empty() && parameters) {
            // Stored initial values are loaded first and the synchronisation is taken after them,
            // through the call meant for that order.
            TMemoryTaggedReader values(info.initParamValues);
            parameters->LoadValues(values);
            parameters->TakeSyncAfterValues(sync.Get());
        }
    } else if (parameters) {
        parameters->TakeSync(sync.Get());
    }
    for (int32_t i = 0; sections && i < sections->Count(); ++i) {
        ComPtr<ISection> section = sections->ByIndex(i);
        // Sections are matched by node type and the first match decides: for a run node that
        // refers to a node of type 49, the section with ID 49 is used, not 20.
        if (!section || section->ID() != type) continue;
        ComPtr<IObjectLauncher> launcher = GetKernelModule<IObjectLauncher>(kernel.Get(), section->ModuleName());
        if (!launcher) return false;
        launcher->LaunchObject(node_info->Text, parameters.Get(), id, 0, 0, 0, 0);
        return true;
    }
    // Reached when there are no sections or none has the node's type.
    return false;
}

// ---------------------------------------------------------------------------------------------

void TDtNodeLauncher::NodeChanged() {
    // These objects hold pointers to the former type's actions and an index into its list, so they
    // are dropped before the list is rebuilt.
    for (TDtNodeLauncherAction* action : dt_actions) delete action;
    dt_actions.clear();
    FillActions();
    // One empty slot per action; GetAction indexes this vector by the bounds of actions, so both
    // must keep the same length.
    dt_actions.assign(actions.size(), nullptr);
}

void TDtNodeLauncher::ReadTag(TBinTag tag, TTaggedReader& reader) {
    if (tag == kTagDescription) description = GetStoredText(reader);
}

void TDtNodeLauncher::GetFields(IReflectionConsumer* consumer) {
    consumer->AddProperty("nodeID", "Number");
    consumer->AddMethod("execute", "Command: String", "void");
    consumer->AddMethod("activate", "[function: String, params: Object]", "void");
}

std::string TDtNodeLauncher::GetDescription() {
    if (!description.empty()) return description;
    if (NodeID() != 0 && !node_info.Text.empty()) return node_info.Text;
    return kDefaultDescription;
}

// One extra entry for action 200 after the type's own. With three actions the count is 4: indexes
// 0 to 2 are the type's and index 3 is the synchronous launch.
int32_t TDtNodeLauncher::GetActionCount() { return actions.empty() ? 0 : static_cast<int32_t>(actions.size()) + 1; }

void TDtNodeLauncher::GetActionInfo(int32_t index, TActionInfo& info) {
    const int32_t n = static_cast<int32_t>(actions.size());
    // An index outside the list and its extra entry leaves info untouched.
    if (index >= 0 && index < n) {
        // An action whose command the ini does not list has no name and no image.
        const TCommand* command = CommandOf(intf_rec, actions[index]->Command);
        info.name = command ? command->Title : std::string();
        info.hint = command ? command->Hint : std::string();
        info.image_index = command ? command->Image : -1;
        info.images = images;
        info.id = index;
    } else if (index == n) {
        // The entry's index is n but the id reported is 200, so a stored button keeps its target
        // when the type gains actions.
        GetActionInfoByID(kRunSynchronouslyAction, info);
    }
}

void TDtNodeLauncher::GetActionInfoByID(int32_t id, TActionInfo& info) {
    if (actions.empty()) return;
    if (id != kRunSynchronouslyAction) return GetActionInfo(id, info);
    // The synchronous launch has no command of its own and borrows the image of the type's first
    // action.
    const TCommand* first = CommandOf(intf_rec, actions.front()->Command);
    info.name = kRunSynchronously;
    info.hint = kRunSynchronously;
    info.image_index = first ? first->Image : -1;
    info.images = images;
    info.id = kRunSynchronouslyAction;
}

QObject* TDtNodeLauncher::GetAction(int32_t index) {
    const int32_t n = static_cast<int32_t>(actions.size());
    if (index >= 0 && index < n) {
        if (!dt_actions[index])
            dt_actions[index] =
                new TDtNodeLauncherAction(this, intf_rec, &node_info, actions[index], index, m_id, images);
        return dt_actions[index];
    }
    return index == n ? GetActionByID(kRunSynchronouslyAction) : nullptr;
}

QObject* TDtNodeLauncher::GetActionByID(int32_t id) {
    if (actions.empty()) return nullptr;
    if (id != kRunSynchronouslyAction) return GetAction(id);
    // Kept when the node changes, unlike the others: its caption and tag are fixed and do not
    // depend on the node's type.
    if (!action_run_ex)
        action_run_ex = new TDtNodeLauncherActionlRunEx(this, intf_rec, &node_info, actions.front(),
                                                        kRunSynchronouslyAction, m_id, images);
    return action_run_ex;
}

void TDtNodeLauncher::StoreComponent(TagComponentHeader& header, TTaggedWriter& writer) {
    header = {};
    header.id = m_id;
    header.type_id = kNodeLauncherType;
    if (NodeID() != 0) {
        // Mirrors Load: the empty marker first, then the reference itself. Without a node neither
        // is written.
        writer.PutEmpty(kTagNodeRef);
        writer.PutNodeRef(NodeID());
    }
    // Only a text that was set is stored; the node's name or the default shown in its place is
    // not.
    if (!description.empty()) PutStoredText(writer, kTagDescription, description);
    StoreSync(writer);
}

void TDtNodeLauncher::GetTranslations(TTranslationArray& translations) {
    translations.insert(translations.end(), {
                                                {"DatasourcesSync", "Синхронизация источников данных фрейма"},
                                                {"ParamsSync", "Синхронизация параметров"},
                                                {"NodeID", "Узел дерева"},
                                            });
}

void TDtNodeLauncher::Loaded() {
    ComPtr<ICommonDesigner> designer = QueryObject<ICommonDesigner>(parent());
    if (!designer || !datasources_sync) return;
    ComPtr<IUnknown> datamodel;
    designer->GetDatamodel(datamodel);
    if (ComPtr<IDesignDatamodel> design = datamodel ? datamodel.As<IDesignDatamodel>() : ComPtr<IDesignDatamodel>())
        datasources_sync->BindDesignDatamodel(design.Get());
}

void TDtNodeLauncher::GetPropOptions(const std::string& propName, TPropOptions& options) {
    // An empty property name stands for the component as a whole; it shows the node's image, or
    // icon 19 while no node is set.
    if (propName.empty()) options.image_index = NodeID() != 0 ? node_info.ImageID : kLauncherIcon;
}

// ---------------------------------------------------------------------------------------------

void TRtNodeLauncher::NodeChanged() {
    if (NodeID() == 0) return;
    FillActions();
    // Actions made before stay children of the launcher but are no longer handed out.
    rt_actions.assign(actions.size(), nullptr);
}

QObject* TRtNodeLauncher::GetAction(int32_t id) {
    if (id == kRunSynchronouslyAction) {
        if (!action_run_ex) {
            // Made even when the type has no actions, unlike in the designer, since the launch
            // does not need one.
            action_run_ex = new TRtNodeLauncherActionRunEx(this, m_kernel.Get(), &node_info,
                                                           actions.empty() ? nullptr : actions.front(), m_id,
                                                           datasources_sync.Get());
            if (ComPtr<IDatamodelHolder> holder = QueryObject<IDatamodelHolder>(parent())) {
                // Binding happens once, when action 200 is first made, and before it is returned
                // to be run.
                if (datasources_sync) datasources_sync->BindDatamodel(holder->GetDatamodel());
            }
        }
        return action_run_ex;
    }
    // Ids come from stored forms and may exceed the list if the type now has fewer actions; such
    // an id gives null.
    if (id < 0 || id >= static_cast<int32_t>(actions.size()) || id >= static_cast<int32_t>(rt_actions.size()))
        return nullptr;
    if (!rt_actions[id])
        rt_actions[id] = new TRtNodeLauncherAction(this, m_kernel.Get(), intf_rec, &node_info, actions[id], id, m_id);
    return rt_actions[id];
}

void TRtNodeLauncher::__Execute(kiv::IArguments* args) {
    try {
        Execute(args);
    } catch (const std::exception& e) {
        // Turns the exception into a script error so that it does not leave the call from script.
        if (args) args->RaiseError(e.what());
    }
}

void TRtNodeLauncher::Execute(kiv::IArguments* args) {
    const int32_t count = args ? args->GetCount() : 0;
    std::string name;
    if (count == 0) {
        // With no argument most node types are launched, while types 19 and 49 go on below with
        // the command name "run".
        if (node_info.NodeTypeID != kFormulaType && node_info.NodeTypeID != kQueryType) {
            static_cast<TNodeLauncherAction*>(GetAction(kRunSynchronouslyAction))->Execute();
            return;
        }
        name = "run";
    } else if (count != 1 || args->GetType(0) != jvkString) {
        throw Exception(kNoActionName);
    } else {
        args->GetString(0, name);
    }
    const TCommand* command = intf_rec && intf_rec->Commands ? intf_rec->Commands->GetByName(name) : nullptr;
    if (!command) throw Exception(kNoSuchAction);
    for (size_t i = 0; i < actions.size(); ++i) {
        // Scripts name a command but actions refer to it by ID, hence the lookup by name first. If
        // "run" has ID 7, the first action with Command 7 is executed.
        if (actions[i]->Command != command->ID) continue;
        if (auto* action = static_cast<TNodeLauncherAction*>(GetAction(static_cast<int32_t>(i)))) action->Execute();
        return;
    }
}

void TRtNodeLauncher::__Activate(kiv::IArguments* args) {
    try {
        Activate(args);
    } catch (const std::exception& e) {
        if (args) args->RaiseError(e.what());
    }
}

void TRtNodeLauncher::Activate(kiv::IArguments* args) {
    if (node_info.NodeTypeID == 0) return;
    ComPtr<IObjectActivator> activator;
    GetModuleInterfaceForNodeType(m_kernel.Get(), node_info.NodeTypeID, IObjectActivator::IID,
                                  reinterpret_cast<void**>(activator.Put()));
    // A node type whose module offers no activator makes the call do nothing, without an error.
    if (!activator) return;
    TActivationDesc desc;
    desc.nodeId = NodeID();
    const int32_t count = args ? args->GetCount() : 0;
    if (count >= 1) args->GetString(0, desc.jsFunction);
    if (count >= 2) {
        TJavaScriptVar var;
        args->GetTaggedObject(1, var.tagged_jso);
        // An empty object is not passed on, so the function is called with no arguments, as if the
        // second one were omitted.
        if (!var.tagged_jso.empty()) {
            var.var_type = jvkTaggedObject;
            desc.args.push_back(std::move(var));
        }
    }
    activator->Activate(desc);
}

// ---------------------------------------------------------------------------------------------

TNodeLauncherClassFactory::TNodeLauncherClassFactory(IKivoraKernel* kernel, ITreeManipulator* aTree, PIntfRec intfRec)
    : TComponentFactory(kernel), intf_rec(intfRec), tree(aTree) {
    if (kernel) kernel->GetImageList(images, size16x16);
}

QObject* TNodeLauncherClassFactory::CreateDesignComponent(TCreationEnv& env) {
    CheckComponentType(env, kNodeLauncherType);
    // The launcher has no parent yet, so until it is returned nothing else would delete it; hence
    // the catch that frees it and rethrows.
    auto* launcher = new TDtNodeLauncher;
    try {
        launcher->Init(Kernel());
    } catch (...) {
        delete launcher;
        throw;
    }
    launcher->intf_rec = intf_rec;
    launcher->m_id = env.header.id;
    launcher->tree = tree;
    launcher->images = images;
    return launcher;
}

QObject* TNodeLauncherClassFactory::LoadDesignComponent(TCreationEnv& env) {
    // The cast holds because CreateDesignComponent returns nothing but this class. It has also set
    // the tables, tree and images that Load depends on.
    auto* launcher = static_cast<TDtNodeLauncher*>(CreateDesignComponent(env));
    try {
        if (env.reader) launcher->Load(*env.reader);
    } catch (...) {
        delete launcher;
        throw;
    }
    return launcher;
}

QObject* TNodeLauncherClassFactory::LoadRuntimeComponent(TCreationEnv& env) {
    CheckComponentType(env, kNodeLauncherType);
    auto* launcher = new TRtNodeLauncher;
    try {
        launcher->Init(Kernel());
        // Tables and tree must be set before Load: without the tree the node would not be found,
        // and without the tables its action list would stay empty.
        launcher->intf_rec = intf_rec;
        launcher->m_id = env.header.id;
        launcher->tree = tree;
        if (env.reader) launcher->Load(*env.reader);
    } catch (...) {
        delete launcher;
        throw;
    }
    return launcher;
}

}  // namespace kiv
