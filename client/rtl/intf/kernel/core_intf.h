// The contracts by which the main program's kernel, the built-in modules and the module libraries
// find and call each other: the kernel (IKivoraKernel), the module (IModule), the node, tree,
// image, configuration and format services, the node records they share, and the version
// handshake. The global QuorvelKernel is how every deliverable reaches the kernel.
//
// An interface whose operations belong to the code that implements it carries only its identity
// here; that code declares its operations in slot order (the comment gives their number and, where
// they are fixed, their names). The kernel and the tree are implemented in the main program and
// raise exceptions; IModule is implemented by module libraries and never throws.
#pragma once

#include <QVariant>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/intf/net/Errors_intf.h"
#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/intf/kernel/ini_intf.h"
#include "rtl/intf/net/kivnet_intf.h"

class QObject;
class QVariant;
class QAction;
class QMenu;
class QWidget;
class QIcon;
class QPainter;
class QImage;

namespace kiv {

class ITaskListener;  // declared with the tasks
class IKivoraKernel;
class IDropSource;
class IAutosaveAssistant;
class ISpecSymsInserter;
class ISpecSymsFormShower;
class IFinalizeKernelListener;
class IKernelProvider;
class IModule;
class IModuleAction;
class IConfiguration;
class ISettingUpGroupPaths;
class IDialogConfiguration;
class IClosableSingleForm;
class IConfigurationHolder;
class IGlobalConsts;
class IImageManager;
class IVirtualImageList;
class IImageSelector;
class IImageViewer;
class IImageObserver;
class IFormIconImage;
class INodeAction;
class INodeContentDesigner;
class INodeConstructor;
class IToolbarManager;
class INodeSelector;
class ITreeBrowser;
class ITreeFolder;
class ICache;
class INodeInfoCache;
class IAssyncNodeInfo;
class TConfFolder;    // a topic as a folder (rtl/tools/settings/ConfNode.h)
class TTaggedReader;  // the tagged format's reader (rtl/tools/streams/TaggedIO.h)
class TTaggedWriter;  // and its writer
class IExFileModifier;
class IFindInTree;
class ITreeManipulator;
class IExChangeManager;
class IExFilesSaver;
class IExFilesLoader;
class INodeTypeFilterFactory;
class ISecurityManager;
class IQuorvelZNLauncher;
class IFormat;
class IConstrainedFormat;
class IFormatDialog;
class IFormatSpin;
class IProxyFormat;
class IFormatOptionsChange;
class IDesignFormat;
class IExtendedFormat;
class IDateFormat;
class INumberFormat;
class IPortionFormat;
class IFormatPainter;
class IFormatManager;
class IFormatProvider;
class IDropFiles;
class IDragNodeIDContainer;
class IDiffViewerFactory;
class IDiffViewer;
class IScriptHistoryRepresenter;
class IScriptHistoryRepresenterFactory;
class ISqlConsoleFactory;
class IMessengerUI;
class IMessengerCore;
class IMessengerProvider;
class IStyleSelectionFactory;
class IRenewal;
class IMailMessageSmtp;
class IMailProvider;
class IDropProvider;
class ICleanup;
class IDebugMenuItemProvider;
class IIconContentProvider;
class ICheckForWarnings;

// A set of up to 32 enumerators, bit n for enumerator n.
template <class E>
constexpr uint32_t SetOf(std::initializer_list<E> members) {
    uint32_t bits = 0;
    for (E e : members) bits |= 1u << static_cast<unsigned>(e);
    return bits;
}
template <class E>
constexpr bool InSet(uint32_t set, E member) {
    return (set >> static_cast<unsigned>(member)) & 1u;
}

// A callback bound to an object: it compares equal to another only when both name the same
// object and the same code, so that a registered callback can be removed again.
template <class... Args>
struct TMethodEvent {
    void* data = nullptr;
    void (*code)(void* data, Args... args) = nullptr;

