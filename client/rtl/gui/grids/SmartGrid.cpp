/*
 * Adds to the grid columns that keep their share of the width, sorting, a footer strip and text
 * search. Sorting moves no data: f_Sorter lists data rows in display order, DrawCell translates
 * through MapRow, and an empty map means data order. f_ColWidths holds the columns' proportions;
 * CalcColumns builds them, a user's drag changes them, and CalcResize turns them back into pixel
 * widths whenever the grid is resized. ModelChanged has to follow a change of rows or columns,
 * since proportions and map are built for those counted at the time.
 */
#include "rtl/gui/grids/SmartGrid.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "rtl/gui/forms/AppUiConfirm.h"

namespace kiv {

using namespace platform;

TSmartGrid::TSmartGrid(QWidget* AOwner) : TGrid(AOwner) {}

// The dialog is made on the first Ctrl+F; deleting null when there is none does nothing.
TSmartGrid::~TSmartGrid() { delete f_FindDialog.data(); }

void TSmartGrid::SetOnDrawFooterCell(TDrawFooterCellEvent handler) {
    _onDrawFooterCell = std::move(handler);
    // The engine's client is one row shorter; the strip below it is the footer's.
    const int border = viewportMargins().left();
    // The left margin serves as the border for all sides because the bottom one may already
    // include a footer, which would otherwise be added twice. An empty handler gives the strip
    // back to the rows.
    setViewportMargins(border, border, border, border + (_onDrawFooterCell ? DefaultRowHeight() : 0));
    update();
}

QRect TSmartGrid::FooterRect() const {
    if (!_onDrawFooterCell) return {};
    const QRect vp = viewport()->geometry();
    // QRect::bottom() is the last row of pixels inside, so the strip starts one below it.
    return QRect(vp.left(), vp.bottom() + 1, vp.width(), DefaultRowHeight());
}

// --- Proportions

void TSmartGrid::Normalize() { NormalizeProportions(f_ColWidths); }

void TSmartGrid::CalcColumns() {
    f_ColWidths.assign(static_cast<size_t>(ColCount()), 0.0);
    for (int32_t c = 0; c < ColCount(); ++c) {
        if (OnMeasureColumn)
            f_ColWidths[static_cast<size_t>(c)] = MeasuredColumnWidth(
                c, FixedRows(), RowCount(), [this](int32_t r, int32_t col) { return OnMeasureColumn(this, r, col); });
        else
            f_ColWidths[static_cast<size_t>(c)] = GetColWidths(c) + 4;
    }
    Normalize();
    CalcResize(false);
}

void TSmartGrid::CalcResize(bool) {
    // Until CalcColumns has run there are no proportions, and the widths stay as they are.
    if (f_ColWidths.empty()) return;
    std::vector<int32_t> widths;
    for (int32_t c = 0; c < ColCount(); ++c) widths.push_back(GetColWidths(c));
    const std::vector<int32_t> out = ProportionalWidths(f_ColWidths, widths, NoResizibleColumns, viewport()->width(),
                                                        GridLineWidth(), DefaultColWidth());
    // Held up during the loop so that the scroll range is worked out once, after the last width is
    // set.
    ++Model().skipUpdateScrollBars;
    for (size_t c = 0; c < out.size(); ++c)
        if (out[c] != widths[c]) SetColWidths(static_cast<int32_t>(c), out[c]);
    --Model().skipUpdateScrollBars;
    Model().UpdateScrollRange();
}

void TSmartGrid::UserChangingColWidth(int32_t ACol, int32_t& Width) {
    if (!f_ColWidths.empty()) {
        const bool fixed =
            std::find(NoResizibleColumns.begin(), NoResizibleColumns.end(), ACol) != NoResizibleColumns.end();
        // Width is passed back to the caller: a column kept out of resizing answers with its
        // present width, which undoes the drag.
        if (fixed && !EnableUserResize) {
            Width = GetColWidths(ACol);
            return;
        }
        DragProportions(f_ColWidths, ACol, Width, viewport()->width());
        CalcResize(false);
    }
    TGrid::UserChangingColWidth(ACol, Width);
}

void TSmartGrid::resizeEvent(QResizeEvent* event) {
    CalcResize(false);
    TGrid::resizeEvent(event);
    // The footer lies outside the viewport, on the grid widget itself, so it needs a repaint of
    // its own.
    if (_onDrawFooterCell) update();
}

void TSmartGrid::ModelChanged() {
    CalcColumns();
    Resort(f_SortOrder);
    InvalidateGrid();
}

// --- Sorting

int TSmartGrid::CompareCells(int32_t col, int32_t a, int32_t b, bool ascending) {
    // OnCompareEx goes before OnCompare and is also told the direction.
    return OnCompareEx ? OnCompareEx(this, a, b, col, ascending) : OnCompare(this, a, b, col);
}

void TSmartGrid::Resort(const TSortKeys& order) {
    if (!f_enabled_sort) return;
    // Read before the map is cleared: it is the data row under the cursor, which MapRow finds
    // through the old order.
    const int32_t remembered = MapRow(Row());
    f_Sorter.clear();
    if (!order.empty() && HasCompare())
        f_Sorter = SortMap(RowCount(), order, [this](int32_t col, int32_t a, int32_t b, bool ascending) {
            return CompareCells(col, a, b, ascending);
        });
    // ModelChanged passes f_SortOrder itself as order, so the member must not be changed before
    // SortMap has used it.
    f_SortOrder = order;
    int32_t row = remembered;
    if (!f_Sorter.empty()) {
        const auto it = std::find(f_Sorter.begin(), f_Sorter.end(), remembered);
        // The map's first entry belongs to row 1: with a map of 3, 1, 2 the data row 1 is at index
        // 1 and so shown in row 2, where the cursor follows it.
        if (it != f_Sorter.end()) row = static_cast<int32_t>(it - f_Sorter.begin()) + 1;
    }
    if (row >= FixedRows() && row < RowCount() && row != Row()) MoveCurrent(Col(), row, true, true);
    InvalidateGrid();
}

void TSmartGrid::SetSorting(int32_t Column, bool Ascending) {
    // Set first, as Resort does nothing while sorting is off.
    f_enabled_sort = true;
    Resort({{Column, !Ascending}});
}

void TSmartGrid::DisableSorting() {
    // f_SortOrder is kept, and header clicks go on changing it while sorting is off.
    f_Sorter.clear();
    f_enabled_sort = false;
    InvalidateGrid();
}

// --- Drawing

void TSmartGrid::DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) {
    // Only the row handed on for content is translated; rectangle and state stay those of the
    // displayed row.
    TGrid::DrawCell(ACol, MapRow(ARow), ARect.adjusted(1, 0, -1, 0), AState);
    if (ARow >= FixedRows() || !HasCompare() || !Canvas()) return;
    const int i = SortKeyPosition(f_SortOrder, ACol);
    if (i >= 0) DrawSortMark(*Canvas(), ARect.left() + 2, ARect.top(), f_SortOrder[static_cast<size_t>(i)].descend, i);
}

