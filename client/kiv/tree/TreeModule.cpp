/*
 * Serves the metadata tree to the rest of the client. InitModule wires up the session, the node
 * cache and the request executor, then fills the lists of node types, commands, actions and
 * constructors from the ini sections; other code reads them through IntfRec, which points into
 * this object. Tree operations build a tagged body and send it through the executor or the
 * session, and changes to a node drop its cache entry. Audit events are posted without waiting on
 * newer servers, so Done and the destructor first wait for the executors still running.
 */
#include "kiv/tree/TreeModule.h"

#include <QAction>
#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "kiv/kernel/KernelModule.h"
#include "kiv/kernel/KernelModules.h"
#include "kiv/kernel/SessionRequests.h"
#include "rtl/core/modules/TextError.h"
#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/mainwindow/window/UIManager.h"
#include "kiv/startup/ClientLauncher.h"
#include "kiv/startup/cvar.h"
#include "kiv/tree/users/AccessRightsHistory.h"
#include "kiv/tree/diagnostics/CheckSums.h"
#include "kiv/tree/diagnostics/ControlSumsFrm.h"
#include "kiv/tree/find/FindInTreeFrame.h"
#include "kiv/tree/frame/TreeFrame.h"
#include "kiv/tree/components/ExternApplication.h"
#include "kiv/tree/components/ExternalAppNode.h"
#include "kiv/tree/components/MessageComponent.h"
#include "kiv/tree/components/MetatreeControl.h"
#include "kiv/tree/components/NodeLauncher.h"
#include "kiv/update/ClientCommandLine.h"
#include "platform/ui/TaskDialog.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/core/rtl.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/network/StreamAdapters.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {

namespace {

constexpr uint32_t kModifyNode = 4;
constexpr uint32_t kFindNodes = 37;
constexpr uint32_t kAuditEvent = 112;
constexpr uint32_t kIdBlock = 118;
constexpr int32_t kRunning = 1;                // the state of an asynchronous executor whose request is under way
constexpr int kReadOnly = 100, kNotify = 101;  // the answers of the locked-node dialog
constexpr const char* kInit = "TMetatreeModule.Init : ";

bool SameText(const std::string& a, const std::string& b) { return CompareIgnoringCase(a, b) == 0; }

// Opens the messenger's page to the holder of the node's lock with the request in its editor.
void NotifyLockHolder(IKivoraKernel* kernel, const TFailLockNodeInfo& holder, double nodeId, const TKivNodeInfo& node) {
    KIV_ASSERT_MSG(kernel, "TMetatreeModule: no kernel");
    ComPtr<IMessengerCore> messenger = GetKernelMessenger(kernel);
    if (!messenger) throw Exception(kNoMessenger);
    ComPtr<IMessengerUI> ui = messenger->GetUI();
    ui->OpenPage(holder.obsolete_clientId, holder.sessionId);
    // The text goes in before the window is shown, so the user sees the request ready to send.
    ui->SetMessageText(LockReleaseRequestText(nodeId, node.NodePath, node.Text));
    ui->ShowMessenger();
}

// The fields of a section by name, the later of two equal names winning.
class TFields {
public:
    // A repeated name overwrites the value in place. With "Image=1" and "image=2", inexact
    // matching keeps one field of value 2, while exact matching keeps both.
    TFields(ISection& section, bool exactNames) {
        for (int32_t i = 0; i < section.ParamCount(); ++i) {
            const std::string name = section.ParamName(i);
            bool replaced = false;
            for (auto& field : fields_)
                if (exactNames ? field.first == name : SameText(field.first, name)) {
                    field.second = section.ParamByIndex(i);
                    replaced = true;
                }
            if (!replaced) fields_.emplace_back(name, section.ParamByIndex(i));
        }
        exact_ = exactNames;
    }
    // The pointer leads into fields_ and is valid only as long as this object; null tells an
    // absent field from an empty one, which Text does not.
    const std::string* Find(const std::string& name) const {
        for (const auto& field : fields_)
            if (exact_ ? field.first == name : SameText(field.first, name)) return &field.second;
        return nullptr;
    }
    std::string Text(const std::string& name) const {
        const std::string* value = Find(name);
        return value ? *value : std::string();
    }
    bool Has(const std::string& name) const { return Find(name) != nullptr; }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
    bool exact_ = false;
};

void Info(const std::string& text) { Put(TLogLevel::INFO, text); }

// Each section of that type in the environment's order.
template <class F>
void ForEachSection(IIniEnvironment& ini, const char* type, F&& body) {
    ComPtr<ISectionList> sections = ini.GetTypedSections(type);
    // A missing list counts as empty. The body returns false to stop the walk, so the readers
    // return true even for a section they reject.
    for (int32_t i = 0; sections && i < sections->Count(); ++i) {
        ComPtr<ISection> section = sections->ByIndex(i);
        if (section && !body(*section)) return;
    }
}

// The id of a "node_type", "command" or "action" section: nullopt when absent or -1; a text
// that is no whole integer logs its message and gives its leading-digits value.
std::optional<int32_t> SectionId(const TFields& fields, const std::string& convertMessage, const std::string& file) {
    const std::string* text = fields.Find("id");
    if (!text) return std::nullopt;
    int32_t id = 0;
    if (!IniStrToInt(*text, id)) Info(convertMessage + file);
    if (id == -1) return std::nullopt;
    return id;
}

// Empty parts are kept: "a, ,b" gives "a", "" and "b", and an empty text gives one empty item
// rather than none.
std::vector<std::string> CommaList(const std::string& text) {
    std::vector<std::string> items;
    for (const QString& part : QString::fromStdString(text).split(',')) items.push_back(part.trimmed().toStdString());
    return items;
}

// An explicit "module" field wins over the module the section came from.
std::string Module(const TFields& fields, ISection& section) {
    const std::string module = fields.Text("module");
    return module.empty() ? section.ModuleName() : module;
}

// "major.minor.release" packed; 0 when the text holds no version.
uint32_t PackedVersion(const std::string& text) {
    int major = 0, minor = 0, release = 0;
    const size_t start = text.find_first_of("0123456789");
    // Leading text is skipped and the release may be missing: "v5.0" packs as 5.0.0. A lone "5"
    // yields one number, which is too few, and gives 0, so version checks then treat the server as
    // older than any threshold.
    if (start == std::string::npos || std::sscanf(text.c_str() + start, "%d.%d.%d", &major, &minor, &release) < 2)
        return 0;
    return VersionToNumber(major, minor, release);
}

// count is the number of ids in use and the vector is only storage: with 16 of 16 used it grows to
// 32, the id goes to slot 16 and count becomes 17. Readers must stop at count, as the slots behind
// it hold zeros.
void AppendConstructor(int32_t& count, std::vector<int32_t>& ids, int32_t id) {
    if (count >= static_cast<int32_t>(ids.size())) ids.resize(ids.size() + 16);
    ids[static_cast<size_t>(count++)] = id;
}

TRequestHeader Header(uint32_t code, double node, int32_t session = 0) {
    TRequestHeader header;
    header.RequestID = code;
    header.NodeID = node;
    header.SessionID = session;
    return header;
}

}  // namespace

