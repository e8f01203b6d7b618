// Two connections in one process, each to a kva of its own, as the program has when it opens a
// second session: a request's cancel, its answer and the hold-back of its connection belong to the
// connection that carried it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../support/LoopbackPorts.h"
#include "../ConnectionTestSupport.h"
#include "../RequestTestSupport.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/connection/ServerConnection.h"
#include "kivnet/requests/CanceledRequestQueue.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/wire/WireItems.h"

namespace {

using kivnet::Request;
using kivtest::PlainRequest;

// A TCP relay in front of a kva: it passes both directions through and can put bytes of its own
// into the stream towards the client, as a faulty or hostile server would.
class Relay {
public:
    explicit Relay(uint16_t target) : target_(target) {
        listener_ = kivtest::BoundLoopbackSocket(port_);
        listen(listener_, 1);
        if (pipe(wake_) != 0) throw std::runtime_error("no pipe");
        thread_ = std::thread([this] { Run(); });
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;
    ~Relay() {
        stop_ = true;
        Wake();
        thread_.join();
        for (int fd : {listener_, wake_[0], wake_[1], client_, server_})
            if (fd >= 0) close(fd);
    }
    uint16_t Port() const { return port_; }
    // Written to the client as soon as the relay's thread gets to it.
    void Inject(std::string bytes) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            injected_ += bytes;
        }
        Wake();
    }

private:
    void Wake() {
        const char c = 0;
        (void)!write(wake_[1], &c, 1);
    }
    static bool Pass(int from, int to) {
        char buffer[65536];
        const ssize_t n = read(from, buffer, sizeof buffer);
        return n > 0 && WriteAll(to, buffer, static_cast<size_t>(n));
    }
    static bool WriteAll(int fd, const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = write(fd, data, size);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    void Run() {
        pollfd accepting[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        while (!stop_ && client_ < 0) {
            if (poll(accepting, 2, -1) > 0 && (accepting[0].revents & POLLIN))
                client_ = accept(listener_, nullptr, nullptr);
        }
        if (stop_) return;
        server_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(target_);
        if (connect(server_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        pollfd fds[3] = {{client_, POLLIN, 0}, {server_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        while (!stop_) {
            if (poll(fds, 3, -1) <= 0) continue;
            if ((fds[0].revents & (POLLIN | POLLHUP)) && !Pass(client_, server_)) return;
            if ((fds[1].revents & (POLLIN | POLLHUP)) && !Pass(server_, client_)) return;
            if (fds[2].revents & POLLIN) {
                char drained[64];
                (void)!read(wake_[0], drained, sizeof drained);
                std::string bytes;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    bytes.swap(injected_);
                }
                if (!WriteAll(client_, bytes.data(), bytes.size())) return;
            }
        }
    }

    uint16_t target_;
    uint16_t port_ = 0;
    int listener_ = -1, client_ = -1, server_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string injected_;
    std::thread thread_;
};

class TwoConnectionsTest : public kivtest::RequestTest {
protected:
    void TearDown() override {
        for (auto& c : connections_) c->StopIoThreads();
        connections_.clear();
        kivnet::SetRequestsAccepted(true);
        RequestTest::TearDown();
    }

    kivnet::ServerConnection& Connect(uint16_t port) {
        auto& c =
            *connections_.emplace_back(std::make_unique<kivnet::ServerConnection>(0, 1372, kivtest::RoadTimings()));
        c.SetNotifyWindow(true);
        kivtest::OpenParams p;
        p.server = kivtest::Loopback(port);
        c.SetConnectionParams(p.Get());
        c.StartIoThreads();
        return c;
    }

    // A request made on the connection's route, as its session makes them; the body stays with
    // the test.
    static PlainRequest* Post(kivnet::ServerConnection& c, uint32_t command, const std::string& body) {
        const kivnet::RequestRouteScope scope(c.Route());
        auto* r = new PlainRequest(command);
        r->SetBody(body.data(), static_cast<uint32_t>(body.size()));
        r->ChangeState(Request::kPosted);
        return r;
    }
    static std::string SlowBody(uint32_t ms) {
        return kivnet::EncodeItems({{1, std::string_view(reinterpret_cast<const char*>(&ms), 4)}});
    }
    static int32_t AwaitingOn(const kivnet::ServerConnection& c) {
        adt::MutexLock lock(kivnet::QueueLock(), "test");
        return kivnet::AwaitingQueue().CountOn(c.Route());
    }
    template <class F>
    static bool Eventually(F&& condition, int ms = 10000) {
        for (int i = 0; i < ms / 5; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return condition();
    }
    static std::string Message(const Request& r) { return std::string(r.Message().c_str(), r.Message().Length()); }

    kva::test::KvaProcess kvaA_, kvaB_;
    std::vector<std::unique_ptr<kivnet::ServerConnection>> connections_;
};

TEST_F(TwoConnectionsTest, ACancelGoesOnlyOnTheConnectionThatCarriedItsRequest) {
    kivnet::ServerConnection& a = Connect(kvaA_.Port());
    // A route whose connection is down: its cancels wait for it, whoever else is sending.
    const uint32_t elsewhere = kivnet::NewRequestRoute();
    kivnet::CanceledRequests().Add(4242, elsewhere);
    const std::string slowBody = SlowBody(60000);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        PlainRequest* slow = Post(a, 60005, slowBody);
        ASSERT_TRUE(Eventually([&] { return slow->GetState() == Request::kSent; }));
        slow->SetError("отменён", nullptr, nullptr);
        EXPECT_TRUE(Eventually([&] { return !kivnet::CanceledRequests().HasFor(a.Route()); })) << "A sent its cancel";
        slow->Destroy();
    }
    // A went through its cycle again: an echo after the cancels came back.
    const std::string echo = "after";
    PlainRequest* after = Post(a, 60001, echo);
    after->WaitResult(true);
    EXPECT_EQ(after->GetState(), Request::kDone) << Message(*after);
    after->Destroy();
    EXPECT_TRUE(kivnet::CanceledRequests().HasFor(elsewhere)) << "the other connection's cancel is still its own";
    EXPECT_EQ(kivnet::CanceledRequests().Get(elsewhere), 4242u);
}

TEST_F(TwoConnectionsTest, AnAnswerForARequestOfTheOtherConnectionIsSkipped) {
    Relay relay(kvaB_.Port());
    kivnet::ServerConnection& a = Connect(kvaA_.Port());
    kivnet::ServerConnection& b = Connect(relay.Port());
    const std::string echo = "b is up";
    PlainRequest* ready = Post(b, 60001, echo);
    ready->WaitResult(true);
    ASSERT_EQ(ready->GetState(), Request::kDone) << Message(*ready);
    ready->Destroy();
    const std::string slowBody = SlowBody(60000);
    PlainRequest* held = Post(a, 60005, slowBody);
    ASSERT_TRUE(Eventually([&] { return held->GetState() == Request::kSent; }));
    // B's server names A's request in an end of result.
    kivnet::ResultBlock block;
    block.number = held->RequestNumber();
    block.command = 60005;
    adt::MemoryTaggedWriter w;
    kivnet::WriteResultEnd(w, block);
    w.Flush();
    relay.Inject(std::string(reinterpret_cast<const char*>(w.Data()), w.Size()));
    ASSERT_TRUE(Eventually([&] {
        return held->Finished() || log->All().find("another connection") != std::string::npos;
    })) << log->All();
    EXPECT_EQ(held->GetState(), Request::kSent) << "A's request still awaits its own server";
    // B goes on: the item was read whole and skipped.
    PlainRequest* next = Post(b, 60001, echo);
    next->WaitResult(true);
    EXPECT_EQ(next->GetState(), Request::kDone) << Message(*next);
    next->Destroy();
    held->SetError("отменён", nullptr, nullptr);
    held->Destroy();
}

TEST_F(TwoConnectionsTest, FiveAwaitingHoldBackOnlyTheirOwnConnection) {
    kivnet::ServerConnection& a = Connect(kvaA_.Port());
    kivnet::ServerConnection& b = Connect(kvaB_.Port());
    const std::string shortBody = SlowBody(300), longBody = SlowBody(60000), echo = "echo";
    struct Case {
        const char* name;
        bool sameConnection;
    } cases[] = {{"a sixth request on the same connection waits", true},
                 {"a request on the other connection is not held", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Five awaiting on A, which end only when cancelled; on the same connection the first
        // ends soon, for the sixth to go.
        std::vector<PlainRequest*> slow;
        for (int i = 0; i < 5; ++i) slow.push_back(Post(a, 60005, i == 0 && k.sameConnection ? shortBody : longBody));
        ASSERT_TRUE(Eventually([&] { return AwaitingOn(a) == 5; }));
        PlainRequest* sixth = Post(k.sameConnection ? a : b, 60001, echo);
        sixth->WaitResult(true);
        EXPECT_EQ(sixth->GetState(), Request::kDone) << Message(*sixth);
        if (k.sameConnection) {
            // The first left the awaiting ones before the sixth went; its own state may be set a
            // moment after the sixth's answer.
            EXPECT_EQ(AwaitingOn(a), 4) << "sent only once one of the five had ended";
            EXPECT_TRUE(Eventually([&] { return slow[0]->GetState() == Request::kDone; })) << Message(*slow[0]);
        } else {
            for (PlainRequest* r : slow) EXPECT_EQ(r->GetState(), Request::kSent) << "answered while all five awaited";
        }
        sixth->Destroy();
        for (PlainRequest* r : slow) {
            r->SetError("отменён", nullptr, nullptr);
            r->Destroy();
        }
        ASSERT_TRUE(Eventually([&] { return AwaitingOn(a) == 0 && !kivnet::CanceledRequests(); }));
    }
}

TEST_F(TwoConnectionsTest, StoppingOneConnectionLeavesTheOtherSessionsRequests) {
    kivnet::ServerConnection& a = Connect(kvaA_.Port());
    kivnet::ServerConnection& b = Connect(kvaB_.Port());
    const std::string longBody = SlowBody(60000), echo = "still here";
    // Both connections hold back what is not urgent: five of their own await on each.
    std::vector<PlainRequest*> onA, onB;
    for (int i = 0; i < 5; ++i) {
        onA.push_back(Post(a, 60005, longBody));
        onB.push_back(Post(b, 60005, longBody));
    }
    ASSERT_TRUE(Eventually([&] { return AwaitingOn(a) == 5 && AwaitingOn(b) == 5; }));
    // Not bound yet: the process-wide caches' background work, for whichever connection takes it.
    auto* unbound = new PlainRequest(60001);
    unbound->SetBody(echo.data(), static_cast<uint32_t>(echo.size()));
    unbound->ChangeState(Request::kPosted);
    b.StopIoThreads();
    for (PlainRequest* r : onB) EXPECT_EQ(r->GetState(), Request::kFailed) << "B's own requests end with it";
    for (PlainRequest* r : onA) EXPECT_EQ(r->GetState(), Request::kSent) << "A's requests are not B's to end";
    EXPECT_EQ(unbound->GetState(), Request::kPosted) << "A will still send it";
    // One of A's five goes: A sends the unbound request.
    onA[0]->SetError("отменён", nullptr, nullptr);
    unbound->WaitResult(true);
    EXPECT_EQ(unbound->GetState(), Request::kDone) << Message(*unbound);
    unbound->Destroy();
    for (PlainRequest* r : onA) {
        r->SetError("отменён", nullptr, nullptr);
        r->Destroy();
    }
    for (PlainRequest* r : onB) r->Destroy();
}

}  // namespace
