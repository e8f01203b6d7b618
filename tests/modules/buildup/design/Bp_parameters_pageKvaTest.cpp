// The parameters page of kva's build-up demo node "Наработка оборудования" as a new user opens
// it, through the program's kernel over the real network library on loopback: the events table
// picked and cleared, a node whose events table is gone, a tree whose node service fails, the
// inspectors' refreshes and the data model's parameter description, a save read back from kva,
// the inspectors' layouts kept in the user's configuration between two openings, a form designed
// on the forms sheet read back equal, equipment tables edited in the settings tree read back
// after a save, and both together on the demo's node "Наработка с перемещениями".
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "../BuildupKvaSuite.h"
#include "../PageWorld.h"
#include "modules/buildup/design/Bp_ParametersPageModel.h"
#include "modules/buildup/design/Bp_SettingsTree.h"
#include "modules/buildup/design/Bp_parameters_page.h"
#include "modules/buildup/viewer/Bp_Grid.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/standins/ObjectInspector.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace buildup {
namespace {

constexpr double kPlain = 17021, kWithMovements = 17022, kInOut = 17006, kMissingTable = 17999;
constexpr double kEquipment = 17004, kOwners = 17005;
// The demo's build-up nodes the tests open; each is restored after every test.
struct DemoNode {
    double id;
    const char* name;
};
constexpr DemoNode kPlainNode{kPlain, "Наработка оборудования"},
    kMovementsNode{kWithMovements, "Наработка с перемещениями"};
// The user's configuration kind of the designer window.
constexpr int32_t kDesignerConfiguration = 20;

// The designer edits node contents: the demo's administrator, who may change them, opens it.
class PageAtKva : public test::BuildupKvaSuite {
protected:
    static void SetUpTestSuite() { SetUpAs("admin", kva::test::kAdminPassword); }
    static kiv::ComPtr<kiv::INodesStorage> Storage() {
        kiv::ComPtr<kiv::INodesStorage> storage;
        Kernel()->GetKivoraSession()->GetNodesStorage(storage.Put());
        return storage;
    }
    static std::vector<uint8_t> ContentOf(double node, int64_t* stampOut = nullptr) {
        std::vector<uint8_t> bytes;
        int64_t stamp = 0;
        uint32_t checksum = 0;
        kiv::ComPtr<kiv::IError> error;
        Storage()->GetContent(node, stamp, bytes, error.Put(), checksum);
        kiv::CheckError(error);
        if (stampOut) *stampOut = stamp;
        return bytes;
    }
    static void WriteContent(double node, const std::vector<uint8_t>& bytes) {
        int64_t stamp = 0;
        ContentOf(node, &stamp);
        kiv::ComPtr<kiv::IError> error;
        Storage()->SetContent(node, stamp, bytes.data(), static_cast<uint32_t>(bytes.size()), error.Put());
        kiv::CheckError(error);
    }
    void SetUp() override {
        original_ = ContentOf(kPlain);
        originalMovements_ = ContentOf(kWithMovements);
    }
    // Every test leaves the demo nodes as it found them.
    void TearDown() override {
        WriteContent(kPlain, original_);
        WriteContent(kWithMovements, originalMovements_);
    }

    // The page as the window makes it over the test's node, with the kernel given (the program's
    // by default).
    std::unique_ptr<TBpParametersPage> Open(kiv::IKivoraKernel* kernel = Kernel(),
                                            kiv::IConfiguration* config = nullptr) {
        auto page = std::make_unique<TBpParametersPage>(nullptr, std::make_unique<test::ManualTimer>());
        page->SetWindowParts(config, nullptr, nullptr);
        page->Init({kiv::ComPtr<kiv::IKivoraKernel>(kernel)});
        page->LoadBpParameters({node_.id, 17, node_.name, "Проекты", 0});
        return page;
    }
    // A kernel double over the program's session whose tree, metadata, inspector and data model
    // are the program's unless the test puts its own.
    kiv::ComPtr<test::KernelOverStorage> Over() {
        kiv::ComPtr<test::KernelOverStorage> over(new test::KernelOverStorage);
        over->session = Kernel()->GetKivoraSession();
        for (const char* name : {"metabase", "table_metadata", "object_inspector", "datamodel"})
            over->components[name] = kiv::GetKernelComponent<kiv::IUnknown>(Kernel(), name);
        return over;
    }

