// Run-time contracts of forms, controls and scripts: data editors, transaction and reload
// listeners, data-access managers, parameters and their bindings, data controls, status bars,
// launchers of objects, forms and other clients. Declarations only: the code that implements an
// interface declares its operations in slot order (the comment gives their number and, where fixed,
// their names).
#pragma once

#include <QVariant>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/script/JavaScriptVar.h"
#include "rtl/intf/kernel/core_intf.h"

class QObject;

namespace kiv {

class TNodeTypeList;
class IError;
class IRowsetDataProvider;
class TConstrPageList;
class TControlledParameters;
class TNodeConstructorList;

struct TScriptEvent;
class IScriptExecutor;
class ITopBrowserActivityPresenter;
class IDataEditor;
class IDataModifyCheck;
class IDataRepresenter;
class ITransactionListener;
class IReloadDataListener;
class ICellCheckClearer;
class IRowsetHolder;
class IOnHelpAction;
class IDBControl;
class IDatamodelHolder;
class IRuntimeDatamodelHolder;
class IDatamodelSyncControl;
class IDataAccessManager;
class IParentScriptModule;
class IFakeTransactionManager;
class IDataAccessManagerHolder;
class IDataWindow;
class IPaintRegistrator;
class IConfirmDialogShower;
class IObjectActivator;
class IObjectLauncher;
class IKivoraClientLauncher;
class IFormLauncher;
class IDialogFormLauncher;
class IControlParametersHost;
class IDtControlParameterProvider;
class IControlParameterProvider;
class IControlParameterProviderEx;
class IControlParameterReceiver;
class IControlledParameters;
class IDBControlParameters;
class IParametersRepresentation;
class IParameters;
class IControlDataAccessor;
class IParameterInitValuesAndBindings;
class IDesignDatamodelParametersBindings;
class IDatasourceSynchronizer;
class IParameterObjectList;
class IParametersMapReader;
class IParametersFactory;
class IDesignDatamodel;  // datamodel_intf.h
class IDataRowsSelector;
class IDataSelectorFactory;
class IStatusbar;
class IStatusbarUser;
class IStatusbarModifier;
class IRuntimeDataProvider;
class IPositionAction;
class ISubActions;
class IPopupMenuPosition;
class IPopupMenuRect;
class ISuccessNotificationAction;
class IDataControl;
class IDataControlFactory;
class IFilterControl;
class IFindControl;
class IRowsSelectionProvider;
class ISpellHighlighter;
class INavigableControlInsert;
class INavigableControlDelete;
class INavigableControlTreeLevels;
class IDeleteSelectedRows;
class IPopupMenu;
class IComponentMetric;
class ISubComponentMetric;
class IComponentMetricsManager;
class IAnaliticTable;
class IAnaliticDiagram;
class IAnaliticDiagramFactory;
class IRecordHistoryForm;
class IControlFontContrtoller;
class IControlObjectEventListener;
class IControlObject;
class IControlObjectProvider;
class IControlObjectResolver;
class ISecurityListener;
class IDatasourceSecurityListener;
class ISecurity;
class IRunNodeFactory;
class IRequestMonitorProcessCallback;
class IRequestMonitorProcess;
class IRequestMonitor;
class IRequestStateLog;
class IRequestStateParser;
class IRequestManager;
class IRequestMonitorHolder;
class ISearchModule;
class IMessagesPanelProvider;
class IAuditEventHolder;
class ISelectNextContol;
class IExtendedEnable;
class IIniInfoProvider;
class IUserEditorPanelHolder;
class IFilterNodeEntryExtractor;
class IDatamodelInspectorLauncher;
class ICheckSumViewer;

// A running form's script run time, which runs its components' script events (5 operations; the
// form run time declares those after the first).
class IScriptExecutor : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{9B6F6B9B-60BC-4EA5-B360-4DFF4034D89A}");
    // Runs the event's source as its handler with the arguments; the handler's value goes to
    // event.result. Script errors pass to the caller.
    virtual void ExecuteEvent(TScriptEvent& event, const TJavaScriptVars& args) = 0;

protected:
    ~IScriptExecutor() = default;
};
// A form that tells whether it is the active one the user sees.
class ITopBrowserActivityPresenter : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{765A5429-012A-440C-9389-1BBB1D7531C0}");
    virtual bool IsActive() = 0;

