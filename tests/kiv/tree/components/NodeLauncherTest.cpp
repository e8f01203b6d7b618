// The node launcher over doubles of the node service, the parameter manager, the "datamodel"
// component and the modules: its stored form, its design actions, and what its run-time actions
// and script methods hand to the modules.
#include "kiv/tree/components/NodeLauncher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QPointer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../support/NullDesignerOperations.h"
#include "FormHostDouble.h"
#include "NodeServiceDouble.h"
#include "ParameterManagerDouble.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using test::TArgumentsDouble;
using test::TCalls;
using test::TParameterManager;
using test::TSyncDouble;

// Answers for every id with executed node 8 of type 11. That type has a module in the ini file
// while the run node's own type 20 has none, so a launch can reach the forms module only through
// the executed type.
class TRunNodes : public TImplements<TInterfacedObject, IRunNodeFactory> {
public:
    void GetRunNodeInfo(double id, TRunNodeInfo& info) override {
        info.runNodeID = id;
        info.executedNodeId = 8;
        info.executedNodeType = 11;
        info.initParamValues = values;
    }
    std::vector<uint8_t> values;
};

// The module of forms: launches and activations, noted.
class TFormsModule : public TImplements<TInterfacedObject, IObjectLauncher, IObjectActivator> {
public:
    void LaunchObject(const std::string& text, IUnknown* parameters, double nodeId, int32_t, int32_t, int32_t,
                      int32_t) override {
        launched.push_back(text + "#" + std::to_string(static_cast<int>(nodeId)));
        launchedWith = parameters;
    }
    void LaunchStoredObject(const std::string& caption, TTaggedReader&, int32_t, IUnknown* parameters,
                            double nodeId) override {
        launched.push_back("stored " + caption + "#" + std::to_string(static_cast<int>(nodeId)));
        launchedWith = parameters;
    }
    void Activate(TActivationDesc& desc) override { activations.push_back(desc); }
    std::vector<std::string> launched;
    IUnknown* launchedWith = nullptr;
    std::vector<TActivationDesc> activations;
};

// The module that runs the node types' commands.
class TCommandsModule : public TImplements<TInterfacedObject, INodeAction> {
public:
    ComPtr<IError> Invoke(int32_t command, const TNodeDescriptor& node, const std::string&, int32_t) noexcept override {
        invoked.push_back(std::to_string(command) + " " + node.Name + "#" +
                          std::to_string(static_cast<int>(node.NodeID)));
        return nullptr;
    }
    std::vector<std::string> invoked;
};

// A form whose datamodel the launch binds to.
class TForm : public TImplements<TComponentWithInterface, IDatamodelHolder> {
public:
    TForm() : TImplements(nullptr) {}
    IUnknown* GetDatamodel() override { return static_cast<IDatamodelHolder*>(this); }
};

// The datamodel a form designer designs, with its design side.
class TDesignDatamodel : public TImplements<TInterfacedObject, IDesignDatamodel> {
public:
    void Load(TTaggedReader&) override {}
    void Store(TTaggedWriter&) override {}
    void GetDatasource(int32_t, ComPtr<IDesignDatasource>& datasource) override { datasource = nullptr; }
    void CreateSearchParamMap(ComPtr<ISearchParamMap>& map) override { map = nullptr; }
    TParametersList* GetParamsList() override { return nullptr; }
};

// A form designer that hands out the datamodel it is given.
class TFormDesigner : public kivtest::NullDesignerOperations<TImplements<TComponentWithInterface, ICommonDesigner>> {
public:
    TFormDesigner() : NullDesignerOperations(nullptr) {}
    void SetModified() override {}
    int32_t GenerateID() override { return 0; }
    void GetDatamodel(ComPtr<IUnknown>& out) override { out = datamodel; }
    ComPtr<IUnknown> datamodel;
};

// The ids of the script and run nodes equal their type numbers, 19 and 20. The forms differ: node
// 7 is of type 11 and node 9 of type 15.
constexpr double kForm = 7, kOtherForm = 9, kScript = 19, kRunNode = 20;