    // The forms sheet's steps: a form added and renamed, five fields ticked, the fourth field's
    // title renamed in place and the second column widened in the preview.
    static void DesignAFiveFieldForm(TBpParametersPage& page) {
        TBpFormsSheetModel& sheet = *page.Model().FormsSheet;
        sheet.AddForm();
        sheet.RenameForm(kDesignedName);
        for (const int32_t fid : kDesignedFields) sheet.ToggleField(sheet.FieldNode(fid));
        sheet.FieldNode(kDesignedFields[3])->SetEditText(0, 0, kRenamedTitle);
        page.mgMain->SetColWidths(page.mgMain->FixedCols() + 1, kWidened);
    }
    // Every form of the saved page read back with its ids, name and fields' ids, titles and widths;
    // the last one is the designed form.
    static void ExpectTheFormsReadBack(const TBpFormList& saved, const TBpFormList& read, int32_t before) {
        ASSERT_EQ(read.Count(), before + 1);
        ASSERT_EQ(saved.Count(), read.Count());
        for (int32_t f = 0; f < read.Count(); ++f) {
            const TBpForm& a = saved.GetItem(f);
            const TBpForm& b = read.GetItem(f);
            EXPECT_EQ(b.IDForm, a.IDForm);
            EXPECT_EQ(FormName(b), FormName(a));
            ASSERT_EQ(b.Fields->Count(), a.Fields->Count()) << f;
            for (int32_t i = 0; i < a.Fields->Count(); ++i) {
                EXPECT_EQ(b.Fields->GetItem(i).FID, a.Fields->GetItem(i).FID);
                EXPECT_EQ(b.Fields->GetItem(i).FName, a.Fields->GetItem(i).FName);
                EXPECT_EQ(b.Fields->GetItem(i).ColumnWidth, a.Fields->GetItem(i).ColumnWidth);
            }
        }
        const TBpForm& designed = read.GetItem(before);
        EXPECT_EQ(FormName(designed), kDesignedName);
        ASSERT_EQ(designed.Fields->Count(), 5);
        for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(designed.Fields->GetItem(i).FID, kDesignedFields[i]) << i;
        EXPECT_EQ(designed.Fields->GetItem(1).ColumnWidth, kWidened);
        EXPECT_EQ(designed.Fields->GetItem(3).FName, kRenamedTitle);
    }
    // The settings tree's "Добавить" with the tree's picker answered by the test, once per id.
    static void AddTables(TBpParametersPage& page, std::initializer_list<double> ids) {
        kiv::ComPtr<kiv::test::TNodeSelectorDouble> picker(new kiv::test::TNodeSelectorDouble);
        page.Model().FTable = kiv::ComPtr<kiv::INodeSelector>(picker.Get());
        for (const double id : ids) {
            picker->chosen = id;
            page.action_add_table->trigger();
        }
    }
    // A search up to the owners, as the demo's equipment has.
    static void AddSearchUpToTheOwners(kiv::TGridNode* table) {
        TBpSearchMethod* up = static_cast<TGridNodeBpTables*>(table)->SearchMethodList()->Append();
        up->SetTable(TTableNodeID{kOwners});
        up->SetLink(TDataLink{1});
    }
    // The reopened page's table entries equal the saved ones: ids, names, detailing fields and
    // search methods; the tree shows one node per entry.
    static void ExpectTheTablesReadBack(TBpParametersPage& saved, TBpParametersPage& read) {
        TBpTableInfoList& a = saved.Model().BpParams->TableInfoList();
        TBpTableInfoList& b = read.Model().BpParams->TableInfoList();
        ASSERT_EQ(b.Count(), a.Count());
        for (int32_t t = 0; t < a.Count(); ++t) {
            EXPECT_EQ(b.GetItem(t)->FNodeID, a.GetItem(t)->FNodeID) << t;
            EXPECT_EQ(b.GetItem(t)->FText, a.GetItem(t)->FText) << t;
            EXPECT_EQ(b.GetItem(t)->FDetailingEventField, a.GetItem(t)->FDetailingEventField) << t;
            ASSERT_EQ(b.GetItem(t)->SearchMethodList()->Count(), a.GetItem(t)->SearchMethodList()->Count()) << t;
            for (int32_t i = 0; i < a.GetItem(t)->SearchMethodList()->Count(); ++i) {
                EXPECT_EQ(b.GetItem(t)->SearchMethodList()->GetSearchMethod(i)->FTable,
                          a.GetItem(t)->SearchMethodList()->GetSearchMethod(i)->FTable);
                EXPECT_EQ(b.GetItem(t)->SearchMethodList()->GetSearchMethod(i)->FLink,
                          a.GetItem(t)->SearchMethodList()->GetSearchMethod(i)->FLink);
            }
        }
        EXPECT_EQ(read.Model().SettingsTree().TablesRoot()->Count(), b.Count());
    }

