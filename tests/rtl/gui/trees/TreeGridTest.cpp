/*
 * Drives a TTreeGrid widget with synthetic Qt events and checks what it shows, selects, reports
 * and drags. The fixtures build a node tree whose captions are index paths, hand its root to the
 * grid and show the widget; helpers turn row numbers into viewport points for the mouse. Changes
 * to the tree's lines and to the set of selected nodes reach the grid through queued calls, so the
 * event loop has to run before the row count or the selection counter is read. The platform's drag
 * is replaced by an overridden ExecDrag, in which a test can play the drop target while the drag
 * is in progress.
 */
#include "rtl/gui/trees/TreeGrid.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <map>
#include <memory>

#include "../../../QtTestApp.h"
#include "platform/ui/ImageList.h"
#include "rtl/gui/grids/PickLists.h"
#include "../support/TreeFixture.h"

namespace kiv {
namespace {

using testing::Grow;
using testing::MakeNode;

// Counts its preparations per paint pass and draws its other cells in a colour of its own.
class CountingNode : public TGridNodeEx {
public:
    std::map<int, int>* prepared = nullptr;
    TTreeGrid* grid = nullptr;
    // Keyed by the grid's paint stage: a node prepared twice within one stage shows as a count of
    // 2, while a repaint under another stage gets an entry of its own.
    void PrepareDraw() override { ++(*prepared)[grid->PaintStage()]; }
    void DrawCell(QPainter& Canvas, int, int ColumnID, const QRect& Rect, TGridDrawState) override {
        if (ColumnID == 5) Canvas.fillRect(Rect.adjusted(2, 2, -2, -2), QColor(10, 200, 30));
    }
};

class ProbeGrid : public TTreeGrid {
public:
    int selectionChanges = 0;
    void SelectionChanged() override { ++selectionChanges; }
    // Stands for the platform's drag: it gets the data and decides what happens meanwhile.
    std::function<Qt::DropAction(const QMimeData&)> onExecDrag;
    // Data arrives as a raw pointer and is freed here when the call returns, so onExecDrag may use
    // it only during the call. With no function set, the drag ends at once as IgnoreAction.
    Qt::DropAction ExecDrag(QMimeData* Data) override {
        std::unique_ptr<QMimeData> owned(Data);
        return onExecDrag ? onExecDrag(*owned) : Qt::IgnoreAction;
    }
};

// Another widget of the application that takes drops of node ids.
class IdsTarget : public QWidget {
public:
    // QApplication passes drag events to widgets that accept drops, so DeliverDrag would find no
    // taker without this.
    IdsTarget() { setAcceptDrops(true); }
    TNodeIDDynArray received;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (!DragNodeIDsOf(e->mimeData()).empty()) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent* e) override {
        received = DragNodeIDsOf(e->mimeData());
        e->acceptProposedAction();
    }
};

// Delivers a drag of the data to the widget as the platform would: enter, move, then drop.
bool DeliverDrag(QWidget* target, QPoint at, const QMimeData& data, bool drop = true) {
    // Qt's drop events start out ignored, so an accepted state afterwards comes from the target.
    // The three events share one point and one data object, and offer both copy and move.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) return false;
    // With drop false the drag is left hovering over the target, so a caller can look at the state
    // in between and then send its own drop or leave event.
    if (!drop) return true;
    QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

// Creates the application in a base class, because bases are constructed before members and the
// fixture's grid is a widget, which needs a QApplication to exist.
struct WithApp {
    WithApp() { kiv::testing::App(); }
};

// Gives each test a fresh grid and a lone root node; the test itself decides when the root is
// handed to the grid. Members are destroyed in reverse order, so the nodes go before the grid.
struct TreeGridFixture : ::testing::Test, WithApp {
    std::unique_ptr<ProbeGrid> grid = std::make_unique<ProbeGrid>();
    std::unique_ptr<TGridNode> root{MakeNode("root")};

    // The size is fixed because later checks depend on which rows fit. Running the event loop lets
    // the show and the queued row count take effect before any cell rectangle is read.
    void Show() {
        grid->resize(300, 220);
        grid->show();
        QApplication::processEvents();
    }
};

TEST_F(TreeGridFixture, ConstructorDefaults) {
    EXPECT_EQ(grid->LinesColor, QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(grid->BoxColor, QColor(Qt::white));
    EXPECT_EQ(grid->DragCol(), -1);
    EXPECT_EQ(grid->DragRow(), -1);
    EXPECT_TRUE(grid->ShowRoot());
    EXPECT_EQ(grid->Options(), goColSizing | goThumbTracking);
    EXPECT_EQ(grid->Model().ColCount(), 1);
    EXPECT_EQ(grid->Model().RowCount(), 1);
    EXPECT_EQ(grid->property("Options").toInt(), goColSizing | goThumbTracking);
}

TEST_F(TreeGridFixture, LineChangesReachTheRowCountThroughOneQueuedCall) {
    Grow(root.get(), "r", 4, 2);
    grid->SetRootNode(root.get());
    EXPECT_EQ(grid->Model().RowCount(), 1);
    root->SetExpanded(true);
    root->Items(0)->SetExpanded(true);
    root->Items(3)->SetExpanded(true);
    EXPECT_EQ(grid->Model().RowCount(), 1);  // not yet: deferred
    // PostedHandle is set while the update waits in the queue; both it and Changed are clear again
    // once the update has run.
    EXPECT_TRUE(grid->Tree().Lines().PostedHandle);
    QApplication::processEvents();
    // The root, its four children, and four more under each of r.0 and r.3 make 13.
    EXPECT_EQ(grid->Model().RowCount(), 1 + 4 + 4 + 4);
    EXPECT_FALSE(grid->Tree().Lines().Changed);
    EXPECT_FALSE(grid->Tree().Lines().PostedHandle);
}

TEST_F(TreeGridFixture, SelectionEventsAndTheDeferredSelectionChange) {
    Grow(root.get(), "r", 3, 1);
    root->SetExpanded(true);
    grid->SetRootNode(root.get());
    int selectedEvents = 0;
    grid->OnSelectedNode = [&](TTreeGrid*) { ++selectedEvents; };
    grid->SetSelectedNode(root->Items(2));
    EXPECT_EQ(grid->SelectedNode(), root->Items(2));
    EXPECT_EQ(selectedEvents, 1);
    grid->SelectedNodes().Add(root->Items(0));
    grid->SelectedNodes().Add(root->Items(1));
    // r.0 was added two lines above, so this toggle takes it out again. The set has then been
    // changed three times, and a single SelectionChanged is expected for all of it.
    grid->SelectedNodes().Togle(root->Items(0));
    EXPECT_EQ(grid->selectionChanges, 0);
    QApplication::processEvents();
    EXPECT_EQ(grid->selectionChanges, 1);
}

// The counting node sits in row 1, below the root, and has three columns to draw, yet its
// PrepareDraw may run just once in each paint stage.
TEST_F(TreeGridFixture, PaintingPreparesEachLineOncePerPassAndDrawsTheTree) {
    std::map<int, int> prepared;
    auto* child = new CountingNode;
    child->Text = "child";
    child->prepared = &prepared;
    child->grid = grid.get();
    root->AddChild(child);
    Grow(child, "c", 2, 1);
    root->SetExpanded(true);
    child->SetExpanded(true);
    grid->Columns().Add().ID = 0;  // the tree column
    grid->Columns().Add().ID = 1;
    // This column is at position 2 while its ID is 5: CellRect takes the position, DrawCell gets
    // the ID.
    grid->Columns().Add().ID = 5;
    grid->SetRootNode(root.get());
    grid->SetColor(Qt::white);
    Show();
    QImage shot = grid->viewport()->grab().toImage();
    // Without this check the loop below would pass on an empty map, that is, when the node was not
    // painted at all.
    ASSERT_FALSE(prepared.empty());
    for (auto [stage, count] : prepared) EXPECT_EQ(count, 1) << "pass " << stage;

    const QRect tree = grid->Model().CellRect(0, 1);
    const int midY = tree.top() + tree.height() / 2;
    // The child's expand box sits in its own connector column, just left of its indentation.
    const int mid = tree.left() + 16 - 8;
    // With mid 8 pixels right of the cell's left edge, the outline is probed at 4 pixels from that
    // edge, the inside of the box at 6 and the minus bar at 7.
    EXPECT_EQ(shot.pixelColor(mid - 4, midY - 1), QColor(0xC0, 0xC0, 0xC0));  // outline
    EXPECT_EQ(shot.pixelColor(mid - 2, midY - 3), QColor(Qt::white));         // inside the box
    EXPECT_EQ(shot.pixelColor(mid - 1, midY), QColor(Qt::black));             // the minus of an expanded node
    EXPECT_NE(shot.pixelColor(mid, midY - 2), QColor(Qt::black));             // no plus bar
    const QRect other = grid->Model().CellRect(1, 1);
    EXPECT_EQ(shot.pixelColor(other.center()), QColor(Qt::white));  // the column with ID 1 draws nothing
    const QRect own = grid->Model().CellRect(2, 1);
    EXPECT_EQ(shot.pixelColor(own.center()), QColor(10, 200, 30));
}

// The rows are root 0, r.0 1, r.1 2, r.1.0 3 and r.1.1 4, since r.1 is expanded and r.0 is not.
TEST_F(TreeGridFixture, HitTestingAndTextRects) {
    Grow(root.get(), "r", 2, 2);
    root->SetExpanded(true);
    root->Items(1)->SetExpanded(true);
    grid->SetRootNode(root.get());
    Show();
    const QRect cell = grid->Model().CellRect(0, 3);  // r.1.0 at layer 2
    TTreeHitTestInfo info;
    grid->GetHitTestInfoAt(cell.left() + 40, cell.center().y(), info);
    EXPECT_EQ(info.node, root->Items(1)->Items(0));
    EXPECT_EQ(info.row, 3);
    // Each layer indents by 16 pixels, so layer 2 starts at 32 and the probed point at 40 is 8
    // pixels into the node's part.
    EXPECT_EQ(info.node_rect.left(), cell.left() + 32);
    EXPECT_EQ(grid->NodeFromPoint(cell.left() + 40, cell.center().y()), info.node);
    // Row 5 is the first one past the last line, and 30 pixels below it there is no node. The same
    // info is reused, so the call has to reset the earlier hit to null.
    grid->GetHitTestInfoAt(cell.left() + 40, grid->Model().CellRect(0, 5).bottom() + 30, info);
    EXPECT_EQ(info.node, nullptr);
    QRect text = grid->GetTreeTextRect(3);
    EXPECT_EQ(text.left(), cell.left() + 32);
    EXPECT_EQ(text.width(), QFontMetrics(grid->font()).horizontalAdvance("r.1.0") + 4);
    EXPECT_TRUE(grid->GetTreeTextRect(-1).isEmpty());
}

// Synthetic input on a shown tree: root, r.0 .. r.3, each with four children, r.1 expanded.
struct TreeInputFixture : TreeGridFixture {
    void SetUp() override {
        // The visible rows at the start are root 0, r.0 1, r.1 2, r.1.0 to r.1.3 in 3 to 6, r.2 7
        // and r.3 8, nine in all. The row numbers in the tests below rely on this order.
        Grow(root.get(), "r", 4, 2);
        root->SetExpanded(true);
        N({1})->SetExpanded(true);
        grid->SetRootNode(root.get());
        Show();
    }
    // Walks child indices down from the root: N({1, 0}) is r.1.0, and an empty path gives the
    // root. The indices have to exist, as nothing is checked here.
    TGridNode* N(std::initializer_list<int> path) {
        TGridNode* n = root.get();
        for (int i : path) n = n->Items(i);
        return n;
    }
    QString Selected() { return grid->SelectedNode() ? grid->SelectedNode()->GetCaption() : QString("-"); }
    // Keys go to the grid itself, while the mouse events below go to its viewport. The event loop
    // runs afterwards so that queued line changes have reached the row count when the caller
    // looks.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(grid.get(), &e);
        QApplication::processEvents();
    }
    void Press(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent down(QEvent::MouseButtonPress, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                         Qt::LeftButton, mods);
        QApplication::sendEvent(grid->viewport(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       mods);
        QApplication::sendEvent(grid->viewport(), &up);
        QApplication::processEvents();
    }
    // A point on the caption of a row, and one on its expand box.
    QPoint Caption(int row) {
        // GetNodeOffset gives where the node's own drawing starts: 6 pixels further is on the
        // node, and 8 pixels before it is the middle of the 16-pixel column that holds the expand
        // box.
        QRect r = grid->Model().CellRect(0, row);
        return {r.left() + grid->GetNodeOffset(row) + 6, r.center().y()};
    }
    QPoint Box(int row) {
        QRect r = grid->Model().CellRect(0, row);
        return {r.left() + grid->GetNodeOffset(row) - 8, r.center().y()};
    }
};

TEST_F(TreeInputFixture, ExpandAndCollapseByKey) {
    grid->SetSelectedNode(N({0}));
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        const char* selected;
        int lines;  // lines of the index after the key
    };
    // Each step starts from the state the one before left. The open r.1 gives 9 lines, and r.0
    // adds four when it opens, which makes 13. The minus finds r.0 already collapsed and changes
    // nothing; the asterisk on the root opens all four children, which gives 21.
    const Step steps[] = {
        {Qt::Key_Right, Qt::NoModifier, {}, "r.0", 1 + 4 + 4 + 4},  // a collapsed node expands
        {Qt::Key_Right, Qt::NoModifier, {}, "r.0.0", 13},           // an expanded one moves to its first child
        {Qt::Key_Left, Qt::NoModifier, {}, "r.0", 13},              // a collapsed child moves to its parent
        {Qt::Key_Left, Qt::NoModifier, {}, "r.0", 9},               // an expanded node collapses
        {Qt::Key_Minus, Qt::NoModifier, "-", "r.0", 9},
        {Qt::Key_Plus, Qt::NoModifier, "+", "r.0", 13},
        {Qt::Key_Left, Qt::NoModifier, {}, "r.0", 9},
        {Qt::Key_Left, Qt::NoModifier, {}, "root", 9},
        {Qt::Key_Left, Qt::NoModifier, {}, "root", 9},  // the root stays expanded
        {Qt::Key_Asterisk, Qt::KeypadModifier, "*", "root", 1 + 4 + 16},
    };
    for (const Step& s : steps) {
        Key(s.key, s.mods, s.text);
        EXPECT_EQ(Selected(), s.selected) << s.key;
        EXPECT_EQ(grid->TreeLinesCount(), s.lines) << s.key;
        EXPECT_EQ(grid->Model().RowCount(), s.lines) << s.key;
    }
}

TEST_F(TreeInputFixture, RightWithSeveralColumnsMovesUnlessAltIsHeld) {
    grid->Columns().Add();
    grid->Columns().Add();
    grid->SetSelectedNode(N({0}));
    // With a second column to go to, Right moves the cell cursor and leaves the node closed; with
    // a single column, as in the steps of the test above, the same key expands it.
    Key(Qt::Key_Right);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_FALSE(N({0})->Expanded());
    grid->SetCol(0);
    Key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_TRUE(N({0})->Expanded());
    EXPECT_EQ(grid->Col(), 0);
}

// With a header row, a click on a header cell reports its column and the keys; a press that ends on
// another cell, and a click on a row, report nothing. The grid leaves the order to its owner.
TEST_F(TreeInputFixture, AClickOnAHeaderCellReportsItsColumn) {
    for (const char* title : {"A", "B"}) grid->Columns().Add().Title = title;
    grid->Model().SetFixedRows(1);
    grid->Model().SetColWidths(0, 120);
    QApplication::processEvents();
    ASSERT_LT(grid->Model().CellRect(1, 0).left(), grid->viewport()->width() - 20);
    std::vector<std::pair<int, bool>> clicks;
    grid->OnTitleClick = [&](TTreeGrid*, int col, platform::TShiftState shift) {
        clicks.emplace_back(col, (shift & platform::ssCtrl) != 0);
    };
    const QString before = Selected();
    Press(grid->Model().CellRect(1, 0).center());
    Press(grid->Model().CellRect(0, 0).center(), Qt::ControlModifier);
    EXPECT_EQ(clicks, (std::vector<std::pair<int, bool>>{{1, false}, {0, true}}));
    EXPECT_EQ(Selected(), before) << "the header selects no row";
    const QPoint from = grid->Model().CellRect(0, 0).center(), to = grid->Model().CellRect(1, 0).center();
    QMouseEvent down(QEvent::MouseButtonPress, from, grid->viewport()->mapToGlobal(from), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &down);
    QMouseEvent up(QEvent::MouseButtonRelease, to, grid->viewport()->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &up);
    Press(grid->Model().CellRect(1, 2).center());
    EXPECT_EQ(clicks.size(), 2u);
    grid->SetSortKeys({{1, true}});
    EXPECT_EQ(grid->SortKeys(), (TSortKeys{{1, true}}));
    grid->viewport()->grab();  // the header draws the mark
}

TEST_F(TreeInputFixture, ExpandByClickOnTheBoxAndSelectByClickOnTheCaption) {
    Press(Caption(2));  // r.1
    EXPECT_EQ(Selected(), "r.1");
    Press(Box(2));  // the current row's box: collapses
    EXPECT_FALSE(N({1})->Expanded());
    // The root and its four children remain, so r.3 has moved up from row 8 to row 4 for the next
    // click.
    EXPECT_EQ(grid->TreeLinesCount(), 5);
    Press(Box(4));  // r.3, not current: selected first, then expanded
    EXPECT_EQ(Selected(), "r.3");
    EXPECT_TRUE(N({3})->Expanded());
    grid->SetUnselectedExpand(true);
    const int row = grid->Row();
    Press(Box(1));  // r.0 expands without the current row moving
    EXPECT_TRUE(N({0})->Expanded());
    EXPECT_EQ(grid->Row(), row);
}

TEST_F(TreeInputFixture, MultiSelectWithCtrlAndShift) {
    grid->MultiSelect = true;
    Press(Caption(1));  // r.0 selected, set empty
    EXPECT_EQ(grid->SelectedNodes().Count(), 0);
    // Row 3 is r.1.0 and row 7 is r.2. Ctrl toggles, so the second Ctrl click on row 3 takes r.1.0
    // out and leaves one node in the set.
    Press(Caption(3), Qt::ControlModifier);
    Press(Caption(7), Qt::ControlModifier);
    EXPECT_TRUE(grid->SelectedNodes().Contain(N({1, 0})));
    EXPECT_TRUE(grid->SelectedNodes().Contain(N({2})));
    Press(Caption(3), Qt::ControlModifier);
    EXPECT_FALSE(grid->SelectedNodes().Contain(N({1, 0})));
    EXPECT_EQ(grid->SelectedNodes().Count(), 1);
    QApplication::processEvents();
    // Press runs the event loop itself, so the changes may have been reported in several calls;
    // the counter is therefore bounded from below and not compared with a fixed number.
    EXPECT_GE(grid->selectionChanges, 1);
    Key(Qt::Key_Escape);
    EXPECT_EQ(grid->SelectedNodes().Count(), 0);
    // Shift toggles every line from the selected node to the clicked one, both included.
    grid->SetSelectedNode(N({1}));
    // From r.1 in row 2 to r.1.1 in row 4 there are three lines. The set is empty before, so
    // toggling puts all three in.
    Press(Caption(4), Qt::ShiftModifier);
    EXPECT_EQ(grid->SelectedNodes().Count(), 3);
    EXPECT_TRUE(grid->SelectedNodes().Contain(N({1})));
    EXPECT_TRUE(grid->SelectedNodes().Contain(N({1, 1})));
    // Shift with the arrows toggles the node being left.
    grid->SelectedNodes().Clear();
    grid->SetSelectedNode(N({0}));
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(grid->SelectedNodes().Contain(N({0})));
}

TEST_F(TreeInputFixture, TypingSearchesByPrefix) {
    // Both captions begin with the same two letters and differ in the third, so one letter finds
    // the upper node and three letters lead on to the lower. The cast is needed to reach Text
    // through the TGridNode pointer.
    static_cast<TGridNodeEx*>(N({2}))->Text = "Запрос";
    static_cast<TGridNodeEx*>(N({3}))->Text = "Заказ";
    uint32_t now = 0;
    // The clock stands still at 0, so no time passes between the keys and they add up to one
    // search word however slowly the test runs.
    grid->Tree().SetClock([&now] { return now; });
    Key(Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("з"));
    EXPECT_EQ(Selected(), QString::fromUtf8("Запрос"));
    Key(Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("а"));
    Key(Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("к"));
    EXPECT_EQ(Selected(), QString::fromUtf8("Заказ"));
    EXPECT_EQ(grid->Tree().SearchWord(), QString::fromUtf8("зак"));
}

TEST_F(TreeInputFixture, OneClickOnTheImageOfTheSelectedNode) {
    platform::TImageList images(16, 16);
    QPixmap pm(16, 16);
    pm.fill(Qt::blue);
    images.Add(pm);
    auto* r0 = static_cast<TGridNodeEx*>(N({0}));
    r0->Images = &images;
    r0->SetImageIndex(0);
    grid->SetOneClickAction(true);
    std::vector<QPoint> clicks;
    grid->OnOneClick = [&](TTreeGrid*, int x, int y) { clicks.emplace_back(x, y); };
    QRect cell = grid->Model().CellRect(0, 1);
    // Five pixels past the node's offset lies within the 16-pixel image, not on the caption beside
    // it.
    QPoint image(cell.left() + grid->GetNodeOffset(1) + 5, cell.center().y());
    Press(image);  // not yet selected: the click selects it
    EXPECT_EQ(Selected(), "r.0");
    EXPECT_TRUE(clicks.empty());
    Press(image);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], image);
}