    // The member function M of obj.
    template <auto M, class C>
    static TMethodEvent Of(C* obj) {
        return {obj, [](void* d, Args... args) { (static_cast<C*>(d)->*M)(args...); }};
    }
    explicit operator bool() const noexcept { return code != nullptr; }
    void operator()(Args... args) const { code(data, args...); }
    friend bool operator==(const TMethodEvent& a, const TMethodEvent& b) noexcept {
        return a.data == b.data && a.code == b.code;
    }
};

// ---------------------------------------------------------------------------------------------
// Records

struct TVersionInformation {
    uint32_t rtl_ver = 0;
    uint32_t rtl_cooke = 0;
    uint32_t rtl_ext_ver = 0;
    uint32_t rtl_ext_cooke = 0;
};

using TNodeIdPath = std::vector<double>;

struct TKivNodeInfo {
    double NodeID = 0;
    int32_t NodeTypeID = 0;
    std::string Text;
    double ParentID = 0;
    int32_t ImageID = 0;
    int32_t ImageSize = 0;
    uint32_t Style = 0;
    TNodeTime NodeTime;
    double ModUserID = 0;
    std::string Description;
    std::string Identifier;
    bool IsSymLink = false;
    double SymLinkID = 0;
    std::string NodePath;
    TNodeIdPath NodeIDPath;
    int32_t Size = 0;
    int32_t ActionID = 0;
    uint32_t accessMask = 0;
    TAclEntryDynArray acl;
    int32_t recordCount = 0;
    bool registrateAuditEvents = false;
    int32_t nodeState = 0;
    bool isInactive = false;
};
using PKivNodeInfo = TKivNodeInfo*;

struct TKivNodeDrawInfo {
    double id = 0;
    int32_t typeId = 0;
    int32_t imageId = 0;
    std::string caption;
    std::string altCaption;
};

struct TNodeDescriptor {
    double NodeID = 0;
    int32_t NodeType = 0;
    std::string Name;
    std::string Path;
    uint32_t AccessMask = 0;
};
using PNodeDescriptor = TNodeDescriptor*;

enum TNodeAttr : int32_t {
    naText,
    naIdentifier,
    naParentID,
    naSymlinkID,
    naImage,
    naAction,
    naStyle,
    naPreceding,
    naMoveLast,
    naUserProp,
    naDescription,
    naUserLocked,
    naUserADLogin,
    naReplID,
};
using TNodeAttrs = uint32_t;  // SetOf<TNodeAttr>

struct TModifyNodeParams {
    TNodeAttrs what = 0;  // which of the fields below apply
    std::string text;
    std::string identifier;
    double parent_id = 0;
    double symlink_id = 0;
    int32_t image_id = 0;
    uint32_t style = 0;
    int32_t action_id = 0;
    std::string user_login;
    std::vector<double> user_groups;
    std::string description;
    bool userLocked = false;
    bool userADLogin = false;
    double repl_id = 0;
};

struct TCacheStatistics {
    uint32_t accesses = 0;
    uint32_t fetches = 0;
};
struct TNodeInfoCacheStatistics {
    TCacheStatistics cache;
    uint32_t prefetches = 0;
};

struct TAuditEvent {
    double id = 0;
    double node = 0;
    double rec = 0;
};
struct TCreateNodeParams {
    double replicaId = 0;
};
using PCreateNodeParams = TCreateNodeParams*;

struct TPoint {
    int32_t X = 0, Y = 0;
};
struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TWindowMetrics {
    TRect Bounds;
    uint32_t Options = 0;
};
using PWindowMetrics = TWindowMetrics*;

struct TUserUiSettings {
    bool simplePopup = false;
    bool rowBasedSave = false;
    bool manageUsers = false;
    bool restrictNodeCreation = false;
    std::vector<int32_t> restrictedNodeTypes;
    bool adminRole = false;
    int32_t role = 0;
    double nodeid = 0;
    double fontScaleFactor = 0;
    bool writePublicFilters = false;
    bool writePex = false;
    bool uploadPex = false;
    bool viewDataHistory = false;
    bool viewMetadataHistory = false;
    bool editNode = false;
};

enum TAccessLevel : int32_t { alUser, alAdmin };

struct TConstDescriptor {
    int32_t id = 0;
    int32_t data_type = 0;
    std::string title;
    std::string name;
    std::string comment;
    double table_id = 0;
    int32_t field_id = 0;
    double sel_value_ref = 0;
    int32_t sel_value_field = 0;
    std::vector<uint8_t> associateForm;
    TAccessLevel access = alUser;
};
struct TConstState {
    bool isNull = false;
    bool isIgnore = false;
    bool isFunction = false;
    bool isMultiValue = false;
};
struct TConstValueContainer {
    QVariant value;  // a list of values when the constant holds several
    TConstState state;
};

struct TExFileRec {
    std::string Name;
    std::vector<uint8_t> Content;
    std::string FullName;
};
using TExFilesArr = std::vector<TExFileRec>;

struct TFormatDescriptor {
    int32_t id = 0;
    std::string title;
};
using TFormatDynArray = std::vector<TFormatDescriptor>;
enum TFormatValueState : int32_t { vsValid, vsNull, vsReciving };
struct TFormatValue {
    std::string text;
    QObject* images = nullptr;  // an image list, not owned
    int32_t image_index = 0;
    TFormatValueState state = vsValid;
    int32_t nodeType = 0;
};
struct TFormatParams {
    int32_t format_id = 0;
    int32_t data_type = 0;
    std::vector<uint8_t> option_data;
};

// ---------------------------------------------------------------------------------------------
// Enumerations and sets

enum TIconType : int32_t { itIni, itIco, itSvg };
enum TImageSize : int32_t {
    size16x16,
    size24x24,
    size32x32,
    size48x48,
    size64x64,
    size128x128,
    size256x256,
};
using TImageSizes = uint32_t;  // SetOf<TImageSize>
// The pixel width of each TImageSize.
inline constexpr int32_t StdSizeToWidth[] = {16, 24, 32, 48, 64, 128, 256};
enum TVirtualImageType : int32_t { vitBmp, vitIcon };
enum TObjectBrowserNamespace : int32_t { obnClient, obnServer };
enum TAutoCompleteType : int32_t { actNotList, actList };
enum TMinimizationType : int32_t { mtDefault, mtPossible, mtImpossible, mtEnabled };
enum TImageStatisticMode : int32_t { iscBeginCollect, iscEndCollect, iscShowStatistics };
enum TKernelStage : int32_t { ksInit, ksExecuteStartScript, ksRun, ksLogout };
enum TImageManagerExtraTagsType : int32_t { imettNone, imettAdd, imettOnly };
enum SMTypes : int32_t { smtWindow, smtToolbars };
enum tmOption : int32_t {
    tmPathNeeded,
    tmIDPathNeeded,
    tmDoExcept,
    tmFullPathNeeded,
    tmRealPath,
    tmSizeNeeded,
    tmACL,
    tmRecordCount,
    tmDecoration,
    tmOnlyCached,
    tmUserInfo,
    tmAlreadyTranslated,
    tmOnlyFresh,
};
using tmOptions = uint32_t;  // SetOf<tmOption>
enum TNodeInfoAssyncState : int32_t { NIS_RECIVING, NIS_COMPLETE, NIS_ERROR };
enum TLockNodeResult : int32_t { nlSucceed, nlFailed, nlCancelled };
enum TTextAlign : int32_t { TextAlign_Default, TextAlign_Left, TextAlign_Right, TextAlign_Center };
enum TTextVAlign : int32_t { tvaDefault, tvaTop, tvaBottom, tvaCenter };
enum TFormatAlignment : int32_t { faLeft, faRight, faCenter };
enum TFormatUiType : int32_t { uiNone, uiDialog, uiDropDown, uiSpinEdit };
enum TStatType : int32_t { stDiffCount, stAddedLines, stDeletedLines, stModifiedLines };
enum TBorderVisibilityKind : int32_t { bvkLeft, bvkTop, bvkRight, bvkBottom };
using TBorderVisibility = uint32_t;  // SetOf<TBorderVisibilityKind>

// ---------------------------------------------------------------------------------------------
// Callbacks

// Called when an asynchronous request registered with the kernel completes.
using TReguestCompletionEvent = TMethodEvent<IAsyncExecutor*>;
// Called while the kernel waits for the server, with the wait's state and a hint text.
using TServerWaitEvent = TMethodEvent<IWaitState*, const std::string&>;
using TSavepointListener = TMethodEvent<>;
// Every module library's export "CreateModule": stores the module (one reference, the caller's)
// into *module, or nil.
using TCreateModuleProcedure = void (*)(IUnknown** module, const TVersionInformation& exeVersion) noexcept;

// ---------------------------------------------------------------------------------------------
// Interfaces, in declaration order

// The crash-recovery local copies of designers: one file per node in the private autosave folder
// of the current server connection. Times are days since 1899-12-30.
class IAutosaveAssistant : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{57EC6EDA-F2EB-43D6-9912-13D5D38EF66C}");
    // Creates the folder when missing (raises when it cannot) and gives it and the file name.
    virtual void CreateAutosaveFilePath(std::string& Folder, std::string& Name, double NodeID) = 0;
    // The same folder and name without creating anything; true when the file exists.
    virtual bool LocalCopyExists(std::string& Folder, std::string& Name, double NodeID) = 0;
    // The node's content time read fresh from the server; false, Time unchanged, when unreadable.
    virtual bool GetNodeModificationTime(double& Time, double NodeID) = 0;
    // The version text of the server of the current connection.
    virtual void GetServerVersion(std::string& Version) = 0;
    virtual void DeleteLocalCopy(double NodeID) = 0;
    // Whether a form being run continues from its local copy.
    virtual bool ShowLocalCopyConfirmForm(double ServerTime, double LocalTime) = 0;
    // Whether a designer continues from its local copy (true) or loads the server's content.
    virtual bool ShowLocalCopyConfirm(double FileTime, double StoredTime, double NodeID) = 0;

protected:
    ~IAutosaveAssistant() = default;
};
// A text control that takes the characters picked in the special-symbols window.
class ISpecSymsInserter : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{EF80BFC9-BBA0-4E73-9C7A-CDBC2DED9FD6}");
    // Inserts ch at the caret and marks the control modified.
    virtual void InsertSpecSymbol(char16_t ch) = 0;
    // The control itself (a widget), whose window owns the special-symbols window.
    virtual QObject* GetControl() = 0;

protected:
    ~ISpecSymsInserter() = default;
};
// The kernel's one special-symbols window and the inserter it serves.
class ISpecSymsFormShower : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{A69C2396-999A-44F2-BBAF-D1B9E3E7EAF7}");
    virtual void ShowForm() = 0;
    virtual void FreeForm() = 0;
    // nil clears the inserter.
    virtual void SetInserter(ISpecSymsInserter* inserter) = 0;

