/*
 * Runs the heap hooks against a counting host that records requests, frees and live blocks and can
 * be told to refuse. A header directly in front of each block holds a guard and the size asked
 * for; the tests read it to see what the hooks stored and damage it to see what they turn down.
 * Free, lookup and reallocation check the guard and log one fixed message when it is wrong. Lack
 * of memory gives null from the hooks and std::bad_alloc from the HeapNew family.
 */
#include "kivnet/adt/memory/Heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../CountingMemoryManager.h"

namespace {

class HeapHookTest : public kivtest::LoggingHostHeapTest {
protected:
    // The header ends where the block begins, so one header back from the block is also the
    // address the host handed out.
    static adt::HeapBlockHeader* Header(void* block) { return static_cast<adt::HeapBlockHeader*>(block) - 1; }
    static bool AllBytes(const void* p, size_t n, unsigned char value) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i)
            if (b[i] != value) return false;
        return true;
    }
    const std::string kCorruption = "3 heap corruption errorInHeapHook";
};

TEST_F(HeapHookTest, EveryBlockCarriesItsGuardAndSizeAndGoesBackToTheHost) {
    void* p = adt::HeapHookAlloc(10);
    ASSERT_NE(p, nullptr);
    // The host is asked for 26 bytes: 10 for the caller and 16 for the header, which also keeps
    // the block on a 16-byte boundary.
    EXPECT_EQ(host.requests, std::vector<int32_t>{10 + 16});
    // A valid guard is the header's own address, so a header copied elsewhere or overwritten no
    // longer matches.
    EXPECT_EQ(Header(p)->guard, Header(p));
    EXPECT_EQ(Header(p)->size, 10u);
    EXPECT_EQ(adt::HeapHookBlockHeader(p), Header(p));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    adt::HeapHookFree(p);
    EXPECT_EQ(host.frees, 1);
    adt::HeapHookFree(nullptr);
    EXPECT_EQ(adt::HeapHookBlockHeader(nullptr), nullptr);
    EXPECT_TRUE(logged.empty());
}

TEST_F(HeapHookTest, ZeroedAllocationCountsASizeOfZeroAsOne) {
    void* p = adt::HeapHookAllocZeroed(5, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Header(p)->size, 5u);
    EXPECT_TRUE(AllBytes(p, 5, 0));
    adt::HeapHookFree(p);

    p = adt::HeapHookAllocZeroed(3, 4);
    EXPECT_EQ(Header(p)->size, 12u);
    EXPECT_TRUE(AllBytes(p, 12, 0));
    adt::HeapHookFree(p);
}

