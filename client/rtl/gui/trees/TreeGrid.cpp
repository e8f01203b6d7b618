/*
 * Draws a tree in the first-class rows of a generic grid and turns keyboard, mouse and drag input
 * into operations on its nodes. Row questions go through tree_, a model whose hooks call back into
 * the grid's overridable methods, and texts, images and editors come from the node of the row.
 * Line and selection changes are posted through the event queue rather than handled at once. A
 * mouse press records the pressed node, the start point and the one-click state, which the move
 * and release handlers then use to choose between a click, a drag inside the grid and a platform
 * drag. Painting runs from paintEvent through DrawCell, which hands the tree column to
 * DrawTreeViewCell.
 */
#include "rtl/gui/trees/TreeGrid.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QToolTip>
#include <cstring>
#include <utility>

#include "rtl/gui/grids/PickLists.h"

namespace kiv {

namespace {
// A painter with the grid's font for the node operations that measure outside painting.
struct TMeasuringCanvas {
    // Sets the font alone, because nothing is drawn here: nodes just measure captions and images
    // against it.
    explicit TMeasuringCanvas(const QFont& font) { p.setFont(font); }
    // Must stay declared before the painter. Members are built in this order and destroyed in
    // reverse, so the painter starts on a live image and ends before that image goes.
    QImage image{1, 1, QImage::Format_ARGB32};
    QPainter p{&image};
};
}  // namespace

// The tree model's hooks answered by the grid's overridable operations and its window.
class TTreeGrid::TTreeLink final : public TTreeGridModel {
public:
    TTreeLink(TTreeGrid& g) : TTreeGridModel(g.Model()), grid(g) {}

    // The virtual grid method is asked first, so a derived grid can override the answer. The
    // grid's own version comes back through BaseIsNodeHidden.
    bool IsNodeHidden(TGridNode* node) override { return grid.IsNodeHidden(node); }
    void BeforeValidateNodes() override { grid.BeforeValidateNodes(); }
    void SelectNode(TGridNode* node) override { grid.SelectNode(node); }
    void SelectionChanged() override { grid.SelectionChanged(); }
    void PostLinesChanged() override {
        // Queued, so the work runs from the event loop and not in the middle of the change that
        // asked for it. With the grid as context object, Qt drops the call if the grid is gone by
        // then.
        if (!grid.destroying_)
            QMetaObject::invokeMethod(
                &grid, [g = &grid] { g->WMLinesChanged(); }, Qt::QueuedConnection);
    }
    void PostSelectionChanged() override {
        // One posted call stands for many: while selectionPosted_ is set, further changes add
        // nothing. Ten nodes toggled in one handler lead to a single WMSelectionChanged.
        if (grid.destroying_ || grid.selectionPosted_) return;
        grid.selectionPosted_ = true;
        QMetaObject::invokeMethod(
            &grid, [g = &grid] { g->WMSelectionChanged(); }, Qt::QueuedConnection);
    }
    // Calls the model's version by qualified name. Going through the virtual IsNodeHidden would
    // return to the grid, which calls this, and the two would recurse without end. BaseSelectNode
    // exists for the same reason.
    bool BaseIsNodeHidden(TGridNode* node) { return TTreeGridModel::IsNodeHidden(node); }
    void BaseSelectNode(TGridNode* node) { TTreeGridModel::SelectNode(node); }

