#include "kivnet/requests/RequestQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../RequestTestSupport.h"
#include "kivnet/requests/CanceledRequestQueue.h"
#include "kivnet/requests/ChunkQueue.h"

namespace {

using kivnet::Request;
using kivtest::FakeClock;
using kivtest::FakeDriver;
using kivtest::PlainRequest;

class RequestQueues : public kivtest::RequestTest {
protected:
    std::vector<PlainRequest*> Post(int n, bool deferred = false) {
        std::vector<PlainRequest*> posted;
        for (int i = 0; i < n; ++i) {
            auto* request = new PlainRequest(static_cast<uint32_t>(1 + i));
            request->SetDeferred(deferred);
            request->ChangeState(Request::kPosted);
            posted.push_back(request);
        }
        return posted;
    }
    static std::vector<Request*> Content(const kivnet::RequestQueue& queue) {
        std::vector<Request*> all;
        for (Request* r = queue.First(); r; r = kivnet::RequestQueue::Next(*r)) all.push_back(r);
        return all;
    }
    static void DestroyAll(const std::vector<PlainRequest*>& requests) {
        for (PlainRequest* r : requests) r->Destroy();
    }
};

TEST_F(RequestQueues, DeferredRequestsWaitInTheHeldQueueOnlyWhileTheServerHoldsThem) {
    struct Case {
        bool serverHolds, deferred;
        kivnet::RequestQueue* queue;
    };
    const Case cases[] = {
        {true, true, &kivnet::HeldQueue()},
        {true, false, &kivnet::SendQueue()},
        {false, true, &kivnet::SendQueue()},
    };
    for (const Case& c : cases) {
        kivnet::SetServerHoldsDeferred(c.serverHolds);
        std::vector<PlainRequest*> posted = Post(1, c.deferred);
        EXPECT_EQ(posted[0]->Queue(), c.queue);
        kivnet::HeldQueue().CancelAll();
        kivnet::SendQueue().CancelAll();
        DestroyAll(posted);
    }
}

TEST_F(RequestQueues, MoveToAppendsTheHeldRequestsBehindTheWaitingOnes) {
    std::vector<PlainRequest*> waiting = Post(2);
    kivnet::SetServerHoldsDeferred(true);
    std::vector<PlainRequest*> held = Post(3, true);
    kivnet::HeldQueue().MoveTo(kivnet::SendQueue());
    EXPECT_FALSE(kivnet::HeldQueue());
    std::vector<PlainRequest*> later = Post(1);
    const std::vector<Request*> expected = {waiting[0], waiting[1], held[0], held[1], held[2], later[0]};
    EXPECT_EQ(Content(kivnet::SendQueue()), expected);
    EXPECT_EQ(kivnet::SendQueue().Count(), 6);
    EXPECT_EQ(kivnet::SendQueue().Length(), 6);

    kivnet::HeldQueue().MoveTo(kivnet::SendQueue());  // empty: nothing changes
    EXPECT_EQ(Content(kivnet::SendQueue()), expected);
    kivnet::SendQueue().CancelAll();
    DestroyAll(waiting);
    DestroyAll(held);
    DestroyAll(later);
}

TEST_F(RequestQueues, ResendPutsInterruptedRequestsFirstWithNewNumbersAndFailsTheOldOnes) {
    FakeClock::Install();
    std::vector<PlainRequest*> sent = Post(4);
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 4; ++i) numbers.push_back(FakeDriver::SendNext()->RequestNumber());
    // Sent 600,001, 600,000, 10 and 0 ms before the reconnect.
    const uint64_t now = FakeClock::Now().load();
    const uint32_t age[] = {600001, 600000, 10, 0};
    for (int i = 0; i < 4; ++i) sent[i]->SetEndSendTime(static_cast<uint32_t>(now + 600001 - age[i]));
    FakeClock::Advance(600001);
    std::vector<PlainRequest*> during = Post(1);

