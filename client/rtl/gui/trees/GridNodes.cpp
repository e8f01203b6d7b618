/*
 * Keeps a tree of nodes and the flat list of its shown rows in step. A node changes its children,
 * order or expansion first and then calls NodeChanged on the TTreeLines it shares with its
 * subtree, which reparses the lines under the nearest node that has one and posts a deferred
 * update to the grid. Between BeginUpdate and the last EndUpdate such calls are ignored, and the
 * list is rebuilt at the end. Nodes also point back to the selection set that holds them.
 */
#include "rtl/gui/trees/GridNodes.h"

#include <QFontMetrics>
#include <QObject>
#include <QPainter>

#include "platform/ui/ImageList.h"
#include "rtl/gui/trees/TreeGridModel.h"

namespace kiv {

// --- TGridNode

TGridNode::TGridNode(QObject* AOwner) : TArray(sizeof(TGridNode*)), owner_(AOwner) {
    if (owner_) ownerWatch_ = QObject::connect(owner_, &QObject::destroyed, [this] { delete this; });
}

// The set and the lines hold plain pointers to the node, so it leaves them first, while m_Lines is
// still set. Resetting the subtree's lines keeps the children freed by Clear from touching them
// again. Clear runs here because the base destructor no longer reaches the FinalizeItems override.
TGridNode::~TGridNode() {
    if (owner_) QObject::disconnect(ownerWatch_);
    if (selectedIn_) selectedIn_->Remove(this);
    if (m_Lines) {
        m_Lines->Grid()->NodeLeaving(this);
        m_Lines->RemoveLinesOf(this);
        SetLinesOfSubtree(nullptr);
    }
    SetParent(nullptr);
    Clear();
}

TGridNode* TGridNode::GetItem(int Index) const {
    KIV_ASSERT_MSG(Index >= 0 && Index < Count(), "TreeGrid: item index " + std::to_string(Index) + " out of range");
    return TypedItems<TGridNode*>()[Index];
}

// Frees only children that still name this node as parent, so code that takes a child out clears
// its m_Parent first. It is cleared before the delete too, or the child's destructor would alter
// the array being finalised.
void TGridNode::FinalizeItems(void* items, int n) {
    auto* nodes = static_cast<TGridNode**>(items);
    for (int i = 0; i < n; ++i) {
        TGridNode* child = nodes[i];
        if (child && child->m_Parent == this) {
            child->m_Parent = nullptr;
            delete child;
        }
    }
}

void TGridNode::AddArray(const TArray&) { KIV_ASSERT_MSG(false, "TreeGrid: children of a node cannot be copied"); }

void TGridNode::SetAlwaysExpanded(bool Value) {
    _alwaysExpanded = Value;
    if (Value) SetExpanded(true);
}

int TGridNode::IndexOf(const TGridNode* Item) const {
    auto* nodes = TypedItems<TGridNode*>();
    for (int i = 0; i < Count(); ++i)
        if (nodes[i] == Item) return i;
    return -1;
}

bool TGridNode::IsParentOf(const TGridNode* node) const {
    for (const TGridNode* p = node ? node->m_Parent : nullptr; p; p = p->m_Parent)
        if (p == this) return true;
    return false;
}

void TGridNode::SetLinesOfSubtree(TTreeLines* lines) {
    m_Lines = lines;
    auto* nodes = TypedItems<TGridNode*>();
    for (int i = 0; i < Count(); ++i) nodes[i]->SetLinesOfSubtree(lines);
}

void TGridNode::RemoveChild(TGridNode* child) {
    int i = IndexOf(child);
    child->m_Parent = nullptr;  // so that the array's finalisation does not free it
    if (i >= 0) Delete(i);
    // Uses the child's own m_Lines, so callers reset the lines of the subtree only after this
    // call.
    if (child->m_Lines) child->m_Lines->RemoveLinesOf(child);
}

void TGridNode::DetachChildren() {
    if (Count() == 0) return;
    TGridNode** nodes = TypedItems<TGridNode*>();
    for (int i = 0; i < Count(); ++i) {
        TGridNode* child = nodes[i];
        if (m_Lines) m_Lines->Grid()->NodeLeaving(child);
        child->m_Parent = nullptr;  // so that the array's finalisation does not free it
        child->SetLinesOfSubtree(nullptr);
    }
    SetCount(0);
    // The node's own line is parsed again, which drops the lines of the children.
    if (m_Lines) m_Lines->NodeChanged(this);
}

// Appends the node to the new parent's children; null only takes it out, after which no parent
// frees it. Naming the present parent again changes nothing, not even the order.
void TGridNode::SetParent(TGridNode* Value) {
    if (Value == m_Parent) return;
    KIV_ASSERT_MSG(Value != this, "TreeGrid: a node cannot be its own parent");
    if (Value) KIV_ASSERT_MSG(!owner_, "TreeGrid: a node with an owner cannot be given a parent");
    if (m_Parent) m_Parent->RemoveChild(this);
    m_Parent = Value;
    SetLinesOfSubtree(Value ? Value->m_Lines : nullptr);
    if (!Value) return;
    Value->SetCount(Value->Count() + 1);
    Value->TypedItems<TGridNode*>()[Value->Count() - 1] = this;
    if (m_Lines) m_Lines->NodeChanged(this);
}

void TGridNode::AddChildAt(TGridNode* Node, int Position) {
    if (Node->m_Parent) Node->m_Parent->RemoveChild(Node);
    Node->m_Parent = this;
    Node->SetLinesOfSubtree(m_Lines);
    // The position counts the children left after the node was taken out: moving A behind C in A,
    // B, C needs 2.
    KIV_ASSERT(Position >= 0 && Position <= Count());
    Insert(Position);
    TypedItems<TGridNode*>()[Position] = Node;
    UpdateTreePosition();
}

// Swaps with the sibling delta places away and fails at the ends: the last of three children with
// delta 1 gives j = 3. The whole parent is reparsed, as the two swapped subtrees may differ in
// length.
bool TGridNode::MoveBy(int delta) {
    if (!m_Parent) return false;
    int i = m_Parent->IndexOf(this);
    int j = i + delta;
    if (j < 0 || j >= m_Parent->Count()) return false;
    m_Parent->Swap(i, j);
    m_Parent->UpdateTreePosition();
    return true;
}

bool TGridNode::MoveUp() { return MoveBy(-1); }
bool TGridNode::MoveDown() { return MoveBy(1); }

void TGridNode::SetExpanded(bool Value) {
    bool wanted = Value || _alwaysExpanded;
    if (wanted == m_Expanded) return;
    // A childless node does not get m_Expanded set here, but with _alwaysExpanded Expanded() still
    // answers true, so children added later need no further call.
    if (Count() == 0) {
        m_Expanded = false;
        return;
    }
    m_Expanded = wanted;
    if (m_Lines) m_Lines->NodeChanged(this);
}

void TGridNode::ExpandAll() {
    // The local makes both calls hit the same object, whatever an override does to the node. The
    // batch gives one rebuild instead of a reparse per node, and the catch keeps the count
    // balanced.
    TTreeLines* lines = m_Lines;
    if (lines) lines->BeginUpdate();
    try {
        SetExpanded(true);
        for (int i = 0; i < Count(); ++i) GetItem(i)->ExpandAll();
    } catch (...) {
        if (lines) lines->EndUpdate();
        throw;
    }
    if (lines) lines->EndUpdate();
}

// Expands the ancestors from the topmost down so that the node can get a line. A node without
// lines finds its grid through the topmost ancestor's owner.
void TGridNode::Select() {
    std::vector<TGridNode*> chain;
    for (TGridNode* p = m_Parent; p; p = p->m_Parent) chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->SetExpanded(true);
    TTreeGridModel* grid = GetGrid();
    if (!grid) {
        TGridNode* top = chain.empty() ? this : chain.back();
        grid = TTreeGridModel::OfOwner(top->owner_);
    }
    if (grid) grid->SetSelectedNode(this);
}

TTreeGridModel* TGridNode::GetGrid() const { return m_Lines ? m_Lines->Grid() : nullptr; }

void TGridNode::UpdateTreePosition() {
    if (m_Lines) m_Lines->NodeChanged(this);
}

void TGridNode::Invalidate() {
    if (!m_Lines) return;
    int row = m_Lines->VisibleRowIndexOf(this);
    if (row >= 0) m_Lines->Grid()->GridModel().InvalidateRow(row);
}

void TGridNode::DrawCell(QPainter&, int, int, const QRect&, TGridDrawState) {}

void TGridNode::DrawCaption(QPainter& Canvas, const QRect& Rect, TGridDrawState State) {
    QString caption = GetCaption();
    int width = Canvas.fontMetrics().horizontalAdvance(caption);
    QRect r = Rect;
    // Shrinks the box to the caption: 40 pixels of text in a 100 pixel cell give 42 < 100 and a
    // width of 43, 2 before the text and 1 after.
    if (!LongLine && r.left() + width + 2 < r.left() + r.width()) r.setWidth(width + 3);
    DrawCaptionText(Canvas, r, caption, State);
}

void TGridNode::DrawCaptionText(QPainter& Canvas, const QRect& r, const QString& caption, TGridDrawState State) {
    Canvas.fillRect(r, Canvas.brush());
    Canvas.save();
    Canvas.setClipRect(r);
    Canvas.drawText(r.left() + 2, r.top() + 1 + Canvas.fontMetrics().ascent(), caption);
    Canvas.restore();
    DrawCaptionFocus(Canvas, r, State);
}

void TGridNode::DrawCaptionFocus(QPainter& Canvas, const QRect& r, TGridDrawState State) {
    if (!(State & gdFocused)) return;
    Canvas.save();
    Canvas.setPen(QPen(Canvas.pen().color(), 1, Qt::DotLine));
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawRect(r.adjusted(0, 0, -1, -1));
    Canvas.restore();
}

int TGridNode::GetImageSize(QPainter&, TGridDrawState) { return 0; }

int TGridNode::CaptionWidth(QPainter& Canvas) { return Canvas.fontMetrics().horizontalAdvance(GetCaption()) + 4; }

void TGridNode::DrawImage(QPainter&, const QRect&, TGridDrawState) {}
QString TGridNode::GetEditText(int, int) { return GetCaption(); }
QString TGridNode::GetEditMask(int, int) { return {}; }
void TGridNode::SetEditText(int, int, const QString&) {}
bool TGridNode::CanEditShow(int, int) { return false; }
void TGridNode::ShowHint(bool&, THintInfo&) {}
void TGridNode::ShowCellHint(bool&, THintInfo&, int, int) {}
void TGridNode::ShowImageHint(bool&, THintInfo&) {}

bool TGridNode::IsCaptionFitsInRect(QPainter& Canvas, const QRect& Rect) {
    return Rect.width() >= Canvas.fontMetrics().horizontalAdvance(GetCaption()) + 4;
}

TEditStyle TGridNode::GetEditStyle(int, int) { return TEditStyle::esSimple; }
TPickListViewer* TGridNode::GetPickListViewer(int, int) { return nullptr; }
void TGridNode::EditButtonClick(int, int) {}
void TGridNode::PickListClick(int, int, int) {}

// --- TGridNodeEx

void TGridNodeEx::SetImageIndex(int Value) {
    if (Value < 0) {
        ImageIndexCount = 0;
        return;
    }
    ImageIndexCount = 1;
    ImageIndices[0] = Value;
}

int TGridNodeEx::GetImageSize(QPainter&, TGridDrawState) { return Images ? Images->Width() * ImageIndexCount : 0; }

void TGridNodeEx::DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState) {
    if (!Images) return;
    int y = Rect.top() + (Rect.height() - Images->Height()) / 2 - 1;
    for (int i = 0; i < std::min(ImageIndexCount, 4); ++i)
        Images->Draw(Canvas, Rect.left() + i * Images->Width(), y, ImageIndices[i]);
}

