/*
 * Requests are driven by hand through posting, sending, receiving and finishing, and after each
 * step the tests check state, queue, log text and the count of endings. ChangeState does the
 * posting, and FakeDriver stands in for both network directions: SendNext takes a request from the
 * send queue to the awaiting queue, Complete or FailResult ends it. Queues, time limits, the wait
 * handler and the connection flags are process-wide, so what one step leaves in them is seen by
 * the next. The RequestWait tests shrink the wait slices to zero so that long waits pass quickly.
 * The closing load test replaces the manual steps with a sending and a receiving thread while many
 * callers post and wait.
 */
#include "kivnet/requests/Request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../RequestTestSupport.h"
#include "kivnet/requests/CanceledRequestQueue.h"
#include "kivnet/requests/ChunkQueue.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/RequestWaitState.h"

namespace {

using kivnet::Request;
using kivtest::CountedRequest;
using kivtest::FakeClock;
using kivtest::FakeDriver;
using kivtest::FakeWaitWindow;
using kivtest::PlainRequest;
using namespace std::chrono_literals;

using RequestRoad = kivtest::RequestTest;

// The buffer is three bytes so that even short results need several reads: "hello world" comes as
// 3, 3, 3 and 2 bytes, then 0 for the end. A negative count fails the test but still returns what
// was read so far, so the loop cannot run on after an error.
std::string ReadAll(Request& request) {
    std::string all;
    char buffer[3];
    for (;;) {
        const int32_t n = request.InternalRead(buffer, sizeof buffer);
        if (n <= 0) {
            EXPECT_EQ(n, 0);
            return all;
        }
        all.append(buffer, n);
    }
}

// Counts destructions, so a test sees when a request is freed (the sanitizer sees a use after it).
class TrackedRequest final : public kivnet::RefCountedRequest {
public:
    explicit TrackedRequest(int& freed) : freed_(freed) { SetCommand(5); }
    ~TrackedRequest() override { ++freed_; }

private:
    // The destructor writes through this reference, so the counter must be declared before the
    // request and outlive it.
    int& freed_;
};

TEST_F(RequestRoad, PostSendReceiveCompleteAndRead) {
    auto* request = new PlainRequest(5);
    const int32_t serial = request->Serial();
    EXPECT_EQ(request->GetState(), Request::kInactive);
    // The request number stays 0 until the first sending, which then gives it the value of the
    // serial.
    EXPECT_EQ(request->RequestNumber(), 0u);

    request->ChangeState(Request::kPosted);
    EXPECT_EQ(request->GetState(), Request::kPosted);
    EXPECT_EQ(request->Queue(), &kivnet::SendQueue());

    ASSERT_EQ(FakeDriver::SendNext(), request);
    EXPECT_EQ(request->GetState(), Request::kSent);
    EXPECT_EQ(request->Queue(), &kivnet::AwaitingQueue());
    EXPECT_EQ(request->RequestNumber(), static_cast<uint32_t>(serial)) << "the first sending keeps its number";
    EXPECT_EQ(request->SendCount(), 1);
    EXPECT_EQ(kivnet::AwaitingQueue().Get(request->RequestNumber()), request);

    FakeDriver::Complete(*request, "hello world");
    EXPECT_EQ(request->GetState(), Request::kDone);
    EXPECT_TRUE(request->Finished());
    EXPECT_EQ(request->Queue(), nullptr);
    EXPECT_EQ(monitor.Ended(serial), 1);
    EXPECT_EQ(monitor.lastState, Request::kDone);
    // There is no second thread here, so a wait on a finished request has to return at once; if it
    // blocked, the test would hang.
    EXPECT_TRUE(request->WaitResult(true));
    EXPECT_EQ(ReadAll(*request), "hello world");
    EXPECT_EQ(request->ReceivedBytes(), 11);
    request->Destroy();
}

TEST_F(RequestRoad, UrgentRequestsGoToTheHeadOfTheSendQueue) {
    struct Case {
        bool urgent[3];
        int order[3];
    };
    // An urgent request goes ahead of the whole queue, earlier urgent ones included. In the last
    // case the queue grows as 0, then 0 1, then 2 0 1, so two urgent requests leave in reverse
    // order of posting.
    const Case cases[] = {
        {{false, false, false}, {0, 1, 2}},
        {{false, true, false}, {1, 0, 2}},
        {{true, false, true}, {2, 0, 1}},
    };
    for (const Case& c : cases) {
        PlainRequest* requests[3];
        for (int i = 0; i < 3; ++i) {
            requests[i] = new PlainRequest;
            requests[i]->SetUrgent(c.urgent[i]);
            requests[i]->ChangeState(Request::kPosted);
        }
        for (int i = 0; i < 3; ++i) {
            Request* sent = FakeDriver::SendNext();
            EXPECT_EQ(sent, requests[c.order[i]]) << "place " << i;
            // Each request is finished before the loop below destroys it, since destroying an
            // unfinished one writes a log line and the awaiting queue would still hold it.
            FakeDriver::Complete(*sent, "");
        }
        for (PlainRequest* r : requests) r->Destroy();
    }
}

TEST_F(RequestRoad, APostWhileRequestsAreNotAcceptedFailsAtOnce) {
    kivnet::SetRequestsAccepted(false);
    auto* request = new CountedRequest(21);
    kiv::IError* error = nullptr;
    // No thread sends or receives in this test, so the refusal has to come from the post itself
    // and Execute must return without waiting for an answer.
    EXPECT_FALSE(request->Execute(&error, true));
    EXPECT_EQ(request->GetState(), Request::kFailed);
    EXPECT_FALSE(kivnet::SendQueue());
    EXPECT_EQ(request->Queue(), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "Подключение к серверу невозможно");
    EXPECT_EQ(monitor.Ended(request->Serial()), 0) << "a refused request is never logged";
    // The error object has its own reference, held by the caller of Execute, and is released
    // separately from the request.
    error->Release();
    request->Release();
}

TEST_F(RequestRoad, WaitEndsAtReceivingOnlyWhenNotWaitingForAll) {
    struct Case {
        bool waitAll;
        int32_t reached;
        bool result;
    };
    const Case cases[] = {
        {false, Request::kReceiving, true},
        {true, Request::kDone, true},
        {false, Request::kFailed, false},
        {true, Request::kFailed, false},
    };
    for (const Case& c : cases) {
        auto* request = new PlainRequest;
        request->ChangeState(Request::kPosted);
        FakeDriver::SendNext();
        // The value -1 stands for a waiter that has not answered yet, so it can be mistaken for
        // neither true (1) nor false (0).
        std::atomic<int> result{-1};
        std::thread waiter([&] { result = request->WaitResult(c.waitAll) ? 1 : 0; });
        // A failing request fails before it receives: a waiter that does not wait for all would
        // rightly end at the receiving step if it saw it first.
        if (c.reached != Request::kFailed) {
            // The waiter thread is already running and may be looking at the state, so the move to
            // receiving is made under the receive lock.
            adt::MutexLock lock(kivnet::ReceiveLock(), "test");
            request->ChangeState(Request::kReceiving);
        }
        if (c.reached == Request::kDone) FakeDriver::Complete(*request, "x");
        if (c.reached == Request::kFailed) FakeDriver::FailResult(*request, "boom");
        // The join comes before the check because result is final only when the waiter has ended.
        waiter.join();
        EXPECT_EQ(result, c.result ? 1 : 0) << c.waitAll << " " << c.reached;
        // The first case stops at kReceiving, so the request is still unfinished here and has to
        // be completed before it can be destroyed quietly.
        if (!request->Finished()) FakeDriver::Complete(*request, "");
        request->Destroy();
    }
}

TEST_F(RequestRoad, ExecuteReturnsTheErrorTextsOfAFailure) {
    auto* request = new CountedRequest(33);
    // The pointer starts non-null but points at no error object, so a null check alone could not
    // show that Execute filled it. Execute has to store over the old value without using it, and
    // the text comparison further down proves that it did.
    kiv::IError* error = reinterpret_cast<kiv::IError*>(&error);
    std::thread driver([&] {
        // The driver may start before Execute has posted anything, so it polls until SendNext
        // finds a request.
        Request* sent = nullptr;
        while (!(sent = FakeDriver::SendNext())) std::this_thread::yield();
        FakeDriver::FailResult(*sent, "нет доступа");
    });
    EXPECT_FALSE(request->Execute(&error, true));
    // The driver still works with the request inside FailResult, so it is joined before the test
    // gives up its reference.
    driver.join();
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "нет доступа");
    EXPECT_TRUE(request->Cancelled());
    EXPECT_EQ(kivnet::CanceledRequests().Get(), request->RequestNumber()) << "the server is told to drop it";
    error->Release();
    request->Release();
}