// typeName goes into the middle of a Russian sentence and must be in the genitive. An empty holder
// leaves out the "by user" part.
TLockedNodeQuestion LockedNodeQuestion(const std::string& typeName, const std::string& nodeText,
                                       const std::string& holder) {
    TLockedNodeQuestion q;
    q.instruction = "Изменение " + typeName + " невозможно, открыть только для чтения?";
    q.content = "Узел \"" + nodeText + "\" заблокирован";
    if (!holder.empty()) q.content += " пользователем \"" + holder + "\"";
    q.expanded =
        "Нажмите \"уведомить\", чтобы послать пользователю, заблокировавшему документ, сообщение с просьбой его "
        "освободить.";
    return q;
}

namespace {

// Null when the module is not reachable through the kernel. The pointer leads into the module
// object, so it outlasts the local provider only while the module itself lives.
PIntfRec MetatreeIntfRec(IKivoraKernel* kernel) {
    ComPtr<IIntfRecProvider> provider = GetKernelModule<IIntfRecProvider>(kernel, "metabase");
    return provider ? provider->GetIntfRecPointer() : nullptr;
}

// The windows' items and named actions take this module's commands and module actions.
bool MetatreeCommand(IKivoraKernel* kernel, std::string_view name, TUICommand& found) {
    const PIntfRec rec = MetatreeIntfRec(kernel);
    // Commands is null until InitModule has set it, so a lookup made earlier simply finds nothing.
    const TCommand* command = rec && rec->Commands ? rec->Commands->GetByName(name) : nullptr;
    if (!command) return false;
    found = TUICommand{command->ID, {}, command->Title, command->Hint, command->Image};
    return true;
}

bool MetatreeModuleAction(IKivoraKernel* kernel, std::string_view name, TUICommand& found) {
    const PIntfRec rec = MetatreeIntfRec(kernel);
    const TModuleAction* action = rec && rec->ModuleActions ? rec->ModuleActions->GetByName(name) : nullptr;
    if (!action) return false;
    found = TUICommand{action->Command, action->Module, action->Title, action->Hint, action->Image};
    return true;
}

}  // namespace

void RegisterMetatreeModule() {
    // The kernel module's node command 133 opens the tree's access-rights history window.
    SetAccessRightsHistoryShower(&TAccessRightsChangeForm::ShowAccessRightsHistory);
    RegisterBuiltInModule(
        {"metabase", &CreateMetatreeModule, [](IKivoraKernel* kernel) { TMetatreeBookmarks::Create(kernel); }});
}

// The two lookups are plain functions that find the module through the kernel at each call, so
// they hold no pointer to this object.
TMetatreeModule::TMetatreeModule() { SetUILookups({&MetatreeCommand, &MetatreeModuleAction}); }
TMetatreeModule::~TMetatreeModule() {
    WaitForPosted();
    // The executor holds the cache; both go before the lists they read.
    fRqExecutor.reset();
    _nodeInfoCache.reset();
}

// Null is stored first, so a version mismatch or a failed construction leaves null. On success the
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

TVersionInformation TMetatreeModule::GetVersionInformation() noexcept { return RtlVersionInformation(); }

// The module is its own component: the caller receives this same object under its IModule
// interface, not a new one.
ComPtr<IUnknown> TMetatreeModule::GetComponent(const std::string& component_name) noexcept {
    if (!SameText(component_name, "metabase")) return nullptr;
    return ComPtr<IUnknown>(static_cast<IModule*>(this));
}

// The kernel gets no result from here. An exception is logged and the module stays loaded with
// whatever had been set up or read before it.
void TMetatreeModule::Init(IKivoraKernel* kernel) noexcept {
    try {
        InitModule(kernel);
    } catch (const std::exception& e) {
        PutException(e);
    }
}

void TMetatreeModule::InitModule(IKivoraKernel* kernel) {
    fKernel = ComPtr<IKivoraKernel>(kernel);
    AttachTreeBrowser(kernel, &IntfRec);
    ComPtr<IIniEnvironment> ini = kernel->GetIniEnvironment();
    IntfRec.ImagePainter = kernel->GetImageManager();
    fSession = kernel->GetKivoraSession();
    IntfRec.UserUiSettings = kernel->GetUserUiSettings();
    serverVersion_ = PackedVersion(kernel->GetServerVersion());
    // Decides once how audit events travel: from 5.0.49 on the client numbers them and posts them,
    // below that it waits for the server.
    _newAudit = serverVersion_ >= VersionToNumber(5, 0, 49);
    if (fSession) {
        // The cache is given callbacks into this module, and GetNodeInfoEx needs fRqExecutor,
        // which in turn is built on the cache. The circle holds because fRqExecutor exists by the
        // time requests are made; a callback that came earlier would be stopped by Require.
        _nodeInfoCache = std::make_unique<TNodeInfoCachedProxy>(
            nullptr, fSession.Get(), serverVersion_, static_cast<IIntfRecProvider*>(this),
            [this](double id, TKivNodeInfo& info, std::vector<uint8_t>& content, tmOptions options) {
                return GetNodeInfoEx(id, info, content, options);
            },
            [this](double id, tmOptions options) { return GetNodeInfoAssync(id, options); }, 30000);
        fRqExecutor = std::make_unique<TRequestExecutor>(fSession.Get(), _nodeInfoCache.get());
        fSession->GetNodesStorage(fNodesStorage.Put());
    }
    // Null without a session. This and the pointers below lead to members of the module and own
    // nothing, so users of IntfRec must not outlive it.
    IntfRec.TreeManipulator = fRqExecutor.get();
    IntfRec.NodesStorage = fNodesStorage;
    IntfRec.NodeTypes = &fNodeTypes;
    IntfRec.ConstrPages = &fConstrPages;
    IntfRec.Constructors = &fConstructors;
    IntfRec.Commands = &fCommands;
    IntfRec.ModuleActions = &fModuleActions;
    // Without an ini environment the lists stay empty, but the pointers to them are already in
    // place.
    if (!ini) return;
    // The order matters. Node actions look up types, commands and permissions, constructors look
    // up types and commands, and the tree-browser section sorts the pages that the constructors
    // create. ImagePainter and UserUiSettings must be set before all of them.
    ReadNodeTypes(*ini);
    ReadCommands(*ini);
    ReadPermissions(*ini);
    ReadNodeActions(*ini);
    ReadModuleActions(*ini);
    ReadConstructors(*ini);
    ReadTreeBrowser(*ini);
}

// Requests still under way are waited for before the kernel is let go. fKernel is null afterwards,
// which UnlockNode allows for.
void TMetatreeModule::Done() noexcept {
    WaitForPosted();
    DetachTreeBrowser();
    fKernel.Reset();
    fNodesStorage.Reset();
    IntfRec.ImagePainter.Reset();
    IntfRec.NodesStorage.Reset();
}

