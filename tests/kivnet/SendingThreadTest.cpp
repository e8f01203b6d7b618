// The request road end to end: requests posted to the queues go through the sending thread to kva
// and come back through the receiving thread.
#include "kivnet/SendingThread.h"

#include <gtest/gtest.h>

#include <thread>

#include "ConnectionTestSupport.h"
#include "RequestTestSupport.h"
#include "kivnet/CanceledRequestQueue.h"
#include "kivnet/EventLog.h"
#include "kivnet/MetadataLocksQueue.h"
#include "../agent/RawClient.h"
#include "kivnet/WireItems.h"

namespace {

using kivnet::Request;
using kivtest::PlainRequest;

// These values override the ones FastTimings gives, and every connection of the fixture uses them
// unless a test passes its own. The waits must stay far below the 10 seconds of Eventually,
// because several tests go through a full break and reconnect inside one such wait.
kivnet::ConnectionTimings RoadTimings() {
    kivnet::ConnectionTimings t = kivtest::FastTimings();
    t.reconnectDelayCapMs = 5;
    t.closePauseMs = 5;
    t.failurePauseMs = 5;
    t.eventWaitMs = 50;
    return t;
}

// Each test runs a real kva process and one client connection to it. Requests are made with new
// and must be ended before the test calls Destroy on them, since the queues and the connection's
// threads work with the same objects.
class RequestRoadTest : public kivtest::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        kivnet::SetRequestsAccepted(true);
    }
    // The threads are stopped before the connection they use is freed, and both happen before the
    // base fixture is taken down. The pointer is null in a test that never got as far as Connect.
    void TearDown() override {
        if (connection_) connection_->StopIoThreads();
        connection_.reset();
        kivnet::SetRequestsAccepted(true);
        RequestTest::TearDown();
    }

    // The parameters are set before the threads start, so that the threads find an address to
    // connect to. The address is given only here, so a restarted kva has to listen on the same
    // port for the client to come back.
    kivnet::ServerConnection& Connect(kivnet::ConnectionTimings timings = RoadTimings()) {
        connection_ = std::make_unique<kivnet::ServerConnection>(0, 1372, timings);
        connection_->SetNotifyWindow(true);
        kivtest::OpenParams p;
        p.server = kivtest::Loopback(kva_.Port());
        connection_->SetConnectionParams(p.Get());
        connection_->StartIoThreads();
        return *connection_;
    }

    // Posts the request and waits for its end; its result bytes.
    static std::string Run(PlainRequest& r) {
        // Moving the request to kPosted is what hands it to the sending thread; the calling thread
        // then blocks until the request ends. A failed request gives an empty string, just as an
        // empty reply does, so callers that care also check GetState.
        r.ChangeState(Request::kPosted);
        r.WaitResult(true);
        return ResultOf(r);
    }
    // The result is read in pieces of up to 64 KiB until a read gives 0. Only a request in kDone
    // is read.
    static std::string ResultOf(Request& r) {
        std::string bytes;
        if (r.GetState() != Request::kDone) return bytes;
        char piece[65536];
        while (const int32_t n = r.InternalRead(piece, sizeof piece)) {
            // A negative count is nonzero and so enters the loop; without this exit the cast to
            // size_t would turn it into a huge length.
            if (n < 0) break;
            bytes.append(piece, static_cast<size_t>(n));
        }
        return bytes;
    }
    static std::string Message(const Request& r) { return std::string(r.Message().c_str(), r.Message().Length()); }

    // Waits (bounded) until the condition holds.
    template <class F>
    static bool Eventually(F&& condition, int ms = 10000) {
        // The default of 10000 ms gives 2000 checks with a 5 ms sleep after each. The limit is
        // approximate, because the time spent in the condition itself is not counted.
        for (int i = 0; i < ms / 5; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One last check covers a condition that came true during the final sleep.
        return condition();
    }

    // Declared before connection_, so that it is destroyed after it: the server outlives its
    // client.
    kva::test::KvaProcess kva_;
    std::unique_ptr<kivnet::ServerConnection> connection_;
};