    static constexpr const char* kDesignedName = "Пять полей";
    static constexpr const char* kRenamedTitle = "Пуски";
    static constexpr int32_t kDesignedFields[] = {-15, -12, -11, -8, -7};
    static constexpr int32_t kWidened = 133;

    DemoNode node_ = kPlainNode;
    std::vector<uint8_t> original_, originalMovements_;
};

TEST_F(PageAtKva, PickingTheEventsTableFillsTheSixLinksAndAClearKeepsItsPlace) {
    auto page = Open();
    TBpParametersPageModel& m = page->Model();
    ASSERT_EQ(m.BpParams->FInOutTableID, kInOut);
    EXPECT_EQ(page->edInOutTable->text(), "Включения-отключения");
    EXPECT_TRUE(page->edInOutTable->toolTip().endsWith("/Включения-отключения")) << page->edInOutTable->toolTip().toStdString();
    EXPECT_FALSE(page->Modify());

    page->btnClearTable->click();
    EXPECT_EQ(m.BpParams->FInOutTableID, 0);
    EXPECT_EQ(m.BpParams->FPrevInOutTableID, kInOut);
    for (int32_t i = 0; i < m.BpParams->FieldLinksList.Count(); ++i)
        EXPECT_EQ(m.BpParams->FieldLinksList.GetItem(i).IDFieldTable, 0) << i;

    // The tree's picker is a modal dialog: the test answers in its place.
    kiv::ComPtr<kiv::test::TNodeSelectorDouble> picker(new kiv::test::TNodeSelectorDouble);
    picker->chosen = kInOut;
    m.FTable = kiv::ComPtr<kiv::INodeSelector>(picker.Get());
    page->btnChoiseTable->click();
    EXPECT_EQ(picker->startedOn, kInOut);
    EXPECT_EQ(picker->filter, std::vector<int32_t>{12});
    EXPECT_EQ(m.BpParams->FInOutTableID, kInOut);
    const char* names[] = {"Дата", "Время", "Событие", "Вид ремонта", "Причина останова", "Продолжительность события"};
    ASSERT_EQ(m.BpParams->FieldLinksList.Count(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(m.BpParams->FieldLinksList.GetItem(i).IDFieldTable, 601 + i) << i;
        EXPECT_EQ(m.LinkCellText(1, i + 1), names[i]) << i;
    }
    EXPECT_TRUE(page->Modify());
}

TEST_F(PageAtKva, ANodeWhoseEventsTableIsGoneOpensWithTableNotFound) {
    {
        TBpParameters s;
        s.FKernel = kiv::ComPtr<kiv::IKivoraKernel>(Kernel());
        s.BuildUpNodeID = kPlain;
        s.LoadParameters();
        s.FInOutTableID = kMissingTable;
        s.SaveParameters();
    }
    auto page = Open();
    test::ExpectEventsTableNotFound(*page);
}

TEST_F(PageAtKva, ATreeThatRaisesShowsTheErrorAndKeepsTheEventsTable) {
    const auto over = Over();
    kiv::ComPtr<test::TreeNodes> tree(new test::TreeNodes);
    tree->failing = true;
    over->components["metabase"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeManipulator*>(tree.Get()));
    std::unique_ptr<TBpParametersPage> page;
    ASSERT_NO_THROW(page = Open(over.Get()));
    EXPECT_EQ(page->edInOutTable->text(), "Сервис узлов недоступен");
    EXPECT_EQ(page->Model().BpParams->FInOutTableID, kInOut);
    EXPECT_EQ(page->Model().BpParams->FDateTableID, 17007);
    EXPECT_FALSE(page->Modify());
    // Saved now, the node keeps its events table.
    page->SaveBpParameters();
    EXPECT_EQ(ContentOf(kPlain), original_);
}

TEST_F(PageAtKva, AnEmptyLinkListGivesTheGridTwoRows) {
    auto page = Open();
    EXPECT_EQ(page->GridLinkFields->RowCount(), 7);
    page->Model().BpParams->FieldLinksList.Clear();
    page->SetGridRowCounts();
    EXPECT_EQ(page->GridLinkFields->RowCount(), 2);
    EXPECT_EQ(page->GridLinkFields->Row(), 1);
    EXPECT_EQ(page->Model().LinkCellText(0, 1), "");
}

TEST_F(PageAtKva, ChangesRefreshTheInspectorsAtMostOncePerTick) {
    const auto over = Over();
    kiv::ComPtr<test::InspectorFactoryDouble> inspectors(new test::InspectorFactoryDouble);
    kiv::ComPtr<test::DatamodelFactoryDouble> datamodels(new test::DatamodelFactoryDouble);
    over->components["object_inspector"] =
        kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::IObjectInspectorFactory*>(inspectors.Get()));
    over->components["datamodel"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::IDatamodelFactory*>(datamodels.Get()));
    auto page = Open(over.Get());
    const int before = inspectors->made.at(0)->refreshes;
    for (int i = 0; i < 10; ++i) page->Designer()->SetModified();
    page->UpdateTimerTimer();
    page->UpdateTimerTimer();
    EXPECT_EQ(inspectors->made.at(0)->refreshes, before + 1);
    EXPECT_EQ(inspectors->made.at(1)->refreshes, 1);
    // The description handed to the data model, against the table written out by hand.
    auto* paramModel = dynamic_cast<test::ParamDatamodelDouble*>(datamodels->made.at(0).Get());
    ASSERT_NE(paramModel, nullptr);
    EXPECT_EQ(paramModel->descriptions, std::vector<test::Bytes>{test::InputParameters(11)});
}

TEST_F(PageAtKva, ASaveIsReadBackFromKvaAsTheModelHoldsIt) {
    auto page = Open();
    TBpParametersPageModel& m = page->Model();
    m.PickField(6, 0);  // the duration linked to the date, as a user might
    ASSERT_TRUE(page->Modify());
    page->SaveBpParameters();
    EXPECT_FALSE(page->Modify());
    EXPECT_EQ(ContentOf(kPlain), m.BpParams->StoredContent());
    EXPECT_NE(ContentOf(kPlain), original_);
    auto reopened = Open();
    EXPECT_EQ(reopened->Model().BpParams->StoredContent(), m.BpParams->StoredContent());
    EXPECT_EQ(reopened->Model().BpParams->FieldLinksList.GetItem(5).IDFieldTable, 601);
}

TEST_F(PageAtKva, TheInspectorsLayoutsComeBackAfterAReopen) {
    {
        // Without a stored layout the property does not start current.
        auto fresh = Open();
        auto* made = dynamic_cast<kiv::TStandInObjectInspector*>(fresh->Model().inspector.Get());
        ASSERT_NE(made, nullptr) << "the program's stand-in inspector";
        ASSERT_NE(made->Row("CalcCoeff"), nullptr);
        EXPECT_NE(made->Row("CalcCoeff")->treeWidget()->currentItem(), made->Row("CalcCoeff"));
    }
    const kiv::ComPtr<kiv::IConfiguration> first = Kernel()->CreateConfiguration();
    first->Load(kDesignerConfiguration);
    auto page = Open(Kernel(), first.Get());
    auto* inspector = dynamic_cast<kiv::TStandInObjectInspector*>(page->Model().inspector.Get());
    ASSERT_NE(inspector, nullptr) << "the program's stand-in inspector";
    inspector->SelectProperty("CalcCoeff");
    ASSERT_EQ(inspector->Row("CalcCoeff"), inspector->Row("CalcCoeff")->treeWidget()->currentItem());
    page->StoreConfig();
    first->Store();
    page.reset();

    const kiv::ComPtr<kiv::IConfiguration> second = Kernel()->CreateConfiguration();
    second->Load(kDesignerConfiguration);
    EXPECT_FALSE(second->GetTopic("InspectorConfiguration").empty());
    EXPECT_FALSE(second->GetTopic("FTablesInspectorConfiguration").empty());
    auto reopened = Open(Kernel(), second.Get());
    auto* again = dynamic_cast<kiv::TStandInObjectInspector*>(reopened->Model().inspector.Get());
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->Row("CalcCoeff"), nullptr);
    EXPECT_EQ(again->Row("CalcCoeff")->treeWidget()->currentItem(), again->Row("CalcCoeff"));
}

