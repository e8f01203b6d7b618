// The host's memory managers for outside libraries ("net", "js", "hsp"): each counts the bytes
// and blocks its client holds in the process heap, and the reports here show them beside the
// process totals. The unit installs its memory-pressure report into the client log.
//
// The process heap is glibc's: its figures come from mallinfo2() (bytes in use, reserved address
// space, bookkeeping), and the block total is the sum of our own managers' counts, since glibc
// keeps no count of the blocks in use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

class IMemoryManager;

struct TMemoryUsage {
    std::string name;
    uint32_t used = 0;   // bytes
    uint32_t count = 0;  // blocks
};

// A counted manager over the process heap; it lives until the process ends.
IMemoryManager* CreateMemoryManager(const std::string& name);
// Wraps a manager so that every operation is recorded in fileName + ".heaptrace".
IMemoryManager* TracedMemoryManager(IMemoryManager* manager, const std::string& fileName);
// Flushes and closes every trace file; later events are written straight to their file.
void CloseTracedMemoryManagers();

// One entry per manager, in creation order.
std::vector<TMemoryUsage> GetMemoryUsages();

// The bytes that the script engine holds of its own; nil unless a script engine assigns it.
using TGetAllScriptsMemoryUsage = uint32_t (*)();
extern TGetAllScriptsMemoryUsage GetAllScriptsMemoryUsage;

// The process heap's figures, replaceable so that tests can decide them.
struct TProcessHeapState {
    int64_t allocated = 0;  // bytes in use
    int64_t overhead = 0;   // the heap's own bookkeeping
    int64_t reserved = 0;   // address space taken from the system
    int64_t blocks = 0;     // blocks in use
};
using TProcessHeapStateSource = TProcessHeapState (*)();
// Nil restores the figures of the process heap.
void SetProcessHeapStateSource(TProcessHeapStateSource source);

int64_t MemoryManager_Usage();
int64_t GetMemoryUsageNumber();
// (allocated + overhead) in MiB with three decimals.
std::string GetMemoryUsageForStatusbar();
// "total: …k/…", then each manager, then "os: …k", with the separator between items.
std::string GetMemoryUsageString(char separator);
// From 640 MiB of reserved address space on: the one-line report with plain numbers, at most
// size characters, and its length; below that nothing is written and the answer is 0.
int IsMemoryPressuredReport(char* buffer, uint32_t size);
std::string GetMemoryUsageDetailedString();

}  // namespace kiv