TEST_F(RequestRoadTest, EchoesComeBackWhole) {
    Connect();
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"300 bytes, deflated both ways", std::string(300, 'a')},
        {"300 random bytes, plain", [] {
             // A fixed sequence, the same on each run: it starts 13, 151 and has no repeat within
             // its first 251 bytes, since 251 is prime.
             std::string s;
             for (int i = 0; i < 300; ++i) s.push_back(static_cast<char>((i * 7919 + 13) % 251));
             return s;
         }()},
        {"10 MiB", [] {
             std::string s(10u << 20, '\0');
             // The first term repeats every 256 bytes, while the second changes every 512. Blocks
             // of 512 bytes swapped within a 128 KiB stretch would therefore show up as a
             // difference.
             for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 31) ^ (i >> 9));
             return s;
         }()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto* r = new PlainRequest(60001);
        r->SetBody(k.body.data(), static_cast<uint32_t>(k.body.size()));
        const std::string result = Run(*r);
        // The state is checked apart from the bytes, because for the empty body a failed request
        // would give the same empty result.
        EXPECT_EQ(r->GetState(), Request::kDone) << Message(*r) << "\n" << log->All();
        EXPECT_EQ(result.size(), k.body.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print two 10 MiB strings.
        EXPECT_TRUE(result == k.body);
        r->Destroy();
    }
}

TEST_F(RequestRoadTest, ManyRequestsFromManyThreadsEndWithTheirOwnReplies) {
    Connect();
    constexpr int kThreads = 8, kEach = 13;
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &right] {
            for (int i = 0; i < kEach; ++i) {
                // Slow replies of different lengths come back out of order.
                const uint32_t ms = static_cast<uint32_t>((t * 17 + i * 11) % 40);
                // Odd rounds send a delay as the four raw bytes of ms under item 1; for t = 3 and
                // i = 1 it is (51 + 11) % 40 = 22 ms. Even rounds send a text naming the thread
                // and the round, such as "thread 2 request 4", so a reply delivered to the wrong
                // request cannot match.
                const std::string body = i % 2 ? kivnet::EncodeItems({{1, std::string_view(reinterpret_cast<const char*>(&ms), 4)}})
                                               : "thread " + std::to_string(t) + " request " + std::to_string(i);
                auto* r = new PlainRequest(i % 2 ? 60005 : 60001);
                r->SetBody(body.data(), static_cast<uint32_t>(body.size()));
                const std::string result = Run(*r);
                // The delay command answers with nothing, so an empty result counts only together
                // with kDone. Successes are summed in an atomic because all threads add to it.
                if (r->GetState() == Request::kDone && (i % 2 ? result.empty() : result == body)) ++right;
                r->Destroy();
            }
        });
    }
    for (auto& th : threads) th.join();
    // 8 threads with 13 requests each make 104.
    EXPECT_EQ(right.load(), kThreads * kEach);
}

TEST_F(RequestRoadTest, AServerErrorFailsOnlyItsRequest) {
    Connect();
    // Item 1 comes back as the request's message and item 2 as its extra text.
    const std::string body = kivnet::EncodeItems({{1, "сбой"}, {2, "дополнение"}, {3, "подробности"}});
    auto* failing = new PlainRequest(60003);
    failing->SetBody(body.data(), static_cast<uint32_t>(body.size()));
    Run(*failing);
    EXPECT_EQ(failing->GetState(), Request::kFailed);
    EXPECT_EQ(Message(*failing), "сбой");
    EXPECT_EQ(std::string(failing->ExtraText().c_str(), failing->ExtraText().Length()), "дополнение");
    failing->Destroy();
    // A second request on the same connection shows that the error did not break the stream or end
    // the session.
    auto* after = new PlainRequest(60001);
    after->SetBody("ok", 2);
    EXPECT_EQ(Run(*after), "ok");
    after->Destroy();
}

