// The build-up module object over a kernel double: its name and version record, its components by
// their exact names, the data providers it makes per ask, its two node commands through the
// designer's and the viewer's replaceable entries (the ids of the view command from the module's
// ini file), the component factory of type 101 and the module's property editors, and the
// assertion of a destruction while a reference is held.
#include "modules/buildup/BuildUpModule.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QToolBar>
#include <QWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../QtTestApp.h"
#include "../../rtl/KernelDouble.h"
#include "../../support/TestPaths.h"
#include "kiv/mainwindow/window/UIManager.h"
#include "modules/buildup/design/Bp_parameters_form.h"
#include "modules/buildup/design/Bp_pe_bp_form_id.h"
#include "modules/buildup/design/Bp_pe_bp_id.h"
#include "modules/buildup/viewer/Bp_Viewer.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/core/rtl.h"
#include "rtl/intf/kernel/xml_intf.h"
#include "rtl/intf/modules/Bp_intf.h"
#include "rtl/tools/settings/IniLoader.h"

namespace buildup {
namespace {

using kiv::ComPtr;

// Fixture that runs the module against a kernel double and swaps the viewer and designer entries
// for recorders. A command then leaves a trace in `viewed`, `made` or `pages` instead of opening a
// real window, and the tests compare those traces.
class BuildUpModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object comes first because Qt widgets and pixmaps cannot be made without
        // one.
        kiv::testing::App();
        kernel = kiv::test::MakeKernelDouble();
        module = ComPtr<TBuildUpModule>(new TBuildUpModule);
        SetBuildUpViewerShower([this](const TBuildUpViewerCall& call) { viewed.push_back(call); });
        // The first callable makes the window, the second is told which node to show in it.
        // Keeping them apart lets a test tell a new window from a further node in the same one.
        SetBpDesignerWindow({[this](kiv::IKivoraKernel* k) {
                                 made.push_back(new QObject);
                                 EXPECT_EQ(k, kernel.Get());
                                 return made.back();
                             },
                             [this](QObject* window, const kiv::TNodeDescriptor& node) {
                                 pages.push_back({window, node.NodeID});
                             }});
    }
    // The entries are set through free functions and outlive a single test, and the recorders
    // capture this fixture. They must be unset here, before the fixture's members are destroyed,
    // or a later command would write into a dead object.
    void TearDown() override {
        SetBuildUpViewerShower(nullptr);
        SetBpDesignerWindow({});
        SetBpPropertyEditorMakers(nullptr, nullptr);
    }
    // Kept out of SetUp so that a test can question the module before Init, or give the kernel its
    // ini environment first.
    void Start() { module->Init(kernel.Get()); }
    static kiv::TNodeDescriptor Node(double id, int32_t type) {
        kiv::TNodeDescriptor node;
        node.NodeID = id;
        node.NodeType = type;
        return node;
    }
    // The error's text, empty when the command gave none.
    std::string Refusal(int32_t command, const kiv::TNodeDescriptor& node) {
        // The last two arguments are arbitrary but not empty. The view test relies on this: it
        // expects an empty Path in the viewer's call although "sap" was passed here.
        const ComPtr<kiv::IError> error = module->Invoke(command, node, "sap", 7);
        return error ? error->GetMessage() : "";
    }
    // Asking any interface of an object for IUnknown must give the same pointer, so two interfaces
    // belong to one object exactly when these results are equal. The result holds a reference; a
    // caller that keeps just its Get() keeps a bare address.
    ComPtr<kiv::IUnknown> Identity(kiv::IUnknown* object) {
        ComPtr<kiv::IUnknown> self;
        EXPECT_EQ(object->QueryInterface(kiv::IUnknown::IID, reinterpret_cast<void**>(self.Put())), kiv::S_OK);
        return self;
    }

    // Members are destroyed in reverse order: the record vectors go first, then the module, and
    // the kernel double last, so the kernel is still there while the module is being destroyed.
    ComPtr<kiv::test::TKernelDouble> kernel;
    ComPtr<TBuildUpModule> module;
    std::vector<TBuildUpViewerCall> viewed;
    std::vector<QObject*> made;
    // The window is kept as an address for comparison, next to the node's id. An entry may name a
    // window that has since been deleted, so do not dereference it.
    std::vector<std::pair<QObject*, double>> pages;
};

