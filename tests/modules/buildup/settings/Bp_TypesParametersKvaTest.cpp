// The settings of kva's build-up demo node "Наработка оборудования" read through the program's
// kernel, the metabase tree and the node storage of the real network library on loopback: the
// node as kva wrote it (and as written by hand), the events table's fields in the links and its three directories, a
// save read back as the same bytes, the refusal of a save by a user without the right, the matching of the events
// table's fields, and a tree whose node service fails.
#include <gtest/gtest.h>

#include "../../../QtTestApp.h"
#include "../../../kiv/KvaKernel.h"
#include "../../../kiv/KvaSession.h"
#include "../DemoPlainContent.h"
#include "../SettingsDoubles.h"
#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace buildup {
namespace {

// Node ids are doubles throughout, so these compare directly with the model's table fields. kInOut
// is the events table, the one table RetypingFactory treats differently from the rest.
constexpr double kPlain = 17021, kInOut = 17006, kEventsDir = 17001, kRepairKinds = 17002, kStopCauses = 17003;
constexpr double kEquipment = 17004, kDates = 17007, kSources = 17008, kResults = 17011;

// The raw content of a node as the session's storage reads it.
std::vector<uint8_t> ContentOf(kiv::IKivoraSession& session, double node) {
    // The storage reports a failed read through an error object and not through its return, so the
    // error goes to CheckError before the bytes are used. Without that step a refused read would
    // be compared as an empty content. The stamp and the checksum are read only because the call
    // asks for them.
    kiv::ComPtr<kiv::INodesStorage> storage;
    session.GetNodesStorage(storage.Put());
    std::vector<uint8_t> bytes;
    int64_t stamp = 0;
    uint32_t checksum = 0;
    kiv::ComPtr<kiv::IError> error;
    storage->GetContent(node, stamp, bytes, error.Put(), checksum);
    kiv::CheckError(error);
    return bytes;
}

// The real stand-in's metadata with one field's data type changed: a copy of the events table.
class RetypedMetadata : public kiv::TImplements<kiv::TInterfacedObject, kiv::ITableMetadata> {
public:
    // Takes its own reference to the real metadata, so the wrapper stays usable after the factory
    // call that made it has released its pointer.
    RetypedMetadata(kiv::ComPtr<kiv::ITableMetadata> of, int32_t field, int32_t type)
        : real(std::move(of)), fieldId(field), dataType(type) {}
    kiv::ComPtr<kiv::ITableMetadata> real;
    int32_t fieldId, dataType;
    double GetTableID() noexcept override { return real->GetTableID(); }
    void GetTableName(std::string& name) noexcept override { real->GetTableName(name); }
    kiv::TTableType GetTableType() noexcept override { return real->GetTableType(); }
    int32_t GetFieldCount() noexcept override { return real->GetFieldCount(); }
    // The type is changed in the caller's descriptor after the real metadata has filled it, so the
    // real table stays as it is. The lookup by id below makes the same change; if the two
    // differed, the field's type would depend on how a reader reached it.
    void GetFieldByIndex(int32_t index, kiv::TFieldDescriptor& field) noexcept override {
        real->GetFieldByIndex(index, field);
        if (field.ID == fieldId) field.DataType = dataType;
    }
    // The type is changed only on a hit, because after a miss the descriptor need not describe a
    // field at all.
    bool GetFieldByID(int32_t id, kiv::TFieldDescriptor& field) noexcept override {
        const bool found = real->GetFieldByID(id, field);
        if (found && field.ID == fieldId) field.DataType = dataType;
        return found;
    }
    void GetFieldExtraData(int32_t id, kiv::IUnknown** data) noexcept override { real->GetFieldExtraData(id, data); }
};

class RetypingFactory : public kiv::TImplements<kiv::TInterfacedObject, kiv::ITableFactory> {
public:
    kiv::ComPtr<kiv::ITableFactory> real;
    void GetTableMetadata(kiv::ITableMetadata** out, double tableId) noexcept override {
        kiv::ComPtr<kiv::ITableMetadata> metadata;
        real->GetTableMetadata(metadata.Put(), tableId);
        *out = nullptr;
        // A table the real factory does not give stays a null result. The wrapper is made only
        // around metadata that exists, since it forwards each call without a check.
        if (!metadata) return;
        *out = tableId == kInOut ? new RetypedMetadata(metadata, 603, 3) : metadata.Detach();
        // The caller receives one counted reference on either path. A detached pointer already
        // carries one, while the new wrapper needs it added here. For table 17006 field 603 then
        // reads as type 3, and each other table passes through unchanged.
        if (tableId == kInOut) (*out)->AddRef();
    }
};

// Runs the settings model against a started kva, each test logging in as the user or the admin it
// needs. Loaded binds a model to the plain demo node, and kernels_ holds the kernels until
// TearDown has finalized them.
class SettingsAtKva : public kiv::test::KvaSuite {
protected:
    // gtest calls this once, ahead of the suite's first test, so the demo nodes are set up for the
    // suite and not for each test.
    static void SetUpTestSuite() {
        kiv::testing::App();
        StartSuite({"--demo-buildup"});
    }
    // Runs after the test body, when its local settings models are already destroyed, so no model
    // still uses a kernel that is being finalized.
    void TearDown() override {
        for (auto& k : kernels_) k->FinalizeKernel();
    }
    // Each call logs in anew, so two kernels in one test have separate sessions. The kernel is
    // also kept in kernels_, so TearDown reaches it even if the test has dropped its own pointer.
    kiv::ComPtr<kiv::TKivoraKernel> Kernel(const char* user, const char* password) {
        kernels_.push_back(kiv::test::KernelOver(Login(user, password), user, password));
        return kernels_.back();
    }
    // The kernel and the node id have to be set before LoadParameters, which finds the content
    // through them. The model holds its own reference to the kernel.
    static std::unique_ptr<TBpParameters> Loaded(kiv::IKivoraKernel* kernel) {
        auto s = std::make_unique<TBpParameters>();
        s->FKernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel);
        s->BuildUpNodeID = kPlain;
        s->LoadParameters();
        return s;
    }
    std::vector<kiv::ComPtr<kiv::TKivoraKernel>> kernels_;
};

