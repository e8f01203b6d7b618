// Metadata locks between two client processes against one kva: this test's process and a peer
// (this same program started again, running only the peer's test), each with its own connection
// of the network library. The peer logs in as "admin" and does what the test writes on its
// standard input, one line a command, answering on its standard output with lines that start
// with "peer: ".
#include <gtest/gtest.h>
#include <poll.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "../../agent/RawClient.h"
#include "../../support/ChildProcesses.h"
#include "../LiveConnection.h"
#include "kivnet/connection/MetadataLocksQueue.h"
#include "kivnet/connection/ServerConnection.h"
#include "platform/posix/ChildProcess.h"
#include "platform/posix/PosixCalls.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

constexpr char kPeerPort[] = "KIV_LOCK_PEER_PORT";
constexpr char kPeerMark[] = "peer: ";

class Locks : public kivtest::LiveConnectionTest {
protected:
    void TearDown() override {
        LiveConnectionTest::TearDown();
        EXPECT_EQ(kivtest::ChildProcesses(), std::vector<pid_t>{}) << "the peer or kva is left behind";
    }
    template <class F>
    static bool Eventually(F&& condition, int ms = 10000) {
        for (int i = 0; i < ms / 5 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return condition();
    }
    static std::string Message(kiv::IError* error) {
        if (!error) return {};
        std::string text = error->GetMessage();
        error->Release();
        return text;
    }
};

// The peer's side: skipped unless the test started this program as its peer.
TEST_F(Locks, PeerProcess) {
    const char* port = std::getenv(kPeerPort);
    if (!port) GTEST_SKIP() << "runs only as the peer of the two-process test";
    kivnet::ServerConnection& c = Connect(static_cast<uint16_t>(std::atoi(port)), "admin", kva::test::kAdminPassword);
    ASSERT_TRUE(Eventually([&] { return c.GetConnectionState() == kivnet::CS_CONNECTED; })) << c.ErrorText();
    std::printf("%sready %.0f %.0f\n", kPeerMark, c.SessionId(), c.LoginUserId());
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line) && line != "quit";) {
        std::istringstream words(line);
        std::string verb;
        double node = 0;
        words >> verb >> node;
        kiv::IError* error = nullptr;
        if (verb == "trylock") {
            char name[64] = {};
            kiv::TFailLockNodeInfo info;
            info.userName = name;
            info.userNameSize = sizeof name;
            if (kivnet::MetadataLocks().TryAdd(node, 0, &info, &error)) {
                std::printf("%staken\n", kPeerMark);
            } else if (error) {
                std::printf("%serror %s\n", kPeerMark, Message(error).c_str());
            } else {
                std::printf("%sheld %.0f %.0f %s\n", kPeerMark, info.userId, info.sessionId, name);
            }
        } else if (verb == "unlock") {
            kivnet::MetadataLocks().Remove(node, 0, 0, &error);
            std::printf("%sunlocked %s\n", kPeerMark, Message(error).c_str());
        }
        std::fflush(stdout);
    }
}

// This program again as the peer: its command pipe and its answers.
class Peer {
public:
    explicit Peer(uint16_t port) {
        kiv::platform::UniqueFd in[2], out[2];
        if (!kiv::platform::OpenPipe(in) || !kiv::platform::OpenPipe(out)) throw std::runtime_error("no pipe");
        setenv(kPeerPort, std::to_string(port).c_str(), 1);
        char self[4096] = {};
        if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) throw std::runtime_error("no program file");
        const bool started =
            process_.Start(self, {self, "--gtest_filter=Locks.PeerProcess"}, "", in[0].Get(), out[1].Get());
        unsetenv(kPeerPort);
        if (!started) throw std::runtime_error("the peer could not be started");
        commands_ = std::move(in[1]);
        answers_ = std::move(out[0]);
    }
    ~Peer() {
        Say("quit");
        commands_.Reset();
        if (!process_.WaitEnd(20000)) process_.Kill();
    }
    // The peer's next answer (without the mark), or empty after 30 s.
    std::string Answer() {
        for (;;) {
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                const std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (line.rfind(kPeerMark, 0) == 0) return line.substr(sizeof kPeerMark - 1);
                continue;  // the test framework's own lines
            }
            pollfd p{answers_.Get(), POLLIN, 0};
            char buffer[4096];
            if (kiv::platform::Poll(&p, 1, 30000) <= 0) return {};
            const ssize_t n = kiv::platform::ReadSome(answers_.Get(), buffer, sizeof buffer);
            if (n <= 0) return {};
            pending_.append(buffer, static_cast<size_t>(n));
        }
    }
    std::string Ask(const std::string& command) {
        Say(command);
        return Answer();
    }