TEST_F(RequestRoad, SetErrorOnAFinishedRequestChangesNothing) {
    auto* request = new PlainRequest;
    request->ChangeState(Request::kPosted);
    FakeDriver::Complete(*FakeDriver::SendNext(), "ok");
    // Done is final: a later SetError may not change the state, store a message, queue a
    // cancellation, signal the end of results or add a second ending to the log.
    request->SetError("late", "extra", "detail");
    EXPECT_EQ(request->GetState(), Request::kDone);
    EXPECT_TRUE(request->Message().IsEmpty());
    EXPECT_FALSE(request->Cancelled());
    EXPECT_FALSE(kivnet::CanceledRequests());
    EXPECT_EQ(request->endOfResults, 0);
    EXPECT_EQ(monitor.Ended(request->Serial()), 1);
    request->Destroy();
}

TEST_F(RequestRoad, AFinalRequestIgnoresLateMovesAndSecondEndings) {
    auto* request = new PlainRequest;
    request->ChangeState(Request::kPosted);
    Request* sent = FakeDriver::SendNext();
    // The request fails after it was sent, so its number goes to the canceled queue. The driver's
    // pointer stays usable because the request is destroyed only at the end of the test.
    request->SetError("gone", nullptr, nullptr);
    // The I/O threads come late: neither the send nor the result may revive it.
    request->ChangeState(Request::kSent);
    FakeDriver::Complete(*sent, "too late");
    EXPECT_EQ(request->GetState(), Request::kFailed);
    EXPECT_EQ(request->Queue(), nullptr);
    EXPECT_EQ(monitor.Ended(request->Serial()), 1);
    // The late Complete must not announce the end of results again, so the count stays at the one
    // from SetError.
    EXPECT_EQ(request->endOfResults, 1);
    EXPECT_EQ(kivnet::CanceledRequests().Get(), request->RequestNumber());
    request->Destroy();
}

