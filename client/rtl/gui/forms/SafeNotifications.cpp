#include "rtl/gui/forms/SafeNotifications.h"

#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv::safe_notifications {

void RaiseAssertion(int line) {
    detail::AssertionFailed("Assertion failure", "client/rtl/gui/forms/SafeNotifications", line);
}

void ReportNotRegistered() { WriteCallStackToLog("Listener not registered", TLogLevel::ERROR); }

void HandleListenerException(const std::exception_ptr& e) {
    PutException(e);
    AppUi::HandleApplicationException(e);
}

}  // namespace kiv::safe_notifications
