#include "rtl/tools/debug/Profiler.h"

#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "platform/text/CodePages.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/collections/ZvCollections.h"

namespace kiv {

const std::type_info* SkipNodeClass = nullptr;

namespace {

constexpr int32_t kNodeCapacity = 7;
constexpr int kMaxMeters = 256;

uint32_t SystemTickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int64_t SystemCounter() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

TProfilerClock gClock = {SystemTickCount, SystemCounter, 1000000000};

// The slot of key in node: where it sits, or the free slot where it belongs; -1 when the map is
// full without it.
int FindSlot(const TNode* node, const void* key) {
    const int32_t capacity = node->FCapacity;
    const void* const* keys = node->Keys();
    const int start = static_cast<int>(reinterpret_cast<uintptr_t>(key) % static_cast<uintptr_t>(capacity));
    int i = start;
    do {
        if (keys[i] == key || keys[i] == nullptr) return i;
        i = (i + 1) % capacity;
    } while (i != start);
    return -1;
}

// The key under which parent holds child.
const void* KeyOf(const TNode* parent, const TNode* child) {
    for (int32_t i = 0; i < parent->FCapacity; ++i)
        if (parent->Keys()[i] && parent->Nodes()[i] == child) return parent->Keys()[i];
    return nullptr;
}

void PutChild(TNode* parent, const void* key, TNode* child) {
    const int slot = FindSlot(parent, key);
    KIV_ASSERT(slot >= 0 && parent->Keys()[slot] == nullptr);
    parent->Keys()[slot] = key;
    parent->Nodes()[slot] = child;
}

// A copy of node without time or calls, its entry time kept, entered in a copy of its parent made
// the same way, up to a fresh root: the calls still open, ready to be measured when they end.
TNode* CopyOpenPath(const TNode* node) {
    if (!node->FParent) return TNode::Create(nullptr, kNodeCapacity);
    TNode* parentCopy = CopyOpenPath(node->FParent);
    TNode* copy = TNode::Create(parentCopy, kNodeCapacity);
    copy->FEnTime = node->FEnTime;
    const void* key = KeyOf(node->FParent, node);
    KIV_ASSERT(key != nullptr);
    PutChild(parentCopy, key, copy);
    return copy;
}

// The text at p, when readable memory holds a zero within its first 1,024 bytes.
bool ReadShortText(const void* p, std::string& text) {
    char buffer[1025];
    iovec local{buffer, sizeof buffer};
    iovec remote{const_cast<void*>(p), sizeof buffer};
    // Reading through the kernel gives a short count instead of a fault at the end of a mapping.
    const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got <= 0) return false;
    const void* zero = std::memchr(buffer, 0, static_cast<size_t>(got));
    if (!zero) return false;
    text = AnsiToString(std::string_view(buffer, static_cast<size_t>(static_cast<const char*>(zero) - buffer)));
    return true;
}


// One thread's profiler. Only its own thread changes the tree, except a pull, which replaces the
// tree either on the thread itself or under FMutex, which the thread holds during every
// outermost profiled call. Meters live until the process ends.
class TMeter final : public IUnknown {
public:
    explicit TMeter(uint32_t threadId) : FThreadID(threadId) {
        FRoot = TNode::Create(nullptr, kNodeCapacity);
        FCurr = FRoot;
    }
    TMeter(const TMeter&) = delete;
    TMeter& operator=(const TMeter&) = delete;

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == IUnknown::IID) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Taking a reference enters a call keyed by the taker's code address; dropping one leaves it.
    [[gnu::noinline]] uint32_t AddRef() noexcept override {
        try {
            Enter(__builtin_return_address(0));
        } catch (...) {
        }
        return 1;
    }
    uint32_t Release() noexcept override {
        Leave();
        return 1;
    }

    void Enter(const void* key) {
        if (FDisables > 0) return;
        if (FDepth == 0) FMutex.lock();
        TNode* child;
        try {
            child = Child(key);
        } catch (...) {
            if (FDepth == 0) FMutex.unlock();
            throw;
        }
        ++FDepth;
        child->FEnTime = {gClock.tickCount(), gClock.counter()};
        FCurr = child;
        if (FPullState.load(std::memory_order_acquire) == kPullRequested) PullNow();
    }

    void Leave() noexcept {
        // A leave without its enter (or one that was switched off) finds no open call.
        if (FDisables > 0 || FDepth == 0) return;
        TNode* node = FCurr;
        ++node->Calls;
        const int64_t counted = static_cast<int64_t>(static_cast<__int128>(gClock.counter() - node->FEnTime.prfcnt) *
                                                     1000000 / gClock.frequency);
        const int64_t ticked =
            static_cast<int64_t>(static_cast<uint32_t>(gClock.tickCount() - node->FEnTime.ticks)) * 1000;
        node->Time += counted < 0 || counted > ticked + 32000 ? ticked : counted;
        node->FEnTime.ticks = 0;
        FCurr = node->FParent;
        if (--FDepth == 0) FMutex.unlock();
    }