TEST_F(RequestRoad, ReadingCopiesTheRestThenEndsOrFails) {
    auto* done = new PlainRequest;
    done->ChangeState(Request::kPosted);
    FakeDriver::Complete(*FakeDriver::SendNext(), "abcdef");
    char buffer[16] = {};
    // The six bytes come out as 4, then 2, then 0. Each read writes from the start of the buffer,
    // which is why the second one leaves "ef" at its front.
    EXPECT_EQ(done->InternalRead(buffer, 4), 4);
    EXPECT_EQ(done->InternalRead(buffer, 16), 2) << "a count past the end gives the rest";
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(done->InternalRead(buffer, 16), 0);
    done->Close();
    done->Destroy();

    auto* failed = new PlainRequest;
    failed->ChangeState(Request::kPosted);
    FakeDriver::FailResult(*FakeDriver::SendNext(), "x");
    // The request has two stream base classes with their own Read, and the references choose
    // between them. For the same failure the signed one answers -1, while the unsigned one has no
    // negative value and answers 0.
    kiv::IInputStream& host = *failed;
    adt::InputStream& library = *failed;
    EXPECT_EQ(host.Read(buffer, 4), -1);
    EXPECT_EQ(library.Read(buffer, 4u), 0u);
    failed->Destroy();
}

TEST_F(RequestRoad, AReaderGetsPartsAsTheyArrive) {
    auto* request = new PlainRequest;
    request->ChangeState(Request::kPosted);
    FakeDriver::SendNext();
    {
        // The first part is stored before the reader starts, so the reader finds data at once and
        // then has to deal with a result that is not complete yet.
        adt::MutexLock lock(kivnet::ReceiveLock(), "test");
        request->ChangeState(Request::kReceiving);
        request->ProcessChunck("ab", 2);
    }
    std::string got;
    // ReadAll takes 0 as the end, so a read that finds "ab" used up while the request is still
    // receiving must wait. Answering 0 there would end the reader with "ab" instead of "abcd".
    std::thread reader([&] { got = ReadAll(*request); });
    {
        adt::MutexLock lock(kivnet::ReceiveLock(), "test");
        request->ProcessChunck("cd", 2);
        request->ChangeState(Request::kDone);
    }
    reader.join();
    EXPECT_EQ(got, "abcd");
    request->Destroy();
}

TEST_F(RequestRoad, ReceivedSendCompletesWithoutSendingOrLogging) {
    auto* request = new PlainRequest(33);
    // The result is handed over directly and the request is done without ever being posted. That
    // is why the send queue stays empty and the monitor counts no ending for it.
    request->ReceivedSend("blob", 4);
    EXPECT_EQ(request->GetState(), Request::kDone);
    EXPECT_TRUE(request->Urgent());
    EXPECT_EQ(ReadAll(*request), "blob");
    EXPECT_EQ(monitor.Ended(request->Serial()), 0);
    EXPECT_FALSE(kivnet::SendQueue());
    request->Destroy();
}

// ---------------------------------------------------------------------------------------------
// The wait window

class RequestWait : public kivtest::RequestTest {
protected:
    void SetUp() override {
        // The base fixture is set up first and the slice length is changed afterwards, so that the
        // base cannot overwrite it.
        RequestTest::SetUp();
        kivnet::RequestTimeLimits().sliceMs = 0;  // slices count without sleeping
    }
    // A request on the wire that nobody completes.
    PlainRequest* SentRequest(uint32_t command = 5) {
        auto* request = new PlainRequest(command);
        request->ChangeState(Request::kPosted);
        // Getting back exactly this request also shows that nothing else was queued ahead of it.
        EXPECT_EQ(FakeDriver::SendNext(), request);
        return request;
    }
    // Searching backwards from position 0 can match only at the very start of a line, so a line
    // that merely contains the words is not counted.
    int DangerLines() {
        int n = 0;
        for (const kivtest::LoggedLine& l : log->Lines())
            if (l.text.rfind("danger wait time ", 0) == 0) ++n;
        return n;
    }
    // Gives the first warning, or an empty string when there is none, so a failed check prints
    // something harmless instead of crashing.
    std::string DangerLine() {
        for (const kivtest::LoggedLine& l : log->Lines())
            if (l.text.rfind("danger wait time ", 0) == 0) return l.text;
        return {};
    }
    FakeWaitWindow window;
};