protected:
    ~ITopBrowserActivityPresenter() = default;
};
KIV_INTERFACE(IDataEditor, IUnknown,
              "{05450273-E2C2-429E-9FD7-A16B0855CBB1}");  // 4: StoreData, CanEdit, ReloadData, ValidateData
KIV_INTERFACE(IDataModifyCheck, IUnknown, "{86040061-C152-4635-83C4-732E3F3A18BB}");  // 1
KIV_INTERFACE(IDataRepresenter, IUnknown, "{34C28C3D-E9DE-46CD-AEAA-140CB7F02125}");  // 2
KIV_INTERFACE(ITransactionListener, IUnknown,
              "{2D80CF5A-22F8-4055-A779-F7B1849E291E}");  // 4: TransactionStarted, TransactionRolledBack,
                                                          // TransactionCommitted, TransactionFinished
KIV_INTERFACE(IReloadDataListener, IUnknown, "{F44CB2C5-9DC3-4E95-A793-75AEDA914DC0}");  // 1
KIV_INTERFACE(ICellCheckClearer, IUnknown, "{58613F96-4316-4E16-A441-B836148A7D65}");    // 1
KIV_INTERFACE(IRowsetHolder, IUnknown, "{9AE61268-1D5E-436B-901E-0BFF63263AE3}");        // 1
KIV_INTERFACE(IOnHelpAction, IUnknown, "{C39A86CC-82F6-4D20-8283-EF5D58BDB929}");        // 1
// A data control of a form (2 operations; the form module declares the second).
class IDBControl : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{9EAE196E-C0CF-486C-8A7B-2326D4CD49AA}");
    // 1. The node the control shows; 0 for none.
    virtual double GetControlNodeID() = 0;

protected:
    ~IDBControl() = default;
};
// A running form that holds its datamodel.
class IDatamodelHolder : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{BEDDD907-4900-43E7-8500-7762E3E13887}");
    // The form's datamodel; nil when it has none.
    virtual IUnknown* GetDatamodel() = 0;

protected:
    ~IDatamodelHolder() = default;
};
KIV_INTERFACE(IRuntimeDatamodelHolder, IDatamodelHolder, "{0023AE98-AFBD-4836-A851-51F7EBD4534A}");  // 1
struct TSetParamValue {
    std::string paramName;
    QVariant value;
};
using TSetParamValueDynArray = std::vector<TSetParamValue>;
struct TSetParamIdValue {
    int32_t ID = 0;
    QVariant Val;
};
using TSetParamIdValues = std::vector<TSetParamIdValue>;
struct TScriptDatasourceBinding {
    std::string targetName;
    int32_t sourceUID = 0;
};
using TScriptDatasourceBindingDynArray = std::vector<TScriptDatasourceBinding>;
KIV_INTERFACE(IDatamodelSyncControl, IUnknown, "{3D9FF8E9-62B7-4AA2-90DB-427CC1C0034F}");              // 2
KIV_INTERFACE(IDataAccessManager, IRuntimeDatamodelHolder, "{D59DA44F-ECEB-4A4C-A4FE-D05DC9338A4C}");  // 17
KIV_INTERFACE(IParentScriptModule, IUnknown, "{C4514203-08FA-4FFA-AEB8-C11B45055863}");                // 1
KIV_INTERFACE(IFakeTransactionManager, IUnknown, "{0809C191-D6C7-410A-9E0B-126CDECFA34D}");            // 2
KIV_INTERFACE(IDataAccessManagerHolder, IUnknown, "{64445A9C-A833-4066-A846-B7904E961D10}");           // 2
KIV_INTERFACE(IDataWindow, IUnknown, "{6221F8E8-245B-4A9A-B3B2-2220204CC8EA}");                        // 4
KIV_INTERFACE(IPaintRegistrator, IUnknown, "{4E426B4B-6C3B-4811-9463-AB8D176FCF3B}");                  // 1
// A form that asks the user its own question before the program closes: once it has asked, the
// window's close question is not put a second time.
class IConfirmDialogShower : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{1EC8F870-F46E-4952-A952-AB4AE295C3CA}");
    virtual bool ConfirmDialogShown() noexcept = 0;

