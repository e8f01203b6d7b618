// The tree grid without its window: the root, the visible-row index, the mapping of index lines
// to grid rows, the selected node and the selection set, the columns, the search by caption
// prefix and over the whole tree. It drives the grid engine's model (row count, current row,
// repaints) and leaves the posting of deferred work to the window that embeds it.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "rtl/gui/trees/GridNodes.h"

namespace kiv {

using TNodeArray = std::vector<TGridNode*>;
using TVisibleCheckerProc = std::function<bool(TGridNode*)>;

struct TTreeHitTestInfo {
    TGridNode* node = nullptr;
    int32_t col = 0;
    int32_t row = 0;
    QRect node_rect;
};

class TTreeGridModel {
public:
    static constexpr int32_t kIndent = 16;
    // After this long without a key the search word starts again.
    static constexpr uint32_t kIncrementalSearchRestartMs = 10000;

    explicit TTreeGridModel(TGridModel& grid);
    virtual ~TTreeGridModel();
    TTreeGridModel(const TTreeGridModel&) = delete;
    TTreeGridModel& operator=(const TTreeGridModel&) = delete;

    TGridModel& GridModel() const { return grid_; }
    // The model of a tree grid window that registered itself on the object, else nil.
    static TTreeGridModel* OfOwner(const QObject* owner);
    void RegisterOn(QObject* owner);
    TTreeLines& Lines() { return m_TreeLines; }
    const TTreeLines& Lines() const { return m_TreeLines; }
    TSelectedNodes& SelectedNodes() { return m_SelectedNodes; }
    TTreeGridColumns& Columns() { return m_Columns; }
    const TTreeGridColumns& Columns() const { return m_Columns; }

    TGridNode* RootNode() const { return m_RootNode; }
    void SetRootNode(TGridNode* node);
    bool ShowRoot() const { return rootShift == 0; }
    void SetShowRoot(bool Value);
    int32_t RootShift() const { return rootShift; }
    TGridNode* GetSelectedNode() const;
    void SetSelectedNode(TGridNode* node);
    TGridNode* PressedNode() const { return FPressedNode; }
    void SetPressedNode(TGridNode* node) { FPressedNode = node; }
    const TVisibleCheckerProc& VisibilityChecker() const { return _visibilityChecker; }
    void SetVisibilityChecker(TVisibleCheckerProc checker) { _visibilityChecker = std::move(checker); }
    int TreeLinesCount() const { return m_TreeLines.Count(); }

    // --- Row mapping
    int32_t BeginRow() const;
    // The index line shown on a grid row, -1 when none.
    int LineOfRow(int32_t ARow) const;
    int32_t RowOfLine(int line) const { return BeginRow() + line - rootShift; }
    TGridNode* GetTreeNode(int32_t ARow) const;
    int32_t GetNodeOffset(int32_t ARow) const;
    int32_t GetTreeCol() const { return grid_.FixedCols(); }

    void BeginUpdate() { m_TreeLines.BeginUpdate(); }
    void EndUpdate() { m_TreeLines.EndUpdate(); }
    // Applies pending line changes: row count, then a repaint.
    void LinesChanged();
    void InvalidateCurrentLine() { grid_.InvalidateRow(grid_.Row()); }
    void InvalidateRowEx(int32_t row);

    // Moves to the first row from the current one whose caption starts with Word (compared
    // upper-cased); true when one did.
    bool SelectByPrefix(const QString& Word);
    // Extends the search word by the key (Backspace removes a character; the word restarts after
    // 10 s of silence) and searches; a miss keeps the previous word.
    void IncrementalSearch(QChar Key);
    const QString& SearchWord() const { return searchWord_; }
    void SetClock(std::function<uint32_t()> clock) { clock_ = std::move(clock); }
    // Every node whose caption contains Text, depth-first from the root; with from_node, the
    // nodes up to and including it are skipped.
    TNodeArray FindByText(const QString& Text, bool CaseSensitive, const TGridNode* from_node) const;

    // --- Hooks of derived grids
    virtual bool IsNodeHidden(TGridNode* node);
    virtual void BeforeValidateNodes() {}
    virtual void SelectNode(TGridNode* node);
    virtual void SelectionChanged() {}
    // The lines changed: the window calls LinesChanged later, once per batch.
    virtual void PostLinesChanged() {}
    // The selection set changed: the window calls SelectionChanged later.
    virtual void PostSelectionChanged() {}
    // A node and its subtree leave the index: the pressed node and the selection forget them.
    void NodeLeaving(TGridNode* node);
    // Told after the model has forgotten a leaving node (a derived grid's own references).
    std::function<void(TGridNode*)> OnNodeLeaving;

private:
    TGridModel& grid_;
    TTreeGridColumns m_Columns;
    TTreeLines m_TreeLines;
    TGridNode* m_RootNode = nullptr;
    TSelectedNodes m_SelectedNodes;
    TGridNode* FPressedNode = nullptr;
    TVisibleCheckerProc _visibilityChecker;
    int32_t rootShift = 0;
    QString searchWord_;
    uint32_t lastSearchTime_ = 0;
    bool searched_ = false;
    std::function<uint32_t()> clock_;
};

}  // namespace kiv