    TTreeGrid& grid;
};

TTreeGrid::TTreeGrid(QWidget* AOwner) : TGenericGrid(AOwner), tree_(std::make_unique<TTreeLink>(*this)) {
    tree_->RegisterOn(this);
    // DrawCell fills the background and paints the text and focus frame itself, so the grid's
    // default drawing is turned off.
    SetDefaultDrawing(false);
    SetOptions(goColSizing | goThumbTracking);
    // Drop events arrive at the viewport of a scrolling widget, so it is the viewport that has to
    // accept them.
    viewport()->setAcceptDrops(true);
}

TTreeGrid::~TTreeGrid() {
    // Set before the model is released, so hooks that fire while it is torn down post nothing to a
    // grid that is going away.
    destroying_ = true;
    tree_.reset();
}

void TTreeGrid::WMLinesChanged() {
    // Several of these calls may be queued for one batch of changes. The flag is tested on
    // arrival, so a call that finds the lines already up to date does nothing.
    if (tree_->Lines().Changed) tree_->LinesChanged();
}

void TTreeGrid::WMSelectionChanged() {
    // Cleared before the handler runs, so a selection change made inside SelectionChanged can post
    // a new call.
    selectionPosted_ = false;
    SelectionChanged();
}

bool TTreeGrid::IsNodeHidden(TGridNode* node) { return static_cast<TTreeLink&>(*tree_).BaseIsNodeHidden(node); }
void TTreeGrid::SelectNode(TGridNode* node) { static_cast<TTreeLink&>(*tree_).BaseSelectNode(node); }

void TTreeGrid::DoOneClick(int X, int Y) {
    if (OnOneClick) OnOneClick(this, X, Y);
}

int TTreeGrid::ColumnID(int32_t ACol) const {
    // A grid column without a column definition gets ID 0, as does a negative index. Nodes receive
    // both the position and the ID, and the ID stays with its definition when columns are moved.
    return ACol >= 0 && ACol < tree_->Columns().Count() ? tree_->Columns().Items(ACol).ID : 0;
}

bool TTreeGrid::CanEditShow() {
    TGridNode* node = SelectedNode();
    return node && node->CanEditShow(Col(), ColumnID(Col()));
}

QString TTreeGrid::GetEditText(int32_t ACol, int32_t) {
    TGridNode* node = SelectedNode();
    QString text = node ? node->GetEditWideText(ACol, ColumnID(ACol)) : QString();
    // Remembers what the editor started with, so SetEditText can tell an untouched text from an
    // edited one. Starting an edit also withdraws an earlier cancel.
    TextBuffer = text;
    CancelEditFlag = false;
    return text;
}

void TTreeGrid::SetEditText(int32_t ACol, int32_t, const QString& Value) {
    // Nothing reaches the node after Escape, nor when the text equals the last one read or stored.
    // FAllwaysAssignEditText lifts the second condition but not the first.
    if (CancelEditFlag || (Value == TextBuffer && !FAllwaysAssignEditText)) return;
    TextBuffer = Value;
    if (TGridNode* node = SelectedNode()) node->SetEditWideText(ACol, ColumnID(ACol), Value);
}

QString TTreeGrid::GetEditMask(int32_t ACol, int32_t) {
    CancelEditFlag = false;
    TGridNode* node = SelectedNode();
    return node ? node->GetEditMask(ACol, ColumnID(ACol)) : QString();
}

TEditStyle TTreeGrid::GetEditStyle(int32_t ACol, int32_t) {
    TGridNode* node = SelectedNode();
    return node ? node->GetEditStyle(ACol, ColumnID(ACol)) : TEditStyle::esSimple;
}

void TTreeGrid::EditButtonClick() {
    if (TGridNode* node = SelectedNode()) node->EditButtonClick(Col(), ColumnID(Col()));
}

QRect TTreeGrid::InplaceEditorRect(int32_t ACol, int32_t ARow) {
    QRect r = TGenericGrid::InplaceEditorRect(ACol, ARow);
    TGridNode* node = tree_->GetTreeNode(ARow);
    // Other columns, and rows without a node, keep the full cell. In the tree column the left edge
    // moves past the indent and image, so the editor covers the caption and leaves the lines and
    // picture visible.
    if (ACol != GetTreeCol() || !node) return r;
    TMeasuringCanvas m(font());
    r.setLeft(r.left() + tree_->GetNodeOffset(ARow) + node->GetImageSize(m.p, 0));
    return r;
}

TPickListViewer* TTreeGrid::GetPickListViewer(int32_t ACol, int32_t) {
    TGridNode* node = SelectedNode();
    return node ? node->GetPickListViewer(ACol, ColumnID(ACol)) : nullptr;
}

void TTreeGrid::PickListClick(int32_t ItemIndex) {
    if (TGridNode* node = SelectedNode()) node->PickListClick(Col(), ColumnID(Col()), ItemIndex);
}

TPopupGrid* TTreeGrid::PopupGrid() const { return FPopupGrid; }

void TTreeGrid::DropDownPickList(QChar Ch) { DropDownPickListOf(*this, FPopupGrid, Ch); }

// --- Keyboard

void TTreeGrid::KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) {
    using namespace platform;
    // Tested before the tree keys, since a key that opens the pick list must neither move in the
    // tree nor reach the base grid. Setting Key to 0 marks it as used.
    if (IsDropDownKey(Key, Shift)) {
        Key = 0;
        DropDownPickList(QChar());
        return;
    }
    TGridNode* node = SelectedNode();
    // Tree movement applies just while the current cell is in the tree column and no editor is
    // open, as the editor needs the arrows for its caret.
    if (!EditorMode() && node && Col() == GetTreeCol()) {
        if (Key == VK_LEFT) {
            // Left first collapses an expanded node and, pressed again, goes to the parent. The
            // root is never collapsed here, yet the key still counts as used.
            if (node->Expanded()) {
                if (node != RootNode()) node->SetExpanded(false);
            } else if (node->Parent()) {
                SetSelectedNode(node->Parent());
            }
            // With Key at 0, the call to the base at the end does not move the current column as
            // well.
            Key = 0;
        } else if (Key == VK_RIGHT && (ColCount() == 1 || (Shift & (ssShift | ssAlt | ssCtrl)) == ssAlt)) {
            // Right expands first and enters the first child on the next press. With several
            // columns this needs Alt without Shift or Ctrl, since plain Right is left to the base
            // for moving between cells.
            if (!node->Expanded())
                node->SetExpanded(true);
            else if (node->Count() > 0)
                SetSelectedNode(node->Items(0));
            Key = 0;
        }
    }
    // Multiple selection is changed before the base call moves the current row. Shift with Up or
    // Down therefore toggles the node being left, not the one being entered. Key keeps its value,
    // so the base still handles the movement.
    if (MultiSelect && !EditorMode() && TreeLinesCount() > 0) {
        if (Key == VK_ESCAPE) {
            SelectedNodes().Clear();
        } else if ((Key == VK_UP || Key == VK_DOWN) && (Shift & ssShift)) {
            TGridNode* current = SelectedNode();
            if (current && current != RootNode()) SelectedNodes().Togle(current);
        }
    }
    TGenericGrid::KeyDown(Key, Shift);
}