protected:
    ~ISpecSymsFormShower() = default;
};
// Told once when the kernel is finalised, or at once when it registers afterwards.
class IFinalizeKernelListener : public IUnknown {
public:
    virtual void KernelFinalized() noexcept = 0;

protected:
    ~IFinalizeKernelListener() = default;
};
// The kernel and service locator, implemented by the main program and reached through
// QuorvelKernel. Results that are interfaces are new references the caller owns.
class IKivoraKernel : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{0B8207F8-17B3-470C-A18D-6AAFA2B5BAF1}");
    // The session created at start-up.
    virtual ComPtr<IKivoraSession> GetKivoraSession() = 0;
    // The ini environment of the Modules folder.
    virtual ComPtr<IIniEnvironment> GetIniEnvironment() = 0;
    virtual ComPtr<IImageManager> GetImageManager() = 0;
    virtual void RegisterReguestCompletion(IAsyncExecutor* executor, TReguestCompletionEvent handler) = 0;
    virtual void UnregisterReguestCompletion(IAsyncExecutor* executor, TReguestCompletionEvent handler) = 0;
    // The named component asked for iid into *component; nil when there is none or it lacks iid.
    virtual void GetComponent(const std::string& name, const GUID& iid, void** component) = 0;
    // The named module (loaded on first need) asked for iid; nil when it is missing or lacks iid.
    // A module that cannot be loaded raises.
    virtual void GetModule(const std::string& name, const GUID& iid, void** module) = 0;
    virtual ComPtr<IImageSelector> CreateImageSelector() = 0;
    virtual ComPtr<IConfiguration> CreateConfiguration() = 0;
    // The kernel's image list for that size, made on first request and kept by the kernel.
    virtual void GetImageList(QObject*& imageList, TImageSize size) = 0;
    virtual ComPtr<IGlobalConsts> GetGlobalConsts() = 0;
    virtual TUserUiSettings GetUserUiSettings() = 0;
    virtual void SetServerWaitCallback(TServerWaitEvent callback) = 0;
    virtual void ShowAbout() = 0;
    // True in the non-interactive batch run.
    virtual bool IsBatchMode() = 0;
    virtual ComPtr<ISecurityManager> GetSecurityManager() = 0;
    virtual void SpawnDebuggerProcess(int32_t port, double nodeId) = 0;
    virtual void ShowDebuggerConnectionParameters(int32_t port, double nodeId) = 0;
    virtual std::string GetDatabaseName() = 0;
    virtual ComPtr<IGlobalConstantsResolver> GetGlobalConstantsResolver() = 0;
    virtual ComPtr<IAutosaveAssistant> GetAutosaveAssistant() = 0;
    virtual void SetAutosaveOptions(TAutoSaveOptions options) = 0;
    virtual TAutoSaveOptions GetAutosaveOptions() = 0;
    // The wait window's task listener, made on first request; one reference into *listener.
    virtual void TaskListener(ITaskListener** listener) = 0;
    // A new constants object for that node.
    virtual ComPtr<IGlobalConsts> CreateGlobalConsts(double nodeId) = 0;
    virtual ComPtr<ISpecSymsFormShower> GetSpecSymsFormShower() = 0;
    virtual std::string PullServerLog() = 0;
    virtual TKernelStage Stage() = 0;
    virtual std::string GetCaptionPrefix() = 0;
    // The application's own configuration.
    virtual ComPtr<IConfiguration> AppConfig() = 0;
    // Registry key paths for loading and for storing per-user settings.
    virtual std::string GetLoadRegPath() = 0;
    virtual std::string GetStoreRegPath() = 0;
    // After the kernel's finalization a new listener is told at once.
    virtual void RegisterFinalizeKernelListener(IFinalizeKernelListener* listener) = 0;
    virtual void RemoveFinalizeKernelListener(IFinalizeKernelListener* listener) = 0;
    virtual ComPtr<IImageSelector> CreateWebImageSelector() = 0;
    // The server version of the connection (8-bit text).
    virtual std::string GetServerVersion() = 0;
    // Calls every savepoint listener; a nested call is refused and logged.
    virtual void MakeSavepoint() = 0;
    virtual void RegisterSavepointListener(TSavepointListener listener) = 0;
    virtual void UnregisterSavepointListener(TSavepointListener listener) = 0;
    virtual bool IsExperimentalFeaturesUnlocked() = 0;
    virtual void SetExperimentalFeaturesUnlocked(bool value) = 0;
    // The program's icon at size x size pixels.
    virtual void GetMainIcon(int32_t size, QIcon& icon) = 0;
    virtual ComPtr<IQuorvelZNLauncher> GetQuorvelZNLauncher() = 0;
    virtual bool CanPerfomDebugActions() = 0;
    virtual bool DebugActionsEnabled() = 0;
    virtual bool VerboseDiagnostic() = 0;
    virtual void CollectImageStatistics(TImageStatisticMode mode) = 0;

protected:
    ~IKivoraKernel() = default;
};
// A control that knows the client's kernel (a grid whose editor offers the special symbols).
class IKernelProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{916D1D4C-F1E5-4F45-815B-CEA09D8E7415}");
    virtual ComPtr<IKivoraKernel> GetKernel() = 0;

protected:
    ~IKernelProvider() = default;
};
// The contract of every module. Implemented by the built-in modules and by each module library;
// nothing throws across it.
class IModule : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{D99B21B3-A09C-4C55-91A2-7D397CEF0C87}");
    // Hands the module the kernel.
    virtual void Init(IKivoraKernel* kernel) noexcept = 0;
    // Called at the kernel's finalization; the module must not use the kernel afterwards.
    virtual void Done() noexcept = 0;
    virtual std::string InternalName() noexcept = 0;
    // The record that the version handshake checks.
    virtual TVersionInformation GetVersionInformation() noexcept = 0;
    // The module's component of that name, nil when it has none.
    virtual ComPtr<IUnknown> GetComponent(const std::string& name) noexcept = 0;

protected:
    ~IModule() = default;
};
// An action of a module that toolbars and menus name by its id.
class IModuleAction : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{5ED17E68-8789-42A1-AE7A-3CC5A7EFF972}");
    virtual void Invoke(int32_t Action) noexcept = 0;

protected:
    ~IModuleAction() = default;
};
// The toolbars and panels of one window, kept by its user-interface manager; a reference counts
// on the configuration that made the manager.
class IToolbarManager : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{7BD131B2-0459-48A2-AA06-A1CD1B4BE452}");
    // Shows or hides the window's docks.
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() = 0;
    // A dockable window of the window under a name; manage: its placement is kept.
    virtual void RegisterToolbar(const std::string& name, QWidget* toolbar, bool manage) = 0;
    virtual void UnRegisterToolbar(QWidget* toolbar) = 0;
    // Kind 0: the window-list submenu; 1: the toolbars submenu; other kinds are ignored.
    virtual void RegisterSubMenu(int32_t kind, QMenu* item) = 0;
    // The registered window of that exact name, nil when none.
    virtual QWidget* GetToolbarByName(const std::string& name) = 0;

