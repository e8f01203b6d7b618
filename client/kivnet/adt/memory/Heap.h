// The library's one heap: the host's memory manager. Every block the library's own types hand out
// carries a guard header in front of it, so a damaged or foreign block is recognised (and reported)
// before it goes back to the host. A shared library cannot own the process's malloc or the global
// operator new, so the heap covers the library's types (HeapObject), its strings and containers,
// and the standard containers given a HeapAllocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace kiv {
class IMemoryManager;
}

namespace adt {

// In front of every block of the heap. The guard holds the header's own address while the block
// is sound; size is what the caller asked for.
struct HeapBlockHeader {
    HeapBlockHeader* guard;
    size_t size;

    bool IsSound() const noexcept { return guard == this; }
    void* Data() noexcept { return this + 1; }
};
static_assert(sizeof(HeapBlockHeader) == 16, "the header keeps the host's 16-byte alignment");

// Takes one reference on the host's manager, which serves every later allocation; the reference
// is never released. Answers the manager used before (not released either). Until a host hands
// its manager over (tests, tools), the process heap serves.
kiv::IMemoryManager* SetHeapMemoryManager(kiv::IMemoryManager* manager) noexcept;
kiv::IMemoryManager* HeapMemoryManager() noexcept;

// The heap hook. Nil means no memory (or a request too big for the host's 32-bit sizes).
void* HeapHookAlloc(size_t size) noexcept;
// count elements of size bytes, all zero; a size of 0 counts as 1.
void* HeapHookAllocZeroed(size_t count, size_t size) noexcept;
// Resizes to count x size bytes, the grown part zeroed; nil block allocates. On nil the old block
// stays valid. A damaged block is reported and left alone; a fresh zeroed block takes its place.
void* HeapHookRealloc(void* block, size_t count, size_t size) noexcept;
// A damaged block is reported and not freed.
void HeapHookFree(void* block) noexcept;
// The header of a sound block; nil for nil, and for a damaged block after reporting it.
HeapBlockHeader* HeapHookBlockHeader(void* block) noexcept;

// Writes "heap corruption errorInHeapHook" to the library log at the error level.
void ReportHeapCorruption() noexcept;

// The allocation operator: the hook, then the new-handler, then std::bad_alloc.
void* HeapNew(size_t size);
void* HeapNewZeroed(size_t count, size_t size);
// HeapHookRealloc that throws std::bad_alloc instead of answering nil (the block stays valid).
void* HeapRenew(void* block, size_t size);
inline void HeapDelete(void* block) noexcept { HeapHookFree(block); }

// Objects of classes derived from this live on the heap.
struct HeapObject {
    static void* operator new(size_t size) { return HeapNew(size); }
    static void operator delete(void* block) noexcept { HeapHookFree(block); }
};

// For standard containers whose memory should come from the host.
template <class T>
struct HeapAllocator {
    using value_type = T;

    HeapAllocator() noexcept = default;
    template <class U>
    HeapAllocator(const HeapAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(HeapNew(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept { HeapHookFree(p); }

    template <class U>
    friend bool operator==(const HeapAllocator&, const HeapAllocator<U>&) noexcept {
        return true;
    }
};

}  // namespace adt