void TTreeGrid::keyPressEvent(QKeyEvent* event) {
    // The keypad's multiply key opens the whole subtree.
    TGridNode* node = SelectedNode();
    // Requires the keypad modifier, so an asterisk typed on the main keys goes to the base like
    // other characters.
    if (event->key() == Qt::Key_Asterisk && (event->modifiers() & Qt::KeypadModifier) && !EditorMode() && node &&
        Col() == GetTreeCol()) {
        event->accept();
        node->ExpandAll();
    } else {
        TGenericGrid::keyPressEvent(event);
    }
    // The root node gets the event in both cases, after the grid has acted on it, and is looked up
    // again because the handling above may have changed the tree.
    if (TGridNode* root = RootNode()) root->HandleGridEvent(event);
}

bool TTreeGrid::KeyPress(QChar Ch) {
    if (EditorMode()) {
        if (Ch.unicode() == 27) {
            // Set before the editor closes, so a SetEditText call made during closing returns
            // without changing the node.
            CancelEditFlag = true;
            SetEditorMode(false);
            return true;
        }
    } else if (Ch == QLatin1Char('+') || Ch == QLatin1Char('-')) {
        // Plus expands and minus collapses. The character is consumed even when no node is
        // selected, so it never starts a search or an edit.
        if (TGridNode* node = SelectedNode()) node->SetExpanded(Ch == QLatin1Char('+'));
        return true;
    }
    bool taken = TGenericGrid::KeyPress(Ch);
    // Editor mode is asked again because the base call may have just opened the editor, which then
    // owns the character. Codes below 32 are control characters and are not searched for.
    if (!EditorMode() && Ch.unicode() >= 32) IncrementalSearch(Ch);
    return taken;
}

bool TTreeGrid::event(QEvent* event) {
    const bool handled = TGenericGrid::event(event);
    // Application-defined events, from QEvent::User up, are passed on to the root node after the
    // base has seen them. The result stays the base's answer, and nothing is forwarded during
    // destruction.
    if (event->type() >= QEvent::User && !destroying_)
        if (TGridNode* root = RootNode()) root->HandleGridEvent(event);
    return handled;
}

// --- Hints and the cursor

bool TTreeGrid::TreeHintAt(QPoint Pos, THintInfo& Info) {
    // Resets the result first, so a point without a node leaves an empty hint. Otherwise the point
    // is matched against the caption, then the image, then the cell as a whole, and the node gets
    // the hint call for that part.
    Info = {};
    const TGridCoord cell = Model().MouseCoord(Pos.x(), Pos.y());
    TGridNode* node = tree_->GetTreeNode(cell.Y);
    if (!node) return false;
    TMeasuringCanvas m(font());
    const QRect cellRect = Model().CellRect(cell.X, cell.Y);
    // Clipped to the cell, so a caption cut off by the column edge counts as not fitting, which is
    // the starting value of canShow.
    const QRect textRect = GetTreeTextRect(cell.Y).intersected(cellRect);
    const QRect imageRect = GetTreeImageRect(cell.Y);
    Info.HintStr = node->GetCaption();
    bool canShow = !node->IsCaptionFitsInRect(m.p, textRect);
    auto place = [&](const QRect& at) {
        // One pixel up and left of the area, in global coordinates. The width limit is what
        // remains from there to the right edge of the screen.
        Info.HintPos = viewport()->mapToGlobal(at.topLeft()) - QPoint(1, 1);
        const QRect screen = this->screen() ? this->screen()->geometry() : QRect();
        Info.HintMaxWidth = screen.right() - Info.HintPos.x();
    };
    const bool treeCol = cell.X == GetTreeCol();
    if (treeCol && textRect.contains(Pos)) {
        place(textRect);
        Info.CursorRect = QRect(viewport()->mapToGlobal(textRect.topLeft()), textRect.size());
        node->ShowHint(canShow, Info);
    } else if (treeCol && imageRect.width() > 0 && imageRect.contains(Pos)) {
        // An image hint is placed over the caption, while its cursor area below is the image.
        place(textRect);
        Info.CursorRect = QRect(viewport()->mapToGlobal(imageRect.topLeft()), imageRect.size());
        node->ShowImageHint(canShow, Info);
    } else {
        place(cellRect);
        Info.CursorRect = QRect(viewport()->mapToGlobal(cellRect.topLeft()), cellRect.size());
        node->ShowCellHint(canShow, Info, cell.X, cell.Y);
    }
    return canShow;
}

bool TTreeGrid::IsOverOneClickImage(QPoint Pos) {
    // Hover is judged without touching the press state. The answer is no when one-click is off,
    // when the row has no node, when the node does not offer it or when its image has no width.
    if (!FOneClickAction) return false;
    const TGridCoord cell = Model().MouseCoord(Pos.x(), Pos.y());
    TGridNode* node = tree_->GetTreeNode(cell.Y);
    if (!node || !node->IsOneClickAvailable()) return false;
    TMeasuringCanvas m(font());
    const int indent = tree_->GetNodeOffset(cell.Y);
    const int size = node->GetImageSize(m.p, 0);
    return size > 0 && Pos.x() > indent && Pos.x() <= indent + size;
}