protected:
    ~IToolbarManager() = default;
};
// A per-user configuration kept on the server: one kind loaded, its topics (byte blocks, plain or
// bound to a metadata node) read and set, and stored back. Errors of the server are raised.
class IConfiguration : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{E8504CFC-3FE5-4A90-9E7E-7A7376003433}");
    // The user's configuration of a kind (TKivoraConfigurationType); nothing without a login or
    // for a kind without a name.
    virtual void Load(int32_t kind) = 0;
    // The kind's global configuration.
    virtual void LoadGlobal(int32_t kind) = 0;
    // Nothing loaded, or no topics.
    virtual bool IsEmpty() = 0;
    // Sends the loaded content whether it changed or not.
    virtual void Store() = 0;
    // Restores a window's placement and toolbars from its topics. options: 1 the placement stays,
    // 2 the toolbars stay unless 8, 4 never maximized, 8 toolbars even without a window name.
    // actions may be nil.
    virtual void GetUIMetrics(std::string_view windowName, QWidget* form, const std::vector<QAction*>* actions,
                              uint32_t options, double nodeID) = 0;
    // Keeps a window's placement (unless option 1) and toolbars (unless option 2) in its topics;
    // stores nothing.
    virtual void SetUIMetrics(QWidget* form, uint32_t options, double nodeID) = 0;
    virtual std::vector<uint8_t> GetTopic(std::string_view name) = 0;
    virtual void SetTopic(std::string_view name, std::vector<uint8_t> bytes) = 0;
    // The topic as text in the compact form (code page 1251, else the marker and UTF-8).
    virtual std::string GetTopicAsString(std::string_view name) = 0;
    virtual void SetTopicAsString(std::string_view name, std::string_view text) = 0;
    // The toolbar manager of a window whose metrics were restored; nil otherwise.
    virtual ComPtr<IToolbarManager> GetToolbarManager(QWidget* form) = 0;
    virtual std::vector<uint8_t> GetNodeTopic(std::string_view name, double nodeID) = 0;
    virtual void SetNodeTopic(std::string_view name, std::vector<uint8_t> bytes, double nodeID) = 0;
    // Local topics keep nothing.
    virtual std::vector<uint8_t> GetLocalNodeTopic(std::string_view name, double nodeID) = 0;
    virtual void SetLocalNodeTopic(std::string_view name, std::vector<uint8_t> bytes, double nodeID) = 0;
    // The last restore of toolbars found no stored toolbar metrics.
    virtual bool IsToolbarMetrixEmpty() = 0;
    // The folder view of a topic; while nothing is loaded, one stand-in folder whatever the name.
    virtual TConfFolder& GetConfFolder(std::string_view name, double nodeID) = 0;
    // Sends the loaded content when some topic changed since it was loaded or stored.
    virtual void StoreIfModified() = 0;

protected:
    ~IConfiguration() = default;
};
// The folders of the scheme libraries and templates and the dialog that changes them.
class ISettingUpGroupPaths : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{CDCC37CE-80D3-435A-8DCE-233988E121E0}");
    // Decides the folders from the defaults and the per-user group-paths file; once, at start-up.
    virtual void ConfigureGoupPaths() = 0;
    // false when the user cancelled or the folders were never configured.
    virtual bool ExecuteSettingUpGroupPathsDialog() = 0;

protected:
    ~ISettingUpGroupPaths() = default;
};
// A single-instance form that others may ask to close; the close is queued.
class IClosableSingleForm : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{46AAC770-2865-49EC-90D8-CDDFF7FD97B9}");
    virtual void CloseForm() = 0;

protected:
    ~IClosableSingleForm() = default;
};
// Keeps a dialog's placement and its own data (per metadata node) in a window's configuration.
class IDialogConfiguration : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{F793387C-2B95-4E51-8E2B-097950AD492B}");
    // Restores the dialog's placement; custom_data becomes the dialog's stored data (emptied first).
    virtual void GetDialogMetrics(QWidget* dialog, std::vector<uint8_t>& custom_data, double nodeId) = 0;
    // Keeps the placement and a non-empty custom_data, and stores the configuration.
    virtual void SetDialogMetrics(QWidget* dialog, const std::vector<uint8_t>& custom_data, double nodeId) = 0;

protected:
    ~IDialogConfiguration() = default;
};
KIV_INTERFACE(IConfigurationHolder, IUnknown, "{59F31CD2-ADBF-462F-BC24-A76C0FDBE0C9}");  // 1
// The global constants of one owner: positions 0 to 6 are the seven system constants, the
// loaded ones follow. Reads of an id that names no constant give a zero value in the null and
// ignored state. Loading errors of the server are raised.
class IGlobalConsts : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{EAB8BFE2-1E96-4C98-A079-D0B925618C6A}");
    virtual int32_t GetCount() = 0;
    virtual void GetDescriptorByIndex(int32_t const_index, TConstDescriptor& descriptor) = 0;
    virtual void GetDescriptorByID(int32_t id, TConstDescriptor& descriptor) = 0;
    virtual void GetInt(int32_t const_id, int32_t& value, TConstState& state) = 0;
    virtual void GetDouble(int32_t const_id, double& value, TConstState& state) = 0;
    // The text in the ANSI code page.
    virtual void GetString(int32_t const_id, std::string& value, TConstState& state) = 0;
    virtual void GetDateTime(int32_t const_id, double& value, TConstState& state) = 0;
    virtual void GetValue(int32_t const_id, TConstValueContainer& value) = 0;
    // The next access loads everything again.
    virtual void RefreshCache() = 0;
    // The resolved block that requests carry, as bytes.
    virtual std::vector<uint8_t> GetResolvedConstantContent() = 0;

protected:
    ~IGlobalConsts() = default;
};
// The image store: images and icons by id. Icons handed out are copies of the store's own.
class IImageManager : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{3128E3B4-4623-449E-9322-2093258AC0C0}");
    // The sizes in which the image exists; empty for an id that names no image.
    virtual void GetImageSizes(int32_t ImageID, TImageSizes& Sizes) = 0;
    // Draws the image with its top-left corner at X, Y; a disabled one greyed.
    virtual void Draw(int32_t ImageID, QPainter* Canvas, int32_t X, int32_t Y, TImageSize Size, bool Enabled,
                      bool UseCollectionIcons) = 0;
    // Draws the icon stretched to a square of that width.
    virtual void DrawByWidth(int32_t ImageID, QPainter* Canvas, int32_t X, int32_t Y, int32_t Width,
                             bool UseCollectionIcons) = 0;
    virtual bool HasImageSize(int32_t ImageID, TImageSize Size) = 0;
    // The id of the standard image of that name; false and 0 when there is none.
    virtual bool FindImageByName(const std::string& Name, int32_t& ImageID) = 0;
    // The 16-pixel icon into icon (null when there is none).
    virtual void GetSmallIcon(int32_t ImageID, QIcon& icon) = 0;
    // The 32-pixel icon into icon (null when there is none).
    virtual void GetLargeIcon(int32_t ImageID, QIcon& icon) = 0;
    // The colour (a TColor) transparent in the image at that size; false for icons and unknown ids.
    virtual bool GetTransparentColor(int32_t ImageID, TImageSize Size, uint32_t& Color) = 0;
    // True for an icon image or a collection icon.
    virtual bool IsIconImage(int32_t ImageID) = 0;
    // The icon of that size into icon, collection icons first (null when there is none).
    virtual void GetIcon(int32_t ImageID, TImageSize Size, QIcon& icon) = 0;
    // The icon of that size of the standard images only.
    virtual void GetStandardIcon(int32_t ImageID, TImageSize Size, QIcon& icon) = 0;
    // The standard image's declared name; empty when no standard image has the id.
    virtual std::string GetImageFileName(int32_t ImageID) = 0;
    // The image's tags, words separated by blanks.
    virtual std::string GetImageTags(int32_t ImageID, TImageManagerExtraTagsType Mode) = 0;
    // Registers a collection icon: ICO bytes, or SVG text for itSvg.
    virtual void InitCollectionIcon(int32_t ImageID, const std::vector<uint8_t>& Content, const std::string& Tags,
                                    TIconType IconType) = 0;
    // Moves a collection icon to another id; a NewID of 0 or less removes it.
    virtual void ReInitCollectionIcon(int32_t OldID, int32_t NewID) = 0;
    virtual void SetCollectionIconTags(int32_t ImageID, const std::string& Tags) = 0;
    // The node ids of the icon collections.
    virtual std::vector<double> GetCollectionIconIDs() = 0;
    // The name and icon ids of one collection; both empty when there is none.
    virtual void GetCollectionIconInfo(double CollectionID, std::string& Name, std::vector<int32_t>& IconIDs) = 0;

