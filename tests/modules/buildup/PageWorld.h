// The world a parameters page opens a node in, for the tests (and a clock for the page): the settings' world holding the full
// and the small content, its tree knowing the events table and every table the full content names
// and handing out a node picker, recording inspectors and data models, and a configuration.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>

#include "../../QtTestApp.h"
#include "../../rtl/TreeDouble.h"
#include "../../support/TopicsConfiguration.h"
#include "NodeContent.h"
#include "PageDoubles.h"
#include "modules/buildup/design/Bp_ParametersPageModel.h"
#include "modules/buildup/design/Bp_parameters_page.h"
#include "rtl/standins/Datamodel.h"

namespace buildup::test {

// A page's clock the test ticks itself; a tick of a stopped clock does nothing.
class ManualTimer : public TBpPageTimer {
public:
    bool active = false;
    void Start() override { active = true; }
    void Stop() override { active = false; }
    bool IsActive() const override { return active; }
    int Interval() const override { return kInterval; }
    void Tick() {
        if (active && OnTimer) OnTimer();
    }
};

// A page opened on a node whose events table the tree does not have: the edit says so, the id is
// dropped and nothing is left to save.
inline void ExpectEventsTableNotFound(TBpParametersPage& page) {
    EXPECT_EQ(page.edInOutTable->text(), "Таблица не найдена");
    EXPECT_EQ(page.edInOutTable->toolTip(), "Таблица не найдена");
    EXPECT_EQ(page.Model().BpParams->FInOutTableID, 0);
    EXPECT_FALSE(page.Modify());
}

// The source and result tables of the full content.
inline constexpr double kSourceTables[] = {501, 502, 503, 504};
inline constexpr double kResultTables[] = {510, 511, 512};

struct PageWorld {
    PageWorld() {
        AddEventsTable(world);
        for (const double id : kSourceTables) world.tree->nodes[id] = {"Источник", "Проекты"};
        for (const double id : kResultTables) world.tree->nodes[id] = {"Результат", "Проекты"};
        world.storage->contents[kFullNode] = FullContent();
        world.storage->contents[kSmallNode] = SmallContent();
        world.tree->selector = kiv::ComPtr<kiv::INodeSelector>(picker.Get());
        Offer("object_inspector", static_cast<kiv::IObjectInspectorFactory*>(inspectors.Get()));
        Offer("datamodel", static_cast<kiv::IDatamodelFactory*>(datamodels.Get()));
        save.setEnabled(false);
    }
    void Offer(const char* name, kiv::IUnknown* component) {
        world.kernel->components[name] = kiv::ComPtr<kiv::IUnknown>(component);
    }
    // A data model whose searches' maps keep their items, for the tests that save.
    void UseStandInDatamodel() {
        Offer("datamodel", static_cast<kiv::IDatamodelFactory*>(
                               kiv::CreateStandInDatamodelFactory(world.kernel.Get()).Get()));
    }
    TBpGlobalContext Global() const { return {kiv::ComPtr<kiv::IKivoraKernel>(world.kernel.Get())}; }
    static kiv::TNodeDescriptor Node(double id) { return {id, 17, "Наработка оборудования", "Проекты", 0}; }
    InspectorDouble& Inspector(size_t n) { return *inspectors->made.at(n); }

    // The application comes before the widgets and commands below.
    QApplication& app = kiv::testing::App();
    SettingsWorld world;
    kiv::ComPtr<kiv::test::TNodeSelectorDouble> picker{new kiv::test::TNodeSelectorDouble};
    kiv::ComPtr<InspectorFactoryDouble> inspectors{new InspectorFactoryDouble};
    kiv::ComPtr<DatamodelFactoryDouble> datamodels{new DatamodelFactoryDouble};
    kiv::ComPtr<kiv::test::TTopicsConfiguration> config{new kiv::test::TTopicsConfiguration};
    QAction save;
};

}  // namespace buildup::test
