#include "kivnet/connection/UniqueNumberGenerator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/TaggedStreams.h"

namespace kivnet {
namespace {

constexpr int32_t kDay2000 = 36526;

struct FakeClock : UniqueIdClock {
    LocalClockReading now{kDay2000 + 5, 1000};
    int pauses = 0;
    std::function<void()> onPause;
    LocalClockReading LocalNow() override { return now; }
    uint32_t SaltSeed() override { return 1009u + 3u; }
    void Pause() override {
        ++pauses;
        if (onPause) onPause();
    }
};

std::string Reply(double base, uint32_t block) {
    adt::MemoryTaggedWriter w;
    w.WriteTag(7, "skip", 4);
    w.WriteTag(1, &base, 8);
    w.WriteInt(2, static_cast<int32_t>(block));
    return std::string(reinterpret_cast<const char*>(w.Data()), w.Size());
}

// A connection double: answers request 118 from a list, counting the requests; a hook runs inside
// the request, while the caller waits for it.
class FakeChannel : public IdBaseChannel {
public:
    bool connected = true;
    bool allowed = true;
    std::atomic<int> requests{0};
    std::vector<std::string> replies;
    std::function<void()> during;

    bool Connected() override { return connected; }
    bool ConnectionAllowed() override { return allowed; }
    std::string RequestIdBase() override {
        const int n = requests++;
        if (during) during();
        if (n >= static_cast<int>(replies.size())) throw adt::Exception("Соединение с сервером не активно");
        return replies[n];
    }
};

// A channel whose request 118 is held inside until the test releases it.
class HeldChannel : public FakeChannel {
public:
    HeldChannel() {
        during = [this] {
            inside_ = true;
            released_.wait();
        };
    }
    void WaitInside() const {
        while (!inside_) std::this_thread::yield();
    }
    void Release() { release_.set_value(); }

private:
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    std::atomic<bool> inside_{false};
};

TEST(UniqueNumberGenerator, LocalBasesFollowTheClockAndNeverRepeat) {
    FakeClock clock;
    UniqueNumberGenerator g(clock);
    // Day 5 after 2000-01-01, 1,000 ms, salt 3.
    const double base = (5.0 * 24 * 3600 * 1000 + 997) * 100;
    EXPECT_EQ(g.Next(), base + 1);
    for (int i = 2; i < 99; ++i) g.Next();
    EXPECT_EQ(g.Next(), base + 99);
    // The same millisecond again: the next base is one millisecond on.
    EXPECT_EQ(g.Next(), base + 100 + 1);
    clock.now.msOfDay = 0;  // the clock went back: still on
    for (int i = 0; i < 98; ++i) g.Next();
    EXPECT_EQ(g.Next(), base + 200 + 1);
    clock.now.dayNumber += 1;
    for (int i = 0; i < 98; ++i) g.Next();
    EXPECT_EQ(g.Next(), (6.0 * 24 * 3600 * 1000 - 3) * 100 + 1);
}

TEST(UniqueNumberGenerator, ServerTemplatesGiveBlocksAndFetchBasesByRequest) {
    struct Case {
        const char* name;
        double base;
        uint32_t block;
        std::vector<double> expected;
        int requests;
    };
    const std::vector<Case> cases = {
        {"template base: T+2 up to T+N", 5000, 4, {5002, 5003, 5004, 1001, 1002}, 1},
        {"block 0 counts as 99", 5000, 0, {5002}, 0},
        {"base 0 fetches at once", 0, 3, {1001, 1002, 1003, 2001}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        FakeChannel channel;
        channel.replies = {Reply(1000, 0), Reply(2000, 0)};
        UniqueNumberGenerator g(clock);
        g.AddChannel(channel);
        g.SetServerTemplate(c.base, c.block);
        for (double id : c.expected) EXPECT_EQ(g.Next(), id);
        EXPECT_EQ(channel.requests, c.requests);
    }
    // Block 0 of the template: 99 ids, the 98th is T+99.
    FakeClock clock;
    UniqueNumberGenerator g(clock);
    g.SetServerTemplate(5000, 0);
    for (int i = 0; i < 97; ++i) g.Next();
    EXPECT_EQ(g.Next(), 5099);
}

TEST(UniqueNumberGenerator, ServerReplySetsTheBlockAndChecksItsWidth) {
    FakeClock clock;
    FakeChannel channel;
    adt::MemoryTaggedWriter bad;
    bad.WriteTag(2, "\x01\x00", 2);
    channel.replies = {Reply(300, 2), std::string(reinterpret_cast<const char*>(bad.Data()), bad.Size())};
    UniqueNumberGenerator g(clock);
    g.AddChannel(channel);
    g.SetServerTemplate(0, 50);
    EXPECT_EQ(g.Next(), 301);
    EXPECT_EQ(g.Next(), 302);
    EXPECT_THROW(g.Next(), adt::TaggedReaderException);
    EXPECT_EQ(ReadIdBaseReply("").base, 0);
}

TEST(UniqueNumberGenerator, WithoutAConnectionItWaitsOrGivesZero) {
    FakeClock clock;
    FakeChannel channel;
    channel.connected = false;
    channel.replies = {Reply(700, 0)};
    UniqueNumberGenerator g(clock);
    g.AddChannel(channel);
    g.SetServerTemplate(0, 5);
    channel.allowed = false;
    EXPECT_EQ(g.Next(), 0);
    EXPECT_EQ(clock.pauses, 0);
    // Connecting is allowed: it waits (36 ms each) until the connection is there.
    channel.allowed = true;
    clock.onPause = [&] {
        if (clock.pauses == 3) channel.connected = true;
    };
    EXPECT_EQ(g.Next(), 701);
    EXPECT_EQ(clock.pauses, 3);
}

TEST(UniqueNumberGenerator, AFailedRequestRaisesAndLeavesTheGeneratorUsable) {
    FakeClock clock;
    FakeChannel channel;
    UniqueNumberGenerator g(clock);
    g.AddChannel(channel);
    g.SetServerTemplate(0, 5);
    EXPECT_THROW(g.Next(), adt::Exception);
    channel.replies = {"", Reply(900, 0)};
    EXPECT_EQ(g.Next(), 901);
}

// The connect sequence sets the template under the generator's lock while request 118 waits for
// that very connection: the request must not hold the lock, or the sending thread would never
// reconnect.
TEST(UniqueNumberGenerator, TheLockIsFreeWhileRequest118Waits) {
    FakeClock clock;
    FakeChannel channel;
    channel.replies = {Reply(100, 0), Reply(200, 0)};
    UniqueNumberGenerator g(clock);
    g.AddChannel(channel);
    g.SetServerTemplate(0, 10);
    bool templateSet = false;
    channel.during = [&] {
        if (channel.requests != 1) return;
        auto reconnect = std::async(std::launch::async, [&] {
            g.ResetTemplate();
            g.SetServerTemplate(8000, 10);
        });
        templateSet = reconnect.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };
    const double id = g.Next();
    ASSERT_TRUE(templateSet) << "the template could not be set while request 118 waited";
    // The base fetched for the old template is dropped: the new one is used.
    EXPECT_EQ(id, 8002);
    EXPECT_EQ(channel.requests, 1);
}

TEST(UniqueNumberGenerator, CallersDuringAFetchWaitForItInsteadOfSendingTheirOwn) {
    FakeClock clock;
    HeldChannel channel;
    channel.replies = {Reply(100, 50), Reply(200, 50)};
    UniqueNumberGenerator g(clock);
    g.AddChannel(channel);
    g.SetServerTemplate(0, 50);
    auto first = std::async(std::launch::async, [&] { return g.Next(); });
    channel.WaitInside();
    auto second = std::async(std::launch::async, [&] { return g.Next(); });
    // The second caller is parked on the fetch (it cannot finish before the release).
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    channel.Release();
    const std::set<double> ids = {first.get(), second.get()};
    EXPECT_EQ(ids, (std::set<double>{101, 102}));
    EXPECT_EQ(channel.requests, 1);
}

TEST(UniqueNumberGenerator, TheNewestChannelServesAndAnOlderOneTakesOverWhenItGoes) {
    FakeClock clock;
    FakeChannel older, newer;
    older.replies = {Reply(100, 0)};
    newer.replies = {Reply(500, 0)};
    UniqueNumberGenerator g(clock);
    g.AddChannel(older);
    g.AddChannel(newer);
    g.SetServerTemplate(0, 2);
    EXPECT_EQ(g.Next(), 501);
    // Removing the older one keeps the newer serving; removing that one leaves the older.
    g.RemoveChannel(older);
    g.AddChannel(older);
    g.RemoveChannel(newer);
    g.SetServerTemplate(0, 2);
    EXPECT_EQ(g.Next(), 101);
    EXPECT_EQ(newer.requests, 1);
    EXPECT_EQ(older.requests, 1);
    // None left: a used-up block is 0 once connecting is no longer allowed.
    g.RemoveChannel(older);
    g.SetServerTemplate(0, 2);
    EXPECT_EQ(g.Next(), 0);
}

TEST(UniqueNumberGenerator, RemovingAChannelWaitsForTheRequestThatRunsOnIt) {
    FakeClock clock;
    HeldChannel channel;
    channel.replies = {Reply(300, 0)};
    UniqueNumberGenerator g(clock);
    g.AddChannel(channel);
    g.SetServerTemplate(0, 2);
    auto fetch = std::async(std::launch::async, [&] { return g.Next(); });
    channel.WaitInside();
    auto removal = std::async(std::launch::async, [&] { g.RemoveChannel(channel); });
    // The channel's session cannot go while request 118 still runs on it.
    EXPECT_EQ(removal.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    channel.Release();
    removal.get();
    EXPECT_EQ(fetch.get(), 301);
}

}  // namespace
}  // namespace kivnet
