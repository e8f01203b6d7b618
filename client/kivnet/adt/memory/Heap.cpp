#include "kivnet/adt/memory/Heap.h"

#include <malloc.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "kivnet/adt/hooks/LogHook.h"
#include "rtl/intf/net/ExpMM_intf.h"

namespace adt {
namespace {

constexpr size_t kHeader = sizeof(HeapBlockHeader);
constexpr size_t kLargest = static_cast<size_t>(INT32_MAX) - kHeader;

// Serves until the host hands its manager over: the process heap, uncounted.
class ProcessHeap final : public kiv::IMemoryManager {
public:
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override {
        *out = iid == kiv::IUnknown::IID ? static_cast<kiv::IUnknown*>(this) : nullptr;
        return *out ? kiv::S_OK : kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void* GetMem(int32_t size) noexcept override { return std::malloc(static_cast<size_t>(size)); }
    void* AllocMem(int32_t size) noexcept override { return std::calloc(1, static_cast<size_t>(size)); }
    void* ReallocMem(void* p, int32_t size) noexcept override {
        if (size == 0) {
            std::free(p);
            return nullptr;
        }
        return std::realloc(p, static_cast<size_t>(size));
    }
    void FreeMem(void* p) noexcept override { std::free(p); }
    int32_t GetMemSize(void* p) noexcept override { return p ? static_cast<int32_t>(malloc_usable_size(p)) : -1; }
    int32_t GetAllocatedTotal() noexcept override { return static_cast<int32_t>(mallinfo2().uordblks); }
};

constinit ProcessHeap processHeap;
constinit std::atomic<kiv::IMemoryManager*> manager{&processHeap};

kiv::IMemoryManager& Manager() noexcept { return *manager.load(std::memory_order_acquire); }

// count x size, or a value above kLargest when it overflows.
size_t Product(size_t count, size_t size) noexcept {
    size_t n;
    return __builtin_mul_overflow(count, size, &n) ? SIZE_MAX : n;
}

void* Seal(void* raw, size_t n) noexcept {
    auto* header = static_cast<HeapBlockHeader*>(raw);
    header->guard = header;
    header->size = n;
    return header->Data();
}

void* AllocateZeroed(size_t n) noexcept {
    if (n > kLargest) return nullptr;
    void* raw = Manager().AllocMem(static_cast<int32_t>(n + kHeader));
    if (!raw) return nullptr;
    std::memset(raw, 0, n + kHeader);
    return Seal(raw, n);
}

[[noreturn]] void OutOfMemory() {
    if (std::new_handler handler = std::get_new_handler()) handler();
    throw std::bad_alloc();
}

HeapBlockHeader* HeaderOf(void* block) noexcept { return static_cast<HeapBlockHeader*>(block) - 1; }

}  // namespace

kiv::IMemoryManager* SetHeapMemoryManager(kiv::IMemoryManager* next) noexcept {
    next->AddRef();
    return manager.exchange(next, std::memory_order_acq_rel);
}

kiv::IMemoryManager* HeapMemoryManager() noexcept { return &Manager(); }

void* HeapHookAlloc(size_t size) noexcept {
    if (size > kLargest) return nullptr;
    void* raw = Manager().GetMem(static_cast<int32_t>(size + kHeader));
    return raw ? Seal(raw, size) : nullptr;
}

void* HeapHookAllocZeroed(size_t count, size_t size) noexcept {
    return AllocateZeroed(Product(count, size == 0 ? 1 : size));
}

void* HeapHookRealloc(void* block, size_t count, size_t size) noexcept {
    const size_t n = Product(count, size);
    if (!block) return AllocateZeroed(n);
    HeapBlockHeader* header = HeaderOf(block);
    if (!header->IsSound()) {
        // The old bytes cannot be trusted, nor its size: the damage is reported and the block is
        // left where it is.
        ReportHeapCorruption();
        return AllocateZeroed(n);
    }
    if (n > kLargest) return nullptr;
    // The header's size, not the host's block size: bytes beyond what the caller asked for were
    // never written and must come back zeroed as well.
    const size_t old = header->size;
    void* raw = Manager().ReallocMem(header, static_cast<int32_t>(n + kHeader));
    if (!raw) return nullptr;
    auto* data = static_cast<char*>(Seal(raw, n));
    if (old < n) std::memset(data + old, 0, n - old);
    return data;
}

void HeapHookFree(void* block) noexcept {
    if (!block) {
        Manager().FreeMem(nullptr);
        return;
    }
    HeapBlockHeader* header = HeaderOf(block);
    if (!header->IsSound()) {
        ReportHeapCorruption();
        return;
    }
    Manager().FreeMem(header);
}

HeapBlockHeader* HeapHookBlockHeader(void* block) noexcept {
    if (!block) return nullptr;
    HeapBlockHeader* header = HeaderOf(block);
    if (header->IsSound()) return header;
    ReportHeapCorruption();
    return nullptr;
}

void ReportHeapCorruption() noexcept { LogWrite(kLogError, "heap corruption errorInHeapHook"); }

void* HeapNew(size_t size) {
    if (void* p = HeapHookAlloc(size)) return p;
    OutOfMemory();
}

void* HeapNewZeroed(size_t count, size_t size) {
    if (void* p = HeapHookAllocZeroed(count, size)) return p;
    OutOfMemory();
}

void* HeapRenew(void* block, size_t size) {
    if (void* p = HeapHookRealloc(block, size, 1)) return p;
    OutOfMemory();
}

}  // namespace adt