TEST_F(RequestRoadTest, ACancelStopsTheSlowRequestAndTheConnectionGoesOn) {
    Connect();
    const uint32_t ms = 60000;
    const std::string body = kivnet::EncodeItems({{1, std::string_view(reinterpret_cast<const char*>(&ms), 4)}});
    auto* slow = new PlainRequest(60005);
    slow->SetBody(body.data(), static_cast<uint32_t>(body.size()));
    // Posted directly and not through Run, which would block this thread for the 60 seconds of the
    // delay.
    slow->ChangeState(Request::kPosted);
    // The request must have gone out first: a cancel message to the server is needed only for a
    // request it may already have.
    ASSERT_TRUE(Eventually([&] { return slow->GetState() == Request::kSent; }));
    const auto start = std::chrono::steady_clock::now();
    // The request ends here at once, on the test's thread, without waiting for the server. Telling
    // the server is left to the sending thread, which empties the canceled queue waited for below.
    slow->SetError("отменён", nullptr, nullptr);
    EXPECT_EQ(slow->GetState(), Request::kFailed);
    EXPECT_TRUE(Eventually([] { return !kivnet::CanceledRequests(); })) << "the cancel was sent";
    auto* next = new PlainRequest(60001);
    next->SetBody("next", 4);
    EXPECT_EQ(Run(*next), "next");
    // Far less than the 60 second delay, so the echo cannot have waited behind the slow request.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    slow->Destroy();
    next->Destroy();
}

TEST_F(RequestRoadTest, ASilentServerIsPingedWhileARequestAwaits) {
    kivnet::ConnectionTimings t = RoadTimings();
    // The reply takes 400 ms, more than ten times this interval, which leaves room for a ping and
    // its answer before the request ends.
    t.pingAwaitingMs = 30;
    Connect(t);
    // The event log is shared by the process, so entries of earlier connections are dropped before
    // looking for "pong".
    kivnet::ConnectionEvents().Clear();
    const uint32_t ms = 400;
    const std::string body = kivnet::EncodeItems({{1, std::string_view(reinterpret_cast<const char*>(&ms), 4)}});
    auto* slow = new PlainRequest(60005);
    slow->SetBody(body.data(), static_cast<uint32_t>(body.size()));
    Run(*slow);
    EXPECT_EQ(slow->GetState(), Request::kDone);
    char events[4096];
    kivnet::ConnectionEvents().GetLog(events, sizeof events);
    EXPECT_NE(std::string(events).find("pong"), std::string::npos) << events;
    slow->Destroy();
}

TEST_F(RequestRoadTest, AClosingServerIsReconnectedAndAnEndedSessionIsNot) {
    kivnet::ServerConnection& c = Connect();
    auto* close = new PlainRequest(60007);
    Run(*close);
    EXPECT_EQ(close->GetState(), Request::kDone);
    close->Destroy();
    // CS_CONNECTED alone could still be the state from before the client noticed the break. The
    // pass count and the server's "(resumed)" line show that a new connection was made and the old
    // session taken up again.
    ASSERT_TRUE(Eventually([&] { return c.GetConnectionState() == kivnet::CS_CONNECTED && c.Passes() == 1 &&
                                        kva_.Log().find("(resumed)") != std::string::npos; }))
        << kva_.Log();
    auto* again = new PlainRequest(60001);
    again->SetBody("again", 5);
    EXPECT_EQ(Run(*again), "again");
    again->Destroy();

    auto* end = new PlainRequest(60008);
    // Not sent through Run: the server ends the session, so the test watches the connection and
    // does not count on a reply.
    end->ChangeState(Request::kPosted);
    ASSERT_TRUE(Eventually([&] { return c.IsKilledByServer(); }));
    EXPECT_TRUE(Eventually([&] { return c.GetConnectionState() == kivnet::CS_NONE; }));
    // With no reconnect to resend it, a request still awaiting its reply is failed here, before it
    // is destroyed.
    kivnet::AwaitingQueue().FailAll();
    end->Destroy();
}

TEST_F(RequestRoadTest, PushedMessagesAreKeptForTheSession) {
    kivnet::ServerConnection& c = Connect();
    const std::string body = kivnet::EncodeItems({{1, "привет"}});
    auto* push = new PlainRequest(60006);
    push->SetNodeId(42);
    push->SetBody(body.data(), static_cast<uint32_t>(body.size()));
    Run(*push);
    EXPECT_EQ(push->GetState(), Request::kDone) << Message(*push);
    push->Destroy();
    std::string message;
    // Popped without a wait, so this relies on the pushed message having been stored by the time
    // the request that caused it has ended.
    ASSERT_TRUE(c.PopImMessage(message));
    EXPECT_EQ(message, "привет");
    EXPECT_FALSE(c.PopImMessage(message));
}

