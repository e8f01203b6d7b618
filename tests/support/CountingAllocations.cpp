/*
 * Routes the whole program's operator new and delete to malloc and free, with new checking the
 * size limit and updating the shared atomic counters on the way.
 */
#include "CountingAllocations.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace kivtest {

std::atomic<std::size_t> gAllocations{0};
std::atomic<std::size_t> gLargestAllocation{0};
std::atomic<std::size_t> gFailFrom{SIZE_MAX};

}  // namespace kivtest

void* operator new(std::size_t n) {
    // Comes before the counters, so a refused request is neither counted nor kept as the largest.
    if (n >= kivtest::gFailFrom.load(std::memory_order_relaxed)) throw std::bad_alloc();
    kivtest::gAllocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t largest = kivtest::gLargestAllocation.load(std::memory_order_relaxed);
    // A failed exchange reloads largest, so the loop ends when another thread has stored n or
    // more.
    while (n > largest && !kivtest::gLargestAllocation.compare_exchange_weak(largest, n, std::memory_order_relaxed)) {
    }
    // malloc(0) may return null, which would pass for running out of memory.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
