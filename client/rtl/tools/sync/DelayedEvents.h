// Callbacks on the GUI thread after a delay, once or again and again, without each caller owning
// a timer: one dispatcher, owned by the application object, keeps every scheduled event in a
// small hash table and drives them from a timer that runs only while something is scheduled.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

#include "rtl/intf/ComBase.h"

namespace kiv {

// done is true on the call; a listener that leaves it true is removed afterwards (one shot), one
// that sets it to false stays scheduled. The listener may raise: the error goes to the
// dispatcher's exception handler and the event stays scheduled.
class IEventListener : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{3F4294A3-B8F7-4956-9967-91912B017040}");
    virtual void HandleEvent(int32_t cookie, bool& done) = 0;

protected:
    ~IEventListener() = default;
};

// The clock, the timer period and the exception handler of the dispatcher, replaceable so that
// tests run on a fake clock with a short period.
struct TDelayedEventsEnvironment {
    std::function<uint32_t()> tickCount;  // empty: a monotonic millisecond clock
    int timerIntervalMs = 50;
    std::function<void(std::exception_ptr)> handleException;  // empty: the client log
};
void SetDelayedEventsEnvironment(TDelayedEventsEnvironment environment);
// The dispatcher's clock in milliseconds, for listeners that measure their own delays.
uint32_t DelayedEventsTickCount();

// Schedules listener->HandleEvent(cookie) after delayMs (0: at every timer tick until done). The
// same listener with the same cookie again replaces its time and delay. Nothing is scheduled
// without an application object or while it shuts down. Any thread, once the dispatcher exists
// (it is made on the first call, which must come from the GUI thread).
void SetDelayedEvent(IEventListener* listener, int32_t cookie, uint32_t delayMs);
// Removes every event of the listener, whatever its cookie.
void RemoveDelayedEvent(IEventListener* listener);

class TEventDispatcher : public QObject {
    Q_OBJECT
public:
    // The dispatcher when one exists.
    static TEventDispatcher* Instance();
    ~TEventDispatcher() override;

    bool TimerActive() const { return timer_.isActive(); }

private:
    friend void SetDelayedEvent(IEventListener*, int32_t, uint32_t);
    friend void RemoveDelayedEvent(IEventListener*);
    friend void SetDelayedEventsEnvironment(TDelayedEventsEnvironment);

    static constexpr int kBuckets = 151;
    struct TListenerItem {
        ComPtr<IEventListener> listener;  // nil: the item is free
        int32_t cookie = 0;
        uint32_t invokeTime = 0;  // 0: not yet scheduled
        uint32_t timeout = 0;
        TListenerItem* next = nullptr;     // in its hash chain
        TListenerItem* nextRun = nullptr;  // in the run queue
        bool running = false;
        bool queued = false;
        bool renewed = false;  // scheduled again while it ran
    };

    explicit TEventDispatcher(QObject* owner);
    static int Bucket(IEventListener* listener);
    void Add(IEventListener* listener, int32_t cookie, uint32_t delayMs);
    void Remove(IEventListener* listener);
    void StartTimer();
    void Tick();
    void Collect();
    void Run(TListenerItem* item);

    std::mutex lock_;
    TListenerItem* hash_[kBuckets] = {};
    std::atomic<bool> hashEmpty_{true};  // read by the timer without the lock
    bool timerNeeded_ = false;
    TListenerItem* runQueue_ = nullptr;
    QTimer timer_;
};

}  // namespace kiv