class NodeLauncher : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::App(); }
    void SetUp() override {
        AddNode(kForm, 11, "Заказы", 500);
        AddNode(kOtherForm, 15, "Отчёт", 501);
        AddNode(kScript, 19, "Сценарий", 502);
        AddNode(kRunNode, 20, "Запуск заказов", 503);
        AddCommand(1, "open", "Открыть", 31);
        AddCommand(5, "edit", "Изменить", 32);
        AddCommand(119, "run", "Запустить", 33);
        // The order of the commands becomes the order of the actions, so action 1 of type 11 is
        // command 5. Type 15 has no run command, which gives the tests a command that exists but
        // is not among the type's actions.
        AddType(11, {1, 5, 119});
        AddType(15, {5});
        AddType(19, {5, 119});
        AddType(20, {119});
        // rec keeps pointers to the fixture's lists and the factory gets a pointer to rec, so all
        // three must outlive the factory and whatever it makes.
        rec.NodeTypes = &types;
        rec.Commands = &commands;
        kernel->components["parameter_manager"] = ComPtr<IUnknown>(static_cast<IParametersFactory*>(manager.Get()));
        kernel->components["datamodel"] = ComPtr<IUnknown>(static_cast<IRunNodeFactory*>(runNodes.Get()));
        kernel->modules["forms"] = ComPtr<IUnknown>(static_cast<IObjectLauncher*>(forms.Get()));
        kernel->modules["metabase"] = ComPtr<IUnknown>(static_cast<INodeAction*>(commandsModule.Get()));
        // The process id keeps test processes running side by side out of each other's folder,
        // which TearDown deletes.
        folder = ::testing::TempDir() + "nodelauncher-ini-" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        // Type 11 alone has a module section. Types 15, 19 and 20 therefore have no launcher
        // module, a difference the launch tests rely on.
        std::ofstream(folder + "/forms.ini") << "[module]\nname = forms\n[node_type]\nname = form\nid = 11\n";
        ComPtr<TIniLoader> ini(new TIniLoader);
        ini->LoadFromDirectory(folder);
        kernel->iniEnvironment = ComPtr<IIniEnvironment>(ini.Get());
        factory = ComPtr<IComponentFactory>(
            new TNodeLauncherClassFactory(kernel.Get(), static_cast<ITreeManipulator*>(nodes.Get()), &rec));
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    void AddNode(double id, int32_t type, const char* text, int32_t image) {
        TKivNodeInfo node;
        node.NodeID = id;
        node.NodeTypeID = type;
        node.Text = text;
        node.ImageID = image;
        node.NodePath = std::string("/") + text;
        nodes->nodes[id] = node;
    }
    void AddCommand(int32_t id, const char* name, const char* title, int32_t image) {
        TCommand* c = commands.Add();
        c->ID = id;
        c->Name = name;
        c->Title = title;
        c->Hint = std::string(title) + "!";
        c->Image = image;
    }
    void AddType(int32_t id, std::vector<int32_t> actionCommands) {
        TNodeTypeRec* type = types.Add();
        type->Id = id;
        for (int32_t command : actionCommands) {
            TNodeAction* a = type->Actions->Add();
            a->NodeType = id;
            a->Command = command;
            a->Module = "metabase";
        }
    }
    std::unique_ptr<TDtNodeLauncher> Design(double node) {
        TCreationEnv env;
        env.header.type_id = kNodeLauncherType;
        env.header.id = 4;
        std::unique_ptr<TDtNodeLauncher> launcher(static_cast<TDtNodeLauncher*>(factory->CreateDesignComponent(env)));
        // With 0 the setter is not called at all, so the launcher is in the state of a newly
        // created one.
        if (node != 0) launcher->SetNodeID(node);
        return launcher;
    }
    // Every store also checks that the header carries the type and the id 4 given at creation, so
    // the tests need to look at the property bytes only.
    std::vector<uint8_t> Stored(TDtNodeLauncher& launcher) {
        TMemoryTaggedWriter writer;
        TagComponentHeader header;
        launcher.StoreComponent(header, writer);
        EXPECT_EQ(header.type_id, kNodeLauncherType);
        EXPECT_EQ(header.id, 4);
        return writer.ToByteArray();
    }
    // The run-time launcher of a stored design launcher, on the form.
    std::unique_ptr<TRtNodeLauncher> Runtime(double node) {
        // The design launcher is a temporary that lasts until the end of this statement, long
        // enough to be stored and gone before the run-time one is loaded.
        const std::vector<uint8_t> bytes = Stored(*Design(node));
        TMemoryTaggedReader reader(bytes);
        TCreationEnv env;
        env.header.type_id = kNodeLauncherType;
        env.header.id = 4;
        env.reader = &reader;
        std::unique_ptr<TRtNodeLauncher> launcher(static_cast<TRtNodeLauncher*>(factory->LoadRuntimeComponent(env)));
        // The form is the parent because the synchronous launch looks there for a datamodel to
        // bind to. The launcher's unique_ptr ends with the test body, before the form, and a child
        // that is deleted takes itself off its parent's list.
        launcher->setParent(&form);
        return launcher;
    }

    // The manager is built with this list, so it has to be declared before it.
    TCalls calls;
    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    ComPtr<test::TNodes> nodes{new test::TNodes};
    ComPtr<TParameterManager> manager{new TParameterManager(calls)};
    ComPtr<TRunNodes> runNodes{new TRunNodes};
    ComPtr<TFormsModule> forms{new TFormsModule};
    ComPtr<TCommandsModule> commandsModule{new TCommandsModule};
    TNodeTypeList types;
    TCommandList commands;
    TIntfRec rec;
    std::string folder;
    ComPtr<IComponentFactory> factory;
    TForm form;
};

