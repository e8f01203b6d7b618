// A host wait window for tests that need one present (a lost connection is taken up again only with
// a window) but show nothing: Show waits on the state until the wait is over, as the library would
// wait without a window, and counts the waits shown.
#pragma once

#include <atomic>

#include "HostManagers.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivtest {

class WaitingNotifyWindow : public Uncounted<kiv::INotifyWindow> {
public:
    void Show(kiv::IWaitState* state, const char*) noexcept override {
        shown.fetch_add(1);
        while (state && state->GetState() != 0) state->Wait(50);
    }
    void CreateTask(kiv::ITaskWindow** task) noexcept override {
        if (task) *task = nullptr;
    }
    void WaitCursorEnter() noexcept override {}
    void WaitCursorLeave() noexcept override {}

    std::atomic<int> shown{0};
};

}  // namespace kivtest
