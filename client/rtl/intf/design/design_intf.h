// The contracts shared by the node designers, the object inspector and the modules' design
// components: how a designed container's components are described when they are read back from a
// stream, what the inspector and the action providers exchange, and the designer services. The
// QObject-based classes over them (the loaded-component list, inspectable objects, action
// providers, property-editor factories) are in rtl/core/objects/DesignObjects.
//
// An interface whose operations belong to its implementers carries only its identity here (the
// comment gives its number of operations and, where fixed, their names).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

class QObject;
class QFont;
class QWidget;

namespace kiv {

class TTaggedReader;
class TTaggedWriter;

class IObjectBrowserFactory;
class IObjectBrowserUser;
class IObjectBrowserHost;
class IComponentManager;
class IObjectBrowserDelayedNode;
class IObjectBrowserSubNode;
class IObjectBrowser;
class IScriptEventDesigner;
class ICommonDesigner;
class IDesignComponent;
class IDesignComponentWithWebSupport;
class IMetatreeNodeHolderComponent;
class IDesignEqualizableComponent;
class IDesignSubComponent;
class IConfigurationComponentInfo;
class ILoadComponentContainer;
class IDesignComponentMover;
class IDesignComponentContainer;
class IDesignComponentContainerEx;
class IDesignComponentRegistrator;
class IDesignComponentAcceptor;
class IFolderDesignComponentContainer;
class IDropAcceptingComponent;
class IDropAcceptableComponent;
class IDesignAcceptText;
class IDesignSubItem;
class IDesignMultipleSubItems;
class IDesignSubItemSelectable;
class IDesignMenuModifier;
class IMenuCustomizer;
class IMenuMetatreeBrowser;
class IOIMenuItemByActionInserter;
class IMetatreeNodePropertyReflection;
class IRefreshedComponent;
class IEnumPropertyReflection;
class IControlPropertyReflection;
class IScriptEventReflection;
class IComponentPropertyFilter;
class ICurrentComponentProperty;
class IPropertyValueFilter;
class IDesignActionProvider;
class IDesignAction;
class IDesignSubActions;
class IDynamicAction;
class IActionProvider;
class INavigableActionProvider;
class IComponentResolver;
class IComponentHolder;
class IObjectInspectorFactory;
class IObjectInspectorHost;
class IObjectInspectorSelection;
class INameController;
class IComponentNameSetter;
class IPropertyEditorCollection;
class IPropertyEditorRegistrator;
class IUndoRedoHost;
class IObjectInspector;
class IReportConverter;
class IPropertyEditorFactory;
class IPropertyEditor;
class IPropertyCustomDraw;
class IPropertyEditorSelectionHandler;
class IPropertyTextEdit;
class IPropertyOriginalImageEditor;
class IPropertyPicklist;
class IPropertyDropDown;
class IPropertyPicklistPainter;
class IPropertyInputHandler;
class IPropertyShowsHint;
class IDictionary;
class IInspectable;
class IDescribable;
class INote;
class IInspectableCollection;
class IInspectableCollectionProvider;
class IInspectablePropValue;
class ICollectionClipboardOperations;
class ICollectionControlOperation;
class ICheckedProperty;
class IAclProperty;
class ITabelFieldsProperty;
class IFormControlProvider;
class IComponentManagerProvider;
class IControlFactory;
class IDesignComponentProvider;
class IComponentFactory;
class IScriptManager;
class IScriptAutoCompleter;
class IReflectionProvider;
class IReflectionConsumer;
class IActivableControl;
class IScriptEditor;
class IClipboardAction;
class IClipboardAcceptor;
class IDtScriptLauncher;
class IScriptEditorLoader;
class IScriptPagoraer;
class IImageIndexFilter;
class IMetedataFilter;
class IAclEditor;
class IAclEditorFactory;
class IHistoryFrame;
class INodeHistoryFrame;
class ICopyNodeVersionFrame;
class INodeHistoryFrameFactory;
class IReplaceDependenciesForm;
class IJobsMonitoringForm;
class INodeCorrelationFinder;
class IConstEditor;
class IConstEditorFactory;
class IDataSourceFieldFilter;
class IDataSourceParametersFilter;
class IDesignFieldValidator;
class IDirectoryNestingLevel;
class IComponentCustomizer;
class IFormatAcceptDataType;
class IFileFilterString;
class IDesignFieldValue;
class IDesignDisplayValue;
class INavigator;
class INavigatorTarget;
class IDesignNavigatorTarget;
class IDesignSpellHighlighter;
class IDesignSearchModule;
class IFormatPropertyReflection;
class IClipboard;
class IAclComponent;
class IParamUserFinder;
class IFieldUserFinder;
class ITabsInfoProvider;
class IDatasourceUserFinder;
class IDesignControlObject;
class IDesignControlObjectProvider;
class IDesignControlObjectResolver;
class IMultipageDesigner;
class IDragDropText;
class ISearchConfig;
class IFindeUsesComponent;
class IFindScripteventObjects;
class IFindBadNodesLinks;
class IGetChild;
class IPrintExecutor;
class IDiagnostic;
class INamedObject;
class IDesignDatasourceLocator;
class IDesignDatasourceLocation;
class IDatasourcesAutocompleter;
// ---------------------------------------------------------------------------------------------
// Records

// A component's header as stored (28 bytes).
struct TagComponentHeader {
    int32_t type_id = 0;
    int32_t id = 0;
    TRect bounds;
    uint32_t options = 0;
};
// A reference to a component's action; stored as its first kStoredTagActionSize bytes.
struct TagAction {
    int32_t component_id = 0;
    uint8_t namespace_ = 0;
    uint8_t action_id = 0;
};
constexpr size_t kStoredTagActionSize = 6;
static_assert(sizeof(TagComponentHeader) == 28 && offsetof(TagAction, action_id) + 1 == kStoredTagActionSize);

struct TSize {
    int32_t cx = 0, cy = 0;
};

// What a component manager gets to create one component.
struct TCreationEnv {
    QObject* owner = nullptr;
    TagComponentHeader header;
    TTaggedReader* reader = nullptr;  // the component's content stream
    QObject* parent = nullptr;        // the windowed control that will hold it
    TSize original_size;
    double controlScaleFactor = 1;
    uint32_t access_mask = 0;
    double fontScaleFactor = 1;
    TObjectBrowserNamespace namespace_ = obnClient;
    double form_id = 0;
    QObject* form = nullptr;
    bool paste = false;
};

struct TComponentDesc {
    int32_t id = 0;
    QObject* Component = nullptr;
    bool ActionLoaded = false;
    TagAction Action;
    uint32_t AccessMask = 0;
    int32_t popupmenu_id = 0;
};
using PComponentDesc = TComponentDesc*;

struct TComponentDescRec {
    int32_t TypeID = 0;
    int32_t ImageID = 0;
    std::string Hint;
    std::string Name;
    std::string Title;
    bool Obsolete = false;
};
struct TControlDescRec {
    int32_t TypeID = 0;
    int32_t ImageID = 0;
    std::string Hint;
    std::string Name;
    std::string Title;
    std::string Page;
    bool ShowInPalette = false;
    bool Obsolete = false;
};

struct TActionInfo {
    std::string name;
    std::string hint;
    QObject* images = nullptr;  // an image list, not owned
    int32_t image_index = 0;
    int32_t id = 0;
};
using PActionInfo = TActionInfo*;

struct TPropOptions {
    uint32_t flags = 0;
    QObject* images = nullptr;
    int32_t image_index = 0;
    std::vector<int32_t> overlay_images;
    ComPtr<IPropertyEditor> editor;
};

struct TPropertyEditorEnv {
    std::vector<QObject*> objects;
    std::string prop_name;
    ComPtr<ICommonDesigner> designer;
    ComPtr<IUndoRedoHost> ur_host;
    ComPtr<IObjectBrowser> obj_browser;
};

struct TTranslationItem {
    std::string name;
    std::string translation;
};
using TTranslationArray = std::vector<TTranslationItem>;

struct TPickListRow {
    QObject* images = nullptr;
    int32_t image_index = 0;
    std::string text;
    std::string ident;
    const QFont* font = nullptr;
};
struct TAclPropertyTraits {
    int32_t flags = 0;
    uint32_t editable_permissions = 0;
};

enum TParamUserKind : int32_t {
    pukDatasource,
    pukComponent,
    pukField,
    pukWhereCondition,
    pukHavingCondition,
    pukStartWithCondition,
    pukConnectByCondition,
    pukParameter,
    pukReport,
};
struct THandlerUsers {
    std::string obj_name;
    std::string prop_name;
    int32_t image_index = 0;
    TParamUserKind kind = pukDatasource;
    int32_t id = 0;
};
struct TParamUser {
    int32_t id = 0;
    int32_t image_index = 0;
    std::string user;
    std::string descr;
    TParamUserKind kind = pukDatasource;
    int32_t hint_id = 0;
};
// The main window keeps a record of the same name for its saved tabs; the designer's sits in a
// namespace of its own so that both can be seen from one unit.
namespace designer {
struct TTabInfo {
    std::string caption;
    double id = 0;
};
using TTabInfoArray = std::vector<TTabInfo>;
}  // namespace designer
struct TControlObjectInfo {
    std::string name;
    std::string hint;
    QObject* images = nullptr;
    int32_t imageIndex = 0;
    int32_t id = 0;
};
struct TUsesNode {
    std::string name;
    std::string caption;
    std::string propInfo;
    std::string parentObjName;
    int32_t nodeIdx = 0;
    int32_t image_index = 0;
    QObject* obj = nullptr;
    QObject* parentObj = nullptr;
};
struct TScripteventObjectRec {
    std::string title;
    std::vector<QObject*> objects;
};
struct TDesignEvent {
    int32_t componentId = 0;
    int32_t eventId = 0;
};

// ---------------------------------------------------------------------------------------------
// Enumerations

enum TDesignTaskMode : int32_t { dstmInteractive, dstmSilent };
enum TDesignCloseMode : int32_t { dcmClose, dcmLeaveOpened };
enum TScriptEventKind : int32_t { sekClientEvent, sekServerEvent };
enum TConfigurationStotage : int32_t { ConfigUnused, ConfigUser, ConfigGlobal };
enum TFormatMethod : int32_t { fmPlain, fmStructured };
enum TScriptLibrarySet : int32_t { slsClientSide, slsServerSide };
enum TScriptType : int32_t {
    stJavaScript,
    stText,
    stSqlAnsi,
    stSqlOracle,
    stSqlMicrosoft,
    stSqlInterbase,
    stSqlKivQuery,
};

// ---------------------------------------------------------------------------------------------
// Interfaces, in declaration order

KIV_INTERFACE(IObjectBrowserFactory, IUnknown, "{27671FCA-F247-455E-89AF-A051E92300CB}");  // 1
KIV_INTERFACE(IObjectBrowserUser, IUnknown, "{2CC6BDF7-E739-402E-B77B-F41B2241EFF7}");     // 1
KIV_INTERFACE(IObjectBrowserHost, IUnknown, "{9DFA1634-4776-4E9D-B397-E971EAFD2664}");     // 5
// Creates the components of a designed container. Its first seven operations are declared by the
// designers that implement it; CreateComponent stays its eighth.
class IComponentManager : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{70233058-4CCB-45E6-AD89-8E7054CBA9E8}");
    // The component that env describes (its header, its content stream), owned by env.owner; nil
    // when the manager makes none.
    virtual QObject* CreateComponent(TCreationEnv& env) = 0;

protected:
    ~IComponentManager() = default;
};
KIV_INTERFACE(IObjectBrowserDelayedNode, IUnknown, "{D6BABA30-7A2F-4D74-84E7-8AEB6533939C}");  // 1
KIV_INTERFACE(IObjectBrowserSubNode, IUnknown, "{B36C5F22-360F-45FD-B010-517D287A5C16}");      // 1
KIV_INTERFACE(IObjectBrowser, IUnknown, "{85B97833-F143-483F-9008-4573F761911D}");             // 17
KIV_INTERFACE(IScriptEventDesigner, IUnknown, "{A120C1B2-332A-4E02-98BF-6B1C05705D0C}");       // 3
// The designer of a document (11 operations). A designer without a part answers none, false or
// nothing for it, leaving the out-parameters as they are.
class ICommonDesigner : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{FCEBCC60-08A8-4E45-98BB-81495426477A}");
    // 1. The document is offered for saving.
    virtual void SetModified() = 0;
    // 2. The designed datamodel; components ask it for IDesignDatamodel.
    virtual void GetDatamodel(ComPtr<IUnknown>& datamodel) = 0;
    // 3. The document's script editor.
    virtual void GetScriptEditor(ComPtr<IScriptEditor>& editor) = 0;
    // 4. Adds a script function of that name to the document's script.
    virtual void CreateFunction(const std::string& name) = 0;
    // 5. The names of the script's functions.
    virtual void GetFunctionsName(std::vector<std::string>& names) = 0;
    // 6. Shows the named function in the script editor; false when it cannot.
    virtual bool ShowFunction(const std::string& name) = 0;
    // 7. The designed root object.
    virtual QObject* GetRoot() = 0;
    // 8. A new component number of the designer.
    virtual int32_t GenerateID() = 0;
    // 9. Nothing stays selected in the designer.
    virtual void DropSelection() = 0;
    // 10. The access list of the designed root.
    virtual void GetRootAcl(TAclEntryDynArray& acl) = 0;
    // 11. The designed node, its name and the caption of its datamodel.
    virtual void GetDesignerInfo(double& nodeId, std::string& name, std::string& modelCaption) = 0;