// A whole number is taken as the image index as it stands; other text is looked up as an image
// name. -1 means no image.
int32_t TMetatreeModule::Image(const std::string& text) {
    int32_t index = -1;
    if (IniStrToInt(text, index)) return index;
    // A failed conversion can leave the leading digits behind, such as 12 for "12abc", so the
    // index is reset before the search by name.
    index = -1;
    if (!IntfRec.ImagePainter || !IntfRec.ImagePainter->FindImageByName(text, index)) return -1;
    return index;
}

// Ini files may name a type by id or by name. A text that is a whole number is tried only as an
// id, so a type named "15" cannot be reached by its name. Null when nothing fits.
TNodeTypeRec* TMetatreeModule::NodeTypeRef(const std::string& text) const {
    int32_t id = 0;
    return IniStrToInt(text, id) ? fNodeTypes.GetByID(id) : fNodeTypes.GetByName(text);
}

// Follows the same rule as NodeTypeRef: a number is an id, other text a name.
TCommand* TMetatreeModule::CommandRef(const std::string& text) const {
    int32_t id = 0;
    return IniStrToInt(text, id) ? fCommands.GetByID(id) : fCommands.GetByName(text);
}

void TMetatreeModule::ReadNodeTypes(IIniEnvironment& ini) {
    ForEachSection(ini, "node_type", [this](ISection& section) {
        const TFields fields(section, false);
        const std::string file = section.IniFileName();
        const std::optional<int32_t> id =
            SectionId(fields, std::string(kInit) + "converting node_type's ID in file ", file);
        if (!id) {
            Info(std::string(kInit) + "\"node_type\" section w/o \"ID\" field in file " + file);
            return true;
        }
        // The first definition of an id wins, so the order of the ini files decides; the message
        // names both files.
        if (TNodeTypeRec* first = fNodeTypes.GetByID(*id)) {
            PutFmt(TLogLevel::INFO, "conflict NodeType %d duplicated in file %s from file %s", *id, file.c_str(),
                   first->iniFileName.c_str());
            return true;
        }
        TNodeTypeRec* type = fNodeTypes.Add();
        type->Id = *id;
        type->Name = fields.Text("name");
        type->Title = fields.Text("title");
        type->Image = fields.Has("image") ? Image(fields.Text("image")) : -1;
        // Only the presence of the field counts: "leaf=0" marks a leaf too.
        type->IsLeaf = fields.Has("leaf");
        type->iniFileName = file;
        return true;
    });
}

// Must run before the node actions and constructors, which refer to these commands. Unlike node
// types, a second section with the same id is added without a message.
void TMetatreeModule::ReadCommands(IIniEnvironment& ini) {
    ForEachSection(ini, "command", [this](ISection& section) {
        const TFields fields(section, false);
        const std::string file = section.IniFileName();
        const std::optional<int32_t> id =
            SectionId(fields, std::string(kInit) + "converting command's ID in file ", file);
        if (!id) {
            Info(std::string(kInit) + "\"command\" section w/o \"ID\" field in file " + file);
            return true;
        }
        TCommand* command = fCommands.Add();
        command->ID = *id;
        command->Name = fields.Text("name");
        command->Title = fields.Text("title");
        command->Hint = fields.Text("hint");
        command->Image = fields.Has("image") ? Image(fields.Text("image")) : -1;
        return true;
    });
}

void TMetatreeModule::ReadPermissions(IIniEnvironment& ini) {
    ForEachSection(ini, "permission", [this](ISection& section) {
        const TFields fields(section, true);
        // A section lacking either field is passed over without a message. Names are compared
        // exactly here, so "Bits" does not count as "bits".
        if (!fields.Has("name") || !fields.Has("bits")) return true;
        int32_t bit = 0;
        const std::string bits = fields.Text("bits");
        // This exception leaves InitModule: the types and commands read so far remain, but no
        // actions, constructors or page order are read. Init logs it.
        if (!IniStrToInt(bits, bit)) throw EConvertError("'" + bits + "' is not a valid integer value");
        permissions_.push_back({section.Name(), bit});
        return true;
    });
}

// Attaches one action to a node type. Both the type and the command must resolve; a bad reference
// is logged for itself and again as an invalid section, and the section is dropped.
void TMetatreeModule::ReadNodeActions(IIniEnvironment& ini) {
    ForEachSection(ini, "node_action", [this](ISection& section) {
        const TFields fields(section, false);
        const std::string file = section.IniFileName();
        TNodeTypeRec* type = nullptr;
        TCommand* command = nullptr;
        if (fields.Has("node") && !(type = NodeTypeRef(fields.Text("node"))))
            Info(std::string(kInit) + "\"node_action\" section is refering on the invalid node_type in file " + file);
        uint32_t mask = 0;
        for (const std::string& name : CommaList(fields.Text("permissions")))
            for (const TPermission& permission : permissions_)
                if (SameText(permission.name, name)) {
                    // Bits 0 and 2 give the mask 5. The remainder keeps the shift within 32 bits,
                    // so 33 lands on bit 1. A permission name that is not known adds nothing and
                    // is not reported.
                    mask |= 1u << (static_cast<uint32_t>(permission.bit) % 32);
                    break;
                }
        if (fields.Has("command") && !(command = CommandRef(fields.Text("command"))))
            Info(std::string(kInit) + "\"node_action\" section is refering on the invalid command in file " + file);
        if (!type || !command) {
            Info(std::string(kInit) + "\"node_action\" section contains invalid field(s) in file " + file);
            return true;
        }
        // Users who may not manage users get no actions for node types 3, 4 and 57. UserUiSettings
        // has to be filled before this runs.
        if (!IntfRec.UserUiSettings.manageUsers && (type->Id == 3 || type->Id == 4 || type->Id == 57)) return true;
        TNodeAction* action = type->Actions->Add();
        action->NodeType = type->Id;
        action->Command = command->ID;
        action->Module = Module(fields, section);
        action->Permissions = mask;
        action->obsolete = fields.Has("obsolete");
        if (fields.Has("default")) {
            // The first default wins; a later one is logged and stays an ordinary action.
            // DefaultAction is a plain pointer to an element of the type's Actions, so that
            // element must keep its address when more are added.
            if (!type->DefaultAction) {
                action->Default = true;
                type->DefaultAction = action;
            } else {
                Info(std::string(kInit) + "at least two sections \"node_action\" for node type \"" + type->Name +
                     "\" contains \"default\" directive in file " + file);
            }
        }
        return true;
    });
}

