/*
 * Hands out route numbers, keeps the open ones in a fixed table of atomic slots, and holds each
 * thread's current route in a thread-local. The table needs no lock, because a slot is claimed or
 * freed by compare-and-exchange.
 */
#include "kivnet/requests/RequestRoute.h"

#include <atomic>

namespace kivnet {
namespace {

std::atomic<uint32_t> g_lastRoute{kAnyRoute};
thread_local uint32_t t_route = kAnyRoute;
// The open routes; kAnyRoute marks a free slot.
std::atomic<uint32_t> g_open[kMaxOpenRoutes];

}  // namespace

bool OpenRoute(uint32_t route) noexcept {
    if (route == kAnyRoute || RouteOpen(route)) return true;
    for (std::atomic<uint32_t>& slot : g_open) {
        // Set afresh for each slot, because a failed exchange overwrites it with the value found
        // there.
        uint32_t free = kAnyRoute;
        if (slot.compare_exchange_strong(free, route)) return true;
    }
    return false;
}

void CloseRoute(uint32_t route) noexcept {
    if (route == kAnyRoute) return;
    for (std::atomic<uint32_t>& slot : g_open) {
        uint32_t open = route;
        slot.compare_exchange_strong(open, kAnyRoute);
    }
}

bool RouteOpen(uint32_t route) noexcept {
    if (route == kAnyRoute) return AnyRouteOpen();
    for (const std::atomic<uint32_t>& slot : g_open)
        if (slot.load() == route) return true;
    return false;
}

bool AnyRouteOpen() noexcept {
    for (const std::atomic<uint32_t>& slot : g_open)
        if (slot.load() != kAnyRoute) return true;
    return false;
}

// fetch_add returns the old value, so the first route is 0 + 1 = 1, distinct from kAnyRoute.
uint32_t NewRequestRoute() noexcept { return g_lastRoute.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t CurrentRequestRoute() noexcept { return t_route; }

RequestRouteScope::RequestRouteScope(uint32_t route) noexcept : previous_(t_route) { t_route = route; }

// Restores what the constructor found, so nested scopes must end in reverse order and on the
// thread that opened them.
RequestRouteScope::~RequestRouteScope() { t_route = previous_; }

}  // namespace kivnet
