// A grid for the input tests: 8 columns and 30 rows with one fixed of each, 64 x 20 pixel cells
// in a 400 x 300 client area, shown and focused; it keeps cell texts, records commits and moves,
// and runs its gesture timer only when the test ticks it.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "rtl/gui/grids/GridsKx.h"
#include "rtl/gui/grids/InplaceEdit.h"

namespace kiv::testing {

// Test double whose overrides feed the base grid from plain public fields and write its calls back
// into others. A test sets fields such as mask, limit, editStyle or info, sends input through the
// helpers below, then reads what was recorded. The using lines make the base members the tests
// need public.
class TInputGrid : public TGenericGrid {
public:
    using TGenericGrid::ColCount;
    using TGenericGrid::FixedCols;
    using TGenericGrid::GestureTimerTick;
    using TGenericGrid::GetColWidths;
    using TGenericGrid::GetRowHeights;
    using TGenericGrid::Options;
    using TGenericGrid::SetColCount;
    using TGenericGrid::SetFixedCols;
    using TGenericGrid::SetOptions;
    using TGenericGrid::SetRowCount;

    // Keyed by column, then row. GetEditText reads it with operator[], so asking for a cell
    // without an entry adds an empty one and the map's size does not count the edited cells.
    std::map<std::pair<int, int>, QString> cells;
    struct Commit {
        int col, row;
        QString text;
    };
    // One entry for each SetEditText call, refused ones included, so its size counts attempts and
    // not stored values.
    std::vector<Commit> commits;
    bool refuse = false;  // SetEditText raises
    QString mask;
    int32_t limit = 0;
    bool timerRunning = false;
    int refusals = 0;
    // While this is empty, GetCellInfo falls back to the base grid; once set, it replaces the base
    // answer entirely.
    std::function<void(int, int, TCellInfo&)> info;
    std::vector<std::pair<int, int>> columnMoves, rowMoves;
    TEditStyle editStyle = TEditStyle::esSimple;
    int buttonClicks = 0;
    bool collapsible = false;

    TInputGrid() {
        resize(402, 302);
        // With no scroll bars the client size stays fixed, although 8 x 64 = 512 pixels of columns
        // and 30 x 20 = 600 of rows overflow it both ways.
        SetScrollBars(TGridModel::TScrollStyle::ssNone);
        SetColCount(8);
        SetRowCount(30);
        SetDefaultColWidth(64);
        SetDefaultRowHeight(20);
        show();
        activateWindow();
        (void)QTest::qWaitForWindowActive(this);
        // Comes after the wait because a widget gets keyboard focus only once its window is
        // active.
        setFocus();
    }

    QWidget* Area() { return viewport(); }
    QPoint CellCenter(int c, int r) { return CellRect(c, r).center(); }

    void Press(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mousePress(viewport(), Qt::LeftButton, mods, at);
    }
    void DragTo(QPoint at) {
        // A move has no button of its own, so the first button argument is NoButton; the second
        // says the left one is still held, which makes this a drag.
        QMouseEvent e(QEvent::MouseMove, at, viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &e);
    }
    void Release(QPoint at) { QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at); }
    // The delta is a vertical angle in eighths of a degree, so 120 is one notch of a common wheel.
    void Wheel(int delta) {
        const QPoint at = CellCenter(2, 2);
        QWheelEvent e(at, viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport(), &e);
    }

protected:
    void DrawCell(int32_t, int32_t, const QRect&, TGridDrawState) override {}
    void GetCellInfo(int32_t c, int32_t r, TCellInfo& i) override {
        if (info)
            info(c, r, i);
        else
            TGenericGrid::GetCellInfo(c, r, i);
    }
    QString GetEditText(int32_t c, int32_t r) override { return cells[{c, r}]; }
    void SetEditText(int32_t c, int32_t r, const QString& v) override {
        commits.push_back({c, r, v});
        // Thrown after the attempt is logged but before the cell is written, so a refused text
        // shows up in commits while the cell keeps its old value.
        if (refuse) throw Exception("the value is refused");
        cells[{c, r}] = v;
    }
    QString GetEditMask(int32_t, int32_t) override { return mask; }
    int32_t GetEditLimit() override { return limit; }
    void EditCommitRefused(const std::exception&) override { ++refusals; }
    void StartGestureTimer() override { timerRunning = true; }
    void StopGestureTimer() override { timerRunning = false; }
    void ColumnMoved(int32_t f, int32_t t) override { columnMoves.emplace_back(f, t); }
    void RowMoved(int32_t f, int32_t t) override { rowMoves.emplace_back(f, t); }
    bool CanCollapse(int32_t, int32_t) override { return collapsible; }
    TEditStyle GetEditStyle(int32_t, int32_t) override { return editStyle; }
    void EditButtonClick() override { ++buttonClicks; }
};

}  // namespace kiv::testing
