#include "rtl/gui/TreeGrid.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <map>
#include <memory>

#include "../../QtTestApp.h"
#include "support/TreeFixture.h"

namespace kiv {
namespace {

using testing::Grow;
using testing::MakeNode;

// Counts its preparations per paint pass and draws its other cells in a colour of its own.
class CountingNode : public TGridNodeEx {
public:
    std::map<int, int>* prepared = nullptr;
    TTreeGrid* grid = nullptr;
    void PrepareDraw() override { ++(*prepared)[grid->PaintStage()]; }
    void DrawCell(QPainter& Canvas, int, int ColumnID, const QRect& Rect, TGridDrawState) override {
        if (ColumnID == 5) Canvas.fillRect(Rect.adjusted(2, 2, -2, -2), QColor(10, 200, 30));
    }
};

class ProbeGrid : public TTreeGrid {
public:
    int selectionChanges = 0;
    void SelectionChanged() override { ++selectionChanges; }
};

struct WithApp {
    WithApp() { kiv::testing::App(); }
};

struct TreeGridFixture : ::testing::Test, WithApp {
    std::unique_ptr<ProbeGrid> grid = std::make_unique<ProbeGrid>();
    std::unique_ptr<TGridNode> root{MakeNode("root")};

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
    EXPECT_TRUE(grid->Tree().Lines().PostedHandle);
    QApplication::processEvents();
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
    grid->SelectedNodes().Togle(root->Items(0));
    EXPECT_EQ(grid->selectionChanges, 0);
    QApplication::processEvents();
    EXPECT_EQ(grid->selectionChanges, 1);
}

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
    grid->Columns().Add().ID = 5;
    grid->SetRootNode(root.get());
    grid->SetColor(Qt::white);
    Show();
    QImage shot = grid->viewport()->grab().toImage();
    ASSERT_FALSE(prepared.empty());
    for (auto [stage, count] : prepared) EXPECT_EQ(count, 1) << "pass " << stage;

    const QRect tree = grid->Model().CellRect(0, 1);
    const int midY = tree.top() + tree.height() / 2;
    // The child's expand box sits in its own connector column, just left of its indentation.
    const int mid = tree.left() + 16 - 8;
    EXPECT_EQ(shot.pixelColor(mid - 4, midY - 1), QColor(0xC0, 0xC0, 0xC0));  // outline
    EXPECT_EQ(shot.pixelColor(mid - 2, midY - 3), QColor(Qt::white));         // inside the box
    EXPECT_EQ(shot.pixelColor(mid - 1, midY), QColor(Qt::black));             // the minus of an expanded node
    EXPECT_NE(shot.pixelColor(mid, midY - 2), QColor(Qt::black));             // no plus bar
    const QRect other = grid->Model().CellRect(1, 1);
    EXPECT_EQ(shot.pixelColor(other.center()), QColor(Qt::white));  // the column with ID 1 draws nothing
    const QRect own = grid->Model().CellRect(2, 1);
    EXPECT_EQ(shot.pixelColor(own.center()), QColor(10, 200, 30));
}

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
    EXPECT_EQ(info.node_rect.left(), cell.left() + 32);
    EXPECT_EQ(grid->NodeFromPoint(cell.left() + 40, cell.center().y()), info.node);
    grid->GetHitTestInfoAt(cell.left() + 40, grid->Model().CellRect(0, 5).bottom() + 30, info);
    EXPECT_EQ(info.node, nullptr);
    QRect text = grid->GetTreeTextRect(3);
    EXPECT_EQ(text.left(), cell.left() + 32);
    EXPECT_EQ(text.width(), QFontMetrics(grid->font()).horizontalAdvance("r.1.0") + 4);
    EXPECT_TRUE(grid->GetTreeTextRect(-1).isEmpty());
}

}  // namespace
}  // namespace kiv