bool TSmartGrid::event(QEvent* e) {
    const bool handled = TGrid::event(e);
    // Painted after the base has handled the event, so that its drawing does not cover the strip.
    if (e->type() == QEvent::Paint && _onDrawFooterCell) PaintFooter();
    return handled;
}

void TSmartGrid::PaintFooter() {
    const QRect strip = FooterRect();
    QPainter p(this);
    p.setClipRect(strip);
    p.setFont(font());
    const int lw = GridLineWidth();
    int x = strip.left();
    for (int32_t c = 0; c < ColCount() && x < strip.right() + 1; ++c) {
        const QRect cell(x, strip.top(), GetColWidths(c), strip.height());
        p.fillRect(cell, FixedColor());
        // Keeps a pen, font or clip set by the handler from reaching the next cell.
        p.save();
        _onDrawFooterCell(this, c, 0, cell, 0, p);
        p.restore();
        if (lw > 0) {
            p.fillRect(QRect(cell.left(), cell.top(), cell.width() + lw, lw), QColor(0x80, 0x80, 0x80));
            p.fillRect(QRect(cell.right() + 1, cell.top(), lw, cell.height()), QColor(0x80, 0x80, 0x80));
        }
        // A cell 50 wide at 0 covers 0 to 49; with a line of 1 at 50, the next cell starts at 51.
        x = cell.right() + 1 + lw;
    }
}

