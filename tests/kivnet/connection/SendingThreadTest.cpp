// The request road end to end: requests posted to the queues go through the sending thread to kva
// and come back through the receiving thread.
#include "kivnet/connection/SendingThread.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../agent/RawClient.h"
#include "../../support/ScratchFolders.h"
#include "../ConnectionTestSupport.h"
#include "../RequestTestSupport.h"
#include "../datasources/table/OrdersDatamodel.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/connection/MetadataLocksQueue.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/DatamodelTree.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/diagnostics/EventLog.h"
#include "kivnet/diagnostics/PerfomanceRequestLog.h"
#include "kivnet/requests/CanceledRequestQueue.h"
#include "kivnet/requests/ChunkQueue.h"
#include "kivnet/requests/ChunkRequest.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/requests/Error.h"
#include "kivnet/wire/WireItems.h"

namespace {

using kivnet::Request;
using kivtest::PlainRequest;

using kivtest::RoadTimings;

class RequestRoadTest : public kivtest::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        kivnet::SetRequestsAccepted(true);
    }
    void TearDown() override {
        if (connection_) connection_->StopIoThreads();
        connection_.reset();
        // A datamodel whose last requests were freed with the queues goes now.
        kivnet::DatamodelTree::FreeDelayedDatamodels();
        kivnet::SetRequestsAccepted(true);
        RequestTest::TearDown();
    }

    kivnet::ServerConnection& Connect(kivnet::ConnectionTimings timings = RoadTimings(), std::string agent = "demo") {
        connection_ = std::make_unique<kivnet::ServerConnection>(0, 1372, timings);
        connection_->SetNotifyWindow(true);
        kivtest::OpenParams p;
        p.agent = std::move(agent);
        p.server = kivtest::Loopback(kva_.Port());
        connection_->SetConnectionParams(p.Get());
        connection_->StartIoThreads();
        return *connection_;
    }

    // Posts the request and waits for its end; its result bytes.
    static std::string Run(PlainRequest& r) {
        r.ChangeState(Request::kPosted);
        r.WaitResult(true);
        return ResultOf(r);
    }
    static std::string ResultOf(Request& r) {
        std::string bytes;
        if (r.GetState() != Request::kDone) return bytes;
        char piece[65536];
        while (const int32_t n = r.InternalRead(piece, sizeof piece)) {
            if (n < 0) break;
            bytes.append(piece, static_cast<size_t>(n));
        }
        return bytes;
    }
    static std::string Message(const Request& r) { return std::string(r.Message().c_str(), r.Message().Length()); }

    // Waits (bounded) until the condition holds.
    template <class F>
    static bool Eventually(F&& condition, int ms = 10000) {
        for (int i = 0; i < ms / 5; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return condition();
    }

    // Runs the step; a step that has not ended within 30 s fails the test, and every request is
    // cancelled so that the step and the test end.
    template <class F>
    static void Bounded(const std::string& what, F&& step) {
        std::atomic<bool> ended{false};
        std::thread watch([&] {
            if (Eventually([&] { return ended.load(); }, 30000)) return;
            ADD_FAILURE() << what << " never ended";
            kivnet::SendQueue().CancelAll();
            kivnet::AwaitingQueue().CancelAll();
        });
        step();
        ended = true;
        watch.join();
    }

    // How many log lines hold the text.
    size_t Lines(const std::string& text) const {
        size_t n = 0;
        for (const auto& line : log->Lines()) n += line.text.find(text) != std::string::npos;
        return n;
    }
    size_t Logins() const { return Lines("ConnectToServer: LoginOK"); }
    // A request that kva holds for ms before it answers, posted; its body stays with the fixture,
    // as the request only points at it.
    PlainRequest* PostSlow(uint32_t ms, bool urgent = false) {
        const std::string& body =
            bodies_.emplace_back(kivnet::EncodeItems({{1, std::string_view(reinterpret_cast<const char*>(&ms), 4)}}));
        auto* slow = new PlainRequest(60005);
        slow->SetBody(body.data(), static_cast<uint32_t>(body.size()));
        slow->SetUrgent(urgent);
        slow->ChangeState(Request::kPosted);
        return slow;
    }
    // An echo goes there and back; the sending thread has ended the cycles before it.
    void Echo() {
        auto* r = new PlainRequest(60001);
        r->SetBody("e", 1);
        EXPECT_EQ(Run(*r), "e") << Message(*r);
        r->Destroy();
    }

    std::deque<std::string> bodies_;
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
        {"300 random bytes, plain",
         [] {
             std::string s;
             for (int i = 0; i < 300; ++i) s.push_back(static_cast<char>((i * 7919 + 13) % 251));
             return s;
         }()},
        {"10 MiB",
         [] {
             std::string s(10u << 20, '\0');
             for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 31) ^ (i >> 9));
             return s;
         }()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto* r = new PlainRequest(60001);
        r->SetBody(k.body.data(), static_cast<uint32_t>(k.body.size()));
        const std::string result = Run(*r);
        EXPECT_EQ(r->GetState(), Request::kDone) << Message(*r) << "\n" << log->All();
        EXPECT_EQ(result.size(), k.body.size());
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
                const std::string body =
                    i % 2 ? kivnet::EncodeItems({{1, std::string_view(reinterpret_cast<const char*>(&ms), 4)}})
                          : "thread " + std::to_string(t) + " request " + std::to_string(i);
                auto* r = new PlainRequest(i % 2 ? 60005 : 60001);
                r->SetBody(body.data(), static_cast<uint32_t>(body.size()));
                const std::string result = Run(*r);
                if (r->GetState() == Request::kDone && (i % 2 ? result.empty() : result == body)) ++right;
                r->Destroy();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(right.load(), kThreads * kEach);
}

