// The host's wait window as the handler of the request waits: the process keeps one, which every
// session's SetNotifyWindow replaces, so that a request of any session that waits long shows the
// window of the host that set it last.
#pragma once

#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// Makes window the handler of the request waits (nil: none). A window that another call replaced
// already is not removed by clearing an older one.
void SetHostWaitWindow(kiv::INotifyWindow* window) noexcept;
void ClearHostWaitWindow(kiv::INotifyWindow* window) noexcept;
// The window now set, with a reference of the caller's; nil when none.
kiv::ComPtr<kiv::INotifyWindow> HostWaitWindow() noexcept;

}  // namespace kivnet
