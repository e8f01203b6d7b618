/*
 * Supplies the rules and services that local sorts share: the order of NULLs and 8-bit texts, a
 * cancellable progress task and a memory limit. The comparison functions keep no state, and a
 * SortTask without a window turns its calls into no-ops.
 */
#include "kivnet/rowsets/sort/SortSupport.h"

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/CodePages.h"
#include "kivnet/adt/memory/Heap.h"
#include "rtl/intf/net/ExpMM_intf.h"

namespace kivnet {

NullSortOrder DefaultNullSortOrder() noexcept { return {2, &adt::CompareTextCaseless}; }

int CompareNulls(int32_t mode, bool aNull, bool bNull, bool ascending) noexcept {
    // Callers pass at least one NULL, so equal flags mean that both are.
    if (aNull == bNull) return 0;
    // Of a against b with the NULL as the larger value.
    const int nullLarger = aNull ? 1 : -1;
    // For a NULL a against a value b, mode 0 gives 1 ascending and -1 descending, mode 1 the
    // reverse, and other modes 1 both ways.
    switch (mode) {
        case 0: return ascending ? nullLarger : -nullLarger;
        case 1: return ascending ? -nullLarger : nullLarger;
        default: return nullLarger;
    }
}

int CompareTexts(const NullSortOrder& order, const char* a, const char* b) noexcept {
    return order.compare_text ? order.compare_text(a, b) : adt::CompareTextCaseless(a, b);
}

SortTask::SortTask(kiv::INotifyWindow* window) {
    if (!window) return;
    window->CreateTask(task_.Put());
    if (!task_) return;
    task_->SetCaption("Сортировка записей источника");
    task_->SetText("локальная сортировка");
    task_->Activate(true, false);
}

void SortTask::CheckCancelled() const {
    if (task_ && task_->IsCancelled() != 0) throw CancelSort();
}

void SortTask::SetRange(int32_t count) const noexcept {
    if (task_) task_->SetProgressRange(0, count);
}

void SortTask::SetPosition(int32_t position) const noexcept {
    if (task_) task_->SetProgressPos(position);
}

void TestSortMemory(uint32_t collected) {
    // Zero is a multiple of every step, hence its own test. The total is asked for at 10000, 20000
    // and so on.
    if (collected == 0 || collected % kSortMemoryTestStep != 0) return;
    kiv::IMemoryManager* manager = adt::HeapMemoryManager();
    // The host gives the total cut to 32 bits.
    const uint32_t total = manager ? static_cast<uint32_t>(manager->GetAllocatedTotal()) : 0;
    if (total > kSortMemoryLimit) throw adt::Exception("Недостаточно памяти для сортировки источника");
}

}  // namespace kivnet