TEST_F(RequestRoadTest, AServerErrorFailsOnlyItsRequest) {
    Connect();
    const std::string body = kivnet::EncodeItems({{1, kivnet::CompactTextFromUtf8("сбой")},
                                                  {2, kivnet::CompactTextFromUtf8("дополнение")},
                                                  {3, kivnet::CompactTextFromUtf8("подробности")}});
    auto* failing = new PlainRequest(60003);
    failing->SetBody(body.data(), static_cast<uint32_t>(body.size()));
    Run(*failing);
    EXPECT_EQ(failing->GetState(), Request::kFailed);
    EXPECT_EQ(Message(*failing), "сбой");
    EXPECT_EQ(std::string(failing->ExtraText().c_str(), failing->ExtraText().Length()), "дополнение");
    failing->Destroy();
    auto* after = new PlainRequest(60001);
    after->SetBody("ok", 2);
    EXPECT_EQ(Run(*after), "ok");
    after->Destroy();
}

TEST_F(RequestRoadTest, ACancelStopsTheSlowRequestAndTheConnectionGoesOn) {
    Connect();
    auto* slow = PostSlow(60000);
    ASSERT_TRUE(Eventually([&] { return slow->GetState() == Request::kSent; }));
    const auto start = std::chrono::steady_clock::now();
    slow->SetError("отменён", nullptr, nullptr);
    EXPECT_EQ(slow->GetState(), Request::kFailed);
    EXPECT_TRUE(Eventually([] { return !kivnet::CanceledRequests(); })) << "the cancel was sent";
    auto* next = new PlainRequest(60001);
    next->SetBody("next", 4);
    EXPECT_EQ(Run(*next), "next");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    slow->Destroy();
    next->Destroy();
}