TEST_F(NodeLauncher, TheStoredFormHoldsTheNodeTheDescriptionAndAlwaysTheSynchronisation) {
    std::unique_ptr<TDtNodeLauncher> none = Design(0);
    std::vector<uint8_t> bytes = Stored(*none);
    // Tag 3, length 1 and the text "S" that the synchronisation object gives as its settings.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 1, 'S'})) << "no node: only tag 3";
    std::unique_ptr<TDtNodeLauncher> launcher = Design(kForm);
    launcher->description = "Д";
    bytes = Stored(*launcher);
    // Tag 1 is empty and is followed by tag 151 with the node id as a double: 7 is
    // 0x401c000000000000, written low byte first. Tag 2 holds the description, 0xc4 being the
    // letter Д in Windows-1251, and tag 3 the synchronisation.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 151, 8, 0, 0, 0, 0, 0, 0, 0x1c, 0x40, 2, 1, 0xc4, 3, 1, 'S'}));

    manager->lastSync->settings.clear();
    // The design launcher above has made calls of its own; cleared here, the list shows those of
    // the loading alone.
    calls.clear();
    TMemoryTaggedReader reader(bytes);
    TCreationEnv env;
    env.header.type_id = kNodeLauncherType;
    env.header.id = 4;
    env.reader = &reader;
    std::unique_ptr<TDtNodeLauncher> loaded(static_cast<TDtNodeLauncher*>(factory->LoadDesignComponent(env)));
    EXPECT_EQ(loaded->NodeID(), kForm);
    EXPECT_EQ(loaded->description, "Д");
    EXPECT_EQ(calls, (TCalls{"CreateDatasourcesSync", "LoadSync 3 S"}));
    EXPECT_EQ(Stored(*loaded), bytes);

    // Without a parameter manager the synchronisation's items are kept as they came.
    kernel->components.erase("parameter_manager");
    // Two items with the same tag, the second one empty. Both must come back in the same order, so
    // the items are kept as a list and are neither merged nor dropped.
    const std::vector<uint8_t> kept = {3, 2, 'x', 'y', 3, 0};
    TMemoryTaggedReader keptReader(kept);
    env.reader = &keptReader;
    std::unique_ptr<TDtNodeLauncher> bare(static_cast<TDtNodeLauncher*>(factory->LoadDesignComponent(env)));
    EXPECT_EQ(Stored(*bare), kept);
}

