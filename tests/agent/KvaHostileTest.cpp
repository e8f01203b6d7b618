// kva against clients that misbehave on purpose: one that stops reading while others work, more
// connections than kva serves, a prelude that trickles in, and authentication checks used to try
// other users' passwords. Every wait is bounded; every client is on loopback.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "TreeClient.h"
#include "agent/Commands.h"

namespace kva::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr double kProjects = 100;

// Waits up to ms for condition, checking it again every few milliseconds.
template <class F>
bool Eventually(F&& condition, int ms) {
    const auto until = Clock::now() + milliseconds(ms);
    while (!condition()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

// Whether kva ends the connection (an orderly end or a reset) within ms; bytes before it are read
// and dropped.
bool ClosedWithin(int fd, int ms) {
    const auto until = Clock::now() + milliseconds(ms);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    }
}

std::string AddFolderBody(const std::string& name) {
    return Body({{2, RawOf(int32_t{0})}, {3, D(kProjects)}, {4, Ansi(name)}});
}

// A client that logs in and then sends big echoes without ever reading: kva's replies fill the
// socket both ways, and kva's writes to it block. Its sender runs on a thread of its own, since
// its writes block too; it ends when the socket goes.
class StalledClient {
public:
    explicit StalledClient(const KvaProcess& kva) : raw_(kva.Port()) {
        login = raw_.Login({"admin", kAdminPassword});
        if (login.outcome != LoginResult::Accepted) throw std::runtime_error("the stalled client was refused");
        sender_ = std::thread([this] {
            const std::string big(1u << 20, 'x');
            try {
                for (uint32_t n = 1; n <= 64; ++n) raw_.Request(n, command::kEcho, big);
            } catch (const std::exception&) {
                // the socket went away
            }
        });
    }
    ~StalledClient() {
        shutdown(raw_.Fd(), SHUT_RDWR);
        sender_.join();
    }
    // Bytes kva wrote that wait unread.
    int Unread() const {
        int n = 0;
        ioctl(raw_.Fd(), FIONREAD, &n);
        return n;
    }
    int Fd() const { return raw_.Fd(); }
    LoginResult login;

private:
    RawClient raw_;
    std::thread sender_;
};

// The pushes of every change reach the stalled client's connection too; they wait in its own
// queue, so logins, changes and echoes of the others answer as usual. The stall limit is far
// beyond the run: the others are not helped by kva giving up on the stalled client.
TEST(KvaHostile, AClientThatNeverReadsHoldsUpNoOneElse) {
    KvaProcess kva(KvaProcess::Settings{true, {}, {"--write-stall-ms", "60000"}});
    StalledClient stalled(kva);
    // The client's receive buffer holds far less than one echo: once bytes wait there, kva's
    // writes to it are about to block.
    ASSERT_TRUE(Eventually([&] { return stalled.Unread() > (64 << 10); }, 20000)) << "kva wrote nothing back";
    constexpr int kWorkers = 20;
    constexpr auto kRun = milliseconds(1500);
    std::atomic<long> slowest{0};
    std::atomic<int> changes{0}, failures{0};
    const auto timed = [&](auto&& step) {
        const auto started = Clock::now();
        step();
        const long took = std::chrono::duration_cast<milliseconds>(Clock::now() - started).count();
        for (long seen = slowest; took > seen && !slowest.compare_exchange_weak(seen, took);) {
        }
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            try {
                std::unique_ptr<TreeClient> client;
                timed([&] { client = std::make_unique<TreeClient>(kva, "admin"); });
                const auto until = Clock::now() + kRun;
                for (int i = 0; Clock::now() < until; ++i) {
                    timed([&] {
                        if (client->Call(2, 0, AddFolderBody("w" + std::to_string(w) + "-" + std::to_string(i))).kind !=
                            Outcome::Data)
                            ++failures;
                    });
                    ++changes;
                    timed([&] {
                        if (client->Call(command::kEcho, 0, "ping").data != "ping") ++failures;
                    });
                }
            } catch (const std::exception&) {
                ++failures;
            }
        });
    }
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(changes, kWorkers);
    // A held-up worker waits for the stalled client (here: past its 30 s read time-out, a failure
    // above); a loaded machine under ThreadSanitizer answers in well under this.
    EXPECT_LT(slowest, 10000) << "ms for the slowest login or request";
    EXPECT_TRUE(kva.Alive());
}

