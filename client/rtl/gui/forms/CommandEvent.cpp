/*
 * Registers one Qt event type on first use and keeps returning it.
 */
#include "rtl/gui/forms/CommandEvent.h"

namespace kiv {

QEvent::Type TCommandEvent::Type() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace kiv
