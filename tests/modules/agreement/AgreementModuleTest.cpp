// The agreement module object over a kernel double: its identity and reference count, its name and
// version record, no named components, the node commands and their refusals, the one designer
// window through the designer's replaceable entries (made once, kept until destroyed, not kept
// when it cannot open a node), the component factories of 801 and 802 and the refusal of any
// other number, and the directory-record editor registered under its property type.
#include "modules/agreement/AgreementModule.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QObject>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../QtTestApp.h"
#include "../../rtl/KernelDouble.h"
#include "modules/agreement/design/ag_directoriesfrm.h"
#include "modules/agreement/design/pe_directory_rec.h"
#include "rtl/core/rtl.h"

namespace agreement {
namespace {

using kiv::ComPtr;

// The three creation calls give nothing because the tests only compare the factory's address with
// what the module hands back.
class FactoryDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::IComponentFactory> {
public:
    QObject* LoadRuntimeComponent(kiv::TCreationEnv&) override { return nullptr; }
    QObject* LoadDesignComponent(kiv::TCreationEnv&) override { return nullptr; }
    QObject* CreateDesignComponent(kiv::TCreationEnv&) override { return nullptr; }
};

// Stands for a replaced editor factory. It is recognised by its pointer, so making an editor gives
// null.
class EditorsDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::IPropertyEditorFactory> {
public:
    ComPtr<kiv::IPropertyEditor> CreatePropertyEditor(const kiv::TPropertyEditorEnv&) override { return nullptr; }
};

// Keeps each registration in call order, so a test can check the key, the factory and how many
// were made. Unregistering is ignored.
class RegistratorDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::IPropertyEditorRegistrator> {
public:
    // Held, as the inspector holds what it is given.
    std::vector<std::pair<std::string, ComPtr<kiv::IPropertyEditorFactory>>> registered;
    void RegisterPropertyEditor(const std::string& typeName, kiv::IPropertyEditorFactory* factory) override {
        // The reference taken here keeps a factory alive after RegisterPropertyEditors returns,
        // which lets the test look at its class and address afterwards.
        registered.emplace_back(typeName, ComPtr<kiv::IPropertyEditorFactory>(factory));
    }
    void UnregisterPropertyEditor(const std::string&) override {}
};

// Sets the two fields the module's decisions are tested on. The rest of the descriptor keeps its
// defaults.
kiv::TNodeDescriptor Node(double id, int32_t type) {
    kiv::TNodeDescriptor node;
    node.NodeID = id;
    node.NodeType = type;
    return node;
}

// A missing error becomes the text "no error", so a command that wrongly succeeds shows as a
// readable mismatch instead of a call through a null pointer.
std::string Refusal(const ComPtr<kiv::IError>& error) { return error ? error->GetMessage() : "no error"; }

// Gives each test a fresh module over a kernel double and replaces the designer's two entries with
// recording ones. The entries are set through free functions, not on the module, so they outlast a
// test unless TearDown resets them.
class AgreementModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        kiv::testing::App();
        module = ComPtr<TAgreementModule>(new TAgreementModule);
        module->Init(kernel.Get());
        // The first entry makes a window, the second opens a node in it. Both capture the fixture,
        // so they must be taken out again before the fixture is destroyed.
        SetAgreementDesignerWindow({[this](kiv::IKivoraKernel* k) {
                                        EXPECT_EQ(k, kernel.Get());
                                        // The vector keeps plain pointers that do not own. After a
                                        // window is deleted its entry stays, so the size still
                                        // counts the windows ever made.
                                        made.push_back(new QObject);
                                        return made.back();
                                    },
                                    [this](QObject* window, const kiv::TNodeDescriptor& node) {
                                        // The throw comes before the recording, so a refused node
                                        // does not appear in opened.
                                        if (node.NodeID == refusedNode) throw kiv::Exception("Узел занят");
                                        opened.emplace_back(window, node.NodeID);
                                    }});
    }
    void TearDown() override {
        // Released by hand while the entries and the vectors are still there. Left to the
        // destructor, members go in reverse order, and made and opened would be gone before the
        // module.
        module = nullptr;
        // Empty entries bring back the state in which the designer's commands answer that it is
        // not built yet.
        SetAgreementDesignerWindow({});
        // Empty makers make 801 and 802 refuse again and bring back the module's own record
        // editor.
        SetAgreementFactoryMakers({});
    }
    ComPtr<kiv::IError> Invoke(int32_t action, double node, int32_t type) {
        return module->Invoke(action, Node(node, type), {}, 0);
    }

