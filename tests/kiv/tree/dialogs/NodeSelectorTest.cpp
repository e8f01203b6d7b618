// The node selector over a tree held in memory: what a run without Init shows, what a cancelled
// and a confirmed run leave, the names before the first run, the place of a window opened again
// and where the home node comes from.
#include "kiv/tree/dialogs/NodeSelector.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "../../../QtTestApp.h"
#include "../../TreeFrameDoubles.h"
#include "../TreeNodeFixture.h"
#include "rtl/gui/forms/TopLevelForm.h"

namespace kiv::test {
namespace {

// A form that shows a node.
class TNodeForm : public TTopLevelForm, public ITopLevelFormWithNode {
public:
    explicit TNodeForm(QWidget* owner, double node) : TTopLevelForm(owner), node_(node) {}
    double GetNodeID() noexcept override { return node_; }
    // Adds the one interface through which a form tells its node; other ids are left to the base
    // form.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == ITopLevelFormWithNode::IID) {
            *out = static_cast<ITopLevelFormWithNode*>(this);
            return S_OK;
        }
        return TTopLevelForm::QueryInterface(iid, out);
    }
    // AddRef and Release are reachable through the form and through the interface, so both routes
    // are led to the form's own counting.
    uint32_t AddRef() noexcept override { return TTopLevelForm::AddRef(); }
    uint32_t Release() noexcept override { return TTopLevelForm::Release(); }

private:
    double node_;
};

class NodeSelectorTest : public ::testing::Test {
protected:
    // The order of these members matters: the module is built on the tree, and the manipulator on
    // the module's executor and record.
    ComPtr<TPathTree> tree{new TPathTree};
    TModule module{tree.Get()};
    ComPtr<TManipulator> manipulator{new TManipulator(module.executor.get(), &module.rec)};
    ComPtr<TKernel> kernel{new TKernel};