    void SetName(std::string name) {
        std::lock_guard lock(FNameMutex);
        FThreadName = std::move(name);
    }
    void SetDisabled(bool disabled) {
        if (disabled)
            ++FDisables;
        else if (FDisables > 0)
            --FDisables;
    }

    // Run by PullStatistics: this thread's tree so far, taken by the thread itself at its next
    // enter while it is inside a profiled call.
    TThreadStat TakeStatistics(const TMeter* ownMeter) {
        TThreadStat stat;
        stat.ThreadID = FThreadID;
        {
            std::lock_guard lock(FNameMutex);
            stat.ThreadName = FThreadName;
        }
        FPullState.store(kPullRequested, std::memory_order_release);
        if (this == ownMeter) {
            PullNow();  // the puller's own thread, which may be inside a profiled call itself
        }
        while (FPullState.load(std::memory_order_acquire) != kPullDone) {
            if (FMutex.try_lock()) {
                if (FPullState.load(std::memory_order_acquire) == kPullRequested) PullNow();
                FMutex.unlock();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        stat.Root.reset(std::exchange(FPulled, nullptr));
        FPullState.store(kPullIdle, std::memory_order_release);
        return stat;
    }

    // Run by the meter's own thread while it waits to pull: inside a profiled call it holds
    // FMutex, so it hands its tree over itself, as it would at its next enter. Outside one the
    // puller takes FMutex and the tree on its own.
    void ServePull() {
        if (FDepth > 0 && FPullState.load(std::memory_order_acquire) == kPullRequested) PullNow();
    }

private:
    enum : int { kPullIdle, kPullRequested, kPullDone };

    // The current node's child for key, made when missing.
    TNode* Child(const void* key) {
        int slot = FindSlot(FCurr, key);
        if (slot < 0) {
            FCurr = Grow(FCurr);
            slot = FindSlot(FCurr, key);
            KIV_ASSERT_MSG(slot >= 0, "ProcNodeMap overflow");
        }
        if (!FCurr->Keys()[slot]) {
            FCurr->Nodes()[slot] = TNode::Create(FCurr, kNodeCapacity);
            FCurr->Keys()[slot] = key;
        }
        return FCurr->Nodes()[slot];
    }

    // Hands out the whole tree and goes on in a copy of the open calls.
    void PullNow() {
        TNode* tree = FRoot;
        TNode* current = CopyOpenPath(FCurr);
        TNode* root = current;
        while (root->FParent) root = root->FParent;
        FRoot = root;
        FCurr = current;
        FPulled = tree;
        FPullState.store(kPullDone, std::memory_order_release);
    }

    // The current node with room for more children; it takes the place of the old one.
    TNode* Grow(TNode* old) {
        TNode* grown = TNode::Create(old->FParent, ZvCollections::FindNextHashSize(old->FCapacity));
        grown->Time = old->Time;
        grown->Calls = old->Calls;
        grown->FEnTime = old->FEnTime;
        for (int32_t i = 0; i < old->FCapacity; ++i) {
            if (!old->Keys()[i]) continue;
            PutChild(grown, old->Keys()[i], old->Nodes()[i]);
            old->Nodes()[i]->FParent = grown;
        }
        if (TNode* parent = old->FParent) {
            for (int32_t i = 0; i < parent->FCapacity; ++i)
                if (parent->Keys()[i] && parent->Nodes()[i] == old) parent->Nodes()[i] = grown;
        } else {
            FRoot = grown;
        }
        std::free(old);
        return grown;
    }

    const uint32_t FThreadID;
    std::mutex FNameMutex;
    std::string FThreadName;
    int FDisables = 0;
    int FDepth = 0;  // open calls; FMutex is held while there are any
    TNode* FRoot;
    TNode* FCurr;
    std::mutex FMutex;
    std::atomic<int> FPullState{kPullIdle};
    TNode* FPulled = nullptr;
};

std::mutex gMetersMutex;
TMeter* gMeters[kMaxMeters];
std::atomic<int> gMeterCount{0};
thread_local TMeter* tMeter = nullptr;
thread_local bool tRefused = false;  // the thread came after the last place
// One pull at a time: a meter has room for one puller's tree.
std::mutex gPullMutex;

// Logs the failed assertion of a thread that gets no meter.
void ReportTooManyMeters() noexcept {
    try {
        KIV_ASSERT_MSG(false, "too many Meter-s");
    } catch (const std::exception& e) {
        PutException(e);
    }
}

// The thread's meter, made at its first profiler call; nil for a thread beyond the last place.
// Such a thread is logged once and then goes unmeasured, so that profiling never stops the code
// it measures.
TMeter* Meter() {
    if (tMeter || tRefused) return tMeter;
    {
        std::lock_guard lock(gMetersMutex);
        const int n = gMeterCount.load(std::memory_order_relaxed);
        if (n < kMaxMeters) {
            gMeters[n] = new TMeter(static_cast<uint32_t>(gettid()));
            // Counted only once stored, so that a puller never meets a counted place without a meter.
            gMeterCount.store(n + 1, std::memory_order_release);
            tMeter = gMeters[n];
            return tMeter;
        }
        tRefused = true;
    }
    ReportTooManyMeters();
    return nullptr;
}

// The reference that leaves the call when it goes; nil when the thread is not measured.
ComPtr<IUnknown> Entered(TMeter* meter, const void* key) {
    if (!meter) return nullptr;
    meter->Enter(key);
    return ComPtr<IUnknown>::Attach(meter);
}

// The thread that loads the library is the main one.
[[maybe_unused]] const bool gMainNamed = (SetCurrentThreadName("main"), true);

}  // namespace

TNode* TNode::Create(TNode* parent, int32_t capacity) {
    KIV_ASSERT(capacity > 0);
    const size_t size = sizeof(TNode) + static_cast<size_t>(capacity) * (sizeof(const void*) + sizeof(TNode*));
    auto* node = static_cast<TNode*>(std::calloc(1, size));
    if (!node) throw std::bad_alloc();
    node->FParent = parent;
    node->FCapacity = capacity;
    return node;
}

void TNode::Destroy(TNode* node) noexcept {
    if (!node) return;
    for (int32_t i = 0; i < node->FCapacity; ++i)
        if (node->Keys()[i]) Destroy(node->Nodes()[i]);
    std::free(node);
}

std::vector<TNodeWithKey> TNode::GetChildren() const {
    std::vector<TNodeWithKey> children;
    for (int32_t i = 0; i < FCapacity; ++i)
        if (Keys()[i]) children.push_back({Keys()[i], Nodes()[i]});
    return children;
}

std::string UnnamedKeyText(uintptr_t key) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "?%08" PRIXPTR, key);
    return hex;
}

