// What both comparers of a local sort share: how NULL values and 8-bit texts order, the task the
// host's wait window shows while a whole list is sorted (the user may cancel it there), and the
// memory test of the sorts that collect rows.
#pragma once

#include <cstdint>

#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// Ends a sort that the user cancelled; thrown by value, caught by reference.
class CancelSort {};

// The comparison of two zero-terminated 8-bit texts: negative, 0 or positive.
using TextCompare = int (*)(const char* a, const char* b) noexcept;

// How the sorted table's database orders NULL values (mode) and compares 8-bit texts. Mode 0: a
// NULL is the largest value; 1: the smallest; any other: NULLs come last in either direction.
struct NullSortOrder {
    int32_t mode = 2;
    TextCompare compare_text = nullptr;  // nil: the library's byte-weight order
};

// The library's default: mode 2 and the byte-weight order of 8-bit texts.
NullSortOrder DefaultNullSortOrder() noexcept;

// The order of two values of which at least one is NULL, with the direction already applied:
// negative when a comes first. Both NULL: 0.
int CompareNulls(int32_t mode, bool aNull, bool bNull, bool ascending) noexcept;

// Of the comparison of two 8-bit texts by the order's comparer.
int CompareTexts(const NullSortOrder& order, const char* a, const char* b) noexcept;

// The task of a whole-list sort in the host's wait window; empty without a window (or when the
// window gives no task). The task is released with the holder.
class SortTask {
public:
    SortTask() = default;
    // Created with its caption and text and activated (cancellable, not continuable).
    explicit SortTask(kiv::INotifyWindow* window);
    SortTask(const SortTask&) = delete;
    SortTask& operator=(const SortTask&) = delete;

    // Throws CancelSort once the user cancelled.
    void CheckCancelled() const;
    void SetRange(int32_t count) const noexcept;
    void SetPosition(int32_t position) const noexcept;
    explicit operator bool() const noexcept { return task_ != nullptr; }

private:
    kiv::ComPtr<kiv::ITaskWindow> task_;
};

// The limit of the host's allocated total while a sort collects rows.
constexpr uint32_t kSortMemoryLimit = 1572864000u;
// Collected rows between two tests of it.
constexpr uint32_t kSortMemoryTestStep = 10000u;

// Called with the number of rows collected so far: at each multiple of the step, throws
// adt::Exception "Недостаточно памяти для сортировки источника" when the host's allocated total is
// above the limit.
void TestSortMemory(uint32_t collected);

}  // namespace kivnet