    NodeSelectorTest() {
        kiv::testing::App();
        // This is static and outlives a test, so a pick confirmed in an earlier one would
        // otherwise carry over.
        TSelectNodeDialog::LastSelectedNodeID = 0;
        // 1 / 2 / 3 / 4 below the root, a table 9 in node 1 and a script type 10 beside node 1.
        for (int level = 1; level <= 4; ++level) tree->Add(level, level - 1, "level " + std::to_string(level));
        // The arguments are the id, the parent, the name and the type. Node 9 happens to have type
        // 9 as well, while node 20 has type 10.
        tree->Add(9, 1, "table", 9);
        tree->Add(20, 0, "script", 10);
        kernel->modules["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(manipulator.Get()));
    }
    ComPtr<TNodeSelector> Selector(double treeSelected = 0) {
        return ComPtr<TNodeSelector>(new TNodeSelector(kernel.Get(), &module.rec, treeSelected));
    }
    // Runs the selector while inside acts on its modal window, which then closes with OK or Cancel.
    static bool Run(INodeSelector* selector, const std::function<void(TSelectNodeDialog*)>& inside, bool ok) {
        // Execute blocks in a modal loop, so the timer is armed first and fires inside that loop.
        // Capturing by reference works because this function is still waiting in Execute when the
        // lambda runs.
        QTimer::singleShot(0, [&] {
            auto* d = dynamic_cast<TSelectNodeDialog*>(QApplication::activeModalWidget());
            if (!d) {
                ADD_FAILURE() << "no modal picker";
                // When the picker is not the active modal window it is still rejected, or Execute
                // would not return and the test would hang.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* any = dynamic_cast<TSelectNodeDialog*>(w)) any->reject();
                return;
            }
            inside(d);
            ok ? d->accept() : d->reject();
        });
        return selector->Execute();
    }
    // Gives -1 when no tree node is selected, which keeps that case apart from the root, whose id
    // is 0.
    static double Selected(TSelectNodeDialog* d) {
        auto* node = dynamic_cast<TKivNode*>(d->TreeGrid()->SelectedNode());
        return node ? node->ID : -1;
    }
    static void Select(TSelectNodeDialog* d, double id) {
        d->TreeGrid()->SetSelectedNode(d->RootNode()->Descendant(id));
        // A fatal failure leaves only this function, so the caller's lambda goes on and the window
        // is still closed.
        ASSERT_EQ(Selected(d), id);
    }
};

TEST_F(NodeSelectorTest, ExecuteWithoutInitShowsAllTypesFromTheTreesRoot) {
    ComPtr<TNodeSelector> selector = Selector();
    // Filled while the window is open and compared after the run has ended.
    std::vector<double> top;
    EXPECT_FALSE(Run(
        selector.Get(),
        [&](TSelectNodeDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Выберите элемент дерева"));
            EXPECT_TRUE(d->Filter().empty());
            EXPECT_EQ(d->RootNode()->ID, 0);
            EXPECT_EQ(Selected(d), 0);
            EXPECT_FALSE(d->edtNodeName->isVisible()) << "not for creating";
            for (int i = 0; i < d->RootNode()->Count(); ++i) top.push_back(d->RootNode()->Child(i)->ID);
            EXPECT_TRUE(d->btOK->isEnabled()) << "every type may be picked";
        },
        false));
    // Only the root's direct children are listed: the folder 1 and the script 20. Table 9 is
    // missing because it lies in node 1, not because of its type.
    EXPECT_EQ(top, (std::vector<double>{1, 20}));
    EXPECT_EQ(selector->NodeID(), 0);
}

TEST_F(NodeSelectorTest, ACancelKeepsTheStartNodeAndAnOkGivesTheChoice) {
    ComPtr<TNodeSelector> selector = Selector();
    // An empty type list means no filter, 3 is the start node, and false means the picker is not
    // for creating a node.
    ASSERT_TRUE(selector->Init({}, 3, false));
    EXPECT_FALSE(Run(
        selector.Get(),
        [&](TSelectNodeDialog* d) {
            EXPECT_EQ(Selected(d), 3) << "starts on the start node, its folders opened";
            // Moves away from the start node before cancelling, so a selection that leaked out
            // would show as 9.
            Select(d, 9);
        },
        false));
    // After a cancel the id falls back to the start node while the path and the name stay empty,
    // so the id alone does not show that something was picked.
    EXPECT_EQ(selector->NodeID(), 3);
    EXPECT_EQ(selector->NodePath(), "");
    EXPECT_EQ(selector->NodeName(), "") << "a cancel picks nothing";
    EXPECT_EQ(TSelectNodeDialog::LastSelectedNodeID, 0);

    std::string fullName;
    EXPECT_TRUE(Run(
        selector.Get(),
        [&](TSelectNodeDialog* d) {
            // The selection of 9 in the cancelled run is not remembered.
            EXPECT_EQ(Selected(d), 3) << "the start node again";
            Select(d, 2);
            fullName = d->RootNode()->Descendant(2)->FullName();
        },
        true));
    EXPECT_EQ(selector->NodeID(), 2);
    EXPECT_NE(fullName, "");
    EXPECT_EQ(selector->NodePath(), fullName);
    EXPECT_EQ(selector->NodeName(), "level 2");
    EXPECT_EQ(TSelectNodeDialog::LastSelectedNodeID, 2) << "the pick is the process's last";
    TKivNodeInfo info;
    // The details describe the confirmed pick: node 2 with its parent 1, and the same path as
    // NodePath.
    selector->GetNodeInfo(info);
    EXPECT_EQ(info.NodeID, 2);
    EXPECT_EQ(info.ParentID, 1);
    EXPECT_EQ(info.Text, "level 2");
    EXPECT_EQ(info.NodePath, fullName);
}

TEST_F(NodeSelectorTest, ATypeFilterAndARootLimitWhatMayBePicked) {
    ComPtr<TNodeSelector> selector = Selector();
    ASSERT_TRUE(selector->Init({9}, 0, true));
    // Makes node 1 the top of the window, so its neighbour, the script 20, is out of reach.
    selector->SetRootNode(1);
    EXPECT_TRUE(Run(
        selector.Get(),
        [&](TSelectNodeDialog* d) {
            EXPECT_EQ(d->RootNode()->ID, 1);
            EXPECT_EQ(d->Filter(), std::vector<int32_t>{9});
            EXPECT_TRUE(d->edtNodeName->isVisible()) << "for creating";
            // Folders stay in the tree and can be selected in spite of the filter, as the way to
            // the tables; they just cannot be confirmed.
            Select(d, 2);
            // The button follows the selection only once events have been processed, so checking
            // it straight after Select would be too early.
            QCoreApplication::processEvents();
            EXPECT_FALSE(d->btOK->isEnabled()) << "a folder is not of the type";
            Select(d, 9);
            QCoreApplication::processEvents();
            EXPECT_TRUE(d->btOK->isEnabled());
            d->edtNodeName->setText(QStringLiteral("Новый узел"));
        },
        true));
    EXPECT_EQ(selector->NodeID(), 9);
    EXPECT_EQ(selector->UserTypedNodeName(), "Новый узел");
}

TEST_F(NodeSelectorTest, NamesAreEmptyBeforeTheFirstExecute) {
    ComPtr<TNodeSelector> selector = Selector();
    EXPECT_EQ(selector->NodeName(), "");
    EXPECT_EQ(selector->UserTypedNodeName(), "");
    EXPECT_EQ(selector->NodePath(), "");
    TKivNodeInfo info;
    // Old values are planted so that the check proves the record is cleared and not merely left
    // untouched.
    info.NodeID = 77;
    info.Text = "stale";
    selector->GetNodeInfo(info);
    EXPECT_EQ(info.NodeID, 0);
    EXPECT_EQ(info.Text, "");
}

TEST_F(NodeSelectorTest, ASecondExecuteOpensWhereTheFirstWindowWas) {
    ComPtr<TNodeSelector> selector = Selector();
    const QRect moved(123, 77, 450, 420);
    // The run is cancelled, which shows that the place is kept without a confirmed pick.
    Run(
        selector.Get(), [&](TSelectNodeDialog* d) { d->setGeometry(moved); }, false);
    QRect again;
    Run(
        selector.Get(), [&](TSelectNodeDialog* d) { again = d->geometry(); }, false);
    EXPECT_EQ(again, moved);
    QRect first;
    // The temporary selector lives until the end of the full expression, so it outlasts the run.
    Run(
        Selector().Get(), [&](TSelectNodeDialog* d) { first = d->geometry(); }, false);
    EXPECT_EQ(first.size(), QSize(392, 393)) << "a new selector opens at the window's own size";
}

TEST_F(NodeSelectorTest, TheHomeNodeComesFromTheActiveFormUnlessSet) {
    // The node selected in the tree window is where a picker without a start node begins.
    ComPtr<TNodeSelector> selector = Selector(2);
    // Runs a picker, cancels it and returns the home node it saw. The action must be visible
    // exactly when that node is not 0. If the window never came up, seen stays -1 and shown false,
    // and the comparison fails.
    auto home = [&](INodeSelector* s) {
        double seen = -1;
        bool shown = false;
        Run(
            s,
            [&](TSelectNodeDialog* d) {
                seen = d->HomeNodeID;
                shown = d->action_goto_home->isVisible();
            },
            false);
        EXPECT_EQ(shown, seen != 0);
        return seen;
    };
    EXPECT_EQ(home(selector.Get()), 0) << "no form";

    auto* form = TTopLevelForm::CreateAsTopLevelForm<TNodeForm>(4.0);
    form->Show();
    form->window()->activateWindow();
    // Makes the form active directly, as activateWindow is only a request to the window system;
    // the picker takes its home node from the active form.
    QApplication::setActiveWindow(form->window());
    ASSERT_EQ(GetTopLevelForm(), form);
    EXPECT_EQ(home(selector.Get()), 4);
    // A home node set explicitly wins over the active form, which still offers 4.
    selector->SetHomeNode(3);
    EXPECT_EQ(home(selector.Get()), 3);
    // Deletes the whole window with the form in it, so that no active form is left for what
    // follows.
    delete form->window();

    double start = -1;
    // With no last pick to start from, the 2 expected below can only come from the node selected
    // in the tree window.
    TSelectNodeDialog::LastSelectedNodeID = 0;
    Run(
        Selector(2).Get(), [&](TSelectNodeDialog* d) { start = Selected(d); }, false);
    EXPECT_EQ(start, 2);
}

}  // namespace
}  // namespace kiv::test
