/*
 * Splits a millisecond count by integer division and remainder, taking the remainder by 60 for
 * minutes and seconds but not for hours: 90,061,007 gives "25:01:01.7".
 */
#include "kivnet/requests/DurationText.h"

#include "kivnet/adt/core/StringBuilder.h"

namespace kivnet {
namespace {

// Pads but does not cut: 7 gives "07", 125 gives "125".
void AppendTwoDigits(adt::StringBuilder& out, uint32_t value) {
    if (value < 10) out.AppendChar('0');
    out.AppendUnsigned(value);
}

}  // namespace

void AppendDurationText(adt::StringBuilder& out, uint32_t milliseconds) {
    AppendTwoDigits(out, milliseconds / 3600000);
    out.AppendChar(':');
    AppendTwoDigits(out, milliseconds / 60000 % 60);
    out.AppendChar(':');
    AppendTwoDigits(out, milliseconds / 1000 % 60);
    out.AppendChar('.').AppendUnsigned(milliseconds % 1000);
}

}  // namespace kivnet