// Offers a value list in its second column.
class ListNode : public TGridNodeEx {
public:
    TStringsPickListViewer viewer;
    QStringList rows{"один", "два", "три"};
    std::vector<std::pair<int, int>> picked;  // (column ID, row)
    // This and GetPickListViewer have to agree on the column: ID 7 gives a pick list and a viewer,
    // any other ID a simple style and null.
    TEditStyle GetEditStyle(int, int ColumnID) override {
        return ColumnID == 7 ? TEditStyle::esPickList : TEditStyle::esSimple;
    }
    TPickListViewer* GetPickListViewer(int, int ColumnID) override {
        viewer.Items = &rows;
        return ColumnID == 7 ? &viewer : nullptr;
    }
    void PickListClick(int, int ColumnID, int ItemIndex) override { picked.emplace_back(ColumnID, ItemIndex); }
};

TEST_F(TreeInputFixture, AltDownDropsTheNodesListAndTheChoiceReachesTheNode) {
    auto* node = new ListNode;
    node->Text = "list";
    root->AddChild(node);
    grid->Columns().Add().ID = 0;
    grid->Columns().Add().ID = 7;
    grid->SetSelectedNode(node);
    grid->SetCol(1);
    Key(Qt::Key_Down, Qt::AltModifier);
    // End goes to the last of the three values and Return takes it, which is index 2. Both keys
    // are sent to the grid, not to the list that has dropped down.
    for (int key : {Qt::Key_End, Qt::Key_Return}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(grid.get(), &e);
    }
    ASSERT_EQ(node->picked.size(), 1u);
    EXPECT_EQ(node->picked[0], std::make_pair(7, 2));
    grid->SetCol(0);  // the tree column offers no list
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(node->picked.size(), 1u);
    EXPECT_FALSE(grid->PopupGrid()->Active());
}

