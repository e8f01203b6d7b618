// The build-up module as the program has it: the program's kernel over a kva with the build-up
// demo finds buildup.ini beside the built library, loads bin/Modules/buildup/libbuildup.so only when
// the tree asks the module of a build-up node for its command, the tree takes the module's node type
// and constructor and draws the demo's nodes with their types' images, a user makes a build-up node,
// "buildup_factory" calculates a demo item as the calculation's own suite expects, and a build of
// the library for another runtime library is refused.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QToolBar>
#include <chrono>
#include <string>
#include <vector>

#include "../../kiv/KvaProgramSuite.h"
#include "../../support/TestPaths.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/core/modules/ModuleLibrary.h"
#include "rtl/core/nodes/NodeTypeLists.h"
#include "rtl/core/nodes/NodeXML.h"
#include "rtl/core/rtl.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/intf/modules/Bp_intf.h"
#include "rtl/tools/dates/DateFunctions.h"

namespace kiv {
namespace {

constexpr double kFolder = 17000, kEquipment = 17004, kPlain = 17021, kWithMovements = 17022;
constexpr int32_t kBuildUpType = 17, kTableType = 12;

double Day(int y, unsigned m, unsigned d) {
    return EncodeDate(std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d});
}

std::string LibraryPath() { return kivtest::ProgramDir() + "/Modules/buildup/libbuildup.so"; }

// Whether this process has the library loaded (asked without loading it).
bool LibraryLoaded() {
    void* handle = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

class BuildUpModuleKva : public test::KvaProgramSuite {
protected:
    static void SetUpTestSuite() { StartProgramSuite({"--demo-buildup"}); }
    IIniInfoProvider& Ini() {
        kernel->GetModule("metabase", IIniInfoProvider::IID, reinterpret_cast<void**>(ini.Put()));
        EXPECT_TRUE(ini);
        return *ini;
    }
    static TNodeDescriptor Node(double id) {
        TNodeDescriptor node;
        node.NodeID = id;
        node.NodeType = kBuildUpType;
        return node;
    }

    ComPtr<IIniInfoProvider> ini;
};

// First in the suite: the library is not loaded before the tree asks for the command's module.
TEST_F(BuildUpModuleKva, TheLibraryIsLoadedForTheFirstCommandOfABuildUpNode) {
    const TNodeTypeRec* type = Ini().GetNodeTypes()->GetByID(kBuildUpType);
    ASSERT_TRUE(type && type->DefaultAction);
    EXPECT_EQ(type->DefaultAction->Command, 2052);
    EXPECT_EQ(type->DefaultAction->Module, "buildup");
    ASSERT_FALSE(LibraryLoaded()) << "nothing of the module is loaded at start";
    // What the tree does for the node's default command: the module named by the ini, asked for
    // its node commands.
    ComPtr<INodeAction> action;
    kernel->GetModule(type->DefaultAction->Module, INodeAction::IID, reinterpret_cast<void**>(action.Put()));
    ASSERT_TRUE(action);
    EXPECT_TRUE(LibraryLoaded());
    const ComPtr<IModule> module = ComPtr<IUnknown>(action).As<IModule>();
    ASSERT_TRUE(module);
    EXPECT_EQ(module->InternalName(), "buildup");
    EXPECT_TRUE(CheckVersion(module->GetVersionInformation(), RtlVersionInformation()));
    // The view command opens the viewer "Наработка" over the demo's record, with the node's form.
    EXPECT_FALSE(action->Invoke(2052, Node(kPlain), {}, 0));
    QWidget* viewer = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && QByteArray(w->metaObject()->className()) == "buildup::TBpViewerForm") viewer = w;
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Основная"));
    // The toolbar the ini gives the viewer's window stands in its top dock with the calculation.
    QWidget* top = viewer->findChild<QWidget*>(QStringLiteral("TBDock1"));
    ASSERT_NE(top, nullptr);
    QStringList buttons;
    for (QToolBar* bar : top->findChildren<QToolBar*>())
        for (QAction* a : bar->actions()) buttons << a->text();
    EXPECT_EQ(buttons, QStringList{QStringLiteral("Расчет наработки")});
    delete viewer;
    // A command the module does not know says so instead of ending in silence (the designer's
    // command has a suite of its own).
    const ComPtr<IError> error = action->Invoke(2053, Node(kPlain), {}, 0);
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetMessage(), "Неизвестная команда (2053) над узлом");
}