bool TTreeGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(event);
        THintInfo info;
        // An empty text counts as no hint, and any hint still showing is hidden. CursorRect is
        // global while showText expects the rectangle in the viewport's coordinates, hence the
        // mapping back.
        if (TreeHintAt(he->pos(), info) && !info.HintStr.isEmpty())
            QToolTip::showText(info.HintPos, info.HintStr, viewport(),
                               QRect(viewport()->mapFromGlobal(info.CursorRect.topLeft()), info.CursorRect.size()));
        else
            QToolTip::hideText();
        // Reported as handled in either case, so the base does not show a tooltip of its own.
        return true;
    }
    const bool handled = TGenericGrid::viewportEvent(event);
    // After the grid's own cursor (the sizing shapes) has been chosen.
    if (event->type() == QEvent::MouseMove &&
        IsOverOneClickImage(static_cast<QMouseEvent*>(event)->position().toPoint()))
        viewport()->setCursor(Qt::PointingHandCursor);
    return handled;
}

// --- Mouse

void TTreeGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const TGridCoord cell = Model().MouseCoord(pos.x(), pos.y());
    // Notes the title cell under a left press, or {-1, -1} for anything else. mouseReleaseEvent
    // reports a title click just when the release lands on this same cell.
    titleDown_ = event->button() == Qt::LeftButton && cell.Y >= 0 && cell.Y < FixedRows() ? cell : TGridCoord{-1, -1};
    TreeMouseDown(event, false);
    if (TGridNode* root = RootNode()) root->HandleGridEvent(event);
}
void TTreeGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    TreeMouseDown(event, true);
    if (TGridNode* root = RootNode()) root->HandleGridEvent(event);
}

void TTreeGrid::TreeMouseDown(QMouseEvent* e, bool dbl) {
    // Clears the node of an earlier press, because several paths below return without setting a
    // new one and a drag must not start from a stale node.
    tree_->SetPressedNode(nullptr);
    const QPoint pos = e->position().toPoint();
    ClickBegin = pos;
    _clickBeginValid = true;
    if (dbl) disableDrag = true;
    // The base handler for this kind of press. It is kept as a callable because the tree decides
    // at several points whether, and when, the grid's own handling runs.
    auto engine = [&] { dbl ? TGenericGrid::mouseDoubleClickEvent(e) : TGenericGrid::mousePressEvent(e); };
    if (e->button() != Qt::LeftButton) {
        FDragged = {-1, -1};
        engine();
        return;
    }
    const TGridCoord cell = Model().MouseCoord(pos.x(), pos.y());
    const int line = tree_->LineOfRow(cell.Y);
    // Titles and the area without lines have no node, so the base alone handles them.
    if (line < 0) {
        engine();
        return;
    }
    TGridNode* node = tree_->Lines().Line(line).Node;
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (MultiSelect && (mods & Qt::ControlModifier)) {
        SelectedNodes().Togle(node);
    } else if ((mods & Qt::ShiftModifier) && SelectedNode()) {
        int from = tree_->Lines().LineOf(SelectedNode());
        for (int l = std::min(from, line); l <= std::max(from, line); ++l)
            SelectedNodes().Togle(tree_->Lines().Line(l).Node);
    }
    if (cell.X == GetTreeCol() && node->HasChildren() && node != RootNode()) {
        const int left =
            Model().CellRect(cell.X, cell.Y).left() + tree_->Lines().Line(line).Layer * TTreeGridModel::kIndent;
        // Hits the indent column in which DrawConnectors puts the expand box. For a node on layer
        // 2 it starts one kIndent from the cell's left edge and ends just before two.
        if (pos.x() >= left - TTreeGridModel::kIndent && pos.x() < left) {
            // Opening a branch also makes its node current, unless mUnselectedExpand asks to leave
            // the selection alone.
            if (!(cell == Current()) && !mUnselectedExpand) SetSelectedNode(node);
            node->SetExpanded(!node->Expanded());
            // The base handler is skipped on this path, so focus is taken here. The pressed node
            // stays null too, which keeps a press on the box from starting a drag.
            if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
            e->accept();
            return;
        }
    }
    tree_->SetPressedNode(node);
    if (FOneClickAction) {
        TMeasuringCanvas m(font());
        const int indent = tree_->GetNodeOffset(cell.Y);
        const int size = node->GetImageSize(m.p, 0);
        if (pos.x() > indent && pos.x() <= indent + size) {
            IsOneClick = true;
            // Judged before the engine moves the current row to the pressed node.
            pressedWasSelected_ = node == SelectedNode();
            // Skipping the base keeps the current row where it was, so the click can act on a node
            // without selecting it. The release then runs DoOneClick.
            if (_unselectedOneClick) {
                e->accept();
                return;
            }
        }
    }
    engine();
}

// --- Dragging rows

QMimeData* NewNodeIDsDragData(const TNodeIDDynArray& ids) {
    const qint64 pid = QCoreApplication::applicationPid();
    // The process id goes first, followed by the raw ids as doubles. Two ids give 8 + 2 * 8 = 24
    // bytes. The caller owns the returned object.
    QByteArray bytes(reinterpret_cast<const char*>(&pid), sizeof pid);
    bytes.append(reinterpret_cast<const char*>(ids.data()), static_cast<qsizetype>(ids.size() * sizeof(double)));
    auto* data = new QMimeData;
    data->setData(kDragNodeIDsFormat, bytes);
    return data;
}