TEST_F(RequestWait, WithoutAWindowALongWaitWarnsOnceAtFifteenThousand) {
    PlainRequest* request = SentRequest();
    // The wait runs in its own thread because no window is registered that could end it; the test
    // thread has to complete the request itself.
    std::thread waiter([&] { EXPECT_TRUE(request->WaitResult(true)); });
    while (DangerLines() == 0) std::this_thread::yield();
    // The wait goes on well past the warning: every round enters the receive lock once, and as
    // many rounds again as led up to the warning take the counter to twice its threshold.
    const kivnet::RequestLimits& limits = kivnet::RequestTimeLimits();
    // This is the number of counter steps from zero to the warning threshold. Letting that many
    // more rounds pass would bring out a second warning if the counter started over or the check
    // fired repeatedly.
    const uint32_t rounds = limits.dangerCounter / limits.counterStep;
    const uint32_t entered = kivnet::ReceiveLock().Entries();
    // The deadline turns a wait that stopped after the warning into a failed check instead of an
    // endless loop.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (kivnet::ReceiveLock().Entries() - entered <= rounds && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_GT(kivnet::ReceiveLock().Entries() - entered, rounds) << "the wait stopped after the warning";
    FakeDriver::Complete(*request, "");
    waiter.join();
    // The lines are counted after the join, so a warning written late by the waiter would be
    // included.
    EXPECT_EQ(DangerLines(), 1);
    EXPECT_EQ(DangerLine().rfind("danger wait time 15000 \r\nid: ", 0), 0u) << DangerLine();
    request->Destroy();
}

TEST_F(RequestWait, TheWindowOpensAtTwoThousandNotBefore) {
    struct Case {
        uint32_t danger;
        int dangerLines;
        const char* line;
    };
    // A warning threshold just below the window shows how far the wait got without a window.
    const Case cases[] = {{1990, 1, "danger wait time 1990 "}, {2000, 0, ""}};
    // With the threshold at 1990 the warning appears before the window, so the wait got that far
    // without one. With 2000 the window opens first and ends the wait, and no warning is written.
    // Together the two cases pin the opening to 2000.
    for (const Case& c : cases) {
        // The old capture is destroyed before the new one is built. A direct assignment would
        // construct the new one while the old one is still alive and destroy the old one last.
        log.reset();
        log = std::make_unique<kivtest::LogCapture>();
        kivnet::RequestTimeLimits().dangerCounter = c.danger;
        kivnet::SetRequestWaitHandler(&window);
        PlainRequest* request = SentRequest(9999);
        request->SetDescription("filterId=7");
        // The request is completed from inside the window, so the wait can run on the test's own
        // thread. It then ends as a success: no waiter stays registered and no cancellation is
        // queued.
        window.onShow = [&](kiv::IWaitState&) { FakeDriver::Complete(*request, ""); };
        window.shown = 0;
        EXPECT_TRUE(request->WaitResult(true));
        EXPECT_EQ(window.shown, 1);
        EXPECT_EQ(window.lastText, "no=" + std::to_string(request->RequestNumber()) + " request=9999 filterId=7");
        EXPECT_EQ(DangerLines(), c.dangerLines);
        if (c.dangerLines) {
            EXPECT_EQ(DangerLine().rfind(c.line, 0), 0u) << DangerLine();
        }
        EXPECT_EQ(request->Waiter(), nullptr);
        EXPECT_FALSE(kivnet::CanceledRequests());
        request->Destroy();
    }
}

TEST_F(RequestWait, NoWindowWhileItIsNotAllowed) {
    kivnet::SetRequestWaitHandler(&window);
    kivnet::SetWaitWindowAllowed(false);
    // A threshold of 3000 lies past the 2000 at which a window would open. Once the warning is in
    // the log, the wait has passed that point and the absence of a window means something.
    kivnet::RequestTimeLimits().dangerCounter = 3000;
    PlainRequest* request = SentRequest();
    std::thread waiter([&] { EXPECT_TRUE(request->WaitResult(true)); });
    while (DangerLines() == 0) std::this_thread::yield();
    FakeDriver::Complete(*request, "");
    waiter.join();
    EXPECT_EQ(window.shown, 0);
    request->Destroy();
}

TEST_F(RequestWait, ACancelInTheWindowFailsTheRequestAndTellsTheServer) {
    struct Case {
        const char* reason;
        const char* message;
    };
    // A reason set in the window is appended to a fixed beginning, and without one the request
    // gets a general text. Both cases end with one logged ending and one signal for the end of
    // results.
    const Case cases[] = {
        {"отменено пользователем", "Запрос прерван: отменено пользователем"},
        {nullptr, "Выполнение запроса прервано"},
    };
    kivnet::SetRequestWaitHandler(&window);
    for (const Case& c : cases) {
        PlainRequest* request = SentRequest(10);
        int32_t stateInWindow = -1, command = 0;
        char stateText[64] = {};
        std::string description;
        // The handler looks at the wait state and returns without completing the request, which
        // the wait must treat as a cancel. The values are copied out because the state object is
        // only handed in for this call.
        window.onShow = [&](kiv::IWaitState& state) {
            stateInWindow = state.GetState();
            command = state.GetCommand();
            state.GetStateText(stateText, sizeof stateText);
            state.GetDescription(description);
            if (c.reason) state.SetText(c.reason);
        };
        EXPECT_FALSE(request->WaitResult(true));
        EXPECT_EQ(stateInWindow, 1);
        EXPECT_EQ(command, 10);
        EXPECT_STREQ(stateText, "ожидание результата");
        EXPECT_NE(description.find(" loc:2 snd cnt:0 rcv cnt:1 conn op:"), std::string::npos) << description;
        EXPECT_EQ(request->GetState(), Request::kFailed);
        EXPECT_STREQ(request->Message().c_str(), c.message);
        EXPECT_EQ(request->endOfResults, 1);
        EXPECT_EQ(monitor.Ended(request->Serial()), 1);
        EXPECT_EQ(kivnet::CanceledRequests().Get(), request->RequestNumber());
        EXPECT_FALSE(kivnet::AwaitingQueue());
        request->Destroy();
    }
}