protected:
    ~IImageManager() = default;
};
// An image list over the image store whose indexes are image ids.
class IVirtualImageList : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{A1FBFA38-B4D5-466D-9E7B-69302EAF0D0D}");
    virtual void DisableCollectionIcons() = 0;
    virtual void EnableCollectionIcons() = 0;
    // The image at the list's size into Png, an image the caller passes; false for an icon
    // image the store has no icon of.
    virtual bool GetPngImage(int32_t ImageID, QImage& Png) = 0;

protected:
    ~IVirtualImageList() = default;
};
// A modal image picker over the image store; its settings persist between its runs.
class IImageSelector : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{C1ED196E-53D8-4554-8AAF-EE7505E5440B}");
    // Shows the picker: true with the chosen image and the size of its group.
    virtual bool Execute(int32_t& ImageID, TImageSize& Size) = 0;
    // Makes the image the current cell; Unused is not read (callers pass 0); only the tab TabIndex
    // when it is 0 or more, only the standard tabs when StandardOnly.
    virtual void SetSelection(int32_t ImageID, int32_t Unused, bool StandardOnly, int32_t TabIndex) = 0;
    // Restricts the sizes offered; an empty set offers all three small sizes.
    virtual void SetStdSize(TImageSizes Sizes) = 0;
    // Places the window; a width or height not above the minimum (200) is not applied.
    virtual void SetWindowPosition(int32_t Left, int32_t Top, int32_t Width, int32_t Height) = 0;

protected:
    ~IImageSelector() = default;
};
KIV_INTERFACE(IImageViewer, IUnknown, "{F737FC9D-B0E0-45AB-8CED-E149E36959E7}");    // 7
KIV_INTERFACE(IImageObserver, IUnknown, "{268113D9-DB2C-4B1F-AD83-4035DD5799C5}");  // 4
KIV_INTERFACE(IFormIconImage, IUnknown, "{12EA9019-10D5-46DC-A493-EC4A9C888AE5}");  // 1
// Runs a command of a module on a node of one of the module's node types. Param is the start
// parameter of a batch or start-up run (empty otherwise); the error of a failed command is the
// result, nil on success.
class INodeAction : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{7B1E7B7B-ECE3-493E-8B93-E7225FF884B2}");
    virtual ComPtr<IError> Invoke(int32_t CommandID, const TNodeDescriptor& Descriptor, const std::string& Param,
                                  int32_t Options) noexcept = 0;

protected:
    ~INodeAction() = default;
};
KIV_INTERFACE(INodeContentDesigner, IUnknown, "{50213878-A7B6-4F54-80D1-0DD14B85A8D5}");  // 1
// Makes the content of a node that the tree has just created from another node (kind 7: a launch
// node of Source). Served by the module "database", outside this program.
class INodeConstructor : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{5586A037-2CC1-44E8-B77C-1184CBCE8CD4}");
    virtual void Construct(int32_t Kind, const TNodeDescriptor& Node, const TNodeDescriptor& Source) = 0;

protected:
    ~INodeConstructor() = default;
};
// Lets the user pick a node of the metadata tree; the settings of a picker persist between its runs.
class INodeSelector : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{6C47E573-46A7-4F96-A6BE-C0D081541968}");
    // Filter: the node types that may be picked (empty: all); ANodeID: the node to start on.
    virtual bool Init(const std::vector<int32_t>& Filter, double ANodeID, bool forCreating) = 0;
    // Shows the picker modally; true when the user confirmed a node.
    virtual bool Execute() = 0;
    // The chosen node, else the node to start on.
    virtual double NodeID() = 0;
    // The chosen node's full name.
    virtual std::string NodePath() = 0;
    // The record of the node selected in the picker when it closed; cleared when there is none.
    virtual void GetNodeInfo(TKivNodeInfo& NodeInfo) = 0;
    // The name of the node selected in the picker when it closed; empty before the first run.
    virtual std::string NodeName() = 0;
    // The node shown as the root; 0 for the tree's root.
    virtual void SetRootNode(double rootNodeID) = 0;
    // What the user typed as the new node's name; empty before the first run.
    virtual std::string UserTypedNodeName() = 0;
    // The node the picker's home jump goes to; 0 for none.
    virtual void SetHomeNode(double NodeID) = 0;

protected:
    ~INodeSelector() = default;
};
// The one metadata tree window of the client, made on demand, and the node pickers. Every
// operation that needs the window does nothing (false, 0, nil) while the browser is disabled.
class ITreeBrowser : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{7BDD9795-16FF-4D4E-8B31-EA4421FBC667}");
    virtual void ShowTree() = 0;
    // Shows the tree; the native handle of the window's parent, 0 when it has none.
    virtual uintptr_t ActivateHandle() = 0;
    // A new selector that starts at the node selected in the tree (0 without a window).
    virtual ComPtr<INodeSelector> GetNodeSelector() = 0;
    // Selects and shows the node in the tree window; false when there is no window.
    virtual bool ShowNode(double node_id, bool DontUpdateNodePropsNode) = 0;
    virtual void RefreshSelectedNode() = 0;
    virtual void RefreshNode(double node_id) = 0;
    virtual bool IsTreeBrowserEnabled() = 0;
    // Disabling frees the window and puts every document in a window of its own.
    virtual void SetTreeBrowserEnabled(bool value) = 0;
    // The tree window's dockable panel for node editors; nil while disabled.
    virtual QWidget* GetUserEditorPanel() = 0;
    virtual bool IsTreeBrowserActive() = 0;
    virtual void SetTreeBrowserActive(bool value) = 0;
    // Shows the tree unless a window exists that has shown it once.
    virtual void ShowIfNotShown() = 0;

protected:
    ~ITreeBrowser() = default;
};
// The records of one folder, read once: a snapshot that never reloads.
class ITreeFolder : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{D2F85E06-47F6-4319-93D6-5C635844491B}");
    // A copy of the record at index, 0 to NodeCount() - 1.
    virtual void GetNodeInfo(int32_t Index, TKivNodeInfo& NodeInfo) = 0;
    virtual int32_t NodeCount() = 0;
    virtual double GetFolderID() = 0;
    // The first record whose text equals Name exactly (letter case counts); -1 when none does.
    virtual int32_t IndexOf(const std::string& Name) = 0;

protected:
    ~ITreeFolder() = default;
};
// A cache that its owner frees: references to it count nothing.
class ICache : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{192C22C8-EB4B-46AA-A9DB-CCEE29CA7458}");
    // Forgets everything.
    virtual void Invalidate() = 0;
    virtual TCacheStatistics GetCacheStatistics() = 0;