// Reads the actions that belong to a module rather than to a node type. Only the id is required;
// other missing fields become empty texts and a missing image becomes -1.
void TMetatreeModule::ReadModuleActions(IIniEnvironment& ini) {
    ForEachSection(ini, "action", [this](ISection& section) {
        const TFields fields(section, false);
        const std::string file = section.IniFileName();
        const std::optional<int32_t> id =
            SectionId(fields, std::string(kInit) + "converting module action's ID in file ", file);
        if (!id) {
            Info(std::string(kInit) + "\"action\" section contains invalid field(s) in file " + file);
            return true;
        }
        TModuleAction* action = fModuleActions.Add();
        action->Command = *id;
        action->Module = Module(fields, section);
        action->Name = fields.Text("name");
        action->Title = fields.Text("title");
        action->Hint = fields.Text("hint");
        action->Image = fields.Has("image") ? Image(fields.Text("image")) : -1;
        return true;
    });
}

// Adds one way to create a node and files it twice, under its node type and under its page. The
// type is required. The command may be left out, but if it is given it has to resolve.
void TMetatreeModule::ReadConstructors(IIniEnvironment& ini) {
    ForEachSection(ini, "node_constructor", [this](ISection& section) {
        const TFields fields(section, false);
        const std::string file = section.IniFileName();
        TNodeTypeRec* type = nullptr;
        TCommand* command = nullptr;
        bool commandNamedNothing = false;
        if (fields.Has("node") && !(type = NodeTypeRef(fields.Text("node"))))
            Info(std::string(kInit) + "\"node_constructor\" section is refering on the invalid node_type in file " +
                 file);
        if (fields.Has("command") && !(command = CommandRef(fields.Text("command")))) {
            commandNamedNothing = true;
            Info(std::string(kInit) + "\"node_constructor\" section is refering on the invalid command in file " +
                 file);
        }
        if (!type || commandNamedNothing) {
            Info(std::string(kInit) +
                 "node_type section: missed or incorrect \"ID\" field or \"command\" field in file " + file);
            return true;
        }
        const TUserUiSettings& user = IntfRec.UserUiSettings;
        // Despite its name, restrictedNodeTypes lists the types that remain allowed: under
        // restriction a type not on it is skipped, and an empty list refuses all types.
        if (user.restrictNodeCreation && std::find(user.restrictedNodeTypes.begin(), user.restrictedNodeTypes.end(),
                                                   type->Id) == user.restrictedNodeTypes.end())
            return true;
        TNodeConstructor* constructor = fConstructors.Add();
        constructor->NodeType = type->Id;
        // -1 marks a constructor without a command of its own.
        constructor->Command = command ? command->ID : -1;
        constructor->Title = fields.Has("title") ? fields.Text("title") : "Общие";
        constructor->DefName = fields.Text("defname");
        constructor->Page = fields.Has("page") ? fields.Text("page") : "Общие";
        constructor->Image = fields.Has("image") ? Image(fields.Text("image")) : -1;
        constructor->Module = Module(fields, section);
        constructor->Description = fields.Text("description");
        bool ok = false;
        // The number is read with a decimal point whatever the system's locale: "3.5" gives 3.5,
        // while "3,5" fails and becomes 0, as does a missing rating.
        const float rating = QString::fromStdString(fields.Text("rating")).trimmed().toFloat(&ok);
        constructor->Rating = ok ? rating : 0;
        AppendConstructor(type->ConstrCount, type->Constructors, constructor->ID);
        // Pages have no section of their own; a page comes into being with the first constructor
        // that names it.
        TConstrPage* page = fConstrPages.GetByName(constructor->Page);
        if (!page) page = fConstrPages.Add(constructor->Page);
        AppendConstructor(page->ConstrCount, page->Constructors, constructor->ID);
        return true;
    });
}

// The search lives in the tree window's frame, so without that window the answer is null.
ComPtr<IFindInTree> TMetatreeModule::GetFindInTree() {
    TMetaTreeForm* form = CommonBrowserForm();
    return form ? ComPtr<IFindInTree>(form->MetaTreeFrame->GetFindInTreeFrame()) : nullptr;
}

void TMetatreeModule::ReadTreeBrowser(IIniEnvironment& ini) {
    bool applied = false;
    ForEachSection(ini, "tree_browser", [this, &applied](ISection& section) {
        const TFields fields(section, true);
        if (!fields.Has("constructor_page_order")) return true;
        // Only the first section with a page order is applied. A further one is reported and ends
        // the walk, so the message comes once however many follow.
        if (applied) {
            Info(
                "В ini-файлах найдено больше одной секции [tree_browser] с заполненным параметром "
                "\"constructor_page_order\".\n\rПрименены значения только из одной секции, остальные "
                "проигнорированы.");
            return false;
        }
        fConstrPages.SortByName(CommaList(fields.Text("constructor_page_order")));
        applied = true;
        return true;
    });
}

// One test covers the session, the cache and the executor, because InitModule creates the latter
// two only when it has a session, and the executor last.
void TMetatreeModule::Require() const {
    if (!fRqExecutor) throw Exception("TMetatreeModule: the module has no session");
}

// Makes a fresh executor per call, so a request shares no state with another. Throws rather than
// returning null.
ComPtr<ISyncExecutor> TMetatreeModule::SyncExecutor() {
    Require();
    ComPtr<ISyncExecutor> executor;
    fSession->CreateSyncExecutor(executor.Put());
    if (!executor) throw Exception("TMetatreeModule: the session gives no executor");
    return executor;
}

// Start-up action 1 shows the tree; other numbers are ignored. The method is noexcept, so a
// failure to show the window is logged instead of passed on.
void TMetatreeModule::Invoke(int32_t Action) noexcept {
    if (Action != 1) return;
    startedSecondary = true;
    try {
        ShowTree();
    } catch (const std::exception& e) {
        PutException(e);
    }
}

// Failures come back as an error object and null means success. An action number that RunAction
// does not know, or does not apply to the node, therefore also counts as success.
ComPtr<IError> TMetatreeModule::Invoke(int32_t action, const TNodeDescriptor& params, const std::string&,
                                       int32_t) noexcept {
    try {
        RunAction(action, params);
        return nullptr;
    } catch (const std::exception& e) {
        return ErrorOfException(e);
    }
}

// Runs a command on a node. Actions 5 and 119 serve only external-application nodes and do nothing
// for other types.
void TMetatreeModule::RunAction(int32_t action, const TNodeDescriptor& params) {
    switch (action) {
        case 4:
            Require();
            fRqExecutor->_RestoreNode(params.NodeID);
            break;
        case 5:
            if (params.NodeType == kExternalAppNodeType) EditExternalAppNode(fKernel.Get(), params);
            break;
        case 6:
            Require();
            fRqExecutor->_EmptyTrash();
            break;
        case 10:
            // On a server older than 4.12.160 the command is silently ignored.
            if (serverVersion_ >= VersionToNumber(4, 12, 160)) ToggleSelectedNodeState(params);
            break;
        case 119:
            if (params.NodeType == kExternalAppNodeType) RunExternalAppNode(fKernel.Get(), params);
            break;
        default: break;
    }
}

void TMetatreeModule::ConfigureGoupPaths() { fGroupPaths.ConfigureGoupPaths(); }

bool TMetatreeModule::ExecuteSettingUpGroupPathsDialog() { return fGroupPaths.ExecuteSettingUpGroupPathsDialog(); }