// The settings tree: the equipment, its owners and a third table added (the equipment twice), the
// equipment given a detailing field and a search up to the owners, the third table removed again;
// a save and a reopen give the same tables back. A search's table is one of the listed tables
// (its editor in the inspector clears any other), so the owners are listed too.
TEST_F(PageAtKva, EquipmentTablesEditedInTheSettingsTreeComeBackFromKva) {
    constexpr double kResults = 17011;
    auto page = Open();
    TBpParametersPageModel& m = page->Model();
    TBpSettingsTree& tree = m.SettingsTree();
    ASSERT_EQ(tree.TablesRoot()->Count(), 0);
    AddTables(*page, {kEquipment, kOwners, kResults, kEquipment});
    ASSERT_EQ(tree.TablesRoot()->Count(), 3);
    auto* equipment = static_cast<TGridNodeBpTables*>(tree.TablesRoot()->Items(0));
    EXPECT_EQ(equipment->Text, "Оборудование");
    EXPECT_EQ(static_cast<TGridNodeBpTables*>(tree.TablesRoot()->Items(1))->Text, "Агрегаты");
    equipment->SetDetailingEventField(TBpFieldID{406});
    AddSearchUpToTheOwners(equipment);
    page->TreeGridTables->SetSelectedNode(tree.TablesRoot()->Items(2));
    page->action_remove_table->trigger();
    ASSERT_TRUE(page->Modify());
    page->SaveBpParameters();

    auto reopened = Open();
    TBpTableInfoList& list = reopened->Model().BpParams->TableInfoList();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(0)->FNodeID, kEquipment);
    EXPECT_EQ(list.GetItem(1)->FNodeID, kOwners);
    EXPECT_EQ(list.GetItem(0)->FText, "Оборудование");
    EXPECT_EQ(list.GetItem(0)->FDetailingEventField, 406);
    ASSERT_EQ(list.GetItem(0)->SearchMethodList()->Count(), 1);
    EXPECT_EQ(list.GetItem(0)->SearchMethodList()->GetSearchMethod(0)->FTable, kOwners);
    EXPECT_EQ(list.GetItem(0)->SearchMethodList()->GetSearchMethod(0)->FLink, 1);
    EXPECT_EQ(reopened->Model().BpParams->StoredContent(), m.BpParams->StoredContent());
    ExpectTheTablesReadBack(*page, *reopened);
}

}  // namespace
}  // namespace buildup

