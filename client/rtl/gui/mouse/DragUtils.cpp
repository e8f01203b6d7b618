/*
 * Runs a nested event loop that follows the mouse and shows a rectangle until the drag ends.
 * TrackMouse puts an overlay on the container and installs TTracker as a filter on the whole
 * application; the tracker turns mouse moves into calls of onMove, redraws what that returns and
 * quits the loop on the first ending event. ProcessSelection and ProcessResizing supply the onMove
 * functions and decide what the caller's rectangle holds afterwards.
 */
#include "rtl/gui/mouse/DragUtils.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>

#include "platform/ui/XorLines.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

namespace {

// The focus rectangle as four dotted lines on the overlay.
void ToggleFocusRect(platform::TXorLineOverlay& overlay, const TTrackRect& r) {
    const TTrackRect n = r.Normalized();
    // An empty rectangle draws nothing, both when shown and when erased, so the toggles stay
    // paired. The right and bottom edges are exclusive while QRect built from two points includes
    // both, hence the - 1: edges 0 and 10 cover pixels 0 to 9.
    if (n.Right <= n.Left || n.Bottom <= n.Top) return;
    overlay.ToggleRect(QRect(QPoint(n.Left, n.Top), QPoint(n.Right - 1, n.Bottom - 1)));
}

// Takes every input event of the application while the loop runs.
class TTracker : public QObject {
public:
    TTracker(QWidget* container, const std::function<std::optional<TTrackRect>(QPoint)>& onMove)
        : container_(container), onMove_(onMove) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The ending test comes first because a button release or key press that ends the drag
        // would otherwise just be swallowed by the switch below.
        const TDragEnd end = EndDragMessage(event);
        if (end != TDragEnd::None) {
            Finish(end);
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            auto* move = static_cast<QMouseEvent*>(event);
            auto* widget = qobject_cast<QWidget*>(watched);
            // The filter sees events meant for child widgets too, with positions relative to them,
            // so the point goes through screen coordinates into the container's. Objects that are
            // not widgets fall back to the event's global position.
            const QPoint at = widget ? container_->mapFromGlobal(widget->mapToGlobal(move->position().toPoint()))
                                     : container_->mapFromGlobal(move->globalPosition().toPoint());
            if (std::optional<TTrackRect> next = onMove_(at)) Show(*next);
            return true;
        }
        // Other input is swallowed while tracking.
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Wheel: return true;
            // Painting, timers and the like go on to their receivers, so the windows keep updating
            // during the drag.
            default: return false;
        }
    }
    void Show(const TTrackRect& r) {
        if (shown_) ToggleFocusRect(*overlay_, *shown_);
        shown_ = r;
        ToggleFocusRect(*overlay_, r);
    }
    void Erase() {
        if (shown_ && overlay_) ToggleFocusRect(*overlay_, *shown_);
        shown_.reset();
    }
    void Finish(TDragEnd end) {
        // The first ending event decides the result; later ones that arrive before the loop has
        // returned change nothing.
        if (result_ != TDragEnd::None) return;
        result_ = end;
        loop_.quit();
    }

    QPointer<QWidget> container_;
    std::function<std::optional<TTrackRect>(QPoint)> onMove_;
    platform::TXorLineOverlay* overlay_ = nullptr;
    std::optional<TTrackRect> shown_;
    TDragEnd result_ = TDragEnd::None;
    QEventLoop loop_;
};

// The remainder takes the sign of the value, so the result moves towards zero: with step 8, 23
// gives 16 and -13 gives -8. A step of 0 would divide by zero.
int Snap(int value, int step) { return value - value % step; }

}  // namespace

TTrackRect TTrackRect::Normalized() const {
    return {std::min(Left, Right), std::min(Top, Bottom), std::max(Left, Right), std::max(Top, Bottom)};
}

// The rectangle is moved and keeps its size: in an area from 0 to 100, edges 90 and 120 become 70
// and 100. One side is corrected per direction, so a rectangle larger than the area still sticks
// out of it.
void CorrectRectInArea(const TTrackRect& area, TTrackRect& rect) {
    if (rect.Left < area.Left) {
        rect.Right += area.Left - rect.Left;
        rect.Left = area.Left;
    } else if (rect.Right > area.Right) {
        rect.Left -= rect.Right - area.Right;
        rect.Right = area.Right;
    }
    if (rect.Top < area.Top) {
        rect.Bottom += area.Top - rect.Top;
        rect.Top = area.Top;
    } else if (rect.Bottom > area.Bottom) {
        rect.Top -= rect.Bottom - area.Bottom;
        rect.Bottom = area.Bottom;
    }
}

bool TrackMouse(QWidget* container, const std::function<std::optional<TTrackRect>(QPoint)>& onMove,
                const TTrackRect& first) {
    KIV_ASSERT_MSG(container, "tracking needs a container");
    TTracker tracker(container, onMove);
    // Over the container and every child widget; it takes neither the mouse nor the focus.
    auto* overlay = new platform::TXorLineOverlay(container);
    overlay->raise();
    overlay->show();
    // Show and Erase draw through this pointer, so it is set before the first rectangle is shown.
    tracker.overlay_ = overlay;
    tracker.Show(first);
    qApp->installEventFilter(&tracker);
    container->grabMouse();
    tracker.loop_.exec();
    qApp->removeEventFilter(&tracker);
    if (tracker.container_) {
        // The mouse is released only if the container still holds it; a grab taken by another
        // widget meanwhile is left alone.
        QWidget* grabber = QWidget::mouseGrabber();
        if (grabber == container) container->releaseMouse();
    }
    tracker.Erase();
    delete overlay;
    return tracker.result_ == TDragEnd::Success;
}

bool ProcessSelection(QWidget* container, TTrackRect& rect, std::optional<QPoint> start) {
    const QPoint corner = start ? *start : container->mapFromGlobal(QCursor::pos());
    TTrackRect current{rect.Left, rect.Top, corner.x(), corner.y()};
    const bool done = TrackMouse(
        container,
        [&](QPoint at) -> std::optional<TTrackRect> {
            current.Right = at.x();
            current.Bottom = at.y();
            return current;
        },
        current);
    // Dragging up and to the left is allowed: anchor (50, 50) and corner (20, 30) give the edges
    // 20, 30, 50, 50.
    if (done) rect = current.Normalized();
    return done;
}

bool ProcessResizing(QWidget* container, TTrackRect& rect, int* pX, int* pY, QPoint grid, std::optional<QPoint> start) {
    KIV_ASSERT_MSG(grid.x() > 0 && grid.y() > 0, "grid steps must be positive");
    const QPoint from = start ? *start : container->mapFromGlobal(QCursor::pos());
    const TTrackRect before = rect;
    const int x0 = pX ? *pX : 0, y0 = pY ? *pY : 0;
    const bool done = TrackMouse(
        container,
        [&](QPoint at) -> std::optional<TTrackRect> {
            // pX and pY point into rect, so writing through them changes the rectangle returned
            // below. The offset is taken from the start and not from the last move, so snapping
            // errors do not add up: start value 100, mouse from 40 to 57 and step 8 give 117,
            // lowered to 112.
            if (pX) *pX = Snap(x0 + at.x() - from.x(), grid.x());
            if (pY) *pY = Snap(y0 + at.y() - from.y(), grid.y());
            return rect;
        },
        rect);
    // Normalising waits until the loop is over. Doing it during the drag could swap edges once
    // they cross, and the pointers would then move the wrong one.
    if (done)
        rect = rect.Normalized();
    else
        rect = before;
    return done;
}

}  // namespace kiv