// A client that logs in and then reads nothing and sends nothing: what kva writes to it are the
// items other sessions push (instant messages here, each of a few kilobytes).
class SilentClient {
public:
    explicit SilentClient(const KvaProcess& kva) : raw_(kva.Port()) {
        login = raw_.Login({"admin", kAdminPassword});
        if (login.outcome != LoginResult::Accepted) throw std::runtime_error("the silent client was refused");
        // Its kernel takes only a few kilobytes for it: what follows waits in kva's send buffer.
        const int small = 4096;
        setsockopt(raw_.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    int Fd() const { return raw_.Fd(); }
    LoginResult login;

private:
    RawClient raw_;
};

// Beyond the stall limit kva gives the stalled client up with a warning, whether its own replies
// fill the socket (a write blocks) or only small items other sessions push to it, which kva's
// send buffer (it grows to megabytes) takes for minutes without a write blocking; its session
// stays and is resumed by the next login that presents it.
TEST(KvaHostile, AClientThatReadsNothingPastTheLimitIsCutOffAndItsSessionResumes) {
    enum class Stall { OwnReplies, OthersPushes };
    for (const Stall stall : {Stall::OwnReplies, Stall::OthersPushes}) {
        SCOPED_TRACE(stall == Stall::OwnReplies ? "its own replies" : "other sessions' pushes");
        KvaProcess kva(KvaProcess::Settings{true, {}, {"--write-stall-ms", "500"}});
        LoginResult first;
        const auto cut = [&] {
            const std::string log = kva.Log();
            return log.find("read nothing for 500 ms") != std::string::npos ||
                   log.find("took nothing of what waits for it for 500 ms") != std::string::npos;
        };
        if (stall == Stall::OwnReplies) {
            // Reading for the end would read what kva wrote: its log tells when it gave up.
            StalledClient stalled(kva);
            first = stalled.login;
            EXPECT_TRUE(Eventually(cut, 20000)) << kva.Log();
        } else {
            SilentClient silent(kva);
            first = silent.login;
            TreeClient sender(kva, "admin");
            const std::string text(200, 'm');
            const auto until = Clock::now() + milliseconds(20000);
            bool gone = false;
            // A small message every few milliseconds, for far longer than the stall limit.
            while (!gone && Clock::now() < until) {
                ASSERT_EQ(sender.Call(72, 0, text).kind, Outcome::Empty);
                std::this_thread::sleep_for(milliseconds(2));
                gone = cut();
            }
            int unread = 0;
            ioctl(silent.Fd(), FIONREAD, &unread);
            EXPECT_TRUE(gone) << unread << " bytes unread\n" << kva.Log();
        }
        RawClient back(kva.Port());
        LoginOptions o{"admin", kAdminPassword};
        o.sessionId = first.sessionId;
        o.loginValue = first.loginValue;
        const LoginResult again = back.Login(o);
        ASSERT_EQ(again.outcome, LoginResult::Accepted);
        EXPECT_EQ(again.sessionId, first.sessionId);
    }
}

TEST(KvaHostile, ConnectionsBeyondTheMaximumAreRefusedAtOnce) {
    KvaProcess kva(KvaProcess::Settings{true, {}, {"--max-connections", "4"}});
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 4; ++i) silent.push_back(std::make_unique<RawClient>(kva.Port()));
    {
        RawClient beyond(kva.Port());
        EXPECT_TRUE(ClosedWithin(beyond.Fd(), 5000)) << "a connection beyond the maximum was kept";
    }
    EXPECT_NE(kva.Log().find("refused: already 4 connections"), std::string::npos) << kva.Log();
    // One goes; its place serves a login again.
    silent.pop_back();
    EXPECT_TRUE(Eventually(
        [&] {
            try {
                RawClient c(kva.Port());
                return c.Login({"admin", kAdminPassword}).outcome == LoginResult::Accepted;
            } catch (const adt::IOException&) {
                return false;  // refused while the place was still taken
            }
        },
        10000));
}

// A connection from a loopback address of the caller's choice (127.0.0.N) that sends nothing.
kiv::platform::UniqueFd IdleConnection(uint16_t port, uint8_t from) {
    kiv::platform::UniqueFd fd = kiv::platform::OpenSocket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(0x7F000000u | from);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!fd || bind(fd.Get(), reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        connect(fd.Get(), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0)
        throw std::runtime_error("no idle connection");
    return fd;
}

// Connections that never finish their prelude have a budget of their own (in all and per
// address) and a short time for their prelude: a flood of them beside real logins takes few
// places, the logged-in clients and the logins from other addresses are served, and the idle ones
// go at the prelude time-out.
TEST(KvaHostile, AFloodOfIdleConnectionsLeavesLoginsServed) {
    KvaProcess kva(KvaProcess::Settings{true,
                                        {},
                                        {"--max-connections", "40", "--max-preludes", "12",
                                         "--max-preludes-per-address", "4", "--prelude-timeout-ms", "1500"}});
    TreeClient before(kva, "admin");
    std::vector<kiv::platform::UniqueFd> flood;
    const auto kept = [&] {
        int open = 0;
        for (const auto& fd : flood) open += !ClosedWithin(fd.Get(), 50);
        return open;
    };
    // From one address: beyond its share every new one is closed as it comes.
    for (int i = 0; i < 40; ++i) flood.push_back(IdleConnection(kva.Port(), 2));
    EXPECT_EQ(kept(), 4) << kva.Log();
    const auto logsIn = [&] {
        RawClient c(kva.Port(), 5000);
        return c.Login({"admin", kAdminPassword}).outcome == LoginResult::Accepted;
    };
    EXPECT_TRUE(logsIn()) << "a login from another address";
    // From many addresses: the total budget holds, and a logged-in client is served meanwhile.
    flood.clear();
    for (uint8_t from = 2; from < 12; ++from)
        for (int i = 0; i < 4; ++i) flood.push_back(IdleConnection(kva.Port(), from));
    EXPECT_LE(kept(), 12) << kva.Log();
    EXPECT_EQ(before.Call(command::kEcho, 0, "still served").data, "still served");
    EXPECT_NE(kva.Log().find("refused: too many connections that have not logged in"), std::string::npos);
    // The idle ones go at the prelude time-out, and logins come in again.
    EXPECT_TRUE(Eventually([&] { return kept() == 0; }, 10000));
    EXPECT_TRUE(logsIn());
}

// The login deadline is one for the whole prelude and login: a byte every 100 ms keeps every read
// short, and still the connection ends at the deadline.
TEST(KvaHostile, APreludeThatTricklesInEndsAtTheLoginDeadline) {
    KvaProcess kva(KvaProcess::Settings{true, {}, {"--login-timeout-ms", "1000"}});
    RawClient slow(kva.Port());
    adt::MemoryTaggedWriter prelude;
    {
        static constexpr uint8_t kSignature[6] = {'t', 'i', 'o', 0, 1, 0};
        prelude.WriteTag(201, kSignature, 6);
        const int32_t version = 10;
        prelude.WriteTag(7, &version, 4);
        const std::string user = kivnet::CompactTextFromUtf8(std::string(200, 'u'));
        prelude.WriteTag(20, user.data(), static_cast<uint32_t>(user.size()));
        prelude.Flush();
    }
    const auto started = Clock::now();
    bool closed = false;
    for (uint32_t at = 0; at < prelude.Size() && !closed; ++at) {
        if (send(slow.Fd(), prelude.Data() + at, 1, MSG_NOSIGNAL) != 1) break;
        closed = ClosedWithin(slow.Fd(), 100);
    }
    closed = closed || ClosedWithin(slow.Fd(), 100);
    const long took = std::chrono::duration_cast<milliseconds>(Clock::now() - started).count();
    EXPECT_TRUE(closed) << "still open after " << took << " ms";
    EXPECT_GE(took, 900);
    EXPECT_LT(took, 10000);
    // A client that does not dawdle logs in as before.
    RawClient quick(kva.Port());
    EXPECT_EQ(quick.Login({"admin", kAdminPassword}).outcome, LoginResult::Accepted);
}

// Whether kva answered the request with an error, or closed the connection, within the bound.
bool RefusedOrClosed(RawClient& c) {
    try {
        for (;;) {
            const kivnet::ServerUnit u = c.Next();
            if (u.kind == kivnet::ServerUnit::Error || u.kind == kivnet::ServerUnit::End) return true;
            if (u.kind == kivnet::ServerUnit::Finished) return false;
        }
    } catch (const adt::IOException& e) {
        return std::string_view(e.what()).find("timed out") == std::string_view::npos;
    }
}

// The hostile inputs of a review, kept: each is refused or ends its connection, kva serves on.
TEST(KvaHostile, BombsPipelinesEarlyRequestsAndLoginCrowdsLeaveKvaServing) {
    KvaProcess kva;
    const auto loggedIn = [&] {
        auto c = std::make_unique<RawClient>(kva.Port(), 20000);
        if (c->Login({"admin", kAdminPassword}).outcome != LoginResult::Accepted) throw std::runtime_error("refused");
        return c;
    };
    {
        // A body announced one byte beyond the item bound, and never sent: refused on its header,
        // before kva waits for (or keeps) any of its bytes.
        auto c = loggedIn();
        c->Send([](adt::TaggedWriter& w) {
            const auto header = kivnet::EncodeRequestHeader({1, command::kEcho, 0, 0});
            w.WriteTag(kivnet::tag::kRequest, header.data(), kivnet::kRequestHeaderSize);
        });
        const uint32_t size = (64u << 20) + 1;
        const uint8_t longHeader[6] = {
            0xFF, kivnet::tag::kData, uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
        ASSERT_EQ(send(c->Fd(), longHeader, sizeof longHeader, MSG_NOSIGNAL), ssize_t(sizeof longHeader));
        EXPECT_TRUE(RefusedOrClosed(*c)) << "a body beyond the bound";
    }
    {
        // A deflated body that inflates beyond the bound.
        auto c = loggedIn();
        c->Request(1, command::kEcho, std::string(80u << 20, '\0'), true);
        EXPECT_TRUE(RefusedOrClosed(*c)) << "a deflate bomb";
    }
    {
        // 10,000 echoes written before the first reply is read come back whole and in order.
        auto c = loggedIn();
        constexpr uint32_t kEchoes = 10000;
        std::thread writer([&] {
            for (uint32_t n = 1; n <= kEchoes; ++n) c->Request(n, command::kEcho, "e" + std::to_string(n));
        });
        uint32_t inOrder = 0;
        for (uint32_t n = 1; n <= kEchoes; ++n) {
            const kivnet::ServerUnit part = c->Next();
            const kivnet::ServerUnit end = c->Next();
            if (part.block.number == n && part.data == "e" + std::to_string(n) &&
                end.kind == kivnet::ServerUnit::Finished)
                ++inOrder;
        }
        writer.join();
        EXPECT_EQ(inOrder, kEchoes);
    }
    {
        // 500 connections log in at once and all stay served.
        constexpr int kThreads = 10, kEach = 50;
        std::vector<std::unique_ptr<RawClient>> clients(kThreads * kEach);
        std::atomic<int> accepted{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    try {
                        clients[t * kEach + i] = loggedIn();
                        ++accepted;
                    } catch (const std::exception&) {
                    }
                }
            });
        }
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(accepted, kThreads * kEach);
        clients.back()->Request(1, command::kEcho, "last");
        EXPECT_EQ(clients.back()->Next().data, "last");
    }
    {
        // A request before the login is done is an item of the login, and skipped.
        adt::MemoryTaggedWriter early;
        kivnet::WriteRequest(early, {1, command::kEcho, 0, 0}, "too early", false);
        early.Flush();
        RawClient c(kva.Port(), 20000);
        LoginOptions o{"admin", kAdminPassword};
        o.beforeResponse.assign(reinterpret_cast<const char*>(early.Data()), early.Size());
        ASSERT_EQ(c.Login(o).outcome, LoginResult::Accepted);
        c.Request(2, command::kEcho, "in time");
        const kivnet::ServerUnit u = c.Next();
        EXPECT_EQ(u.block.number, 2u) << "the early request was served";
        EXPECT_EQ(u.data, "in time");
    }
    EXPECT_TRUE(kva.Alive());
    EXPECT_NO_THROW(loggedIn());
}