protected:
    ~IConfirmDialogShower() = default;
};
struct TActivationParam {
    std::string name;
    std::string value;
};
// What to open and how: a node (or a control of it) with the script function to call and its
// arguments, the initial parameter values and the launch's options.
struct TActivationDesc {
    double nodeId = 0;
    double controlId = 0;
    std::string jsFunction;
    TJavaScriptVars args;
    std::string caption;
    ComPtr<IParameterInitValuesAndBindings> initParamValues;
    int32_t launchOptions = 0;
    std::vector<uint8_t> customizeConfig;
    std::vector<TActivationParam> params;
    std::string windowKey;
};
// Opens the object a descriptor names in the module that serves the node's type.
class IObjectActivator : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{6EF753C9-3D44-439E-BCCA-5ABD2FD4154D}");
    virtual void Activate(TActivationDesc& desc) = 0;

protected:
    ~IObjectActivator() = default;
};
// A module's launch of the nodes of its type (3 operations; the modules declare those after the
// first).
class IObjectLauncher : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{F374942F-1405-4766-AC8C-C7B37F5286F7}");
    // Opens the node (its text, the parameters the caller filled, its id); the four words are the
    // launch's options, 0 for an ordinary launch.
    virtual void LaunchObject(const std::string& text, IUnknown* parameters, double nodeId, int32_t w1, int32_t w2,
                              int32_t w3, int32_t w4) = 0;

protected:
    ~IObjectLauncher() = default;
};
// Starts another instance of the program on this connection; a failed start raises.
class IKivoraClientLauncher : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{B43884F7-D68D-44AF-908E-8D2DAC48919B}");
    virtual void LaunchRunNodeInNewClient(double runNodeID) = 0;
    virtual void LaunchNewClient(const std::vector<std::string>& args) = 0;

protected:
    ~IKivoraClientLauncher() = default;
};
KIV_INTERFACE(IFormLauncher, IUnknown, "{6720EC8D-3ADF-47E2-B119-07E87F6CF33B}");        // 3
KIV_INTERFACE(IDialogFormLauncher, IUnknown, "{8F9C9AB8-EF41-401E-9742-9AA75316CB53}");  // 1
KIV_INTERFACE_NO_IID(IControlParametersHost, IUnknown);                                  // 1
// Reached by slot position: the operations the runtime library calls are named, the others
// reserved until their implementers declare them.
class IDtControlParameterProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{A045E9EE-C17D-4843-A98E-E3C1020C2AFB}");
    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}

protected:
    ~IDtControlParameterProvider() = default;
};
class IControlParameterProvider : public IDtControlParameterProvider {
public:
    static constexpr GUID IID = MakeGuid("{FFA4402E-B05F-467B-989E-2DA09AB37483}");
    virtual void Reserved3() noexcept {}
    // 2. The host of the parameters the provider serves.
    virtual void SetParametersHost(IControlParametersHost* host) noexcept = 0;

protected:
    ~IControlParameterProvider() = default;
};                                                                                                                // 3
KIV_INTERFACE(IControlParameterProviderEx, IControlParameterProvider, "{7C2C61B7-60DC-48A2-AC1B-A0BBF3538A0F}");  // 2
KIV_INTERFACE(IControlParameterReceiver, IUnknown, "{B7956F14-73FB-448A-B231-02222716BF11}");                     // 2
// The parameters whose start values a form restores on demand.
class IControlledParameters : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{C5DC8A1F-C7F4-43F4-BE8D-0D50E755AE9E}");
    virtual void SetControlledParameters(const std::vector<int32_t>& ids) = 0;
    virtual TControlledParameters* GetObject() = 0;

protected:
    ~IControlledParameters() = default;
};
KIV_INTERFACE(IDBControlParameters, IUnknown, "{B7FBA4D0-A11F-4738-9E60-049A193C991C}");  // 5
KIV_INTERFACE_NO_IID(IParametersRepresentation, IUnknown);                                // 1
enum TParametersCompyMode : int32_t { PCM_COPY_ALL, PCM_COPY_ASSIGNED };
enum TParamConfValStoreType : int32_t { pcvstDefault, pcvstModified, pcvstStrong };
class IDatasourceSynchronizer;
// A parameter object of the parameter module (33 operations; the module declares those not named
// here, whose slots are reserved until then).
class IParameters : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{A9970725-4A6A-4085-8B2E-9A4996A13732}");
    // 1. Reads initial parameter values.
    virtual void LoadValues(TTaggedReader& reader) = 0;
    // 2. Gives the parameter of that name the value: a number, a text, or a list of them.
    virtual void SetParamValue(const std::string& name, const QVariant& value) = 0;
    // 3. Binds the parameters to a form's datamodel.
    virtual void BindDatamodel(IUnknown* datamodel) = 0;
    virtual void Reserved4() noexcept {}
    // 5. Takes the values from the form through the synchronisation object.
    virtual void TakeSync(IDatasourceSynchronizer* sync) = 0;
    virtual void Reserved6() noexcept {}
    virtual void Reserved7() noexcept {}
    virtual void Reserved8() noexcept {}
    virtual void Reserved9() noexcept {}
    virtual void Reserved10() noexcept {}
    virtual void Reserved11() noexcept {}
    virtual void Reserved12() noexcept {}
    virtual void Reserved13() noexcept {}
    virtual void Reserved14() noexcept {}
    virtual void Reserved15() noexcept {}
    virtual void Reserved16() noexcept {}
    virtual void Reserved17() noexcept {}
    // 18. The same after LoadValues.
    virtual void TakeSyncAfterValues(IDatasourceSynchronizer* sync) = 0;