TEST_F(RequestWait, WaitStateAnswersByConnectionAndRequestState) {
    struct Case {
        bool connected, loggedIn;
        int32_t requestState;
        int32_t answer;
        const char* text;
    };
    // A missing connection (2) or a missing login (3) decides the answer before the request state
    // does. With both present, posted to receiving gives 1, while inactive and the two finished
    // states give 0. The text follows the request state alone, so kSent reads the same in the
    // first two cases.
    const Case cases[] = {
        {false, true, Request::kSent, 2, "ожидание результата"},
        {true, false, Request::kSent, 3, "ожидание результата"},
        {true, true, Request::kInactive, 0, "запрос не активирован"},
        {true, true, Request::kPosted, 1, "отправка запроса"},
        {true, true, Request::kSending, 1, "посылка запроса"},
        {true, true, Request::kReceiving, 1, "получение результата"},
        {true, true, Request::kDone, 0, "готово"},
        {true, true, Request::kFailed, 0, "ошибка"},
    };
    for (const Case& c : cases) {
        adt::SetConnectionExists(c.connected);
        adt::SetLoginSucceeded(c.loggedIn);
        auto* request = new PlainRequest;
        // The comparisons rely on the numeric order of the states. A case for kDone or kFailed
        // therefore passes posted, sending and sent before the driver ends it, while kReceiving is
        // entered for its own case only.
        if (c.requestState >= Request::kPosted) request->ChangeState(Request::kPosted);
        if (c.requestState >= Request::kSending) {
            adt::MutexLock lock(kivnet::QueueLock(), "test");
            request->ChangeState(Request::kSending);
        }
        if (c.requestState >= Request::kSent) request->ChangeState(Request::kSent);
        if (c.requestState == Request::kReceiving) request->ChangeState(Request::kReceiving);
        if (c.requestState == Request::kDone) FakeDriver::Complete(*request, "");
        if (c.requestState == Request::kFailed) FakeDriver::FailResult(*request, "x");
        {
            // The state object registers itself as the request's waiter when built and withdraws
            // when destroyed. The inner block ends its life early so that the withdrawal can be
            // checked while the request still exists.
            kivnet::RequestWaitState state(*request);
            EXPECT_EQ(request->Waiter(), &state);
            EXPECT_EQ(state.GetState(), c.answer) << c.requestState;
            // The buffer is shorter than every text in the table, so the text must be cut and
            // still terminated in the last byte. The comparison uses the length really written,
            // which accepts any proper beginning of the text.
            char text[8];
            state.GetStateText(text, sizeof text);
            EXPECT_EQ(text[7], '\0');
            EXPECT_EQ(std::string(text), std::string(c.text).substr(0, std::strlen(text)));
            // A wait of zero answers 0 when a state change has been signaled and 258 when not. The
            // signal was given before this object existed, so it is kept until someone waits. The
            // inactive request has changed no state and has no signal.
            EXPECT_EQ(state.Wait(0), c.requestState == Request::kInactive ? 258 : 0) << "the event of a state change";
            EXPECT_EQ(state.Wait(0), 258) << "reset by the first wait";
        }
        EXPECT_EQ(request->Waiter(), nullptr);
        // A case that stopped at kPosted still sits in the send queue and is removed by canceling
        // the queue; later unfinished states are completed instead. Either way nothing is left for
        // the next case.
        if (request->GetState() == Request::kPosted) kivnet::SendQueue().CancelAll();
        if (request->GetState() >= Request::kSending && !request->Finished()) FakeDriver::Complete(*request, "");
        request->Destroy();
    }
}

// ---------------------------------------------------------------------------------------------
// Lifetime