    // Declared before the module, so it is destroyed after it.
    ComPtr<kiv::test::TKernelDouble> kernel = kiv::test::MakeKernelDouble();
    ComPtr<TAgreementModule> module;
    std::vector<QObject*> made;
    std::vector<std::pair<QObject*, double>> opened;
    // No test uses node -1, so nothing is refused until a test sets another number.
    double refusedNode = -1;
};

TEST_F(AgreementModuleTest, AnswersItsThreeInterfacesTheFirstAsItsIdentity) {
    // The raw pointer is kept to compare addresses. The ComPtr made after the count check takes
    // the first reference and with it the object's lifetime.
    auto* fresh = new TAgreementModule;
    EXPECT_EQ(fresh->RefCount(), 0) << "the count starts at 0";
    ComPtr<TAgreementModule> held(fresh);
    // The object has several interface bases, so the cast names the one through which IUnknown is
    // reached.
    ComPtr<kiv::IUnknown> identity = ComPtr<kiv::IUnknown>(static_cast<kiv::IDesignComponentProvider*>(fresh)).As<kiv::IUnknown>();
    // Asking for IUnknown has to give the same address each time, because that pointer is what
    // tells whether two interfaces belong to one object.
    EXPECT_EQ(identity.Get(), static_cast<kiv::IUnknown*>(static_cast<kiv::IDesignComponentProvider*>(fresh)));
    const ComPtr<kiv::IUnknown> base(static_cast<kiv::IDesignComponentProvider*>(fresh));
    // With several bases each interface has its own address within the object. Comparing with
    // static_cast shows that the query returns the adjusted pointer and not just the object's
    // start.
    EXPECT_EQ(base.As<kiv::IModule>().Get(), static_cast<kiv::IModule*>(fresh));
    EXPECT_EQ(base.As<kiv::INodeAction>().Get(), static_cast<kiv::INodeAction*>(fresh));
    EXPECT_EQ(base.As<kiv::IDesignComponentProvider>().Get(), static_cast<kiv::IDesignComponentProvider*>(fresh));
}

TEST_F(AgreementModuleTest, NamesItselfAndItsRuntimeLibraryAndOffersNoComponents) {
    EXPECT_EQ(module->InternalName(), "Согласование документов");
    const kiv::TVersionInformation version = module->GetVersionInformation();
    EXPECT_EQ(version.rtl_ver, 50000u);
    EXPECT_EQ(version.rtl_cooke, kiv::KivoraRtlCooke());
    EXPECT_EQ(version.rtl_ext_ver, 0u);
    EXPECT_EQ(version.rtl_ext_cooke, 0u);
    // Even the module's own name and its displayed title find nothing; the answer is null, not an
    // exception.
    for (const char* name : {"", "agreement", "Согласование документов", "datamodel"})
        EXPECT_EQ(module->GetComponent(name), nullptr) << name;
    // After Init and Done the kernel's component map is still empty, so the module leaves nothing
    // behind in it.
    module->Done();
    EXPECT_TRUE(kernel->components.empty());
}

