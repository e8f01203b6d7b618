// Creating the agreement tables against kva's agreement demo through the program's kernel: its
// tree, node storage, table writers and "table_metadata" over the real network library on
// loopback, as the administrator (a developer). Only the tree window's picker and the directories
// dialog are scripted.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../kiv/KvaKernel.h"
#include "../../../kiv/KvaSession.h"
#include "../../buildup/DesignerDoubles.h"
#include "modules/agreement/design/ag_tab.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace agreement {
namespace {

using kiv::ComPtr;

constexpr double kDatabase = 400, kAgreementFolder = 19000;
constexpr double kDocumentKinds = 19014, kTokens = 19015, kContragents = 19016, kBranches = 19017;
constexpr double kRouteNodeTypes = 19002, kRouteArcTypes = 19003;

class CreateTablesAtKva : public kiv::test::KvaSuite {
protected:
    static void SetUpTestSuite() {
        kiv::testing::App();
        StartSuite({"--demo-agreement"});
        kernel_ = new ComPtr<kiv::TKivoraKernel>(
            kiv::test::KernelOver(Login("admin", kva::test::kAdminPassword), "admin", kva::test::kAdminPassword));
    }
    static void TearDownTestSuite() {
        if (kernel_ && *kernel_) (*kernel_)->FinalizeKernel();
        delete kernel_;
        kernel_ = nullptr;
        KvaSuite::TearDownTestSuite();
    }
    static kiv::IKivoraKernel* Kernel() { return kernel_->Get(); }
    static ComPtr<kiv::ITreeManipulator> Tree() {
        return kiv::GetKernelComponent<kiv::ITreeManipulator>(Kernel(), "metabase");
    }

    void SetUp() override {
        ASSERT_TRUE(Tree());
        static int made = 0;
        settings.NodeID = Tree()->CreateNode(kAgreementFolder, 41, "Настройка " + std::to_string(++made), nullptr);
        ASSERT_NE(settings.NodeID, 0);
        browser->picker->chosen = kDatabase;
        command.kernel = Kernel();
        command.settings = &settings;
        command.tree = tree.Get();
        command.directories = &directories;
        command.browser = browser.Get();
        command.askDirectories = [this](kiv::IKivoraKernel*, TAgreementTablesDirectories& d) {
            d = chosen;
            return true;
        };
        chosen.DocumentsKinds = kDocumentKinds;
        chosen.DocumentKindName = 1;
        chosen.Tokens = kTokens;
        chosen.RouteNodeTokenName = 1;
        chosen.Contragents = kContragents;
        chosen.ContragentName = 1;
        chosen.LPUs = kBranches;
        chosen.LPUName = 1;
    }

    // The table's fields as kva's metadata gives them: id and type, in order.
    static std::vector<std::pair<int32_t, int32_t>> Fields(double table) {
        const auto factory = kiv::GetKernelComponent<kiv::ITableFactory>(Kernel(), "table_metadata");
        kiv::ComPtr<kiv::ITableMetadata> metadata;
        factory->GetTableMetadata(metadata.Put(), table);
        std::vector<std::pair<int32_t, int32_t>> fields;
        for (int32_t i = 0; metadata && i < metadata->GetFieldCount(); ++i) {
            kiv::TFieldDescriptor f;
            metadata->GetFieldByIndex(i, f);
            if (f.ID > 0) fields.emplace_back(f.ID, f.DataType);
        }
        return fields;
    }