TEST_F(RequestRoad, AReleasedUnfinishedRequestLivesUntilItFinishedAndAWaitFreedIt) {
    int freed = 0;
    auto* request = new TrackedRequest(freed);
    // A new request starts with a reference count of zero, so this is its only reference and the
    // Release below brings the count back to 0.
    request->AddRef();
    request->ChangeState(Request::kPosted);
    FakeDriver::SendNext();
    // The count reaches zero while the request is still awaited, so it is marked for later freeing
    // instead. Completing it moves it to the finished queue, and a later wait deletes it from
    // there.
    EXPECT_EQ(request->Release(), 0u);
    EXPECT_EQ(freed, 0) << "still on its way";
    EXPECT_TRUE(request->FreeWhenDone());
    FakeDriver::Complete(*request, "");
    EXPECT_EQ(freed, 0) << "finished requests wait in the finished queue";
    EXPECT_EQ(kivnet::FinishedQueue().Length(), 1);

    auto* other = new PlainRequest;
    // The second request is finished without the driver, so its wait returns at once and does
    // nothing but show the clean-up of the finished queue.
    other->ReceivedSend("", 0);
    EXPECT_TRUE(other->WaitResult(true));
    EXPECT_EQ(freed, 1) << "the next wait empties the finished queue";
    other->Destroy();
}

TEST_F(RequestRoad, AFinishedOrNeverPostedRequestIsFreedByItsLastRelease) {
    int freed = 0;
    auto* never = new TrackedRequest(freed);
    never->AddRef();
    never->Release();
    EXPECT_EQ(freed, 1);

    auto* done = new TrackedRequest(freed);
    done->AddRef();
    // A request finished this way was never in a queue, so the last release can free it directly
    // and the count goes from 1 to 2.
    done->ReceivedSend("x", 1);
    done->Release();
    EXPECT_EQ(freed, 2);
}

TEST_F(RequestRoad, NoFreeingOfTheFinishedQueueWhileAnotherWaitRunsOrAReferenceIsHeld) {
    int freed = 0;
    auto* request = new TrackedRequest(freed);
    request->AddRef();
    request->ReceivedSend("", 0);
    request->AddRef();
    request->Release();
    request->Release();  // the last reference of a finished request frees it at once
    EXPECT_EQ(freed, 1);

    auto* autoRequest = new kivnet::AutoRequest;
    autoRequest->SetCommand(7);
    // Nobody holds a reference to this request after posting, so on completion it goes to the
    // finished queue and waits there to be freed.
    autoRequest->PostParams("p", 1);
    FakeDriver::Complete(*FakeDriver::SendNext(), "");
    ASSERT_EQ(kivnet::FinishedQueue().Length(), 1);
    {
        // The pin is taken before the queue lock and, being declared first, is given back after
        // it. FreeAll is called with the queue lock held in all three places of this test.
        kivnet::RequestQueueLock pinned(kivnet::FinishedQueue());
        adt::MutexLock lock(kivnet::QueueLock(), "test");
        kivnet::FinishedQueue().FreeAll();
        EXPECT_EQ(kivnet::FinishedQueue().Length(), 1) << "a pinned queue is left alone";
    }
    // Now the pin is gone and the reference alone has to keep the request in the queue.
    autoRequest->AddRef();
    {
        adt::MutexLock lock(kivnet::QueueLock(), "test");
        kivnet::FinishedQueue().FreeAll();
    }
    EXPECT_EQ(kivnet::FinishedQueue().Length(), 1) << "a referenced request is left alone";
    autoRequest->Release();
    adt::MutexLock lock(kivnet::QueueLock(), "test");
    kivnet::FinishedQueue().FreeAll();
    EXPECT_FALSE(kivnet::FinishedQueue());
}

TEST_F(RequestRoad, DestroyWhileReferencedIsLoggedAndFreesAtTheLastRelease) {
    int freed = 0;
    auto* request = new TrackedRequest(freed);
    request->AddRef();
    request->AddRef();
    // Two references are open, so Destroy may not delete the object. It leaves a log line, and the
    // second Release below does the freeing.
    request->Destroy();
    EXPECT_EQ(freed, 0);
    EXPECT_NE(log->All().find("ref_count"), std::string::npos);
    request->Release();
    EXPECT_EQ(freed, 0);
    request->Release();
    EXPECT_EQ(freed, 1);
}

TEST_F(RequestRoad, AReleaseWithoutAReferenceIsLoggedAndFreesNothing) {
    auto* request = new PlainRequest;
    // Releasing at zero would take the count to -1, returned here as the largest unsigned value.
    // The count is set back to 0, so the later Destroy frees the request normally.
    EXPECT_EQ(request->Release(), static_cast<uint32_t>(-1));
    EXPECT_NE(log->All().find("r == -1"), std::string::npos);
    EXPECT_EQ(request->RefCount(), 0);
    request->Destroy();
}