protected:
    ~ICommonDesigner() = default;
};
// A component placed in a designer.
class IDesignComponent : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{E611A1AB-70F0-4BC4-BB26-013CEB0288D6}");
    virtual int32_t GetID() = 0;
    // Fills the component's header and writes the component's own items.
    virtual void StoreComponent(TagComponentHeader& header, TTaggedWriter& writer) = 0;

protected:
    ~IDesignComponent() = default;
};
KIV_INTERFACE(IDesignComponentWithWebSupport, IUnknown, "{00A50E4D-0C27-4C4D-9B71-414E22952CBD}");  // 2
// A component that refers to a node of the metadata tree, so that the designer can follow the link.
class IMetatreeNodeHolderComponent : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{60B7B9DC-E2B0-4CC7-990E-DCC889D0AD2C}");
    virtual double GetMetatreeNodeID() = 0;

protected:
    ~IMetatreeNodeHolderComponent() = default;
};
// A component whose number the designer may have given anew.
class IDesignEqualizableComponent : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{E142AD60-ECAA-404D-9E1B-BFBFD9B28801}");
    virtual bool IsEqualized() = 0;

protected:
    ~IDesignEqualizableComponent() = default;
};
KIV_INTERFACE(IDesignSubComponent, IUnknown, "{7CE916EE-A249-4F04-824C-80594C968CBD}");          // 1
KIV_INTERFACE(IConfigurationComponentInfo, IUnknown, "{CCB87A67-42AF-486F-9841-8B90526C9589}");  // 3
// Receives the components read back from a container's stream. Its second operation is declared by
// the designers.
class ILoadComponentContainer : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{40E4212A-39A5-4971-8919-2BBDC9DA37E9}");
    virtual void AddComponent(QObject* component) = 0;

