// kva's tree under load: 50 clients walk the tree (5 and 1) while 5 others create, move, delete
// and restore nodes; afterwards the database is read directly: every parent exists, no node is
// its own ancestor, the sibling orders are dense, and every node kva said it added is there once.
// The same after kva is killed mid-run; and a resending client's changes through 20 kills.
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
#include "agent/Commands.h"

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
    std::vector<std::string> added;  // the names of the nodes kva said it added
    std::string fault;               // the first fault a thread saw while kva ran
    double Any(std::mt19937& random) {
        std::lock_guard lock(mutex);
        return known[std::uniform_int_distribution<size_t>(0, known.size() - 1)(random)];
    }
    void Add(double id, const std::string& name) {
        std::lock_guard lock(mutex);
        known.push_back(id);
        added.push_back(name);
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
    int made = 0;
    while (!s.stop) {
        const double node = s.Any(random);
        Outcome o;
        switch (std::uniform_int_distribution<int>(0, 4)(random)) {
            case 0:
            case 1: {
                const std::string name = "w" + std::to_string(index) + "-" + std::to_string(++made);
                o = c.Call(2, 0, Body({{2, RawOf(int32_t{0})}, {3, D(node)}, {4, name}}));
                if (o.kind == Outcome::Data) s.Add(RecordIds(o.data).at(0), name);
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

// Rows of the nodes table by name, the test counter, and what the database itself says of its
// integrity.
std::map<std::string, int> NodeNames(const std::string& path, std::string& integrity, int64_t& counter) {
    std::map<std::string, int> names;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return names;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW) integrity = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "SELECT value FROM counters WHERE name = 'test_count'", -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW) counter = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "SELECT name FROM nodes", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const auto* text = static_cast<const char*>(sqlite3_column_blob(s, 0));
        ++names[std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)))];
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return names;
}

// Every node kva said it added is in the database once: a change reported done is kept.
void ExpectAddedOnce(const std::string& path, const std::vector<std::string>& added) {
    std::string integrity;
    int64_t counter = 0;
    const std::map<std::string, int> names = NodeNames(path, integrity, counter);
    EXPECT_EQ(integrity, "ok");
    EXPECT_FALSE(added.empty());
    for (const std::string& name : added) EXPECT_EQ(names.count(name) ? names.at(name) : 0, 1) << name;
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
    ExpectAddedOnce(kva.Database(), s.added);
    std::cout << "walks " << s.walks << ", changes " << s.changes << ", refused " << s.refused << "\n";
}

TEST(KvaTreeLoad, AKillMidRunLeavesATree) {
    KvaProcess kva;
    Shared s;
    Load(kva, RunTime() / 2, s);
    EXPECT_GT(s.changes, kWriters);
    kva.Stop();
    EXPECT_EQ(CheckTree(kva.Database()), "");
    ExpectAddedOnce(kva.Database(), s.added);
}

// A client that resends as the client library does: after a break it logs in again, resuming its
// session, and sends the same request (its number and body) again, or gives it up unanswered.
class ResendingClient {
public:
    // kva comes back on the same port after every restart.
    explicit ResendingClient(uint16_t port) : port_(port) {}
    // The reply, or nullopt when the request was given up after a break.
    std::optional<Outcome> Call(uint32_t code, const std::string& body, bool resend) {
        const uint32_t number = ++number_;
        for (;;) {
            try {
                Connect();
                raw_->Request(number, code, body);
                Outcome o;
                for (;;) {
                    const kivnet::ServerUnit u = raw_->Next();
                    if (u.kind == kivnet::ServerUnit::Part) {
                        o.data += u.data;
                        ++o.parts;
                    } else if (u.kind == kivnet::ServerUnit::Finished) {
                        o.kind = o.parts ? Outcome::Data : Outcome::Empty;
                        return o;
                    } else if (u.kind == kivnet::ServerUnit::Error) {
                        o.kind = Outcome::Refused;
                        o.error = kivnet::Utf8FromCompactText(u.texts.message);
                        return o;
                    } else if (u.kind != kivnet::ServerUnit::Notification) {
                        throw adt::IOException("the connection ended");
                    }
                }
            } catch (const std::exception&) {
                raw_.reset();
                ++breaks;
                if (!resend) return std::nullopt;
            }
        }
    }
    int breaks = 0;

private:
    // Logs in (again) until kva answers, resuming the session from the first login on.
    void Connect() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!raw_) {
            if (std::chrono::steady_clock::now() > until) throw std::runtime_error("kva did not come back");
            try {
                auto raw = std::make_unique<RawClient>(port_, 5000);
                LoginOptions o{"admin", kAdminPassword};
                o.sessionId = session_;
                o.loginValue = loginValue_;
                const LoginResult r = raw->Login(o);
                if (r.outcome != LoginResult::Accepted) continue;
                if (session_ != 0 && r.sessionId != session_) throw std::runtime_error("the session was not resumed");
                session_ = r.sessionId;
                loginValue_ = r.loginValue;
                raw_ = std::move(raw);
            } catch (const adt::IOException&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));  // kva is starting again
            } catch (const std::runtime_error& e) {
                if (std::string(e.what()).find("cannot connect") == std::string::npos) throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    const uint16_t port_;
    std::unique_ptr<RawClient> raw_;
    double session_ = 0;
    uint32_t loginValue_ = 0;
    uint32_t number_ = 0;
};

