/*
 * Drives the quick-access tree and the last-run grid that shares the tree frame's space. Event
 * handlers set by the constructor, together with an event filter on both grids and their
 * viewports, bring clicks, keys, drags and menus here. Selecting a history row hides the metadata
 * tree and fills the grid from that row's records; selecting anything else brings the tree back
 * and filters it. Both grids store node ids, which are looked up in the frame when a node is
 * needed, so a missing node is handled at the moment of use. Commands act on the quick-access
 * selection and count as the panel's own only while that grid has the focus.
 */
#include "kiv/tree/frame/QuickAccessPanel.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <memory>

#include "kiv/tree/quickaccess/FavRefProps.h"
#include "kiv/tree/clipboard/NodeClipboard.h"
#include "kiv/tree/frame/TreeFrame.h"
#include "platform/clip/Clipboard.h"
#include "platform/ui/ImageList.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

using namespace platform;

namespace {

// Columns of the last-run grid.
constexpr int kDateCol = 0, kTimeCol = 1, kNodeCol = 2;
constexpr int kNodeColWidth = 100;
// The image of a run's node: a click there runs it.
constexpr int kImageLeft = 1, kImageRight = 17;
// The server's own blocked-run text: node 2's content, item 27, its item 1.
constexpr double kServerTextsNode = 2;
constexpr TBinTag kTagBlockedRun = 27;
constexpr TBinTag kTagBlockedRunText = 1;
// The marker of a run of the previous session.
const QColor kPrevSessionMark(0x80, 0x80, 0x80);

// Takes x relative to the left edge of the node cell, with both ends included. With a cell that
// starts at 150, a mouse at 167 gives 17 and is on the image, while 168 gives 18 and is not.
bool InImageArea(int x) { return x >= kImageLeft && x <= kImageRight; }

// One run in the last-run grid: the tree column is the date, then the time and the node.
class TLastRunRow : public TGridNode {
public:
    // Keeps its own copy of the record, so a row stays valid when the panel's record vectors are
    // reassigned. The frame is held by reference and must outlive the row.
    TLastRunRow(TMetaTreeFrame& frame, const TLastNodeRec& rec) : frame_(frame), rec_(rec) {}