protected:
    ~IParameters() = default;
};
KIV_INTERFACE(IControlDataAccessor, IUnknown, "{1F6AB93B-60EF-48A2-A324-D3186D6B0197}");  // 4
KIV_INTERFACE_NO_IID(IParameterInitValuesAndBindings, IUnknown);                          // 23
struct TParamBinding {
    std::string name;
    QVariant value;
};
KIV_INTERFACE(IDesignDatamodelParametersBindings, IUnknown, "{31F248B3-1C46-4711-8989-453210D7964B}");  // 6
enum TDatasourceSyncKind : int32_t { SC_NONE, SC_CURSOR, SC_CURRENT_ROW };
// The parameter module's synchronisation of a launched object's parameters and data sources with
// the form that launches it (19 operations; those not named here are reserved until the module
// declares them).
class IDatasourceSynchronizer : public IUnknown {
public:
    // 1, 2. Its settings as items of the tag, written and read back.
    virtual void StoreSync(uint8_t tag, TTaggedWriter& writer) = 0;
    virtual void LoadSync(uint8_t tag, TTaggedReader& reader) = 0;
    virtual void Reserved3() noexcept {}
    virtual void Reserved4() noexcept {}
    virtual void Reserved5() noexcept {}
    virtual void Reserved6() noexcept {}
    virtual void Reserved7() noexcept {}
    // 8. Binds to a running form's datamodel.
    virtual void BindDatamodel(IUnknown* datamodel) = 0;
    virtual void Reserved9() noexcept {}
    // 10. Binds to the designed form's datamodel.
    virtual void BindDesignDatamodel(IDesignDatamodel* datamodel) = 0;
    virtual void Reserved11() noexcept {}
    virtual void Reserved12() noexcept {}
    virtual void Reserved13() noexcept {}
    virtual void Reserved14() noexcept {}
    // 15, 16. The objects the inspector shows as DatasourcesSync and ParamsSync.
    virtual QObject* GetDatasourcesSync() = 0;
    virtual QObject* GetParamsSync() = 0;

protected:
    ~IDatasourceSynchronizer() = default;
};
KIV_INTERFACE(IParameterObjectList, IUnknown, "{BF524102-7379-4554-B328-185CA83FE839}");  // 9
// Reads a form's stored parameter map and tells which parameters of the calling form it takes.
// Slots 3 and 4 belong to the parameter module and no caller here uses them.
class IParametersMapReader : public IUnknown {
public:
    // 1. The datamodel whose parameters the map reads (source) and the form's own (target); options
    // 0.
    virtual void SetDatamodels(IDesignDatamodel* source, IDesignDatamodel* target, int32_t options) = 0;
    // 2. Reads the map's stored form; a malformed stream raises TaggedReaderException.
    virtual void Load(TTaggedReader& reader) = 0;
    virtual void Reserved3() noexcept {}
    virtual void Reserved4() noexcept {}
    // 5. True when an item of the map takes its value from that parameter.
    virtual bool UsesParam(int32_t paramId) = 0;

protected:
    ~IParametersMapReader() = default;
};
// The "parameter_manager" component's factory (10 operations; the parameter module declares
// those not named here).
class IParametersFactory : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{AA4527AC-B966-4A1A-936D-9A135235A9D5}");
    virtual void Reserved1() noexcept {}
    // 2. A new, empty map reader.
    virtual void CreateParametersMap(ComPtr<IParametersMapReader>& reader) = 0;
    // 3. A new parameter object.
    virtual void CreateParameters(ComPtr<IParameters>& parameters) = 0;
    virtual void Reserved4() noexcept {}
    // 5. A new synchronisation object.
    virtual void CreateDatasourcesSync(ComPtr<IDatasourceSynchronizer>& sync) = 0;

