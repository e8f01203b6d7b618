// Fault simulation over the library heap, in the manner of SQLite's fault tests: an operation is
// run again and again with the host refusing its first, second, third ... allocation (that one
// only, or that one and every later one), until a run meets no refusal. Every run must either
// succeed or fail cleanly (answer false, or raise std::bad_alloc or an exception of the library),
// and must give back every block it took. A crash or a sanitizer report ends the test program.
#pragma once

#include <gtest/gtest.h>

#include <new>
#include <set>

#include "CountingMemoryManager.h"
#include "kivnet/adt/core/AdtException.h"

namespace kivtest {

enum class Refusal { kOnce, kFromThenOn };

struct FaultRun {
    int allocations = 0;    // that the operation makes when nothing is refused
    int cleanFailures = 0;  // runs that met a refusal and failed
    int recovered = 0;      // runs that met a refusal and still succeeded
};

// op() answers whether it succeeded; it checks its own results when it does (a success after a
// refusal must be as right as any other).
template <class Op>
FaultRun RunFailingEachAllocation(CountingMemoryManager& host, Refusal mode, Op op, int limit = 20000) {
    FaultRun run;
    for (int n = 1; n <= limit; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " refused"
                                        << (mode == Refusal::kOnce ? " alone" : " and every later one"));
        const std::set<void*> before = host.live;
        host.refused = 0;
        host.RefuseNth(n, mode == Refusal::kFromThenOn);
        bool ok = false;
        try {
            ok = op();
        } catch (const std::bad_alloc&) {
        } catch (const adt::OutOfResourcesException&) {
        } catch (const adt::Exception&) {
        }
        host.RefuseAfter(-1);
        EXPECT_EQ(host.live.size(), before.size()) << "blocks not given back after the run";
        if (host.refused == 0) {
            EXPECT_TRUE(ok) << "the operation failed with no allocation refused";
            run.allocations = n - 1;
            return run;
        }
        if (ok) {
            ++run.recovered;
        } else {
            ++run.cleanFailures;
        }
    }
    ADD_FAILURE() << "the operation still allocates after " << limit << " runs";
    return run;
}

}  // namespace kivtest
