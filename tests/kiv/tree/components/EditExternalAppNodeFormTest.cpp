// The external-application node's editor over a node service double: which start command a start
// node gives, how the start node is shown, and what OK is enabled by.
#include "kiv/tree/components/EditExternalAppNodeForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <map>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "NodeServiceDouble.h"

namespace kiv {
namespace {

// Fixture that drives one editor against a kernel double whose tree service is the nodes double.
// Members are destroyed in reverse order, so the editor goes before the services it was given.
class EditExternalAppNodeForm : public ::testing::Test {
protected:
    // The editor is a member: the application comes before any fixture.
    static void SetUpTestSuite() { testing::App(); }
    void SetUp() override {
        TKivNodeInfo form;
        form.NodeID = 7;
        form.Text = "Заказы";
        form.NodePath = "/Проекты/Заказы";
        // Node 7 is the one node the double knows; the tests use 8 as an id that cannot be read.
        nodes->nodes[7] = form;
        // The component map holds IUnknown pointers, so the double is handed over through its
        // ITreeManipulator base. SetUp runs after the members are built and before a test calls
        // Show, so the editor has its kernel by then.
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(nodes.Get()));
        editor.kernel = ComPtr<IKivoraKernel>(kernel.Get());
    }
    // The editor showing a second client's content with that start node and command.
    void Show(double node, int32_t command) {
        editor.app->app_type = eatKivora;
        editor.app->kiv_node_id = node;
        editor.app->kiv_node_action = command;
        editor.ShowComponent();
    }

    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    ComPtr<test::TNodes> nodes{new test::TNodes};
    TEditExternalAppNodeForm editor;
};

// Of the node's commands, 1 and 119 count and the last of them in list order wins: 1, 119, 5 gives
// 119, while 119, 5, 1 gives 1. When neither is listed, the stored command stays, so 5, 4 with 42
// stored gives 42.
TEST_F(EditExternalAppNodeForm, TheStartCommandIsTheLastRunOrOpenOfTheNodesList) {
    const struct {
        TKivNodeActionArray list;
        int32_t stored;
        int32_t expected;
    } cases[] = {
        {{{1, "", ""}, {119, "", ""}, {5, "", ""}}, -1, 119},
        {{{119, "", ""}, {5, "", ""}, {1, "", ""}}, -1, 1},
        {{{5, "", ""}, {4, "", ""}}, 42, 42},
        {{}, -1, -1},
    };
    for (const auto& c : cases) {
        // The list has to be in place before Show, because loading the component is what picks the
        // command.
        nodes->actions[7] = c.list;
        Show(7, c.stored);
        EXPECT_EQ(editor.FStartNodeCommand, c.expected) << c.list.size() << " commands";
    }
}

TEST_F(EditExternalAppNodeForm, TheStartNodeShowsItsPathAndAnUnreadableOneLeavesTheEdit) {
    Show(7, -1);
    EXPECT_EQ(editor.SelectedNodeEdit->text().toStdString(), "/Проекты/Заказы");
    EXPECT_EQ(editor.SelectedNodeEdit->toolTip().toStdString(), "Заказы");
    // For eatKivora the type box and the page stack both stand at index 1, so the page shown
    // follows the type.
    EXPECT_EQ(editor.AppTypeCombo->currentIndex(), 1);
    EXPECT_EQ(editor.Pages->currentIndex(), 1);
    // Nothing clears the edit between the two calls, so the path expected next is the one left by
    // node 7.
    Show(8, -1);
    EXPECT_EQ(editor.SelectedNodeEdit->text().toStdString(), "/Проекты/Заказы") << "node 8 cannot be read";
    EXPECT_EQ(editor.FStartNodeID, 8) << "its id stays";
    // Id 0 stands for no start node and does clear the edit, unlike an id that fails to read.
    Show(0, -1);
    EXPECT_TRUE(editor.SelectedNodeEdit->text().isEmpty());
}

TEST_F(EditExternalAppNodeForm, OkFollowsTheChangesOfTheShownPageOnly) {
    Show(0, -1);
    // Called by hand here and in the loop, since assigning a field such as FStartNodeID emits no
    // widget signal that could refresh the button.
    editor.UpdateOkButton();
    EXPECT_FALSE(editor.OkButton->isEnabled()) << "as loaded";
    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; the editor comes
        // in as the argument.
        void (*change)(TEditExternalAppNodeForm&);
        bool enables;
    } cases[] = {
        {"server", [](TEditExternalAppNodeForm& f) { f.ServerEdit->setText("h"); }, true},
        {"database", [](TEditExternalAppNodeForm& f) { f.DatabaseEdit->setText("d"); }, true},
        {"login dialog", [](TEditExternalAppNodeForm& f) { f.ShowLoginCheckBox->setChecked(false); }, true},
        {"start node", [](TEditExternalAppNodeForm& f) { f.FStartNodeID = 7; }, true},
        {"a blank is a change", [](TEditExternalAppNodeForm& f) { f.ServerEdit->setText(" "); }, true},
        {"the other page's program", [](TEditExternalAppNodeForm& f) { f.AppEdit->setText("/bin/true"); }, false},
    };
    for (const auto& c : cases) {
        // Reloading resets the controls and the state they are compared with, so one case's change
        // cannot enable OK for the next. The last case edits the outside program's path while the
        // other page is shown, and OK must stay off.
        Show(0, -1);
        c.change(editor);
        editor.UpdateOkButton();
        EXPECT_EQ(editor.OkButton->isEnabled(), c.enables) << c.what;
    }
}

