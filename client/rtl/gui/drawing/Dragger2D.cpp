/*
 * Turns a designer's millimetre rectangles into device pixels and hands the platform's drag loop
 * the callbacks it needs. InitFeedback picks how the feedback rectangle reacts to a mouse offset
 * and must come before RunLoop, which does nothing without that choice. Offsets arrive in pixels
 * and go back to the designer in millimetres.
 */
#include "rtl/gui/drawing/Dragger2D.h"

#include <QWidget>
#include <cmath>

namespace kiv {

namespace {

// TRect excludes its right and bottom edges while a QRect built from two points includes them,
// hence the -1: 0 to 10 stays 10 pixels wide.
QRect ToQRect(const TRect& r) { return QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)); }

}  // namespace

double RoundToTenth(double value) { return std::trunc(value * 10 + 0.5) / 10; }

TRect TDragger2D::ToDevice(const TRect2D& rect) const {
    auto dev = [this](double v) { return static_cast<int32_t>(std::trunc(v * to_dev)); };
    return {dev(rect.left) - org_pos.X, dev(rect.top) - org_pos.Y, dev(rect.right) - org_pos.X,
            dev(rect.bottom) - org_pos.Y};
}

void TDragger2D::InitFeedback(TDragFeedback kind) {
    switch (kind) {
        case TDragFeedback::Move:
            drag_rect = [](const TPoint& d, TRect& r) {
                r.Left += d.X;
                r.Right += d.X;
                r.Top += d.Y;
                r.Bottom += d.Y;
            };
            break;
        case TDragFeedback::Size:
            drag_rect = [](const TPoint& d, TRect& r) {
                r.Right += d.X;
                r.Bottom += d.Y;
            };
            break;
        case TDragFeedback::HorzLine:
            // With top and bottom equal, the band is one pixel either side of the line: a line at
            // 100 moved by 5 gives 104 to 106.
            bound_rect.top = bound_rect.bottom = start_pos.y;
            drag_rect = [this](const TPoint& d, TRect& r) {
                r = {0, r.Top + d.Y - 1, win ? win->width() : r.Right, r.Bottom + d.Y + 1};
            };
            break;
        case TDragFeedback::VertLine:
            bound_rect.left = bound_rect.right = start_pos.x;
            drag_rect = [this](const TPoint& d, TRect& r) {
                r = {r.Left + d.X - 1, 0, r.Right + d.X + 1, win ? win->height() : r.Bottom};
            };
            break;
        case TDragFeedback::None: drag_rect = nullptr; break;
    }
}

platform::TDragLoopResult TDragger2D::RunLoop(const QCursor& cursor,
                                              const std::function<std::optional<TRect>(const TPoint2D&)>& over,
                                              const std::function<bool(const TPoint2D&)>& drop) {
    if (!drag_rect) return platform::TDragLoopResult::Ignore;
    const TRect bound = ToDevice(bound_rect);
    const TRect limit = ToDevice(limit_rect);
    auto logical = [this](QPoint d) { return TPoint2D{d.x() * to_log, d.y() * to_log}; };
    // The steps refer to locals of this call, so they are valid only until the loop returns.
    platform::TDragLoopSteps steps;
    steps.feedback = [&](QPoint d) {
        // Each offset is applied to a fresh copy of bound, so offsets do not add up.
        TRect r = bound;
        drag_rect({d.x(), d.y()}, r);
        return ToQRect(r);
    };
    if (limit_rect.width() > 0 && limit_rect.height() > 0) steps.limit = ToQRect(limit);
    if (over)
        steps.marker = [&](QPoint d) -> std::optional<QRect> {
            if (std::optional<TRect> r = over(logical(d))) return ToQRect(*r);
            return std::nullopt;
        };
    steps.drop = [&](QPoint d) { return drop(logical(d)); };
    return platform::RunDragLoop(win, cursor, steps);
}

}  // namespace kiv
