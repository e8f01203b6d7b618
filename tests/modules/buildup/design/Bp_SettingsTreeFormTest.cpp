// The sheet "Дополнительные параметры" of a page on the offscreen display: the tree grid over the
// sheet's nodes, its two commands, and the stand-in inspector editing a further setting.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTabWidget>
#include <memory>
#include <string>
#include <vector>

#include "../PageWorld.h"
#include "modules/buildup/design/Bp_ParametersPageModel.h"
#include "modules/buildup/design/Bp_SettingsTree.h"
#include "modules/buildup/design/Bp_parameters_page.h"
#include "rtl/gui/docks/Docks.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/standins/ObjectInspector.h"

namespace buildup {
namespace {

class SettingsSheetTest : public ::testing::Test, protected test::PageWorld {
protected:
    SettingsSheetTest() {
        Offer("object_inspector", kiv::CreateStandInObjectInspectorFactory().Get());
        // The inspector reads the searches' parameter maps, which the stand-in data model makes.
        UseStandInDatamodel();
        // The equipment table and the table added later, with their metadata for the field editor.
        world.Table(800, "Станки");
        world.Table(820, "Прессы");
        world.Table(510, "Результат");
        // What the inspector would tell the user in a box is recorded instead: none is expected.
        kiv::AppUi::SetAlertHook([this](const std::string& text, const std::string&) { alerts.push_back(text); });
    }
    ~SettingsSheetTest() override {
        // The hook captures this fixture, so it is removed before the fixture goes. The message
        // after the check is evaluated only on failure, so front() is never called on an empty
        // list.
        kiv::AppUi::SetAlertHook(nullptr);
        EXPECT_TRUE(alerts.empty()) << alerts.front();
    }
    std::vector<std::string> alerts;
    std::unique_ptr<TBpParametersPage> Open() {
        auto page = std::make_unique<TBpParametersPage>(nullptr, std::make_unique<test::ManualTimer>());
        // The configuration and the save action are passed before Init, in the same order as the
        // model needs them; the node is loaded last.
        page->SetWindowParts(config.Get(), &save, nullptr);
        page->Init(Global());
        page->LoadBpParameters(Node(test::kFullNode));
        return page;
    }
    // Asks the inspector itself what it shows, so the tests see the result of a selection and not
    // merely the request.
    static std::vector<QObject*> Shown(TBpParametersPage& page) {
        std::vector<QObject*> objects;
        page.Model().FTablesInspector->GetInspectedObjects(objects);
        return objects;
    }
    static kiv::TStandInObjectInspector& Grid(TBpParametersPage& page) {
        return *static_cast<kiv::TStandInObjectInspector*>(page.Model().FTablesInspector.Get());
    }
};

TEST_F(SettingsSheetTest, TheGridShowsTheTreeAndOffersTheTwoCommands) {
    auto page = Open();
    TBpSettingsTree& tree = page->Model().SettingsTree();
    ASSERT_NE(page->TreeGridTables, nullptr);
    EXPECT_TRUE(page->ParamsExPage->isAncestorOf(page->TreeGridTables));
    EXPECT_EQ(page->TreeGridTables->RootNode(), tree.Root());
    EXPECT_EQ(page->InspectorDock->width(), 400);
    const struct {
        QAction* action;
        const char* text;
        QKeySequence keys;
    } commands[] = {
        {page->action_add_table, "Добавить", QKeySequence(Qt::Key_Insert)},
        {page->action_remove_table, "Удалить", QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
    };
    for (const auto& c : commands) {
        ASSERT_NE(c.action, nullptr);
        EXPECT_EQ(c.action->text(), c.text);
        EXPECT_EQ(c.action->shortcut(), c.keys);
        EXPECT_TRUE(c.action->isEnabled());
        EXPECT_TRUE(page->TreeGridTables->actions().contains(c.action));
    }
    // Without the node picker a table cannot be added.
    world.tree->selector = nullptr;
    // A second page is opened after the selector is gone, and its command is the one checked. The
    // page is a temporary and is destroyed at the end of this statement.
    EXPECT_FALSE(Open()->action_add_table->isEnabled());
}

// Entering the sheet shows the root's settings. The node that groups the tables has nothing to
// edit and empties the inspector, while a table node shows itself. Selecting alone must not mark
// the page as modified.
TEST_F(SettingsSheetTest, TheGridsSelectionReachesTheInspector) {
    auto page = Open();
    TBpSettingsTree& tree = page->Model().SettingsTree();
    // The sheet constants serve as tab indices, so their order has to match the order of the tabs.
    page->PageControl->setCurrentIndex(psParamsEx);
    EXPECT_EQ(Shown(*page), std::vector<QObject*>{tree.Root()});
    page->TreeGridTables->SetSelectedNode(tree.TablesRoot());
    EXPECT_TRUE(Shown(*page).empty());
    auto* first = static_cast<TGridNodeBpTables*>(tree.TablesRoot()->Items(0));
    page->TreeGridTables->SetSelectedNode(first);
    EXPECT_EQ(Shown(*page), std::vector<QObject*>{first});
    EXPECT_EQ(Grid(*page).Row("TableID"), nullptr);  // hidden
    ASSERT_NE(Grid(*page).Row("DetailingEventField"), nullptr);
    EXPECT_FALSE(page->Modify());
}

// Only the fraction of the day is kept: 1.75 loses its whole day and is stored as 0.75.
TEST_F(SettingsSheetTest, TheBeginningOfTheDayTypedInTheInspectorKeepsTheTimeAndModifiesThePage) {
    auto page = Open();
    page->PageControl->setCurrentIndex(psParamsEx);
    auto* edit = qobject_cast<QLineEdit*>(Grid(*page).ValueWidget("DayBeginning"));
    ASSERT_NE(edit, nullptr);
    ASSERT_FALSE(edit->isReadOnly()) << edit->text().toStdString();
    edit->setText("1.75");
    // QLineEdit's setText resets the modified flag, so it is set by hand before the signal that
    // ends the edit is emitted.
    edit->setModified(true);  // as typing leaves it
    emit edit->editingFinished();
    EXPECT_DOUBLE_EQ(page->Model().BpParams->day_beginning, 0.75);
    EXPECT_TRUE(page->Modify());
    EXPECT_TRUE(save.isEnabled());
}

// The loaded node has three tables, so the added one is the fourth, at index 3. Removal works on
// the selected node and then moves the selection to the parent, which is why the inspector ends up
// empty.
TEST_F(SettingsSheetTest, TheCommandsAddAndRemoveATable) {
    auto page = Open();
    TBpSettingsTree& tree = page->Model().SettingsTree();
    page->PageControl->setCurrentIndex(psParamsEx);
    picker->chosen = 510;
    page->action_add_table->trigger();
    ASSERT_EQ(tree.TablesRoot()->Count(), 4);
    auto* added = static_cast<TGridNodeBpTables*>(tree.TablesRoot()->Items(3));
    EXPECT_EQ(added->FNodeId, 510);
    EXPECT_TRUE(page->Modify());

    page->TreeGridTables->SetSelectedNode(added);
    page->action_remove_table->trigger();
    EXPECT_EQ(tree.TablesRoot()->Count(), 3);
    // The tree and the settings' own list must shrink together, or the next save would still
    // contain the removed table.
    EXPECT_EQ(page->Model().BpParams->TableInfoList().Count(), 3);
    EXPECT_TRUE(Shown(*page).empty());
    EXPECT_EQ(page->TreeGridTables->SelectedNode(), tree.TablesRoot());
}

}  // namespace
}  // namespace buildup