// The authentication check (139) through the wire: the challenge, then the response as a chunk.
class AuthenticationCheck {
public:
    AuthenticationCheck(const KvaProcess& kva, const std::string& user) : raw_(kva.Port()) {
        if (raw_.Login({user, user == "user" ? kUserPassword : kAdminPassword}).outcome != LoginResult::Accepted) {
            throw std::runtime_error("login refused");
        }
    }
    // Empty when the check passed, else the error.
    std::string Check(const std::string& name, const std::string& password) {
        const uint32_t number = ++number_;
        const std::string compactName = kivnet::CompactTextFromUtf8(name);
        raw_.Request(number, command::kAuthenticationCheck, Body({{20, compactName}, {41, ""}}));
        kivnet::ServerUnit u = raw_.Next();
        if (u.kind == kivnet::ServerUnit::Error) return kivnet::Utf8FromCompactText(u.texts.message);
        if (u.kind != kivnet::ServerUnit::Part) return "no challenge";
        kivnet::PasswordChallenge challenge;
        for (const auto& [t, d] : ItemsOf(u.data)) {
            if (t == 22) challenge.salt = d;
            if (t == 24) challenge.challenge = d;
        }
        const std::string response =
            kivnet::MakeLoginResponse(compactName, challenge, kivnet::CompactTextFromUtf8(password));
        raw_.Send([&](adt::TaggedWriter& w) { kivnet::WriteChunk(w, number, Body({{21, response}})); });
        u = raw_.Next();
        if (u.kind == kivnet::ServerUnit::Error) return kivnet::Utf8FromCompactText(u.texts.message);
        if (u.kind != kivnet::ServerUnit::Part || !u.hasResultInfo) return "no result";
        return raw_.Next().kind == kivnet::ServerUnit::Finished ? "" : "no end";
    }

private:
    RawClient raw_;
    uint32_t number_ = 0;
};