TEST_F(NodeLauncher, LoadedBindsTheSynchronisationToTheDesignersDatamodelWhenItHasADesignSide) {
    ComPtr<TDesignDatamodel> design(new TDesignDatamodel);
    enum Owner { kNoOwner, kPlainObject, kDesigner };
    // Each row goes one link further along the chain from owner to designer to datamodel to design
    // side. Binding needs the whole chain, so just the last row expects it, and the others must do
    // nothing without failing.
    const struct {
        const char* name;
        Owner owner;
        IUnknown* datamodel;
        bool bound;
    } cases[] = {
        {"no owner", kNoOwner, nullptr, false},
        {"an owner that is no designer", kPlainObject, nullptr, false},
        {"a designer without a datamodel", kDesigner, nullptr, false},
        {"a datamodel without a design side", kDesigner, static_cast<IRunNodeFactory*>(runNodes.Get()), false},
        {"the designed datamodel", kDesigner, static_cast<IDesignDatamodel*>(design.Get()), true},
    };
    for (const auto& c : cases) {
        QObject plain;
        TFormDesigner designer;
        designer.datamodel = ComPtr<IUnknown>(c.datamodel);
        std::unique_ptr<TDtNodeLauncher> launcher = Design(kForm);
        if (c.owner == kPlainObject) launcher->setParent(&plain);
        if (c.owner == kDesigner) launcher->setParent(&designer);
        // Creating the launcher has logged calls already, so the list is emptied right before the
        // one call under test.
        calls.clear();
        launcher->Loaded();
        EXPECT_EQ(calls, c.bound ? TCalls{"sync design bound"} : TCalls{}) << c.name;
        EXPECT_EQ(manager->lastSync->boundDesign, c.bound ? design.Get() : nullptr) << c.name;
        manager->lastSync->boundDesign = nullptr;
        // Takes the launcher off its parent again, leaving the unique_ptr as its one owner while
        // the designer goes away.
        launcher->setParent(nullptr);
    }

    // Without a parameter manager there is nothing to bind, and nothing fails.
    kernel->components.erase("parameter_manager");
    // The chain is complete this time, so the missing synchronisation object is the one reason why
    // nothing is bound.
    TFormDesigner designer;
    designer.datamodel = ComPtr<IUnknown>(static_cast<IDesignDatamodel*>(design.Get()));
    std::unique_ptr<TDtNodeLauncher> bare = Design(kForm);
    bare->setParent(&designer);
    calls.clear();
    bare->Loaded();
    EXPECT_TRUE(calls.empty());
    bare->setParent(nullptr);
}

TEST_F(NodeLauncher, DesignActionsAreTheTypesActionsAndTheSynchronousRun) {
    std::unique_ptr<TDtNodeLauncher> none = Design(0);
    EXPECT_EQ(none->GetActionCount(), 0);
    // 200 is the id of the synchronous run, which is offered just when there is a node.
    EXPECT_EQ(none->GetActionByID(200), nullptr);
    EXPECT_EQ(none->GetObjectName(), "Запуск узла");
    TPropOptions icon;
    none->GetPropOptions("", icon);
    EXPECT_EQ(icon.image_index, 19);

    std::unique_ptr<TDtNodeLauncher> launcher = Design(kForm);
    EXPECT_EQ(launcher->GetObjectName(), "Заказы");
    launcher->GetPropOptions("", icon);
    EXPECT_EQ(icon.image_index, 500);
    // Three actions from type 11 and the synchronous run after them.
    ASSERT_EQ(launcher->GetActionCount(), 4);
    struct Case {
        int32_t index;
        const char* name;
        int32_t image, id;
    } cases[] = {
        {0, "Открыть", 31, 0}, {1, "Изменить", 32, 1}, {2, "Запустить", 33, 2}, {3, "Запустить синхронно", 31, 200}};
    for (const Case& c : cases) {
        TActionInfo info;
        launcher->GetActionInfo(c.index, info);
        EXPECT_EQ(info.name, c.name) << c.index;
        EXPECT_EQ(info.image_index, c.image) << c.index;
        EXPECT_EQ(info.id, c.id) << c.index;
        auto* action = qobject_cast<TDtNodeLauncherAction*>(launcher->GetAction(c.index));
        ASSERT_NE(action, nullptr) << c.index;
        EXPECT_EQ(action->GetObjectName(), c.name);
        // The tag names the action by the id found above: 0, 1 and 2 for the type's actions and
        // 200 for the last one.
        EXPECT_EQ(action->GetActionTag().action_id, c.id == 200 ? 200 : c.index);
        EXPECT_EQ(action->GetActionTag().namespace_, 2);
        EXPECT_EQ(action->GetActionTag().component_id, 4);
    }
    EXPECT_EQ(launcher->GetActionByID(200), launcher->GetAction(3));
    TActionInfo untouched;
    untouched.name = "as it was";
    // Index 7 is past the last action; the record must be left as the caller filled it.
    launcher->GetActionInfo(7, untouched);
    EXPECT_EQ(untouched.name, "as it was");

    // A QPointer turns null when its object is deleted, so it can be asked about afterwards. The
    // synchronous run's action is held by a plain pointer, as it is expected to survive the
    // change.
    QPointer<QObject> edit = launcher->GetAction(1);
    QObject* runEx = launcher->GetActionByID(200);
    launcher->SetNodeID(kOtherForm);
    EXPECT_TRUE(edit.isNull()) << "a new node frees the design actions";
    // Type 15 has the edit action alone, and the synchronous run makes two.
    EXPECT_EQ(launcher->GetActionCount(), 2);
    EXPECT_EQ(launcher->GetActionByID(200), runEx) << "the synchronous run's object is kept";
    // No node with this id was added, so its record cannot be read. The former node 9 must not
    // stay behind: the id falls to 0 and the actions go with it.
    launcher->SetNodeID(12345);
    EXPECT_EQ(launcher->NodeID(), 0) << "a node that cannot be read leaves none";
    EXPECT_EQ(launcher->GetActionCount(), 0);
}

