// The tables-and-forms wizard against kva's build-up demo through the program's kernel: its tree,
// its node storage and its "table_metadata" over the real network library on loopback. Only the
// tree window's picker is a double (it confirms the node it is given).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <deque>
#include <set>

#include "../BuildupKvaSuite.h"
#include "../DesignerDoubles.h"
#include "../WizardPicks.h"
#include "modules/buildup/design/bp_tables_forms_create_wizard.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/ID.h"

namespace buildup {
namespace {

constexpr double kDatabase = 400, kEventsDir = 17001, kRepairKinds = 17002, kStopCauses = 17003;
constexpr int32_t kDemoEventDateField = 601;  // a field id the demo's events table has

struct Alerts {
    std::vector<std::string> texts;
    Alerts() {
        kiv::AppUi::SetAlertHook([this](const std::string& text, const std::string&) { texts.push_back(text); });
    }
    ~Alerts() { kiv::AppUi::SetAlertHook({}); }
    std::string First() const { return texts.empty() ? std::string() : texts.front(); }
};

// The children of a node by name with their types.
std::map<std::string, int32_t> Children(kiv::ITreeManipulator& tree, double node) {
    std::map<std::string, int32_t> children;
    const kiv::ComPtr<kiv::ITreeFolder> folder = tree.OpenFolder(node);
    for (int32_t i = 0; folder && i < folder->NodeCount(); ++i) {
        kiv::TKivNodeInfo info;
        folder->GetNodeInfo(i, info);
        children[info.Text] = info.NodeTypeID;
    }
    return children;
}

class WizardKvaSuite : public test::BuildupKvaSuite {
protected:
    kiv::ComPtr<kiv::ITreeManipulator> Tree() {
        return kiv::GetKernelComponent<kiv::ITreeManipulator>(Kernel(), "metabase");
    }
    std::unique_ptr<TBpParameters> Settings(double node) {
        auto s = std::make_unique<TBpParameters>();
        s->FKernel = kiv::ComPtr<kiv::IKivoraKernel>(Kernel());
        s->BuildUpNodeID = node;
        s->LoadParameters();
        return s;
    }
    std::unique_ptr<TBpTablesFormsWizardForm> Wizard(double node, TBpParameters& settings) {
        auto w = std::make_unique<TBpTablesFormsWizardForm>();
        w->GlobalContext = kiv::ComPtr<kiv::IKivoraKernel>(Kernel());
        w->Params.NodeID = node;
        w->BpParams = &settings;
        w->FTreeBrowser = kiv::ComPtr<kiv::ITreeBrowser>(browser.Get());
        w->NewFieldID = [this] {
            if (drawn.empty()) return kiv::GenerateUniqueFieldID(0);
            const int32_t id = drawn.front();
            drawn.pop_front();
            return id;
        };
        w->Init();
        return w;
    }
    void ChooseAll(TBpTablesFormsWizardForm& w) {
        test::PickWizardNodes(w, *browser->picker, kDatabase, kEventsDir, kRepairKinds, kStopCauses);
    }
    // The field ids of a table as kva's metadata gives them, in order.
    std::vector<int32_t> FieldIds(double table) {
        const kiv::ComPtr<kiv::ITableFactory> factory = kiv::GetKernelComponent<kiv::ITableFactory>(Kernel(), "table_metadata");
        if (const auto storage = factory.As<kiv::IMetadataStorage>()) storage->TableMetadataStored(table);
        kiv::ComPtr<kiv::ITableMetadata> metadata;
        factory->GetTableMetadata(metadata.Put(), table);
        std::vector<int32_t> ids;
        for (int32_t i = 0; metadata && i < metadata->GetFieldCount(); ++i) {
            kiv::TFieldDescriptor f;
            metadata->GetFieldByIndex(i, f);
            ids.push_back(f.ID);
        }
        return ids;
    }
    std::vector<double> TableIds(const TBpParameters& s) {
        return {s.FInOutTableID,       s.FDateTableID,         s.FSrcTableID,           s.FRepairTableID,
                s.FStopCauseTableID,   s.FBuildupDataTableID,  s.FRepairDetaileTableID, s.FStopDetaileTableID};
    }