constexpr char kRefusal[] = "Неверное имя пользователя или неправильный пароль";

TEST(KvaHostile, TheAuthenticationCheckIsNoPasswordOracle) {
    KvaProcess kva;
    AuthenticationCheck admin(kva, "admin"), user(kva, "user");
    struct Case {
        const char* what;
        AuthenticationCheck& caller;
        const char* name;
        const char* password;
        const char* error;
    };
    const Case cases[] = {
        {"a user checks its own login", user, "user", kUserPassword, ""},
        {"a user may not test another user's password", user, "admin", kAdminPassword, kRefusal},
        {"an administrator checks any user", admin, "user", kUserPassword, ""},
        {"an administrator checks itself", admin, "admin", kAdminPassword, ""},
        {"a wrong password", admin, "user", "wrong", kRefusal},
    };
    for (const Case& c : cases) EXPECT_EQ(c.caller.Check(c.name, c.password), c.error) << c.what;

    // Failed checks are limited per session: after them even the right password is refused there,
    // while another session checks as before.
    AuthenticationCheck guessing(kva, "user");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(guessing.Check("user", "guess " + std::to_string(i)), kRefusal);
    EXPECT_EQ(guessing.Check("user", kUserPassword), kRefusal);
    EXPECT_EQ(user.Check("user", kUserPassword), "");
    EXPECT_NE(kva.Log().find("too many failed checks"), std::string::npos);
}

}  // namespace
}  // namespace kva::test