private:
    void Say(const std::string& line) {
        const std::string text = line + "\n";
        kiv::platform::WriteAllToPipe(commands_.Get(), text.data(), text.size());
    }

    kiv::platform::ChildProcess process_;
    kiv::platform::UniqueFd commands_, answers_;
    std::string pending_;
};

std::string Held(double userId, double sessionId, const char* name) {
    char text[128];
    std::snprintf(text, sizeof text, "held %.0f %.0f %s", userId, sessionId, name);
    return text;
}

TEST_F(Locks, TwoProcessesMeetAtALockThatOutlivesAReconnectButNotItsSession) {
    if (std::getenv(kPeerPort)) GTEST_SKIP();
    kva::test::KvaProcess kva;
    kivnet::ServerConnection& c = Connect(kva.Port());
    ASSERT_TRUE(Eventually([&] { return c.GetConnectionState() == kivnet::CS_CONNECTED; })) << c.ErrorText();
    Peer peer(kva.Port());
    ASSERT_EQ(peer.Answer().rfind("ready ", 0), 0u);

    kiv::IError* error = nullptr;
    kivnet::MetadataLocks().Add(100, 0, &error);
    ASSERT_EQ(Message(error), "");
    EXPECT_EQ(peer.Ask("trylock 100"), Held(c.LoginUserId(), c.SessionId(), "user"));
    kivnet::MetadataLocks().Remove(100, 0, 0, &error);
    EXPECT_EQ(Message(error), "");
    EXPECT_EQ(peer.Ask("trylock 100"), "taken");
    EXPECT_EQ(peer.Ask("unlock 100"), "unlocked ");

    // The connection breaks; the client connects again, resumes its session and takes its lock
    // again.
    kivnet::MetadataLocks().Add(100, 0, &error);
    ASSERT_EQ(Message(error), "");
    const double session = c.SessionId();
    const uint32_t changes = c.StateChanges();
    // kva closes the connection (test command 60007); the session stays.
    kivtest::PlainRequest close(60007);
    close.SetSynchronous(true);
    kiv::IError* closeError = nullptr;
    close.Execute(&closeError, true);
    ASSERT_EQ(Message(closeError), "");
    ASSERT_TRUE(Eventually([&] {
        return c.StateChanges() != changes && c.GetConnectionState() == kivnet::CS_CONNECTED &&
               kva.Log().find("lock of node 100 taken again") != std::string::npos;
    })) << kva.Log();
    EXPECT_EQ(c.SessionId(), session);
    EXPECT_EQ(peer.Ask("trylock 100"), Held(c.LoginUserId(), session, "user"));

    // The session ends on the server (ended here through a second connection of the same
    // session): its locks go with it.
    kva::test::RawClient same(kva.Port());
    kva::test::LoginOptions o;
    o.user = "user";
    o.password = kva::test::kUserPassword;
    o.sessionId = session;
    o.loginValue = c.LoginValue();
    ASSERT_EQ(same.Login(o).sessionId, session);
    same.Request(1, 60008, "");
    EXPECT_EQ(same.Next().kind, kivnet::ServerUnit::SessionEnded);
    EXPECT_EQ(peer.Ask("trylock 100"), "taken");
    kivnet::MetadataLocks().Remove(100, 0, kivnet::MetadataLocksQueue::kUnlistOnly, &error);
}

}  // namespace