// A request held back while five await goes when the end that leaves four awaiting comes, also
// when more than five await (urgent ones went past the limit) and several ends must come first.
// The sending thread's wait for the connection event is longer than the test: only the end's
// wake lets it go on.
TEST_F(RequestRoadTest, AHeldBackRequestGoesWithTheEndThatLeavesFourAwaiting) {
    kivnet::ConnectionTimings t = RoadTimings();
    t.eventWaitMs = 120000;
    Connect(t);
    const auto awaiting = [] { return kivnet::AwaitingOn(kivnet::kAnyRoute); };
    struct Case {
        const char* what;
        std::vector<uint32_t> urgentMs;  // sent past the limit, after the five
        uint32_t firstMs;                // the first of the five; the others outlast the test
    };
    const Case cases[] = {{"one end to wait for", {}, 300}, {"three ends to wait for", {300, 600}, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PlainRequest*> slow;
        for (int i = 0; i < 5; ++i) slow.push_back(PostSlow(i == 0 ? c.firstMs : 60000));
        ASSERT_TRUE(Eventually([&] { return awaiting() == 5; }));
        for (const uint32_t ms : c.urgentMs) slow.push_back(PostSlow(ms, true));
        ASSERT_TRUE(Eventually([&] { return awaiting() == static_cast<int32_t>(5 + c.urgentMs.size()); }));
        auto* held = new PlainRequest(60001);
        held->SetBody("held", 4);
        held->ChangeState(Request::kPosted);
        EXPECT_TRUE(Eventually([&] { return held->Finished(); }, 20000)) << "the held request never went";
        EXPECT_EQ(ResultOf(*held), "held") << Message(*held);
        EXPECT_EQ(slow[0]->GetState(), Request::kDone) << Message(*slow[0]);
        for (size_t i = 5; i < slow.size(); ++i) EXPECT_EQ(slow[i]->GetState(), Request::kDone) << Message(*slow[i]);
        for (size_t i = 1; i < 5; ++i) EXPECT_EQ(slow[i]->GetState(), Request::kSent) << "still held by kva";
        held->Destroy();
        for (PlainRequest* r : slow) {
            r->SetError("отменён", nullptr, nullptr);
            r->Destroy();
        }
        ASSERT_TRUE(Eventually([&] { return awaiting() == 0 && !kivnet::CanceledRequests(); }));
    }
}

// An echo that notes which thread took it to state 3, that is, which thread wrote it.
class WriterNoted final : public Request {
public:
    explicit WriterNoted(std::string body) : body_(std::move(body)) {
        SetCommand(60001);
        SetBody(body_.data(), static_cast<uint32_t>(body_.size()));
    }
    bool WrittenByCaller() const { return sentOn_.load() == std::this_thread::get_id(); }

protected:
    void OnSent() override { sentOn_ = std::this_thread::get_id(); }

private:
    std::string body_;
    std::atomic<std::thread::id> sentOn_{};
};

TEST_F(RequestRoadTest, AWaitingCallerWritesItsOwnSmallRequestWhenTheConnectionIsIdle) {
    Connect();
    Echo();  // logged in
    struct Case {
        const char* name;
        size_t size;
        bool byCaller;
    } cases[] = {
        {"64 bytes", 64, true},
        {"above the caller's limit", 20000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sending thread may wake for its own reasons and take one first: one of twenty
        // is enough to show the caller's write, every one for the sending thread's.
        int byCaller = 0;
        for (int i = 0; i < 20; ++i) {
            const std::string body(c.size, static_cast<char>('a' + i));
            auto* r = new WriterNoted(body);
            EXPECT_TRUE(r->Execute(nullptr, true)) << Message(*r);
            EXPECT_TRUE(ResultOf(*r) == body);
            byCaller += r->WrittenByCaller();
            r->Destroy();
        }
        if (c.byCaller)
            EXPECT_GT(byCaller, 0);
        else
            EXPECT_EQ(byCaller, 0);
    }
}

TEST_F(RequestRoadTest, ACallerWritesOnlyWhatTheSendingThreadWouldSendNext) {
    Connect();
    Echo();
    // Five requests await their results: a sixth that is not urgent is held back, and an urgent
    // one goes before it, as the sending thread would let them go. The five take long enough that
    // they still await when a loaded machine has come to the checks (a CI run at full load once
    // took more than 6 s to get there).
    std::vector<PlainRequest*> slow;
    for (int i = 0; i < 5; ++i) slow.push_back(PostSlow(20000));
    ASSERT_TRUE(Eventually([&] {
        return std::all_of(slow.begin(), slow.end(), [](Request* r) { return r->GetState() == Request::kSent; });
    }));
    // When the sending thread takes the urgent request rather than its caller, its pass lets the
    // held one go as well (up to sixteen leave in a pass with an urgent one first); only a
    // caller's write shows that the caller wrote the urgent request alone. One of twenty tries
    // is enough.
    std::vector<PlainRequest*> held;
    int byCaller = 0;
    for (int i = 0; i < 20 && byCaller == 0; ++i) {
        SCOPED_TRACE(i);
        PlainRequest* next = held.emplace_back(new PlainRequest(60001));
        next->SetBody("held", 4);
        next->ChangeState(Request::kPosted);
        auto* urgent = new WriterNoted("urgent");
        EXPECT_TRUE(urgent->Execute(nullptr, true)) << Message(*urgent);
        EXPECT_EQ(ResultOf(*urgent), "urgent");
        if (urgent->WrittenByCaller()) {
            ++byCaller;
            EXPECT_EQ(next->GetState(), Request::kPosted) << "the held-back request stays behind";
        }
        urgent->Destroy();
    }
    EXPECT_GT(byCaller, 0);
    for (PlainRequest* r : held) {
        r->WaitResult(true);
        EXPECT_EQ(ResultOf(*r), "held");
        r->Destroy();
    }
    for (PlainRequest* r : slow) {
        r->WaitResult(true);
        EXPECT_EQ(r->GetState(), Request::kDone);
        r->Destroy();
    }
}

TEST_F(RequestRoadTest, ASilentServerIsPingedWhileARequestAwaits) {
    kivnet::ConnectionTimings t = RoadTimings();
    t.pingAwaitingMs = 30;
    Connect(t);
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
    ASSERT_TRUE(Eventually([&] {
        return c.GetConnectionState() == kivnet::CS_CONNECTED && c.Passes() == 1 &&
               kva_.Log().find("(resumed)") != std::string::npos;
    })) << kva_.Log();
    auto* again = new PlainRequest(60001);
    again->SetBody("again", 5);
    EXPECT_EQ(Run(*again), "again");
    again->Destroy();

    auto* end = new PlainRequest(60008);
    end->ChangeState(Request::kPosted);
    ASSERT_TRUE(Eventually([&] { return c.IsKilledByServer(); }));
    EXPECT_TRUE(Eventually([&] { return c.GetConnectionState() == kivnet::CS_NONE; }));
    kivnet::AwaitingQueue().FailAll();
    end->Destroy();
}

// The host's side of the I/O threads: the names they give themselves and its say on reconnects.
class RoadHostInfo final : public kivtest::Uncounted<kiv::IHostInfo> {
public:
    int32_t NeedLogout() noexcept override {
        ++logoutAsked;
        return needLogout.load();
    }
    void ProfilerEnter(const char*) noexcept override {}
    void ProfilerLeave() noexcept override {}
    void SetCurrentThreadName(const char* name) noexcept override {
        std::lock_guard lock(mutex);
        names.push_back(name);
    }
    uint32_t GetNodeName(double, char*, uint32_t) noexcept override { return 0; }
    uint32_t GetParamValue(const char*, char*, uint32_t) noexcept override { return 0; }
    std::vector<std::string> Names() {
        std::lock_guard lock(mutex);
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    std::atomic<int32_t> needLogout{0};
    std::atomic<int> logoutAsked{0};

private:
    std::mutex mutex;
    std::vector<std::string> names;
};

TEST_F(RequestRoadTest, TheHostNamesTheThreadsCountsTheTrafficAndMayStopAReconnect) {
    RoadHostInfo host;
    adt::SetHostInfo(&host);
    kivnet::ServerConnection& c = Connect();
    EXPECT_TRUE(Eventually([&] { return host.Names().size() == 2; }));
    EXPECT_EQ(host.Names(), (std::vector<std::string>{"ReceivingThread", "SendingThread"}));
    ASSERT_TRUE(Eventually([&] { return c.GetConnectionState() == kivnet::CS_CONNECTED; }));
    EXPECT_EQ(host.logoutAsked.load(), 1) << "asked before the connect";

    kivnet::PerfomanceRequestLog& perf = kivnet::ThePerformanceLog();
    const uint64_t sentBefore = perf.GetSendedTrafficSync(), receivedBefore = perf.GetReceivedTrafficSync();
    const std::string body(100, 'b');  // too short to be deflated either way
    auto* echo = new PlainRequest(60001);
    echo->SetBody(body.data(), static_cast<uint32_t>(body.size()));
    EXPECT_EQ(Run(*echo), body);
    echo->Destroy();
    // The sending thread counts after its write returns, which may be after the answer is here.
    EXPECT_TRUE(Eventually([&] { return perf.GetSendedTrafficSync() - sentBefore >= body.size() + 20; }));
    const uint64_t sent = perf.GetSendedTrafficSync() - sentBefore;
    const uint64_t received = perf.GetReceivedTrafficSync() - receivedBefore;
    EXPECT_GE(sent, body.size() + 20) << "the body and the header";
    EXPECT_LT(sent, body.size() + 64);
    EXPECT_GT(received, body.size()) << "the echo and its items";
    EXPECT_LT(received, body.size() + 200);
    EXPECT_EQ(host.logoutAsked.load(), 1) << "asked only before a connect";

    host.needLogout = 1;
    auto* close = new PlainRequest(60007);
    Run(*close);
    close->Destroy();
    EXPECT_TRUE(Eventually([&] { return c.IsLogouting(); }));
    EXPECT_EQ(host.logoutAsked.load(), 2);
    EXPECT_EQ(kva_.Log().find("(resumed)"), std::string::npos) << "no connect after the host said no";
    adt::SetHostInfo(nullptr);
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
    ASSERT_TRUE(c.PopImMessage(message));
    EXPECT_EQ(message, "привет");
    EXPECT_FALSE(c.PopImMessage(message));
}

// A change notification (58) of a node empties the client's copies of that node's content, and only
// of that node: the next read goes to the server.
TEST_F(RequestRoadTest, AChangeNotificationPutsTheNodesContentOutOfDate) {
    kivnet::ServerConnection& c = Connect();
    kivnet::NodeContentCache& cache = kivnet::ContentCacheOf(c.Route());
    for (double node : {42.0, 43.0}) cache.ContentPrefetched(false, 7, "abc", 3, node, node);
    const int32_t before42 = cache.GetContentChangeNo(42);
    const int32_t before43 = cache.GetContentChangeNo(43);
    ASSERT_NE(before42, 0);
    const std::string body = kivnet::EncodeItems({{1, "x"}});
    auto* push = new PlainRequest(60006);
    push->SetNodeId(42);
    push->SetBody(body.data(), static_cast<uint32_t>(body.size()));
    Run(*push);  // kva pushes 58 {3: 42} before the end of the request, on the same stream
    EXPECT_EQ(push->GetState(), Request::kDone) << Message(*push);
    push->Destroy();
    EXPECT_EQ(cache.GetContentChangeNo(42), before42 + 1);
    EXPECT_EQ(cache.GetContentChangeNo(43), before43);
    uint32_t size = 0, checksum = 0;
    EXPECT_EQ(cache.GetPrefetchParams(false, &size, &checksum, 43), 1) << "the other node keeps its copy";
}

TEST_F(RequestRoadTest, ARequestInFlightWhenTheNetworkBreaksIsResentAfterTheReconnect) {
    kivnet::ServerConnection& c = Connect();
    auto* slow = PostSlow(300);
    ASSERT_TRUE(Eventually([&] { return slow->GetState() == Request::kSent; }));
    const uint32_t firstNumber = slow->RequestNumber();
    // The network goes: the client's socket is cut under both threads.
    c.Stream().GetSocket().Shutdown(2);
    slow->WaitResult(true);
    EXPECT_EQ(slow->GetState(), Request::kDone) << Message(*slow);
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
    ASSERT_TRUE(Eventually([&] { return gate->GetState() == Request::kSent; }));
    for (PlainRequest* r : requests) r->ChangeState(Request::kPosted);
    ASSERT_TRUE(Eventually([&] {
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
        EXPECT_EQ(r->endOfResults, 1) << "ended exactly once";
        EXPECT_TRUE(r->Finished());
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

TEST_F(RequestRoadTest, AChangeWhoseReplyWasLostIsAppliedOnce) {
    kivnet::ServerConnection& c = Connect();
    auto total = [&](const std::string& token) {
        const std::string body = kivtest::CountBody(token, 0, 0);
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
    uint32_t expected = 0;
    int reads = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string body = kivtest::CountBody(std::string("change-") + k.name, 5, 60000);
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

// A caller that writes a change the moment a login ends, on the first connection and after each
// break, must see it applied once: the sending thread queues again what a break interrupted
// before any caller may write, or the caller's own change would be resent with them.
TEST_F(RequestRoadTest, AChangeWrittenAsTheLoginEndsIsAppliedOnce) {
    kivnet::ServerConnection& c = Connect();
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // The state is watched without a pause, for the change to be written in the very moment.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        if (round > 0) {
            auto* close = new PlainRequest(60007);  // kva closes the connection
            Run(*close);
            close->Destroy();
            while (c.GetConnectionState() == kivnet::CS_CONNECTED)
                ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        }
        while (c.GetConnectionState() != kivnet::CS_CONNECTED) ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        const std::string body = kivtest::CountBody("at-login-" + std::to_string(round), 1, 0);
        auto* change = new PlainRequest(60009);
        change->SetBody(body.data(), static_cast<uint32_t>(body.size()));
        const bool done = change->Execute(nullptr, true);
        const std::string result = ResultOf(*change);
        EXPECT_TRUE(done) << Message(*change);
        EXPECT_EQ(change->ResendCount(), 0);
        change->Destroy();
        uint32_t total = 0;
        ASSERT_EQ(result.size(), 4u);
        std::memcpy(&total, result.data(), 4);
        ASSERT_EQ(total, static_cast<uint32_t>(round + 1)) << "each change applied once";
    }
}

// What the database file of kva holds, read beside it (kva may be running: WAL lets a reader in).
class DatabaseFile {
public:
    explicit DatabaseFile(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("the database file does not open");
    }
    ~DatabaseFile() { sqlite3_close(db_); }
    // The rows of a one-column query, as text.
    std::vector<std::string> Column(const std::string& sql, double bound) {
        sqlite3_stmt* s = nullptr;
        std::vector<std::string> out;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return {"error: " + sql};
        sqlite3_bind_double(s, 1, bound);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const auto* text = static_cast<const char*>(sqlite3_column_blob(s, 0));
            out.emplace_back(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)));
        }
        sqlite3_finalize(s);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// The demo's orders in a datamodel of the connection, with what a datamodel needs of the host
// around it: a cache folder of its own, the host's managers and the table kind, undone at its end.
class OrdersOfConnection {
public:
    explicit OrdersOfConnection(uint32_t route) {
        setenv("XDG_CACHE_HOME", cache_.Dir().c_str(), 1);
        kivtest::InstallHostManagers();
        kivnet::TheDataSourceKinds() = {};
        kivnet::RegisterTableDataSource();
        datamodel = kivtest::orders::Opened(route);
    }
    ~OrdersOfConnection() {
        datamodel->Release();
        kivnet::TheDataSourceKinds() = {};
        unsetenv("XDG_CACHE_HOME");
    }
    OrdersOfConnection(const OrdersOfConnection&) = delete;
    OrdersOfConnection& operator=(const OrdersOfConnection&) = delete;
    kivnet::Datamodel* datamodel = nullptr;

private:
    kiv::test::ScratchFolder cache_;
};

// kva killed at random moments under a client that adds nodes, renames one and commits new rows
// of the orders through its datamodel, one change after another, as the library resends them on
// its resumed session: every request ends, nothing is applied twice or lost, a rename back to the
// first name on a new connection ends there, and the database stays whole. Bounded: a few kills
// within a few seconds.
TEST_F(RequestRoadTest, ChangesThroughKillsOfKvaEndAndAreAppliedOnce) {
    kivnet::ServerConnection& c = Connect();
    constexpr double kProjects = 100;
    const auto change = [](uint32_t code, double node, const std::string& body) {
        auto* r = new PlainRequest(code);
        r->SetNodeId(node);
        r->SetBody(body.data(), static_cast<uint32_t>(body.size()));
        Bounded("request " + std::to_string(code), [&] {
            r->ChangeState(Request::kPosted);
            r->WaitResult(true);
        });
        const bool done = r->GetState() == Request::kDone;
        const std::string result = ResultOf(*r);
        r->Destroy();
        return std::make_pair(done, result);
    };
    const auto add = [&](const std::string& name) {
        return change(2, 0,
                      kivnet::EncodeItems({{2, std::string(4, '\0')},
                                           {3, std::string_view(reinterpret_cast<const char*>(&kProjects), 8)},
                                           {4, name}}));
    };
    const auto rename = [&](double node, const std::string& name) {
        return change(4, node, kivnet::EncodeItems({{4, name}})).first;
    };
    OrdersOfConnection orders(c.Route());
    kivnet::Datamodel& d = *orders.datamodel;
    enum class Commit { kNotMade, kDone, kFailed };
    // A new order with the note, committed; a failed commit's transaction is rolled back, so that
    // its row is not sent again with the next one.
    const auto commitRow = [&](const std::string& note) {
        d.StartTransaction(nullptr);
        std::string refused;
        if (kivtest::orders::AppendWithNote(d, note, refused) == 0) {
            EXPECT_FALSE(refused.empty()) << "a row not made says why";
            d.Rollback(nullptr);
            return Commit::kNotMade;
        }
        kiv::IError* error = nullptr;
        Bounded("the commit of " + note, [&] { d.Commit(&error); });
        if (!error) return Commit::kDone;
        EXPECT_NE(kivtest::MessageOf(error), "") << note;
        d.Rollback(nullptr);
        return Commit::kFailed;
    };
    const auto [made, record] = add("renamed");
    ASSERT_TRUE(made);
    const double renamed = [&] {
        // The new id: item 1 of the reply.
        for (size_t at = 0; at + 10 <= record.size(); ++at)
            if (record[at] == 1 && record[at + 1] == 8) {
                double id = 0;
                std::memcpy(&id, record.data() + at + 2, 8);
                return id;
            }
        return 0.0;
    }();
    ASSERT_GT(renamed, 0);

    // Every other kill comes while kva holds back the reply of a commit it has applied: the
    // client asks for that, and the killer waits until the commit's row is in kva's file.
    std::atomic<bool> holdNext{false};
    std::mutex heldLock;
    std::string heldNote;
    std::vector<std::string> lostReplies;  // the notes of the commits applied before a kill
    const auto applied = [&] {
        std::lock_guard<std::mutex> lock(heldLock);
        return !heldNote.empty() &&
               !DatabaseFile(kva_.Database()).Column("SELECT f3 FROM rows_101 WHERE f3 = '" + heldNote + "'", 0).empty();
    };
    // The client works for at least three seconds and until the last kill is over.
    std::atomic<bool> killed{false};
    std::thread killer([&] {
        std::mt19937 random(std::random_device{}());
        for (int kill = 0; kill < 5; ++kill) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 350));
            if (kill % 2) {
                {
                    std::lock_guard<std::mutex> lock(heldLock);
                    heldNote.clear();
                }
                holdNext = true;
                if (Eventually(applied, 5000)) {
                    std::lock_guard<std::mutex> lock(heldLock);
                    lostReplies.push_back(heldNote);
                }
            }
            kva_.Kill();
            kva_.Restart();
        }
        killed = true;
    });
    std::vector<std::string> done, failed, rowsDone, rowsFailed;
    std::string lastName = "renamed";
    int renames = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int i = 0; !killed || std::chrono::steady_clock::now() < until; ++i) {
        const std::string name = "n" + std::to_string(i);
        (add(name).first ? done : failed).push_back(name);
        // A, B, A, B ...: each rename equals the one before the last.
        const std::string to = i % 2 ? "B" : "A";
        if (rename(renamed, to)) lastName = to, ++renames;
        const std::string note = "kill-row-" + std::to_string(i);
        if (holdNext.exchange(false)) {
            const uint32_t holdMs = 10000;
            change(60018, 0, kivnet::EncodeItems({{1, std::string_view(reinterpret_cast<const char*>(&holdMs), 4)}}));
            std::lock_guard<std::mutex> lock(heldLock);
            heldNote = note;
        }
        switch (commitRow(note)) {
            case Commit::kDone: rowsDone.push_back(note); break;
            case Commit::kFailed: rowsFailed.push_back(note); break;
            case Commit::kNotMade: break;
        }
    }
    killer.join();
    // A rename to A, then to B, a break, then A again as the first change of the next connection.
    ASSERT_TRUE(rename(renamed, "A"));
    ASSERT_TRUE(rename(renamed, "B"));
    kva_.Kill();
    kva_.Restart();
    ASSERT_TRUE(rename(renamed, "A"));
    // A commit kva applied before it was killed comes again on the resumed session and is answered.
    for (const std::string& note : lostReplies)
        EXPECT_EQ(std::count(rowsDone.begin(), rowsDone.end(), note), 1) << note << " lost its reply";
    EXPECT_FALSE(lostReplies.empty());

    DatabaseFile file(kva_.Database());
    const std::vector<std::string> children = file.Column("SELECT name FROM nodes WHERE parent = ?1", kProjects);
    const std::multiset<std::string> names(children.begin(), children.end());
    for (const std::string& name : done) EXPECT_EQ(names.count(name), 1u) << name << " ended done";
    for (const std::string& name : failed) EXPECT_LE(names.count(name), 1u) << name << " failed";
    const std::vector<std::string> stored = file.Column("SELECT f3 FROM rows_101 WHERE f3 GLOB 'kill-row-*'", 0);
    const std::multiset<std::string> notes(stored.begin(), stored.end());
    for (const std::string& note : rowsDone) EXPECT_EQ(notes.count(note), 1u) << note << " committed";
    for (const std::string& note : rowsFailed) EXPECT_LE(notes.count(note), 1u) << note << " failed";
    EXPECT_EQ(file.Column("SELECT name FROM nodes WHERE id = ?1", renamed), std::vector<std::string>{"A"});
    EXPECT_EQ(file.Column("PRAGMA integrity_check", 0), std::vector<std::string>{"ok"});
    EXPECT_GT(done.size(), 4u);
    EXPECT_GT(renames, 4);
    EXPECT_GT(rowsDone.size(), 4u);
    std::printf("%zu adds done, %zu failed, %d renames done, %zu row commits done, %zu failed, %zu replies lost\n",
                done.size(), failed.size(), renames, rowsDone.size(), rowsFailed.size(), lostReplies.size());
}

TEST_F(RequestRoadTest, AResultPartThatDoesNotInflateFailsOnlyItsRequest) {
    kivnet::ServerConnection& c = Connect();
    auto* broken = new PlainRequest(60011);
    Run(*broken);
    EXPECT_EQ(broken->GetState(), Request::kFailed);
    EXPECT_FALSE(Message(*broken).empty());
    broken->Destroy();
    auto* after = new PlainRequest(60001);
    after->SetBody("ok", 2);
    EXPECT_EQ(Run(*after), "ok");
    after->Destroy();
    EXPECT_EQ(c.GetConnectionState(), kivnet::CS_CONNECTED);
    EXPECT_EQ(kva_.Log().find("(resumed)"), std::string::npos) << "the connection was not broken for it";
}

// An executor's request, held by the test's reference.
template <class R = kivnet::AssyncRequest>
R* NewAssync(uint32_t command) {
    auto* r = new R;
    r->SetCommand(command);
    r->AddRef();
    return r;
}

TEST_F(RequestRoadTest, PushedParameterChunksReachTheServerInOrder) {
    Connect();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a"},
        {"one", "two", std::string(300000, 'z'), "four"},
    };
    for (const auto& chunks : cases) {
        SCOPED_TRACE(chunks.size());
        auto* r = NewAssync(60010);
        EXPECT_FALSE(r->SendChunk("early", 5)) << "not sent yet";
        r->ChangeState(Request::kPosted);
        ASSERT_TRUE(Eventually([&] { return r->GetState() == Request::kSent; }));
        for (const std::string& chunk : chunks) {
            EXPECT_TRUE(r->SendChunk(chunk.data(), static_cast<uint32_t>(chunk.size())));
        }
        EXPECT_TRUE(r->SendChunk(nullptr, 0));
        r->WaitResult(true);
        EXPECT_EQ(r->GetState(), Request::kDone) << Message(*r);
        EXPECT_TRUE(ResultOf(*r) == kivtest::ChunkDigest(chunks));
        EXPECT_FALSE(r->SendChunk("late", 4)) << "the request is over";
        r->Release();
    }
}

// A blob-file upload: blocks {7: file position, 6: at most 4 MiB of the file}, made as asked.
// A host object that counts the references the library holds: once a request's wait returns,
// the host may free what it handed over, so none may be left.
template <class Interface>
class Counted : public kivtest::Uncounted<Interface> {
public:
    uint32_t AddRef() noexcept override { return static_cast<uint32_t>(++references); }
    uint32_t Release() noexcept override { return static_cast<uint32_t>(--references); }
    std::atomic<int> references{0};
};

class FileSource final : public Counted<kiv::IChunkContainer> {
public:
    FileSource(size_t size, int failAt = -1) : size_(size), failAt_(failAt) {}
    bool NextChunk(std::vector<uint8_t>& bytes, kiv::IError** error) noexcept override {
        if (static_cast<int>(made.size()) == failAt_) {
            kivnet::SetErrorOut(error, "нет файла", "", "");
            return false;
        }
        mostQueued = std::max(mostQueued, kivnet::Chunks().Count());
        if (position_ >= size_) return false;
        const size_t n = std::min(size_ - position_, kBlock);
        std::string data(n, '\0');
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>((position_ + i) * 131 >> 7);
        const uint64_t at = position_;
        const std::string block =
            kivnet::EncodeItems({{7, std::string_view(reinterpret_cast<const char*>(&at), 8)}, {6, data}});
        position_ += n;
        made.push_back(block);
        bytes.assign(block.begin(), block.end());
        return true;
    }
    static constexpr size_t kBlock = 4194304;
    std::vector<std::string> made;
    int32_t mostQueued = 0;

private:
    size_t size_;
    int failAt_;
    size_t position_ = 0;
};

TEST_F(RequestRoadTest, ParameterChunksArePulledFromTheSourceAsTheyGoOut) {
    Connect();
    FileSource file(50u << 20);
    auto* r = NewAssync(60010);
    r->SetChunkContainer(&file);
    r->ChangeState(Request::kPosted);
    r->WaitResult(true);
    EXPECT_EQ(r->GetState(), Request::kDone) << Message(*r);
    EXPECT_EQ(file.made.size(), 13u);
    EXPECT_TRUE(ResultOf(*r) == kivtest::ChunkDigest(file.made));
    EXPECT_LE(file.mostQueued, 1) << "one chunk prepared behind the one on the wire";
    EXPECT_EQ(file.references, 0) << "the source is let go once its last chunk is taken";
    EXPECT_EQ(r->ChunkContainer(), nullptr);
    r->Release();
}

TEST_F(RequestRoadTest, AFailingSourceFailsItsRequestAndTheServerDropsIt) {
    Connect();
    for (const int failAt : {0, 2}) {
        SCOPED_TRACE(failAt);
        FileSource file(10u << 20, failAt);
        auto* r = NewAssync(60010);
        r->SetChunkContainer(&file);
        r->ChangeState(Request::kPosted);
        r->WaitResult(true);
        EXPECT_EQ(r->GetState(), Request::kFailed);
        EXPECT_EQ(Message(*r), "Запрос прерван: нет файла");
        EXPECT_EQ(file.references, 0) << "the source is let go before the end is seen";
        EXPECT_TRUE(Eventually([] { return !kivnet::CanceledRequests(); })) << "the cancel was sent";
        r->Release();
    }
    auto* after = new PlainRequest(60001);
    after->SetBody("ok", 2);
    EXPECT_EQ(Run(*after), "ok");
    after->Destroy();
}

std::string EchoInParts(uint32_t size, const std::string& data) {
    return kivnet::EncodeItems({{1, std::string_view(reinterpret_cast<const char*>(&size), 4)}, {2, data}});
}

// Keeps the parts it is given; fails at the part failAt (0 never).
class PartReceiver final : public Counted<kiv::IChunkReceiver> {
public:
    explicit PartReceiver(size_t failAt = 0) : failAt_(failAt) {}
    int32_t Receive(const void* data, int32_t size, kiv::IError** error) noexcept override {
        parts.emplace_back(static_cast<const char*>(data), static_cast<size_t>(size));
        if (parts.size() == failAt_) kivnet::SetErrorOut(error, "диск полон", "", "");
        return 0;
    }
    std::vector<std::string> parts;

private:
    size_t failAt_;
};

std::string Sample(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + (i >> 8));
    return s;
}