protected:
    ~IParametersFactory() = default;
};
KIV_INTERFACE_NO_IID(IDataRowsSelector, IUnknown);                                        // 6
KIV_INTERFACE(IDataSelectorFactory, IUnknown, "{F0C3049B-C1C3-46DB-BB06-1FD0214933BA}");  // 1
KIV_INTERFACE(IStatusbar, IUnknown, "{F88356E1-80FC-4541-B107-6F8DB23F7E9B}");            // 2
KIV_INTERFACE(IStatusbarUser, IUnknown, "{0777B3EE-409A-423C-9F10-97F897EEA7A1}");        // 1
KIV_INTERFACE(IStatusbarModifier, IUnknown, "{34495F49-D361-49AF-A327-F811244D67D7}");    // 1
// What the forms run time asks of a module's data node: the provider that fills the rows of the
// node's data sources, and the errors its last load left.
class IRuntimeDataProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{2E5F20E7-78FA-4771-AD7D-E6D1EF552A09}");
    // provider is nil when the node cannot be read; error then says why when reading failed.
    virtual void GetRowsetProvider(double nodeId, double auditEventId, IRowsetDataProvider** provider,
                                   IError** error) noexcept = 0;
    virtual int32_t DataProviderErrorCount() noexcept = 0;
    // Nil for an index outside 0 .. count - 1; the caller gets its own reference.
    virtual void GetDataProviderError(int32_t index, IError** error) noexcept = 0;