TNodeIDDynArray DragNodeIDsOf(const QMimeData* data) {
    if (!data || !data->hasFormat(kDragNodeIDsFormat)) return {};
    const QByteArray bytes = data->data(kDragNodeIDsFormat);
    qint64 pid = 0;
    const auto head = static_cast<qsizetype>(sizeof pid), item = static_cast<qsizetype>(sizeof(double));
    // The length is checked before any copying: it must hold the process id and a whole number of
    // ids. 24 bytes give (24 - 8) / 8 = 2 ids, while 20 bytes leave a remainder of 4 and yield an
    // empty list.
    if (bytes.size() < head || (bytes.size() - head) % item) return {};
    std::memcpy(&pid, bytes.constData(), sizeof pid);
    // Data from another process is refused, since the ids refer to nodes of the process that wrote
    // them.
    if (pid != QCoreApplication::applicationPid()) return {};
    TNodeIDDynArray ids(static_cast<size_t>((bytes.size() - head) / item));
    std::memcpy(ids.data(), bytes.constData() + head, ids.size() * sizeof(double));
    return ids;
}

void TTreeGrid::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (m_AllowDrag && _clickBeginValid && !disableDrag && FGridState != TGridState::gsColSizing) {
        // Movement up to 4 pixels on both axes is still a click and goes to the base. A fifth
        // pixel on either axis lets a drag begin.
        if (std::abs(pos.x() - ClickBegin.x()) <= 4 && std::abs(pos.y() - ClickBegin.y()) <= 4) {
            TGenericGrid::mouseMoveEvent(e);
            return;
        }
        if ((e->buttons() & Qt::LeftButton) && PressedNode()) {
            viewport()->setCursor(PressedNode()->HasChildren() ? Qt::DragCopyCursor : Qt::DragMoveCursor);
            dragging_ = true;
        } else if (dragging_) {
            DoEndDrag(pos);
        }
        // The threshold is tested once per press. After this, a move either continues the drag or
        // is an ordinary move until the next press.
        _clickBeginValid = false;
    }
    if (dragging_) {
        e->accept();
        // A move without the left button means the release was not seen here, so the drag is
        // finished at this point.
        if (!(e->buttons() & Qt::LeftButton)) {
            DoEndDrag(pos);
            return;
        }
        // Once the pointer leaves the viewport, the drag can continue as a platform drag so that
        // other widgets may take the nodes. Without a handler, or with an empty list, it stays an
        // internal drag.
        if (!viewport()->rect().contains(pos) && OnGetDragNodeIDs) {
            const TNodeIDDynArray ids = OnGetDragNodeIDs(this);
            if (!ids.empty()) {
                LeaveGridDrag(ids);
                return;
            }
        }
        bool accept = false;
        // Called for the target row, the scrolling and the OnDragOver handler. The accept answer
        // is not used for a drag inside the grid.
        DragOver(this, pos, accept);
        return;
    }
    TGenericGrid::mouseMoveEvent(e);
}

void TTreeGrid::LeaveGridDrag(const TNodeIDDynArray& ids) {
    SetDragTarget({-1, -1});
    ownDragOutside_ = true;
    ownDropAt_.reset();
    // The platform drag runs its own event loop, and a drop handler called from it may delete this
    // grid. The guarded pointer shows that, and no member may be touched afterwards if it is null.
    QPointer<TTreeGrid> self(this);
    ExecDrag(NewNodeIDsDragData(ids));
    if (!self) return;
    ownDragOutside_ = false;
    // Dropped back on the grid: the target is the node there; elsewhere there is none.
    DoEndDrag(ownDropAt_.value_or(QPoint(-1, -1)));
}

Qt::DropAction TTreeGrid::ExecDrag(QMimeData* Data) {
    // Qt deletes the drag object after the operation, and the drag takes ownership of the mime
    // data, so neither is freed here.
    auto* drag = new QDrag(this);
    drag->setMimeData(Data);
    return drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
}

void TTreeGrid::SetDragTarget(TGridCoord cell) {
    // Moves within one cell repaint nothing. Otherwise both the old and the new row are
    // invalidated, because DrawTreeViewCell draws the highlight from FDragged.
    if (cell == FDragged) return;
    const int oldRow = FDragged.Y;
    FDragged = cell;
    if (oldRow >= 0) InvalidateRow(oldRow);
    if (cell.Y >= 0) InvalidateRow(cell.Y);
}

void TTreeGrid::DragOver(QObject* Source, QPoint Pos, bool& Accept) {
    Accept = false;
    // Without a handler the answer is a refusal. With one, it starts as accepted and the handler
    // may turn it down.
    if (OnDragOver) {
        Accept = true;
        OnDragOver(this, Source, Pos.x(), Pos.y(), Accept);
    }
    const TGridCoord cell = Model().MouseCoord(Pos.x(), Pos.y());
    if (Source == this && cell.Y >= 0) {
        // The grid's own drag scrolls one row per call at the edges. With TopRow 10 and 5 visible
        // rows the last full row is 14: hovering there moves the top to 11 if a row 15 exists, and
        // hovering over row 10 moves it to 9 unless 10 is the first row below the titles.
        if (cell.Y == TopRow() && TopRow() > FixedRows()) {
            SetTopRow(TopRow() - 1);
        } else {
            const int lastFull = TopRow() + VisibleRowCount() - 1;
            if (cell.Y == lastFull && lastFull + 1 < RowCount()) SetTopRow(TopRow() + 1);
        }
    }
    SetDragTarget(cell);
}

