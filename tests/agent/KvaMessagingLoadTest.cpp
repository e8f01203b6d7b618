// Messages between many sessions at once: 50 clients, 10 of them sending 72, 75 and 104 while one
// client reads nothing; the others get every message, and kva's memory stays bounded. And a client
// that reads nothing while much is sent to it: its queue gives up its oldest messages, not its
// connection, and what it reads at last are the newest.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KvaProcess.h"
#include "TreeClient.h"

namespace kva::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = 50;
constexpr int kSenders = 10;
constexpr int kChosen = 10;  // the clients after the senders that 75 names

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// How long the senders send: 3 s unless KVA_MESSAGING_LOAD_MS says otherwise.
int LoadMs() {
    const char* v = std::getenv("KVA_MESSAGING_LOAD_MS");
    return v ? std::atoi(v) : 3000;
}

// The text of a message: its sender, the time it was sent, and padding to 1,000 bytes.
std::string Text(int sender, int64_t sentUs) {
    std::string text = std::to_string(sender) + ":" + std::to_string(sentUs) + ":";
    text.resize(1000, '.');
    return text;
}

// The message text of a pushed item (72/75: item 10; 104: item 3 inside 11), or empty.
std::string TextOf(const std::string& pushed) {
    const auto items = ItemsOf(pushed);
    if (items.empty()) return {};
    if (items.front().first == 11) return Item(items.front().second, 3).value_or("");
    return Item(pushed, 10).value_or("");
}

struct Tally {
    int64_t received = 0;
    int64_t maxLatencyUs = 0;
    int ends = 0;
    void Take(const std::string& pushed) {
        const std::string text = TextOf(pushed);
        if (text == "end") {
            ++ends;
            return;
        }
        ++received;
        const size_t colon = text.find(':');
        if (colon == std::string::npos) return;
        maxLatencyUs = std::max(maxLatencyUs, NowUs() - static_cast<int64_t>(std::atoll(text.c_str() + colon + 1)));
    }
};

// kva's settings for a measure of its memory: AddressSanitizer's quarantine keeps freed memory
// (256 MiB by default), which would count as kva's own.
KvaProcess::Settings WithoutQuarantine() {
    KvaProcess::Settings settings;
    const char* asan = std::getenv("ASAN_OPTIONS");
    settings.environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                                   "quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
    return settings;
}

TEST(KvaMessagingLoadTest, FiftyClientsTenSendingOneStalled) {
    KvaProcess kva(WithoutQuarantine());
    std::vector<std::unique_ptr<TreeClient>> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<TreeClient>(kva, i % 2 ? "user" : "admin"));
    const long rssBefore = kva.StatusKib("VmRSS");
    std::vector<Tally> tallies(kClients);
    // Per sender: its messages to all (72, 104) and to the chosen clients (75).
    std::vector<int64_t> toAll(kSenders), toChosen(kSenders);
    std::string chosen;
    for (int i = kSenders; i < kSenders + kChosen; ++i) chosen += Body({{14, D(clients[i]->Login().sessionId)}});
    for (int i = kSenders; i < kSenders + kChosen; ++i) chosen += Body({{4, U(0)}});
    const auto until = Clock::now() + std::chrono::milliseconds(LoadMs());
    std::vector<std::thread> threads;
    for (int s = 0; s < kSenders; ++s) {
        threads.emplace_back([&, s] {
            TreeClient& c = *clients[s];
            for (int i = 0; Clock::now() < until; ++i) {
                const std::string text = Text(s, NowUs());
                const int kind = i % 3;
                Outcome o = kind == 0   ? c.Call(72, 0, text)
                            : kind == 1 ? c.Call(75, 0, Body({{10, text}}) + chosen)
                                        : c.Call(104, 0, Body({{1, D(7)}, {4, D(i)}, {3, text}}));
                if (o.kind == Outcome::Refused) ADD_FAILURE() << o.error;
                ++(kind == 1 ? toChosen : toAll)[s];
                for (const std::string& m : c.messages) tallies[s].Take(m);
                c.messages.clear();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            c.Call(72, 0, "end");
            while (tallies[s].ends < kSenders - 1) tallies[s].Take(c.NextMessage());
        });
    }
    // Client kClients - 1 reads nothing at all.
    for (int r = kSenders; r < kClients - 1; ++r) {
        threads.emplace_back([&, r] {
            while (tallies[r].ends < kSenders) tallies[r].Take(clients[r]->NextMessage());
        });
    }
    for (std::thread& t : threads) t.join();
    int64_t all = 0, chosenAll = 0;
    for (int s = 0; s < kSenders; ++s) {
        all += toAll[s];
        chosenAll += toChosen[s];
    }
    int64_t worst = 0;
    for (int r = 0; r < kClients - 1; ++r) {
        // A sender gets the others' messages to all, never its own; the chosen get every 75 too.
        const int64_t expected = r < kSenders ? all - toAll[r] : r < kSenders + kChosen ? all + chosenAll : all;
        EXPECT_EQ(tallies[r].received, expected) << "client " << r;
        worst = std::max(worst, tallies[r].maxLatencyUs);
    }
    const long rssAfter = kva.StatusKib("VmRSS");
    ::testing::Test::RecordProperty("sent", std::to_string(all + chosenAll));
    ::testing::Test::RecordProperty("worst_latency_us", std::to_string(worst));
    ::testing::Test::RecordProperty("kva_rss_growth_kib", std::to_string(rssAfter - rssBefore));
    std::printf("sent %lld messages, worst latency %lld us, kva's memory grew by %ld KiB\n",
                static_cast<long long>(all + chosenAll), static_cast<long long>(worst), rssAfter - rssBefore);
    // The stalled client's queue is bounded (4 MiB) and so is what kva keeps for the others.
    EXPECT_LT(rssAfter - rssBefore, 128 * 1024) << "kva's memory grew with the stalled client";
    EXPECT_TRUE(kva.Alive());
}

TEST(KvaMessagingLoadTest, AStalledClientLosesItsOldestMessagesNotItsConnection) {
    KvaProcess kva;
    TreeClient stalled(kva, "user");
    TreeClient sender(kva, "admin");
    // 4,000-byte messages, far more than the queue and the socket buffers hold together.
    constexpr int kMessages = 6000;
    // Sent 100 at a time, their replies read after each hundred.
    constexpr int kBatch = 100;
    for (int i = 0; i < kMessages; i += kBatch) {
        for (int j = i; j < i + kBatch; ++j) {
            std::string text = std::to_string(j) + ":";
            text.resize(4000, '.');
            sender.Raw().Request(static_cast<uint32_t>(100000 + j), 72, text);
        }
        for (int j = 0; j < kBatch; ++j) ASSERT_EQ(sender.Raw().Next().kind, kivnet::ServerUnit::Finished);
    }
    ASSERT_EQ(sender.Call(72, 0, "last").kind, Outcome::Empty);
    int64_t got = 0;
    int previous = -1;
    bool ordered = true;
    for (;;) {
        const std::string text = *Item(stalled.NextMessage(), 10);
        if (text == "last") break;
        const int n = std::atoi(text.c_str());
        ordered = ordered && n > previous;
        previous = n;
        ++got;
    }
    EXPECT_TRUE(ordered);
    EXPECT_LT(got, kMessages) << "nothing was dropped: the test sent too little";
    EXPECT_EQ(previous, kMessages - 1) << "the newest messages are kept";
    EXPECT_NE(kva.Log().find("the oldest instant messages of its queue"), std::string::npos);
    EXPECT_EQ(stalled.Call(118, 0).kind, Outcome::Data) << "the connection stays";
}

}  // namespace
}  // namespace kva::test
