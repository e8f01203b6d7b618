// A key pressed and released on a widget, and a left click on a grid's cell, as the user gives them.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "rtl/gui/grids/EventGrid.h"

namespace kiv::test {

inline void SendKey(QWidget& widget, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(&widget, &release);
}

inline void ClickCell(TGrid& grid, int32_t col, int32_t row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPointF at = grid.CellRect(col, row).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, grid.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      mods);
    QApplication::sendEvent(grid.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, grid.viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, mods);
    QApplication::sendEvent(grid.viewport(), &release);
}

}  // namespace kiv::test