    kivnet::AwaitingQueue().ReSend();
    EXPECT_FALSE(kivnet::AwaitingQueue());
    EXPECT_EQ(sent[0]->GetState(), Request::kFailed);
    EXPECT_STREQ(sent[0]->Message().c_str(), "соединение с сервером было разорвано");
    EXPECT_STREQ(sent[0]->Detailing().c_str(), "запрос выполнялся: 600001ms");
    EXPECT_EQ(sent[0]->endOfResults, 1);
    EXPECT_EQ(monitor.Ended(sent[0]->Serial()), 1);
    const std::vector<Request*> order = {sent[1], sent[2], sent[3], during[0]};
    EXPECT_EQ(Content(kivnet::SendQueue()), order);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(sent[i]->ResendCount(), 1);
        EXPECT_EQ(sent[i]->GetState(), Request::kSent) << "a resend keeps the state";
    }
    EXPECT_NE(log->All().find("Resending request(id:" + std::to_string(numbers[1]) + " rq:2)"), std::string::npos);

    for (int i = 1; i < 4; ++i) {
        Request* again = FakeDriver::SendNext();
        ASSERT_EQ(again, sent[i]);
        EXPECT_NE(again->RequestNumber(), numbers[i]) << "a later sending takes a fresh number";
        EXPECT_GT(again->RequestNumber(), static_cast<uint32_t>(during[0]->Serial()));
        EXPECT_EQ(again->SendCount(), 2);
        EXPECT_EQ(kivnet::AwaitingQueue().Get(numbers[i]), nullptr) << "an answer to the old number finds nothing";
        FakeDriver::Complete(*again, "");
    }
    FakeDriver::Complete(*FakeDriver::SendNext(), "");
    DestroyAll(sent);
    DestroyAll(during);
}