QObject* TTreeGrid::DragSource(QDropEvent* event) {
    // While a drag started by LeaveGridDrag is running, data in the node id format counts as this
    // grid's own, whatever source the event reports.
    if (ownDragOutside_ && event->mimeData() && event->mimeData()->hasFormat(kDragNodeIDsFormat)) return this;
    return event->source();
}

// The grid judges a drag itself if a handler is set or the drag is its own. Enter, move and drop
// all ask this, so they agree on who is responsible.
bool TTreeGrid::HandlesDrag(QDropEvent* event) { return OnDragOver || DragSource(event) == this; }

void TTreeGrid::dragEnterEvent(QDragEnterEvent* event) {
    if (HandlesDrag(event))
        dragMoveEvent(event);
    else
        TGenericGrid::dragEnterEvent(event);
}

void TTreeGrid::dragMoveEvent(QDragMoveEvent* event) {
    // Without a handler another drag is left to whoever watches the viewport (a file drop).
    if (!HandlesDrag(event)) {
        TGenericGrid::dragMoveEvent(event);
        return;
    }
    bool accept = false;
    QObject* source = DragSource(event);
    DragOver(source, event->position().toPoint(), accept);
    if (accept) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
    // A refused drag gets no leave: its target row goes now.
    if (source != this) SetDragTarget({-1, -1});
}

void TTreeGrid::dragLeaveEvent(QDragLeaveEvent* event) {
    SetDragTarget({-1, -1});
    TGenericGrid::dragLeaveEvent(event);
}

void TTreeGrid::dropEvent(QDropEvent* event) {
    if (!HandlesDrag(event)) {
        TGenericGrid::dropEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    QObject* source = DragSource(event);
    bool accept = false;
    // Asked again at the drop point, because the answer of the last move may belong to another
    // cell.
    DragOver(source, pos, accept);
    if (!accept) {
        event->ignore();
        SetDragTarget({-1, -1});
        return;
    }
    event->acceptProposedAction();
    // Kept for LeaveGridDrag, which passes it to DoEndDrag once the platform drag returns. A
    // refused drop leaves it empty, and the drag then ends at (-1, -1).
    if (source == this) ownDropAt_ = pos;
    if (OnDragDrop) OnDragDrop(this, source, event->mimeData(), pos.x(), pos.y());
    // The grid's own drag ends (and clears the target) when the platform's drag returns.
    if (source != this) SetDragTarget({-1, -1});
}

void TTreeGrid::DoEndDrag(QPoint Pos) {
    // Cleared before OnEndDrag, so mouse events arriving while the handler runs do not continue
    // the drag.
    dragging_ = false;
    viewport()->unsetCursor();
    const TGridCoord cell = Model().MouseCoord(Pos.x(), Pos.y());
    // The handler runs while the pressed node and the target cell are still set, so it can read
    // what was dragged. Both are cleared afterwards.
    if (OnEndDrag) OnEndDrag(this, tree_->GetTreeNode(cell.Y), Pos.x(), Pos.y());
    IsOneClick = false;
    SetDragTarget({-1, -1});
    InvalidateCurrentLine();
    tree_->SetPressedNode(nullptr);
}

void TTreeGrid::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (dragging_) {
        e->accept();
        DoEndDrag(pos);
        IsOneClick = false;
        _clickBeginValid = false;
        return;
    }
    // Taken and reset in one step, so a title press serves one release at most, whichever path
    // follows.
    const TGridCoord titleDown = std::exchange(titleDown_, TGridCoord{-1, -1});
    if (titleDown.Y >= 0 && e->button() == Qt::LeftButton &&
        (GridState() == TGridState::gsNormal || GridState() == TGridState::gsColMoving)) {
        // Measured before the base handles the release, which may complete a column move and shift
        // the cells. The click is reported last, with the grid's state settled. A release that
        // ends column sizing does not come this way.
        const TGridCoord cell = Model().MouseCoord(pos.x(), pos.y());
        TGenericGrid::mouseReleaseEvent(e);
        IsOneClick = false;
        _clickBeginValid = false;
        if (cell == titleDown && cell.X < Columns().Count() && OnTitleClick)
            OnTitleClick(this, cell.X, platform::ShiftStateFromQt(e->modifiers(), e->buttons()));
        return;
    }
    TGridNode* pressed = PressedNode();
    // A one-click needs a release less than 4 pixels from the press on both axes: 3 pixels count,
    // 4 do not.
    if (FOneClickAction && IsOneClick && pressed && std::abs(pos.x() - ClickBegin.x()) < 4 &&
        std::abs(pos.y() - ClickBegin.y()) < 4) {
        // The action runs if the node was already current at the press or if _unselectedOneClick
        // is set. Otherwise this click just selects the node, and the next one acts.
        if (pressedWasSelected_ || _unselectedOneClick) {
            DoOneClick(pos.x(), pos.y());
            disableDrag = true;
        } else {
            SetSelectedNode(pressed);
        }
    }
    TGenericGrid::mouseReleaseEvent(e);
    IsOneClick = false;
    _clickBeginValid = false;
}

