/*
 * Offers wheel movement to the widget under the pointer and then to its parents, using a custom
 * event whose Result says whether it was taken. MouseWheelHandler starts from a form's real wheel
 * event and, when nobody takes the custom one, sends a copy of the real event to the widget at
 * that position.
 */
#include "rtl/gui/mouse/MouseWheel.h"

#include <QApplication>
#include <QCursor>
#include <QWheelEvent>
#include <QWidget>

namespace kiv {

bool HandleMouseWheelAt(QPoint screenPos, int WheelDelta) {
    // The climb ends after the window itself, so a dialog does not pass the wheel on to its owner.
    for (QWidget* w = QApplication::widgetAt(screenPos); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        TWheelUnderMouseEvent e(WheelDelta);
        QCoreApplication::sendEvent(w, &e);
        if (e.Result) return true;
    }
    return false;
}

bool HandleMouseWheel(int WheelDelta) { return HandleMouseWheelAt(QCursor::pos(), WheelDelta); }

void MouseWheelHandler(QWheelEvent* event) {
    // The wheel event handed on below comes back up through the form: pass it by then.
    static thread_local bool handing = false;
    event->accept();
    if (handing) return;
    if (HandleMouseWheel(event->angleDelta().y())) return;
    const QPoint at = event->globalPosition().toPoint();
    QWidget* target = QApplication::widgetAt(at);
    if (!target) return;
    // The local position is recomputed for the target; the original one is relative to the widget
    // that received the event.
    QWheelEvent copy(target->mapFromGlobal(event->globalPosition()), event->globalPosition(), event->pixelDelta(),
                     event->angleDelta(), event->buttons(), event->modifiers(), event->phase(), event->inverted());
    handing = true;
    QCoreApplication::sendEvent(target, &copy);
    handing = false;
}

}  // namespace kiv