// Records which hint operation was asked and offers its one-click action.
class HintNode : public TGridNodeEx {
public:
    std::string asked;
    // CanShow and the hint data stay as the grid filled them in, so the test sees the grid's own
    // answer here. ShowCellHint does the same, while ShowImageHint supplies both values itself.
    void ShowHint(bool&, THintInfo&) override { asked = "caption"; }
    void ShowImageHint(bool& CanShow, THintInfo& Info) override {
        asked = "image";
        Info.HintStr = "картинка";
        CanShow = true;
    }
    void ShowCellHint(bool&, THintInfo&, int ACol, int) override { asked = "cell " + std::to_string(ACol); }
    bool IsOneClickAvailable() override { return true; }
};

TEST_F(TreeInputFixture, HintsOverCaptionImageAndOtherCellsAndTheOneClickCursor) {
    platform::TImageList images(16, 16);
    QPixmap pm(16, 16);
    pm.fill(Qt::blue);
    images.Add(pm);
    auto* node = new HintNode;
    // The caption has to be wider than the 120-pixel column set below, because a caption that fits
    // gets no hint.
    node->Text = "a caption far too long for its narrow column";
    node->Images = &images;
    node->SetImageIndex(0);
    root->AddChild(node);
    grid->Columns().Add().ID = 0;
    grid->Columns().Add().ID = 1;
    grid->Model().SetColWidths(0, 120);
    grid->SetSelectedNode(node);
    const int row = grid->Row();
    const QRect cell = grid->Model().CellRect(0, row);
    const int indent = grid->GetNodeOffset(row);
    struct Case {
        QPoint at;
        bool canShow;
        const char* asked;
        QString text;
    };
    // At 30 pixels past the node's offset the point is beyond the 16-pixel image and on the
    // caption; at 4 pixels it is on the image. The third point lies in the second column, where
    // the hint text is still the node's caption.
    const Case cases[] = {
        {{cell.left() + indent + 30, cell.center().y()}, true, "caption", node->Text},
        {{cell.left() + indent + 4, cell.center().y()}, true, "image", "картинка"},
        {grid->Model().CellRect(1, row).center(), true, "cell 1", node->Text},
    };
    for (const Case& c : cases) {
        THintInfo info;
        node->asked.clear();
        EXPECT_EQ(grid->TreeHintAt(c.at, info), c.canShow) << c.asked;
        EXPECT_EQ(node->asked, c.asked);
        EXPECT_EQ(info.HintStr, c.text);
    }
    THintInfo info;
    EXPECT_FALSE(grid->TreeHintAt(Caption(1), info));  // "r.0" fits
    node->Text = "short";
    EXPECT_FALSE(grid->TreeHintAt(cases[0].at, info));

    auto moveTo = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, grid->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &move);
        return grid->viewport()->cursor().shape();
    };
    EXPECT_EQ(moveTo(cases[1].at), Qt::ArrowCursor);  // one-click action off
    grid->SetOneClickAction(true);
    EXPECT_EQ(moveTo(cases[1].at), Qt::PointingHandCursor);
    EXPECT_EQ(moveTo(cases[0].at), Qt::ArrowCursor);
}