// --- Soft fixed columns, keys and the mouse

int32_t TSmartGrid::GetHomeCol() { return f_SoftFixColumns ? 0 : TGrid::GetHomeCol(); }

void TSmartGrid::GetSelectableArea(TGridRect& Area) {
    TGrid::GetSelectableArea(Area);
    // Goes with GetHomeCol: softly fixed columns can be entered and selected, from column 0 on.
    if (f_SoftFixColumns) Area.Left = 0;
}

void TSmartGrid::KeyDown(TVirtualKey& Key, TShiftState Shift) {
    // Ctrl must be the only modifier; without OnFindText the key goes on to the base.
    if (Key == 'F' && (Shift & (ssShift | ssAlt | ssCtrl)) == ssCtrl && OnFindText) {
        Key = 0;
        if (!f_FindDialog) {
            f_FindDialog = new TFindPanel(this);
            f_FindDialog->OnFind = [this](TFindPanel*) { DoFind(); };
        }
        f_FindDialog->Execute();
        return;
    }
    TGrid::KeyDown(Key, Shift);
}

void TSmartGrid::DoFind() {
    if (!f_FindDialog || !OnFindText) return;
    // These are displayed rows, not data rows, both as the start handed to OnFindText and as the
    // result given to MoveCurrent.
    int row = Row(), col = Col();
    if (OnFindText(this, row, col, f_FindDialog->FindText(), f_FindDialog->Options()))
        MoveCurrent(col, row, true, true);
}

bool TSmartGrid::FindTextHelper(TSmartGrid* grid, int& row, int& col, const QString& text, TFindOptions options,
                                const TCellTextGetter& getter) {
    // Cells are numbered in reading order. With 4 columns, 10 rows and 1 fixed row the search runs
    // from 4 to 39; row 2, column 3 is 11, and a hit at 13 is row 3, column 1. The minimum of 1
    // prevents a division by zero, and row and col change only on a hit.
    const int64_t cols = std::max(1, grid->ColCount());
    const int64_t first = int64_t(grid->FixedRows()) * cols;
    const int64_t last = int64_t(grid->RowCount()) * cols - 1;
    const int64_t found = FindInReadingOrder(int64_t(row) * cols + col, first, last, options & frDown, [&](int64_t p) {
        return ContainsText(getter(static_cast<int>(p / cols), static_cast<int>(p % cols)), text, options);
    });
    if (found < 0) {
        AppUi::Alert(NotFoundText(text));
        return false;
    }
    row = static_cast<int>(found / cols);
    col = static_cast<int>(found % cols);
    return true;
}

void TSmartGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Cell and keys are taken before the base acts on the press, so they describe the grid as it
    // was clicked.
    const TGridCoord cell = MouseCoord(pos.x(), pos.y());
    const TShiftState shift = ShiftStateFromQt(event->modifiers(), event->buttons());
    TGrid::mousePressEvent(event);
    if (cell.Y >= 0 && cell.Y < FixedRows() && cell.X >= 0 && cell.X < ColCount()) {
        if (HasCompare()) {
            TSortKeys keys = f_SortOrder;
            ClickSortKey(keys, cell.X, shift & ssCtrl);
            if (f_enabled_sort)
                Resort(keys);
            else
                f_SortOrder = keys;
            InvalidateGrid();
        }
    } else if (cell.Y >= FixedRows() && cell.Y < RowCount()) {
        const TGridRect sel = Selection();
        const bool inside = cell.Y >= sel.Top && cell.Y <= sel.Bottom;
        // A right click inside the selection leaves it alone; any other press on a row moves the
        // cursor there, with a column outside the grid brought to the nearest one.
        if ((event->button() != Qt::RightButton || !inside) && cell.Y != Row())
            MoveCurrent(std::clamp<int32_t>(cell.X, 0, ColCount() - 1), cell.Y, true, true);
    }
    // Called last, so the handler sees the new current row and sort order.
    if (OnMouseDown) OnMouseDown(this, event->button(), shift, pos.x(), pos.y());
}

}  // namespace kiv
