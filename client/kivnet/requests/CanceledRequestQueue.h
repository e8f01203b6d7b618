// The wire numbers of requests the server is to drop, in the order they were added, each with the
// route of the connection that carried its request: only that connection's sending thread sends
// it, since no other server knows the number. Guarded by the queue lock.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/adt/memory/Heap.h"
#include "kivnet/requests/RequestRoute.h"

namespace adt {
class StringBuilder;
}

namespace kivnet {

class CanceledRequestQueue {
public:
    void Add(uint32_t wireNumber, uint32_t route);
    // The first number for the route (kAnyRoute: any), removed; 0 when there is none.
    uint32_t Get(uint32_t route = kAnyRoute);
    // Whether a number waits to go out on the route.
    bool HasFor(uint32_t route);
    explicit operator bool();
    // The numbers, unsigned decimal, separated by ",".
    void GetDebugInfo(adt::StringBuilder& text);
    uint32_t Capacity() const noexcept { return static_cast<uint32_t>(numbers_.capacity()); }

private:
    struct Cancel {
        uint32_t number;
        uint32_t route;
    };
    std::vector<Cancel, adt::HeapAllocator<Cancel>> numbers_;
};

CanceledRequestQueue& CanceledRequests();

}  // namespace kivnet