protected:
    ~ILoadComponentContainer() = default;
};
KIV_INTERFACE(IDesignComponentMover, IUnknown, "{B57C30CD-E6C5-4DE9-A135-55221A9E4106}");            // 2
KIV_INTERFACE(IDesignComponentContainer, IUnknown, "{7DC298B3-7830-424E-8223-A485529CA4ED}");        // 5
KIV_INTERFACE(IDesignComponentContainerEx, IUnknown, "{290F58EC-FAD1-4851-8C7F-B5473260AC5C}");      // 1
KIV_INTERFACE(IDesignComponentRegistrator, IUnknown, "{7787F7BA-72E1-4447-9BBD-B05072F0A70F}");      // 1
KIV_INTERFACE(IDesignComponentAcceptor, IUnknown, "{47AEAD77-BA55-4647-AAC6-85230BF61D38}");         // 1
KIV_INTERFACE(IFolderDesignComponentContainer, IUnknown, "{DC92EAC0-0742-4731-8092-8CC84CB29E2A}");  // 1
KIV_INTERFACE(IDropAcceptingComponent, IUnknown, "{FE5C05B7-568F-492B-B507-369F294EE0DB}");          // 3
KIV_INTERFACE(IDropAcceptableComponent, IUnknown, "{F2B0136D-5099-4453-A1B2-8D9EE82C9000}");         // 0
KIV_INTERFACE(IDesignAcceptText, IUnknown, "{C7862421-161E-472D-882F-F9115DB1371F}");                // 1
KIV_INTERFACE(IDesignSubItem, IUnknown, "{801B8706-70FD-4380-AD31-2D219B87307F}");                   // 1
KIV_INTERFACE(IDesignMultipleSubItems, IUnknown, "{863E5F96-2DB2-435B-B226-41B982620D1E}");          // 1
KIV_INTERFACE(IDesignSubItemSelectable, IUnknown, "{4F87FE67-B795-412E-A43B-9EB066F3EB2D}");         // 3
// Adds commands to a designer's menu.
class IDesignMenuModifier : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{DFAB7731-42BD-400C-93F3-E927F468EED2}");
    // Called with the command's action as the sender.
    using TClickEvent = std::function<void(QObject* Sender)>;

    // A command, enabled exactly when it has a click handler.
    virtual void AddMenuItem(const std::string& Caption, TClickEvent OnClick, int32_t ImageIndex) = 0;
    virtual void AddSeparator() = 0;
    // A submenu and the modifier that adds to it.
    virtual void AddSubmenu(const std::string& Caption, ComPtr<IDesignMenuModifier>& SubMenu, int32_t ImageIndex) = 0;

protected:
    ~IDesignMenuModifier() = default;
};
// An object that adds its own entries to a designer's menu.
class IMenuCustomizer : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{53E41AEB-F661-4E17-995F-BD8CE6B01E99}");
    virtual void ModifyDesignerMenu(IDesignMenuModifier* menu) = 0;

protected:
    ~IMenuCustomizer() = default;
};
KIV_INTERFACE(IMenuMetatreeBrowser, IUnknown, "{F4429FFF-222F-45C4-9EFA-75853173F612}");             // 1
KIV_INTERFACE(IOIMenuItemByActionInserter, IUnknown, "{14ACA0B2-8185-43E9-A723-043C54C92E73}");      // 1
// An object whose properties name nodes of the metadata tree: which node types the inspector's
// node picker offers for one of them.
class IMetatreeNodePropertyReflection : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{3BC2AC00-BBE6-44E9-85B4-641D2E05C911}");
    // Fills filter with the node types that may be picked for the property (empty: any).
    virtual void GetNodeTypeFilter(const std::string& propName, std::vector<int32_t>& filter) = 0;

protected:
    ~IMetatreeNodePropertyReflection() = default;
};
KIV_INTERFACE(IRefreshedComponent, IUnknown, "{9ED2B239-5370-4D0C-B08D-0F8162952717}");              // 1
// An object that hides some values of an enumerated property from the inspector's choice.
class IEnumPropertyReflection : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{647CF357-8045-4B43-AC62-27612EDB1B1F}");
    virtual bool IsVisibleEnumItem(const std::string& propName, int32_t value) = 0;

