// The sort of every local-sort driver: a quicksort around the middle element whose ranges of at
// most 7 elements are finished by insertion; it reports how far it got, for the task's progress.
#pragma once

#include <cstdint>
#include <utility>

namespace kivnet {

constexpr int32_t kInsertionSortRange = 7;

namespace detail {

template <class T, class Less>
void InsertionSort(T* items, int32_t left, int32_t right, Less& less) {
    for (int32_t k = left + 1; k <= right; ++k)
        for (int32_t m = k; m > left && less(items[m], items[m - 1]); --m) std::swap(items[m], items[m - 1]);
}

template <class T, class Less, class Progress>
void QuickSortRange(T* items, int32_t left, int32_t right, Less& less, Progress& progress) {
    while (right - left + 1 > kInsertionSortRange) {
        int32_t i = left;
        int32_t j = right;
        const T pivot = items[left + (right - left) / 2];
        do {
            // The bounds hold for any comparer, a consistent one never needs them.
            while (i < right && less(items[i], pivot)) progress(++i);
            while (j > left && less(pivot, items[j])) --j;
            if (i <= j) {
                if (i != j) std::swap(items[i], items[j]);
                progress(++i);
                --j;
            }
        } while (i <= j);
        if (left < j) QuickSortRange(items, left, j, less, progress);
        left = i;
    }
    InsertionSort(items, left, right, less);
    progress(right + 1);
}

}  // namespace detail

// Sorts items[0, count) by less (a strict order: true when a comes before b); progress(position)
// hears the number of elements before the left index whenever that advances and the end of each
// finished range.
template <class T, class Less, class Progress>
void LocalQuickSort(T* items, int32_t count, Less&& less, Progress&& progress) {
    if (count < 2) return;
    detail::QuickSortRange(items, 0, count - 1, less, progress);
}

}  // namespace kivnet
