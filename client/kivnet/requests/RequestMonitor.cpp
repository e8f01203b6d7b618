/*
 * Keeps the current observer in one atomic pointer; the release store pairs with the acquire load,
 * so a thread that sees a monitor also sees it fully constructed.
 */
#include "kivnet/requests/RequestMonitor.h"

#include <atomic>

namespace kivnet {
namespace {

std::atomic<RequestMonitor*> g_monitor{nullptr};

}  // namespace

RequestMonitor* CurrentRequestMonitor() noexcept { return g_monitor.load(std::memory_order_acquire); }
void SetRequestMonitor(RequestMonitor* monitor) noexcept { g_monitor.store(monitor, std::memory_order_release); }

}  // namespace kivnet