// --- TTreeLines

const TTreeLine& TTreeLines::Line(int index) const {
    CheckIndex(index);
    return TypedItems<TTreeLine>()[index];
}

TTreeLine& TTreeLines::Line(int index) {
    CheckIndex(index);
    return TypedItems<TTreeLine>()[index];
}

int TTreeLines::LineOf(const TGridNode* node) const {
    const TTreeLine* lines = TypedItems<TTreeLine>();
    // The hint is a cache, used only while that line still holds the node and renewed by the scan,
    // so inserts and deletes need not correct it.
    int hint = node->lineHint_;
    if (hint >= 0 && hint < Count() && lines[hint].Node == node) return hint;
    for (int i = 0; i < Count(); ++i)
        if (lines[i].Node == node) {
            const_cast<TGridNode*>(node)->lineHint_ = i;
            return i;
        }
    return -1;
}

void TTreeLines::SetChanged() {
    Changed = true;
    if (!PostedHandle) {
        PostedHandle = true;
        m_Grid->PostLinesChanged();
    }
}

void TTreeLines::NodeChanged(TGridNode* node) {
    if (m_UpdateCount > 0) return;
    int a = LineOf(node);
    if (a < 0) {
        if (node->m_Parent) {
            if (!node->m_Parent->Expanded()) return;
            NodeChanged(node->m_Parent);
            return;
        }
        if (m_Grid->IsNodeHidden(node)) return;
        a = Count();
        SetCount(a + 1);
        TypedItems<TTreeLine>()[a] = {node, 0, 0};
        node->lineHint_ = a;
    }
    Parse(a);
    SetChanged();
}