std::string KeyName(const void* key) {
    TLocationInformation info;
    if (FindLocationInformation(key, info) && info.proc_name[0]) {
        size_t n = 0;
        while (n < std::size(info.proc_name) && info.proc_name[n]) ++n;
        return platform::Utf16ToUtf8(std::u16string_view(info.proc_name, n));
    }
    std::string text;
    if (ReadShortText(key, text)) return text;
    return UnnamedKeyText(reinterpret_cast<uintptr_t>(key));
}

std::string TNode::DumpChildren() const {
    std::string s = ":";
    for (const TNodeWithKey& child : GetChildren()) s += " " + KeyName(child.Key);
    return s;
}

[[gnu::noinline]] ComPtr<IUnknown> EnterProc() { return Entered(Meter(), __builtin_return_address(0)); }

[[gnu::noinline]] ComPtr<IUnknown> EnterTreeNodeProc(const std::type_info& objectClass) {
    if (SkipNodeClass && objectClass == *SkipNodeClass) return nullptr;
    return Entered(Meter(), __builtin_return_address(0));
}

void KivnetEnter(const char* name) {
    static const char kNoName[] = "(nil)";  // a nil key would read as a free slot
    if (TMeter* meter = Meter()) meter->Enter(name ? name : kNoName);
}

void KivnetLeave() {
    if (TMeter* meter = Meter()) meter->Leave();
}

void SetCurrentThreadName(std::string name) {
    if (TMeter* meter = Meter()) meter->SetName(std::move(name));
}

void SetCurrentThreadProfilerDisabled(bool disabled) {
    if (TMeter* meter = Meter()) meter->SetDisabled(disabled);
}

std::vector<TThreadStat> PullStatistics() {
    // A puller that waits for another one serves pulls of its own meter meanwhile: the other may
    // be waiting for this thread's tree.
    std::unique_lock pull(gPullMutex, std::defer_lock);
    while (!pull.try_lock()) {
        if (tMeter) tMeter->ServePull();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int n = gMeterCount.load(std::memory_order_acquire);
    std::vector<TThreadStat> result;
    result.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) result.push_back(gMeters[i]->TakeStatistics(tMeter));
    return result;
}

void SetProfilerClock(const TProfilerClock& clock) { gClock = clock; }

}  // namespace kiv
