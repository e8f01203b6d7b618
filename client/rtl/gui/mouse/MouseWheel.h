// The mouse wheel goes to the control under the pointer rather than to the focused one. A control
// that scrolls by the wheel answers TWheelUnderMouseEvent (delta negative = towards the user) by
// taking it; forms call MouseWheelHandler from their wheel events.
#pragma once

#include <QEvent>
#include <QPoint>

class QWheelEvent;

namespace kiv {

inline constexpr QEvent::Type WheelUnderMouseEvent = static_cast<QEvent::Type>(QEvent::User + 5000);

class TWheelUnderMouseEvent : public QEvent {
public:
    explicit TWheelUnderMouseEvent(int wheelDelta) : QEvent(WheelUnderMouseEvent), delta(wheelDelta) {}
    int WheelDelta() const { return delta; }
    // Set by the control that scrolled.
    bool Result = false;

private:
    int delta;
};

// Offers the wheel to the control under the point (screen coordinates) and the controls that
// hold it; true when one took it.
bool HandleMouseWheelAt(QPoint screenPos, int WheelDelta);
// The same under the mouse pointer.
bool HandleMouseWheel(int WheelDelta);
// A form's whole wheel handling: the event is taken; the wheel goes to the control under the
// pointer, or, when none takes it, the control at the event's position gets the wheel event.
void MouseWheelHandler(QWheelEvent* event);

}  // namespace kiv