protected:
    ~ICache() = default;
};
// The metabase module's cache of node records.
class INodeInfoCache : public ICache {
public:
    static constexpr GUID IID = MakeGuid("{E1B515F3-463E-4DB8-AB13-F53B5A86258F}");
    // Starts fetching the node in the background unless a usable fetch runs or a fresh entry
    // covers opt.
    virtual void Prefetch(double id, tmOptions opt) = 0;
    virtual TNodeInfoCacheStatistics Statistics() = 0;
    virtual void InvalidateNode(double nodeId) = 0;
    // Notes the node for the next batch.
    virtual void CacheNodeInfo(double id) = 0;
    // Sends the batch and stores what comes back.
    virtual void PrefetchCachedNodeInfo() = 0;
    // Notes the nodes that tagged content refers to; perform sends the batch at the end.
    virtual void CacheDatamodelStream(TTaggedReader& reader, bool perform) = 0;
    virtual void CacheDatamodelContent(const std::vector<uint8_t>& content, bool perform) = 0;

protected:
    ~INodeInfoCache() = default;
};
// A node-information request under way.
class IAssyncNodeInfo : public IUnknown {
public:
    virtual double NodeID() = 0;
    virtual TNodeInfoAssyncState GetState() = 0;
    // The record once the request is over and answered one; nil before that and after a failure.
    virtual PKivNodeInfo GetNodeInfo() = 0;
    virtual std::string GetError() = 0;
    virtual tmOptions GetOptions() = 0;

protected:
    ~IAssyncNodeInfo() = default;
};
// A node's content opened in an outside program as a local file: its path, the key under which
// the tracking-files system watches it, and the conversion of the file's bytes into the content
// to store in the node (an empty result: nothing can be saved).
class IExFileModifier : public IUnknown {
public:
    virtual std::string GetFileName() = 0;
    virtual void GetTrackingKey(TTrackingFileKey& key) = 0;
    virtual void FileToContent(const void* data, int64_t size, std::vector<uint8_t>& bytes) = 0;

protected:
    ~IExFileModifier() = default;
};
// The rows of the tree window's search results, for other parts to add and read.
class IFindInTree : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{9CD99A8D-FE17-4272-B973-9045BF4B622D}");
    // Adds the node unless it is listed; 0 stands for the tree's selected node.
    virtual void InsertNodeToGrid(double NodeID) = 0;
    // Removes the first row of the node, if any.
    virtual void RemoveNodeFromGrid(double NodeID) = 0;
    // The ids of the rows in row order.
    virtual TNodeIDDynArray GetNodeIDs() = 0;

protected:
    ~IFindInTree() = default;
};
// The node service of the module "metabase". Failures are raised as exceptions, except by
// ModifyNode, which answers its error.
class ITreeManipulator : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{C4A650B9-6EBD-43FE-8F49-8A4B9692ACA9}");
    // Called with each node found; setting stop ends the search.
    using TNodeVisitor = std::function<void(double nodeId, bool& stop)>;

    virtual ComPtr<ITreeFolder> CreateFolder(double parent_id, const std::string& name) = 0;
    virtual double CreateNode(double parent_id, int32_t node_type, const std::string& name,
                              const TCreateNodeParams* cnp) = 0;
    virtual void OpenNode(double node_id, int64_t& cntStamp, std::vector<uint8_t>& content) = 0;
    virtual ComPtr<ITreeFolder> OpenFolder(double node_id) = 0;
    // False when the node is unknown.
    virtual bool GetNodeInfo(double NodeID, TKivNodeInfo& NodeInfo, tmOptions Options) = 0;
    virtual double CreateSymLink(double parent_id, double LinkedNodeID, const std::string& SymLinkName) = 0;
    virtual void CreateIdentifiedNode(double node_id, double parent_id, int32_t node_type, const std::string& name,
                                      const TCreateNodeParams* cnp) = 0;
    virtual ComPtr<IAssyncNodeInfo> GetNodeInfoAssync(double node_id, tmOptions Options) = 0;
    virtual ComPtr<IError> ModifyNode(double node_id, const TModifyNodeParams& params) = 0;
    virtual void LockNode(double node_id) = 0;
    virtual TLockNodeResult TryLockNode(double node_id) = 0;
    virtual void UnlockNode(double node_id) = 0;
    virtual void LockRecord(double node_id, double record_id) = 0;
    virtual TLockNodeResult TryLockRecord(double node_id, double record_id, const std::string& nodeTypeName) = 0;
    virtual void UnlockRecord(double node_id, double record_id) = 0;
    virtual void UnlockAsync(double node_id, double record_id) = 0;
    virtual void RunNode(double node_id) = 0;
    virtual TKivNodeActionArray GetNodeActions(double node_id) = 0;
    virtual TKivNodeDrawInfo GetNodeDrawInfo(double nodeId) = 0;
    virtual TAuditEvent RegistrateAuditEvent(double nodeId, int32_t code, int32_t kind, const std::string& remark,
                                             double recId) = 0;
    virtual void UpdateCompleteAuditEvent(const TAuditEvent& audit) = 0;
    virtual void FindNodesByType(const TNodeVisitor& visitor, int32_t node_type, double start_from) = 0;
    virtual ComPtr<INodeInfoCache> GetNodeInfoCache() = 0;
    virtual void TrackExternalFile(IExFileModifier* efm) = 0;
    // Nil when the tree window does not exist.
    virtual ComPtr<IFindInTree> GetFindInTree() = 0;

protected:
    ~ITreeManipulator() = default;
};
KIV_INTERFACE(IExChangeManager, IUnknown, "{ADB51D61-F820-4065-ADFC-A93E7FC3EEDF}");  // 11
KIV_INTERFACE(IExFilesSaver, IUnknown, "{496C09D8-F241-443A-B96C-2F0352292719}");     // 6
// Reads back the files that the outside-files saver wrote. Lives in a module outside this system.
class IExFilesLoader : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{0F1E89CE-8285-469B-A52E-98E742956B60}");
    // The files held by the reader's data into files (options is reserved: nil); false when the
    // data cannot be read back.
    virtual bool LoadFiles(TTaggedReader& reader, IUnknown* options, TExFilesArr& files) noexcept = 0;

protected:
    ~IExFilesLoader() = default;
};
KIV_INTERFACE(INodeTypeFilterFactory, IUnknown, "{10146B53-5FE5-4FE6-BBC7-D2330D3B383A}");  // 1
// Access rights as the server holds them. Server errors are raised.
class ISecurityManager : public IUnknown {
public:
    // The access-control entries of a node; none in an offline session.
    virtual void GetAclEntries(const TExecutorContext& context, double node_id, TAclEntryDynArray& entries) = 0;
    // The mask the entries give the current user; every bit in an offline session.
    virtual void GetAccessMask(const TExecutorContext& context, const TAclEntryDynArray& entries, uint32_t& mask) = 0;

protected:
    ~ISecurityManager() = default;
};
// How a node is opened outside this client: run, or shown ("go to").
enum TQuorvelZNLaunchMethod : int32_t { qznltExecute, qznltGoto };
using TQuorvelZNLaunchMethods = uint32_t;  // SetOf<TQuorvelZNLaunchMethod>
// Opens a node in another client edition or in the web client through a browser. A menu is the
// submenu the host shows; its own action carries the current target's icon and title.
class IQuorvelZNLauncher : public IUnknown {
public:
    // Runs the node in the current target; a failure raises "Ошибка запуска " with the target.
    virtual void RunNode(double NodeId) = 0;
    // Shows the node in the current target; a failure raises as it came.
    virtual void GotoNode(double NodeId) = 0;
    // Adds the action and target items under Item; a menu is filled once.
    virtual void FillMenu(QMenu* Item, TQuorvelZNLaunchMethods Methods) = 0;
    // Remembers the node and brings Item and its items up to date (hidden without a target).
    virtual void UpdateMenu(QMenu* Item, double NodeId) = 0;

protected:
    ~IQuorvelZNLauncher() = default;
};
// A display format of values (15 operations; the format units declare those after the seventh).
// Values are the house's variants (QVariant).
class IFormat : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{6B8A6EA7-22E6-4E91-97EF-5520C5BCBC11}");
    virtual int32_t GetID() = 0;
    // The data type the format is made for.
    virtual int32_t GetDataType() = 0;
    // The value as text.
    virtual void FormatValue(const QVariant& value, std::string& text) = 0;
    // The name a user picks the format by.
    virtual void GetName(std::string& name) = 0;
    // The text read as a value: a non-numeric result (numbers) or Null (date-times) is none.
    virtual void ParseValue(const std::string& text, QVariant& value) = 0;
    // Whether a text is one the format can read.
    virtual bool IsValidText(const std::string& text) = 0;
    // The edit mask of masked edits.
    virtual void GetEditMask(std::string& mask) = 0;

