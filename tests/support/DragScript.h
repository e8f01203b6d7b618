// Mouse and key events a test sends to a window while a modal drag loop runs on it: scheduled
// before the loop starts, delivered by the loop's own event processing, each with its screen
// position as the loop reads it.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace kivtest {

enum class DragEnd { LeftUp, Escape, RightDown, MoveWithoutButton, None };

struct DragScript {
    // Window positions of the moves, each with the left button held.
    std::vector<QPoint> moves;
    DragEnd end = DragEnd::LeftUp;
    // Runs after the moves, before the end (still inside the loop).
    std::function<void()> during;
};

// n moves from `from`, each step pixels further right and down.
inline std::vector<QPoint> Steps(QPoint from, int n, QPoint step) {
    std::vector<QPoint> moves;
    for (int i = 0; i < n; ++i) moves.push_back(from + step * i);
    return moves;
}

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Sends the script once the loop that starts next runs.
inline void Schedule(QWidget* window, DragScript script) {
    QPointer<QWidget> w(window);
    QTimer::singleShot(0, window, [w, script] {
        if (!w) return;
        QPoint last(0, 0);
        for (QPoint at : script.moves) {
            SendMouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
            last = at;
        }
        if (script.during) script.during();
        switch (script.end) {
            case DragEnd::LeftUp: SendMouse(w, QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton); break;
            case DragEnd::Escape: {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(w, &escape);
                break;
            }
            case DragEnd::RightDown:
                SendMouse(w, QEvent::MouseButtonPress, last, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
                break;
            case DragEnd::MoveWithoutButton: SendMouse(w, QEvent::MouseMove, last, Qt::NoButton, Qt::NoButton); break;
            case DragEnd::None: break;
        }
    });
}

}  // namespace kivtest
