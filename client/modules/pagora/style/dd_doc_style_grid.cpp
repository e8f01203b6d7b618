/*
 * Mirrors a tree of style nodes as grid rows and keeps a map from node to row in the root row. The
 * root builds the rows recursively and then registers itself as the node tree's view, so later
 * notices about a node are looked up in the map and passed to its row. Text typed in a cell goes
 * back to the node. Rows refer to nodes without owning them.
 */
#include "modules/pagora/style/dd_doc_style_grid.h"

namespace pagora::style {

TStyleGridNode::TStyleGridNode(TAbstractNode& node, QObject* owner) : TGridNodeEx(owner), node_(node) { ShowImages(); }

void TStyleGridNode::ShowImages() {
    Text = QString::fromStdString(node_.Text());
    Images = node_.Images();
    // A link without a target takes the other branch and shows its own image alone.
    if (auto* link = dynamic_cast<TSymLinkNode*>(&node_); link && link->Refer()) {
        ImageIndices[0] = link->Refer()->ImageIndex();
        ImageIndices[1] = kSymLinkImage;
        ImageIndexCount = 2;
    } else {
        ImageIndices[0] = node_.ImageIndex();
        ImageIndices[1] = -1;
        ImageIndexCount = 1;
    }
}

TStyleGridRoot* TStyleGridNode::RootRow() {
    for (TGridNode* n = Parent(); n; n = n->Parent())
        if (auto* root = dynamic_cast<TStyleGridRoot*>(n)) return root;
    return nullptr;
}

void TStyleGridNode::Rebuild() {
    TStyleGridRoot* root = RootRow();
    // The rows below go, with what the root knows of them.
    std::function<void(TGridNode&)> forget = [&](TGridNode& row) {
        for (int i = 0; i < row.Count(); ++i) {
            auto* child = static_cast<TStyleGridNode*>(row.Items(i));
            // Takes just the node's address as the key and reads nothing from the node.
            if (root) root->rows_.erase(&child->node_);
            forget(*child);
        }
    };
    forget(*this);
    Clear();
    for (size_t i = 0; i < node_.Count(); ++i) {
        auto* row = new TStyleGridNode(node_.Child(i));
        // Attach before rebuilding: RootRow climbs through Parent, so a detached row would find no
        // root and its descendants would stay out of the map.
        AddChild(row);
        if (root) root->rows_[&row->node_] = row;
        row->Rebuild();
    }
    ShowImages();
}

QString TStyleGridNode::GetCaption() { return QString::fromStdString(node_.Text()); }

QString TStyleGridNode::GetEditText(int, int) { return GetCaption(); }

void TStyleGridNode::SetEditText(int, int, const QString& Value) { node_.SetDescription(Value.toStdString()); }

bool TStyleGridNode::CanEditShow(int, int) { return node_.CanPerformAction(kActionRename); }

TStyleGridRoot::TStyleGridRoot(TAbstractNode& root, QObject* owner) : TStyleGridNode(root, owner) {
    // Rebuild erases and adds entries for descendants alone, so the root's own entry is made here.
    rows_[&root] = this;
    Rebuild();
    SetExpanded(true);
    root.SetView(this);
}

TStyleGridRoot::~TStyleGridRoot() {
    // Another view may have been set since, and it must stay registered.
    if (Node().View() == this) Node().SetView(nullptr);
}

TStyleGridNode* TStyleGridRoot::RowOf(const TAbstractNode& node) const {
    const auto it = rows_.find(&node);
    return it == rows_.end() ? nullptr : it->second;
}

void TStyleGridRoot::StructureChanged(TAbstractNode& node) {
    TStyleGridNode* row = RowOf(node);
    if (!row) return;
    row->Rebuild();
    // The rows below are new objects, so their former expansion is not carried over.
    row->SetExpanded(true);
}

void TStyleGridRoot::Select(TAbstractNode& node) {
    if (TStyleGridNode* row = RowOf(node)) row->Select();
}

void TStyleGridRoot::EditText(TAbstractNode& node) {
    Select(node);
    if (OnEditCell) OnEditCell();
}

void TStyleGridRoot::Repaint(TAbstractNode& node) {
    if (TStyleGridNode* row = RowOf(node)) {
        row->Text = row->GetCaption();
        row->Invalidate();
    }
}

}  // namespace pagora::style
