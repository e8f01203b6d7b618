#include "agent/Sessions.h"

#include <gtest/gtest.h>

namespace kva {
namespace {

TEST(Sessions, OnlyTheSameUserWithTheLoginValueResumesASession) {
    SessionRegistry registry;
    const SessionInfo first = registry.Login(0, 0, 7);
    EXPECT_FALSE(first.resumed);
    EXPECT_NE(first.loginValue, 0u);
    registry.Leave(first.id);
    struct Case {
        const char* name;
        double id;
        uint32_t value;
        double user;
        bool resumed;
    };
    const Case cases[] = {
        {"everything matches", first.id, first.loginValue, 7, true},
        {"another value", first.id, first.loginValue ^ 1, 7, false},
        {"another user", first.id, first.loginValue, 8, false},
        {"unknown id", first.id + 1000, first.loginValue, 7, false},
        {"no id", 0, first.loginValue, 7, false},
    };
    for (const Case& c : cases) {
        const SessionInfo s = registry.Login(c.id, c.value, c.user);
        EXPECT_EQ(s.resumed, c.resumed) << c.name;
        EXPECT_EQ(s.id == first.id, c.resumed) << c.name;
        registry.Leave(s.id);
    }
    registry.End(first.id);
    EXPECT_FALSE(registry.Login(first.id, first.loginValue, 7).resumed) << "an ended session is gone";
}

TEST(Sessions, BeyondTheLimitTheOldestSessionWithoutAConnectionGoes) {
    SessionRegistry registry(2);
    const SessionInfo held = registry.Login(0, 0, 1);
    const SessionInfo idle = registry.Login(0, 0, 2);
    registry.Leave(idle.id);
    const SessionInfo third = registry.Login(0, 0, 3);
    EXPECT_EQ(registry.Count(), 2u);
    EXPECT_TRUE(registry.Login(held.id, held.loginValue, 1).resumed) << "a session in use stays";
    EXPECT_FALSE(registry.Login(idle.id, idle.loginValue, 2).resumed);
    EXPECT_NE(third.id, held.id);
}

}  // namespace
}  // namespace kva
