/*
 * Pins down the shape of the declared interfaces and records, so that a change to them shows here
 * rather than in a module or stored form that relies on it. One test hands a table of rows to
 * test::ExpectRows; two compare method slots through test::SlotOf. The record test builds lists of
 * offsetof values by macro and passes them to ExpectAscending, which wants them to grow. The last
 * two check that wrapper types around plain values compare by value and stay types of their own,
 * partly at compile time. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <QMetaType>
#include <cstddef>
#include <vector>

#include "InterfaceTable.h"
#include "rtl/intf/tags/Bp_consts.h"
#include "rtl/intf/modules/Bp_intf.h"
#include "rtl/intf/design/DesignTypes.h"
#include "rtl/intf/script/UniExprTypes.h"
#include "rtl/intf/tags/cl_requests.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/tags/dbg_requests.h"
#include "rtl/intf/modules/debugger_intf.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/documents/document_intf.h"
#include "rtl/intf/modules/fd_intf.h"
#include "rtl/intf/tags/form_tags.h"
#include "rtl/intf/tags/fs_consts.h"
#include "rtl/intf/modules/hc_intf.h"
#include "rtl/intf/kernel/ini_intf.h"
#include "rtl/intf/tags/param_consts.h"
#include "rtl/intf/tags/query_consts.h"
#include "rtl/intf/design/reflection_intf.h"
#include "rtl/intf/tags/replication_tags.h"
#include "rtl/intf/tags/report_tags.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/intf/script/script_intf.h"
#include "rtl/intf/modules/sd_intf.h"
#include "rtl/intf/tags/server_tasks.h"
#include "rtl/intf/documents/spellcheck_intf.h"
#include "rtl/intf/modules/ss_intf.h"
#include "rtl/intf/tags/table_tags.h"
#include "rtl/intf/modules/tp_intf.h"
#include "rtl/intf/tags/web_tags.h"

namespace kiv {
namespace {

using test::Row;

// The contracts between designers, run-time components, the script engine and the modules carry
// their identities; their operations come with the code that implements them.
TEST(Declarations, EveryInterfaceHasItsIdentityAndOperationCount) {
    // Each row gives the interface and its base as types, then its name as text and its number of
    // operations. That number leaves out what is inherited: ISimpleObjectComponent has 0 although
    // IUnknown brings three, and IControlParameterProviderEx has 2 although its base has 3 of its
    // own. Where an interface extends another, the row names that one instead of IUnknown, as
    // IDataAccessManager does with IRuntimeDatamodelHolder. A nullptr stands in the GUID place of
    // rows that give none. Adding or dropping a method means changing its row together with the
    // declaration.
    test::ExpectRows({
        Row<IScriptExecutor, IUnknown>("IScriptExecutor", 5, "{9B6F6B9B-60BC-4EA5-B360-4DFF4034D89A}", 1),
        Row<ITopBrowserActivityPresenter, IUnknown>("ITopBrowserActivityPresenter", 1,
                                                    "{765A5429-012A-440C-9389-1BBB1D7531C0}", 1),
        Row<IDataEditor, IUnknown>("IDataEditor", 4, "{05450273-E2C2-429E-9FD7-A16B0855CBB1}", 0),
        Row<IDataModifyCheck, IUnknown>("IDataModifyCheck", 1, "{86040061-C152-4635-83C4-732E3F3A18BB}", 0),
        Row<IDataRepresenter, IUnknown>("IDataRepresenter", 2, "{34C28C3D-E9DE-46CD-AEAA-140CB7F02125}", 0),
        Row<ITransactionListener, IUnknown>("ITransactionListener", 4, "{2D80CF5A-22F8-4055-A779-F7B1849E291E}", 0),
        Row<IReloadDataListener, IUnknown>("IReloadDataListener", 1, "{F44CB2C5-9DC3-4E95-A793-75AEDA914DC0}", 0),
        Row<ICellCheckClearer, IUnknown>("ICellCheckClearer", 1, "{58613F96-4316-4E16-A441-B836148A7D65}", 0),
        Row<IRowsetHolder, IUnknown>("IRowsetHolder", 1, "{9AE61268-1D5E-436B-901E-0BFF63263AE3}", 0),
        Row<IOnHelpAction, IUnknown>("IOnHelpAction", 1, "{C39A86CC-82F6-4D20-8283-EF5D58BDB929}", 0),
        Row<IDBControl, IUnknown>("IDBControl", 2, "{9EAE196E-C0CF-486C-8A7B-2326D4CD49AA}", 1),
        Row<IDatamodelHolder, IUnknown>("IDatamodelHolder", 1, "{BEDDD907-4900-43E7-8500-7762E3E13887}", 1),
        Row<IRuntimeDatamodelHolder, IDatamodelHolder>("IRuntimeDatamodelHolder", 1,
                                                       "{0023AE98-AFBD-4836-A851-51F7EBD4534A}", 0),
        Row<IDatamodelSyncControl, IUnknown>("IDatamodelSyncControl", 2, "{3D9FF8E9-62B7-4AA2-90DB-427CC1C0034F}", 0),
        Row<IDataAccessManager, IRuntimeDatamodelHolder>("IDataAccessManager", 17,
                                                         "{D59DA44F-ECEB-4A4C-A4FE-D05DC9338A4C}", 0),
        Row<IParentScriptModule, IUnknown>("IParentScriptModule", 1, "{C4514203-08FA-4FFA-AEB8-C11B45055863}", 0),
        Row<IFakeTransactionManager, IUnknown>("IFakeTransactionManager", 2, "{0809C191-D6C7-410A-9E0B-126CDECFA34D}",
                                               0),
        Row<IDataAccessManagerHolder, IUnknown>("IDataAccessManagerHolder", 2, "{64445A9C-A833-4066-A846-B7904E961D10}",
                                                0),
        Row<IDataWindow, IUnknown>("IDataWindow", 4, "{6221F8E8-245B-4A9A-B3B2-2220204CC8EA}", 0),
        Row<IPaintRegistrator, IUnknown>("IPaintRegistrator", 1, "{4E426B4B-6C3B-4811-9463-AB8D176FCF3B}", 0),
        Row<IConfirmDialogShower, IUnknown>("IConfirmDialogShower", 1, "{1EC8F870-F46E-4952-A952-AB4AE295C3CA}", 1),
        Row<IObjectActivator, IUnknown>("IObjectActivator", 1, "{6EF753C9-3D44-439E-BCCA-5ABD2FD4154D}", 1),
        Row<IObjectLauncher, IUnknown>("IObjectLauncher", 3, "{F374942F-1405-4766-AC8C-C7B37F5286F7}", 2),
        Row<IKivoraClientLauncher, IUnknown>("IKivoraClientLauncher", 2, "{B43884F7-D68D-44AF-908E-8D2DAC48919B}", 2),
        Row<IFormLauncher, IUnknown>("IFormLauncher", 3, "{6720EC8D-3ADF-47E2-B119-07E87F6CF33B}", 0),
        Row<IDialogFormLauncher, IUnknown>("IDialogFormLauncher", 1, "{8F9C9AB8-EF41-401E-9742-9AA75316CB53}", 0),
        Row<IControlParametersHost, IUnknown>("IControlParametersHost", 1, nullptr, 0),
        Row<IDtControlParameterProvider, IUnknown>("IDtControlParameterProvider", 2,
                                                   "{A045E9EE-C17D-4843-A98E-E3C1020C2AFB}", 2),
        Row<IControlParameterProvider, IDtControlParameterProvider>("IControlParameterProvider", 3,
                                                                    "{FFA4402E-B05F-467B-989E-2DA09AB37483}", 2),
        Row<IControlParameterProviderEx, IControlParameterProvider>("IControlParameterProviderEx", 2,
                                                                    "{7C2C61B7-60DC-48A2-AC1B-A0BBF3538A0F}", 0),
        Row<IControlParameterReceiver, IUnknown>("IControlParameterReceiver", 2,
                                                 "{B7956F14-73FB-448A-B231-02222716BF11}", 0),
        Row<IControlledParameters, IUnknown>("IControlledParameters", 2, "{C5DC8A1F-C7F4-43F4-BE8D-0D50E755AE9E}", 2),
        Row<IDBControlParameters, IUnknown>("IDBControlParameters", 5, "{B7FBA4D0-A11F-4738-9E60-049A193C991C}", 0),
        Row<IParametersRepresentation, IUnknown>("IParametersRepresentation", 1, nullptr, 0),
        Row<IParameters, IUnknown>("IParameters", 33, "{A9970725-4A6A-4085-8B2E-9A4996A13732}", 18),
        Row<IControlDataAccessor, IUnknown>("IControlDataAccessor", 4, "{1F6AB93B-60EF-48A2-A324-D3186D6B0197}", 0),
        Row<IParameterInitValuesAndBindings, IUnknown>("IParameterInitValuesAndBindings", 23, nullptr, 0),
        Row<IDesignDatamodelParametersBindings, IUnknown>("IDesignDatamodelParametersBindings", 6,
                                                          "{31F248B3-1C46-4711-8989-453210D7964B}", 0),
        Row<IDatasourceSynchronizer, IUnknown>("IDatasourceSynchronizer", 19, nullptr, 16),
        Row<IParameterObjectList, IUnknown>("IParameterObjectList", 9, "{BF524102-7379-4554-B328-185CA83FE839}", 0),
        Row<IParametersMapReader, IUnknown>("IParametersMapReader", 5, nullptr, 5),
        Row<IParametersFactory, IUnknown>("IParametersFactory", 10, "{AA4527AC-B966-4A1A-936D-9A135235A9D5}", 5),
        Row<IDataRowsSelector, IUnknown>("IDataRowsSelector", 6, nullptr, 0),
        Row<IDataSelectorFactory, IUnknown>("IDataSelectorFactory", 1, "{F0C3049B-C1C3-46DB-BB06-1FD0214933BA}", 0),
        Row<IStatusbar, IUnknown>("IStatusbar", 2, "{F88356E1-80FC-4541-B107-6F8DB23F7E9B}", 0),
        Row<IStatusbarUser, IUnknown>("IStatusbarUser", 1, "{0777B3EE-409A-423C-9F10-97F897EEA7A1}", 0),
        Row<IStatusbarModifier, IUnknown>("IStatusbarModifier", 1, "{34495F49-D361-49AF-A327-F811244D67D7}", 0),
        Row<IRuntimeDataProvider, IUnknown>("IRuntimeDataProvider", 3, "{2E5F20E7-78FA-4771-AD7D-E6D1EF552A09}", 3),
        Row<IPositionAction, IUnknown>("IPositionAction", 2, "{FE0FF04A-9ECE-4157-B7B3-8905E86C792D}", 0),
        Row<ISubActions, IUnknown>("ISubActions", 3, "{45C30912-59DE-4235-8372-54E86AA4B28D}", 0),
        Row<IPopupMenuPosition, IUnknown>("IPopupMenuPosition", 2, "{C4BF14B9-944F-40AF-A786-7585234B1FA7}", 0),
        Row<IPopupMenuRect, IUnknown>("IPopupMenuRect", 1, "{53657A96-AADC-4BE3-9756-760FAE8F095C}", 0),
        Row<ISuccessNotificationAction, IUnknown>("ISuccessNotificationAction", 1,
                                                  "{E707ABC2-6635-4BF8-9998-FA3A3A657D2D}", 0),
        Row<IDataControl, IUnknown>("IDataControl", 6, "{66901AFB-612F-4F89-970E-0588A3D10FDD}", 0),
        Row<IDataControlFactory, IUnknown>("IDataControlFactory", 1, "{DDBF0B8A-3435-48EF-8535-C4B0600C2B2E}", 0),
        Row<IFilterControl, IUnknown>("IFilterControl", 4, "{375C2E77-DB08-4805-99F3-A0388054E451}", 0),
        Row<IFindControl, IUnknown>("IFindControl", 1, "{6F14C5E3-E678-477C-855E-070371467CFB}", 0),
        Row<IRowsSelectionProvider, IUnknown>("IRowsSelectionProvider", 2, "{A613C1B5-959A-44AE-9EB2-3467E9B195AF}", 0),
        Row<ISpellHighlighter, IUnknown>("ISpellHighlighter", 2, "{EBD96860-21CE-4348-93CE-A290A99C3102}", 0),
        Row<INavigableControlInsert, IUnknown>("INavigableControlInsert", 2, "{4D0B39C1-15C9-492F-9E39-466F2F3EC9DB}",
                                               0),
        Row<INavigableControlDelete, IUnknown>("INavigableControlDelete", 2, "{FA7D3D8D-7DF1-40B6-9D30-F0165E6CD83A}",
                                               0),
        Row<INavigableControlTreeLevels, IUnknown>("INavigableControlTreeLevels", 1,
                                                   "{D2413787-6F3D-447B-86B9-E56D4FCFF8E7}", 0),
        Row<IDeleteSelectedRows, IUnknown>("IDeleteSelectedRows", 1, "{CC47B6D4-0E81-49FD-8E2B-5532489EA230}", 0),
        Row<IPopupMenu, IUnknown>("IPopupMenu", 4, "{FE7B44ED-7F28-457C-9C1A-3860B4650EE2}", 0),
        Row<IComponentMetric, IUnknown>("IComponentMetric", 1, "{02FD350B-E669-4CC0-9DAA-08E7FA471FE8}", 0),
        Row<ISubComponentMetric, IUnknown>("ISubComponentMetric", 1, "{3DFFCE24-7BAF-46B5-9463-2D8975C81FCA}", 0),
        Row<IComponentMetricsManager, IUnknown>("IComponentMetricsManager", 4, "{9FE509D7-E598-4880-8812-6CB74ABE9B78}",
                                                0),
        Row<IAnaliticTable, IUnknown>("IAnaliticTable", 1, "{123E7361-2FDF-4037-97F7-11715F99D2D6}", 0),
        Row<IAnaliticDiagram, IUnknown>("IAnaliticDiagram", 9, "{39164474-F41E-482D-9DA7-6A747F80D935}", 0),
        Row<IAnaliticDiagramFactory, IUnknown>("IAnaliticDiagramFactory", 1, "{B6E7D9E2-5557-4A84-BF4C-557D21B170D4}",
                                               0),
        Row<IRecordHistoryForm, IUnknown>("IRecordHistoryForm", 1, "{544316BA-50AC-4F39-A251-6EA500FF737A}", 0),
        Row<IControlFontContrtoller, IUnknown>("IControlFontContrtoller", 1, "{3F0A9C84-5DE3-48B4-833A-BDEA0613A4BA}",
                                               0),
        Row<IControlObjectEventListener, IUnknown>("IControlObjectEventListener", 2,
                                                   "{06E485EF-E54A-40C6-B2C7-2970D176BD42}", 0),
        Row<IControlObject, IUnknown>("IControlObject", 11, "{D1B39DFE-D006-459B-8384-93587DD65A25}", 0),
        Row<IControlObjectProvider, IUnknown>("IControlObjectProvider", 1, "{6C6777BE-78D3-4E03-BC25-63CEE5802F70}", 0),
        Row<IControlObjectResolver, IUnknown>("IControlObjectResolver", 1, "{D04A1507-6F63-46D0-AFFC-E35654877FB3}", 0),
        Row<ISecurityListener, IUnknown>("ISecurityListener", 1, "{03265C36-90E0-4913-84F6-64D06636B287}", 0),
        Row<IDatasourceSecurityListener, IUnknown>("IDatasourceSecurityListener", 1,
                                                   "{117E6BE9-BDD2-415F-8477-071970D35009}", 0),
        Row<ISecurity, IUnknown>("ISecurity", 4, "{1D5AD9DA-5861-41E3-9824-4591F605B993}", 0),
        Row<IRunNodeFactory, IUnknown>("IRunNodeFactory", 4, "{7CAEEBA9-719F-45BE-B8D2-2989F937C0AB}", 1),
        Row<IRequestMonitorProcessCallback, IUnknown>("IRequestMonitorProcessCallback", 1, nullptr, 0),
        Row<IRequestMonitorProcess, IUnknown>("IRequestMonitorProcess", 9, nullptr, 0),
        Row<IRequestMonitor, IUnknown>("IRequestMonitor", 10, "{2599DDD3-3A4D-43B3-9600-9B442049E7DB}", 0),
        Row<IRequestStateLog, IUnknown>("IRequestStateLog", 2, "{AF2C1853-B341-4DCB-80D9-FBE42E677689}", 0),
        Row<IRequestStateParser, IUnknown>("IRequestStateParser", 2, "{DBE8E1A0-6360-4FBB-A913-8A2763056F2A}", 0),
        Row<IRequestManager, IUnknown>("IRequestManager", 2, "{BD6794D3-4763-46B8-9AE9-F2259BA3A711}", 0),
        Row<IRequestMonitorHolder, IUnknown>("IRequestMonitorHolder", 1, "{647AD02E-25F8-4913-9D3C-558D4BEFC98B}", 0),
        Row<ISearchModule, IUnknown>("ISearchModule", 1, "{BEC92C5C-1B6A-40E3-A10D-3A3629DB765B}", 0),
        Row<IMessagesPanelProvider, IUnknown>("IMessagesPanelProvider", 1, "{356EC55B-7ED0-4983-815B-FBD2C9D9F0C9}", 0),
        Row<IAuditEventHolder, IUnknown>("IAuditEventHolder", 1, "{8194C23D-487C-46D4-84CC-667AB3504C67}", 0),
        Row<ISelectNextContol, IUnknown>("ISelectNextContol", 1, "{3436AAE9-1B51-4711-84E3-BCF58271EC0C}", 0),
        Row<IExtendedEnable, IUnknown>("IExtendedEnable", 1, "{5E6F38F7-B2F9-407E-B489-2FA6E8D19D5D}", 0),
        Row<IIniInfoProvider, IUnknown>("IIniInfoProvider", 3, "{8485BA88-8BBF-4B0C-8811-9C814EE898B1}", 3),
        Row<IUserEditorPanelHolder, IUnknown>("IUserEditorPanelHolder", 1, "{83D2AA82-8127-4E5D-8ED6-D8985F0D2159}", 0),
        Row<IFilterNodeEntryExtractor, IUnknown>("IFilterNodeEntryExtractor", 1,
                                                 "{65D72187-E3BB-4956-8648-7746FF5B0AD2}", 1),
        Row<IDatamodelInspectorLauncher, IUnknown>("IDatamodelInspectorLauncher", 1,
                                                   "{F87C5E65-7F0D-48A7-BE6F-F02894A554EA}", 0),
        Row<ICheckSumViewer, IUnknown>("ICheckSumViewer", 1, "{82DB1C80-EE43-4E73-91C7-F7868D3FAF17}", 1),
        Row<IParamSelector, IUnknown>("IParamSelector", 4, "{5812B317-BDF9-443E-930F-69FE9B558735}", 0),
        Row<IParametersSynchronizer, IUnknown>("IParametersSynchronizer", 8, nullptr, 0),
        Row<IDatamodelFactory, IUnknown>("IDatamodelFactory", 19, "{27B7F1C9-844E-4B3B-ADFD-ACE3A038D2F2}", 5),
        Row<ISearchBuilder, IUnknown>("ISearchBuilder", 3, nullptr, 3),
        Row<ISearchParamMapHost, IUnknown>("ISearchParamMapHost", 1, nullptr, 1),
        Row<ISearchParamBind, IUnknown>("ISearchParamBind", 1, "{FC4B1B0B-4F12-4F83-A3EF-DB109BC07102}", 1),
        Row<ISearchParamMap, IUnknown>("ISearchParamMap", 6, "{2A58D5F6-CE29-4CE3-83A5-5FC3B97493E1}", 2),
        Row<IDesignParametersMap, IUnknown>("IDesignParametersMap", 3, "{244B8DA8-5381-468D-8332-723DCDABEE03}", 3),
        Row<IDesignDatasource, IUnknown>("IDesignDatasource", 16, "{CE2D3973-4163-4489-ACD5-C990B018996D}", 4),
        Row<IDatasourceClientToServerConderter, IUnknown>("IDatasourceClientToServerConderter", 2,
                                                          "{04271BDB-621C-483B-A157-C84C675B3F37}", 0),
        Row<IDesignDirectoryDataSource, IUnknown>("IDesignDirectoryDataSource", 1,
                                                  "{AAA85568-3E71-4568-A388-49A61523510A}", 0),
        Row<IDatamodelReflection, IUnknown>("IDatamodelReflection", 1, "{4E7C5253-EEFB-4D8A-B4B9-E85B205DDA75}", 0),
        Row<ISupportedDataTypes, IUnknown>("ISupportedDataTypes", 1, "{D3C51DF2-8E70-4E02-95B7-F1FDB45E5E2D}", 1),
        Row<ITableFieldBan, IUnknown>("ITableFieldBan", 1, "{4100DCF1-D31C-4D19-8D95-1EC6B59721C3}", 0),
        Row<IDatamodelUnitor, IUnknown>("IDatamodelUnitor", 8, "{5F414144-A248-4ED4-BF0F-6BFD4E7040FC}", 8),
        Row<IClipboardOperationAfjuster, IUnknown>("IClipboardOperationAfjuster", 2,
                                                   "{0E874B2C-1CB0-4055-8339-25A7F1FF965E}", 0),
        Row<IDesignDatamodel, IUnknown>("IDesignDatamodel", 20, "{094F979A-275A-4BE4-9101-99BF8472A285}", 5),
        Row<IDesignParamDatamodel, IUnknown>("IDesignParamDatamodel", 2, "{D223F1D3-BD49-4BBD-90BB-A1A351B051CF}", 2),
        Row<IDesignUnitorDatamodel, IUnknown>("IDesignUnitorDatamodel", 2, "{46517882-5E59-481F-8AC6-E839A13F1209}", 0),
        Row<IDatamodelDesignerHost, IUnknown>("IDatamodelDesignerHost", 4, "{92FF5DC9-9B4C-42CD-AF45-EA23D7EF40B8}", 4),
        Row<IDatamodelDesignerLazyHost, IUnknown>("IDatamodelDesignerLazyHost", 1,
                                                  "{DFAB34CF-6174-416D-A73B-146EE56715E0}", 0),
        Row<IDatasourceUsesFinder, IUnknown>("IDatasourceUsesFinder", 2, "{27DA2803-A03B-42CC-9E3D-57F15645EABA}", 0),
        Row<IDatamodelDragSource, IUnknown>("IDatamodelDragSource", 3, "{AE8AC552-5EE5-4A85-9FFC-6749CCE4AC98}", 0),
        Row<IDatamodelDesigner, IUnknown>("IDatamodelDesigner", 14, "{5EDE565B-866C-4F01-931A-7073DFD974DE}", 0),
        Row<IDataSourceHolder, IUnknown>("IDataSourceHolder", 4, "{7A883CB6-BD9A-43C1-AF44-6811E01F2C31}", 0),
        Row<IDatamodelSelector, IUnknown>("IDatamodelSelector", 4, "{4087F6AB-E776-4D6C-9215-E1C4CF0359EF}", 0),
        Row<IConstraintViolationHandler, IUnknown>("IConstraintViolationHandler", 1,
                                                   "{760C8E75-7D27-4A26-9661-FD5B24D8195B}", 1),
        Row<IRuntimeDatamodelHost, IConstraintViolationHandler>("IRuntimeDatamodelHost", 4,
                                                                "{CC6722E8-700A-45A3-B4B3-8DA7484E1A8E}", 0),
        Row<IDataEventListener, IUnknown>("IDataEventListener", 4, "{B3D6531A-DF20-4D92-8B48-4CD88C3171CA}", 0),
        Row<IRuntimeDatamodel, IUnknown>("IRuntimeDatamodel", 20, "{63954A45-244A-4BBE-AAC6-DB30E7FBC3ED}", 2),
        Row<IRuntimeDatasource, IUnknown>("IRuntimeDatasource", 58, "{5CBDD2B2-83E0-46C5-9511-DFB46D81278B}", 2),
        Row<IRuntimeCursor, IUnknown>("IRuntimeCursor", 2, "{18E546B8-3658-4A96-994F-E4BD330BE073}", 0),
        Row<IDatamodelFieldsMap, IUnknown>("IDatamodelFieldsMap", 4, "{ED4870E1-34FD-413D-8587-06CB866D9D6B}", 0),
        Row<ISmartFieldsMap, IUnknown>("ISmartFieldsMap", 4, "{650BB729-73D7-407B-8161-10D6FFECBFE1}", 0),
        Row<IDesignDataSourceHolder, IUnknown>("IDesignDataSourceHolder", 1, "{B35236A1-AEB4-46BF-8A3F-AF3448691799}",
                                               0),
        Row<IDesignDataKey, IUnknown>("IDesignDataKey", 11, "{AD3A2857-2ED3-47BB-8F07-139FC31CC637}", 0),
        Row<IDesignDataLocator, IDesignComponent>("IDesignDataLocator", 2, "{06ED6D78-DB8A-4663-A7C3-7494E8EFFFB9}", 0),
        Row<IDatamodelFieldSelector, IUnknown>("IDatamodelFieldSelector", 2, "{2B7E97AE-65B3-4623-9CB0-3364098C2DF8}",
                                               0),
        Row<IDataKeyTarget, IUnknown>("IDataKeyTarget", 3, "{E4879E59-F159-491A-A33E-CB2BDCFCC3D5}", 0),
        Row<IRuntimeDataLocator, IUnknown>("IRuntimeDataLocator", 2, "{5EC83B05-55BC-4E91-B8FC-C603AB109500}", 0),
        Row<IFindGenerator, IUnknown>("IFindGenerator", 12, "{4515547D-6104-4D88-820E-D3CEA7D160F5}", 7),
        Row<ITableMetadata, IUnknown>("ITableMetadata", 18, nullptr, 10),
        Row<IMetadataStorage, IUnknown>("IMetadataStorage", 2, "{652A4BEA-0E91-4C2E-9595-92C21C2BCDD5}", 1),
        Row<IMultiLookupFieldKindInfo, IUnknown>("IMultiLookupFieldKindInfo", 3,
                                                 "{D9B729C9-B91B-41F9-8D2A-3F6DB94F24E0}", 2),
        Row<ITableFieldSelector, IUnknown>("ITableFieldSelector", 3, nullptr, 3),
        Row<ITableFieldSelectionOptions, IUnknown>("ITableFieldSelectionOptions", 1,
                                                   "{E37D60A5-566F-4F77-8755-BA7A1BD7C2A5}", 0),
        Row<ITableFieldSelectorCh, ITableFieldSelector>("ITableFieldSelectorCh", 2, nullptr, 2),
        Row<ITableFactory, IUnknown>("ITableFactory", 6, "{29CFC548-3EBC-47AB-A679-0B9D796AE75F}", 2),
        Row<ITableFieldFiller, IUnknown>("ITableFieldFiller", 1, "{DD276B45-C7E7-47A1-81B5-7670B12FA6F8}", 1),
        Row<IParameterListHolder, IUnknown>("IParameterListHolder", 2, "{BF25D2DB-D16E-4148-853A-8B7303375BDB}", 0),
        Row<IRuntimeField, IUnknown>("IRuntimeField", 20, "{6FD1A589-D002-4A36-B477-56038D7B4D39}", 18),
        Row<IDesignDataProvider, IUnknown>("IDesignDataProvider", 5, "{3ACB140B-68D2-42EA-A7DE-041DF1256E1B}", 5),
        Row<IDatasourceMapper, IUnknown>("IDatasourceMapper", 1, nullptr, 0),
        Row<IDmExpressionValueProvider, IUnknown>("IDmExpressionValueProvider", 2,
                                                  "{FBECBBBF-6041-4E7A-815B-08C555009213}", 0),
        Row<IDmExpression, IUnknown>("IDmExpression", 22, "{A50A0997-A057-4B42-8588-21D434B23335}", 0),
        Row<IDmExpressionFactory, IUnknown>("IDmExpressionFactory", 1, "{9018EF81-03BA-4AB6-83F9-EDBD2D6F992F}", 0),
        Row<IDatasourceFieldAssocer, IUnknown>("IDatasourceFieldAssocer", 2, "{3F09F836-5E4E-4C93-B60C-0B148CF2FE99}",
                                               0),
        Row<IAvaluableValuesSelector, IUnknown>("IAvaluableValuesSelector", 6, "{9A15AD78-B987-4D1E-8343-9169D87A82CE}",
                                                5),
        Row<IDatabaseProperties, IUnknown>("IDatabaseProperties", 1, "{5652D80B-8425-43C5-B67F-9340D99B7A39}", 0),
        Row<IGlobalConstantsProvider, IUnknown>("IGlobalConstantsProvider", 1, "{EE159DC0-8EED-4CDF-A9A0-72B029244DEA}",
                                                0),
        Row<IDesignReturnedFieldsHolder, IUnknown>("IDesignReturnedFieldsHolder", 6,
                                                   "{4F0118C5-F9A8-4DC5-AAEF-D964324A3F90}", 0),
        Row<IDocumentView, IUnknown>("IDocumentView", 3, "{DE2E04E1-1385-4411-BDC5-A8312EE81D7B}", 3),
        Row<IDocumentBrowser, IUnknown>("IDocumentBrowser", 1, "{263AAD3B-262B-4336-A9A4-15270739006A}", 1),
        Row<IDocumentPresenter, IUnknown>("IDocumentPresenter", 3, "{DEAE05C6-B7FD-4CE9-A7A3-98584F783460}", 3),
        Row<IAnchoredDocument, IUnknown>("IAnchoredDocument", 1, "{5D05B51B-89AF-4057-A484-F9B8E00D0CD0}", 1),
        Row<IDocumentEditor, IUnknown>("IDocumentEditor", 2, "{0273992D-1277-4FAC-8D6B-D4F2C8059954}", 2),
        Row<ISchemeRemarksBrowser, IUnknown>("ISchemeRemarksBrowser", 9, "{D2267640-7310-4357-AB7C-B053E8069E81}", 8),
        Row<IDocumentEditorEmbedded, IUnknown>("IDocumentEditorEmbedded", 7, "{293D0554-BEFA-4F5E-9E39-F17F9E024908}",
                                               7),
        Row<IDocumentTextStyle, IUnknown>("IDocumentTextStyle", 1, "{E4867AED-881F-4A9A-834F-C27E35C2ACBA}", 1),
        Row<IDocumentParaStyle, IUnknown>("IDocumentParaStyle", 2, "{CAF4D4ED-48F4-4BDA-8456-C63DB7766A81}", 2),
        Row<IDocumentTextItem, IUnknown>("IDocumentTextItem", 2, "{2C75ECCB-904C-476C-AD13-7B4CAB44D323}", 2),
        Row<IDocumentPictureItem, IUnknown>("IDocumentPictureItem", 2, "{2B68A930-E1BD-4870-A496-CB07CDEB0644}", 2),
        Row<IDocumentTableCell, IUnknown>("IDocumentTableCell", 6, "{9BA8F1BB-4675-4E77-872C-8060C303731B}", 6),
        Row<IDocumentTableItem, IUnknown>("IDocumentTableItem", 9, "{98CBA9CA-A7F4-4420-96D5-809C48C3376D}", 9),
        Row<IDocumentConstructor, IUnknown>("IDocumentConstructor", 7, "{F3A62EE1-78A5-4B35-B028-AFF7EA025180}", 7),
        Row<ISpellDictionary, IUnknown>("ISpellDictionary", 2, "{3AC764E5-5EEE-4CCB-AF10-9F6A88EC07A1}", 2),
        Row<ISpellUserDictionary, IUnknown>("ISpellUserDictionary", 3, "{005D517F-F4C3-4E60-8B1C-310719CC43AC}", 3),
        Row<ISpellChecker, IUnknown>("ISpellChecker", 4, "{760592A8-7536-49C8-A588-991A11A69A81}", 4),
        Row<ISSDatasource, IUnknown>("ISSDatasource", 7, "{5C0063EE-5E60-4693-96F1-8AC977A99D28}", 4),
        Row<ISSField, IUnknown>("ISSField", 5, "{9CB5CF3F-1F28-4EAE-8E50-FCEC33D01187}", 0),
        Row<ISSParametersDatasourceFactory, IUnknown>("ISSParametersDatasourceFactory", 1,
                                                      "{FDB34F14-9253-4357-B2D8-CB0E5ED6C6F4}", 0),
        Row<ISSParametersHolder, IUnknown>("ISSParametersHolder", 1, "{7CFA33ED-3702-4518-9147-B9210FF0EABF}", 0),
        Row<ISSComponentContainer, IDesignComponentContainer>("ISSComponentContainer", 2,
                                                              "{F67C334D-90FC-4AE6-AE4E-284AA48F1A43}", 1),
        Row<ISSComponentContainerHolder, IUnknown>("ISSComponentContainerHolder", 1,
                                                   "{07AA66C6-7F6D-416D-9801-F4F5177AD6CB}", 0),
        Row<ISSDatasourceKeySet, IUnknown>("ISSDatasourceKeySet", 5, "{FA3B3AE0-A579-432F-A73E-3790738C830C}", 0),
        Row<ISSDatasourceKeySetFactory, IUnknown>("ISSDatasourceKeySetFactory", 2,
                                                  "{5E46209C-C437-4E97-9096-3B7C8E7282CE}", 0),
        Row<ISSDesigneHost, IUnknown>("ISSDesigneHost", 1, "{A7D6A246-5BCD-48F8-BF04-458E571C9543}", 0),
        Row<ISSComponent, IUnknown>("ISSComponent", 8, "{2FB8CC29-3C9E-4FC3-A23E-D556D4DAFADA}", 8),
        Row<ISSLastPropValue, IUnknown>("ISSLastPropValue", 6, "{427C620D-C53D-4685-A98E-8CAA18E5EDDC}", 0),
        Row<ISSParameterComponent, IUnknown>("ISSParameterComponent", 3, "{1FF4D4C4-7F99-4EC9-98C4-879C7D483069}", 0),
        Row<IScriptBinaryObject, IUnknown>("IScriptBinaryObject", 4, "{FBF3E7A6-85B9-452D-ADD8-BF89B96CD982}", 4),
        Row<IScriptGeometryObject, IUnknown>("IScriptGeometryObject", 4, "{7D693A4C-72D4-4174-A889-590A12D8102C}", 0),
        Row<IScriptFrameworkFactory, IUnknown>("IScriptFrameworkFactory", 8, "{179E9C16-B49B-4063-A7EF-4423D5135EE1}",
                                               0),
        Row<IScriptFramework, IUnknown>("IScriptFramework", 18, "{09C5EE49-2957-4126-A7B9-801065C62402}", 14),
        Row<IScriptLibraryProvider, IUnknown>("IScriptLibraryProvider", 1, "{4AB7481A-CC8E-48A4-9930-BD214A6FCEA8}", 1),
        Row<IScriptLibrary, IUnknown>("IScriptLibrary", 1, "{5DA1F3D8-D18B-46E6-AD30-30196A5494BB}", 1),
        Row<IScriptDebugInfo, IUnknown>("IScriptDebugInfo", 1, "{F8AAC6A4-73F8-4392-A94B-9D1B3076676C}", 0),
        Row<ISimpleObjectComponent, IUnknown>("ISimpleObjectComponent", 0, "{72CF6F8D-097B-4F0A-94DC-69ABDE4DB37C}", 0),
        Row<IUnresolvedPropertyHandler, IUnknown>("IUnresolvedPropertyHandler", 2,
                                                  "{25BF4476-1691-48A1-ADC1-6B2570590B86}", 0),
        Row<ICustomDetachableObject, IUnknown>("ICustomDetachableObject", 0, "{49EE66C2-9D2E-458F-9456-1FBC81FA8B6F}",
                                               0),
        Row<IFormDesigner, IUnknown>("IFormDesigner", 10, "{ED115055-14E0-4E2E-8E37-EFB64FAAEDFD}", 1),
        Row<ISelectionNotifyNeedy, IUnknown>("ISelectionNotifyNeedy", 1, "{31C8D4A7-4CC2-4230-BB18-ACD272E24FD1}", 0),
        Row<ISchBindHost, IUnknown>("ISchBindHost", 7, "{B1DD65EF-9B69-4410-982B-D61034C08F2C}", 0),
        Row<IBindingCollection, IUnknown>("IBindingCollection", 4, "{D002AAB7-BC16-430A-B7DB-BCC2786EF3A5}", 0),
        Row<IObjectBrowserHostEx, IUnknown>("IObjectBrowserHostEx", 2, "{FE70E441-B404-4196-BADF-C6E3A6566D06}", 0),
        Row<ISchemesServices, IUnknown>("ISchemesServices", 7, "{D8124FD0-183E-497D-AC12-BC52CE31CFD9}", 0),
        Row<ILibraryHost, IUnknown>("ILibraryHost", 5, "{B3A1B5E2-07E8-4F02-A595-C1676D2A4FF3}", 0),
        Row<IStyleLibraryhost, IUnknown>("IStyleLibraryhost", 7, "{F4278DA8-CAB3-4AAC-9BA8-17EDCCD52E3E}", 0),
        Row<IPrimitiveHost, IUnknown>("IPrimitiveHost", 11, "{2EE13CC1-8A99-4B42-9D3E-5AE36D603B41}", 0),
        Row<ILayersHost, IUnknown>("ILayersHost", 17, "{1AD104E7-A242-4D06-A3F6-304A369C7329}", 0),
        Row<ICustomShorcutsProvider, IUnknown>("ICustomShorcutsProvider", 2, "{548298E1-DDBB-4309-B243-E4CDC8C7D967}",
                                               0),
        Row<INet, IUnknown>("INet", 59, "{757D2646-F5DC-498D-AC13-98564A4CC0B0}", 0),
        Row<IHydraulic, IUnknown>("IHydraulic", 31, "{CDB64D37-E7CB-41CD-82DA-91FBEAC74E1C}", 0),
        Row<IDebuggerDirector, IUnknown>("IDebuggerDirector", 11, "{198DCB88-A04E-4198-B7ED-EFC0D7AB5E41}", 3),
        Row<INodeScriptProvider, IUnknown>("INodeScriptProvider", 2, "{FDBCB6BB-775F-42BB-891C-CE8AF15F8D37}", 0),
        Row<IDebuggerController, IUnknown>("IDebuggerController", 6, "{AD660987-922D-4E6D-8E24-9EB1AE4DD50B}", 0),
        Row<IDebuggedVelmora, IUnknown>("IDebuggedVelmora", 15, "{A382F4C7-00E9-4FB1-B7BC-B0736269B85D}", 0),
        Row<IBuildUpFactory, IUnknown>("IBuildUpFactory", 6, "{F910E67D-3353-4A37-80B5-CF73CF513E11}", 6),
        Row<ISpellCheckableDesigner, IUnknown>("ISpellCheckableDesigner", 5, "{A91D4749-89DE-40F6-9B75-AAA13D309171}",
                                               5),
        Row<ISpellCheckFormDesigner, IUnknown>("ISpellCheckFormDesigner", 3, "{F292547F-5998-4D1C-9A90-6585487AA6FB}",
                                               3),
        Row<ISpellCheckScriptEditor, IUnknown>("ISpellCheckScriptEditor", 3, "{9D8D0D2D-B1C0-4B4A-A205-5200D5500771}",
                                               3),
        Row<ISpellCheckDatamodel, IUnknown>("ISpellCheckDatamodel", 2, "{FA1D221C-8A14-41E8-B698-8C361FFEE4E1}", 2),
        Row<IDesignerSpellCheckerProvider, IUnknown>("IDesignerSpellCheckerProvider", 1,
                                                     "{68B7E5F3-0E2B-415D-81FA-59BF7738BCB1}", 0),
    });
}

// Offsets of the named fields, which must grow in the order given.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define KIV_OFFSETS_1(R, f) offsetof(R, f)
// The stringised #R becomes the record name in a failure, and the braces turn the offsets into a
// vector of those values; in parentheses two offsets would be read as a count and a fill value.
// KIV_EXPECT_FIELD_ORDER(TDPoint, X, Y) becomes ExpectAscending("TDPoint", {offsetof(TDPoint, X),
// offsetof(TDPoint, Y)}).
#define KIV_EXPECT_FIELD_ORDER(R, ...) ExpectAscending(#R, {KIV_FOR_EACH_OFFSET(R, __VA_ARGS__)})
// __VA_OPT__ keeps the helper from being called with no field: an empty list leaves empty braces,
// and ExpectAscending then has nothing to compare. Otherwise the first helper call is wrapped in
// KIV_EXPAND, which supplies the rescans that the remaining fields need.
#define KIV_FOR_EACH_OFFSET(R, ...) __VA_OPT__(KIV_EXPAND(KIV_OFFSET_HELPER(R, __VA_ARGS__)))
// The empty pair of parentheses comes from a macro so that it appears one scan late:
// KIV_OFFSET_AGAIN is a function-like macro and stays untouched while the token after it is still
// KIV_PARENS rather than an opening parenthesis.
#define KIV_PARENS ()
// A macro can't expand itself recursively, so the loop over the fields is driven by scanning the
// text again and again. Three levels of four nested calls reach KIV_EXPAND2 4 x 4 x 4 = 64 times,
// and each scan can unfold a further field. A record with more fields than the scans allow would
// leave an unexpanded KIV_OFFSET_AGAIN in the text and fail to compile; another level is needed
// then.
#define KIV_EXPAND(...) KIV_EXPAND4(KIV_EXPAND4(KIV_EXPAND4(KIV_EXPAND4(__VA_ARGS__))))
// Each level has its own name because a macro's name is not expanded again inside its own
// expansion. Four nested calls to one KIV_EXPAND3 do work, since the inner ones are arguments and
// are expanded before the outer call is.
#define KIV_EXPAND4(...) KIV_EXPAND3(KIV_EXPAND3(KIV_EXPAND3(KIV_EXPAND3(__VA_ARGS__))))
#define KIV_EXPAND3(...) KIV_EXPAND2(KIV_EXPAND2(KIV_EXPAND2(KIV_EXPAND2(__VA_ARGS__))))
// The bottom of the ladder adds nothing to the text: passing the arguments through is enough to
// have them scanned once more.
#define KIV_EXPAND2(...) __VA_ARGS__
// Takes one field off the front per pass. With R, X, Y it yields offsetof(R, X) and a comma
// followed by the deferred call for Y; with one field left __VA_OPT__ drops both, so no trailing
// comma remains and the unfolding ends. Naming KIV_OFFSET_HELPER here directly would not work, as
// the preprocessor does not expand a macro within its own expansion.
#define KIV_OFFSET_HELPER(R, f, ...) offsetof(R, f) __VA_OPT__(, KIV_OFFSET_AGAIN KIV_PARENS(R, __VA_ARGS__))
// Gives back the helper's name only, without arguments; the (R, ...) that follows it in the text
// then completes the call on the rescan, outside the expansion that produced it.
#define KIV_OFFSET_AGAIN() KIV_OFFSET_HELPER

// Compares each offset with the one before it, so n fields give n - 1 checks and a list of none or
// one gives no check. Only the order of the listed fields is held: gaps, sizes and types may
// change freely, and a field that is not listed is not looked at. A field added to a record
// therefore has to be added to its list by hand to be covered.
void ExpectAscending(const char* record, const std::vector<size_t>& offsets) {
    // Strictly less, so two fields at one offset fail too, as union members would. The index
    // counts from zero and names the later field of the pair: for TActivationDesc "field 4" means
    // that caption does not come after args. EXPECT lets the loop go on, so one run shows each
    // misplaced pair of neighbours in the record.
    for (size_t i = 1; i < offsets.size(); ++i) EXPECT_LT(offsets[i - 1], offsets[i]) << record << " field " << i;
}

// Records keep the order of their fields, which the stored forms and their readers share.
// Other modules call the calculator by slot: its operations stand in their order.
TEST(Declarations, BuildUpFactoryOperationsStandInSlotOrder) {
    // Slots count from 1 at the interface's own first method; the three from IUnknown are not in
    // the number. If two of these were swapped, a caller built against the old order would run
    // another method rather than get an error. A new operation therefore belongs after
    // GetDatePostRepair, with the count in the interface's row above raised from 6.
    EXPECT_EQ(test::SlotOf<IBuildUpFactory>(&IBuildUpFactory::SetBuildUpID), 1);
    EXPECT_EQ(test::SlotOf<IBuildUpFactory>(&IBuildUpFactory::GetIntrDate), 2);
    EXPECT_EQ(test::SlotOf<IBuildUpFactory>(&IBuildUpFactory::CalcPeriodBldup), 3);
    EXPECT_EQ(test::SlotOf<IBuildUpFactory>(&IBuildUpFactory::CalcLastRepairBldup), 4);
    EXPECT_EQ(test::SlotOf<IBuildUpFactory>(&IBuildUpFactory::SetDatePostRepair), 5);
    // Slot 6 matches the 6 operations in the row of IBuildUpFactory, so these six checks cover the
    // whole interface and leave no slot unnamed.
    EXPECT_EQ(test::SlotOf<IBuildUpFactory>(&IBuildUpFactory::GetDatePostRepair), 6);
}

// The forms module and the parameter manager are reached by slot: the launch of a built form
// follows the node launch, and the object made from a list stands between the plain one and the
// synchroniser.
TEST(Declarations, LaunchAndParameterOperationsStandInSlotOrder) {
    // The row of IObjectLauncher counts three operations; slots 1 and 2 are held here, while the
    // third has no slot check of its own.
    EXPECT_EQ(test::SlotOf<IObjectLauncher>(&IObjectLauncher::LaunchObject), 1);
    EXPECT_EQ(test::SlotOf<IObjectLauncher>(&IObjectLauncher::LaunchStoredObject), 2);
    // Starts at slot 2 of the ten operations in the row of IParametersFactory, and holds the run
    // from 2 to 5. An operation inserted anywhere before CreateDatasourcesSync shifts at least one
    // of these numbers: put between CreateParameters and CreateParametersFromList, it would move
    // the latter from 4 to 5 and CreateDatasourcesSync from 5 to 6.
    EXPECT_EQ(test::SlotOf<IParametersFactory>(&IParametersFactory::CreateParametersMap), 2);
    EXPECT_EQ(test::SlotOf<IParametersFactory>(&IParametersFactory::CreateParameters), 3);
    // If this one stood after CreateDatasourcesSync, the two would trade the numbers 4 and 5 and
    // both checks would fail, while those above would still pass.
    EXPECT_EQ(test::SlotOf<IParametersFactory>(&IParametersFactory::CreateParametersFromList), 4);
    EXPECT_EQ(test::SlotOf<IParametersFactory>(&IParametersFactory::CreateDatasourcesSync), 5);
}

TEST(Declarations, RecordsKeepTheirFieldOrder) {
    KIV_EXPECT_FIELD_ORDER(TScriptDatasourceBinding, targetName, sourceUID);
    // TActivationParam, TSetParamValue and TParamBinding all put the name before the value, but
    // they are separate types, so each needs its own check: a change in one is not seen through
    // the others.
    KIV_EXPECT_FIELD_ORDER(TActivationParam, name, value);
    KIV_EXPECT_FIELD_ORDER(TSetParamValue, paramName, value);
    KIV_EXPECT_FIELD_ORDER(TSetParamIdValue, ID, Val);
    KIV_EXPECT_FIELD_ORDER(TParamBinding, name, value);
    // Ten fields, hence nine comparisons. Where a record is filled by position, two neighbouring
    // fields of one type that change places would still compile at the callers and silently swap
    // their values; here the swap fails.
    KIV_EXPECT_FIELD_ORDER(TActivationDesc, nodeId, controlId, jsFunction, args, caption, initParamValues,
                           launchOptions, customizeConfig, params, windowKey);
    // Value comes after Constant, Hidden and Ignore, so a reader that takes the fields in turn
    // meets it last.
    KIV_EXPECT_FIELD_ORDER(TDataKeyItem, ID, DataType, Func, Constant, Hidden, Ignore, Value);
    KIV_EXPECT_FIELD_ORDER(TAvalFilterItem, param_id, path, filtered_type, filtered_val, format_id);
    KIV_EXPECT_FIELD_ORDER(TAvalResItem, value, rawValue, rec_id);
    KIV_EXPECT_FIELD_ORDER(TScriptEvent, sender, source, name, result);
    KIV_EXPECT_FIELD_ORDER(TSubActionInfo, title, imageIndex);
    KIV_EXPECT_FIELD_ORDER(TControlledData, dataId, rowset, dataRowset, fieldId, fieldIndex, callbackAction);
    // imageIndex and imageList do not stand together: they are fields 4 and 7 in a failure
    // message, with text and valueKind between them.
    KIV_EXPECT_FIELD_ORDER(TControlledDataRepresentation, color, textColor, fontStyle, state, imageIndex, text,
                           valueKind, imageList);
    KIV_EXPECT_FIELD_ORDER(TRunNodeInfo, runNodeID, accessMask, executedNodeId, executedNodeType, initParamValues);
    KIV_EXPECT_FIELD_ORDER(TFilterNodeEntry, entryId, nodeId);
    KIV_EXPECT_FIELD_ORDER(TRuntimeDatamodelParams, kernel, raw_datamodel, script_framework, ownerNodeID);
    // isPrimaryField, isPeriodic and isLeftPadding may lie in adjacent bytes, since offsets one
    // apart still ascend. Packed into bit-fields they would no longer compile here, as offsetof
    // takes none.
    KIV_EXPECT_FIELD_ORDER(TDesignDataSourceFieldInfo, id, table_id, data_type, field_name, field_ident, format,
                           formatParams, image_index, ref_table_id, ref_field_id, last_assoc_table_id, blob_data_type,
                           isPrimaryField, isPeriodic, isLeftPadding);
    // description comes before name, and node_name stands apart from node_id. Code that fills the
    // record by position has to keep to that order.
    KIV_EXPECT_FIELD_ORDER(TDesignDataSourceInfo, id, node_id, description, name, node_name, image_index, kind,
                           find_id);
    // uid and uniqueId are two different fields, at places 0 and 3 of the list.
    KIV_EXPECT_FIELD_ORDER(TLikeDatasourceParams, uid, name, tableId, uniqueId, kind);
    KIV_EXPECT_FIELD_ORDER(TDesignConfigInfo, Sel_DS_ID, Sel_DS_Field_ID);
    KIV_EXPECT_FIELD_ORDER(TConstraintViolation, datasourceId, fieldId, msg);
    KIV_EXPECT_FIELD_ORDER(TDatasourceState, recordIndex, changed);
    // The table comes first, then the row; TSchemeLocation further down also starts with the table
    // and ends with the field.
    KIV_EXPECT_FIELD_ORDER(TRowReference, tableID, rowID);
    // Strict ascent means that the three values each have storage of their own. Merging
    // valueInteger, valueDouble and valueString into a union to save space would give them one
    // shared offset and fail here at fields 2 and 3.
    KIV_EXPECT_FIELD_ORDER(TKeyValue, valueType, valueInteger, valueDouble, valueString);
    KIV_EXPECT_FIELD_ORDER(TFindField, datasource_id, field_id);
    // The longest list here: 19 names, so 18 comparisons and 18 further helper calls after the
    // first, well inside the 64 rescans of KIV_EXPAND. Name and Identifier precede DataType,
    // whereas TDesignDataSourceFieldInfo above has data_type before field_name, so the two can't
    // be copied by position.
    KIV_EXPECT_FIELD_ORDER(TFieldDescriptor, ID, Name, Identifier, DataType, Size, Format, DirectoryID,
                           ReferenceFieldID, Kind, Options, RawName, PrimaryKey, UseForParams, isPeriodic, BlobDataType,
                           BlobRawType, scale, intervalStoreFormat, formatParams);
    KIV_EXPECT_FIELD_ORDER(TLinkDescriptor, id, name, raw_name, linking_table_id, is_key_link, tags);
    KIV_EXPECT_FIELD_ORDER(TFieldFullParam, field_ID, field_type, field_format, field_ref_ID, field_name, field_path);
    // Yet another order for similar fields: the type stands before the name, as in
    // TFieldFullParam, but Format follows the name here and field_format precedes it there.
    KIV_EXPECT_FIELD_ORDER(TShotField, FieldID, FieldType, FieldName, Format, FieldRefID, FieldRefFldID, FieldKind,
                           BlobType, RawBlobType, PostgreSQLReview);
    KIV_EXPECT_FIELD_ORDER(TDmExpressionValueDesc, id, data_type, name, image_index);
    KIV_EXPECT_FIELD_ORDER(TDPoint, X, Y);
    KIV_EXPECT_FIELD_ORDER(TRemarkViewPoint, Org, Scale);
    KIV_EXPECT_FIELD_ORDER(TRemarkStyle, MarkerType, MarkerSize, PenColor, PenStyle, LineWidth);
    KIV_EXPECT_FIELD_ORDER(TAnchor, id, description);
    KIV_EXPECT_FIELD_ORDER(TSSDatasourceInfo, id, nodeId, filterId, caption, scriptName, imageIndex);
    KIV_EXPECT_FIELD_ORDER(TSSFieldInfo, id, dataType, table_id, caption, scriptName, refTable, isExtra, format);
    KIV_EXPECT_FIELD_ORDER(TSSFieldPathInfo, dataType, caption, fullCaption, format, imageIndex, editTableId,
                           baseImageIndex);
    // MaxSize comes before MinSize, and TagConstraints below does the same with max_size and
    // min_size. Filling either by position with the smaller size first would get the limits the
    // wrong way round.
    KIV_EXPECT_FIELD_ORDER(TResizeConstraints, MaxSize, MinSize, EnabledGrabers, EnableMove, EnableResize);
    KIV_EXPECT_FIELD_ORDER(TPaintGridArgs, dc, control, origin, layoutObject);
    // ConflictID closes the record, where TAnchor and TRecIDName put their id first; a reader
    // can't assume offset 0 for it.
    KIV_EXPECT_FIELD_ORDER(TSchConflict, SchObj, TopBlockID, Flag, AllowSolve, LastModifUser, LastModifTime, Operation,
                           ShapeID, ShapeTypeTag, ConflictID);
    KIV_EXPECT_FIELD_ORDER(TCustomShortcutDesc, ID, ShortCut);
    KIV_EXPECT_FIELD_ORDER(TRecIDName, ID, Name);
    KIV_EXPECT_FIELD_ORDER(TXYRec, X, Y);
    KIV_EXPECT_FIELD_ORDER(TMixComponent, Name, M, C, Pkr, Tkr);
    KIV_EXPECT_FIELD_ORDER(TTypeVisualPresentation, FieldType, Caption, ImageIndex);
    // type_id precedes id here, while TagParamHeader and TagConstHeader put the id before the
    // datatype.
    KIV_EXPECT_FIELD_ORDER(TWebControlHeader, type_id, id, options);
    KIV_EXPECT_FIELD_ORDER(TWebStoreEnv, header, stream);
    KIV_EXPECT_FIELD_ORDER(TagLayout, align, anchors);
    KIV_EXPECT_FIELD_ORDER(TagConstraints, max_size, min_size);
    // unused1 and unused2 are listed like the other fields: they take up room in the record, and
    // moving them ahead of _operator would shift it and fail here. Removing them from the record
    // stops this check from compiling. The underscore in _operator is needed because operator is a
    // C++ keyword.
    KIV_EXPECT_FIELD_ORDER(TagTermHeader, brace_count, kind, _operator, unused1, unused2);
    // TagFieldRef carries the same two names in the same order as TFindField above, yet the two
    // are declared apart and so are checked apart.
    KIV_EXPECT_FIELD_ORDER(TagFieldRef, datasource_id, field_id);
    // id and parent_id are neighbours and easy to swap unseen; the check holds the node's own id
    // first.
    KIV_EXPECT_FIELD_ORDER(TagMtdNodeHeader, id, parent_id, node_type, flags);
    KIV_EXPECT_FIELD_ORDER(TagFsEntryHeader, id, kind);
    KIV_EXPECT_FIELD_ORDER(TagOperandField, table_entry_id, field_id);
    KIV_EXPECT_FIELD_ORDER(TagRefField, ref_table_entry_id, ref_field_id);
    // brace_count leads here as it does in TagTermHeader, but what follows it differs, so only
    // that first place is common to both lists.
    KIV_EXPECT_FIELD_ORDER(TagExpressionHeader, brace_count, condition, union_operator);
    KIV_EXPECT_FIELD_ORDER(TagParamHeader, param_id, param_datatype);
    // Node precedes Line in this record, but in TDbgStackFrameInfo Line precedes Node and
    // FrameName comes before both. The pair can't be copied from one to the other by position or
    // as raw bytes.
    KIV_EXPECT_FIELD_ORDER(TDbgInterruptData, Node, Line);
    KIV_EXPECT_FIELD_ORDER(TDbgStackFrameInfo, FrameName, Line, Node);
    KIV_EXPECT_FIELD_ORDER(TagFieldHeader, data_type, size, not_null, flags);
    KIV_EXPECT_FIELD_ORDER(TagConstHeader, const_id, const_datatype);
    KIV_EXPECT_FIELD_ORDER(TSchemeLocation, TableID, RecordID, FieldID);
    KIV_EXPECT_FIELD_ORDER(TagDataSourceBind, uid, kind);
    // The type comes first, then name and identifier: in TFieldDescriptor, by contrast, DataType
    // follows both.
    KIV_EXPECT_FIELD_ORDER(TFieldDescription, FType, FName, FIdentifier, FSize, FFormat);
    KIV_EXPECT_FIELD_ORDER(TUEOperationInfo, operation, name, caption, translation, image, shortCut, rangable);
    // format and formatIntf are separate fields, at places 5 and 7 of the list, with localField
    // between them.
    KIV_EXPECT_FIELD_ORDER(TUEExprDatasourceField, ID, RefTableId, Caption, Datatype, path, format, localField,
                           formatIntf);
    // Fields and ChildDatasources end the record. An offset tells where the member itself stands,
    // not what it holds, so their contents have no bearing on the check.
    KIV_EXPECT_FIELD_ORDER(TUEExprDatasource, ID, Caption, ImageInex, Fields, ChildDatasources);
}
#pragma GCC diagnostic pop

// Wrapping a value in a type of its own lets the compiler tell ids of different kinds apart, while
// comparison still goes by the value inside.
TEST(Declarations, DistinctTypesCompareByValue) {
    // a and b are separate objects holding the same 7, so their equality shows that content is
    // compared; the 8 in c shows that the comparison can also say no.
    TDesignFormatID a{7}, b{7}, c{8};
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == c);
    // Checked by the compiler: if TDesignFormatID and TDesignFieldID became aliases of one type,
    // this file would not build. Without the distinction a format id could be passed where a field
    // id is expected.
    static_assert(!std::is_same_v<TDesignFormatID, TDesignFieldID>);
    EXPECT_EQ(TDesignFileName{"a.txt"}.value, "a.txt");
}

// The inspector picks a property's editor by the bare name of its type: a style's font name and
// size get the font pick lists, not the plain text and integer editors.
TEST(Declarations, FontTypesAreTypesOfTheirOwn) {
    // Only the wrapper is special; what it holds stays a plain std::string. Changing the held type
    // breaks the build here before any test runs.
    static_assert(std::is_same_v<decltype(TDesignFontName::value), std::string>);
    static_assert(std::is_same_v<decltype(TDesignFontSize::value), int32_t>);
    // The name reported by Qt includes the namespace, kiv::TDesignFontName, so a lookup by bare
    // name has to leave out the kiv:: part. An alias of std::string would report that type's name
    // instead and lose its pick list. EXPECT_STREQ compares the characters, since name() returns a
    // C string and EXPECT_EQ would compare the pointers.
    EXPECT_STREQ(QMetaType::fromType<TDesignFontName>().name(), "kiv::TDesignFontName");
    EXPECT_STREQ(QMetaType::fromType<TDesignFontSize>().name(), "kiv::TDesignFontSize");
    // The meta types themselves must differ as well: were TDesignFontSize an alias of
    // TDesignInteger, both would share one meta type and the size would get the integer editor.
    EXPECT_NE(QMetaType::fromType<TDesignFontSize>(), QMetaType::fromType<TDesignInteger>());
    // Equality goes by content for these too: two separately made names with the same text are
    // equal, while sizes 10 and 12 are not.
    EXPECT_EQ(TDesignFontName{"Arial"}, TDesignFontName{"Arial"});
    EXPECT_FALSE(TDesignFontSize{10} == TDesignFontSize{12});
}

}  // namespace
}  // namespace kiv
