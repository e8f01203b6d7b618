// kva's agreement demo through the real network library on loopback: the settings node 19001
// loads with the ids kva's protocol gives and stores back to the bytes kva serves, and its data
// sources open over a child of a form's datamodel, the audit fields found through the stand-in
// "table_metadata" by their names.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../kiv/KvaSession.h"
#include "../../../rtl/KernelDouble.h"
#include "StoredSettings.h"
#include "modules/agreement/model/md_agreement.h"
#include "rtl/standins/TableMetadata.h"

namespace agreement {
namespace {

using kiv::ComPtr;
using namespace test;

constexpr double kSettingsNode = 19001;

// The form's run-time datamodel over a real datamodel of the session, without data sources of its
// own.
class FormDatamodel : public kiv::TImplements<kiv::TInterfacedObject, kiv::IRuntimeDatamodel> {
public:
    // Null until CreateDatamodel fills it through Put(), and until then GetDatamodel hands out
    // null as well.
    ComPtr<kiv::IDatamodel> datamodel;
    void GetDatamodel(kiv::IDatamodel** out) noexcept override {
        *out = datamodel.Get();
        // The caller gets a reference of its own to release. Without this AddRef a caller's ComPtr
        // filled through Put() would give up the reference that this object still holds.
        if (*out) (*out)->AddRef();
    }
    void GetDatasourceByID(int32_t, kiv::IRuntimeDatasource** out) noexcept override { *out = nullptr; }
};

// The suite is started once with the demo agreement, while every test logs in with its own session
// and kernel double, so tests share nothing but what the service itself keeps.
class AgreementSettingsAtKva : public kiv::test::KvaSuite {
protected:
    static void SetUpTestSuite() {
        kiv::testing::App();
        StartSuite({"--demo-agreement"});
    }
    // A failed login ends SetUp at the ASSERT. GoogleTest then skips the test body but still runs
    // TearDown, which therefore has to cope with a null session.
    void SetUp() override {
        session = Login("admin", kva::test::kAdminPassword);
        ASSERT_TRUE(session);
        kernel->session = session;
        kernel->components["table_metadata"] = ComPtr<kiv::IUnknown>(kiv::CreateStandInTableFactory(kernel.Get()));
    }
    // The kernel drops its components and its session first and the session is closed last, so the
    // kernel double never holds a session that is already closed.
    void TearDown() override {
        kernel->components.clear();
        kernel->session = nullptr;
        if (session) session->Close();
    }
    // Reads the node's content straight from the session's storage, past the settings object, so
    // that the round trip is compared with bytes the settings had no part in.
    std::vector<uint8_t> Served(double node) {
        ComPtr<kiv::INodesStorage> storage;
        session->GetNodesStorage(storage.Put());
        std::vector<uint8_t> bytes;
        int64_t stamp = 0;
        uint32_t checksum = 0;
        ComPtr<kiv::IError> error;
        storage->GetContent(node, stamp, bytes, error.Put(), checksum);
        kiv::CheckError(error);
        return bytes;
    }

