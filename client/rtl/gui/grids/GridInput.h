// What the grid's keys and mouse gestures do to the grid model, without the widget: the cell a
// navigation key moves to and the scrolling it brings, the hit test of the sizing lines, and the
// size a finished sizing drag gives.
#pragma once

#include <functional>

#include "platform/ui/KeyCodes.h"
#include "rtl/gui/grids/GridModel.h"

namespace kiv {

// The widget's answers that the key moves need.
struct TGridNavHooks {
    std::function<bool(int32_t Col)> GetTabStops;
    std::function<int32_t()> GetHomeCol;
    // Moves the current cell as a click does; the anchor follows when MoveAnchor is set.
    std::function<void(int32_t Col, int32_t Row, bool MoveAnchor)> FocusCell;
};

// Moves the current cell and the first scrolled cell for a navigation key (Tab, the page and
// arrow keys, Home and End, with or without Ctrl). Targets are clamped into the selectable area.
// Returns false for a key that is not one of them.
bool GridNavigate(TGridModel& Model, platform::TVirtualKey Key, platform::TShiftState Shift,
                  const TGridNavHooks& Hooks);

struct TGridSizingHit {
    TGridState State = TGridState::gsNormal;
    int32_t Index = -1;
    int32_t SizingPos = 0;  // the line being dragged
    int32_t SizingOfs = 0;  // line minus pointer
};

// The sizing line under the point (client coordinates), with the options in effect.
TGridSizingHit CalcSizingState(TGridModel& Model, int32_t X, int32_t Y, TGridOptions Options);

// The extent a sizing drag ending at the line position SizingPos gives the cell: the distance
// from the cell's near edge.
int32_t SizedExtent(const TGridModel& Model, TGridState State, int32_t Index, int32_t SizingPos);

}  // namespace kiv