// An unknown type gives null here, whereas GetControlFactory throws for one.
ComPtr<IComponentFactory> TMetatreeModule::GetComponentFactory(int32_t type_id) {
    switch (type_id) {
        case kNodeLauncherType:
            return ComPtr<IComponentFactory>(
                new TNodeLauncherClassFactory(fKernel.Get(), static_cast<ITreeManipulator*>(this), &IntfRec));
        case kMessageComponentType: return ComPtr<IComponentFactory>(new TMessageComponentClassFactory(fKernel.Get()));
        case kExternApplicationType:
            return ComPtr<IComponentFactory>(new TFcExternApplicationClassFactory(fKernel.Get()));
        default: return nullptr;
    }
}

ComPtr<IControlFactory> TMetatreeModule::GetControlFactory(int32_t type_id) {
    if (type_id == kMetatreeControlType)
        return ComPtr<IControlFactory>(new TMetatreeClassFactory(fKernel.Get(), static_cast<ITreeManipulator*>(this)));
    char text[128];
    std::snprintf(text, sizeof text, "Попытка создать неизвестный контрол в модуле дерева метаданных. id = %d",
                  type_id);
    throw Exception(text);
}

void TMetatreeModule::ToggleSelectedNodeState(const TNodeDescriptor& params) {
    // The state flag belongs to the node selected in the tree window; without that window or a
    // selection nothing is sent.
    TKivNode* selected = SelectedTreeNode();
    if (!selected) return;
    TMemoryTaggedWriter body;
    // Bit 0 of the present state picks the value sent: a nodeState of 3 sends 1024, one of 2 sends
    // 512.
    body.PutInt(57, (selected->nodeState & 1) ? 1024 : 512);
    ComPtr<IError> error;
    std::vector<uint8_t> reply;
    SyncExecutor()->ExecuteBytes(Header(kModifyNode, params.NodeID), body.ToByteArray(), reply, error.Put());
    CheckError(error);
    // The cached entry goes before the refresh, so that a refresh answered from the cache cannot
    // bring back the old state.
    if (_nodeInfoCache) _nodeInfoCache->InvalidateNode(params.NodeID);
    CommonBrowserForm()->MetaTreeFrame->RefreshSelectedNode();
    // The selection is looked up again because the refresh may have replaced the node that
    // selected points to.
    if (TKivNode* node = SelectedTreeNode()) node->Invalidate();
}

QObject* TMetatreeModule::CreateDebugMenuItem(const std::string& name, QObject* owner) {
    auto* action = new QAction(owner);
    if (name == "mtd_cache_info") {
        action->setText("Статистика кеша метаданных");
        QObject::connect(action, &QAction::triggered, [this] {
            // Without a session there is no cache, and the line then shows zeros.
            const TNodeInfoCacheStatistics s =
                _nodeInfoCache ? _nodeInfoCache->Statistics() : TNodeInfoCacheStatistics{};
            char text[160];
            std::snprintf(text, sizeof text,
                          "rqGetNodeInfo (cache accesses: %u, server requests: %u, server prefetches: %u)",
                          s.cache.accesses, s.cache.fetches, s.prefetches);
            Put(TLogLevel::INFO, text);
        });
    } else if (name == "mtd_cache_clear") {
        action->setText("Очистить кэш метаданных");
        QObject::connect(action, &QAction::triggered, [this] {
            if (fNodesStorage) fNodesStorage->ClearCache();
            if (_nodeInfoCache) _nodeInfoCache->Invalidate();
            Put(TLogLevel::INFO, "Кэш очищен");
        });
    } else {
        // The action already belongs to owner; deleting it takes it off the owner's children, so
        // the exception leaves no blank item behind.
        delete action;
        throw Exception("unknown item type: " + name);
    }
    return action;
}

void TMetatreeModule::LaunchRunNodeInNewClient(double runNodeID) { LaunchNewClient(RunNodeArguments(runNodeID)); }

void TMetatreeModule::LaunchNewClient(const std::vector<std::string>& args) {
    const TClientCommandLine line = BuildClientCommandLine(args);
    Put(TLogLevel::INFO, "launch new client: " + line.text);
    // The password is not among the arguments of the command line, which is written to the log
    // just above; it is handed over separately for the pipe. The call gets a copy, so whatever it
    // does to its argument does not reach password.strVal.
    std::string secret = password.strVal;
    StartClientWithPasswordPipe(line.program, line.arguments, secret);
}

void TMetatreeModule::ViewDatasourceCheckSum(double nodeId, int32_t uid, const std::vector<uint8_t>& checkSumContent) {
    TKivNodeInfo node;
    GetNodeInfo(nodeId, node, SetOf({tmDoExcept}));
    // The entries are read first, so that a faulty content fails before any window.
    std::vector<TCheckSum> rows = ReadCheckSums(node.Text, nodeId, uid, checkSumContent);
    TControlSumsFrm form(fKernel.Get());
    form.table_id = nodeId;
    // The title is taken from the rows before they are moved into the form; after the move rows
    // holds nothing to read.
    form.table_name = rows[0].title;
    form.checkSum = std::move(rows);
    form.exec();
}

// Asks through the executor and also returns the raw content. The cache was given this method as a
// callback, so it must not be routed through GetNodeInfo.
bool TMetatreeModule::GetNodeInfoEx(double NodeID, TKivNodeInfo& NodeInfo, std::vector<uint8_t>& nodeInfoContent,
                                    tmOptions Options) {
    Require();
    return kiv::GetNodeInfoEx(*fRqExecutor, &IntfRec, NodeID, NodeInfo, nodeInfoContent, Options);
}

// The creating methods share this for nodes whose id the server assigns; the result is that id.
// The cast is needed because Memory and MemorySize cannot be called on a const writer.
double TMetatreeModule::AddNode(const TMemoryTaggedWriter& body) {
    Require();
    auto& w = const_cast<TMemoryTaggedWriter&>(body);
    return fRqExecutor->_AddNode(w.Memory(), static_cast<int32_t>(w.MemorySize()));
}

ComPtr<ITreeFolder> TMetatreeModule::CreateFolder(double parent_id, const std::string& name) {
    TMemoryTaggedWriter body;
    // A folder is a node of type 0; the folder object is built from the id the server returns.
    body.PutInt(2, 0);
    body.PutDouble(3, parent_id);
    PutAnsiName(body, 4, name);
    return ComPtr<ITreeFolder>(new TTreeFolder(AddNode(body)));
}

double TMetatreeModule::CreateNode(double parent_id, int32_t node_type, const std::string& name,
                                   const TCreateNodeParams* cnp) {
    TMemoryTaggedWriter body;
    body.PutInt(2, node_type);
    body.PutDouble(3, parent_id);
    PutAnsiName(body, 4, name);
    // Replica id 0 means none, so the tag is then left out altogether.
    if (cnp && cnp->replicaId != 0) body.PutDouble(29, cnp->replicaId);
    return AddNode(body);
}

