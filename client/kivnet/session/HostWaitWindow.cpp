/*
 * Holds one reference to a host window behind a mutex and passes the calls of request waits on to
 * it. Setting a window stores it before the handler is registered, and setting nil unregisters the
 * handler before the window is dropped. A wait that still comes in with no window stored does
 * nothing. Each forwarded call takes its own reference and runs outside the mutex, so a long wait
 * in the window does not block a change of window.
 */
#include "kivnet/session/HostWaitWindow.h"

#include <mutex>

#include "kivnet/adt/host/WaitObject.h"
#include "kivnet/requests/RequestSettings.h"

namespace kivnet {

namespace {

// The window is taken with a reference before Show, so a window replaced or cleared on the GUI
// thread while another thread waits in it stays alive until that wait returns.
class WindowHandler final : public adt::WaitHandler {
public:
    void Set(kiv::INotifyWindow* window) noexcept {
        // Declared outside the locked block, so the replaced window's reference is let go after
        // the mutex is free.
        kiv::ComPtr<kiv::INotifyWindow> old;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            old = std::move(window_);
            window_ = kiv::ComPtr<kiv::INotifyWindow>(window);
        }
    }
    void Clear(kiv::INotifyWindow* window) noexcept {
        kiv::ComPtr<kiv::INotifyWindow> old;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (window_.Get() == window) old = std::move(window_);
        }
    }
    kiv::ComPtr<kiv::INotifyWindow> Get() noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        return window_;
    }
    void Show(kiv::IWaitState& state, const char* text) override {
        if (kiv::ComPtr<kiv::INotifyWindow> window = Get()) window->Show(&state, text);
    }
    void WaitCursorEnter() override {
        if (kiv::ComPtr<kiv::INotifyWindow> window = Get()) window->WaitCursorEnter();
    }
    void WaitCursorLeave() override {
        if (kiv::ComPtr<kiv::INotifyWindow> window = Get()) window->WaitCursorLeave();
    }

private:
    std::mutex mutex_;
    kiv::ComPtr<kiv::INotifyWindow> window_;
};

WindowHandler& Handler() noexcept {
    static WindowHandler handler;
    return handler;
}

}  // namespace

void SetHostWaitWindow(kiv::INotifyWindow* window) noexcept {
    if (!window) {
        SetRequestWaitHandler(nullptr);
        Handler().Set(nullptr);
        return;
    }
    Handler().Set(window);
    SetRequestWaitHandler(&Handler());
}

void ClearHostWaitWindow(kiv::INotifyWindow* window) noexcept {
    if (!window) return;
    Handler().Clear(window);
    // Another session's window may still be set; the handler then stays registered.
    if (!Handler().Get()) SetRequestWaitHandler(nullptr);
}

kiv::ComPtr<kiv::INotifyWindow> HostWaitWindow() noexcept { return Handler().Get(); }

}  // namespace kivnet