    ComPtr<kiv::ITreeManipulator> tree = Tree();
    ComPtr<buildup::test::PickingBrowser> browser{new buildup::test::PickingBrowser};
    TAgreementSettings settings{nullptr, Kernel()};
    TAgreementTablesDirectories directories, chosen;
    TAgreementTablesCommand command;

private:
    static inline ComPtr<kiv::TKivoraKernel>* kernel_ = nullptr;
};

// kva takes no record id that it did not hand to the session, so the directory rows with their
// fixed ids 1, 2 and 3 are refused: with both type directories chosen, the command makes the
// route, the journal, the passed arcs and the subjects, then stops at the operations' rows.
TEST_F(CreateTablesAtKva, TablesBeforeTheOperationsRowsAreMadeWithTheirSchemasAndKeptInTheSettings) {
    chosen.RouteNodesTypes = kRouteNodeTypes;
    chosen.RouteNodeTypeName = 1;
    chosen.RouteArcsTypes = kRouteArcTypes;
    chosen.RouteArcTypeName = 1;
    try {
        CreateTables(command);
        ADD_FAILURE() << "kva took the operations' rows";
    } catch (const kiv::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("не выдан этому сеансу"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(settings.Modified());
    EXPECT_EQ(browser->picker->inits.back().first, std::vector<int32_t>{10});
    EXPECT_EQ(directories.RouteNodesTypes, kRouteNodeTypes);
    EXPECT_EQ(directories.RouteArcsTypes, kRouteArcTypes);

    const struct {
        const char* what;
        double table;
        std::vector<std::pair<int32_t, int32_t>> fields;
    } tables[] = {
        {"route points", settings.RouteNodes.Table.value, {{1, 6}, {2, 6}, {3, 6}, {4, 10}, {5, 4}, {6, 4}}},
        {"route arcs", settings.RouteArcs.Table.value, {{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 4}, {6, 4}}},
        {"journal", settings.DocumentsRegistry.Table.value, {{1, 6}, {2, 3}, {3, 1}, {4, 2}, {5, 4}, {6, 6}, {7, 4}}},
        {"passed arcs", settings.PassedArcs.Table.value, {{1, 6}, {2, 6}}},
        {"subjects", settings.Subjects.Table.value, {{1, 6}, {2, 10}, {3, 2}, {4, 6}, {5, 7}, {6, 7}}},
        {"operations (made, its rows refused)", directories.Operations, {{1, 3}}},
    };
    std::set<double> ids;
    for (const auto& t : tables) {
        EXPECT_NE(t.table, 0) << t.what;
        ids.insert(t.table);
        EXPECT_EQ(Fields(t.table), t.fields) << t.what;
    }
    EXPECT_EQ(ids.size(), std::size(tables));
    const ComPtr<kiv::ITreeFolder> folder = tree->OpenFolder(settings.NodeID);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->NodeCount(), static_cast<int32_t>(std::size(tables)));
    EXPECT_EQ(settings.History.Table.value, 0) << "nothing after the refusal";
    EXPECT_EQ(settings.RouteNodes.StartNode.value, 0) << "a chosen directory's records are left to the user";

    // Saved and loaded again, the node refers to the same tables.
    kiv::TMemoryTaggedWriter writer;
    settings.Store(writer);
    const std::vector<uint8_t> bytes = writer.ToByteArray();
    ComPtr<kiv::INodesStorage> storage;
    Kernel()->GetKivoraSession()->GetNodesStorage(storage.Put());
    int64_t stamp = 0;
    ComPtr<kiv::IError> error;
    ASSERT_TRUE(storage->SetContent(settings.NodeID, stamp, bytes.data(), static_cast<uint32_t>(bytes.size()), error.Put()));
    kiv::CheckError(error);
    TAgreementSettings loaded(nullptr, Kernel());
    loaded.LoadNode(settings.NodeID);
    EXPECT_EQ(loaded.RouteNodes.Table.value, settings.RouteNodes.Table.value);
    EXPECT_EQ(loaded.Subjects.Table.value, settings.Subjects.Table.value);
    EXPECT_EQ(loaded.RouteArcs.DTimeField.value, 6);
    EXPECT_EQ(loaded.Subjects.ParentField.value, 4);
}

TEST_F(CreateTablesAtKva, ARefusedDefinitionKeepsTheEarlierIdsAndLeavesTheSettingsUnmodified) {
    chosen.RouteNodesTypes = kRouteNodeTypes;
    chosen.RouteNodeTypeName = 1;
    chosen.RouteArcsTypes = kRouteArcTypes;
    chosen.RouteArcTypeName = 1;
    chosen.LPUs = 987654321;  // no such table: kva refuses the journal, the third table made
    try {
        CreateTables(command);
        ADD_FAILURE() << "no refusal";
    } catch (const kiv::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("ссылается на таблицу"), std::string::npos) << e.what();
    }
    EXPECT_NE(settings.RouteNodes.Table.value, 0);
    EXPECT_NE(settings.RouteArcs.Table.value, 0);
    EXPECT_EQ(Fields(settings.RouteArcs.Table.value).size(), 6u);
    EXPECT_NE(settings.DocumentsRegistry.Table.value, 0) << "the refused table's node was made first";
    EXPECT_TRUE(Fields(settings.DocumentsRegistry.Table.value).empty());
    EXPECT_EQ(settings.PassedArcs.Table.value, 0);
    EXPECT_FALSE(settings.Modified());
}

TEST_F(CreateTablesAtKva, ASecondRunMakesASecondSetThatTheSettingsReferTo) {
    chosen.RouteNodesTypes = kRouteNodeTypes;
    chosen.RouteNodeTypeName = 1;
    chosen.RouteArcsTypes = kRouteArcTypes;
    chosen.RouteArcTypeName = 1;
    EXPECT_THROW(CreateTables(command), kiv::Exception);  // at the operations' rows, as above
    const double firstPoints = settings.RouteNodes.Table.value, firstSubjects = settings.Subjects.Table.value;
    EXPECT_THROW(CreateTables(command), kiv::Exception);
    EXPECT_NE(settings.RouteNodes.Table.value, firstPoints);
    EXPECT_NE(settings.Subjects.Table.value, firstSubjects);
    EXPECT_EQ(Fields(settings.RouteArcs.Table.value).size(), 6u);
    EXPECT_EQ(tree->OpenFolder(settings.NodeID)->NodeCount(), 2 * 6);
}

TEST_F(CreateTablesAtKva, CancellingTheDatabaseOrTheDialogCreatesNothing) {
    browser->picker->confirm = false;
    EXPECT_FALSE(CreateTables(command));
    browser->picker->confirm = true;
    command.askDirectories = [](kiv::IKivoraKernel*, TAgreementTablesDirectories&) { return false; };
    EXPECT_FALSE(CreateTables(command));
    EXPECT_EQ(tree->OpenFolder(settings.NodeID)->NodeCount(), 0);
    EXPECT_FALSE(settings.Modified());
}

}  // namespace
}  // namespace agreement
