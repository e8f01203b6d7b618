// The delayed-events dispatcher on a fake millisecond clock with a 1 ms timer: Advance moves the
// clock on in steps and lets the timer tick at least twice after each, so that every event due
// by then has run; nothing waits for the real delays.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdint>
#include <functional>

#include "rtl/tools/sync/DelayedEvents.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv::test {

class FakeDelayedClock {
public:
    FakeDelayedClock() {
        TDelayedEventsEnvironment env;
        env.tickCount = [this] { return now; };
        env.timerIntervalMs = 1;
        SetDelayedEventsEnvironment(env);
    }
    ~FakeDelayedClock() { SetDelayedEventsEnvironment({}); }

    // Runs the event loop until the condition holds, at most a second.
    static bool PumpUntil(const std::function<bool()>& condition) {
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return condition();
    }

    void Advance(uint32_t ms, uint32_t step = 50) {
        ComPtr<Ticker> ticker(new Ticker());
        SetDelayedEvent(ticker.Get(), 0, 0);
        for (uint32_t done = 0; done < ms; done += step) {
            now += std::min(step, ms - done);
            const int ticks = ticker->ticks;
            EXPECT_TRUE(PumpUntil([&] { return ticker->ticks >= ticks + 2; }));
        }
        RemoveDelayedEvent(ticker.Get());
    }

    uint32_t now = 100000;

private:
    // Counts the timer's ticks: an event of delay 0 that stays.
    class Ticker : public TImplements<TInterfacedObject, IEventListener> {
    public:
        int ticks = 0;
        void HandleEvent(int32_t, bool& done) override {
            ++ticks;
            done = false;
        }
    };
};

}  // namespace kiv::test