TEST_F(BuildUpModuleKva, TheTreeTakesTheModulesNodeTypeAndDrawsTheDemosNodes) {
    IIniInfoProvider& provider = Ini();
    const TNodeTypeRec* buildup = provider.GetNodeTypes()->GetByID(kBuildUpType);
    const TNodeTypeRec* table = provider.GetNodeTypes()->GetByID(kTableType);
    ASSERT_TRUE(buildup && table);
    EXPECT_EQ(buildup->Title, "Наработка");
    EXPECT_EQ(buildup->Image, 2001);
    std::vector<std::string> constructors;
    for (int i = 0; i < provider.GetConstructors()->Count(); ++i)
        if (provider.GetConstructors()->GetByIndex(i)->Module == "buildup")
            constructors.push_back(provider.GetConstructors()->GetByIndex(i)->Title);
    EXPECT_EQ(constructors, std::vector<std::string>{"Наработка"});
    const ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel.Get(), "metabase");
    ASSERT_TRUE(tree);
    const struct {
        double node;
        const TNodeTypeRec* type;
    } nodes[] = {{kPlain, buildup}, {kWithMovements, buildup}, {kEquipment, table}};
    for (const auto& c : nodes) {
        SCOPED_TRACE(c.node);
        const TKivNodeDrawInfo drawn = tree->GetNodeDrawInfo(c.node);
        EXPECT_EQ(drawn.typeId, c.type->Id);
        EXPECT_EQ(drawn.imageId, c.type->Image);
    }
    // The tree read every section of the module's ini: it names no section of it as invalid.
    const std::string log = test::TempLog::Read(log_->Dir() + "client.log");
    EXPECT_EQ(log.find("buildup.ini"), std::string::npos) << log;
}

TEST_F(BuildUpModuleKva, AUserMakesABuildUpNodeInTheTree) {
    // The demo's folder is the administrator's to change.
    LogIn("admin", kva::test::kAdminPassword);
    const ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel.Get(), "metabase");
    ASSERT_TRUE(tree);
    const double made = tree->CreateNode(kFolder, kBuildUpType, "Новая наработка", nullptr);
    ASSERT_GT(made, 0);
    TKivNodeInfo info;
    ASSERT_TRUE(tree->GetNodeInfo(made, info, 0));
    EXPECT_EQ(info.NodeTypeID, kBuildUpType);
    EXPECT_EQ(info.Text, "Новая наработка");
    EXPECT_EQ(tree->GetNodeDrawInfo(made).imageId, 2001);
}

// E7 is in operation from 01.07.2010; the calculation's own suite works its year out by hand.
TEST_F(BuildUpModuleKva, TheFactoryComponentCalculatesADemoItem) {
    ComPtr<IBuildUpFactory> factory;
    kernel->GetComponent("buildup_factory", IBuildUpFactory::IID, reinterpret_cast<void**>(factory.Put()));
    ASSERT_TRUE(factory);
    ASSERT_EQ(factory->SetBuildUpID(kernel.Get(), kPlain), S_OK);
    double time = -1;
    ASSERT_EQ(factory->CalcPeriodBldup(Day(2010, 1, 1), Day(2010, 12, 31), kEquipment, 7, time), S_OK);
    EXPECT_NEAR(time * 24, 1496 + 2873, 1e-6);
    // A second ask is a calculator of its own.
    ComPtr<IBuildUpFactory> other;
    kernel->GetComponent("buildup_factory", IBuildUpFactory::IID, reinterpret_cast<void**>(other.Put()));
    ASSERT_TRUE(other);
    EXPECT_NE(other.Get(), factory.Get());
}

// A stored form's export finds the component's module through the ini, asks it and gets no tag
// definitions of the component: its items stay undescribed.
TEST_F(BuildUpModuleKva, TheExportOfAStoredFormFindsNoTagsOfTheComponent) {
    TXmlExporter exporter;
    exporter.Init(kernel.Get());
    bool named = false;
    for (const TComDescriptor& d : exporter.Components()) named = named || (d.TypeID == 101 && d.Module == "buildup");
    EXPECT_TRUE(named) << "the module's [design_component]";
    TXtd definitions;
    exporter.GetComponentTagDefs(101, definitions);
    EXPECT_TRUE(definitions.Namespaces().empty());
    EXPECT_EQ(definitions.Root, "");
    EXPECT_TRUE(LibraryLoaded()) << "the module was asked";
}

TEST_F(BuildUpModuleKva, ABuildForAnotherRuntimeLibraryIsRefused) {
    const ComPtr<IModule> module = LoadModuleLibrary(LibraryPath(), "buildup", RtlVersionInformation());
    ASSERT_TRUE(module);
    TVersionInformation otherBuild = RtlVersionInformation();
    otherBuild.rtl_cooke += 1;
    try {
        AcceptModule(module.Get(), otherBuild, kernel.Get());
        ADD_FAILURE() << "accepted";
    } catch (const EKernelError& e) {
        EXPECT_EQ(e.Message(), "Неправильная версия модуля buildup");
    }
}

}  // namespace
}  // namespace kiv
