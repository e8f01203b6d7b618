/*
 * Saves a window's normal bounds and maximized flag, and puts them back on the screens present
 * now. The rectangle functions are plain arithmetic on the bounds and work areas handed to them,
 * and they return a new rectangle. Only ScreenWorkAreas and the two functions taking a QWidget
 * touch Qt. Right and Bottom lie just past the last pixel throughout, so a width is Right - Left.
 */
#include "kiv/mainwindow/window/WindowMetrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdint>

namespace kiv {

namespace {

int64_t OverlapArea(const TRect& a, const TRect& b) {
    // Widened to 64 bits before subtracting, so extreme stored bounds cannot overflow.
    const int64_t w = int64_t{std::min(a.Right, b.Right)} - std::max(a.Left, b.Left);
    const int64_t h = int64_t{std::min(a.Bottom, b.Bottom)} - std::max(a.Top, b.Top);
    // Both sides must be positive: for rectangles apart in both directions the product of two
    // negatives would look like an overlap.
    return w > 0 && h > 0 ? w * h : 0;
}

void MoveBy(TRect& r, int dx, int dy) {
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
}

}  // namespace

TRect FitWindowToMonitors(const TRect& bounds, const std::vector<TRect>& workAreas) {
    if (workAreas.empty()) return bounds;
    const TRect* monitor = &workAreas.front();
    int64_t best = 0;
    for (const TRect& area : workAreas) {
        const int64_t overlap = OverlapArea(bounds, area);
        // Strictly greater, so on a tie the earlier area stays, and best remains 0 when nothing
        // overlaps.
        if (overlap > best) {
            best = overlap;
            monitor = &area;
        }
    }
    TRect r = bounds;
    if (best == 0) {
        MoveBy(r, -r.Left, -r.Top);
        return r;
    }
    if (r.Top < 0) MoveBy(r, 0, -r.Top);
    // With the monitor's right edge at 1920 and Left at 1900 only 20 pixels show, so the window
    // moves by -44 to Left 1856.
    if (monitor->Right - r.Left < kMinVisiblePart) MoveBy(r, monitor->Right - kMinVisiblePart - r.Left, 0);
    if (r.Right - monitor->Left < kMinVisiblePart) MoveBy(r, monitor->Left + kMinVisiblePart - r.Right, 0);
    return r;
}

TRect KeepOnMonitor(const TRect& bounds, const std::vector<TRect>& workAreas) {
    if (workAreas.empty()) return bounds;
    // Compares doubled centres, which avoids halving; the squared distances are all four times too
    // large, so their order holds.
    auto centreDistance = [&bounds](const TRect& area) {
        const int64_t dx = (int64_t{bounds.Left} + bounds.Right) - (int64_t{area.Left} + area.Right);
        const int64_t dy = (int64_t{bounds.Top} + bounds.Bottom) - (int64_t{area.Top} + area.Bottom);
        return dx * dx + dy * dy;
    };
    const TRect* monitor = &workAreas.front();
    for (const TRect& area : workAreas) {
        const int64_t a = OverlapArea(bounds, area), m = OverlapArea(bounds, *monitor);
        // Distance counts only while neither area overlaps the window; any overlap beats nearness.
        if (a > m || (a == m && m == 0 && centreDistance(area) < centreDistance(*monitor))) monitor = &area;
    }
    TRect r = bounds;
    // The right and bottom edges first, so that a window larger than the area keeps its top left.
    if (r.Right > monitor->Right) MoveBy(r, monitor->Right - r.Right, 0);
    if (r.Bottom > monitor->Bottom) MoveBy(r, 0, monitor->Bottom - r.Bottom);
    if (r.Left < monitor->Left) MoveBy(r, monitor->Left - r.Left, 0);
    if (r.Top < monitor->Top) MoveBy(r, 0, monitor->Top - r.Top);
    return r;
}

std::vector<TRect> ScreenWorkAreas() {
    std::vector<TRect> areas;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->availableGeometry();
        // QRect::right() is left + width - 1, hence the sums.
        areas.push_back({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    }
    return areas;
}

TRect FirstStartBounds(const TRect& workArea, int minWidth, int minHeight) {
    const int areaWidth = workArea.Right - workArea.Left, areaHeight = workArea.Bottom - workArea.Top;
    // The area's limit is applied last and wins: in an area 1000 wide, a minimum of 900 gives 900,
    // but 1200 gives 1000.
    const int width = std::min(std::max(areaWidth * 4 / 5, minWidth), areaWidth);
    const int height = std::min(std::max(areaHeight * 4 / 5, minHeight), areaHeight);
    const int left = workArea.Left + (areaWidth - width) / 2, top = workArea.Top + (areaHeight - height) / 2;
    return {left, top, left + width, top + height};
}

void ApplyWindowMetrics(QWidget* window, const TWindowMetrics& metrics) {
    if (metrics.Bounds.Left != metrics.Bounds.Right) {
        const TRect r = FitWindowToMonitors(metrics.Bounds, ScreenWorkAreas());
        window->setGeometry(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    }
    // Maximizing follows setGeometry, so the fitted bounds are what the window restores to.
    if (metrics.Options & 1) window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

TWindowMetrics CurrentWindowMetrics(const QWidget* window) {
    const QRect normal = window->isWindow() ? window->normalGeometry() : QRect();
    // A maximized window's geometry() is its enlarged one, so it serves only where no normal
    // geometry is valid.
    const QRect r = normal.isValid() ? normal : window->geometry();
    TWindowMetrics m;
    m.Bounds = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    m.Options = window->isWindow() && window->isMaximized() ? 1 : 0;
    return m;
}

}  // namespace kiv
