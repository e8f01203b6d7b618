// The node launcher against kva's demo tree with a test module of forms: the node's record comes
// from kva (request 1 through the module's request executor), its type's actions run through the
// test module's commands, the synchronous run through its launcher with the program's stand-in
// parameter manager, and activate through its activator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../KvaSession.h"
#include "../../TreeFrameDoubles.h"
#include "FormHostDouble.h"
#include "kiv/tree/components/NodeLauncher.h"
#include "rtl/standins/ParameterManager.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using test::TArgumentsDouble;

// The node id is a double, as ids are throughout the launcher's interfaces. The type is registered
// in SetUp, and the first test makes sure that the demo tree's node really has it.
constexpr double kOrdersForm = 102;
constexpr int32_t kFormType = 11;

// The test module of forms: commands, launches and activations, noted.
class TFormsModule : public TImplements<TInterfacedObject, INodeAction, IObjectLauncher, IObjectActivator> {
public:
    // A null error means success. The id is cast to int before it is printed, since std::to_string
    // of the double 102 would give "102.000000" and not "102".
    ComPtr<IError> Invoke(int32_t command, const TNodeDescriptor& node, const std::string&, int32_t) noexcept override {
        noted.push_back("command " + std::to_string(command) + " " + node.Name + "#" +
                        std::to_string(static_cast<int>(node.NodeID)) + " type " + std::to_string(node.NodeType));
        return nullptr;
    }
    void LaunchObject(const std::string& text, IUnknown*, double nodeId, int32_t, int32_t, int32_t, int32_t) override {
        noted.push_back("launch " + text + "#" + std::to_string(static_cast<int>(nodeId)));
    }
    void LaunchStoredObject(const std::string& caption, TTaggedReader&, int32_t, IUnknown*, double nodeId) override {
        noted.push_back("stored launch " + caption + "#" + std::to_string(static_cast<int>(nodeId)));
    }
    void Activate(TActivationDesc& desc) override {
        noted.push_back("activate " + desc.jsFunction + "#" + std::to_string(static_cast<int>(desc.nodeId)) + " args " +
                        std::to_string(desc.args.size()));
    }
    std::vector<std::string> noted;
};

class NodeLauncherKva : public ::testing::Test, protected test::TreeFrameRig {
protected:
    // Runs once for all tests of the suite, so they share one kva process and one session. The log
    // comes first because the library setup takes it, and the process must exist before a session
    // can be opened on it.
    static void SetUpTestSuite() {
        testing::App();
        log_ = new test::TempLog;
        kva_ = new kva::test::KvaProcess;
        test::UseKvaTestLibrary(*log_);
        session_ = test::OpenKvaSession(*kva_, strings_, arrays_, "user", kva::test::kUserPassword);
    }
    static void TearDownTestSuite() {
        // The session is closed and its reference given back while the process still runs. It is
        // null when opening failed, and the process and the log still have to be deleted then.
        if (session_) {
            session_->Close();
            session_->Release();
        }
        delete kva_;
        delete log_;
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a missing session is
        // reported here and not as a null access later.
        ASSERT_TRUE(session_);
        TNodeTypeRec* form = types.Add();
        form->Id = kFormType;
        // The type gets two actions, commands 1 and 119, both carried out by the module "forms".
        // The launcher finds an action by the command's name, so the names open and run are
        // registered for the same two ids below.
        for (int32_t command : {1, 119}) {
            TNodeAction* action = form->Actions->Add();
            action->NodeType = kFormType;
            action->Command = command;
            action->Module = "forms";
        }
        for (auto [id, name] : {std::pair<int32_t, const char*>{1, "open"}, {119, "run"}}) {
            TCommand* command = commands.Add();
            command->ID = id;
            command->Name = name;
            command->Title = name;
        }
        MakeFrame(session_, nullptr);
        kernel->modules["forms"] = ComPtr<IUnknown>(static_cast<INodeAction*>(forms.Get()));
        kernel->components["parameter_manager"] = ComPtr<IUnknown>(CreateStandInParametersFactory());
        const std::string folder = log_->Dir() + "launcher-ini";
        std::filesystem::create_directories(folder);
        // This file ties node type 11 to the module "forms", which is how a launch or an
        // activation finds its module; actions name theirs directly. The stream is a temporary
        // that closes at the end of the statement, so the file is complete before the folder is
        // loaded.
        std::ofstream(folder + "/forms.ini") << "[module]\nname = forms\n[node_type]\nname = form\nid = 11\n";
        ComPtr<TIniLoader> ini(new TIniLoader);
        ini->LoadFromDirectory(folder);
        kernel->iniEnvironment = ComPtr<IIniEnvironment>(ini.Get());
        factory = ComPtr<IComponentFactory>(
            new TNodeLauncherClassFactory(kernel.Get(), static_cast<ITreeManipulator*>(manipulator.Get()), &rec));
    }
    // The run-time launcher of a design launcher of that node, as the form stores and loads it.
    std::unique_ptr<TRtNodeLauncher> Runtime(double node) {
        TCreationEnv env;
        env.header.type_id = kNodeLauncherType;
        env.header.id = 1;
        std::unique_ptr<TDtNodeLauncher> design(static_cast<TDtNodeLauncher*>(factory->CreateDesignComponent(env)));
        // The node must be set before storing, because the run-time launcher learns it from the
        // stored bytes alone. The reader is added to the same environment afterwards, so both
        // sides carry the same type and id.
        design->SetNodeID(node);
        TMemoryTaggedWriter writer;
        TagComponentHeader header;
        design->StoreComponent(header, writer);
        TMemoryTaggedReader reader(writer.ToByteArray());
        env.reader = &reader;
        return std::unique_ptr<TRtNodeLauncher>(static_cast<TRtNodeLauncher*>(factory->LoadRuntimeComponent(env)));
    }

