// Damaged client streams against a live kva: 2,000 seeded mutations of recorded streams, half of
// them from the first byte, half sent after a real login. kva answers or closes each connection,
// never crashes and never hangs (every read has a time-out), and still serves a good login after.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "../support/TestPaths.h"
#include "KvaProcess.h"
#include "RawClient.h"

namespace kva::test {
namespace {

constexpr int kMutations = 2000;
constexpr int kWorkers = 8;
constexpr int kReadTimeoutMs = 10000;

std::string Fixture(const char* name) {
    std::ifstream in(kivtest::FixturesDir() + "/kva/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Mutate(std::string s, std::mt19937& random) {
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        const size_t at = random() % s.size();
        switch (random() % 7) {
            case 0: s[at] = static_cast<char>(s[at] ^ (1 << (random() % 8))); break;
            case 1: s[at] = static_cast<char>(random()); break;
            case 2: s.insert(at, std::string(1 + random() % 8, static_cast<char>(random()))); break;
            case 3: s.erase(at, 1 + random() % 16); break;
            case 4: s.resize(at); break;
            case 5: s.insert(at, s.substr(at, 1 + random() % 32)); break;
            case 6: s[at] = '\xFF'; break;  // a long header with whatever length follows
        }
    }
    return s;
}

// Writes the bytes, ends the sending side and reads until kva closes; false when kva kept the
// connection open past the time-out.
bool EndsOrCloses(RawClient& c, const std::string& bytes) {
    kiv::platform::WriteAll(c.Fd(), bytes.data(), bytes.size());
    shutdown(c.Fd(), SHUT_WR);
    char buffer[4096];
    for (;;) {
        const ssize_t n = kiv::platform::ReadSome(c.Fd(), buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) return errno == ECONNRESET || errno == EPIPE;
    }
}

TEST(KvaMutation, DamagedStreamsAreAnsweredOrClosedAndKvaServesOn) {
    KvaProcess kva;
    const std::string login = Fixture("login.bin"), session = Fixture("session.bin"),
                      requests = Fixture("requests.bin");
    ASSERT_FALSE(login.empty());
    ASSERT_FALSE(requests.empty());
    std::atomic<int> next{0}, hangs{0}, errors{0};
    std::mutex faultMutex;
    std::string fault;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            for (int i; (i = next++) < kMutations;) {
                std::mt19937 random(static_cast<uint32_t>(i) * 7919u + 17u);
                try {
                    RawClient c(kva.Port(), kReadTimeoutMs);
                    std::string bytes;
                    if (i % 2 == 0) {
                        bytes = Mutate(i % 4 == 0 ? login : session, random);
                    } else {
                        LoginOptions o;
                        o.password = kAdminPassword;
                        o.compression = i % 3 == 0;
                        if (c.Login(o).outcome != LoginResult::Accepted) throw std::runtime_error("good login refused");
                        bytes = Mutate(requests, random);
                    }
                    if (!EndsOrCloses(c, bytes)) ++hangs;
                } catch (const std::exception& e) {
                    ++errors;
                    std::lock_guard lock(faultMutex);
                    fault = "mutation " + std::to_string(i) + ": " + e.what();
                }
            }
        });
    }
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(hangs, 0);
    EXPECT_EQ(errors, 0) << fault;
    ASSERT_TRUE(kva.Alive()) << "kva ended during the mutations";
    RawClient good(kva.Port());
    EXPECT_EQ(good.Login({"admin", kAdminPassword}).outcome, LoginResult::Accepted);
    EXPECT_EQ(kva.Stop(), 0) << "kva did not end cleanly (a sanitizer report ends it otherwise)";
}

}  // namespace
}  // namespace kva::test