namespace buildup {
namespace {

// A form designed on the forms sheet: added, renamed, five fields ticked, one of them renamed and
// one column widened in the preview; saved to kva and read again by a fresh page.
TEST_F(PageAtKva, AFormDesignedOnTheSheetComesBackEqualAfterASave) {
    auto page = Open();
    const int32_t before = page->Model().BpParams->BpFormList.Count();
    DesignAFiveFieldForm(*page);
    ASSERT_TRUE(page->Modify());
    page->SaveBpParameters();

    auto reopened = Open();
    ExpectTheFormsReadBack(page->Model().BpParams->BpFormList, reopened->Model().BpParams->BpFormList, before);
    // The reopened sheet shows the node's first form.
    EXPECT_EQ(reopened->Model().FormsSheet->IndexSelectedCell, 0);
}

// The whole design on the node with movements in one run: the forms sheet's form and the settings
// tree's new table with a search up to the owners beside the demo's own entries, one save, and a
// fresh page gives back the forms, the columns' widths and titles and the table entries.
TEST_F(PageAtKva, AFormAndAnEquipmentTableDesignedOnTheNodeWithMovementsComeBackTogether) {
    constexpr double kMovements = 17014;
    node_ = kMovementsNode;
    auto page = Open();
    TBpParametersPageModel& m = page->Model();
    const int32_t forms = m.BpParams->BpFormList.Count();
    ASSERT_EQ(m.BpParams->TableInfoList().Count(), 2) << "the demo's equipment and owners";
    DesignAFiveFieldForm(*page);
    AddTables(*page, {kMovements});
    ASSERT_EQ(m.SettingsTree().TablesRoot()->Count(), 3);
    AddSearchUpToTheOwners(m.SettingsTree().TablesRoot()->Items(2));
    ASSERT_TRUE(page->Modify());
    page->SaveBpParameters();
    EXPECT_FALSE(page->Modify());
    EXPECT_NE(ContentOf(kWithMovements), originalMovements_);

    auto reopened = Open();
    ExpectTheFormsReadBack(m.BpParams->BpFormList, reopened->Model().BpParams->BpFormList, forms);
    ExpectTheTablesReadBack(*page, *reopened);
    TBpTableInfoList& read = reopened->Model().BpParams->TableInfoList();
    ASSERT_EQ(read.Count(), 3);
    EXPECT_EQ(read.GetItem(0)->FNodeID, kEquipment);
    EXPECT_EQ(read.GetItem(2)->FNodeID, kMovements);
    EXPECT_EQ(read.GetItem(2)->FText, "Перемещения");
    ASSERT_EQ(read.GetItem(2)->SearchMethodList()->Count(), 1);
    EXPECT_EQ(read.GetItem(2)->SearchMethodList()->GetSearchMethod(0)->FTable, kOwners);
    EXPECT_EQ(read.GetItem(2)->SearchMethodList()->GetSearchMethod(0)->FLink, 1);
    EXPECT_EQ(reopened->Model().BpParams->StoredContent(), m.BpParams->StoredContent());
}

}  // namespace
}  // namespace buildup
