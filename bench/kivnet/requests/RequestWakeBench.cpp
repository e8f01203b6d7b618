// links: kivnet_core
// How soon a caller waiting for its request wakes once the receiving side completed it: a caller
// posts and waits (Request::Execute), a driver thread plays the sending and the receiving thread
// through the real queues and locks (no sockets), and the time from the completion to the
// caller's return is measured. The twin is the same hand-over between two threads with a bare
// mutex and condition variable, the floor of any wake.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "../../support/DriverRoute.h"
#include "../../support/Latencies.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestQueue.h"
#include "kivnet/requests/RequestSettings.h"

namespace {

using kivbench::NowNs;

class BenchRequest final : public kivnet::RefCountedRequest {
public:
    BenchRequest() {
        SetCommand(5);
        AddRef();
    }
};

// The sending and the receiving thread in one: each posted request is sent and completed at once.
class Driver {
public:
    Driver() : thread_([this] { Run(); }) {}
    ~Driver() {
        stop_ = true;
        kivnet::SendEvent().Signal();
        thread_.join();
    }
    std::atomic<int64_t> completedAt{0};

private:
    void Run() {
        while (!stop_) {
            if (!kivnet::SendQueue().WaitFor(kivnet::kAnyRoute, 100)) continue;
            kivnet::Request* request = nullptr;
            {
                adt::MutexLock lock(kivnet::QueueLock(), "Driver::Send");
                request = kivnet::SendQueue().First();
                if (!request) continue;
                request->ChangeState(kivnet::Request::kSending);
            }
            request->ChangeState(kivnet::Request::kSent);
            adt::MutexLock lock(kivnet::ReceiveLock(), "Driver::Receive");
            request->ChangeState(kivnet::Request::kReceiving);
            request->ProcessChunck("result", 6);
            completedAt.store(NowNs());
            request->ChangeState(kivnet::Request::kDone);
        }
    }

    kivbench::DriverRoute route_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_RequestCompletionWakesItsWaiter(benchmark::State& state) {
    adt::StartStaticObjects();
    kivnet::SetRequestsAccepted(true);
    Driver driver;
    kivbench::Latencies latencies(100000);
    for (auto _ : state) {
        auto* request = new BenchRequest;
        kiv::IError* error = nullptr;
        const bool done = request->Execute(&error, true);
        const int64_t woke = NowNs();
        if (!done) state.SkipWithError("request failed");
        latencies.AddNs(woke - driver.completedAt.load());
        request->Release();
    }
    latencies.Report(state, "wake_");
}
BENCHMARK(BM_RequestCompletionWakesItsWaiter)->UseRealTime()->MinTime(2.0);

void BM_TwinConditionVariableHandOver(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable cv;
    bool posted = false, done = false, stop = false;
    int64_t completedAt = 0;
    std::thread driver([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            cv.wait(lock, [&] { return posted || stop; });
            if (stop) return;
            posted = false;
            completedAt = NowNs();
            done = true;
            cv.notify_all();
        }
    });
    kivbench::Latencies latencies(100000);
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(mutex);
        posted = true;
        cv.notify_all();
        cv.wait(lock, [&] { return done; });
        done = false;
        latencies.AddNs(NowNs() - completedAt);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        cv.notify_all();
    }
    driver.join();
    latencies.Report(state, "wake_");
}
BENCHMARK(BM_TwinConditionVariableHandOver)->UseRealTime()->MinTime(2.0);

}  // namespace