TEST_F(RequestRoadTest, ARequestInFlightWhenTheNetworkBreaksIsResentAfterTheReconnect) {
    kivnet::ServerConnection& c = Connect();
    // The delay holds the reply back long enough for the socket to be cut between the sending and
    // the answer.
    const uint32_t ms = 300;
    const std::string body = kivnet::EncodeItems({{1, std::string_view(reinterpret_cast<const char*>(&ms), 4)}});
    auto* slow = new PlainRequest(60005);
    slow->SetBody(body.data(), static_cast<uint32_t>(body.size()));
    slow->ChangeState(Request::kPosted);
    ASSERT_TRUE(Eventually([&] { return slow->GetState() == Request::kSent; }));
    const uint32_t firstNumber = slow->RequestNumber();
    // The network goes: the client's socket is cut under both threads.
    c.Stream().GetSocket().Shutdown(2);
    slow->WaitResult(true);
    EXPECT_EQ(slow->GetState(), Request::kDone) << Message(*slow);
    // One resend after the first sending makes two sendings in all. The resent request also
    // carries a new number, so its reply is matched under that one.
    EXPECT_EQ(slow->ResendCount(), 1);
    EXPECT_EQ(slow->SendCount(), 2);
    EXPECT_NE(slow->RequestNumber(), firstNumber);
    slow->Destroy();
}

TEST_F(RequestRoadTest, EveryRequestInFlightEndsOnceWhenTheServerIsKilledAndComesBack) {
    kivnet::ServerConnection& c = Connect();
    constexpr int kRequests = 50;
    const uint32_t ms = 300;
    const std::string slowBody = kivnet::EncodeItems({{1, std::string_view(reinterpret_cast<const char*>(&ms), 4)}});
    std::vector<std::string> bodies;
    std::vector<PlainRequest*> requests;
    // All texts are built before any request is given a pointer into them, as a growing vector
    // could move its strings. They also serve later as the expected echoes.
    for (int i = 0; i < kRequests; ++i) bodies.push_back("request " + std::to_string(i));
    for (int i = 0; i < kRequests; ++i) {
        auto* r = new PlainRequest(i % 2 ? 60005 : 60001);
        const std::string& body = i % 2 ? slowBody : bodies[static_cast<size_t>(i)];
        r->SetBody(body.data(), static_cast<uint32_t>(body.size()));
        requests.push_back(r);
    }
    // Held back until all are queued, so that all are in flight when kva dies.
    auto* gate = new PlainRequest(60005);
    gate->SetBody(slowBody.data(), static_cast<uint32_t>(slowBody.size()));
    gate->ChangeState(Request::kPosted);
    // Waiting for kSent proves the connection is up before the other 50 requests are posted.
    ASSERT_TRUE(Eventually([&] { return gate->GetState() == Request::kSent; }));
    for (PlainRequest* r : requests) r->ChangeState(Request::kPosted);
    ASSERT_TRUE(Eventually([&] {
        // The connection's threads change both queues, so they are looked at together under the
        // queue lock. The kill follows once nothing is left to send or at least five requests
        // await replies.
        adt::MutexLock lock(kivnet::QueueLock(), "test");
        return !kivnet::SendQueue() || kivnet::AwaitingQueue().Length() >= 5;
    }));
    kva_.Kill();
    kva_.Restart();
    for (PlainRequest* r : requests) r->WaitResult(true);
    gate->WaitResult(true);
    int done = 0;
    for (int i = 0; i < kRequests; ++i) {
        PlainRequest* r = requests[static_cast<size_t>(i)];
        SCOPED_TRACE(i);
        // The count catches both a request ended twice, for instance by the break and again by a
        // reply, and one never ended.
        EXPECT_EQ(r->endOfResults, 1) << "ended exactly once";
        EXPECT_TRUE(r->Finished());
        // Either outcome is allowed for a single request, but a finished echo must have its own
        // text and a failed request must say why.
        if (r->GetState() == Request::kDone) {
            ++done;
            if (i % 2 == 0) {
                EXPECT_EQ(ResultOf(*r), bodies[static_cast<size_t>(i)]);
            }
        } else {
            EXPECT_FALSE(Message(*r).empty());
        }
        r->Destroy();
    }
    EXPECT_GT(done, 0);
    EXPECT_EQ(c.GetConnectionState(), kivnet::CS_CONNECTED);
    gate->Destroy();
}

