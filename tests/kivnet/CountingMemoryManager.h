// A host memory manager for the tests of the network library: it counts every block it hands
// out, remembers what was asked, can be told to refuse, answers the allocated total the test
// sets, and is installed as the library's heap for the lifetime of a fixture.
#pragma once

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/memory/Heap.h"
#include "rtl/intf/net/ExpMM_intf.h"

namespace kivtest {

class CountingMemoryManager final : public kiv::IMemoryManager {
public:
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }

    void* GetMem(int32_t size) noexcept override { return Take(std::malloc(size_t(size)), size); }
    void* AllocMem(int32_t size) noexcept override { return Take(std::calloc(1, size_t(size)), size); }
    void* ReallocMem(void* p, int32_t size) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        requests.push_back(size);
        if (Refuse()) return nullptr;
        void* q = std::realloc(p, size_t(size));
        if (q) {
            live.erase(p);
            live.insert(q);
        }
        return q;
    }
    void FreeMem(void* p) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!p) return;
        EXPECT_EQ(live.erase(p), 1u) << "a block freed that this manager never gave";
        ++frees;
        std::free(p);
    }
    int32_t GetMemSize(void* p) noexcept override { return p ? int32_t(malloc_usable_size(p)) : -1; }
    // What the library reads as the host's allocated total: set by the test (memory limits).
    int32_t GetAllocatedTotal() noexcept override { return allocatedTotal_.load(); }
    void SetAllocatedTotal(int32_t bytes) noexcept { allocatedTotal_.store(bytes); }

    // The next n requests succeed, every one after them is refused; -1 refuses none.
    void RefuseAfter(int n) {
        allowance_ = n;
        persistent_ = true;
    }
    // The n-th request from now (1: the next) is refused, and when persistent every one after it.
    void RefuseNth(int n, bool persistent) {
        allowance_ = n - 1;
        persistent_ = persistent;
    }

    // The blocks given and not yet freed, read under the lock (threads may allocate meanwhile).
    size_t LiveCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return live.size();
    }
    int FreeCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return frees;
    }

    std::set<void*> live;
    std::vector<int32_t> requests;  // sizes asked, in order
    int frees = 0;
    int refused = 0;  // requests refused so far

private:
    bool Refuse() {
        if (allowance_ < 0) return false;
        if (allowance_ == 0) {
            ++refused;
            if (!persistent_) allowance_ = -1;
            return true;
        }
        --allowance_;
        return false;
    }
    void* Take(void* p, int32_t size) noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        requests.push_back(size);
        if (Refuse()) {
            std::free(p);
            return nullptr;
        }
        if (p) live.insert(p);
        return p;
    }

    std::mutex mutex_;
    std::atomic<int32_t> allocatedTotal_{0};
    int allowance_ = -1;
    bool persistent_ = true;
};

// Every allocation of the library inside a test goes to `host`, and all of it must come back.
class HostHeapTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = adt::SetHeapMemoryManager(&host); }
    void TearDown() override {
        adt::SetHeapMemoryManager(previous_);
        EXPECT_TRUE(host.live.empty()) << host.live.size() << " block(s) not returned to the host";
    }

    CountingMemoryManager host;

private:
    kiv::IMemoryManager* previous_ = nullptr;
};

// The same, with the library's log lines kept as "level text" for the tests that look at them.
class LoggingHostHeapTest : public HostHeapTest {
protected:
    void SetUp() override {
        HostHeapTest::SetUp();
        logged.clear();
        adt::LogHooks hooks;
        hooks.write = &Remember;
        adt::SetLogHooks(hooks);
    }
    void TearDown() override {
        adt::SetLogHooks({});
        HostHeapTest::TearDown();
    }

    inline static std::vector<std::string> logged;

private:
    static void Remember(int level, std::string_view text) noexcept {
        logged.push_back(std::to_string(level) + " " + std::string(text));
    }
};

}  // namespace kivtest