// A connection lost in the middle of an answer: the resend must not add its answer to the parts
// already kept, and parts the caller already read cannot be taken back.
TEST_F(RequestQueues, AResendStartsTheAnswerAfreshOrFailsWhenPartsWereReadAlready) {
    struct Case {
        const char* name;
        bool receiving;  // the interrupted answer had reached state 4
        int readBytes;   // read by the caller before the break
        bool resent;
    };
    const Case cases[] = {
        {"kept parts", false, 0, true},
        {"kept parts of a delivering answer", true, 0, true},
        {"parts the caller read", true, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PlainRequest*> sent = Post(1);
        Request& r = *FakeDriver::SendNext();
        {
            adt::MutexLock lock(kivnet::ReceiveLock(), "test");
            if (c.receiving) r.ChangeState(Request::kReceiving);
            r.ProcessChunck("half", 4);
        }
        char piece[4];
        if (c.readBytes) {
            EXPECT_EQ(r.InternalRead(piece, c.readBytes), c.readBytes);
        }
        kivnet::AwaitingQueue().ReSend();
        if (!c.resent) {
            EXPECT_EQ(r.GetState(), Request::kFailed);
            EXPECT_STREQ(r.Message().c_str(), "соединение с сервером было разорвано");
            EXPECT_EQ(sent[0]->endOfResults, 1);
            DestroyAll(sent);
            continue;
        }
        ASSERT_EQ(FakeDriver::SendNext(), &r);
        FakeDriver::Complete(r, "whole");
        std::string bytes(16, '\0');
        bytes.resize(static_cast<size_t>(r.InternalRead(bytes.data(), 16)));
        EXPECT_EQ(bytes, "whole");
        EXPECT_EQ(r.ReceivedBytes(), 5);
        DestroyAll(sent);
    }
}

TEST_F(RequestQueues, FailAllAndCancelAllEndEveryWaiterWithTheirTexts) {
    struct Case {
        bool cancel;
        const char* message;
        bool tellsServer;
    };
    const Case cases[] = {{false, "", false}, {true, "Запрос прерван: Отмена всех запросов", true}};
    for (const Case& c : cases) {
        std::vector<PlainRequest*> posted = Post(6);
        for (int i = 0; i < 3; ++i) FakeDriver::SendNext();
        std::vector<std::thread> waiters;
        std::atomic<int> falseResults{0};
        for (PlainRequest* r : posted)
            waiters.emplace_back([&, r] {
                if (!r->WaitResult(true)) ++falseResults;
            });
        if (c.cancel) {
            kivnet::SendQueue().CancelAll();
            kivnet::HeldQueue().CancelAll();
            kivnet::AwaitingQueue().CancelAll();
        } else {
            kivnet::SendQueue().FailAll();
            kivnet::AwaitingQueue().FailAll();
        }
        for (std::thread& w : waiters) w.join();
        EXPECT_EQ(falseResults, 6);
        EXPECT_FALSE(kivnet::SendQueue());
        EXPECT_FALSE(kivnet::AwaitingQueue());
        for (PlainRequest* r : posted) {
            EXPECT_EQ(r->GetState(), Request::kFailed);
            EXPECT_STREQ(r->Message().c_str(), c.message);
            EXPECT_EQ(monitor.Ended(r->Serial()), 1);
        }
        int cancels = 0;
        while (kivnet::CanceledRequests()) cancels += kivnet::CanceledRequests().Get() != 0;
        EXPECT_EQ(cancels, c.tellsServer ? 3 : 0) << "only sent requests are known to the server";
        DestroyAll(posted);
    }
}

TEST_F(RequestQueues, CancelIncompleteRequestsFailsOnlyThoseWithChunksLeft) {
    std::vector<PlainRequest*> posted = Post(3);
    for (int i = 0; i < 3; ++i) FakeDriver::SendNext();
    kivnet::Chunks().Add(new kivnet::ChunkedRequestParam(posted[1]->RequestNumber()));
    struct Case {
        const char* text;
        const char* message;
    };
    kivnet::AwaitingQueue().CancelIncompleteRequests(nullptr);
    EXPECT_EQ(posted[0]->GetState(), Request::kSent);
    EXPECT_EQ(posted[2]->GetState(), Request::kSent);
    EXPECT_EQ(posted[1]->GetState(), Request::kFailed);
    EXPECT_STREQ(posted[1]->Message().c_str(), "Запрос прерван: Отмена незавершенных запросов");
    EXPECT_FALSE(kivnet::Chunks());

    kivnet::Chunks().Add(new kivnet::ChunkedRequestParam(posted[2]->RequestNumber()));
    kivnet::AwaitingQueue().CancelIncompleteRequests("разрыв");
    EXPECT_STREQ(posted[2]->Message().c_str(), "Запрос прерван: разрыв");
    FakeDriver::Complete(*posted[0], "");
    DestroyAll(posted);
}

TEST_F(RequestQueues, WaitForTheSendQueueEndsWhenARequestIsPosted) {
    kivnet::RequestQueue& queue = kivnet::SendQueue();
    EXPECT_FALSE(queue.WaitFor(kivnet::kAnyRoute, 0));
    std::vector<PlainRequest*> posted;
    std::thread poster([&] { posted = Post(1); });
    bool got = false;
    for (int i = 0; i < 1000 && !got; ++i) got = queue.WaitFor(kivnet::kAnyRoute, 50);
    poster.join();
    EXPECT_TRUE(got);
    queue.CancelAll();
    DestroyAll(posted);
}

// A sending thread's wait sees its own connection's requests and those not bound yet, never
// another connection's.
TEST_F(RequestQueues, ARoutesWaitSeesOnlyWhatMayGoOnIt) {
    const uint32_t mine = kivnet::NewRequestRoute(), other = kivnet::NewRequestRoute();
    ASSERT_TRUE(kivnet::OpenRoute(mine));
    ASSERT_TRUE(kivnet::OpenRoute(other));
    kivnet::RequestQueue& queue = kivnet::SendQueue();
    std::vector<PlainRequest*> posted;
    {
        const kivnet::RequestRouteScope scope(other);
        posted = Post(1);
    }
    EXPECT_EQ(posted[0]->Route(), other);
    EXPECT_FALSE(queue.WaitFor(mine, 20));
    EXPECT_TRUE(queue.WaitFor(other, 0));
    EXPECT_TRUE(queue.WaitFor(kivnet::kAnyRoute, 0));
    std::vector<PlainRequest*> unbound = Post(1);
    EXPECT_EQ(queue.FirstFor(mine), unbound[0]);
    queue.CancelAll();
    DestroyAll(posted);
    DestroyAll(unbound);
    // A closed route's request fails as it is posted.
    kivnet::CloseRoute(other);
    {
        const kivnet::RequestRouteScope scope(other);
        posted = Post(1);
    }
    EXPECT_EQ(posted[0]->GetState(), Request::kFailed);
    EXPECT_STREQ(posted[0]->Message().c_str(), "Подключение к серверу невозможно");
    EXPECT_FALSE(queue.WaitFor(kivnet::kAnyRoute, 0));
    DestroyAll(posted);
    kivnet::CloseRoute(mine);
}

}  // namespace
