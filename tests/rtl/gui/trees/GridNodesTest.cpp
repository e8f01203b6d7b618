/*
 * Builds small node trees and checks three things: who frees a node, when a node may expand, and
 * whether the model's flat list of lines still matches the tree. Edits go to the nodes themselves;
 * an attached model follows them and keeps one line per shown node. ExpectedLines works that list
 * out from the tree and ActualLines reads what the model holds, so comparing the two after an edit
 * catches a drifted index. The closing case does this after each of many pseudo-random edits.
 */
#include "rtl/gui/trees/GridNodes.h"

#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <random>

#include "../support/TreeFixture.h"

namespace kiv {
namespace {

using testing::ActualLines;
using testing::CountingTreeModel;
using testing::ExpectedLines;
using testing::FixedGridModel;
using testing::Grow;
using testing::LazyNode;
using testing::MakeNode;

// A node that notes its own destruction.
class WatchedNode : public TGridNodeEx {
public:
    // The counter is borrowed and written in the destructor, so it has to outlive the node. The
    // cases below declare it before the nodes that use it.
    explicit WatchedNode(int* deaths) : deaths_(deaths) {}
    ~WatchedNode() override { ++*deaths_; }

private:
    int* deaths_;
};

// Member order matters. The model takes a reference to the grid, so the grid comes first. The root
// comes last and is destroyed first, while the model it may still be attached to is alive and can
// drop its nodes.
struct TreeFixture : ::testing::Test {
    FixedGridModel grid;
    CountingTreeModel tree{grid};
    std::unique_ptr<TGridNode> root{MakeNode("root")};

