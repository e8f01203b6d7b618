// The setup objects in the stand-in object inspector on an offscreen window: captions, hidden
// rows, the highlight of a result table without table, the states' captions in their list.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>

#include "SetupInspector.h"

namespace buildup {
namespace {

// Default settings of their own under the objects.
struct DefaultSettings {
    TBpParameters defaults;
};

class InspectorTest : public ::testing::Test, protected DefaultSettings, protected test::SetupInspector {
protected:
    InspectorTest() : SetupInspector(defaults) {}
};

TEST_F(InspectorTest, TheRepairSetupShowsItsCaptionsAndHidesTheEditorsProperties) {
    inspector->SetObjects({&repair});
    for (const test::CaptionRow& r : test::kRepairSetupRows) EXPECT_EQ(Label(r.prop), r.label) << r.prop;

    // The state is listed by its captions; a pick writes the settings.
    auto* states = qobject_cast<QComboBox*>(grid->ValueWidget("RepairReplacementWorkState"));
    ASSERT_NE(states, nullptr);
    ASSERT_EQ(states->count(), 9);
    EXPECT_EQ(states->itemText(0).toStdString(), "отсутствует");
    EXPECT_EQ(states->itemText(4).toStdString(), "не используется(вне резерва)");
    EXPECT_EQ(states->currentText().toStdString(), "простой вне ремонта");
    states->setCurrentIndex(2);
    emit states->activated(2);
    EXPECT_EQ(settings.RepairReplacementWorkState, wsRepair);
}

TEST_F(InspectorTest, OtherObjectsCaptionsNamesAndHiddenRows) {
    inspector->SetObjects({&source});
    EXPECT_EQ(static_cast<QTreeWidget*>(grid->GetControl())->headerItem()->text(0).toStdString(), "Исходные данные");
    EXPECT_EQ(Label("RepairSourceTable"), "Расшифровка по видам ремонта");

    inspector->SetObjects({&detailing});
    EXPECT_EQ(Label("Table"), "Таблица");
    EXPECT_EQ(Label("TableID"), "<hidden>");
    EXPECT_EQ(Label("ParentTableID"), "<hidden>");
    EXPECT_EQ(Label("EventField"), "Поле вид события");

    inspector->SetObjects({&paths});
    EXPECT_EQ(Label("Name"), "<hidden>");
    EXPECT_EQ(Label("Tag"), "<hidden>");
    EXPECT_EQ(Label("LastRepair"), "Даты последних ремонтов");
    EXPECT_EQ(static_cast<QTreeWidget*>(grid->GetControl())->headerItem()->text(0).toStdString(),
              "Настройка исходных данных");
}

// A result table without table stands out until one is chosen.
TEST_F(InspectorTest, AResultTableWithoutTableIsHighlighted) {
    inspector->SetObjects({&map});
    EXPECT_EQ(Label("NodeID"), "Узел");
    EXPECT_EQ(Label("FieldMap"), "Сопоставление полей");
    EXPECT_TRUE(Bold("NodeID"));
    EXPECT_FALSE(Bold("FieldMap"));
    map.SetNodeID({12});
    inspector->UpdateValues();
    EXPECT_FALSE(Bold("NodeID"));
}

// An object-valued property opens into its object's rows; the span's row is its check box.
TEST_F(InspectorTest, TheRepairSpanOpensIntoItsRowsWithItsCheckBox) {
    inspector->SetObjects({&repair});
    EXPECT_NE(grid->Row("RepairSpan.FilterNode"), nullptr);
    EXPECT_NE(grid->Row("RepairSpan.RepairKind"), nullptr);
    auto* check = qobject_cast<QCheckBox*>(grid->ValueWidget("RepairSpan"));
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isChecked());
    check->click();
    EXPECT_TRUE(settings.repairSpan->enabled);
    check->click();
    EXPECT_FALSE(settings.repairSpan->enabled);
    settings.repairSpan->enabled = true;
    inspector->UpdateValues();
    EXPECT_TRUE(qobject_cast<QCheckBox*>(grid->ValueWidget("RepairSpan"))->isChecked());
}

// A path list shows its entries; an entry is added after the current one, which the new one
// becomes, deleted, and moved.
TEST_F(InspectorTest, APathListAddsAfterTheCurrentEntryDeletesAndMoves) {
    settings.InsertionDateList->AddPath()->node = 11;
    settings.InsertionDateList->AddPath()->node = 22;
    inspector->SetObjects({&paths});
    auto* tree = static_cast<QTreeWidget*>(grid->GetControl());
    ASSERT_NE(grid->Row("InsertionDate[1].Table"), nullptr);
    ASSERT_NE(Button("InsertionDate", "AddItem"), nullptr);
    EXPECT_FALSE(Button("InsertionDate", "DeleteItem")->isEnabled());  // no entry is current

    tree->setCurrentItem(grid->Row("InsertionDate[0].Table"));
    EXPECT_TRUE(Button("InsertionDate", "DeleteItem")->isEnabled());
    EXPECT_FALSE(Button("InsertionDate", "MoveUp")->isEnabled());
    Button("InsertionDate", "AddItem")->click();
    EXPECT_EQ(Tables(*settings.InsertionDateList), (std::vector<double>{11, 0, 22}));
    ASSERT_NE(grid->Row("InsertionDate[2].Table"), nullptr);
    EXPECT_EQ(tree->currentItem(), grid->Row("InsertionDate[1].Table")->parent());

    Button("InsertionDate", "DeleteItem")->click();
    EXPECT_EQ(Tables(*settings.InsertionDateList), (std::vector<double>{11, 22}));
    EXPECT_EQ(grid->Row("InsertionDate[2].Table"), nullptr);
    EXPECT_EQ(tree->currentItem(), grid->Row("InsertionDate[1].Table")->parent());

    EXPECT_FALSE(Button("InsertionDate", "MoveDown")->isEnabled());  // the last is current
    Button("InsertionDate", "MoveUp")->click();
    EXPECT_EQ(Tables(*settings.InsertionDateList), (std::vector<double>{22, 11}));
    EXPECT_EQ(tree->currentItem(), grid->Row("InsertionDate[0].Table")->parent());
}

}  // namespace
}  // namespace buildup
