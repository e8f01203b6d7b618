/*
 * Checks the fault-simulation driver itself by running small operations with known allocation
 * counts and comparing the tallies it returns. The fixture makes its counting manager the library
 * heap, so refusals reach the HeapNew and HeapHookAlloc calls made in the lambdas. Its teardown
 * also requires each block to be back, even after a run that leaks on purpose.
 */
#include "FailingAllocations.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest-spi.h>

#include "kivnet/adt/memory/Heap.h"

namespace {

using kivtest::Refusal;
using kivtest::RunFailingEachAllocation;

// Frees the earlier blocks during unwinding when a later HeapNew throws on refusal.
struct HeapFree {
    void operator()(void* p) const noexcept { adt::HeapDelete(p); }
};
using Block = std::unique_ptr<void, HeapFree>;

class FailingAllocationsTest : public kivtest::HostHeapTest {};

TEST_F(FailingAllocationsTest, EveryAllocationIsRefusedOnceInTurnUntilARunMeetsNone) {
    for (Refusal mode : {Refusal::kOnce, Refusal::kFromThenOn}) {
        const kivtest::FaultRun run = RunFailingEachAllocation(host, mode, [] {
            Block a(adt::HeapNew(16));
            Block b(adt::HeapNew(32));
            Block c(adt::HeapNew(64));
            return true;
        });
        // Runs 1 to 3 each lose one block; run 4 meets no refusal, so the count is 4 - 1 = 3.
        EXPECT_EQ(run.allocations, 3);
        EXPECT_EQ(run.cleanFailures, 3);
        EXPECT_EQ(run.recovered, 0);
    }
}

TEST_F(FailingAllocationsTest, ARunThatGetsOverARefusalCountsAsRecovered) {
    // A second try after a refusal: succeeds when the refusal was the only one.
    auto withRetry = [] {
        // HeapHookAlloc reports a refusal as null instead of throwing, which makes the retry
        // possible.
        void* p = adt::HeapHookAlloc(16);
        if (!p) p = adt::HeapHookAlloc(16);
        if (!p) return false;
        adt::HeapDelete(p);
        return true;
    };
    const kivtest::FaultRun once = RunFailingEachAllocation(host, Refusal::kOnce, withRetry);
    EXPECT_EQ(once.recovered, 1);  // the first try refused, the second served
    EXPECT_EQ(once.cleanFailures, 0);
    EXPECT_EQ(once.allocations, 1);
    const kivtest::FaultRun always = RunFailingEachAllocation(host, Refusal::kFromThenOn, withRetry);
    // Run 1 has both tries refused; run 2 is served at once and ends the loop.
    EXPECT_EQ(always.cleanFailures, 1);
    EXPECT_EQ(always.recovered, 0);
}

TEST_F(FailingAllocationsTest, ABlockLeftBehindByAFailedRunFailsTheTest) {
    std::vector<void*> leaked;
    EXPECT_NONFATAL_FAILURE(RunFailingEachAllocation(host, Refusal::kOnce,
                                                     [&] {
                                                         // Only run 2 leaks: `second` throws before the pop,
                                                         // leaving `first` live and listed. Run 3 starts with
                                                         // that block already counted, so exactly one failure
                                                         // is reported.
                                                         void* first = adt::HeapNew(8);
                                                         leaked.push_back(first);
                                                         Block second(adt::HeapNew(8));
                                                         leaked.pop_back();
                                                         adt::HeapDelete(first);
                                                         return true;
                                                     }),
                            "blocks not given back");
    ASSERT_EQ(leaked.size(), 1u);
    // Without this the fixture's teardown would fail on the leaked block.
    adt::HeapDelete(leaked[0]);
}

TEST_F(FailingAllocationsTest, AnyOtherFailureEscapes) {
    EXPECT_THROW(RunFailingEachAllocation(host, Refusal::kOnce,
                                          [] {
                                              Block a(adt::HeapNew(8));
                                              // Reached in run 2, since run 1 is refused at
                                              // HeapNew.
                                              throw std::runtime_error("not a clean failure");
                                              return true;
                                          }),
                 std::runtime_error);
}

}  // namespace
