/*
 * Filters the node tree and answers from the result which nodes are hidden. A pass refills both
 * sets inside one update bracket, then selects a node. The pass flag keeps the end of that bracket
 * from starting another pass, and the pass's own row changes from replacing the saved node.
 */
#include "rtl/gui/trees/TreeGridSmartModel.h"

#include "rtl/tools/errors/Bugs.h"

namespace kiv {

TSmartTreeFilter::TSmartTreeFilter(TTreeGridModel& tree) : tree_(tree) {
    // The callback captures this filter, so the destructor has to take it off the model.
    tree_.OnNodeLeaving = [this](TGridNode* node) { Forget(node); };
}

TSmartTreeFilter::~TSmartTreeFilter() { tree_.OnNodeLeaving = nullptr; }

// A freed node must not stay the node to return to, nor a key another node could take over.
void TSmartTreeFilter::Forget(TGridNode* node) {
    if (_save_node && (_save_node == node || node->IsParentOf(_save_node))) _save_node = nullptr;
    if (matches_.empty() && shown_.empty()) return;
    std::vector<TGridNode*> stack{node};
    while (!stack.empty()) {
        TGridNode* n = stack.back();
        stack.pop_back();
        matches_.erase(n);
        shown_.erase(n);
        for (int i = 0; i < n->Count(); ++i) stack.push_back(n->Items(i));
    }
}

void TSmartTreeFilter::DoFilterChanged() {
    MakeSavepoint();
    KIV_ASSERT_MSG(!_filtering, "TreeGrid.Smart: a filter pass started inside another");
    _filtering = true;
    try {
        Pass();
    } catch (...) {
        _filtering = false;
        PassEnded();
        throw;
    }
    _filtering = false;
    PassEnded();
}

void TSmartTreeFilter::Pass() {
    TGridNode* before = tree_.GetSelectedNode();
    TGridNode* toSelect = nullptr;
    tree_.BeginUpdate();
    try {
        matches_.clear();
        shown_.clear();
        if (FilterActive()) {
            TIdentitySet identities;
            if (TGridNode* root = tree_.RootNode())
                for (int i = 0; i < root->Count(); ++i) Visit(root->Items(i), identities, toSelect);
        } else {
            toSelect = _save_node;
        }
    } catch (...) {
        tree_.EndUpdate();
        throw;
    }
    tree_.EndUpdate();
    // The first match wins, or the saved node once the filter is off; failing both, the earlier
    // selection is restored. Selecting looks a node up among the visible lines, so the bracket is
    // closed first.
    if (toSelect)
        toSelect->Select();
    else if (before)
        tree_.SetSelectedNode(before);
    InvalidateGrid();
}

void TSmartTreeFilter::Visit(TGridNode* node, TIdentitySet& identities, TGridNode*& first) {
    if (auto* smart = dynamic_cast<ISmartGridNode*>(node)) {
        // A later node with the same identity is left before its caption is tested, which also
        // ends the walk where an object appears beneath itself.
        if (!identities.insert(smart->GetSmartUniquePointer()).second) return;
        smart->MustBeLoaded();
    }
    if (Accept(node->GetCaption())) {
        if (!first) first = node;
        matches_.insert(node);
        // Stops at the first ancestor already present, whose own ancestors went in with it. If B
        // and C under A both match, B adds B, A and the root; C adds itself and stops at A.
        for (TGridNode* n = node; n && shown_.insert(n).second; n = n->Parent()) {
        }
    }
    if (node->HasChildren())
        for (int i = 0; i < node->Count(); ++i) Visit(node->Items(i), identities, first);
}

bool TSmartTreeFilter::UnderMatch(const TGridNode* node) const {
    // Starts at the parent, because a node that matches is already in the shown set.
    for (const TGridNode* n = node->Parent(); n; n = n->Parent())
        if (matches_.count(n)) return true;
    return false;
}

bool TSmartTreeFilter::IsNodeHidden(TGridNode* node) {
    // The root is never filtered: it holds whatever the filter leaves.
    if (FilterActive() && node != tree_.RootNode() && !shown_.count(node) && !UnderMatch(node)) return true;
    return BaseIsNodeHidden(node);
}

void TSmartTreeFilter::BeforeValidateNodes() {
    if (!_filtering && FilterActive()) DoFilterChanged();
}

void TSmartTreeFilter::SelectedCell() {
    if (!_filtering) _save_node = tree_.GetSelectedNode();
}

}  // namespace kiv