protected:
    ~IEnumPropertyReflection() = default;
};
KIV_INTERFACE(IControlPropertyReflection, IUnknown, "{D65A7CFF-CB43-40C4-92FD-1CC9D77B446B}");  // 1
KIV_INTERFACE(IScriptEventReflection, IUnknown, "{89181920-1E8F-4487-9AD4-0D60B49E250D}");      // 1
KIV_INTERFACE(IComponentPropertyFilter, IUnknown, "{7B38F43C-3913-43FB-83BA-A2E7930965BD}");    // 1
KIV_INTERFACE(ICurrentComponentProperty, IUnknown, "{5C4D1DC4-3E6B-495D-979A-8F3731DEB4A4}");   // 1
KIV_INTERFACE(IPropertyValueFilter, IUnknown, "{A7C250FD-BE8B-4E4B-AABB-4E5F7C66EA82}");        // 1
// The actions a design component offers. Actions belong to the provider.
class IDesignActionProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{8FED8F56-FD62-4994-B99D-79B77E801243}");
    virtual int32_t GetActionCount() = 0;
    virtual void GetActionInfo(int32_t index, TActionInfo& info) = 0;
    // Leaves info unchanged when no action has that id.
    virtual void GetActionInfoByID(int32_t id, TActionInfo& info) = 0;
    virtual QObject* GetAction(int32_t index) = 0;
    // Nil when no action has that id.
    virtual QObject* GetActionByID(int32_t id) = 0;

protected:
    ~IDesignActionProvider() = default;
};
class IDesignAction : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{3AA47879-56CA-442F-A810-D32326F47161}");
    // The stored reference to the action: its component and id.
    virtual TagAction GetActionTag() = 0;

protected:
    ~IDesignAction() = default;
};
KIV_INTERFACE(IDesignSubActions, IUnknown, "{04267A42-2990-4DFA-9D46-CB5259A154CC}");  // 0
KIV_INTERFACE(IDynamicAction, IUnknown, "{0C101173-CE5C-4A45-84EC-4528CFDBBC98}");     // 1
// The actions a run-time component offers.
class IActionProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{D00AC3CE-5499-444E-9380-7D91A106BFE0}");
    // The action with that id, nil when none.
    virtual QObject* GetAction(int32_t id) = 0;

protected:
    ~IActionProvider() = default;
};
KIV_INTERFACE(INavigableActionProvider, IUnknown, "{C554D285-19EF-42B9-8A37-5C249323977D}");  // 2
KIV_INTERFACE(IComponentResolver, IUnknown, "{A0B73557-F3CA-4B9F-9EB0-6E7650F89311}");        // 2
// A window or control that holds the component of a node: the node whose window a bug report
// names among the active forms.
class IComponentHolder : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{EA1E4C41-25F5-431D-B3FB-1D53C1F0C201}");
    virtual double GetHolderNodeID() = 0;

protected:
    ~IComponentHolder() = default;
};
// The "object_inspector" component (2 operations).
class IObjectInspectorFactory : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{5D52E99E-3C4A-4F49-9132-1F7F9D87F6AE}");
    // 1. A new inspector whose control has the parent given.
    virtual void CreateObjectInspector(QWidget* parent, ComPtr<IObjectInspector>& inspector) = 0;
    // 2. Registers the property editors the inspector brings for the shared design types into
    // registrator (an inspector's); a window then adds its own, which replace these by type name.
    virtual void RegisterStandardEditors(IPropertyEditorRegistrator* registrator) = 0;

protected:
    ~IObjectInspectorFactory() = default;
};
// The window an inspector works for.
class IObjectInspectorHost : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{3270F4FC-5DFE-4BBE-8CC0-D89D8B50C847}");
    // The inspector has changed a property of its objects.
    virtual void PropertyChanged() = 0;

protected:
    ~IObjectInspectorHost() = default;
};
// What a control offers the inspector of its selection.
class IObjectInspectorSelection : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{136ED74E-177B-4CE8-A001-BB1DA3C4BFB4}");
    // The selected objects the inspector may show (emptied first).
    virtual void GetInspectableItems(std::vector<IInspectable*>& items) = 0;

protected:
    ~IObjectInspectorSelection() = default;
};
KIV_INTERFACE(INameController, IUnknown, "{19E885B6-42C2-415E-A99A-1364211997B3}");            // 1
KIV_INTERFACE(IComponentNameSetter, IUnknown, "{5D1635F2-99B7-4FD0-AD74-2BCDFA08D737}");       // 1
KIV_INTERFACE(IPropertyEditorCollection, IUnknown, "{860C3041-6600-4FED-9C50-B940799CB797}");  // 2
// Property editors by the type name of the properties they edit (as the property's reflection
// names it, the namespace left out: "TOperationKind").
class IPropertyEditorRegistrator : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{37D588FF-F6D0-475B-917B-60D8ECF93509}");
    // Replaces an earlier factory of the type.
    virtual void RegisterPropertyEditor(const std::string& typeName, IPropertyEditorFactory* factory) = 0;
    virtual void UnregisterPropertyEditor(const std::string& typeName) = 0;

protected:
    ~IPropertyEditorRegistrator() = default;
};
KIV_INTERFACE(IUndoRedoHost, IUnknown, "{55581376-B333-4807-ACA0-85B24AD29506}");  // 2
struct ZvIntegerSet;
// Where a text that an inspector walk hands out stands: the property path ("." between the
// levels), its caption, and the place's image index (left as it is when the place has none).
using TTextLocateFunc = std::function<void(std::string& ref, std::string& title, int32_t& img)>;
// One text value (UTF-8) of a walk with the function that tells where it stands.
using TEnumTextCallback = std::function<void(const std::string& text, const TTextLocateFunc& locate)>;
// The object inspector (23 operations; those after the thirteenth belong to the inspector module):
// a grid of the published properties of its objects.
class IObjectInspector : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{5EC6CA85-B048-41FB-BFD7-5E7ADF9897A6}");
    // The grid's window control, owned by the inspector.
    virtual QWidget* GetControl() = 0;
    // Nil forgets the host.
    virtual void SetHost(IObjectInspectorHost* host) = 0;
    // The image list (platform::TImageList) of the pick-list rows that name none.
    virtual void SetImages(QObject* images) = 0;
    // The objects shown (not owned); an empty list shows nothing.
    virtual void SetObjects(const std::vector<QObject*>& objects) = 0;
    // Reads every shown value again.
    virtual void UpdateValues() = 0;
    // 6. The objects shown, in the order they were given.
    virtual void GetInspectedObjects(std::vector<QObject*>& objects) = 0;
    // 7. Calls callback for every non-empty text value of the object's shown properties and of
    // the objects those properties lead to; each object walked is added to walked, and an object
    // walked already is not walked again.
    virtual void EnumTextProperties(QObject* object, ZvIntegerSet& walked, const TEnumTextCallback& callback) = 0;
    // 8. Makes the property of the path (";" between the levels) of the shown object current.
    virtual void SelectProperty(const std::string& path) = 0;
    // 9. The designer handed to the property editors the inspector makes (in their
    // TPropertyEditorEnv), so that an editor's choice reaches its SetModified; nil forgets it.
    // Editors made before keep the designer they were given: set it before the objects.
    virtual void SetDesigner(ICommonDesigner* designer) = 0;
    // 10. Writes the inspector's state (its layout and the current property), which a window keeps
    // in its configuration (topic "ObjectInspector") between sessions.
    virtual void StoreConfiguration(TTaggedWriter& writer) = 0;
    // 11. Takes back a state StoreConfiguration wrote. A stream it cannot read (empty, of another
    // inspector, cut short) is ignored: the inspector keeps the state it had; nothing is raised.
    virtual void LoadConfiguration(TTaggedReader& reader) = 0;
    // 12. As SelectProperty, and opens the property's editor: its value takes the focus (a pick
    // list shows its rows, a text is selected for typing). A path it does not show selects nothing.
    virtual void EditProperty(const std::string& path) = 0;
    // 13. Shows nothing any more: the inspected objects are let go and the editors released.
    virtual void ClearInspectedObjects() = 0;

