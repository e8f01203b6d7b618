// The tree grid: a grid control whose rows are the visible nodes of a tree. The tree column draws
// each node with its indentation, connector lines, expand box, images and caption; the other
// columns are drawn by the node of the row. The rows, the root and the selection live in the
// widget-free TTreeGridModel; the window posts the deferred row and selection updates to itself
// as queued calls, once per batch.
#pragma once

#include <QColor>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "rtl/gui/grids/GridSorting.h"
#include "rtl/gui/grids/GridsKx.h"
#include "rtl/gui/trees/TreeGridModel.h"
#include "rtl/intf/kernel/core_types.h"

class QMimeData;

namespace kiv {

class TPopupGrid;

// The format a row drag carries beyond its grid: the ids of the dragged nodes, good only inside
// the process that made them.
inline constexpr const char* kDragNodeIDsFormat = "application/x-kiv-drag-node-ids";
// The drag data of the ids, in that format alone.
QMimeData* NewNodeIDsDragData(const TNodeIDDynArray& ids);
// The ids a drag carries; empty for data of another format or another process.
TNodeIDDynArray DragNodeIDsOf(const QMimeData* data);

class TTreeGrid : public TGenericGrid {
    Q_OBJECT
    Q_PROPERTY(bool OneClickAction READ OneClickAction WRITE SetOneClickAction)
    Q_PROPERTY(bool EnableDrag READ EnableDrag WRITE SetEnableDrag)
    Q_PROPERTY(int Options READ OptionsValue WRITE SetOptionsValue)

public:
    using TNotifyEvent = std::function<void(TTreeGrid* Sender)>;
    using TOneClickEvent = std::function<void(TTreeGrid* Sender, int mouseX, int mouseY)>;
    using TColumnMovedEvent = std::function<void(TTreeGrid* Sender, int FromIndex, int ToIndex)>;
    using TChangingColWidthEvent = std::function<void(TTreeGrid* Sender, int ACol, int& NewWidth)>;

    explicit TTreeGrid(QWidget* AOwner = nullptr);
    ~TTreeGrid() override;

    TTreeGridModel& Tree() { return *tree_; }
    const TTreeGridModel& Tree() const { return *tree_; }

    // --- Public properties
    TGridNode* RootNode() const { return tree_->RootNode(); }
    void SetRootNode(TGridNode* node) { tree_->SetRootNode(node); }
    TGridNode* SelectedNode() const { return tree_->GetSelectedNode(); }
    void SetSelectedNode(TGridNode* node) { tree_->SetSelectedNode(node); }
    TSelectedNodes& SelectedNodes() { return tree_->SelectedNodes(); }
    TTreeGridColumns& Columns() { return tree_->Columns(); }
    int TreeLinesCount() const { return tree_->TreeLinesCount(); }
    bool ShowRoot() const { return tree_->ShowRoot(); }
    void SetShowRoot(bool v) { tree_->SetShowRoot(v); }
    void SetVisibilityChecker(TVisibleCheckerProc checker) { tree_->SetVisibilityChecker(std::move(checker)); }
    bool UnselectedOneClick() const { return _unselectedOneClick; }
    void SetUnselectedOneClick(bool v) { _unselectedOneClick = v; }
    TGridNode* PressedNode() const { return tree_->PressedNode(); }
    int DragCol() const { return FDragged.X; }
    int DragRow() const { return FDragged.Y; }
    bool AllowDrag() const { return m_AllowDrag; }
    void SetAllowDrag(bool v) { m_AllowDrag = v; }
    bool AllwaysAssignEditText() const { return FAllwaysAssignEditText; }
    void SetAllwaysAssignEditText(bool v) { FAllwaysAssignEditText = v; }
    bool ColorPrint() const { return color_print; }
    void SetColorPrint(bool v) { color_print = v; }
    bool OneClickAction() const { return FOneClickAction; }
    void SetOneClickAction(bool v) { FOneClickAction = v; }
    bool EnableDrag() const { return FEnableDrag; }
    void SetEnableDrag(bool v) { FEnableDrag = v; }
    TGridOptions Options() const { return TGenericGrid::Options(); }
    void SetOptions(TGridOptions v) { TGenericGrid::SetOptions(v); }
    int PaintStage() const { return paintStage; }