    kiv::ComPtr<test::PickingBrowser> browser{new test::PickingBrowser};
    std::deque<int32_t> drawn;
};

class WizardAtKva : public WizardKvaSuite {
protected:
    static void SetUpTestSuite() { SetUpAs("admin", kva::test::kAdminPassword); }
};

TEST_F(WizardAtKva, AFreshNodeGetsItsFolderEightTablesAndFormAndARerunKeepsThem) {
    Alerts alerts;
    const kiv::ComPtr<kiv::ITreeManipulator> tree = Tree();
    const double node = tree->CreateNode(17000, 17, "Наработка насосов", nullptr);
    ASSERT_NE(node, 0);
    std::unique_ptr<TBpParameters> settings = Settings(node);
    // The first new field id is one the demo's events table has: kva refuses it and another is drawn.
    drawn = {kDemoEventDateField};
    auto wizard = Wizard(node, *settings);
    EXPECT_FALSE(wizard->BtnThen->isEnabled());
    ChooseAll(*wizard);
    EXPECT_TRUE(wizard->BtnThen->isEnabled());
    wizard->btnClearDataBase->click();
    EXPECT_FALSE(wizard->BtnThen->isEnabled());
    ChooseAll(*wizard);
    wizard->BtnThen->click();
    ASSERT_EQ(wizard->Notebook->currentWidget(), wizard->FinishPage) << alerts.First();

    const std::map<std::string, int32_t> top = Children(*tree, node);
    EXPECT_EQ(top, (std::map<std::string, int32_t>{{"Включения-отключения", 12},
                                                   {"Исходные данные по наработке", 0},
                                                   {"Исходные данные по наработке (форма)", 11},
                                                   {"Расcчитанные данные по наработке", 0}}));
    const std::vector<double> tables = TableIds(*settings);
    EXPECT_EQ(std::set<double>(tables.begin(), tables.end()).size(), 8u);
    const std::vector<int32_t> eventIds = FieldIds(settings->FInOutTableID);
    ASSERT_EQ(eventIds.size(), 6u);
    EXPECT_EQ(std::count(eventIds.begin(), eventIds.end(), kDemoEventDateField), 0);

    // Each table is served by the data requests: it opens, with no rows yet.
    const kiv::ComPtr<kiv::IKivoraSession> session = Kernel()->GetKivoraSession();
    for (const double table : tables) {
        kiv::TKivNodeInfo info;
        ASSERT_TRUE(tree->GetNodeInfo(table, info, 0)) << table;
        EXPECT_EQ(info.NodeTypeID, 12);
        const kiv::ComPtr<kiv::IDatamodel> datamodel = kiv::test::OpenTableDatamodel(*session, "мастер", table);
        ASSERT_TRUE(datamodel) << table;
        kiv::ComPtr<kiv::IDbRowset> rowset;
        datamodel->GetRowset(2, rowset.Put());
        ASSERT_TRUE(rowset) << table;
        EXPECT_EQ(rowset->GetRowCount(), 0) << table;
        kiv::ComPtr<kiv::IError> error;
        datamodel->SetActive(false, error.Put());
    }

    // The page saves the settings; loaded again they hold the ids and the calculated maps.
    wizard->BtnThen->click();
    EXPECT_TRUE(wizard->AllOk);
    settings->SaveParameters();
    std::unique_ptr<TBpParameters> reloaded = Settings(node);
    EXPECT_EQ(TableIds(*reloaded), tables);
    const std::vector<int32_t> calcIds = FieldIds(reloaded->FBuildupDataTableID);
    ASSERT_EQ(calcIds.size(), 27u);
    ASSERT_EQ(reloaded->BuildupDataMap->Count(), 27);
    for (int32_t i = 0; i < 27; ++i)
        EXPECT_EQ(reloaded->BuildupDataMap->GetByIndex(i).src, calcIds[static_cast<size_t>(i)]);
    EXPECT_EQ(reloaded->RepairDetaileMap->Count(), 5);
    EXPECT_EQ(reloaded->StopDetaileMap->Count(), 3);
    EXPECT_EQ(reloaded->DataBaseID(), kDatabase);

    // A rerun with every box ticked creates nothing new and keeps every field id.
    std::map<double, std::vector<int32_t>> before;
    for (const double table : tables) before[table] = FieldIds(table);
    wizard = Wizard(node, *reloaded);
    EXPECT_TRUE(wizard->BtnThen->isEnabled());  // the database comes from the events table
    wizard->cbCreateInOutTable->setChecked(true);
    wizard->cbCreateSrcTables->setChecked(true);
    wizard->BtnThen->click();
    ASSERT_EQ(wizard->Notebook->currentWidget(), wizard->FinishPage) << alerts.First();
    EXPECT_TRUE(wizard->CreatedNodes().empty());
    EXPECT_EQ(Children(*tree, node), top);
    EXPECT_EQ(TableIds(*reloaded), tables);
    for (const double table : tables) EXPECT_EQ(FieldIds(table), before[table]) << table;
    EXPECT_TRUE(alerts.texts.empty()) << alerts.First();
}

class WizardAtKvaAsUser : public WizardKvaSuite {};

TEST_F(WizardAtKvaAsUser, KvasRefusalKeepsTheWizardOnProgressNamingWhatWasMade) {
    Alerts alerts;
    const kiv::ComPtr<kiv::ITreeManipulator> tree = Tree();
    // "user" may make folders in his own node, but no table node (he is no developer): the source
    // step makes its folder and is refused its first table.
    const double node = tree->CreateNode(kiv::test::kUserNode, 17, "Наработка пользователя", nullptr);
    ASSERT_NE(node, 0);
    std::unique_ptr<TBpParameters> settings = Settings(node);
    auto wizard = Wizard(node, *settings);
    ChooseAll(*wizard);
    wizard->cbCreateInOutTable->setChecked(false);
    wizard->BtnThen->click();
    EXPECT_EQ(wizard->Notebook->currentWidget(), wizard->ProgressPage);
    EXPECT_FALSE(wizard->BtnThen->isEnabled());
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_NE(alerts.First().find("Недостаточно прав"), std::string::npos) << alerts.First();
    EXPECT_NE(alerts.First().find("\"Исходные данные по наработке\""), std::string::npos) << alerts.First();
    EXPECT_EQ(wizard->CreatedNodes(), std::vector<std::string>{"Исходные данные по наработке"});
    EXPECT_EQ(Children(*tree, node), (std::map<std::string, int32_t>{{"Исходные данные по наработке", 0}}));
    EXPECT_FALSE(wizard->AllOk);
    // The settings were not saved: the node's content is still empty.
    std::unique_ptr<TBpParameters> stored = Settings(node);
    EXPECT_EQ(stored->FInOutTableID, 0);
}

}  // namespace
}  // namespace buildup
