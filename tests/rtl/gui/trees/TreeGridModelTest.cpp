/*
 * Checks how the model turns grid rows into tree nodes and back: row counts, selection, typed
 * search, text search and lookup within the visible window. Changes to the lines reach the grid's
 * row count later, so a case that looks at the row count after a change calls LinesChanged first.
 * Most cases share a fixture of grid, model and root and differ in which nodes are expanded, since
 * a node inside a collapsed parent has no row.
 */
#include "rtl/gui/trees/TreeGridModel.h"

#include <gtest/gtest.h>

#include <QObject>
#include <memory>

#include "../support/TreeFixture.h"

namespace kiv {
namespace {

using testing::CountingTreeModel;
using testing::FixedGridModel;
using testing::Grow;
using testing::MakeNode;

// The root is declared last, so it is destroyed before the model and the grid that know it.
struct TreeModelFixture : ::testing::Test {
    FixedGridModel grid;
    CountingTreeModel tree{grid};
    std::unique_ptr<TGridNode> root{MakeNode("root")};

    // Follows child indices down from the root: {2, 1, 0} gives r.2.1.0 and an empty list gives
    // the root. The nodes must already exist, because Items asserts on an index out of range.
    TGridNode* Path(std::initializer_list<int> indices) {
        TGridNode* n = root.get();
        for (int i : indices) n = n->Items(i);
        return n;
    }
};

TEST_F(TreeModelFixture, AnEmptyGridAndAHiddenLonelyRootShowOneEmptyRow) {
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(tree.GetSelectedNode(), nullptr);
    tree.SetShowRoot(false);
    tree.SetRootNode(root.get());
    tree.LinesChanged();
    EXPECT_EQ(grid.RowCount(), 1);
    // With the root hidden and childless there is nothing to show, yet one row remains. It holds
    // no node, so both lookups on it return null.
    EXPECT_EQ(tree.TreeLinesCount(), 1);
    EXPECT_EQ(tree.GetSelectedNode(), nullptr);
    EXPECT_EQ(tree.GetTreeNode(0), nullptr);
    tree.SetSelectedNode(root.get());  // the hidden root has no row to move to
    EXPECT_EQ(grid.Row(), 0);
}

TEST_F(TreeModelFixture, RowsMapToLinesWithAndWithoutTheRoot) {
    Grow(root.get(), "r", 3, 2);
    root->SetExpanded(true);
    Path({1})->SetExpanded(true);
    grid.SetColCount(2);
    tree.SetRootNode(root.get());
    // The title row pushes the first line down to row 1, so row 0 has no node in either mode.
    grid.SetFixedRows(1);  // a title row
    tree.LinesChanged();
    struct Case {
        bool showRoot;
        int row;
        const char* caption;  // nullptr: no node on that row
        int offset;
    };
    // Shown, the lines are root, r.0, r.1, r.1.0, r.1.1, r.1.2, r.2, at rows 1 to 7. Hiding the
    // root moves the others up by one, so r.1.0 goes from row 4 to row 3. The offset is 16 per
    // level and stays the same when the root is hidden.
    const Case cases[] = {
        {true, 0, nullptr, 0},   {true, 1, "root", 0},  {true, 2, "r.0", 16},
        {true, 4, "r.1.0", 32},  {true, 8, nullptr, 0}, {false, 1, "r.0", 16},
        {false, 3, "r.1.0", 32}, {false, 6, "r.2", 16}, {false, 7, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.showRoot ? "shown" : "hidden") + " row " + std::to_string(c.row));
        tree.SetShowRoot(c.showRoot);
        tree.LinesChanged();
        // Seven lines and the title row make eight; without the root's line, seven.
        EXPECT_EQ(grid.RowCount(), c.showRoot ? 8 : 7);
        auto* n = static_cast<TGridNodeEx*>(tree.GetTreeNode(c.row));
        // Covers the title row and the row just past the last line.
        if (!c.caption) {
            EXPECT_EQ(n, nullptr);
            continue;
        }
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->Text, c.caption);
        EXPECT_EQ(tree.GetNodeOffset(c.row), c.offset);
    }
}

TEST_F(TreeModelFixture, SelectingANodeExpandsItsAncestorsAndMovesTheCurrentRow) {
    Grow(root.get(), "r", 3, 3);
    root->SetExpanded(true);
    tree.SetRootNode(root.get());
    TGridNode* deep = Path({2, 1, 0});
    // SetSelectedNode moves to an existing line and does not open anything, whereas Select below
    // expands the ancestors first.
    tree.SetSelectedNode(deep);  // no line yet: nothing happens
    EXPECT_EQ(grid.Row(), 0);
    deep->Select();
    EXPECT_TRUE(Path({2})->Expanded());
    EXPECT_TRUE(Path({2, 1})->Expanded());
    EXPECT_EQ(tree.GetSelectedNode(), deep);
    EXPECT_EQ(grid.Row(), 6);  // root, r.0, r.1, r.2, r.2.0, r.2.1, then r.2.1.0
    EXPECT_EQ(static_cast<TGridNodeEx*>(tree.GetSelectedNode())->Text, "r.2.1.0");
}

