// The hang watchdog on ticks the test gives it, and once for real in a child process.
#include "kiv/startup/Killer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../../rtl/tools/TempLog.h"

namespace kiv {
namespace {

using test::TempLog;

class KillerTest : public ::testing::Test {
protected:
    // The environment is global and its callbacks hold this fixture's address, so it is replaced
    // while the members still exist.
    ~KillerTest() override { SetKillerEnvironment({}); }
    // Ticks return at once until the thread is told to stop (after stopAfter ticks it waits).
    void Environment(int stopAfter) {
        TKillerEnvironment env;
        env.sleep = [this, stopAfter](int32_t ms, const std::atomic<bool>& stop) {
            EXPECT_EQ(ms, 1000);
            // fetch_add returns the old count, so adding 1 gives the number of this tick. With
            // stopAfter 5, ticks 1 to 4 return at once and the fifth waits for the stop flag.
            if (ticks.fetch_add(1) + 1 >= stopAfter)
                while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        env.terminate = [this](int code) { exitCode.store(code); };
        SetKillerEnvironment(env);
    }

    TempLog log_;
    std::atomic<int> ticks{0};
    std::atomic<int> exitCode{-1};
};

TEST_F(KillerTest, ItEndsTheProcessWhenItsMinutesHavePassed) {
    struct Case {
        int32_t minutes;
        int ticks;
    };
    // One minute is 60 ticks of 1000 ms, so 3 minutes take 180. Zero minutes still take one tick.
    for (const Case c : {Case{0, 1}, Case{1, 60}, Case{3, 180}}) {
        SCOPED_TRACE(c.minutes);
        ticks = 0;
        exitCode = -1;
        Environment(1 << 30);
        {
            TKillerThread killer(c.minutes);
            // Nobody calls Terminate here, so the thread must end by itself once the terminate
            // callback has returned.
            killer.WaitFor();
        }
        EXPECT_EQ(exitCode.load(), 255);
        EXPECT_EQ(ticks.load(), c.ticks);
    }
    EXPECT_EQ(test::Count(TempLog::Read(log_.LogFolder() + "Kiv.log"), "Terminating process due to hang up."), 3u);
}

TEST_F(KillerTest, AWatchdogToldToStopEndsWithoutKilling) {
    Environment(5);
    TKillerThread killer(1);
    while (ticks.load() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The thread is held inside its fifth tick of 60, and this call releases it.
    killer.Terminate();
    killer.WaitFor();
    EXPECT_EQ(exitCode.load(), -1);
    EXPECT_EQ(TempLog::Read(log_.LogFolder() + "Kiv.log").find("Terminating"), std::string::npos);
}

TEST_F(KillerTest, TheKillTimeoutFlagStaysSetOnceSet) {
    SetKillTimeoutFlag();
    EXPECT_TRUE(IsKillTimeoutSet());
}

TEST(KillerDeathTest, ZeroMinutesEndTheProcessWithExitCode255AfterATick) {
    // The threadsafe style runs the test binary anew for the child. No test environment is set, so
    // the sleep and the exit are real.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TKillerThread killer(0);
            for (;;) pause();
        },
        ::testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace kiv