    void Attach() { tree.SetRootNode(root.get()); }
    // Compares the lines kept up to date edit by edit with a list derived from the tree as it
    // stands now.
    void ExpectIndexRight() { EXPECT_EQ(ActualLines(tree.Lines()), ExpectedLines(tree)); }
};

// Walks one node through three parents. The death counter tells a move, which leaves it alone,
// from a removal, which raises it.
TEST_F(TreeFixture, ParentsOwnTheirChildrenAndMovesDoNotFree) {
    int deaths = 0;
    auto* a = MakeNode("a");
    auto* b = MakeNode("b");
    auto* w = new WatchedNode(&deaths);
    root->AddChild(a);
    root->AddChild(b);
    a->AddChild(w);
    EXPECT_TRUE(root->IsParentOf(w));
    EXPECT_FALSE(b->IsParentOf(w));
    // A node does not count as its own parent, and null is accepted and gives false.
    EXPECT_FALSE(w->IsParentOf(w));
    EXPECT_FALSE(root->IsParentOf(nullptr));

    w->SetParent(b);  // moved, not freed
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(a->Count(), 0);
    EXPECT_EQ(b->IndexOf(w), 0);
    root->AddChildAt(w, 0);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(b->Count(), 0);
    EXPECT_EQ(root->IndexOf(w), 0);
    // Putting w in front shifts its new siblings: the order is w, a, b, so b goes from 1 to 2.
    EXPECT_EQ(root->IndexOf(b), 2);

    root->Delete(0);  // removing a child reference frees it
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(root->Count(), 2);

    auto* w2 = new WatchedNode(&deaths);
    b->AddChild(w2);
    root.reset();  // the subtree goes with its root
    // w2 hung two levels down, under b, so the count shows that freeing reaches deeper than the
    // root's direct children.
    EXPECT_EQ(deaths, 2);
}

TEST_F(TreeFixture, BrokenInvariantsAreAssertionFailures) {
    auto* a = MakeNode("a");
    root->AddChild(a);
    EXPECT_THROW(root->Items(1), EAssertionFailed);
    EXPECT_THROW(root->Items(-1), EAssertionFailed);
    // A node that became its own parent would close a loop, and walks down the tree would not end.
    EXPECT_THROW(a->SetParent(a), EAssertionFailed);
    QObject owner;
    // This node belongs to a QObject, which frees it at the end of the scope. A parent node would
    // be a second owner, so SetParent refuses and leaves Parent null.
    TGridNodeEx* owned = MakeNode("owned", &owner);
    EXPECT_THROW(owned->SetParent(a), EAssertionFailed);
    EXPECT_EQ(owned->Parent(), nullptr);
    Attach();
    // No BeginUpdate came before, so there is no bracket to close.
    EXPECT_THROW(tree.EndUpdate(), EAssertionFailed);
    // The cast reaches Assign through TArray. Copying one node's list of children into another
    // would leave two owners for the same nodes.
    EXPECT_THROW(static_cast<TArray&>(*root).Assign(*a), EAssertionFailed);
}

TEST(GridNode, AnOwnedRootIsFreedWithItsOwner) {
    int deaths = 0;
    auto owner = std::make_unique<QObject>();
    auto* n = new WatchedNode(&deaths);
    auto* early = new TGridNode(owner.get());
    delete early;  // freed by its creator first: the owner must not free it again
    auto* watched = new TGridNodeEx(owner.get());
    // The counting node hangs below the owned one, so its single death shows that the owner's
    // destructor took the whole subtree, once.
    watched->AddChild(n);
    owner.reset();
    EXPECT_EQ(deaths, 1);
}

TEST_F(TreeFixture, MoveUpAndDownStopAtTheEnds) {
    auto* a = MakeNode("a");
    auto* b = MakeNode("b");
    root->AddChild(a);
    root->AddChild(b);
    // The children need lines of their own here, otherwise a swap would not alter the list that
    // ExpectIndexRight compares.
    root->SetExpanded(true);
    Attach();
    EXPECT_FALSE(a->MoveUp());
    EXPECT_FALSE(b->MoveDown());
    // The root has no siblings to change places with, so the call reports false like a move at
    // either end.
    EXPECT_FALSE(root->MoveUp());
    EXPECT_EQ(root->IndexOf(a), 0);
    EXPECT_TRUE(b->MoveUp());
    EXPECT_EQ(root->IndexOf(b), 0);
    ExpectIndexRight();
    EXPECT_TRUE(b->MoveDown());
    EXPECT_EQ(root->IndexOf(b), 1);
    ExpectIndexRight();
}

// Two rules override a plain request: a node without children refuses to open, and an always
// expanded one refuses to close.
TEST_F(TreeFixture, ExpandStateRules) {
    auto* leaf = MakeNode("leaf");
    root->AddChild(leaf);
    leaf->SetExpanded(true);  // nothing to show: stays collapsed
    EXPECT_FALSE(leaf->Expanded());
    root->SetAlwaysExpanded(true);
    EXPECT_TRUE(root->Expanded());
    root->SetExpanded(false);  // always expanded cannot collapse
    EXPECT_TRUE(root->Expanded());
    Attach();
    ExpectIndexRight();
    EXPECT_EQ(tree.Lines().Count(), 2);
}

// A lazy node claims children before it holds them. Expanding it loads them, and they must join
// the index in the same step.
TEST_F(TreeFixture, LazyChildrenAreAttachedOnExpand) {
    auto* lazy = new LazyNode("lazy", 3);
    root->AddChild(lazy);
    root->SetExpanded(true);
    Attach();
    EXPECT_TRUE(lazy->HasChildren());
    EXPECT_EQ(lazy->Count(), 0);
    EXPECT_EQ(tree.Lines().Count(), 2);

    lazy->SetExpanded(true);
    EXPECT_EQ(lazy->loads, 1);
    ASSERT_EQ(lazy->Count(), 3);
    EXPECT_EQ(lazy->Items(0)->Lines(), &tree.Lines());  // the new children joined the index
    // The root, the lazy node and its three loaded children make five lines.
    EXPECT_EQ(tree.Lines().Count(), 5);
    ExpectIndexRight();
    EXPECT_EQ(tree.Lines().Line(2).Layer, 2);

    lazy->SetExpanded(false);
    lazy->SetExpanded(true);
    EXPECT_EQ(lazy->loads, 1);  // loaded once
    lazy->Items(1)->SetExpanded(true);
    // Opening the middle child adds its two children to the five lines, giving seven.
    EXPECT_EQ(tree.Lines().Count(), 7);
    ExpectIndexRight();
}

TEST_F(TreeFixture, LineChangesArePostedOncePerBatch) {
    Grow(root.get(), "r", 3, 2);
    Attach();
    tree.linePosts = 0;
    // Drops what attaching left behind, together with the counter above, so that counting starts
    // with this batch.
    tree.Lines().PostedHandle = false;
    root->SetExpanded(true);
    root->Items(0)->SetExpanded(true);
    root->Items(1)->SetExpanded(true);
    // The first change posts a request and the next two find it pending, so three expansions cost
    // one post.
    EXPECT_EQ(tree.linePosts, 1);
    EXPECT_TRUE(tree.Lines().Changed);
    EXPECT_EQ(grid.RowCount(), 1);  // the row count waits for the deferred update
    tree.LinesChanged();
    // The root, its three children and three more under each of the two opened ones: 1 + 3 + 6 =
    // 10.
    EXPECT_EQ(grid.RowCount(), 10);
    EXPECT_FALSE(tree.Lines().Changed);
    // LinesChanged ended the batch, so this change is the first of a new one and posts again.
    root->Items(2)->SetExpanded(true);
    EXPECT_EQ(tree.linePosts, 2);
}

TEST_F(TreeFixture, UpdateBracketRebuildsOnceAtTheEnd) {
    Grow(root.get(), "r", 4, 3);
    int before = 0;
    struct Hooked : CountingTreeModel {
        using CountingTreeModel::CountingTreeModel;
        int* calls = nullptr;
        // Counts rebuilds. The pointer is followed without a check, so calls must be set before
        // the model gets a root.
        void BeforeValidateNodes() override { ++*calls; }
    };
    FixedGridModel g2;
    Hooked hooked(g2);
    hooked.calls = &before;
    hooked.SetRootNode(root.get());
    hooked.BeginUpdate();
    hooked.BeginUpdate();
    root->ExpandAll();
    // The root was collapsed when attached, so it has one line, and that stays so although the
    // nodes themselves are already expanded.
    EXPECT_EQ(hooked.Lines().Count(), 1);  // nothing is applied inside the bracket
    hooked.EndUpdate();
    // The brackets nest: the inner EndUpdate just lowers the count, and the outermost one
    // rebuilds.
    EXPECT_EQ(before, 0);
    hooked.EndUpdate();
    EXPECT_EQ(before, 1);
    // Four children per node over three levels, plus the root: 85 lines from a single rebuild.
    EXPECT_EQ(hooked.Lines().Count(), 1 + 4 + 16 + 64);
    EXPECT_EQ(ActualLines(hooked.Lines()), ExpectedLines(hooked));
    // The local model is destroyed before the fixture's root, so it lets go of the tree first.
    hooked.SetRootNode(nullptr);
}

TEST_F(TreeFixture, DestroyedNodesLeaveTheIndexThePressedNodeAndTheSelection) {
    Grow(root.get(), "r", 3, 2);
    root->SetExpanded(true);
    root->Items(1)->SetExpanded(true);
    Attach();
    TGridNode* doomed = root->Items(1);
    TGridNode* child = doomed->Items(2);
    // The pressed and selected node is a child of the doomed one, so the references must be
    // dropped for the whole freed subtree, not just for the node being deleted.
    tree.SetPressedNode(child);
    tree.SelectedNodes().Add(child);
    tree.SelectedNodes().Add(root->Items(0));
    delete doomed;
    EXPECT_EQ(tree.PressedNode(), nullptr);
    EXPECT_EQ(tree.SelectedNodes().Count(), 1);
    EXPECT_EQ(tree.SelectedNodes().Items(0), root->Items(0));
    EXPECT_EQ(root->Count(), 2);
    ExpectIndexRight();
    // Giving up ownership first keeps the fixture from freeing the root a second time.
    delete root.release();  // the root itself: the grid forgets it
    EXPECT_EQ(tree.RootNode(), nullptr);
    EXPECT_EQ(tree.Lines().Count(), 0);
}

TEST_F(TreeFixture, SelectionSetAddsThroughTheGridAndToggles) {
    Grow(root.get(), "r", 3, 1);
    root->SetExpanded(true);
    Attach();
    TGridNode* a = root->Items(0);
    TGridNode* b = root->Items(1);
    TGridNode* c = root->Items(2);
    // The model's veto: a node for which this returns true is not taken into the selection.
    tree.refuse = [c](TGridNode* n) { return n == c; };
    tree.selectionPosts = 0;
    auto& set = tree.SelectedNodes();
    set.Add(a);
    set.Add(a);
    set.Add(c);
    EXPECT_EQ(set.Count(), 1);
    EXPECT_TRUE(set.Contain(a));
    EXPECT_FALSE(set.Contain(c));
    set.Togle(b);
    set.Togle(a);
    EXPECT_EQ(set.Count(), 1);
    EXPECT_TRUE(set.Contain(b));
    // Three real changes: a added, b toggled in, a toggled out. The repeated a and the refused c
    // post nothing.
    EXPECT_EQ(tree.selectionPosts, 3);
    set.Clear();
    EXPECT_EQ(tree.selectionPosts, 4);
    set.Remove(b);  // not there: nothing changes
    EXPECT_EQ(tree.selectionPosts, 4);
}

TEST_F(TreeFixture, ColumnsSetTheGridColumnCount) {
    EXPECT_EQ(grid.ColCount(), 1);
    TColumnRec& first = tree.Columns().Add();
    first.ID = 7;
    first.Title = "Имя";
    tree.Columns().Add().ID = 9;
    tree.Columns().Add().ID = 11;
    EXPECT_EQ(grid.ColCount(), 3);
    // The IDs 7, 9, 11 become 9, 11, 7: the target index is the place the column ends up in.
    tree.Columns().Move(0, 2);
    EXPECT_EQ(tree.Columns().Items(2).ID, 7);
    EXPECT_EQ(tree.Columns().Items(0).ID, 9);
    tree.Columns().Delete(0);
    tree.Columns().Delete(0);
    tree.Columns().Delete(0);
    // A grid without tree columns still keeps one column, as it did at the start.
    EXPECT_EQ(grid.ColCount(), 1);
    EXPECT_THROW(tree.Columns().Delete(0), EAssertionFailed);
}

// Random edits of a tree; after each one the index must equal a rebuild from scratch.
TEST_F(TreeFixture, IncrementalIndexMatchesAFullRebuildOverRandomOperations) {
    // kOps stands last, so it equals the number of operations and serves as the modulus when one
    // is drawn.
    enum Op {
        Expand,
        Collapse,
        AddLeaf,
        AddSubtree,
        Remove,
        Reparent,
        MoveUp,
        MoveDown,
        InsertAt,
        Bracket,
        Hide,
        ExpandAll,
        kOps
    };
    struct Case {
        unsigned seed;
        int steps;
        bool hideRoot;
    };
    const Case cases[] = {{1, 400, false}, {7, 400, true}, {2024, 400, false}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.seed);
        root.reset(MakeNode("root"));
        Grow(root.get(), "r", 3, 4);
        std::vector<TGridNode*> hidden;
        // The checker refers to a list local to this pass of the loop, so it is taken off the
        // model again at the end of the pass.
        tree.SetVisibilityChecker(
            [&hidden](TGridNode* n) { return std::find(hidden.begin(), hidden.end(), n) == hidden.end(); });
        tree.SetShowRoot(!cs.hideRoot);
        tree.SetRootNode(root.get());
        // The standard fixes the number sequence of mt19937 for a seed, and the draws use a plain
        // remainder, so a failing seed can be replayed.
        std::mt19937 rng(cs.seed);
        auto all = [&] {
            std::vector<TGridNode*> out;
            std::function<void(TGridNode*)> walk = [&](TGridNode* n) {
                out.push_back(n);
                for (int i = 0; i < n->Count(); ++i) walk(n->Items(i));
            };
            walk(root.get());
            return out;
        };
        auto pick = [&](const std::vector<TGridNode*>& v) { return v[rng() % v.size()]; };
        int counter = 0;
        for (int step = 0; step < cs.steps; ++step) {
            // Collected afresh each step, since the previous one may have freed or added nodes.
            std::vector<TGridNode*> nodes = all();
            TGridNode* n = pick(nodes);
            Op op = static_cast<Op>(rng() % kOps);
            switch (op) {
                case Expand: n->SetExpanded(true); break;
                case Collapse: n->SetExpanded(false); break;
                case AddLeaf: n->AddChild(MakeNode("n" + QString::number(++counter))); break;
                case AddSubtree: {
                    TGridNodeEx* sub = MakeNode("s" + QString::number(++counter));
                    Grow(sub, sub->Text, 2, 2);
                    // The subtree may be open before it is attached, so AddChild has to insert
                    // several lines at once, not just one.
                    sub->SetExpanded(rng() % 2);
                    n->AddChild(sub);
                    break;
                }
                case Remove:
                    if (n != root.get()) {
                        // The list holds bare pointers, so the node and its hidden descendants
                        // must leave it before they are freed. A node hidden twice is listed
                        // twice, and both entries go.
                        std::erase_if(hidden, [n](TGridNode* h) { return h == n || n->IsParentOf(h); });
                        delete n;
                    }
                    break;
                case Reparent: {
                    TGridNode* to = pick(nodes);
                    // Moving a node below itself or one of its descendants would make a loop, and
                    // the root stays on top.
                    if (n != root.get() && to != n && !n->IsParentOf(to)) n->SetParent(to);
                    break;
                }
                case MoveUp: n->MoveUp(); break;
                case MoveDown: n->MoveDown(); break;
                case InsertAt:
                    // The index runs from 0 to Count inclusive; the last value appends, and on a
                    // childless node 0 is the one choice.
                    n->AddChildAt(MakeNode("i" + QString::number(++counter)), rng() % (n->Count() + 1));
                    break;
                case Bracket: {
                    tree.BeginUpdate();
                    pick(nodes)->SetExpanded(true);
                    pick(nodes)->SetExpanded(false);
                    tree.EndUpdate();
                    break;
                }
                case ExpandAll: n->ExpandAll(); break;
                case kOps: break;
                case Hide:
                    // A visibility change is applied by a rebuild, as a derived grid does.
                    if (n != root.get()) {
                        hidden.push_back(n);
                        tree.BeginUpdate();
                        tree.EndUpdate();
                    }
                    break;
            }
            // Stops at the first mismatch. The seed, step and operation in the message locate the
            // edit that broke the index.
            ASSERT_EQ(ActualLines(tree.Lines()), ExpectedLines(tree)) << "step " << step << " op " << op;
        }
        tree.SetRootNode(nullptr);
        tree.SetVisibilityChecker(nullptr);
    }
}

}  // namespace
}  // namespace kiv