TEST_F(RequestRoadTest, ResultPartsGoToTheChunkReceiverOneByOne) {
    Connect();
    const std::string data = Sample(3500);
    const std::string body = EchoInParts(1000, data);
    PartReceiver receiver;
    auto* r = NewAssync(60002);
    r->SetChunkReceiver(&receiver);
    r->SetBody(body.data(), static_cast<uint32_t>(body.size()));
    r->ChangeState(Request::kPosted);
    r->WaitResult(true);
    EXPECT_EQ(r->GetState(), Request::kDone) << Message(*r);
    EXPECT_EQ(receiver.references, 0) << "the receiver is let go before the end is seen";
    EXPECT_EQ(receiver.parts, (std::vector<std::string>{data.substr(0, 1000), data.substr(1000, 1000),
                                                        data.substr(2000, 1000), data.substr(3000)}));
    EXPECT_EQ(r->ReceivedBytes(), 3500);
    EXPECT_EQ(ResultOf(*r), "") << "the parts are not kept";
    r->Release();

    PartReceiver failing(2);
    auto* f = NewAssync(60002);
    f->SetChunkReceiver(&failing);
    f->SetBody(body.data(), static_cast<uint32_t>(body.size()));
    f->ChangeState(Request::kPosted);
    f->WaitResult(true);
    EXPECT_EQ(f->GetState(), Request::kFailed);
    EXPECT_EQ(Message(*f), "Запрос прерван: диск полон");
    EXPECT_EQ(failing.references, 0) << "the failed receiver is let go before the end is seen";
    EXPECT_EQ(failing.parts.size(), 2u) << "no part after the failure";
    f->Release();
}

