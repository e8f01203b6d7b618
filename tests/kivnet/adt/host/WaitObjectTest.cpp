/*
 * Checks the wait object that a host polls while something loads, and the function that waits on
 * it. The object derives its state from two process-wide flags, connection and login, and from an
 * atomic compared with a target value. Fake host managers stand in for those of a session. The
 * loading tests use a clock that advances at each look, so window and limit come at exact times; a
 * recording handler plays the window.
 */
#include "kivnet/adt/host/WaitObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../BodyThread.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/adt/hooks/Ticks.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t kLoading = 1;
constexpr int32_t kLoaded = 2;

// Reference counting is a constant 1, because the fakes are globals that no release may free.
template <class Interface>
class Fake : public Interface {
public:
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
};

// Host strings are made only by the host: the fake marks what it made.
class FakeStringManager final : public Fake<kiv::IStringManager> {
public:
    const char* ToPChar(const std::string& s) noexcept override { return s.c_str(); }
    // The prefix marks a string as made by the host, which tells it from one that the library
    // wrote directly.
    void FromPChar(std::string& s, const char* text) noexcept override { s = std::string("host:") + text; }
    void FromPCharLen(std::string&, const char*, int32_t) noexcept override {}
    void Assign(std::string&, const std::string&) noexcept override {}
    void Clear(std::string&) noexcept override {}
    char* SetLength(std::string& s, int32_t) noexcept override { return s.data(); }
    int32_t GetLength(const std::string&) noexcept override { return 0; }
    void FloatToString(std::string&, double) noexcept override {}
};

class FakeByteDynArrayManager final : public Fake<kiv::IByteDynArrayManager> {
public:
    uint8_t* GetBytes(std::vector<uint8_t>& b) noexcept override { return b.data(); }
    void Assign(std::vector<uint8_t>&, const void*, int32_t) noexcept override {}
    void Copy(std::vector<uint8_t>&, const std::vector<uint8_t>&) noexcept override {}
    void Clear(std::vector<uint8_t>& b) noexcept override {
        b.clear();
        ++clears;
    }
    uint8_t* SetLength(std::vector<uint8_t>& b, int32_t) noexcept override { return b.data(); }
    int32_t GetLength(const std::vector<uint8_t>&) noexcept override { return 0; }
    // Runs on for the whole process, so a test compares it with the value it found.
    int clears = 0;
};

// Global, so the pointers handed to the library stay valid after the test that set them.
FakeStringManager g_strings;
FakeByteDynArrayManager g_arrays;

// The library's host managers, as a session record would hand them over.
void UseFakeManagers() { adt::SetSessionManagers(&g_strings, nullptr, &g_arrays); }

// Each test starts connected and logged in. The flags are cleared afterwards, as they are
// process-wide and WithoutASessionThereIsNoConnectionAndNoLogin expects them unset.
class WaitObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        adt::SetConnectionExists(true);
        adt::SetLoginSucceeded(true);
    }
    void TearDown() override {
        adt::SetConnectionExists(false);
        adt::SetLoginSucceeded(false);
    }
    // Declared ahead of the wait object, which keeps watching it; members are built in this order
    // and destroyed in reverse.
    std::atomic<int32_t> cursorState{kLoading};
    adt::WaitObject wait{cursorState, kLoaded};
};

TEST(WaitObjectFlags, WithoutASessionThereIsNoConnectionAndNoLogin) {
    EXPECT_FALSE(adt::ConnectionExists());
    EXPECT_FALSE(adt::LoginSucceeded());
    std::atomic<int32_t> state{kLoaded};
    adt::WaitObject wait(state, kLoaded);
    EXPECT_EQ(wait.GetState(), 2);
}