    const TLastNodeRec& Rec() const { return rec_; }
    QString GetCaption() override { return LastRunDateText(rec_.run_time, LocalNow()); }
    // The pen is changed between save and restore, so the colour does not leak into the cells
    // painted next. A selected row keeps the grid's own text colour.
    void DrawCaption(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override {
        Canvas.save();
        if (rec_.sessPrev == spThis && !(State & gdSelected)) Canvas.setPen(LastRunThisSessionColor());
        TGridNode::DrawCaption(Canvas, Rect, State);
        Canvas.restore();
        // Marks the top right corner of the cell. QRect built from two points includes both, so
        // right-6 to right and top+1 to top+7 make a square of 7 by 7 pixels.
        if (rec_.sessPrev == spPrev)
            Canvas.fillRect(QRect(QPoint(Rect.right() - 6, Rect.top() + 1), QPoint(Rect.right(), Rect.top() + 7)),
                            kPrevSessionMark);
    }
    void DrawCell(QPainter& Canvas, int ACol, int, const QRect& Rect, TGridDrawState) override {
        if (ACol == kTimeCol) {
            Canvas.drawText(Rect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                            LastRunTimeText(rec_.run_time));
            return;
        }
        if (ACol != kNodeCol) return;
        TKivNodeInfo info;
        // The node's text and image are asked for at each paint and not stored in the row. If
        // there is no manipulator or the call fails, the info is reset, so nothing half filled
        // gets drawn.
        if (ITreeManipulator* treeMan = frame_.TreeManipulator();
            !treeMan || !treeMan->GetNodeInfo(rec_.nodeId, info, 0))
            info = {};
        if (const auto* images = dynamic_cast<const TImageList*>(frame_.ImageList))
            images->Draw(Canvas, Rect.left() + kImageLeft, Rect.top() + (Rect.height() - images->Height()) / 2,
                         info.ImageID, true);
        // Text starts at 17 + 3 = 20 pixels from the cell's left edge, whether or not an image
        // list was there to draw from.
        Canvas.drawText(Rect.adjusted(kImageRight + 3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                        QString::fromStdString(info.Text));
    }
    // The date cell alone has a hint, telling of the run's session; an empty text suppresses the
    // hint window.
    void ShowCellHint(bool& CanShow, THintInfo& HintInfo, int ACol, int) override {
        HintInfo.HintStr = ACol == kDateCol ? LastRunSessionHint(rec_.sessPrev) : QString();
        CanShow = !HintInfo.HintStr.isEmpty();
    }

private:
    TMetaTreeFrame& frame_;
    TLastNodeRec rec_;
};

}  // namespace

// The viewports are stored beside their grids so that the event filter can match a watched object
// by pointer and the destructor can remove the same filters. As a QObject child of the frame, the
// panel is destroyed with it at the latest.
TQuickAccessPanel::TQuickAccessPanel(TMetaTreeFrame& frame, TTreeGrid* quick, TTreeGrid* lastRunned, TNowClock clock)
    : QObject(&frame),
      frame_(frame),
      quick_(quick),
      grid_(lastRunned),
      quickViewport_(quick->viewport()),
      gridViewport_(lastRunned->viewport()) {
    // The delete question and the property editor are reached only through these two function
    // members, so replacing one changes the dialog without touching the command code.
    ConfirmDelete = [](const QString& text) { return AppUi::ConfirmDelete(text); };
    EditReference = [this](TFavNodeRef* ref) {
        return TFavRefProperties::Launch(ref, frame_.IntfRec, frame_.Kernel.Get());
    };
    root_ = new TFastAccessNode(quick_, frame_.Kernel.Get(), true, std::move(clock));
    quick_->SetRootNode(root_);
    quick_->Model().SetDefaultRowHeight(16);
    // Captures the frame and reads its Configuration at each call, so a configuration set after
    // this constructor is still seen.
    root_->MetatreeConfiguration = [&frame = frame_] { return frame.Configuration; };
    quick_->OnSelectedNode = [this](TTreeGrid*) { SelectedNode(); };
    // The node that was pressed takes precedence over the one under the given point; the point
    // serves when no press was recorded.
    quick_->OnOneClick = [this](TTreeGrid* g, int x, int y) {
        OneClick(g->PressedNode() ? g->PressedNode() : g->NodeFromPoint(x, y));
    };
    quick_->OnDragOver = [this](TTreeGrid*, QObject* source, int, int, bool& accept) {
        // Other sources tell their ids only with their data, at the drop.
        const bool ours = source == quick_ || source == grid_ || source == frame_.TreeGrid();
        // A drag from one of the three known grids is refused at once when its selection has no
        // node id, for example a folder row of the quick-access tree. For those sources no data is
        // needed to find out.
        accept = !ours || DragNodeID(source, nullptr) != -1;
    };
    quick_->OnDragDrop = [this](TTreeGrid*, QObject* source, const QMimeData* data, int x, int y) {
        DragDrop(source, data, QPoint(x, y));
    };
    // Only a reference has an id to carry. For a folder or a history row the list is empty.
    quick_->OnGetDragNodeIDs = [this](TTreeGrid*) {
        TFavNodeRef* ref = SelectedRef();
        return ref ? TNodeIDDynArray{ref->ID()} : TNodeIDDynArray{};
    };
    quick_->installEventFilter(this);
    quick_->viewport()->installEventFilter(this);
    quick_->viewport()->setAcceptDrops(true);
    // A row of the tree dragged out of its grid carries the node's id.
    if (TSmartTreeGrid* tree = frame_.TreeGrid(); tree && !tree->OnGetDragNodeIDs)
        tree->OnGetDragNodeIDs = [](TTreeGrid* sender) {
            TKivNode* n = dynamic_cast<TKivNode*>(sender->SelectedNode());
            return n ? TNodeIDDynArray{n->ID} : TNodeIDDynArray{};
        };

    // One hidden root serves the grid for the panel's whole life; ShowLastRunned empties and
    // refills it.
    gridRoot_ = new TGridNode(grid_);
    grid_->SetRootNode(gridRoot_);
    grid_->SetShowRoot(false);
    grid_->SetAllowDrag(true);
    grid_->OnGetDragNodeIDs = [this](TTreeGrid* g) {
        auto* row = dynamic_cast<TLastRunRow*>(g->SelectedNode());
        return row ? TNodeIDDynArray{row->Rec().nodeId} : TNodeIDDynArray{};
    };
    grid_->OnTitleClick = [this](TTreeGrid*, int column, TShiftState shift) { SortLastRunned(column, shift & ssCtrl); };
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
    // Runs reported by the frame go into the history kept under the quick-access root, which is
    // where ShowHistory reads its records from.
    frame_.OnNodeRunned = [this](double id) { root_->AddLastRunnedNode(id); };
}

// The handlers cleared here capture this panel, so a grid or frame that outlives it would
// otherwise call into a destroyed object. The drag handler put on the metadata tree captures
// nothing and can stay.
TQuickAccessPanel::~TQuickAccessPanel() {
    for (QObject* watched : {static_cast<QObject*>(quick_), static_cast<QObject*>(quickViewport_),
                             static_cast<QObject*>(grid_), static_cast<QObject*>(gridViewport_)})
        watched->removeEventFilter(this);
    quick_->OnSelectedNode = nullptr;
    quick_->OnOneClick = nullptr;
    quick_->OnDragOver = nullptr;
    quick_->OnDragDrop = nullptr;
    quick_->OnGetDragNodeIDs = nullptr;
    grid_->OnGetDragNodeIDs = nullptr;
    grid_->OnTitleClick = nullptr;
    frame_.OnNodeRunned = nullptr;
    root_->MetatreeConfiguration = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The selection

TAbstractFavNode* TQuickAccessPanel::SelectedFav() const {
    // Null when nothing is selected as well as when the row is of another type, since dynamic_cast
    // passes null through. Callers test this one result for both cases.
    return dynamic_cast<TAbstractFavNode*>(quick_->SelectedNode());
}

TFavNodeRef* TQuickAccessPanel::SelectedRef() const { return dynamic_cast<TFavNodeRef*>(quick_->SelectedNode()); }

bool TQuickAccessPanel::Active() const { return quick_->hasFocus() || (grid_->isVisible() && grid_->hasFocus()); }

// Gives the metadata node behind the row of whichever grid has the focus. A focused quick-access
// row that is no reference gives null and the other grid is not tried; null also results when the
// id is not found in the tree.
TKivNode* TQuickAccessPanel::CurrentNode() {
    if (quick_->hasFocus()) {
        TFavNodeRef* ref = SelectedRef();
        return ref ? frame_.FindNodeByID(ref->ID()) : nullptr;
    }
    if (grid_->isVisible() && grid_->hasFocus())
        if (auto* row = dynamic_cast<TLastRunRow*>(grid_->SelectedNode()))
            return frame_.FindNodeByID(row->Rec().nodeId);
    return nullptr;
}

void TQuickAccessPanel::SelectedNode() {
    // A row the menu selected under the mouse filters nothing; the grid tells of it later.
    if (popupSelected_ && popupSelected_ == quick_->SelectedNode()) {
        // The mark works once: it is cleared on the first matching notice, so choosing the same
        // row later filters the tree as usual.
        popupSelected_ = nullptr;
        return;
    }
    popupSelected_ = nullptr;
    if (auto* history = dynamic_cast<TAbstractLRNode*>(quick_->SelectedNode())) {
        ShowHistory(history);
    } else {
        grid_->hide();
        frame_.TreeGrid()->show();
        FilterTree(quick_->SelectedNode());
    }
    frame_.UpdateActions();
}

// The tree and the last-run grid are shown in turn, never together by this class: the tree is
// hidden here and SelectedNode does the opposite. The history_ vector keeps the reversed records
// as the unsorted base for every later sort.
void TQuickAccessPanel::ShowHistory(TAbstractLRNode* node) {
    frame_.TreeGrid()->hide();
    history_ = node->GetRecs();
    std::reverse(history_.begin(), history_.end());
    ShowLastRunned();
    grid_->show();
}

void TQuickAccessPanel::SortLastRunned(int column, bool ctrl) {
    // Clicks on the time and node titles change nothing. For the date, the keys are edited in a
    // copy and handed back before the rows are rebuilt, because ShowLastRunned reads them from the
    // grid.
    if (column != kDateCol) return;
    TSortKeys keys = grid_->SortKeys();
    ClickSortKey(keys, column, ctrl);
    grid_->SetSortKeys(std::move(keys));
    ShowLastRunned();
}

void TQuickAccessPanel::ShowLastRunned() {
    // Each pass starts from history_, not from the last sorted result. Repeated sorting therefore
    // does not pile up, and once the date key is gone the rows return to their first order.
    lastRunned_ = history_;
    // Stable, so the runs of one day stay newest first.
    if (const TSortKey* key = FindSortKey(grid_->SortKeys(), kDateCol))
        std::stable_sort(lastRunned_.begin(), lastRunned_.end(),
                         [descend = key->descend](const TLastNodeRec& a, const TLastNodeRec& b) {
                             // Both branches compare strictly, so two runs of the same day give
                             // false either way round. stable_sort requires that, and it is what
                             // leaves such runs in their existing order.
                             const int r = LastRunDateCompare(a, b);
                             return descend ? r > 0 : r < 0;
                         });
    // The root is detached while its rows are replaced, so the grid does not hold a tree whose
    // rows are being deleted. Rows are added in the order of lastRunned_, and that match must
    // hold: RunLastRunned uses a row's number as an index into the vector.
    grid_->SetRootNode(nullptr);
    gridRoot_->Clear();
    for (const TLastNodeRec& r : lastRunned_) gridRoot_->AddChild(new TLastRunRow(frame_, r));
    gridRoot_->SetExpanded(true);
    grid_->SetRootNode(gridRoot_);
}

// Rebuilds the frame's two visibility lists from the chosen row and then settles the tree's
// selection. A folder fills the lists; any other row leaves them empty. A reference selects its
// own node, and other rows try to keep the node that was selected before.
void TQuickAccessPanel::FilterTree(TGridNode* node) {
    TSmartTreeGrid* tree = frame_.TreeGrid();
    auto* before = dynamic_cast<TKivNode*>(tree->SelectedNode());
    const double beforeID = before ? before->ID : -1;
    TKivNode* toSelect = nullptr;
    bool selectBefore = true;
    tree->BeginUpdate();
    frame_._visibleNodes.clear();
    frame_._visibleParents.clear();
    if (auto* ref = dynamic_cast<TFavNodeRef*>(node)) {
        toSelect = frame_.FindNodeByID(ref->ID());
        selectBefore = false;
    } else if (auto* folder = dynamic_cast<TFavFolder*>(node)) {
        const TNodeIDDynArray leafs = folder->Leafs();
        for (double id : leafs) {
            TKivNode* found = frame_.FindNodeByID(id);
            if (!found) continue;
            frame_._visibleNodes.push_back(id);
            // The walk starts at the found node itself and ends at the top. For leaf 7 under 3
            // under 1, _visibleNodes gets 7 and _visibleParents gets 7, 3, 1. Ancestors shared by
            // several leaves are entered once per leaf.
            for (TKivNode* n = found; n; n = n->KivParent()) frame_._visibleParents.push_back(n->ID);
            frame_.ShowNode(id, false);
        }
        // With a single leaf the tree's selection after ShowNode is taken over, in place of the
        // earlier one. With several leaves, or none, the earlier selection is restored if it can
        // be found.
        if (leafs.size() == 1) {
            toSelect = dynamic_cast<TKivNode*>(tree->SelectedNode());
            selectBefore = false;
        }
    }
    tree->EndUpdate();
    // The node selected before is looked up again: showing nodes may have reloaded its folder.
    if (selectBefore && beforeID != -1) toSelect = frame_.FindNodeByID(beforeID);
    if (TKivNode* rootNode = frame_.GetRootNode()) rootNode->UpdateTreePosition();
    // When the wanted node is filtered out, the nearest visible ancestor is selected instead. If
    // there is none, the selection is left alone.
    TKivNode* visible = toSelect;
    while (visible && !frame_.IsNodeVisible(visible)) visible = visible->KivParent();
    if (visible) {
        // Parents are collected from the bottom up and expanded in reverse, so each one opens
        // inside an already open parent. The node to be selected is not in the chain, and its own
        // expansion stays as it was.
        std::vector<TKivNode*> chain;
        for (TKivNode* p = visible->KivParent(); p; p = p->KivParent()) chain.push_back(p);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->SetExpanded(true);
        tree->SetSelectedNode(visible);
    }
    tree->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Running

QString TQuickAccessPanel::BlockedRunText(const char* builtIn) {
    // The built-in text is the answer whenever the server's cannot be had: no storage, a failed
    // read, no such item, an empty text or an exception while parsing.
    const QString fallback = QString::fromUtf8(builtIn);
    INodesStorage* storage = frame_.IntfRec ? frame_.IntfRec->NodesStorage.Get() : nullptr;
    if (!storage) return fallback;
    int64_t stamp = 0;
    uint32_t checksum = 0;
    std::vector<uint8_t> bytes;
    IError* error = nullptr;
    const bool read = storage->GetContent(kServerTextsNode, stamp, bytes, &error, checksum);
    // An error object is released whether or not the read succeeded, since only the returned flag
    // decides what follows.
    if (error) error->Release();
    if (!read) return fallback;
    // Errors of this read are not the user's concern: the built-in text stands.
    try {
        TMemoryTaggedReader reader(bytes.data(), bytes.size());
        // Tag 0 ends the stream. An item that is not wanted must be skipped explicitly, because
        // its body lies before the next tag.
        for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
            if (tag != kTagBlockedRun) {
                reader.Skip();
                continue;
            }
            std::unique_ptr<TMemoryTaggedReader> texts;
            reader.GetStream(texts);
            for (TBinTag t = texts->NextTag(); t != 0; t = texts->NextTag()) {
                if (t != kTagBlockedRunText) {
                    texts->Skip();
                    continue;
                }
                const std::string text = texts->GetString();
                return text.empty() ? fallback : QString::fromStdString(text);
            }
            // The first matching outer item settles the result. When it lacks the inner text,
            // later items are not searched.
            return fallback;
        }
    } catch (const Exception& e) {
        PutFmt(TLogLevel::INFO, "node 2: the blocked-run text is not read (%s)", e.what());
    }
    return fallback;
}

// The order of the checks decides which message is shown: a reference that is both in the trash
// and denied reports the deletion. Both states are read from the reference before the tree is
// searched, so a blocked node is never looked up.
void TQuickAccessPanel::OneClick(TGridNode* node) {
    auto* ref = dynamic_cast<TFavNodeRef*>(node);
    if (!ref) return;
    if (ref->InTrash()) {
        frame_.ShowError(BlockedRunText(kRunDeletedText));
        return;
    }
    if (ref->AccessDenied()) {
        frame_.ShowError(BlockedRunText(kRunDeniedText));
        return;
    }
    TKivNode* target = frame_.FindNodeByID(ref->ID());
    if (!target) {
        SayNotFound(QStringLiteral("«%1»").arg(ref->GetCaption()));
        return;
    }
    // A folder's reference opens nothing: selecting it has shown the folder in the tree.
    if (target->NodeTypeID == 0) return;
    // Command 0 means that the reference names no command of its own, and the node runs in the
    // frame's ordinary way. Any other number must be found among the actions of the node's type.
    if (ref->Command() == 0)
        frame_.ExecuteNode(target);
    else
        RunCommand(target, ref->Command());
}

void TQuickAccessPanel::RunCommand(TKivNode* node, int32_t command) {
    const TNodeTypeRec* type = frame_.TypeOf(node);
    // Turns a command number into an action's position, which is what the frame expects. If a
    // type's actions have the commands 5 and 9, a reference with 9 runs index 1. A missing type or
    // action list skips the loop and ends in the message below.
    for (int i = 0; type && type->Actions && i < type->Actions->Count(); ++i) {
        if (type->Actions->Get(i)->Command != command) continue;
        frame_.RunPermittedAction(node, i);
        return;
    }
    // The reference keeps a command that the node's type, as this installation describes it, lacks.
    PutFmt(TLogLevel::INFO, "node %.0f: node type %d has no command %d", node->ID, node->NodeTypeID, command);
    frame_.SayNotOpened(node);
}

void TQuickAccessPanel::RunLastRunned(int row) {
    // The range check covers the -1 that LastRunnedRowAt returns for a point outside the rows.
    if (row < 0 || row >= static_cast<int>(lastRunned_.size())) return;
    const double id = lastRunned_[row].nodeId;
    if (TKivNode* node = frame_.FindNodeByID(id))
        frame_.ExecuteNode(node);
    else
        SayNotFound(QString::number(id, 'f', 0));
}

void TQuickAccessPanel::SayNotFound(const QString& node) {
    frame_.ShowError(QStringLiteral("Узел %1 не найден в дереве").arg(node));
}

// ---------------------------------------------------------------------------------------------
// Actions and commands

void TQuickAccessPanel::UpdateActions() {
    // Without the focus the shared actions are left as they are, since they then describe another
    // widget's selection.
    if (quick_->hasFocus()) SelectionActions();
}

// Sets the frame's shared actions from the quick-access selection without asking about the focus,
// so that ContextPopup can call it directly. Fixed rows can be neither renamed nor deleted, and a
// new folder needs the root selected.
void TQuickAccessPanel::SelectionActions() {
    TAbstractFavNode* fav = SelectedFav();
    TFavNodeRef* ref = SelectedRef();
    auto* folder = dynamic_cast<TFavFolder*>(fav);
    // Export needs all three: the user's writePex setting, a clear tfNotAllowExchange bit in the
    // options and a handler to pass the node to. Both export actions below depend on it.
    const bool exchange =
        frame_.FUserSettings.writePex && !((frame_.fOptions >> tfNotAllowExchange) & 1u) && frame_.OnExchangeNode;
    frame_.Action("action_Rename")->setEnabled(fav && !fav->Fixed());
    frame_.Action("action_Delete")->setVisible(true);
    frame_.Action("action_Delete")->setEnabled(fav && !fav->Fixed());
    frame_.Action("action_NewFolder")->setEnabled(fav == root_);
    frame_.Action("action_Property")->setEnabled(ref != nullptr);
    frame_.Action("action_ExportQuickAccess")
        ->setEnabled(folder && folder != root_ && !folder->Leafs().empty() && exchange);
    TKivNode* node = ref ? frame_.FindNodeByID(ref->ID()) : nullptr;
    frame_.Action("action_ExportNode")->setEnabled(node && (node->AcsessMask & kAccessExport) && exchange);
}

// A false result also means that the panel lacks the focus; the command was then not looked at.
bool TQuickAccessPanel::Command(int command) { return quick_->hasFocus() && SelectionCommand(command); }

// True means that the command is one of the panel's, not that it did something: Rename on a fixed
// row changes nothing and still returns true. Only an unknown number gives false.
bool TQuickAccessPanel::SelectionCommand(int command) {
    switch (command) {
        // The new folder is made by the root whatever row is selected, and becomes the selection.
        case tree_cmd::NewFolder: quick_->SetSelectedNode(root_->NewFolder()); break;
        case tree_cmd::Rename:
            if (TAbstractFavNode* fav = SelectedFav(); fav && !fav->Fixed()) {
                quick_->setFocus();
                quick_->SetEditorMode(true);
            }
            break;
        case tree_cmd::Delete: Delete(); break;
        case tree_cmd::Property:
            if (TFavNodeRef* ref = SelectedRef()) {
                EditReference(ref);
                Repaint();
            }
            break;
        case tree_cmd::ExportQuickAccess:
            // Goes through the folder's direct items only. References that may not be exported are
            // passed over, and each of the others is sent to the handler separately.
            if (auto* folder = dynamic_cast<TFavFolder*>(SelectedFav()); folder && frame_.OnExchangeNode)
                for (int i = 0; i < folder->Count(); ++i)
                    if (auto* ref = dynamic_cast<TFavNodeRef*>(folder->GetItem(i)); ref && ref->IsAllowExport())
                        frame_.OnExchangeNode(false, ref->ID());
            break;
        case tree_cmd::ExportNode:
            if (TFavNodeRef* ref = SelectedRef(); ref && frame_.OnExchangeNode) frame_.OnExchangeNode(false, ref->ID());
            break;
        default: return false;
    }
    return true;
}

void TQuickAccessPanel::Delete() {
    TAbstractFavNode* fav = SelectedFav();
    if (!fav || fav->Fixed()) return;
    // Only a folder is asked about; a reference is removed without a question. Removal goes
    // through the parent folder, so a row whose parent is no folder stays.
    if (dynamic_cast<TFavFolder*>(fav) &&
        !ConfirmDelete(QStringLiteral("Удалить ") + fav->TypedName() + QStringLiteral("?")))
        return;
    if (auto* parent = dynamic_cast<TFavFolder*>(fav->Parent())) parent->DelNode(fav);
    Repaint();
}

void TQuickAccessPanel::MoveSelected(bool up) {
    TAbstractFavNode* fav = SelectedFav();
    // The root and the Favourites folder keep their places.
    if (!fav || fav == root_ || fav == root_->Favourites()) return;
    TGridNode* parent = fav->Parent();
    const int at = parent->IndexOf(fav);
    if (up) {
        // A row also may not rise above Favourites. With Favourites at index 0, the row at index 1
        // finds it at 1 - 1 = 0 and stays, while the row at index 2 can move to 1.
        if (at <= 0 || parent->GetItem(at - 1) == root_->Favourites()) return;
        fav->MoveUp();
    } else {
        fav->MoveDown();
    }
    // The tree positions are recomputed after the move and before the row is selected again, so
    // the selection is set against the new order.
    parent->UpdateTreePosition();
    quick_->SetSelectedNode(fav);
}

void TQuickAccessPanel::Repaint() { quick_->viewport()->update(); }

// ---------------------------------------------------------------------------------------------
// Menu and keys

QMenu* TQuickAccessPanel::ContextPopup(QPoint pos, bool fromMouse) {
    // No menu while a caption is being edited. Null tells the event filter that nothing was shown,
    // and the event goes on to the grid.
    if (quick_->EditorMode()) return nullptr;
    if (fromMouse) {
        TGridNode* under = quick_->NodeFromPoint(pos.x(), pos.y());
        if (under && under != quick_->SelectedNode()) {
            // The mark must be set before the selection changes, because that change calls
            // SelectedNode, which compares the two. In the other order a right click would filter
            // the tree.
            popupSelected_ = under;
            quick_->SetSelectedNode(under);
        }
    }
    TAbstractFavNode* fav = SelectedFav();
    if (!fav) return nullptr;
    frame_.UpdateActions();
    // Called directly as well, because UpdateActions skips the panel's part when the quick-access
    // grid lacks the focus, and the items added below rely on the state of these actions.
    SelectionActions();
    TFavNodeRef* ref = SelectedRef();
    TKivNode* node = ref ? frame_.FindNodeByID(ref->ID()) : nullptr;
    QMenu* menu = frame_.GetMainPopupMenu();
    menu->clear();
    if (node) frame_.AddNodeCommands(menu, node);
    frame_.AddActionItem(menu, tree_cmd::Rename, "F2");
    frame_.AddActionItem(menu, tree_cmd::NewFolder, "Alt+Insert");
    frame_.AddActionItem(menu, tree_cmd::Delete, "Ctrl+Del");
    // Relabels the item just added, so it must directly follow the Delete line. The part after the
    // tab is shown by Qt as the shortcut column.
    menu->actions().last()->setText(QStringLiteral("Изъять из избранного\tCtrl+Del"));
    if (auto* folder = dynamic_cast<TFavFolder*>(fav); folder && folder != root_) {
        menu->addSeparator();
        frame_.AddActionItem(menu, tree_cmd::ExportQuickAccess, nullptr);
    }
    if (node) {
        menu->addSeparator();
        frame_.AddActionItem(menu, tree_cmd::ExportNode, nullptr);
        menu->addSeparator();
        frame_.AddActionItem(menu, tree_cmd::Property, "Alt+Enter");
    }
    // The items act on this selection whichever widget has the focus when one is chosen: the
    // node's commands on the reference's node, the others as the panel's commands.
    for (QAction* item : menu->actions()) {
        // Items without the property, separators among them, read as 0 and keep their behaviour.
        const int command = item->property("command").toInt();
        if (command == 0) continue;
        // Drops every receiver the item already had. If they stayed, one choice would run both the
        // old handler and the one connected below.
        QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
        if (command >= tree_cmd::FirstNodeCommand && command <= tree_cmd::LastNodeCommand) {
            // The reference exists here, since node commands are added only for a reference whose
            // node was found. The id is captured and not the node pointer, so the node is looked
            // up afresh when the item is chosen and a vanished node does nothing.
            const double id = ref->ID();
            connect(item, &QAction::triggered, this, [this, id, index = command - tree_cmd::FirstNodeCommand] {
                if (TKivNode* n = frame_.FindNodeByID(id)) frame_.RunNodeCommand(n, index);
            });
        } else {
            connect(item, &QAction::triggered, this, [this, command] {
                SelectionCommand(command);
                frame_.UpdateActions();
            });
        }
    }
    return menu;
}

// True means that the key is used up and the grid does not see it. All keys pass through while a
// caption is edited, so the editor gets them.
bool TQuickAccessPanel::KeyDown(TVirtualKey key, TShiftState shift) {
    if (quick_->EditorMode()) return false;
    // Keeps only the three modifier bits; any other bit in the state would make the exact
    // comparisons below fail.
    shift &= ssShift | ssAlt | ssCtrl;
    auto send = [this](int command) {
        frame_.WMCommand(command);
        frame_.UpdateActions();
        return true;
    };
    if (key == VK_DELETE && shift == ssCtrl) {
        quick_->SetEditorMode(false);
        return send(tree_cmd::Delete);
    }
    if (key == VK_INSERT && shift == ssAlt) return send(tree_cmd::NewFolder);
    if (key == VK_RETURN && shift == ssAlt) return send(tree_cmd::Property);
    if (key == VK_F2 && shift == 0) return send(tree_cmd::Rename);
    if ((key == VK_UP || key == VK_DOWN) && shift == ssCtrl) {
        MoveSelected(key == VK_UP);
        return true;
    }
    if (shift == ssCtrl && key == 'C') {
        if (TAbstractFavNode* fav = SelectedFav()) CopyToClipboard(fav);
        // Ctrl+C and Ctrl+V are used up even if nothing is selected or the clipboard action fails.
        return true;
    }
    if (shift == ssCtrl && key == 'V') {
        if (SelectedFav()) PasteFromClipboard();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Clipboard and drops

bool TQuickAccessPanel::CopyToClipboard(TAbstractFavNode* node) {
    // Puts the row on the clipboard twice: as text, and in the private format that
    // PasteFromClipboard reads. The text of a reference is built from its id and caption, that of
    // another row is the caption alone. If the clipboard cannot be opened, nothing is emptied or
    // written.
    clip::TClipSession session;
    std::string error;
    if (!session.Open(false, error)) return false;
    session.Empty();
    auto* ref = dynamic_cast<TFavNodeRef*>(node);
    session.Put(clip::CF_UNICODETEXT,
                UnicodeBytes(ref ? NodeClipboardText(ref->ID(), ref->GetCaption().toStdString()) : node->GetCaption()));
    const std::vector<uint8_t> bytes = node->CopyToClipboard();
    session.Put(FavNodeFormat(),
                QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    return session.Close(error);
}

bool TQuickAccessPanel::PasteFromClipboard() {
    TFavFolder* target = nullptr;
    // Finds the nearest folder, beginning with the selection itself: a selected folder receives
    // the paste, and a selected reference passes it to the folder that holds it.
    for (TGridNode* n = quick_->SelectedNode(); n && !target; n = n->Parent()) target = dynamic_cast<TFavFolder*>(n);
    if (!target) return false;
    QByteArray data;
    if (clip::ReadFormat(FavNodeFormat(), data) != clip::TReadResult::Ok) return false;
    // The span points into data without copying, so data must stay alive and unchanged until the
    // call returns.
    const bool pasted = target->PasteFromClipboard(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())));
    Repaint();
    return pasted;
}

// Returns -1 when there is no id. Rows of the panel's own two grids answer from the selection
// alone, and data is not consulted for them. For the metadata tree without a selected node, and
// for foreign sources, the first id in the data counts; data may be null.
double TQuickAccessPanel::DragNodeID(QObject* source, const QMimeData* data) {
    TKivNode* current = nullptr;
    if (source == frame_.TreeGrid()) {
        current = dynamic_cast<TKivNode*>(frame_.TreeGrid()->SelectedNode());
    } else if (source == quick_) {
        if (TFavNodeRef* ref = SelectedRef()) return ref->ID();
        return -1;
    } else if (source == grid_) {
        if (auto* row = dynamic_cast<TLastRunRow*>(grid_->SelectedNode())) return row->Rec().nodeId;
        return -1;
    }
    if (current) return current->ID;
    const TNodeIDDynArray ids = data ? DragNodeIDsOf(data) : TNodeIDDynArray{};
    return ids.empty() ? -1 : ids.front();
}

void TQuickAccessPanel::DragDrop(QObject* source, const QMimeData* data, QPoint pos) {
    const double id = DragNodeID(source, data);
    if (id == -1) return;
    const TTreeGridModel& model = quick_->Tree();
    TGridNode* under = quick_->NodeFromPoint(pos.x(), pos.y());
    const int rows = model.TreeLinesCount();
    // Starts one past the last line, which stands for a drop on empty space. With 5 lines, a drop
    // below them gives 5 and a drop on the third line gives 2.
    int row = rows;
    for (int r = 0; r < rows && under; ++r)
        if (model.Lines().Line(r).Node == under) row = r;
    const TFavDropPlace place = FavDropPlace([&model](int r) { return model.Lines().Line(r).Node; }, rows, row, root_);
    TFavFolder* target = place.folder;
    // Taken before AddNode and only for a drag inside the quick-access tree, where the drop is a
    // move. Drops from elsewhere leave their source untouched.
    TFavNodeRef* dragged = source == quick_ ? SelectedRef() : nullptr;
    TFavNodeRef* added = target->AddNode(id, place.index);
    for (TGridNode* n = target; n; n = n->Parent()) n->SetExpanded(true);
    if (dragged) {
        // If AddNode hands back the dragged reference itself, there is nothing to copy and
        // deleting it would lose the row. Otherwise the name and the command are copied first,
        // because the old reference must not be used after DelNode.
        if (dragged != added) {
            added->SetName(dragged->Name());
            added->SetCommand(dragged->Command());
            if (auto* parent = dynamic_cast<TFavFolder*>(dragged->Parent())) parent->DelNode(dragged);
        }
        quick_->SetSelectedNode(added);
    }
    Repaint();
}

// ---------------------------------------------------------------------------------------------
// The last-run grid

QMenu* TQuickAccessPanel::LastRunnedPopup() {
    auto* row = dynamic_cast<TLastRunRow*>(grid_->SelectedNode());
    TKivNode* node = row ? frame_.FindNodeByID(row->Rec().nodeId) : nullptr;
    // A run whose node is no longer found gets no menu at all, since the items below work on the
    // node.
    if (!node) return nullptr;
    QMenu* menu =
        frame_.BuildContextMenu(node, static_cast<TTreePopupMenuItems>((1u << piNodeCommands) | (1u << piCopy) |
                                                                       (1u << piExport) | (1u << piProperties)));
    // Remembered before the new item goes in, so that the item and then the separator land above
    // the former first one. For an empty menu it is null, and Qt then appends both.
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    auto* go = new QAction(frame_.Action("action_GoToNodeObj")->text(), menu);
    const double id = node->ID;
    connect(go, &QAction::triggered, this, [this, id] {
        grid_->hide();
        frame_.TreeGrid()->show();
        frame_.ShowNode(id, false);
    });
    menu->insertAction(first, go);
    menu->insertSeparator(first);
    return menu;
}

// Gives the row's position under the hidden root, which is also its index in lastRunned_, or -1
// outside the rows.
int TQuickAccessPanel::LastRunnedRowAt(QPoint pos) const {
    TGridNode* node = grid_->NodeFromPoint(pos.x(), pos.y());
    for (int i = 0; node && i < gridRoot_->Count(); ++i)
        if (gridRoot_->GetItem(i) == node) return i;
    return -1;
}

// A true result keeps the event from the grid. A click on the image runs the node when the button
// is released, and elsewhere in a row a double click runs it.
bool TQuickAccessPanel::LastRunnedMouse(QEvent* event) {
    auto* e = static_cast<QMouseEvent*>(event);
    const QPoint pos = e->position().toPoint();
    const int row = LastRunnedRowAt(pos);
    const TGridCoord cell = grid_->MouseCoord(pos.x(), pos.y());
    const bool overImage =
        row >= 0 && cell.X == kNodeCol && InImageArea(pos.x() - grid_->CellRect(cell.X, cell.Y).left());
    switch (event->type()) {
        case QEvent::MouseMove:
            if (overImage)
                grid_->viewport()->setCursor(Qt::PointingHandCursor);
            else
                grid_->viewport()->unsetCursor();
            return false;
        case QEvent::MouseButtonPress:
            // Remembers any left press in the grid, on the image or not. The release below tests
            // for the image by itself.
            gridClicked_ = e->button() == Qt::LeftButton;
            // Over the image the press runs the node on release; elsewhere it may start a drag.
            return overImage;
        case QEvent::MouseButtonRelease:
            if (gridClicked_ && overImage) RunLastRunned(row);
            // Cleared at every release, so a double click on the image runs the node once. Qt
            // sends press, release, double click, release: the first release runs it, the double
            // click is swallowed, and the last release finds the flag false.
            gridClicked_ = false;
            return overImage;
        case QEvent::MouseButtonDblClick:
            if (row >= 0 && !overImage) RunLastRunned(row);
            return true;
        default: return false;
    }
}

// Returning true stops an event, false lets the grid handle it too. Focus changes refresh the
// actions and still pass on, since the meaning of the commands depends on which widget has the
// focus.
bool TQuickAccessPanel::eventFilter(QObject* watched, QEvent* event) {
    const bool quick = watched == quick_ || watched == quickViewport_;
    const bool grid = watched == grid_ || watched == gridViewport_;
    if (!quick && !grid) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut: frame_.UpdateActions(); return false;
        case QEvent::KeyPress: {
            auto* e = static_cast<QKeyEvent*>(event);
            // Only the quick-access tree has keys of its own here; those of the last-run grid go
            // on to the grid.
            return quick && KeyDown(VirtualKeyFromQt(e->key()), ShiftStateFromQt(e->modifiers()));
        }
        case QEvent::ContextMenu: {
            auto* e = static_cast<QContextMenuEvent*>(event);
            // A menu opened from the keyboard belongs to the selected row, so the position may
            // move the selection only when the mouse asked for it.
            const bool mouse = e->reason() != QContextMenuEvent::Keyboard;
            QMenu* menu = nullptr;
            if (quick) {
                // The event can arrive at the grid or at its viewport, whose local coordinates may
                // differ. Mapping the global position gives viewport coordinates in both cases.
                const QPoint at = quick_->viewport()->mapFromGlobal(e->globalPos());
                menu = ContextPopup(at, mouse);
            } else {
                menu = LastRunnedPopup();
            }
            if (menu && !menu->isEmpty()) menu->popup(e->globalPos());
            return menu != nullptr;
        }
        case QEvent::MouseButtonDblClick:
            if (watched == quickViewport_) {
                const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
                // A double click takes the same path as a single one, with the same checks for
                // trash and access, and is then kept from the grid.
                OneClick(quick_->NodeFromPoint(pos.x(), pos.y()));
                return true;
            }
            return watched == gridViewport_ && LastRunnedMouse(event);
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: return watched == gridViewport_ && LastRunnedMouse(event);
        case QEvent::Resize:
            if (watched == gridViewport_) {
                // The node column takes the width the date and time leave, at least its own 100.
                TGridModel& m = grid_->Model();
                const int rest = gridViewport_->width() - m.GetColWidths(kDateCol) - m.GetColWidths(kTimeCol) -
                                 3 * m.GridLineWidth();
                m.SetColWidths(kNodeCol, std::max(kNodeColWidth, rest));
            }
            return false;
        default: return false;
    }
}

}  // namespace kiv
