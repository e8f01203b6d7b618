/*
 * Drives the web draggers over a small form, first by calling drops directly and then by replaying
 * whole mouse drags on a window. The fixture builds a form root under a designer host and installs
 * a recorder of undo actions; tests that must really undo a move take the recorder out. A drop
 * test gives the dragger a start point and usually the root's undo buffer, then calls DragDrop
 * with an offset in form units from that start. Results are read from the control's values, the
 * order of a container's items, the kinds of actions recorded and the links of the undo buffer.
 * The factory and the cursors are checked from tables of cases.
 */
#include "rtl/core/web/WebDraggers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "../../../QtTestApp.h"
#include "../../../support/DragScript.h"
#include "WebDoubles.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace kiv::test {

// A control with the published sizes of the concrete controls; a width or height set by hand
// turns its automatic size off.
class TSizedControl : public TPlainControl {
    Q_OBJECT
    Q_PROPERTY(double Width READ Width WRITE SetWidth)
    Q_PROPERTY(double Height READ Height WRITE SetHeight)
    Q_PROPERTY(double DragMinWidth READ Width WRITE SetWidth)
    Q_PROPERTY(double DragMinHeight READ Height WRITE SetHeight)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
public:
    using TPlainControl::TPlainControl;
    double Width() const { return width; }
    // Being the published setter, this also runs when a drop or an undo writes the property, and
    // each such write clears autoSize. Tests that need a starting width without that effect write
    // the field directly.
    void SetWidth(double v) {
        width = v;
        autoSize = false;
    }
    double Height() const { return height; }
    void SetHeight(double v) {
        height = v;
        autoSize = false;
    }
    bool AutoSize() const { return autoSize; }
    void SetAutoSize(bool v) { autoSize = v; }
    double width = 50, height = 10;
    // Starts on, so that a test can tell a drop that wrote a size from one that left the control
    // alone.
    bool autoSize = true;
};

// A container that arranges its children in a row or a column and takes any control: the drop
// index is the child whose extent holds the point, else the end.
class TBox : public TImplements<TPanel, IWebArrangement> {
    Q_OBJECT
    Q_PROPERTY(double TopMargin READ TopMargin WRITE SetTopMargin)
    Q_PROPERTY(double BottomMargin READ BottomMargin WRITE SetBottomMargin)
public:
    using TImplements::TImplements;
    TWebArrangeDirection GetArrangeDirection() override { return direction; }
    bool IsBandItem() const override { return band; }
    bool CanDelete() const override { return deletable; }
    bool CanDropControl(const QMetaObject*, const TPoint2D&) const override { return accepts; }
    // Goes by plain extents: with children at 0 to 30 and 30 to 60, y = 41 gives 1. The dragger's
    // DropIndexAt gives 2 for the same point, so the rule of thirds is the dragger's and not the
    // container's.
    int GetDropIndex(const TPoint2D& pt) const override {
        for (int i = 0; i < Items().Count(); ++i)
            if (PointInRect(pt, Items()[i]->Bounds())) return i;
        return Items().Count();
    }
    void DropControl(TWebControl* control, const TPoint2D& pt) override { InsertItem(GetDropIndex(pt), control); }
    TWebArrangeDirection direction = wadVertical;
    // The defaults describe an ordinary container that takes any drop and may be removed once
    // emptied; a test flips one before the drag.
    bool band = false, deletable = true, accepts = true;
};

// A band item that holds no children.
class TBandLeaf : public TPlainControl {
    Q_OBJECT
public:
    using TPlainControl::TPlainControl;
    bool IsBandItem() const override { return true; }
};

namespace {

class WebDraggers : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because widgets and cursors need an
    // application object to exist.
    static void SetUpTestSuite() { kiv::testing::App(); }
    void SetUp() override {
        root = new TFormRoot(&host);
        root->SetBounds({0, 0, 200, 200});
    }
    TBox* Box(TWebControlContainer* into, const TRect2D& bounds, TWebArrangeDirection direction = wadVertical) {
        TBox* b = root->Add<TBox>(into, bounds);
        b->direction = direction;
        return b;
    }
    // Fills in what a drop needs. The device scale is left alone, so a test that checks a marker
    // from DragOver sets to_dev itself. The undo buffer stays the root's.
    template <class D>
    std::unique_ptr<D> Dragger(TWebControl* control, TPoint2D start = {}) {
        auto d = std::make_unique<D>(control);
        d->start_pos = start;
        d->undo_buffer = root->undo.get();
        return d;
    }
    // The kinds of the undo actions the model made.
    std::vector<std::string> Made() const {
        std::vector<std::string> kinds;
        for (const auto& [kind, object] : actions.made) kinds.push_back(kind);
        return kinds;
    }
    int UndoSteps() const {
        // Counts linked actions, not user-visible steps: a drop that writes AutoSize and Width
        // adds two, though one Undo takes both back.
        int n = 0;
        for (TUndoAction* a = root->undo->RootAction()->NextItem; a; a = a->NextItem) ++n;
        return n;
    }

