/*
 * Runs one drag from start to finish inside a nested event loop. RunDragLoop installs a
 * TDragFilter on the application, which sorts the events: EndDragMessage decides whether one ends
 * the drag, mouse moves pass through TDragMoves to become offsets, and Show turns an offset into
 * rectangles on the overlay. Drawing works by toggling, so band_ and marker_ must match what the
 * overlay currently shows. When the loop quits, the move count and the kind of end are copied out,
 * the filter is destroyed together with its feedback, and only then is the drop called.
 */
#include "platform/ui/DragLoop.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <memory>

#include "platform/ui/XorLines.h"

namespace kiv::platform {

namespace {

// Set and cleared by TDragScope, whose life spans the drop as well, so a drop step that tries to
// start another drag gets Ignore.
bool g_running = false;

// The marker: a dotted grey outline three pixels wide.
const QColor kMarkerColor(0x80, 0x80, 0x80);
constexpr int kMarkerWidth = 3;

class TDragFilter : public QObject {
public:
    TDragFilter(QWidget* window, const TDragLoopSteps& steps) : window_(window), steps_(steps) {
        overlay_ = new TXorLineOverlay(window);
    }
    ~TDragFilter() override {
        Erase();
        delete overlay_.data();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        // The end is decided and the loop is about to return. Input that still arrives is
        // swallowed, so it neither reaches a widget nor changes end_.
        if (end_ != TDragEnd::None) return IsInput(event);
        const TDragEnd end = EndDragMessage(event);
        if (end != TDragEnd::None) {
            end_ = end;
            loop_.quit();
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            const QPoint screen = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            if (std::optional<QPoint> offset = moves_.Move(screen)) Show(*offset);
            return true;
        }
        return IsInput(event);
    }

    static bool IsInput(const QEvent* event) {
        switch (event->type()) {
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Wheel: return true;
            default: return false;
        }
    }

    void Show(QPoint offset) {
        QRect band = steps_.feedback(offset);
        if (!steps_.limit.isEmpty()) band = band.intersected(steps_.limit);
        // Toggling the same rectangle a second time erases it, so the old band goes before the new
        // one is drawn. A band clipped to nothing leaves band_ unset, and the next call then has
        // nothing to erase.
        if (band_) overlay_->ToggleRect(*band_);
        band_.reset();
        if (!band.isEmpty()) {
            overlay_->ToggleRect(band);
            band_ = band;
        }
        if (!steps_.marker) return;
        const std::optional<QRect> marker = steps_.marker(offset);
        // An unchanged marker stays as drawn; toggling it once more would wipe it out.
        if (marker == marker_) return;
        if (marker_) ToggleMarker(*marker_);
        marker_ = marker;
        if (marker_) ToggleMarker(*marker_);
    }

    void ToggleMarker(const QRect& r) { overlay_->ToggleRect(r, kMarkerWidth, Qt::DotLine, kMarkerColor); }

    void Erase() {
        if (!overlay_) return;
        if (band_) overlay_->ToggleRect(*band_);
        if (marker_) ToggleMarker(*marker_);
        band_.reset();
        marker_.reset();
    }

    QPointer<QWidget> window_;
    // The caller's steps, not a copy: they must outlive the filter.
    const TDragLoopSteps& steps_;
    // Becomes null if the overlay is destroyed from elsewhere, so the destructor neither draws on
    // it nor deletes it twice.
    QPointer<TXorLineOverlay> overlay_;
    TDragMoves moves_;
    std::optional<QRect> band_, marker_;
    TDragEnd end_ = TDragEnd::None;
    QEventLoop loop_;
};

// Restores the cursor and ends the drag however the loop or the drop leaves.
struct TDragScope {
    explicit TDragScope(const QCursor& cursor) {
        g_running = true;
        QApplication::setOverrideCursor(cursor);
    }
    ~TDragScope() {
        QApplication::restoreOverrideCursor();
        g_running = false;
    }
    TDragScope(const TDragScope&) = delete;
    TDragScope& operator=(const TDragScope&) = delete;
};

}  // namespace

TDragEnd EndDragMessage(const QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            return static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape ? TDragEnd::Cancel : TDragEnd::None;
        case QEvent::MouseButtonRelease: {
            const auto* m = static_cast<const QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton) return TDragEnd::Success;
            return m->button() == Qt::RightButton ? TDragEnd::Cancel : TDragEnd::None;
        }
        case QEvent::MouseButtonPress:
            return static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton ? TDragEnd::Cancel
                                                                                       : TDragEnd::None;
        case QEvent::MouseMove:
            return static_cast<const QMouseEvent*>(event)->buttons() & Qt::LeftButton ? TDragEnd::None
                                                                                      : TDragEnd::Cancel;
        case QEvent::UngrabMouse:
        case QEvent::WindowDeactivate: return TDragEnd::Cancel;
        default: return TDragEnd::None;
    }
}

// The first move only sets the reference, and the first offset comes with the fourth. Moves at
// (100,50), (102,50), (105,49) and (112,47) give nothing three times and then (12,-3).
std::optional<QPoint> TDragMoves::Move(QPoint screen) {
    if (++moves_ == 1) reference_ = screen;
    if (!Dragging()) return std::nullopt;
    last_ = screen - reference_;
    return last_;
}

// Up to two moves give Ignore, whatever ended the drag. Three to five give Cancel even for a left
// release; from six on a left release gives Ok.
TDragLoopResult TDragMoves::End(TDragEnd end) const {
    if (moves_ < kStartMoves) return TDragLoopResult::Ignore;
    return end == TDragEnd::Success && moves_ >= kDropMoves ? TDragLoopResult::Ok : TDragLoopResult::Cancel;
}

bool DragLoopRunning() { return g_running; }

TDragLoopResult RunDragLoop(QWidget* window, const QCursor& cursor, const TDragLoopSteps& steps) {
    if (g_running || !window || !steps.feedback) return TDragLoopResult::Ignore;
    TDragScope scope(cursor);
    TDragMoves moves;
    TDragEnd end = TDragEnd::None;
    {
        // The enclosing block ends the filter's life before the drop: its destructor erases the
        // feedback and deletes the overlay, while scope still holds the cursor and the running
        // flag.
        TDragFilter filter(window, steps);
        qApp->installEventFilter(&filter);
        if (QWidget* grabber = QWidget::mouseGrabber(); grabber && grabber != window) grabber->releaseMouse();
        window->grabMouse();
        filter.loop_.exec();
        qApp->removeEventFilter(&filter);
        // window_ is null if the window was destroyed during the loop, and the grab may have
        // passed to another widget by now.
        if (filter.window_ && QWidget::mouseGrabber() == window) window->releaseMouse();
        moves = filter.moves_;
        end = filter.end_;
    }
    const TDragLoopResult result = moves.End(end);
    if (result != TDragLoopResult::Ok) return result;
    // A drop that is unset or changed nothing turns a successful release into Cancel.
    return steps.drop && steps.drop(moves.LastOffset()) ? TDragLoopResult::Ok : TDragLoopResult::Cancel;
}

}  // namespace kiv::platform
