// The wire numbers of requests the server is to drop, in the order they were added; the sending
// thread sends them. Guarded by the queue lock.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/adt/Heap.h"

namespace adt {
class StringBuilder;
}

namespace kivnet {

class CanceledRequestQueue {
public:
    void Add(uint32_t wireNumber);
    // The first number, removed; 0 when there is none.
    uint32_t Get();
    explicit operator bool();
    // The numbers, unsigned decimal, separated by ",".
    void GetDebugInfo(adt::StringBuilder& text);
    uint32_t Capacity() const noexcept { return static_cast<uint32_t>(numbers_.capacity()); }

private:
    std::vector<uint32_t, adt::HeapAllocator<uint32_t>> numbers_;
};

CanceledRequestQueue& CanceledRequests();

}  // namespace kivnet
