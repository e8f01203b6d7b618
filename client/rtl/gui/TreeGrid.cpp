/*
 * Shows a tree of nodes as the rows of a grid, drawing one column as the tree and leaving the
 * other cells to the nodes. The tree model keeps a list of lines; TTreeLink answers its hooks
 * through the grid's overridable methods and turns its change notices into queued calls, so they
 * are handled later from the event loop. Painting maps a grid row to a line, prepares each line
 * once per pass, then draws. The rectangle functions compute positions from the same offsets and
 * image sizes, so both must change together.
 */
#include "rtl/gui/TreeGrid.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

namespace kiv {

namespace {
// A painter with the grid's font for the node operations that measure outside painting.
struct TMeasuringCanvas {
    explicit TMeasuringCanvas(const QFont& font) { p.setFont(font); }
    // Declared before the painter because members are built in order and the painter opens on the
    // image; on destruction the painter ends first. One pixel is enough, as nothing is drawn.
    QImage image{1, 1, QImage::Format_ARGB32};
    QPainter p{&image};
};
}  // namespace

// The tree model's hooks answered by the grid's overridable operations and its window.
class TTreeGrid::TTreeLink final : public TTreeGridModel {
public:
    TTreeLink(TTreeGrid& g) : TTreeGridModel(g.Model()), grid(g) {}

    // The grid's default answer comes back through BaseIsNodeHidden, so a derived grid can
    // override the rule without touching the model.
    bool IsNodeHidden(TGridNode* node) override { return grid.IsNodeHidden(node); }
    void BeforeValidateNodes() override { grid.BeforeValidateNodes(); }
    void SelectNode(TGridNode* node) override { grid.SelectNode(node); }
    void SelectionChanged() override { grid.SelectionChanged(); }
    void PostLinesChanged() override {
        // Tearing down the tree must not post calls to a dying grid. Several calls may be queued,
        // and WMLinesChanged checks the Changed flag on each. Since the grid is the context
        // object, Qt drops calls still waiting when it is destroyed.
        if (!grid.destroying_)
            QMetaObject::invokeMethod(
                &grid, [g = &grid] { g->WMLinesChanged(); }, Qt::QueuedConnection);
    }
    void PostSelectionChanged() override {
        // One pending notice is enough: three changes before the event loop runs again end in a
        // single SelectionChanged.
        if (grid.destroying_ || grid.selectionPosted_) return;
        grid.selectionPosted_ = true;
        QMetaObject::invokeMethod(
            &grid, [g = &grid] { g->WMSelectionChanged(); }, Qt::QueuedConnection);
    }
    // The qualified call bypasses the override above; an unqualified one would return to the grid
    // and recurse without end.
    bool BaseIsNodeHidden(TGridNode* node) { return TTreeGridModel::IsNodeHidden(node); }
    void BaseSelectNode(TGridNode* node) { TTreeGridModel::SelectNode(node); }