void TTreeGrid::SetSortKeys(TSortKeys keys) {
    sortKeys_ = std::move(keys);
    // Sort marks are drawn in the title row, so that row is all that needs repainting.
    if (FixedRows() > 0) InvalidateRow(0);
}

void TTreeGrid::SelectedCell() {
    if (OnSelectedNode) OnSelectedNode(this);
}

void TTreeGrid::ColumnMoved(int32_t FromIndex, int32_t ToIndex) {
    // The definitions follow the moved grid columns, so titles and IDs stay with their data. The
    // grid may have more columns than definitions, and a move involving such a column leaves the
    // list alone. The handler is told either way.
    if (FromIndex < Columns().Count() && ToIndex < Columns().Count()) Columns().Move(FromIndex, ToIndex);
    if (OnColumnMoved) OnColumnMoved(this, FromIndex, ToIndex);
}

void TTreeGrid::UserChangingColWidth(int32_t ACol, int32_t& Width) {
    if (OnChangingColWidth) OnChangingColWidth(this, ACol, Width);
}

void TTreeGrid::ColWidthsChanged() {
    TGenericGrid::ColWidthsChanged();
    // Titles wrap to the column width, so a narrower column may need a taller title row.
    AdjustTitleHeight();
}

void TTreeGrid::SpinButtonClick(TEditButtonState State) {
    if (State == TEditButtonState::ebsTopDown && OnSpinButtonUpClick) OnSpinButtonUpClick(this);
    if (State == TEditButtonState::ebsBottomDown && OnSpinButtonDownClick) OnSpinButtonDownClick(this);
}

void TTreeGrid::showEvent(QShowEvent* event) {
    TGenericGrid::showEvent(event);
    AdjustTitleHeight();
}

void TTreeGrid::AdjustTitleHeight() {
    // A hidden grid is not measured. showEvent calls this again, so the heights are set when it
    // appears.
    if (!isVisible()) return;
    // A handler replaces the calculation below entirely and sets the heights itself.
    if (OnAgjustingRowHeight) {
        OnAgjustingRowHeight(this);
        return;
    }
    QFontMetrics fm(font());
    // Three pixels are added to the font height. With a height of 16, rows become 19 high, and a
    // title wrapped to two lines of 16 needs 35. The title row takes the largest need among the
    // columns.
    int height = fm.height() + 3;
    SetDefaultRowHeight(height);
    if (FixedRows() == 0) return;
    int title = height;
    int n = std::min(Columns().Count(), ColCount());
    for (int c = 0; c < n; ++c) {
        // The text width is the column less its grid line and 4 pixels: 80 with a line of 1 leaves
        // 75. It is kept at 1 or more for very narrow columns, and the large height below lets the
        // text wrap freely.
        int w = std::max(1, Model().GetColWidths(c) - GridLineWidth() - 4);
        QRect r = fm.boundingRect(QRect(0, 0, w, 100000), Qt::TextWordWrap, Columns().Items(c).Title);
        title = std::max(title, r.height() + 3);
    }
    Model().SetRowHeights(0, title);
}

TGridNode* TTreeGrid::NodeFromPoint(int x, int y) const {
    TGridCoord c = Model().MouseCoord(x, y);
    return tree_->GetTreeNode(c.Y);
}

