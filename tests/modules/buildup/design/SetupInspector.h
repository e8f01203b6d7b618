// The five design setup objects over one settings object, shown in the stand-in object inspector
// on an offscreen window, with what a suite reads of its rows; and the field types the two
// filtering objects answer, whatever settings they view.
#pragma once

#include <gtest/gtest.h>

#include <QTreeWidgetItem>
#include <QToolButton>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "modules/buildup/design/Bp_parameters_page.h"
#include "rtl/standins/ObjectInspector.h"

namespace buildup::test {

// A row's property and its caption, "<hidden>" for one the inspector does not list.
struct CaptionRow {
    const char* prop;
    const char* label;
};

// The repair setup's rows: its captions, and the properties it publishes only for the editors.
inline const std::vector<CaptionRow> kRepairSetupRows = {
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

class SetupInspector {
public:
    explicit SetupInspector(TBpParameters& s) : settings(s) {
        kiv::testing::App();
        kiv::ComPtr<kiv::IObjectInspector> made;
        kiv::CreateStandInObjectInspectorFactory()->CreateObjectInspector(nullptr, made);
        inspector = made;
        grid = static_cast<kiv::TStandInObjectInspector*>(inspector.Get());
    }
    ~SetupInspector() { inspector->SetObjects({}); }
    SetupInspector(const SetupInspector&) = delete;
    SetupInspector& operator=(const SetupInspector&) = delete;

    // The row's caption, "<hidden>" for a property the inspector does not list.
    std::string Label(const char* prop) {
        QTreeWidgetItem* row = grid->Row(prop);
        return row ? row->text(0).toStdString() : "<hidden>";
    }
    bool Bold(const char* prop) { return grid->Row(prop) && grid->Row(prop)->font(0).bold(); }
    QToolButton* Button(const char* prop, const char* name) {
        QWidget* cell = grid->ValueWidget(prop);
        return cell ? cell->findChild<QToolButton*>(name) : nullptr;
    }
    static std::vector<double> Tables(const TBpFieldPathList& list) {
        std::vector<double> tables;
        for (int32_t i = 0; i < list.Count(); ++i) tables.push_back(list.GetPath(i)->node);
        return tables;
    }

    TBpParameters& settings;
    // Members, so that the inspector lets go of them before they go.
    TDesignRepairSetup repair{&settings};
    TDesignBuildUpSourceSetup source{&settings};
    TDesignBuildUpEventDetailingSetup detailing{&settings};
    TBpFieldPathSetup paths{&settings};
    TDesignBuildupTableMap map{settings.StopDetaileMap};
    kiv::ComPtr<kiv::IObjectInspector> inspector;
    kiv::TStandInObjectInspector* grid = nullptr;
};

// The repair setup restricts its begin and end dates to date and link fields and nothing else;
// the event detailing every property to link fields; the second filter does nothing.
inline void ExpectFieldTypeAnswers(TDesignRepairSetup& repair, TDesignBuildUpEventDetailingSetup& detailing) {
    struct Case {
        kiv::IDataSourceFieldFilter* object;
        const char* prop;
        std::vector<int32_t> types;
    };
    const std::vector<int32_t> untouched{77};
    const Case cases[] = {
        {&repair, "BeginRepairField", {4, 6}},
        {&repair, "EndRepairField", {4, 6}},
        {&repair, "Field", untouched},
        {&repair, "ItemField", untouched},
        {&detailing, "ItemField", {6}},
        {&detailing, "EventField", {6}},
        {&detailing, "Table", {6}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> types = untouched;
        c.object->GetFieldTypeFilter(c.prop, types);
        EXPECT_EQ(types, c.types) << c.prop;
        std::vector<int32_t> second = untouched;
        c.object->GetParameterTypeFilter(c.prop, second);
        EXPECT_EQ(second, untouched) << c.prop;
    }
}

}  // namespace buildup::test