double TMetatreeModule::CreateSymLink(double parent_id, double LinkedNodeID, const std::string& SymLinkName) {
    TMemoryTaggedWriter body;
    // A symbolic link is a node of type 2 that carries its target in tag 7.
    body.PutInt(2, 2);
    body.PutDouble(3, parent_id);
    body.PutDouble(7, LinkedNodeID);
    PutAnsiName(body, 4, SymLinkName);
    return AddNode(body);
}

void TMetatreeModule::CreateIdentifiedNode(double node_id, double parent_id, int32_t node_type, const std::string& name,
                                           const TCreateNodeParams* cnp) {
    Require();
    TMemoryTaggedWriter body;
    body.PutInt(2, node_type);
    body.PutDouble(1, node_id);
    body.PutDouble(3, parent_id);
    PutAnsiName(body, 4, name);
    if (cnp && cnp->replicaId != 0) body.PutDouble(29, cnp->replicaId);
    fRqExecutor->_AddIdentifiedNode(body.Memory(), static_cast<int32_t>(body.MemorySize()));
    // The caller knew this id before the node existed, so an earlier lookup may have left an entry
    // for it in the cache. CreateNode has no such problem, as its id is new to the client.
    _nodeInfoCache->InvalidateNode(node_id);
}

// cntStamp is passed to the storage by reference along with content. The checksum the storage
// reports is not handed on.
void TMetatreeModule::OpenNode(double node_id, int64_t& cntStamp, std::vector<uint8_t>& content) {
    Require();
    if (!fNodesStorage) throw Exception("TMetatreeModule: the session has no node storage");
    ComPtr<IError> error;
    uint32_t checksum = 0;
    fNodesStorage->GetContent(node_id, cntStamp, content, error.Put(), checksum);
    CheckError(error);
}

// Lists a folder in one request: the reply stream holds the children's records, which
// ReadFolderNodes adds to the new folder object.
ComPtr<ITreeFolder> TMetatreeModule::OpenFolder(double node_id) {
    Require();
    ComPtr<IInputStream> stream = fRqExecutor->_GetNodeChildrenInfo(node_id);
    ComPtr<TTreeFolder> folder(new TTreeFolder(node_id));
    TTaggedInputStream reader(stream);
    ReadFolderNodes(&IntfRec, reader, *folder);
    return ComPtr<ITreeFolder>(folder.Get());
}

// The ordinary lookup, answered by the cache. The result says whether the node was found, and
// several callers below go on only when it was.
bool TMetatreeModule::GetNodeInfo(double NodeID, TKivNodeInfo& NodeInfo, tmOptions Options) {
    Require();
    return _nodeInfoCache->Get(NodeID, NodeInfo, Options);
}

// Starts a request object of its own and does not look into the cache first.
ComPtr<IAssyncNodeInfo> TMetatreeModule::GetNodeInfoAssync(double node_id, tmOptions Options) {
    Require();
    return ComPtr<IAssyncNodeInfo>(
        new TGetNodeInfoRequest(fSession.Get(), static_cast<IIntfRecProvider*>(this), node_id, Options));
}

// Sends only the attributes named in params.what; the other fields of params are ignored, so a
// caller need not fill them. Errors from building the body and from the server are returned, but a
// missing session still throws.
ComPtr<IError> TMetatreeModule::ModifyNode(double node_id, const TModifyNodeParams& params) {
    ComPtr<IError> error;
    // An empty set is a success without a request and works even without a session.
    if (params.what == 0) return error;
    Require();
    const TNodeAttrs w = params.what;
    TMemoryTaggedWriter body;
    try {
        if (InSet(w, naIdentifier)) PutAnsiName(body, 13, params.identifier);
        if (InSet(w, naParentID)) body.PutDouble(3, params.parent_id);
        // The tag carries 0 whatever params holds; only the presence of the attribute in the set
        // counts.
        if (InSet(w, naPreceding)) body.PutDouble(21, 0);
        if (InSet(w, naText)) PutAnsiName(body, 4, params.text);
        if (InSet(w, naSymlinkID)) body.PutDouble(7, params.symlink_id);
        if (InSet(w, naImage)) body.PutInt(9, params.image_id);
        if (InSet(w, naDescription)) PutAnsiName(body, 12, params.description);
        if (InSet(w, naAction)) body.PutInt(16, params.action_id);
        if (InSet(w, naStyle)) body.PutUint(8, params.style);
        if (InSet(w, naMoveLast)) body.PutEmpty(25);
        if (InSet(w, naUserProp)) {
            PutAnsiName(body, 33, params.user_login);
            // The groups travel as the raw bytes of the doubles, so three groups make 24 bytes. An
            // empty list sends no tag 34, only the login.
            if (!params.user_groups.empty())
                body.PutRaw(34, params.user_groups.data(), params.user_groups.size() * sizeof(double));
        }
        if (InSet(w, naUserLocked)) body.PutBool(52, params.userLocked);
        if (InSet(w, naUserADLogin)) body.PutBool(82, params.userADLogin);
        if (InSet(w, naReplID)) body.PutDouble(29, params.repl_id);
    } catch (const std::exception& e) {
        // Without this conversion a text that cannot be written would escape as an exception,
        // while callers look at the returned error.
        return ComPtr<IError>(new TTextError(e.what()));
    }
    ComPtr<IInputStream> stream;
    fRqExecutor->DoRequest(Header(kModifyNode, node_id), body.Memory(), static_cast<int32_t>(body.MemorySize()), stream,
                           error);
    // A rename or move must be seen at once, not after the cache's lifetime.
    if (!error) _nodeInfoCache->InvalidateNode(node_id);
    return error;
}

// The lock methods reach the session through here, so a missing session gives a clear exception
// instead of a null dereference.
IKivoraSession& TMetatreeModule::LockingSession() const {
    Require();
    return *fSession;
}

void TMetatreeModule::LockRecord(double node_id, double record_id) {
    ComPtr<IError> error;
    LockingSession().LockNodeItem(node_id, record_id, error.Put());
    CheckError(error);
}

void TMetatreeModule::UnlockNode(double node_id) {
    // From the logout stage on the call does nothing, so code that unlocks while closing down need
    // not check the stage itself. UnlockRecord has no such test.
    if (fKernel && fKernel->Stage() >= ksLogout) return;
    // Record 0 stands for the node as a whole.
    UnlockRecord(node_id, 0);
}

void TMetatreeModule::UnlockRecord(double node_id, double record_id) {
    ComPtr<IError> error;
    LockingSession().UnlockNodeItem(node_id, record_id, false, error.Put());
    CheckError(error);
}

// Does not throw: a missing session or a failed send is only logged, so the caller does not learn
// of it.
void TMetatreeModule::UnlockAsync(double node_id, double record_id) {
    try {
        // Sent without waiting for the server's answer.
        ComPtr<IError> error;
        LockingSession().UnlockNodeItem(node_id, record_id, true, error.Put());
        CheckError(error);
    } catch (const std::exception& e) {
        PutException(e);
    }
}

