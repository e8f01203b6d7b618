// The growing delay after failed logins, on an injected clock: per name and per address, doubled
// per failure up to the longest delay, cleared for a name by its passed login, faded after a
// quiet quarter of an hour.
#include "agent/LoginThrottle.h"

#include <gtest/gtest.h>

namespace kva {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

TEST(LoginThrottle, TheDelayDoublesPerFailureUpToTheLongestAndFades) {
    LoginThrottle t;
    t.SetDelays(milliseconds(100), milliseconds(1000));
    const auto now = LoginThrottle::Clock::now();
    struct Row {
        const char* what;
        const char* name;
        const char* address;
        bool failed;  // else passed
        int delay;    // ms the next login of the row's name and address waits
        uint32_t failures;
    };
    const Row rows[] = {
        {"one failure", "a", "10.0.0.1", true, 100, 1},
        {"two", "a", "10.0.0.1", true, 200, 2},
        {"three", "a", "10.0.0.1", true, 400, 3},
        {"four", "a", "10.0.0.1", true, 800, 4},
        {"five: the longest", "a", "10.0.0.1", true, 1000, 5},
        {"six: still the longest", "a", "10.0.0.1", true, 1000, 6},
        {"another name from the address waits for the address", "b", "10.0.0.1", true, 1000, 7},
        {"the name from another address waits for the name", "a", "10.0.0.2", true, 1000, 7},
        {"a fresh name from a fresh address waits after its own failure", "c", "10.0.0.3", true, 100, 1},
        {"a passed login clears its name", "c", "10.0.0.4", false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.failed)
            t.Failed(r.name, r.address, now);
        else
            t.Passed(r.name);
        const LoginThrottle::Hold hold = t.Before(r.name, r.address, now);
        EXPECT_EQ(hold.delay, milliseconds(r.delay));
        EXPECT_EQ(hold.failures, r.failures);
    }
    EXPECT_EQ(t.Before("c", "10.0.0.3", now).failures, 1u) << "the address keeps its failure";
    EXPECT_EQ(t.Before("a", "10.0.0.1", now + minutes(16)).delay, milliseconds(0)) << "faded";
}

}  // namespace
}  // namespace kva