TEST_F(BuildUpModuleTest, ItsNameAndVersionRecordDoNotWaitForTheKernel) {
    // Asked before Start on purpose: the name and the version record must be available while the
    // module has no kernel yet.
    EXPECT_EQ(module->InternalName(), "buildup");
    const kiv::TVersionInformation version = module->GetVersionInformation();
    EXPECT_EQ(version.rtl_ver, 50000u);
    EXPECT_EQ(version.rtl_cooke, kiv::KivoraRtlCooke());
    EXPECT_EQ(version.rtl_ext_ver, 0u) << "the extension fields are not written";
    EXPECT_EQ(version.rtl_ext_cooke, 0u);
    EXPECT_TRUE(kiv::CheckVersion(version, kiv::RtlVersionInformation()));
    Start();
    EXPECT_EQ(module->InternalName(), "buildup");
    EXPECT_EQ(module->Global.Kernel.Get(), kernel.Get()) << "Init keeps the kernel";
}

TEST_F(BuildUpModuleTest, AnswersItsThreeInterfacesAsOneObject) {
    const ComPtr<kiv::IUnknown> self = Identity(static_cast<kiv::IModule*>(module.Get()));
    // The comparison is by address, so the cast names the interface whose IUnknown is expected to
    // be the identity. Changing the order of the module's base interfaces would show up here.
    EXPECT_EQ(self.Get(), static_cast<kiv::IUnknown*>(static_cast<kiv::IDesignComponentProvider*>(module.Get())))
        << "the first interface is the identity";
    const ComPtr<kiv::IModule> asModule = self.As<kiv::IModule>();
    const ComPtr<kiv::INodeAction> asAction = self.As<kiv::INodeAction>();
    const ComPtr<kiv::IDesignComponentProvider> asProvider = self.As<kiv::IDesignComponentProvider>();
    ASSERT_TRUE(asModule && asAction && asProvider);
    for (kiv::IUnknown* part :
         {static_cast<kiv::IUnknown*>(asModule.Get()), static_cast<kiv::IUnknown*>(asAction.Get()),
          static_cast<kiv::IUnknown*>(asProvider.Get())})
        EXPECT_EQ(Identity(part).Get(), self.Get());
    // An interface the module does not support gives an empty pointer, not an exception.
    EXPECT_FALSE(self.As<kiv::ITagDefinitor>());
}

TEST_F(BuildUpModuleTest, ComponentsByTheirExactNames) {
    Start();
    const ComPtr<kiv::IUnknown> self = Identity(static_cast<kiv::IModule*>(module.Get()));
    // The lookup is case sensitive: "Buildup_Manager" differs from a known name in case alone and
    // gives nothing. An unknown or empty name gives a null pointer rather than an error.
    const struct {
        const char* name;
        bool given;
    } cases[] = {{"buildup_manager", true},  {"buildup_factory", true}, {"Buildup_Manager", false},
                 {"BUILDUP_FACTORY", false}, {"buildup", false},        {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<bool>(module->GetComponent(c.name)), c.given);
    }
    const ComPtr<kiv::IUnknown> manager = module->GetComponent("buildup_manager");
    // The manager component is the module itself under another name, unlike the factory, which is
    // a separate object.
    EXPECT_EQ(manager.Get(), self.Get());
    EXPECT_TRUE(manager.As<kiv::IModule>());
    // Each ask makes a calculator of its own, answering the factory contract and freed with its
    // last reference.
    const ComPtr<kiv::IUnknown> first = module->GetComponent("buildup_factory");
    const ComPtr<kiv::IUnknown> second = module->GetComponent("buildup_factory");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_NE(first.Get(), self.Get());
    const ComPtr<kiv::IBuildUpFactory> factory = first.As<kiv::IBuildUpFactory>();
    ASSERT_TRUE(factory);
    // Starts at -1 so that a getter that writes nothing is noticed. The first calculator gives
    // back the 40544 it was set to; the second then overwrites the variable with its own untouched
    // 0.
    double date = -1;
    EXPECT_EQ(factory->SetDatePostRepair(40544), kiv::S_OK);
    EXPECT_EQ(factory->GetDatePostRepair(date), kiv::S_OK);
    EXPECT_EQ(date, 40544);
    EXPECT_EQ(second.As<kiv::IBuildUpFactory>()->GetDatePostRepair(date), kiv::S_OK);
    EXPECT_EQ(date, 0) << "the two calculators share nothing";
}