protected:
    ~IObjectInspector() = default;
};
KIV_INTERFACE(IReportConverter, IUnknown, "{EAE824B5-DABA-417E-AA06-024AE8F96F5E}");  // 1
class IPropertyEditorFactory : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{B0230974-F91C-4B7F-89FC-855077FD539F}");
    virtual ComPtr<IPropertyEditor> CreatePropertyEditor(const TPropertyEditorEnv& env) = 0;

protected:
    ~IPropertyEditorFactory() = default;
};
// The inspector's editor of one property of the inspected objects.
class IPropertyEditor : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{87C82406-B49E-4430-AEE3-0F88ED0BAA07}");
    virtual void GetOptions(TPropOptions& options) = 0;
    virtual std::string GetValue() = 0;
    virtual void EditButtonClick() = 0;
    virtual void ClearValue() = 0;
    virtual bool IsReadOnly() = 0;
    // Reads the value from the objects again.
    virtual void UpdateValue() = 0;

protected:
    ~IPropertyEditor() = default;
};
KIV_INTERFACE(IPropertyCustomDraw, IUnknown, "{8B97C0CB-87A1-426C-B6D8-EF3DFB524C85}");              // 1
KIV_INTERFACE(IPropertyEditorSelectionHandler, IUnknown, "{99DB1D7C-1466-44FC-A978-7D144E39E184}");  // 2
// A property the inspector edits as text in its row.
class IPropertyTextEdit : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{360532E1-5AB7-4922-8AA5-63187DBCFE0F}");
    virtual bool CanEditShow() = 0;
    virtual std::string GetEditText() = 0;
    // The edit mask of the row's masked edit; empty for none.
    virtual std::string GetEditMask() = 0;
    virtual void SetEditText(const std::string& text) = 0;

protected:
    ~IPropertyTextEdit() = default;
};
KIV_INTERFACE(IPropertyOriginalImageEditor, IUnknown, "{5BDBCAE7-2824-465B-B13B-3F69B95DA990}");  // 2
// The drop-down list of values a property editor offers.
class IPropertyPicklist : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{2FBDBC4F-A726-4C3E-B1EC-5A75F014B370}");
    virtual int32_t GetPickListCount() = 0;
    // The row of the current value, -1 for none.
    virtual int32_t PickListItemIndex() = 0;
    virtual void PickListClick(int32_t Index) = 0;
    virtual void GetPickListRow(int32_t Index, TPickListRow& row) = 0;

protected:
    ~IPropertyPicklist() = default;
};
KIV_INTERFACE(IPropertyDropDown, IUnknown, "{5AAFF258-705F-40CE-91E2-C84157F80552}");         // 1
KIV_INTERFACE(IPropertyPicklistPainter, IUnknown, "{CA0BDAF8-C3F9-4F86-BFF4-F7350EEC3A2C}");  // 3
KIV_INTERFACE(IPropertyInputHandler, IUnknown, "{14CC5FC6-5D8B-4738-AACC-9660846A1A2F}");     // 2
KIV_INTERFACE(IPropertyShowsHint, IUnknown, "{F8E6C171-E57C-48CC-853B-F974B2667A43}");        // 1
KIV_INTERFACE(IDictionary, IUnknown, "{B65D661E-2D4E-4D71-A052-B49C5AC9665B}");               // 3
// An object shown in the object inspector.
class IInspectable : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{1E7FC6E5-DFD6-49FD-9AEA-C14480798DF8}");
    // The name the inspector shows for the object.
    virtual std::string GetObjectName() = 0;
    // Appends display names of properties.
    virtual void GetTranslations(TTranslationArray& translations) = 0;
    // Adjusts the inspector's options of one property.
    virtual void GetPropOptions(const std::string& propName, TPropOptions& options) = 0;
    // The object that stands for the property's value in the inspector, nil for none.
    virtual QObject* GetPropObject(const std::string& propName) = 0;

protected:
    ~IInspectable() = default;
};
// An object with a description for people.
class IDescribable : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{41EDBA2F-0615-481E-B295-A859D4BF6F05}");
    virtual std::string GetDescription() = 0;
    virtual void SetDescription(const std::string& description) = 0;

protected:
    ~IDescribable() = default;
};
KIV_INTERFACE(INote, IUnknown, "{79048C0D-EEA1-4DBD-8677-1C6360865A28}");  // 3
// A collection edited in the object inspector.
class IInspectableCollection : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{5FDDF34F-8DDB-4328-8AB2-CF562A8FC2CD}");
    // The inspector's collection option bits.
    virtual int32_t GetOptions() = 0;
    virtual int32_t GetCount() = 0;
    virtual QObject* GetItem(int32_t index) = 0;
    // A new item after index; answers its index.
    virtual int32_t Add(int32_t index) = 0;
    virtual void DeleteAt(int32_t index) = 0;
    virtual void MoveItem(int32_t toIndex, int32_t fromIndex) = 0;

