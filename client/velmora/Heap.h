// The host's services kept by the library. Its own objects take their memory from the host's manager ("js"), so that
// the host's reports count them. The engine's heap is its own.
#pragma once

#include <cstddef>

#include "rtl/intf/net/ExpMM_intf.h"

namespace kiv {
class IHostUtils;
}

namespace velmora {

void SetMemoryManager(kiv::IMemoryManager* manager) noexcept;
// The host's string services, held for the life of the process. The engine formats its numbers
// itself and calls none of them.
void SetHostUtils(kiv::IHostUtils* utils) noexcept;

// Objects of classes derived from this one live on the host's manager (the process heap before
// the library is started).
class THeapObject {
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;
};

}  // namespace velmora