// Relies on display order: a subtree is the run of deeper lines right after a. Layers 0, 1, 2, 2,
// 1 with a = 1 give 3.
int TTreeLines::SubtreeEnd(int a) const {
    const TTreeLine* lines = TypedItems<TTreeLine>();
    int last = a;
    while (last + 1 < Count() && lines[last + 1].Layer > lines[a].Layer) ++last;
    return last;
}

// Unlike NodeChanged this also works inside a batch, so no line keeps pointing to a node being
// freed.
void TTreeLines::RemoveLinesOf(const TGridNode* node) {
    int a = LineOf(node);
    if (a < 0) return;
    DeleteRange(a, SubtreeEnd(a));
    SetChanged();
}

void TTreeLines::Parse(int a) {
    const TTreeLine& line = TypedItems<TTreeLine>()[a];
    // Copied out, because the reference may dangle once RebuildUnder inserts lines.
    int32_t layer = line.Layer;
    TGridNode* node = line.Node;
    FreeRange.First = a + 1;
    FreeRange.Last = SubtreeEnd(a);
    if (node->Expanded() && node->HasChildren()) {
        CurrentIndex = a;
        RebuildUnder(node, layer);
    }
    DeleteRange(FreeRange.First, FreeRange.Last);
}

// Writes the shown children depth first. CurrentIndex and FreeRange are members so that the
// recursion moves one cursor; Parse has to set both beforehand.
void TTreeLines::RebuildUnder(TGridNode* node, int32_t layer) {
    TGridNode** children = node->TypedItems<TGridNode*>();
    int count = node->Count();
    for (int i = 0; i < count; ++i) {
        TGridNode* child = children[i];
        if (m_Grid->IsNodeHidden(child)) continue;
        ++CurrentIndex;
        if (FreeRange.Last < CurrentIndex) {
            int room = count - i;
            InsertRange(CurrentIndex, CurrentIndex + room - 1);
            FreeRange.Last = CurrentIndex + room - 1;
        }
        FreeRange.First = CurrentIndex + 1;
        KIV_ASSERT_MSG(CurrentIndex >= 0 && CurrentIndex < Count(), "TreeGrid: rebuild cursor outside the lines");
        TTreeLine& line = TypedItems<TTreeLine>()[CurrentIndex];
        line.Node = child;
        line.Layer = layer + 1;
        child->lineHint_ = CurrentIndex;
        if (child->Expanded()) RebuildUnder(child, layer + 1);
    }
}