TEST_F(TreeInputFixture, DraggingARowTracksTheTargetAndEndsOnRelease) {
    grid->SetAllowDrag(true);
    std::vector<std::pair<QString, int>> ends;  // target caption, y
    grid->OnEndDrag = [&](TTreeGrid*, TGridNode* target, int, int y) {
        ends.emplace_back(target ? target->GetCaption() : QString("-"), y);
    };
    // For a move Qt names no button as the cause and lists the held ones; for a press or release
    // the left button is the cause. The event loop is not run here, so each check sees the state
    // right after its event.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, grid->viewport()->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &e);
    };
    const QPoint start = Caption(1);  // r.0
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    EXPECT_EQ(grid->PressedNode(), N({0}));
    send(QEvent::MouseMove, start + QPoint(2, 2), Qt::LeftButton);  // within the threshold
    EXPECT_FALSE(grid->Dragging());
    send(QEvent::MouseMove, Caption(3), Qt::LeftButton);
    EXPECT_TRUE(grid->Dragging());
    EXPECT_EQ(grid->DragRow(), 3);
    send(QEvent::MouseMove, Caption(7), Qt::LeftButton);
    EXPECT_EQ(grid->DragRow(), 7);
    send(QEvent::MouseButtonRelease, Caption(7), Qt::NoButton);
    ASSERT_EQ(ends.size(), 1u);
    // Row 7 holds r.2 because r.1 is expanded above it. The handler gets the node under the
    // pointer at the release, not the one being dragged.
    EXPECT_EQ(ends[0].first, "r.2");
    EXPECT_EQ(grid->DragRow(), -1);
    EXPECT_EQ(grid->PressedNode(), nullptr);
    EXPECT_FALSE(grid->Dragging());
    EXPECT_EQ(Selected(), "r.0");  // the press selected the dragged row; the drop moves nothing

    // Without AllowDrag the same gesture is the engine's.
    grid->SetAllowDrag(false);
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, Caption(3), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Caption(3), Qt::NoButton);
    EXPECT_EQ(grid->DragRow(), -1);
    EXPECT_EQ(ends.size(), 1u);
}

