/*
 * Drives the tree filter without its panel. Setting a text starts a pass that loads the nodes,
 * collects the matches and selects the first one; while the lines are rebuilt, the tree asks the
 * filter which nodes to hide. The tree also calls the filter before a rebuild, so nodes added
 * under an update bracket are filtered too. The cases cover what stays visible, which selection is
 * restored, and what happens when a load fails, a pass is re-entered or a node is freed.
 */
#include "rtl/gui/trees/TreeGridSmartModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "rtl/gui/find/FilterPanel.h"
#include "rtl/tools/errors/Bugs.h"
#include "../support/TreeFixture.h"

namespace kiv {
namespace {

using testing::CountingTreeModel;
using testing::FixedGridModel;

// A node that loads its children on demand, sharing its identity with a twin when told to.
class SmartNode : public TSmartGridNode {
public:
    // The children are held as captions until the first successful load turns them into nodes.
    SmartNode(QString text, std::vector<QString> children = {})
        : text_(std::move(text)), pending_(std::move(children)) {}
    QString GetCaption() override { return text_; }
    bool HasChildren() override { return Count() > 0 || !pending_.empty(); }
    // Without an identity set, a node stands for itself. Two nodes that return the same pointer
    // are one to the filter.
    const void* GetSmartUniquePointer() override { return identity ? identity : this; }
    // The call is counted before it can fail, and a failure leaves the captions in place, so a
    // later call can still load them. After a success the list is empty and a further call adds
    // nothing.
    void MustBeLoaded() override {
        ++loads;
        if (fail) throw std::runtime_error("no connection");
        for (const QString& c : pending_) AddChild(new SmartNode(c));
        pending_.clear();
    }
    const void* identity = nullptr;
    int loads = 0;
    bool fail = false;

private:
    QString text_;
    std::vector<QString> pending_;
};

// The filter over a text the test sets, as the panel would hold it.
class TextFilter : public TSmartTreeFilter {
public:
    using TSmartTreeFilter::TSmartTreeFilter;
    TFilterTerms terms;
    bool active = false;
    int savepoints = 0;
    std::function<bool(TGridNode*)> checker;
    // The text and the flag must be in place before the pass starts, since the pass reads both. An
    // empty text switches the filter off, and the call then restores the earlier selection.
    void Set(const QString& text) {
        active = !text.isEmpty();
        terms.SetText(text);
        DoFilterChanged();
    }
    bool FilterActive() const override { return active; }
    bool Accept(const QString& caption) const override { return terms.Accept(caption); }
    // Without a checker no node is hidden by the tree grid's own rule.
    bool BaseIsNodeHidden(TGridNode* node) override { return checker && !checker(node); }
    void MakeSavepoint() override { ++savepoints; }
};

// The tree model asks the filter, as the smart grid's model does.
class FilteredTree : public CountingTreeModel {
public:
    using CountingTreeModel::CountingTreeModel;
    // The filter is built on the tree and so comes after it. This stays null until SetUp joins the
    // two, and both overrides allow for that.
    TextFilter* filter = nullptr;
    bool IsNodeHidden(TGridNode* node) override { return filter ? filter->IsNodeHidden(node) : false; }
    void BeforeValidateNodes() override {
        if (filter) filter->BeforeValidateNodes();
    }
};

struct SmartTreeFilter : ::testing::Test {
    FixedGridModel grid;
    FilteredTree tree{grid};
    TextFilter filter{tree};
    std::unique_ptr<TGridNode> root{testing::MakeNode("root")};
    // SetUp hands these nodes to the root, which frees them; the pointers here are for reading and
    // must not be used after a delete.
    SmartNode* tables = new SmartNode("Таблицы", {"Цены", "Склады"});
    SmartNode* forms = new SmartNode("Формы", {"Форма цен", "Отчёт"});
    SmartNode* plain = new SmartNode("Прочее");