protected:
    ~IRuntimeDataProvider() = default;
};  // 3
KIV_INTERFACE(IPositionAction, IUnknown, "{FE0FF04A-9ECE-4157-B7B3-8905E86C792D}");       // 2
struct TSubActionInfo {
    std::string title;
    int32_t imageIndex = 0;
};
KIV_INTERFACE(ISubActions, IUnknown, "{45C30912-59DE-4235-8372-54E86AA4B28D}");                  // 3
KIV_INTERFACE(IPopupMenuPosition, IUnknown, "{C4BF14B9-944F-40AF-A786-7585234B1FA7}");           // 2
KIV_INTERFACE(IPopupMenuRect, IUnknown, "{53657A96-AADC-4BE3-9756-760FAE8F095C}");               // 1
KIV_INTERFACE(ISuccessNotificationAction, IUnknown, "{E707ABC2-6635-4BF8-9998-FA3A3A657D2D}");   // 1
KIV_INTERFACE(IDataControl, IUnknown, "{66901AFB-612F-4F89-970E-0588A3D10FDD}");                 // 6
KIV_INTERFACE(IDataControlFactory, IUnknown, "{DDBF0B8A-3435-48EF-8535-C4B0600C2B2E}");          // 1
KIV_INTERFACE(IFilterControl, IUnknown, "{375C2E77-DB08-4805-99F3-A0388054E451}");               // 4
KIV_INTERFACE(IFindControl, IUnknown, "{6F14C5E3-E678-477C-855E-070371467CFB}");                 // 1
KIV_INTERFACE(IRowsSelectionProvider, IUnknown, "{A613C1B5-959A-44AE-9EB2-3467E9B195AF}");       // 2
KIV_INTERFACE(ISpellHighlighter, IUnknown, "{EBD96860-21CE-4348-93CE-A290A99C3102}");            // 2
KIV_INTERFACE(INavigableControlInsert, IUnknown, "{4D0B39C1-15C9-492F-9E39-466F2F3EC9DB}");      // 2
KIV_INTERFACE(INavigableControlDelete, IUnknown, "{FA7D3D8D-7DF1-40B6-9D30-F0165E6CD83A}");      // 2
KIV_INTERFACE(INavigableControlTreeLevels, IUnknown, "{D2413787-6F3D-447B-86B9-E56D4FCFF8E7}");  // 1
KIV_INTERFACE(IDeleteSelectedRows, IUnknown, "{CC47B6D4-0E81-49FD-8E2B-5532489EA230}");          // 1
KIV_INTERFACE(IPopupMenu, IUnknown, "{FE7B44ED-7F28-457C-9C1A-3860B4650EE2}");                   // 4
KIV_INTERFACE(IComponentMetric, IUnknown, "{02FD350B-E669-4CC0-9DAA-08E7FA471FE8}");             // 1
KIV_INTERFACE(ISubComponentMetric, IUnknown, "{3DFFCE24-7BAF-46B5-9463-2D8975C81FCA}");          // 1
KIV_INTERFACE(IComponentMetricsManager, IUnknown, "{9FE509D7-E598-4880-8812-6CB74ABE9B78}");     // 4
KIV_INTERFACE(IAnaliticTable, IUnknown, "{123E7361-2FDF-4037-97F7-11715F99D2D6}");               // 1
enum TAnaliticDiagramType : int32_t {
    adtLine,
    adtColumn,
    adtStackedColumn,
    adtBar,
    adtStackedbar,
    adtArea,
    adtStackedArea,
    adtPie
};
KIV_INTERFACE(IAnaliticDiagram, IUnknown, "{39164474-F41E-482D-9DA7-6A747F80D935}");         // 9
KIV_INTERFACE(IAnaliticDiagramFactory, IUnknown, "{B6E7D9E2-5557-4A84-BF4C-557D21B170D4}");  // 1
KIV_INTERFACE(IRecordHistoryForm, IUnknown, "{544316BA-50AC-4F39-A251-6EA500FF737A}");       // 1
enum TControlObjectImplementation : int32_t {
    coiGetEditText,
    coiSetEditText,
    coiGetData,
    coiButtonClick,
    coiMouseClick,
    coiCanModify,
    coiGetRowData
};
using TControlObjectImplementations = uint32_t;  // SetOf<TControlObjectImplementation>
enum TControlObjectCallbackAction : int32_t { cocaNothing, cocaInvalidateCurrent, cocaInvalidate, cocaRebuild };
using TControlObjectCallbackActions = uint32_t;  // SetOf<TControlObjectCallbackAction>
struct TControlledData {
    int32_t dataId = 0;
    ComPtr<IDbRowset> rowset;
    ComPtr<IDbRowset> dataRowset;
    int32_t fieldId = 0;
    int32_t fieldIndex = 0;
    TControlObjectCallbackActions callbackAction;
};
enum TControlledDataRepresentationState : int32_t { cdrsColorAssigned, cdrsTextColorAssigned, cdrsFontStyleAssigned };
using TControlledDataRepresentationStates = uint32_t;  // SetOf<TControlledDataRepresentationState>
enum TControlledDataValueKind : int32_t {
    cdvkUnassigned,
    cdvkText,
    cdvkNull,
    cdvkBoolNull,
    cdvkTrue,
    cdvkFalse,
    cdvkImage
};
struct TControlledDataRepresentation {
    uint32_t color = 0;
    uint32_t textColor = 0;
    uint32_t fontStyle = 0;
    TControlledDataRepresentationStates state;
    int32_t imageIndex = 0;
    std::string text;
    TControlledDataValueKind valueKind = cdvkUnassigned;
    QObject* imageList = nullptr;
};
KIV_INTERFACE(IControlFontContrtoller, IUnknown, "{3F0A9C84-5DE3-48B4-833A-BDEA0613A4BA}");      // 1
KIV_INTERFACE(IControlObjectEventListener, IUnknown, "{06E485EF-E54A-40C6-B2C7-2970D176BD42}");  // 2
KIV_INTERFACE(IControlObject, IUnknown,
              "{D1B39DFE-D006-459B-8384-93587DD65A25}");  // 11: GetImplementations, GetEditText, SetEditText, GetData,
                                                          // ButtonClick, MouseClick, CanModify, AddListener,
                                                          // RemoveListener, IsVisible, GetRowData
KIV_INTERFACE(IControlObjectProvider, IUnknown, "{6C6777BE-78D3-4E03-BC25-63CEE5802F70}");       // 1
KIV_INTERFACE(IControlObjectResolver, IUnknown, "{D04A1507-6F63-46D0-AFFC-E35654877FB3}");       // 1
KIV_INTERFACE(ISecurityListener, IUnknown, "{03265C36-90E0-4913-84F6-64D06636B287}");            // 1
KIV_INTERFACE(IDatasourceSecurityListener, IUnknown, "{117E6BE9-BDD2-415F-8477-071970D35009}");  // 1
KIV_INTERFACE(ISecurity, IUnknown, "{1D5AD9DA-5861-41E3-9824-4591F605B993}");                    // 4
struct TRunNodeInfo {
    double runNodeID = 0;
    uint32_t accessMask = 0;
    double executedNodeId = 0;
    int32_t executedNodeType = 0;
    std::vector<uint8_t> initParamValues;
};
// The "datamodel" component's run nodes (4 operations; the datamodel module declares the others).
class IRunNodeFactory : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{7CAEEBA9-719F-45BE-B8D2-2989F937C0AB}");
    // 1. What the run node of that id executes, with its initial parameter values.
    virtual void GetRunNodeInfo(double runNodeId, TRunNodeInfo& info) = 0;

