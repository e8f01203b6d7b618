#include "velmora/Heap.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>

namespace velmora {

namespace {
std::atomic<kiv::IMemoryManager*> gManager{nullptr};
std::atomic<kiv::IHostUtils*> gHostUtils{nullptr};

// Each block says which heap it came from, so that one freed after the manager changed still goes
// back to its own.
struct alignas(std::max_align_t) BlockHeader {
    kiv::IMemoryManager* manager;
};
}  // namespace

void SetMemoryManager(kiv::IMemoryManager* manager) noexcept { gManager.store(manager); }
void SetHostUtils(kiv::IHostUtils* utils) noexcept { gHostUtils.store(utils); }

void* THeapObject::operator new(std::size_t size) {
    const std::size_t total = size + sizeof(BlockHeader);
    kiv::IMemoryManager* manager = gManager.load();
    void* block = nullptr;
    if (manager && total <= static_cast<std::size_t>(INT32_MAX))
        block = manager->GetMem(static_cast<int32_t>(total));
    else
        block = std::malloc(total);
    if (!block) throw std::bad_alloc();
    static_cast<BlockHeader*>(block)->manager = manager;
    return static_cast<BlockHeader*>(block) + 1;
}

void THeapObject::operator delete(void* p) noexcept {
    if (!p) return;
    BlockHeader* block = static_cast<BlockHeader*>(p) - 1;
    if (block->manager)
        block->manager->FreeMem(block);
    else
        std::free(block);
}

}  // namespace velmora