// A client adds nodes and counts up while kva is killed (SIGKILL) 20 times and started again. A
// reply lost in a kill makes the client resend its request, or give it up: afterwards every
// change the client saw answered is there exactly once, every other one at most once.
TEST(KvaTreeLoad, ResentChangesAreAppliedOnceThroughKills) {
    constexpr int kKills = 20;
    KvaProcess kva;
    std::atomic<int> answered{0};
    std::atomic<bool> stop{false};
    std::vector<std::string> acknowledged, unanswered;
    int counted = 0, countsUnanswered = 0;
    std::string fault;  // the client's, read after it ends
    std::atomic<bool> failed{false};
    const uint16_t port = kva.Port();
    std::thread client([&] {
        std::mt19937 random(44);
        ResendingClient c(port);
        try {
            for (uint32_t i = 0; !stop; ++i) {
                const bool resend = random() % 2 == 0;
                const std::string name = "kill-" + std::to_string(i);
                const std::optional<Outcome> added =
                    c.Call(2, Body({{2, RawOf(int32_t{0})}, {3, D(kProjects)}, {4, name}}), resend);
                if (added && added->kind != Outcome::Data) throw std::runtime_error(name + ": " + added->error);
                (added ? acknowledged : unanswered).push_back(name);
                const std::string token = "count-" + std::to_string(i);
                const std::optional<Outcome> count = c.Call(
                    command::kCount, Body({{1, token}, {2, RawOf(uint32_t{1})}, {3, RawOf(uint32_t{0})}}), resend);
                if (count && count->kind != Outcome::Data) throw std::runtime_error(token + ": " + count->error);
                ++(count ? counted : countsUnanswered);
                ++answered;
            }
        } catch (const std::exception& e) {
            fault = e.what();
            failed = true;
        }
    });
    std::mt19937 random(4400);
    for (int kill = 0; kill < kKills && !failed; ++kill) {
        // Each kill comes after a few more changes, at no fixed point of a request.
        const int after = answered + 1 + static_cast<int>(random() % 4);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (answered < after && !failed && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        kva.Kill();
        kva.Restart();
    }
    stop = true;
    client.join();
    ASSERT_EQ(fault, "");
    ASSERT_EQ(kva.Stop(), 0);
    std::string integrity;
    int64_t counter = -1;
    const std::map<std::string, int> names = NodeNames(kva.Database(), integrity, counter);
    EXPECT_EQ(integrity, "ok");
    EXPECT_GE(counter, counted);
    EXPECT_LE(counter, counted + countsUnanswered);
    for (const std::string& name : acknowledged) EXPECT_EQ(names.count(name) ? names.at(name) : 0, 1) << name;
    for (const std::string& name : unanswered) EXPECT_LE(names.count(name) ? names.at(name) : 0, 1) << name;
    EXPECT_GT(acknowledged.size(), static_cast<size_t>(kKills));
    std::cout << acknowledged.size() << " changes answered, " << unanswered.size() << " given up, " << counted
              << " counts answered\n";
}

}  // namespace
}  // namespace kva::test
