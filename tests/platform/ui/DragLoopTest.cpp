/*
 * Tests dragging at two levels: TDragMoves, which turns moves into offsets and a result, and
 * RunDragLoop, which runs a whole drag on a shown widget. A loop test schedules a script of input
 * first and then enters the loop, which returns once the script has ended the drag. The fixture's
 * steps supply the feedback rectangle and a drop that records the offsets it receives. However a
 * drag ends, by drop, cancel or exception, the overlay, the override cursor and the running state
 * must be gone afterwards.
 */
#include "platform/ui/DragLoop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "../../QtTestApp.h"
#include "../../support/DragScript.h"
#include "platform/ui/DesignCursors.h"
#include "platform/ui/XorLines.h"

namespace kiv::platform {
namespace {

using kivtest::DragEnd;

TEST(DragMoves, CountsTheMovesBeforeTheDragAndBeforeADrop) {
    // The rows sit on both sides of each threshold. Up to two moves give Ignore, even when the
    // drag is cancelled; from three moves a successful end still gives Cancel, and from six it
    // gives Ok. A cancel after three or more moves stays Cancel.
    const struct {
        int moves;
        TDragEnd end;
        TDragLoopResult result;
    } cases[] = {
        {0, TDragEnd::Success, TDragLoopResult::Ignore}, {2, TDragEnd::Success, TDragLoopResult::Ignore},
        {2, TDragEnd::Cancel, TDragLoopResult::Ignore},  {3, TDragEnd::Success, TDragLoopResult::Cancel},
        {5, TDragEnd::Success, TDragLoopResult::Cancel}, {6, TDragEnd::Success, TDragLoopResult::Ok},
        {6, TDragEnd::Cancel, TDragLoopResult::Cancel},  {20, TDragEnd::Success, TDragLoopResult::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moves);
        TDragMoves moves;
        for (int i = 0; i < c.moves; ++i) moves.Move(QPoint(100 + i, 50 + 2 * i));
        EXPECT_EQ(moves.End(c.end), c.result);
    }
}

TEST(DragMoves, OffsetsRunFromTheFirstMoveOnceTheDragProperRuns) {
    TDragMoves moves;
    // The first three moves give no offset. The fourth does, measured from the first point and not
    // from the third: (20, 5) - (10, 10) = (10, -5).
    EXPECT_FALSE(moves.Move({10, 10}));
    EXPECT_FALSE(moves.Move({12, 10}));
    EXPECT_FALSE(moves.Move({14, 11}));
    EXPECT_EQ(moves.Move({20, 5}), QPoint(10, -5));
    EXPECT_EQ(moves.LastOffset(), QPoint(10, -5));
}

class DragLoop : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kiv::testing::App(); }
    void SetUp() override {
        window.resize(300, 200);
        window.show();
        // A rectangle of 40 × 30 that starts at (20, 20) and shifts by the drag's offset.
        steps.feedback = [](QPoint d) { return QRect(QPoint(20, 20) + d, QSize(40, 30)); };
        // The lambda reads dropAnswer when it is called, so a test can change the answer between
        // two runs without setting the steps again.
        steps.drop = [this](QPoint d) {
            drops.push_back(d);
            return dropAnswer;
        };
    }
    TDragLoopResult Run(kivtest::DragScript script) {
        // The script must be scheduled before the loop starts, because RunDragLoop does not return
        // until the drag is over.
        kivtest::Schedule(&window, std::move(script));
        return RunDragLoop(&window, DesignCursor(TDesignCursor::SelectControl), steps);
    }
    // A hidden overlay would still be found as a child, so zero means that it was removed and not
    // just hidden.
    int Overlays() const { return static_cast<int>(window.findChildren<TXorLineOverlay*>().size()); }

    QWidget window;
    TDragLoopSteps steps;
    std::vector<QPoint> drops;
    bool dropAnswer = true;
};

