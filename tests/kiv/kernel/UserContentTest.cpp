/*
 * Checks which module command TUserContent starts and how it reads its stored form. The fixture
 * joins a kernel double, a fixed node tree and a module that records its invocations, using the
 * command declarations in the module text. A case then sets the fields of a fresh TUserContent,
 * calls Execute or ExecuteStartScript and compares the recorded invocations. The last test works
 * without a kernel: it builds a tagged byte stream and has ReadContent fill the same start fields.
 */
#include "kiv/kernel/UserContent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../StartDoubles.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using test::TInvoked;

// Node types folder 7, form 11 and module 24; commands open 1, view 3 and run 119.
const char kModule[] =
    "[module]\nname = testmod\n"
    "[node_type]\nname = folder\nid = 7\n"
    "[node_type]\nname = form\nid = 11\n"
    "[node_type]\nname = module\nid = 24\n"
    "[command]\nname = open\nid = 1\n"
    "[command]\nname = view\nid = 3\n"
    "[command]\nname = run\nid = 119\n"
    "[node_action]\nnode = form\ndefault = 1\ncommand = view\n"
    // "default" after "view": open is the folder's default.
    "[node_action]\nnode = folder\ncommand = view\ndefault = 1\ncommand = open\n"
    "[node_action]\nnode = folder\ncommand = run\n"
    "[node_action]\nnode = module\ncommand = open\ncommand = run\n"
    "[node_action]\nnode = module\ndefault = 1\ncommand = run\n";

class StartCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Keys are node ids and values are type ids: node 70 is a folder, 110 a form and 240 a
        // module. Node 999 is left out, so the cases can use it as the unknown one.
        tree_->types = {{70, 7}, {110, 11}, {240, 24}};
        test::FitStartNeighbours(*kernel_, tree_.Get(), module_.Get(), kModule);
    }

    ComPtr<test::TKernelDouble> kernel_ = test::MakeKernelDouble();
    ComPtr<test::TKnownNodes> tree_{new test::TKnownNodes};
    ComPtr<test::TRecordingModule> module_{new test::TRecordingModule};
};

TEST_F(StartCommands, TheStartNodesCommand) {
    // Action 0 asks for the type's default, so form node 110 gives command 3, its view. An
    // expected invocation lists command, node, node type, sap and options.
    const struct {
        const char* title;
        double node;
        int32_t action;
        std::vector<TInvoked> invoked;
    } cases[] = {
        {"a form's default", 110, 0, {{3, 110, 11, "p", 2}}},
        {"the default that follows \"default\"", 70, 0, {{1, 70, 7, "p", 2}}},
        {"a named command of a later section", 70, 119, {{119, 70, 7, "p", 2}}},
        {"a named command", 70, 3, {{3, 70, 7, "p", 2}}},
        {"a command the type lacks", 110, 5, {}},
        {"an unknown node", 999, 0, {}},
    };
    for (const auto& c : cases) {
        // The module double lives as long as the fixture, so records of the previous case would
        // otherwise count for this one.
        module_->invoked.clear();
        TUserContent content;
        content.start_node = c.node;
        content.start_action = c.action;
        content.sap = "p";
        content.nodeActionOptions = 2;
        // With raise_exception left alone, a missing command or node makes Execute return false
        // instead of throwing.
        EXPECT_EQ(content.Execute(kernel_.Get()), !c.invoked.empty()) << c.title;
        EXPECT_EQ(module_->invoked, c.invoked) << c.title;
        EXPECT_EQ(content.StartNodeType(), c.node == 999 ? 0 : tree_->types[c.node]) << c.title;
    }
}

TEST_F(StartCommands, CommandLineStartsRaise) {
    TUserContent content;
    content.start_node = 110;
    content.start_action = 5;
    // Turns the quiet false of "a command the type lacks" above into an exception for the same
    // node and action.
    content.raise_exception = true;
    try {
        content.Execute(kernel_.Get());
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Команда 5 не найдена");
    }
    EXPECT_TRUE(module_->invoked.empty());
}

TEST_F(StartCommands, TheStartScriptRunsCommand119Only) {
    const struct {
        double script;
        std::vector<TInvoked> invoked;
    } cases[] = {
        {240, {{119, 240, 24, "", 0}}},  // the module's "open" section is passed over, "default" ignored
        {70, {{119, 70, 7, "", 0}}},
        {110, {}},  // the form declares no run
        {999, {}},
    };
    for (const auto& c : cases) {
        module_->invoked.clear();
        TUserContent content;
        // Neither sap nor options are set, hence the "" and 0 in the expected invocations.
        content.start_script = c.script;
        content.ExecuteStartScript(kernel_.Get());
        EXPECT_EQ(module_->invoked, c.invoked) << c.script;
    }
}

// An item is an empty marker tag followed by the node id under tag 151, so the id belongs to the
// marker before it.
std::vector<uint8_t> NodeItem(TBinTag tag, double id) {
    TMemoryTaggedWriter w;
    w.PutEmpty(tag);
    w.PutDouble(151, id);
    return w.ToByteArray();
}

TEST(StoredStartContent, Items) {
    TMemoryTaggedWriter w;
    w.PutInt(9, 77);  // other tags are skipped
    // Each id is its tag times 100 (tag 2 gives 200), so an id stored in the wrong field shows up
    // at once.
    for (TBinTag tag : {1, 2, 4}) {
        const std::vector<uint8_t> item = NodeItem(tag, tag * 100.0);
        w.Write(item.data(), item.size());
    }
    w.PutInt(3, 119);
    TUserContent content;
    content.ReadContent(w.ToByteArray());
    EXPECT_EQ(content.root_node, 100);
    EXPECT_EQ(content.start_node, 200);
    EXPECT_EQ(content.start_script, 400);
    EXPECT_EQ(content.start_action, 119);

    TUserContent empty;
    empty.ReadContent({});
    EXPECT_EQ(empty.start_node, 0);
    // The action's unset value is -1 and not 0, because 0 already means the default command.
    EXPECT_EQ(empty.start_action, -1);
}

}  // namespace
}  // namespace kiv
