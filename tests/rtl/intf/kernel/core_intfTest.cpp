/*
 * Checks the kernel's interface contracts and the small helpers that go with them: version
 * matching, history operation names, node captions, the connection text, method events and bit
 * sets. Interface identities and operation counts are compared from tables, and most helpers are
 * called directly with plain values. The node drawing tests also need a kernel, so a fixture
 * installs a double in the global QuorvelKernel, and the lookup goes from there to the "metabase"
 * component and on to the tree double. Two things outlive a single call: that global, which the
 * fixture clears, and the kept connection text, which its test refreshes first.
 */
#include "rtl/intf/kernel/core_intf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../KernelDouble.h"
#include "../../TreeDouble.h"
#include "../InterfaceTable.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/intf/design/reflection_intf.h"

namespace kiv {
namespace {

using test::ExpectRows;
using test::Row;

// Every interface keeps its identity; a completed one has exactly its operations, one that still
// carries only its identity has none, so a slot cannot go missing unnoticed.
TEST(CoreIntf, EveryInterfaceHasItsIdentityAndOperationCount) {
    // The second type argument is the base, and the counts leave out what the base brings:
    // IDropProvider counts 1 although its base IDropSource counts 2. Where the last number is
    // lower than the first, the interface is only partly carried, as IFormat with 7 of 15, or
    // carries its identity alone, with 0. Completing such an interface means raising that last
    // number in the same change. A nullptr stands where a row gives no GUID. IDropSource has the
    // standard OLE identity, so that value is fixed from outside.
    ExpectRows({
        Row<IAutosaveAssistant, IUnknown>("IAutosaveAssistant", 7, "{57EC6EDA-F2EB-43D6-9912-13D5D38EF66C}", 7),
        Row<ISpecSymsInserter, IUnknown>("ISpecSymsInserter", 2, "{EF80BFC9-BBA0-4E73-9C7A-CDBC2DED9FD6}", 2),
        Row<ISpecSymsFormShower, IUnknown>("ISpecSymsFormShower", 3, "{A69C2396-999A-44F2-BBAF-D1B9E3E7EAF7}", 3),
        Row<IFinalizeKernelListener, IUnknown>("IFinalizeKernelListener", 1, nullptr, 1),
        Row<IKivoraKernel, IUnknown>("IKivoraKernel", 47, "{0B8207F8-17B3-470C-A18D-6AAFA2B5BAF1}", 47),
        Row<IKernelProvider, IUnknown>("IKernelProvider", 1, "{916D1D4C-F1E5-4F45-815B-CEA09D8E7415}", 1),
        Row<IModule, IUnknown>("IModule", 5, "{D99B21B3-A09C-4C55-91A2-7D397CEF0C87}", 5),
        Row<IModuleAction, IUnknown>("IModuleAction", 1, "{5ED17E68-8789-42A1-AE7A-3CC5A7EFF972}", 1),
        Row<IConfiguration, IUnknown>("IConfiguration", 18, "{E8504CFC-3FE5-4A90-9E7E-7A7376003433}", 18),
        Row<ISettingUpGroupPaths, IUnknown>("ISettingUpGroupPaths", 2, "{CDCC37CE-80D3-435A-8DCE-233988E121E0}", 2),
        Row<IClosableSingleForm, IUnknown>("IClosableSingleForm", 1, "{46AAC770-2865-49EC-90D8-CDDFF7FD97B9}", 1),
        Row<IDialogConfiguration, IUnknown>("IDialogConfiguration", 2, "{F793387C-2B95-4E51-8E2B-097950AD492B}", 2),
        Row<IConfigurationHolder, IUnknown>("IConfigurationHolder", 1, "{59F31CD2-ADBF-462F-BC24-A76C0FDBE0C9}", 0),
        Row<IGlobalConsts, IUnknown>("IGlobalConsts", 10, "{EAB8BFE2-1E96-4C98-A079-D0B925618C6A}", 10),
        Row<IImageManager, IUnknown>("IImageManager", 18, "{3128E3B4-4623-449E-9322-2093258AC0C0}", 18),
        Row<IVirtualImageList, IUnknown>("IVirtualImageList", 3, "{A1FBFA38-B4D5-466D-9E7B-69302EAF0D0D}", 3),
        Row<IImageSelector, IUnknown>("IImageSelector", 4, "{C1ED196E-53D8-4554-8AAF-EE7505E5440B}", 4),
        Row<IImageViewer, IUnknown>("IImageViewer", 7, "{F737FC9D-B0E0-45AB-8CED-E149E36959E7}", 0),
        Row<IImageObserver, IUnknown>("IImageObserver", 4, "{268113D9-DB2C-4B1F-AD83-4035DD5799C5}", 0),
        Row<IFormIconImage, IUnknown>("IFormIconImage", 1, "{12EA9019-10D5-46DC-A493-EC4A9C888AE5}", 0),
        Row<INodeAction, IUnknown>("INodeAction", 1, "{7B1E7B7B-ECE3-493E-8B93-E7225FF884B2}", 1),
        Row<INodeContentDesigner, IUnknown>("INodeContentDesigner", 1, "{50213878-A7B6-4F54-80D1-0DD14B85A8D5}", 0),
        Row<INodeConstructor, IUnknown>("INodeConstructor", 1, "{5586A037-2CC1-44E8-B77C-1184CBCE8CD4}", 1),
        Row<IToolbarManager, IUnknown>("IToolbarManager", 6, "{7BD131B2-0459-48A2-AA06-A1CD1B4BE452}", 6),
        Row<INodeSelector, IUnknown>("INodeSelector", 9, "{6C47E573-46A7-4F96-A6BE-C0D081541968}", 9),
        Row<ITreeBrowser, IUnknown>("ITreeBrowser", 12, "{7BDD9795-16FF-4D4E-8B31-EA4421FBC667}", 12),
        Row<ITreeFolder, IUnknown>("ITreeFolder", 4, "{D2F85E06-47F6-4319-93D6-5C635844491B}", 4),
        Row<ICache, IUnknown>("ICache", 2, "{192C22C8-EB4B-46AA-A9DB-CCEE29CA7458}", 2),
        Row<INodeInfoCache, ICache>("INodeInfoCache", 7, "{E1B515F3-463E-4DB8-AB13-F53B5A86258F}", 7),
        Row<IAssyncNodeInfo, IUnknown>("IAssyncNodeInfo", 5, nullptr, 5),
        Row<IExFileModifier, IUnknown>("IExFileModifier", 3, nullptr, 3),
        Row<IFindInTree, IUnknown>("IFindInTree", 3, "{9CD99A8D-FE17-4272-B973-9045BF4B622D}", 3),
        Row<ITreeManipulator, IUnknown>("ITreeManipulator", 25, "{C4A650B9-6EBD-43FE-8F49-8A4B9692ACA9}", 25),
        Row<IExChangeManager, IUnknown>("IExChangeManager", 11, "{ADB51D61-F820-4065-ADFC-A93E7FC3EEDF}", 0),
        Row<IExFilesSaver, IUnknown>("IExFilesSaver", 6, "{496C09D8-F241-443A-B96C-2F0352292719}", 0),
        Row<IExFilesLoader, IUnknown>("IExFilesLoader", 1, "{0F1E89CE-8285-469B-A52E-98E742956B60}", 1),
        Row<INodeTypeFilterFactory, IUnknown>("INodeTypeFilterFactory", 1, "{10146B53-5FE5-4FE6-BBC7-D2330D3B383A}", 0),
        Row<ISecurityManager, IUnknown>("ISecurityManager", 2, nullptr, 2),
        Row<IQuorvelZNLauncher, IUnknown>("IQuorvelZNLauncher", 4, nullptr, 4),
        Row<IFormat, IUnknown>("IFormat", 15, "{6B8A6EA7-22E6-4E91-97EF-5520C5BCBC11}", 7),
        Row<IConstrainedFormat, IUnknown>("IConstrainedFormat", 2, "{314ACB1D-6ED6-47BD-85CC-4906B6C6D8EA}", 0),
        Row<IFormatDialog, IUnknown>("IFormatDialog", 2, "{CD32ED16-A137-4CD0-9CC6-46E4E2B51E8D}", 1),
        Row<IFormatSpin, IUnknown>("IFormatSpin", 2, "{45F825CA-CC9C-4A89-A185-77B62BB5BA04}", 0),
        Row<IProxyFormat, IUnknown>("IProxyFormat", 10, "{99F519DB-6948-429D-B735-0B108B40F774}", 0),
        Row<IFormatOptionsChange, IUnknown>("IFormatOptionsChange", 1, nullptr, 0),
        Row<IDesignFormat, IUnknown>("IDesignFormat", 5, "{0A9AC6E1-F42C-46AE-85A3-29AFA0E0A098}", 0),
        Row<IExtendedFormat, IUnknown>("IExtendedFormat", 3, "{3C232207-9252-4FDC-B83E-99366D8D5EFC}", 1),
        Row<IDateFormat, IUnknown>("IDateFormat", 5, "{551CE3A8-D770-4FB3-8D54-4875DF23FDF9}", 2),
        Row<INumberFormat, IUnknown>("INumberFormat", 7, "{FF5C33F6-7289-463E-AD1E-F804D5720213}", 6),
        Row<IPortionFormat, IUnknown>("IPortionFormat", 2, "{9DA0DA22-A6D1-44CC-98D8-CAF393023B8B}", 0),
        Row<IFormatPainter, IUnknown>("IFormatPainter", 3, "{E4558164-AA96-4436-8602-D1571E298211}", 0),
        Row<IFormatManager, IUnknown>("IFormatManager", 6, "{2A1D5014-8EF3-41AB-A41B-1993611733E4}", 2),
        Row<IFormatProvider, IUnknown>("IFormatProvider", 3, "{8517D7A9-7F0C-46F7-BFF7-8D922F5C45B6}", 0),
        Row<IDropFiles, IUnknown>("IDropFiles", 1, "{B5C956C7-4FDD-4BEB-A47D-AF775BD24B3D}", 0),
        Row<IDragNodeIDContainer, IUnknown>("IDragNodeIDContainer", 1, "{D0C1CDC3-9868-40D8-82AE-938B13C33AD5}", 1),
        Row<IDiffViewerFactory, IUnknown>("IDiffViewerFactory", 1, "{42877FC8-2457-42C4-AE9F-2A8CBB1866FA}", 0),
        Row<IDiffViewer, IUnknown>("IDiffViewer", 5, "{5BFF2E34-D45C-4631-9B98-BDFAC54CAE30}", 0),
        Row<IScriptHistoryRepresenter, IUnknown>("IScriptHistoryRepresenter", 4,
                                                 "{CFF1BD72-964C-4644-945B-617EBD5CD182}", 0),
        Row<IScriptHistoryRepresenterFactory, IUnknown>("IScriptHistoryRepresenterFactory", 1,
                                                        "{76890481-F3F3-4A19-8369-F13112A9DBC9}", 0),
        Row<ISqlConsoleFactory, IUnknown>("ISqlConsoleFactory", 1, "{CCE84AE6-2D50-4AD1-AFD5-2806BB4FD2D4}", 1),
        Row<IMessengerUI, IUnknown>("IMessengerUI", 3, "{103380F5-E01D-48A0-AD8C-B37B7F8BE0C6}", 3),
        Row<IMessengerCore, IUnknown>("IMessengerCore", 11, "{4CE68EFB-0774-47BF-B20C-1E298ECDE2F3}", 11),
        Row<IMessengerProvider, IUnknown>("IMessengerProvider", 1, "{EA1565B5-27CC-4ECD-9E37-225337940CE6}", 1),
        Row<IStyleSelectionFactory, IUnknown>("IStyleSelectionFactory", 4, "{91BB7C61-CC47-4DDC-9943-8BFC2EF0D0C7}", 0),
        Row<IRenewal, IUnknown>("IRenewal", 1, "{12131869-1A0C-407E-9835-1160D1DD611C}", 1),
        Row<IMailMessageSmtp, IUnknown>("IMailMessageSmtp", 2, "{06CB89F6-6BCA-42B1-BFE5-A056C5C5808B}", 2),
        Row<IMailProvider, IUnknown>("IMailProvider", 1, "{A5FC8430-EBB9-43EE-A470-B6AA4E01A130}", 1),
        Row<IDropSource, IUnknown>("IDropSource", 2, "{00000121-0000-0000-C000-000000000046}", 0),
        Row<IDropProvider, IDropSource>("IDropProvider", 1, "{BBF7BA9D-136E-46ED-B2A1-6A4750CC5B27}", 0),
        Row<ICleanup, IUnknown>("ICleanup", 1, "{6372B408-5925-441F-AA99-A56EA328A3B5}", 0),
        Row<IDebugMenuItemProvider, IUnknown>("IDebugMenuItemProvider", 1, "{479B5B41-96E1-4C67-BD5B-B32EC3109FDB}", 1),
        Row<IIconContentProvider, IUnknown>("IIconContentProvider", 1, "{199B6FE8-936B-4505-B5CC-A71334BF9F81}", 0),
        Row<ICheckForWarnings, IUnknown>("ICheckForWarnings", 1, "{1AD13232-AD25-4559-974A-315947E9551E}", 1),
    });
}

TEST(CoreIntf, TheIniReflectionAndSharedInterfacesHaveTheirIdentityAndOperations) {
    // The same rules hold as in the larger table; IDetachable and IDataNodeFormSaver are the two
    // rows here that carry an identity without operations.
    ExpectRows({
        Row<ISection, IUnknown>("ISection", 18, "{9E6B431B-730F-4C6E-A576-81F03E28E9C3}", 18),
        Row<ISectionList, IUnknown>("ISectionList", 2, "{98F0B40E-F800-42E4-96D6-C3CA517948DB}", 2),
        Row<IIniEnvironment, IUnknown>("IIniEnvironment", 3, "{5C5A3A1F-7AAD-48F5-9CEA-E7C709843C9A}", 3),
        Row<IReflectionConsumer, IUnknown>("IReflectionConsumer", 7, "{83BD6085-8493-4578-8BF2-1340829611A3}", 7),
        Row<IReflectionProvider, IUnknown>("IReflectionProvider", 2, "{7358DF5E-F98A-443C-96F5-D82AFB5AE110}", 2),
        Row<IScriptLibraryReflectionProvider, IUnknown>("IScriptLibraryReflectionProvider", 1,
                                                        "{E2EE81E2-05C3-446D-A995-245F26AC1B47}", 1),
        Row<IDetachable, IUnknown>("IDetachable", 1, "{F745DE4D-836C-4092-9460-36E2EDFBB3AF}", 0),
        Row<IDataNodeFormSaver, IUnknown>("IDataNodeFormSaver", 2, "{BC3F1949-BBE1-4B72-AAFD-1C04445C2D3A}", 0),
    });
}

// The required version comes first, and swapping the arguments changes the answer: 50000 against
// 50001 fits, 50001 against 50000 does not.
TEST(CoreIntf, CheckVersionComparesTheMinorByteWithinOneMajor) {
    struct Case {
        uint32_t required, available;
        bool fits;
    };
    // In hexadecimal 50000 is 0xC350, so its minor byte is 0x50 and the byte above it 0xC3. 49999
    // is 0xC34F, one minor step too old. 50256 is 0xC450: the minor byte is equal, so only the
    // differing upper byte rejects it. In the last row the available minor 0x50 is below the
    // required 0x51, and the larger high bits do not make up for it.
    const Case cases[] = {
        {50000, 50000, true},      {50000, 50001, true},  {50001, 50000, false},
        {50000, 49999, false},     {50000, 50256, false},  // bits 8 to 15 differ
        {0x1C350, 0x2C350, true},                          // bits above 15 are not compared by the minor test
        {0x1C351, 0x2C350, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckVersion(c.required, c.available), c.fits) << c.required << " " << c.available;
}

TEST(CoreIntf, VersionRecordsMatchOnlyFromTheSameRuntimeLibrary) {
    // The host record takes the place of the available version and the module's record that of the
    // required one, so a module may be older than its host but not newer.
    const TVersionInformation host{50000, 0x1234, 7, 8};
    struct Case {
        TVersionInformation module;
        bool fits;
    };
    // Each rejected row differs from the host in one field only, so a failure points to a single
    // rule. The last one asks for minor byte 0x51 where the host offers 0x50.
    const Case cases[] = {
        {{50000, 0x1234, 0, 0}, true},   // the extension fields are not compared
        {{49999, 0x1234, 7, 8}, true},   // an older minor version is accepted
        {{50000, 0x4321, 7, 8}, false},  // another copy of the runtime library
        {{50001, 0x1234, 7, 8}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckVersion(c.module, host), c.fits) << c.module.rtl_ver;
}

TEST(CoreIntf, OperationToStringNamesTheNineHistoryOperations) {
    // The position in this list is the operation's number, so the order matters as much as the
    // wording: 3 and 5 are two different deletions with similar names.
    const std::vector<std::string> names = {
        "Текущая версия",         "Создание",           "Изменение атрибутов", "Удаление",
        "Изменение содержимого",  "Удаление в корзину", "Перемещение",         "Переименование",
        "Изменение прав доступа",
    };
    for (int op = 0; op < 9; ++op) EXPECT_EQ(OperationToString(op), names[op]);
    // Both sides of the range are probed, as a number outside 0 to 8 must give an empty text and
    // not read past the names.
    EXPECT_EQ(OperationToString(9), "");
    EXPECT_EQ(OperationToString(-1), "");
}

// In initials mode the alternative caption is split at blanks, its first part stays whole, and
// each later part is cut to one letter and a full stop. "Иванов И.И." first turns into "Иванов И И
// ", whose three parts give "Иванов И. И.". A part is cut by letters and not by bytes, since a
// Cyrillic letter takes two bytes in UTF-8. With mode 0 or an empty alternative caption the plain
// caption is returned, so a node without a full name still shows some text.
TEST(CoreIntf, DrawInfoCaptionShortensAFullNameToInitials) {
    struct Case {
        const char* caption;
        const char* alt;
        int32_t mode;
        const char* expected;
    };
    const Case cases[] = {
        {"ivanov", "Иванов Иван Иванович", kDrawInfoInitials, "Иванов И. И."},
        {"ivanov", "Иванов И.И.", kDrawInfoInitials, "Иванов И. И."},  // full stops become blanks
        {"ivanov", "Иванов", kDrawInfoInitials, "Иванов"},
        {"ivanov", "Иванов  Петр", kDrawInfoInitials, "Иванов П."},  // empty parts are dropped
        {"ivanov", "Иванов Иван", kDrawInfoAltCaption, "Иванов Иван"},
        {"ivanov", "Иванов Иван", 0, "ivanov"},
        {"ivanov", "", kDrawInfoInitials, "ivanov"},
    };
    for (const Case& c : cases) EXPECT_EQ(DrawInfoCaption(c.caption, c.alt, c.mode), c.expected) << c.alt;
}

// Gives each test its own kernel double. The member is built with the fixture object, before SetUp
// runs, so the pointer put into the global is already valid there.
class KernelFixture : public ::testing::Test {
protected:
    void SetUp() override { QuorvelKernel = ComPtr<IKivoraKernel>(kernel.Get()); }
    // Without this the global would carry the double, with its registered components, into tests
    // that run later in the same process. A test may have reset the global itself, so this has to
    // work on an empty pointer too.
    void TearDown() override { QuorvelKernel.Reset(); }
    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
};

TEST_F(KernelFixture, MetatreeNodeDrawInfoComesFromTheMetabaseTree) {
    ComPtr<test::TTreeDouble> tree(new test::TTreeDouble);
    tree->drawInfo[17] = {17, NODE_USER, 12, "ivanov", "Иванов Иван Иванович"};
    // The lookup goes by this component name, so the tree must be registered before the call
    // below. The cast names the interface through which IUnknown is reached, which keeps the
    // conversion unambiguous for a class with several interface bases.
    kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get()));
    TKivNodeDrawInfo info;
    // A failed lookup ends the test here, because the checks below read a record that would not
    // have been filled.
    ASSERT_TRUE(GetMetatreeNodeDrawInfo(17, info, kDrawInfoInitials));
    // One entry means the tree was asked exactly once, and for the requested node.
    EXPECT_EQ(tree->askedDrawInfo, std::vector<double>{17});
    EXPECT_EQ(info.id, 17);
    EXPECT_EQ(info.typeId, NODE_USER);
    // The caption is shortened after the tree has answered; the alternative caption keeps the full
    // name it was made from.
    EXPECT_EQ(info.caption, "Иванов И. И.");
    EXPECT_EQ(info.altCaption, "Иванов Иван Иванович");
}

// A failed lookup returns false and leaves the caller's record alone, so whatever the caller put
// there beforehand survives.
TEST_F(KernelFixture, MetatreeNodeDrawInfoWithoutATreeLeavesTheRecord) {
    TKivNodeDrawInfo info;
    info.caption = "kept";
    EXPECT_FALSE(GetMetatreeNodeDrawInfo(17, info, 0));
    EXPECT_EQ(info.caption, "kept");
    // The first call had a kernel without a tree; now there is no kernel at all, and the function
    // must still return false instead of calling through an empty pointer.
    QuorvelKernel.Reset();
    EXPECT_FALSE(GetMetatreeNodeDrawInfo(17, info, 0));
}

TEST(CoreIntf, TheConnectionTextIsMadeOnceUntilRefreshed) {
    int calls = 0;
    TConnectionFacts facts;
    facts.login = "ivanov";
    facts.info.clientVersion = "5.0.1";
    facts.info.serverVersion = "5.0.49";
    facts.info.agentName = "main";
    facts.info.serverHost = "db.local";
    facts.info.serverAgentProcessID = 4711;
    facts.clientProcessID = 815;
    // Facts are captured by reference, so a later change to them is seen by the next call that
    // really asks the source, and the counter shows how often that happens.
    auto source = [&] {
        ++calls;
        return facts;
    };
    const std::string pid = "[815]";
    const std::string shortText = " ivanov  v 5.0.1" + pid;
    // The long form extends the short one, here to " ivanov  v 5.0.1[815]/5.0.49  бд: \"main\"
    // db.local[4711]". The first bracket holds the client's process number, the second the server
    // agent's. The leading blank and the double blanks are part of the compared text.
    const std::string longText = shortText + "/5.0.49  бд: \"main\" db.local[4711]";

    // The second argument asks for the short form and the third for a refresh. The text is kept
    // between calls, so the first call refreshes in order not to depend on anything kept earlier
    // in the process.
    EXPECT_EQ(GetConnectionInfoText(source, false, true), longText);
    EXPECT_EQ(GetConnectionInfoText(source, true, false), longText);  // kept: the short flag waits
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(GetConnectionInfoText(source, true, true), shortText);
    EXPECT_EQ(calls, 2);
    // The new login stays invisible until a refresh: the next call still returns the text for
    // ivanov, and only the one after it builds the text for petrov.
    facts.login = "petrov";
    EXPECT_EQ(GetConnectionInfoText(source, true, false), shortText);
    EXPECT_EQ(GetConnectionInfoText(source, true, true), " petrov  v 5.0.1" + pid);
    // This text is built from the passed record alone, so neither the login nor the kept
    // connection text affects it.
    EXPECT_EQ(ClientAndServerVersions(facts.info), "v5.0.1/5.0.49");
}

struct TListener {
    int calls = 0;
    void Saved() { ++calls; }
};

// An event pairs an object with one of its methods; the method is fixed as a template argument and
// the object is given at run time. Calling toA twice therefore raises the counter of a and leaves
// b at 0.
TEST(CoreIntf, MethodEventsCallTheirObjectAndCompareByObjectAndCode) {
    TListener a, b;
    TSavepointListener toA = TSavepointListener::Of<&TListener::Saved>(&a);
    TSavepointListener toB = TSavepointListener::Of<&TListener::Saved>(&b);
    toA();
    toA();
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(b.calls, 0);
    // Equality goes by content: an event made anew from the same object and method equals toA, so
    // a listener can be recognised without keeping the first event. toB has the same method but
    // another object, which is enough to differ.
    EXPECT_TRUE(toA == TSavepointListener::Of<&TListener::Saved>(&a));
    EXPECT_FALSE(toA == toB);
    // An event that was never bound converts to false, which lets a caller test it before calling.
    EXPECT_FALSE(TSavepointListener{});
}

// A member's enumeration number is its bit position, so the two members here give bits 6 and 0,
// that is 64 + 1 = 65. Moving a member within the enumeration changes the stored value of a set,
// which is why the raw number is compared as well as the membership.
TEST(CoreIntf, SetsHoldOneBitPerMember) {
    tmOptions options = SetOf({tmACL, tmPathNeeded});
    EXPECT_EQ(options, (1u << 6) | 1u);
    EXPECT_TRUE(InSet(options, tmACL));
    EXPECT_FALSE(InSet(options, tmRecordCount));
}

}  // namespace
}  // namespace kiv