void TTreeGrid::GetHitTestInfoAt(int x, int y, TTreeHitTestInfo& info) const {
    // Reset first, so a point without a node returns empty information. On a hit, the rectangle is
    // that of the cell with its left edge moved in by the node's offset.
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

QRect TTreeGrid::GetTreeTextRect(int32_t ARow) {
    if (ARow < 0) return {};
    QRect r = Model().CellRect(GetTreeCol(), ARow);
    TGridNode* node = tree_->GetTreeNode(ARow);
    // A row without a node gives the whole cell. A negative row has already given an empty
    // rectangle.
    if (!node) return r;
    TMeasuringCanvas m(font());
    QPainter& p = m.p;
    int left = r.left() + tree_->GetNodeOffset(ARow) + node->GetImageSize(p, 0);
    r.setLeft(left);
    // QRect's right edge is inclusive, hence the - 1: a caption 30 wide starting at 40 ends at 69.
    // With row selection the text area keeps the cell's right edge. A long caption may reach past
    // the cell, so TreeHintAt clips the result.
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
    // A node without an image gives a width of 0, which TreeHintAt checks before testing for a
    // hit.
    r.setWidth(node->GetImageSize(p, 0));
    return r;
}

void TTreeGrid::paintEvent(QPaintEvent* event) {
    // Gives this paint pass a new number. PrepareLine compares it with the one stored in a line to
    // see whether the node was already prepared.
    ++paintStage;
    TGenericGrid::paintEvent(event);
}

void TTreeGrid::PrepareLine(int line) {
    TTreeLine& l = tree_->Lines().Line(line);
    // Several cells of one row ask for this in a pass, but PrepareDraw runs for the first of them
    // only. The stamp has to go into the stored line, hence the reference.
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
    // The base marks the current cell. Nodes in the multiple selection are added here, so they are
    // drawn as selected too.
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
                // Centres the title by moving the rectangle down half the spare height: 35 high
                // with a text of 19 moves it by 8. A text taller than the cell stays at the top.
                if (r.height() > h) r.translate(0, (r.height() - h) / 2);
            }
            p.drawText(r, flags, col.Title);
            // Marks sit near the right edge, and each further sort key is 2 pixels more to the
            // left. In a cell from 100 with width 80, key 0 is at 171 and key 1 at 169.
            if (const int key = SortKeyPosition(sortKeys_, ACol); key >= 0)
                DrawSortMark(p, ARect.x() + ARect.width() - 2 * key - 9, ARect.top(),
                             sortKeys_[static_cast<size_t>(key)].descend, key);
        }
        return;
    }
    // Rows past the last line, and lines before RootShift, have no node to draw and are filled
    // with the plain background.
    if (!hasLine || line < tree_->RootShift()) {
        p.fillRect(ARect, Color());
        return;
    }
    // A copy, so it keeps its values while node code runs during drawing. PrepareLine takes the
    // index instead, because its stamp must reach the stored line.
    const TTreeLine l = lines.Line(line);
    if (ACol == GetTreeCol()) {
        DrawTreeViewCell(p, l, ARow, ARect, AState);
        return;
    }
    const bool selected = AState & gdSelected;
    p.fillRect(ARect, selected ? pal.color(QPalette::Highlight) : Color());
    p.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    PrepareLine(line);
    int id = ACol < Columns().Count() ? Columns().Items(ACol).ID : 0;
    l.Node->DrawCell(p, ACol, id, ARect, AState);
    if (AState & gdFocused) DrawCellFocusRect(ARect);
}

bool TTreeGrid::IsLastVisibleChild(TGridNode* node) {
    TGridNode* parent = node->Parent();
    if (!parent) return true;
    // Searches from the end for the first child that is not hidden. With children A, B and C and C
    // hidden, B is the last one, so its line ends there. A node without a parent counts as last.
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
    // The node's own connector column is the kIndent pixels before colRight, with mid at its
    // centre. On layer 2, colRight lies 2 * kIndent from the cell's left edge and mid half a step
    // before it.
    int colRight = rect.left() + layer * kIndent;
    int mid = colRight - kIndent + kIndent / 2;
    // A root on layer 0 has no column to its left, so no connector is drawn for it.
    if (node->Parent() || layer > 0) {
        if (node->HasChildren()) {
            bool always = node->AlwaysExpanded();
            if (layer > shift) p.drawLine(mid, rect.top(), mid, always ? bottom : midY - 4);
            p.drawLine(always ? mid : mid + 5, midY, colRight, midY);
            if (!always) {
                const QBrush saved = p.brush();
                p.setBrush(BoxColor);
                // The box covers 9 pixels, from mid - 4 to mid + 4. The size is reduced by 1
                // because a one-pixel outline is drawn one pixel beyond the rectangle's width and
                // height. The lines around it stop at midY - 4 and continue from mid + 5 and midY
                // + 5.
                p.drawRect(QRect(mid - 4, midY - 4, 9, 9).adjusted(0, 0, -1, -1));
                p.setBrush(saved);
                if (layer > shift && !IsLastVisibleChild(node)) p.drawLine(mid, midY + 5, mid, bottom);
                p.setPen(Qt::black);
                p.drawLine(mid - 2, midY, mid + 2, midY);
                // The horizontal stroke alone makes a minus; the vertical one turns it into a plus
                // for a collapsed node.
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
    // Each ancestor below the root has a column one step further left. Its line passes through
    // this row only if more visible siblings follow below. The step must come before the continue,
    // or the columns of later ancestors would be wrong.
    for (TGridNode* a = node->Parent(); a && a->Parent(); a = a->Parent(), --level) {
        mid -= kIndent;
        if (IsLastVisibleChild(a)) continue;
        if (level > shift) p.drawLine(mid, rect.top(), mid, bottom);
    }
}

// Paints in layers: background, connectors, image, then caption. Each part starts where the one
// before it ended, with the image beginning at the node's layer times kIndent.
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
    // No room is left for a caption in a narrow column. The + 1 turns the inclusive right edge
    // into the first pixel outside the cell.
    if (x >= rect.right() + 1) return;
    bool selected = state & gdSelected;
    // During a drag, the highlight marks the row under the pointer instead of the selected ones.
    // Just the brush and pen change: the state passed to the node stays as it came.
    if (PressedNode() && FDragged.Y != -1) selected = ARow == FDragged.Y;
    const QPalette& pal = palette();
    p.setBrush(selected ? pal.color(QPalette::Highlight)
                        : (node->Background().isValid() ? node->Background() : Color()));
    p.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    // Set before DrawCaption, so the node can tell whether the grid selects whole rows.
    node->LongLine = Model().Has(goRowSelect);
    node->DrawCaption(p, QRect(x, rect.top(), rect.right() + 1 - x, rect.height()), state);
}

}  // namespace kiv

#include "moc_TreeGrid.cpp"
