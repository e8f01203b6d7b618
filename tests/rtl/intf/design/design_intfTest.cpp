/*
 * Holds the designer interfaces to the binary contract that outside code and stored data depend
 * on. One table test goes through the interfaces with the shared ExpectRows helper and compares
 * identity, parent and operation count. Three tests then use SlotOf to check the position of
 * single operations that are called by slot, because a count says nothing about order. The last
 * test compares the size and field offsets of two stored records. The tests share no state and can
 * run in any order, and a changed number here means a changed contract, not just a changed header.
 */
#include "rtl/intf/design/design_intf.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "../InterfaceTable.h"

namespace kiv {
namespace {

using test::Row;

// The designer contracts keep their identities; the few operations the object model calls are
// declared first in their slots, the others by the designers that implement them.
TEST(DesignIntf, EveryInterfaceHasItsIdentityAndOperationCount) {
    // Each row names an interface and its direct parent as template arguments, then gives its
    // name, the number of operations it adds itself and its identity string. Operations of the
    // parent are not counted again: IHistoryFrame has 4 and ICopyNodeVersionFrame has 1, so the
    // derived interface offers 5 above IUnknown. A count of 0 is valid, as for
    // IDropAcceptableComponent, which is told apart by its identity alone. An identity must never
    // be reused or edited, since QueryInterface finds an interface by nothing else. Swapping two
    // operations leaves the row unchanged, which is why the tests below check slots.
    test::ExpectRows({
        Row<IObjectBrowserFactory, IUnknown>("IObjectBrowserFactory", 1, "{27671FCA-F247-455E-89AF-A051E92300CB}", 0),
        Row<IObjectBrowserUser, IUnknown>("IObjectBrowserUser", 1, "{2CC6BDF7-E739-402E-B77B-F41B2241EFF7}", 0),
        Row<IObjectBrowserHost, IUnknown>("IObjectBrowserHost", 5, "{9DFA1634-4776-4E9D-B397-E971EAFD2664}", 0),
        Row<IComponentManager, IUnknown>("IComponentManager", 8, "{70233058-4CCB-45E6-AD89-8E7054CBA9E8}", 1),
        Row<IObjectBrowserDelayedNode, IUnknown>("IObjectBrowserDelayedNode", 1,
                                                 "{D6BABA30-7A2F-4D74-84E7-8AEB6533939C}", 0),
        Row<IObjectBrowserSubNode, IUnknown>("IObjectBrowserSubNode", 1, "{B36C5F22-360F-45FD-B010-517D287A5C16}", 0),
        Row<IObjectBrowser, IUnknown>("IObjectBrowser", 17, "{85B97833-F143-483F-9008-4573F761911D}", 0),
        Row<IScriptEventDesigner, IUnknown>("IScriptEventDesigner", 3, "{A120C1B2-332A-4E02-98BF-6B1C05705D0C}", 0),
        Row<ICommonDesigner, IUnknown>("ICommonDesigner", 11, "{FCEBCC60-08A8-4E45-98BB-81495426477A}", 11),
        Row<IDesignComponent, IUnknown>("IDesignComponent", 2, "{E611A1AB-70F0-4BC4-BB26-013CEB0288D6}", 2),
        Row<IDesignComponentWithWebSupport, IUnknown>("IDesignComponentWithWebSupport", 2,
                                                      "{00A50E4D-0C27-4C4D-9B71-414E22952CBD}", 0),
        Row<IMetatreeNodeHolderComponent, IUnknown>("IMetatreeNodeHolderComponent", 1,
                                                    "{60B7B9DC-E2B0-4CC7-990E-DCC889D0AD2C}", 1),
        Row<IDesignEqualizableComponent, IUnknown>("IDesignEqualizableComponent", 1,
                                                   "{E142AD60-ECAA-404D-9E1B-BFBFD9B28801}", 1),
        Row<IDesignSubComponent, IUnknown>("IDesignSubComponent", 1, "{7CE916EE-A249-4F04-824C-80594C968CBD}", 0),
        Row<IConfigurationComponentInfo, IUnknown>("IConfigurationComponentInfo", 3,
                                                   "{CCB87A67-42AF-486F-9841-8B90526C9589}", 0),
        Row<ILoadComponentContainer, IUnknown>("ILoadComponentContainer", 2, "{40E4212A-39A5-4971-8919-2BBDC9DA37E9}",
                                               1),
        Row<IDesignComponentMover, IUnknown>("IDesignComponentMover", 2, "{B57C30CD-E6C5-4DE9-A135-55221A9E4106}", 0),
        Row<IDesignComponentContainer, IUnknown>("IDesignComponentContainer", 5,
                                                 "{7DC298B3-7830-424E-8223-A485529CA4ED}", 0),
        Row<IDesignComponentContainerEx, IUnknown>("IDesignComponentContainerEx", 1,
                                                   "{290F58EC-FAD1-4851-8C7F-B5473260AC5C}", 0),
        Row<IDesignComponentRegistrator, IUnknown>("IDesignComponentRegistrator", 1,
                                                   "{7787F7BA-72E1-4447-9BBD-B05072F0A70F}", 0),
        Row<IDesignComponentAcceptor, IUnknown>("IDesignComponentAcceptor", 1, "{47AEAD77-BA55-4647-AAC6-85230BF61D38}",
                                                0),
        Row<IFolderDesignComponentContainer, IUnknown>("IFolderDesignComponentContainer", 1,
                                                       "{DC92EAC0-0742-4731-8092-8CC84CB29E2A}", 0),
        Row<IDropAcceptingComponent, IUnknown>("IDropAcceptingComponent", 3, "{FE5C05B7-568F-492B-B507-369F294EE0DB}",
                                               0),
        Row<IDropAcceptableComponent, IUnknown>("IDropAcceptableComponent", 0, "{F2B0136D-5099-4453-A1B2-8D9EE82C9000}",
                                                0),
        Row<IDesignAcceptText, IUnknown>("IDesignAcceptText", 1, "{C7862421-161E-472D-882F-F9115DB1371F}", 0),
        Row<IDesignSubItem, IUnknown>("IDesignSubItem", 1, "{801B8706-70FD-4380-AD31-2D219B87307F}", 0),
        Row<IDesignMultipleSubItems, IUnknown>("IDesignMultipleSubItems", 1, "{863E5F96-2DB2-435B-B226-41B982620D1E}",
                                               0),
        Row<IDesignSubItemSelectable, IUnknown>("IDesignSubItemSelectable", 3, "{4F87FE67-B795-412E-A43B-9EB066F3EB2D}",
                                                0),
        Row<IDesignMenuModifier, IUnknown>("IDesignMenuModifier", 3, "{DFAB7731-42BD-400C-93F3-E927F468EED2}", 3),
        Row<IMenuCustomizer, IUnknown>("IMenuCustomizer", 1, "{53E41AEB-F661-4E17-995F-BD8CE6B01E99}", 1),
        Row<IMenuMetatreeBrowser, IUnknown>("IMenuMetatreeBrowser", 1, "{F4429FFF-222F-45C4-9EFA-75853173F612}", 0),
        Row<IOIMenuItemByActionInserter, IUnknown>("IOIMenuItemByActionInserter", 1,
                                                   "{14ACA0B2-8185-43E9-A723-043C54C92E73}", 0),
        Row<IMetatreeNodePropertyReflection, IUnknown>("IMetatreeNodePropertyReflection", 1,
                                                       "{3BC2AC00-BBE6-44E9-85B4-641D2E05C911}", 1),
        Row<IRefreshedComponent, IUnknown>("IRefreshedComponent", 1, "{9ED2B239-5370-4D0C-B08D-0F8162952717}", 0),
        Row<IEnumPropertyReflection, IUnknown>("IEnumPropertyReflection", 1, "{647CF357-8045-4B43-AC62-27612EDB1B1F}",
                                               1),
        Row<IControlPropertyReflection, IUnknown>("IControlPropertyReflection", 1,
                                                  "{D65A7CFF-CB43-40C4-92FD-1CC9D77B446B}", 0),
        Row<IScriptEventReflection, IUnknown>("IScriptEventReflection", 1, "{89181920-1E8F-4487-9AD4-0D60B49E250D}", 0),
        Row<IComponentPropertyFilter, IUnknown>("IComponentPropertyFilter", 1, "{7B38F43C-3913-43FB-83BA-A2E7930965BD}",
                                                0),
        Row<ICurrentComponentProperty, IUnknown>("ICurrentComponentProperty", 1,
                                                 "{5C4D1DC4-3E6B-495D-979A-8F3731DEB4A4}", 0),
        Row<IPropertyValueFilter, IUnknown>("IPropertyValueFilter", 1, "{A7C250FD-BE8B-4E4B-AABB-4E5F7C66EA82}", 0),
        Row<IDesignActionProvider, IUnknown>("IDesignActionProvider", 5, "{8FED8F56-FD62-4994-B99D-79B77E801243}", 5),
        Row<IDesignAction, IUnknown>("IDesignAction", 1, "{3AA47879-56CA-442F-A810-D32326F47161}", 1),
        Row<IDesignSubActions, IUnknown>("IDesignSubActions", 0, "{04267A42-2990-4DFA-9D46-CB5259A154CC}", 0),
        Row<IDynamicAction, IUnknown>("IDynamicAction", 1, "{0C101173-CE5C-4A45-84EC-4528CFDBBC98}", 0),
        Row<IActionProvider, IUnknown>("IActionProvider", 1, "{D00AC3CE-5499-444E-9380-7D91A106BFE0}", 1),
        Row<INavigableActionProvider, IUnknown>("INavigableActionProvider", 2, "{C554D285-19EF-42B9-8A37-5C249323977D}",
                                                0),
        Row<IComponentResolver, IUnknown>("IComponentResolver", 2, "{A0B73557-F3CA-4B9F-9EB0-6E7650F89311}", 0),
        Row<IComponentHolder, IUnknown>("IComponentHolder", 1, "{EA1E4C41-25F5-431D-B3FB-1D53C1F0C201}", 1),
        Row<IObjectInspectorFactory, IUnknown>("IObjectInspectorFactory", 2, "{5D52E99E-3C4A-4F49-9132-1F7F9D87F6AE}",
                                               2),
        Row<IObjectInspectorHost, IUnknown>("IObjectInspectorHost", 1, "{3270F4FC-5DFE-4BBE-8CC0-D89D8B50C847}", 1),
        Row<IObjectInspectorSelection, IUnknown>("IObjectInspectorSelection", 1,
                                                 "{136ED74E-177B-4CE8-A001-BB1DA3C4BFB4}", 1),
        Row<INameController, IUnknown>("INameController", 1, "{19E885B6-42C2-415E-A99A-1364211997B3}", 0),
        Row<IComponentNameSetter, IUnknown>("IComponentNameSetter", 1, "{5D1635F2-99B7-4FD0-AD74-2BCDFA08D737}", 0),
        Row<IPropertyEditorCollection, IUnknown>("IPropertyEditorCollection", 2,
                                                 "{860C3041-6600-4FED-9C50-B940799CB797}", 0),
        Row<IPropertyEditorRegistrator, IUnknown>("IPropertyEditorRegistrator", 2,
                                                  "{37D588FF-F6D0-475B-917B-60D8ECF93509}", 2),
        Row<IUndoRedoHost, IUnknown>("IUndoRedoHost", 2, "{55581376-B333-4807-ACA0-85B24AD29506}", 0),
        Row<IObjectInspector, IUnknown>("IObjectInspector", 23, "{5EC6CA85-B048-41FB-BFD7-5E7ADF9897A6}", 13),
        Row<IReportConverter, IUnknown>("IReportConverter", 1, "{EAE824B5-DABA-417E-AA06-024AE8F96F5E}", 0),
        Row<IPropertyEditorFactory, IUnknown>("IPropertyEditorFactory", 1, "{B0230974-F91C-4B7F-89FC-855077FD539F}", 1),
        Row<IPropertyEditor, IUnknown>("IPropertyEditor", 6, "{87C82406-B49E-4430-AEE3-0F88ED0BAA07}", 6),
        Row<IPropertyCustomDraw, IUnknown>("IPropertyCustomDraw", 1, "{8B97C0CB-87A1-426C-B6D8-EF3DFB524C85}", 0),
        Row<IPropertyEditorSelectionHandler, IUnknown>("IPropertyEditorSelectionHandler", 2,
                                                       "{99DB1D7C-1466-44FC-A978-7D144E39E184}", 0),
        Row<IPropertyTextEdit, IUnknown>("IPropertyTextEdit", 4, "{360532E1-5AB7-4922-8AA5-63187DBCFE0F}", 4),
        Row<IPropertyOriginalImageEditor, IUnknown>("IPropertyOriginalImageEditor", 2,
                                                    "{5BDBCAE7-2824-465B-B13B-3F69B95DA990}", 0),
        Row<IPropertyPicklist, IUnknown>("IPropertyPicklist", 4, "{2FBDBC4F-A726-4C3E-B1EC-5A75F014B370}", 4),
        Row<IPropertyDropDown, IUnknown>("IPropertyDropDown", 1, "{5AAFF258-705F-40CE-91E2-C84157F80552}", 0),
        Row<IPropertyPicklistPainter, IUnknown>("IPropertyPicklistPainter", 3, "{CA0BDAF8-C3F9-4F86-BFF4-F7350EEC3A2C}",
                                                0),
        Row<IPropertyInputHandler, IUnknown>("IPropertyInputHandler", 2, "{14CC5FC6-5D8B-4738-AACC-9660846A1A2F}", 0),
        Row<IPropertyShowsHint, IUnknown>("IPropertyShowsHint", 1, "{F8E6C171-E57C-48CC-853B-F974B2667A43}", 0),
        Row<IDictionary, IUnknown>("IDictionary", 3, "{B65D661E-2D4E-4D71-A052-B49C5AC9665B}", 0),
        Row<IInspectable, IUnknown>("IInspectable", 4, "{1E7FC6E5-DFD6-49FD-9AEA-C14480798DF8}", 4),
        Row<IDescribable, IUnknown>("IDescribable", 2, "{41EDBA2F-0615-481E-B295-A859D4BF6F05}", 2),
        Row<INote, IUnknown>("INote", 3, "{79048C0D-EEA1-4DBD-8677-1C6360865A28}", 0),
        Row<IInspectableCollection, IUnknown>("IInspectableCollection", 6, "{5FDDF34F-8DDB-4328-8AB2-CF562A8FC2CD}", 6),
        Row<IInspectableCollectionProvider, IUnknown>("IInspectableCollectionProvider", 1,
                                                      "{7D138F6A-4534-45EF-8153-ED158815A293}", 0),
        Row<IInspectablePropValue, IUnknown>("IInspectablePropValue", 1, "{C0D01C21-1C8D-46D6-B785-FD53725A56CC}", 0),
        Row<ICollectionClipboardOperations, IUnknown>("ICollectionClipboardOperations", 4,
                                                      "{5DFA6336-C84E-4D76-82BD-E0998D15D13B}", 0),
        Row<ICollectionControlOperation, IUnknown>("ICollectionControlOperation", 1,
                                                   "{69B711BF-3C92-4FA1-BB99-7CC3B375F008}", 0),
        Row<ICheckedProperty, IUnknown>("ICheckedProperty", 2, "{C55E39B6-A086-4B98-8BEC-4417D91F2006}", 2),
        Row<IAclProperty, IUnknown>("IAclProperty", 7, "{EB8478C0-CB64-42B9-92CD-72560FD19D65}", 7),
        Row<ITabelFieldsProperty, IUnknown>("ITabelFieldsProperty", 5, "{87C7AF77-1706-4700-8518-A859C632D3E7}", 5),
        Row<IFormControlProvider, IUnknown>("IFormControlProvider", 2, "{983FDC9E-C22E-4563-A478-C85BC26264AD}", 2),
        Row<IComponentManagerProvider, IUnknown>("IComponentManagerProvider", 1,
                                                 "{251ABE2A-6DA9-4EA1-94FC-2227649DB393}", 0),
        Row<IControlFactory, IUnknown>("IControlFactory", 3, "{64220137-C09A-4190-B119-B387D70C4751}", 3),
        Row<IDesignComponentProvider, IUnknown>("IDesignComponentProvider", 2, "{476787D0-3010-4E2D-B4DA-D26EF9D7136E}",
                                                2),
        Row<IComponentFactory, IUnknown>("IComponentFactory", 3, "{F87F7726-1C74-47E5-9FE4-B7A46B90C89E}", 3),
        Row<IScriptManager, IUnknown>("IScriptManager", 6, "{B2BED9F0-1963-432B-AFFE-7D4C0A547552}", 2),
        Row<IScriptAutoCompleter, IUnknown>("IScriptAutoCompleter", 3, "{4B804957-F341-4440-9FE0-72B5E31B0BDE}", 3),
        Row<IActivableControl, IUnknown>("IActivableControl", 1, "{F6EFF8B3-892A-4087-B552-6987FDC9D55C}", 0),
        Row<IScriptEditor, IUnknown>("IScriptEditor", 27, "{8D04FA86-89AA-4335-B0A7-8B2899154648}", 4),
        Row<IClipboardAction, IUnknown>("IClipboardAction", 2, "{1FEEA9F0-A415-406A-B9A4-CECA7EF6A313}", 2),
        Row<IClipboardAcceptor, IUnknown>("IClipboardAcceptor", 2, "{1B496F65-1A89-4E5C-9204-1C8DCFD3D375}", 0),
        Row<IDtScriptLauncher, IUnknown>("IDtScriptLauncher", 2, "{78E3C832-6D11-4C82-9BA9-C0230C61FEFD}", 0),
        Row<IScriptEditorLoader, IUnknown>("IScriptEditorLoader", 2, "{A1A85A66-CDC4-4032-871F-C3C609C47803}", 0),
        Row<IScriptPagoraer, IUnknown>("IScriptPagoraer", 1, "{D54B5330-F669-4F0B-818C-5565F15A8996}", 0),
        Row<IImageIndexFilter, IUnknown>("IImageIndexFilter", 1, "{AF49120C-E5B1-4DDC-8948-66E5D24F4ADA}", 0),
        Row<IMetedataFilter, IUnknown>("IMetedataFilter", 3, "{7466670F-6DC7-4D96-9003-83E0A4E394CA}", 3),
        Row<IAclEditor, IUnknown>("IAclEditor", 18, "{708E394D-0D63-4BEA-A1EB-19DED8D6256D}", 0),
        Row<IAclEditorFactory, IUnknown>("IAclEditorFactory", 3, "{A25BFE4A-DDA4-45DC-9DFA-0AF2CF3CA798}", 0),
        Row<IHistoryFrame, IUnknown>("IHistoryFrame", 4, "{E0C79DE5-0F52-4872-95B1-0A70BB9C582E}", 4),
        Row<INodeHistoryFrame, IHistoryFrame>("INodeHistoryFrame", 2, "{B8EBB7F9-5108-46F9-AED7-6E0E7804BC74}", 0),
        Row<ICopyNodeVersionFrame, IHistoryFrame>("ICopyNodeVersionFrame", 1, "{624DA5F0-BAAD-49C2-B459-649DEBB7A999}",
                                                  1),
        Row<INodeHistoryFrameFactory, IUnknown>("INodeHistoryFrameFactory", 3, "{F94B4C2A-36F2-428C-A6CE-AE4BA7224530}",
                                                3),
        Row<IReplaceDependenciesForm, IUnknown>("IReplaceDependenciesForm", 1, "{4258D371-4FBF-4897-A933-543A373F121D}",
                                                1),
        Row<IJobsMonitoringForm, IUnknown>("IJobsMonitoringForm", 2, "{F7A1762B-74BF-4060-8A8C-5C092E2EB546}", 1),
        Row<INodeCorrelationFinder, IUnknown>("INodeCorrelationFinder", 2, "{3594D920-FAB9-4444-B65D-0C429E0D4A13}", 0),
        Row<IConstEditor, IUnknown>("IConstEditor", 6, "{03311994-5FEE-45F8-A5E5-A79EF7FBEB57}", 6),
        Row<IConstEditorFactory, IUnknown>("IConstEditorFactory", 1, "{31375273-AF85-4856-8EF1-D90DBCA670EB}", 1),
        Row<IDataSourceFieldFilter, IUnknown>("IDataSourceFieldFilter", 2, "{D31ADB73-204B-4536-A689-5C18FDE48D4D}", 2),
        Row<IDataSourceParametersFilter, IUnknown>("IDataSourceParametersFilter", 1,
                                                   "{ABEE468E-E315-4B74-870C-5548C442499E}", 0),
        Row<IDesignFieldValidator, IUnknown>("IDesignFieldValidator", 1, "{38001C47-59D7-42A4-9F50-455429FCAFD2}", 0),
        Row<IDirectoryNestingLevel, IUnknown>("IDirectoryNestingLevel", 1, "{DDBF48DA-96B4-41C2-A574-A31DCC1A5A39}", 0),
        Row<IComponentCustomizer, IUnknown>("IComponentCustomizer", 2, "{C746CFBC-47D3-4A6A-B637-F60B824CECBD}", 0),
        Row<IFormatAcceptDataType, IUnknown>("IFormatAcceptDataType", 1, "{33338EB0-842A-4523-AAB3-2448976101B0}", 0),
        Row<IFileFilterString, IUnknown>("IFileFilterString", 1, "{4E55BBD4-E3C8-45B4-A8DA-542344AF0A56}", 0),
        Row<IDesignFieldValue, IUnknown>("IDesignFieldValue", 3, "{CAF3CAE6-B0F0-4B21-BD6F-B7D4B67C7C02}", 0),
        Row<IDesignDisplayValue, IUnknown>("IDesignDisplayValue", 1, "{F3EEF4E8-8081-4355-9F1A-7CAEFE2D26D7}", 0),
        Row<INavigator, IUnknown>("INavigator", 1, "{62CB8E79-3A60-4CB1-8712-500B45C2ABA5}", 0),
        Row<INavigatorTarget, IUnknown>("INavigatorTarget", 2, "{85A98572-ECB0-42C1-BA31-798D8136C89F}", 0),
        Row<IDesignNavigatorTarget, IDesignComponent>("IDesignNavigatorTarget", 0,
                                                      "{64BF50B1-EFEB-432B-A752-A20FC865FD17}", 0),
        Row<IDesignSpellHighlighter, IDesignComponent>("IDesignSpellHighlighter", 0,
                                                       "{DA86CBF2-4B86-4060-AF07-926CFF408FEF}", 0),
        Row<IDesignSearchModule, IDesignComponent>("IDesignSearchModule", 3, "{72874724-B3C0-4933-A791-DDA852DFCE71}",
                                                   0),
        Row<IFormatPropertyReflection, IUnknown>("IFormatPropertyReflection", 1,
                                                 "{6F35D372-75C7-4649-BD3F-822F6452E02D}", 1),
        Row<IClipboard, IUnknown>("IClipboard", 5, "{49F56265-C0D9-4AAD-BA3D-E8F45327D325}", 0),
        Row<IAclComponent, IUnknown>("IAclComponent", 2, "{F3BA8793-55D1-493F-AD5A-95B33B7632E2}", 0),
        Row<IParamUserFinder, IUnknown>("IParamUserFinder", 1, "{F5A8B747-4952-46D4-BE3A-AF34AB62BDAA}", 0),
        Row<IFieldUserFinder, IUnknown>("IFieldUserFinder", 1, "{7C877648-B55B-4B16-BA3D-C2E68720A85A}", 0),
        Row<ITabsInfoProvider, IUnknown>("ITabsInfoProvider", 3, "{F2985776-872D-4AE7-81D1-758778CE9B14}", 3),
        Row<IDatasourceUserFinder, IUnknown>("IDatasourceUserFinder", 1, "{753EC7C6-7832-4D84-9B1A-24037BC940FD}", 0),
        Row<IDesignControlObject, IUnknown>("IDesignControlObject", 5, "{76172D0C-BF33-48DC-9BC0-9BCEEFFA38F8}", 0),
        Row<IDesignControlObjectProvider, IUnknown>("IDesignControlObjectProvider", 5,
                                                    "{5A923916-C25D-43F7-9D66-F405C5CAEE2B}", 0),
        Row<IDesignControlObjectResolver, IUnknown>("IDesignControlObjectResolver", 1,
                                                    "{BD0D6BA4-605A-4A0D-8FAE-6934D6AAE06E}", 0),
        Row<IMultipageDesigner, IUnknown>("IMultipageDesigner", 1, "{9CF3EB71-6835-42E0-8D6A-588FBA6EE1AA}", 1),
        Row<IDragDropText, IUnknown>("IDragDropText", 1, "{A26C0BEF-0DE3-4080-A657-DC5FAF136135}", 0),
        Row<ISearchConfig, IUnknown>("ISearchConfig", 2, "{B650E04A-BA1E-4C27-9020-3130DF167C4F}", 0),
        Row<IFindeUsesComponent, IUnknown>("IFindeUsesComponent", 1, "{CD46B84A-1003-4EE6-84CD-9BE4FAFDC5DF}", 0),
        Row<IFindScripteventObjects, IUnknown>("IFindScripteventObjects", 1, "{4A226C7D-0846-4072-8963-7B536975253C}",
                                               0),
        Row<IFindBadNodesLinks, IUnknown>("IFindBadNodesLinks", 1, "{30D94AD3-7FB7-47A7-A292-B801372AF358}", 1),
        Row<IGetChild, IUnknown>("IGetChild", 1, "{CFB27070-65CF-4B39-B9D2-DF3C25497147}", 0),
        Row<IPrintExecutor, IUnknown>("IPrintExecutor", 1, "{BA522AF5-5A92-47FE-A4E7-F7D9D330AA52}", 0),
        Row<IDiagnostic, IUnknown>("IDiagnostic", 1, "{5FFCD785-B264-44E2-95C4-417F9FAFE08D}", 1),
        Row<INamedObject, IUnknown>("INamedObject", 1, "{4FE3107D-A90C-4B0D-A28C-688A097EFCB2}", 0),
        Row<IDesignDatasourceLocator, IUnknown>("IDesignDatasourceLocator", 2, "{FAF86191-07AE-4806-9787-E6A306F76CF5}",
                                                2),
        Row<IDesignDatasourceLocation, IUnknown>("IDesignDatasourceLocation", 1,
                                                 "{82BD7015-789F-41E5-9457-2174DD18B864}", 0),
        Row<IDatasourcesAutocompleter, IUnknown>("IDatasourcesAutocompleter", 1,
                                                 "{98B92DBC-BF7F-414E-8980-A651D9BD06DE}", 0),
    });
}

// The outside constants editor is reached by slot: its control first, the entries fourth, the
// Boolean sixth.
TEST(DesignIntf, TheConstantsEditorsOperationsStandInTheirSlots) {
    // Slots count from 1 and leave out the methods of IUnknown. IUnknown takes the first three
    // entries of a COM method table, so slot 1 is the entry with zero-based index 3, and slot n is
    // index n + 2. A caller that works by position will call whatever stands there, with no check
    // of name or signature, so GetControl has to stay ahead of every other operation of this
    // interface.
    EXPECT_EQ(test::SlotOf<IConstEditor>(&IConstEditor::GetControl), 1);
    // Three operations come before SetConstants, which puts it at index 6 of the method table.
    // Inserting or removing an operation anywhere above it would shift it, and a caller by slot
    // would then reach a neighbour with the wrong arguments. Renaming it is harmless to such a
    // caller, as only the position counts.
    EXPECT_EQ(test::SlotOf<IConstEditor>(&IConstEditor::SetConstants), 4);
    // SetReadOnly is the last of the 6 operations that the table gives IConstEditor. A new
    // operation added after it leaves the three slots checked here as they are and changes only
    // the count in the table row, while one added before it breaks this line.
    EXPECT_EQ(test::SlotOf<IConstEditor>(&IConstEditor::SetReadOnly), 6);
    // The factory has a single operation, so slot 1 is the whole of its own interface. It is
    // checked separately from the editor because each interface has its own method table and its
    // slots start again from 1.
    EXPECT_EQ(test::SlotOf<IConstEditorFactory>(&IConstEditorFactory::CreateEditor), 1);
}

// The outside history frame is reached by slot: the control, the node and the fill first, the
// chosen entry right after its parent's four; the factory makes a version frame third.
TEST(DesignIntf, TheHistoryFramesOperationsStandInTheirSlots) {
    // These three lines cover the opening run of the frame, slots 1 to 3, at indexes 3 to 5 of the
    // method table. INodeHistoryFrame and ICopyNodeVersionFrame both name IHistoryFrame as their
    // parent, so a shift here would move the same operations in the two derived frames as well.
    EXPECT_EQ(test::SlotOf<IHistoryFrame>(&IHistoryFrame::GetControl), 1);
    // ShowNodeHistory must stand directly after GetControl. With single inheritance the parent's
    // entries come first in the method table of a derived interface, so a caller that holds a
    // version frame finds this operation in slot 2 too.
    EXPECT_EQ(test::SlotOf<IHistoryFrame>(&IHistoryFrame::ShowNodeHistory), 2);
    // LoadHistory closes the run that is checked by name, but the interface has 4 operations in
    // the table. The fourth is not named here, yet it matters for the next line, since the slots
    // of derived frames begin after it.
    EXPECT_EQ(test::SlotOf<IHistoryFrame>(&IHistoryFrame::LoadHistory), 3);
    // The slot is counted through the parent: 4 operations of IHistoryFrame come first and the
    // single operation of ICopyNodeVersionFrame follows, so 4 + 1 = 5, which is index 7 of the
    // method table. Adding an operation to IHistoryFrame, even at its end, would push this one to
    // slot 6. The parent can therefore not grow without breaking callers of the derived frame.
    EXPECT_EQ(test::SlotOf<ICopyNodeVersionFrame>(&ICopyNodeVersionFrame::GetSelectedEntryID), 5);
    // CreateCopyVersionFrame is the last of the factory's 3 operations. The two before it have to
    // keep their places for this one to stay at index 5 of the method table, even where a caller
    // needs nothing but the version frame.
    EXPECT_EQ(test::SlotOf<INodeHistoryFrameFactory>(&INodeHistoryFrameFactory::CreateCopyVersionFrame), 3);
}

// A caller outside a multi-page designer reaches its tabs by slot: the list, the closing of one
// node's page, the queued close of the window.
TEST(DesignIntf, TheTabsProvidersOperationsStandInTheirSlots) {
    // GetTabsInfo opens the interface at slot 1. The table gives ITabsInfoProvider 3 operations,
    // so this test covers each of its slots, and any reordering inside the interface fails at
    // least two of these lines.
    EXPECT_EQ(test::SlotOf<ITabsInfoProvider>(&ITabsInfoProvider::GetTabsInfo), 1);
    // The middle slot is tied to both neighbours: an operation inserted before it moves this one
    // and the next, while one inserted after it moves only the next. The line that fails therefore
    // shows where the change was made.
    EXPECT_EQ(test::SlotOf<ITabsInfoProvider>(&ITabsInfoProvider::ActivateTab), 2);
    // CloseDesigner takes slot 3, the end of the interface. Further operations can follow it
    // without disturbing callers that know these three, provided that no other interface derives
    // from this one and continues its numbering, as happens with the history frames above.
    EXPECT_EQ(test::SlotOf<ITabsInfoProvider>(&ITabsInfoProvider::CloseDesigner), 3);
}

// The stored component header and action reference are read and written as raw bytes.
TEST(DesignIntf, StoredRecordsHaveTheirByteLayout) {
    // The total follows from the offsets below: 4 bytes before id, 4 up to bounds, 16 up to
    // options and 4 for options itself, so 4 + 4 + 16 + 4 = 28. Since the record is copied as raw
    // bytes, a reader that steps by this size would lose its place in the data if a field were
    // added, widened or padded differently. The u suffix keeps the comparison between unsigned
    // values, as sizeof and offsetof both yield size_t.
    EXPECT_EQ(sizeof(TagComponentHeader), 28u);
    // The size alone would not notice two fields of equal width changing places, so the offsets
    // are checked as well. The 4 bytes in front of id belong to the start of the record and must
    // stay, or id would be read from the wrong bytes.
    EXPECT_EQ(offsetof(TagComponentHeader, id), 4u);
    // Bounds begins right after the 4 bytes from id and runs up to options, a span of 24 - 8 = 16
    // bytes. A change to the type used for bounds, for instance to wider coordinates, would leave
    // this offset alone and show up in the next one and in the total size.
    EXPECT_EQ(offsetof(TagComponentHeader, bounds), 8u);
    // Options fills the last 4 bytes, from 24 to 28, so the record ends without spare room. A
    // wider option set would lengthen the stored record and make data written earlier unreadable
    // in this layout.
    EXPECT_EQ(offsetof(TagComponentHeader, options), 24u);
    // The stored length is held in a constant of its own instead of being taken from
    // sizeof(TagAction). The fields end at byte 6, but a compiler may round the size of a
    // structure up to its alignment, for example to 8 when it holds a 4-byte integer. Reading or
    // writing sizeof bytes could then run past the stored record, so code that moves this record
    // has to use the constant.
    EXPECT_EQ(kStoredTagActionSize, 6u);
    // The first 4 bytes come before namespace_, which itself takes exactly 1 byte because
    // action_id starts at 5. The trailing underscore is needed since namespace is a reserved word
    // in C++, and it has no effect on the layout.
    EXPECT_EQ(offsetof(TagAction, namespace_), 4u);
    // The last field sits at byte 5 of 6, so it is a single byte wide. An odd offset also means
    // that no padding was put between the two small fields. Widening either to 2 bytes would move
    // or stretch the tail and no longer fit the stored length.
    EXPECT_EQ(offsetof(TagAction, action_id), 5u);
}

}  // namespace
}  // namespace kiv
