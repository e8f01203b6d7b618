// The agreement module as the program has it: the program's kernel over a kva with the agreement
// demo finds agreement.ini beside the built library and loads bin/Modules/agreement/libagreement.so
// only when the tree asks the module of a settings node for its command; the module's commands
// refuse what they do not do, its provider refuses an unknown component, the tree takes the node
// type with its commands and constructor and draws the demo's settings node, a user makes a
// settings node, and a form's export finds the module's two components.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "../../kiv/KvaProgramSuite.h"
#include "../../support/TestPaths.h"
#include "rtl/core/modules/ModuleLibrary.h"
#include "rtl/core/nodes/NodeTypeLists.h"
#include "rtl/core/nodes/NodeXML.h"
#include "rtl/core/rtl.h"
#include "rtl/intf/design/design_intf.h"

namespace kiv {
namespace {

constexpr double kFolder = 19000, kSettings = 19001;
constexpr int32_t kAgreementType = 41, kDocumentType = 42;

std::string LibraryPath() { return kivtest::ProgramDir() + "/Modules/agreement/libagreement.so"; }

// Whether this process has the library loaded (asked without loading it).
bool LibraryLoaded() {
    void* handle = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

TNodeDescriptor Node(double id, int32_t type) {
    TNodeDescriptor node;
    node.NodeID = id;
    node.NodeType = type;
    return node;
}

class AgreementModuleKva : public test::KvaProgramSuite {
protected:
    static void SetUpTestSuite() { StartProgramSuite({"--demo-agreement"}); }
    IIniInfoProvider& Ini() {
        kernel->GetModule("metabase", IIniInfoProvider::IID, reinterpret_cast<void**>(ini.Put()));
        EXPECT_TRUE(ini);
        return *ini;
    }
    ComPtr<INodeAction> Action() {
        ComPtr<INodeAction> action;
        kernel->GetModule("agreement", INodeAction::IID, reinterpret_cast<void**>(action.Put()));
        EXPECT_TRUE(action);
        return action;
    }

    ComPtr<IIniInfoProvider> ini;
};

// First in the suite: the library is not loaded before the tree asks for the command's module.
TEST_F(AgreementModuleKva, TheLibraryIsLoadedForTheFirstCommandOfASettingsNode) {
    const TNodeTypeRec* type = Ini().GetNodeTypes()->GetByID(kAgreementType);
    ASSERT_TRUE(type && type->DefaultAction);
    EXPECT_EQ(type->DefaultAction->Command, 5);
    EXPECT_EQ(type->DefaultAction->Module, "agreement");
    ASSERT_FALSE(LibraryLoaded()) << "nothing of the module is loaded at start";
    const ComPtr<INodeAction> action = Action();
    ASSERT_TRUE(action);
    EXPECT_TRUE(LibraryLoaded());
    const ComPtr<IModule> module = ComPtr<IUnknown>(action).As<IModule>();
    ASSERT_TRUE(module);
    EXPECT_EQ(module->InternalName(), "Согласование документов");
    EXPECT_TRUE(CheckVersion(module->GetVersionInformation(), RtlVersionInformation()));
    EXPECT_FALSE(module->GetComponent("agreement"));
}

TEST_F(AgreementModuleKva, TheModulesCommandsRefuseWhatTheyDoNotDo) {
    const ComPtr<INodeAction> action = Action();
    ASSERT_TRUE(action);
    const struct {
        int32_t command;
        TNodeDescriptor node;
        const char* refusal;
    } cases[] = {
        {3, Node(kSettings, kAgreementType), "Неизвестная команда (3) над узлом"},
        {1, Node(kSettings, kDocumentType), "Неизвестный тип (42) узла"},
        // The designer window comes with its own code: the command says so instead of ending in
        // silence.
        {5, Node(kSettings, kAgreementType), "The agreement settings designer is not built yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const ComPtr<IError> error = action->Invoke(c.command, c.node, {}, 0);
        ASSERT_TRUE(error);
        EXPECT_STREQ(error->GetMessage(), c.refusal);
    }
}

TEST_F(AgreementModuleKva, TheProviderRefusesAComponentTheModuleDoesNotMake) {
    ComPtr<IDesignComponentProvider> provider;
    kernel->GetModule("agreement", IDesignComponentProvider::IID, reinterpret_cast<void**>(provider.Put()));
    ASSERT_TRUE(provider);
    try {
        provider->GetComponentFactory(803);
        ADD_FAILURE() << "803 made";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Попытка создать неизвестный компонент в модуле agreement. id = 803");
    }
}

TEST_F(AgreementModuleKva, TheTreeTakesTheNodeTypeWithItsCommandsAndConstructor) {
    IIniInfoProvider& provider = Ini();
    const TNodeTypeRec* type = provider.GetNodeTypes()->GetByID(kAgreementType);
    ASSERT_TRUE(type);
    EXPECT_EQ(type->Name, "agreement");
    EXPECT_EQ(type->Title, "Согласование");
    EXPECT_EQ(type->Image, 73);
    std::vector<int32_t> commands;
    for (int i = 0; i < type->Actions->Count(); ++i) {
        EXPECT_EQ(type->Actions->Get(i)->Module, "agreement");
        commands.push_back(type->Actions->Get(i)->Command);
    }
    EXPECT_EQ(commands, (std::vector<int32_t>{1, 2, 5}));
    std::vector<std::string> constructors;
    for (int i = 0; i < provider.GetConstructors()->Count(); ++i) {
        const TNodeConstructor* c = provider.GetConstructors()->GetByIndex(i);
        if (c->Module == "agreement" && c->NodeType == kAgreementType) constructors.push_back(c->Title + "/" + c->DefName);
    }
    EXPECT_EQ(constructors, std::vector<std::string>{"Согласование/Новое согласование"});
    const ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel.Get(), "metabase");
    ASSERT_TRUE(tree);
    const TKivNodeDrawInfo drawn = tree->GetNodeDrawInfo(kSettings);
    EXPECT_EQ(drawn.typeId, kAgreementType);
    EXPECT_EQ(drawn.imageId, 73);
    // The tree read every section of the module's ini: it names no section of it as invalid.
    const std::string log = test::TempLog::Read(log_->Dir() + "client.log");
    EXPECT_EQ(log.find("agreement.ini"), std::string::npos) << log;
}

TEST_F(AgreementModuleKva, AUserMakesASettingsNodeInTheTree) {
    // The demo's folder is the administrator's to change.
    LogIn("admin", kva::test::kAdminPassword);
    const ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel.Get(), "metabase");
    ASSERT_TRUE(tree);
    const double made = tree->CreateNode(kFolder, kAgreementType, "Новое согласование", nullptr);
    ASSERT_GT(made, 0);
    TKivNodeInfo info;
    ASSERT_TRUE(tree->GetNodeInfo(made, info, 0));
    EXPECT_EQ(info.NodeTypeID, kAgreementType);
    EXPECT_EQ(info.Text, "Новое согласование");
    EXPECT_EQ(tree->GetNodeDrawInfo(made).imageId, 73);
}

TEST_F(AgreementModuleKva, AFormsExportFindsTheModulesTwoComponents) {
    TXmlExporter exporter;
    exporter.Init(kernel.Get());
    std::vector<int32_t> types;
    for (const TComDescriptor& d : exporter.Components())
        if (d.Module == "agreement") types.push_back(d.TypeID);
    EXPECT_EQ(types, (std::vector<int32_t>{801, 802}));
}

}  // namespace
}  // namespace kiv