TEST_F(DragLoop, EndsByTheMovesItCountedAndTheEventThatEndedIt) {
    // Eight moves are enough for a drop, so the rows with eight are cancelled by the event that
    // ends them and not for want of moves. Only the row that gives Ok may reach the drop.
    const struct {
        const char* name;
        int moves;
        DragEnd end;
        TDragLoopResult result;
        size_t drops;
    } cases[] = {
        {"two moves", 2, DragEnd::LeftUp, TDragLoopResult::Ignore, 0},
        {"five moves", 5, DragEnd::LeftUp, TDragLoopResult::Cancel, 0},
        {"six moves", 6, DragEnd::LeftUp, TDragLoopResult::Ok, 1},
        {"escape", 8, DragEnd::Escape, TDragLoopResult::Cancel, 0},
        {"right button", 8, DragEnd::RightDown, TDragLoopResult::Cancel, 0},
        {"move without the button", 8, DragEnd::MoveWithoutButton, TDragLoopResult::Cancel, 0},
        {"click", 0, DragEnd::LeftUp, TDragLoopResult::Ignore, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one fixture, so the drops of the previous row must be cleared before they
        // are counted.
        drops.clear();
        const auto result = Run({kivtest::Steps({50, 50}, c.moves, {3, 2}), c.end, {}});
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(drops.size(), c.drops);
        EXPECT_EQ(Overlays(), 0) << "the feedback is gone";
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is restored";
        EXPECT_FALSE(DragLoopRunning());
    }
}

TEST_F(DragLoop, TheDropGetsTheLastOffsetAndItsAnswerDecides) {
    EXPECT_EQ(Run({kivtest::Steps({50, 50}, 7, {3, 2}), DragEnd::LeftUp, {}}), TDragLoopResult::Ok);
    ASSERT_EQ(drops.size(), 1u);
    // The offset runs from the first of the seven moves, so six steps of (3, 2) count: (18, 12).
    EXPECT_EQ(drops[0], QPoint(18, 12));
    // The same drag again, now with a drop that refuses, which turns Ok into Cancel.
    dropAnswer = false;
    EXPECT_EQ(Run({kivtest::Steps({50, 50}, 7, {3, 2}), DragEnd::LeftUp, {}}), TDragLoopResult::Cancel);
}

TEST_F(DragLoop, ShowsTheClippedBandAndTheMarkerWhileDraggingOnly) {
    steps.limit = QRect(0, 0, 50, 45);
    // The marker is optional per offset: it appears only once the drag has gone more than 10 to
    // the right, which the final offset of 18 does.
    steps.marker = [](QPoint d) -> std::optional<QRect> {
        if (d.x() > 10) return QRect(5, 5, 3, 20);
        return std::nullopt;
    };
    std::vector<TXorLine> shown;
    // The callback runs after the moves while the loop is still active, so it sees the overlay's
    // lines for the final offset. They are copied out, because the overlay no longer exists once
    // Run returns.
    const auto result = Run({kivtest::Steps({50, 50}, 7, {3, 2}), DragEnd::LeftUp, [&] {
                                 shown = window.findChild<TXorLineOverlay*>()->Lines();
                                 EXPECT_TRUE(DragLoopRunning());
                                 EXPECT_NE(QApplication::overrideCursor(), nullptr);
                             }});
    EXPECT_EQ(result, TDragLoopResult::Ok);
    // The band at (38, 32) 40 × 30, clipped to x < 50 and y < 45, and the marker: four lines each.
    std::vector<TXorLine> band, marker;
    // Only the marker's lines are 3 wide, which tells the two groups apart.
    for (const TXorLine& l : shown) (l.width == 3 ? marker : band).push_back(l);
    ASSERT_EQ(band.size(), 4u);
    ASSERT_EQ(marker.size(), 4u);
    // Line ends are inclusive: a limit 50 wide and 45 high ends at column 49 and row 44.
    EXPECT_EQ(band[0].line, QLine(38, 32, 49, 32));
    EXPECT_EQ(band[1].line, QLine(38, 44, 49, 44));
    EXPECT_EQ(marker[0].style, Qt::DotLine);
    EXPECT_EQ(marker[0].color, QColor(0x80, 0x80, 0x80));
    // The marker starts at (5, 5) and is 3 × 20, so it ends at column 7 and row 24.
    EXPECT_EQ(marker[0].line, QLine(5, 5, 7, 5));
    EXPECT_EQ(marker[1].line, QLine(5, 24, 7, 24));
}

TEST_F(DragLoop, ASecondDragWhileOneRunsIsIgnoredAndTheFirstGoesOn) {
    // Starts as Ok, so that Ignore can only come from the nested call.
    TDragLoopResult second = TDragLoopResult::Ok;
    const auto first = Run({kivtest::Steps({50, 50}, 6, {3, 2}), DragEnd::LeftUp,
                            [&] { second = RunDragLoop(&window, QCursor(Qt::ArrowCursor), steps); }});
    EXPECT_EQ(second, TDragLoopResult::Ignore);
    EXPECT_EQ(first, TDragLoopResult::Ok);
}

TEST_F(DragLoop, AFailingDropStillEndsTheDrag) {
    // The exception must reach the caller, and the loop's state must be undone on the way out. If
    // the running state stayed set, every later drag would be ignored as a second one.
    steps.drop = [](QPoint) -> bool { throw std::runtime_error("refused"); };
    EXPECT_THROW(Run({kivtest::Steps({50, 50}, 6, {3, 2}), DragEnd::LeftUp, {}}), std::runtime_error);
    EXPECT_FALSE(DragLoopRunning());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Overlays(), 0);
}

TEST(DesignCursors, EachIsDrawnOnceAndUnknownNamesAreTheArrow) {
    kiv::testing::App();
    const char* names[] = {"RPSELLINE", "RPRSELLINE", "RPSELCOL", "RPBSELCOL", "RPSELCTL"};
    std::vector<QImage> images;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QCursor& c = DesignCursor(name);
        // The addresses are compared: a second lookup must return the same cursor object and not a
        // newly drawn one.
        EXPECT_EQ(&c, &DesignCursor(name));
        EXPECT_EQ(c.shape(), Qt::BitmapCursor);
        EXPECT_EQ(c.hotSpot(), QPoint(15, 15));
        images.push_back(c.pixmap().toImage());
        EXPECT_FALSE(images.back().isNull());
    }
    // Compares each pair once, so two names that share a picture are caught.
    for (size_t i = 0; i < images.size(); ++i)
        for (size_t j = i + 1; j < images.size(); ++j) EXPECT_NE(images[i], images[j]) << names[i] << names[j];
    EXPECT_EQ(DesignCursor("RPNONE").shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace kiv::platform
