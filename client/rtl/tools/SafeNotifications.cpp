/*
 * Sends three kinds of notification failure to their handlers: assertions, listeners that were not
 * registered, and exceptions thrown by listeners, which are logged before the application handles
 * them.
 */
#include "rtl/tools/SafeNotifications.h"

#include "rtl/gui/AppUi.h"
#include "rtl/tools/Bugs.h"
#include "rtl/tools/SysLog.h"

namespace kiv::safe_notifications {

void RaiseAssertion(int line) {
    detail::AssertionFailed("Assertion failure", "client/rtl/tools/SafeNotifications", line);
}

void ReportNotRegistered() { WriteCallStackToLog("Listener not registered", TLogLevel::ERROR); }

void HandleListenerException(const std::exception_ptr& e) {
    PutException(e);
    AppUi::HandleApplicationException(e);
}

}  // namespace kiv::safe_notifications
