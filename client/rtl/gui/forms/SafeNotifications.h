// A list of listeners that refuses changes while it tells them: registering, unregistering or a
// second pass from inside a listener is an assertion failure and leaves the list as it was. A
// listener whose call raises is logged, dropped for good and shown through the application's
// exception handling; the others are still told.
#pragma once

#include <cstddef>
#include <exception>
#include <vector>

namespace kiv {

namespace safe_notifications {
// "Assertion failure" naming this unit and the line of the refused step.
[[noreturn]] void RaiseAssertion(int line);
// "Listener not registered" with the call stack at ERROR.
void ReportNotRegistered();
// Logs the exception and hands it to the application's exception handling.
void HandleListenerException(const std::exception_ptr& e);

inline constexpr int kRegisterLine = 24;
inline constexpr int kUnregisterLine = 29;
inline constexpr int kNotifyLine = 37;
}  // namespace safe_notifications

template <class TListener>
struct TSafeNotifications {
    std::vector<TListener> items;  // in registration order
    bool notifying = false;

    void RegisterListener(const TListener& listener) {
        if (notifying) safe_notifications::RaiseAssertion(safe_notifications::kRegisterLine);
        items.push_back(listener);
    }

    // Removes the first equal entry; false, after logging, when there is none.
    bool UnregisterListener(const TListener& listener) {
        if (notifying) safe_notifications::RaiseAssertion(safe_notifications::kUnregisterLine);
        for (auto it = items.begin(); it != items.end(); ++it)
            if (*it == listener) {
                items.erase(it);
                return true;
            }
        safe_notifications::ReportNotRegistered();
        return false;
    }

    // Calls caller(listener) for each listener in order.
    template <class TCaller>
    void Notify(TCaller&& caller) {
        if (notifying) safe_notifications::RaiseAssertion(safe_notifications::kNotifyLine);
        notifying = true;
        struct TClear {
            bool& flag;
            ~TClear() { flag = false; }
        } clear{notifying};
        size_t count = items.size();
        for (size_t i = 0; i < count;) {
            try {
                // A copy: the handler below may run an event loop, and the entry is erased.
                const TListener listener = items[i];
                caller(listener);
                ++i;
            } catch (...) {
                const std::exception_ptr e = std::current_exception();
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
                --count;
                safe_notifications::HandleListenerException(e);
            }
        }
    }
};

}  // namespace kiv