void TTreeLines::EndUpdate() {
    KIV_ASSERT_MSG(m_UpdateCount > 0, "TreeGrid: EndUpdate without BeginUpdate");
    if (m_UpdateCount == 1) {
        // The count is still 1 here, so node changes made by this call cause no reparse. It must
        // be 0 before Rebuild, or NodeChanged would ignore the root.
        m_Grid->BeforeValidateNodes();
        m_UpdateCount = 0;
        Rebuild();
        return;
    }
    --m_UpdateCount;
}

// Inside a batch this only empties the lines; the outermost EndUpdate fills them.
void TTreeLines::Rebuild() {
    Clear();
    SetChanged();
    if (TGridNode* root = m_Grid->RootNode()) NodeChanged(root);
}

int TTreeLines::VisibleRowIndexOf(const TGridNode* node) const {
    const TGridModel& gm = m_Grid->GridModel();
    int shift = m_Grid->RootShift();
    int begin = m_Grid->BeginRow();
    auto scan = [&](int from, int to) -> int {
        from = std::max(from, 0);
        to = std::min(to, Count() - 1);
        for (int i = from; i <= to; ++i) {
            KIV_ASSERT(i >= 0 && i < Count());
            if (TypedItems<TTreeLine>()[i].Node == node) return m_Grid->RowOfLine(i);
        }
        return -1;
    };
    int row = scan(0, gm.FixedRows() - begin);
    if (row >= 0) return row;
    int first = gm.TopRow() + shift - begin;
    return scan(first, first + gm.VisibleRowCount());
}