    static inline test::TempLog* log_ = nullptr;
    static inline kva::test::KvaProcess* kva_ = nullptr;
    static inline IKivoraSession* session_ = nullptr;
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;
    // Each test gets a new fixture object, so the notes start empty although the session is
    // shared.
    ComPtr<TFormsModule> forms{new TFormsModule};
    ComPtr<IComponentFactory> factory;
};

TEST_F(NodeLauncherKva, RunsTheFormsActionsByNameSynchronouslyAndActivatesIt) {
    TKivNodeInfo orders;
    // The node's text is asked from kva rather than written into the test, so the expected notes
    // follow whatever the demo tree calls it.
    ASSERT_TRUE(manipulator->GetNodeInfo(kOrdersForm, orders, 0));
    ASSERT_EQ(orders.NodeTypeID, kFormType);
    std::unique_ptr<TRtNodeLauncher> launcher = Runtime(kOrdersForm);
    EXPECT_EQ(launcher->NodeID(), kOrdersForm) << "read back from its stored form through kva";
    // One action for each of the type's two commands; the synchronous run is not counted among
    // them.
    ASSERT_EQ(launcher->actions.size(), 2u);

    const std::string name = orders.Text + "#102";
    // The command is registered as "open", so this also shows that letter case does not matter.
    // The next call has no argument at all, which means the synchronous launch.
    TArgumentsDouble open({TArgumentsDouble::Text("Open")});
    launcher->__Execute(&open);
    TArgumentsDouble synchronous;
    launcher->__Execute(&synchronous);
    TArgumentsDouble missing({TArgumentsDouble::Text("print")});
    launcher->__Execute(&missing);
    TJavaScriptVar object;
    object.var_type = jvkTaggedObject;
    object.tagged_jso = {150, 0};
    TArgumentsDouble activate({TArgumentsDouble::Text("onShow"), object});
    // The same object under another of its interfaces, so the activation is added to the same list
    // of notes.
    kernel->modules["forms"] = ComPtr<IUnknown>(static_cast<IObjectActivator*>(forms.Get()));
    launcher->__Activate(&activate);
    EXPECT_EQ(open.error, "");
    EXPECT_EQ(synchronous.error, "");
    EXPECT_EQ(missing.error, "Не найдено действия с таким именем у запускаемого узла");
    EXPECT_EQ(activate.error, "");
    // The call with the unknown name has left no entry, and the rest stand in the order of the
    // calls.
    EXPECT_EQ(forms->noted, (std::vector<std::string>{"command 1 " + name + " type 11", "launch " + name,
                                                      "activate onShow#102 args 1"}));
}

TEST_F(NodeLauncherKva, ANodeTheUserCannotReadLeavesNoNode) {
    // No record can be had for this id, so the launcher ends up with node 0, the value for no
    // node. Running it is then silent and reports no script error.
    std::unique_ptr<TRtNodeLauncher> launcher = Runtime(987654);
    EXPECT_EQ(launcher->NodeID(), 0);
    EXPECT_TRUE(launcher->actions.empty());
    EXPECT_EQ(launcher->GetAction(0), nullptr);
    TArgumentsDouble none;
    launcher->__Execute(&none);
    EXPECT_EQ(none.error, "");
    EXPECT_TRUE(forms->noted.empty()) << "no node type names a module: nothing is launched";
}

}  // namespace
}  // namespace kiv