TEST_F(RequestRoadTest, AChunkRequestKeepsEachResultPartAsAStream) {
    Connect();
    const std::string data = Sample(2500);
    const std::string body = EchoInParts(1000, data);
    auto* r = NewAssync<kivnet::ChunkRequest>(60002);
    r->SetBody(body.data(), static_cast<uint32_t>(body.size()));
    r->ChangeState(Request::kPosted);
    r->WaitResult(true);
    EXPECT_EQ(r->GetState(), Request::kDone) << Message(*r);
    std::vector<std::string> chunks;
    while (kiv::IInputStream* chunk = r->GetChunk()) {
        std::string bytes;
        char piece[600];
        while (const int32_t n = chunk->Read(piece, sizeof piece)) bytes.append(piece, static_cast<size_t>(n));
        chunks.push_back(bytes);
        chunk->Release();
    }
    EXPECT_EQ(chunks, (std::vector<std::string>{data.substr(0, 1000), data.substr(1000, 1000), data.substr(2000)}));
    EXPECT_FALSE(r->HasChunk());
    EXPECT_EQ(ResultOf(*r), "");
    r->Release();
}

// Whether another session holds a lock on node: a fresh login of "user" tries to release it,
// which takes nothing and is refused only for another session's lock.
bool HeldByAnother(uint16_t port, double node) {
    kva::test::RawClient raw(port);
    kva::test::LoginOptions o;
    o.user = "user";
    o.password = kva::test::kUserPassword;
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
    EXPECT_TRUE(
        Eventually([&] { return c.GetConnectionState() == kivnet::CS_CONNECTED && HeldByAnother(kva_.Port(), 100); }));
    kivnet::MetadataLocks().Remove(100, 0, 0, &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_FALSE(HeldByAnother(kva_.Port(), 100));
}

}  // namespace

