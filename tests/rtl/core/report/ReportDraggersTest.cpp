/*
 * Checks dragging of report controls at two levels. Most tests call DragDrop directly with an
 * offset in report units, then compare the resulting sizes, margins or order of children and the
 * number of undo points set. The drag-loop tests at the end instead play scripted mouse input into
 * a real window, so the pixel scale, the start of a drag and its cancelling take part too. All
 * share a fixture tree of one undo root holding one band, to which a test adds its cells, lines
 * and bags. The root's snapshot is taken when a dragger asks for an undo point, and Undo is
 * meaningful only after that.
 */
#include "rtl/core/report/ReportDraggers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "../../../QtTestApp.h"
#include "../../../support/DragScript.h"
#include "ReportDoubles.h"

namespace kiv::test {

// A cell with the published sizes of the concrete cells: they are its bounds' width and height.
class TSizedCell : public TTestCell {
    Q_OBJECT
    Q_PROPERTY(double Width READ Width WRITE SetWidth)
    Q_PROPERTY(double Height READ Height WRITE SetHeight)
public:
    using TTestCell::TTestCell;
    double Width() const { return BoundsRect().width(); }
    void SetWidth(double v) {
        TRect2D r = BoundsRect();
        // Only the right edge moves, so the left one stays put and a negative width would leave
        // right below left.
        r.right = r.left + v;
        SetBounds(r);
    }
    double Height() const { return BoundsRect().height(); }
    void SetHeight(double v) {
        TRect2D r = BoundsRect();
        r.bottom = r.top + v;
        SetBounds(r);
    }
};

// A cell with only a height.
class THighCell : public TTestCell {
    Q_OBJECT
    Q_PROPERTY(double Height READ Height WRITE SetHeight)
public:
    using TTestCell::TTestCell;
    double Height() const { return BoundsRect().height(); }
    void SetHeight(double v) {
        // Top, left and right are kept; only the bottom edge follows the height.
        SetBounds({BoundsRect().left, BoundsRect().top, BoundsRect().right, BoundsRect().top + v});
    }
};

// A bag that takes the controls dropped on it.
class TAcceptingBag : public TTestBag {
    Q_OBJECT
public:
    using TTestBag::TTestBag;
    // The point is ignored: acceptance hangs on the flag alone, so a test can make a bag refuse
    // wherever it is hit.
    bool CanDropControl(TReportControl*, const TPoint2D&) override { return accepts; }
    void DropControl(TReportControl* control, const TPoint2D&) override { AddItem(control); }
    bool CanDelete() override { return deletable; }
    bool accepts = true, deletable = true;
};

// The band: its children stacked from the top; the insertion index is the first child whose
// middle lies below the point.
class TTestBand : public TImplements<TAcceptingBag, IReportBand> {
    Q_OBJECT
public:
    using TImplements::TImplements;
    // With lines at 200-210, 210-220 and 220-230 the middles are 205, 215 and 225: y = 212 gives
    // 1, y = 222 gives 2 and y = 240 gives 3, the end. The comparison is strict, so a point
    // exactly on a middle goes after that child. A line being dragged still counts, as it has not
    // left the band yet.
    int GetInsertIndex(const TPoint2D& pt) override {
        for (int i = 0; i < Count(); ++i)
            if ((Item(i)->BoundsRect().top + Item(i)->BoundsRect().bottom) / 2 > pt.y) return i;
        return Count();
    }
    // When children overlap, the one with the lowest index wins; -1 means that the point hits
    // none.
    int GetItemIndexAt(const TPoint2D& pt) override {
        for (int i = 0; i < Count(); ++i)
            if (PointInRect(pt, Item(i)->BoundsRect())) return i;
        return -1;
    }
    // The same target is given for all points, and it is null until a test sets one.
    TReportControl* GetDropTarget(const TPoint2D&) override { return dropTarget; }
    TReportControl* dropTarget = nullptr;
};

// The report root with its undo: each undo point keeps where every control was and its bounds.
class TUndoRoot : public TImplements<TTestRoot, IReportUndoSupport> {
    Q_OBJECT
public:
    using TImplements::TImplements;
    struct Place {
        // Becomes null when the control is deleted, which lets Undo skip it. The parent below is a
        // plain pointer and has to be alive when Undo runs.
        QPointer<TReportControl> control;
        TReportControlContainer* parent;
        int index;
        TRect2D bounds;
        // The margins, which only containers have; for other controls they are stored as 0 and
        // Undo leaves them alone.
        double top, bottom;
    };
    // Just the latest point is kept, so Undo goes back one step however many points were counted.
    void SetUndoPoint() override {
        ++points;
        snapshot.clear();
        Keep(this);
    }
    void Undo() {
        // The places are restored in the order Keep wrote them: a container before its contents,
        // and siblings by rising index. By the time a control is inserted at its index, the
        // siblings before it are back. For {second, first}, first is found at 1 instead of 0 and
        // is moved; second then already stands at 1 and is left there.
        for (const Place& p : snapshot) {
            if (!p.control) continue;
            if (p.parent && p.control->Parent() != p.parent) {
                // It must leave its present parent before it is inserted into the old one, or two
                // containers would list it.
                if (p.control->Parent()) p.control->Parent()->DetachItem(p.control);
                p.parent->InsertItem(p.index, p.control);
            } else if (p.parent && p.parent->Items().IndexOf(p.control) != p.index) {
                p.parent->DetachItem(p.control);
                p.parent->InsertItem(p.index, p.control);
            }
            p.control->SetBounds(p.bounds);
            if (auto* c = qobject_cast<TReportControlContainer*>(p.control.data())) {
                c->SetTopMargin(p.top);
                c->SetBottomMargin(p.bottom);
            }
        }
    }
    int points = 0;
    std::vector<Place> snapshot;

private:
    // Walks the tree depth first. The root itself gets no entry, as it has neither parent nor
    // index.
    void Keep(TReportControlContainer* container) {
        for (int i = 0; i < container->Count(); ++i) {
            TReportControl* c = container->Item(i);
            auto* inner = qobject_cast<TReportControlContainer*>(c);
            snapshot.push_back(
                {c, container, i, c->BoundsRect(), inner ? inner->TopMargin() : 0, inner ? inner->BottomMargin() : 0});
            if (inner) Keep(inner);
        }
    }
};

namespace {

class ReportDraggers : public ::testing::Test {
protected:
    // Qt needs its application object before a widget is made, so it is set up ahead of the first
    // test.
    static void SetUpTestSuite() { kiv::testing::App(); }
    void SetUp() override {
        root = new TUndoRoot(&owner);
        band = Add<TTestBand>(root, {0, 0, 100, 100});
    }
    template <class T>
    T* Add(TReportControlContainer* into, const TRect2D& bounds) {
        // The root is the owner whichever container takes the control, so moving it between
        // containers does not change who owns it. The bounds are set before it is added.
        auto* c = new T(root);
        c->SetBounds(bounds);
        into->AddItem(c);
        return c;
    }
    std::vector<TReportControl*> Children(TReportControlContainer* c) const {
        return {c->Items().begin(), c->Items().end()};
    }
    QObject owner;
    TUndoRoot* root = nullptr;
    TTestBand* band = nullptr;
};

// The sum is rounded, not the offset: 10.04 + 0.03 = 10.07 becomes 10.1. A result below zero
// becomes 1, as 2 - 5 = -3 does, while exactly zero is kept. A zero offset answers false and sets
// no undo point.
TEST_F(ReportDraggers, WidthAndHeightDropsRoundToATenthWithOneForANegativeResult) {
    const struct {
        const char* name;
        bool height;
        double start, offset, result;
        bool answer;
    } cases[] = {
        {"10.04 + 0.03", false, 10.04, 0.03, 10.1, true},
        {"to -3", false, 2, -5, 1.0, true},
        {"to zero", false, 0.3, -0.3, 0, true},
        {"no offset", false, 5, 0, 5, false},
        {"height", true, 4, 1.26, 5.3, true},
        {"height to -1", true, 4, -5, 1.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* cell = Add<TSizedCell>(band, {0, 0, 10, 10});
        c.height ? cell->SetHeight(c.start) : cell->SetWidth(c.start);
        std::unique_ptr<TRCWidthDragger> d;
        if (c.height)
            d = std::make_unique<TRCHeightDragger>(cell);
        else
            d = std::make_unique<TRCWidthDragger>(cell);
        const int points = root->points;
        // The other axis gets an offset of 3, which must count for nothing. In the "no offset"
        // case it is all the movement there is, and the answer is still false.
        EXPECT_EQ(d->DragDrop(c.height ? TPoint2D{3, c.offset} : TPoint2D{c.offset, 3}), c.answer);
        EXPECT_NEAR(c.height ? cell->Height() : cell->Width(), c.result, 1e-9);
        EXPECT_EQ(root->points, points + (c.answer ? 1 : 0));
    }
}

// The height goes 10 + 2.26 = 12.26, so 12.3, while the width with its zero offset stays 10. The
// second drop takes both axes below zero, to -10 and -7.7, and each becomes 1, yet it costs one
// undo point and not two.
TEST_F(ReportDraggers, ASizeDropSetsOneUndoPointAndChangesTheMovedAxesOnly) {
    auto* cell = Add<TSizedCell>(band, {0, 0, 10, 10});
    TRCSizeDragger d(cell);
    EXPECT_FALSE(d.DragDrop({0, 0}));
    EXPECT_EQ(root->points, 0);
    EXPECT_TRUE(d.DragDrop({0, 2.26}));
    EXPECT_EQ(root->points, 1);
    EXPECT_DOUBLE_EQ(cell->Width(), 10);
    EXPECT_NEAR(cell->Height(), 12.3, 1e-9);
    EXPECT_TRUE(d.DragDrop({-20, -20}));
    EXPECT_EQ(root->points, 2);
    EXPECT_DOUBLE_EQ(cell->Width(), 1);
    EXPECT_DOUBLE_EQ(cell->Height(), 1);
}

// Dragging a line's top edge down shrinks its top margin: 2 - 0.5 = 1.5. The bottom one follows
// the offset, 0.2 - 1 = -0.8, and stops at 0. From a cell inside the line, the line's old margin
// of 2 does not enter the sum: 1.26 upwards gives 1.3, and 0.5 downwards gives 0 for the top
// margin.
TEST_F(ReportDraggers, MarginDropsSetTheNearestLinesMargin) {
    const struct {
        const char* name;
        bool top, onLine;
        double margin, dy, result;
    } cases[] = {
        {"top of the line down 0.5", true, true, 2, 0.5, 1.5},
        {"bottom of the line up 1", false, true, 0.2, -1, 0},
        {"top from a cell of the line", true, false, 2, -1.26, 1.3},
        {"bottom from a cell of the line", false, false, 2, 0.5, 0.5},
        {"top from a cell, downwards", true, false, 2, 0.5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* line = Add<TTestLine>(band, {0, 0, 100, 10});
        c.top ? line->SetTopMargin(c.margin) : line->SetBottomMargin(c.margin);
        TReportControl* dragged = c.onLine ? static_cast<TReportControl*>(line) : Add<TTestCell>(line, {0, 0, 5, 5});
        std::unique_ptr<TRCBottomMarginDragger> d;
        if (c.top)
            d = std::make_unique<TRCTopMarginDragger>(dragged);
        else
            d = std::make_unique<TRCBottomMarginDragger>(dragged);
        const int points = root->points;
        EXPECT_TRUE(d->DragDrop({4, c.dy}));
        EXPECT_NEAR(c.top ? line->TopMargin() : line->BottomMargin(), c.result, 1e-9);
        EXPECT_EQ(root->points, points + 1);
    }
    // This cell sits directly in the band, so going up its parents meets no line whose margin
    // could be set.
    auto* loose = Add<TTestCell>(band, {0, 0, 5, 5});
    TRCTopMarginDragger none(loose);
    EXPECT_FALSE(none.DragDrop({0, 1})) << "no line above it";
}

TEST_F(ReportDraggers, ALineMovesAmongTheBandsLinesAndNotJustAfterItself) {
    const struct {
        const char* name;
        int dragged;
        double toY;
        bool answer;
        std::vector<int> order;
    } cases[] = {
        {"just after itself", 0, 12, false, {0, 1, 2}}, {"onto itself", 1, 14, false, {0, 1, 2}},
        {"before the last", 0, 22, true, {1, 0, 2}},    {"after the last", 0, 40, true, {1, 2, 0}},
        {"the last first", 2, 1, true, {2, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a band of its own, as a successful drop reorders the lines.
        auto* b = Add<TTestBand>(root, {0, 200, 100, 230});
        std::vector<TReportControl*> lines;
        for (int i = 0; i < 3; ++i) lines.push_back(Add<TTestLine>(b, {0, 200 + 10.0 * i, 100, 210 + 10.0 * i}));
        TReportControl* dragged = lines[static_cast<size_t>(c.dragged)];
        TRCMoveDragger d(dragged);
        d.start_pos = {50, dragged->BoundsRect().top + 1};
        // A point beside the lines, so that none of them is hit.
        const TPoint2D offset{60, 200 + c.toY - d.start_pos.y};
        // The drop point has x = 50 + 60 = 110 and y up to 240, outside the bounds the band was
        // made with. Widening it keeps the point inside the band while still missing the lines,
        // which end at x = 100.
        b->SetBounds({0, 200, 200, 250});
        const int points = root->points;
        EXPECT_EQ(d.DragDrop(offset), c.answer);
        std::vector<int> order;
        // Turns the band's children back into their original numbers, so the order can be compared
        // with the table.
        for (TReportControl* l : Children(b))
            order.push_back(static_cast<int>(std::find(lines.begin(), lines.end(), l) - lines.begin()));
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(root->points, points + (c.answer ? 1 : 0));
    }
}

// The drop point is start_pos plus the offset. {7, 6} is still inside the cell, so nothing
// happens; {5, 40} falls in the bag at 30-50, which takes it. {55, 65} falls in the refusing bag,
// so the target named by the band gets the cell instead.
TEST_F(ReportDraggers, ACellGoesToTheChildThatTakesItOrTheBandsTarget) {
    auto* from = Add<TAcceptingBag>(band, {0, 0, 100, 20});
    auto* cell = Add<TTestCell>(from, {0, 0, 10, 10});
    // Stays behind in the old parent, so that it is not emptied by the move and must survive it.
    auto* keep = Add<TTestCell>(from, {10, 0, 20, 10});
    auto* into = Add<TAcceptingBag>(band, {0, 30, 100, 50});
    auto* refusing = Add<TAcceptingBag>(band, {0, 60, 100, 80});
    refusing->accepts = false;
    auto* fallback = Add<TAcceptingBag>(band, {0, 90, 100, 100});
    band->dropTarget = fallback;

    TRCMoveDragger d(cell);
    d.start_pos = {5, 5};
    EXPECT_FALSE(d.DragDrop({2, 1})) << "dropped on itself";
    EXPECT_TRUE(d.DragDrop({0, 35}));
    EXPECT_EQ(cell->Parent(), into);
    EXPECT_EQ(from->Parent(), band) << "its old parent still holds a cell";
    TRCMoveDragger e(cell);
    e.start_pos = {5, 35};
    EXPECT_TRUE(e.DragDrop({50, 30})) << "onto the refusing bag: the band's target";
    EXPECT_EQ(cell->Parent(), fallback);
    (void)keep;
}

TEST_F(ReportDraggers, AnEmptiedOldParentIsFreedWhenItMayBe) {
    for (bool deletable : {true, false}) {
        SCOPED_TRACE(deletable);
        auto* from = Add<TAcceptingBag>(band, {0, 0, 100, 20});
        from->deletable = deletable;
        auto* cell = Add<TTestCell>(from, {0, 0, 10, 10});
        auto* into = Add<TAcceptingBag>(band, {0, 30, 100, 50});
        // Tells whether the drop freed the old parent without touching memory that may be gone.
        QPointer<TAcceptingBag> watch(from);
        TRCMoveDragger d(cell);
        d.start_pos = {5, 5};
        ASSERT_TRUE(d.DragDrop({0, 35}));
        EXPECT_EQ(cell->Parent(), into);
        EXPECT_EQ(watch.isNull(), deletable);
        // The next round places its bags at the same bounds. A bag left over from this one would
        // come first among the band's children at the drop point, so both are removed.
        if (watch) delete watch.data();
        delete into;
    }
}

TEST_F(ReportDraggers, TheHitTestAndTheFactoryFollowTheirOrder) {
    QImage surface(10, 10, QImage::Format_ARGB32);
    QPainter painter(&surface);
    TCanvas2D canvas(&painter);
    // At 4 pixels per unit, a point half a unit from an edge is 2 pixels away and still counts as
    // on it, as the 29.5 case expects.
    canvas.Transform().Scale(4.0);
    auto* cell = Add<TSizedCell>(band, {10, 10, 30, 20});
    auto* high = Add<THighCell>(band, {10, 10, 30, 20});
    auto* line = Add<TTestLine>(band, {0, 40, 100, 50});
    const TRcDraggerKinds moveWidth = RcDragKind(RCDK_MOVE) | RcDragKind(RCDK_WIDTH);
    const TRcDraggerKinds all =
        moveWidth | RcDragKind(RCDK_HEIGHT) | RcDragKind(RCDK_TOP_MARGIN) | RcDragKind(RCDK_BOTTOM_MARGIN);
    const struct {
        const char* name;
        TReportControl* control;
        TPoint2D pt;
        TRcDraggerKinds kinds;
        // What the hit test reports and what the factory builds are listed apart because they can
        // differ. THighCell publishes no Width: its right edge is still reported as a vertical
        // line, but no width dragger can be made. With moving allowed the factory falls back to a
        // move dragger, and with width alone it makes none.
        TRCDraggerType at, made;
    } cases[] = {
        {"right middle, move and width", cell, {30, 15}, moveWidth, RCDT_MOVE_VLINE, RCDT_MOVE_VLINE},
        {"inside, move and width", cell, {20, 15}, moveWidth, RCDT_MOVE, RCDT_MOVE},
        {"corner", cell, {30, 20}, all, RCDT_RESIZE, RCDT_RESIZE},
        {"top right, margins", cell, {30, 10}, RcDragKind(RCDK_TOP_MARGIN), RCDT_MOVE_HLINE, RCDT_MOVE_HLINE},
        {"bottom middle, height", cell, {20, 20}, RcDragKind(RCDK_HEIGHT), RCDT_MOVE_HLINE, RCDT_MOVE_HLINE},
        {"bottom middle, bottom margin",
         line,
         {50, 50},
         RcDragKind(RCDK_BOTTOM_MARGIN),
         RCDT_MOVE_HLINE,
         RCDT_MOVE_HLINE},
        {"no published width", high, {29.5, 15}, moveWidth, RCDT_MOVE_VLINE, RCDT_MOVE},
        {"no published width, width only", high, {30, 15}, RcDragKind(RCDK_WIDTH), RCDT_MOVE_VLINE, RCDT_NONE},
        {"outside", cell, {60, 60}, all, RCDT_NONE, RCDT_NONE},
        {"empty kinds", cell, {20, 15}, 0, RCDT_NONE, RCDT_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StdDraggerAt(&canvas, c.pt, c.control, c.kinds), c.at);
        // The caller owns the dragger. Null is a regular answer here and stands for RCDT_NONE.
        std::unique_ptr<TReportControlDragger> d(CreateStdDragger(&canvas, c.pt, c.control, c.kinds));
        EXPECT_EQ(d ? d->drag_type : RCDT_NONE, c.made);
        if (!d) continue;
        EXPECT_EQ(d->Control(), c.control);
        EXPECT_EQ(d->start_pos, c.pt);
    }
    std::unique_ptr<TReportControlDragger> margin(
        CreateStdDragger(&canvas, {30, 10}, cell, RcDragKind(RCDK_TOP_MARGIN)));
    EXPECT_EQ(margin->bound_rect, band->BoundsRect()) << "a cell's margin band is its parent's";
    std::unique_ptr<TReportControlDragger> lineMargin(
        CreateStdDragger(&canvas, {50, 50}, line, RcDragKind(RCDK_BOTTOM_MARGIN)));
    EXPECT_EQ(lineMargin->bound_rect, line->BoundsRect());
    // The point is the one that gives a move dragger in the table, so it is the kind alone that
    // makes the factory throw.
    EXPECT_ANY_THROW(CreateStdDragger(&canvas, {20, 15}, cell, RcDragKind(RCDK_CHILD)));
}

// A value outside the enumeration, such as -1, falls back to the arrow.
TEST_F(ReportDraggers, EachTypeHasItsCursor) {
    const struct {
        TRCDraggerType type;
        Qt::CursorShape shape;
    } cases[] = {{RCDT_NONE, Qt::ArrowCursor},
                 {RCDT_SELECTION, Qt::ArrowCursor},
                 {RCDT_SEL_LINE, Qt::BitmapCursor},
                 {RCDT_BOTTOM_CEL_COLUMN, Qt::BitmapCursor},
                 {RCDT_MOVE, Qt::PointingHandCursor},
                 {RCDT_RESIZE, Qt::SizeFDiagCursor},
                 {RCDT_MOVE_HLINE, Qt::SizeVerCursor},
                 {RCDT_MOVE_VLINE, Qt::SizeHorCursor},
                 {static_cast<TRCDraggerType>(-1), Qt::ArrowCursor}};
    for (const auto& c : cases) EXPECT_EQ(GetReportCursor(c.type).shape(), c.shape) << c.type;
    // Comparing shapes would not do for bitmap cursors, which share one shape value, so the
    // addresses show that the two types have cursors of their own.
    EXPECT_NE(&GetReportCursor(RCDT_SEL_LINE), &GetReportCursor(RCDT_RIGHT_SEL_LINE));
}

// The whole drag over a window at 4 pixels per millimetre.
class ReportDragLoop : public ReportDraggers {
protected:
    void SetUp() override {
        // The base builds the root and the band that the draggers work on, so it has to run here
        // as well.
        ReportDraggers::SetUp();
        window.resize(400, 400);
        window.show();
    }
    TRCDraggerResult Drag(TRCDragger& d, kivtest::DragScript script) {
        d.win = &window;
        // The two scales are reciprocal, 4 pixels to a unit and 0.25 units to a pixel, and must be
        // changed together.
        d.to_dev = 4;
        d.to_log = 0.25;
        // The script has to be queued first, because StarDrag does not return until the drag is
        // over.
        kivtest::Schedule(&window, std::move(script));
        return d.StarDrag(0, 0);
    }
    QWidget window;
};

TEST_F(ReportDragLoop, AWidthDragChangesTheWidthAndUndoGivesItBack) {
    auto* cell = Add<TSizedCell>(band, {10, 10, 30, 20});
    TRCWidthDragger d(cell);
    d.start_pos = {30, 15};
    d.bound_rect = cell->BoundsRect();
    // Six moves of 3 pixels left: 15 pixels, 3.75 mm, to a tenth 3.8 less.
    EXPECT_EQ(Drag(d, {kivtest::Steps({120, 60}, 6, {-3, 0}), kivtest::DragEnd::LeftUp, {}}), RCDR_OK);
    EXPECT_NEAR(cell->Width(), 16.3, 1e-9);
    EXPECT_TRUE(window.findChildren<QWidget*>().isEmpty()) << "the rubber band is gone";
    root->Undo();
    EXPECT_DOUBLE_EQ(cell->Width(), 20);
}

TEST_F(ReportDragLoop, AMoveDragTakesALineDownAndUndoPutsItBack) {
    auto* first = Add<TTestLine>(band, {0, 0, 100, 10});
    auto* second = Add<TTestLine>(band, {0, 10, 100, 20});
    TRCMoveDragger d(first);
    d.start_pos = {50, 5};
    d.bound_rect = first->BoundsRect();
    // Seven moves of 12 pixels down: 72 pixels, 18 mm, to y = 23 beside the lines: after both.
    int shown = 0;
    // The callback runs while the drag is still on, when the rubber band is the window's one child
    // widget. After the drop, y = 5 + 18 = 23 lies below both middles, 5 and 15, so the insertion
    // index is 2 and the first line goes last.
    const auto result = Drag(d, {kivtest::Steps({200, 20}, 7, {0, 12}), kivtest::DragEnd::LeftUp,
                                 [&] { shown = static_cast<int>(window.findChildren<QWidget*>().size()); }});
    EXPECT_EQ(result, RCDR_OK);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Children(band), (std::vector<TReportControl*>{second, first}));
    // The snapshot was taken before the lines were reordered, so it still has the first line at
    // index 0.
    root->Undo();
    EXPECT_EQ(Children(band), (std::vector<TReportControl*>{first, second}));
}

// A click or two small moves never become a drag and are ignored. Four moves do start one, but
// releasing that early cancels it, where the 15 pixels of the width test were enough. Escape
// cancels even after nine moves, and so does the right button.
TEST_F(ReportDragLoop, ClicksShortDragsEscapeAndASecondDragChangeNothing) {
    auto* cell = Add<TSizedCell>(band, {10, 10, 30, 20});
    TRCWidthDragger d(cell);
    d.start_pos = {30, 15};
    d.bound_rect = cell->BoundsRect();
    EXPECT_EQ(Drag(d, {{}, kivtest::DragEnd::LeftUp, {}}), RCDR_IGNORE);
    EXPECT_EQ(Drag(d, {kivtest::Steps({120, 60}, 2, {3, 0}), kivtest::DragEnd::LeftUp, {}}), RCDR_IGNORE);
    EXPECT_EQ(Drag(d, {kivtest::Steps({120, 60}, 4, {3, 0}), kivtest::DragEnd::LeftUp, {}}), RCDR_CANCEL);
    EXPECT_EQ(Drag(d, {kivtest::Steps({120, 60}, 9, {3, 0}), kivtest::DragEnd::Escape, {}}), RCDR_CANCEL);
    TRCWidthDragger second(cell);
    second.win = &window;
    // Starts as RCDR_OK, which the check below does not accept, so a callback that never ran would
    // fail the test.
    TRCDraggerResult inner = RCDR_OK;
    EXPECT_EQ(Drag(d, {kivtest::Steps({120, 60}, 3, {3, 0}), kivtest::DragEnd::RightDown,
                       [&] { inner = second.StarDrag(0, 0); }}),
              RCDR_CANCEL);
    EXPECT_EQ(inner, RCDR_IGNORE);
    EXPECT_DOUBLE_EQ(cell->Width(), 20);
    // Undo points belong to completed drops, so a drag that is ignored or cancelled must not add
    // one.
    EXPECT_EQ(root->points, 0);
}

}  // namespace
}  // namespace kiv::test

#include "ReportDraggersTest.moc"
