// A test program's own global operator new, which counts every allocation, keeps the largest, and
// refuses the ones of at least a set size as running out of memory would. It replaces the C++
// library's for the whole program; the programs of the suites that look at allocations link
// CountingAllocations.cpp.
#pragma once

#include <atomic>
#include <cstddef>

namespace kivtest {

// How many allocations the program made, and the largest one asked for since it was last reset.
extern std::atomic<std::size_t> gAllocations;
extern std::atomic<std::size_t> gLargestAllocation;
// Allocations of at least this many bytes throw std::bad_alloc while it is below SIZE_MAX.
extern std::atomic<std::size_t> gFailFrom;

}  // namespace kivtest