    TTreeGrid& grid;
};

TTreeGrid::TTreeGrid(QWidget* AOwner) : TGenericGrid(AOwner), tree_(std::make_unique<TTreeLink>(*this)) {
    tree_->RegisterOn(this);
    // DrawCell paints backgrounds, titles and focus itself.
    SetDefaultDrawing(false);
    SetOptions(goColSizing | goThumbTracking);
}

TTreeGrid::~TTreeGrid() {
    // Set before the tree is destroyed, since the hooks test it. The explicit reset destroys the
    // tree while the grid's other members still exist.
    destroying_ = true;
    tree_.reset();
}

void TTreeGrid::WMLinesChanged() {
    if (tree_->Lines().Changed) tree_->LinesChanged();
}

void TTreeGrid::WMSelectionChanged() {
    // Cleared before the call, so a selection change made by a handler can queue a new notice.
    selectionPosted_ = false;
    SelectionChanged();
}

bool TTreeGrid::IsNodeHidden(TGridNode* node) { return static_cast<TTreeLink&>(*tree_).BaseIsNodeHidden(node); }
void TTreeGrid::SelectNode(TGridNode* node) { static_cast<TTreeLink&>(*tree_).BaseSelectNode(node); }

void TTreeGrid::DoOneClick(int X, int Y) {
    if (OnOneClick) OnOneClick(this, X, Y);
}

bool TTreeGrid::CanEditShow() { return SelectedNode() != nullptr && TGenericGrid::CanEditShow(); }

void TTreeGrid::SelectedCell() {
    if (OnSelectedNode) OnSelectedNode(this);
}

void TTreeGrid::ColumnMoved(int32_t FromIndex, int32_t ToIndex) {
    // A grid column may have no column record; records move only if both positions have one, while
    // the handler is told of every move.
    if (FromIndex < Columns().Count() && ToIndex < Columns().Count()) Columns().Move(FromIndex, ToIndex);
    if (OnColumnMoved) OnColumnMoved(this, FromIndex, ToIndex);
}

void TTreeGrid::UserChangingColWidth(int32_t ACol, int32_t& Width) {
    if (OnChangingColWidth) OnChangingColWidth(this, ACol, Width);
}

void TTreeGrid::ColWidthsChanged() {
    TGenericGrid::ColWidthsChanged();
    // Titles wrap to the column width, so a new width can change the number of title lines.
    AdjustTitleHeight();
}

void TTreeGrid::SpinButtonClick(TEditButtonState State) {
    if (State == TEditButtonState::ebsTopDown && OnSpinButtonUpClick) OnSpinButtonUpClick(this);
    if (State == TEditButtonState::ebsBottomDown && OnSpinButtonDownClick) OnSpinButtonDownClick(this);
}

void TTreeGrid::showEvent(QShowEvent* event) {
    TGenericGrid::showEvent(event);
    // AdjustTitleHeight does nothing while the grid is hidden, so changes made before showing are
    // caught up here.
    AdjustTitleHeight();
}

void TTreeGrid::AdjustTitleHeight() {
    if (!isVisible()) return;
    // A handler replaces the whole calculation, including the default row height.
    if (OnAgjustingRowHeight) {
        OnAgjustingRowHeight(this);
        return;
    }
    QFontMetrics fm(font());
    int height = fm.height() + 3;
    SetDefaultRowHeight(height);
    if (FixedRows() == 0) return;
    int title = height;
    int n = std::min(Columns().Count(), ColCount());
    for (int c = 0; c < n; ++c) {
        // Leaves out the grid line and 4 pixels of padding: a 100 pixel column with a 1 pixel line
        // wraps at 95. The minimum of 1 keeps a very narrow column from giving an empty or
        // negative width.
        int w = std::max(1, Model().GetColWidths(c) - GridLineWidth() - 4);
        QRect r = fm.boundingRect(QRect(0, 0, w, 100000), Qt::TextWordWrap, Columns().Items(c).Title);
        // The tallest title wins and no title row is lower than a normal one. With font height 16
        // and no leading, rows are 19 high and a two-line title gives 35.
        title = std::max(title, r.height() + 3);
    }
    Model().SetRowHeights(0, title);
}

TGridNode* TTreeGrid::NodeFromPoint(int x, int y) const {
    TGridCoord c = Model().MouseCoord(x, y);
    return tree_->GetTreeNode(c.Y);
}

void TTreeGrid::GetHitTestInfoAt(int x, int y, TTreeHitTestInfo& info) const {
    info = {};
    TGridCoord c = Model().MouseCoord(x, y);
    TGridNode* node = tree_->GetTreeNode(c.Y);
    if (!node) return;
    info.node = node;
    info.col = c.X;
    info.row = c.Y;
    info.node_rect = Model().CellRect(c.X, c.Y);
    info.node_rect.setLeft(info.node_rect.left() + tree_->GetNodeOffset(c.Y));
}

// A negative row gives an empty rectangle and a row without a node gives the whole cell. Otherwise
// the text begins after the node's offset and image.
QRect TTreeGrid::GetTreeTextRect(int32_t ARow) {
    if (ARow < 0) return {};
    QRect r = Model().CellRect(GetTreeCol(), ARow);
    TGridNode* node = tree_->GetTreeNode(ARow);
    if (!node) return r;
    TMeasuringCanvas m(font());
    QPainter& p = m.p;
    int left = r.left() + tree_->GetNodeOffset(ARow) + node->GetImageSize(p, 0);
    r.setLeft(left);
    // With row selection the text area runs to the cell's edge. Otherwise it ends with the
    // caption; QRect's right edge is inclusive, so left 40 and caption width 60 give right 99.
    if (!Model().Has(goRowSelect)) r.setRight(left + node->CaptionWidth(p) - 1);
    return r;
}

QRect TTreeGrid::GetTreeImageRect(int32_t ARow) {
    QRect r = Model().CellRect(GetTreeCol(), ARow);
    TGridNode* node = tree_->GetTreeNode(ARow);
    if (!node) return r;
    TMeasuringCanvas m(font());
    QPainter& p = m.p;
    r.setLeft(r.left() + tree_->GetNodeOffset(ARow));
    // Width is counted from the left edge, so it has to be set after the edge has moved.
    r.setWidth(node->GetImageSize(p, 0));
    return r;
}

void TTreeGrid::paintEvent(QPaintEvent* event) {
    // A new number for each pass makes the marks left on the lines by earlier passes stale, so
    // every line drawn is prepared again.
    ++paintStage;
    TGenericGrid::paintEvent(event);
}

// Each cell of a row asks for this, but the first one does the work and marks the line; with five
// columns PrepareDraw still runs once.
void TTreeGrid::PrepareLine(int line) {
    TTreeLine& l = tree_->Lines().Line(line);
    if (l.paintStage == paintStage) return;
    l.paintStage = paintStage;
    l.Node->PrepareDraw();
}

void TTreeGrid::DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) {
    QPainter& p = *Canvas();
    p.setFont(font());
    const int32_t begin = tree_->BeginRow();
    const int line = ARow + tree_->RootShift() - begin;
    TTreeLines& lines = tree_->Lines();
    const bool hasLine = line >= 0 && line < lines.Count();
    if (MultiSelect && hasLine && SelectedNodes().Contain(lines.Line(line).Node)) AState |= gdSelected;
    const QPalette& pal = palette();
    if (ARow < begin) {
        p.fillRect(ARect, pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::ButtonText));
        if (ACol < Columns().Count()) {
            const TColumnRec& col = Columns().Items(ACol);
            QRect r = ARect;
            int flags = Qt::TextWordWrap | static_cast<int>(col.HAlign & Qt::AlignHorizontal_Mask);
            if (col.VCenter) {
                int h = p.fontMetrics().boundingRect(r, flags, col.Title).height();
                // A title lower than its cell moves down by half the spare height, 35 against 19
                // giving 8 pixels; a taller one stays at the top so its beginning remains
                // readable.
                if (r.height() > h) r.translate(0, (r.height() - h) / 2);
            }
            p.drawText(r, flags, col.Title);
        }
        return;
    }
    // Rows past the last line are just filled with the background colour.
    if (!hasLine || line < tree_->RootShift()) {
        p.fillRect(ARect, Color());
        return;
    }
    const TTreeLine l = lines.Line(line);
    if (ACol == GetTreeCol()) {
        DrawTreeViewCell(p, l, ARow, ARect, AState);
        return;
    }
    const bool selected = AState & gdSelected;
    p.fillRect(ARect, selected ? pal.color(QPalette::Highlight) : Color());
    p.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    PrepareLine(line);
    // Columns without a record pass id 0 to the node.
    int id = ACol < Columns().Count() ? Columns().Items(ACol).ID : 0;
    l.Node->DrawCell(p, ACol, id, ARect, AState);
    if (AState & gdFocused) DrawCellFocusRect(ARect);
}