// The node finds its model through the QObject that owns the top node, so the model has to be
// registered on that same object.
TEST(TreeModel, SelectFindsTheGridThroughTheOwnerOfTheTopNode) {
    FixedGridModel grid;
    CountingTreeModel tree(grid);
    QObject window;
    tree.RegisterOn(&window);
    TGridNodeEx* root = MakeNode("root", &window);
    Grow(root, "r", 2, 2);
    tree.SetRootNode(root);
    TGridNode* leaf = root->Items(1)->Items(1);
    root->SetExpanded(false);
    leaf->Select();
    EXPECT_EQ(tree.GetSelectedNode(), leaf);
    EXPECT_EQ(TTreeGridModel::OfOwner(&window), &tree);
    EXPECT_EQ(TTreeGridModel::OfOwner(nullptr), nullptr);
    // The window is declared last and so destroyed first, taking the root with it. The model lets
    // go of the tree before that.
    tree.SetRootNode(nullptr);
}

TEST_F(TreeModelFixture, IncrementalSearchByPrefixKeepsTheWordOnAMiss) {
    const char* names[] = {"Alpha", "beta", "Bravo", "Буква", "буфер", "Charlie"};
    // The order matters: a search for "b" meets beta before Bravo, and adding "r" has to move down
    // one row.
    for (const char* n : names) root->AddChild(MakeNode(QString::fromUtf8(n)));
    root->SetExpanded(true);
    tree.SetRootNode(root.get());
    uint32_t now = 1000;
    // The clock reads a local variable, so the pause between keys is set by hand and no real time
    // passes.
    tree.SetClock([&now] { return now; });
    auto selected = [&] { return static_cast<TGridNodeEx*>(tree.GetSelectedNode())->Text; };
    struct Step {
        QChar key;
        // Milliseconds since the previous key, added to the clock before the key is sent.
        uint32_t advance;
        const char* word;
        const char* selected;
    };
    const Step steps[] = {
        {'b', 0, "b", "beta"},
        {'r', 100, "br", "Bravo"},
        {'x', 100, "br", "Bravo"},             // a miss keeps the word and the row
        {'\b', 100, "b", "Bravo"},             // the current row still starts with "b"
        {QChar(0x0443), 11000, "b", "Bravo"},  // after 10 s the word restarts; "у" misses, "b" stays
        {QChar(0x0431), 20000, "б", "Буква"},  // upper-cased under the locale, Cyrillic included
        {QChar(0x0443), 100, "бу", "Буква"},
        {QChar(0x0444), 100, "буф", "буфер"},
        {QChar(1), 100, "буф", "буфер"},  // control characters are not added
    };
    for (const Step& s : steps) {
        now += s.advance;
        tree.IncrementalSearch(s.key);
        EXPECT_EQ(tree.SearchWord(), QString::fromUtf8(s.word)) << s.word;
        EXPECT_EQ(selected(), QString::fromUtf8(s.selected)) << s.word;
    }
    // Alpha stands above the current row, and the search does not wrap round to the top.
    EXPECT_FALSE(tree.SelectByPrefix("Alpha"));  // the search runs from the current row down
}

TEST_F(TreeModelFixture, FindByTextWalksTheWholeTreeInDepthFirstOrder) {
    Grow(root.get(), "r", 2, 2);  // all collapsed: found anyway
    // Differs from its siblings in case and wording, so the case-sensitive "R.1" and the word "x"
    // each find this node alone.
    static_cast<TGridNodeEx*>(Path({1, 0}))->Text = "Mixed R.1.0";
    tree.SetVisibilityChecker([this](TGridNode* n) { return n != Path({0}); });
    tree.SetRootNode(root.get());
    auto captions = [](const TNodeArray& nodes) {
        QStringList out;
        for (TGridNode* n : nodes) out << n->GetCaption();
        return out.join(",");
    };
    struct Case {
        QString text;
        bool caseSensitive;
        std::initializer_list<int> from;  // empty: from the start
        // Needed because an empty path leads to the root, which is not the same as having no
        // starting node.
        bool useFrom;
        QString expected;
    };
    const Case cases[] = {
        {"r.1", false, {}, false, "r.1,Mixed R.1.0,r.1.1"},
        {"R.1", true, {}, false, "Mixed R.1.0"},
        {"o", false, {}, false, "root"},
        {"x", false, {}, false, "Mixed R.1.0"},
        {"r", false, {0, 1}, true, "r.1,Mixed R.1.0,r.1.1"},
        {"r", false, {1, 1}, true, ""},  // from the last node in the order
        {"zzz", false, {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The starting node is left out of the result: after r.0.1 come r.1 and its two children,
        // and after the last node nothing. r.0.1 lies under the hidden r.0 and still works as a
        // start.
        const TGridNode* from = c.useFrom ? Path(c.from) : nullptr;
        EXPECT_EQ(captions(tree.FindByText(c.text, c.caseSensitive, from)), c.expected);
    }
}

TEST_F(TreeModelFixture, VisibleRowIndexLooksOnlyAtTheScreen) {
    Grow(root.get(), "r", 40, 1);
    root->SetExpanded(true);
    tree.SetRootNode(root.get());
    tree.LinesChanged();
    const TTreeLines& lines = tree.Lines();
    EXPECT_EQ(lines.VisibleRowIndexOf(root.get()), 0);
    EXPECT_EQ(lines.VisibleRowIndexOf(Path({3})), 4);
    EXPECT_EQ(lines.VisibleRowIndexOf(Path({30})), -1);  // below the visible window
    grid.SetTopRow(25);
    // Scrolled down, r.30 is found at 31: the root's line plus 30 siblings before it. The result
    // is the line's place in the whole list, not its distance from the top row.
    EXPECT_EQ(lines.VisibleRowIndexOf(Path({30})), 31);
    EXPECT_EQ(lines.VisibleRowIndexOf(Path({3})), -1);
    EXPECT_EQ(lines.VisibleRowIndexOf(root.get()), 0);  // line 0 is always looked at
}

}  // namespace
}  // namespace kiv
