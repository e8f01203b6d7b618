/*
 * Reports the allocated total from an installed source when there is one, else from the heap's
 * memory manager; one mutex guards both reading and replacing the source.
 */
#include "kivnet/datasources/loads/HostAllocatedTotal.h"

#include <mutex>
#include <utility>

#include "kivnet/adt/memory/Heap.h"
#include "rtl/intf/net/ExpMM_intf.h"

namespace kivnet {
namespace {

std::mutex& SourceLock() {
    static std::mutex lock;
    return lock;
}
std::function<uint32_t()>& Source() {
    static std::function<uint32_t()> source;
    return source;
}

}  // namespace

uint32_t HostAllocatedTotal() {
    {
        std::lock_guard<std::mutex> hold(SourceLock());
        // Called with the lock held, so a source that calls either function here would deadlock.
        if (Source()) return Source()();
    }
    kiv::IMemoryManager* manager = adt::HeapMemoryManager();
    return manager ? static_cast<uint32_t>(manager->GetAllocatedTotal()) : 0;
}

void SetHostAllocatedTotalSource(std::function<uint32_t()> source) {
    std::lock_guard<std::mutex> hold(SourceLock());
    Source() = std::move(source);
}

}  // namespace kivnet