protected:
    ~IInspectableCollection() = default;
};
KIV_INTERFACE(IInspectableCollectionProvider, IUnknown, "{7D138F6A-4534-45EF-8153-ED158815A293}");  // 1
KIV_INTERFACE(IInspectablePropValue, IUnknown, "{C0D01C21-1C8D-46D6-B785-FD53725A56CC}");           // 1
KIV_INTERFACE(ICollectionClipboardOperations, IUnknown, "{5DFA6336-C84E-4D76-82BD-E0998D15D13B}");  // 4
KIV_INTERFACE(ICollectionControlOperation, IUnknown, "{69B711BF-3C92-4FA1-BB99-7CC3B375F008}");     // 1
// An object property that the inspector shows with a check box on its row.
class ICheckedProperty : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{C55E39B6-A086-4B98-8BEC-4417D91F2006}");
    virtual bool IsChecked() const = 0;
    virtual void SetChecked(bool value) = 0;

protected:
    ~ICheckedProperty() = default;
};
// The access-control list behind a designer object's AccessRights property.
class IAclProperty : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{EB8478C0-CB64-42B9-92CD-72560FD19D65}");
    virtual void GetAcl(TAclEntryDynArray& list) = 0;
    virtual void SetAcl(const TAclEntryDynArray& list) = 0;
    virtual void GetInheritedAcl(TAclEntryDynArray& list) = 0;
    virtual void DropChildrenAcl() = 0;
    virtual bool IsInherited() = 0;
    virtual void SetInherited(bool value) = 0;
    virtual void GetTraits(TAclPropertyTraits& traits) = 0;

protected:
    ~IAclProperty() = default;
};
// The value of a property that holds a set of field ids of one table.
class ITabelFieldsProperty : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{87C7AF77-1706-4700-8518-A859C632D3E7}");
    virtual void Clear() = 0;
    virtual void Add(int32_t field_id) = 0;
    virtual int32_t GetFieldCount() = 0;
    // 0 for an index out of range.
    virtual int32_t GetFieldByIndex(int32_t index) = 0;
    virtual std::vector<int32_t> ToArray() = 0;

protected:
    ~ITabelFieldsProperty() = default;
};
// A module's factories of form controls.
class IFormControlProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{983FDC9E-C22E-4563-A478-C85BC26264AD}");
    // The factory of a control type; a type the module does not make raises.
    virtual ComPtr<IControlFactory> GetControlFactory(int32_t type_id) = 0;
    virtual void RegisterPropertyEditors() = 0;

protected:
    ~IFormControlProvider() = default;
};
KIV_INTERFACE(IComponentManagerProvider, IUnknown, "{251ABE2A-6DA9-4EA1-94FC-2227649DB393}");  // 1
// Makes the controls of one type for a form; the host owns and frees what it gets.
class IControlFactory : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{64220137-C09A-4190-B119-B387D70C4751}");
    virtual QObject* LoadRuntimeControl(TCreationEnv& env) = 0;
    virtual QObject* LoadDesignControl(TCreationEnv& env) = 0;
    virtual QObject* CreateDesignControl(TCreationEnv& env) = 0;

protected:
    ~IControlFactory() = default;
};
// A module's factories of form components.
class IDesignComponentProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{476787D0-3010-4E2D-B4DA-D26EF9D7136E}");
    // The factory of a component type; a type the module does not make raises.
    virtual ComPtr<IComponentFactory> GetComponentFactory(int32_t type_id) = 0;
    // The module's own editors of its property types, into the designer's registrator.
    virtual void RegisterPropertyEditors(IPropertyEditorRegistrator* registrator) = 0;

protected:
    ~IDesignComponentProvider() = default;
};
// Makes the non-visual components of one type for a form; the host owns and frees what it gets.
class IComponentFactory : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{F87F7726-1C74-47E5-9FE4-B7A46B90C89E}");
    virtual QObject* LoadRuntimeComponent(TCreationEnv& env) = 0;
    virtual QObject* LoadDesignComponent(TCreationEnv& env) = 0;
    virtual QObject* CreateDesignComponent(TCreationEnv& env) = 0;

protected:
    ~IComponentFactory() = default;
};
// The script manager of the component "script_manager" (6 operations): the first two, the editor of
// a script type and the layout of a script's text, are declared here; the others by the module
// that implements it.
class IScriptManager : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{B2BED9F0-1963-432B-AFFE-7D4C0A547552}");
    // 1. A new editor of scripts of that type; its control is made as a child of parent.
    virtual void CreateScriptEditor(TScriptType type, QWidget* parent, ComPtr<IScriptEditor>& editor) = 0;
    // 2. The text laid out by the method for scripts of that type.
    virtual std::string FormatText(const std::string& text, TScriptType type, TFormatMethod method) = 0;

protected:
    ~IScriptManager() = default;
};
// The host's extra word source of completion, called with the token being completed.
using TUserKeywordProc = std::function<void(const std::string& Token, IReflectionConsumer* Consumer)>;
// The host's handle on a script completer.
class IScriptAutoCompleter : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{4B804957-F341-4440-9FE0-72B5E31B0BDE}");
    // The root object whose members are the global names of the edited script; nil: none.
    virtual void SetRootObject(IReflectionProvider* ARoot) = 0;
    virtual void SetAvailableScriptLibrariesSet(TScriptLibrarySet ASet) = 0;
    virtual void SetUserKeywordHandler(TUserKeywordProc Handler) = 0;

protected:
    ~IScriptAutoCompleter() = default;
};
KIV_INTERFACE(IActivableControl, IUnknown, "{F6EFF8B3-892A-4087-B552-6987FDC9D55C}");    // 1
// A script editor (27 operations): the first four, its control, its text and its read-only state,
// are declared here; the others by the module that implements it.
class IScriptEditor : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{8D04FA86-89AA-4335-B0A7-8B2899154648}");
    // 1. The editor's widget, owned by the parent it was made with.
    virtual QWidget* GetControl() = 0;
    // 2. The whole text anew.
    virtual void SetText(const std::string& text) = 0;
    // 3. The whole text.
    virtual std::string GetText() = 0;
    // 4. While read-only, the user's typing changes nothing.
    virtual void SetReadOnly(bool readOnly) = 0;

protected:
    ~IScriptEditor() = default;
};
// The clipboard and editing commands of an object, by action number.
class IClipboardAction : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{1FEEA9F0-A415-406A-B9A4-CECA7EF6A313}");
    virtual bool CanPerformAction(int32_t action) = 0;
    virtual void PerformAction(int32_t action) = 0;

