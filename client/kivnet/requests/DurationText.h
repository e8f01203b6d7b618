// Durations as the request logs write them: hours, minutes, seconds and milliseconds.
#pragma once

#include <cstdint>

namespace adt {
class StringBuilder;
}

namespace kivnet {

// "HH:MM:SS.m": hours not limited to two digits, hours, minutes and seconds with a leading "0"
// below 10, milliseconds in as many digits as they need: 3,723,004 gives "01:02:03.4".
void AppendDurationText(adt::StringBuilder& out, uint32_t milliseconds);

}  // namespace kivnet