// Commands 1, 2 and 5 of a settings node open its tab in the one designer window; any other
// command is refused whatever the type, and the commands on a node of another type too.
TEST_F(AgreementModuleTest, EveryCommandOfASettingsNodeOpensItInTheOneWindow) {
    struct Case {
        int32_t action;
        double node;
        int32_t type;
        const char* refusal;  // nullptr: opened
    };
    // The command is checked before the type: 4 on type 42 is wrong in both and is refused for its
    // command. Commands 0, 3, 4 and 6 lie right beside the accepted 1, 2 and 5. The last case
    // comes after a window exists, so a refusal is tried in that state too.
    const std::vector<Case> cases = {
        {3, 19001, 41, "Неизвестная команда (3) над узлом"}, {0, 19001, 41, "Неизвестная команда (0) над узлом"},
        {4, 19002, 42, "Неизвестная команда (4) над узлом"}, {6, 19001, 41, "Неизвестная команда (6) над узлом"},
        {1, 19003, 42, "Неизвестный тип (42) узла"},        {2, 19003, 12, "Неизвестный тип (12) узла"},
        {5, 19003, 0, "Неизвестный тип (0) узла"},
        {1, 19001, 41, nullptr},
        {2, 19005, 41, nullptr},
        {5, 19001, 41, nullptr},
        {7, 19005, 42, "Неизвестная команда (7) над узлом"},
    };
    std::vector<double> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.action) + " on " + std::to_string(c.type));
        // Counted before each call, since by the last case one window is already there and the
        // check is that none is added.
        const size_t windows = made.size();
        const ComPtr<kiv::IError> error = Invoke(c.action, c.node, c.type);
        if (c.refusal) {
            EXPECT_EQ(Refusal(error), c.refusal);
            EXPECT_EQ(made.size(), windows) << "no window for a refused command";
        } else {
            EXPECT_FALSE(error) << Refusal(error);
            expected.push_back(c.node);
        }
    }
    // Three commands were accepted, yet one window was made: the second and third reuse the first.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(module->DesignerForm(), made[0]);
    std::vector<double> nodes;
    for (const auto& [window, node] : opened) {
        EXPECT_EQ(window, made[0]);
        nodes.push_back(node);
    }
    // The list is 19001, 19005, 19001. A node asked for again is passed to the window again; the
    // module does not filter repeats.
    EXPECT_EQ(nodes, expected);
}

TEST_F(AgreementModuleTest, ADestroyedWindowIsForgottenAndTheNextCommandMakesAnother) {
    ASSERT_FALSE(Invoke(5, 19001, 41));
    ASSERT_EQ(made.size(), 1u);
    // Deleted from outside, without telling the module, which must then answer null and not the
    // old address.
    delete made[0];
    EXPECT_EQ(module->DesignerForm(), nullptr);
    ASSERT_FALSE(Invoke(1, 19005, 41));
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(module->DesignerForm(), made[1]);
    // The literal is a double so that the pair has the same type as the recorded ones.
    EXPECT_EQ(opened.back(), std::make_pair(made[1], 19005.0));
}

TEST_F(AgreementModuleTest, AWindowThatCannotOpenTheNodeIsNotKept) {
    refusedNode = 19009;
    QObject* gone = nullptr;
    // The exception thrown by the opening entry does not leave Invoke; it comes back as an error
    // object with the same text.
    EXPECT_EQ(Refusal(Invoke(5, 19009, 41)), "Узел занят");
    ASSERT_EQ(made.size(), 1u);
    gone = made[0];
    EXPECT_EQ(module->DesignerForm(), nullptr);
    // The failed window is not reused: this command makes a second one, so the count goes from 1
    // to 2.
    ASSERT_FALSE(Invoke(5, 19001, 41));
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NE(module->DesignerForm(), gone);
    // A kept window that refuses a node stays.
    EXPECT_EQ(Refusal(Invoke(5, 19009, 41)), "Узел занят");
    EXPECT_EQ(module->DesignerForm(), made[1]);
}

TEST_F(AgreementModuleTest, UntilTheDesignerIsBuiltItsCommandsSaySo) {
    // Takes out the entries SetUp put in. The refusal then has to come as an error object, with no
    // window made.
    SetAgreementDesignerWindow({});
    for (int32_t action : {1, 2, 5})
        EXPECT_EQ(Refusal(Invoke(action, 19001, 41)), "The agreement settings designer is not built yet") << action;
    EXPECT_EQ(module->DesignerForm(), nullptr);
}