TEST_F(NodeLauncher, ScriptExecuteRunsACommandByNameOrTheSynchronousLaunch) {
    std::unique_ptr<TRtNodeLauncher> launcher = Runtime(kForm);
    const struct {
        TJavaScriptVars args;
        const char* error;
        std::vector<std::string> invoked;
    } cases[] = {
        {{TArgumentsDouble::Text("EDIT")}, "", {"5 Заказы#7"}},
        {{TArgumentsDouble::Text("missing")}, "Не найдено действия с таким именем у запускаемого узла", {}},
        {{TArgumentsDouble::Number(5)}, "Ошибка запуска узла: не задано имя действия", {}},
        {{TArgumentsDouble::Text("run"), TArgumentsDouble::Text("x")},
         "Ошибка запуска узла: не задано имя действия",
         {}},
    };
    for (const auto& c : cases) {
        commandsModule->invoked.clear();
        TArgumentsDouble args(c.args);
        launcher->__Execute(&args);
        EXPECT_EQ(args.error, c.error);
        EXPECT_EQ(commandsModule->invoked, c.invoked);
    }

    calls.clear();
    TArgumentsDouble none;
    launcher->__Execute(&none);
    EXPECT_EQ(none.error, "");
    EXPECT_EQ(forms->launched, (std::vector<std::string>{"Заказы#7"}));
    EXPECT_EQ(forms->launchedWith, manager->lastParameters.Get()) << "with the new parameter object";
    // The synchronisation is bound to the form's datamodel first; then the parameter object is
    // made and bound, and last it takes the values over. Taken any earlier, they would come from
    // an unbound synchronisation or have no parameter object to go into.
    EXPECT_EQ(calls, (TCalls{"sync bound", "CreateParameters", "bound", "TakeSync of the launcher"}));

    // Called without arguments as well, but for type 19 the synchronous run goes to its command
    // 119 in the commands module and not to a launcher.
    std::unique_ptr<TRtNodeLauncher> script = Runtime(kScript);
    commandsModule->invoked.clear();
    TArgumentsDouble run;
    script->__Execute(&run);
    EXPECT_EQ(commandsModule->invoked, (std::vector<std::string>{"119 Сценарий#19"})) << "type 19: the command run";
    std::unique_ptr<TRtNodeLauncher> other = Runtime(kOtherForm);
    // "run" is a known command, so there is no error as for "missing"; type 15 has no action for
    // it, so nothing is invoked either.
    TArgumentsDouble unused({TArgumentsDouble::Text("run")});
    commandsModule->invoked.clear();
    other->__Execute(&unused);
    EXPECT_EQ(unused.error, "");
    EXPECT_TRUE(commandsModule->invoked.empty()) << "a command no action of the type uses: nothing";
}