TEST_F(RequestRoad, ADestroyedUnfinishedRequestLeavesItsQueueAndIsLogged) {
    auto* request = new PlainRequest(28);
    request->ChangeState(Request::kPosted);
    // The serial is read before Destroy because the object is gone afterwards, and the expected
    // line needs it. The line shows id=0 since the request was never sent.
    const int32_t serial = request->Serial();
    request->Destroy();
    EXPECT_FALSE(kivnet::SendQueue());
    EXPECT_NE(log->All().find("Request::~Request() state=1 no=" + std::to_string(serial) + " id=0 request=28"),
              std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Texts

TEST_F(RequestRoad, TheLogLineNamesTheCommandAndTheDuration) {
    // The fake clock goes in before the first request is made, so every time stamp and the step
    // between them come from it.
    FakeClock::Install();
    struct Case {
        uint32_t command;
        uint32_t duration;
        const char* name;
        const char* time;
    };
    // 3723004 ms is 1 h, 2 min, 3 s and 4 ms; the milliseconds are written without padding, so
    // ".4" means 4 ms. Hours do not roll over into days: 360000000 ms gives 100. A command without
    // a known name is written as its number, and the id part is left out.
    const Case cases[] = {
        {5, 0, "rqGetNodeChildrenInfo(id: 5, no: ", "00:00:00.0"},
        {1, 3723004, "rqGetNodeInfo(id: 1, no: ", "01:02:03.4"},
        {69, 59999, "rqDownloadClient(id: 69, no: ", "00:00:59.999"},
        {9999, 360000000, "9999(no: ", "100:00:00.0"},
    };
    for (const Case& c : cases) {
        auto* request = new PlainRequest(c.command);
        request->ChangeState(Request::kPosted);
        Request* sent = FakeDriver::SendNext();
        FakeClock::Advance(c.duration);
        FakeDriver::Complete(*sent, "");
        EXPECT_EQ(monitor.LastLine(), std::string(c.name) + std::to_string(request->Serial()) + ")\t\ttime: " + c.time);
        request->Destroy();
    }
}

TEST_F(RequestRoad, ALargeResultIsLoggedOnlyPastItsLimits) {
    struct Case {
        uint32_t records;
        uint32_t bytes;
        bool logged;
    };
    // The limits are 32768 records and 16777216 bytes, and both may be reached without a log line;
    // one more of either is enough. If records or bytes are 0, nothing is logged, however large
    // the other value is.
    const Case cases[] = {
        {32768, 16777216, false}, {32769, 1, true}, {1, 16777217, true}, {0, 20000000, false}, {40000, 0, false},
    };
    for (const Case& c : cases) {
        log.reset();
        log = std::make_unique<kivtest::LogCapture>();
        auto* request = new PlainRequest(31);
        request->SetRecordCount(c.records);
        std::vector<char> bytes(c.bytes);
        // The chunk goes straight into a request that was never posted, which is why the logged
        // rqID is 0. With 0 bytes the vector's data pointer may be null, so the length has to
        // decide.
        request->ProcessChunck(bytes.data(), c.bytes);
        request->LogLargeResult(true);
        const bool logged = log->All().find(" Получение большого количества данных: ") != std::string::npos;
        EXPECT_EQ(logged, c.logged) << c.records << " " << c.bytes;
        if (logged) {
            EXPECT_NE(log->All().find("[error, rq: 31, rqID: 0] Получение большого количества данных: " +
                                      std::to_string(c.records) + " записей, " + std::to_string(c.bytes) + " байт"),
                      std::string::npos);
        }
        request->Destroy();
    }
}

TEST_F(RequestRoad, ErrorTextAndInspectingLine) {
    auto* request = new PlainRequest(31);
    adt::StringBuilder empty;
    // A request without an error must add nothing at all, not even separators.
    request->AppendErrorText(empty);
    EXPECT_EQ(empty.Length(), 0u);

    kiv::TExecutorContext context;
    context.table = 1001;
    context.owner = 55;
    context.datamodel = 3;
    context.datasource = 4;
    context.uid = 9;
    request->SetContext(context);
    request->SetBody("abc", 3);
    request->ChangeState(Request::kPosted);
    FakeDriver::SendNext();
    FakeDriver::FailResult(*request, "сбой");
    adt::StringBuilder line;
    // The failure shows up twice in this line, as the state with its canceled mark and as three
    // error parts, of which only the first was set. The 3 sent bytes are the length of the body
    // "abc".
    request->AppendDebugInfo(line);
    EXPECT_EQ(std::string(line.c_str()),
              "id: " + std::to_string(request->RequestNumber()) +
                  " rq: 31 formId: 55 uid: 4(9) datamodel: 3 tableId: 1001 sended bytes: 3 state:6[canceled]"
                  " error:(сбой,,)");
    adt::StringBuilder text;
    request->AppendErrorText(text);
    EXPECT_STREQ(text.c_str(), "сбой");
    kiv::TRequestInspecting info;
    request->GetInspectingInfo(info);
    EXPECT_EQ(info.flags, 1);
    EXPECT_EQ(info.no, request->Serial());
    EXPECT_EQ(info.sendCount, 1);
    request->Destroy();
}

// ---------------------------------------------------------------------------------------------
// Load: callers post and wait while a sending and a receiving thread move the requests.

class ThreadedDriver {
public:
    ThreadedDriver() : sender_([this] { SendLoop(); }), receiver_([this] { ReceiveLoop(); }) {}
    ~ThreadedDriver() {
        // The flag is set before the wake-ups so that a woken loop sees it and leaves. Both
        // threads are joined here because destroying a std::thread that is still joinable ends the
        // program.
        stop_ = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            wake_.notify_all();
        }
        kivnet::SendEvent().Signal();
        sender_.join();
        receiver_.join();
    }

private:
    void SendLoop() {
        while (!stop_) {
            // The wait has a time limit, so the loop comes back to check stop_ even when nothing
            // is posted.
            if (!kivnet::SendQueue().WaitFor(kivnet::kAnyRoute, 5)) continue;
            // The loop has no body because SendNext itself moves a request; it runs until the
            // queue is empty and then wakes the receiver once for the whole batch.
            while (FakeDriver::SendNext()) {
            }
            std::lock_guard<std::mutex> lock(mutex_);
            wake_.notify_all();
        }
    }
    void ReceiveLoop() {
        // Only the receiver thread touches this counter, so it needs no lock.
        uint32_t n = 0;
        while (!stop_) {
            Request* request = nullptr;
            {
                adt::MutexLock lock(kivnet::QueueLock(), "ThreadedDriver::Receive");
                request = kivnet::AwaitingQueue().First();
                // The reference is taken under the queue lock, while the request is still in the
                // awaiting queue. Completing it lets its caller wake and release it; without this
                // reference the request could be freed while the driver is still using it.
                if (request) request->AddRef();
            }
            if (!request) {
                std::unique_lock<std::mutex> lock(mutex_);
                // A wake-up may be missed between the look into the queue and this wait, so the
                // wait is short and the queue is looked at again.
                wake_.wait_for(lock, 1ms);
                continue;
            }
            // The answer is the command number as text, which lets a caller notice if it got the
            // result of another request.
            const std::string bytes = std::to_string(request->Command());
            // Requests 7, 14, 21 and so on fail, so both outcomes occur under load.
            if (++n % 7 == 0)
                FakeDriver::FailResult(*request, "fault");
            else
                FakeDriver::Complete(*request, bytes);
            request->Release();
        }
    }

    // Members are initialized in the order of declaration. The flag, the mutex and the condition
    // variable come before the threads because the loops use them as soon as they start.
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread sender_;
    std::thread receiver_;
};

TEST_F(RequestRoad, SixteenCallersWithTenThousandRequestsEachEndEveryRequestOnce) {
    constexpr int kThreads = 16;
    constexpr int kEach = 10000;
    const int32_t first = NextSerial();
    // Watching begins before the first request is created, so no ending of the 160000 serials
    // checked below can be missed.
    monitor.Watch(first);
    std::atomic<int> succeeded{0}, failed{0}, wrong{0};
    std::atomic<int32_t> lastSerial{0};
    {
        // The driver is declared before the callers and lives until the end of this block, so it
        // serves requests as long as anyone posts or waits. Its threads are joined before the
        // counts are checked.
        ThreadedDriver driver;
        std::vector<std::thread> callers;
        for (int t = 0; t < kThreads; ++t)
            callers.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    // Commands run from 100 to 999. For thread 1 and request 5 the sum is 10005,
                    // the remainder by 900 is 105, and the command is 205.
                    const uint32_t command = 100 + static_cast<uint32_t>(t * kEach + i) % 900;
                    // One request in ten is posted without a waiter. The pointer is not used after
                    // PostParams, because by then the request may have finished and been freed by
                    // the wait of another caller.
                    if (i % 10 == 9) {
                        auto* posted = new kivnet::AutoRequest;
                        posted->SetCommand(command);
                        posted->PostParams(&i, sizeof i);
                        continue;
                    }
                    auto* request = new CountedRequest(command);
                    kiv::IError* error = nullptr;
                    if (request->Execute(&error, true)) {
                        if (ReadAll(*request) != std::to_string(command)) ++wrong;
                        ++succeeded;
                    } else {
                        // The one failure expected here is the receiver's "fault"; any other text,
                        // or a missing error, counts as wrong.
                        if (!error || std::strcmp(error->GetMessage(), "fault") != 0) ++wrong;
                        ++failed;
                    }
                    if (error) error->Release();
                    int32_t seen = lastSerial.load();
                    while (seen < request->Serial() && !lastSerial.compare_exchange_weak(seen, request->Serial())) {
                    }
                    request->Release();
                }
            });
        for (std::thread& c : callers) c.join();
        // The last posted requests without waiter may still be on their way.
        for (;;) {
            // The lock is taken anew in each pass and released at its end, which lets the driver
            // threads move the remaining requests. Looking at both queues under one lock keeps a
            // request from slipping from one to the other between the checks.
            adt::MutexLock lock(kivnet::QueueLock(), "test");
            if (!kivnet::SendQueue() && !kivnet::AwaitingQueue()) break;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Nine tenths of 160000 requests have a waiter, so the two counters must add up to 144000.
    EXPECT_EQ(succeeded + failed, kThreads * kEach * 9 / 10);
    EXPECT_GT(failed, 0);
    int never = 0, twice = 0;
    // Each request made above takes one serial, including those without a waiter, so the range
    // covers all 160000. An ending count of 0 shows a lost request, and more than 1 shows one that
    // was ended twice.
    for (int32_t s = first; s < first + kThreads * kEach; ++s) {
        const int ended = monitor.Ended(s);
        never += ended == 0;
        twice += ended > 1;
    }
    EXPECT_EQ(never, 0);
    EXPECT_EQ(twice, 0);
}

}  // namespace
