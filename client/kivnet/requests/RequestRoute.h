// Which connection a request goes on. A server runs each request under the login of the connection
// that carried it, so with two sessions open in one process a request made through one session must
// never leave on the other's connection. Every connection has a route number of its own; a request
// made while a session's route is current on the thread is bound to it, any other request (the
// process-wide caches' background work) is bound by the first sending thread that takes it.
#pragma once

#include <cstdint>

namespace kivnet {

// No connection chosen yet.
inline constexpr uint32_t kAnyRoute = 0;

// Whether what acts on a route (kAnyRoute: on all) acts on a request bound to the other: its own
// requests, and those not bound yet.
constexpr bool RouteTakes(uint32_t route, uint32_t bound) noexcept {
    return route == kAnyRoute || bound == kAnyRoute || bound == route;
}

// A route number not given out before in this process (never kAnyRoute).
uint32_t NewRequestRoute() noexcept;

// A route is open while its connection's I/O threads run; a request posted on a closed route fails
// at once instead of waiting for a sending thread that will never come. kAnyRoute is open while
// any route is: a request not bound to a connection waits only while some sending thread may
// take it.
// At most kMaxOpenRoutes routes are open at once: OpenRoute answers false beyond that.
inline constexpr int kMaxOpenRoutes = 64;
bool OpenRoute(uint32_t route) noexcept;
void CloseRoute(uint32_t route) noexcept;
bool RouteOpen(uint32_t route) noexcept;
// Whether any connection's route is open.
bool AnyRouteOpen() noexcept;

// The route that requests made on this thread now are bound to.
uint32_t CurrentRequestRoute() noexcept;

// Makes a route current on this thread for its life; scopes nest.
class RequestRouteScope {
public:
    explicit RequestRouteScope(uint32_t route) noexcept;
    RequestRouteScope(const RequestRouteScope&) = delete;
    RequestRouteScope& operator=(const RequestRouteScope&) = delete;
    ~RequestRouteScope();

private:
    uint32_t previous_;
};

}  // namespace kivnet