TEST_F(NodeLauncher, TheRunNodeLaunchesWhatItExecutesWithItsInitialValues) {
    std::unique_ptr<TRtNodeLauncher> launcher = Runtime(kRunNode);
    TMemoryTaggedWriter values;
    // One tagged item, enough to make the initial values non-empty; its text "v" turns up again in
    // the call list below.
    values.PutAnsi(5, "v");
    runNodes->values = values.ToByteArray();
    calls.clear();
    auto* action = qobject_cast<TNodeLauncherAction*>(launcher->GetAction(200));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->Execute());
    // The caption is that of run node 20, while the id is that of node 8, which it executes.
    EXPECT_EQ(forms->launched, (std::vector<std::string>{"Запуск заказов#8"})) << "the run node's own text";
    // The initial values are loaded before the synchronisation is taken over, and the double
    // reports a take-over after values under a name of its own, so swapping the two steps would
    // show here.
    EXPECT_EQ(calls, (TCalls{"sync bound", "CreateParameters", "bound", "LoadValues v",
                             "TakeSyncAfterValues of the launcher"}));
    // The same action is run again with empty values: a parameter object is still made and bound,
    // but the synchronisation is left out altogether. A form launched directly, as in the previous
    // test, does take it without any values.
    runNodes->values.clear();
    calls.clear();
    EXPECT_TRUE(action->Execute());
    EXPECT_EQ(calls, (TCalls{"CreateParameters", "bound"})) << "no values: no synchronisation";

    std::unique_ptr<TRtNodeLauncher> noType = Runtime(kOtherForm);
    // Type 15 has no section in the ini file, so no module can be found and the action reports
    // false instead of throwing.
    EXPECT_FALSE(qobject_cast<TNodeLauncherAction*>(noType->GetAction(200))->Execute())
        << "a type no module section names";
    // Run-time actions are counted from 0, so an index equal to their number gives null.
    EXPECT_EQ(noType->GetAction(1), nullptr) << "type 15 has one action";
    EXPECT_NE(noType->GetAction(0), nullptr);
}

TEST_F(NodeLauncher, ActivateHandsTheFunctionAndTheScriptObjectToTheTypesActivator) {
    kernel->modules["forms"] = ComPtr<IUnknown>(static_cast<IObjectActivator*>(forms.Get()));
    std::unique_ptr<TRtNodeLauncher> launcher = Runtime(kForm);
    TJavaScriptVar object;
    object.var_type = jvkTaggedObject;
    object.tagged_jso = {1, 2, 3};
    // The function name comes first and the script object second; the object's bytes must reach
    // the module unchanged.
    TArgumentsDouble full({TArgumentsDouble::Text("onOpen"), object});
    launcher->__Activate(&full);
    // A default variable holds no tagged bytes. The activation still takes place, but its argument
    // list is empty rather than holding one empty entry.
    TArgumentsDouble empty({TArgumentsDouble::Text("onOpen"), TJavaScriptVar{}});
    launcher->__Activate(&empty);
    ASSERT_EQ(forms->activations.size(), 2u);
    EXPECT_EQ(forms->activations[0].nodeId, kForm);
    EXPECT_EQ(forms->activations[0].jsFunction, "onOpen");
    ASSERT_EQ(forms->activations[0].args.size(), 1u);
    EXPECT_EQ(forms->activations[0].args[0].var_type, jvkTaggedObject);
    EXPECT_EQ(forms->activations[0].args[0].tagged_jso, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(forms->activations[1].args.empty()) << "an empty script object passes no args";
    std::unique_ptr<TRtNodeLauncher> none = Runtime(0);
    // The arguments are valid, so the missing node is what stops the call, and the count stays at
    // the two activations made before.
    TArgumentsDouble call({TArgumentsDouble::Text("f")});
    none->__Activate(&call);
    EXPECT_EQ(forms->activations.size(), 2u) << "without a node nothing happens";
}

}  // namespace
}  // namespace kiv
