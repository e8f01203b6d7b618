// Shared pieces of the tree tests: a grid engine model with a fixed client size, a tree model
// that counts its deferred posts, node classes (plain and lazily loading) and the expected
// visible lines of a tree computed from scratch.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "rtl/gui/trees/TreeGridModel.h"

namespace kiv::testing {

class FixedGridModel : public TGridModel {
public:
    QSize size{300, 200};  // 10 rows of 20 pixels with the default row height below
    QSize ClientSize() const override { return size; }
    int32_t MeasureTextHeight() const override { return 16; }
};

class CountingTreeModel : public TTreeGridModel {
public:
    explicit CountingTreeModel(TGridModel& g) : TTreeGridModel(g) {}
    int linePosts = 0;
    int selectionPosts = 0;
    std::function<bool(TGridNode*)> refuse;  // SelectNode refuses the nodes it answers true for
    void PostLinesChanged() override { ++linePosts; }
    void PostSelectionChanged() override { ++selectionPosts; }
    void SelectNode(TGridNode* node) override {
        if (!refuse || !refuse(node)) TTreeGridModel::SelectNode(node);
    }
};

// Children are made on the first expand, as nodes that load from a server do.
class LazyNode : public TGridNodeEx {
public:
    LazyNode(QString text, int childCount) : childCount_(childCount) { Text = std::move(text); }
    int loads = 0;
    bool HasChildren() override { return Count() > 0 || (!loaded_ && childCount_ > 0); }
    void SetExpanded(bool Value) override {
        if (Value && !loaded_) {
            loaded_ = true;
            ++loads;
            for (int i = 0; i < childCount_; ++i)
                AddChild(new LazyNode(Text + "." + QString::number(i), childCount_ > 1 ? childCount_ - 1 : 0));
        }
        TGridNodeEx::SetExpanded(Value);
    }

private:
    int childCount_;
    bool loaded_ = false;
};

inline TGridNodeEx* MakeNode(const QString& text, QObject* owner = nullptr) {
    auto* n = new TGridNodeEx(owner);
    n->Text = text;
    return n;
}

// Children named "<parent>.<i>", fanout per level, depth levels below the node.
inline void Grow(TGridNode* node, const QString& name, int fanout, int depth) {
    if (depth == 0) return;
    for (int i = 0; i < fanout; ++i) {
        QString childName = name + "." + QString::number(i);
        TGridNodeEx* child = MakeNode(childName);
        node->AddChild(child);
        Grow(child, childName, fanout, depth - 1);
    }
}

// The lines a full rebuild must give: the root, then depth-first every child of an expanded node
// that is not hidden.
inline std::vector<std::pair<TGridNode*, int>> ExpectedLines(TTreeGridModel& tree) {
    std::vector<std::pair<TGridNode*, int>> out;
    std::function<void(TGridNode*, int)> walk = [&](TGridNode* n, int layer) {
        out.emplace_back(n, layer);
        if (!n->Expanded()) return;
        for (int i = 0; i < n->Count(); ++i)
            if (!tree.IsNodeHidden(n->Items(i))) walk(n->Items(i), layer + 1);
    };
    if (tree.RootNode() && !tree.IsNodeHidden(tree.RootNode())) walk(tree.RootNode(), 0);
    return out;
}

inline std::vector<std::pair<TGridNode*, int>> ActualLines(const TTreeLines& lines) {
    std::vector<std::pair<TGridNode*, int>> out;
    for (int i = 0; i < lines.Count(); ++i) out.emplace_back(lines.Line(i).Node, lines.Line(i).Layer);
    return out;
}

}  // namespace kiv::testing