// The changing test command: adds amount under a token; amount 0 reads the total.
std::string CountBody(const std::string& token, uint32_t amount, uint32_t replyDelayMs) {
    // Both numbers travel as their four bytes in memory. The views point at the parameters, which
    // is enough because EncodeItems builds its string before the function returns.
    return kivnet::EncodeItems({{1, token},
                                {2, std::string_view(reinterpret_cast<const char*>(&amount), 4)},
                                {3, std::string_view(reinterpret_cast<const char*>(&replyDelayMs), 4)}});
}

TEST_F(RequestRoadTest, AChangeWhoseReplyWasLostIsAppliedOnce) {
    kivnet::ServerConnection& c = Connect();
    // Reads the total by adding 0. A failed request or a reply that is not four bytes gives
    // 0xFFFFFFFF, which never equals the expected 5 or 10.
    auto total = [&](const std::string& token) {
        const std::string body = CountBody(token, 0, 0);
        auto* read = new PlainRequest(60009);
        read->SetBody(body.data(), static_cast<uint32_t>(body.size()));
        const std::string result = Run(*read);
        read->Destroy();
        uint32_t value = 0xFFFFFFFF;
        if (result.size() == 4) std::memcpy(&value, result.data(), 4);
        return value;
    };
    struct Case {
        const char* name;
        bool killServer;  // else the network is cut under the client
    } cases[] = {{"kva killed and started again", true}, {"network cut", false}};
    // Carried over from case to case: 5 after the first and 10 after the second, so the total has
    // to survive the restart of kva.
    uint32_t expected = 0;
    // Gives each read a token of its own; a token used before would be answered with its
    // remembered result and not with the current total.
    int reads = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string body = CountBody(std::string("change-") + k.name, 5, 60000);
        auto* change = new PlainRequest(60009);
        change->SetBody(body.data(), static_cast<uint32_t>(body.size()));
        change->ChangeState(Request::kPosted);
        expected += 5;
        // Applied on kva, its reply held back: the reply is lost with the connection.
        ASSERT_TRUE(Eventually([&] { return total("read-" + std::to_string(++reads)) == expected; }));
        if (k.killServer) {
            kva_.Kill();
            kva_.Restart();
        } else {
            c.Stream().GetSocket().Shutdown(2);
        }
        change->WaitResult(true);
        EXPECT_EQ(change->GetState(), Request::kDone) << Message(*change);
        // Proves the change really was sent again, without which the checks of the total would say
        // nothing about repeats.
        EXPECT_EQ(change->ResendCount(), 1);
        const std::string result = ResultOf(*change);
        ASSERT_EQ(result.size(), 4u);
        uint32_t answered = 0;
        std::memcpy(&answered, result.data(), 4);
        EXPECT_EQ(answered, expected) << "the remembered result";
        EXPECT_EQ(total("after-" + std::to_string(++reads)), expected) << "applied exactly once";
        change->Destroy();
    }
}

// Whether another session holds a lock on node: a fresh login of "user" tries to release it,
// which takes nothing and is refused only for another session's lock.
bool HeldByAnother(uint16_t port, double node) {
    kva::test::RawClient raw(port);
    kva::test::LoginOptions o;
    o.user = "user";
    o.password = kva::test::kUserPassword;
    // A login that does not succeed also gives false, so a caller polling while kva starts simply
    // tries again.
    if (raw.Login(o).outcome != kva::test::LoginResult::Accepted) return false;
    raw.Request(1, 71, "", false, node);
    return raw.Next().kind == kivnet::ServerUnit::Error;
}

TEST_F(RequestRoadTest, MetadataLocksAreTakenAgainWhenTheServerComesBack) {
    kivnet::ServerConnection& c = Connect();
    kiv::IError* error = nullptr;
    kivnet::MetadataLocks().Add(100, 0, &error);
    ASSERT_EQ(error, nullptr);
    EXPECT_TRUE(HeldByAnother(kva_.Port(), 100));
    kva_.Kill();
    kva_.Restart();  // a new kva knows no lock until the client takes it again
    // The lock is polled along with the state, since being connected does not by itself show that
    // the lock has been taken again.
    EXPECT_TRUE(Eventually([&] { return c.GetConnectionState() == kivnet::CS_CONNECTED && HeldByAnother(kva_.Port(), 100); }));
    kivnet::MetadataLocks().Remove(100, 0, 0, &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_FALSE(HeldByAnother(kva_.Port(), 100));
}

}  // namespace
