// The "format_manager" component while no module of the installation provides one: display
// formats of values for the format ids the expression and filter editors use (client/rtl/standins/
// README.md lists them with their texts). The kernel serves it only when no ini file names a
// module for "format_manager".
#pragma once

#include <cstdint>
#include <string>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

// Format ids the stand-in knows.
constexpr int32_t kFormatDate = 401;       // dd.mm.yyyy
constexpr int32_t kFormatMonth = 402;      // mm.yyyy
constexpr int32_t kFormatYear = 403;       // yyyy
constexpr int32_t kFormatDateTime = 410;   // dd.mm.yyyy hh:nn:ss
constexpr int32_t kFormatQuarter = 411;    // "I кв. 2024"
constexpr int32_t kFormatShortDate = 412;  // dd.mm.yy
constexpr int32_t kFormatMonthName = 452;  // "март 2024"
constexpr int32_t kFormatThousands = 500;  // 1 234 567.89, a blank between thousands

// A new stand-in manager.
ComPtr<IFormatManager> CreateStandInFormatManager();

}  // namespace kiv
