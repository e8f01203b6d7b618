// Putting a window back where it stood: its saved normal bounds, kept reachable on the monitors
// there are now.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"

class QWidget;

namespace kiv {

// At least this much of a window stays on its monitor, left and right.
inline constexpr int kMinVisiblePart = 64;

// The bounds moved onto the work area of the monitor the window is on (the one it overlaps most):
// off every monitor it goes to 0, 0; else a negative top becomes 0 and at least kMinVisiblePart
// pixels stay inside the monitor's right and left edges. Without monitors the bounds stand.
TRect FitWindowToMonitors(const TRect& bounds, const std::vector<TRect>& workAreas);
// The bounds moved wholly inside one work area, its size kept where it fits: the area the window
// overlaps most, or, off every one, the nearest (by the distance of the centres). For a window
// placed by the program itself, which no saved placement may leave half outside the screens.
TRect KeepOnMonitor(const TRect& bounds, const std::vector<TRect>& workAreas);
// The work areas of the screens there are.
std::vector<TRect> ScreenWorkAreas();
// Where a window with no saved placement opens: four fifths of the work area each way, never
// below the window's minimum size nor beyond the area, centred in it.
TRect FirstStartBounds(const TRect& workArea, int minWidth, int minHeight);
// Applies saved metrics to a window: bounds recorded (left differs from right) are fitted and set;
// bit 0 of Options maximizes it.
void ApplyWindowMetrics(QWidget* window, const TWindowMetrics& metrics);
// A window's normal-state bounds (its own bounds for a widget inside another) and, in bit 0,
// whether it is maximized.
TWindowMetrics CurrentWindowMetrics(const QWidget* window);

// The stored form: the four bounds and the options, 32-bit little-endian each (header only, so
// that readers of stored data need no display).
inline constexpr size_t kWindowMetricsSize = 20;
inline std::array<uint8_t, kWindowMetricsSize> WindowMetricsBytes(const TWindowMetrics& m) {
    std::array<uint8_t, kWindowMetricsSize> raw{};
    const uint32_t words[5] = {static_cast<uint32_t>(m.Bounds.Left), static_cast<uint32_t>(m.Bounds.Top),
                               static_cast<uint32_t>(m.Bounds.Right), static_cast<uint32_t>(m.Bounds.Bottom),
                               m.Options};
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
    return raw;
}
inline TWindowMetrics WindowMetricsFromBytes(const uint8_t* raw) {
    uint32_t words[5] = {};
    for (size_t i = 0; i < kWindowMetricsSize; ++i) words[i / 4] |= static_cast<uint32_t>(raw[i]) << (8 * (i % 4));
    TWindowMetrics m;
    m.Bounds = {static_cast<int32_t>(words[0]), static_cast<int32_t>(words[1]), static_cast<int32_t>(words[2]),
                static_cast<int32_t>(words[3])};
    m.Options = words[4];
    return m;
}

}  // namespace kiv