TEST_F(SettingsAtKva, TheDemoNodeLoadsWithTheEventsTablesFields) {
    const auto kernel = Kernel("user", kva::test::kUserPassword);
    auto s = Loaded(kernel.Get());
    EXPECT_TRUE(s->UnavailableComponentText().empty()) << s->UnavailableComponentText();
    EXPECT_EQ(s->FInOutTableID, kInOut);
    // False means that the tree confirmed the table. The test with the failing node service below
    // gets the same table id with this flag set.
    EXPECT_FALSE(s->InOutTableUnconfirmed);
    EXPECT_EQ(s->FDateTableID, kDates);
    EXPECT_EQ(s->FSrcTableID, kSources);
    EXPECT_EQ(s->FBuildupDataTableID, kResults);
    EXPECT_EQ(s->BuildupDataMap->Count(), 27);
    EXPECT_EQ(s->RepairDetaileMap->Count(), 5);
    EXPECT_EQ(s->StopDetaileMap->Count(), 3);
    EXPECT_EQ(s->RepairReplacementWorkState, wsOutOfRepair);
    const char* names[] = {"Дата", "Время", "Событие", "Вид ремонта", "Причина останова", "Продолжительность события"};
    // The fields have consecutive ids, so link 2 must hold 603 and the name "Событие".
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s->FieldLinksList.GetItem(i).IDFieldTable, 601 + i);
        EXPECT_EQ(LinkNameText(s->FieldLinksList.GetItem(i).NameFieldTable), names[i]);
    }
    EXPECT_EQ(s->DataBaseID(), 400);  // from the events table's own content
    EXPECT_EQ(s->FDirEventsID, kEventsDir);
    EXPECT_EQ(s->FDirRepairID, kRepairKinds);
    EXPECT_EQ(s->FDirStopCauseID, kStopCauses);
    EXPECT_EQ(LinkNameText(s->EventLinksList.GetItem(5).NameEventTable), "Осмотр");
    ASSERT_EQ(s->BpFormList.Count(), 1);
    EXPECT_EQ(FormName(s->BpFormList.GetItem(0)), "Основная");
    EXPECT_EQ(s->BpFormList.GetItem(0).Fields->Count(), 10);
    ASSERT_EQ(s->InsertionDateList->Count(), 1);
    EXPECT_EQ(s->InsertionDateList->GetPath(0)->fields.path.at(0).table_id, kEquipment);
    EXPECT_EQ(s->inheritedBanList->Count(), 1);
    EXPECT_EQ(s->LastRepairList->Count(), 1);
    // The pick list takes in the whole table, so it is longer than the six links checked above.
    EXPECT_EQ(s->FieldsStringList.size(), 8u);  // the events table's fields
    // Read as kva wrote it, stored as the same bytes.
    EXPECT_EQ(s->StoredContent(), ContentOf(*kernel->GetKivoraSession(), kPlain));
    EXPECT_EQ(ContentOf(*kernel->GetKivoraSession(), kPlain), test::DemoPlainContent())
        << "the content the run over tables in memory loads is kva's";
    // This function gets only a kernel and a node id, so it finds the form without the model
    // loaded above.
    EXPECT_EQ(GetFormNameByID(kernel.Get(), 1, kPlain), "Основная");
}

TEST_F(SettingsAtKva, ASaveByTheAdminReadsBackAsTheSameBytes) {
    const auto admin = Kernel("admin", kva::test::kAdminPassword);
    auto s = Loaded(admin.Get());
    SetLinkName(s->EventLinksList.GetItem(5).NameEventTable, "Плановый осмотр");
    // The stamp is noted before the save, because a successful save replaces it in the model.
    const int64_t stamp = s->contentStamp;
    s->SaveParameters();
    EXPECT_NE(s->contentStamp, stamp);
    const std::vector<uint8_t> saved = s->StoredContent();
    // The check goes through a second login, so the bytes and the new name come from what kva
    // stored and not from the admin's model.
    const auto user = Kernel("user", kva::test::kUserPassword);
    EXPECT_EQ(ContentOf(*user->GetKivoraSession(), kPlain), saved);
    EXPECT_EQ(LinkNameText(Loaded(user.Get())->EventLinksList.GetItem(5).NameEventTable), "Плановый осмотр");
}

