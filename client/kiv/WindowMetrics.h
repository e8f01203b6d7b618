// Putting a window back where it stood: its saved normal bounds, kept reachable on the monitors
// there are now.
#pragma once

#include <vector>

#include "rtl/intf/core_intf.h"

class QWidget;

namespace kiv {

// At least this much of a window stays on its monitor, left and right.
inline constexpr int kMinVisiblePart = 64;

// The bounds moved onto the work area of the monitor the window is on (the one it overlaps most):
// off every monitor it goes to 0, 0; else a negative top becomes 0 and at least kMinVisiblePart
// pixels stay inside the monitor's right and left edges. Without monitors the bounds stand.
TRect FitWindowToMonitors(const TRect& bounds, const std::vector<TRect>& workAreas);
// The work areas of the screens there are.
std::vector<TRect> ScreenWorkAreas();
// Applies saved metrics to a window: bounds recorded (left differs from right) are fitted and set;
// bit 0 of Options maximizes it.
void ApplyWindowMetrics(QWidget* window, const TWindowMetrics& metrics);

}  // namespace kiv
