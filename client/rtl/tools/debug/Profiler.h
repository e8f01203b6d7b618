// Per-thread call trees of profiled code: how often each call site ran inside its caller and how
// much time it took. Code opts in by holding the reference EnterProc gives for the length of a
// routine; the network library reports its labelled sections through KivnetEnter/KivnetLeave on
// its own threads. PullStatistics collects every thread's tree without stopping the threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "rtl/intf/ComBase.h"

namespace kiv {

struct TNodeWithKey;

// One profiled call: its totals and its children, found by key with open addressing. A node and
// its two slot arrays (FCapacity keys, then FCapacity children; key nil = free slot) are one
// zero-filled block.
struct TNode {
    struct TTime {
        uint32_t ticks;  // tick count at entry, 0 while the call is not open
        int64_t prfcnt;  // performance counter at entry
    };

    int64_t Time;  // microseconds, summed over the finished calls
    uint32_t Calls;
    TTime FEnTime;
    TNode* FParent;  // nil for the root
    int32_t FCapacity;

    static TNode* Create(TNode* parent, int32_t capacity);
    // Frees the children, recursively, then the node.
    static void Destroy(TNode* node) noexcept;

    const void** Keys() noexcept { return reinterpret_cast<const void**>(this + 1); }
    const void* const* Keys() const noexcept { return reinterpret_cast<const void* const*>(this + 1); }
    TNode** Nodes() noexcept { return reinterpret_cast<TNode**>(reinterpret_cast<char*>(Keys() + FCapacity)); }
    TNode* const* Nodes() const noexcept {
        return reinterpret_cast<TNode* const*>(reinterpret_cast<const char*>(Keys() + FCapacity));
    }

    // The used slots, in slot order.
    std::vector<TNodeWithKey> GetChildren() const;
    // ":" and, per used slot, a blank and the slot's name: the routine's name from the location
    // provider, else the key read as a text of at most 1,024 bytes, else "?" and the key in hex.
    std::string DumpChildren() const;

    struct Deleter {
        void operator()(TNode* node) const noexcept { Destroy(node); }
    };
};
using TNodePtr = std::unique_ptr<TNode, TNode::Deleter>;

struct TNodeWithKey {
    const void* Key;
    TNode* Node;
};

// The name of a key of this process: the routine's name from the location provider, else the key
// read as a text of at most 1,024 bytes, else UnnamedKeyText. Reads memory at the key: only for
// keys the profiler took.
std::string KeyName(const void* key);
// "?" and the key in hex digits: the name of a key nothing names.
std::string UnnamedKeyText(uintptr_t key);

// One thread's tree, detached from the thread.
struct TThreadStat {
    uint32_t ThreadID = 0;
    std::string ThreadName;
    TNodePtr Root;
};

// Enters a call keyed by the caller's code address; releasing the reference leaves it. Keep it
// in a local for the length of the routine:  auto prof = EnterProc();
// The profiler has room for 256 threads. A thread beyond them is logged ("too many Meter-s") at
// its first profiler call and goes unmeasured: it gets nil here, and the calls below do nothing.
[[nodiscard]] ComPtr<IUnknown> EnterProc();
// Nil when objectClass is exactly SkipNodeClass; otherwise as EnterProc. Pass typeid(*object).
[[nodiscard]] ComPtr<IUnknown> EnterTreeNodeProc(const std::type_info& objectClass);
extern const std::type_info* SkipNodeClass;

// A section keyed by the address of its name, a constant zero-terminated ANSI text.
void KivnetEnter(const char* name);
void KivnetLeave();

void SetCurrentThreadName(std::string name);
// true switches the thread's profiling off one level deeper, false one level less; while any
// level is off, entering and leaving do nothing.
void SetCurrentThreadProfilerDisabled(bool disabled);

// One entry per thread that ever profiled; the caller owns the trees. Calls still open are
// measured into the threads' new trees when they end. Pulls from several threads take turns.
std::vector<TThreadStat> PullStatistics();

// The clocks behind the measurement: a millisecond tick count and a fine counter of `frequency`
// units per second, the tick count guarding against counter jumps. Tests replace them before any
// thread profiles.
struct TProfilerClock {
    uint32_t (*tickCount)();
    int64_t (*counter)();
    int64_t frequency;
};
void SetProfilerClock(const TProfilerClock& clock);

}  // namespace kiv