    // --- Published events
    TOneClickEvent OnOneClick;
    TNotifyEvent OnSelectedNode;
    TColumnMovedEvent OnColumnMoved;
    TChangingColWidthEvent OnChangingColWidth;
    TNotifyEvent OnSpinButtonUpClick;
    TNotifyEvent OnSpinButtonDownClick;
    TNotifyEvent OnAgjustingRowHeight;
    // A row drag ended over Target (nil outside any node) at the viewport point.
    std::function<void(TTreeGrid* Sender, TGridNode* Target, int X, int Y)> OnEndDrag;
    // A drag is over the grid at the viewport point: Source is the grid itself for its own rows,
    // else the drag's source widget (nil from another program); Accept starts true.
    std::function<void(TTreeGrid* Sender, QObject* Source, int X, int Y, bool& Accept)> OnDragOver;
    // An accepted drag was dropped on the grid.
    std::function<void(TTreeGrid* Sender, QObject* Source, const QMimeData* Data, int X, int Y)> OnDragDrop;
    // The ids a row drag carries when it leaves the grid; without them (or with none) the drag
    // stays inside the grid.
    std::function<TNodeIDDynArray(TTreeGrid* Sender)> OnGetDragNodeIDs;
    bool Dragging() const { return dragging_; }
    // A left click on a column's header cell (pressed and released there, no border dragged). The
    // grid orders no rows itself: the owner sorts its nodes and sets the keys the header marks.
    std::function<void(TTreeGrid* Sender, int ACol, platform::TShiftState Shift)> OnTitleClick;
    const TSortKeys& SortKeys() const { return sortKeys_; }
    void SetSortKeys(TSortKeys keys);

    // --- Operations
    TGridNode* GetTreeNode(int32_t ARow) const { return tree_->GetTreeNode(ARow); }
    TGridNode* NodeFromPoint(int x, int y) const;
    void GetHitTestInfoAt(int x, int y, TTreeHitTestInfo& info) const;
    int32_t GetNodeOffset(int32_t ARow) const { return tree_->GetNodeOffset(ARow); }
    QRect GetTreeTextRect(int32_t ARow);
    QRect GetTreeImageRect(int32_t ARow);
    void BeginUpdate() { tree_->BeginUpdate(); }
    void EndUpdate() { tree_->EndUpdate(); }
    TNodeArray FindByText(const QString& Text, bool CaseSensitive, const TGridNode* from_node) const {
        return tree_->FindByText(Text, CaseSensitive, from_node);
    }
    void InvalidateCurrentLine() { tree_->InvalidateCurrentLine(); }
    void InvalidateRowEx(int32_t row) { tree_->InvalidateRowEx(row); }
    void SpinButtonClick(TEditButtonState State) override;

    // Fields that derived grids read and set directly.
    bool MultiSelect = false;
    QColor LinesColor{0xC0, 0xC0, 0xC0};
    QColor BoxColor{Qt::white};

    // --- Overridable operations added to the grid's
    virtual void AdjustTitleHeight();
    virtual void SelectNode(TGridNode* node);
    virtual void DoOneClick(int X, int Y);
    virtual bool IsNodeHidden(TGridNode* node);
    virtual void BeforeValidateNodes() {}
    virtual void IncrementalSearch(QChar Key) { tree_->IncrementalSearch(Key); }
    virtual int GetTreeCol() { return tree_->GetTreeCol(); }
    virtual void SelectionChanged() {}