TEST_F(WaitObjectTest, StateFollowsTheConnectionTheLoginAndTheCondition) {
    struct Case {
        bool connected, loggedIn;
        int32_t cursor;
        int32_t state;
    };
    // The checks rank: no connection gives 2 whatever else holds, then no login gives 3, and only
    // then does the cursor decide between 1, loading, and 0, done. IsDone looks at the cursor
    // alone.
    const Case cases[] = {
        {true, true, kLoaded, 0},   {true, true, kLoading, 1}, {false, true, kLoaded, 2},
        {false, false, kLoaded, 2}, {true, false, kLoaded, 3}, {true, false, kLoading, 3},
    };
    for (const Case& c : cases) {
        adt::SetConnectionExists(c.connected);
        adt::SetLoginSucceeded(c.loggedIn);
        cursorState = c.cursor;
        EXPECT_EQ(wait.GetState(), c.state) << c.connected << c.loggedIn << c.cursor;
        EXPECT_EQ(wait.IsDone(), c.cursor == kLoaded);
    }
}

TEST_F(WaitObjectTest, CountsNothingAndOffersNoInterface) {
    kiv::IWaitState& state = wait;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(state.AddRef(), 1u);
    // More releases than references do no harm, since the object belongs to its scope and not to
    // its count.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(state.Release(), 1u);
    // A host reference dropped does not free the object on the stack (the sanitizer would see it).
    { kiv::ComPtr<kiv::IWaitState> held(&state); }
    void* out = &out;
    EXPECT_EQ(state.QueryInterface(kiv::IUserSecurity::IID, &out), kiv::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    cursorState = kLoaded;
    EXPECT_EQ(state.GetState(), 0);
}

// The state text is empty: one terminator is written if the buffer has room, and nothing at all if
// its size is 0.
TEST_F(WaitObjectTest, AnswersLikeAWaitThatIsNoRequest) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    wait.GetStateText(buffer, sizeof buffer);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
    std::memset(buffer, 'x', sizeof buffer);
    wait.GetStateText(buffer, 0);
    EXPECT_EQ(buffer[0], 'x');

    EXPECT_EQ(wait.GetCommand(), 0);
    const auto before = std::chrono::steady_clock::now();
    // Wait does not block: it answers non-zero while the condition is unmet and 0 once it is met,
    // both at once despite the 10 seconds given.
    EXPECT_NE(wait.Wait(10'000), 0);
    cursorState = kLoaded;
    EXPECT_EQ(wait.Wait(10'000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

TEST_F(WaitObjectTest, DescriptionAndResultGoThroughTheHostManagers) {
    UseFakeManagers();
    std::string text = "old";
    wait.GetDescription(text);
    EXPECT_EQ(text, "host:no debug info");

    std::vector<uint8_t> bytes = {1, 2, 3};
    const int clears = g_arrays.clears;
    // The array is emptied through the host's manager, which the count of clears confirms, and not
    // by the library itself.
    wait.CopyResult(bytes, 1);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(g_arrays.clears, clears + 1);
}

TEST_F(WaitObjectTest, SetTextKeepsACopy) {
    EXPECT_TRUE(wait.Text().IsEmpty());
    char reason[] = "прервано пользователем";
    wait.SetText(reason);
    // Changing the caller's buffer must not reach the stored text.
    reason[0] = 'X';
    EXPECT_EQ(wait.Text().View(), "прервано пользователем");
    wait.SetText(nullptr);
    EXPECT_TRUE(wait.Text().IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// The loading wait, on a fake clock that advances 100 ms at every look and can finish the
// loading at a given moment.

uint64_t g_now = 0;
// A step of 0 stops the clock, so that no time limit is ever reached.
uint64_t g_step = 100;
// The largest value means that loading does not finish by the clock.
uint64_t g_loadedAt = UINT64_MAX;
// Points into the running fixture, so it has to be set before the fake clock is installed.
std::atomic<int32_t>* g_cursor = nullptr;

// Steps first and then answers, so the first look after a reset returns 100. A look at or past
// g_loadedAt finishes the loading before the caller sees the time.
uint64_t FakeTicks() noexcept {
    g_now += g_step;
    if (g_now >= g_loadedAt) *g_cursor = kLoaded;
    return g_now;
}

class RecordingHandler final : public adt::WaitHandler {
public:
    void Show(kiv::IWaitState& state, const char* text) override {
        ++shown;
        this->state = &state;
        this->text = text;
        shownAt = g_now;
        // Lets a test act while the window is open, as a finished load or a user would.
        if (onShow) onShow(state);
    }
    int shown = 0;
    kiv::IWaitState* state = nullptr;
    std::string text;
    uint64_t shownAt = 0;
    std::function<void(kiv::IWaitState&)> onShow;
};

class LoadingWaitTest : public WaitObjectTest {
protected:
    void SetUp() override {
        WaitObjectTest::SetUp();
        g_now = 0;
        g_step = 100;
        g_loadedAt = UINT64_MAX;
        g_cursor = &cursorState;
        adt::SetTickSource(&FakeTicks);
    }
    void TearDown() override {
        // The fake clock goes before the fixture does, since it writes to the cursor state through
        // g_cursor.
        adt::SetTickSource(nullptr);
        WaitObjectTest::TearDown();
    }
    bool Run() { return adt::WaitUntilDone(wait, &handler, fast); }

    RecordingHandler handler;
    adt::ConditionWaitLimits fast{1, 2000};
};

TEST_F(LoadingWaitTest, AConditionAlreadyMetNeedsNoWait) {
    cursorState = kLoaded;
    EXPECT_TRUE(Run());
    EXPECT_EQ(handler.shown, 0);
    // The clock was not even read: the condition is tested before the time.
    EXPECT_EQ(g_now, 0u);
}

TEST_F(LoadingWaitTest, LoadedBeforeTheLimitShowsNoWindow) {
    // The wait starts at 100 and its limit is at 2100, so loading at 1900 comes two looks earlier.
    g_loadedAt = 1900;
    EXPECT_TRUE(Run());
    EXPECT_EQ(handler.shown, 0);
    EXPECT_LT(g_now, 2100u);
}

// The wait starts at 100; the window comes at the first look 2,000 ms later, not before.
TEST_F(LoadingWaitTest, StillLoadingAfterTheLimitHandsTheObjectToTheWindow) {
    // The window holds the live object: a change of the cursor while it is open shows in the next
    // GetState.
    handler.onShow = [&](kiv::IWaitState& state) {
        EXPECT_EQ(state.GetState(), 1);
        cursorState = kLoaded;
        EXPECT_EQ(state.GetState(), 0);
    };
    // The result is taken from the condition after the window closes, which the handler has met by
    // then.
    EXPECT_TRUE(Run());
    EXPECT_EQ(handler.shown, 1);
    EXPECT_EQ(handler.state, static_cast<kiv::IWaitState*>(&wait));
    EXPECT_EQ(handler.text, "загрузка...");
    EXPECT_EQ(handler.shownAt, 2100u);
}

// Setting a text does not count as done: the wait returns false, and the reason stays on the
// object for the caller.
TEST_F(LoadingWaitTest, AWindowTheUserClosesLeavesTheConditionUnmet) {
    handler.onShow = [](kiv::IWaitState& state) { state.SetText("прервано пользователем"); };
    EXPECT_FALSE(Run());
    EXPECT_EQ(handler.shown, 1);
    EXPECT_EQ(wait.Text().View(), "прервано пользователем");
}

TEST_F(LoadingWaitTest, WithoutAHandlerTheWaitGoesOnUntilLoaded) {
    // Later than the 2100 at which a handler would have been called.
    g_loadedAt = 3000;
    EXPECT_TRUE(adt::WaitUntilDone(wait, nullptr, fast));
    EXPECT_GE(g_now, 3000u);
}

TEST_F(LoadingWaitTest, AStopRequestEndsTheWait) {
    // With time standing still and nothing loaded, only the stop can end the wait.
    g_step = 0;  // the limit never comes
    std::atomic<bool> returned{false}, stopped{false};
    kivtest::BodyThread thread([&](kivtest::BodyThread&) {
        try {
            adt::WaitUntilDone(wait, &handler, fast);
            returned = true;
        } catch (const adt::ThreadDeath&) {
            stopped = true;
            // Passed on so that the thread itself sees the ThreadDeath and ends in the usual way.
            throw;
        }
    });
    thread.Start();
    ASSERT_TRUE(thread.started.WaitFor());
    thread.Stop();
    // The flags below are final only once the thread has finished.
    ASSERT_EQ(thread.GetState(), adt::Thread::kFinished);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(returned);
    // The stop is noticed at a check point, so the wait must have passed at least one.
    EXPECT_GE(thread.CheckPoints(), 1u);
    EXPECT_EQ(handler.shown, 0);
}

}  // namespace