TEST_F(BuildUpModuleTest, TheFactorysCalculatorIsFreedByItsLastRelease) {
    Start();
    ComPtr<kiv::IUnknown> factory = module->GetComponent("buildup_factory");
    ASSERT_TRUE(factory);
    // The ComPtr holds the one reference, so AddRef returns 2 and the matching Release returns 1,
    // which leaves the count as it was for the Reset below.
    EXPECT_EQ(factory->AddRef(), 2u) << "the interface counts its holders";
    EXPECT_EQ(factory->Release(), 1u);
    // The reference taken by Identity ends with this statement, so the bare address does not keep
    // the calculator alive. After the Reset it is good for the IsLiveObject question alone.
    kiv::IUnknown* const object = Identity(factory.Get()).Get();
    ASSERT_TRUE(kiv::IsLiveObject(object));
    factory.Reset();
    EXPECT_FALSE(kiv::IsLiveObject(object));
}

TEST_F(BuildUpModuleTest, EveryAskForAProviderMakesANewOne) {
    Start();
    const ComPtr<kiv::IUnknown> self = Identity(static_cast<kiv::IModule*>(module.Get()));
    for (const kiv::GUID* iid : {&kiv::IRuntimeDataProvider::IID, &kiv::IDesignDataProvider::IID}) {
        // Both results are held at once. If the first were released before the second ask, a new
        // object could get the same address and the comparison would mean nothing.
        ComPtr<kiv::IUnknown> first, second;
        ASSERT_EQ(module->QueryInterface(*iid, reinterpret_cast<void**>(first.Put())), kiv::S_OK);
        ASSERT_EQ(module->QueryInterface(*iid, reinterpret_cast<void**>(second.Put())), kiv::S_OK);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first.Get(), second.Get());
        // These two interfaces are answered by objects of their own, so going back to IUnknown
        // from a provider does not lead to the module.
        EXPECT_NE(Identity(first.Get()).Get(), self.Get());
    }
}

TEST_F(BuildUpModuleTest, AProviderLivesUntilBothTheModuleAndItsHolderLetGo) {
    Start();
    for (const kiv::GUID* iid : {&kiv::IRuntimeDataProvider::IID, &kiv::IDesignDataProvider::IID}) {
        // A module local to the loop, because the test has to destroy it while the fixture's own
        // stays in place.
        ComPtr<TBuildUpModule> owner(new TBuildUpModule);
        owner->Init(kernel.Get());
        ComPtr<kiv::IUnknown> provider;
        ASSERT_EQ(owner->QueryInterface(*iid, reinterpret_cast<void**>(provider.Put())), kiv::S_OK);
        // Taken as a bare address so that the test adds no reference of its own; otherwise the
        // provider would outlive both of its holders.
        kiv::IUnknown* const object = Identity(provider.Get()).Get();
        // The holder lets go first: the module's reference keeps the provider.
        provider.Reset();
        EXPECT_TRUE(kiv::IsLiveObject(object));
        owner.Reset();
        EXPECT_FALSE(kiv::IsLiveObject(object)) << "the module gave its reference back";
        // The module goes first: the holder's reference keeps it.
        owner = ComPtr<TBuildUpModule>(new TBuildUpModule);
        owner->Init(kernel.Get());
        ASSERT_EQ(owner->QueryInterface(*iid, reinterpret_cast<void**>(provider.Put())), kiv::S_OK);
        kiv::IUnknown* const held = Identity(provider.Get()).Get();
        owner.Reset();
        // The module has dropped its reference by now, so the provider's life depends on the
        // holder alone and ends with the next Reset.
        EXPECT_TRUE(kiv::IsLiveObject(held));
        provider.Reset();
        EXPECT_FALSE(kiv::IsLiveObject(held));
    }
}