namespace {

// kva is its own balancer: a rebalanced connection logs in to the same kva again, resuming its
// session.
TEST_F(RequestRoadTest, ARebalanceWaitsUntilNothingIsUnderWayAndConnectsAgain) {
    kivnet::ServerConnection& c = Connect(RoadTimings(), "kva-test:rebalance=1");
    Echo();
    ASSERT_TRUE(c.RebalanceSupported());
    const double session = c.SessionId();
    auto* slow = PostSlow(300);
    ASSERT_TRUE(Eventually([&] { return slow->GetState() == Request::kSent; }));
    c.RequireRebalance();
    slow->WaitResult(true);
    EXPECT_EQ(slow->GetState(), Request::kDone) << Message(*slow);
    EXPECT_EQ(slow->ResendCount(), 0) << "the awaited request was not cut off";
    EXPECT_EQ(Lines("ServerConnection::Rebalance"), 0u);
    slow->Destroy();
    ASSERT_TRUE(Eventually([&] { return Logins() == 2 && c.GetConnectionState() == kivnet::CS_CONNECTED; }))
        << log->All();
    EXPECT_EQ(Lines("ServerConnection::Rebalance"), 1u);
    EXPECT_FALSE(c.RebalanceRequired());
    EXPECT_EQ(c.SessionId(), session);
    Echo();
    // The end of the old connection at its server is no break of the new one.
    EXPECT_EQ(Logins(), 2u) << log->All();
}

TEST_F(RequestRoadTest, WhoRebalancesAndWhen) {
    struct Case {
        const char* name;
        const char* agent;
        bool breakOnce;  // the network breaks once after the first login
        bool require;    // the test asks for a rebalance
        size_t logins;   // the logins in all
        size_t rebalances;
    } cases[] = {
        {"a server that does not rebalance ignores the mark", "demo", false, true, 1, 0},
        {"rebalancing after reconnects: not after the first connect", "kva-test:rebalance=5", false, false, 1, 0},
        {"rebalancing after reconnects: once after a break, and not after its own reconnect", "kva-test:rebalance=5",
         true, false, 3, 1},
        {"rebalancing without it: a break only reconnects", "kva-test:rebalance=1", true, false, 2, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        log.reset();  // one capture at a time: a capture's end unhooks the log
        log = std::make_unique<kivtest::LogCapture>();
        kivnet::ServerConnection& c = Connect(RoadTimings(), k.agent);
        Echo();
        if (k.require) c.RequireRebalance();
        if (k.breakOnce) c.Stream().GetSocket().Shutdown(2);
        ASSERT_TRUE(Eventually([&] { return Logins() == k.logins; })) << log->All();
        // Echoes after the expected logins: each ends cycles of the sending thread, which would
        // have rebalanced again by then.
        for (int i = 0; i < 5; ++i) Echo();
        EXPECT_EQ(Logins(), k.logins) << log->All();
        EXPECT_EQ(Lines("ServerConnection::Rebalance"), k.rebalances);
        connection_->StopIoThreads();
        connection_.reset();
    }
}

}  // namespace
