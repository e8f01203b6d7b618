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

// The system's figures that decide whether memory is scarce, replaceable so that tests can decide
// them. Bytes; 0 where a figure is unknown.
struct TSystemMemoryState {
    int64_t total = 0;          // MemTotal of /proc/meminfo
    int64_t available = 0;      // MemAvailable of /proc/meminfo
    int64_t cgroupHigh = -1;    // memory.high of the process's cgroup; -1 when it sets none
    int64_t cgroupCurrent = 0;  // memory.current of that cgroup
    int64_t resident = 0;       // VmRSS of /proc/self/status
    int64_t swapped = 0;        // VmSwap of /proc/self/status
};
using TSystemMemoryStateSource = TSystemMemoryState (*)();
// The figures of this machine and process, the default source.
TSystemMemoryState ReadSystemMemoryState();
// Nil restores the system's own figures.
void SetSystemMemoryStateSource(TSystemMemoryStateSource source);

int64_t MemoryManager_Usage();
int64_t GetMemoryUsageNumber();
// (allocated + overhead) in MiB with three decimals.
std::string GetMemoryUsageForStatusbar();
// "total: …k/…", then each manager, then "os: …k", with the separator between items.
std::string GetMemoryUsageString(char separator);
// Memory is scarce when the system's available memory is under 5 % of its total, or when the
// process's cgroup uses more than its memory.high. Then: the one-line report with plain numbers,
// the process's resident and swapped sizes and which of the two holds ("available: 3% of 8000000k"
// or "cgroup: 900000k over memory.high 800000k"), at most size characters, and its length;
// otherwise nothing is written and the answer is 0.
int IsMemoryPressuredReport(char* buffer, uint32_t size);
std::string GetMemoryUsageDetailedString();

}  // namespace kiv