protected:
    ~IClipboardAction() = default;
};
KIV_INTERFACE(IClipboardAcceptor, IUnknown, "{1B496F65-1A89-4E5C-9204-1C8DCFD3D375}");   // 2
KIV_INTERFACE(IDtScriptLauncher, IUnknown, "{78E3C832-6D11-4C82-9BA9-C0230C61FEFD}");    // 2
KIV_INTERFACE(IScriptEditorLoader, IUnknown, "{A1A85A66-CDC4-4032-871F-C3C609C47803}");  // 2
KIV_INTERFACE(IScriptPagoraer, IUnknown, "{D54B5330-F669-4F0B-818C-5565F15A8996}");      // 1
KIV_INTERFACE(IImageIndexFilter, IUnknown, "{AF49120C-E5B1-4DDC-8948-66E5D24F4ADA}");    // 1
// The node types a metadata-node value may have.
class IMetedataFilter : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{7466670F-6DC7-4D96-9003-83E0A4E394CA}");
    virtual void GetMetedataFilter(std::vector<int32_t>& ids) = 0;
    // The set becomes a copy of ids.
    virtual void SetMetedataFilter(const std::vector<int32_t>& ids) = 0;
    // The set becomes every node type users create, in the order they create them.
    virtual void FillAll(IKivoraKernel* kernel) = 0;

protected:
    ~IMetedataFilter() = default;
};
struct TConstEntry;
// The constants editor of the component "consts_editor" (another module library), reached by slot
// position: the first, fourth and sixth operations are those a viewer of a user's constants
// relies on; the second, third and fifth are the component's own, reserved here so that the
// others keep their slots.
class IConstEditor : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{03311994-5FEE-45F8-A5E5-A79EF7FBEB57}");
    // The editor's control, for its host to place.
    virtual QWidget* GetControl() = 0;
    virtual void Reserved2() noexcept {}
    virtual void Reserved3() noexcept {}
    // The user's constant entries to show; the flag is False for a viewer.
    virtual void SetConstants(const std::vector<TConstEntry>& constants, bool flag) = 0;
    virtual void Reserved5() noexcept {}
    // Called with True by a viewer once the entries are set.
    virtual void SetReadOnly(bool value) = 0;

protected:
    ~IConstEditor() = default;
};
class IConstEditorFactory : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{31375273-AF85-4856-8EF1-D90DBCA670EB}");
    virtual void CreateEditor(IConstEditor** editor) = 0;

protected:
    ~IConstEditorFactory() = default;
};
KIV_INTERFACE(IAclEditor, IUnknown, "{708E394D-0D63-4BEA-A1EB-19DED8D6256D}");                  // 18
KIV_INTERFACE(IAclEditorFactory, IUnknown, "{A25BFE4A-DDA4-45DC-9DFA-0AF2CF3CA798}");           // 3
// A node's change history shown by a module outside the program (component "node_history_frame"):
// the first, second and third operations are those its hosts rely on; the fourth is the frame's
// own, reserved here so that the frames derived from it keep their slots.
class IHistoryFrame : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{E0C79DE5-0F52-4872-95B1-0A70BB9C582E}");
    // The frame's control, for its host to place.
    virtual QWidget* GetControl() = 0;
    // The history of that node is the one shown.
    virtual void ShowNodeHistory(double nodeID) = 0;
    // Called right after the node is given: the frame fills itself.
    virtual void LoadHistory() = 0;
    virtual void Reserved4() noexcept {}

protected:
    ~IHistoryFrame() = default;
};
KIV_INTERFACE(INodeHistoryFrame, IHistoryFrame, "{B8EBB7F9-5108-46F9-AED7-6E0E7804BC74}");  // 2
// The history frame a node's version is chosen from.
class ICopyNodeVersionFrame : public IHistoryFrame {
public:
    static constexpr GUID IID = MakeGuid("{624DA5F0-BAAD-49C2-B459-649DEBB7A999}");
    // The id of the history entry the user selected; 0 when none is.
    virtual double GetSelectedEntryID() = 0;

protected:
    ~ICopyNodeVersionFrame() = default;
};
// The maker of the history frames of the component "node_history_frame": the first two operations
// (the node properties' history page and the history of all metadata changes) are reserved here
// so that the third keeps its slot.
class INodeHistoryFrameFactory : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{F94B4C2A-36F2-428C-A6CE-AE4BA7224530}");
    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}
    // A version-choosing frame into frame, its control a child of parent, owned by owner.
    virtual void CreateCopyVersionFrame(ICopyNodeVersionFrame** frame, QWidget* parent, QObject* owner,
                                        IKivoraKernel* kernel) = 0;

protected:
    ~INodeHistoryFrameFactory() = default;
};
// The reference-replacement form of a module outside the program.
class IReplaceDependenciesForm : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{4258D371-4FBF-4897-A933-543A373F121D}");
    // Shows the form.
    virtual void Execute() = 0;

protected:
    ~IReplaceDependenciesForm() = default;
};
// The monitoring of assigned jobs, a module outside the program (2 operations).
class IJobsMonitoringForm : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{F7A1762B-74BF-4060-8A8C-5C092E2EB546}");
    // Shows the monitoring window.
    virtual void Execute() = 0;

protected:
    ~IJobsMonitoringForm() = default;
};
KIV_INTERFACE(INodeCorrelationFinder, IUnknown, "{3594D920-FAB9-4444-B65D-0C429E0D4A13}");       // 2
// An object whose field properties may end only on some field types: what the inspector's
// field pickers offer for one of them.
class IDataSourceFieldFilter : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{D31ADB73-204B-4536-A689-5C18FDE48D4D}");
    // Fills fieldTypes with the field types the property may end on; untouched: any.
    virtual void GetFieldTypeFilter(const std::string& propName, std::vector<int32_t>& fieldTypes) = 0;
    // A second filter over the same property that the pickers may ask; untouched: none.
    virtual void GetParameterTypeFilter(const std::string& propName, std::vector<int32_t>& types) = 0;