TEST_F(BuildUpModuleTest, TheDesignCommandOpensOneDesignerForBuildUpNodesOnly) {
    Start();
    // The node type is checked before any window is made: type 12 is refused with its number in
    // the text, and `made` stays empty.
    EXPECT_EQ(Refusal(kDesignCommand, Node(300, 12)), "Неизвестный тип (12) узла");
    EXPECT_TRUE(made.empty()) << "no window for another type";
    EXPECT_EQ(Refusal(kDesignCommand, Node(301, kBuildUpNodeType)), "");
    EXPECT_EQ(Refusal(kDesignCommand, Node(302, kBuildUpNodeType)), "");
    ASSERT_EQ(made.size(), 1u) << "one window for the module";
    // The module hands out the very window the entry made, and the second command reused it: nodes
    // 301 and 302 both went to made[0].
    EXPECT_EQ(module->GetParametersForm(), made[0]);
    EXPECT_EQ(pages, (std::vector<std::pair<QObject*, double>>{{made[0], 301}, {made[0], 302}}));
    // Closing the window destroys it: the next command makes a new one.
    delete made[0];
    // The module must notice that its window was deleted from outside. If it kept the old pointer,
    // this command would pass a dead window to the second callable and `made` would stay at one.
    EXPECT_EQ(Refusal(kDesignCommand, Node(303, kBuildUpNodeType)), "");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(pages.back(), std::make_pair(made[1], 303.0));
    EXPECT_TRUE(viewed.empty());
}

TEST_F(BuildUpModuleTest, ByDefaultTheDesignCommandOpensTheDesignerWindow) {
    // An empty entry brings back the module's own designer, replacing the recorder installed by
    // SetUp.
    SetBpDesignerWindow({});
    Start();
    EXPECT_EQ(Refusal(kDesignCommand, Node(301, kBuildUpNodeType)), "");
    EXPECT_EQ(Refusal(kDesignCommand, Node(302, kBuildUpNodeType)), "");
    // QPointer turns null when its object is destroyed, which is what makes the last check of this
    // test possible; a plain pointer would dangle there.
    QPointer<TBpParametersForm> form = qobject_cast<TBpParametersForm*>(module->GetParametersForm());
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Global.Kernel.Get(), kernel.Get());
    kiv::designer::TTabInfoArray tabs;
    form->GetTabsInfo(tabs);
    // Two commands give one window with a tab for each node, in the order of the commands.
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].id, 301);
    EXPECT_EQ(tabs[1].id, 302);
    // The window goes with the module that serves it.
    module.Reset();
    EXPECT_TRUE(form.isNull());
}

TEST_F(BuildUpModuleTest, TheViewCommandShowsTheFixedRecordOfTheNode) {
    Start();
    EXPECT_EQ(Refusal(kViewCommand, Node(17021, kBuildUpNodeType)), "");
    EXPECT_EQ(Refusal(kViewCommand, Node(17022, kBuildUpNodeType)), "");
    ASSERT_EQ(viewed.size(), 2u);
    for (size_t i = 0; i < viewed.size(); ++i) {
        const TBuildUpViewerCall& call = viewed[i];
        EXPECT_EQ(call.Kernel, kernel.Get());
        EXPECT_EQ(call.FormID, 1);
        EXPECT_EQ(call.Host, nullptr);
        // The two commands named neighbouring nodes, so call 0 must carry 17021 and call 1 must
        // carry 17022, while the record shown is the same for both.
        EXPECT_EQ(call.NodeID, 17021 + static_cast<double>(i));
        EXPECT_TRUE(call.Path.empty());
        // Without the module's ini section: the module's own constants.
        EXPECT_EQ(call.TableID, kViewTableID);
        EXPECT_EQ(call.RecID, kViewRecordID);
    }
    EXPECT_TRUE(made.empty());
}

TEST_F(BuildUpModuleTest, TheProjectsIniNamesTheDemosEquipmentForTheViewCommand) {
    const ComPtr<kiv::TIniLoader> ini(new kiv::TIniLoader);
    // Loads the project's real ini directory, so a change to the table or record named there must
    // be matched by the numbers below. It is given to the kernel before Start, so the module finds
    // it however early it looks.
    ini->LoadFromDirectory(kivtest::SourceDir() + "/client/modules/buildup");
    kernel->iniEnvironment = ini;
    Start();
    EXPECT_EQ(Refusal(kViewCommand, Node(17021, kBuildUpNodeType)), "");
    ASSERT_EQ(viewed.size(), 1u);
    EXPECT_EQ(viewed[0].TableID, 17004) << "the demo's \"Оборудование\"";
    EXPECT_EQ(viewed[0].RecID, 1) << "its item E1";
}