bool TTreeGrid::IsLastVisibleChild(TGridNode* node) {
    TGridNode* parent = node->Parent();
    if (!parent) return true;
    // Searching from the end, the first child not hidden is the last visible one. With children A,
    // B, C and C hidden, B is last, so its connector stops at B. A node without a parent counts as
    // last.
    for (int i = parent->Count() - 1; i >= 0; --i) {
        TGridNode* c = parent->Items(i);
        if (!IsNodeHidden(c)) return c == node;
    }
    return true;
}

void TTreeGrid::DrawConnectors(QPainter& p, const TTreeLine& line, const QRect& rect) {
    const int kIndent = TTreeGridModel::kIndent;
    const int shift = tree_->RootShift();
    const int midY = rect.top() + rect.height() / 2;
    const int bottom = rect.bottom() + 1;
    p.setPen(LinesColor);
    TGridNode* node = line.Node;
    int layer = line.Layer;
    int colRight = rect.left() + layer * kIndent;
    // Centre of the node's own indent step. With an indent of 20, layer 2 and a cell starting at
    // 0, colRight is 40 and mid is 30.
    int mid = colRight - kIndent + kIndent / 2;
    if (node->Parent() || layer > 0) {
        if (node->HasChildren()) {
            bool always = node->AlwaysExpanded();
            // Nodes on the topmost shown level get no line upwards, as there is nothing above to
            // join.
            if (layer > shift) p.drawLine(mid, rect.top(), mid, always ? bottom : midY - 4);
            p.drawLine(always ? mid : mid + 5, midY, colRight, midY);
            if (!always) {
                const QBrush saved = p.brush();
                p.setBrush(BoxColor);
                // A one-pixel outline makes drawRect cover one pixel more than the rectangle each
                // way, so 8 by 8 is passed for a 9 by 9 box.
                p.drawRect(QRect(mid - 4, midY - 4, 9, 9).adjusted(0, 0, -1, -1));
                p.setBrush(saved);
                if (layer > shift && !IsLastVisibleChild(node)) p.drawLine(mid, midY + 5, mid, bottom);
                p.setPen(Qt::black);
                p.drawLine(mid - 2, midY, mid + 2, midY);
                // The vertical stroke turns the minus into a plus for a collapsed node.
                if (!node->Expanded()) p.drawLine(mid, midY - 2, mid, midY + 2);
                p.setPen(LinesColor);
            }
        } else if (layer > shift) {
            if (IsLastVisibleChild(node)) {
                p.drawLine(mid, rect.top(), mid, midY);
            } else {
                p.drawLine(mid, rect.top(), mid, bottom);
            }
            p.drawLine(mid, midY, colRight, midY);
        }
    }
    int level = layer - 1;
    // Walks up the ancestors one indent to the left at a time. An ancestor with a later visible
    // sibling needs a line through the full row height, so that the sibling below stays connected.
    for (TGridNode* a = node->Parent(); a && a->Parent(); a = a->Parent(), --level) {
        mid -= kIndent;
        if (IsLastVisibleChild(a)) continue;
        if (level > shift) p.drawLine(mid, rect.top(), mid, bottom);
    }
}