TEST_F(HeapHookTest, ReallocationKeepsTheContentAndZeroesWhatGrew) {
    auto* p = static_cast<unsigned char*>(adt::HeapHookAlloc(10));
    std::memset(p, 0xAB, 10);
    // The new size is the product of the last two arguments: 30 * 1 here, 2 * 2 = 4 in the next
    // call.
    p = static_cast<unsigned char*>(adt::HeapHookRealloc(p, 30, 1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Header(p)->size, 30u);
    EXPECT_TRUE(AllBytes(p, 10, 0xAB));
    EXPECT_TRUE(AllBytes(p + 10, 20, 0));

    p = static_cast<unsigned char*>(adt::HeapHookRealloc(p, 2, 2));
    EXPECT_EQ(Header(p)->size, 4u);
    EXPECT_TRUE(AllBytes(p, 4, 0xAB));
    // Growing again zeroes everything past the 4 bytes asked for, though the host's block may
    // still hold the old bytes behind them.
    p = static_cast<unsigned char*>(adt::HeapHookRealloc(p, 30, 1));
    EXPECT_TRUE(AllBytes(p, 4, 0xAB));
    EXPECT_TRUE(AllBytes(p + 4, 26, 0));
    adt::HeapHookFree(p);

    // A nil block is a new one, cleared.
    p = static_cast<unsigned char*>(adt::HeapHookRealloc(nullptr, 6, 1));
    EXPECT_TRUE(AllBytes(p, 6, 0));
    adt::HeapHookFree(p);
    EXPECT_TRUE(logged.empty());
}

TEST_F(HeapHookTest, ADamagedBlockIsReportedAndNeverFreed) {
    void* p = adt::HeapHookAlloc(8);
    adt::HeapBlockHeader* header = Header(p);
    header->guard = nullptr;

    adt::HeapHookFree(p);
    EXPECT_EQ(logged, std::vector<std::string>{kCorruption});
    EXPECT_EQ(host.frees, 0);
    EXPECT_EQ(host.live.count(header), 1u);

    // The lookup logs too, which makes the second entry.
    EXPECT_EQ(adt::HeapHookBlockHeader(p), nullptr);
    EXPECT_EQ(logged.size(), 2u);

    // Reallocation leaves the damaged block where it is and hands out a fresh, cleared one.
    std::memset(p, 0x5A, 8);
    auto* q = static_cast<unsigned char*>(adt::HeapHookRealloc(p, 20, 1));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(static_cast<void*>(q), p);
    EXPECT_EQ(logged.size(), 3u);
    EXPECT_TRUE(AllBytes(q, 20, 0));
    EXPECT_TRUE(AllBytes(p, 8, 0x5A));
    adt::HeapHookFree(q);

    header->guard = header;  // repaired, so the test can give it back
    adt::HeapHookFree(p);
    EXPECT_EQ(logged.size(), 3u);
}

TEST_F(HeapHookTest, AForeignBlockIsReportedAndLeftAlone) {
    alignas(16) unsigned char foreign[64];
    std::memset(foreign, 0x11, sizeof foreign);
    // Starting 32 bytes in keeps the 16 bytes read as a header inside the array; filled with 0x11,
    // they do not hold their own address.
    void* p = foreign + 32;
    adt::HeapHookFree(p);
    EXPECT_EQ(adt::HeapHookBlockHeader(p), nullptr);
    EXPECT_EQ(logged, (std::vector<std::string>{kCorruption, kCorruption}));
    EXPECT_EQ(host.frees, 0);
}

TEST_F(HeapHookTest, NoMemoryIsNilFromTheHookAndBadAllocFromTheOperator) {
    host.RefuseAfter(0);
    EXPECT_EQ(adt::HeapHookAlloc(10), nullptr);
    EXPECT_EQ(adt::HeapHookAllocZeroed(2, 2), nullptr);
    EXPECT_THROW(adt::HeapNew(10), std::bad_alloc);
    EXPECT_THROW(adt::HeapNewZeroed(1, 1), std::bad_alloc);

    static int handlerCalls = 0;
    handlerCalls = 0;
    // This handler frees nothing. The standard operator new would call it again and again; HeapNew
    // calls it once and then throws.
    std::new_handler previous = std::set_new_handler([] { ++handlerCalls; });
    EXPECT_THROW(adt::HeapNew(10), std::bad_alloc);
    std::set_new_handler(previous);
    EXPECT_EQ(handlerCalls, 1);
}

TEST_F(HeapHookTest, AFailedReallocationKeepsTheOldBlock) {
    auto* p = static_cast<unsigned char*>(adt::HeapNew(4));
    std::memset(p, 7, 4);
    host.RefuseAfter(0);
    EXPECT_EQ(adt::HeapHookRealloc(p, 100, 1), nullptr);
    EXPECT_THROW(adt::HeapRenew(p, 100), std::bad_alloc);
    host.RefuseAfter(-1);
    EXPECT_EQ(Header(p)->size, 4u);
    EXPECT_TRUE(AllBytes(p, 4, 7));
    adt::HeapDelete(p);
}

TEST_F(HeapHookTest, RequestsBeyondTheHostsSizesAreRefusedWithoutAskingIt) {
    // The host takes sizes as int32_t, and 2^31 is one more than that type can hold.
    EXPECT_EQ(adt::HeapHookAlloc(size_t{1} << 31), nullptr);
    // With a 64-bit size_t this product does not fit: (2^63 - 1) * 4 wraps to 2^64 - 4.
    EXPECT_EQ(adt::HeapHookAllocZeroed(SIZE_MAX / 2, 4), nullptr);
    EXPECT_TRUE(host.requests.empty());
}

struct Probe : adt::HeapObject {
    int value = 42;
};

TEST_F(HeapHookTest, LibraryObjectsAndAllocatorAwareContainersLiveOnTheHost) {
    auto* probe = new Probe;
    EXPECT_EQ(host.live.size(), 1u);
    delete probe;

    std::vector<int, adt::HeapAllocator<int>> numbers;
    for (int i = 0; i < 100; ++i) numbers.push_back(i);
    // The probe is gone and the vector has given back each outgrown buffer, so its current one is
    // the single live block.
    EXPECT_EQ(host.live.size(), 1u);
    EXPECT_GE(host.requests.size(), 3u);
}

}  // namespace