protected:
    ~IDataSourceFieldFilter() = default;
};
KIV_INTERFACE(IDataSourceParametersFilter, IUnknown, "{ABEE468E-E315-4B74-870C-5548C442499E}");  // 1
KIV_INTERFACE(IDesignFieldValidator, IUnknown, "{38001C47-59D7-42A4-9F50-455429FCAFD2}");        // 1
KIV_INTERFACE(IDirectoryNestingLevel, IUnknown, "{DDBF48DA-96B4-41C2-A574-A31DCC1A5A39}");       // 1
KIV_INTERFACE(IComponentCustomizer, IUnknown, "{C746CFBC-47D3-4A6A-B637-F60B824CECBD}");         // 2
KIV_INTERFACE(IFormatAcceptDataType, IUnknown, "{33338EB0-842A-4523-AAB3-2448976101B0}");        // 1
KIV_INTERFACE(IFileFilterString, IUnknown, "{4E55BBD4-E3C8-45B4-A8DA-542344AF0A56}");            // 1
KIV_INTERFACE(IDesignFieldValue, IUnknown, "{CAF3CAE6-B0F0-4B21-BD6F-B7D4B67C7C02}");            // 3
KIV_INTERFACE(IDesignDisplayValue, IUnknown, "{F3EEF4E8-8081-4355-9F1A-7CAEFE2D26D7}");          // 1
KIV_INTERFACE(INavigator, IUnknown, "{62CB8E79-3A60-4CB1-8712-500B45C2ABA5}");                   // 1
KIV_INTERFACE(INavigatorTarget, IUnknown, "{85A98572-ECB0-42C1-BA31-798D8136C89F}");             // 2: DetachNavigator
KIV_INTERFACE(IDesignNavigatorTarget, IDesignComponent, "{64BF50B1-EFEB-432B-A752-A20FC865FD17}");   // 0
KIV_INTERFACE(IDesignSpellHighlighter, IDesignComponent, "{DA86CBF2-4B86-4060-AF07-926CFF408FEF}");  // 0
KIV_INTERFACE(IDesignSearchModule, IDesignComponent, "{72874724-B3C0-4933-A791-DDA852DFCE71}");      // 3
// The display format of a property of an object: the format and the data type the inspector
// shows and parses the value with.
struct TPropertyFormat {
    int32_t format_id = 0;
    int32_t data_type = 0;
};
// An object some of whose properties are shown in a format of the platform.
class IFormatPropertyReflection : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{6F35D372-75C7-4649-BD3F-822F6452E02D}");
    // True and the property's format when it has one; false leaves format as it is.
    virtual bool GetPropertyFormat(const std::string& propName, TPropertyFormat& format) = 0;

protected:
    ~IFormatPropertyReflection() = default;
};
KIV_INTERFACE(IClipboard, IUnknown, "{49F56265-C0D9-4AAD-BA3D-E8F45327D325}");                       // 5
KIV_INTERFACE(IAclComponent, IUnknown, "{F3BA8793-55D1-493F-AD5A-95B33B7632E2}");                    // 2
KIV_INTERFACE(IParamUserFinder, IUnknown, "{F5A8B747-4952-46D4-BE3A-AF34AB62BDAA}");                 // 1
KIV_INTERFACE(IFieldUserFinder, IUnknown, "{7C877648-B55B-4B16-BA3D-C2E68720A85A}");                 // 1
// A designer window of several node pages, as a caller outside it sees its tabs. The window's
// own lifetime decides: the interface counts no references and does not keep the window alive.
// Nothing raises across it: a failure is shown to the user by the window.
class ITabsInfoProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{F2985776-872D-4AE7-81D1-758778CE9B14}");
    // One entry per tab, in tab order: the page's node name and node id.
    virtual void GetTabsInfo(designer::TTabInfoArray& tabs) noexcept = 0;
    // Closes the page of that node as the user would (with the save question); the window closes
    // when it was the only page. An id without a page does nothing.
    virtual void ActivateTab(double id) noexcept = 0;
    // Asks the window to close once the present event is over.
    virtual void CloseDesigner() noexcept = 0;

protected:
    ~ITabsInfoProvider() = default;
};
KIV_INTERFACE(IDatasourceUserFinder, IUnknown, "{753EC7C6-7832-4D84-9B1A-24037BC940FD}");  // 1
KIV_INTERFACE(IDesignControlObject, IUnknown, "{76172D0C-BF33-48DC-9BC0-9BCEEFFA38F8}");   // 5
KIV_INTERFACE(
    IDesignControlObjectProvider, IUnknown,
    "{5A923916-C25D-43F7-9D66-F405C5CAEE2B}");  // 5: GetControlObjectCount, GetControlObjectInfoByIndex,
                                                // GetControlObjectInfo, GetControlObjectByIndex, GetControlObject
KIV_INTERFACE(IDesignControlObjectResolver, IUnknown, "{BD0D6BA4-605A-4A0D-8FAE-6934D6AAE06E}");  // 1
// A designer of several pages, one per node.
class IMultipageDesigner : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{9CF3EB71-6835-42E0-8D6A-588FBA6EE1AA}");
    // True when it has a page of the node and showed it.
    virtual bool ShowPageByNodeID(double NodeID) = 0;

protected:
    ~IMultipageDesigner() = default;
};
KIV_INTERFACE(IDragDropText, IUnknown, "{A26C0BEF-0DE3-4080-A657-DC5FAF136135}");            // 1
KIV_INTERFACE(ISearchConfig, IUnknown, "{B650E04A-BA1E-4C27-9020-3130DF167C4F}");            // 2
KIV_INTERFACE(IFindeUsesComponent, IUnknown, "{CD46B84A-1003-4EE6-84CD-9BE4FAFDC5DF}");      // 1
KIV_INTERFACE(IFindScripteventObjects, IUnknown, "{4A226C7D-0846-4072-8963-7B536975253C}");  // 1
// The diagnostics of one node's links, by the module "database".
class IFindBadNodesLinks : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{30D94AD3-7FB7-47A7-A292-B801372AF358}");
    virtual void FindBadLinks(double nodeId) = 0;

protected:
    ~IFindBadNodesLinks() = default;
};
KIV_INTERFACE(IGetChild, IUnknown, "{CFB27070-65CF-4B39-B9D2-DF3C25497147}");       // 1
KIV_INTERFACE(IPrintExecutor, IUnknown, "{BA522AF5-5A92-47FE-A4E7-F7D9D330AA52}");  // 1
KIV_INTERFACE(INamedObject, IUnknown, "{4FE3107D-A90C-4B0D-A28C-688A097EFCB2}");    // 1
// A check of a node's design (a datamodel, a form) that other module libraries make.
class IDiagnostic : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{5FFCD785-B264-44E2-95C4-417F9FAFE08D}");
    // True when the node passes; false with its remarks.
    virtual bool Diagnose(TDiagnosticInfoDynArray& Remarks, double NodeID) = 0;

protected:
    ~IDiagnostic() = default;
};
// Opens a node's designer at one of its data sources (forms and reports).
class IDesignDatasourceLocator : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{FAF86191-07AE-4806-9787-E6A306F76CF5}");
    virtual void LocateNodeDatasource(const TKivNodeInfo& info, int32_t datasourceId) = 0;
    // The same at any other object of the design.
    virtual void LocateNodeObject(const TKivNodeInfo& info, int32_t objectId) = 0;

protected:
    ~IDesignDatasourceLocator() = default;
};
KIV_INTERFACE(IDesignDatasourceLocation, IUnknown, "{82BD7015-789F-41E5-9457-2174DD18B864}");  // 1
KIV_INTERFACE(IDatasourcesAutocompleter, IUnknown, "{98B92DBC-BF7F-414E-8980-A651D9BD06DE}");  // 1

}  // namespace kiv
