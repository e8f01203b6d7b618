// The modal mouse loop of the designers' draggers, in place of a mouse capture and a message loop
// that takes messages without dispatching them: the window grabs the mouse, a local event loop
// runs with a filter over the whole application that takes every mouse and key event away from
// the widgets, and the feedback (the rubber band, the insertion marker) is drawn on an overlay
// over the window. One drag runs at a time in the process.
#pragma once

#include <QCursor>
#include <QPoint>
#include <QRect>
#include <functional>
#include <optional>

class QEvent;
class QWidget;

namespace kiv::platform {

enum class TDragEnd { None, Success, Cancel };
// How the event ends a drag: left button up succeeds; Escape, the loss of the mouse or of the
// window, a right button press or release, or a move without the left button cancel.
TDragEnd EndDragMessage(const QEvent* event);

enum class TDragLoopResult { Ignore, Cancel, Ok };

// The counting of a drag's mouse moves, apart from the events that carry them: the first move is
// the reference point, the drag proper begins after the third, and a drop needs the left button
// released after at least six.
class TDragMoves {
public:
    static constexpr int kStartMoves = 3;
    static constexpr int kDropMoves = 6;

    // The move's offset from the reference point once the drag proper runs; none before.
    std::optional<QPoint> Move(QPoint screen);
    bool Dragging() const { return moves_ > kStartMoves; }
    // What an ending event makes of the drag: Ignore before the drag proper, Ok when a drop is due
    // (left button up after enough moves), else Cancel.
    TDragLoopResult End(TDragEnd end) const;
    int Count() const { return moves_; }
    QPoint LastOffset() const { return last_; }

private:
    int moves_ = 0;
    QPoint reference_;
    QPoint last_;
};

// What a dragger gives the loop, in the window's device pixels.
struct TDragLoopSteps {
    // The feedback rectangle for a mouse offset.
    std::function<QRect(QPoint offset)> feedback;
    // The feedback is clipped to it; an empty one clips nothing.
    QRect limit;
    // The insertion marker for a mouse offset, none when no drop is possible there (may be unset).
    std::function<std::optional<QRect>(QPoint offset)> marker;
    // The drop at the last offset; true when it changed something.
    std::function<bool(QPoint offset)> drop;
};

// Runs the drag over the window with the cursor shown; Ignore at once when a drag is running
// already. The drop runs after the feedback is gone and the mouse released, still within the one
// drag; the cursor is restored and the drag ended however the loop or the drop ends.
TDragLoopResult RunDragLoop(QWidget* window, const QCursor& cursor, const TDragLoopSteps& steps);
bool DragLoopRunning();

}  // namespace kiv::platform