// Returns nlSucceed without any dialog when the lock is taken. Otherwise it asks the user and
// blocks until the answer: "read only" gives nlFailed, while cancelling or notifying the holder
// gives nlCancelled, so the caller opens nothing in those two cases.
TLockNodeResult TMetatreeModule::TryLockRecord(double node_id, double record_id, const std::string& nodeTypeName) {
    ComPtr<IError> error;
    TFailLockNodeInfo info;
    // The session writes the holder's name into this buffer through info. It starts zeroed, so a
    // name that was not filled in reads as empty and is left out of the question.
    char holderName[256] = {};
    info.userName = holderName;
    info.userNameSize = sizeof holderName;
    const bool taken = LockingSession().TryLockNode(node_id, record_id, info, error.Put());
    CheckError(error);
    if (taken) return nlSucceed;
    const std::string holder = holderName;
    TKivNodeInfo node;
    // The path is asked for because the message to the lock holder quotes it.
    GetNodeInfo(node_id, node, SetOf({tmPathNeeded}));
    // The name is wanted in the genitive, the form the question needs; a caller that passes its
    // own must use the same form.
    const std::string typeName = nodeTypeName.empty() ? GetNodeTypeName(node.NodeTypeID, wcGenivive) : nodeTypeName;
    const TLockedNodeQuestion question = LockedNodeQuestion(typeName, node.Text, holder);
    platform::TaskDialogSpec dialog;
    dialog.title = AppUi::GetDialogCaption();
    dialog.instruction = QString::fromStdString(question.instruction);
    dialog.content = QString::fromStdString(question.content);
    dialog.expandedText = QString::fromStdString(question.expanded);
    dialog.buttons = {{"Только чтение", kReadOnly}, {"Уведомить", kNotify}, {"Отмена", platform::kTaskDialogCancelled}};
    dialog.defaultAnswer = kReadOnly;
    const int answer = platform::ExecuteTaskDialog(AppUi::GetDialogParentForm(), dialog);
    if (answer == kReadOnly) return nlFailed;
    if (answer == kNotify) NotifyLockHolder(fKernel.Get(), info, node_id, node);
    return nlCancelled;
}

std::string LockReleaseRequestText(double nodeId, const std::string& nodePath, const std::string& nodeText) {
    // Every digit of the id: kva's own ids have 16 of them.
    char digits[64];
    const bool whole = std::isfinite(nodeId) && std::trunc(nodeId) == nodeId && std::fabs(nodeId) < 1e18;
    // Without a format the shortest text is chosen, which turns 1000000000000000 into "1e+15";
    // fixed with no decimals keeps the digits. Fractions, very large and non-finite values take
    // the shortest form, such as "12.5". Either way the text fits the 64 characters.
    const auto end = whole ? std::to_chars(digits, digits + sizeof digits, nodeId, std::chars_format::fixed, 0).ptr
                           : std::to_chars(digits, digits + sizeof digits, nodeId).ptr;
    return "Просьба освободить узел: " + std::string(digits, end) + "\r\n\"" + nodePath + "/" + nodeText + "\"";
}

// Runs the default action of the node's type. A node that is not found, an unknown type or a type
// without a default action ends quietly; a module that cannot run the action, or an error from it,
// throws.
void TMetatreeModule::RunNode(double node_id) {
    if (node_id <= 0) return;
    TKivNodeInfo node;
    if (!GetNodeInfo(node_id, node, 0)) return;
    const TNodeTypeRec* type = fNodeTypes.GetByID(node.NodeTypeID);
    if (!type || !type->DefaultAction) return;
    TNodeDescriptor descriptor;
    descriptor.NodeID = node.NodeID;
    descriptor.NodeType = node.NodeTypeID;
    descriptor.Name = node.Text;
    descriptor.Path = node.NodePath;
    descriptor.AccessMask = node.accessMask;
    ComPtr<INodeAction> action;
    // The action names its module, which may be another one than this, so it is fetched through
    // the kernel.
    fKernel->GetModule(type->DefaultAction->Module, INodeAction::IID, reinterpret_cast<void**>(action.Put()));
    if (!action) throw Exception("Модуль " + type->DefaultAction->Module + " не поддерживает интерфейс INodeAction");
    if (ComPtr<IError> e = action->Invoke(type->DefaultAction->Command, descriptor, {}, 0))
        throw Exception(e->GetMessage());
}

TKivNodeActionArray TMetatreeModule::GetNodeActions(double node_id) {
    TKivNodeActionArray result;
    TKivNodeInfo node, parent;
    GetNodeInfo(node_id, node, 0);
    if (node.ParentID != 0) GetNodeInfo(node.ParentID, parent, 0);
    // Children of a type 1 node are offered the actions of type 5 instead of their own: a node of
    // type 12 under such a parent gets the list of type 5. Without a parent the second record
    // stays unfilled and the node's own type counts.
    const int32_t typeId = parent.NodeID != 0 && parent.NodeTypeID == 1 ? 5 : node.NodeTypeID;
    const TNodeTypeRec* type = fNodeTypes.GetByID(typeId);
    if (!type) return result;
    for (int i = 0; i < type->Actions->Count(); ++i) {
        const TNodeAction* action = type->Actions->Get(i);
        const TCommand* command = fCommands.GetByID(action->Command);
        // A command id that is no longer in the list still gives an entry, with an empty title.
        result.push_back({action->Command, action->Module, command ? command->Title : std::string()});
    }
    return result;
}

TKivNodeDrawInfo TMetatreeModule::GetNodeDrawInfo(double nodeId) {
    Require();
    // Created at the first use and kept for the life of the module; its callback captures this, so
    // it must not outlive the module.
    if (!drawNodeInfo)
        drawNodeInfo = std::make_unique<TKivNodeDrawInfoHash>(
            [this](double id, TKivNodeInfo& info, std::vector<uint8_t>& content, tmOptions options) {
                return GetNodeInfoEx(id, info, content, options);
            });
    TKivNodeDrawInfo info;
    drawNodeInfo->Get(nodeId, info);
    return info;
}

// Hands out event ids from a block reserved on the server, so most events need no round trip for
// their number.
double TMetatreeModule::NewEventId() {
    if (idsLeft_ == 0) {
        const std::vector<uint8_t> reply = ExecuteSyncRequest(fSession.Get(), kIdBlock, 0);
        TMemoryTaggedReader reader(reply.data(), reply.size());
        double base = 0;
        int32_t size = 0;
        while (TBinTag tag = reader.NextTag()) {
            if (tag == 1)
                base = reader.GetDouble();
            else if (tag == 2)
                size = reader.GetInt();
            else
                reader.Skip();
        }
        // An empty or missing block must stop here, or ids that the server has not granted would
        // be handed out.
        if (size <= 0) throw Exception("TMetatreeModule: the server gave no id block");
        idBase_ = base;
        idsLeft_ = size;
    }
    --idsLeft_;
    // The increment comes first, so the base itself is not used: base 1000 with size 3 gives 1001,
    // 1002 and 1003, and the fourth call fetches a new block.
    return ++idBase_;
}