protected:
    ~IFormat() = default;
};
KIV_INTERFACE(IConstrainedFormat, IUnknown, "{314ACB1D-6ED6-47BD-85CC-4906B6C6D8EA}");  // 2
// A format that edits its values in a dialog of its own (2 operations; the format units declare
// the second).
class IFormatDialog : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{CD32ED16-A137-4CD0-9CC6-46E4E2B51E8D}");
    // Edits value in the dialog at the screen rectangle; true when the user confirmed.
    virtual bool EditValue(QVariant& value, const TRect& rect) = 0;

protected:
    ~IFormatDialog() = default;
};
KIV_INTERFACE(IFormatSpin, IUnknown, "{45F825CA-CC9C-4A89-A185-77B62BB5BA04}");    // 2
KIV_INTERFACE(IProxyFormat, IUnknown, "{99F519DB-6948-429D-B735-0B108B40F774}");   // 10
KIV_INTERFACE_NO_IID(IFormatOptionsChange, IUnknown);                              // 1
KIV_INTERFACE(IDesignFormat, IUnknown, "{0A9AC6E1-F42C-46AE-85A3-29AFA0E0A098}");  // 5
// A format that draws an image with the text (3 operations; the format units declare those after
// the first).
class IExtendedFormat : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{3C232207-9252-4FDC-B83E-99366D8D5EFC}");
    // The value's text and the index of its image in the kernel's small list (-1: none).
    virtual void FormatValueEx(const QVariant& value, std::string& text, int32_t& imageIndex) = 0;

protected:
    ~IExtendedFormat() = default;
};
// Marks date formats (5 operations; the format units declare those after the second).
class IDateFormat : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{551CE3A8-D770-4FB3-8D54-4875DF23FDF9}");
    // The date-time a text gives under the format; false when it gives none. May raise.
    virtual bool TextToDate(const std::string& text, double& date) = 0;
    // The value stored for a date picked in a date dialog.
    virtual void DateToValue(double date, QVariant& value) = 0;

protected:
    ~IDateFormat() = default;
};
// The settings of a number format (7 operations; the last is declared by the format units).
class INumberFormat : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{FF5C33F6-7289-463E-AD1E-F804D5720213}");
    virtual int32_t GetScale() = 0;
    virtual void SetScale(int32_t scale) = 0;
    virtual bool GetKeepTailZero() = 0;
    virtual void SetKeepTailZero(bool keep) = 0;
    virtual bool GetSeparateThousand() = 0;
    virtual void SetSeparateThousand(bool separate) = 0;

protected:
    ~INumberFormat() = default;
};
KIV_INTERFACE(IPortionFormat, IUnknown, "{9DA0DA22-A6D1-44CC-98D8-CAF393023B8B}");  // 2
KIV_INTERFACE(IFormatPainter, IUnknown, "{E4558164-AA96-4436-8602-D1571E298211}");  // 3
// Makes format objects (6 operations; those after the second are declared by the format units).
class IFormatManager : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{2A1D5014-8EF3-41AB-A41B-1993611733E4}");
    // The format that stored format parameters describe.
    virtual void CreateFormatFromParams(ComPtr<IFormat>& format, const std::vector<uint8_t>& params) = 0;
    // The format of an id for a data type; id 0 asks for the data type's default format. options
    // is the format's option data, 0 for none.
    virtual void CreateFormat(int32_t id, ComPtr<IFormat>& format, int32_t options, int32_t dataType) = 0;

protected:
    ~IFormatManager() = default;
};
KIV_INTERFACE(IFormatProvider, IUnknown, "{8517D7A9-7F0C-46F7-BFF7-8D922F5C45B6}");  // 3
KIV_INTERFACE(IDropFiles, IUnknown, "{B5C956C7-4FDD-4BEB-A47D-AF775BD24B3D}");       // 1
// A drag source that carries metadata nodes.
class IDragNodeIDContainer : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{D0C1CDC3-9868-40D8-82AE-938B13C33AD5}");
    virtual TNodeIDDynArray GetDragNodeIDs() = 0;

protected:
    ~IDragNodeIDContainer() = default;
};
KIV_INTERFACE(IDiffViewerFactory, IUnknown, "{42877FC8-2457-42C4-AE9F-2A8CBB1866FA}");                // 1
KIV_INTERFACE(IDiffViewer, IUnknown, "{5BFF2E34-D45C-4631-9B98-BDFAC54CAE30}");                       // 5
KIV_INTERFACE(IScriptHistoryRepresenter, IUnknown, "{CFF1BD72-964C-4644-945B-617EBD5CD182}");         // 4
KIV_INTERFACE(IScriptHistoryRepresenterFactory, IUnknown, "{76890481-F3F3-4A19-8369-F13112A9DBC9}");  // 1
// The SQL console of the component "database".
class ISqlConsoleFactory : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{CCE84AE6-2D50-4AD1-AFD5-2806BB4FD2D4}");
    // Opens a console on the statement, for its node (0: none), in that database.
    virtual void OpenSqlConsole(const std::string& sql, double nodeId, double databaseId) = 0;

protected:
    ~ISqlConsoleFactory() = default;
};
// The messenger's window. A client is given by its pair (client number, session id); both 0
// stand for every connected client.
class IMessengerUI : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{103380F5-E01D-48A0-AD8C-B37B7F8BE0C6}");
    // Opens the page for all when there is no page, then shows the window.
    virtual void ShowMessenger() = 0;
    // Makes the page of that one client (or of all) the active page, opening one when none fits.
    virtual void OpenPage(int32_t clientId, double sessionId) = 0;
    // The editor of the active page takes the text; nothing is sent.
    virtual void SetMessageText(const std::string& text) = 0;

