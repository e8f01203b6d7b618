// The nodes of a tree grid and the index of its visible rows. A node is a growable array of
// child references that owns its children; the grid owns no node. TTreeLines holds one line
// per visible node in display order and is rebuilt only under a node that changed, reusing the
// old lines in place. Everything here works without a window: the grid side is TTreeGridModel.
#pragma once

#include <QColor>
#include <QMetaObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>

#include "rtl/gui/grids/GridModel.h"
#include "rtl/tools/collections/Arrays.h"

class QEvent;
class QObject;
class QPainter;

namespace kiv {

namespace platform {
class TImageList;
}  // namespace platform

class TTreeLines;
class TTreeGridModel;
class TSelectedNodes;
class TPickListViewer;

// What a hint shows and where; the node's hint operations may change any of it.
struct THintInfo {
    QString HintStr;
    QPoint HintPos;  // screen point of the hint's top-left corner
    int HintMaxWidth = 0;
    QRect CursorRect;  // the hint stays while the cursor is inside
};

class TGridNode : public TArray {
public:
    // A node with an owner is a root: it may not be given a parent while owned. The owner frees
    // the node when it is destroyed itself.
    explicit TGridNode(QObject* AOwner = nullptr);
    ~TGridNode() override;

    QObject* Owner() const { return owner_; }
    TGridNode* Items(int Index) const { return GetItem(Index); }
    TGridNode* GetItem(int Index) const;
    TGridNode* Parent() const { return m_Parent; }
    bool Expanded() const { return m_Expanded || _alwaysExpanded; }
    bool AlwaysExpanded() const { return _alwaysExpanded; }
    void SetAlwaysExpanded(bool Value);
    QColor Background() const { return m_background; }
    void SetBackground(const QColor& c) { m_background = c; }
    TTreeLines* Lines() const { return m_Lines; }

    void AddChild(TGridNode* Node) { Node->SetParent(this); }
    void AddChildAt(TGridNode* Node, int Position);
    int IndexOf(const TGridNode* Item) const;
    bool IsParentOf(const TGridNode* node) const;
    void Select();
    TTreeGridModel* GetGrid() const;

    // The grid hands the node at its root every key press, mouse press and double click after
    // handling it itself, and every event of its own kind (QEvent::User and above) sent or posted
    // to it. This stands for the platform's message dispatch, so it is no slot of the node's own.
    virtual void HandleGridEvent(QEvent*) {}

    // --- Overridable operations, in slot order. The order of the node's own operations below
    // binds every derived node class in every deliverable (derived classes append theirs after
    // them: TGridNodeEx, TSmartGridNode, the metadata tree's nodes); the operations that the
    // platform's component and array bases add before them are not reproduced.
    virtual bool HasChildren() { return Count() > 0; }
    virtual void SetExpanded(bool Value);
    virtual void SetParent(TGridNode* Value);
    virtual void DrawCell(QPainter& Canvas, int ACol, int ColumnID, const QRect& Rect, TGridDrawState State);
    virtual void DrawCaption(QPainter& Canvas, const QRect& Rect, TGridDrawState State);
    virtual QString GetCaption() { return QStringLiteral("???"); }
    virtual int GetImageSize(QPainter& Canvas, TGridDrawState State);
    virtual int CaptionWidth(QPainter& Canvas);
    virtual void DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State);
    virtual QString GetEditText(int ACol, int ColumnID);
    virtual QString GetEditMask(int ACol, int ColumnID);
    virtual void SetEditText(int ACol, int ColumnID, const QString& Value);
    virtual bool CanEditShow(int ACol, int ColumnID);
    virtual void ShowHint(bool& CanShow, THintInfo& HintInfo);
    virtual void ShowCellHint(bool& CanShow, THintInfo& HintInfo, int ACol, int ARow);
    virtual void ShowImageHint(bool& CanShow, THintInfo& HintInfo);
    virtual bool IsCaptionFitsInRect(QPainter& Canvas, const QRect& Rect);
    virtual TEditStyle GetEditStyle(int ACol, int ColumnID);
    virtual TPickListViewer* GetPickListViewer(int ACol, int ColumnID);
    virtual void EditButtonClick(int ACol, int ColumnID);
    virtual void PickListClick(int ACol, int ColumnID, int ItemIndex);
    virtual void ExpandAll();
    virtual QString GetEditWideText(int ACol, int ColumnID) { return GetEditText(ACol, ColumnID); }
    virtual void SetEditWideText(int ACol, int ColumnID, const QString& Value) { SetEditText(ACol, ColumnID, Value); }
    virtual void PrepareDraw() {}
    virtual void UpdateTreePosition();
    virtual void Invalidate();
    virtual bool MoveUp();
    virtual bool MoveDown();
    virtual bool IsOneClickAvailable() { return false; }

