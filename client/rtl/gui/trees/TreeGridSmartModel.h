// The filter of a smart tree grid without its window: the pass that walks the whole tree (asking
// lazily loading nodes to load their children first), the two visibility sets it fills, the rule
// that hides every node that is neither a match, nor an ancestor of one, nor under one, and the
// node the user selected before filtering, which clearing the filter selects again.
#pragma once

#include <QString>
#include <unordered_set>

#include "rtl/gui/trees/TreeGridModel.h"

namespace kiv {

// What a node that takes part in lazy loading tells the filter. Both the grid's own smart node and
// the metadata tree's node answer it, whatever their base class.
class ISmartGridNode {
public:
    // One identity for every node object that stands for the same tree object, so the filter walks
    // that object's subtree once.
    virtual const void* GetSmartUniquePointer() = 0;
    // Loads the children when they are not loaded yet.
    virtual void MustBeLoaded() = 0;

protected:
    ~ISmartGridNode() = default;
};

// A tree grid node taking part in lazy loading; its two operations follow the node's own.
class TSmartGridNode : public TGridNode, public ISmartGridNode {
public:
    using TGridNode::TGridNode;
    const void* GetSmartUniquePointer() override { return this; }
    void MustBeLoaded() override {}
};

class TSmartTreeFilter {
public:
    using TNodeSet = std::unordered_set<const TGridNode*>;

    explicit TSmartTreeFilter(TTreeGridModel& tree);
    virtual ~TSmartTreeFilter();
    TSmartTreeFilter(const TSmartTreeFilter&) = delete;
    TSmartTreeFilter& operator=(const TSmartTreeFilter&) = delete;

    // --- What the grid supplies
    // The filter is in force (its panel visible with text).
    virtual bool FilterActive() const = 0;
    virtual bool Accept(const QString& Caption) const = 0;
    // The tree grid's own visibility rule.
    virtual bool BaseIsNodeHidden(TGridNode* node) = 0;
    virtual void MakeSavepoint() {}
    virtual void InvalidateGrid() {}
    // After every pass, also one that raised, with the pass flag cleared.
    virtual void PassEnded() {}

    // The filter pass. A pass started inside another is an assertion failure; the pass flag is
    // cleared and the update bracket closed whatever the pass raises.
    void DoFilterChanged();
    bool IsNodeHidden(TGridNode* node);
    // The end of an outermost update bracket: outside a pass, an active filter runs again.
    void BeforeValidateNodes();
    // The current row changed: outside a pass the selected node is the one to return to.
    void SelectedCell();

    bool Filtering() const { return _filtering; }
    TGridNode* SaveNode() const { return _save_node; }
    const TNodeSet& Matches() const { return matches_; }
    const TNodeSet& Shown() const { return shown_; }

private:
    using TIdentitySet = std::unordered_set<const void*>;
    void Pass();
    void Visit(TGridNode* node, TIdentitySet& identities, TGridNode*& first);
    bool UnderMatch(const TGridNode* node) const;
    void Forget(TGridNode* node);

    TTreeGridModel& tree_;
    TNodeSet matches_;  // the nodes whose caption matches
    TNodeSet shown_;    // the matches and all their ancestors
    bool _filtering = false;
    TGridNode* _save_node = nullptr;
};

}  // namespace kiv