    ComPtr<kiv::IKivoraSession> session;
    ComPtr<kiv::test::TKernelDouble> kernel = kiv::test::MakeKernelDouble();
};

// Every row of Rows() is compared by its tag with the demo list. The map stores 1 and 1.0 as the
// same double, so a difference in how two such values are written can show only in the byte
// comparison at the end.
TEST_F(AgreementSettingsAtKva, TheDemoNodeLoadsWithTheDemosIdsAndStoresBackToItsBytes) {
    // The demo node's items as kva's protocol lists them.
    const std::map<int, double> demo = {
        {1, 19004},  {2, 1},      {3, 2},      {4, 3},           {9, 5},          {8, 6},         {5, 1.0},
        {6, 2.0},    {7, 3.0},    {10, 4},     {15, 19005},      {16, 1},         {17, 2},        {18, 3},
        {23, 5},     {22, 6},     {19, 1.0},   {20, 2.0},        {21, 4},         {30, 0x0000FFFF}, {31, 0x00FFFFFF},
        {32, 0x00F5F5F5}, {33, 0x00F5F5F5}, {34, 0x0000FFFF}, {24, 19011}, {25, 1}, {26, 2},  {40, 19006},
        {41, 1},     {42, 2},     {43, 3},     {44, 4},          {45, 5},         {47, 7},        {46, 6},
        {55, 19007}, {56, 1},     {57, 2},     {65, 19010},      {66, 1},         {67, 2},        {68, 3},
        {69, 4},     {70, 5},     {71, 6},     {170, 13},        {72, 7},         {74, 8},        {75, 9},
        {76, 10},    {77, 2.0},   {78, 1.0},   {79, 3.0},        {180, 11},       {181, 12},      {80, 19008},
        {81, 1},     {82, 2},     {83, 3},     {84, 4},          {85, 5},         {86, 6},        {95, 19018},
        {110, 19016}, {111, 1},   {150, 19012}, {151, 1},        {152, 2},        {153, 3},       {140, 19013},
        {141, 2},    {142, 3},    {143, 1},    {125, 0},         {126, 0},        {230, 12},
    };
    // Equal sizes catch a tag listed here that Rows() lacks. The opposite case, a row whose tag is
    // not listed, fails in demo.at(), which throws for a missing key.
    ASSERT_EQ(demo.size(), Rows().size());
    TAgreementSettings settings(nullptr, kernel.Get());
    settings.LoadNode(kSettingsNode);
    EXPECT_EQ(settings.NodeID, kSettingsNode);
    for (const Row& row : Rows()) EXPECT_EQ(row.get(settings), demo.at(row.tag)) << row.name;
    // A text, which the map of numbers cannot hold, so it is checked by itself.
    EXPECT_TRUE(settings.Contragents.NameShowField.empty());
    kiv::TMemoryTaggedWriter w;
    settings.Store(w);
    // Stricter than equal values: the order of the stored items and the encoding of each one must
    // match as well.
    EXPECT_EQ(w.ToByteArray(), Served(kSettingsNode));
}

TEST_F(AgreementSettingsAtKva, TheDemosDataSourcesOpenOverAChildOfTheFormsDatamodel) {
    TAgreementSettings settings(nullptr, kernel.Get());
    // The ids have to be loaded before OpenDatasources, which opens the tables they name.
    settings.LoadNode(kSettingsNode);
    ComPtr<FormDatamodel> form(new FormDatamodel);
    session->CreateDatamodel(0, "Форма", 0, form->datamodel.Put());
    ASSERT_TRUE(form->datamodel);
    kiv::TDatamodelCreationContext dmc{801, 0, 801, "Согласование", true};
    settings.OpenDatasources(form.Get(), 0, dmc);
    ASSERT_NE(settings.Datamodel(), nullptr);
    EXPECT_TRUE(settings.Datamodel()->GetActive());
    // The nine sources below add no further children here: the form's datamodel gets one child for
    // the whole settings object.
    EXPECT_EQ(form->datamodel->GetChildCount(), 1);
    std::string description;
    settings.Datamodel()->GetDescription(description);
    EXPECT_EQ(description, "Модель данных согласования");
    struct Source {
        const char* name;
        // Refers to the settings' own member instead of holding a second reference, so the
        // settings must outlive the list.
        const ComPtr<kiv::IDbRowset>& rowset;
        double table;
    };
    for (const Source& s : std::vector<Source>{{"route points", settings.RouteNodes.Rowset, 19004},
                                               {"arcs", settings.RouteArcs.Rowset, 19005},
                                               {"journal", settings.DocumentsRegistry.Rowset, 19006},
                                               {"passed arcs", settings.PassedArcs.Rowset, 19007},
                                               {"subjects", settings.Subjects.Rowset, 19008},
                                               {"history", settings.History.Rowset, 19010},
                                               {"comment files", settings.CommentFiles.Rowset, 19012},
                                               {"schemes", settings.Schemes.Rowset, 19013},
                                               {"audit", settings.Audit.Rowset, 19018}}) {
        // Stops before the rowset is used, and names the source that did not open.
        ASSERT_TRUE(s.rowset) << s.name;
        double table = 0;
        s.rowset->GetTableID(table);
        // The expected ids come from the demo list of the test above, where for example 19004
        // stands under tag 1 and 19018 under tag 95.
        EXPECT_EQ(table, s.table) << s.name;
    }
    EXPECT_TRUE(settings.Contragents.RowLookup);
    EXPECT_EQ(settings.Audit.OpCodeField.value, 1);
    EXPECT_EQ(settings.Audit.TableIDField.value, 2);
    EXPECT_EQ(settings.Audit.RecordIDField.value, 3);
    EXPECT_EQ(settings.Audit.OpTimeField.value, 4);
    ComPtr<kiv::IError> error;
    // Deactivated while the session is still open, since TearDown closes it after the test body.
    settings.Datamodel()->SetActive(false, error.Put());
}

}  // namespace
}  // namespace agreement