TEST(NodeIDsDrag, OnlyTheFormatOfThisProcessCarriesIds) {
    kiv::testing::App();
    std::unique_ptr<QMimeData> data(NewNodeIDsDragData({101, 7.5}));
    EXPECT_EQ(data->formats(), QStringList{kDragNodeIDsFormat}) << "nothing for other programs";
    EXPECT_EQ(DragNodeIDsOf(data.get()), (TNodeIDDynArray{101, 7.5}));
    QByteArray other = data->data(kDragNodeIDsFormat);
    other[0] = static_cast<char>(other[0] ^ 0x5A);  // another process's id
    QMimeData foreign, cut, none;
    foreign.setData(kDragNodeIDsFormat, other);
    // Keeps the first 12 bytes of the payload; an incomplete one has to give no ids at all rather
    // than a partial list.
    cut.setData(kDragNodeIDsFormat, data->data(kDragNodeIDsFormat).left(12));
    none.setText("101");
    for (const QMimeData* d : {&foreign, &cut, &none}) EXPECT_TRUE(DragNodeIDsOf(d).empty());
    EXPECT_TRUE(DragNodeIDsOf(nullptr).empty());
}

TEST_F(TreeInputFixture, ARowDragLeavingTheGridDeliversTheNodeIdsToAnotherWidget) {
    grid->SetAllowDrag(true);
    IdsTarget target;
    target.resize(100, 100);
    target.show();
    std::vector<TGridNode*> endTargets;
    grid->OnEndDrag = [&](TTreeGrid*, TGridNode* t, int, int) { endTargets.push_back(t); };
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, grid->viewport()->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &e);
    };
    // One drag per case: a node with children shows the copy cursor and a leaf the move cursor,
    // and a drag without ids does not leave the grid.
    struct Case {
        int row;
        bool withIds;
        Qt::CursorShape cursor;  // while the drag is inside the grid
        bool leaves;
    };
    // Row 1 is r.0 (with children), row 6 r.1.3 (a leaf, r.1 expanded).
    const Case cases[] = {{1, true, Qt::DragCopyCursor, true},
                          {6, true, Qt::DragMoveCursor, true},
                          {1, false, Qt::DragCopyCursor, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        endTargets.clear();
        target.received.clear();
        TGridNode* dragged = grid->GetTreeNode(c.row);
        // The ids depend on the row, {501, 9} for row 1 and {506, 9} for row 6, so a list left
        // over from another case would be noticed. They are given only if the pressed node is
        // still known when the grid asks.
        grid->OnGetDragNodeIDs = [&](TTreeGrid* sender) {
            return c.withIds && sender->PressedNode() == dragged ? TNodeIDDynArray{500.0 + c.row, 9}
                                                                 : TNodeIDDynArray{};
        };
        int drags = 0;
        QStringList formats;
        // Runs inside the mouse move that leaves the grid, so the drop on the other widget is
        // finished before send returns and the checks can follow at once.
        grid->onExecDrag = [&](const QMimeData& data) {
            ++drags;
            formats = data.formats();
            EXPECT_EQ(grid->DragRow(), -1) << "no target row while outside";
            EXPECT_TRUE(DeliverDrag(&target, {50, 50}, data));
            return Qt::CopyAction;
        };
        send(QEvent::MouseButtonPress, Caption(c.row), Qt::LeftButton);
        send(QEvent::MouseMove, Caption(c.row) + QPoint(0, 6), Qt::LeftButton);
        EXPECT_TRUE(grid->Dragging());
        EXPECT_EQ(grid->viewport()->cursor().shape(), c.cursor);
        // The point is 30 pixels past the right edge: leaving the viewport turns the row drag into
        // a platform drag, provided there are ids.
        send(QEvent::MouseMove, QPoint(grid->viewport()->width() + 30, 10), Qt::LeftButton);
        EXPECT_EQ(drags, c.leaves ? 1 : 0);
        if (c.leaves) {
            EXPECT_EQ(formats, QStringList{kDragNodeIDsFormat});
            EXPECT_EQ(target.received, (TNodeIDDynArray{500.0 + c.row, 9}));
            EXPECT_FALSE(grid->Dragging());
            EXPECT_EQ(endTargets, std::vector<TGridNode*>{nullptr});
            EXPECT_EQ(grid->PressedNode(), nullptr);
        } else {
            EXPECT_TRUE(grid->Dragging()) << "without ids the drag stays inside the grid";
            // The drag is still running in this case and needs its release, or it would carry on
            // past the loop.
            send(QEvent::MouseButtonRelease, Caption(c.row), Qt::NoButton);
        }
    }
}