// --- TSelectedNodes

TSelectedNodes::~TSelectedNodes() {
    // Without the grid, FinalizeItems only clears the nodes' back pointers and calls nothing on
    // the grid.
    Grid = nullptr;
    Clear();
}

TGridNode* TSelectedNodes::Items(int Index) const {
    CheckIndex(Index);
    return TypedItems<TGridNode*>()[Index];
}

int TSelectedNodes::IndexOf(const TGridNode* node) const {
    auto* nodes = TypedItems<TGridNode*>();
    for (int i = 0; i < Count(); ++i)
        if (nodes[i] == node) return i;
    return -1;
}

void TSelectedNodes::Add(TGridNode* node) {
    if (Grid && node) Grid->SelectNode(node);
}

// Does not look for duplicates, so a caller has to check Contain first.
void TSelectedNodes::InternalAdd(TGridNode* node) {
    if (!Grid) return;
    SetCount(Count() + 1);
    TypedItems<TGridNode*>()[Count() - 1] = node;
    node->selectedIn_ = this;
    node->Invalidate();
    Grid->PostSelectionChanged();
}

void TSelectedNodes::Remove(TGridNode* node) {
    if (!Grid) return;
    int i = IndexOf(node);
    if (i >= 0) Delete(i);
}

void TSelectedNodes::Togle(TGridNode* node) {
    if (Contain(node))
        Remove(node);
    else
        Add(node);
}

void TSelectedNodes::Disconnect() {
    // Cleared while the grid is still set, so the rows are repainted and the change is posted.
    Clear();
    Grid = nullptr;
}

void TSelectedNodes::FinalizeItems(void* items, int n) {
    auto* nodes = static_cast<TGridNode**>(items);
    for (int i = 0; i < n; ++i) {
        nodes[i]->selectedIn_ = nullptr;
        if (Grid) nodes[i]->Invalidate();
    }
    if (Grid && n > 0) Grid->PostSelectionChanged();
}

// --- TTreeGridColumns

TColumnRec& TTreeGridColumns::Items(int Index) {
    KIV_ASSERT(Index >= 0 && Index < Count());
    return items_[static_cast<size_t>(Index)];
}

const TColumnRec& TTreeGridColumns::Items(int Index) const {
    KIV_ASSERT(Index >= 0 && Index < Count());
    return items_[static_cast<size_t>(Index)];
}

// The reference holds only until the next Add, Delete or Move. The grid keeps one column even when
// this list is empty.
TColumnRec& TTreeGridColumns::Add() {
    items_.emplace_back();
    Grid->GridModel().SetColCount(std::max(1, Count()));
    return items_.back();
}

void TTreeGridColumns::Delete(int Index) {
    KIV_ASSERT(Index >= 0 && Index < Count());
    items_.erase(items_.begin() + Index);
    Grid->GridModel().SetColCount(std::max(1, Count()));
}

// ToIndex is the place after the removal: Move(0, 2) turns A, B, C into B, C, A.
void TTreeGridColumns::Move(int FromIndex, int ToIndex) {
    KIV_ASSERT(FromIndex >= 0 && FromIndex < Count() && ToIndex >= 0 && ToIndex < Count());
    TColumnRec rec = items_[static_cast<size_t>(FromIndex)];
    items_.erase(items_.begin() + FromIndex);
    items_.insert(items_.begin() + ToIndex, rec);
}

}  // namespace kiv
