// The setup objects in the stand-in object inspector on an offscreen window: captions, hidden
// rows, the highlight of a result table without table, the states' captions in their list.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTreeWidgetItem>

#include "../../QtTestApp.h"
#include "modules/buildup/Bp_parameters_page.h"
#include "rtl/standins/ObjectInspector.h"

namespace buildup {
namespace {

// Every test gets new settings, new setup objects and a new inspector, so a value written by one
// test does not reach the next.
class InspectorTest : public ::testing::Test {
protected:
    InspectorTest() {
        // Qt needs the application object before any widget is created.
        kiv::testing::App();
        kiv::ComPtr<kiv::IObjectInspector> made;
        kiv::CreateStandInObjectInspectorFactory()->CreateObjectInspector(nullptr, made);
        inspector = made;
        grid = static_cast<kiv::TStandInObjectInspector*>(inspector.Get());
    }
    // The body of a destructor runs before the members are destroyed, so the inspector is emptied
    // while the shown objects still exist.
    ~InspectorTest() override { inspector->SetObjects({}); }
    std::string Label(const char* prop) {
        QTreeWidgetItem* row = grid->Row(prop);
        // A hidden property has no row. The marker text keeps that apart from a row with an empty
        // caption.
        return row ? row->text(0).toStdString() : "<hidden>";
    }
    // A hidden property counts as not bold, so the visible caption is checked separately.
    bool Bold(const char* prop) { return grid->Row(prop) && grid->Row(prop)->font(0).bold(); }

    // Members, so that the inspector lets go of them before they go.
    TBpParameters settings;
    TDesignRepairSetup repair{&settings};
    TDesignBuildUpSourceSetup source{&settings};
    TDesignBuildUpEventDetailingSetup detailing{&settings};
    TBpFieldPathSetup paths{&settings};
    TDesignBuildupTableMap map{settings.StopDetaileMap};
    kiv::ComPtr<kiv::IObjectInspector> inspector;
    kiv::TStandInObjectInspector* grid = nullptr;
};

TEST_F(InspectorTest, TheRepairSetupShowsItsCaptionsAndHidesTheEditorsProperties) {
    inspector->SetObjects({&repair});
    const std::pair<const char*, const char*> rows[] = {
        {"BpParams", "<hidden>"},
        {"Table", "Таблица связи"},
        {"ParentTableID", "<hidden>"},
        {"TableID", "<hidden>"},
        {"DataLink", "Связь с включениями/отключениями"},
        {"Field", "Поле вид ремонта"},
        {"ItemField", "Поле элемент расчета"},
        {"RepairReplacementWorkState", "Состояние вне ремонта"},
        {"BeginRepairField", "Поле дата начала ремонта"},
        {"EndRepairField", "Поле дата конца ремонта"},
        {"RepairSpan", "Перекрытие ремонтов"},
    };
    for (const auto& [prop, label] : rows) EXPECT_EQ(Label(prop), label) << prop;

    // The state is listed by its captions; a pick writes the settings.
    auto* states = qobject_cast<QComboBox*>(grid->ValueWidget("RepairReplacementWorkState"));
    ASSERT_NE(states, nullptr);
    // Fatal, since the items are then read by index.
    ASSERT_EQ(states->count(), 9);
    EXPECT_EQ(states->itemText(0).toStdString(), "отсутствует");
    EXPECT_EQ(states->itemText(4).toStdString(), "не используется(вне резерва)");
    // The state that new settings start with.
    EXPECT_EQ(states->currentText().toStdString(), "простой вне ремонта");
    states->setCurrentIndex(2);
    // Qt sends activated for a user's choice only, not for setCurrentIndex, so the test emits it
    // to play the pick.
    emit states->activated(2);
    EXPECT_EQ(settings.RepairReplacementWorkState, wsRepair);
}

// Each SetObjects call replaces the object shown before, so the header and the rows always belong
// to the latest one.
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
    // The node is set on the object directly and not through the grid, so the inspector has to be
    // told to read the values and the highlight again.
    inspector->UpdateValues();
    EXPECT_FALSE(Bold("NodeID"));
}

}  // namespace
}  // namespace buildup