    TDesignerHost host;
    TFormRoot* root = nullptr;
    // Declared last and so destroyed first: the recorder is uninstalled before the host goes.
    TRecordingActions actions;
};

// The sum is rounded, not the offset: 10.04 + 0.03 = 10.07 gives 10.1, while rounding 0.03 first
// would leave 10.04. Sums below the smallest size stop at 1.0, as 50 - 200 and 2 - 5 do.
TEST_F(WebDraggers, WidthAndHeightDropsRoundToATenthAndNeverGoNegative) {
    const struct {
        const char* name;
        bool height;
        double start, offset, result;
        bool answer;
    } cases[] = {
        {"-200 mm", false, 50, -200, 1.0, true},
        {"1.26 mm", false, 50, 1.26, 51.3, true},
        {"10.04 + 0.03", false, 10.04, 0.03, 10.1, true},
        {"-3", false, 2, -5, 1.0, true},
        {"zero", false, 50, 0, 50, false},
        {"height", true, 10, 2.34, 12.3, true},
        {"height zero", true, 10, 0, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new control for each case. Its start value goes into the field below, past the setter,
        // so automatic size is still on when the drop begins.
        auto* control = root->Add<TSizedControl>(root, {0, 0, 50, 10});
        (c.height ? control->height : control->width) = c.start;
        // Built here and not by the Dragger helper, which passes a control and no property name.
        std::unique_ptr<TWebWidthDragger> d;
        if (c.height)
            d = std::make_unique<TWebHeightDragger>(control, "Height");
        else
            d = std::make_unique<TWebWidthDragger>(control, "Width");
        d->undo_buffer = root->undo.get();
        // The offset along the other axis plays no part.
        const TPoint2D offset = c.height ? TPoint2D{7, c.offset} : TPoint2D{c.offset, 7};
        EXPECT_EQ(d->DragDrop(offset), c.answer);
        EXPECT_DOUBLE_EQ(c.height ? control->height : control->width, c.result);
        // Automatic size goes off exactly when the drop reports a change, so a zero offset must
        // not write the property, not even with its old value.
        EXPECT_EQ(control->autoSize, !c.answer);
    }
}

TEST_F(WebDraggers, ASizeDropIsOneUndoStepThatGivesTheAutomaticSizeBack) {
    auto* control = root->Add<TSizedControl>(root, {0, 0, 50, 10});
    TSizedControl* other = root->Add<TSizedControl>(root);
    other->SetWidth(5);  // an earlier step
    const int before = UndoSteps();
    TWebSizeDragger d(control, "Width", "Height");
    d.undo_buffer = root->undo.get();
    EXPECT_FALSE(d.DragDrop({0, 0}));
    EXPECT_EQ(UndoSteps(), before) << "a zero offset records nothing";
    // 50 + 2.04 = 52.04 rounds to 52.0. The offset along the height is zero, so Height is not
    // written and adds no action.
    EXPECT_TRUE(d.DragDrop({2.04, 0}));
    EXPECT_DOUBLE_EQ(control->width, 52.0);
    EXPECT_DOUBLE_EQ(control->height, 10.0) << "the unmoved axis keeps its value";
    EXPECT_EQ(UndoSteps(), before + 2) << "AutoSize and Width";
    EXPECT_FALSE(control->autoSize);
    // The order of restoring matters because writing Width back runs SetWidth, which clears
    // autoSize; were AutoSize restored first, it would end up off.
    root->undo->Undo();
    EXPECT_DOUBLE_EQ(control->width, 50.0);
    EXPECT_TRUE(control->autoSize) << "AutoSize is recorded first, so it is restored last";
    EXPECT_EQ(root->undo->CurrentAction, root->undo->RootAction()) << "the whole drop is one step";
    // The undo brought the size back to 50 by 10, so this drop gives 49.5, and 13.05 rounded up to
    // 13.1.
    EXPECT_TRUE(d.DragDrop({-0.5, 3.05}));
    EXPECT_DOUBLE_EQ(control->width, 49.5);
    EXPECT_DOUBLE_EQ(control->height, 13.1);
}

TEST_F(WebDraggers, MarginDropsSetTheBandsMarginInTenthsAndNotBelowZero) {
    const struct {
        const char* name;
        bool top, onBand;
        double margin, dy, result;
    } cases[] = {
        {"top of the band down 0.5", true, true, 2, 0.5, 1.5},
        {"bottom of the band up 1", false, true, 0.2, -1, 0},
        {"bottom of the band down 1.26", false, true, 0.2, 1.26, 1.5},
        {"top from a child", true, false, 7, -3, 3},
        {"bottom from a child", false, false, 7, 2.26, 2.3},
        {"top from a child below", true, false, 7, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBox* band = Box(root, {0, 0, 100, 50});
        band->band = true;
        c.top ? band->SetTopMargin(c.margin) : band->SetBottomMargin(c.margin);
        // The child sits two levels down, in a box inside the band, so the dragger has to climb
        // past a container that is no band to find the margin's owner.
        TWebControl* dragged = c.onBand ? static_cast<TWebControl*>(band) : root->Add(Box(band, {0, 0, 10, 10}));
        std::unique_ptr<TWebBottomMarginDragger> d;
        if (c.top)
            d = std::make_unique<TWebTopMarginDragger>(dragged);
        else
            d = std::make_unique<TWebBottomMarginDragger>(dragged);
        d->undo_buffer = root->undo.get();
        EXPECT_TRUE(d->DragDrop({5, c.dy}));
        EXPECT_DOUBLE_EQ(c.top ? band->TopMargin() : band->BottomMargin(), c.result);
        // The old margin must come back exactly, including after a drop that was cut off at 0.
        root->undo->Undo();
        EXPECT_DOUBLE_EQ(c.top ? band->TopMargin() : band->BottomMargin(), c.margin);
    }
}

// The two failures differ: with no band above the control the drop just answers false, but a band
// item that is not a container raises an exception.
TEST_F(WebDraggers, AMarginDropWithoutABandChangesNothingAndALeafBandIsRefused) {
    auto* plain = root->Add(root);
    TWebTopMarginDragger none(plain);
    EXPECT_FALSE(none.DragDrop({0, 1}));
    auto* leaf = root->Add<TBandLeaf>(root);
    TWebTopMarginDragger refused(leaf);
    EXPECT_THROW(refused.DragDrop({0, 1}), Exception);
}

// An index counted before the move shifts once the dragged child leaves its place. Moving child 0
// to y = 45 lands in the lower part of child 1, which is index 2 in the old order and index 1
// after removal, giving 1, 0, 2. Child 1 dropped at 35 or 45 gets index 1 or 2, and both mean
// where it already is.
TEST_F(WebDraggers, MovingWithinItsContainerShiftsItOnceOrNotAtAll) {
    const struct {
        const char* name;
        int dragged;
        double toY;  // a pointer in the upper third of a child means before it, lower down after it
        bool answer;
        std::vector<int> order;
    } cases[] = {
        {"onto its own place", 1, 35, false, {0, 1, 2}},         {"just after itself", 1, 45, false, {0, 1, 2}},
        {"the last one after the end", 2, 95, false, {0, 1, 2}}, {"the first after the last", 0, 75, true, {1, 2, 0}},
        {"the first after the second", 0, 45, true, {1, 0, 2}},  {"the last before the first", 2, 5, true, {2, 0, 1}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        TBox* box = Box(root, {0, 0, 100, 90});
        std::vector<TWebControl*> children;
        for (int i = 0; i < 3; ++i) children.push_back(root->Add(box, {0, 30.0 * i, 100, 30.0 * i + 30}));
        // The recorder and the selection counter run on through the cases, so one is emptied and
        // the other noted before each drop.
        actions.made.clear();
        const int selections = root->selectionUndo;
        TWebControl* dragged = children[static_cast<size_t>(tc.dragged)];
        // The grab point is 1 below the child's top, and the offset subtracts it again, so the
        // pointer ends exactly at toY.
        auto d = Dragger<TWebMoveDragger>(dragged, {50, dragged->Bounds().top + 1});
        EXPECT_EQ(d->DragDrop({0, tc.toY - d->start_pos.y}), tc.answer);
        std::vector<int> order;
        for (TWebControl* c : box->Items())
            order.push_back(static_cast<int>(std::find(children.begin(), children.end(), c) - children.begin()));
        EXPECT_EQ(order, tc.order);
        // A move that changes nothing must leave no trace in undo, neither an action nor a saved
        // selection; a real one leaves one of each. Within a container the kind is "shift",
        // between containers "move".
        EXPECT_EQ(Made(), tc.answer ? std::vector<std::string>{"shift"} : std::vector<std::string>{});
        EXPECT_EQ(root->selectionUndo, selections + (tc.answer ? 1 : 0));
        // The next case builds its box over the same area, so this one has to go, and it leaves
        // the root's items before it is deleted.
        root->DetachItem(box);
        delete box;
    }
}

TEST_F(WebDraggers, InAVerticalBoxTheLowerTwoThirdsOfAChildMeanAfterItForTheMarkerAndTheDrop) {
    TBox* box = Box(root, {0, 0, 100, 90});
    TWebControl* a = root->Add(box, {0, 0, 100, 30});
    TWebControl* b = root->Add(box, {0, 30, 100, 60});
    TBox* other = Box(root, {0, 100, 100, 200});
    TWebControl* moved = root->Add(other, {0, 100, 100, 110});
    root->Add(other, {0, 110, 100, 120});  // keeps the other box from being emptied
    // A child's upper third ends at 10 for the first (0 to 30) and at 40 for the second (30 to
    // 60), so y = 9 gives 0, 11 and 39 give 1, and 41 gives 2. The x position has no effect in a
    // vertical box.
    const struct {
        const char* name;
        TPoint2D at;
        int index;
    } cases[] = {
        {"upper third of the first", {50, 9}, 0}, {"lower two thirds of the first", {50, 11}, 1},
        {"far right, lower part", {99, 29}, 1},   {"upper third of the second", {3, 39}, 1},
        {"lower part of the second", {3, 41}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = Dragger<TWebMoveDragger>(moved, {0, 100});
        // At one device pixel per form unit the marker can be compared with the children's bounds
        // directly.
        d->to_dev = 1;
        const TPoint2D offset{c.at.x, c.at.y - 100};
        // The same point is put to the index, the marker and the drop in turn; the user would be
        // misled if the marker showed one place and the drop used another.
        EXPECT_EQ(d->DropIndexAt(*box, c.at), c.index);
        TRect marker;
        ASSERT_TRUE(d->DragOver(offset, marker));
        // GetDropPlacement of the index: the child's left edge, or after the last the right edge.
        const TRect expected = c.index < 2 ? TRect{-3, c.index * 30, 0, c.index * 30 + 30} : TRect{100, 30, 103, 60};
        EXPECT_EQ(marker.Left, expected.Left);
        EXPECT_EQ(marker.Top, expected.Top);
        EXPECT_EQ(marker.Right, expected.Right);
        EXPECT_EQ(marker.Bottom, expected.Bottom);
        ASSERT_TRUE(d->DragDrop(offset));
        EXPECT_EQ(box->Items().IndexOf(moved), c.index);
        // Back to where it came from for the next case.
        box->DetachItem(moved);
        // Index 0 puts it ahead of the child that stays, as at the start.
        other->InsertItem(0, moved);
    }
    (void)a;
    (void)b;
}

TEST_F(WebDraggers, InAHorizontalBoxOnlyTheHorizontalPositionCounts) {
    TBox* row = Box(root, {0, 0, 90, 20}, wadHorizontal);
    root->Add(row, {0, 0, 30, 20});
    root->Add(row, {30, 0, 60, 20});
    auto* probe = root->Add(root, {0, 150, 5, 155});
    TWebMoveDragger d(probe);
    // The first child's left third ends at x = 10, so 9 means before it even near its bottom edge,
    // and 11 means after it even near its top. The second child's third ends at 40, hence 2 for x
    // = 41.
    EXPECT_EQ(d.DropIndexAt(*row, {9, 19}), 0);
    EXPECT_EQ(d.DropIndexAt(*row, {11, 1}), 1);
    EXPECT_EQ(d.DropIndexAt(*row, {41, 1}), 2);
}

TEST_F(WebDraggers, TheMarkerIsAThreePixelBarOnThePlacementSide) {
    struct TPlaced : TBox {
        using TBox::TBox;
        // Gives the same rectangle whatever the index, so the expected bars depend on nothing but
        // the side, the scale and the origin.
        TWebPlacementAction GetDropPlacement(int, TRect2D& rect) const override {
            rect = {10, 20, 30, 40};
            return placement;
        }
        TWebPlacementAction placement = wpaLeft;
    };
    auto* box = new TPlaced(root);
    box->SetBounds({0, 0, 100, 100});
    root->AddItem(box);
    // Keeps the box from being empty, since the marker for an empty container is sized from the
    // dragged control.
    root->Add(box, {0, 0, 100, 100});
    auto* moved = root->Add(root, {0, 150, 5, 155});
    TWebMoveDragger d(moved);
    d.start_pos = {0, 150};
    // Device position is form position times to_dev minus org_pos, so {10, 20, 30, 40} becomes
    // {15, 33, 55, 73}. The bar lies outside that rectangle and is 3 pixels thick whatever the
    // scale: on the left from 12 to 15, at the bottom from 73 to 76.
    d.to_dev = 2;
    d.org_pos = {5, 7};
    const struct {
        TWebPlacementAction placement;
        TRect bar;
        bool shown;
    } cases[] = {
        {wpaLeft, {12, 33, 15, 73}, true},
        {wpaTop, {15, 30, 55, 33}, true},
        {wpaRight, {55, 33, 58, 73}, true},
        {wpaBottom, {15, 73, 55, 76}, true},
        {wpaNone, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.placement);
        box->placement = c.placement;
        TRect r;
        ASSERT_EQ(d.DragOver({50, -100}, r), c.shown);
        // With no placement there is no marker, and the rectangle is then not looked at.
        if (!c.shown) continue;
        EXPECT_EQ(r.Left, c.bar.Left);
        EXPECT_EQ(r.Top, c.bar.Top);
        EXPECT_EQ(r.Right, c.bar.Right);
        EXPECT_EQ(r.Bottom, c.bar.Bottom);
    }
}

TEST_F(WebDraggers, AnEmptyContainerShowsTheControlsSizeAtItsTopLeft) {
    TBox* empty = Box(root, {20, 20, 80, 80});
    auto* moved = root->Add(root, {0, 150, 10, 154});
    TWebMoveDragger d(moved);
    d.to_dev = 1;
    d.start_pos = {0, 150};
    TRect r;
    // The pointer ends at {30, 30}, inside the box. The bar is as tall as the dragged control, 154
    // - 150 = 4, not as the box, and lies 3 pixels left of the box's edge at 20.
    ASSERT_TRUE(d.DragOver({30, -120}, r));
    EXPECT_EQ(r.Left, 17);
    EXPECT_EQ(r.Right, 20);
    EXPECT_EQ(r.Top, 20);
    EXPECT_EQ(r.Bottom, 24);
    (void)empty;
}

TEST_F(WebDraggers, NoDropIntoTheControlItselfOrInsideItOrWhereNothingAccepts) {
    TBox* outer = Box(root, {0, 0, 100, 100});
    TBox* inner = Box(outer, {10, 10, 90, 90});
    root->Add(inner, {20, 20, 30, 30});
    auto d = Dragger<TWebMoveDragger>(outer, {0, 0});
    // {50, 50} lies in the inner box, a descendant of the dragged one; accepting it would make the
    // box its own ancestor. {15, 5} lies in the outer box alone, as the inner one starts at 10.
    EXPECT_FALSE(d->DragDrop({50, 50})) << "inside itself";
    EXPECT_FALSE(d->DragDrop({15, 5})) << "onto itself";
    EXPECT_TRUE(Made().empty());
    // The boxes are nested, so both must refuse; otherwise the other one could still take the
    // drop.
    outer->accepts = inner->accepts = false;
    auto* loose = root->Add(root, {150, 150, 160, 160});
    auto e = Dragger<TWebMoveDragger>(loose, {150, 150});
    TRect r;
    EXPECT_FALSE(e->DragOver({-100, -100}, r));
    EXPECT_FALSE(e->DragDrop({-100, -100}));
}

TEST_F(WebDraggers, TheOnlyChildOfADeletablePanelTakesThePanelAlongInOneUndoStep) {
    SetWebUndoActions(nullptr);  // the model's own actions, which really undo
    TBox* target = Box(root, {0, 0, 100, 50});
    TBox* panel = Box(root, {0, 100, 100, 150});
    TWebControl* only = root->Add(panel, {0, 100, 10, 110});
    auto d = Dragger<TWebMoveDragger>(only, {0, 100});
    // From {0, 100} the offset leads to {5, 5}, inside the target.
    ASSERT_TRUE(d->DragDrop({5, -95}));
    EXPECT_EQ(only->Parent(), target);
    EXPECT_EQ(root->Items().IndexOf(panel), -1) << "the emptied panel is gone";
    root->undo->Undo();
    EXPECT_EQ(root->undo->CurrentAction, root->undo->RootAction()) << "one step";
    EXPECT_EQ(panel->Parent(), root);
    EXPECT_EQ(only->Parent(), panel);
    EXPECT_TRUE(target->IsEmpty());
    root->undo->Redo();
    EXPECT_EQ(only->Parent(), target);
    // After the redo the panel is detached but still alive, because the undo buffer may have to
    // put it back.
    EXPECT_EQ(panel->Parent(), nullptr);
    SetWebUndoActions(&actions);
}

TEST_F(WebDraggers, APanelThatMayNotGoStaysAndWithoutABufferAnEmptiedOneIsFreed) {
    TBox* target = Box(root, {0, 0, 100, 50});
    TBox* kept = Box(root, {0, 100, 100, 150});
    kept->deletable = false;
    TWebControl* a = root->Add(kept, {0, 100, 10, 110});
    auto d = Dragger<TWebMoveDragger>(a, {0, 100});
    ASSERT_TRUE(d->DragDrop({5, -95}));
    EXPECT_EQ(kept->Parent(), root);
    // Moving the child out is recorded with no "delete" after it: the emptied box stays since it
    // may not be deleted.
    EXPECT_EQ(Made(), (std::vector<std::string>{"move"}));

    TBox* freed = Box(root, {0, 160, 100, 190});
    TWebControl* b = root->Add(freed, {0, 160, 10, 170});
    // A QPointer turns null when its object is destroyed, so the test can see the panel freed
    // without touching its memory.
    QPointer<TBox> watch(freed);
    auto e = Dragger<TWebMoveDragger>(b, {0, 160});
    // With no buffer nothing could bring the panel back, so the drop frees it instead of keeping
    // it detached.
    e->undo_buffer = nullptr;
    ASSERT_TRUE(e->DragDrop({5, -155}));
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(b->Parent(), target);
}

TEST_F(WebDraggers, TheFactoryFollowsItsOrderOverTheHotBoxes) {
    QImage surface(10, 10, QImage::Format_ARGB32);
    QPainter painter(&surface);
    TCanvas2D canvas(&painter);
    // Four pixels to a unit: the point at 29.5 in the table is then 2 pixels inside the right edge
    // at 30.
    canvas.Transform().Scale(4.0);
    TBox* parent = Box(root, {0, 0, 100, 100});
    auto* control = root->Add<TSizedControl>(parent, {10, 10, 30, 20});
    // Has the same bounds as the control above but no published sizes, which separates what the
    // position allows from what the control allows.
    auto* plain = root->Add(parent, {10, 10, 30, 20});
    const TWebDraggerKinds all = WebDragKind(WDK_MOVE) | WebDragKind(WDK_TOP_MARGIN) | WebDragKind(WDK_BOTTOM_MARGIN) |
                                 WebDragKind(WDK_WIDTH) | WebDragKind(WDK_HEIGHT);
    const TWebDraggerKinds mins = WebDragKind(WDK_MIN_WIDTH) | WebDragKind(WDK_MIN_HEIGHT);
    // The last two columns differ on purpose: "made" is what CreateStdWebDragger builds, "at" what
    // StdWebDraggerAt reports. Inside the control the first falls back to a move and the second
    // reports nothing. Near the right edge of the plain control the second reports a width line,
    // but the first finds no width to change and makes a move. A corner counts as a size drag
    // before either edge, unless just one axis is allowed.
    const struct {
        const char* name;
        TWebControl* control;
        TPoint2D pt;
        TWebDraggerKinds allow;
        TWebDraggerType made;  // WDT_NONE: none
        TWebDraggerType at;
    } cases[] = {
        {"corner", control, {30, 20}, all, WDT_SIZE, WDT_SIZE},
        {"corner, width only", control, {30, 20}, WebDragKind(WDK_WIDTH), WDT_MOVE_LINE_VERT, WDT_MOVE_LINE_VERT},
        {"right edge", control, {30, 15}, all, WDT_MOVE_LINE_VERT, WDT_MOVE_LINE_VERT},
        {"bottom edge", control, {20, 20}, all, WDT_MOVE_LINE_HORZ, WDT_MOVE_LINE_HORZ},
        {"top middle", control, {20, 10}, all, WDT_MOVE_LINE_HORZ, WDT_NONE},
        {"top left", control, {10, 10}, all, WDT_MOVE_LINE_HORZ, WDT_MOVE_LINE_HORZ},
        {"inside", control, {20, 15}, all, WDT_MOVE, WDT_NONE},
        {"outside", control, {50, 50}, all, WDT_NONE, WDT_NONE},
        {"minimum corner", control, {30, 20}, mins, WDT_SIZE, WDT_SIZE},
        {"minimum right edge", control, {30, 15}, mins, WDT_MOVE_LINE_VERT, WDT_MOVE_LINE_VERT},
        {"no published width", plain, {29.5, 15}, all, WDT_MOVE, WDT_MOVE_LINE_VERT},
        {"side margins make nothing",
         control,
         {10, 15},
         WebDragKind(WDK_LEFT_MARGIN) | WebDragKind(WDK_RIGHT_MARGIN),
         WDT_NONE,
         WDT_NONE},
        {"empty kinds", control, {20, 15}, 0, WDT_NONE, WDT_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The caller owns the new dragger, and null is a normal answer meaning that no allowed
        // kind fits the point.
        std::unique_ptr<TWebDragger> d(CreateStdWebDragger(&canvas, c.pt, c.control, c.allow));
        EXPECT_EQ(d ? d->drag_type : WDT_NONE, c.made);
        EXPECT_EQ(StdWebDraggerAt(&canvas, c.pt, c.control, c.allow), c.at);
        if (!d) continue;
        EXPECT_EQ(d->start_pos, c.pt);
        EXPECT_EQ(static_cast<TWebControlDragger*>(d.get())->Control(), c.control);
        // Margins show the parent's bounds (the control is no band item); the others its own.
        EXPECT_EQ(d->bound_rect, c.made == WDT_MOVE_LINE_HORZ && c.pt.y == 10 ? parent->Bounds() : c.control->Bounds());
    }
    // The child kind is not quietly passed over like the side margins; asking for it raises an
    // exception.
    EXPECT_ANY_THROW(CreateStdWebDragger(&canvas, {20, 15}, control, WebDragKind(WDK_CHILD)));
}

TEST_F(WebDraggers, EachTypeHasItsCursorKeptOnce) {
    const struct {
        TWebDraggerType type;
        Qt::CursorShape shape;
    } cases[] = {{WDT_NONE, Qt::ArrowCursor},
                 {WDT_SELECT_LEFT, Qt::BitmapCursor},
                 {WDT_SELECT_CONTROL, Qt::BitmapCursor},
                 {WDT_MOVE, Qt::PointingHandCursor},
                 {WDT_SIZE, Qt::SizeFDiagCursor},
                 {WDT_MOVE_LINE_HORZ, Qt::SizeVerCursor},
                 {WDT_MOVE_LINE_VERT, Qt::SizeHorCursor},
                 {static_cast<TWebDraggerType>(42), Qt::ArrowCursor}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetWebDesignCursor(c.type).shape(), c.shape) << c.type;
        // Equal addresses show that the cursor is kept and handed out by reference, not built on
        // each call. The value 42 above is outside the known types and falls back to the arrow.
        EXPECT_EQ(&GetWebDesignCursor(c.type), &GetWebDesignCursor(c.type));
    }
}

// The whole drag over a window: the form at 4 pixels per millimetre.
class WebDragLoop : public WebDraggers {
protected:
    void SetUp() override {
        WebDraggers::SetUp();
        // The base fixture has the recorder in force; it is taken out so that undoing a drag
        // really moves controls back.
        SetWebUndoActions(nullptr);
        window.resize(400, 400);
        window.show();
    }
    void TearDown() override { SetWebUndoActions(&actions); }
    // The two scales must stay inverse to each other, 4 and 0.25. The script is scheduled before
    // StarDrag because that call returns only once the drag has ended, leaving no later chance to
    // send the mouse events.
    template <class D>
    TWebDraggerResult Drag(D& d, kivtest::DragScript script) {
        d.win = &window;
        d.to_dev = 4;
        d.to_log = 0.25;
        d.undo_buffer = root->undo.get();
        kivtest::Schedule(&window, std::move(script));
        return d.StarDrag(0, 0);
    }
    QWidget window;
};

TEST_F(WebDragLoop, AWidthDragChangesTheWidthAndUndoGivesItBack) {
    auto* control = root->Add<TSizedControl>(root, {10, 10, 60, 20});
    TWebWidthDragger d(control, "Width");
    // On the control's right edge; times 4 it is {240, 60}, the point where the script starts.
    d.start_pos = {60, 15};
    d.bound_rect = control->Bounds();
    // Seven moves of 2 pixels right: 12 pixels from the first, 3 mm.
    EXPECT_EQ(Drag(d, {kivtest::Steps({240, 60}, 7, {2, 0}), kivtest::DragEnd::LeftUp, {}}), WDR_OK);
    EXPECT_DOUBLE_EQ(control->width, 53.0);
    // The feedback overlay is a child widget of the window while dragging and must be gone
    // afterwards.
    EXPECT_TRUE(window.findChildren<QWidget*>().isEmpty());
    root->undo->Undo();
    EXPECT_DOUBLE_EQ(control->width, 50.0);
    EXPECT_TRUE(control->autoSize);
}

TEST_F(WebDragLoop, AMoveDragLandsWhereTheMarkerShowedAndUndoPutsItBack) {
    TBox* box = Box(root, {0, 0, 100, 60});
    TWebControl* a = root->Add(box, {0, 0, 100, 30});
    TWebControl* b = root->Add(box, {0, 30, 100, 60});
    TWebMoveDragger d(a);
    d.start_pos = {50, 5};
    d.bound_rect = a->Bounds();
    int overlays = 0;
    // 7 moves of 24 pixels down: 144 pixels from the first, 36 mm, to y = 41, the lower two
    // thirds of b: after it.
    const auto result = Drag(d, {kivtest::Steps({200, 20}, 7, {0, 24}), kivtest::DragEnd::LeftUp,
                                 [&] { overlays = static_cast<int>(window.findChildren<QWidget*>().size()); }});
    EXPECT_EQ(result, WDR_OK);
    EXPECT_EQ(overlays, 1) << "the feedback overlay while dragging";
    // The drop point means index 2 with both children in place; with a taken out first, that is
    // index 1.
    EXPECT_EQ(box->Items().IndexOf(a), 1);
    EXPECT_TRUE(window.findChildren<QWidget*>().isEmpty());
    root->undo->Undo();
    EXPECT_EQ(box->Items().IndexOf(a), 0);
    EXPECT_EQ(box->Items().IndexOf(b), 1);
}

TEST_F(WebDragLoop, EscapeAndShortDragsChangeNothingAndASecondDragIsIgnored) {
    auto* control = root->Add<TSizedControl>(root, {10, 10, 60, 20});
    TWebWidthDragger d(control, "Width");
    d.start_pos = {60, 15};
    d.bound_rect = control->Bounds();
    EXPECT_EQ(Drag(d, {kivtest::Steps({240, 60}, 9, {2, 0}), kivtest::DragEnd::Escape, {}}), WDR_CANCEL);
    // Two steps end 2 pixels from the first and are ignored as too short; five end 8 pixels away
    // and count as cancelled. Seven, as in the width test, are enough for a drop.
    EXPECT_EQ(Drag(d, {kivtest::Steps({240, 60}, 2, {2, 0}), kivtest::DragEnd::LeftUp, {}}), WDR_IGNORE);
    EXPECT_EQ(Drag(d, {kivtest::Steps({240, 60}, 5, {2, 0}), kivtest::DragEnd::LeftUp, {}}), WDR_CANCEL);
    TWebWidthDragger second(control, "Width");
    second.win = &window;
    // Starts as WDR_OK, so the check below fails if the callback never ran.
    TWebDraggerResult inner = WDR_OK;
    // The second drag is started from within the first, on the same window. It has to return at
    // once, and the first must still run on to its own Escape.
    EXPECT_EQ(Drag(d, {kivtest::Steps({240, 60}, 6, {2, 0}), kivtest::DragEnd::Escape,
                       [&] { inner = second.StarDrag(0, 0); }}),
              WDR_CANCEL);
    EXPECT_EQ(inner, WDR_IGNORE);
    EXPECT_DOUBLE_EQ(control->width, 50.0);
    TWebDragger none(WDT_NONE);
    none.win = &window;
    EXPECT_EQ(none.StarDrag(0, 0), WDR_IGNORE) << "no feedback for the type";
}

}  // namespace
}  // namespace kiv::test

#include "WebDraggersTest.moc"
