// The texts a data source keeps of the refreshes it refused, and the local time they are dated
// with (replaceable, so that tests date them as they choose).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kivnet {

struct LocalTimeStamp {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;
};

// The local time of the refresh reasons (default: the system's).
std::function<LocalTimeStamp()>& RefreshReasonClock() noexcept;
void ResetRefreshReasonClock();

// "DD-MM-YYYY", then " hh:mm:ss.mmm" unless the time part is zero.
std::string RefreshReasonDate(const LocalTimeStamp& time);
// The date, " DatasourceRefreshFailed(" kind "): " and the reason.
std::string DatasourceRefreshReason(int32_t kind, const char* reason);
// The date, " DatamodelRefreshFailed: " and the reason.
std::string DatamodelRefreshReason(const char* reason);

}  // namespace kivnet
