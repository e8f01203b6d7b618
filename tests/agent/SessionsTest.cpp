/*
 * Exercises SessionRegistry through its public calls: when a login resumes an earlier session, and
 * which sessions give way once a limit is passed. Login with id 0 opens a session, and a later
 * login resumes it by giving back its id, login value and user. Leave marks a session as idle yet
 * still resumable, while End removes it. The tests find out whether a session survived by trying
 * to resume it.
 */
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
    // Each refused row differs from the accepted one in a single argument; the xor with 1 flips
    // just the lowest bit of the login value.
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
        // A refused login must also get a different id, not merely a cleared flag.
        EXPECT_EQ(s.id == first.id, c.resumed) << c.name;
        registry.Leave(s.id);
    }
    registry.End(first.id);
    EXPECT_FALSE(registry.Login(first.id, first.loginValue, 7).resumed) << "an ended session is gone";
}

TEST(Sessions, BeyondTheTotalLimitTheOldestSessionWithoutAConnectionGoes) {
    SessionRegistry registry(10, 2);
    const SessionInfo held = registry.Login(0, 0, 1);
    const SessionInfo idle = registry.Login(0, 0, 2);
    registry.Leave(idle.id);
    const SessionInfo third = registry.Login(0, 0, 3);
    // Counted before the refused login below, which opens a session of its own.
    EXPECT_EQ(registry.Count(), 2u);
    EXPECT_TRUE(registry.Login(held.id, held.loginValue, 1).resumed) << "a session in use stays";
    EXPECT_FALSE(registry.Login(idle.id, idle.loginValue, 2).resumed);
    EXPECT_NE(third.id, held.id);
}

// One user's logins cost only that user's own idle sessions, whoever else is logged in.
TEST(Sessions, BeyondItsLimitAUserLosesOnlyItsOwnOldestIdleSession) {
    // Two sessions per user; the total of 100 is never reached here.
    SessionRegistry registry(2, 100);
    const SessionInfo other = registry.Login(0, 0, 9);
    registry.Leave(other.id);  // idle, and older than all that follow
    const SessionInfo oldest = registry.Login(0, 0, 1);
    registry.Leave(oldest.id);
    const SessionInfo newer = registry.Login(0, 0, 1);
    registry.Leave(newer.id);
    // User 1 now has seven logins against a limit of two, so its first two sessions are gone.
    for (int i = 0; i < 5; ++i) registry.Leave(registry.Login(0, 0, 1).id);
    struct Case {
        const char* name;
        SessionInfo session;
        bool kept;
    };
    const Case cases[] = {
        {"another user's idle session", other, true},
        {"the user's oldest", oldest, false},
        {"the user's next oldest", newer, false},
    };
    for (const Case& c : cases) {
        const SessionInfo back = registry.Login(c.session.id, c.session.loginValue, c.session.userId);
        EXPECT_EQ(back.resumed, c.kept) << c.name;
        registry.Leave(back.id);
    }
    // A user whose sessions are all in use keeps them: its next login drops none of another's.
    SessionRegistry busy(1, 100);
    const SessionInfo held = busy.Login(0, 0, 1);
    const SessionInfo stranger = busy.Login(0, 0, 2);
    busy.Leave(stranger.id);
    // Held still has its connection, so user 1 has nothing idle to give up.
    busy.Login(0, 0, 1);
    EXPECT_TRUE(busy.Login(held.id, held.loginValue, 1).resumed);
    EXPECT_TRUE(busy.Login(stranger.id, stranger.loginValue, 2).resumed);
}

}  // namespace
}  // namespace kva