TEST_F(TreeInputFixture, OverTheGridADropIsTakenOnlyWhenTheHandlerLeavesItAccepted) {
    QMimeData data;
    data.setText("from elsewhere");
    const QPoint at = Caption(3);
    EXPECT_FALSE(DeliverDrag(grid->viewport(), at, data)) << "no OnDragOver: refused";
    EXPECT_EQ(grid->DragRow(), -1);
    // Without a handler a move that the platform carries over accepted (a file drop that a watcher
    // of the viewport took on entering) is left as it is.
    QDragMoveEvent carried(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    // Marked as accepted before it is sent, to imitate that carried-over state; the flag has to
    // come back unchanged.
    carried.accept();
    QApplication::sendEvent(grid->viewport(), &carried);
    EXPECT_TRUE(carried.isAccepted());

    std::vector<int> overs;
    bool accept = true;
    QObject* expectedSource = nullptr;  // another program's drag
    // Checks the source on each move: null for another program's data, the grid itself once the
    // drag is its own. The value left in a decides whether DeliverDrag sees the event accepted or
    // refused.
    grid->OnDragOver = [&](TTreeGrid*, QObject* source, int, int y, bool& a) {
        EXPECT_EQ(source, expectedSource);
        overs.push_back(y);
        EXPECT_TRUE(a) << "Accept starts true";
        a = accept;
    };
    std::vector<QString> dropped;
    grid->OnDragDrop = [&](TTreeGrid*, QObject*, const QMimeData* d, int, int) { dropped.push_back(d->text()); };
    accept = false;
    EXPECT_FALSE(DeliverDrag(grid->viewport(), at, data));
    EXPECT_TRUE(dropped.empty());
    accept = true;
    // Stopping before the drop leaves the target row set, so it can be read; the drop sent next
    // delivers the data and resets the row to -1.
    EXPECT_TRUE(DeliverDrag(grid->viewport(), at, data, false));
    EXPECT_EQ(grid->DragRow(), 3) << "the target row follows while set";
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(grid->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(dropped, std::vector<QString>{"from elsewhere"});
    EXPECT_EQ(grid->DragRow(), -1);
    EXPECT_FALSE(overs.empty());

    // A foreign drag over the last full row does not scroll; the grid's own does.
    grid->resize(300, 80);
    QApplication::processEvents();
    const int top = grid->TopRow();
    const int lastFull = top + grid->VisibleRowCount() - 1;
    // At a height of 80 pixels the nine lines do not fit. At least one row has to remain below the
    // last full one, or there would be nothing to scroll to.
    ASSERT_LT(lastFull + 1, grid->Model().RowCount());
    EXPECT_TRUE(DeliverDrag(grid->viewport(), Caption(lastFull), data, false));
    EXPECT_EQ(grid->TopRow(), top);
    QDragLeaveEvent leave;
    QApplication::sendEvent(grid->viewport(), &leave);
    EXPECT_EQ(grid->DragRow(), -1);

    grid->SetAllowDrag(true);
    expectedSource = grid.get();
    grid->OnGetDragNodeIDs = [](TTreeGrid*) { return TNodeIDDynArray{42}; };
    std::vector<TGridNode*> ends;
    grid->OnEndDrag = [&](TTreeGrid*, TGridNode* t, int, int) { ends.push_back(t); };
    TGridNode* backOn = nullptr;
    // Takes the grid's drag back onto the grid. Hovering over the last full row scrolls it, so the
    // drop point is worked out afresh from the new TopRow; a row number taken before the scroll
    // could lie elsewhere in the viewport.
    grid->onExecDrag = [&](const QMimeData& own) {
        const QPoint over = Caption(grid->TopRow() + grid->VisibleRowCount() - 1);
        EXPECT_TRUE(DeliverDrag(grid->viewport(), over, own, false));
        EXPECT_GT(grid->TopRow(), top) << "its own rows scroll at the bottom";
        const QPoint drop = Caption(grid->TopRow() + 1);
        backOn = grid->NodeFromPoint(drop.x(), drop.y());
        QDropEvent d(drop, Qt::CopyAction | Qt::MoveAction, &own, Qt::LeftButton, {});
        QApplication::sendEvent(grid->viewport(), &d);
        return Qt::MoveAction;
    };
    auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButtons held) {
        QMouseEvent e(type, p, grid->viewport()->mapToGlobal(p),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &e);
    };
    send(QEvent::MouseButtonPress, Caption(top), Qt::LeftButton);
    send(QEvent::MouseMove, Caption(top) + QPoint(0, 6), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(-20, 10), Qt::LeftButton);
    ASSERT_NE(backOn, nullptr);
    // There is one end event although the drag went out and came back, and its target is the node
    // found under the drop point.
    EXPECT_EQ(ends, std::vector<TGridNode*>{backOn}) << "dropped back on the grid, the node there is the target";
    EXPECT_EQ(grid->DragRow(), -1);
}

}  // namespace
}  // namespace kiv
