// The rows of a style library in a tree grid: one grid node per style node, captioned with the
// node's displayed text and drawn with its image (a link with its target's, the link's image over
// it), editable where the node may be renamed. The row of the root is the library's view: it
// follows the tree's changes, selects rows and opens the cell editor for a rename.
#pragma once

#include <functional>
#include <unordered_map>

#include "modules/pagora/style/dd_doc_style_base_nodes.h"
#include "rtl/gui/trees/GridNodes.h"

namespace pagora::style {

class TStyleGridNode : public kiv::TGridNodeEx {
public:
    // The row of the node and of its descendants.
    explicit TStyleGridNode(TAbstractNode& node, QObject* owner = nullptr);

    TAbstractNode& Node() const { return node_; }
    // The rows below this one made again from the node's children.
    void Rebuild();

    QString GetCaption() override;
    QString GetEditText(int ACol, int ColumnID) override;
    void SetEditText(int ACol, int ColumnID, const QString& Value) override;
    bool CanEditShow(int ACol, int ColumnID) override;

protected:
    // The root's row, which knows every row.
    virtual class TStyleGridRoot* RootRow();

private:
    void ShowImages();
    TAbstractNode& node_;
};

class TStyleGridRoot : public TStyleGridNode, public IStyleTreeView {
public:
    // The library's rows; the root node's view while the rows live.
    explicit TStyleGridRoot(TAbstractNode& root, QObject* owner = nullptr);
    ~TStyleGridRoot() override;

    // The row of the node; nil when it has none.
    TStyleGridNode* RowOf(const TAbstractNode& node) const;
    // Opens the grid's cell editor on the selected row (the designer's grid sets it).
    std::function<void()> OnEditCell;

    void StructureChanged(TAbstractNode& node) override;
    void Select(TAbstractNode& node) override;
    void EditText(TAbstractNode& node) override;
    void Repaint(TAbstractNode& node) override;

protected:
    TStyleGridRoot* RootRow() override { return this; }

private:
    friend class TStyleGridNode;
    std::unordered_map<const TAbstractNode*, TStyleGridNode*> rows_;
};

}  // namespace pagora::style