// Sends a request whose answer nobody reads; an error reported by the server does not reach the
// caller.
void TMetatreeModule::PostRequest(uint32_t code, double node_id, const TMemoryTaggedWriter& body,
                                  const std::string& note) {
    // Posting does not wait for the answer, but an executor must live until its request is over:
    // the network library sends from its memory.
    std::erase_if(posted_, [](const ComPtr<IAsyncExecutor>& e) { return e->GetState() != kRunning; });
    ComPtr<IAsyncExecutor> executor;
    fSession->CreateAsyncExecutor(executor.Put());
    if (!executor) throw Exception("TMetatreeModule: the session gives no executor");
    executor->SetNote(StringToAnsi(note));
    auto& w = const_cast<TMemoryTaggedWriter&>(body);
    executor->Start(Header(code, node_id), w.Memory(), static_cast<int32_t>(w.MemorySize()));
    // posted_ holds the reference that keeps the executor alive after this method returns.
    posted_.push_back(executor);
}

// Blocks until none of the posted requests is running, looking at the state again after each wait.
// Only then may the list drop its executors, for the reason given in PostRequest.
void TMetatreeModule::WaitForPosted() noexcept {
    for (const ComPtr<IAsyncExecutor>& e : posted_)
        while (e->GetState() == kRunning) e->Wait(500);
    posted_.clear();
}

// Opens an audit event; the result has to be passed to UpdateCompleteAuditEvent to close it. The
// two generations of servers take different routes, chosen by _newAudit.
TAuditEvent TMetatreeModule::RegistrateAuditEvent(double nodeId, int32_t code, int32_t kind, const std::string& remark,
                                                  double recId) {
    Require();
    if (recId != 0)
        PutFmt(TLogLevel::INFO, "open [node:%.0f;rec:%.0f]", nodeId, recId);
    else
        PutFmt(TLogLevel::INFO, "open [node:%.0f]", nodeId);
    const std::string note = code == 3 ? "Запуск" : code == 4 ? "Активация" : "Код регистрации " + std::to_string(code);
    TAuditEvent event;
    if (_newAudit) {
        // The id is allotted by the client, so the event can be returned at once while the request
        // is still on its way.
        event = {NewEventId(), nodeId, recId};
        TMemoryTaggedWriter body;
        if (recId != 0) body.PutDouble(8, recId);
        body.PutInt(3, code);
        if (kind != 0) body.PutInt(4, kind);
        if (!remark.empty()) PutAnsiName(body, 6, remark);
        // The client's id travels in tag 7, the same tag in which an older server returns the id
        // it chose.
        body.PutDouble(7, event.id);
        PostRequest(kAuditEvent, nodeId, body, note);
        return event;
    }
    TKivNodeInfo node;
    // Older servers are asked only for nodes marked for registration; for other nodes the event
    // comes back unfilled and nothing is sent.
    if (!GetNodeInfo(nodeId, node, 0) || !node.registrateAuditEvents) return event;
    event.node = nodeId;
    TMemoryTaggedWriter body;
    body.PutInt(3, code);
    body.PutInt(4, kind);
    PutAnsiName(body, 6, remark);
    ComPtr<ISyncExecutor> executor = SyncExecutor();
    executor->SetNote(StringToAnsi(note));
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    executor->ExecuteBytes(Header(kAuditEvent, nodeId, -1), body.ToByteArray(), reply, error.Put());
    CheckError(error);
    TMemoryTaggedReader reader(reply.data(), reply.size());
    while (TBinTag tag = reader.NextTag()) {
        if (tag == 7)
            event.id = reader.GetDouble();
        else
            reader.Skip();
    }
    return event;
}

// Closes an event with the same request code that opened it; the body carries the event id in tag
// 7 but no event code in tag 3.
void TMetatreeModule::UpdateCompleteAuditEvent(const TAuditEvent& audit) {
    Require();
    if (audit.rec != 0)
        PutFmt(TLogLevel::INFO, "close [node:%.0f;rec:%.0f]", audit.node, audit.rec);
    else
        PutFmt(TLogLevel::INFO, "close [node:%.0f]", audit.node);
    TMemoryTaggedWriter body;
    if (_newAudit) {
        if (audit.rec != 0) body.PutDouble(8, audit.rec);
        body.PutDouble(7, audit.id);
        PostRequest(kAuditEvent, audit.node, body, "Закрытие");
        return;
    }
    TKivNodeInfo node;
    // Uses the same test as when opening, so an event that was not registered is not closed on the
    // server either.
    if (!GetNodeInfo(audit.node, node, 0) || !node.registrateAuditEvents) return;
    body.PutDouble(7, audit.id);
    ComPtr<ISyncExecutor> executor = SyncExecutor();
    executor->SetNote(StringToAnsi("Закрытие"));
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    executor->ExecuteBytes(Header(kAuditEvent, audit.node, -1), body.ToByteArray(), reply, error.Put());
    CheckError(error);
}

void TMetatreeModule::FindNodesByType(const TNodeVisitor& visitor, int32_t node_type, double start_from) {
    TMemoryTaggedWriter body;
    body.PutInt(2, node_type);
    body.PutEmpty(57);
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    SyncExecutor()->ExecuteBytes(Header(kFindNodes, start_from), body.ToByteArray(), reply, error.Put());
    CheckError(error);
    std::vector<double> ids;
    // A tagged reply begins with a tag 1 item: its first byte, as the writer puts a small tag.
    if (!reply.empty() && reply[0] == 1) {
        TMemoryTaggedReader reader(reply.data(), reply.size());
        while (TBinTag tag = reader.NextTag()) {
            if (tag == 1)
                ids.push_back(reader.GetDouble());
            else
                reader.Skip();
        }
    } else {
        // The other form of reply is a bare row of 8-byte doubles. A remainder shorter than 8
        // bytes is ignored, so 20 bytes give two ids.
        for (size_t at = 0; at + sizeof(double) <= reply.size(); at += sizeof(double)) {
            double id = 0;
            // Copied byte by byte because the buffer of bytes need not be aligned for a double.
            std::memcpy(&id, reply.data() + at, sizeof id);
            ids.push_back(id);
        }
    }
    // The ids are collected before the first visit, so the visitor may make requests of its own.
    // It ends the walk by setting stop, which is tested after each call.
    bool stop = false;
    for (double id : ids) {
        visitor(id, stop);
        if (stop) break;
    }
}

void TMetatreeModule::TrackExternalFile(IExFileModifier* efm) {
    TMetaTreeForm* form = GetCommonBrowserForm();
    if (!form) throw Exception("Дерево доступа не достпно для выполнения этой операции");
    // A hidden tree window is shown first, so that tracking takes place in a window the user can
    // see.
    if (!form->isVisible()) ShowTree();
    form->TrackExternalFile(efm);
}

}  // namespace kiv
