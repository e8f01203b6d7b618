// The memory manager that the host hands to outside libraries (the network library, the script
// run time, the spell checker): every byte they allocate comes from the host's process heap through
// it, so the host can count each client's memory. Header-only: kivnet includes it without linking
// kivrtl.
#pragma once

#include <cstdint>

#include "rtl/intf/ComBase.h"

namespace kiv {

// No identity of its own: it is handed over as a plain interface pointer and never asked for.
// Sizes are 32-bit like the blocks of every client; a manager is never freed through its
// references (AddRef and Release answer 1) and is called from any thread.
class IMemoryManager : public IUnknown {
public:
    virtual void* GetMem(int32_t size) noexcept = 0;
    // Zero-filled; size 0 gives an empty block.
    virtual void* AllocMem(int32_t size) noexcept = 0;
    // Nil p allocates; size 0 releases p and answers nil; nil for a non-nil p on failure leaves
    // p valid.
    virtual void* ReallocMem(void* p, int32_t size) noexcept = 0;
    // Freeing nil does nothing.
    virtual void FreeMem(void* p) noexcept = 0;
    // The usable size of the block as the process heap reports it; -1 for nil.
    virtual int32_t GetMemSize(void* p) noexcept = 0;
    // The bytes allocated in the whole process heap, cut to 32 bits.
    virtual int32_t GetAllocatedTotal() noexcept = 0;

protected:
    ~IMemoryManager() = default;
};

}  // namespace kiv
