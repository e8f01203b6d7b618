// The alert routines every window of the client reports through. Only the error alert is here so
// far; a hook takes the alerts in place of the message box (tests, non-interactive runs).
#pragma once

#include <functional>
#include <string>

namespace kiv {

// An error box with the text (UTF-8) and, when not empty, the details.
void AlertError(const std::string& text, const std::string& details = {});

// Takes every alert instead of the box while set; an empty hook restores the box.
using TAlertHook = std::function<void(const std::string& text, const std::string& details)>;
void SetAlertHook(TAlertHook hook);

}  // namespace kiv