// The windows of the designer and the viewer build their toolbars from the module's ini through
// the user-interface manager, with buttons that run the windows' own actions.
TEST_F(BuildUpModuleTest, TheModulesWindowsGetTheirToolbarsFromItsIni) {
    const ComPtr<kiv::TIniLoader> ini(new kiv::TIniLoader);
    ini->LoadFromDirectory(kivtest::SourceDir() + "/client/modules/buildup");
    kernel->iniEnvironment = ini;
    // Each row gives a window's name, the toolbar expected for it and the window's actions in
    // button order. Renaming any of these in the ini means changing the row too.
    const struct {
        const char* window;
        const char* toolbar;
        std::vector<std::pair<const char*, const char*>> actions;  // object name, text
    } windows[] = {
        {"buildup_parameters",
         "buildup_designer",
         {{"action_save", "Сохранить"}, {"action_table_wizard", "Создание таблиц по наработке"}}},
        {"bp_calculate", "buildup_viewer", {{"action_bp_calculate", "Расчет наработки"}}},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.window);
        QWidget form;
        // The dock and the actions get the form as parent, so Qt deletes them with it at the end
        // of each round.
        new kiv::TToolDock(kiv::tdsTop, &form);
        std::vector<QAction*> actions;
        int runs = 0;
        for (const auto& [name, text] : w.actions) {
            auto* action = new QAction(QString::fromUtf8(text), &form);
            action->setObjectName(name);
            QObject::connect(action, &QAction::triggered, [&runs] { ++runs; });
            actions.push_back(action);
        }
        // No Start in this test: the manager gets the ini from the kernel double, and the module
        // object takes no part. It is declared after the form, so it is destroyed before the form
        // it serves.
        const std::unique_ptr<kiv::TUIManager> manager = kiv::TUIManager::NewManager(nullptr, kernel.Get(), &form);
        manager->SetToolbarsMetrics(w.window, &actions, {});
        auto* bar = qobject_cast<QToolBar*>(manager->GetToolbarByName(w.toolbar));
        ASSERT_TRUE(bar);
        QStringList texts;
        for (QAction* item : bar->actions()) {
            texts << item->text();
            // Triggering the bar's item must reach the form's own action. A button with the right
            // text but no link to the action would leave `runs` short: the designer's bar has to
            // bring it to 2, the viewer's to 1.
            item->trigger();
        }
        QStringList expected;
        for (const auto& action : w.actions) expected << QString::fromUtf8(action.second);
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(runs, static_cast<int>(w.actions.size())) << "each button runs its action";
    }
}

TEST_F(BuildUpModuleTest, OtherCommandsAreRefusedWithTheirNumber) {
    Start();
    // The node has the right type, so the refusal can come from the command number alone.
    for (int32_t command : {0, 1, 2050, 2053}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Refusal(command, Node(1, kBuildUpNodeType)),
                  "Неизвестная команда (" + std::to_string(command) + ") над узлом");
    }
    EXPECT_TRUE(viewed.empty());
    EXPECT_TRUE(made.empty());
}

TEST_F(BuildUpModuleTest, TheFactoryOfComponentType101Only) {
    Start();
    const ComPtr<kiv::IComponentFactory> factory = module->GetComponentFactory(101);
    ASSERT_TRUE(factory);
    EXPECT_FALSE(ComPtr<kiv::IUnknown>(factory).As<kiv::ITagDefinitor>()) << "no tag definitions for the export";
    // The first factory is still held here, so an equal address could only mean that the same
    // object was given out twice.
    EXPECT_NE(module->GetComponentFactory(101).Get(), factory.Get()) << "a new factory per ask";
    // Both neighbours of 101 and zero: an unknown type throws with its id in the text, whereas an
    // unknown component name just gives null.
    for (int32_t type : {102, 100, 0}) {
        SCOPED_TRACE(type);
        try {
            module->GetComponentFactory(type);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Попытка создать неизвестный компонент в модуле наработка. id = " + std::to_string(type));
        }
    }
}

// Writes down each registration in order.
class TRecordingRegistrator : public kiv::TImplements<kiv::TInterfacedObject, kiv::IPropertyEditorRegistrator> {
public:
    std::vector<std::pair<std::string, kiv::IPropertyEditorFactory*>> registered;
    void RegisterPropertyEditor(const std::string& typeName, kiv::IPropertyEditorFactory* factory) override {
        registered.emplace_back(typeName, factory);
        kept.emplace_back(factory);  // as the inspector's registry keeps what it is given
    }
    // These references keep the factories alive after RegisterPropertyEditors returns. Without
    // them the bare pointers in `registered` might dangle before the tests cast or compare them.
    std::vector<ComPtr<kiv::IPropertyEditorFactory>> kept;
    void UnregisterPropertyEditor(const std::string&) override { ADD_FAILURE() << "nothing is unregistered"; }
};

