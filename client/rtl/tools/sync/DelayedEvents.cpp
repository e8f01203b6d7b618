#include "rtl/tools/sync/DelayedEvents.h"

#include <QCoreApplication>
#include <chrono>
#include <vector>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

TEventDispatcher* dispatcher = nullptr;
TDelayedEventsEnvironment environment;

uint32_t Now() {
    if (environment.tickCount) return environment.tickCount();
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool Terminating() { return !QCoreApplication::instance() || QCoreApplication::closingDown(); }

}  // namespace

void SetDelayedEventsEnvironment(TDelayedEventsEnvironment env) {
    environment = std::move(env);
    if (dispatcher) dispatcher->timer_.setInterval(environment.timerIntervalMs);
}

uint32_t DelayedEventsTickCount() { return Now(); }

TEventDispatcher* TEventDispatcher::Instance() { return dispatcher; }

TEventDispatcher::TEventDispatcher(QObject* owner) : QObject(owner) {
    timer_.setInterval(environment.timerIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &TEventDispatcher::Tick);
}

TEventDispatcher::~TEventDispatcher() {
    timer_.stop();
    if (dispatcher == this) dispatcher = nullptr;
    for (TListenerItem*& chain : hash_)
        while (TListenerItem* item = chain) {
            chain = item->next;
            delete item;
        }
}

int TEventDispatcher::Bucket(IEventListener* listener) {
    return static_cast<int>((reinterpret_cast<uintptr_t>(listener) / 16) % kBuckets);
}

void TEventDispatcher::Add(IEventListener* listener, int32_t cookie, uint32_t delayMs) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        hashEmpty_ = false;
        timerNeeded_ = true;
        const uint32_t invoke = delayMs ? Now() + delayMs : 0;
        TListenerItem*& chain = hash_[Bucket(listener)];
        TListenerItem* free = nullptr;
        TListenerItem* item = chain;
        for (; item; item = item->next) {
            if (item->listener.Get() == listener && item->cookie == cookie) break;
            if (!item->listener && !free && !item->running && !item->queued) free = item;
        }
        if (item) {
            item->renewed = item->running;
        } else if ((item = free) == nullptr) {
            item = new TListenerItem;
            item->next = chain;
            chain = item;
        }
        if (!item->listener) item->listener = ComPtr<IEventListener>(listener);
        item->cookie = cookie;
        item->invokeTime = invoke;
        item->timeout = delayMs;
    }
    // Started from the event loop once it is idle, whatever thread scheduled the event.
    QMetaObject::invokeMethod(this, &TEventDispatcher::StartTimer, Qt::QueuedConnection);
}

void TEventDispatcher::Remove(IEventListener* listener) {
    std::vector<ComPtr<IEventListener>> released;  // let go outside the lock
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (TListenerItem* item = hash_[Bucket(listener)]; item; item = item->next)
            if (item->listener.Get() == listener) {
                released.push_back(std::move(item->listener));
                item->listener.Reset();
                item->renewed = false;
            }
    }
}

void TEventDispatcher::StartTimer() {
    std::lock_guard<std::mutex> guard(lock_);
    if (Terminating() || !timerNeeded_) return;
    if (!timer_.isActive()) timer_.start();
    timerNeeded_ = false;
}

void TEventDispatcher::Tick() {
    try {
        if (hashEmpty_.load()) return;
        if (!runQueue_) Collect();
        while (TListenerItem* item = runQueue_) {
            runQueue_ = item->nextRun;
            item->nextRun = nullptr;
            item->queued = false;
            Run(item);
        }
    } catch (...) {
        if (environment.handleException)
            environment.handleException(std::current_exception());
        else
            PutException(std::current_exception());
    }
}

void TEventDispatcher::Collect() {
    std::lock_guard<std::mutex> guard(lock_);
    const uint32_t now = Now();
    bool any = false;
    for (TListenerItem* chain : hash_)
        for (TListenerItem* item = chain; item; item = item->next) {
            if (!item->listener || item->running) continue;
            any = true;
            if (item->timeout) {
                if (item->invokeTime == 0) {
                    item->invokeTime = now + item->timeout;
                    continue;
                }
                // Before now, on a clock that wraps after 49 days.
                if (static_cast<int32_t>(now - item->invokeTime) <= 0) continue;
                item->invokeTime = 0;
            }
            KIV_ASSERT(!item->queued);
            item->queued = true;
            item->nextRun = runQueue_;
            runQueue_ = item;
        }
    if (any) return;
    for (TListenerItem* chain : hash_)
        for (TListenerItem* item = chain; item; item = item->next)
            if (item->listener) return;
    hashEmpty_ = true;
    timer_.stop();
}

void TEventDispatcher::Run(TListenerItem* item) {
    KIV_ASSERT(item);
    ComPtr<IEventListener> listener;
    int32_t cookie;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (item->running || !item->listener) return;  // removed after it was collected
        listener = item->listener;
        cookie = item->cookie;
        item->renewed = false;
        item->running = true;
    }
    bool done = true;
    try {
        listener->HandleEvent(cookie, done);
    } catch (...) {
        std::lock_guard<std::mutex> guard(lock_);
        item->running = false;
        throw;
    }
    ComPtr<IEventListener> released;  // let go outside the lock
    std::lock_guard<std::mutex> guard(lock_);
    item->running = false;
    // A listener that scheduled itself again while it ran keeps its new time.
    if (done && !item->renewed && item->listener == listener) released = std::move(item->listener);
}

void SetDelayedEvent(IEventListener* listener, int32_t cookie, uint32_t delayMs) {
    if (!listener || Terminating()) return;
    if (!dispatcher) dispatcher = new TEventDispatcher(QCoreApplication::instance());
    dispatcher->Add(listener, cookie, delayMs);
}

void RemoveDelayedEvent(IEventListener* listener) {
    if (dispatcher && listener) dispatcher->Remove(listener);
}

}  // namespace kiv
