/*
 * Keeps cancelled wire numbers in a vector, oldest first, for the sending threads to pick up. Add
 * appends, and Get removes the number it answers, so each entry goes out once; RouteTakes decides
 * which entries a route may have. The methods here each enter the queue lock.
 */
#include "kivnet/requests/CanceledRequestQueue.h"

#include <algorithm>

#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/requests/RequestLocks.h"

namespace kivnet {
namespace {

adt::StaticObject<CanceledRequestQueue> g_canceled(adt::StaticOrder::CancelledRequests);

}  // namespace

CanceledRequestQueue& CanceledRequests() { return *g_canceled; }

void CanceledRequestQueue::Add(uint32_t wireNumber, uint32_t route) {
    adt::MutexLock lock(QueueLock(), "CanceledRequestQueue::Add");
    // Grows to 2n + 8 places when full: a reserve for 8 from empty, then for 24, then for 56.
    if (numbers_.size() == numbers_.capacity())
        numbers_.reserve(std::max(numbers_.size() + 1, 2 * numbers_.size() + 8));
    numbers_.push_back(Cancel{wireNumber, route});
}

uint32_t CanceledRequestQueue::Get(uint32_t route) {
    adt::MutexLock lock(QueueLock(), "CanceledRequestQueue::Get");
    // Searching from the front gives the oldest match. With 5, 6, 7 queued and only 6 fitting the
    // route, 6 is taken and 5, 7 keep their order.
    const auto found =
        std::find_if(numbers_.begin(), numbers_.end(), [route](const Cancel& c) { return RouteTakes(route, c.route); });
    if (found == numbers_.end()) return 0;
    // Copied first, since erase invalidates the iterator.
    const uint32_t number = found->number;
    numbers_.erase(found);
    return number;
}

bool CanceledRequestQueue::HasFor(uint32_t route) {
    adt::MutexLock lock(QueueLock(), "CanceledRequestQueue::HasFor");
    return std::any_of(numbers_.begin(), numbers_.end(),
                       [route](const Cancel& c) { return RouteTakes(route, c.route); });
}

CanceledRequestQueue::operator bool() {
    adt::MutexLock lock(QueueLock(), "CanceledRequestQueue::operator bool");
    return !numbers_.empty();
}

void CanceledRequestQueue::GetDebugInfo(adt::StringBuilder& text) {
    adt::MutexLock lock(QueueLock(), "CanceledRequestQueue::GetDebugInfo");
    for (size_t i = 0; i < numbers_.size(); ++i) {
        if (i) text.Append(",");
        text.AppendUnsigned(numbers_[i].number);
    }
}

}  // namespace kivnet
