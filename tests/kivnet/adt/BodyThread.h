// A library thread that runs the body a test gives it and tells the test, through events, when
// the body has begun and when the thread is through with it, so that tests wait for those
// moments instead of polling the thread's state.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <utility>

#include "TestEvent.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/Thread.h"

namespace kivtest {

class BodyThread : public adt::Thread {
public:
    // type and operation are shown in the thread's description; -1 leaves the default.
    explicit BodyThread(std::function<void(BodyThread&)> body, int32_t type = -1, int32_t operation = -1)
        : body_(std::move(body)) {
        if (type >= 0) SetType(type);
        if (operation >= 0) SetCurrentOperation(operation);
    }
    // A class derived from this one stops the thread in its own destructor as well.
    ~BodyThread() override { Stop(); }

    // True once the thread has ended (false when it did not within limit). The thread is
    // through with the body and its finalisation; the stop that follows only waits for the
    // library to mark it finished, there being no check-point left for the request to meet.
    bool WaitFinished(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        if (!finalized_.WaitFor(limit)) return false;
        Stop();
        return GetState() == kFinished;
    }

    TestEvent started;                 // set as the body begins
    std::atomic<bool> stopped{false};  // a stop request ended the body
    std::function<void()> finalize;    // runs as the thread's finalisation

protected:
    void ThreadBody() override {
        started.Set();
        try {
            body_(*this);
        } catch (const adt::ThreadDeath&) {
            stopped = true;
            throw;
        }
    }
    void ThreadFinalize() override {
        struct Done {
            TestEvent& event;
            ~Done() { event.Set(); }
        } done{finalized_};
        if (finalize) finalize();
    }

private:
    std::function<void(BodyThread&)> body_;
    TestEvent finalized_;
};

// Set at the first check-point of the thread it listens to: the thread has reached a wait that
// checks for stop requests between its slices (a sleep, a socket wait, an event wait).
struct CheckPointEvent : adt::CheckPointListener {
    void Notify() override { reached.Set(); }
    TestEvent reached;
};

}  // namespace kivtest