TEST_F(AgreementModuleTest, MakesTheFactoriesOf801And802AndRefusesAnyOtherNumber) {
    // Two separate objects, so that swapping the makers of 801 and 802 would be noticed.
    ComPtr<FactoryDouble> component(new FactoryDouble), info(new FactoryDouble);
    std::vector<kiv::IKivoraKernel*> givenKernels;
    SetAgreementFactoryMakers({[&](kiv::IKivoraKernel* k) {
                                   givenKernels.push_back(k);
                                   return ComPtr<kiv::IComponentFactory>(component.Get());
                               },
                               [&](kiv::IKivoraKernel* k) {
                                   givenKernels.push_back(k);
                                   return ComPtr<kiv::IComponentFactory>(info.Get());
                               },
                               {}});
    EXPECT_EQ(module->GetComponentFactory(801).Get(), component.Get());
    EXPECT_EQ(module->GetComponentFactory(802).Get(), info.Get());
    // Each request calls its own maker once, and both are given the kernel passed to Init.
    EXPECT_EQ(givenKernels, (std::vector<kiv::IKivoraKernel*>{kernel.Get(), kernel.Get()}));
    // 800 and 803 are the neighbours of the accepted numbers, and -801 shows that the sign counts.
    // Unlike Invoke, which returns an error, this method throws.
    for (int32_t other : {803, 800, 0, 101, -801}) {
        try {
            module->GetComponentFactory(other);
            ADD_FAILURE() << other << " made";
        } catch (const kiv::Exception& e) {
            EXPECT_EQ(e.Message(),
                      "Попытка создать неизвестный компонент в модуле agreement. id = " + std::to_string(other));
        }
    }
}

// SetUp replaces no makers, so the module is in its default state here, and each number has its
// own text.
TEST_F(AgreementModuleTest, UntilTheComponentsAreBuiltTheirFactoriesSaySo) {
    const std::pair<int32_t, const char*> refusals[] = {
        {801, "The agreement component's factory is not built yet"},
        {802, "The documents-info component's factory is not built yet"}};
    for (const auto& [type, text] : refusals) {
        try {
            module->GetComponentFactory(type);
            ADD_FAILURE() << type << " made";
        } catch (const kiv::Exception& e) {
            EXPECT_EQ(e.Message(), text);
        }
    }
}

TEST_F(AgreementModuleTest, RegistersTheDirectoryRecordEditorUnderItsPropertyType) {
    ComPtr<RegistratorDouble> registrator(new RegistratorDouble);
    module->RegisterPropertyEditors(registrator.Get());
    ASSERT_EQ(registrator->registered.size(), 1u) << "the module's own record editor by default";
    EXPECT_NE(dynamic_cast<TDirectoryRecordPropertyEditorFactory*>(registrator->registered[0].second.Get()), nullptr);
    // Emptied so that the next registration is counted alone.
    registrator->registered.clear();

    ComPtr<EditorsDouble> editors(new EditorsDouble);
    kiv::IKivoraKernel* given = nullptr;
    // Only the third maker is given; the empty first two are not needed for registering editors.
    SetAgreementFactoryMakers({{}, {}, [&](kiv::IKivoraKernel* k) {
                                   given = k;
                                   return ComPtr<kiv::IPropertyEditorFactory>(editors.Get());
                               }});
    module->RegisterPropertyEditors(registrator.Get());
    ASSERT_EQ(registrator->registered.size(), 1u);
    EXPECT_EQ(registrator->registered[0].second.Get(), editors.Get());
    EXPECT_EQ(given, kernel.Get());
    // The key is the interface pointer's type as the reflection names it, its namespace left out.
    const std::string reflected = QMetaType::fromType<IDesignDirectoryRecord*>().name();
    // The text after the last "::" is kept, so agreement::IDesignDirectoryRecord* would give
    // IDesignDirectoryRecord*, with the star still part of the key.
    EXPECT_EQ(registrator->registered[0].first, reflected.substr(reflected.rfind("::") + 2));
    // A null registrator has to be accepted. The test passes when the call returns without an
    // exception or a crash.
    module->RegisterPropertyEditors(nullptr);
}

}  // namespace
}  // namespace agreement
