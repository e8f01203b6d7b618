// kva's user accounts under load: 20 clients (two per user) store and read their own personal
// blocks while an administrator stores the group of all users; every block read, and every row
// at the end, is one that some client wrote whole. The run lasts KVA_USERS_LOAD_SECONDS (30 by
// default).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

#include "TreeClient.h"

namespace kva::test {
namespace {

constexpr int kUsers = 10, kClientsPerUser = 2;
constexpr double kEveryone = 20;

std::chrono::seconds RunTime() {
    const char* text = std::getenv("KVA_USERS_LOAD_SECONDS");
    const long seconds = text ? std::strtol(text, nullptr, 10) : 30;
    return std::chrono::seconds(std::clamp(seconds, 1L, 600L));
}

std::string I(int32_t v) { return std::string(RawOf(v)); }

// A personal block whose six texts all carry one token.
std::string Personal(const std::string& token) {
    return Body({{1, "fio " + token},
                 {2, "sub " + token},
                 {3, "post " + token},
                 {4, "phone " + token},
                 {5, "mail " + token},
                 {6, "number " + token}});
}

// The token of a block written by Personal, or empty when its texts do not agree.
std::string TokenOf(const std::string& block) {
    std::set<std::string> tokens;
    for (const auto& [tag, text] : ItemsOf(block)) {
        if (tag < 1 || tag > 6) continue;
        tokens.insert(text.substr(text.find(' ') + 1));
    }
    return tokens.size() == 1 ? *tokens.begin() : std::string();
}

// The group's store n: two constant values and a right, all of n.
std::string GroupStore(int32_t n) {
    return Body({{37, Body({{19, I(1)}, {13, I(n)}, {19, I(2)}, {13, I(n)}})},
                 {98, std::string(1, '\0')},
                 {97, std::string(1, static_cast<char>(n & 1))}});
}

struct Shared {
    std::atomic<bool> stop{false};
    std::atomic<long> stores{0}, reads{0};
    std::mutex mutex;
    std::set<std::string> written;  // every token a client stored (or was about to)
    std::string fault;
    void Wrote(const std::string& token) {
        std::lock_guard lock(mutex);
        written.insert(token);
    }
    bool Known(const std::string& token) {
        std::lock_guard lock(mutex);
        return written.count(token) != 0;
    }
    void Fault(const std::string& text) {
        std::lock_guard lock(mutex);
        if (fault.empty()) fault = text;
    }
};

TEST(KvaUsersLoad, OwnBlocksAndGroupStoresAreEachWrittenWhole) {
    KvaProcess kva;
    for (int u = 0; u < kUsers; ++u) {
        ASSERT_EQ(RunWithInput({KvaPath(), "--add-user", "load" + std::to_string(u), "--db", kva.Database()},
                               "load password\n"),
                  0);
    }
    Shared s;
    std::vector<double> nodes(kUsers);
    std::vector<std::thread> threads;
    for (int c = 0; c < kUsers * kClientsPerUser; ++c) {
        threads.emplace_back([&, c] {
            try {
                const int u = c % kUsers;
                TreeClient client(kva, "load" + std::to_string(u), "load password");
                if (c < kUsers) nodes[u] = client.UserId();  // the first client of each user
                for (long n = 0; !s.stop; ++n) {
                    const std::string token = std::to_string(c) + "-" + std::to_string(n);
                    s.Wrote(token);
                    const Outcome stored =
                        client.Call(4, client.UserId(), Body({{42, Personal(token)}, {52, std::string(1, '\0')}}));
                    if (stored.kind != Outcome::Empty) return s.Fault("store refused: " + stored.error);
                    ++s.stores;
                    const Outcome read = client.Call(115, client.UserId(), Body({{2, ""}}));
                    const std::optional<std::string> block = Item(read.data, 42);
                    if (!block || !s.Known(TokenOf(*block))) return s.Fault("a block no client wrote");
                    ++s.reads;
                }
            } catch (const std::exception& e) {
                s.Fault(e.what());
            }
        });
    }
    std::atomic<int32_t> groupStores{0};
    threads.emplace_back([&] {
        try {
            TreeClient admin(kva, "admin");
            for (int32_t n = 1; !s.stop; ++n) {
                const Outcome o = admin.Call(4, kEveryone, GroupStore(n));
                if (o.kind != Outcome::Empty) return s.Fault("group store refused: " + o.error);
                groupStores = n;
            }
        } catch (const std::exception& e) {
            s.Fault(e.what());
        }
    });
    std::this_thread::sleep_for(RunTime());
    s.stop = true;
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(s.fault, "");
    EXPECT_GT(s.stores.load(), 0);
    EXPECT_GT(groupStores.load(), 0);

    TreeClient admin(kva, "admin");
    for (int u = 0; u < kUsers; ++u) {
        SCOPED_TRACE(u);
        const std::string data = admin.Call(115, nodes[u], Body({{2, ""}})).data;
        EXPECT_TRUE(s.Known(TokenOf(Item(data, 42).value_or(""))));
    }
    // The group's row is one store whole: both values and the right of the same n.
    const std::string group = admin.Call(14, kEveryone).data;
    const auto items = ItemsOf(group);
    ASSERT_EQ(items.size(), 4u);
    const int32_t n = As<int32_t>(items[1].second);
    EXPECT_EQ(items[3].second, I(n));
    EXPECT_GE(n, groupStores.load());
    const std::string effective = admin.Call(115, kEveryone, Body({{3, ""}})).data;
    EXPECT_EQ(Item(effective, 97), std::optional<std::string>(std::string(1, static_cast<char>(n & 1))));
    std::cout << "stores " << s.stores << ", reads " << s.reads << ", group stores " << groupStores << "\n";
}

}  // namespace
}  // namespace kva::test