void TTreeGrid::DrawTreeViewCell(QPainter& p, const TTreeLine& l, int32_t ARow, const QRect& rect,
                                 TGridDrawState state) {
    const int line = ARow + tree_->RootShift() - tree_->BeginRow();
    PrepareLine(line);
    TGridNode* node = l.Node;
    p.fillRect(rect, node->Background().isValid() ? node->Background() : Color());
    DrawConnectors(p, l, rect);
    int x = rect.left() + l.Layer * TTreeGridModel::kIndent;
    int size = node->GetImageSize(p, state);
    if (size > 0) {
        node->DrawImage(p, QRect(x, rect.top(), size, rect.height()), state);
        x += size;
    }
    // The image may already fill the cell; right() + 1 is the first pixel beyond it.
    if (x >= rect.right() + 1) return;
    bool selected = state & gdSelected;
    // With a pressed node and a valid drag row, the highlight marks that row instead of the
    // selection.
    if (PressedNode() && FDragged.Y != -1) selected = ARow == FDragged.Y;
    const QPalette& pal = palette();
    p.setBrush(selected ? pal.color(QPalette::Highlight)
                        : (node->Background().isValid() ? node->Background() : Color()));
    p.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    // The option can change between paints, so it is handed to the node before each caption.
    // GetTreeTextRect follows the same option.
    node->LongLine = Model().Has(goRowSelect);
    node->DrawCaption(p, QRect(x, rect.top(), rect.right() + 1 - x, rect.height()), state);
}

}  // namespace kiv

// Compiled here rather than with the other meta-object code: the node arrays and the ini
// interface both name a TValueList in this namespace.
#include "moc_TreeGrid.cpp"
