/*
 * Pins the binary shape of the network interfaces against a fixed table of names, operation
 * counts, parents and, for some entries, GUIDs. The entries pass through the local Row helper,
 * which turns a completion state into the number of operations to expect now, and the finished
 * table goes to ExpectRows in one call. A separate test holds the slot counter to two known
 * interfaces. The remaining tests cover plain data: records that start with their own size, and
 * the two ways of binding a parameter.
 */
#include "rtl/intf/net/kivnet_intf.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "../InterfaceTable.h"
#include "rtl/intf/net/ExpMM_intf.h"

namespace kiv {
namespace {

// Tells Row which count to expect for an interface. When the operations of a kIdentityOnly
// interface are written into the header, its table entry has to move to kDeclared in the same
// change: IDavData is listed with 5 operations and expected to have 0, and after the switch it is
// expected to have 5.
enum Completion { kDeclared, kIdentityOnly };

// A declared interface has all its operations, one that carries only its identity none.
template <class I, class Parent>
test::InterfaceRow Row(const char* name, int operations, const char* guid, Completion completion) {
    // Both numbers are handed on, the full count first and the count expected at present last:
    // ITrackingFilesSystem gives 7 and 7, ITrackingFileInfo 1 and 0. The full count thus stays on
    // record while an interface has no operations, and completing it changes only the enum value
    // in its entry.
    return test::Row<I, Parent>(name, operations, guid, completion == kDeclared ? operations : 0);
}

// Holds the counter to one interface without a parent and one derived from it, so a wrong count
// can be told apart from a wrong table entry.
TEST(KivnetIntf, SlotCountSeesTheBaseAndOwnOperations) {
    // QueryInterface, AddRef and Release are the 3 slots that every COM interface starts with.
    EXPECT_EQ(test::SlotCount<IUnknown>(), 3);
    // 3 inherited slots and 6 own ones make 9. The table below lists IHostInfo with just the 6, so
    // an entry leaves out what comes from IUnknown.
    EXPECT_EQ(test::SlotCount<IHostInfo>(), 9);
}

// Every interface keeps its identity; a declared one has exactly its operations, and one still
// carrying only its identity has none, so an interface completed halfway fails here.
TEST(KivnetIntf, EveryInterfaceHasItsIdentityAndOperationCount) {
    // The counts are literals and do not follow the header: adding or removing an operation in a
    // kDeclared interface must be matched here by hand. That matters because callers reach a COM
    // method by its slot position, so an extra or lost method shifts the ones after it. A count
    // alone does not notice two methods that changed places. IParamList and IDatamodelParams are
    // the entries with a parent other than IUnknown; they form a chain from IParamListReader
    // through IParamList to IDatamodelParams, so a new slot in the first moves the slots of the
    // other two.
    const std::vector<test::InterfaceRow> rows = {
        Row<IWaitState, IUnknown>("IWaitState", 7, nullptr, kDeclared),
        Row<ITaskWindow, IUnknown>("ITaskWindow", 8, nullptr, kDeclared),
        Row<INotifyWindow, IUnknown>("INotifyWindow", 4, nullptr, kDeclared),
        Row<IHostInfo, IUnknown>("IHostInfo", 6, nullptr, kDeclared),
        Row<IAgentEnumerator, IUnknown>("IAgentEnumerator", 1, nullptr, kDeclared),
        Row<IConnection, IUnknown>("IConnection", 12, nullptr, kDeclared),
        Row<IUserSecurity, IUnknown>("IUserSecurity", 6, "{AAD2918C-7FF9-4110-A405-D7C1270FFA8B}", kDeclared),
        Row<IChunkReceiver, IUnknown>("IChunkReceiver", 1, nullptr, kDeclared),
        Row<IChunkContainer, IUnknown>("IChunkContainer", 1, nullptr, kDeclared),
        Row<ISyncExecutor, IUnknown>("ISyncExecutor", 9, nullptr, kDeclared),
        Row<ITrackingFileListener, IUnknown>("ITrackingFileListener", 1, nullptr, kDeclared),
        Row<ITrackingFileInfo, IUnknown>("ITrackingFileInfo", 1, nullptr, kIdentityOnly),
        Row<ITrackingFilesSystem, IUnknown>("ITrackingFilesSystem", 7, nullptr, kDeclared),
        Row<IAsyncExecutor, IUnknown>("IAsyncExecutor", 18, nullptr, kDeclared),
        Row<INodesStorage_Old, IUnknown>("INodesStorage_Old", 3, nullptr, kIdentityOnly),
        Row<IAsyncContent, IUnknown>("IAsyncContent", 2, nullptr, kDeclared),
        Row<INodesStorage, IUnknown>("INodesStorage", 14, nullptr, kDeclared),
        Row<IDbRowsetMetadata, IUnknown>("IDbRowsetMetadata", 34, nullptr, kDeclared),
        Row<IBlobReader, IUnknown>("IBlobReader", 5, nullptr, kDeclared),
        Row<IDbRow, IUnknown>("IDbRow", 40, nullptr, kDeclared),
        Row<IDbRowKey, IUnknown>("IDbRowKey", 3, nullptr, kDeclared),
        Row<IDbRowsetEventListener_Obsolate, IUnknown>("IDbRowsetEventListener_Obsolate", 3, nullptr, kIdentityOnly),
        Row<IParamListReader, IUnknown>("IParamListReader", 6, nullptr, kDeclared),
        Row<IParamList, IParamListReader>("IParamList", 11, "{C65A5BB4-344B-48F1-B064-82195F04E03C}", kDeclared),
        Row<IParamFilter, IUnknown>("IParamFilter", 6, nullptr, kDeclared),
        Row<IDbRowsetState, IUnknown>("IDbRowsetState", 1, nullptr, kDeclared),
        Row<IGetPackedRowsCallback, IUnknown>("IGetPackedRowsCallback", 1, nullptr, kDeclared),
        Row<ISortValueGetter, IUnknown>("ISortValueGetter", 3, nullptr, kDeclared),
        Row<IRowIDArray, IUnknown>("IRowIDArray", 1, nullptr, kDeclared),
        Row<ILocalDataFilterHost, IUnknown>("ILocalDataFilterHost", 1, nullptr, kDeclared),
        Row<IDbCursor, IUnknown>("IDbCursor", 5, nullptr, kDeclared),
        Row<IDbRowset, IUnknown>("IDbRowset", 103, nullptr, kDeclared),
        Row<IDbRowsetMap, IUnknown>("IDbRowsetMap", 4, nullptr, kDeclared),
        Row<IRelationDataLoader, IUnknown>("IRelationDataLoader", 2, "{A4F923D1-52CD-402B-AE85-DB859F9AC2A3}",
                                           kDeclared),
        Row<IRowsetDataProvider, IUnknown>("IRowsetDataProvider", 1, nullptr, kDeclared),
        Row<IChildRowResolver, IUnknown>("IChildRowResolver", 2, nullptr, kDeclared),
        Row<IRowList, IUnknown>("IRowList", 10, nullptr, kDeclared),
        Row<IClipboardReader, IUnknown>("IClipboardReader", 1, nullptr, kDeclared),
        Row<IFieldMaps, IUnknown>("IFieldMaps", 3, nullptr, kDeclared),
        Row<IClipboardPasting, IUnknown>("IClipboardPasting", 6, nullptr, kDeclared),
        Row<IDbRowList, IUnknown>("IDbRowList", 2, nullptr, kDeclared),
        Row<IClipboardWriter, IUnknown>("IClipboardWriter", 1, nullptr, kDeclared),
        Row<IDbRowsetGroupActions, IUnknown>("IDbRowsetGroupActions", 4, "{58B9C46A-BFC0-4B31-9D1E-FE7257CCB96D}",
                                             kDeclared),
        Row<IRowLinking, IUnknown>("IRowLinking", 8, "{BB40D577-CC6D-4D01-846E-F639B240F19A}", kDeclared),
        Row<IDbDirectory, IUnknown>("IDbDirectory", 4, "{D12B6C6B-1123-44C2-A485-254ABD462CEE}", kDeclared),
        Row<IDbRowsetSorting, IUnknown>("IDbRowsetSorting", 19, "{8B976BC6-7A2B-48AF-B96F-A2D313FFD7E1}", kDeclared),
        Row<IDatasourceSearch, IUnknown>("IDatasourceSearch", 2, nullptr, kDeclared),
        Row<ISearchConditions, IUnknown>("ISearchConditions", 16, nullptr, kDeclared),
        Row<ILinksLookupResult, IUnknown>("ILinksLookupResult", 3, nullptr, kDeclared),
        Row<ILinksLookup, IUnknown>("ILinksLookup", 4, nullptr, kDeclared),
        Row<IDataLinksLookup, IUnknown>("IDataLinksLookup", 1, nullptr, kDeclared),
        Row<ITableRowSelector, IUnknown>("ITableRowSelector", 5, "{2BD18881-726C-485B-BF6F-9190CD81FC49}", kDeclared),
        Row<ITableRowLookup, IUnknown>("ITableRowLookup", 4, nullptr, kDeclared),
        Row<IDatamodelParams, IParamList>("IDatamodelParams", 9, "{6A04AEC8-C09F-40A2-9953-8E3174E89888}", kDeclared),
        Row<IDatamodelModificationEnumerator, IUnknown>("IDatamodelModificationEnumerator", 2, nullptr, kIdentityOnly),
        Row<IHardChildRowResolver, IUnknown>("IHardChildRowResolver", 13, nullptr, kDeclared),
        Row<IRowsetEnumerator, IUnknown>("IRowsetEnumerator", 1, nullptr, kDeclared),
        Row<IDavData, IUnknown>("IDavData", 5, nullptr, kIdentityOnly),
        Row<IDatamodel, IUnknown>("IDatamodel", 59, nullptr, kDeclared),
        Row<IDbTableReader, IUnknown>("IDbTableReader", 18, nullptr, kDeclared),
        Row<IDbTableWriter, IUnknown>("IDbTableWriter", 15, nullptr, kDeclared),
        Row<IAgentDataSession, IUnknown>("IAgentDataSession", 4, nullptr, kIdentityOnly),
        Row<IValueList, IUnknown>("IValueList", 15, nullptr, kDeclared),
        Row<IDataDirectFilter, IUnknown>("IDataDirectFilter", 6, nullptr, kDeclared),
        Row<IDataDirect, IUnknown>("IDataDirect", 8, nullptr, kDeclared),
        Row<ISessionMonitor, IUnknown>("ISessionMonitor", 5, "{121FD020-BC8D-4E15-83BE-493044C226AF}", kDeclared),
        Row<ILocalChangesNotificator, IUnknown>("ILocalChangesNotificator", 1, "{720FCB20-6F2C-4170-A63E-95BFECD5E966}",
                                                kDeclared),
        Row<IServerLog, IUnknown>("IServerLog", 3, nullptr, kDeclared),
        Row<IAssyncErrors, IUnknown>("IAssyncErrors", 6, "{96E3E390-E171-4FC7-808E-5B5BAEB44736}", kDeclared),
        Row<IRequestLog, IUnknown>("IRequestLog", 22, nullptr, kDeclared),
        Row<IGlobalConstantsResolver, IUnknown>("IGlobalConstantsResolver", 1, nullptr, kDeclared),
        Row<ICheckSumEncoder, IUnknown>("ICheckSumEncoder", 3, nullptr, kDeclared),
        Row<IKivCrcFile, IUnknown>("IKivCrcFile", 1, nullptr, kIdentityOnly),
        Row<IRequestInspector, IUnknown>("IRequestInspector", 10, nullptr, kDeclared),
        Row<IDMProfile, IUnknown>("IDMProfile", 3, nullptr, kDeclared),
        Row<IKivoraAuthentication, IUnknown>("IKivoraAuthentication", 3, nullptr, kDeclared),
        Row<ICryptoCertificateList, IUnknown>("ICryptoCertificateList", 2, nullptr, kDeclared),
        Row<ICryptoCertificateInfo, IUnknown>("ICryptoCertificateInfo", 8, nullptr, kDeclared),
        Row<ICryptoKeyStoreNames, IUnknown>("ICryptoKeyStoreNames", 2, nullptr, kDeclared),
        Row<ICryptoCertificateStoreNames, IUnknown>("ICryptoCertificateStoreNames", 2, nullptr, kDeclared),
        Row<ICryptoAlgorithmInfo, IUnknown>("ICryptoAlgorithmInfo", 2, nullptr, kDeclared),
        Row<ICryptoProviderInfo, IUnknown>("ICryptoProviderInfo", 3, nullptr, kDeclared),
        Row<ICryptoVerifyCadesInfo, IUnknown>("ICryptoVerifyCadesInfo", 3, nullptr, kDeclared),
        Row<ICryptoCertificatesPkcs11Info, IUnknown>("ICryptoCertificatesPkcs11Info", 2, nullptr, kDeclared),
        Row<ICryptoSignAttributeList, IUnknown>("ICryptoSignAttributeList", 2, nullptr, kDeclared),
        Row<ICryptoSignCertificateList, IUnknown>("ICryptoSignCertificateList", 2, nullptr, kDeclared),
        Row<ICryptoSignerInfo, IUnknown>("ICryptoSignerInfo", 5, nullptr, kDeclared),
        Row<ICryptoSignerList, IUnknown>("ICryptoSignerList", 2, nullptr, kDeclared),
        Row<ICryptoSignatureInfo, IUnknown>("ICryptoSignatureInfo", 3, nullptr, kDeclared),
        Row<ICryptoExecutor, IUnknown>("ICryptoExecutor", 16, nullptr, kDeclared),
        Row<IKivoraSession, IUnknown>("IKivoraSession", 71, nullptr, kDeclared),
        Row<IStringManager, IUnknown>("IStringManager", 8, nullptr, kDeclared),
        Row<IWideStringManager, IUnknown>("IWideStringManager", 6, nullptr, kDeclared),
        Row<IByteDynArrayManager, IUnknown>("IByteDynArrayManager", 6, nullptr, kDeclared),
        Row<IMemoryManager, IUnknown>("IMemoryManager", 6, nullptr, kDeclared),
    };
    // The whole table is one test, so a test filter can select or skip all interfaces together but
    // not a single one.
    test::ExpectRows(rows);
}

// The records are default-constructed and no field is set by hand, so the size has to come from
// their own initialisation.
TEST(KivnetIntf, SizedRecordsCarryTheirOwnSizeFirst) {
    TSessionParams params;
    // The cast keeps both sides of the comparison signed, as sizeof yields an unsigned type. The
    // expected value is computed, so a record may gain fields without an edit here, but a size
    // written into its initialiser as a fixed number fails as soon as the record grows.
    EXPECT_EQ(params.size, static_cast<int32_t>(sizeof(TSessionParams)));
    // At offset 0 the size can be read through a pointer to the record without knowing the layout
    // of what follows. A field placed in front of it would break that.
    EXPECT_EQ(offsetof(TSessionParams, size), 0u);
    TFailLockNodeInfo lockInfo;
    EXPECT_EQ(lockInfo.size, static_cast<int32_t>(sizeof(TFailLockNodeInfo)));
    EXPECT_EQ(offsetof(TFailLockNodeInfo, size), 0u);
}

// One object takes both bindings in turn, so the second setter has to overwrite kind and arg
// alike: the pair goes from 1 and 7 to 2 and 3, and a 7 left in arg would show.
TEST(KivnetIntf, ParameterBindings) {
    TParamInfo::TBind bind;
    bind.SetAsFunction(7);
    // The kinds are compared as bare numbers, 1 for a function and 2 for a constant, so
    // renumbering them fails here even if all users of the setters still compile.
    EXPECT_EQ(bind.kind, 1);
    EXPECT_EQ(bind.arg, 7);
    bind.SetAsConstant(3);
    EXPECT_EQ(bind.kind, 2);
    EXPECT_EQ(bind.arg, 3);
}

}  // namespace
}  // namespace kiv
