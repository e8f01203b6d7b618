/*
 * Works out what navigation keys and sizing drags do to a TGridModel, asking the widget only
 * through TGridNavHooks. GridNavigate gathers a new current cell and a new first scrolled cell,
 * scrolls first and hands the clamped cell to FocusCell last. CalcSizingState finds the line under
 * the pointer, and SizedExtent later turns the line's final position into a width or height.
 * Nothing is kept between calls; the layout is computed from the model each time.
 */
#include "rtl/gui/grids/GridInput.h"

#include <algorithm>

namespace kiv {

using namespace platform;

bool GridNavigate(TGridModel& m, TVirtualKey Key, TShiftState Shift, const TGridNavHooks& Hooks) {
    // C and T keep the starting state while cur and tl are changed, so the comparisons below can
    // tell what has moved.
    const TGridCoord C = m.Current(), T = m.TopLeft();
    TGridCoord cur = C, tl = T;
    TCellInfo info;
    m.GetCellInfo(C.X, C.Y, info);
    TGridDrawInfo di;
    m.CalcDrawInfo(di);
    // A page is one cell less than what fits: with rows 1 to 10 fully visible ph is 9, and row 10
    // becomes the first row. At least 1 keeps the key working when a single cell fits.
    const int32_t pw = std::max(1, di.Horz.LastFullVisibleCell - m.LeftCol());
    const int32_t ph = std::max(1, di.Vert.LastFullVisibleCell - m.TopRow());
    const bool rowSelect = m.Has(goRowSelect);
    if (Shift & ssCtrl) {
        switch (Key) {
            case VK_PRIOR: cur.Y = m.TopRow(); break;
            case VK_NEXT: cur.Y = di.Vert.LastFullVisibleCell; break;
            case VK_END: cur.Y = m.RowCount() - 1; break;
            case VK_HOME: cur.Y = m.FixedRows(); break;
            case VK_LEFT:
            case VK_RIGHT: {
                if (rowSelect) break;
                const int32_t d = Key == VK_LEFT ? -pw : pw;
                cur.X += d;
                tl.X += d;
                break;
            }
            // Ctrl with an up or down arrow scrolls by one row and leaves the current cell where
            // it is.
            case VK_UP: --tl.Y; break;
            case VK_DOWN: ++tl.Y; break;
            default: return false;
        }
    } else {
        switch (Key) {
            case VK_TAB: {
                if (Shift & ssAlt) return false;
                bool back = (Shift & ssShift) != 0;
                do {
                    if (back) {
                        if (--cur.X < m.FixedCols()) {
                            cur.X = m.ColCount() - 1;
                            if (--cur.Y < m.FixedRows()) cur.Y = m.RowCount() - 1;
                        }
                        back = false;
                    } else if (++cur.X >= m.ColCount()) {
                        cur.X = m.FixedCols();
                        if (++cur.Y >= m.RowCount()) cur.Y = m.FixedRows();
                    }
                } while (!Hooks.GetTabStops(cur.X) && cur.X != C.X);
                break;
            }
            case VK_PRIOR:
                cur.Y -= ph;
                tl.Y -= ph;
                break;
            case VK_NEXT:
                cur.Y += ph;
                tl.Y += ph;
                break;
            case VK_END:
                if (rowSelect)
                    cur.Y = m.RowCount() - 1;
                else
                    cur.X = m.ColCount() - 1;
                break;
            case VK_HOME:
                if (rowSelect) {
                    cur.Y = m.FixedRows();
                } else {
                    cur.X = Hooks.GetHomeCol();
                    tl.X = cur.X;
                }
                break;
            case VK_LEFT:
                if (rowSelect)
                    --cur.Y;
                else
                    --cur.X;
                break;
            case VK_UP: --cur.Y; break;
            case VK_RIGHT:
                if (rowSelect)
                    ++cur.Y;
                else
                    cur.X += info.Right + 1;
                // Right counts the further columns a united cell covers: from column 3 with Right
                // 2 the move goes to column 6.
                break;
            case VK_DOWN: cur.Y += info.Down + 1; break;
            default: return false;
        }
    }
    if (!(tl == T)) {
        // The farthest first cell that still shows the last one in full. The fixed count is
        // applied after it and wins when the two limits conflict.
        const TGridCoord mx = m.CalcMaxTopLeft({m.ColCount() - 1, m.RowCount() - 1}, di);
        tl.X = std::max(m.FixedCols(), std::min(tl.X, mx.X));
        tl.Y = std::max(m.FixedRows(), std::min(tl.Y, mx.Y));
        m.MoveTopLeft(tl.X, tl.Y);
    }
    // Leaving the last fixed column must not land on a column scrolled away.
    if (cur.X == m.FixedCols() && C.X == m.FixedCols() - 1) cur.X = m.LeftCol();
    // The same for rows: with one fixed row and row 20 on top, going down from row 0 gives row 1,
    // which becomes row 20.
    if (cur.Y == m.FixedRows() && C.Y == m.FixedRows() - 1) cur.Y = m.TopRow();
    // A key that moves nothing still counts as handled.
    if (cur == C) return true;
    TGridRect area;
    m.GetSelectableArea(area);
    cur.X = std::max(area.Left, std::min(cur.X, area.Right));
    cur.Y = std::max(area.Top, std::min(cur.Y, area.Bottom));
    Hooks.FocusCell(cur.X, cur.Y, !(Shift & ssShift));
    return true;
}

namespace {

// The line of the axis whose 7-pixel zone holds pos.
bool AxisSizingHit(const TGridAxisDrawInfo& a, int32_t pos, TGridSizingHit& hit) {
    const int32_t lw = a.EffectiveLineWidth;
    // Centres the zone on thin lines: a line of width 1 at 100 is hit from 97 to 103.
    const int32_t before = lw < 7 ? (7 - lw) / 2 : 0;
    const int32_t zone = lw < 7 ? 7 : lw;
    int32_t boundary = a.SelectableBoundary;
    for (int32_t i = std::max(a.FirstSelectableCell, 0); i < a.GridCellCount; ++i) {
        if (i >= a.FixedCellCount && i < a.FirstGridCell) {
            // Jumps over the cells scrolled out of view; the loop's increment then lands on
            // FirstGridCell.
            i = a.FirstGridCell - 1;
            boundary = std::max(boundary, a.FixedBoundary);
            continue;
        }
        const int32_t edge = boundary + a.GetExtent(i);
        if (pos >= edge - before && pos < edge - before + zone) {
            hit.Index = i;
            hit.SizingPos = edge;
            hit.SizingOfs = edge - pos;
            return true;
        }
        boundary = edge + lw;
        if (boundary > a.GridBoundary) break;
    }
    // A cell cut off by the grid's far edge has no visible line, so the last pixels before that
    // edge stand in for it.
    if (a.GridBoundary == a.GridExtent && pos >= a.GridExtent - zone && pos < a.GridExtent) {
        hit.Index = a.IsLastFullVisibleCell ? a.LastFullVisibleCell + 1 : a.LastFullVisibleCell;
        hit.SizingPos = a.GridExtent;
        hit.SizingOfs = a.GridExtent - pos;
        return hit.Index < a.GridCellCount;
    }
    return false;
}

}  // namespace

TGridSizingHit CalcSizingState(TGridModel& m, int32_t X, int32_t Y, TGridOptions Options) {
    TGridSizingHit hit;
    if (!(Options & (goColSizing | goRowSizing))) return hit;
    // The collapse button lies in the header too and takes precedence over a sizing line.
    if (m.InCollapsingButtonRect(X, Y)) return hit;
    TGridDrawInfo di;
    m.CalcDrawInfo(di);
    if ((Options & goColSizing) && X > di.Horz.SelectableBoundary &&
        (Y < di.Vert.FixedBoundary || (m.FixedRows() == 0 && Y < di.Vert.GridBoundary))) {
        if (AxisSizingHit(di.Horz, X, hit)) hit.State = TGridState::gsColSizing;
    } else if ((Options & goRowSizing) && Y > di.Vert.SelectableBoundary && X < di.Horz.SelectableBoundary) {
        if (AxisSizingHit(di.Vert, Y, hit)) hit.State = TGridState::gsRowSizing;
    }
    // A failed search may have filled in Index and the positions, so they go back to their
    // defaults.
    if (hit.State == TGridState::gsNormal) hit = {};
    return hit;
}

int32_t SizedExtent(const TGridModel& m, TGridState State, int32_t Index, int32_t SizingPos) {
    TGridDrawInfo di;
    m.CalcDrawInfo(di);
    const TGridAxisDrawInfo& a = State == TGridState::gsColSizing ? di.Horz : di.Vert;
    // A column starting at 65 whose line was dragged to 165 becomes 100 wide.
    return SizingPos - AxisLinePos(a, Index);
}

}  // namespace kiv
