// What the draggers of the report and web designers share: the geometry the designer gives them
// (the window, its scroll origin, the scales between millimetres and device pixels, the limit of
// the feedback), the rectangle the feedback shows and how a mouse offset moves it, and the run of
// the modal drag loop with a drop in millimetres.
#pragma once

#include <QCursor>
#include <functional>
#include <optional>

#include "platform/ui/DragLoop.h"
#include "rtl/gui/drawing/canvas2d.h"

class QWidget;

namespace kiv {

// How the feedback follows the mouse: the rectangle moves, its right and bottom edges move, or a
// band across the window's whole client area follows the start line vertically or horizontally.
enum class TDragFeedback { None, Move, Size, HorzLine, VertLine };

class TDragger2D {
public:
    TDragger2D() = default;
    TDragger2D(const TDragger2D&) = delete;
    TDragger2D& operator=(const TDragger2D&) = delete;
    virtual ~TDragger2D() = default;

    // Set by the designer before the drag.
    QWidget* win = nullptr;
    TPoint org_pos;       // the device position of the canvas origin, subtracted from every rectangle
    double to_log = 1.0;  // millimetres per device pixel
    double to_dev = 1.0;  // device pixels per millimetre
    TRect2D limit_rect;   // the feedback's clip; empty clips nothing
    // Set by the factories.
    TPoint2D start_pos;
    TRect2D bound_rect;
    // Moves the device feedback rectangle by the mouse offset; unset: no drag is possible.
    std::function<void(const TPoint& offset, TRect& rect)> drag_rect;

    // A millimetre rectangle in device pixels: each coordinate scaled and truncated, less the origin.
    TRect ToDevice(const TRect2D& rect) const;

protected:
    // Chooses drag_rect; the line kinds first collapse bound_rect to the line through start_pos.
    void InitFeedback(TDragFeedback kind);
    // The drag loop with the cursor shown. over gives the insertion marker (device pixels) for a
    // millimetre offset and may be unset; drop gets the last offset in millimetres.
    platform::TDragLoopResult RunLoop(const QCursor& cursor,
                                      const std::function<std::optional<TRect>(const TPoint2D&)>& over,
                                      const std::function<bool(const TPoint2D&)>& drop);
};

// Rounds to a tenth: trunc(v × 10 + 0.5) / 10.
double RoundToTenth(double value);

}  // namespace kiv