protected:
    ~IRunNodeFactory() = default;
};
enum TRequestStateCloseMode : int32_t { rscmDefault, rscmClose, rscmLeaveOpened };
KIV_INTERFACE_NO_IID(IRequestMonitorProcessCallback, IUnknown);                            // 1
KIV_INTERFACE_NO_IID(IRequestMonitorProcess, IUnknown);                                    // 9
KIV_INTERFACE(IRequestMonitor, IUnknown, "{2599DDD3-3A4D-43B3-9600-9B442049E7DB}");        // 10
KIV_INTERFACE(IRequestStateLog, IUnknown, "{AF2C1853-B341-4DCB-80D9-FBE42E677689}");       // 2
KIV_INTERFACE(IRequestStateParser, IUnknown, "{DBE8E1A0-6360-4FBB-A913-8A2763056F2A}");    // 2
KIV_INTERFACE(IRequestManager, IUnknown, "{BD6794D3-4763-46B8-9AE9-F2259BA3A711}");        // 2
KIV_INTERFACE(IRequestMonitorHolder, IUnknown, "{647AD02E-25F8-4913-9D3C-558D4BEFC98B}");  // 1
using TSearchResult = std::vector<double>;
KIV_INTERFACE(ISearchModule, IUnknown, "{BEC92C5C-1B6A-40E3-A10D-3A3629DB765B}");           // 1
KIV_INTERFACE(IMessagesPanelProvider, IUnknown, "{356EC55B-7ED0-4983-815B-FBD2C9D9F0C9}");  // 1
KIV_INTERFACE(IAuditEventHolder, IUnknown, "{8194C23D-487C-46D4-84CC-667AB3504C67}");       // 1
KIV_INTERFACE(ISelectNextContol, IUnknown, "{3436AAE9-1B51-4711-84E3-BCF58271EC0C}");       // 1
KIV_INTERFACE(IExtendedEnable, IUnknown, "{5E6F38F7-B2F9-407E-B489-2FA6E8D19D5D}");         // 1
// The node types, constructor pages and constructors the metabase module read from the ini
// environment: its own lists, which callers neither free nor change.
class IIniInfoProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{8485BA88-8BBF-4B0C-8811-9C814EE898B1}");
    virtual TNodeTypeList* GetNodeTypes() = 0;
    virtual TConstrPageList* GetConstrPages() = 0;
    virtual TNodeConstructorList* GetConstructors() = 0;

protected:
    ~IIniInfoProvider() = default;
};
KIV_INTERFACE(IUserEditorPanelHolder, IUnknown, "{83D2AA82-8127-4E5D-8ED6-D8985F0D2159}");  // 1
struct TFilterNodeEntry {
    int32_t entryId = 0;
    double nodeId = 0;
};
using TFilterNodeEntries = std::vector<TFilterNodeEntry>;
// The data sources of a find or a query, by the module "database".
class IFilterNodeEntryExtractor : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{65D72187-E3BB-4956-8648-7746FF5B0AD2}");
    // The node's database and its filter entries; false when the node gives none.
    virtual bool ExtractEntries(double nodeId, double& databaseId, TFilterNodeEntries& entries) = 0;

protected:
    ~IFilterNodeEntryExtractor() = default;
};
KIV_INTERFACE(IDatamodelInspectorLauncher, IUnknown, "{F87C5E65-7F0D-48A7-BE6F-F02894A554EA}");  // 1
// Shows the check sums that the server computed for a data source.
class ICheckSumViewer : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{82DB1C80-EE43-4E73-91C7-F7868D3FAF17}");
    virtual void ViewDatasourceCheckSum(double nodeId, int32_t uid, const std::vector<uint8_t>& checkSumContent) = 0;

protected:
    ~ICheckSumViewer() = default;
};

}  // namespace kiv