protected:
    ~IMessengerUI() = default;
};
// The messenger's engine: the clients connected to the server, sending to them, the messages the
// server pushes, this run's messages and the stored history. Errors of the server's requests are
// raised as exceptions. GUI thread only.
class IMessengerCore : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{4CE68EFB-0774-47BF-B20C-1E298ECDE2F3}");
    // The connected clients, this client not among them; an empty list is asked for first, at
    // most once a second.
    virtual void GetClients(TMessengerClientList& clients) = 0;
    virtual void RefreshClients() = 0;
    // The connected client of that pair with the user's name and image; a zero record when both
    // are 0 or no connected client is that one.
    virtual void FindClient(int32_t clientId, double sessionId, TMessengerClientInfoExt& info) = 0;
    // The user's name and image, and the user's connected client when there is one.
    virtual void FindClientEx(double userId, TMessengerClientInfoExt& info) = 0;
    // Copies of the stored messages not older than since that concern one of the users (any
    // message when userIds is empty).
    virtual void GetMessages(const std::vector<double>& userIds, double since, TMessengerMessageList& list) = 0;
    // The same of this run's messages, without a date.
    virtual void GetMessagesEx(const std::vector<double>& userIds, TMessengerMessageList& list) = 0;
    // To every connected client when both arrays are empty, else to the clients of the parallel
    // arrays; true when it was sent (and so recorded).
    virtual bool SendMessage(const std::string& text, const std::vector<int32_t>& clientIds,
                             const std::vector<double>& sessionIds) = 0;
    // One message the server pushed; false when it is not the messenger's (and so untouched).
    virtual bool ReceiveMessage(const std::vector<uint8_t>& data) = 0;
    // The window, made on first need.
    virtual ComPtr<IMessengerUI> GetUI() = 0;
    // Empties the stored history in memory; the next store keeps only this run's messages.
    virtual void ClearHistory() = 0;
    virtual ComPtr<IConfiguration> GetConfiguration() = 0;

protected:
    ~IMessengerCore() = default;
};
// Hands out the program's one messenger core; nil when the program has none.
class IMessengerProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{EA1565B5-27CC-4ECD-9E37-225337940CE6}");
    virtual ComPtr<IMessengerCore> MessengerCore() noexcept = 0;

protected:
    ~IMessengerProvider() = default;
};
KIV_INTERFACE(IStyleSelectionFactory, IUnknown, "{91BB7C61-CC47-4DDC-9943-8BFC2EF0D0C7}");  // 4
// Renews a folder of the installation from the server's content; true when it was renewed.
class IRenewal : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{12131869-1A0C-407E-9835-1160D1DD611C}");
    virtual bool RenovateFolder(const std::string& folder) noexcept = 0;

protected:
    ~IRenewal() = default;
};
// An outgoing mail, made by a module outside this system: its body and the attachments the
// body refers to by content id ("cid:" + id).
class IMailMessageSmtp : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{06CB89F6-6BCA-42B1-BFE5-A056C5C5808B}");
    // The mail's text, HTML when isHtml.
    virtual void SetBody(const std::string& text, bool isHtml) = 0;
    // An attachment the body shows in place: its bytes, file name, content id and content type.
    virtual void AddRelatedAttachment(const std::vector<uint8_t>& bytes, const std::string& fileName,
                                      const std::string& contentId, const std::string& contentType) = 0;

protected:
    ~IMailMessageSmtp() = default;
};
// What can put itself into a mail (a document as its HTML body with its pictures).
class IMailProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{A5FC8430-EBB9-43EE-A470-B6AA4E01A130}");
    virtual void FillMailMessage(IMailMessageSmtp* message) = 0;

protected:
    ~IMailProvider() = default;
};
// The platform's drag source.
KIV_INTERFACE(IDropSource, IUnknown, "{00000121-0000-0000-C000-000000000046}");
KIV_INTERFACE(IDropProvider, IDropSource, "{BBF7BA9D-136E-46ED-B2A1-6A4750CC5B27}");  // 1
KIV_INTERFACE(ICleanup, IUnknown, "{6372B408-5925-441F-AA99-A56EA328A3B5}");          // 1
// Items of the debug menu by name: an action (a QAction) owned by owner. Raises for a name it does
// not know.
class IDebugMenuItemProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{479B5B41-96E1-4C67-BD5B-B32EC3109FDB}");
    virtual QObject* CreateDebugMenuItem(const std::string& name, QObject* owner) = 0;

protected:
    ~IDebugMenuItemProvider() = default;
};
KIV_INTERFACE(IIconContentProvider, IUnknown, "{199B6FE8-936B-4505-B5CC-A71334BF9F81}");  // 1
// An object that can tell what is doubtful about its settings.
class ICheckForWarnings : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{1AD13232-AD25-4559-974A-315947E9551E}");
    virtual std::vector<std::string> CheckForWarnings() = 0;

protected:
    ~ICheckForWarnings() = default;
};

// ---------------------------------------------------------------------------------------------
// The kernel and the helpers over it

// The process's kernel, set by the main program at start-up and cleared when the runtime library
// is unloaded; nil until then. Modules must not use it after IModule::Done.
extern ComPtr<IKivoraKernel> QuorvelKernel;

// The kernel's component of that name as T; nil when there is none or it lacks T.
template <class T>
ComPtr<T> GetKernelComponent(IKivoraKernel* kernel, const std::string& name) {
    ComPtr<T> result;
    if (kernel) kernel->GetComponent(name, T::IID, reinterpret_cast<void**>(result.Put()));
    return result;
}
// The kernel's module of that name as T; nil when it is missing or lacks T.
template <class T>
ComPtr<T> GetKernelModule(IKivoraKernel* kernel, const std::string& name) {
    ComPtr<T> result;
    if (kernel) kernel->GetModule(name, T::IID, reinterpret_cast<void**>(result.Put()));
    return result;
}
// The messenger core of the module "kernel"; nil when the program has none, which a caller that
// needs it reports with kNoMessenger.
inline constexpr char kNoMessenger[] = "Обмен сообщениями недоступен в этой сборке";
inline ComPtr<IMessengerCore> GetKernelMessenger(IKivoraKernel* kernel) {
    ComPtr<IMessengerProvider> provider = GetKernelModule<IMessengerProvider>(kernel, "kernel");
    return provider ? provider->MessengerCore() : nullptr;
}

// True when the versions are equal, or when bits 8 to 15 agree and the low byte of required is at
// most that of available.
bool CheckVersion(uint32_t required, uint32_t available) noexcept;
// A module's record matches the host's when its version passes and both come from the same loaded
// runtime library (equal cookies); the extension fields are not compared.
bool CheckVersion(const TVersionInformation& module, const TVersionInformation& host) noexcept;

// What the connection texts are made of: the login name of the session and the facts of its
// connection.
struct TConnectionFacts {
    std::string login;
    TConnectionInfo info;
    uint32_t clientProcessID = 0;  // the client's own process
};
// " <login>  v <client version>[<process id>]"; the long form adds
// "/<server version>  бд: \"<agent>\" <server host>[<agent process id>]". The text is kept: it is
// made again from facts() only when refresh is set or none is kept yet, so shortForm counts only
// then.
std::string GetConnectionInfoText(const std::function<TConnectionFacts()>& facts, bool shortForm, bool refresh);
// "v<client version>/<server version>".
std::string ClientAndServerVersions(const TConnectionInfo& info);

// The name of a node history operation 0..8; empty for any other.
std::string OperationToString(int32_t op);

// Modes of GetMetatreeNodeDrawInfo for the caption of a node with an alternative caption (a user's
// full name).
constexpr int32_t kDrawInfoInitials = 1001;    // surname followed by initials
constexpr int32_t kDrawInfoAltCaption = 1002;  // the alternative caption itself
// The caption that mode makes of a tree caption and an alternative caption.
std::string DrawInfoCaption(const std::string& caption, const std::string& altCaption, int32_t mode);
// The node's draw information from the kernel's "metabase" tree, with the caption as mode says;
// false, with info untouched, when there is no kernel or no tree.
bool GetMetatreeNodeDrawInfo(double nodeId, TKivNodeDrawInfo& info, int32_t mode);

}  // namespace kiv
