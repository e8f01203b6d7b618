// What the request tests share: the host's doubles (string and byte-array managers, wait
// window), a clock the test moves, a monitor that counts how often each request ended, and a
// fake I/O driver that plays the sending and the receiving thread, step by step or on threads.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/HostManagers.h"
#include "adt/LogCapture.h"
#include "kivnet/Startup.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/hooks/Ticks.h"
#include "kivnet/adt/host/WaitObject.h"
#include "kivnet/requests/CanceledRequestQueue.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestMonitor.h"
#include "kivnet/requests/RequestQueue.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/requests/RequestSettings.h"

namespace kivtest {

// The clock of the request path, moved by the test.
struct FakeClock {
    static std::atomic<uint64_t>& Now() {
        static std::atomic<uint64_t> now{1000};
        return now;
    }
    static uint64_t Read() noexcept { return Now().load(); }
    static void Install() { adt::SetTickSource(&Read); }
    static void Uninstall() { adt::SetTickSource(nullptr); }
    static void Advance(uint64_t ms) { Now().fetch_add(ms); }
};

// The host's wait window: runs onShow (on the waiting thread) and returns.
class FakeWaitWindow final : public adt::WaitHandler {
public:
    void Show(kiv::IWaitState& state, const char* text) override {
        ++shown;
        lastText = text;
        if (onShow) onShow(state);
    }
    std::function<void(kiv::IWaitState&)> onShow;
    std::atomic<int> shown{0};
    std::string lastText;
};

// Counts the endings of requests by serial number, and keeps the last log line.
class CountingMonitor final : public kivnet::RequestMonitor {
public:
    explicit CountingMonitor(size_t capacity = 1024) : ended_(capacity) {}
    void Watch(int32_t firstSerial) { first_ = firstSerial; }
    void RequestFinished(kivnet::Request& request, int32_t state, const adt::StringBuilder& line) noexcept override {
        const int64_t i = int64_t(request.Serial()) - first_;
        if (i >= 0 && size_t(i) < ended_.size()) ended_[size_t(i)].fetch_add(1);
        lastState = state;
        std::lock_guard<std::mutex> lock(mutex_);
        lastLine = line.c_str();
    }
    int Ended(int32_t serial) const { return ended_[size_t(serial - first_)].load(); }
    std::string LastLine() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastLine;
    }
    std::atomic<int32_t> lastState{-1};

private:
    int32_t first_ = 0;
    std::vector<std::atomic<int>> ended_;
    std::mutex mutex_;
    std::string lastLine;
};

// Requests made by the tests. A plain request is ended by its owner with Destroy().
class PlainRequest final : public kivnet::Request {
public:
    explicit PlainRequest(uint32_t command = 5) { SetCommand(command); }
    int endOfResults = 0;
    void EndOfResult(bool error) override {
        ++endOfResults;
        Request::EndOfResult(error);
    }
};

class CountedRequest final : public kivnet::RefCountedRequest {
public:
    explicit CountedRequest(uint32_t command = 5) {
        SetCommand(command);
        AddRef();
    }
};

// Plays the two I/O threads with the steps they take on a request.
struct FakeDriver {
    // The sending thread: the first request of the send queue goes on the wire (states 2 and 3).
    static kivnet::Request* SendNext() {
        kivnet::Request* request;
        {
            adt::MutexLock lock(kivnet::QueueLock(), "FakeDriver::Send");
            request = kivnet::SendQueue().First();
            if (!request) return nullptr;
            request->ChangeState(kivnet::Request::kSending);
        }
        request->ChangeState(kivnet::Request::kSent);
        return request;
    }
    // The receiving thread: result parts, then the end of the result.
    static void Complete(kivnet::Request& request, const std::string& bytes) {
        adt::MutexLock lock(kivnet::ReceiveLock(), "FakeDriver::Complete");
        request.ChangeState(kivnet::Request::kReceiving);
        request.ProcessChunck(bytes.data(), static_cast<uint32_t>(bytes.size()));
        request.ChangeState(kivnet::Request::kDone);
    }
    static void FailResult(kivnet::Request& request, const char* message) {
        adt::MutexLock lock(kivnet::ReceiveLock(), "FakeDriver::Fail");
        request.SetError(message, nullptr, nullptr);
    }
};

// Host managers, static objects, captured log and a clean request path for every test.
class RequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        adt::StartStaticObjects();
        static HostStrings strings;
        static HostArrays arrays;
        kiv::TSessionParams params;
        params.string_manager = kiv::ComPtr<kiv::IStringManager>(&strings);
        params.byteDynArrayManager = kiv::ComPtr<kiv::IByteDynArrayManager>(&arrays);
        kiv::IKivoraSession* session = nullptr;
        kivnet::CreateKivoraSession(&session, &params);
    }
    void SetUp() override {
        log = std::make_unique<LogCapture>();
        kivnet::SetRequestsAccepted(true);
        kivnet::SetServerHoldsDeferred(false);
        kivnet::SetWaitWindowAllowed(true);
        kivnet::SetRequestWaitHandler(nullptr);
        kivnet::SetRequestMonitor(&monitor);
        monitor.Watch(NextSerial());
        adt::SetConnectionExists(true);
        adt::SetLoginSucceeded(true);
        // Cancels that earlier tests left for a sending thread that is not there.
        while (kivnet::CanceledRequests()) kivnet::CanceledRequests().Get();
        // The fake driver stands for a connection's I/O threads: unbound requests wait for it.
        kivnet::OpenRoute(driverRoute);
    }
    void TearDown() override {
        kivnet::CloseRoute(driverRoute);
        kivnet::SetRequestMonitor(nullptr);
        kivnet::SetRequestWaitHandler(nullptr);
        kivnet::RequestLimits& limits = kivnet::RequestTimeLimits();
        limits.sliceMs = 10;
        limits.windowCounter = 2000;
        limits.dangerCounter = 15000;
        limits.resendLimitMs = 600000;
        FakeClock::Uninstall();
        EXPECT_FALSE(kivnet::SendQueue()) << "a test left requests to send";
        EXPECT_FALSE(kivnet::HeldQueue());
        EXPECT_FALSE(kivnet::AwaitingQueue()) << "a test left requests awaiting results";
        adt::MutexLock lock(kivnet::QueueLock(), "RequestTest::TearDown");
        kivnet::FinishedQueue().FreeAll();
        log.reset();
    }
    // The serial number the next request will get (a probe takes one number).
    static int32_t NextSerial() {
        PlainRequest* probe = new PlainRequest;
        const int32_t next = probe->Serial() + 1;
        probe->Destroy();
        return next;
    }
    std::unique_ptr<LogCapture> log;
    const uint32_t driverRoute = kivnet::NewRequestRoute();
    CountingMonitor monitor{200000};
};

}  // namespace kivtest
