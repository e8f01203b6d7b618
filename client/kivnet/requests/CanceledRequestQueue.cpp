#include "kivnet/requests/CanceledRequestQueue.h"

#include <algorithm>

#include "kivnet/adt/StaticObjects.h"
#include "kivnet/adt/StringBuilder.h"
#include "kivnet/requests/RequestLocks.h"

namespace kivnet {
namespace {

adt::StaticObject<CanceledRequestQueue> g_canceled(adt::StaticOrder::CancelledRequests);

}  // namespace

CanceledRequestQueue& CanceledRequests() { return *g_canceled; }

void CanceledRequestQueue::Add(uint32_t wireNumber) {
    adt::MutexLock lock(QueueLock(), "CanceledRequestQueue::Add");
    if (numbers_.size() == numbers_.capacity())
        numbers_.reserve(std::max(numbers_.size() + 1, 2 * numbers_.size() + 8));
    numbers_.push_back(wireNumber);
}

uint32_t CanceledRequestQueue::Get() {
    adt::MutexLock lock(QueueLock(), "CanceledRequestQueue::Get");
    if (numbers_.empty()) return 0;
    const uint32_t first = numbers_.front();
    numbers_.erase(numbers_.begin());
    return first;
}

CanceledRequestQueue::operator bool() {
    adt::MutexLock lock(QueueLock(), "CanceledRequestQueue::operator bool");
    return !numbers_.empty();
}

void CanceledRequestQueue::GetDebugInfo(adt::StringBuilder& text) {
    adt::MutexLock lock(QueueLock(), "CanceledRequestQueue::GetDebugInfo");
    for (size_t i = 0; i < numbers_.size(); ++i) {
        if (i) text.Append(",");
        text.AppendUnsigned(numbers_[i]);
    }
}

}  // namespace kivnet
