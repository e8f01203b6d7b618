// The setup objects in the stand-in object inspector over the settings of kva's build-up demo node
// "Наработка с перемещениями" read through the program's kernel: the captions, hidden rows and
// highlights of each object with the demo's values, the repair span's rows and check box, a path
// list's entries, a result table's map across a change of table, and the field-type answers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>

#include "../BuildupKvaSuite.h"
#include "SetupInspector.h"

namespace buildup {
namespace {

constexpr double kMovements = 17022, kEquipment = 17004, kRepairSetup = 17016, kDetailing = 17017;
constexpr double kDates = 17007, kSources = 17008, kRepairSources = 17009, kStopSources = 17010;
constexpr double kResults = 17011, kRepairResults = 17012, kStopResults = 17013;

// The demo node's settings, loaded before the objects over them are made.
struct DemoSettings {
    explicit DemoSettings(kiv::IKivoraKernel* kernel) {
        demo.FKernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel);
        demo.BuildUpNodeID = kMovements;
        demo.LoadParameters();
    }
    TBpParameters demo;
};

class DemoInspectorTest : public test::BuildupKvaSuite, protected DemoSettings, protected test::SetupInspector {
protected:
    DemoInspectorTest() : DemoSettings(Kernel()), SetupInspector(demo) {}
    void SetUp() override { ASSERT_TRUE(demo.UnavailableComponentText().empty()) << demo.UnavailableComponentText(); }
    QString Text(const char* prop) {
        QWidget* cell = grid->ValueWidget(prop);
        auto* edit = qobject_cast<QLineEdit*>(cell);
        return edit ? edit->text() : QString("<no text>");
    }
};

TEST_F(DemoInspectorTest, EachObjectShowsItsCaptionsAndTheDemosValuesAndHidesTheEditorsProperties) {
    const struct {
        QObject* object;
        std::vector<test::CaptionRow> rows;
    } cases[] = {
        {&repair, test::kRepairSetupRows},
        {&source,
         {{"DateSourceTable", "Даты"},
          {"SourceTable", "Данные"},
          {"RepairSourceTable", "Расшифровка по видам ремонта"},
          {"StopCauseSourceTable", "Расшифровка по причинам останова"}}},
        {&detailing,
         {{"ParentTableID", "<hidden>"},
          {"Table", "Таблица"},
          {"TableID", "<hidden>"},
          {"ItemField", "Поле элемент расчета"},
          {"EventField", "Поле вид события"},
          {"DataLink", "Связь с включениями/отключениями"}}},
        {&paths,
         {{"Name", "<hidden>"},
          {"Tag", "<hidden>"},
          {"InsertionDate", "Дата ввода"},
          {"CalcCoeff", "Коэффициент расчета"},
          {"LastRepair", "Даты последних ремонтов"},
          {"InheritedBan", "Не учитывать вышестоящие события"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object->metaObject()->className());
        inspector->SetObjects({c.object});
        for (const test::CaptionRow& r : c.rows) {
            EXPECT_EQ(Label(r.prop), r.label) << r.prop;
            EXPECT_FALSE(Bold(r.prop)) << r.prop;
        }
    }

    // The values are the demo's tables.
    inspector->SetObjects({&repair});
    EXPECT_EQ(Text("Table").toDouble(), kRepairSetup);
    inspector->SetObjects({&source});
    EXPECT_EQ(Text("DateSourceTable").toDouble(), kDates);
    EXPECT_EQ(Text("SourceTable").toDouble(), kSources);
    EXPECT_EQ(Text("RepairSourceTable").toDouble(), kRepairSources);
    EXPECT_EQ(Text("StopCauseSourceTable").toDouble(), kStopSources);
    inspector->SetObjects({&detailing});
    EXPECT_EQ(Text("Table").toDouble(), kDetailing);
}

// Of the six result tables the demo sets up three; the table row of the other three stands out.
TEST_F(DemoInspectorTest, AResultTableWithoutTableIsHighlighted) {
    const struct {
        TBpFieldMap* map;
        double table;
        int32_t items;
    } cases[] = {
        {demo.BuildupDataMap, kResults, 27},      {demo.RepairDetaileMap, kRepairResults, 5},
        {demo.StopDetaileMap, kStopResults, 3},   {demo.NotInterruptedDetailMap, 0, 0},
        {demo.NotInterruptedRepairDetailMap, 0, 0}, {demo.ReservDetailMap, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        TDesignBuildupTableMap view(c.map);
        inspector->SetObjects({&view});
        EXPECT_EQ(Label("NodeID"), "Узел");
        EXPECT_EQ(Label("FieldMap"), "Сопоставление полей");
        EXPECT_EQ(Text("NodeID").toDouble(), c.table);
        EXPECT_EQ(Bold("NodeID"), c.table == 0);
        EXPECT_FALSE(Bold("FieldMap"));
        EXPECT_EQ(c.map->Count(), c.items);
        inspector->SetObjects({});
    }
}

// Typed into the table row: another table empties the map, the same one keeps it.
TEST_F(DemoInspectorTest, AnotherTableForAResultTableEmptiesItsMap) {
    TDesignBuildupTableMap view(demo.BuildupDataMap);
    inspector->SetObjects({&view});
    auto* edit = qobject_cast<QLineEdit*>(grid->ValueWidget("NodeID"));
    ASSERT_NE(edit, nullptr);
    const struct {
        const char* typed;
        double table;
        int32_t items;
    } steps[] = {{"17011", kResults, 27}, {"17012", kRepairResults, 0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.typed);
        edit->setText(s.typed);
        edit->setModified(true);
        emit edit->editingFinished();
        EXPECT_EQ(view.NodeID().value, s.table);
        EXPECT_EQ(demo.BuildupDataMap->Count(), s.items);
    }
}

// The span opens into its rows under its own; its check box switches it.
TEST_F(DemoInspectorTest, TheRepairSpanOpensIntoItsRowsWithItsCheckBox) {
    inspector->SetObjects({&repair});
    ASSERT_NE(grid->Row("RepairSpan.FilterNode"), nullptr);
    EXPECT_EQ(grid->Row("RepairSpan.FilterNode")->parent(), grid->Row("RepairSpan"));
    EXPECT_NE(grid->Row("RepairSpan.RepairKind"), nullptr);
    EXPECT_NE(grid->Row("RepairSpan.RepairPriority"), nullptr);
    EXPECT_EQ(Text("RepairSpan.FilterNode").toDouble(), 17020);
    auto* check = qobject_cast<QCheckBox*>(grid->ValueWidget("RepairSpan"));
    ASSERT_NE(check, nullptr);
    const bool demoState = demo.repairSpan->enabled;
    EXPECT_EQ(check->isChecked(), demoState);
    check->click();
    EXPECT_EQ(demo.repairSpan->enabled, !demoState);
    check->click();
    EXPECT_EQ(demo.repairSpan->enabled, demoState);
}

// The demo's one date of introduction: a new entry goes after the current one and is deleted again.
TEST_F(DemoInspectorTest, APathListAddsAfterTheCurrentEntryAndDeletesIt) {
    ASSERT_EQ(Tables(*demo.InsertionDateList), (std::vector<double>{kEquipment}));
    inspector->SetObjects({&paths});
    auto* tree = static_cast<QTreeWidget*>(grid->GetControl());
    ASSERT_NE(grid->Row("InsertionDate[0].Table"), nullptr);
    tree->setCurrentItem(grid->Row("InsertionDate[0].Table"));
    Button("InsertionDate", "AddItem")->click();
    EXPECT_EQ(Tables(*demo.InsertionDateList), (std::vector<double>{kEquipment, 0}));
    ASSERT_NE(grid->Row("InsertionDate[1].Table"), nullptr);
    EXPECT_EQ(tree->currentItem(), grid->Row("InsertionDate[1].Table")->parent());
    Button("InsertionDate", "DeleteItem")->click();
    EXPECT_EQ(Tables(*demo.InsertionDateList), (std::vector<double>{kEquipment}));
    EXPECT_EQ(grid->Row("InsertionDate[1].Table"), nullptr);
}

TEST_F(DemoInspectorTest, TheFieldTypeAnswersHoldOverTheDemo) {
    ASSERT_EQ(demo.RepairSetupTableID, kRepairSetup);
    test::ExpectFieldTypeAnswers(repair, detailing);
}

}  // namespace
}  // namespace buildup