    void SetUp() override {
        grid.SetRowCount(1);
        grid.SetFixedRows(0);
        tree.filter = &filter;
        root->AddChild(tables);
        root->AddChild(forms);
        root->AddChild(plain);
        root->SetExpanded(true);
        tree.SetRootNode(root.get());
        tree.LinesChanged();
    }
    // Applies the pending line update, then reads captions from the lines, so a node inside a
    // collapsed folder is missing from the result.
    std::vector<QString> Shown() {
        tree.LinesChanged();
        std::vector<QString> out;
        for (int i = 0; i < tree.Lines().Count(); ++i) out.push_back(tree.Lines().Line(i).Node->GetCaption());
        return out;
    }
    // Searches the nodes themselves, shown or not, and returns the first match depth first.
    // Children still waiting to be loaded are not found.
    TGridNode* Find(const QString& caption) {
        std::function<TGridNode*(TGridNode*)> walk = [&](TGridNode* n) -> TGridNode* {
            if (n->GetCaption() == caption) return n;
            for (int i = 0; i < n->Count(); ++i)
                if (TGridNode* f = walk(n->Items(i))) return f;
            return nullptr;
        };
        return walk(root.get());
    }
    // SelectedCell is what tells the filter that the user made this selection; it becomes the node
    // to return to.
    void UserSelects(TGridNode* node) {
        node->Select();
        filter.SelectedCell();
    }
};

TEST_F(SmartTreeFilter, AWordLoadsEveryFolderOnceAndShowsMatchesWithTheirAncestors) {
    filter.Set(QStringLiteral("цен"));
    EXPECT_EQ(tables->loads, 1);
    EXPECT_EQ(forms->loads, 1);
    EXPECT_EQ(filter.savepoints, 1);
    // The matches are Цены and Форма цен. The second counts although its folder is closed and it
    // has no line yet.
    EXPECT_EQ(filter.Matches().size(), 2u);
    // The first match is selected, expanding its ancestors; the other match's folder stays closed.
    EXPECT_EQ(tree.GetSelectedNode(), Find("Цены"));
    EXPECT_EQ(Shown(), (std::vector<QString>{"root", "Таблицы", "Цены", "Формы"}));
    forms->SetExpanded(true);
    EXPECT_EQ(Shown(), (std::vector<QString>{"root", "Таблицы", "Цены", "Формы", "Форма цен"}));
    filter.Set(QStringLiteral("цен таб"));
    EXPECT_EQ(tables->loads, 2) << "a loaded node is asked again and loads nothing";
    // The second load call found no captions left, so the children were not added twice.
    EXPECT_EQ(tables->Count(), 2);
}

// A match on a folder keeps what is below it, though neither child contains the word.
TEST_F(SmartTreeFilter, DescendantsOfAMatchStayAndNonMatchingSiblingsGo) {
    tables->MustBeLoaded();
    tables->SetExpanded(true);
    filter.Set(QStringLiteral("таблицы"));
    EXPECT_EQ(Shown(), (std::vector<QString>{"root", "Таблицы", "Цены", "Склады"}));
    // The tree grid's own rule still holds for a descendant of a match.
    filter.checker = [](TGridNode* n) { return n->GetCaption() != QStringLiteral("Склады"); };
    // Setting the same text again runs a fresh pass, which is how the changed checker takes
    // effect.
    filter.Set(QStringLiteral("таблицы"));
    EXPECT_EQ(Shown(), (std::vector<QString>{"root", "Таблицы", "Цены"}));
}

TEST_F(SmartTreeFilter, ClearingReturnsToTheNodeTheUserSelectedBefore) {
    UserSelects(plain);
    ASSERT_EQ(filter.SaveNode(), plain);
    filter.Set(QStringLiteral("отчёт"));
    EXPECT_EQ(tree.GetSelectedNode(), Find("Отчёт"));
    EXPECT_EQ(filter.SaveNode(), plain) << "the pass's own selection is not the user's";
    filter.Set(QString());
    EXPECT_EQ(tree.GetSelectedNode(), plain);
    // The root, the three folders and the two children of Формы, which the pass opened to select
    // Отчёт. Таблицы stays closed, so its two loaded children have no lines.
    EXPECT_EQ(Shown().size(), 6u) << "everything is back, the opened folder stays open";
}

TEST_F(SmartTreeFilter, WithoutAMatchTheNodeSelectedBeforeStaysAndOnlyTheRootShows) {
    UserSelects(plain);
    filter.Set(QStringLiteral("нет такого"));
    EXPECT_TRUE(filter.Matches().empty());
    EXPECT_EQ(Shown(), (std::vector<QString>{"root"}));
    EXPECT_EQ(tree.GetSelectedNode(), root.get()) << "the node selected before has no row now";
}

TEST_F(SmartTreeFilter, SharedIdentitiesAreWalkedOnce) {
    auto* twin = new SmartNode("Таблицы", {"Цены", "Склады"});
    // tables comes earlier among the root's children, so the walk meets it first and then skips
    // the twin, whose children stay unloaded. That leaves one match for Склады instead of two.
    twin->identity = tables;
    root->AddChild(twin);
    filter.Set(QStringLiteral("склады"));
    EXPECT_EQ(tables->loads, 1);
    EXPECT_EQ(twin->loads, 0);
    EXPECT_EQ(filter.Matches().size(), 1u);
}

TEST_F(SmartTreeFilter, ALoadThatRaisesClosesTheBracketAndTheNextPassRuns) {
    forms->fail = true;
    // The exception passes through to the caller, but the filtering state and the update count
    // must be back at rest, or later line changes would stay held up.
    EXPECT_THROW(filter.Set(QStringLiteral("цен")), std::runtime_error);
    EXPECT_FALSE(filter.Filtering());
    EXPECT_EQ(tree.Lines().UpdateCount(), 0);
    forms->fail = false;
    filter.Set(QStringLiteral("цен"));
    // Таблицы was loaded in the failed pass and Формы in this one, so both matches turn up.
    EXPECT_EQ(filter.Matches().size(), 2u);
}

TEST_F(SmartTreeFilter, APassInsideAPassIsAnAssertionThatLeavesTheOuterPassRunning) {
    struct Reentrant : SmartNode {
        using SmartNode::SmartNode;
        TextFilter* f = nullptr;
        bool sawAssertion = false;
        bool stillFiltering = false;
        void MustBeLoaded() override {
            try {
                // Starts a second pass from within the load of the first. Catching the assertion
                // here lets the outer pass go on to its end.
                f->DoFilterChanged();
            } catch (const EAssertionFailed&) {
                sawAssertion = true;
                // Read inside the handler, while the outer pass is still under way: the refused
                // inner call must not have cleared its state.
                stillFiltering = f->Filtering();
            }
        }
    };
    auto* node = new Reentrant("x");
    node->f = &filter;
    root->AddChild(node);
    filter.Set(QStringLiteral("x"));
    EXPECT_TRUE(node->sawAssertion);
    EXPECT_TRUE(node->stillFiltering);
    EXPECT_FALSE(filter.Filtering());
}

TEST_F(SmartTreeFilter, NodesAddedUnderABracketAreFilteredAtOnce) {
    filter.Set(QStringLiteral("цен"));
    // One savepoint is made per pass, so the counter doubles as a count of passes.
    const int passes = filter.savepoints;
    tree.BeginUpdate();
    plain->AddChild(new SmartNode("Цены прошлые"));
    // Closing the bracket leads to a rebuild, and the filter runs its pass just before it, so the
    // new node is judged in time.
    tree.EndUpdate();
    EXPECT_EQ(filter.savepoints, passes + 1);
    EXPECT_EQ(filter.Matches().count(Find("Цены прошлые")), 1u);
    // Set directly and not through Set, which would call DoFilterChanged itself.
    filter.active = false;
    tree.BeginUpdate();
    tree.EndUpdate();
    EXPECT_EQ(filter.savepoints, passes + 1) << "no pass without a filter in force";
}

TEST_F(SmartTreeFilter, AFreedNodeIsForgotten) {
    UserSelects(forms);
    filter.Set(QStringLiteral("форма"));
    TGridNode* match = Find("Форма цен");
    ASSERT_EQ(filter.Matches().count(match), 1u);
    delete forms;
    EXPECT_EQ(filter.SaveNode(), nullptr);
    // The freed pointers serve merely as keys to look up here and are not followed. The match was
    // a child of the deleted folder, so forgetting must reach the descendants too.
    EXPECT_EQ(filter.Matches().count(match), 0u);
    EXPECT_EQ(filter.Shown().count(forms), 0u);
    filter.Set(QString());  // nothing to return to, nothing freed is touched
    EXPECT_EQ(Shown(), (std::vector<QString>{"root", "Таблицы", "Прочее"}));
}

}  // namespace
}  // namespace kiv