TEST_F(SettingsAtKva, AUserWithoutTheRightGetsKvasRefusalAndTheModelStays) {
    const auto user = Kernel("user", kva::test::kUserPassword);
    auto s = Loaded(user.Get());
    // The node is read here and not compared with the demo content, so the check at the end holds
    // whatever the node contains when this test starts.
    const std::vector<uint8_t> before = ContentOf(*user->GetKivoraSession(), kPlain);
    SetLinkName(s->EventLinksList.GetItem(5).NameEventTable, "Чужой осмотр");
    const std::vector<uint8_t> model = s->StoredContent();
    const int64_t stamp = s->contentStamp;
    // The refused save must leave the edit and the stamp in the model alone: the model still
    // stores the new name, while the node keeps its former bytes.
    EXPECT_THROW(s->SaveParameters(), kiv::EInterfaceError);
    EXPECT_EQ(s->contentStamp, stamp);
    EXPECT_EQ(s->StoredContent(), model);
    const auto admin = Kernel("admin", kva::test::kAdminPassword);
    EXPECT_EQ(ContentOf(*admin->GetKivoraSession(), kPlain), before);
}

// Against a kernel of the test that hands out the real session and components, or its doubles.
TEST_F(SettingsAtKva, SinhronizeEventsMatchesTheEventsTablesFieldsByNameAndType) {
    const auto real = Kernel("user", kva::test::kUserPassword);
    for (const bool retyped : {false, true}) {
        SCOPED_TRACE(retyped ? "a copy whose \"Событие\" is a text" : "the demo's events table");
        // The session and the tree stay real and only the table metadata is exchanged, so a
        // difference between the two runs can come from the field's type alone.
        kiv::ComPtr<test::KernelOverStorage> over(new test::KernelOverStorage);
        over->session = real->GetKivoraSession();
        over->components["metabase"] = kiv::GetKernelComponent<kiv::IUnknown>(real.Get(), "metabase");
        kiv::ComPtr<RetypingFactory> factory(new RetypingFactory);
        factory->real = kiv::GetKernelComponent<kiv::ITableFactory>(real.Get(), "table_metadata");
        over->components["table_metadata"] =
            retyped ? kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITableFactory*>(factory.Get()))
                    : kiv::ComPtr<kiv::IUnknown>(factory->real.Get());
        auto s = Loaded(over.Get());
        // The old names are overwritten first, so the names found afterwards must have been
        // written by SinhronizeEvents and cannot be left over from the load.
        for (int32_t i = 0; i < 6; ++i) SetLinkName(s->FieldLinksList.GetItem(i).NameFieldTable, "старое");
        s->SinhronizeEvents();
        for (int32_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            // Link 2 expects type 6, while the copy gives field 603 type 3. The equal name is then
            // not enough: the link ends with id 0 and an empty name, and the other five still
            // match.
            const bool empty = retyped && i == 2;
            EXPECT_EQ(s->FieldLinksList.GetItem(i).IDFieldTable, empty ? 0 : 601 + i);
            EXPECT_EQ(LinkNameText(s->FieldLinksList.GetItem(i).NameFieldTable),
                      empty ? "" : LinkNameText(s->FieldLinksList.GetItem(i).NameFieldCalc));
        }
    }
}

TEST_F(SettingsAtKva, ATreeWhoseNodeServiceFailsKeepsTheEventsTable) {
    const auto real = Kernel("user", kva::test::kUserPassword);
    kiv::ComPtr<test::KernelOverStorage> over(new test::KernelOverStorage);
    over->session = real->GetKivoraSession();
    kiv::ComPtr<test::TreeNodes> tree(new test::TreeNodes);
    // Has to be set before Loaded, because the load itself asks the tree about the events table.
    tree->failing = true;
    over->components["metabase"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeManipulator*>(tree.Get()));
    over->components["table_metadata"] = kiv::GetKernelComponent<kiv::IUnknown>(real.Get(), "table_metadata");
    auto s = Loaded(over.Get());
    EXPECT_EQ(s->FInOutTableID, kInOut);
    EXPECT_TRUE(s->InOutTableUnconfirmed);
    // The field names come from the table metadata, which is still real here, so they are filled
    // in although the tree has failed.
    EXPECT_EQ(LinkNameText(s->FieldLinksList.GetItem(2).NameFieldTable), "Событие");
    EXPECT_EQ(s->StoredContent(), ContentOf(*real->GetKivoraSession(), kPlain));
}

}  // namespace
}  // namespace buildup