    // Set by the grid before each caption is drawn: the grid is in row-select mode.
    bool LongLine = false;

protected:
    // Fills the rectangle with the brush and draws the caption clipped to it at (left + 2, top + 1),
    // with the focus rectangle around it when the cell has the focus.
    static void DrawCaptionText(QPainter& Canvas, const QRect& Rect, const QString& Caption, TGridDrawState State);
    // The dotted focus rectangle around a caption's rectangle, when the cell has the focus.
    static void DrawCaptionFocus(QPainter& Canvas, const QRect& Rect, TGridDrawState State);
    void FinalizeItems(void* items, int n) override;
    void AddArray(const TArray& source) override;
    // Takes every child out without freeing it, at once: for a node that owns its children
    // elsewhere and shows a changing part of them.
    void DetachChildren();

private:
    friend class TTreeLines;
    friend class TSelectedNodes;
    friend class TTreeGridModel;
    bool MoveBy(int delta);
    void SetLinesOfSubtree(TTreeLines* lines);
    // Takes the node out of the children without freeing it.
    void RemoveChild(TGridNode* child);

    TTreeLines* m_Lines = nullptr;
    TGridNode* m_Parent = nullptr;
    bool m_Expanded = false;
    QColor m_background;  // invalid: the grid's colour
    bool _alwaysExpanded = false;

    QObject* owner_ = nullptr;
    QMetaObject::Connection ownerWatch_;
    // Where the node's line last stood; checked before use, the lines move under it.
    int lineHint_ = -1;
    TSelectedNodes* selectedIn_ = nullptr;
};

// A node with a caption and up to four images.
class TGridNodeEx : public TGridNode {
public:
    using TGridNode::TGridNode;

    QString Text;
    int ImageIndices[4] = {-1, -1, -1, -1};
    int ImageIndexCount = 0;
    const platform::TImageList* Images = nullptr;

    int ImageIndex() const { return ImageIndices[0]; }
    void SetImageIndex(int Value);

    QString GetCaption() override { return Text; }
    int GetImageSize(QPainter& Canvas, TGridDrawState State) override;
    void DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;
    virtual int GetImageIndex() { return ImageIndices[0]; }
};

struct TTreeLine {
    TGridNode* Node;
    int32_t Layer;       // depth; the root is 0
    int32_t paintStage;  // the paint pass in which PrepareDraw last ran for the line
};

struct TRange {
    int First = 0;
    int Last = 0;
};

class TTreeLines : public TArray {
public:
    explicit TTreeLines(TTreeGridModel* grid) : TArray(sizeof(TTreeLine)), m_Grid(grid) {}

    TTreeGridModel* Grid() const { return m_Grid; }
    const TTreeLine& Line(int index) const;
    TTreeLine& Line(int index);
    // The index of the node's line, -1 when it has none.
    int LineOf(const TGridNode* node) const;
    void NodeChanged(TGridNode* node);
    void BeginUpdate() { ++m_UpdateCount; }
    void EndUpdate();
    int UpdateCount() const { return m_UpdateCount; }
    // The grid row of the node when its line can be on screen, else -1.
    int VisibleRowIndexOf(const TGridNode* node) const;
    // Empties the index and rebuilds it from the grid's root.
    void Rebuild();
    // Deletes the lines of the node and its subtree (a node leaving the tree).
    void RemoveLinesOf(const TGridNode* node);
    // Marks the lines changed and has the grid post its deferred update, once per batch.
    void SetChanged();

    // Lines changed since the grid last adjusted its row count.
    bool Changed = false;
    // The deferred update has been posted and not yet handled.
    bool PostedHandle = false;

private:
    void Parse(int a);
    // The last line of the subtree under line a (a itself when it has none shown).
    int SubtreeEnd(int a) const;
    void RebuildUnder(TGridNode* node, int32_t layer);

    TTreeGridModel* m_Grid;
    int CurrentIndex = 0;
    TRange FreeRange;
    int m_UpdateCount = 0;
};

// The nodes picked for multi-selection. Adding goes through the grid, which may refuse.
class TSelectedNodes : public TArray {
public:
    explicit TSelectedNodes(TTreeGridModel* grid) : TArray(sizeof(TGridNode*)), Grid(grid) {}
    ~TSelectedNodes() override;

    TGridNode* Items(int Index) const;
    void Add(TGridNode* node);
    void Remove(TGridNode* node);
    void Togle(TGridNode* node);
    bool Contain(const TGridNode* node) const { return IndexOf(node) >= 0; }
    int IndexOf(const TGridNode* node) const;
    // Appends without asking the grid.
    void InternalAdd(TGridNode* node);
    // The grid is going away: the set does nothing from now on.
    void Disconnect();

    TTreeGridModel* Grid;

protected:
    void FinalizeItems(void* items, int n) override;
};

struct TColumnRec {
    int32_t ID = 0;  // handed to the node operations; independent of the column's position
    QString Title;
    Qt::Alignment HAlign = Qt::AlignLeft;
    bool VCenter = false;
};

class TTreeGridColumns {
public:
    explicit TTreeGridColumns(TTreeGridModel* grid) : Grid(grid) {}

    int Count() const { return static_cast<int>(items_.size()); }
    TColumnRec& Items(int Index);
    const TColumnRec& Items(int Index) const;
    TColumnRec& Add();
    void Delete(int Index);
    void Move(int FromIndex, int ToIndex);

    TTreeGridModel* Grid;

private:
    std::vector<TColumnRec> items_;
};

}  // namespace kiv
