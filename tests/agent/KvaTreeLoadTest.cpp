// kva's tree under load: 50 clients walk the tree (5 and 1) while 5 others create, move, delete
// and restore nodes; afterwards the database is read directly: every parent exists, no node is
// its own ancestor, and the sibling orders are dense. The same after kva is killed mid-run.
// The run lasts KVA_TREE_LOAD_SECONDS (10 by default; 60 for the long run).
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "TreeClient.h"

namespace kva::test {
namespace {

constexpr int kWalkers = 50;
constexpr int kWriters = 5;
constexpr double kProjects = 100, kBooks = 300;

std::chrono::seconds RunTime() {
    const char* text = std::getenv("KVA_TREE_LOAD_SECONDS");
    const long seconds = text ? std::strtol(text, nullptr, 10) : 10;
    return std::chrono::seconds(std::clamp(seconds, 1L, 600L));
}

struct Shared {
    std::atomic<bool> stop{false};
    std::atomic<long> walks{0}, changes{0}, refused{0};
    std::mutex mutex;
    std::vector<double> known{0, kProjects, kBooks};
    std::string fault;  // the first fault a thread saw while kva ran
    double Any(std::mt19937& random) {
        std::lock_guard lock(mutex);
        return known[std::uniform_int_distribution<size_t>(0, known.size() - 1)(random)];
    }
    void Add(double id) {
        std::lock_guard lock(mutex);
        known.push_back(id);
    }
    void Fault(const std::string& text) {
        std::lock_guard lock(mutex);
        if (fault.empty()) fault = text;
    }
};

void Walk(const KvaProcess& kva, Shared& s, int index) {
    std::mt19937 random(index);
    TreeClient c(kva, index % 2 ? "user" : "admin");
    while (!s.stop) {
        const Outcome children = c.Call(5, s.Any(random));
        for (double id : RecordIds(children.data)) {
            if (c.Call(1, id).kind == Outcome::Refused) s.Fault("1 refused for a listed node");
            break;
        }
        ++s.walks;
    }
}

void Change(const KvaProcess& kva, Shared& s, int index) {
    std::mt19937 random(1000 + index);
    TreeClient c(kva, "admin");
    while (!s.stop) {
        const double node = s.Any(random);
        Outcome o;
        switch (std::uniform_int_distribution<int>(0, 4)(random)) {
            case 0:
            case 1: {
                o = c.Call(2, 0, Body({{2, RawOf(int32_t{0})}, {3, D(node)}, {4, "n"}}));
                if (o.kind == Outcome::Data) s.Add(RecordIds(o.data).at(0));
                break;
            }
            case 2: o = c.Call(4, node, Body({{3, D(s.Any(random))}})); break;
            case 3: o = c.Call(3, node); break;
            case 4: o = c.Call(8, node); break;
        }
        ++(o.kind == Outcome::Refused ? s.refused : s.changes);
    }
}

// Runs the load; with killAfter kva is killed (SIGKILL) at that point of the run.
void Load(KvaProcess& kva, std::optional<std::chrono::seconds> killAfter, Shared& s) {
    std::vector<std::thread> threads;
    for (int i = 0; i < kWalkers + kWriters; ++i) {
        threads.emplace_back([&, i] {
            try {
                i < kWalkers ? Walk(kva, s, i) : Change(kva, s, i);
            } catch (const std::exception& e) {
                if (!killAfter) s.Fault(e.what());  // after a kill every connection breaks
            }
        });
    }
    const auto started = std::chrono::steady_clock::now();
    const auto runTime = RunTime();
    while (std::chrono::steady_clock::now() - started < runTime) {
        if (killAfter && std::chrono::steady_clock::now() - started >= *killAfter) {
            kill(kva.Pid(), SIGKILL);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    s.stop = true;
    for (std::thread& t : threads) t.join();
}

// The tree's invariants, read from the database file itself; the first broken one, or "".
std::string CheckTree(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return "cannot open the database";
    std::map<int64_t, int64_t> parent;
    std::map<int64_t, std::vector<int64_t>> orders;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, parent, ord FROM nodes", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const int64_t id = sqlite3_column_int64(s, 0);
        parent[id] = sqlite3_column_type(s, 1) == SQLITE_NULL ? -1 : sqlite3_column_int64(s, 1);
        if (parent[id] >= 0) orders[parent[id]].push_back(sqlite3_column_int64(s, 2));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    if (parent.size() < 20) return "the demo tree is missing";
    for (const auto& [id, p] : parent) {
        if (p >= 0 && !parent.count(p)) return "node " + std::to_string(id) + " has no parent";
        int64_t at = id;
        for (size_t steps = 0; at >= 0; ++steps) {
            if (steps > parent.size()) return "node " + std::to_string(id) + " is in a cycle";
            at = parent[at];
        }
    }
    for (auto& [p, list] : orders) {
        std::sort(list.begin(), list.end());
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] != static_cast<int64_t>(i)) return "the orders under " + std::to_string(p) + " are not dense";
        }
    }
    return "";
}

TEST(KvaTreeLoad, WalkersAndWritersLeaveATree) {
    KvaProcess kva;
    Shared s;
    Load(kva, std::nullopt, s);
    EXPECT_EQ(s.fault, "");
    EXPECT_GT(s.walks, kWalkers);
    EXPECT_GT(s.changes, kWriters);
    EXPECT_TRUE(kva.Alive());
    EXPECT_EQ(kva.Stop(), 0);
    EXPECT_EQ(CheckTree(kva.Database()), "");
    std::cout << "walks " << s.walks << ", changes " << s.changes << ", refused " << s.refused << "\n";
}

TEST(KvaTreeLoad, AKillMidRunLeavesATree) {
    KvaProcess kva;
    Shared s;
    Load(kva, RunTime() / 2, s);
    EXPECT_GT(s.changes, kWriters);
    kva.Stop();
    EXPECT_EQ(CheckTree(kva.Database()), "");
}

}  // namespace
}  // namespace kva::test