TEST_F(BuildUpModuleTest, ItsTwoPropertyEditorsAreRegisteredInOrderOnceTheyExist) {
    Start();
    const ComPtr<TRecordingRegistrator> registrator(new TRecordingRegistrator);
    module->RegisterPropertyEditors(registrator.Get());
    ASSERT_EQ(registrator->registered.size(), 2u);
    EXPECT_EQ(registrator->registered[0].first, "TDesignBuildUpNodeID");
    // The cast gives null for any other factory class, so this checks which factory goes with
    // which type name, not merely that one was registered.
    EXPECT_NE(dynamic_cast<TBpIDPropertyEditorFactory*>(registrator->registered[0].second), nullptr);
    EXPECT_EQ(registrator->registered[1].first, "TDesignBuildUpFormID");
    EXPECT_NE(dynamic_cast<TBpFormIDPropertyEditorFactory*>(registrator->registered[1].second), nullptr);
    // Cleared together, so the second registration is compared from an empty list and no bare
    // pointer is left behind without its reference.
    registrator->registered.clear();
    registrator->kept.clear();

    // Makes no editor at all: the test compares the factories' addresses and never asks them for
    // an editor.
    const auto noEditor = [](kiv::IKivoraKernel*, const kiv::TPropertyEditorEnv&) {
        return ComPtr<kiv::IPropertyEditor>();
    };
    const ComPtr<kiv::IPropertyEditorFactory> nodeIds(new kiv::TPropertyEditorFactoryF(nullptr, noEditor));
    const ComPtr<kiv::IPropertyEditorFactory> formIds(new kiv::TPropertyEditorFactoryF(nullptr, noEditor));
    std::vector<kiv::IKivoraKernel*> kernels;
    // The makers capture locals of this test by reference, so they may be called only while its
    // body runs; TearDown removes them.
    SetBpPropertyEditorMakers(
        [&](kiv::IKivoraKernel* k) {
            kernels.push_back(k);
            return nodeIds;
        },
        [&](kiv::IKivoraKernel* k) {
            kernels.push_back(k);
            return formIds;
        });
    // The makers are asked anew at each registration, so replacements take effect on a module that
    // has already registered its editors once.
    module->RegisterPropertyEditors(registrator.Get());
    using Registered = std::vector<std::pair<std::string, kiv::IPropertyEditorFactory*>>;
    EXPECT_EQ(registrator->registered,
              (Registered{{"TDesignBuildUpNodeID", nodeIds.Get()}, {"TDesignBuildUpFormID", formIds.Get()}}));
    // Two entries, so each maker ran once, and both were given the kernel the module got from
    // Init.
    EXPECT_EQ(kernels, (std::vector<kiv::IKivoraKernel*>{kernel.Get(), kernel.Get()}));
}

TEST_F(BuildUpModuleTest, DestroyingItWhileAReferenceIsHeldAsserts) {
    // A plain pointer, because the test counts references by hand: the object starts at zero and
    // the AddRef below makes it one.
    auto* made = new TBuildUpModule;
    made->AddRef();
    try {
        made->Free();
        ADD_FAILURE() << "no assertion";
    } catch (const kiv::AssertNoRefsException& e) {
        // The message carries the number of references still held, here 1.
        EXPECT_NE(std::string(e.what()).find("1"), std::string::npos) << e.what();
    }
    // The failed Free left the object whole, so the reference can still be given back; the count
    // reaches zero and the object is freed in the ordinary way.
    EXPECT_EQ(made->Release(), 0u) << "the last release frees it";
}

TEST_F(BuildUpModuleTest, TheIconHasItsTwoSizesFromTheModulesResources) {
    const QIcon& icon = BuildUpIcon();
    // Equal addresses show that the icon is one shared object and not built again for each call.
    EXPECT_EQ(&BuildUpIcon(), &icon) << "read once";
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(32, 32))) << sizes.size();
    // Asks for the pixels as well, since a listed size does not by itself show that the image
    // could be drawn.
    EXPECT_FALSE(icon.pixmap(32, 32).toImage().isNull());
}

}  // namespace
}  // namespace buildup
