// The modal mouse-tracking loops of the designers: a rubber-band selection, a grid-snapped resize
// and a dragged rectangle, drawn as dotted focus rectangles on an overlay over the container and
// its child widgets (drawing one twice takes it away) and ended by the left button. While a loop
// runs the container holds the mouse and only mouse moves are acted on; the mouse is released
// however the loop ends.
#pragma once

#include <QPoint>
#include <QRect>
#include <functional>
#include <optional>

#include "platform/ui/DragLoop.h"

class QEvent;
class QWidget;

namespace kiv {

// A rectangle as its four edges, so that a resize can move any two of them.
struct TTrackRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TTrackRect&) const = default;
    // Left <= Right and Top <= Bottom.
    TTrackRect Normalized() const;
};

// How an event ends a loop (the draggers' loop of the platform layer reads them the same way).
using platform::EndDragMessage;
using platform::TDragEnd;

// Shifts the rectangle into the area: right to its left edge when it starts left of it, else left
// to its right edge when it ends right of it; the same vertically.
void CorrectRectInArea(const TTrackRect& area, TTrackRect& rect);

// Runs the loop over the container: onMove gets every mouse position (container coordinates)
// with the left button held, and draw shows the rectangle it is given; true when the left button
// ended it.
bool TrackMouse(QWidget* container, const std::function<std::optional<TTrackRect>(QPoint)>& onMove,
                const TTrackRect& first);

// The rectangle's top-left is the anchor, the moving corner starts at start (the cursor when
// none is given) and follows the mouse. On success the rectangle is the normalised selection;
// else it is unchanged.
bool ProcessSelection(QWidget* container, TTrackRect& rect, std::optional<QPoint> start = {});

// pX and pY point at the two edges of rect that move (either may be nil): each becomes its start
// value plus the mouse offset from start, lowered to a multiple of the grid step. On success the
// rectangle is the normalised result; when cancelled the edges are put back. Steps must be
// positive.
bool ProcessResizing(QWidget* container, TTrackRect& rect, int* pX, int* pY, QPoint grid,
                     std::optional<QPoint> start = {});

}  // namespace kiv