TEST_F(EditExternalAppNodeForm, ApplyingKeepsTheCommandLineAsTypedAndDropsTheStoredLogin) {
    editor.app->app_type = eatExternal;
    // Starts from a component with a login of its own, so the checks below can see it being
    // dropped.
    editor.app->kiv_user_from_con = false;
    editor.app->kiv_user = "petrov";
    editor.app->kiv_password = "secret";
    editor.ShowComponent();
    editor.AppEdit->setText("  /bin/echo ");
    editor.AppParamEdit->setText("  'a  b' ");
    editor.AppFolderEdit->setText(" /tmp ");
    // Moves the controls into the component. Path and folder are trimmed, the command line is not,
    // since its blanks and quotes belong to the arguments. The login switches to the current user
    // and the stored name is emptied.
    editor.ApplyControls();
    EXPECT_EQ(editor.app->app_name, "/bin/echo");
    EXPECT_EQ(editor.app->app_param, "  'a  b' ");
    EXPECT_EQ(editor.app->app_folder, "/tmp");
    EXPECT_TRUE(editor.app->kiv_user_from_con);
    EXPECT_TRUE(editor.app->kiv_user.empty());
    TMemoryTaggedWriter writer;
    editor.app->Store(writer);
    // The node's content: the bare property stream, no header and no nesting.
    const std::vector<uint8_t> expected = {
        11, 4, 0,    0,    0,    0,                               // an outside program
        1,  9, '/',  'b',  'i',  'n',  '/', 'e', 'c', 'h',  'o',  // its path
        2,  9, ' ',  ' ',  '\'', 'a',  ' ', ' ', 'b', '\'', ' ',  // its command line as typed
        3,  4, '/',  't',  'm',  'p',                             // its folder
        16, 1, 1,                                                 // UseSelfDB
        14, 8, 0,    0,    0,    0,    0,   0,   0,   0,          // no start node
        15, 4, 0xff, 0xff, 0xff, 0xff,                            // no start command
        7,  1, 1,                                                 // the current user
        10, 1, 1};                                                // the login dialog
    EXPECT_EQ(writer.ToByteArray(), expected);
    TMemoryTaggedReader reader(writer.ToByteArray());
    // A zero tag ends the loop. GetBytes must consume the value even though it is not looked at,
    // or the next NextTag would not stand at a tag.
    while (TBinTag tag = reader.NextTag()) {
        EXPECT_NE(tag, 8) << "no user is stored";
        EXPECT_NE(tag, 9) << "no password is stored";
        reader.GetBytes();
    }
}

}  // namespace
}  // namespace kiv
