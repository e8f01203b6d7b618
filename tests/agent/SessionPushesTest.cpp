// The registry of live connections: who is live in session order, pushes to chosen connections
// only while they are live, and the ending of every connection of one session.
#include "agent/SessionPushes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kva {
namespace {

struct Received {
    std::vector<std::string> items;
    int ended = 0;
};

uint64_t JoinAs(SessionPushes& pushes, double session, Received& into) {
    return pushes.Join(
        {session, static_cast<uint32_t>(session) * 10, session + 100, 0, "u"},
        [&into](uint8_t tag, std::string_view data) {
            into.items.push_back(std::to_string(tag) + ":" + std::string(data));
        },
        [&into] { ++into.ended; });
}

TEST(SessionPushes, MembersComeInSessionOrderAndPushesReachOnlyLiveChosenOnes) {
    SessionPushes pushes;
    Received r3, r1, r2, r1b;
    const uint64_t k3 = JoinAs(pushes, 3, r3);
    const uint64_t k1 = JoinAs(pushes, 1, r1);
    const uint64_t k2 = JoinAs(pushes, 2, r2);
    const uint64_t k1b = JoinAs(pushes, 1, r1b);  // a second connection of session 1
    std::vector<double> order;
    std::vector<uint64_t> keys;
    for (const SessionPushes::Member& m : pushes.Members()) {
        order.push_back(m.peer.session);
        keys.push_back(m.key);
    }
    EXPECT_EQ(order, (std::vector<double>{1, 1, 2, 3}));
    EXPECT_EQ(keys, (std::vector<uint64_t>{k1, k1b, k2, k3}));

    pushes.Leave(k2);
    EXPECT_EQ(pushes.PushTo({k2, k3, k1b}, 63, "m"), 2u);
    EXPECT_EQ(r3.items, std::vector<std::string>{"63:m"});
    EXPECT_EQ(r1b.items, std::vector<std::string>{"63:m"});
    EXPECT_TRUE(r1.items.empty());
    EXPECT_TRUE(r2.items.empty());

    pushes.PushToOtherSessions(k3, 58, "n");
    EXPECT_EQ(r3.items.size(), 1u);
    EXPECT_EQ(r1.items, std::vector<std::string>{"58:n"});

    EXPECT_EQ(pushes.EndConnections(1), 2u);
    EXPECT_EQ(r1.ended + r1b.ended, 2);
    EXPECT_EQ(r3.ended, 0);
    EXPECT_EQ(pushes.EndConnections(2), 0u) << "a connection that left is not ended";
}

}  // namespace
}  // namespace kva