    // --- Editing through the node of the current row
    bool CanEditShow() override;
    QString GetEditText(int32_t ACol, int32_t ARow) override;
    void SetEditText(int32_t ACol, int32_t ARow, const QString& Value) override;
    QString GetEditMask(int32_t ACol, int32_t ARow) override;
    TEditStyle GetEditStyle(int32_t ACol, int32_t ARow) override;
    void EditButtonClick() override;
    QRect InplaceEditorRect(int32_t ACol, int32_t ARow) override;
    TPickListViewer* GetPickListViewer(int32_t ACol, int32_t ARow);
    void PickListClick(int32_t ItemIndex);
    // Drops down the current cell's value list, as the node of the row offers it.
    void DropDownPickList(QChar Ch) override;
    TPopupGrid* PopupGrid() const;
    // The text last handed to the editor, and whether the edit was cancelled.
    QString TextBuffer;
    bool CancelEditFlag = false;
    bool UnselectedExpand() const { return mUnselectedExpand; }
    void SetUnselectedExpand(bool v) { mUnselectedExpand = v; }

    // The hint at a point of the viewport: the node's caption, shown when it does not fit its
    // text rectangle unless the node's hint operation for that part of the row decides otherwise.
    bool TreeHintAt(QPoint Pos, THintInfo& Info);
    // A point over the image of a node whose one-click action is on.
    bool IsOverOneClickImage(QPoint Pos);

    // --- Keyboard
    void KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) override;
    bool KeyPress(QChar Ch) override;

protected:
    void DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) override;
    void SelectedCell() override;
    void ColumnMoved(int32_t FromIndex, int32_t ToIndex) override;
    void ColWidthsChanged() override;
    void UserChangingColWidth(int32_t ACol, int32_t& Width) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // A drag from Source is over Pos: the target row follows it; a drag of the grid's own rows
    // scrolls at the edges. Accept tells whether a drop would be taken.
    virtual void DragOver(QObject* Source, QPoint Pos, bool& Accept);
    virtual void DoEndDrag(QPoint Pos);
    // Runs the platform's drag of the data (which it takes) and returns what the target did.
    virtual Qt::DropAction ExecDrag(QMimeData* Data);
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // After the grid's own handling, an event of the grid's own kind goes to the root node too.
    bool event(QEvent* event) override;

private:
    class TTreeLink;
    void DrawTreeViewCell(QPainter& p, const TTreeLine& line, int32_t ARow, const QRect& rect, TGridDrawState state);
    void DrawConnectors(QPainter& p, const TTreeLine& line, const QRect& rect);
    bool IsLastVisibleChild(TGridNode* node);
    void PrepareLine(int line);
    void WMLinesChanged();
    void TreeMouseDown(QMouseEvent* e, bool dbl);
    int ColumnID(int32_t ACol) const;
    void WMSelectionChanged();
    // The row drag has left the viewport: it goes on as a drag of the ids.
    void LeaveGridDrag(const TNodeIDDynArray& ids);
    QObject* DragSource(QDropEvent* event);
    // The grid takes part in the drag: its own rows, or a drag-over handler is set.
    bool HandlesDrag(QDropEvent* event);
    void SetDragTarget(TGridCoord cell);
    int OptionsValue() const { return Options(); }
    void SetOptionsValue(int v) { SetOptions(static_cast<TGridOptions>(v)); }

    std::unique_ptr<TTreeGridModel> tree_;  // a TTreeLink
    QPointer<TPopupGrid> FPopupGrid;
    bool m_AllowDrag = false;
    bool FOneClickAction = false;
    bool FEnableDrag = false;
    TGridCoord FDragged{-1, -1};
    bool FAllwaysAssignEditText = false;
    bool _unselectedOneClick = false;
    bool color_print = false;
    int paintStage = 0;
    bool selectionPosted_ = false;
    bool mUnselectedExpand = false;
    bool IsOneClick = false;
    bool pressedWasSelected_ = false;
    bool dragging_ = false;
    bool ownDragOutside_ = false;  // the grid's own row drag runs as a platform drag
    std::optional<QPoint> ownDropAt_;
    bool disableDrag = false;
    bool _clickBeginValid = false;
    QPoint ClickBegin;
    bool destroying_ = false;
    TGridCoord titleDown_{-1, -1};
    TSortKeys sortKeys_;
};

}  // namespace kiv
